#include "FileSystemLimits.h"
#include "FormFixture.h"

#include "base/RegularFile.h"
#include "documents/SaveFile.h"
#include "documents/TextFiles.h"
#include "platform/TApplication.h"
#include "platform/TRichEdit.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <tuple>

namespace {

const std::string kOldText = "old content";
const QString kWriteFailed = QStringLiteral("ストリームへの書き込みに失敗しました.");

// A result of exactly `size` bytes, in lines as a conversion leaves them.
std::string ResultOf(std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() + 101 <= size)
        text += std::string(99, 'a') + "\r\n";
    text.append(size - text.size(), 'b');
    return text;
}

class SaveTargetTest : public FormTest {
  protected:
    QStringList FilesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    }
    // Saves `result` to `path` through the Save command.
    void Save(const QString& path, const std::string& result) {
        form->RichEdit2->SetText(result);
        AnswerNextDialogWith(path);
        Run(&TForm1::SaveButtonClick);
    }
};

// How the room runs out: a small file system of its own (needs root), or the
// process's file-size limit (anyone). "Free" is the room left beside the old
// file before the save.
enum class Room { SmallFileSystem, FileSizeLimit };

using FullDiskCase = std::tuple<Room, std::size_t /*free*/, std::size_t /*result*/>;

std::string FullDiskCaseName(const FullDiskCase& c) {
    return std::string(std::get<0>(c) == Room::SmallFileSystem ? "SmallFileSystem"
                                                               : "FileSizeLimit") +
           "_Free" + std::to_string(std::get<1>(c)) + "_Result" + std::to_string(std::get<2>(c));
}

class FullDisk : public SaveTargetTest, public testing::WithParamInterface<FullDiskCase> {};

// Whatever the outcome, the user is never told a save worked when it did not,
// and a failed save leaves the old file whole and nothing else behind.
TEST_P(FullDisk, ASaveEitherWritesEveryByteOrKeepsTheOldFile) {
    const auto [room, free, size] = GetParam();
    const QString folder = TempPath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(folder));
    std::optional<SmallFileSystem> disk;
    if (room == Room::SmallFileSystem) {
        disk.emplace(PathBytes(folder), "size=64k");
        if (!disk->Mounted())
            GTEST_SKIP() << "no small file system can be mounted here (needs root); the "
                            "FileSizeLimit cases run the same table";
    }
    const QString path = folder + QStringLiteral("/old.txt");
    WriteFile(path, kOldText);
    if (room == Room::SmallFileSystem) {
        // Fills the file system up to the room the case leaves.
        const std::uint64_t available = FreeBytes(PathBytes(folder));
        ASSERT_GE(available, free);
        WriteFile(folder + QStringLiteral("/filler"), std::string(available - free, 'f'));
        ASSERT_EQ(FreeBytes(PathBytes(folder)), free);
    }
    const QStringList filesBefore = FilesIn(folder);
    const std::string result = ResultOf(size);
    {
        std::optional<FileSizeLimit> limit;
        if (room == Room::FileSizeLimit)
            limit.emplace(free);
        Save(path, result);
    }
    // tmpfs hands out whole pages.
    const std::size_t needed = room == Room::SmallFileSystem ? (size + 4095) / 4096 * 4096 : size;
    if (needed <= free) {
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(ReadFile(path), result);
        EXPECT_EQ(form->windowTitle(), path);
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, kWriteFailed);
        EXPECT_EQ(ReadFile(path), kOldText);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
        EXPECT_EQ(form->CurrentFileName(), "");
    }
    EXPECT_EQ(FilesIn(folder), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Saving, FullDisk,
    testing::Combine(testing::Values(Room::SmallFileSystem, Room::FileSizeLimit),
                     testing::Values<std::size_t>(0, 8192),
                     testing::Values<std::size_t>(1, 6000, 15000, 17000, 1000000)),
    [](const auto& info) { return FullDiskCaseName(info.param); });

struct Attributes {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    ino_t inode = 0;
};

