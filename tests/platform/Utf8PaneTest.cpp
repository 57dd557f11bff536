#include "PaneTestSupport.h"
#include "base/TextEncoding.h"
#include "platform/Errors.h"
#include "platform/TRichEdit.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

void MoveCaretTo(TRichEdit& pane, int position) {
    QTextCursor cursor = pane.textCursor();
    cursor.setPosition(position);
    pane.setTextCursor(cursor);
}

const std::string kBom = "\xEF\xBB\xBF";

struct RoundTripCase {
    const char* name;
    std::string bytes;
    QString shown;
};

class Utf8PaneRoundTrip : public PaneTest, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(Utf8PaneRoundTrip, TextGivesBackTheBytesSet) {
    const RoundTripCase& c = GetParam();
    pane.SetText("something else\r\n\x80");
    pane.SetText(c.bytes, TextEncoding::Utf8);
    EXPECT_EQ(pane.Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(Hex(pane.Text()), Hex(c.bytes));
    EXPECT_EQ(pane.toPlainText(), c.shown);
    EXPECT_EQ(pane.CharacterCount(), c.shown.size());
}

const RoundTripCase kRoundTrips[] = {
    {"Empty", "", QString()},
    {"Japanese", "日本語の文《ぶん》\r\n", QStringLiteral("日本語の文《ぶん》\n")},
    {"Supplementary", "\xF0\xA0\xAE\x9F\xF0\x9F\x98\x80", QStringLiteral("\U00020B9F\U0001F600")},
    {"LoneCrAndLf", "a\rb\nc\r\n", QStringLiteral("a\u21B5b\u21D3c\n")},
    {"IllFormed", "a\x80\xE3\x81x\xF5", QStringLiteral("a\uFFFD\uFFFDx\uFFFD")},
    {"CodePage932Bytes", "\x8A\xBF\x8E\x9A", QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")},
    // Characters the document would otherwise take for breaks of its own.
    {"SeparatorsAndFrameMarks",
     "a\xE2\x80\xA8"
     "b\xE2\x80\xA9"
     "c\xEF\xB7\x90\xEF\xB7\x91",
     QStringLiteral("a\uFFFDb\uFFFDc\uFFFD\uFFFD")},
    {"ObjectReplacementAndZeroWidth", "\xEF\xBF\xBC\xE2\x80\x8B\xEF\xBB\xBF",
     QStringLiteral("\uFFFC\u200B\uFEFF")},
    {"NextLine",
     "a\xC2\x85"
     "b",
     QStringLiteral("a\u0085b")},
    {"ByteOrderMarkKeptNotShown", kBom + "青空\r\n", QStringLiteral("青空\n")},
    {"OnlyByteOrderMark", kBom, QString()},
    {"TwoByteOrderMarksShowTheSecond", kBom + kBom + "x", QStringLiteral("\uFEFFx")},
};

INSTANTIATE_TEST_SUITE_P(Cases, Utf8PaneRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return info.param.name;
                         });

TEST_F(PaneTest, Utf8SampleComesBackWhole) {
    const std::string bytes = TestData("aozora-sample.utf8.txt");
    ASSERT_GT(bytes.size(), 30000u);
    pane.SetText(kBom + bytes, TextEncoding::Utf8);
    EXPECT_TRUE(pane.Text() == kBom + bytes);
    EXPECT_TRUE(pane.toPlainText().startsWith(QStringLiteral("「注記一覧」記載例文")));
}

// A byte order mark belongs to UTF-8; in a code page 932 text the same bytes
// are characters like any other.
TEST_F(PaneTest, ByteOrderMarkBytesInCodePage932AreShown) {
    pane.SetText(kBom + "x");
    EXPECT_EQ(pane.Encoding(), TextEncoding::Cp932);
    EXPECT_EQ(pane.CharacterCount(), 3);
    EXPECT_EQ(Hex(pane.Text()), Hex(kBom + "x"));
}

struct InputCase {
    const char* name;
    std::function<void(TRichEdit&)> input;
    std::string expected;
};

class Utf8PaneInput : public PaneTest, public testing::WithParamInterface<InputCase> {};

// What cannot be had in code page 932 stays what it is in a UTF-8 pane, and the
// byte order mark stays in front.
TEST_P(Utf8PaneInput, StoresWhatIsTypedOrPastedAsUtf8) {
    pane.SetText(kBom + "[]", TextEncoding::Utf8);
    MoveCaretTo(pane, 1);
    GetParam().input(pane);
    EXPECT_EQ(Hex(pane.Text()), Hex(kBom + GetParam().expected));
    EXPECT_EQ(pane.Encoding(), TextEncoding::Utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8PaneInput,
    testing::Values(
        InputCase{"TypedEuroAndKana", [](TRichEdit& p) { Type(&p, QStringLiteral("€か")); },
                  "[€か]"},
        InputCase{"TypedEnter",
                  [](TRichEdit& p) {
                      QTest::keyClicks(&p, "a");
                      QTest::keyClick(&p, Qt::Key_Return);
                  },
                  "[a\r\n]"},
        InputCase{"CommittedEmoji", [](TRichEdit& p) { Commit(&p, QStringLiteral("😀🎉")); }, "[😀🎉]"},
        InputCase{"PastedLines", [](TRichEdit& p) { Paste(p, QStringLiteral("a😀€\r\nあ\nｱ")); },
                  "[a😀€\r\nあ\r\nｱ]"},
        InputCase{"PastedReplacementCharacter",
                  [](TRichEdit& p) { Paste(p, QStringLiteral("\uFFFD")); }, "[\xEF\xBF\xBD]"},
        InputCase{"PastedOverEverything",
                  [](TRichEdit& p) {
                      p.SelectAll();
                      Paste(p, QStringLiteral("©"));
                  },
                  "©"}),
    [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// Replacing a held U+FFFD by typing the same character stores the character,
// not the held bytes.
TEST_F(PaneTest, TypedReplacementCharacterNextToIllFormedBytesIsNotHeld) {
    pane.SetText("\x80", TextEncoding::Utf8);
    MoveCaretTo(pane, 1);
    Type(&pane, QStringLiteral("\uFFFD"));
    EXPECT_EQ(Hex(pane.Text()), Hex("\x80\xEF\xBF\xBD"));
}

TEST_F(PaneTest, EmptiedUtf8PaneStaysUtf8) {
    pane.SetText("漢字", TextEncoding::Utf8);
    pane.SelectAll();
    QTest::keyClick(&pane, Qt::Key_Delete);
    Type(&pane, QStringLiteral("€"));
    EXPECT_EQ(pane.Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(pane.Text(), "€");
}

TEST_F(PaneTest, EncodingFollowsEachSetTextAndClearGoesBackToCodePage932) {
    EXPECT_EQ(pane.Encoding(), TextEncoding::Cp932);
    pane.SetText(kBom + "a", TextEncoding::Utf8);
    EXPECT_EQ(pane.Encoding(), TextEncoding::Utf8);
    pane.SetText("\x82\xA0");
    EXPECT_EQ(pane.Encoding(), TextEncoding::Cp932);
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("あ"));
    EXPECT_EQ(Hex(pane.Text()), Hex("\x82\xA0"));

    pane.SetText(kBom + "a", TextEncoding::Utf8);
    pane.Clear();
    EXPECT_EQ(pane.Encoding(), TextEncoding::Cp932);
    Type(&pane, QStringLiteral("あ€"));
    EXPECT_EQ(Hex(pane.Text()), Hex("\x82\xA0?"));
}

TEST_F(PaneTest, CopyFromUtf8PaneGivesUnicode) {
    pane.SetText(kBom + "青空《あおぞら》\r\n\x80", TextEncoding::Utf8);
    pane.SelectAll();
    pane.CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("青空《あおぞら》\n\uFFFD"));
}

// The limit counts what the pane shows: characters, not bytes, and no byte
// order mark.
TEST_F(PaneTest, Utf8LimitCountsCharacters) {
    pane.SetCharacterLimit(3);
    pane.SetText(kBom + "あいう", TextEncoding::Utf8);
    EXPECT_EQ(pane.CharacterCount(), 3);
    EXPECT_THROW(pane.SetText("あいうえ", TextEncoding::Utf8), TextTooLargeError);
    EXPECT_EQ(Hex(pane.Text()), Hex(kBom + "あいう"));
}

// Long lines of UTF-8 split into blocks where a character allows it and come
// out as one line.
TEST_F(PaneTest, Utf8LongLineComesBackWhole) {
    std::string line;
    while (line.size() < 4 * static_cast<std::size_t>(TRichEdit::MaxBlockLength) * 3) {
        line += "漢\xF0\x9F\x98\x80"
                "e\xCC\x81";
    }
    const std::string bytes = line + "\r\n" + line;
    pane.SetText(bytes, TextEncoding::Utf8);
    EXPECT_GT(pane.document()->blockCount(), 4);
    EXPECT_TRUE(pane.Text() == bytes);
}

} // namespace
