#include "DialogDriver.h"
#include "platform/TextDialogs.h"
#include "tests/support/DialogFilters.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Kind { Open, Save };

// Returns the base type so that one test body can run against both dialogs.
std::unique_ptr<TTextDialog> MakeDialog(Kind kind) {
    if (kind == Kind::Open)
        return std::make_unique<TTextOpenDialog>();
    return std::make_unique<TTextSaveDialog>();
}

// ASSERT_TRUE needs a void function and returns from this helper only, so a caller carries on
// after a failed open. The QFile destructor closes the file, so the byte is written by the time
// the helper returns.
void MakeFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

struct TypedNameCase {
    const char* name;
    Kind kind;
    QString filter;
    // Counts from 1, as FilterIndex does.
    int indexAtOpening;
    // Also counts from 1, so 0 is free to mean that no entry is picked.
    int indexPickedInDialog; // 0: left as opened
    QString typed;
    QString chosen; // relative to the dialog's folder
};

// GoogleTest finds this overload through the argument's type and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TypedNameCase& c, std::ostream* os) {
    *os << c.name;
}

class TypedName : public testing::TestWithParam<TypedNameCase> {};

// The extension comes from the entry the dialog opened with, even if another is picked before
// confirming. OpenEntryChangedInDialog opens at 1, picks 2, types "a" and gets "a.txt";
// SaveEntryChangedInDialog opens at 2, which adds nothing, picks 1 and still gets "a".
TEST_P(TypedName, GetsTheDefaultExtensionOfTheEntrySelectedAtOpening) {
    const TypedNameCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto dialog = MakeDialog(c.kind);
    dialog->Filter = c.filter;
    dialog->FilterIndex = c.indexAtOpening;
    // The pattern is what the name field starts with. The expected names hold only if typing
    // replaces it and Execute overwrites FileName with the full path.
    dialog->FileName = QStringLiteral("*.txt");
    dialog->InitialDir = dir.path();
    // Capturing by reference works because the callback runs inside Execute, while these locals
    // are still alive.
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        if (c.indexPickedInDialog != 0)
            fileDialog.selectNameFilter(fileDialog.nameFilters().at(c.indexPickedInDialog - 1));
        dialogdriver::TypeName(fileDialog, c.typed);
        dialogdriver::Confirm(fileDialog);
    });
    // Fatal on purpose: after a cancelled dialog the comparison of FileName would only repeat the
    // failure.
    ASSERT_TRUE(dialog->Execute(nullptr));
    EXPECT_EQ(dialog->FileName, dir.filePath(c.chosen));
}

