#include "platform/TRichEdit.h"

#include "base/DisplayCodec.h"
#include "base/LargePages.h"
#include "base/Messages.h"
#include "platform/BusyCursor.h"
#include "platform/Errors.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <bit>
#include <chrono>
#include <new>
#include <sys/mman.h>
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
int NextJoinPosition(const QTextDocument& doc, int from) {
    constexpr int kLeeway = 32;
    const int limit = from + static_cast<int>(TRichEdit::MaxBlockLength);
    for (int at = limit; at > limit - kLeeway; --at) {
        const QChar c = doc.characterAt(at);
        if (!c.isLowSurrogate() && !c.isMark()) {
            return at;
        }
    }
    return doc.characterAt(limit).isLowSurrogate() ? limit - 1 : limit;
}

// Where the next piece of a byte text may end so that it decodes, on its own,
// to just what it gives within the whole text: after a line feed, which ends a
// line break or stands alone; in a line that runs past a whole piece, after a
// byte below 0x40 other than CR, which is a character of its own in code page
// 932 (no lead or trail byte is that low) as in UTF-8.
std::size_t NextPieceEnd(std::string_view bytes, std::size_t from) {
    constexpr std::size_t kPieceBytes = 1 << 16;
    if (bytes.size() - from <= kPieceBytes) {
        return bytes.size();
    }
    const std::string_view window = bytes.substr(from, kPieceBytes);
    const std::size_t lineFeed = window.rfind('\n');
    if (lineFeed != std::string_view::npos) {
        return from + lineFeed + 1;
    }
    const auto alone = [](char c) { return static_cast<unsigned char>(c) < 0x40 && c != '\r'; };
    const auto last = std::find_if(window.rbegin(), window.rend(), alone);
    if (last != window.rend()) {
        return from + static_cast<std::size_t>(window.rend() - last);
    }
    const auto next = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(from + kPieceBytes),
                                   bytes.end(), alone);
    return next == bytes.end() ? bytes.size() : static_cast<std::size_t>(next - bytes.begin()) + 1;
}

// CR LF pairs of a text: its line breaks, as every LF after a CR ends one.
qsizetype CountLineBreaks(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t count = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        count += static_cast<std::size_t>(data[i] == '\n') &
                 static_cast<std::size_t>(data[i - 1] == '\r');
    }
    return static_cast<qsizetype>(count);
}

// Laying a text into Qt's document takes memory where running out cannot be
// recovered from. Asking the system for that much address space in one piece
// first, and giving it straight back, tells a lack of it while the pane is
// still as it was.
bool RoomFor(std::size_t bytes) {
    void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        return false;
    }
    ::munmap(room, bytes);
    return true;
}

// What the document takes at most for a text of `characters` and
// `lineBreaks`: its characters and block separators in one string, which
// grows by doubling, and some hundreds of bytes a block for its records and
// its layout. A packed block holds MaxBlockLength characters or a line that
// would not fit beside them, so two blocks hold more than MaxBlockLength; a
// long line's blocks hold MaxBlockLength less the leeway of a join.
std::size_t DocumentBytes(qsizetype characters, qsizetype lineBreaks, bool packed) {
    constexpr std::size_t kBytesPerBlock = 512;
    constexpr std::size_t kSlack = 4u << 20;
    const qsizetype joins = (characters - lineBreaks) / (TRichEdit::MaxBlockLength - 32);
    const qsizetype blocks =
        (packed ? 2 * characters / TRichEdit::MaxBlockLength + 1 : lineBreaks + 1) + joins;
    const auto units = static_cast<std::size_t>(characters + blocks);
    return std::bit_ceil(2 * units + 64) + static_cast<std::size_t>(blocks) * kBytesPerBlock +
           kSlack;
}

QTextCharFormat JoinFormat() {
    QTextCharFormat join;
    join.setProperty(kJoinProperty, true);
    return join;
}

// Lays a text into an empty document piece by piece, so that no second copy
// of the whole text is made: each piece of bytes is decoded and inserted at
// the end. Each line break becomes a block break, or U+2028 where the text is
// packed and the line fits into the block before it. Long lines go in whole
// and are cut into joined blocks once all is in.
class TextLayer {
  public:
    TextLayer(QTextDocument& doc, bool packed) : doc_(doc), cursor_(&doc), packed_(packed) {}

