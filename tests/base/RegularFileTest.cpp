#include "base/RegularFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class RegularFileTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("wendrix-regular-file-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        WriteFile(path.string(), bytes);
        return path.string();
    }

    fs::path folder_;
};

TEST_F(RegularFileTest, ReadsAFileWholeUpToItsLimit) {
    const std::string bytes = std::string("a\0b\r\n", 5) + std::string(100000, '\x82');
    const std::string path = Write("whole.txt", bytes);
    const struct {
        std::uint64_t limit;
        OverLimit overLimit;
        ReadStatus status;
        std::string read;
    } cases[] = {
        {bytes.size(), OverLimit::Refuse, ReadStatus::Ok, bytes},
        {bytes.size() + 1, OverLimit::Refuse, ReadStatus::Ok, bytes},
        {bytes.size() - 1, OverLimit::Refuse, ReadStatus::TooLarge, ""},
        {10, OverLimit::TakePrefix, ReadStatus::Ok, bytes.substr(0, 10)},
        {bytes.size() + 5, OverLimit::TakePrefix, ReadStatus::Ok, bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const FileRead file = ReadRegularFile(path, c.limit, c.overLimit);
        EXPECT_EQ(file.status, c.status);
        EXPECT_EQ(file.bytes, c.read);
        if (c.status == ReadStatus::TooLarge) {
            EXPECT_EQ(file.size, bytes.size());
        }
    }
}

TEST_F(RegularFileTest, EmptyFileIsRead) {
    const FileRead file = ReadRegularFile(Write("empty.txt", ""), 100);
    EXPECT_EQ(file.status, ReadStatus::Ok);
    EXPECT_TRUE(file.bytes.empty());
}

TEST_F(RegularFileTest, RefusesWhatIsNotAPlainFileAtOnce) {
    const std::string fifo = (folder_ / "pipe.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = (folder_ / "loop.txt").string();
    fs::create_symlink(loop, loop);
    const struct {
        const char* name;
        std::string path;
        ReadStatus status;
        int error; // what opening it says, 0 where it opens
        bool folder;
    } cases[] = {
        {"missing", (folder_ / "missing.txt").string(), ReadStatus::NotOpened, ENOENT, false},
        {"folder", folder_.string(), ReadStatus::NotRegularFile, 0, true},
        {"named pipe without a writer", fifo, ReadStatus::NotRegularFile, 0, false},
        {"character device", "/dev/null", ReadStatus::NotRegularFile, 0, false},
        {"link loop", loop, ReadStatus::NotOpened, ELOOP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadRegularFile(c.path, 1000).status, c.status);
        errno = 0;
        const OpenedFile opened = OpenRegularFile(c.path);
        EXPECT_EQ(opened.status, c.status);
        EXPECT_EQ(opened.error, c.error);
        EXPECT_EQ(opened.folder, c.folder);
        EXPECT_EQ(opened.file.Get(), -1);
    }
}

TEST_F(RegularFileTest, OpenedFileGivesItsSizeAndReadsToItsEnd) {
    const OpenedFile opened = OpenRegularFile(Write("text.txt", "abcdef"));
    ASSERT_EQ(opened.status, ReadStatus::Ok);
    EXPECT_EQ(opened.size, 6u);
    // Room for less than the file, then for more: the second read stops at
    // the end, short of the room.
    char room[10];
    std::size_t filled = 0;
    ASSERT_TRUE(ReadUpTo(opened.file.Get(), room, 4, filled));
    EXPECT_EQ(std::string(room, filled), "abcd");
    ASSERT_TRUE(ReadUpTo(opened.file.Get(), room, sizeof room, filled));
    EXPECT_EQ(std::string(room, filled), "abcdef");
}

TEST_F(RegularFileTest, UnreadableFileIsNotOpened) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files whatever their mode";
    const std::string path = Write("secret.txt", "x");
    fs::permissions(path, fs::perms::none);
    EXPECT_EQ(ReadRegularFile(path, 100).status, ReadStatus::NotOpened);
}

TEST_F(RegularFileTest, NameWithBytesThatAreNotUtf8) {
    const std::string path = Write("\x95\x5c.txt", "text");
    const FileRead file = ReadRegularFile(path, 100);
    EXPECT_EQ(file.status, ReadStatus::Ok);
    EXPECT_EQ(file.bytes, "text");
}

} // namespace