// Columns are name, kind, filter, index at opening, index picked, typed name and expected name.
// "a.htm" opened under entry 1 keeps its own extension and does not become "a.htm.txt". The last
// argument turns each name into part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, TypedName,
    testing::Values(
        TypedNameCase{"OpenText", Kind::Open, kOpenFilter, 1, 0, "a", "a.txt"},
        TypedNameCase{"OpenHtml", Kind::Open, kOpenFilter, 2, 0, "a", "a.HTML"},
        TypedNameCase{"OpenOwnExtensionKept", Kind::Open, kOpenFilter, 1, 0, "a.htm", "a.htm"},
        TypedNameCase{"SaveText", Kind::Save, kSaveFilter, 1, 0, "a", "a.txt"},
        TypedNameCase{"SaveAllTakesNameAsTyped", Kind::Save, kSaveFilter, 2, 0, "a", "a"},
        TypedNameCase{"OpenEntryChangedInDialog", Kind::Open, kOpenFilter, 1, 2, "a", "a.txt"},
        TypedNameCase{"SaveEntryChangedInDialog", Kind::Save, kSaveFilter, 2, 1, "a", "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// One dialog object is executed twice, since the point is what the first run leaves in FilterIndex
// for the second.
TEST(TextDialog, OpensWithTheEntryConfirmedLastTime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTextOpenDialog dialog;
    dialog.Filter = kOpenFilter;
    dialog.InitialDir = dir.path();

    QString selectedAtOpening;
    dialog.FileName = QStringLiteral("*.txt");
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        selectedAtOpening = fileDialog.selectedNameFilter();
        // The list counts from 0, so this picks the second entry, which FilterIndex reports as 2
        // after the confirmation.
        fileDialog.selectNameFilter(fileDialog.nameFilters().at(1));
        dialogdriver::TypeName(fileDialog, QStringLiteral("first"));
        dialogdriver::Confirm(fileDialog);
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(selectedAtOpening, QStringLiteral("Text(*.txt)"));
    EXPECT_EQ(dialog.FilterIndex, 2);
    // FilterIndex has already moved to 2, but this name still gets .txt, because entry 1 was the
    // one selected when the dialog opened.
    EXPECT_EQ(dialog.FileName, dir.filePath(QStringLiteral("first.txt")));

    // The first run left a full path in FileName, so the pattern is put back to start the second
    // run like the first.
    dialog.FileName = QStringLiteral("*.txt");
    // This answer picks no entry, so the HTML selection and the .HTML extension can only come from
    // the FilterIndex kept from the first run.
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        selectedAtOpening = fileDialog.selectedNameFilter();
        dialogdriver::TypeName(fileDialog, QStringLiteral("second"));
        dialogdriver::Confirm(fileDialog);
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(selectedAtOpening, QStringLiteral("HTML"));
    EXPECT_EQ(dialog.FilterIndex, 2);
    EXPECT_EQ(dialog.FileName, dir.filePath(QStringLiteral("second.HTML")));
}

struct CancelCase {
    const char* name;
    // Gets the dialog while it is open, with an entry picked and a name typed, and must not accept
    // it.
    std::function<void(QFileDialog&)> cancel;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class Cancelling : public testing::TestWithParam<CancelCase> {};

// The callback changes both the entry and the name before it cancels, so the checks show that
// neither is written back. FilterIndex is never assigned here; 1 is the value a fresh dialog
// starts with.
TEST_P(Cancelling, ChangesNothingAndReturnsFalse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTextSaveDialog dialog;
    dialog.Filter = kSaveFilter;
    dialog.FileName = QStringLiteral("*.txt");
    dialog.InitialDir = dir.path();
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        fileDialog.selectNameFilter(fileDialog.nameFilters().at(1));
        dialogdriver::TypeName(fileDialog, QStringLiteral("typed"));
        GetParam().cancel(fileDialog);
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FilterIndex, 1);
    EXPECT_EQ(dialog.FileName, QStringLiteral("*.txt"));
}

// The last case neither accepts nor rejects. Execute must still come to an end and return false
// when the callback returns with the dialog open.
INSTANTIATE_TEST_SUITE_P(Dialogs, Cancelling,
                         testing::Values(CancelCase{"Reject", [](QFileDialog& d) { d.reject(); }},
                                         CancelCase{"EscapeKey",
                                                    [](QFileDialog& d) {
                                                        // The key goes to the name field, where a user would
                                                        // be typing, so it has to travel from there to the
                                                        // dialog to cancel it.
                                                        QTest::keyClick(dialogdriver::NameEdit(d),
                                                                        Qt::Key_Escape);
                                                    }},
                                         CancelCase{"AnswerLeavesDialogOpen", [](QFileDialog&) {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextDialog, OpensInTheInitialFolderWithTheNameFieldAsGiven) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTextOpenDialog dialog;
    dialog.Filter = kOpenFilter;
    dialog.FileName = QStringLiteral("*.txt");
    dialog.InitialDir = dir.path();
    dialog.Title = QStringLiteral("ファイルを開く");

    QString folder;
    QString field;
    QString title;
    // The three values are read before the reject, as the user would first see them. The result of
    // Execute does not matter here.
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        folder = fileDialog.directory().absolutePath();
        field = dialogdriver::NameEdit(fileDialog)->text();
        title = fileDialog.windowTitle();
        fileDialog.reject();
    });
    dialog.Execute(nullptr);
    // Both sides go through absolutePath so that the same folder is compared in the same form.
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(field, QStringLiteral("*.txt"));
    EXPECT_EQ(title, QStringLiteral("ファイルを開く"));
}

TEST(TextDialog, MissingInitialFolderFallsBackToAnExistingOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTextOpenDialog dialog;
    dialog.Filter = kOpenFilter;
    // A path inside the temporary folder that is never created, so it is certain to be missing.
    dialog.InitialDir = dir.filePath(QStringLiteral("gone"));
    QString folder;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        folder = fileDialog.directory().absolutePath();
        fileDialog.reject();
    });
    dialog.Execute(nullptr);
    // Which folder is used instead is left open; it only has to differ from the missing one and
    // exist.
    EXPECT_NE(folder, dialog.InitialDir);
    EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
}

