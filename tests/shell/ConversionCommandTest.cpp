#include "FormFixture.h"

#include "platform/TRichEdit.h"

#include <QTest>

namespace {

const QString kUnclosedMessage = QStringLiteral("タグが閉じられていません\nソースに問題があります");

struct CommandCase {
    const char* name;
    std::string source;
    std::string aozora;
    bool aozoraMessage;
    std::string html;
    bool htmlMessage;
};

const std::string kReading =
    "\x8a\xbf\x8e\x9a\x81\x73\x82\xa9\x82\xf1\x82\xb6\x81\x74"; // 漢字《かんじ》
const std::string kKanji = "\x8a\xbf\x8e\x9a";

const CommandCase kCommandCases[] = {
    {"EmptySource", "", "", false, "", false},
    {"FinalBreakAdded", "abc", "abc\r\n", false, "abc\r\n", false},
    {"LoneBreaksBecomeCrLf", "a\nb\rc", "a\r\nb\r\nc\r\n", false, "a\r\nb\r\nc\r\n", false},
    {"ReadingRemoved", kReading + "\r\n", kKanji + "\r\n", false, kReading + "\r\n", false},
    {"TagsRemoved", "<p>x</p>\r\n<br>y", "<p>x</p>\r\n<br>y\r\n", false, "x\r\ny\r\n", false},
    {"UnclosedTagKeepsTheRest", "x<i>y</i>z<b", "x<i>y</i>z<b\r\n", false, "xyz<b\r\n", true},
    {"UnclosedReadingKeepsTheRest",
     "a\x81\x73"
     "b",
     "a\x81\x73"
     "b\r\n",
     true,
     "a\x81\x73"
     "b\r\n",
     false},
    // Bytes that are not valid code page 932 pass both conversions unchanged.
    {"InvalidBytesSurvive", "\x81\r\n\xfd\xa0<x>\x80", "\x81\r\n\xfd\xa0<x>\x80\r\n", false,
     "\x81\r\n\xfd\xa0\x80\r\n", false},
    {"DoubleEncodedCharacterSurvives", "\xfa\x54\x81\xca<t>", "\xfa\x54\x81\xca<t>\r\n", false,
     "\xfa\x54\x81\xca\r\n", false},
};

class ConversionCommandTest : public FormTest, public testing::WithParamInterface<CommandCase> {};

// Each command on the same source: the result pane holds its result, the
// source pane is left as it was, and an unclosed mark is reported in an
// information box shown while the result pane is still empty.
TEST_P(ConversionCommandTest, FillsTheResultPane) {
    const CommandCase& c = GetParam();
    const struct {
        const char* name;
        void (TForm1::*command)();
        std::string result;
        bool message;
    } commands[] = {
        {"Aozora_ToPlainText", &TForm1::WendrixButtonClick, c.aozora, c.aozoraMessage},
        {"HTML_ToPlainText", &TForm1::HtmltoButtonClick, c.html, c.htmlMessage},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        boxes.clear();
        form->RichEdit2->SetText("earlier result\r\n");
        form->RichEdit1->SetText(c.source);
        (form.get()->*command.command)();
        EXPECT_EQ(form->RichEdit2->Text(), command.result);
        EXPECT_EQ(form->RichEdit1->Text(), c.source);
        ASSERT_EQ(boxes.size(), command.message ? 1u : 0u);
        if (command.message) {
            EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("情報"));
            EXPECT_EQ(boxes[0].text, kUnclosedMessage);
            EXPECT_EQ(boxes[0].resultPaneWhileShown, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionCommandTest, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, ConvertingTwiceGivesTheSameResult) {
    form->RichEdit1->SetText("<a>1</a>\r\n");
    form->HtmltoButtonClick();
    const std::string first = form->RichEdit2->Text();
    form->HtmltoButtonClick();
    EXPECT_EQ(form->RichEdit2->Text(), first);
    EXPECT_EQ(first, "1\r\n");
}

TEST_F(FormTest, ConversionLeavesTheDocumentStateAlone) {
    const QString path = TempPath(QStringLiteral("a.txt"));
    WriteFile(path, "<p>x</p>\r\n");
    form->DropDst1FileDrop({PathBytes(path)}, {});
    form->HtmltoButtonClick();
    EXPECT_EQ(form->windowTitle(), path);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(path));
}

TEST_F(FormTest, EditsInTheSourcePaneAreConverted) {
    form->RichEdit1->setFocus();
    Commit(form->RichEdit1, QStringLiteral("漢字《かんじ》"));
    QTest::keyClick(form->RichEdit1, Qt::Key_Return);
    Commit(form->RichEdit1, QStringLiteral("です"));
    form->WendrixButtonClick();
    EXPECT_EQ(form->RichEdit2->Text(), Utf8ToCp932("漢字\r\nです\r\n"));
}

} // namespace
