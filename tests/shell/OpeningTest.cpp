/*
 * Drives TForm1 through its ways of opening a text: a dropped file, a start-up argument and the
 * open dialog. The tests make files in the fixture's temporary folder, pass their paths as bytes,
 * and judge the outcome by the pane's text, the caption, the current file name and the recorded
 * message boxes. Refusals come in two kinds: a drop with a wrong extension or a useless shortcut
 * is ignored without a box, while a file that cannot be read raises an error, which RunHandler
 * turns into a box. An answer for a dialog has to be set before the command that opens it.
 */
#include "FormFixture.h"

#include "platform/TApplication.h"
#include "platform/TRichEdit.h"
#include "platform/TShineSpeedButton.h"
#include "platform/TextDialogs.h"
#include "tests/documents/ShortcutBuilder.h"
#include "tests/support/DialogFilters.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept as code page 932 bytes with CR LF breaks already in place, so a successful load must give
// back exactly these bytes.
const std::string kSampleText = "\x8a\xbf\x8e\x9a\r\nline two\r\n"; // 漢字 / line two

// A shortcut whose relative path names `target` next to it.
std::string ShortcutTo(const std::string& relativeTarget) {
    // Each char is widened to one UTF-16 unit without decoding, so only ASCII target names come
    // out right.
    const auto bytes =
        BuildShortcut(
            {.RelativePath = Utf16Le(std::u16string(relativeTarget.begin(), relativeTarget.end()))})
            .Bytes;
    return {bytes.begin(), bytes.end()};
}

