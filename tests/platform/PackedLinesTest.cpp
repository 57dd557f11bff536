// A text of many lines goes into the pane packed, several lines a block with
// U+2028 between them. Every case here runs on the same text twice, packed and
// one line a block, and what the user sees and gets must be the same both ways.

#include "PaneTestSupport.h"
#include "base/Cp932Codec.h"
#include "base/DisplayCodec.h"
#include "platform/TRichEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// An int, so that it can be used as a column and in sums with Qt's int positions.
constexpr int K = static_cast<int>(TRichEdit::MaxBlockLength);
// No text can have more lines than this, so the pane keeps one line a block. The opposite setting
// in these tests is 0, which a text of a single line already exceeds.
constexpr qsizetype kNeverPacked = std::numeric_limits<qsizetype>::max();

std::string Times(int count, std::string_view unit) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// The lines of the text the cases edit. Packed, lines 0 to 8 fill the first
// block to exactly MaxBlockLength characters, so line 9 starts the second;
// line 12 is long and goes in as joined blocks. Held bytes stand at both sides
// of a U+2028 (lines 1 and 2) and of the break between the packed blocks
// (lines 8 and 9).
std::vector<std::string> Lines() {
    std::vector<std::string> lines = {
        "first line",
        "ends held \x80",
        "\xFA\x54 starts held",
        "",
        "two words  ",
        "  indented",
        "\x81\x40\x93\xFA\x96\x7B and more",
        "", // the filler, below
        "last of the block \xFA\x54",
        "\x80"
        "first of the next",
        "more words here",
        "",
        Times(2 * K + 10, "z"),
        "end",
    };
    std::size_t used = 0;
    for (int i = 0; i <= 8; ++i) {
        used += cp932::CountDisplayCharacters(lines[i]);
    }
    const std::size_t separators = 8;
    const std::size_t filler = K - used - separators;
    lines[7].clear();
    // Adds "wa " while three more characters fit and then single letters: a filler of 8 becomes
    // "wa wa xx". The spaces give the long line places to wrap, and ASCII keeps its size in bytes
    // equal to its count of characters.
    while (lines[7].size() < filler) {
        lines[7] += lines[7].size() + 3 <= filler ? "wa " : "x";
    }
    return lines;
}

// Puts CR LF between the lines and none after the last, so "end" is the last line and no empty
// line follows it.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += (i > 0 ? "\r\n" : "") + lines[i];
    }
    return text;
}

// Built once and shared, because Position looks lines up here for each place it works out.
const std::vector<std::string>& TheLines() {
    static const std::vector<std::string> lines = Lines();
    return lines;
}

const std::string& TheText() {
    static const std::string text = Joined(TheLines());
    return text;
}

// A place in the text: a line and a column in it, counted from the line's end
// when negative (-1 is the end). Packed or not, a line break takes one place
// in the document, so a place is the same position both ways.
struct Place {
    int line;
    int column;
};

int Position(Place place) {
    int position = 0;
    for (int i = 0; i < place.line; ++i) {
        const auto length = static_cast<int>(cp932::CountDisplayCharacters(TheLines()[i]));
        // A long line's joins take a place each.
        position += length + 1 + (length > K ? (length - 1) / K : 0);
    }
    const int length = static_cast<int>(cp932::CountDisplayCharacters(TheLines()[place.line]));
    // Column -1 gives length + 1 - 1, the place after the last character. Joins inside the place's
    // own line are not added, so in a line longer than K a column is exact only from 0 to K.
    return position + (place.column < 0 ? length + 1 + place.column : place.column);
}

void Caret(TRichEdit& pane, Place place) {
    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(Position(place));
    pane.setTextCursor(cursor);
}

// The first setPosition moves the anchor along with the caret; the second keeps it, so the caret
// ends at "to" and the order of the two places decides the direction of the selection.
void Select(TRichEdit& pane, Place from, Place to) {
    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(Position(from));
    cursor.setPosition(Position(to), QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
}

void Key(TRichEdit& pane, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&pane, key, modifiers);
}

