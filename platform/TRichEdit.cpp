#include "platform/TRichEdit.h"

#include "base/DisplayCodec.h"
#include "base/Messages.h"
#include "platform/BusyCursor.h"
#include "platform/Errors.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

// How bytes survive a Unicode widget: most characters of a text encode back to
// the bytes they came from, so the document holds plain decoded text. The few
// that do not (bytes that decode to nothing, the second code of a character
// with two codes in code page 932, a lone CR or LF) carry their bytes in a
// character format property. The format travels with the character through the
// document's own edits and undo, costs nothing where there are no such
// characters, and leaves the clipboard with ordinary text. A held character
// gives its bytes back only while it still shows what it showed, and new text
// never takes the property over from its neighbour.
namespace {

constexpr int kHeldBytesProperty = QTextFormat::UserProperty + 932;
constexpr int kHeldShownProperty = QTextFormat::UserProperty + 933;
// Marks a block break as a join: the block after it goes on the same line, with
// no line break between them. Only SetText makes joins, to keep the blocks of a
// long line short. The mark is in the break's character format rather than in
// the block format: Qt gives a new block the format of the block it splits,
// and when the break after an empty block goes, Qt drops that block and keeps
// the next one's format, so a block format would not stay with its break. A
// character's format stays with the character, through undo too.
constexpr int kJoinProperty = QTextFormat::UserProperty + 934;

bool IsHeld(const QTextCharFormat& format) {
    return format.hasProperty(kHeldBytesProperty);
}

bool IsJoin(const QTextCharFormat& format) {
    return format.hasProperty(kJoinProperty);
}

// The held bytes go into an int, count in the top byte and the one to three
// bytes below it: the document finds equal formats through a hash that takes
// in int properties but not byte arrays, and with byte arrays every held
// character would be compared against every held format before it.
int PackBytes(const std::string& bytes) {
    int packed = static_cast<int>(bytes.size()) << 24;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        packed |= int{static_cast<unsigned char>(bytes[i])} << (8 * (2 - i));
    }
    return packed;
}

std::string UnpackBytes(int packed) {
    const auto count = static_cast<std::size_t>(packed >> 24);
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((packed >> (8 * (2 - i))) & 0xFF);
    }
    return bytes;
}

QTextCharFormat HeldFormat(const HeldBytes& held) {
    QTextCharFormat format;
    format.setProperty(kHeldBytesProperty, PackBytes(held.bytes));
    format.setProperty(kHeldShownProperty, static_cast<int>(held.shown));
    return format;
}

// A block's character format is that of the break before it.
bool FollowsJoin(const QTextBlock& block) {
    return IsJoin(block.charFormat());
}

// Takes the characters at `positions` (ascending, each less `offset`) out of `text`.
void RemoveAt(QString& text, const std::vector<int>& positions, int offset) {
    if (positions.empty()) {
        return;
    }
    QChar* data = text.data();
    QChar* out = data + (positions.front() - offset);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const qsizetype from = positions[i] - offset + 1;
        const qsizetype to = i + 1 < positions.size() ? positions[i + 1] - offset : text.size();
        out = std::copy(data + from, data + to, out);
    }
    text.truncate(out - data);
}

// Where a long line's next block may start: within a surrogate pair or at a
// combining mark, which goes with the character before it, only when a long
// run of marks leaves no other place. Code page 932 has neither; UTF-8 texts
// have both.
std::size_t NextJoinPosition(std::u16string_view text, std::size_t from) {
    constexpr std::size_t kLeeway = 32;
    const std::size_t limit = from + TRichEdit::MaxBlockLength;
    for (std::size_t at = limit; at > limit - kLeeway; --at) {
        const QChar c(text[at]);
        if (!c.isLowSurrogate() && !c.isMark()) {
            return at;
        }
    }
    return QChar(text[limit]).isLowSurrogate() ? limit - 1 : limit;
}

struct JoinedLines {
    QString text;
    std::vector<HeldBytes> held; // positions in `text`
    std::vector<int> joins;      // positions of the added breaks that are joins
};