// Adds to the form fixture a way to compare the window before and after an open, and a first
// successful open to start from.
class OpeningTest : public FormTest {
  protected:
    // The state a failed open must leave untouched.
    struct Snapshot {
        std::string source;
        std::string result;
        QString caption;
        std::string currentFileName;
        QString saveFolder;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() const {
        // Filled by position, so this order must follow the fields of Snapshot; swapping the two
        // panes would still compile.
        return {form->RichEdit1->Text(), form->RichEdit2->Text(), form->windowTitle(),
                form->CurrentFileName(), form->TextSaveDialog1->InitialDir};
    }
    // Gives the pane, caption, file name and save folder values that differ from a fresh window's,
    // so a later open that wrongly resets them shows up. The ASSERT leaves only this helper when
    // it fails; the calling test runs on.
    void OpenFirst() {
        const QString path = TempPath(QStringLiteral("first.txt"));
        WriteFile(path, "first\r\n");
        form->DropDst1FileDrop({PathBytes(path)}, {});
        ASSERT_EQ(form->CurrentFileName(), PathBytes(path));
    }
};

// One dropped file name and whether it should load. The name field becomes the end of the test's
// name, so it must be unique and hold only letters, digits or underscores.
struct DropCase {
    const char* name;
    const char* fileName;
    bool loaded;
};

// Covers .txt, .htm and .html in several spellings, then names to refuse. In DotFolder,
// "x.txt.d/a", the folder's name contains .txt but the file "a" has no extension, so a search for
// .txt anywhere in the path would wrongly accept it.
const DropCase kDropCases[] = {
    {"LowerTxt", "a.txt", true},
    {"UpperTxt", "a.TXT", true},
    {"Htm", "a.htm", true},
    {"Html", "a.html", true},
    {"UpperHtml", "a.HTML", true},
    {"MixedTxt", "a.Txt", true},
    {"UpperHtm", "a.HTM", true},
    {"Doc", "a.doc", false},
    {"Markdown", "notes.md", false},
    {"NoExtension", "README", false},
    {"DotFolder", "x.txt.d/a", false},
};

class DropTest : public OpeningTest, public testing::WithParamInterface<DropCase> {};

TEST_P(DropTest, AcceptsTheTextExtensionsInAnyCase) {
    const DropCase& c = GetParam();
    const QString path = TempPath(QString::fromUtf8(c.fileName));
    // Needed for DotFolder, whose file lies in a subfolder; for the other cases the folder is
    // already there and mkpath simply succeeds.
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteFile(path, kSampleText);
    form->DropDst1FileDrop({PathBytes(path)}, {});
    if (c.loaded) {
        EXPECT_EQ(form->RichEdit1->Text(), kSampleText);
        EXPECT_EQ(form->windowTitle(), path);
        EXPECT_EQ(form->CurrentFileName(), PathBytes(path));
        // The save dialog's folder follows the opened file and keeps its trailing slash. Every
        // loaded case lies directly in the temporary folder, so one expected value serves them
        // all.
        EXPECT_EQ(form->TextSaveDialog1->InitialDir, temp.path() + u'/');
    } else {
        EXPECT_EQ(form->RichEdit1->Text(), "");
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
    }
    // Holds for both outcomes: a drop refused for its extension is not reported to the user.
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(form->StartupOpenPending());
}

INSTANTIATE_TEST_SUITE_P(Extensions, DropTest, testing::ValuesIn(kDropCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpeningTest, OnlyTheFirstDroppedFileOpens) {
    QStringList paths;
    std::vector<std::string> dropped;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        paths << TempPath(QString::fromLatin1(name));
        // Each file contains its own name, so the pane's text tells which of the three was opened.
        WriteFile(paths.back(), name);
        dropped.push_back(PathBytes(paths.back()));
    }
    form->DropDst1FileDrop(dropped, {});
    EXPECT_EQ(form->RichEdit1->Text(), "one.txt");
    EXPECT_EQ(form->windowTitle(), paths[0]);
}

TEST_F(OpeningTest, LoadingUnifiesLineBreaksAndDropsNuls) {
    const QString path = TempPath(QStringLiteral("breaks.txt"));
    // The length of 15 is given because the literal holds a NUL, at which a plain C string would
    // end. A lone CR, a lone LF and a CR LF each count as one break: "c\r\r\n" is CR then CR LF,
    // so two breaks, and "d\n\r" is LF then CR, also two. The NUL vanishes, joining e and f.
    WriteFile(path, std::string("a\rb\nc\r\r\nd\n\re\0f\r", 15));
    form->DropDst1FileDrop({PathBytes(path)}, {});
    EXPECT_EQ(form->RichEdit1->Text(), "a\r\nb\r\nc\r\n\r\nd\r\n\r\nef\r\n");
}

TEST_F(OpeningTest, TheResultPaneIsNotTouched) {
    // Converting first puts "x" and a line break into the result pane, so there is something an
    // open could wrongly clear.
    form->RichEdit1->SetText("<b>x</b>");
    form->HtmltoButtonClick();
    OpenFirst();
    EXPECT_EQ(form->RichEdit2->Text(), "x\r\n");
}

TEST_F(OpeningTest, AShortcutOpensItsTarget) {
    const QString target = TempPath(QStringLiteral("target.txt"));
    WriteFile(target, kSampleText);
    const QString link = TempPath(QStringLiteral("to target.lnk"));
    WriteFile(link, ShortcutTo("target.txt"));
    form->DropDst1FileDrop({PathBytes(link)}, {});
    EXPECT_EQ(form->RichEdit1->Text(), kSampleText);
    // Caption and file name take the target's path, not that of the link.
    EXPECT_EQ(form->windowTitle(), target);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(target));
}

