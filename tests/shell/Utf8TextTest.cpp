#include "FormFixture.h"

#include "platform/TRichEdit.h"
#include "platform/TextDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const QString kTag = QStringLiteral(" [UTF-8]");

class Utf8TextTest : public FormTest {
  protected:
    // A closed file dialog leaves no window active on the offscreen platform,
    // and the menu's keys reach only an active window.
    void PressCtrl(Qt::Key key) {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form->RichEdit1, key, Qt::ControlModifier);
    }

    std::string SaveWithCtrlS(const QString& name) {
        const QString path = TempPath(name);
        AnswerNextDialogWith(path);
        PressCtrl(Qt::Key_S);
        return ReadFile(path);
    }

    QString WriteTemp(const QString& name, const std::string& bytes) {
        const QString path = TempPath(name);
        WriteFile(path, bytes);
        return path;
    }
};

enum class Way { StartupArgument, Drop, OpenDialog };

void Load(TForm1& form, Way way, const QString& path,
          const std::function<void(const QString&)>& answerDialog) {
    switch (way) {
    case Way::StartupArgument:
        form.OpenStartupArgument(PathBytes(path));
        break;
    case Way::Drop:
        form.DropDst1FileDrop({PathBytes(path)}, {});
        break;
    case Way::OpenDialog:
        answerDialog(path);
        QTest::keyClick(form.RichEdit1, Qt::Key_O, Qt::ControlModifier);
        break;
    }
}

struct PipelineCase {
    const char* name;
    const char* source; // in tests/data
    const char* fileName;
    bool byteOrderMark; // put in front of the source, and expected in front of the result
    Way way;
    Qt::Key command;
    const char* expected; // in tests/data
};

class Utf8Pipeline : public Utf8TextTest, public testing::WithParamInterface<PipelineCase> {};

// Load, convert by the menu's key, save by the menu's key: the saved bytes are
// the checked result, and the caption says UTF-8 throughout.
TEST_P(Utf8Pipeline, LoadConvertSaveGivesTheCheckedBytes) {
    const PipelineCase& c = GetParam();
    const std::string bom = c.byteOrderMark ? kBom : "";
    const QString path = WriteTemp(QString::fromLatin1(c.fileName), bom + TestData(c.source));
    Load(*form, c.way, path, [this](const QString& p) { AnswerNextDialogWith(p); });
    ASSERT_EQ(form->RichEdit1->Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(form->windowTitle(), path + kTag);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(path));
    EXPECT_FALSE(form->RichEdit1->toPlainText().startsWith(u'\uFEFF'));
    EXPECT_FALSE(form->RichEdit1->toPlainText().contains(u'\uFFFD'));

    PressCtrl(c.command);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->RichEdit2->Encoding(), TextEncoding::Utf8);

    const std::string saved = SaveWithCtrlS(QStringLiteral("result.txt"));
    EXPECT_TRUE(saved == bom + TestData(c.expected)) << saved.size() << " bytes saved";
    EXPECT_EQ(form->windowTitle(), TempPath(QStringLiteral("result.txt")) + kTag);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Utf8Pipeline,
    testing::Values(
        PipelineCase{"AozoraTextAtStartUp", "aozora-sample.utf8.txt", "sample.txt", false,
                     Way::StartupArgument, Qt::Key_P, "aozora-sample.utf8.ruby-stripped.txt"},
        PipelineCase{"AozoraTextWithByteOrderMarkDropped", "aozora-sample.utf8.txt", "sample.txt",
                     true, Way::Drop, Qt::Key_P, "aozora-sample.utf8.ruby-stripped.txt"},
        PipelineCase{"HtmlPageDropped", "aozora-sample.utf8.html", "sample.html", false, Way::Drop,
                     Qt::Key_H, "aozora-sample.utf8.tags-stripped.txt"},
        PipelineCase{"HtmlPageWithByteOrderMarkOpened", "aozora-sample.utf8.html", "sample.htm",
                     true, Way::OpenDialog, Qt::Key_H, "aozora-sample.utf8.tags-stripped.txt"}),
    [](const testing::TestParamInfo<PipelineCase>& info) { return info.param.name; });