// The display text with a '\n' at every join of its long lines, for the
// document to make blocks of.
JoinedLines SplitLongLines(DisplayText display) {
    const std::u16string_view text = display.text;
    // A line from `start` is too long when no break comes within MaxBlockLength
    // characters; looking for the last break there skips a window of short lines
    // at once, where looking for the next would stop at each of them.
    constexpr std::size_t kLength = TRichEdit::MaxBlockLength;
    std::vector<std::size_t> joinsAt;
    for (std::size_t start = 0; text.size() - start > kLength;) {
        const std::size_t last = text.substr(start, kLength + 1).rfind(u'\n');
        if (last != std::u16string_view::npos) {
            start += last + 1;
        } else {
            start = NextJoinPosition(text, start);
            joinsAt.push_back(start);
        }
    }

    JoinedLines lines;
    lines.text.resize(static_cast<qsizetype>(text.size() + joinsAt.size()));
    auto* out = reinterpret_cast<char16_t*>(lines.text.data());
    std::size_t from = 0;
    for (std::size_t at : joinsAt) {
        out = std::copy(text.begin() + from, text.begin() + at, out);
        *out++ = u'\n';
        from = at;
    }
    std::copy(text.begin() + from, text.end(), out);

    lines.held = std::move(display.held);
    auto next = joinsAt.begin();
    for (HeldBytes& held : lines.held) {
        while (next != joinsAt.end() && *next <= held.position) {
            ++next;
        }
        held.position += static_cast<std::size_t>(next - joinsAt.begin());
    }

    lines.joins.reserve(joinsAt.size());
    for (std::size_t k = 0; k < joinsAt.size(); ++k) {
        lines.joins.push_back(static_cast<int>(joinsAt[k] + k));
    }
    return lines;
}

std::u16string_view View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Length in the pane of pasted text: its line breaks, CR LF included, become one
// block break each.
qsizetype PastedLength(const QString& text) {
    return text.size() - text.count(u"\r\n");
}

[[noreturn]] void ThrowTooLarge(qsizetype characters, qsizetype limit) {
    throw TextTooLargeError(QString::fromStdString(messages::TextTooLarge(
        static_cast<std::uint64_t>(characters), static_cast<std::uint64_t>(limit))));
}

// Qt gives a new text the character format at the caret, which may be a held
// character's or a join's.
void ForgetCaretFormat(QPlainTextEdit* edit) {
    QTextCursor caret = edit->textCursor();
    caret.clearSelection();
    caret.setCharFormat(QTextCharFormat());
    edit->setTextCursor(caret);
}

// Laying out a long line is the slow part of showing a text. With the vertical
// scroll bar shown from the start, its turning up half way does not narrow the
// pane and make it lay the whole text out a second time.
class ScrollBarShown {
  public:
    explicit ScrollBarShown(QAbstractScrollArea* area)
        : area_(area), policy_(area->verticalScrollBarPolicy()) {
        area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    ~ScrollBarShown() { area_->setVerticalScrollBarPolicy(policy_); }
    ScrollBarShown(const ScrollBarShown&) = delete;
    ScrollBarShown& operator=(const ScrollBarShown&) = delete;

  private:
    QAbstractScrollArea* area_;
    Qt::ScrollBarPolicy policy_;
};

} // namespace

TRichEdit::TRichEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setAcceptDrops(true);
    HideInactiveSelection();
}

std::string TRichEdit::Text() const {
    const QTextDocument* doc = document();
    QString raw = doc->toRawText();
    std::vector<HeldBytes> held;
    if (mayHoldBytes_) {
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (!IsHeld(format)) {
                    continue;
                }
                const std::string bytes = UnpackBytes(format.intProperty(kHeldBytesProperty));
                const auto shown = static_cast<char16_t>(format.intProperty(kHeldShownProperty));
                for (int i = 0; i < fragment.length(); ++i) {
                    held.push_back(
                        HeldBytes{static_cast<std::size_t>(fragment.position() + i), shown, bytes});
                }
            }
        }
    }
    const std::vector<int> joins = JoinsBetween(0, static_cast<int>(raw.size()));
    auto next = joins.begin();
    for (HeldBytes& character : held) {
        while (next != joins.end() && *next < static_cast<int>(character.position)) {
            ++next;
        }
        character.position -= static_cast<std::size_t>(next - joins.begin());
    }
    RemoveAt(raw, joins, 0);
    std::string bytes = EncodeFromDisplay(View(raw), held, encoding_);
    if (byteOrderMark_) {
        bytes.insert(0, kUtf8ByteOrderMark);
    }
    return bytes;
}