// Only one step is followed: chain.lnk names inner.lnk, itself a good shortcut, and still opens
// nothing. doc.lnk shows that the target must pass the extension rule too. upper.LNK has a good
// target, so it fails on its own name: .lnk is matched in lower case only, unlike the text
// extensions.
TEST_F(OpeningTest, ShortcutsThatLeadNowhereAreIgnoredSilently) {
    WriteFile(TempPath(QStringLiteral("target.txt")), kSampleText);
    WriteFile(TempPath(QStringLiteral("other.doc")), kSampleText);
    WriteFile(TempPath(QStringLiteral("inner.lnk")), ShortcutTo("target.txt"));
    WriteFile(TempPath(QStringLiteral("self.lnk")), ShortcutTo("self.lnk"));
    WriteFile(TempPath(QStringLiteral("chain.lnk")), ShortcutTo("inner.lnk"));
    WriteFile(TempPath(QStringLiteral("doc.lnk")), ShortcutTo("other.doc"));
    WriteFile(TempPath(QStringLiteral("missing.lnk")), ShortcutTo("missing.txt"));
    WriteFile(TempPath(QStringLiteral("upper.LNK")), ShortcutTo("target.txt"));
    const std::string whole = ShortcutTo("target.txt");
    WriteFile(TempPath(QStringLiteral("truncated.lnk")), whole.substr(0, whole.size() / 2));
    WriteFile(TempPath(QStringLiteral("garbage.lnk")), "not a shortcut at all");
    for (const char* name : {"self.lnk", "chain.lnk", "doc.lnk", "missing.lnk", "upper.LNK",
                             "truncated.lnk", "garbage.lnk"}) {
        SCOPED_TRACE(name);
        form->DropDst1FileDrop({PathBytes(TempPath(QString::fromLatin1(name)))}, {});
        EXPECT_EQ(form->RichEdit1->Text(), "");
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
    }
    // Checked once after the loop, as nothing clears the boxes between the drops.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OpeningTest, AFailedOpenChangesNothing) {
    OpenFirst();
    // Makes the pane differ from the file on disk, so reloading first.txt after a failure would
    // not pass for leaving the text alone.
    form->RichEdit1->SetText("edited by the user");
    const Snapshot before = Take();
    const QString folder = TempPath(QStringLiteral("folder.txt"));
    QDir().mkpath(folder);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so an open that does not guard against this hangs the test.
    const QString fifo = TempPath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString loop = TempPath(QStringLiteral("loop.txt"));
    // The link names itself, so resolving it fails with a loop error although the name exists in
    // the folder.
    ASSERT_EQ(::symlink("loop.txt", QFile::encodeName(loop).constData()), 0);
    const QStringList unreadable = {TempPath(QStringLiteral("missing.txt")), folder, fifo,
                                    QStringLiteral("/dev/null.txt"), loop};
    for (const QString& path : unreadable) {
        SCOPED_TRACE(path.toStdString());
        // Every path must raise exactly one box of its own, so those of the path before are
        // dropped.
        boxes.clear();
        // Through the drop target's way in, so the error reaches the error box.
        TApplication::Instance()->RunHandler(
            [&] { form->DropDst1FileDrop({PathBytes(path)}, {}); });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Wendrix"));
        EXPECT_EQ(boxes[0].text, QStringLiteral("ファイル %1 は開けません.").arg(path));
        EXPECT_TRUE(Take() == before);
    }
}

// /dev/zero never reaches an end, so the refusal has to come from the kind of file and not from
// reading it; otherwise the test would not finish.
TEST_F(OpeningTest, ACharacterDeviceNamedLikeATextIsRefusedAtOnce) {
    const QString device = TempPath(QStringLiteral("zero.txt"));
    if (::symlink("/dev/zero", QFile::encodeName(device).constData()) != 0)
        GTEST_SKIP() << "cannot make a link to /dev/zero here";
    TApplication::Instance()->RunHandler([&] { form->DropDst1FileDrop({PathBytes(device)}, {}); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form->RichEdit1->Text(), "");
}

TEST_F(OpeningTest, AnUnreadableFileIsRefused) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, who may read any file";
    const QString path = TempPath(QStringLiteral("secret.txt"));
    WriteFile(path, "secret");
    ::chmod(QFile::encodeName(path).constData(), 0);
    TApplication::Instance()->RunHandler([&] { form->DropDst1FileDrop({PathBytes(path)}, {}); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form->RichEdit1->Text(), "");
}

TEST_F(OpeningTest, StartupArgumentRules) {
    struct StartupCase {
        const char* fileName;
        bool loaded;
    };
    // Whatever the name, a file named at start-up opens.
    const StartupCase cases[] = {{"a.TXT", true},    {"a.html", true},   {"a.doc", true},
                                 {"page.HTM", true}, {"README", true},   {"LICENSE", true},
                                 {"notes.md", true}, {"data.csv", true}, {"a.Txt", true}};
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        // A new window for each case, so text or a caption left by the case before cannot make
        // this one pass.
        TForm1 window;
        const QString path = TempPath(QString::fromLatin1(c.fileName));
        WriteFile(path, kSampleText);
        window.OpenStartupArgument(PathBytes(path));
        EXPECT_EQ(window.RichEdit1->Text(), c.loaded ? kSampleText : "");
        EXPECT_EQ(window.windowTitle(), c.loaded ? path : QStringLiteral("Wendrix"));
        EXPECT_FALSE(window.StartupOpenPending());
    }
}

