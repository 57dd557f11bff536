#include "FormFixture.h"
#include "StripProgram.h"

#include "platform/TRichEdit.h"
#include "tests/support/AozoraWorks.h"

#include <QPoint>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace {

class CleanUpCommandTest : public FormTest {};

// A small Aozora Bunko text with each kind of notation; the gaiji named by
// its JIS X 0213 code (挘) has no code page 932 code.
const char kNotation[] = "注記の例\r\n青空文庫\r\n\r\n"
                         "-------------------------------------------------------\r\n"
                         "《》：ルビ\r\n"
                         "-------------------------------------------------------\r\n\r\n"
                         "［＃５字下げ］一［＃「一」は中見出し］\r\n"
                         "　霧の｜ロンドン警視庁《スコットランドヤード》は頗《すこぶ》る"
                         "※［＃「てへん＋劣」、第3水準1-84-77］しい［＃「しい」に傍点］。\r\n"
                         "　繁雑な日本の 〔e'tiquette〕 も、山城［＃（ノ）］國。\r\n\r\n"
                         "底本：「注記一覧」青空文庫\r\n";
const char kCleaned[] = "一\r\n"
                        "　霧のロンドン警視庁は頗る挘しい。\r\n"
                        "　繁雑な日本の étiquette も、山城ノ國。\r\n";

// Ctrl+Shift+P cleans the source pane into the result pane as UTF-8, from a
// code page 932 text as from a UTF-8 one, and leaves the source as it was.
TEST_F(CleanUpCommandTest, CtrlShiftPCleansIntoUtf8) {
    const std::string cp932 = Utf8ToCp932(kNotation);
    for (const auto& [encoding, bytes] : {std::pair{TextEncoding::Cp932, cp932},
                                          std::pair{TextEncoding::Utf8, std::string(kNotation)}}) {
        SCOPED_TRACE(encoding == TextEncoding::Utf8 ? "UTF-8" : "code page 932");
        form->RichEdit1->SetText(bytes, encoding);
        QTest::keyClick(form->RichEdit1, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(form->RichEdit2->Encoding(), TextEncoding::Utf8);
        EXPECT_EQ(form->RichEdit2->Text(), kCleaned);
        EXPECT_EQ(form->RichEdit1->Text(), bytes);
        EXPECT_EQ(form->RichEdit1->Encoding(), encoding);
    }
    EXPECT_TRUE(boxes.empty());
}

// What the window puts in its result pane is what `wendrix-strip --aozora
// --body` writes for the same file, and it is saved as those UTF-8 bytes.
TEST_F(CleanUpCommandTest, SameBytesAsTheCommandLineAndSavedAsUtf8) {
    std::vector<std::pair<std::string, std::string>> texts = {
        {"aozora-sample.utf8.txt", TestData("aozora-sample.utf8.txt")},
        {"notation.txt", Utf8ToCp932(kNotation)},
    };
    // The real works' texts, the notation sample among them.
    for (const AozoraWork& work : AozoraWorks())
        texts.emplace_back(std::string(work.text), Fixture(work.text));
    for (const auto& [name, bytes] : texts) {
        SCOPED_TRACE(name);
        const QString path = TempPath(QString::fromStdString(name));
        WriteFile(path, bytes);
        form->DropDst1FileDrop({PathBytes(path)}, QPoint());
        Run(&TForm1::AozoraCleanUpA1Click);
        const ProgramRun run = RunStrip({"--aozora", "--body", path.toStdString()});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(SameBytes(run.out, form->RichEdit2->Text()));
        if (name == "aozora-sample.txt") {
            EXPECT_TRUE(
                SameBytes(form->RichEdit2->Text(), TestData("aozora-sample.aozora-body.txt")));
        }
        const QString saved = TempPath(QStringLiteral("saved-") + QString::fromStdString(name));
        AnswerNextDialogWith(saved);
        Run(&TForm1::SaveButtonClick);
        EXPECT_TRUE(SameBytes(ReadFile(saved), run.out));
        EXPECT_EQ(form->windowTitle(), saved + QStringLiteral(" [UTF-8]"));
    }
    EXPECT_TRUE(boxes.empty());
}

// A reading left open at the end of its line is kept as text and told as the
// two strips tell an unclosed mark.
TEST_F(CleanUpCommandTest, AnUnclosedReadingIsTold) {
    form->RichEdit1->SetText(Utf8ToCp932("漢字《かんじ\r\n次の行"), TextEncoding::Cp932);
    Run(&TForm1::AozoraCleanUpA1Click);
    EXPECT_EQ(form->RichEdit2->Text(), "漢字《かんじ\r\n次の行\r\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("情報"));
    EXPECT_EQ(boxes[0].resultPaneWhileShown, "");
}

} // namespace
