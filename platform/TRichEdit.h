#pragma once

#include "base/TextEncoding.h"
#include "base/TextLimits.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointF>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QMimeData;
class QTextDocument;
class TRichEdit;

// What a pane knows of the text it holds besides the document: which of its
// characters may carry bytes, where its joins and packed blocks are, and its
// encoding.
struct PaneTextFacts {
    bool mayHoldBytes = false;
    bool mayHaveJoins = false;
    // The blocks of more than one line that the text was packed into, as their
    // start and their count of lines, while the text is as it was laid in.
    std::vector<std::pair<int, int>> packedBlocks;
    TextEncoding encoding = TextEncoding::Cp932;
    bool byteOrderMark = false;
};

// A text in a document of its own: on its way into a pane (TRichEdit::StartText),
// laid in a slice at a time while the pane goes on showing what it holds, or
// put aside from a pane (TRichEdit::PutAside). A pane takes it whole, so that
// one given up half way leaves the pane as it was.
class PaneText {
  public:
    ~PaneText();
    PaneText(const PaneText&) = delete;
    PaneText& operator=(const PaneText&) = delete;

    // Lays in more of the text for about `slice`; true once all of it is in.
    bool Continue(std::chrono::milliseconds slice);
    // How much of the text is in, from 0 to 1.
    double Done() const;

  private:
    friend class TRichEdit;
    class Filling;
    PaneText(std::unique_ptr<QTextDocument> document, PaneTextFacts facts);

    std::unique_ptr<QTextDocument> document_;
    PaneTextFacts facts_;
    std::unique_ptr<Filling> filling_; // while not all of it is in
};

// A pane's text as bytes, a piece at a time, for work that must let the window
// answer between pieces. The pane must not change while it is read.
class PaneTextReader {
  public:
    explicit PaneTextReader(const TRichEdit& pane);
    ~PaneTextReader();
    PaneTextReader(const PaneTextReader&) = delete;
    PaneTextReader& operator=(const PaneTextReader&) = delete;

    // The next piece of some tens of kilobytes, encoded; false after the last.
    bool Next(std::string& piece);
    // How much of the text has been read, from 0 to 1.
    double Done() const;

  private:
    class Blocks;
    std::unique_ptr<Blocks> blocks_;
};

// A pane holding one text of code page 932 or UTF-8 bytes, shown decoded.
// Whatever bytes were put in come back out unchanged as long as the user leaves
// them alone, including bytes that decode to nothing and the second codes of
// characters that code page 932 has twice. The encoding comes with the text and
// stays until the next SetText or Clear; what the user types or pastes is
// stored in it. A UTF-8 text's byte order mark is kept but not shown. A line
// break is a block break or, inside a block, U+2028; either comes out as CR LF.
// A line longer than MaxBlockLength characters goes in as several blocks with a
// join between each two: a block break that is no line break and no character,
// so the line comes out as one line again.
//
// A block costs the document some hundreds of bytes and a layout of its own,
// so a text of many lines goes in packed: its short lines share blocks of up
// to MaxBlockLength characters, with U+2028 between them, which the layout
// breaks at as it does at a block break. The keys and clicks that Qt bounds at
// a block (word moves and deletes, the triple click) stop at U+2028 too, so a
// packed text behaves as the same text one line a block.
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
    // A text of more lines than this goes in packed.
    static constexpr qsizetype DefaultPackingThreshold = 4096;

    explicit TRichEdit(QWidget* parent = nullptr);

    std::string Text() const;
    // The bytes of Text() in pieces of some tens of kilobytes, each handed to
    // `write` as soon as it is encoded; stops early once `write` returns false.
    void WriteText(const std::function<bool(std::string_view piece)>& write) const;
    // Throws TextTooLargeError, leaving the pane as it was, when the text would
    // take more than CharacterLimit() characters, and std::bad_alloc, leaving
    // the pane as it was too, when the memory for the text cannot be had.
    void SetText(std::string_view bytes, TextEncoding encoding = TextEncoding::Cp932);
    // SetText in steps: the checks and throws of SetText come here, before
    // anything is laid in; PaneText::Continue lays the text in, and TakeText
    // puts it into the pane in place of what the pane held. `bytes` must stay
    // as they are until all of it is in.
    std::unique_ptr<PaneText> StartText(std::string_view bytes,
                                        TextEncoding encoding = TextEncoding::Cp932);
    // The checks of StartText, which go through every byte of the text: they
    // need no widget, so that work may do them on another thread first.
    struct TextPlan {
        std::string_view bytes; // without a UTF-8 byte order mark
        TextEncoding encoding;
        bool byteOrderMark;
        bool packed;
    };
    TextPlan PlanText(std::string_view bytes, TextEncoding encoding) const;
    std::unique_ptr<PaneText> StartText(const TextPlan& plan);
    void TakeText(std::unique_ptr<PaneText> text);
    // The pane's text, taken out with its undo history; the pane is then empty
    // as after Clear, until TakeText gives this or another text back.
    std::unique_ptr<PaneText> PutAside();
    // Empties the pane, which then takes typed text as code page 932.
    void Clear();
    TextEncoding Encoding() const { return facts_.encoding; }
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

    // Lines a text may have and still go in one line a block, at the next
    // SetText. DefaultPackingThreshold unless changed; both panes of the
    // program keep the default.
    qsizetype PackingThreshold() const { return packingThreshold_; }
    void SetPackingThreshold(qsizetype lines);

  signals:
    // A paste that would have made the text longer than CharacterLimit() was
    // dropped; `characters` is the length the text would have had.
    void PasteRefused(qsizetype characters);

  protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    friend class PaneTextReader;
    using QPlainTextEdit::clear;
    using QPlainTextEdit::setPlainText;

    void HideInactiveSelection();
    bool InsertWithPlainFormat(const QString& text);
    bool TurnJoinIntoLineBreak();
    void StepOverJoins(const QKeyEvent* event);
    void ClearOwnFormatAtCaret();
    bool MoveByWordWithinLine(const QKeyEvent* event);
    void SelectLineAt(int position);
    void EstimateLineCounts();
    void WatchDocument();
    // Puts `document` into the pane in place of its own, which is returned.
    std::unique_ptr<QTextDocument> SwapDocument(std::unique_ptr<QTextDocument> document);
    QString SelectedPlainText() const;
    std::vector<int> JoinsBetween(int from, int to) const;

    qsizetype characterLimit_ = MaxLength;
    qsizetype packingThreshold_ = DefaultPackingThreshold;
    int updateDepth_ = 0;
    PaneTextFacts facts_;
    // Since the last double click, for telling a triple click.
    QElapsedTimer sinceDoubleClick_;
    QPointF doubleClickPoint_;
};
