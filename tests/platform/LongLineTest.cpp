#include "PaneTestSupport.h"
#include "base/Cp932Codec.h"
#include "platform/TRichEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = static_cast<int>(TRichEdit::MaxBlockLength);

std::string Times(int count, std::string_view unit) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// Long texts differ in a few bytes among thousands: say where, not all of them.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    const auto at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
        actual.begin());
    const std::size_t from = at < 8 ? 0 : at - 8;
    return testing::AssertionFailure()
           << actual.size() << " bytes, " << expected.size() << " expected; first difference at "
           << at << ": " << Hex(actual.substr(from, 24)) << "instead of "
           << Hex(expected.substr(from, 24));
}

std::vector<int> BlockLengths(const TRichEdit& pane) {
    std::vector<int> lengths;
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        lengths.push_back(block.length() - 1);
    }
    return lengths;
}

int BlockStart(const TRichEdit& pane, int number) {
    return pane.document()->findBlockByNumber(number).position();
}

int BlockEnd(const TRichEdit& pane, int number) {
    const QTextBlock block = pane.document()->findBlockByNumber(number);
    return block.position() + block.length() - 1;
}

void Select(TRichEdit& pane, int anchor, int position) {
    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    pane.setTextCursor(cursor);
}

void Caret(TRichEdit& pane, int position) {
    Select(pane, position, position);
}

struct LongLineCase {
    const char* name;
    std::string bytes;
    std::vector<int> blocks; // characters in each block
};

class LongLineRoundTrip : public PaneTest, public testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineRoundTrip, ComesBackWholeFromShortBlocks) {
    const LongLineCase& c = GetParam();
    pane.SetText(c.bytes);
    EXPECT_TRUE(SameBytes(pane.Text(), c.bytes));
    EXPECT_EQ(pane.CharacterCount(), cp932::CountDisplayCharacters(c.bytes));
    EXPECT_EQ(BlockLengths(pane), c.blocks);
    EXPECT_FALSE(pane.document()->isUndoAvailable());
}

const std::string kHeldAtTheCut = Times(kBlock - 1, "a") + "\xFA\x54" + "\x80" +
                                  Times(kBlock - 2, "b") + "\n\r" + Times(5, "\xED\x40") + "\x82";