Attributes AttributesOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_mode, info.st_uid, info.st_gid, info.st_ino};
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Kinds of target a user may save onto.
struct TargetCase {
    const char* name;
    // Makes the target in `folder` (a path as bytes) and returns its path.
    std::function<std::string(const std::string& folder)> make;
    enum class Outcome { Refused, Saved } outcome;
    // What else must hold afterwards, for the folder and the target.
    std::function<void(const std::string& folder, const std::string& target)> check;
    // Why the case cannot run here, or nothing.
    std::function<std::optional<std::string>()> unavailable = [] { return std::nullopt; };
    // The save dialog opens a folder rather than choosing it; saving onto one
    // is tried beneath the dialog.
    bool throughDialog = true;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

std::string MakeFile(const std::string& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, kOldText.data(), kOldText.size()), static_cast<ssize_t>(kOldText.size()));
    ::fchmod(fd, mode);
    ::close(fd);
    return path;
}

std::optional<std::string> NeedsRoot() {
    if (::geteuid() != 0)
        return "needs root";
    return std::nullopt;
}

std::optional<std::string> NeedsAUser() {
    if (::geteuid() == 0)
        return "root may write any file";
    return std::nullopt;
}

const TargetCase kTargetCases[] = {
    {"Folder",
     [](const std::string& folder) {
         const std::string path = folder + "/folder.txt";
         ::mkdir(path.c_str(), 0700);
         return path;
     },
     TargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISDIR(AttributesOf(target).mode));
     },
     [] { return std::optional<std::string>(); }, false},
    {"NamedPipe",
     [](const std::string& folder) {
         const std::string path = folder + "/pipe.txt";
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
     },
     TargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISFIFO(AttributesOf(target).mode));
     }},
    // Root gets a device node of its own, so that a save that wrongly
    // replaced it could not replace the system's /dev/null; a user, who
    // cannot make one, links to /dev/null, which only root could replace.
    {"CharacterDevice",
     [](const std::string& folder) {
         const std::string path = folder + "/null.txt";
         if (::geteuid() == 0)
             EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         else
             EXPECT_EQ(::symlink("/dev/null", path.c_str()), 0);
         return path;
     },
     TargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISCHR(AttributesOf(target).mode));
     }},
    {"Socket",
     [](const std::string& folder) {
         const std::string path = folder + "/socket.txt";
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
         return path;
     },
     TargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISSOCK(AttributesOf(target).mode));
     },
     [] {
         // A socket's path must fit sockaddr_un.
         return QDir::tempPath().size() > 60 ? std::optional<std::string>("temporary folder path "
                                                                          "too long for a socket")
                                             : std::nullopt;
     }},
    {"FileTheUserMayNotWrite",
     [](const std::string& folder) { return MakeFile(folder + "/read-only.txt", 0444); },
     TargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) {
         EXPECT_EQ(AttributesOf(target).mode & 07777, 0444u);
     },
     NeedsAUser},
    {"ReadOnlyFileKeepsItsMode",
     [](const std::string& folder) { return MakeFile(folder + "/read-only.txt", 0444); },
     TargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) {
         EXPECT_EQ(AttributesOf(target).mode & 07777, 0444u);
     },
     NeedsRoot},
    {"ModeKept", [](const std::string& folder) { return MakeFile(folder + "/shared.txt", 0664); },
     TargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) {
         EXPECT_EQ(AttributesOf(target).mode & 07777, 0664u);
     }},
    {"OwnerAndGroupKept",
     [](const std::string& folder) {
         const std::string path = MakeFile(folder + "/theirs.txt", 0640);
         EXPECT_EQ(::chown(path.c_str(), 4321, 4322), 0);
         // chown clears nothing here, but be sure of the mode the case expects.
         ::chmod(path.c_str(), 0640);
         return path;
     },
     TargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) {
         const Attributes after = AttributesOf(target);
         EXPECT_EQ(after.owner, 4321u);
         EXPECT_EQ(after.group, 4322u);
         EXPECT_EQ(after.mode & 07777, 0640u);
     },
     NeedsRoot},
    {"HardLinkSharesTheNewText",
     [](const std::string& folder) {
         const std::string path = MakeFile(folder + "/linked.txt", 0644);
         EXPECT_EQ(::link(path.c_str(), (folder + "/other name.txt").c_str()), 0);
         return path;
     },
     TargetCase::Outcome::Saved,
     [](const std::string& folder, const std::string& target) {
         EXPECT_EQ(AttributesOf(folder + "/other name.txt").inode, AttributesOf(target).inode);
         EXPECT_EQ(ReadRegularFile(folder + "/other name.txt", 1 << 20).bytes,
                   ReadRegularFile(target, 1 << 20).bytes);
     }},
    {"SymbolicLinkStaysALink",
     [](const std::string& folder) {
         MakeFile(folder + "/real.txt", 0644);
         const std::string path = folder + "/link.txt";
         EXPECT_EQ(::symlink("real.txt", path.c_str()), 0);
         return path;
     },
     TargetCase::Outcome::Saved,
     [](const std::string& folder, const std::string& target) {
         EXPECT_TRUE(IsLink(target));
         EXPECT_EQ(ReadRegularFile(folder + "/real.txt", 1 << 20).bytes,
                   ReadRegularFile(target, 1 << 20).bytes);
     }},
    {"WritableFileInAFolderTheUserMayNotWrite",
     [](const std::string& folder) {
         const std::string locked = folder + "/locked";
         ::mkdir(locked.c_str(), 0700);
         const std::string path = MakeFile(locked + "/kept.txt", 0644);
         ::chmod(locked.c_str(), 0500);
         return path;
     },
     TargetCase::Outcome::Saved,
     [](const std::string& folder, const std::string&) {
         ::chmod((folder + "/locked").c_str(), 0700);
         EXPECT_EQ(QDir(QFile::decodeName(QByteArray::fromStdString(folder + "/locked")))
                       .entryList(QDir::Files | QDir::Hidden),
                   QStringList{QStringLiteral("kept.txt")});
     },
     NeedsAUser},
    {"ReadOnlyFileInAFolderTheUserMayNotWrite",
     [](const std::string& folder) {
         const std::string locked = folder + "/locked";
         ::mkdir(locked.c_str(), 0700);
         const std::string path = MakeFile(locked + "/kept.txt", 0444);
         ::chmod(locked.c_str(), 0500);
         return path;
     },
     TargetCase::Outcome::Refused,
     [](const std::string& folder, const std::string&) {
         ::chmod((folder + "/locked").c_str(), 0700);
     },
     NeedsAUser},
};