// Qt takes a click that soon follows a double click at the same point as a triple click. Its
// editors then select the whole block, which in a packed pane would be many lines, so the pane has
// to find the line itself.
void TripleClick(TRichEdit& pane, Place place) {
    Caret(pane, place);
    // The caret's rectangle is in viewport coordinates, so the place must be scrolled into view
    // before a click there can hit it.
    pane.ensureCursorVisible();
    const QPoint point = pane.cursorRect().center();
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

// What one run of a case left: the text, the caret, what was copied, and the
// text after each undo and after redoing them all.
struct Outcome {
    std::string text;
    int anchor = 0;
    int position = 0;
    qsizetype characters = 0;
    QString copied;
    std::vector<std::string> undone;
    std::string redone;
};

struct EditCase {
    const char* name;
    std::function<void(TRichEdit&)> edit;
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs the case on a fresh pane, so neither undo steps nor a caret carry over from the other run.
// The checks in here are EXPECT and not ASSERT, because ASSERT needs a function that returns void.
Outcome OutcomeOf(const EditCase& c, bool packed) {
    TRichEdit pane;
    pane.SetPackingThreshold(packed ? 0 : kNeverPacked);
    pane.resize(400, 300);
    pane.show();
    pane.activateWindow();
    pane.setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&pane));
    pane.SetText(TheText());
    // A case that copies nothing leaves this text, so it cannot pass or fail on what an earlier
    // case left on the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("nothing copied"));

    c.edit(pane);
    Outcome outcome;
    outcome.text = pane.Text();
    // Anchor and caret are read before the undo loop, since undoing moves them.
    outcome.anchor = pane.textCursor().anchor();
    outcome.position = pane.textCursor().position();
    outcome.characters = pane.CharacterCount();
    outcome.copied = QGuiApplication::clipboard()->text();
    int steps = 0;
    // Goes back until nothing is left to undo. Loading the text must therefore not be an undo step
    // itself, or the last state would be the empty pane and not the text the case began with.
    while (pane.document()->isUndoAvailable()) {
        pane.undo();
        outcome.undone.push_back(pane.Text());
        ++steps;
    }
    // Redoes exactly as many steps as were undone, which must lead back to the text right after
    // the edit.
    for (int i = 0; i < steps; ++i) {
        pane.redo();
    }
    outcome.redone = pane.Text();
    return outcome;
}

class PackedEdit : public testing::TestWithParam<EditCase> {};

