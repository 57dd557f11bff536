#include "FileSystemLimits.h"
#include "FormFixture.h"

#include "base/RegularFile.h"
#include "documents/SaveFile.h"
#include "documents/TextFiles.h"
#include "platform/TApplication.h"
#include "platform/TRichEdit.h"
#include "tests/support/SaveTargets.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>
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

class SavingOnto : public SaveTargetTest, public testing::WithParamInterface<SaveTargetCase> {};

TEST_P(SavingOnto, EachKindOfTarget) {
    const SaveTargetCase& c = GetParam();
    if (const auto reason = c.unavailable(Writer::Window))
        GTEST_SKIP() << *reason;
    const std::string folder = PathBytes(TempPath(QStringLiteral("targets")));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const MadeTarget made = c.make(folder);
    const std::string& target = made.path;
    const QString shown = QFile::decodeName(QByteArray::fromStdString(target));
    const std::vector<std::string> entriesAfter = EntriesAfterWriting(c, folder, target);
    const std::string result = "new text\r\n";
    struct stat info {};
    // The save dialog opens a folder rather than choosing it; saving onto
    // one is tried beneath the dialog.
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        Run([&] { SaveTextFile(target, result); });
    else
        Save(shown, result);
    if (c.outcome == SaveTargetCase::Outcome::Saved) {
        EXPECT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
        if (c.readBack) {
            EXPECT_EQ(ReadTarget(made), result);
        }
        EXPECT_EQ(form->windowTitle(), shown);
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("ファイル %1 を作成できません.").arg(shown));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
        const FileRead left = ReadRegularFile(target, 1 << 20);
        if (left.status == ReadStatus::Ok) {
            EXPECT_EQ(left.bytes, kOldTargetText);
        }
    }
    c.check(folder, target);
    EXPECT_EQ(FolderEntries(folder), entriesAfter);
}

INSTANTIATE_TEST_SUITE_P(Saving, SavingOnto, testing::ValuesIn(SaveTargetCases()),
                         SaveTargetCaseName);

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

// A file with other hard links gets the new text only once all of it is
// written: a write that fails leaves it, under every name, as it was.
TEST_F(SaveTargetTest, AFailedWriteKeepsAFileWithOtherLinksWhole) {
    const QString path = TempPath(QStringLiteral("%1 linked.txt"));
    const QString second = TempPath(QStringLiteral("second.txt"));
    WriteFile(path, kOldText);
    ASSERT_EQ(::link(PathBytes(path).c_str(), PathBytes(second).c_str()), 0);
    const QStringList filesBefore = FilesIn(temp.path());
    form->RichEdit2->SetText(ResultOf(10000));
    AnswerNextDialogWith(path);
    {
        const FileSizeLimit limit(4096);
        Run(&TForm1::SaveButtonClick);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kWriteFailed);
    EXPECT_EQ(ReadFile(path), kOldText);
    EXPECT_EQ(ReadFile(second), kOldText);
    EXPECT_EQ(FilesIn(temp.path()), filesBefore);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Wendrix"));
}

// Where the file must be written where it lies and a write fails after some
// of it is overwritten, the user is told that the file is partly rewritten.
// A folder with no inode to spare takes no new file; the room is reserved
// there, so the writer handed in fails after 4,096 bytes as a failing disk
// would.
TEST_F(SaveTargetTest, AFailedWriteInPlaceSaysTheFileIsPartlyRewritten) {
    const QString folder = TempPath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const SmallFileSystem disk(PathBytes(folder), "size=64k,nr_inodes=2");
    if (!disk.Mounted())
        GTEST_SKIP() << "needs root to mount a file system";
    const QString path = folder + QStringLiteral("/kept.txt");
    WriteFile(path, kOldText);
    std::size_t allowed = 4096;
    const auto failingAfter = [&allowed](int fd, std::string_view bytes) {
        const std::size_t written = WriteAll(fd, bytes.substr(0, std::min(allowed, bytes.size())));
        allowed -= written;
        if (written < bytes.size())
            errno = EIO;
        return written;
    };
    const std::string result = ResultOf(10000);
    Run([&] {
        SaveTextFile(
            PathBytes(path), [&result](const ByteWriter& write) { write(result); }, failingAfter);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("ストリームへの書き込みに失敗しました。ファイル ") +
                                 path + QStringLiteral(" は途中まで書き換えられています."));
    EXPECT_EQ(ReadFile(path), result.substr(0, 4096));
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