const LongLineCase kLongLines[] = {
    {"ExactlyOneBlock", std::string(kBlock, 'a'), {kBlock}},
    {"OneCharacterMore", std::string(kBlock + 1, 'a'), {kBlock, 1}},
    {"ThreeBlocksAndFive", std::string(3 * kBlock + 5, 'a'), {kBlock, kBlock, kBlock, 5}},
    {"DoubleByte", Times(2 * kBlock + 3, "\x82\xA0"), {kBlock, kBlock, 3}},
    // 0xFA54 ends the first block, 0x80 starts the second; a lone LF ends the
    // second and a lone CR starts the third, then second codes and a lone lead.
    {"HeldBytesAtTheCuts", kHeldAtTheCut, {kBlock, kBlock, 7}},
    {"LinesBetweenLongLines",
     std::string(kBlock + 1, 'x') + "\r\n" + std::string(kBlock, 'y') + "\r\n\r\n" +
         std::string(2 * kBlock, 'z') + "\r\n",
     {kBlock, 1, kBlock, 0, kBlock, kBlock, 0}},
    {"ShortLinesAround",
     "first\r\n" + Times(kBlock + 2, "\x93\xFA") + "\r\nlast",
     {5, kBlock, 2, 4}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LongLineRoundTrip, testing::ValuesIn(kLongLines),
                         [](const testing::TestParamInfo<LongLineCase>& info) {
                             return info.param.name;
                         });

// One line of three blocks: kBlock characters ending in a held second code, kBlock
// starting with an undecodable byte, and ten more; then a short line.
const std::string kA = Times(kBlock - 1, "a") + "\xFA\x54";
const std::string kB = "\x80" + Times(kBlock - 1, "b");
const std::string kC = Times(10, "c");
const std::string kLine = kA + kB + kC;
const std::string kEnd = "\r\nend";

struct JoinEditCase {
    const char* name;
    std::function<void(TRichEdit&)> edit;
    std::string expected;
    int steps; // undoable steps the edit takes
    // The pane holds a surrogate pair as two characters until Text() makes one
    // '?' of it.
    int surrogatePairs = 0;
};

class JoinEdit : public PaneTest, public testing::WithParamInterface<JoinEditCase> {};

TEST_P(JoinEdit, ChangesTheLineAsShownAndUndoes) {
    const JoinEditCase& c = GetParam();
    pane.SetText(kLine + kEnd);
    ASSERT_EQ(BlockLengths(pane), (std::vector<int>{kBlock, kBlock, 10, 3}));
    c.edit(pane);
    EXPECT_TRUE(SameBytes(pane.Text(), c.expected));
    EXPECT_EQ(pane.CharacterCount(), cp932::CountDisplayCharacters(c.expected) + c.surrogatePairs);
    for (int i = 0; i < c.steps; ++i) {
        ASSERT_TRUE(pane.document()->isUndoAvailable()) << "step " << i;
        QTest::keyClick(&pane, Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_TRUE(SameBytes(pane.Text(), kLine + kEnd)) << "after undo";
    EXPECT_FALSE(pane.document()->isUndoAvailable());
    for (int i = 0; i < c.steps; ++i) {
        pane.redo();
    }
    EXPECT_TRUE(SameBytes(pane.Text(), c.expected)) << "after redo";
}

void Key(TRichEdit& pane, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&pane, key, modifiers);
}

const JoinEditCase kJoinEdits[] = {
    {"EnterAtBlockStart",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1));
         Key(p, Qt::Key_Return);
     },
     kA + "\r\n" + kB + kC + kEnd, 1},
    {"EnterInBlock",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1) + 1);
         Key(p, Qt::Key_Return);
     },
     kA + "\x80\r\n" + kB.substr(1) + kC + kEnd, 1},
    {"EnterAtBlockEnd",
     [](TRichEdit& p) {
         Caret(p, BlockEnd(p, 1));
         Key(p, Qt::Key_Enter);
     },
     kA + kB + "\r\n" + kC + kEnd, 1},
    {"EnterAtFirstBlockEnd",
     [](TRichEdit& p) {
         Caret(p, BlockEnd(p, 0));
         Key(p, Qt::Key_Return);
     },
     kA + "\r\n" + kB + kC + kEnd, 1},
    {"EnterAtLastBlockEnd",
     [](TRichEdit& p) {
         Caret(p, BlockEnd(p, 2));
         Key(p, Qt::Key_Return);
     },
     kLine + "\r\n" + kEnd, 1},
    {"EnterTwiceThenTyping",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 2) + 3);
         Key(p, Qt::Key_Return);
         Key(p, Qt::Key_Return);
         Type(&p, QStringLiteral("あ"));
     },
     kA + kB + "ccc\r\n\r\n\x82\xA0" + "ccccccc" + kEnd, 3},
    {"EnterOverSelectionAcrossTheJoin",
     [](TRichEdit& p) {
         Select(p, BlockEnd(p, 0) - 1, BlockStart(p, 1) + 1);
         Key(p, Qt::Key_Return);
     },
     Times(kBlock - 1, "a") + "\r\n" + kB.substr(1) + kC + kEnd, 1},
    {"ShiftEnterInBlock",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1) + 1);
         Key(p, Qt::Key_Return, Qt::ShiftModifier);
     },
     kA + "\x80\r\n" + kB.substr(1) + kC + kEnd, 1},
    {"EnterThenBackspace",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1) + 1);
         Key(p, Qt::Key_Return);
         Key(p, Qt::Key_Backspace);
     },
     kLine + kEnd, 2},
    {"BackspaceAtBlockStart",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1));
         Key(p, Qt::Key_Backspace);
     },
     kA.substr(0, kBlock - 1) + kB + kC + kEnd, 1},
    // Qt undoes a run of Backspaces in one step.
    {"TwoBackspacesAtLastBlockStart",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 2));
         Key(p, Qt::Key_Backspace);
         Key(p, Qt::Key_Backspace);
     },
     kA + kB.substr(0, kBlock - 2) + kC + kEnd, 1},
    {"BackspaceAfterEnterAtBlockStart",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1));
         Key(p, Qt::Key_Return);
         Key(p, Qt::Key_Backspace);
     },
     kLine + kEnd, 2},
    {"DeleteAtBlockEnd",
     [](TRichEdit& p) {
         Caret(p, BlockEnd(p, 0));
         Key(p, Qt::Key_Delete);
     },
     kA + kB.substr(1) + kC + kEnd, 1},
    {"DeleteAtSecondBlockEnd",
     [](TRichEdit& p) {
         Caret(p, BlockEnd(p, 1));
         Key(p, Qt::Key_Delete);
     },
     kA + kB + kC.substr(1) + kEnd, 1},
    {"DeleteWordAtBlockEnd",
     [](TRichEdit& p) {
         Caret(p, BlockEnd(p, 1));
         Key(p, Qt::Key_Delete, Qt::ControlModifier);
     },
     kA + kB + kEnd, 1},
    {"DeleteFromBlockStartIntoTheNextLine",
     [](TRichEdit& p) {
         Select(p, BlockStart(p, 1), BlockStart(p, 3) + 1);
         Key(p, Qt::Key_Delete);
     },
     kA + "nd", 1},
    {"DeleteOnlyAJoin",
     [](TRichEdit& p) {
         Select(p, BlockEnd(p, 0), BlockStart(p, 1));
         Key(p, Qt::Key_Delete);
     },
     kLine + kEnd, 1},
    {"DeleteTheLineBreakAfterAnEmptiedBlock",
     [](TRichEdit& p) {
         Select(p, BlockStart(p, 2), BlockEnd(p, 2));
         Key(p, Qt::Key_Delete);
         Key(p, Qt::Key_Delete);
     },
     kA + kB + "end", 2},
    {"BackspaceInAnEmptiedBlock",
     [](TRichEdit& p) {
         Select(p, BlockEnd(p, 2), BlockStart(p, 2));
         Key(p, Qt::Key_Backspace);
         Key(p, Qt::Key_Backspace);
     },
     kA + kB.substr(0, kBlock - 1) + kEnd, 2},
    {"TypeAndEnterInAnEmptiedBlock",
     [](TRichEdit& p) {
         Select(p, BlockStart(p, 2), BlockEnd(p, 2));
         Key(p, Qt::Key_Delete);
         QTest::keyClicks(&p, "x");
         Key(p, Qt::Key_Return);
         QTest::keyClicks(&p, "y");
     },
     kA + kB + "x\r\ny" + kEnd, 4},
    {"EnterInAnEmptiedBlock",
     [](TRichEdit& p) {
         Select(p, BlockStart(p, 2), BlockEnd(p, 2));
         Key(p, Qt::Key_Delete);
         Key(p, Qt::Key_Return);
     },
     kA + kB + "\r\n" + kEnd, 2},
    {"DeleteSelectionAcrossTheJoin",
     [](TRichEdit& p) {
         Select(p, BlockEnd(p, 0) - 1, BlockStart(p, 1) + 1);
         Key(p, Qt::Key_Delete);
     },
     Times(kBlock - 1, "a") + kB.substr(1) + kC + kEnd, 1},
    {"TypeOverSelectionAcrossTheJoins",
     [](TRichEdit& p) {
         Select(p, BlockStart(p, 2) + 1, BlockEnd(p, 0) - 1);
         QTest::keyClicks(&p, "z");
     },
     Times(kBlock - 1, "a") + "z" + kC.substr(1) + kEnd, 1},
    {"TypeAtBlockStart",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1));
         QTest::keyClicks(&p, "x");
     },
     kA + "x" + kB + kC + kEnd, 1},
    // Code page 932 has no character outside the Basic Multilingual Plane.
    {"CommitEmojiAtBlockStart",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 2));
         Commit(&p, QStringLiteral("😀"));
     },
     kA + kB + "?" + kC + kEnd, 1, 1},
    {"CommitLinesAtBlockStart",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 2));
         Commit(&p, QStringLiteral("x\ny"));
     },
     kA + kB + "x\r\ny" + kC + kEnd, 1},
    {"PasteLinesAtBlockStart",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1));
         Paste(p, QStringLiteral("1\r\n2"));
     },
     kA + "1\r\n2" + kB + kC + kEnd, 1},
    {"PasteLinesInBlock",
     [](TRichEdit& p) {
         Caret(p, BlockStart(p, 1) + 1);
         Paste(p, QStringLiteral("1\n2\n"));
     },
     kA + "\x80" + "1\r\n2\r\n" + kB.substr(1) + kC + kEnd, 1},
    {"PasteLinesOverSelectionAcrossTheJoin",
     [](TRichEdit& p) {
         Select(p, BlockEnd(p, 0) - 1, BlockStart(p, 1) + 1);
         Paste(p, QStringLiteral("\u2029\u2029"));
     },
     Times(kBlock - 1, "a") + "\r\n\r\n" + kB.substr(1) + kC + kEnd, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, JoinEdit, testing::ValuesIn(kJoinEdits),
                         [](const testing::TestParamInfo<JoinEditCase>& info) {
                             return info.param.name;
                         });