void TRichEdit::SetText(std::string_view bytes, TextEncoding encoding) {
    const bool byteOrderMark =
        encoding == TextEncoding::Utf8 && bytes.starts_with(kUtf8ByteOrderMark);
    if (byteOrderMark) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    if (static_cast<qsizetype>(bytes.size()) > characterLimit_) {
        const auto characters = static_cast<qsizetype>(CountDisplayCharacters(bytes, encoding));
        if (characters > characterLimit_) {
            ThrowTooLarge(characters, characterLimit_);
        }
    }
    const JoinedLines lines = SplitLongLines(DecodeForDisplay(bytes, encoding));

    // Replacing the text forgets the undo history anyway; marking the joins
    // and the held characters must not become a step the user could undo.
    QTextDocument* doc = document();
    const bool undoEnabled = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    const ScrollBarShown scrollBar(this);
    ForgetCaretFormat(this);
    setPlainText(lines.text);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    QTextCharFormat join;
    join.setProperty(kJoinProperty, true);
    for (int position : lines.joins) {
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(join);
    }
    const std::vector<HeldBytes>& held = lines.held;
    for (std::size_t first = 0; first < held.size();) {
        std::size_t last = first;
        while (last + 1 < held.size() && held[last + 1].position == held[last].position + 1 &&
               held[last + 1].shown == held[first].shown &&
               held[last + 1].bytes == held[first].bytes) {
            ++last;
        }
        cursor.setPosition(static_cast<int>(held[first].position));
        cursor.setPosition(static_cast<int>(held[last].position + 1), QTextCursor::KeepAnchor);
        cursor.setCharFormat(HeldFormat(held[first]));
        first = last + 1;
    }
    cursor.endEditBlock();
    doc->setUndoRedoEnabled(undoEnabled);
    mayHoldBytes_ = !lines.held.empty();
    mayHaveJoins_ = !lines.joins.empty();
    encoding_ = encoding;
    byteOrderMark_ = byteOrderMark;
}

void TRichEdit::Clear() {
    clear();
    mayHoldBytes_ = false;
    mayHaveJoins_ = false;
    encoding_ = TextEncoding::Cp932;
    byteOrderMark_ = false;
}

void TRichEdit::SelectAll() {
    selectAll();
}

void TRichEdit::CopyToClipboard() {
    QGuiApplication::clipboard()->setText(SelectedPlainText());
}