// On Windows a name with wildcards confirmed in the name field filters the
// list; it is not a file name.
TEST(TextDialog, WildcardNameFiltersTheListInsteadOfClosing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTextSaveDialog dialog;
    dialog.Filter = kSaveFilter;
    dialog.FileName = QStringLiteral("*.txt");
    dialog.InitialDir = dir.path();
    bool stillOpen = false;
    QStringList modelFilters;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        dialogdriver::TypeName(fileDialog, QStringLiteral("*.htm;*.html"));
        dialogdriver::Confirm(fileDialog);
        // Has to be read before the reject below, which hides the dialog whether or not the
        // confirmation had closed it.
        stillOpen = fileDialog.isVisible();
        // The model behind the file list holds the active patterns. The typed text must arrive
        // there split at the semicolon, as two patterns rather than one.
        modelFilters = fileDialog.findChild<QFileSystemModel*>()->nameFilters();
        fileDialog.reject();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(modelFilters, QStringList({"*.htm", "*.html"}));
    EXPECT_EQ(dialog.FileName, QStringLiteral("*.txt"));
    // Confirming the pattern must not leave a file on disk that has the pattern as its name.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("*.htm;*.html"))));
}

struct ConfirmCase {
    const char* name;
    Kind kind;
    // Whether there.txt is created before the dialog opens.
    bool fileExists;
};

void PrintTo(const ConfirmCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfirmingAName : public testing::TestWithParam<ConfirmCase> {};

// No question before opening a file or saving a new one, no check that an
// opened file exists.
TEST_P(ConfirmingAName, ClosesTheDialogWithoutAQuestion) {
    const ConfirmCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (c.fileExists)
        MakeFile(dir.filePath(QStringLiteral("there.txt")));
    auto dialog = MakeDialog(c.kind);
    dialog->Filter = kSaveFilter;
    dialog->InitialDir = dir.path();
    bool asked = false;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        dialogdriver::TypeName(fileDialog, QStringLiteral("there.txt"));
        // A question box would be modal over the dialog and block the click.
        QTimer::singleShot(300, &fileDialog, [&] {
            // If a question does appear, this runs inside the box's own event loop while Confirm
            // is waiting, and closing the box lets the click return so that the test can fail
            // instead of hanging. With the dialog as the timer's context, the callback is dropped
            // if the dialog is destroyed first.
            QWidget* modal = QApplication::activeModalWidget();
            // The file dialog can itself be the active modal window, so only a different one
            // counts as a question.
            if (modal && modal != &fileDialog) {
                asked = true;
                modal->close();
            }
        });
        dialogdriver::Confirm(fileDialog);
    });
    ASSERT_TRUE(dialog->Execute(nullptr));
    EXPECT_FALSE(asked);
    EXPECT_EQ(dialog->FileName, dir.filePath(QStringLiteral("there.txt")));
}

