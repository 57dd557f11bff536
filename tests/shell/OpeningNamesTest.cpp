#include "FormFixture.h"

#include "platform/TApplication.h"
#include "platform/TRichEdit.h"
#include "platform/TextDialogs.h"
#include "tests/documents/ShortcutBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>

namespace {

const std::string kSampleText = "\x8a\xbf\x8e\x9a\r\nline two\r\n"; // 漢字 / line two

// "file://" followed by the path's bytes, percent-encoded as a file manager
// writes them.
std::string FileUri(const std::string& path, const std::string& host = {}) {
    return "file://" + host + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

// Drags the files onto the source pane and drops them there, the way a file
// manager does: as a text/uri-list of percent-encoded file URIs.
void DropUris(TForm1& form, const std::vector<std::string>& uris) {
    QByteArray list;
    for (const std::string& uri : uris)
        list += QByteArray::fromStdString(uri) + "\r\n";
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), list);
    QWidget* receiver = form.RichEdit1->viewport();
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &drop);
}

class OpeningNamesTest : public FormTest {
  protected:
    // The temporary folder as bytes, to which names that are not UTF-8 are
    // joined.
    std::string Folder() const { return PathBytes(temp.path()); }
};

struct NameCase {
    const char* name;
    std::string fileName; // bytes
    QString shown;        // how the caption and messages show it
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

const NameCase kNameCases[] = {
    // Names unpacked from a Windows archive keep their code page 932 bytes.
    {"Cp932", "\x95\x5C.txt", QStringLiteral("表.txt")},
    {"Cp932Kanji", "\x93\xFA\x96\x7B\x8C\xEA.html", QStringLiteral("日本語.html")},
    {"NeitherUtf8NorCp932", "a\xFF\xFE.txt", QStringLiteral("a\\xFF\\xFE.txt")},
    {"Utf8", "青空 文庫.txt", QStringLiteral("青空 文庫.txt")},
};

class NamesThatAreNotUtf8 : public OpeningNamesTest,
                            public testing::WithParamInterface<NameCase> {};

TEST_P(NamesThatAreNotUtf8, OpenAsTheStartupArgument) {
    const NameCase& c = GetParam();
    const std::string path = Folder() + "/" + c.fileName;
    WriteFile(path, kSampleText);
    TForm1 window;
    Run([&] { window.OpenStartupArgument(path); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window.RichEdit1->Text(), kSampleText);
    EXPECT_EQ(window.CurrentFileName(), path);
    EXPECT_EQ(window.windowTitle(), temp.path() + u'/' + c.shown);
}

TEST_P(NamesThatAreNotUtf8, OpenWhenDroppedOnTheWindow) {
    const NameCase& c = GetParam();
    const std::string path = Folder() + "/" + c.fileName;
    WriteFile(path, kSampleText);
    DropUris(*form, {FileUri(path)});
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->RichEdit1->Text(), kSampleText);
    EXPECT_EQ(form->CurrentFileName(), path);
    EXPECT_EQ(form->windowTitle(), temp.path() + u'/' + c.shown);
}

TEST_P(NamesThatAreNotUtf8, AreShownReadablyWhenTheyCannotBeOpened) {
    const NameCase& c = GetParam();
    DropUris(*form, {FileUri(Folder() + "/" + c.fileName)});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("ファイル %1 は開けません.").arg(temp.path() + u'/' + c.shown));
}

