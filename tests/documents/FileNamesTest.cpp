#include "documents/FileNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PathCase {
    const char* name;
    std::string path;
    PathStyle style;
    std::string extension;
    std::string folder;
    bool isText;
};

// 表 is 0x95 0x5C in code page 932: its second byte is the backslash byte.
const std::string kHyou = "\x95\x5c";
// ソ is 0x83 0x5C, the other well-known case.
const std::string kSo = "\x83\x5c";

const PathCase kPathCases[] = {
    {"PosixPlain", "/home/u/a.txt", PathStyle::Posix, ".txt", "/home/u/", true},
    {"PosixUpperTxt", "/t/A.TXT", PathStyle::Posix, ".TXT", "/t/", true},
    {"PosixHtm", "/t/a.htm", PathStyle::Posix, ".htm", "/t/", true},
    {"PosixHtml", "/t/a.html", PathStyle::Posix, ".html", "/t/", true},
    {"PosixMixedCaseTxt", "/t/a.Txt", PathStyle::Posix, ".Txt", "/t/", true},
    {"PosixUpperHtm", "/t/a.HTM", PathStyle::Posix, ".HTM", "/t/", true},
    {"PosixUpperHtml", "/t/a.HTML", PathStyle::Posix, ".HTML", "/t/", true},
    {"PosixMarkdownIsNoText", "/t/notes.md", PathStyle::Posix, ".md", "/t/", false},
    {"PosixLongerExtension", "/t/a.txts", PathStyle::Posix, ".txts", "/t/", false},
    {"PosixLastDotCounts", "/t/a.txt.doc", PathStyle::Posix, ".doc", "/t/", false},
    {"PosixDotInFolderOnly", "/t/x.txt/readme", PathStyle::Posix, "", "/t/x.txt/", false},
    {"PosixNoFolder", "a.txt", PathStyle::Posix, ".txt", "", true},
    {"PosixEmpty", "", PathStyle::Posix, "", "", false},
    {"PosixTrailingDot", "/t/a.", PathStyle::Posix, ".", "/t/", false},
    {"PosixBackslashIsAName", "/t/a\\b.txt", PathStyle::Posix, ".txt", "/t/", true},
    {"PosixShortcut", "/t/to a.lnk", PathStyle::Posix, ".lnk", "/t/", false},
    {"PosixJapanese", "/t/青空/作品.txt", PathStyle::Posix, ".txt", "/t/青空/", true},
    {"WindowsPlain", "c:\\texts\\a.txt", PathStyle::Windows, ".txt", "c:\\texts\\", true},
    {"WindowsDriveOnly", "c:a.htm", PathStyle::Windows, ".htm", "c:", true},
    {"WindowsDotInFolderOnly", "c:\\x.txt\\readme", PathStyle::Windows, "", "c:\\x.txt\\", false},
    {"WindowsTrailByteIsNoSeparator", "c:\\" + kHyou + ".txt", PathStyle::Windows, ".txt", "c:\\",
     true},
    {"WindowsTrailByteThenDot", "c:\\d\\" + kHyou + "a.b" + kSo + "\\n", PathStyle::Windows, "",
     "c:\\d\\" + kHyou + "a.b" + kSo + "\\", false},
    {"WindowsFolderEndingInTrailByte", "c:\\" + kSo + "\\x.html", PathStyle::Windows, ".html",
     "c:\\" + kSo + "\\", true},
    {"WindowsSlashIsNoSeparator", "c:\\a/b.txt", PathStyle::Windows, ".txt", "c:\\", true},
    // A lead byte at the very end has no trail byte to take.
    {"WindowsLoneLeadAtEnd", "c:\\a.txt\x95", PathStyle::Windows, ".txt\x95", "c:\\", false},
    {"WindowsUnc", "\\\\server\\share\\a.TXT", PathStyle::Windows, ".TXT", "\\\\server\\share\\",
     true},
};

class FileNamesTest : public testing::TestWithParam<PathCase> {};

TEST_P(FileNamesTest, Parts) {
    const PathCase& c = GetParam();
    EXPECT_EQ(ExtractFileExt(c.path, c.style), c.extension);
    EXPECT_EQ(ExtractFilePath(c.path, c.style), c.folder);
    EXPECT_EQ(IsTextExtension(c.path, c.style), c.isText);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileNamesTest, testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