    void Add(const DisplayText& part, bool last);
    // Cuts the long lines, until `until` at least; true once all are cut.
    bool Join(std::chrono::steady_clock::time_point until);
    bool Joined() const { return !joins_.empty(); }
    bool HeldAny() const { return heldAny_; }
    // The packed blocks of more than one line, as their start and line count.
    std::vector<std::pair<int, int>> TakePackedBlocks();

  private:
    struct LongLine {
        int start;
        qsizetype length;
    };

    // The separator before a line of `length` characters; `whole` when the
    // line ends within what has come so far.
    char16_t Separator(qsizetype length, bool whole);
    void StartBlock(int start, qsizetype length);

    QTextDocument& doc_;
    QTextCursor cursor_;
    bool packed_;
    QString piece_;
    int position_ = 0;           // characters in the document so far
    qsizetype blockLength_ = -1; // characters of the last block; -1 before the first line
    int blockStart_ = 0;
    int blockLines_ = 0;
    bool separatorDue_ = false; // the last piece ended in a line break not yet inserted
    bool lineGoesOn_ = false;   // the last piece ended within a line
    bool heldAny_ = false;
    std::vector<LongLine> longLines_;
    std::vector<int> joins_;
    bool joinsFound_ = false;
    std::size_t joinsLeft_ = 0; // joins_[0, joinsLeft_) are still to go in
    std::vector<std::pair<int, int>> packedBlocks_;
};

void TextLayer::StartBlock(int start, qsizetype length) {
    if (blockLines_ > 1) {
        packedBlocks_.emplace_back(blockStart_, blockLines_);
    }
    blockStart_ = start;
    blockLength_ = length;
    blockLines_ = 1;
}

char16_t TextLayer::Separator(qsizetype length, bool whole) {
    if (packed_ && whole && blockLength_ + 1 + length <= TRichEdit::MaxBlockLength) {
        blockLength_ += 1 + length;
        ++blockLines_;
        return QChar::LineSeparator;
    }
    return u'\n';
}