INSTANTIATE_TEST_SUITE_P(Names, NamesThatAreNotUtf8, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct UriCase {
    const char* name;
    // The argument, given the temporary folder as bytes.
    std::function<std::string(const std::string& folder)> argument;
    // The file the argument names, relative to the folder; it is made with
    // the sample text. Empty: no file is made.
    std::string file;
    enum class Outcome { Loaded, Ignored, OpenError } outcome;
};

void PrintTo(const UriCase& c, std::ostream* os) {
    *os << c.name;
}

const UriCase kUriCases[] = {
    {"FileUri", [](const std::string& f) { return FileUri(f + "/my texts/青空 文庫.txt"); },
     "my texts/青空 文庫.txt", UriCase::Outcome::Loaded},
    {"Localhost",
     [](const std::string& f) { return FileUri(f + "/my texts/青空.txt", "localhost"); },
     "my texts/青空.txt", UriCase::Outcome::Loaded},
    {"Cp932Name", [](const std::string& f) { return FileUri(f + "/\x95\x5C.TXT"); }, "\x95\x5C.TXT",
     UriCase::Outcome::Loaded},
    {"ShortcutFollowed", [](const std::string& f) { return FileUri(f + "/to target.lnk"); },
     "to target.lnk", UriCase::Outcome::Loaded},
    {"AnyNameOnThePath", [](const std::string& f) { return FileUri(f + "/a.doc"); }, "a.doc",
     UriCase::Outcome::Loaded},
    // The extension rule looks at the decoded path.
    {"EncodedDot", [](const std::string& f) { return FileUri(f) + "/encoded%2Etxt"; },
     "encoded.txt", UriCase::Outcome::Loaded},
    {"MissingFile", [](const std::string& f) { return FileUri(f + "/gone.txt"); }, "",
     UriCase::Outcome::OpenError},
    {"Http", [](const std::string&) { return std::string("http://127.0.0.1:9/a.txt"); }, "",
     UriCase::Outcome::OpenError},
    {"Ftp", [](const std::string&) { return std::string("ftp://example.com/a.txt"); }, "",
     UriCase::Outcome::OpenError},
    {"Smb", [](const std::string&) { return std::string("smb://server/share/a.txt"); }, "",
     UriCase::Outcome::OpenError},
    {"WebAddressWithoutTextExtension",
     [](const std::string&) { return std::string("https://example.com/"); }, "",
     UriCase::Outcome::OpenError},
    {"FileOnAnotherHost", [](const std::string& f) { return FileUri(f + "/a.txt", "server"); },
     "a.txt", UriCase::Outcome::OpenError},
    {"MalformedEscape", [](const std::string& f) { return "file://" + f + "/%zz.txt"; }, "",
     UriCase::Outcome::OpenError},
};

class StartupUri : public OpeningNamesTest, public testing::WithParamInterface<UriCase> {};

TEST_P(StartupUri, OpensOnlyALocalFile) {
    const UriCase& c = GetParam();
    QDir().mkpath(TempPath(QStringLiteral("my texts")));
    WriteFile(TempPath(QStringLiteral("target.txt")), kSampleText);
    if (!c.file.empty()) {
        std::string bytes = kSampleText;
        if (c.file.ends_with(".lnk")) {
            const auto link = BuildShortcut({.RelativePath = Utf16Le(u"target.txt")}).Bytes;
            bytes.assign(link.begin(), link.end());
        }
        WriteFile(Folder() + "/" + c.file, bytes);
    }
    const std::string argument = c.argument(Folder());
    TForm1 window;
    Run([&] { window.OpenStartupArgument(argument); });
    EXPECT_FALSE(window.StartupOpenPending());
    switch (c.outcome) {
    case UriCase::Outcome::Loaded:
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(window.RichEdit1->Text(), kSampleText);
        EXPECT_NE(window.windowTitle(), QStringLiteral("Wendrix"));
        EXPECT_FALSE(window.windowTitle().contains(u'%')) << window.windowTitle().toStdString();
        break;
    case UriCase::Outcome::Ignored:
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(window.RichEdit1->Text(), "");
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Wendrix"));
        break;
    case UriCase::Outcome::OpenError:
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("ファイル ")));
        EXPECT_TRUE(boxes[0].text.endsWith(QStringLiteral(" は開けません.")));
        EXPECT_EQ(window.RichEdit1->Text(), "");
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Wendrix"));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Arguments, StartupUri, testing::ValuesIn(kUriCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpeningNamesTest, AUriIsShownInTheOpenErrorAsGiven) {
    const std::string argument = "http://example.com/%E9%9D%92 a.txt";
    TForm1 window;
    Run([&] { window.OpenStartupArgument(argument); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("ファイル http://example.com/%E9%9D%92 a.txt は開けません."));
}

// A path argument works as it always did, also a relative one that looks
// like a URI, as long as the file is there.
TEST_F(OpeningNamesTest, AFileWhoseNameLooksLikeAUriIsAPath) {
    ASSERT_EQ(::mkdir((Folder() + "/http:").c_str(), 0700), 0);
    const char* names[] = {"file:notes.txt", "notes:draft.txt", "http://a.txt"};
    for (const char* name : names)
        WriteFile(Folder() + "/" + name, kSampleText);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TForm1 window;
        Run([&] { window.OpenStartupArgument(name); });
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(window.RichEdit1->Text(), kSampleText);
        EXPECT_EQ(window.CurrentFileName(), name);
    }
    QDir::setCurrent(before);
}