TEST_F(OpeningTest, StartupShortcutIsFollowedAndDropsWorkAfterARefusal) {
    const QString target = TempPath(QStringLiteral("target.txt"));
    WriteFile(target, kSampleText);
    WriteFile(TempPath(QStringLiteral("start.lnk")), ShortcutTo("target.txt"));
    WriteFile(TempPath(QStringLiteral("broken.lnk")), "broken");

    TForm1 followed;
    followed.OpenStartupArgument(PathBytes(TempPath(QStringLiteral("start.lnk"))));
    EXPECT_EQ(followed.windowTitle(), target);

    TForm1 refused;
    // Called without RunHandler, so an exception would fail the test: a broken shortcut at
    // start-up has to be given up without throwing, and must not leave the open pending.
    refused.OpenStartupArgument(PathBytes(TempPath(QStringLiteral("broken.lnk"))));
    EXPECT_FALSE(refused.StartupOpenPending());
    refused.DropDst1FileDrop({PathBytes(target)}, {});
    EXPECT_EQ(refused.RichEdit1->Text(), kSampleText);
}

TEST_F(OpeningTest, AFailedStartupOpenIsReportedAndTheWindowStaysUsable) {
    TForm1 window;
    const QString missing = TempPath(QStringLiteral("gone.txt"));
    // The pending flag must be cleared on this path as well, where the open ends in an error.
    TApplication::Instance()->RunHandler([&] { window.OpenStartupArgument(PathBytes(missing)); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ファイル %1 は開けません.").arg(missing));
    EXPECT_FALSE(window.StartupOpenPending());
    EXPECT_EQ(window.RichEdit1->Text(), "");
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Wendrix"));
}

TEST_F(OpeningTest, OpenCommandLoadsAnyExtensionTyped) {
    const QString path = TempPath(QStringLiteral("notes.doc"));
    WriteFile(path, kSampleText);
    QString filterSeen;
    QString nameFieldSeen;
    // Runs while the dialog is up, so it only records what it sees in locals; the checks follow
    // once the command has returned.
    TTextDialog::SetNextAnswer([&](QFileDialog& dialog) {
        filterSeen = dialog.nameFilters().join(u'|');
        nameFieldSeen = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        // accept() is protected in QFileDialog but public in QDialog. Being virtual, the call
        // through the base still runs the file dialog's own version.
        static_cast<QDialog&>(dialog).accept();
    });
    QTest::keyClick(form->RichEdit1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form->RichEdit1->Text(), kSampleText);
    EXPECT_EQ(form->windowTitle(), path);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(path));
    EXPECT_EQ(form->FileToOpen(), "");
    // The name field starts out with the pattern of the selected entry, not empty.
    EXPECT_EQ(nameFieldSeen, QStringLiteral("*.txt"));
    EXPECT_TRUE(filterSeen.startsWith(QStringLiteral("Text(*.txt)"))) << filterSeen.toStdString();
    EXPECT_TRUE(form->RichEdit1->updatesEnabled());
}

// A name that is no UTF-8 (a code page 932 name from a Windows archive) is
// listed in the open dialog as the caption shows it and opens from there.
TEST_F(OpeningTest, OpenCommandOpensANameThatIsNoUtf8) {
    // In code page 932 these two bytes are 表. The second, 0x5C, is also the ASCII backslash, so
    // code that treats backslashes as separators would split the name here.
    const std::string path = PathBytes(temp.path()) + "/\x95\x5c.txt";
    WriteFile(path, kSampleText);
    // The answer types a bare name, which is looked up in the folder the dialog starts in.
    form->TextOpenDialog1->InitialDir = temp.path();
    TTextDialog::SetNextAnswer([&](QFileDialog& dialog) {
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QStringLiteral("表.txt"));
        static_cast<QDialog&>(dialog).accept();
    });
    Run(&TForm1::OpenButtonClick);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->RichEdit1->Text(), kSampleText);
    // The file name keeps the bytes found on disk; encoding the shown 表 as UTF-8 would give E8 A1
    // A8 and name no file.
    EXPECT_EQ(form->CurrentFileName(), path);
    EXPECT_EQ(form->windowTitle(), temp.path() + QStringLiteral("/表.txt"));
}

