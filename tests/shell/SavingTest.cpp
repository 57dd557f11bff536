/*
 * Drives the window's save and copy commands from conversion to disk or clipboard, then compares
 * exact bytes, the caption and the messages shown. A test queues the answer for the next file
 * dialog first and runs the command afterwards, because the dialog takes its answer while the
 * command runs. Message boxes and overwrite questions are collected in the fixture's boxes and
 * questions, and its answer member decides how a question is replied to. Two further tests call
 * WriteAll on a plain descriptor, without a window, to check its byte count on a write that stops
 * short and on one that succeeds.
 */
#include "FormFixture.h"

#include "FileSystemLimits.h"

#include "base/RegularFile.h"
#include "documents/SaveFile.h"
#include "platform/Errors.h"
#include "platform/TApplication.h"
#include "platform/TRichEdit.h"
#include "platform/TShineSpeedButton.h"
#include "platform/TextDialogs.h"
#include "tests/support/DialogFilters.h"
#include "tests/support/SampleTexts.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

class SavingTest : public FormTest {
  protected:
    // Hidden files are listed as well, so a leftover with a leading dot would show up in a
    // comparison. QDir sorts by name unless told otherwise, which lets callers compare against a
    // list in fixed order.
    QStringList FilesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// A new form's result pane already holds one line break, so saving at once gives two bytes rather
// than an empty file. The key goes to the source pane, yet it is the result that is saved.
TEST_F(SavingTest, SavingBeforeAnyConversionWritesTheSingleLineBreak) {
    const QString path = TempPath(QStringLiteral("empty.txt"));
    AnswerNextDialogWith(path);
    QTest::keyClick(form->RichEdit1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(path), "\r\n");
    EXPECT_EQ(form->windowTitle(), path);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(path));
}