void TextLayer::Add(const DisplayText& part, bool last) {
    std::u16string_view text = part.text;
    // A line break at the end of a piece becomes U+2028 or a block break
    // after the length of the line after it, which the next piece has.
    const bool holdBack = !last && !text.empty() && text.back() == u'\n';
    if (holdBack) {
        text.remove_suffix(1);
    }
    const int offset = separatorDue_ ? 1 : 0; // where text[0] goes in the piece
    piece_.resize(offset + static_cast<qsizetype>(text.size()));
    char16_t* out = reinterpret_cast<char16_t*>(piece_.data());
    std::copy(text.begin(), text.end(), out + offset);

    for (std::size_t lineStart = 0;;) {
        const std::size_t lineEnd = text.find(u'\n', lineStart);
        const std::size_t end = lineEnd == std::u16string_view::npos ? text.size() : lineEnd;
        const auto length = static_cast<qsizetype>(end - lineStart);
        const bool whole = lineEnd != std::u16string_view::npos || last || holdBack;
        const int start = position_ + offset + static_cast<int>(lineStart);
        if (lineStart == 0 && lineGoesOn_) {
            longLines_.back().length += length;
            blockLength_ += length;
        } else {
            char16_t* separator = lineStart > 0   ? out + offset + lineStart - 1
                                  : separatorDue_ ? out
                                                  : nullptr;
            if (separator != nullptr) {
                *separator = Separator(length, whole);
            }
            if (separator == nullptr || *separator == u'\n') {
                StartBlock(start, length);
            }
            if (length > TRichEdit::MaxBlockLength || !whole) {
                longLines_.push_back(LongLine{start, length});
            }
        }
        lineGoesOn_ = !whole;
        if (lineEnd == std::u16string_view::npos) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    separatorDue_ = holdBack;

    // Not movePosition, which lays out the block it leaves.
    cursor_.setPosition(position_);
    cursor_.insertText(piece_, QTextCharFormat());
    const std::vector<HeldBytes>& held = part.held;
    for (std::size_t first = 0; first < held.size();) {
        std::size_t last = first;
        while (last + 1 < held.size() && held[last + 1].position == held[last].position + 1 &&
               held[last + 1].shown == held[first].shown &&
               held[last + 1].bytes == held[first].bytes) {
            ++last;
        }
        const int at = position_ + offset + static_cast<int>(held[first].position);
        cursor_.setPosition(at);
        cursor_.setPosition(at + static_cast<int>(last - first + 1), QTextCursor::KeepAnchor);
        cursor_.setCharFormat(HeldFormat(held[first]));
        first = last + 1;
    }
    heldAny_ = heldAny_ || !held.empty();
    position_ += static_cast<int>(piece_.size());
}

bool TextLayer::Join(std::chrono::steady_clock::time_point until) {
    if (!joinsFound_) {
        for (const LongLine& line : longLines_) {
            const int end = line.start + static_cast<int>(line.length);
            for (int from = line.start; end - from > TRichEdit::MaxBlockLength;) {
                from = NextJoinPosition(doc_, from);
                joins_.push_back(from);
            }
        }
        joinsFound_ = true;
        joinsLeft_ = joins_.size();
    }
    // From the end, so that every break goes in where it was worked out.
    const QTextCharFormat join = JoinFormat();
    while (joinsLeft_ > 0) {
        cursor_.setPosition(joins_[--joinsLeft_]);
        cursor_.insertBlock(cursor_.blockFormat(), join);
        if (joinsLeft_ % 256 == 0 && std::chrono::steady_clock::now() >= until) {
            return joinsLeft_ == 0;
        }
    }
    return true;
}

std::vector<std::pair<int, int>> TextLayer::TakePackedBlocks() {
    StartBlock(position_, 0);
    // The joins went in before some of the blocks.
    auto join = joins_.begin();
    for (auto& [start, lines] : packedBlocks_) {
        while (join != joins_.end() && *join < start) {
            ++join;
        }
        start += static_cast<int>(join - joins_.begin());
    }
    return std::move(packedBlocks_);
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
    WatchDocument();
}

// An edit ends the packing that EstimateLineCounts relies on.
void TRichEdit::WatchDocument() {
    connect(document(), &QTextDocument::contentsChange, this,
            [this] { facts_.packedBlocks.clear(); });
}

std::string TRichEdit::Text() const {
    std::string bytes;
    ReserveWithLargePages(bytes, (facts_.encoding == TextEncoding::Utf8 ? 3 : 2) *
                                     static_cast<std::size_t>(document()->characterCount()));
    WriteText([&bytes](std::string_view piece) {
        bytes += piece;
        return true;
    });
    return bytes;
}

void TRichEdit::WriteText(const std::function<bool(std::string_view piece)>& write) const {
    PaneTextReader reader(*this);
    std::string piece;
    while (reader.Next(piece)) {
        if (!write(piece)) {
            return;
        }
    }
}

// Some blocks at a time, so that the whole text is never copied out of the
// document as characters: their text goes into a buffer of about
// kTextBatch characters, with u'\n' for each line break between them and
// nothing for a join, and is encoded from there.
class PaneTextReader::Blocks {
  public:
    explicit Blocks(const TRichEdit& pane)
        : document_(*pane.document()), facts_(pane.facts_), block_(document_.begin()),
          byteOrderMarkDue_(facts_.byteOrderMark) {
        batch_.reserve(kTextBatch + TRichEdit::MaxBlockLength);
    }

    bool Next(std::string& piece) {
        if (byteOrderMarkDue_) {
            byteOrderMarkDue_ = false;
            piece.assign(kUtf8ByteOrderMark);
            return true;
        }
        if (!block_.isValid()) {
            return false;
        }
        batch_.resize(0);
        held_.clear();
        while (block_.isValid()) {
            if (facts_.mayHoldBytes) {
                TakeHeld();
            }
            batch_ += block_.text();
            const QTextBlock next = block_.next();
            if (next.isValid() && !(facts_.mayHaveJoins && FollowsJoin(next))) {
                batch_ += u'\n';
            }
            block_ = next;
            if (batch_.size() >= kTextBatch) {
                break;
            }
        }
        piece = EncodeFromDisplay(View(batch_), held_, facts_.encoding);
        return true;
    }

    double Done() const {
        const int characters = document_.characterCount();
        return !block_.isValid() || characters <= 0
                   ? 1.0
                   : static_cast<double>(block_.position()) / characters;
    }

  private:
    static constexpr qsizetype kTextBatch = 1 << 16;

    void TakeHeld() {
        // Where the block starts in the buffer, less where it starts in the document.
        const qsizetype offset = batch_.size() - block_.position();
        for (auto it = block_.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!IsHeld(format)) {
                continue;
            }
            const std::string heldBytes = UnpackBytes(format.intProperty(kHeldBytesProperty));
            const auto shown = static_cast<char16_t>(format.intProperty(kHeldShownProperty));
            for (int i = 0; i < fragment.length(); ++i) {
                held_.push_back(HeldBytes{
                    static_cast<std::size_t>(offset + fragment.position() + i), shown, heldBytes});
            }
        }
    }

    const QTextDocument& document_;
    const PaneTextFacts& facts_;
    QTextBlock block_;
    bool byteOrderMarkDue_;
    QString batch_;
    std::vector<HeldBytes> held_;
};