TEST_F(OpeningNamesTest, ALocalFileUriIsShownDecoded) {
    const std::string path = Folder() + "/my %41 texts.txt";
    WriteFile(path, kSampleText);
    TForm1 window;
    Run([&] { window.OpenStartupArgument(FileUri(path)); });
    EXPECT_EQ(window.CurrentFileName(), path);
    EXPECT_EQ(window.windowTitle(), temp.path() + QStringLiteral("/my %41 texts.txt"));
}

// A shortcut picked in the Open dialog opens its target, as a dropped one
// does; one that leads nowhere cannot be opened.
TEST_F(OpeningNamesTest, AShortcutPickedInTheOpenDialogOpensItsTarget) {
    const QString target = TempPath(QStringLiteral("target.doc"));
    WriteFile(target, kSampleText);
    const auto shortcut = [](std::u16string relative) {
        const auto bytes = BuildShortcut({.RelativePath = Utf16Le(relative)}).Bytes;
        return std::string(bytes.begin(), bytes.end());
    };
    WriteFile(TempPath(QStringLiteral("pick.lnk")), shortcut(u"target.doc"));
    WriteFile(TempPath(QStringLiteral("chain.lnk")), shortcut(u"pick.lnk"));
    WriteFile(TempPath(QStringLiteral("missing.lnk")), shortcut(u"missing.txt"));
    WriteFile(TempPath(QStringLiteral("garbage.lnk")), "not a shortcut");

    AnswerNextDialogWith(TempPath(QStringLiteral("pick.lnk")));
    Run(&TForm1::OpenButtonClick);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->RichEdit1->Text(), kSampleText);
    EXPECT_EQ(form->windowTitle(), target);
    EXPECT_EQ(form->CurrentFileName(), PathBytes(target));

    for (const char* name : {"chain.lnk", "missing.lnk", "garbage.lnk"}) {
        SCOPED_TRACE(name);
        boxes.clear();
        const QString picked = TempPath(QString::fromLatin1(name));
        AnswerNextDialogWith(picked);
        Run(&TForm1::OpenButtonClick);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("ファイル %1 は開けません.").arg(picked));
        EXPECT_EQ(form->windowTitle(), target);
        EXPECT_EQ(form->RichEdit1->Text(), kSampleText);
        EXPECT_TRUE(form->RichEdit1->updatesEnabled());
    }
}