// "ぁs" is E3 81 81 73; read as code page 932, 81 73 would be a "《".
TEST_F(Utf8TextTest, SmallAFollowedBySIsNoRubyMark) {
    const QString path = WriteTemp(QStringLiteral("trap.txt"), "ぁs《x》y\r\nぁsぁt\r\n");
    form->DropDst1FileDrop({PathBytes(path)}, {});
    PressCtrl(Qt::Key_P);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->RichEdit2->toPlainText(), QStringLiteral("ぁsy\nぁsぁt\n"));
    EXPECT_EQ(SaveWithCtrlS(QStringLiteral("out.txt")), "ぁsy\r\nぁsぁt\r\n");
}

TEST_F(Utf8TextTest, UnclosedMarkGivesTheSameMessage) {
    const QString path = WriteTemp(QStringLiteral("open.txt"), "青空《あおぞら》a《b");
    form->DropDst1FileDrop({PathBytes(path)}, {});
    PressCtrl(Qt::Key_P);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("情報"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("タグが閉じられていません\nソースに問題があります"));
    EXPECT_EQ(boxes[0].resultPaneWhileShown, "");
    EXPECT_EQ(form->RichEdit2->Text(), "青空a《b\r\n");
}

// What the user types or pastes into the result of a UTF-8 conversion is
// saved as UTF-8, and the byte order mark stays in front.
TEST_F(Utf8TextTest, EditsInAUtf8ResultAreSavedAsUtf8) {
    const QString path = WriteTemp(QStringLiteral("a.txt"), kBom + "漢字《かんじ》\r\n");
    form->DropDst1FileDrop({PathBytes(path)}, {});
    PressCtrl(Qt::Key_P);
    QTextCursor cursor = form->RichEdit2->textCursor();
    cursor.movePosition(QTextCursor::End);
    form->RichEdit2->setTextCursor(cursor);
    form->RichEdit2->setFocus();
    Commit(form->RichEdit2, QStringLiteral("追記€😀"));
    QGuiApplication::clipboard()->setText(QStringLiteral("©\n"));
    form->RichEdit2->paste();
    EXPECT_EQ(form->RichEdit2->Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(SaveWithCtrlS(QStringLiteral("edited.txt")), kBom + "漢字\r\n追記€😀©\r\n");
}

// Typing into the source pane of a UTF-8 file, then converting.
TEST_F(Utf8TextTest, TypingIntoAUtf8SourceKeepsItUtf8) {
    const QString path = WriteTemp(QStringLiteral("a.txt"), "漢字《かんじ》");
    form->DropDst1FileDrop({PathBytes(path)}, {});
    QTextCursor cursor = form->RichEdit1->textCursor();
    cursor.movePosition(QTextCursor::End);
    form->RichEdit1->setTextCursor(cursor);
    Commit(form->RichEdit1, QStringLiteral("€《ユーロ》"));
    EXPECT_EQ(form->RichEdit1->Text(), "漢字《かんじ》€《ユーロ》");
    PressCtrl(Qt::Key_P);
    EXPECT_EQ(form->RichEdit2->Text(), "漢字€\r\n");
}

// A source pane typed into from the start is code page 932, as it always was,
// and so is its result.
TEST_F(Utf8TextTest, TypedSourceStaysCodePage932) {
    Commit(form->RichEdit1, QStringLiteral("漢字《かんじ》€"));
    PressCtrl(Qt::Key_P);
    EXPECT_EQ(form->RichEdit1->Encoding(), TextEncoding::Cp932);
    EXPECT_EQ(form->RichEdit2->Encoding(), TextEncoding::Cp932);
    EXPECT_EQ(form->RichEdit2->Text(), Utf8ToCp932("漢字") + "?\r\n");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
}

// Each load decides afresh; the result pane follows at the next conversion,
// and the caption tells the encoding of the file it names.
TEST_F(Utf8TextTest, EncodingFollowsEachFileAndTheCaptionFollowsTheNamedFile) {
    const QString utf8Path = WriteTemp(QStringLiteral("u.txt"), "青空《あおぞら》\r\n");
    const QString cp932Path =
        WriteTemp(QStringLiteral("s.txt"), Utf8ToCp932("青空《あおぞら》\r\n"));

    form->DropDst1FileDrop({PathBytes(utf8Path)}, {});
    EXPECT_EQ(form->windowTitle(), utf8Path + kTag);
    PressCtrl(Qt::Key_P);
    EXPECT_EQ(form->windowTitle(), utf8Path + kTag);

    form->DropDst1FileDrop({PathBytes(cp932Path)}, {});
    EXPECT_EQ(form->RichEdit1->Encoding(), TextEncoding::Cp932);
    EXPECT_EQ(form->windowTitle(), cp932Path);
    // The result of the UTF-8 file is still there, still UTF-8.
    EXPECT_EQ(form->RichEdit2->Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(SaveWithCtrlS(QStringLiteral("from-utf8.txt")), "青空\r\n");
    EXPECT_EQ(form->windowTitle(), TempPath(QStringLiteral("from-utf8.txt")) + kTag);

    PressCtrl(Qt::Key_P);
    EXPECT_EQ(form->RichEdit2->Encoding(), TextEncoding::Cp932);
    EXPECT_EQ(SaveWithCtrlS(QStringLiteral("from-cp932.txt")), Utf8ToCp932("青空\r\n"));
    EXPECT_EQ(form->windowTitle(), TempPath(QStringLiteral("from-cp932.txt")));

    form->DropDst1FileDrop({PathBytes(utf8Path)}, {});
    EXPECT_EQ(form->windowTitle(), utf8Path + kTag);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(utf8Path));
}

TEST_F(Utf8TextTest, CopyPutsUnicodeOnTheClipboard) {
    const QString path = WriteTemp(QStringLiteral("a.txt"), kBom + "漢字《かんじ》😀\r\n");
    form->DropDst1FileDrop({PathBytes(path)}, {});
    PressCtrl(Qt::Key_P);
    PressCtrl(Qt::Key_R);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("漢字😀\n"));
}