PaneTextReader::PaneTextReader(const TRichEdit& pane) : blocks_(std::make_unique<Blocks>(pane)) {}

PaneTextReader::~PaneTextReader() = default;

bool PaneTextReader::Next(std::string& piece) {
    return blocks_->Next(piece);
}

double PaneTextReader::Done() const {
    return blocks_->Done();
}

// Lays a byte text into a document that no pane shows yet: piece after piece
// of bytes decoded and added at the end, then the joins of the long lines
// from the last to the first. It all happens inside one edit block, so that
// no cursor lays anything out on the way.
class PaneText::Filling {
  public:
    Filling(QTextDocument& document, std::string_view bytes, TextEncoding encoding, bool packed)
        : bytes_(bytes), encoding_(encoding), layer_(document, packed), edit_(&document) {
        edit_.beginEditBlock();
    }
    ~Filling() {
        if (editOpen_) {
            edit_.endEditBlock();
        }
    }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

    bool Continue(std::chrono::milliseconds slice, PaneTextFacts& facts) {
        const auto until = std::chrono::steady_clock::now() + slice;
        while (from_ < bytes_.size()) {
            const std::size_t to = NextPieceEnd(bytes_, from_);
            layer_.Add(DecodeForDisplay(bytes_.substr(from_, to - from_), encoding_),
                       to == bytes_.size());
            from_ = to;
            if (std::chrono::steady_clock::now() >= until) {
                return false;
            }
        }
        if (!layer_.Join(until)) {
            return false;
        }
        edit_.endEditBlock();
        editOpen_ = false;
        facts.mayHoldBytes = layer_.HeldAny();
        facts.mayHaveJoins = layer_.Joined();
        facts.packedBlocks = layer_.TakePackedBlocks();
        return true;
    }

    double Done() const {
        return bytes_.empty() ? 1.0 : 0.95 * static_cast<double>(from_) / bytes_.size();
    }

  private:
    std::string_view bytes_;
    TextEncoding encoding_;
    TextLayer layer_;
    QTextCursor edit_;
    bool editOpen_ = true;
    std::size_t from_ = 0;
};

PaneText::PaneText(std::unique_ptr<QTextDocument> document, PaneTextFacts facts)
    : document_(std::move(document)), facts_(std::move(facts)) {}

PaneText::~PaneText() = default;

bool PaneText::Continue(std::chrono::milliseconds slice) {
    if (filling_ && filling_->Continue(slice, facts_)) {
        filling_.reset();
    }
    return !filling_;
}

double PaneText::Done() const {
    return filling_ ? filling_->Done() : 1.0;
}

void TRichEdit::SetText(std::string_view bytes, TextEncoding encoding) {
    std::unique_ptr<PaneText> text = StartText(bytes, encoding);
    while (!text->Continue(std::chrono::hours(1))) {
    }
    TakeText(std::move(text));
}

std::unique_ptr<PaneText> TRichEdit::StartText(std::string_view bytes, TextEncoding encoding) {
    return StartText(PlanText(bytes, encoding));
}