// Long texts differ in a few bytes among thousands: say where, not all of them.
std::string FirstDifference(const std::string& a, const std::string& b) {
    // This form of mismatch stops at the end of the shorter string, so when one text is the start
    // of the other, the place reported is the shorter one's length.
    const auto at = static_cast<std::size_t>(
        std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
    // Shows 8 bytes before the difference and 16 from it on: for a difference at 100, bytes 92 to
    // 115. The start never passes the end of either string, so substr cannot throw.
    const std::size_t from = at < 8 ? 0 : at - 8;
    return std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           " bytes; first difference at " + std::to_string(at) + ": " + Hex(a.substr(from, 24)) +
           "and " + Hex(b.substr(from, 24));
}

// The pane with one line a block is the reference: most checks compare the two runs instead of
// naming an expected result, so a new case needs only its edit.
TEST_P(PackedEdit, DoesWhatItDoesOneLineABlock) {
    const Outcome packed = OutcomeOf(GetParam(), true);
    const Outcome unpacked = OutcomeOf(GetParam(), false);
    EXPECT_TRUE(packed.text == unpacked.text) << FirstDifference(packed.text, unpacked.text);
    EXPECT_EQ(packed.anchor, unpacked.anchor);
    EXPECT_EQ(packed.position, unpacked.position);
    EXPECT_EQ(packed.characters, unpacked.characters);
    // Ties the pane's count to the bytes themselves; without it, both runs could agree on the same
    // wrong number.
    EXPECT_EQ(packed.characters, cp932::CountDisplayCharacters(packed.text));
    EXPECT_EQ(packed.copied, unpacked.copied);
    // Stops here when the numbers of steps differ, since the loop below indexes both lists with
    // the same i.
    ASSERT_EQ(packed.undone.size(), unpacked.undone.size());
    for (std::size_t i = 0; i < packed.undone.size(); ++i) {
        EXPECT_TRUE(packed.undone[i] == unpacked.undone[i])
            << "undo " << i << ": " << FirstDifference(packed.undone[i], unpacked.undone[i]);
    }
    if (!packed.undone.empty()) {
        EXPECT_TRUE(packed.undone.back() == TheText());
    }
    EXPECT_TRUE(packed.redone == packed.text) << FirstDifference(packed.redone, packed.text);
}

const EditCase kEdits[] = {
    {"NothingButTheText", [](TRichEdit&) {}},
    {"EnterAtALineEnd",
     [](TRichEdit& p) {
         Caret(p, {1, -1});
         Key(p, Qt::Key_Return);
     }},
    {"EnterAtALineStart",
     [](TRichEdit& p) {
         Caret(p, {2, 0});
         Key(p, Qt::Key_Return);
         QTest::keyClicks(&p, "ab");
     }},
    {"EnterAtTheBlockEnd",
     [](TRichEdit& p) {
         // This place is position K, the end of a block that is already full.
         Caret(p, {8, -1});
         Key(p, Qt::Key_Enter);
     }},
    {"EnterAtTheBlockStart",
     [](TRichEdit& p) {
         Caret(p, {9, 0});
         Key(p, Qt::Key_Return);
         Key(p, Qt::Key_Return);
     }},
    {"ShiftEnterInALine",
     [](TRichEdit& p) {
         Caret(p, {4, 3});
         // In Qt's editors Shift+Return inserts U+2028, the same character that separates packed
         // lines, so the new break must count as a line break in both panes.
         Key(p, Qt::Key_Return, Qt::ShiftModifier);
     }},
    {"BackspacesAtALineStart",
     [](TRichEdit& p) {
         Caret(p, {2, 0});
         Key(p, Qt::Key_Backspace);
         Key(p, Qt::Key_Backspace);
     }},
    {"BackspacesAtTheBlockStart",
     [](TRichEdit& p) {
         Caret(p, {9, 0});
         Key(p, Qt::Key_Backspace);
         Key(p, Qt::Key_Backspace);
     }},
    {"BackspaceAtAnEmptyLine",
     [](TRichEdit& p) {
         Caret(p, {3, 0});
         Key(p, Qt::Key_Backspace);
     }},
    {"DeletesAtALineEnd",
     [](TRichEdit& p) {
         Caret(p, {1, -1});
         Key(p, Qt::Key_Delete);
         Key(p, Qt::Key_Delete);
     }},
    {"DeletesAtTheBlockEnd",
     [](TRichEdit& p) {
         Caret(p, {8, -1});
         Key(p, Qt::Key_Delete);
         Key(p, Qt::Key_Delete);
     }},
    {"DeleteWordAtALineEnd",
     [](TRichEdit& p) {
         Caret(p, {4, -1});
         Key(p, Qt::Key_Delete, Qt::ControlModifier);
     }},
    {"DeleteWordsIntoTheNextLine",
     [](TRichEdit& p) {
         Caret(p, {4, 5});
         Key(p, Qt::Key_Delete, Qt::ControlModifier);
         Key(p, Qt::Key_Delete, Qt::ControlModifier);
         Key(p, Qt::Key_Delete, Qt::ControlModifier);
     }},
    {"DeleteWordBeforeAFullWidthSpace",
     [](TRichEdit& p) {
         Caret(p, {5, -1});
         Key(p, Qt::Key_Delete, Qt::ControlModifier);
     }},
    {"BackspaceWordAtALineStart",
     [](TRichEdit& p) {
         Caret(p, {5, 0});
         Key(p, Qt::Key_Backspace, Qt::ControlModifier);
     }},
    {"BackspaceWordsAfterAnIndent",
     [](TRichEdit& p) {
         Caret(p, {5, 2});
         Key(p, Qt::Key_Backspace, Qt::ControlModifier);
         Key(p, Qt::Key_Backspace, Qt::ControlModifier);
     }},
    {"BackspaceWordAtTheBlockStart",
     [](TRichEdit& p) {
         Caret(p, {9, 0});
         Key(p, Qt::Key_Backspace, Qt::ControlModifier);
     }},
    {"WordsRightOverLineEnds",
     [](TRichEdit& p) {
         Caret(p, {4, 4});
         for (int i = 0; i < 4; ++i) {
             Key(p, Qt::Key_Right, Qt::ControlModifier);
         }
         // The typed mark writes the place the caret reached into the text, where undo and redo
         // are compared as well.
         QTest::keyClicks(&p, "|");
     }},
    {"WordsLeftOverLineStarts",
     [](TRichEdit& p) {
         Caret(p, {6, 1});
         for (int i = 0; i < 4; ++i) {
             Key(p, Qt::Key_Left, Qt::ControlModifier);
         }
         QTest::keyClicks(&p, "|");
     }},
    {"WordsLeftOverTheBlockStart",
     [](TRichEdit& p) {
         Caret(p, {9, 3});
         Key(p, Qt::Key_Left, Qt::ControlModifier);
         Key(p, Qt::Key_Left, Qt::ControlModifier);
         Key(p, Qt::Key_Left, Qt::ControlModifier);
     }},
    {"SelectWordsAndCopy",
     [](TRichEdit& p) {
         Caret(p, {3, 0});
         for (int i = 0; i < 5; ++i) {
             Key(p, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
         }
         p.copy();
     }},
    {"SelectWordsBackAndCopy",
     [](TRichEdit& p) {
         Caret(p, {10, 4});
         for (int i = 0; i < 4; ++i) {
             Key(p, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
         }
         // Some cases copy with copy() and others with CopyToClipboard(), so both ways have to
         // turn U+2028 and block breaks into the same line breaks.
         p.CopyToClipboard();
     }},
    {"LinesDownAndUp",
     [](TRichEdit& p) {
         Caret(p, {1, 4});
         Key(p, Qt::Key_Down);
         Key(p, Qt::Key_Down);
         Key(p, Qt::Key_End);
         QTest::keyClicks(&p, "e");
         Key(p, Qt::Key_Up);
         Key(p, Qt::Key_Home);
         QTest::keyClicks(&p, "h");
     }},
    {"DownOverTheBlockBreak",
     [](TRichEdit& p) {
         Caret(p, {8, 2});
         Key(p, Qt::Key_Down, Qt::ShiftModifier);
         Key(p, Qt::Key_Down, Qt::ShiftModifier);
         p.CopyToClipboard();
     }},
    {"DeleteASelectionOverALineBreak",
     [](TRichEdit& p) {
         Select(p, {1, 3}, {2, 3});
         Key(p, Qt::Key_Delete);
     }},
    {"TypeOverASelectionOverTheBlockBreak",
     [](TRichEdit& p) {
         // The selection takes in the end of one full block and the start of the next, so the
         // first letter typed has to join the two.
         Select(p, {8, 2}, {9, 2});
         QTest::keyClicks(&p, "zy");
     }},
    {"PasteLinesOverEverythingButTheEnds",
     [](TRichEdit& p) {
         Select(p, {0, 2}, {13, 1});
         Paste(p, QStringLiteral("p\nq\r\nr"));
     }},
    {"PasteALineSeparator",
     [](TRichEdit& p) {
         Caret(p, {3, 0});
         // The pasted U+2028 is the character packing itself puts between lines, and U+2029 stands
         // for a block break, so neither may be treated differently in a packed pane.
         Paste(p, QStringLiteral("x\u2028y\u2029z"));
     }},
    {"CopyOverBothKindsOfBreak",
     [](TRichEdit& p) {
         Select(p, {0, 3}, {10, 4});
         p.copy();
     }},
    {"CopyEverything",
     [](TRichEdit& p) {
         p.SelectAll();
         p.CopyToClipboard();
     }},
    {"TypeWhatAHeldCharacterShowsAfterIt",
     [](TRichEdit& p) {
         Caret(p, {8, -1});
         // The typed character stands right behind the held \xFA\x54, and the text must give back
         // one as typed and the other as the bytes it was.
         Type(&p, QStringLiteral("\uFFE2"));
         Caret(p, {1, -1});
         Commit(&p, QStringLiteral("\uFFFD"));
     }},
    {"TypeWhatAHeldCharacterShowsBeforeIt",
     [](TRichEdit& p) {
         Caret(p, {9, 0});
         Type(&p, QStringLiteral("\uFFFD"));
         Caret(p, {2, 0});
         Type(&p, QStringLiteral("\uFFE2"));
     }},
    {"DeleteAHeldCharacterAtTheBlockEnd",
     [](TRichEdit& p) {
         Caret(p, {8, -1});
         Key(p, Qt::Key_Backspace);
         Key(p, Qt::Key_Delete);
         Key(p, Qt::Key_Delete);
     }},
    {"TripleClickInTheMiddle",
     [](TRichEdit& p) {
         TripleClick(p, {5, 3});
         p.CopyToClipboard();
     }},
    {"TripleClickOnTheBlocksLastLine",
     [](TRichEdit& p) {
         TripleClick(p, {8, 3});
         p.CopyToClipboard();
     }},
    {"TripleClickOnTheNextBlocksFirstLineAndType",
     [](TRichEdit& p) {
         TripleClick(p, {9, 3});
         QTest::keyClicks(&p, "t");
     }},
    {"EnterAtAJoin",
     [](TRichEdit& p) {
         Caret(p, {12, K});
         Key(p, Qt::Key_Return);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, PackedEdit, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<EditCase>& info) {
                             return info.param.name;
                         });

// The text the cases work on has the breaks they mean to meet.
TEST_F(PaneTest, PackedTextHasItsBreaksWhereTheCasesExpectThem) {
    pane.SetPackingThreshold(0);
    pane.SetText(TheText());
    const QTextDocument& doc = *pane.document();
    const auto lineBreakAt = [&](int line) { return doc.characterAt(Position({line, 0}) - 1); };
    EXPECT_EQ(lineBreakAt(2), QChar::LineSeparator);
    EXPECT_EQ(lineBreakAt(8), QChar::LineSeparator);
    EXPECT_EQ(lineBreakAt(9), QChar::ParagraphSeparator);
    EXPECT_EQ(doc.findBlock(Position({9, 0})).position(), Position({9, 0}));
    // QTextBlock::length() counts the block's own separator too, so one is taken off to get the
    // characters in it.
    EXPECT_EQ(doc.findBlock(Position({8, 0})).length() - 1, K);
    EXPECT_EQ(lineBreakAt(10), QChar::LineSeparator);
    EXPECT_EQ(lineBreakAt(12), QChar::ParagraphSeparator);
    EXPECT_EQ(lineBreakAt(13), QChar::ParagraphSeparator);
    EXPECT_EQ(doc.blockCount(), 6); // lines 0-8, 9-11, three of line 12, line 13
    EXPECT_EQ(pane.Text(), TheText());
}

struct PackingCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding = TextEncoding::Cp932;
};

void PrintTo(const PackingCase& c, std::ostream* out) {
    *out << c.name;
}

class PackedRoundTrip : public PaneTest, public testing::WithParamInterface<PackingCase> {};

// Every block holds at most MaxBlockLength characters, lines and the line
// breaks between them, and the text comes back whole.
TEST_P(PackedRoundTrip, ComesBackWholeFromBlocksOfManyLines) {
    const auto& [name, bytes, encoding] = GetParam();
    pane.SetPackingThreshold(0);
    pane.SetText(bytes, encoding);
    EXPECT_EQ(pane.Encoding(), encoding);
    EXPECT_EQ(pane.Text(), bytes) << Hex(pane.Text().substr(0, 64));
    std::string_view shown = bytes; // a byte order mark is kept, not shown
    if (encoding == TextEncoding::Utf8 && shown.starts_with(kUtf8ByteOrderMark)) {
        shown.remove_prefix(kUtf8ByteOrderMark.size());
    }
    // Counted on the text without its byte order mark, while Text() above has to return the mark
    // with the rest.
    EXPECT_EQ(pane.CharacterCount(), CountDisplayCharacters(shown, encoding));
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length() - 1, K) << "block " << block.blockNumber();
    }
    EXPECT_FALSE(pane.document()->isUndoAvailable());

    TRichEdit unpacked;
    unpacked.SetPackingThreshold(kNeverPacked);
    unpacked.SetText(bytes, encoding);
    EXPECT_EQ(pane.CharacterCount(), unpacked.CharacterCount());
    // Qt's toPlainText turns both U+2028 and block breaks into a newline, and each takes one
    // position in the document, so text and count must match whichever break was used.
    EXPECT_EQ(pane.toPlainText(), unpacked.toPlainText());
    EXPECT_EQ(pane.document()->characterCount(), unpacked.document()->characterCount());
}

const PackingCase kPackings[] = {
    {"OneLine", "one"},
    {"TwoLines", "one\r\ntwo"},
    {"EndsInALineBreak", "a\r\nb\r\n"},
    {"OnlyLineBreaks", Times(5000, "\r\n")},
    {"LoneCrAndLfStayCharacters", "a\rb\nc\r\r\nd\n\re"},
    {"ManyShortLines", Times(3000, "\x93\xFA\x96\x7B\r\nab\r\n\r\n")},
    {"LinesOfExactlyAFullBlock", Times(3, std::string(K, 'a') + "\r\n")},
    {"LinesThatJustOverfillABlock", Times(4, std::string(K / 2, 'b') + "\r\n")},
    {"HeldBytesAtEveryLineEdge", Times(2000, "\x80x\xFA\x54\r\n\x82\r\n")},
    {"LongLinesAmongShortOnes",
     Times(3, "short\r\n" + Times(K + 7, "\x82\xA0") + "\r\n" + std::string(3 * K, 'q') + "\r\n")},
    {"LongLineLast", "a\r\nb\r\n" + std::string(5 * K + 1, 'z')},
    {"LongLineFirst", std::string(K + 1, 'y') + "\r\nb\r\nc"},
    // UTF-8: characters of three and four bytes, a byte order mark, bytes that
    // are no UTF-8 at the edges of lines, and long lines of surrogate pairs and
    // combining marks, which a join must not split.
    {"Utf8ManyShortLines", "\xEF\xBB\xBF" + Times(3000, "日本\r\nab\r\n\r\n"), TextEncoding::Utf8},
    {"Utf8HeldBytesAtEveryLineEdge", Times(2000, "\x80x\xE3\x81\r\n\xFF\r\n"), TextEncoding::Utf8},
    {"Utf8LongLinesAmongShortOnes",
     Times(3, "short\r\n" + Times(K + 7, "\xF0\x9F\x98\x80") + "\r\n" + Times(2 * K, "e\xCC\x81") +
                  "\r\n"),
     TextEncoding::Utf8},
};

INSTANTIATE_TEST_SUITE_P(Cases, PackedRoundTrip, testing::ValuesIn(kPackings),
                         [](const testing::TestParamInfo<PackingCase>& info) {
                             return info.param.name;
                         });

// Long enough that its pieces are decoded one after another; a long line that
// runs over a piece's end goes on in the next piece.
TEST_F(PaneTest, TextOfManyPiecesComesBackWhole) {
    std::string bytes;
    // The size is checked before each line, so the text ends with a whole line at or just past 3
    // MiB.
    for (int i = 0; bytes.size() < (3u << 20); ++i) {
        bytes += "line " + std::to_string(i) + " \x93\xFA\x96\x7B\xFA\x54\r\n";
        if (i % 5000 == 0) {
            // A line of 250,003 bytes, the first at i = 0. Its two-byte characters can be cut in
            // half by a piece's end, and "<b>" has to come back as three characters and not be
            // read as markup.
            bytes += Times(100000, "\x82\xA0") + "<b>" + Times(50000, "x") + "\r\n";
        }
    }
    pane.SetPackingThreshold(0);
    pane.SetText(bytes);
    EXPECT_TRUE(pane.Text() == bytes);
    EXPECT_EQ(pane.CharacterCount(), cp932::CountDisplayCharacters(bytes));
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        // ASSERT stops at the first block that is too long, so a failure does not report thousands
        // of blocks.
        ASSERT_LE(block.length() - 1, K) << "block " << block.blockNumber();
    }
}