// Every message that shows a path shows it as it is, placeholders and all.
TEST_F(OpeningNamesTest, MessagesShowPathsWithPlaceholdersAsTheyAre) {
    QDir().mkpath(TempPath(QStringLiteral("%2 folder")));
    const QString missing = TempPath(QStringLiteral("%2 folder/%1 %3.txt"));
    Run([&] { form->DropDst1FileDrop({PathBytes(missing)}, {}); });

    // A file too large for a pane is refused by its size; a sparse one
    // takes no room on the disk.
    const QString large = TempPath(QStringLiteral("%1 large %3.txt"));
    WriteFile(large, "");
    ASSERT_EQ(::truncate(PathBytes(large).c_str(), 1'000'000'002), 0);
    Run([&] { form->DropDst1FileDrop({PathBytes(large)}, {}); });

    const QString uncreatable = TempPath(QStringLiteral("%1%2/out %3.txt"));
    AnswerNextDialogWith(uncreatable);
    Run(&TForm1::SaveButtonClick);

    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("ファイル ") + missing + QStringLiteral(" は開けません."));
    EXPECT_EQ(boxes[1].text, QStringLiteral("ファイル ") + large +
                                 QStringLiteral(" は大きすぎて開けません（1,000,000,002 "
                                                "バイト）。開けるのは 500,000,000 "
                                                "文字までのテキストです."));
    EXPECT_EQ(boxes[2].text,
              QStringLiteral("ファイル ") + uncreatable + QStringLiteral(" を作成できません."));
}

// Stops the test program with a message if the window has not come back
// within a minute: a read that waits for data would otherwise hang the test
// until the test runner kills it.
class HangWatch {
  public:
    explicit HangWatch(const char* what)
        : thread_([this, what] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; })) {
                  std::fprintf(stderr, "%s did not return: the window hangs\n", what);
                  std::_Exit(1);
              }
          }) {}
    ~HangWatch() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// The kernel's trace pipe is a regular file to stat() but its read waits for
// trace data, as /proc/kmsg waits for kernel messages; with tracing off none
// comes. Reading /proc/kmsg itself would take messages from the system log.
class BlockingReadTest : public OpeningNamesTest {
  protected:
    void SetUp() override {
        OpeningNamesTest::SetUp();
        const std::string point = Folder() + "/tracefs";
        ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
        if (::geteuid() != 0 || ::mount("nodev", point.c_str(), "tracefs", 0, nullptr) != 0)
            GTEST_SKIP() << "needs root and tracefs for a regular file whose read waits";
        mountPoint_ = point;
        pipe_ = point + "/trace_pipe";
        struct stat info {};
        ASSERT_EQ(::stat(pipe_.c_str(), &info), 0);
        ASSERT_TRUE(S_ISREG(info.st_mode));
    }
    void TearDown() override {
        if (!mountPoint_.empty())
            ::umount2(mountPoint_.c_str(), MNT_DETACH);
        OpeningNamesTest::TearDown();
    }
    // A link with the given name to the trace pipe.
    std::string LinkNamed(const char* name) {
        const std::string link = Folder() + "/" + name;
        EXPECT_EQ(::symlink(pipe_.c_str(), link.c_str()), 0);
        return link;
    }

    std::string mountPoint_;
    std::string pipe_;
};

TEST_F(BlockingReadTest, AFileWhoseReadWouldWaitIsTheOpenError) {
    const std::string text = LinkNamed("kmsg.txt");
    const QString shown = QString::fromStdString(text);
    const auto openError = [](const std::string& path) {
        return QStringLiteral("ファイル %1 は開けません.").arg(QString::fromStdString(path));
    };
    {
        const HangWatch watch("dropping a file whose read waits");
        Run([&] { form->DropDst1FileDrop({text}, {}); });
    }
    {
        const HangWatch watch("opening a file whose read waits at start-up");
        TForm1 window;
        Run([&] { window.OpenStartupArgument(text); });
    }
    {
        const HangWatch watch("opening a file whose read waits in the Open dialog");
        AnswerNextDialogWith(shown);
        Run(&TForm1::OpenButtonClick);
    }
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, openError(text));
    EXPECT_EQ(boxes[1].text, openError(text));
    // The Open dialog hands back what a symbolic link points to.
    EXPECT_EQ(boxes[2].text, openError(pipe_));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));

    // A shortcut whose read would wait leads nowhere, silently.
    boxes.clear();
    const std::string shortcut = LinkNamed("kmsg.lnk");
    {
        const HangWatch watch("dropping a shortcut whose read waits");
        Run([&] { form->DropDst1FileDrop({shortcut}, {}); });
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->RichEdit1->Text(), "");
}

} // namespace