// The same typed "page" becomes page.txt at the first opening and page.HTML at the second. The
// choice of the HTML entry is remembered even though the first open failed.
TEST_F(OpeningTest, OpenCommandGivesTheHtmlEntryItsDefaultExtension) {
    const QString path = TempPath(QStringLiteral("page.HTML"));
    WriteFile(path, "<p>page</p>");
    const QStringList filters = textfilter::QtNameFilters(kOpenFilter);
    // The default extension is fixed when the dialog opens, so this name gets
    // ".txt" and does not exist.
    AnswerNextDialogWith(TempPath(QStringLiteral("page")), filters[1]);
    Run(&TForm1::OpenButtonClick);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(
        boxes[0].text,
        QStringLiteral("ファイル %1 は開けません.").arg(TempPath(QStringLiteral("page.txt"))));
    // The entry confirmed last time is selected at the next opening, and its
    // first pattern gives the default extension.
    AnswerNextDialogWith(TempPath(QStringLiteral("page")));
    Run(&TForm1::OpenButtonClick);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(path));
    EXPECT_EQ(form->RichEdit1->Text(), "<p>page</p>");
}

TEST_F(OpeningTest, OpenCommandFailureResumesRepaintingAndChangesNothing) {
    OpenFirst();
    const Snapshot before = Take();
    AnswerNextDialogWith(TempPath(QStringLiteral("absent.txt")));
    // A real click on the button, so the failure passes through the same handling as a user's.
    QTest::mouseClick(form->OpenButton, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Take() == before);
    // Updates left off after the error would keep the pane from repainting, which the snapshot of
    // its text cannot show.
    EXPECT_TRUE(form->RichEdit1->updatesEnabled());
}

TEST_F(OpeningTest, CancellingTheOpenDialogChangesNothing) {
    OpenFirst();
    const Snapshot before = Take();
    CancelNextDialog();
    Run(&TForm1::OpenButtonClick);
    EXPECT_TRUE(Take() == before);
    // Cancelling is no failure, so unlike a missing file it raises no box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OpeningTest, PathsWithUnusualCharactersOpen) {
    for (const QString& name :
         {QStringLiteral("with space.txt"), QStringLiteral("日本語の名前.txt"),
          QStringLiteral("quote\"and'.txt"), QStringLiteral("new\nline.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = TempPath(name);
        WriteFile(path, kSampleText);
        form->DropDst1FileDrop({PathBytes(path)}, {});
        EXPECT_EQ(form->RichEdit1->Text(), kSampleText);
        EXPECT_EQ(form->windowTitle(), path);
        // All names load the same text, so without clearing, a name that failed to open would
        // still find the expected text in the pane.
        form->RichEdit1->Clear();
    }
}

} // namespace