// The samples converted by the window's own commands and saved come out as
// checked by hand.
TEST_F(SavingTest, SavedFileIsTheResultPaneByteForByte) {
    for (const SampleText& c : kSampleTexts) {
        SCOPED_TRACE(c.name);
        // The same form serves all samples, so a conversion that left part of the previous result
        // behind would fail on the next sample.
        form->RichEdit1->SetText(Fixture(c.fixture));
        (form.get()->*(c.conversion == Conversion::AozoraRuby ? &TForm1::WendrixButtonClick
                                                              : &TForm1::HtmltoButtonClick))();
        const QString path = TempPath(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
        AnswerNextDialogWith(path);
        Run(&TForm1::SaveButtonClick);
        EXPECT_EQ(ReadFile(path), TestData(c.expected));
    }
    // Boxes pile up over the loop, so one check at the end covers all the samples.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SavingTest, UserEditsAndOddBytesInTheResultAreSaved) {
    // The byte 0x81 has no trail byte here, as a carriage return follows it; it must still come
    // out unchanged. The tag is removed and the conversion ends the text with a line break.
    form->RichEdit1->SetText("\x81\r\n\xfa\x54<x>\xfd");
    form->HtmltoButtonClick();
    QTextCursor cursor = form->RichEdit2->textCursor();
    cursor.movePosition(QTextCursor::End);
    form->RichEdit2->setTextCursor(cursor);
    form->RichEdit2->setFocus();
    // The cursor stands after the final line break, so the typed text becomes a last line with no
    // break of its own. The euro sign has no place in code page 932 and is saved as a question
    // mark.
    Commit(form->RichEdit2, QStringLiteral("追記€"));
    const QString path = TempPath(QStringLiteral("edited.txt"));
    AnswerNextDialogWith(path);
    Run(&TForm1::SaveButtonClick);
    EXPECT_EQ(ReadFile(path), "\x81\r\n\xfa\x54\xfd\r\n" + Utf8ToCp932("追記") + "?");
}

// Replacing a file without a word lost it for good (the source text itself
// among them): a save onto a file that is there asks first, naming it as the
// caption names files. Yes replaces it; No keeps it and the save dialog open.
TEST_F(SavingTest, SavingOntoAnExistingFileAsksFirst) {
    struct Case {
        const char* name;
        const char* typed; // as typed in the dialog, relative to the folder
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {
        {"Yes", "yes.txt", QMessageBox::Yes},
        {"No", "no.txt", QMessageBox::No},
        // The default extension is added before the question.
        {"YesWithDefaultExtension", "bare", QMessageBox::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = TempPath(QString::fromLatin1(c.typed));
        // The file the save should hit: "yes.txt" stays as typed, while "bare" becomes "bare.txt".
        // That file is written beforehand, so the question appears only if the extension is added
        // before the check for an existing file.
        const QString path = typed.endsWith(u".txt") ? typed : typed + QStringLiteral(".txt");
        // Much longer than the three bytes of "new", so overwriting in place without truncating
        // would leave a tail and be noticed.
        const std::string old(10000, 'o');
        WriteFile(path, old);
        form->RichEdit2->SetText("new");
        const QString captionBefore = form->windowTitle();
        // Questions from the previous case would otherwise spoil the count of one below.
        questions.clear();
        answer = c.answer;
        bool openAfterTheQuestion = false;
        TTextDialog::SetNextAnswer([&](QFileDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            // QFileDialog declares accept as protected, so it is called through QDialog, where it
            // is public; being virtual, it still runs the file dialog's version. The question is
            // answered inside this call, so the visibility read next tells whether the dialog
            // closed.
            static_cast<QDialog&>(dialog).accept();
            openAfterTheQuestion = dialog.isVisible();
        });
        Run(&TForm1::SaveButtonClick);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(questions[0].icon, QMessageBox::Question);
        EXPECT_EQ(questions[0].caption, QStringLiteral("Wendrix"));
        EXPECT_EQ(questions[0].text, path + QStringLiteral(" は既に存在します。上書きしますか?"));
        const bool yes = c.answer == QMessageBox::Yes;
        EXPECT_EQ(ReadFile(path), yes ? "new" : old);
        EXPECT_EQ(openAfterTheQuestion, !yes);
        EXPECT_EQ(form->windowTitle(), yes ? path : captionBefore);
    }
    // Three names and no more: nothing was saved as plain "bare", and replacing or refusing left
    // no extra file.
    EXPECT_EQ(FilesIn(temp.path()),
              QStringList({QStringLiteral("bare.txt"), QStringLiteral("no.txt"),
                           QStringLiteral("yes.txt")}));
}

TEST_F(SavingTest, SavingToANewNameAsksNothing) {
    const QString path = TempPath(QStringLiteral("new.txt"));
    form->RichEdit2->SetText("new");
    // Were a question asked by mistake, No would stop the save and the content check would fail
    // too.
    answer = QMessageBox::No;
    AnswerNextDialogWith(path);
    Run(&TForm1::SaveButtonClick);
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(questions.empty());
}

TEST_F(SavingTest, DefaultExtensionFollowsTheEntrySelectedAtOpening) {
    const QStringList filters = textfilter::QtNameFilters(kSaveFilter);
    AnswerNextDialogWith(TempPath(QStringLiteral("plain")));
    Run(&TForm1::SaveButtonClick);
    EXPECT_TRUE(QFile::exists(TempPath(QStringLiteral("plain.txt"))));
    // Confirming with "All" makes it the entry selected next time, and then a
    // name typed without an extension is saved as typed.
    AnswerNextDialogWith(TempPath(QStringLiteral("other.txt")), filters[1]);
    Run(&TForm1::SaveButtonClick);
    AnswerNextDialogWith(TempPath(QStringLiteral("bare")));
    Run(&TForm1::SaveButtonClick);
    EXPECT_TRUE(QFile::exists(TempPath(QStringLiteral("bare"))));
    EXPECT_EQ(form->CurrentFileName(), PathBytes(TempPath(QStringLiteral("bare"))));
}

TEST_F(SavingTest, SaveDialogOpensInTheFolderOfTheLastOpenedFile) {
    QDir().mkpath(TempPath(QStringLiteral("texts")));
    const QString source = TempPath(QStringLiteral("texts/a.txt"));
    WriteFile(source, "a");
    form->DropDst1FileDrop({PathBytes(source)}, {});
    QString folderSeen;
    // The folder has to be read while the dialog is open, so the hook notes it and then cancels.
    TTextDialog::SetNextAnswer([&](QFileDialog& dialog) {
        folderSeen = dialog.directory().absolutePath();
        dialog.reject();
    });
    Run(&TForm1::SaveButtonClick);
    EXPECT_EQ(folderSeen, TempPath(QStringLiteral("texts")));
    EXPECT_EQ(form->windowTitle(), source);
}

TEST_F(SavingTest, SavingKeepsTheOpeningStateAndCancelChangesNothing) {
    const QString source = TempPath(QStringLiteral("a.txt"));
    WriteFile(source, "a");
    form->DropDst1FileDrop({PathBytes(source)}, {});
    CancelNextDialog();
    Run(&TForm1::SaveButtonClick);
    EXPECT_EQ(form->windowTitle(), source);

    QDir().mkpath(TempPath(QStringLiteral("elsewhere")));
    const QString target = TempPath(QStringLiteral("elsewhere/b.txt"));
    AnswerNextDialogWith(target);
    Run(&TForm1::SaveButtonClick);
    EXPECT_EQ(form->windowTitle(), target);
    // Loading a.txt set this folder, and saving into "elsewhere" does not move it. The caption
    // follows the saved file, but the file to open remains the source.
    EXPECT_EQ(form->TextSaveDialog1->InitialDir, temp.path() + u'/');
    EXPECT_EQ(form->FileToOpen(), PathBytes(source));
    EXPECT_FALSE(form->StartupOpenPending());
}

TEST_F(SavingTest, AFileThatCannotBeCreatedIsReported) {
    const QString source = TempPath(QStringLiteral("a.txt"));
    WriteFile(source, "a");
    form->DropDst1FileDrop({PathBytes(source)}, {});
    // The folder is missing and saving does not create it, so creation fails. A source is loaded
    // first so that there is a caption and a file name that the failure must leave alone.
    const QString path = TempPath(QStringLiteral("no such folder/out.txt"));
    AnswerNextDialogWith(path);
    QTest::mouseClick(form->SaveButton, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ファイル %1 を作成できません.").arg(path));
    EXPECT_EQ(form->windowTitle(), source);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(source));
}

TEST(WriteAllTest, AWriteThatFailsHalfwayIsReported) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string path = PathBytes(temp.filePath(QStringLiteral("limited.txt")));
    const std::string text(5000, 'x');
    std::size_t written = 0;
    {
        // The inner block ends the lifetime of both the size limit and the descriptor before the
        // file is read back.
        const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_GE(file.Get(), 0);
        // Like a disk that fills up after 1,000 bytes.
        const FileSizeLimit limit(1000);
        written = WriteAll(file.Get(), text);
    }
    // Failure shows as a count below the text's size, here 1000 of 5000; the bytes written before
    // it stay in the file.
    EXPECT_EQ(written, 1000u);
    EXPECT_EQ(ReadRegularFile(path, 1 << 20).bytes, std::string(1000, 'x'));
}

TEST(WriteAllTest, EveryByteReachesAWorkingFile) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::string path = PathBytes(temp.filePath(QStringLiteral("whole.txt")));
    // The length is given because the text contains a NUL; without it the string would end after
    // "a".
    const std::string text("a\0b\r\n\xfa\x54", 7);
    {
        const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_GE(file.Get(), 0);
        EXPECT_EQ(WriteAll(file.Get(), text), text.size());
    }
    EXPECT_EQ(ReadRegularFile(path, 1 << 20).bytes, text);
}

TEST_F(SavingTest, AFullFileSystemKeepsTheOldFileWhole) {
    const QString mountPoint = TempPath(QStringLiteral("small"));
    QDir().mkpath(mountPoint);
    // Without root the mount is not even tried. The skip returns before the unmounting guard
    // exists, so nothing is unmounted that was not mounted.
    if (::geteuid() != 0 ||
        ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here (needs root); "
                        "WriteAllTest covers a device that fails halfway";
    // The destructor runs even when an ASSERT leaves the test early, and before the fixture's
    // temporary folder goes away.
    struct Unmount {
        QByteArray point;
        ~Unmount() { ::umount(point.constData()); }
    } unmount{QFile::encodeName(mountPoint)};
    const QString path = mountPoint + QStringLiteral("/old.txt");
    WriteFile(path, "old content");
    std::string lines;
    // Lines of 22 bytes are added until the text reaches 204,820 bytes, over three times the 64
    // KiB the file system can hold.
    while (lines.size() < 200 * 1024)
        lines += "a line of the result\r\n";
    form->RichEdit2->SetText(lines);
    AnswerNextDialogWith(path);
    Run(&TForm1::SaveButtonClick);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ストリームへの書き込みに失敗しました."));
    EXPECT_EQ(ReadFile(path), "old content");
    // No partly written file may stay beside the old one.
    EXPECT_EQ(FilesIn(mountPoint), QStringList{QStringLiteral("old.txt")});
    EXPECT_NE(form->windowTitle(), path);
}

TEST_F(SavingTest, CopyPutsTheWholeResultOnTheClipboard) {
    // A known earlier text makes sure that the line break found next came from the copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    form->CopyButtonClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\n"));

    form->RichEdit1->SetText("\x8a\xbf\x8e\x9a\x81\x73\x82\xa9\x82\xf1\x82\xb6\x81\x74\r\nnext");
    form->WendrixButtonClick();
    QTest::mouseClick(form->CopyButton, Qt::LeftButton);
    // The pane's text has CR LF breaks, the clipboard's plain LF. The source did not end in a line
    // break; the conversion added the last one.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("漢字\nnext\n"));
    // Copying the whole text must not leave it selected or move the cursor.
    EXPECT_EQ(form->RichEdit2->textCursor().position(), 0);
    EXPECT_FALSE(form->RichEdit2->textCursor().hasSelection());
    EXPECT_EQ(form->RichEdit2->Text(), "\x8a\xbf\x8e\x9a\r\nnext\r\n");
}

TEST_F(SavingTest, CopyingAnEmptyResultPane) {
    // A cleared pane differs from a new one: it lacks even the line break, so the clipboard text
    // is empty.
    form->RichEdit2->Clear();
    form->CopyButtonClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    EXPECT_EQ(form->RichEdit2->Text(), "");
    EXPECT_EQ(form->RichEdit2->textCursor().position(), 0);
}

} // namespace