struct CopyCase {
    const char* name;
    std::function<void(TRichEdit&)> select;
    QString copied;
};

class JoinCopy : public PaneTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(JoinCopy, CopiesNoLineBreakForAJoin) {
    pane.SetText(kLine + "\r\nend");
    GetParam().select(pane);
    pane.CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), GetParam().copied);
    QGuiApplication::clipboard()->clear();
    pane.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), GetParam().copied);
}

const CopyCase kCopies[] = {
    {"AcrossOneJoin", [](TRichEdit& p) { Select(p, BlockEnd(p, 0) - 2, BlockStart(p, 1) + 2); },
     QStringLiteral("a\uFFE2\uFFFDb")},
    {"AcrossAJoinAndALineBreak",
     [](TRichEdit& p) { Select(p, BlockEnd(p, 1) - 1, BlockStart(p, 3) + 1); },
     QStringLiteral("bcccccccccc\ne")},
    {"Backwards", [](TRichEdit& p) { Select(p, BlockStart(p, 2) + 1, BlockEnd(p, 1) - 1); },
     QStringLiteral("bc")},
    {"Everything", [](TRichEdit& p) { p.SelectAll(); },
     QString(kBlock - 1, u'a') + u'\uFFE2' + u'\uFFFD' + QString(kBlock - 1, u'b') +
         QString(10, u'c') + QStringLiteral("\nend")},
};