struct ThresholdCase {
    const char* name;
    std::string bytes;
    int blocks;
};

void PrintTo(const ThresholdCase& c, std::ostream* out) {
    *out << c.name;
}

class PackingThreshold : public PaneTest, public testing::WithParamInterface<ThresholdCase> {};

TEST_P(PackingThreshold, PacksTextsOfMoreLines) {
    // A new pane has the default threshold; the cases then lower it to 10 to stay short.
    EXPECT_EQ(pane.PackingThreshold(), TRichEdit::DefaultPackingThreshold);
    pane.SetPackingThreshold(10);
    pane.SetText(GetParam().bytes);
    EXPECT_EQ(pane.document()->blockCount(), GetParam().blocks);
    EXPECT_EQ(pane.Text(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackingThreshold,
                         testing::Values(ThresholdCase{"AtTheThreshold", Times(9, "ab\r\n"), 10},
                                         ThresholdCase{"OneLineMore", Times(10, "ab\r\n"), 1},
                                         ThresholdCase{"LoneLineFeedsAreNoLines",
                                                       Times(9, "ab\r\n") + Times(5, "\n"), 10}),
                         [](const testing::TestParamInfo<ThresholdCase>& info) {
                             return info.param.name;
                         });

// Until Qt lays a block out it counts it as one line; the pane counts each
// line of a packed block, so that the scroll bar reaches as far as with a line
// a block, also when the text went in before the pane was shown.
class PackedScrollBar : public testing::TestWithParam<bool> {};

TEST_P(PackedScrollBar, ReachesAsFarAsWithALineABlock) {
    const bool shownFirst = GetParam();
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes += "line " + std::to_string(i) + "\r\n";
    }
    // Makes a new pane for each threshold, since what is tested is the range after one load of the
    // text.
    const auto maximum = [&](qsizetype threshold) {
        TRichEdit pane;
        pane.SetPackingThreshold(threshold);
        pane.resize(400, 300);
        if (shownFirst) {
            pane.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
        }
        pane.SetText(bytes);
        if (!shownFirst) {
            pane.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&pane));
        }
        // Handles the events still waiting, so that layout and scroll bar are up to date before
        // the maximum is read.
        QApplication::processEvents();
        return pane.verticalScrollBar()->maximum();
    };
    const int unpacked = maximum(kNeverPacked);
    // The text has 20,001 lines with the empty last one, and 300 pixels show far fewer than 100 of
    // them. Without this bound, two scroll bars that both stayed at 0 would count as equal.
    EXPECT_GT(unpacked, 19900);
    EXPECT_EQ(maximum(0), unpacked);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedScrollBar, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "TextAfterShow" : "TextBeforeShow";
                         });

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The call stands in an #if of its own, because a preprocessor without __has_feature could not
// parse it even behind a defined() check in the same condition.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Address space the process has mapped, from /proc.
std::optional<std::size_t> MappedBytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return std::nullopt;
    }
    char line[256];
    std::optional<std::size_t> kilobytes;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned long value = 0;
        if (std::sscanf(line, "VmSize: %lu kB", &value) == 1) {
            kilobytes = value;
        }
    }
    std::fclose(status);
    return kilobytes ? std::optional<std::size_t>(*kilobytes * 1024) : std::nullopt;
}