class SavingOnto : public SaveTargetTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(SavingOnto, EachKindOfTarget) {
    const TargetCase& c = GetParam();
    if (const auto reason = c.unavailable())
        GTEST_SKIP() << *reason;
    const std::string folder = PathBytes(TempPath(QStringLiteral("targets")));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string target = c.make(folder);
    const QString shown = QFile::decodeName(QByteArray::fromStdString(target));
    const QStringList filesBefore = FilesIn(QFile::decodeName(QByteArray::fromStdString(folder)));
    const std::string result = "new text\r\n";
    if (c.throughDialog)
        Save(shown, result);
    else
        Run([&] { SaveTextFile(target, result); });
    if (c.outcome == TargetCase::Outcome::Saved) {
        EXPECT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
        EXPECT_EQ(ReadRegularFile(target, 1 << 20).bytes, result);
        EXPECT_EQ(form->windowTitle(), shown);
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("ファイル %1 を作成できません.").arg(shown));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
        const FileRead left = ReadRegularFile(target, 1 << 20);
        if (left.status == ReadStatus::Ok) {
            EXPECT_EQ(left.bytes, kOldText);
        }
    }
    c.check(folder, target);
    EXPECT_EQ(FilesIn(QFile::decodeName(QByteArray::fromStdString(folder))), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Saving, SavingOnto, testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder that takes no new file leaves writing where the file lies as the
// only way; as root, whom permissions do not stop, a file system with no
// inode to spare is such a folder.
TEST_F(SaveTargetTest, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    const QString folder = TempPath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const SmallFileSystem disk(PathBytes(folder), "size=64k,nr_inodes=2");
    if (!disk.Mounted())
        GTEST_SKIP() << "needs root to mount a file system; as a user, "
                        "SavingOnto.EachKindOfTarget/WritableFileInAFolderTheUserMayNotWrite "
                        "covers this";
    const QString path = folder + QStringLiteral("/kept.txt");
    WriteFile(path, kOldText);
    const std::string result = ResultOf(20000);
    Save(path, result);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile(path), result);
    EXPECT_EQ(form->windowTitle(), path);
}