// Reads only settings that do not change while the program runs, so that it
// may run on another thread while the pane is in use.
TRichEdit::TextPlan TRichEdit::PlanText(std::string_view bytes, TextEncoding encoding) const {
    const bool byteOrderMark =
        encoding == TextEncoding::Utf8 && bytes.starts_with(kUtf8ByteOrderMark);
    if (byteOrderMark) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    // Every character takes a byte at least and a line break two, which
    // bounds the characters without decoding the text; only a text that the
    // bound does not keep within the limit is counted exactly.
    const qsizetype lineBreaks = CountLineBreaks(bytes);
    qsizetype characters = static_cast<qsizetype>(bytes.size()) - lineBreaks;
    if (characters > characterLimit_) {
        characters = static_cast<qsizetype>(CountDisplayCharacters(bytes, encoding));
        if (characters > characterLimit_) {
            ThrowTooLarge(characters, characterLimit_);
        }
    }
    const bool packed = lineBreaks + 1 > packingThreshold_;
    // The bound may ask for twice the room a Japanese text needs; only when
    // that much is not there is the text counted to ask for just enough.
    if (!RoomFor(DocumentBytes(characters, lineBreaks, packed)) &&
        !RoomFor(DocumentBytes(static_cast<qsizetype>(CountDisplayCharacters(bytes, encoding)),
                               lineBreaks, packed))) {
        throw std::bad_alloc();
    }
    return TextPlan{bytes, encoding, byteOrderMark, packed};
}

std::unique_ptr<PaneText> TRichEdit::StartText(const TextPlan& plan) {
    PaneTextFacts facts;
    facts.encoding = plan.encoding;
    facts.byteOrderMark = plan.byteOrderMark;
    // The new document is set up as the pane's own is; no edit on the way in
    // is a step the user could undo.
    const QTextDocument* own = document();
    auto doc = std::make_unique<QTextDocument>();
    doc->setDefaultFont(own->defaultFont());
    doc->setDefaultTextOption(own->defaultTextOption());
    doc->setDocumentMargin(own->documentMargin());
    doc->setUseDesignMetrics(own->useDesignMetrics());
    doc->setUndoRedoEnabled(false);
    std::unique_ptr<PaneText> text(new PaneText(std::move(doc), std::move(facts)));
    text->filling_ = std::make_unique<PaneText::Filling>(*text->document_, plan.bytes,
                                                         plan.encoding, plan.packed);
    return text;
}

void TRichEdit::TakeText(std::unique_ptr<PaneText> text) {
    if (text->filling_) {
        return;
    }
    const bool undoEnabled = document()->isUndoRedoEnabled();
    text->document_->setUndoRedoEnabled(undoEnabled);
    const ScrollBarShown scrollBar(this);
    std::unique_ptr<QTextDocument> old = SwapDocument(std::move(text->document_));
    facts_ = std::move(text->facts_);
    ForgetCaretFormat(this);
    EstimateLineCounts();
    SetCaretToStart();
    // A large text's document takes a while to go; it goes after the new one
    // is in, when nothing can fail any more.
    old.reset();
}

std::unique_ptr<PaneText> TRichEdit::PutAside() {
    auto empty = std::make_unique<QTextDocument>();
    const QTextDocument* own = document();
    empty->setDefaultFont(own->defaultFont());
    empty->setDefaultTextOption(own->defaultTextOption());
    empty->setDocumentMargin(own->documentMargin());
    empty->setUseDesignMetrics(own->useDesignMetrics());
    empty->setUndoRedoEnabled(own->isUndoRedoEnabled());
    PaneTextFacts facts = std::move(facts_);
    facts_ = PaneTextFacts{};
    std::unique_ptr<QTextDocument> old = SwapDocument(std::move(empty));
    return std::unique_ptr<PaneText>(new PaneText(std::move(old), std::move(facts)));
}

std::unique_ptr<QTextDocument> TRichEdit::SwapDocument(std::unique_ptr<QTextDocument> document) {
    QTextDocument* old = this->document();
    // Qt deletes a document of its own making when another takes its place.
    old->setParent(nullptr);
    disconnect(old, nullptr, this, nullptr);
    // Asking a document for its layout would give it one of the wrong kind.
    if (document->findChild<QPlainTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly) ==
        nullptr) {
        document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    }
    document->setParent(this);
    setDocument(document.release());
    WatchDocument();
    return std::unique_ptr<QTextDocument>(old);
}

void TRichEdit::Clear() {
    clear();
    facts_ = PaneTextFacts{};
}