// With the address space limited, a text that the document has no room for is
// refused with std::bad_alloc before the pane changes. Run in a child process,
// whose limit does not reach the other tests.
TEST_F(PaneTest, TextWithoutRoomLeavesThePaneAsItWas) {
    if (kAddressSanitizer) {
        GTEST_SKIP() << "the sanitizer's shadow memory takes the address space";
    }
    // The threadsafe style starts the test program anew for the child and runs this test again up
    // to the EXPECT_EXIT, so the pane and both strings exist there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    pane.SetText("kept\x80\r\nlines");
    // Built before the limit is set, so that only the pane's own memory can run out. As UTF-16 its
    // 48 MiB of characters take 96 MiB, more than the 64 MiB the child is allowed to add.
    const std::string large(48u << 20, 'a');
    const std::string fits = Times(1000, "fits\r\n");
    const auto child = [&] {
        const std::optional<std::size_t> mapped = MappedBytes();
        if (!mapped) {
            std::_Exit(3);
        }
        // The limit is relative to what is already mapped, because Qt and its libraries take an
        // amount that differs between systems.
        const rlimit limit{*mapped + (64u << 20), *mapped + (64u << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            std::_Exit(4);
        }
        bool refused = false;
        try {
            pane.SetText(large);
        } catch (const std::bad_alloc&) {
            refused = true;
        }
        if (!refused) {
            std::_Exit(5);
        }
        // The held byte and the line break have to be there still, so the refusal must come before
        // the old text is dropped.
        if (pane.Text() != "kept\x80\r\nlines") {
            std::_Exit(6);
        }
        // The pane must also stay usable after the refusal, with the limit still in force.
        pane.SetText(fits);
        // _Exit ends the child without destructors or exit handlers, which might need memory. Each
        // failure has its own code, from 3 to 7, so the exit status reported tells which step went
        // wrong.
        std::_Exit(pane.Text() == fits ? 0 : 7);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

} // namespace