// Written in place, a file on a full disk is found out before its old bytes
// are overwritten, as far as the file system can reserve room.
TEST_F(SaveTargetTest, InPlaceOnAFullDiskKeepsTheOldFile) {
    const QString folder = TempPath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const SmallFileSystem disk(PathBytes(folder), "size=64k");
    if (!disk.Mounted())
        GTEST_SKIP() << "needs root to mount a small file system";
    const QString path = folder + QStringLiteral("/kept.txt");
    WriteFile(path, kOldText);
    ASSERT_EQ(::link(PathBytes(path).c_str(), PathBytes(folder + "/second.txt").c_str()), 0);
    WriteFile(folder + QStringLiteral("/filler"), std::string(FreeBytes(PathBytes(folder)), 'f'));
    Save(path, ResultOf(10000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kWriteFailed);
    EXPECT_EQ(ReadFile(path), kOldText);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
}

// Where nothing could be reserved, a write that fails in place may have
// overwritten part of the file; the user is told so.
TEST_F(SaveTargetTest, AFailedWriteInPlaceSaysTheFileIsPartlyRewritten) {
    const QString path = TempPath(QStringLiteral("%1 linked.txt"));
    WriteFile(path, kOldText);
    ASSERT_EQ(
        ::link(PathBytes(path).c_str(), PathBytes(TempPath(QStringLiteral("second.txt"))).c_str()),
        0);
    form->RichEdit2->SetText(ResultOf(10000));
    AnswerNextDialogWith(path);
    {
        const FileSizeLimit limit(4096);
        Run(&TForm1::SaveButtonClick);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ストリームへの書き込みに失敗しました。ファイル ") +
                                 path + QStringLiteral(" は途中まで書き換えられています."));
    EXPECT_EQ(ReadFile(path).size(), 4096u);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
}

// The Save command writes the result as it is encoded, some tens of kilobytes
// at a time. A result of many such pieces, with bytes the pane holds aside,
// a line longer than a block and a UTF-8 one, reaches every kind of target
// whole: a new file, a replaced one, and one rewritten in place because it
// has another hard link.
struct PieceCase {
    const char* name;
    bool exists;
    bool linked;
    TextEncoding encoding;
};

const PieceCase kPieceCases[] = {
    {"NewFile", false, false, TextEncoding::Cp932},
    {"ReplacedFile", true, false, TextEncoding::Cp932},
    {"FileWithAnotherLink", true, true, TextEncoding::Cp932},
    {"Utf8ReplacedFile", true, false, TextEncoding::Utf8},
};

class SavingInPieces : public SaveTargetTest, public testing::WithParamInterface<PieceCase> {};

TEST_P(SavingInPieces, WritesTheWholeResult) {
    const PieceCase& c = GetParam();
    std::string result = c.encoding == TextEncoding::Utf8 ? "\xEF\xBB\xBF" : "";
    for (int i = 0; result.size() < (1u << 20); ++i) {
        result += c.encoding == TextEncoding::Utf8 ? "\xE6\x97\xA5\xFF" : "\x93\xFA\x80\xFA\x54";
        result += std::to_string(i) + "\r\n";
        if (i % 20000 == 0)
            result += std::string(3 * TRichEdit::MaxBlockLength, 'x') + "\r\n";
    }
    const QString path = TempPath(QStringLiteral("pieces.txt"));
    if (c.exists)
        WriteFile(path, kOldText);
    if (c.linked) {
        ASSERT_EQ(::link(PathBytes(path).c_str(),
                         PathBytes(TempPath(QStringLiteral("second.txt"))).c_str()),
                  0);
    }
    form->RichEdit2->SetText(result, c.encoding);
    ASSERT_TRUE(form->RichEdit2->Text() == result);
    AnswerNextDialogWith(path);
    Run(&TForm1::SaveButtonClick);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(ReadFile(path) == result) << ReadFile(path).size() << " bytes saved";
}

INSTANTIATE_TEST_SUITE_P(Saving, SavingInPieces, testing::ValuesIn(kPieceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes that come in pieces and stop with an exception (memory running out
// while the text is encoded) leave the old file as it was and nothing beside
// it, and the exception reaches the caller, which reports it.
TEST_F(SaveTargetTest, ASourceThatFailsHalfwayLeavesTheOldFile) {
    const QString folder = TempPath(QStringLiteral("halfway"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/kept.txt");
    WriteFile(path, kOldText);
    const QStringList filesBefore = FilesIn(folder);
    int pieces = 0;
    const ByteSource failing = [&pieces](const ByteWriter& write) {
        for (; pieces < 3; ++pieces)
            write(std::string(40000, 'n'));
        throw std::bad_alloc();
    };
    EXPECT_THROW(SaveFile(PathBytes(path), failing), std::bad_alloc);
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(ReadFile(path), kOldText);
    EXPECT_EQ(FilesIn(folder), filesBefore);
}

} // namespace
