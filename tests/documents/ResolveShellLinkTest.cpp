#include "documents/ShellLink.h"
#include "tests/documents/ShortcutBuilder.h"
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

void PrintTo(const TShellOptions& options, std::ostream* out) {
    *out << "{path \"" << options.Path << "\", dir \"" << options.WorkingDirectory << "\", args \""
         << options.Arguments << "\"}";
}

namespace {

namespace fs = std::filesystem;

const std::string kHyoCp932 = "\x95\x5C";

// Writes a file, making its folders first.
void WriteInFolder(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    WriteFile(path.string(), bytes);
}

void WriteInFolder(const fs::path& path, const std::vector<unsigned char>& bytes) {
    WriteInFolder(path,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void Touch(const fs::path& path) {
    WriteInFolder(path, "text");
}

std::string WithBackslashes(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string WriteShortcut(const fs::path& path, const ShortcutParts& parts) {
    WriteInFolder(path, BuildShortcut(parts).Bytes);
    return path.string();
}

class ResolveShellLinkFixture {
  protected:
    void MakeFolder() {
        std::string pattern = (fs::temp_directory_path() / "wendrix-lnk-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        startFolder_ = fs::current_path();
    }
    void RemoveFolder() {
        std::error_code ignored;
        fs::current_path(startFolder_, ignored);
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    fs::path startFolder_;
};

struct ResolveCase {
    const char* Name;
    // Lays out files in the folder and gives the shortcut's path.
    std::function<std::string(const fs::path& folder)> Arrange;
    std::function<TShellOptions(const fs::path& folder)> Expected;
};

void PrintTo(const ResolveCase& c, std::ostream* out) {
    *out << c.Name;
}

class ResolveShellLinkFinds : public ResolveShellLinkFixture,
                              public testing::TestWithParam<ResolveCase> {
  protected:
    void SetUp() override { MakeFolder(); }
    void TearDown() override { RemoveFolder(); }
};

TEST_P(ResolveShellLinkFinds, TargetOnThisMachine) {
    const std::string shortcut = GetParam().Arrange(folder_);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ResolveShellLink(shortcut), GetParam().Expected(folder_));
}

TShellOptions Nothing(const fs::path&) {
    return {};
}

std::function<TShellOptions(const fs::path&)> PathOnly(std::string relativeToFolder) {
    return [=](const fs::path& folder) {
        return TShellOptions{.Path = (folder / relativeToFolder).string()};
    };
}

const ResolveCase kShortcuts[] = {
    {"RelativePathNextToShortcut",
     [](const fs::path& folder) {
         Touch(folder / "a.txt");
         return WriteShortcut(folder / "a.lnk",
                              {.LinkInfo = LinkInfoParts{.LocalBasePath = "C:\\texts\\a.txt"},
                               .RelativePath = Utf16Le(u".\\a.txt"),
                               .WorkingDir = Utf16Le(u"C:\\texts"),
                               .Arguments = Utf16Le(u"/view")});
     },
     [](const fs::path& folder) {
         return TShellOptions{(folder / "a.txt").string(), "C:\\texts", "/view"};
     }},
    {"RelativePathThroughCodePage932Folder",
     [](const fs::path& folder) {
         Touch(folder / "表" / "表.txt");
         return WriteShortcut(
             folder / "a.lnk",
             {.Unicode = false, .RelativePath = kHyoCp932 + "\\" + kHyoCp932 + ".txt"});
     },
     PathOnly("表/表.txt")},
    {"RelativePathUpward",
     [](const fs::path& folder) {
         Touch(folder / "texts" / "a.htm");
         return WriteShortcut(folder / "links" / "a.lnk",
                              {.RelativePath = Utf16Le(u"..\\texts\\a.htm")});
     },
     PathOnly("texts/a.htm")},
    {"ShortcutNamedWithoutFolder",
     [](const fs::path& folder) {
         Touch(folder / "a.txt");
         WriteShortcut(folder / "a.lnk", {.RelativePath = Utf16Le(u".\\a.txt")});
         fs::current_path(folder);
         return std::string("a.lnk");
     },
     [](const fs::path&) { return TShellOptions{.Path = "a.txt"}; }},
    {"AbsolutePathWhenRelativeIsMissing",
     [](const fs::path& folder) {
         Touch(folder / "elsewhere" / "b.txt");
         return WriteShortcut(
             folder / "a.lnk",
             {.LinkInfo = LinkInfoParts{.LocalBasePath = (folder / "elsewhere/b.txt").string()},
              .RelativePath = Utf16Le(u".\\b.txt"),
              .Arguments = Utf16Le(u"-n")});
     },
     [](const fs::path& folder) {
         return TShellOptions{.Path = (folder / "elsewhere/b.txt").string(), .Arguments = "-n"};
     }},
    {"AbsolutePathWrittenWithBackslashes",
     [](const fs::path& folder) {
         Touch(folder / "elsewhere" / "b.txt");
         return WriteShortcut(
             folder / "a.lnk",
             {.LinkInfo = LinkInfoParts{.LocalBasePath = WithBackslashes(folder.string() + "/"),
                                        .CommonPathSuffix = "elsewhere\\b.txt"}});
     },
     PathOnly("elsewhere/b.txt")},
    {"RelativeFolderIsNotTheTarget",
     [](const fs::path& folder) {
         fs::create_directories(folder / "sub");
         Touch(folder / "b.txt");
         return WriteShortcut(
             folder / "a.lnk",
             {.LinkInfo = LinkInfoParts{.LocalBasePath = (folder / "b.txt").string()},
              .RelativePath = Utf16Le(u".\\sub")});
     },
     PathOnly("b.txt")},
    {"NeitherPathExists",
     [](const fs::path& folder) {
         return WriteShortcut(folder / "a.lnk",
                              {.LinkInfo = LinkInfoParts{.LocalBasePath = "C:\\gone.txt"},
                               .RelativePath = Utf16Le(u".\\gone.txt"),
                               .WorkingDir = Utf16Le(u"C:\\"),
                               .Arguments = Utf16Le(u"/x")});
     },
     Nothing},
    {"DriveLetterPathIsNotLookedUpInCurrentFolder",
     [](const fs::path& folder) {
         Touch(folder / "C:" / "texts" / "a.txt");
         fs::current_path(folder);
         return WriteShortcut(folder / "a.lnk",
                              {.LinkInfo = LinkInfoParts{.LocalBasePath = "C:\\texts\\a.txt"}});
     },
     Nothing},
    {"ShortcutToItself",
     [](const fs::path& folder) {
         return WriteShortcut(folder / "self.lnk", {.RelativePath = Utf16Le(u".\\self.lnk")});
     },
     PathOnly("self.lnk")},
    {"ExtraDataAfterShortcut",
     [](const fs::path& folder) {
         Touch(folder / "a.txt");
         auto bytes = BuildShortcut({.RelativePath = Utf16Le(u"a.txt")}).Bytes;
         bytes.resize(bytes.size() + 4096, 0);
         WriteInFolder(folder / "a.lnk", bytes);
         return (folder / "a.lnk").string();
     },
     PathOnly("a.txt")},
    {"ShortcutLargerThanAMebibyte",
     [](const fs::path& folder) {
         Touch(folder / "a.txt");
         auto bytes = BuildShortcut({.RelativePath = Utf16Le(u"a.txt")}).Bytes;
         bytes.resize((1 << 20) + 1, 0);
         WriteInFolder(folder / "a.lnk", bytes);
         return (folder / "a.lnk").string();
     },
     Nothing},
    {"NotAShortcut",
     [](const fs::path& folder) {
         Touch(folder / "a.lnk");
         return (folder / "a.lnk").string();
     },
     Nothing},
    {"ShortcutIsAFolder",
     [](const fs::path& folder) {
         fs::create_directories(folder / "a.lnk");
         return (folder / "a.lnk").string();
     },
     Nothing},
    {"ShortcutMissing", [](const fs::path& folder) { return (folder / "none.lnk").string(); },
     Nothing},
    {"EmptyShortcutPath", [](const fs::path&) { return std::string(); }, Nothing},
    {"EndlessDevice", [](const fs::path&) { return std::string("/dev/zero"); }, Nothing},
};

INSTANTIATE_TEST_SUITE_P(Shortcuts, ResolveShellLinkFinds, testing::ValuesIn(kShortcuts),
                         [](const auto& info) { return std::string(info.param.Name); });

class ResolveShellLinkFifo : public ResolveShellLinkFixture, public testing::Test {
  protected:
    void SetUp() override { MakeFolder(); }
    void TearDown() override { RemoveFolder(); }
};

// A reader that opened a FIFO the ordinary way would wait for a writer; if that happens the test
// opens the writing end itself, so a failure is reported instead of hanging the run.
TEST_F(ResolveShellLinkFifo, GivesNothingWithoutWaiting) {
    const std::string fifo = (folder_ / "a.lnk").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto result = std::async(std::launch::async, [&] { return ResolveShellLink(fifo); });
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << "resolving a FIFO blocked";
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            close(writer);
        }
    }
    EXPECT_EQ(result.get(), TShellOptions{});
}

} // namespace