void TRichEdit::SetCaretToStart() {
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TRichEdit::BeginUpdate() {
    if (updateDepth_++ == 0) {
        setUpdatesEnabled(false);
    }
}

void TRichEdit::EndUpdate() {
    if (updateDepth_ == 0) {
        return;
    }
    if (--updateDepth_ == 0) {
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

qsizetype TRichEdit::CharacterCount() const {
    const int length = document()->characterCount() - 1;
    return length - static_cast<qsizetype>(JoinsBetween(0, length).size());
}

void TRichEdit::SetCharacterLimit(qsizetype limit) {
    characterLimit_ = limit;
}

// Copied or dragged files come with their names as text too; they are not
// text to paste, and dropped ones are the window's to open.
bool TRichEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source != nullptr && !source->hasUrls() && source->hasText() &&
           !source->text().isEmpty();
}

// Only the plain text of what is pasted or dropped comes in, and it comes in
// without any format, so it neither brings rich text nor takes over held bytes.
// A paste too long for the pane is dropped whole rather than cut off.
void TRichEdit::insertFromMimeData(const QMimeData* source) {
    if (!canInsertFromMimeData(source)) {
        return;
    }
    const QString text = source->text();
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const qsizetype selected =
        end - start - static_cast<qsizetype>(JoinsBetween(start, end).size());
    const qsizetype length = CharacterCount() - selected + PastedLength(text);
    if (length > characterLimit_) {
        emit PasteRefused(length);
        return;
    }
    const BusyCursor busy;
    const ScrollBarShown scrollBar(this);
    cursor.insertText(text, QTextCharFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* TRichEdit::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(SelectedPlainText());
    return data;
}

void TRichEdit::keyPressEvent(QKeyEvent* event) {
    if (mayHaveJoins_ && !isReadOnly()) {
        if (event->matches(QKeySequence::InsertParagraphSeparator) && TurnJoinIntoLineBreak()) {
            event->accept();
            return;
        }
        StepOverJoins(event);
    }
    const QString text = event->text();
    const bool typing =
        !text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typing && InsertWithPlainFormat(text)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TRichEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const bool commitOnly = event->preeditString().isEmpty() && event->replacementLength() == 0;
    if (!commit.isEmpty() && commitOnly && InsertWithPlainFormat(commit)) {
        event->accept();
        return;
    }
    if (!commit.isEmpty()) {
        ClearOwnFormatAtCaret();
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// Dropped files belong to the window, which opens them; the pane lets such
// drags pass to it and takes part only in drags of text.
void TRichEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void TRichEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void TRichEdit::dropEvent(QDropEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

void TRichEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        HideInactiveSelection();
    }
}

// A pane without focus shows no selection, so that only the pane being
// worked in shows one: the inactive highlight is painted in the colours of unselected text. Kept in
// step when the window gives the pane another palette.
void TRichEdit::HideInactiveSelection() {
    QPalette colours = palette();
    const QColor base = colours.color(QPalette::Inactive, QPalette::Base);
    const QColor text = colours.color(QPalette::Inactive, QPalette::Text);
    if (colours.color(QPalette::Inactive, QPalette::Highlight) == base &&
        colours.color(QPalette::Inactive, QPalette::HighlightedText) == text) {
        return;
    }
    colours.setColor(QPalette::Inactive, QPalette::Highlight, base);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(colours);
}

// Typed text goes in with the format at the caret, which is the held format
// right after (or, at a line start, before) a held character, and the join's
// at the start of an empty block after a join. There the pane puts the text in
// itself, with no format, as one undoable step even when it replaces a
// selection.
bool TRichEdit::InsertWithPlainFormat(const QString& text) {
    QTextCursor cursor = textCursor();
    if (isReadOnly() || !(IsHeld(cursor.charFormat()) || IsJoin(cursor.charFormat()))) {
        return false;
    }
    cursor.insertText(text, QTextCharFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// Enter gives the new break the format at the caret; in an empty block after a
// join that would be a join rather than a line break.
bool TRichEdit::TurnJoinIntoLineBreak() {
    QTextCursor cursor = textCursor();
    QTextCharFormat format = cursor.charFormat();
    if (!IsJoin(format)) {
        return false;
    }
    format.clearProperty(kJoinProperty);
    cursor.insertBlock(cursor.blockFormat(), format);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// Backspace and Delete at a join take the character on the far side of it:
// the join is no character, and taking it away would change nothing the user
// can see in the text. With the caret moved across, Qt's own handling of the
// key does the rest.
void TRichEdit::StepOverJoins(const QKeyEvent* event) {
    const bool back =
        (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) ||
        event->matches(QKeySequence::DeleteStartOfWord);
    const bool forward =
        event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord);
    QTextCursor cursor = textCursor();
    if ((!back && !forward) || cursor.hasSelection()) {
        return;
    }
    QTextBlock block = cursor.block();
    int position = cursor.position();
    if (back) {
        while (position == block.position() && FollowsJoin(block)) {
            block = block.previous();
            position = block.position() + block.length() - 1;
        }
    } else {
        while (position == block.position() + block.length() - 1 && FollowsJoin(block.next())) {
            block = block.next();
            position = block.position();
        }
    }
    if (position != cursor.position()) {
        cursor.setPosition(position);
        setTextCursor(cursor);
    }
}

// An input method that commits while it still composes goes through Qt's own
// handling; the caret gets a plain format first, and a selection that the text
// replaces goes first so that the plain format is not laid onto it instead.
void TRichEdit::ClearOwnFormatAtCaret() {
    QTextCursor cursor = textCursor();
    if (!IsHeld(cursor.charFormat()) && !IsJoin(cursor.charFormat())) {
        return;
    }
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
    }
    cursor.setCharFormat(QTextCharFormat());
    setTextCursor(cursor);
}

QString TRichEdit::SelectedPlainText() const {
    const QTextCursor cursor = textCursor();
    QString text = cursor.selectedText();
    RemoveAt(text, JoinsBetween(cursor.selectionStart(), cursor.selectionEnd()),
             cursor.selectionStart());
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Positions of the joins in [from, to): the block break before each block that
// continues a line.
std::vector<int> TRichEdit::JoinsBetween(int from, int to) const {
    std::vector<int> joins;
    if (!mayHaveJoins_) {
        return joins;
    }
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && FollowsJoin(block)) {
            joins.push_back(block.position() - 1);
        }
    }
    return joins;
}
