#include "FormFixture.h"

#include "base/Messages.h"
#include "platform/TProgressDialog.h"
#include "platform/TRichEdit.h"

#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <ostream>

namespace {

// What the progress window showed when it opened.
struct ShownProgress {
    QString stage;
    int value;
    int maximum;
    Qt::WindowModality modality;
};

struct CancelCase {
    const char* name;
    void (*cancel)(TProgressDialog& dialog);
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

const CancelCase kCancelCases[] = {
    {"CancelButton",
     [](TProgressDialog& dialog) {
         auto* button = dialog.findChild<QPushButton*>();
         ASSERT_NE(button, nullptr);
         button->click();
     }},
    {"Escape", [](TProgressDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
};

// The window with a text in each pane, opened from a file, and the progress
// window opening at once, answered by `cancel` and recorded.
class CancelTest : public FormTest, public testing::WithParamInterface<CancelCase> {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        sourcePath = TempPath(QStringLiteral("source.txt"));
        WriteFile(sourcePath, kSource);
        form->DropDst1FileDrop({PathBytes(sourcePath)}, {});
        form->RichEdit2->SetText(kResult);
        ASSERT_EQ(form->RichEdit1->Text(), kSource);
        TProgressDialog::SetDelay(std::chrono::milliseconds(0));
        TProgressDialog::SetHook([this](TProgressDialog& dialog) {
            shown.push_back(
                {dialog.labelText(), dialog.value(), dialog.maximum(), dialog.windowModality()});
            GetParam().cancel(dialog);
        });
    }
    void TearDown() override {
        TProgressDialog::SetHook(nullptr);
        TProgressDialog::SetDelay(std::chrono::milliseconds(1000));
        FormTest::TearDown();
    }

    // The panes, the caption and the file name as the set-up left them.
    void ExpectAsBefore() {
        EXPECT_EQ(form->RichEdit1->Text(), kSource);
        EXPECT_EQ(form->RichEdit2->Text(), kResult);
        EXPECT_EQ(form->windowTitle(), sourcePath);
        EXPECT_EQ(form->CurrentFileName(), PathBytes(sourcePath));
        EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].modality, Qt::ApplicationModal);
        EXPECT_FALSE(shown[0].stage.isEmpty());
        EXPECT_GE(shown[0].value, 0);
        EXPECT_LE(shown[0].value, shown[0].maximum);
    }

    // Code page 932 bytes all in ASCII, so that the file is read as code
    // page 932 and the caption is its bare path.
    static constexpr std::string_view kSource = "<p>kanji</p>\r\n";
    static constexpr std::string_view kResult = "earlier result\r\n";
    QString sourcePath;
    std::vector<ShownProgress> shown;
};

TEST_P(CancelTest, ConversionLeavesBothPanes) {
    for (auto command : {&TForm1::WendrixButtonClick, &TForm1::HtmltoButtonClick}) {
        shown.clear();
        Run(command);
        ExpectAsBefore();
    }
}

// An unclosed mark shows its message with the result pane empty; a Cancel
// after it brings the earlier result back.
TEST_P(CancelTest, ConversionAfterTheUnclosedMarkMessageLeavesBothPanes) {
    TProgressDialog::SetHook([this](TProgressDialog& dialog) {
        shown.push_back(
            {dialog.labelText(), dialog.value(), dialog.maximum(), dialog.windowModality()});
        if (shown.size() == 2)
            GetParam().cancel(dialog);
    });
    form->RichEdit1->SetText("<p unclosed\r\n");
    Run(&TForm1::HtmltoButtonClick);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resultPaneWhileShown, "");
    EXPECT_EQ(form->RichEdit2->Text(), kResult);
    EXPECT_EQ(form->RichEdit1->Text(), "<p unclosed\r\n");
}

TEST_P(CancelTest, OpeningLeavesThePanesAndTheFileName) {
    const QString other = TempPath(QStringLiteral("other.txt"));
    WriteFile(other, "other text\r\n");
    Run([&] { form->DropDst1FileDrop({PathBytes(other)}, {}); });
    ExpectAsBefore();
    AnswerNextDialogWith(other);
    Run(&TForm1::OpenButtonClick);
    shown.erase(shown.begin());
    ExpectAsBefore();
}

// The file that was there stays whole, and no new file is left beside it.
TEST_P(CancelTest, SavingLeavesTheFileAsItWas) {
    const QString target = TempPath(QStringLiteral("target.txt"));
    WriteFile(target, "kept\r\n");
    AnswerNextDialogWith(target);
    Run(&TForm1::SaveButtonClick);
    ExpectAsBefore();
    EXPECT_EQ(ReadFile(target), "kept\r\n");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("source.txt"), QStringLiteral("target.txt")}));
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelTest, testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Work that ends within the delay shows no progress window; work that lasts
// shows it with its stage, and without Cancel goes on to its end.
TEST_F(FormTest, ProgressWindowOpensOnlyForLongWork) {
    std::vector<QString> stages;
    TProgressDialog::SetHook(
        [&](TProgressDialog& dialog) { stages.push_back(dialog.labelText()); });
    form->RichEdit1->SetText(Utf8ToCp932("漢字《かんじ》\r\n"));
    Run(&TForm1::WendrixButtonClick);
    EXPECT_TRUE(stages.empty());

    TProgressDialog::SetDelay(std::chrono::milliseconds(0));
    Run(&TForm1::WendrixButtonClick);
    TProgressDialog::SetDelay(std::chrono::milliseconds(1000));
    TProgressDialog::SetHook(nullptr);
    EXPECT_EQ(form->RichEdit2->Text(), Utf8ToCp932("漢字\r\n"));
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0], QString::fromUtf8(messages::kStageTakingSource));
    EXPECT_TRUE(boxes.empty());
}

} // namespace