INSTANTIATE_TEST_SUITE_P(Cases, JoinCopy, testing::ValuesIn(kCopies),
                         [](const testing::TestParamInfo<CopyCase>& info) {
                             return info.param.name;
                         });

// The pane's limit counts characters; the joins of a long line are none.
TEST_F(PaneTest, PasteLimitCountsNoJoins) {
    const std::string line(3 * kBlock + 5, 'a');
    pane.SetText(line);
    pane.SetCharacterLimit(3 * kBlock + 7);
    QSignalSpy refused(&pane, &TRichEdit::PasteRefused);
    Caret(pane, BlockStart(pane, 2));
    Paste(pane, QStringLiteral("xyz"));
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).value<qsizetype>(), 3 * kBlock + 8);
    Paste(pane, QStringLiteral("xy"));
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(pane.CharacterCount(), 3 * kBlock + 7);

    // 2K + 4 characters and three joins selected.
    Select(pane, BlockEnd(pane, 0) - 1, BlockStart(pane, 3) + 1);
    Paste(pane, QString(2 * kBlock + 5, u'q'));
    ASSERT_EQ(refused.count(), 2);
    EXPECT_EQ(refused.at(1).at(0).value<qsizetype>(), 3 * kBlock + 8);
    Paste(pane, QString(2 * kBlock + 4, u'q'));
    EXPECT_EQ(refused.count(), 2);
    EXPECT_TRUE(SameBytes(pane.Text(), std::string(kBlock - 1, 'a') +
                                           std::string(2 * kBlock + 4, 'q') + std::string(4, 'a')));
}

// In an empty block after a join, the caret has the join's format; what is
// typed there must not take it, or a line break typed after it would be a join.
TEST_F(PaneTest, TextTypedAfterAJoinIsPlain) {
    pane.SetText(kLine + kEnd);
    ASSERT_EQ(MarkedCharacters(pane), 2);
    Select(pane, BlockStart(pane, 2), BlockEnd(pane, 2));
    QTest::keyClick(&pane, Qt::Key_Delete);
    CommitWhileComposing(&pane, QStringLiteral("z"));
    Type(&pane, QStringLiteral("xあ"));
    Commit(&pane, QStringLiteral("y"));
    EXPECT_EQ(MarkedCharacters(pane), 2);
    EXPECT_TRUE(SameBytes(pane.Text(), kA + kB + "zx\x82\xA0y" + kEnd));
}

struct CaretCase {
    const char* name;
    std::string before;
    std::function<void(TRichEdit&)> place;
};

class NewTextAfterCaret : public PaneTest, public testing::WithParamInterface<CaretCase> {};

// Qt gives a new text the character format at the caret.
TEST_P(NewTextAfterCaret, TakesNoFormatFromIt) {
    const std::string after = "x\r\n" + std::string(kBlock + 1, 'y') + "\r\n\x81\xCA";
    pane.SetText(GetParam().before);
    GetParam().place(pane);
    pane.SetText(after);
    EXPECT_TRUE(SameBytes(pane.Text(), after));
    EXPECT_EQ(MarkedCharacters(pane), 0);
}

const CaretCase kCarets[] = {
    {"AfterAHeldCharacter", "\xFA\x54", [](TRichEdit& p) { Caret(p, 1); }},
    {"OverHeldCharacters", "a\xFA\x54\xFA\x54", [](TRichEdit& p) { Select(p, 3, 1); }},
    {"InAnEmptiedBlockAfterAJoin", kLine,
     [](TRichEdit& p) {
         Select(p, BlockStart(p, 2), BlockEnd(p, 2));
         QTest::keyClick(&p, Qt::Key_Delete);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, NewTextAfterCaret, testing::ValuesIn(kCarets),
                         [](const testing::TestParamInfo<CaretCase>& info) {
                             return info.param.name;
                         });

} // namespace