// Saving onto a file that exists is left out of the table, because that case does ask;
// SavingOntoAnExistingFileAsksFirst covers it.
INSTANTIATE_TEST_SUITE_P(Dialogs, ConfirmingAName,
                         testing::Values(ConfirmCase{"SaveNew", Kind::Save, false},
                                         ConfirmCase{"OpenExisting", Kind::Open, true},
                                         ConfirmCase{"OpenMissing", Kind::Open, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls `answer` with the question box once it is the modal window, which
// happens inside the click that confirms the dialog. Gives up after five
// seconds, so a question that never comes fails the test rather than hanging.
void AnswerTheQuestion(const std::function<void(QMessageBox&)>& answer) {
    // Allocated on the heap because it must outlive this function, which returns before the box
    // appears. It removes itself once it has answered or given up.
    auto* timer = new QTimer(qApp);
    // Shared because the lambda runs after this function has returned, and its by-value captures
    // are const: the count can change, the pointer cannot.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer] {
        // The cast gives null while the file dialog or no window is modal, so polling goes on
        // until a message box comes up.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A found box is not counted as a try. Without one, 500 polls at 10 ms make the five
        // seconds, and the next poll stops the timer.
        if (box || ++*tries > 500) {
            // Stopped before the answer is given, so that events handled during the answer cannot
            // trigger a second one. Deletion is deferred because the timer's own signal is still
            // being handled.
            timer->stop();
            timer->deleteLater();
        }
        if (box)
            answer(*box);
    });
    timer->start(10);
}

// A save onto a file that is there asks, over the dialog, in the program's
// words; Esc and No keep the dialog open for another name, Yes chooses the file.
TEST(TextDialog, SavingOntoAnExistingFileAsksFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString there = dir.filePath(QStringLiteral("there.txt"));
    MakeFile(there);
    TTextSaveDialog dialog;
    dialog.Filter = kSaveFilter;
    dialog.InitialDir = dir.path();
    QStringList questions;
    QList<bool> openAfter;
    // Checks shared by all three rounds. With No as the default button, pressing Enter out of
    // habit does not overwrite the file.
    const auto record = [&](QMessageBox& box) {
        questions << box.text();
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
    };
    // Three rounds run in a single Execute: Esc, No, then Yes. Each answer serves one box only, so
    // a new one is scheduled before each Confirm.
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        // Typed without its extension: the question names the file it gets.
        dialogdriver::TypeName(fileDialog, QStringLiteral("there"));
        AnswerTheQuestion([&](QMessageBox& box) {
            record(box);
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        dialogdriver::Confirm(fileDialog);
        openAfter << fileDialog.isVisible();
        AnswerTheQuestion([&](QMessageBox& box) {
            record(box);
            box.button(QMessageBox::No)->click();
        });
        // The name is not typed again, so the field must have kept its text after the refusal.
        dialogdriver::Confirm(fileDialog);
        openAfter << fileDialog.isVisible();
        AnswerTheQuestion([&](QMessageBox& box) {
            record(box);
            box.button(QMessageBox::Yes)->click();
        });
        dialogdriver::Confirm(fileDialog);
        openAfter << fileDialog.isVisible();
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(dialog.FileName, there);
    // Still open after Esc and after No, closed after Yes.
    EXPECT_EQ(openAfter, QList<bool>({true, true, false}));
    const QString question = there + QStringLiteral(" は既に存在します。上書きしますか?");
    // Each round must ask again, and with the full path including the added .txt, although only
    // "there" was typed.
    EXPECT_EQ(questions, QStringList({question, question, question}));
}

struct LinkCase {
    const char* name;
    Kind kind;
    // True expects the path of the real file, false the path of the link itself.
    bool chosenIsTarget;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class ChoosingALink : public testing::TestWithParam<LinkCase> {};

// The chain is link.txt to step.txt to texts/real.txt. Two steps are needed to tell following the
// whole chain from following one link: an open that stopped early would give step.txt.
TEST_P(ChoosingALink, GivesTheTargetOnlyWhenOpening) {
    const LinkCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("texts")));
    const QString target = dir.filePath(QStringLiteral("texts/real.txt"));
    MakeFile(target);
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("step.txt"))));
    // A relative target is resolved from the folder holding the link, so it leads to the step.txt
    // beside it.
    ASSERT_TRUE(QFile::link(QStringLiteral("step.txt"), dir.filePath(QStringLiteral("link.txt"))));

    auto dialog = MakeDialog(c.kind);
    dialog->Filter = kOpenFilter;
    dialog->InitialDir = dir.path();
    bool asked = false;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        dialogdriver::TypeName(fileDialog, QStringLiteral("link.txt"));
        // Scheduled only for a save. On an open no box comes, and the timer would keep polling for
        // up to five seconds, long enough to answer a question raised by a later test.
        if (c.kind == Kind::Save)
            AnswerTheQuestion([&](QMessageBox& box) {
                asked = true;
                box.button(QMessageBox::Yes)->click();
            });
        dialogdriver::Confirm(fileDialog);
    });
    ASSERT_TRUE(dialog->Execute(nullptr));
    // Saving onto the link is saving onto the file it leads to, which is there.
    EXPECT_EQ(asked, c.kind == Kind::Save);
    EXPECT_EQ(dialog->FileName,
              c.chosenIsTarget ? target : dir.filePath(QStringLiteral("link.txt")));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ChoosingALink,
                         testing::Values(LinkCase{"Open", Kind::Open, true},
                                         LinkCase{"Save", Kind::Save, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NamedFileCase {
    const char* name;
    Kind kind;
    QStringList files; // made in the dialog's folder (or in "other/" when so named)
    QString typed;     // "<dir>/" stands for the temporary folder
    QString chosen;    // relative to the temporary folder
};

void PrintTo(const NamedFileCase& c, std::ostream* os) {
    *os << c.name;
}

class TypingAnExistingName : public testing::TestWithParam<NamedFileCase> {};

// A name that names a file chooses it, whatever characters it holds and
// wherever it points; only a name that names nothing and holds a wildcard
// filters the list.
TEST_P(TypingAnExistingName, ChoosesThatFile) {
    // Only the kind, the files and the typed text vary; the selected entry stays the one a fresh
    // dialog starts with.
    const NamedFileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Made for every case, and before the files, because opening a file for writing does not
    // create its folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("other")));
    for (const QString& file : c.files)
        MakeFile(dir.filePath(file));
    auto dialog = MakeDialog(c.kind);
    dialog->Filter = c.kind == Kind::Open ? kOpenFilter : kSaveFilter;
    dialog->FileName = QStringLiteral("*.txt");
    dialog->InitialDir = dir.path();
    bool buttonEnabled = false;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        // The temporary path is not known when the table of cases is built, so the placeholder is
        // filled in here.
        QString typed = c.typed;
        typed.replace(QStringLiteral("<dir>"), dir.path());
        dialogdriver::ListedNames(fileDialog);
        dialogdriver::TypeName(fileDialog, typed);
        // Keeps events running for half a second so that delayed reactions to the typed text have
        // settled before the button's state is read.
        QTest::qWait(500);
        buttonEnabled = dialogdriver::ConfirmButton(fileDialog)->isEnabled();
        // Every file named here is there: a save asks before it is chosen.
        if (c.kind == Kind::Save)
            AnswerTheQuestion([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        dialogdriver::Confirm(fileDialog);
    });
    ASSERT_TRUE(dialog->Execute(nullptr)) << "the dialog did not take the name";
    // Checked separately because a disabled button would block a user even if the name could be
    // resolved.
    EXPECT_TRUE(buttonEnabled);
    EXPECT_EQ(dialog->FileName, dir.filePath(c.chosen));
}

// The exact name is tried as well as the name with the default extension. "what?" exists as typed
// and is chosen without .txt; "x*y" names nothing by itself, but "x*y.txt" does, so that file is
// chosen and the star does not filter the list.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, TypingAnExistingName,
    testing::Values(
        NamedFileCase{"OpenFullPathWithoutExtension",
                      Kind::Open,
                      {"other/page.txt"},
                      "<dir>/other/page",
                      "other/page.txt"},
        NamedFileCase{"SaveFullPathWithoutExtension",
                      Kind::Save,
                      {"other/page.txt"},
                      "<dir>/other/page",
                      "other/page.txt"},
        NamedFileCase{
            "OpenFullPathInTheSameFolder", Kind::Open, {"page.txt"}, "<dir>/page", "page.txt"},
        NamedFileCase{"OpenQuestionMark", Kind::Open, {"a?b.txt"}, "a?b.txt", "a?b.txt"},
        NamedFileCase{"OpenStarWithoutExtension", Kind::Open, {"x*y.txt"}, "x*y", "x*y.txt"},
        NamedFileCase{"OpenWildcardNameAsTyped", Kind::Open, {"what?"}, "what?", "what?"},
        NamedFileCase{"SaveOntoQuestionMark", Kind::Save, {"a?b.txt"}, "a?b.txt", "a?b.txt"},
        NamedFileCase{"OpenWildcardFullPath",
                      Kind::Open,
                      {"other/[1]*.txt"},
                      "<dir>/other/[1]*.txt",
                      "other/[1]*.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// A file by a name that is not UTF-8: 表 in code page 932, as a Windows
// archive unpacks it.
QByteArray MakeCp932NamedFile(const QTemporaryDir& dir, const char* extension) {
    // Joined as bytes, because passing the name through QString would not preserve it. The second
    // byte of the character equals an ASCII backslash, which is an ordinary character in a POSIX
    // file name.
    const QByteArray path = QFile::encodeName(dir.path()) + "/\x95\x5c" + extension;
    // The POSIX call takes the bytes as they are, whereas QFile would need a QString.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << path.constData();
    // This function returns a value, so the fatal ASSERT macros cannot be used; the descriptor is
    // checked by hand before it is written to and closed.
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, "hyou", 4), 4);
        ::close(fd);
    }
    return path;
}

// Qt cannot read such a name back, so QTemporaryDir would leave it behind.
struct RemovedAtEnd {
    std::vector<QByteArray> paths;
    // Declare the object after the QTemporaryDir: locals are destroyed in reverse order, so the
    // files are gone before the folder is removed.
    ~RemovedAtEnd() {
        for (const QByteArray& path : paths)
            ::unlink(path.constData());
    }
};

enum class Choice { ClickAndConfirm, DoubleClick, TypeTheShownName };

struct ForeignCase {
    const char* name;
    Choice choice;
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignName : public testing::TestWithParam<ForeignCase> {};

// Qt's own list leaves out names that are not UTF-8. The open dialog lists
// them as the caption shows them, under the filter selected, and chooses them
// by their own bytes, whether clicked and confirmed, double-clicked or typed.
TEST_P(ForeignName, IsListedAndChosenByItsBytes) {
    const ForeignCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeFile(dir.filePath(QStringLiteral("plain.txt")));
    const QByteArray wanted = MakeCp932NamedFile(dir, ".txt");
    const RemovedAtEnd removed{{wanted, MakeCp932NamedFile(dir, ".doc")}};
    TTextOpenDialog dialog;
    dialog.Filter = kOpenFilter;
    dialog.InitialDir = dir.path();
    QStringList listed;
    QString nameField;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        // Qt reads the folder on a worker thread; the added names come at once.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return dialogdriver::ListedNames(fileDialog).contains(u"plain.txt"); }, 5000));
        listed = dialogdriver::ListedNames(fileDialog);
        const QString shown = QStringLiteral("表.txt");
        switch (c.choice) {
        case Choice::ClickAndConfirm:
            ASSERT_TRUE(dialogdriver::ClickFile(fileDialog, shown));
            nameField = dialogdriver::NameEdit(fileDialog)->text();
            dialogdriver::Confirm(fileDialog);
            break;
        case Choice::DoubleClick:
            ASSERT_TRUE(dialogdriver::DoubleClickFile(fileDialog, shown));
            break;
        case Choice::TypeTheShownName:
            // QTest types ASCII only; the field takes the name as a paste would.
            dialogdriver::NameEdit(fileDialog)->setFocus();
            dialogdriver::NameEdit(fileDialog)->setText(shown);
            dialogdriver::Confirm(fileDialog);
            break;
        }
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    listed.sort();
    EXPECT_EQ(listed, QStringList({QStringLiteral("plain.txt"), QStringLiteral("表.txt")}));
    if (c.choice == Choice::ClickAndConfirm) {
        EXPECT_EQ(nameField, QStringLiteral("表.txt"));
    }
    EXPECT_EQ(dialog.FileNameBytes, wanted.toStdString());
    EXPECT_EQ(dialog.FileName, dir.path() + QStringLiteral("/表.txt"));
}

INSTANTIATE_TEST_SUITE_P(Choices, ForeignName,
                         testing::Values(ForeignCase{"ClickAndConfirm", Choice::ClickAndConfirm},
                                         ForeignCase{"DoubleClick", Choice::DoubleClick},
                                         ForeignCase{"TypeTheShownName", Choice::TypeTheShownName}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under another filter the name goes as Qt's own names go.
TEST(TextDialog, ForeignNamesFollowTheFilter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MakeFile(dir.filePath(QStringLiteral("page.html")));
    // Two foreign names, one on each side of the filter: under the HTML entry .txt must disappear
    // and .HTM must stay.
    const RemovedAtEnd removed{{MakeCp932NamedFile(dir, ".txt"), MakeCp932NamedFile(dir, ".HTM")}};
    TTextOpenDialog dialog;
    dialog.Filter = kOpenFilter;
    dialog.FilterIndex = 2;
    dialog.InitialDir = dir.path();
    QStringList listed;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return dialogdriver::ListedNames(fileDialog).contains(u"page.html"); }, 5000));
        listed = dialogdriver::ListedNames(fileDialog);
        fileDialog.reject();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    listed.sort();
    // page.html and 表.HTM both pass although their extensions differ in case, and the foreign .txt
    // is left out.
    EXPECT_EQ(listed, QStringList({QStringLiteral("page.html"), QStringLiteral("表.HTM")}));
}

} // namespace
