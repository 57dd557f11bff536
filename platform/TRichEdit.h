#pragma once

#include "base/TextEncoding.h"
#include "base/TextLimits.h"

#include <QPlainTextEdit>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;

// A pane holding one text of code page 932 or UTF-8 bytes, shown decoded.
// Whatever bytes were put in come back out unchanged as long as the user leaves
// them alone, including bytes that decode to nothing and the second codes of
// characters that code page 932 has twice. The encoding comes with the text and
// stays until the next SetText or Clear; what the user types or pastes is
// stored in it. A UTF-8 text's byte order mark is kept but not shown. Lines are blocks; they come
// out with CR LF between them. A line longer than MaxBlockLength characters goes in as several
// blocks with a join between each two: a block break that is no line break and
// no character, so the line comes out as one line again.
//
// The text goes in through SetText and comes out through Text; QPlainTextEdit's
// own setPlainText and clear would leave held bytes and joins unaccounted for,
// so they are not reachable through a TRichEdit.
class TRichEdit : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr qsizetype MaxLength = kPaneCharacterLimit; // characters
    // Qt lays a block out whole, at some microseconds a character, so SetText
    // splits a longer line into blocks of at most this many characters.
    static constexpr qsizetype MaxBlockLength = 2048;

    explicit TRichEdit(QWidget* parent = nullptr);

    std::string Text() const;
    // Throws TextTooLargeError, leaving the pane as it was, when the text would
    // take more than CharacterLimit() characters.
    void SetText(std::string_view bytes, TextEncoding encoding = TextEncoding::Cp932);
    // Empties the pane, which then takes typed text as code page 932.
    void Clear();
    TextEncoding Encoding() const { return encoding_; }
    void SelectAll();
    void CopyToClipboard();
    void SetCaretToStart();
    // Nest; the outermost EndUpdate repaints once.
    void BeginUpdate();
    void EndUpdate();
    // Characters as the pane counts them: a line break is one, the joins of a
    // long line's blocks are none.
    qsizetype CharacterCount() const;

    // MaxLength unless changed; both panes of the program keep the default.
    qsizetype CharacterLimit() const { return characterLimit_; }
    void SetCharacterLimit(qsizetype limit);

  signals:
    // A paste that would have made the text longer than CharacterLimit() was
    // dropped; `characters` is the length the text would have had.
    void PasteRefused(qsizetype characters);

  protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    using QPlainTextEdit::clear;
    using QPlainTextEdit::setPlainText;

    void HideInactiveSelection();
    bool InsertWithPlainFormat(const QString& text);
    bool TurnJoinIntoLineBreak();
    void StepOverJoins(const QKeyEvent* event);
    void ClearOwnFormatAtCaret();
    QString SelectedPlainText() const;
    std::vector<int> JoinsBetween(int from, int to) const;

    qsizetype characterLimit_ = MaxLength;
    int updateDepth_ = 0;
    bool mayHoldBytes_ = false;
    bool mayHaveJoins_ = false;
    TextEncoding encoding_ = TextEncoding::Cp932;
    bool byteOrderMark_ = false;
};