struct MismatchCase {
    const char* name;
    const char* fileName;
    std::string bytes;
    TextEncoding taken;
    Qt::Key command;
    std::string saved;
};

class DeclaredCharsetMismatch : public Utf8TextTest,
                                public testing::WithParamInterface<MismatchCase> {};

// A page whose bytes contradict its declared charset is read by its bytes, so
// its text shows and converts as it is, and keeps every byte, both in the
// source pane and through a conversion into the saved file.
TEST_P(DeclaredCharsetMismatch, IsReadByItsBytes) {
    const MismatchCase& c = GetParam();
    const QString path = WriteTemp(QString::fromLatin1(c.fileName), c.bytes);
    form->DropDst1FileDrop({PathBytes(path)}, {});
    EXPECT_EQ(form->RichEdit1->Encoding(), c.taken);
    EXPECT_EQ(form->RichEdit1->Text(), c.bytes);
    PressCtrl(c.command);
    EXPECT_EQ(SaveWithCtrlS(QStringLiteral("out.txt")), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredCharsetMismatch,
    testing::Values(MismatchCase{"Utf8DeclaredShiftJis", "a.html",
                                 "<meta charset=\"Shift_JIS\"><p>青空</p>\r\n", TextEncoding::Utf8,
                                 Qt::Key_H, "青空\r\n"},
                    MismatchCase{"ShiftJisDeclaredUtf8", "a.html",
                                 "<meta charset=\"utf-8\"><p>" + Utf8ToCp932("青空") + "</p>\r\n",
                                 TextEncoding::Cp932, Qt::Key_H, Utf8ToCp932("青空\r\n")},
                    MismatchCase{"ShiftJisRubyDeclaredUtf8", "a.htm",
                                 "<meta charset=UTF-8>" + Utf8ToCp932("漢字《かんじ》") + "\r\n",
                                 TextEncoding::Cp932, Qt::Key_P,
                                 "<meta charset=UTF-8>" + Utf8ToCp932("漢字") + "\r\n"}),
    [](const testing::TestParamInfo<MismatchCase>& info) { return info.param.name; });

} // namespace
