#include "DialogDriver.h"
#include "platform/TextDialogs.h"
#include "tests/support/DialogFilters.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <sys/stat.h>

namespace {

QCheckBox* PreviewBox(QFileDialog& dialog) {
    return dialog.findChild<QCheckBox*>(QStringLiteral("previewCheck"));
}

QPlainTextEdit* PreviewText(QFileDialog& dialog) {
    return dialog.findChild<QPlainTextEdit*>(QStringLiteral("previewText"));
}

TEST(Preview, BoxFollowsThePropertyAndIsRememberedAfterwards) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool atStart : {false, true}) {
        TTextOpenDialog dialog;
        dialog.Filter = kOpenFilter;
        dialog.InitialDir = dir.path();
        dialog.Preview = atStart;
        bool ticked = !atStart;
        bool areaShown = !atStart;
        TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
            ticked = PreviewBox(fileDialog)->isChecked();
            areaShown = PreviewText(fileDialog)->isVisible();
            EXPECT_EQ(PreviewBox(fileDialog)->text(), QStringLiteral("Preview(&P)"));
            PreviewBox(fileDialog)->click();
            fileDialog.reject();
        });
        dialog.Execute(nullptr);
        EXPECT_EQ(ticked, atStart);
        EXPECT_EQ(areaShown, atStart);
        EXPECT_EQ(dialog.Preview, !atStart);
    }
}

struct PreviewCase {
    const char* name;
    QByteArray bytes;
    QString contains;
    QString absent; // empty: the whole preview must equal `contains`
};

void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewOfFile : public testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewOfFile, ShowsTheDecodedStartWhileTicked) {
    const PreviewCase& c = GetParam();
    ASSERT_FALSE(c.bytes.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("sample.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();

    TTextOpenDialog dialog;
    dialog.Filter = kOpenFilter;
    dialog.InitialDir = dir.path();
    QString beforeTicking;
    QString whileTicked;
    bool shownWhileTicked = false;
    bool shownAfterUnticking = true;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        ASSERT_TRUE(dialogdriver::ClickFile(fileDialog, QStringLiteral("sample.txt")));
        beforeTicking = PreviewText(fileDialog)->toPlainText();
        QTest::mouseClick(PreviewBox(fileDialog), Qt::LeftButton, {},
                          PreviewBox(fileDialog)->rect().center());
        whileTicked = PreviewText(fileDialog)->toPlainText();
        shownWhileTicked = PreviewText(fileDialog)->isVisible();
        PreviewBox(fileDialog)->click();
        shownAfterUnticking = PreviewText(fileDialog)->isVisible();
        fileDialog.reject();
    });
    dialog.Execute(nullptr);
    EXPECT_TRUE(beforeTicking.isEmpty());
    EXPECT_TRUE(shownWhileTicked);
    EXPECT_FALSE(shownAfterUnticking);
    if (c.absent.isEmpty()) {
        EXPECT_EQ(whileTicked, c.contains);
    } else {
        EXPECT_TRUE(whileTicked.contains(c.contains)) << whileTicked.left(200).toStdString();
        EXPECT_FALSE(whileTicked.contains(c.absent));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, PreviewOfFile,
    testing::Values(
        // The sample's first line, and a line near its end that lies far past
        // the preview's reach.
        PreviewCase{"AozoraSample", QByteArray::fromStdString(Fixture("aozora-sample.txt")),
                    QStringLiteral("「注記一覧」記載例文"), QStringLiteral("［＃本文終わり］")},
        // A double-byte character cut in half by the size limit is left out.
        PreviewCase{"CharacterSplitAtLimit",
                    QByteArray(4095, 'a') + "\x82\xa0" + "tail",
                    QString(4095, u'a'),
                    {}},
        PreviewCase{"CrLfLines",
                    QByteArray("\x88\xea\r\n\x93\xf1\r\x8e\x4f"),
                    QStringLiteral("一\n二\n三"),
                    {}},
        // UTF-8 texts show as UTF-8, the byte order mark left out.
        PreviewCase{"Utf8Sample", QByteArray::fromStdString(TestData("aozora-sample.utf8.txt")),
                    QStringLiteral("「注記一覧」記載例文"), QStringLiteral("［＃本文終わり］")},
        PreviewCase{"Utf8ByteOrderMark",
                    QByteArray("\xEF\xBB\xBF一\r\n二\r三"),
                    QStringLiteral("一\n二\n三"),
                    {}},
        PreviewCase{"Utf8CharacterSplitAtLimit",
                    QByteArray("漢") + QByteArray(4091, 'a') + "字tail",
                    QStringLiteral("漢") + QString(4091, u'a'),
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's dialog leaves FIFOs, sockets and devices out of its list, so a user
// cannot pick one; listed anyway, a FIFO must not stall the preview, which
// would wait for a writer that never comes.
TEST(Preview, FifoIsNotListedAndWhenListedShowsNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile text(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("\x88\xea");
    text.close();
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.txt"))).constData(), 0600), 0);

    TTextOpenDialog dialog;
    dialog.Filter = kOpenFilter;
    dialog.InitialDir = dir.path();
    dialog.Preview = true;
    QStringList listedAtFirst;
    QString afterFile;
    QString afterFifo;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        listedAtFirst = dialogdriver::ListedNames(fileDialog);
        ASSERT_TRUE(dialogdriver::ClickFile(fileDialog, QStringLiteral("a.txt")));
        afterFile = PreviewText(fileDialog)->toPlainText();
        fileDialog.setFilter(fileDialog.filter() | QDir::System);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialogdriver::ListedNames(fileDialog).contains(u"pipe.txt"); }));
        ASSERT_TRUE(dialogdriver::ClickFile(fileDialog, QStringLiteral("pipe.txt")));
        afterFifo = PreviewText(fileDialog)->toPlainText();
        fileDialog.reject();
    });
    dialog.Execute(nullptr);
    EXPECT_EQ(listedAtFirst, QStringList({"a.txt"}));
    EXPECT_EQ(afterFile, QStringLiteral("一"));
    EXPECT_TRUE(afterFifo.isEmpty()) << afterFifo.toStdString();
}

} // namespace