void TRichEdit::SetPackingThreshold(qsizetype lines) {
    packingThreshold_ = lines;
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
    if (facts_.mayHaveJoins && !isReadOnly()) {
        if (event->matches(QKeySequence::InsertParagraphSeparator) && TurnJoinIntoLineBreak()) {
            event->accept();
            return;
        }
        StepOverJoins(event);
    }
    if (MoveByWordWithinLine(event)) {
        event->accept();
        return;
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

// Qt tells a triple click by a timer that a double click starts, and then
// selects the block under the caret with the break after it; in a packed block
// that is the line with the line break after it.
void TRichEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    sinceDoubleClick_.start();
    doubleClickPoint_ = event->position();
}

void TRichEdit::mousePressEvent(QMouseEvent* event) {
    const bool tripleClick =
        event->button() == Qt::LeftButton && sinceDoubleClick_.isValid() &&
        sinceDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
        (event->position() - doubleClickPoint_).manhattanLength() <
            QApplication::startDragDistance();
    sinceDoubleClick_.invalidate();
    const int clicked = cursorForPosition(event->position().toPoint()).position();
    QPlainTextEdit::mousePressEvent(event);
    if (tripleClick) {
        SelectLineAt(clicked);
    }
}

void TRichEdit::SelectLineAt(int position) {
    QTextCursor cursor = textCursor();
    const QTextBlock block = document()->findBlock(position);
    if (!cursor.hasSelection() || cursor.selectionStart() != block.position()) {
        return;
    }
    const QString text = block.text();
    const int at = position - block.position();
    const int before =
        at > 0 ? static_cast<int>(text.lastIndexOf(QChar::LineSeparator, at - 1)) : -1;
    const int after = static_cast<int>(text.indexOf(QChar::LineSeparator, at));
    if (before < 0 && after < 0) {
        return;
    }
    const int start = block.position() + before + 1;
    const int end = after >= 0 ? block.position() + after + 1 : cursor.selectionEnd();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Qt moves by words within a block and takes a block break as one step; a
// word move or delete that would cross U+2028 is cut at it the same way.
bool TRichEdit::MoveByWordWithinLine(const QKeyEvent* event) {
    const bool remove = event->matches(QKeySequence::DeleteEndOfWord) ||
                        event->matches(QKeySequence::DeleteStartOfWord);
    const bool select = event->matches(QKeySequence::SelectNextWord) ||
                        event->matches(QKeySequence::SelectPreviousWord);
    const bool forward = event->matches(QKeySequence::DeleteEndOfWord) ||
                         event->matches(QKeySequence::SelectNextWord) ||
                         event->matches(QKeySequence::MoveToNextWord);
    const bool backward = event->matches(QKeySequence::DeleteStartOfWord) ||
                          event->matches(QKeySequence::SelectPreviousWord) ||
                          event->matches(QKeySequence::MoveToPreviousWord);
    QTextCursor cursor = textCursor();
    if ((!forward && !backward) || (remove && (cursor.hasSelection() || isReadOnly()))) {
        return false;
    }
    const int from = cursor.position();
    QTextCursor moved = cursor;
    moved.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord);
    const QTextBlock block = cursor.block();
    if (moved.block() != block) {
        return false;
    }
    const QString text = block.text();
    const int first = std::min(from, moved.position()) - block.position();
    const int last = std::max(from, moved.position()) - block.position();
    int to = 0;
    if (forward) {
        const auto separator = text.indexOf(QChar::LineSeparator, first);
        if (separator < 0 || separator >= last) {
            return false;
        }
        to = block.position() + static_cast<int>(separator) + (separator == first ? 1 : 0);
    } else {
        const auto separator = last > 0 ? text.lastIndexOf(QChar::LineSeparator, last - 1) : -1;
        if (separator < first) {
            return false;
        }
        to = block.position() + static_cast<int>(separator) + (separator == last - 1 ? 0 : 1);
    }
    if (remove) {
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        cursor.setPosition(to, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// Qt counts a block that it has not laid out as one line, and lays a block
// out only when it is shown; a packed block would count one line for many,
// and the scroll bar would shrink while the text is scrolled through. Counting
// each line of a block that is not laid out yet keeps the scroll bar as it is
// with a line a block. A new width lays every block out afresh.
void TRichEdit::EstimateLineCounts() {
    if (facts_.packedBlocks.empty()) {
        return;
    }
    QTextBlock block = document()->begin();
    bool changed = false;
    for (const auto& [start, lines] : facts_.packedBlocks) {
        while (block.isValid() && block.position() < start) {
            block = block.next();
        }
        if (block.isValid() && block.lineCount() < lines) {
            block.setLineCount(lines);
            changed = true;
        }
    }
    if (changed) {
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
    }
}

void TRichEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    EstimateLineCounts();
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
    if (!facts_.mayHaveJoins) {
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
