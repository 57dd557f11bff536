#include "StripProgram.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// 漢字《かんじ》 and 漢字, in code page 932 and in UTF-8.
const std::string kSjisReading = "\x8a\xbf\x8e\x9a\x81\x73\x82\xa9\x82\xf1\x82\xb6\x81\x74";
const std::string kSjisKanji = "\x8a\xbf\x8e\x9a";
const std::string kUtf8Reading = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x80\x8A\xE3\x81\x8B\xE3\x82\x93"
                                 "\xE3\x81\x98\xE3\x80\x8B";
const std::string kUtf8Kanji = "\xE6\xBC\xA2\xE5\xAD\x97";
const std::string kSjisOpen = "\x81\x73"; // 《
const std::string kUtf8Open = "\xE3\x80\x8A";
const std::string kEmoji = "\xF0\x9F\x98\x80";
const std::string kUnclosedText = "タグが閉じられていません / ソースに問題があります";

TEST_P(StreamTest, GivesTheOutputErrorsAndStatus) {
    const StreamCase& c = GetParam();
    ProgramSettings settings;
    settings.input = c.input;
    const ProgramRun run = RunStrip(c.arguments, settings);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
}

const StreamCase kStreamCases[] = {
    {"RubyFromStandardInput", {"--ruby"}, kSjisReading + "\n", kSjisKanji + "\r\n", 0, ""},
    {"DashIsStandardInput", {"--ruby", "-"}, kSjisReading, kSjisKanji + "\r\n", 0, ""},
    {"HtmlTags", {"--html"}, "<p>a</p>\nb<br>", "a\r\nb\r\n", 0, ""},
    {"LineBreaksNormalised",
     {"--ruby"},
     std::string("a\rb\n\rc\0d", 9),
     "a\r\nb\r\n\r\ncd\r\n",
     0,
     ""},
    {"EmptyInput", {"--html"}, "", "", 0, ""},
    // --lf: every line ends with LF alone, whatever ended it in the input.
    {"LineFeedsWithLf",
     {"--ruby", "--lf"},
     std::string("a\rb\n\rc\0d\r\n", 11) + kSjisReading,
     "a\nb\n\ncd\n" + kSjisKanji + "\n",
     0,
     ""},
    {"LineFeedsWithLfForHtml", {"--html", "--lf"}, "<p>a</p>\r\nb<br\r\n>c", "a\nbc\n", 0, ""},
    {"LineFeedsWithLfForAozora",
     {"--aozora", "--lf"},
     kUtf8Reading + "\r\n\r\n" + kUtf8Reading,
     kUtf8Kanji + "\n\n" + kUtf8Kanji + "\n",
     0,
     ""},
    {"Utf8Reading", {"--ruby"}, kUtf8Reading + "\r\n", kUtf8Kanji + "\r\n", 0, ""},
    {"UnclosedReadingWarns",
     {"--ruby"},
     "a\r\nb" + kSjisOpen + "c",
     "a\r\nb" + kSjisOpen + "c\r\n",
     0,
     "-:2:2: warning: " + kUnclosedText + "\n"},
    {"UnclosedTagWarns",
     {"--html"},
     "x<i>y</i>\nz<b",
     "xy\r\nz<b\r\n",
     0,
     "-:2:2: warning: " + kUnclosedText + "\n"},
    {"StrictMakesAWarningFail",
     {"--ruby", "--strict"},
     "b" + kUtf8Open,
     "b" + kUtf8Open + "\r\n",
     1,
     "-:1:2: warning: " + kUnclosedText + "\n"},
    {"QuietSilencesWarnings", {"--ruby", "-q"}, "b" + kSjisOpen, "b" + kSjisOpen + "\r\n", 0, ""},
    {"QuietAndStrictStillFail",
     {"--ruby", "-q", "--strict"},
     "b" + kSjisOpen,
     "b" + kSjisOpen + "\r\n",
     1,
     ""},
    {"StrictWithoutWarningsPasses", {"--html", "--strict"}, "<a>b", "b\r\n", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Streams, StreamTest, testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

const StreamCase kEncodingCases[] = {
    {"Cp932ToUtf8",
     {"--ruby", "--output-encoding", "utf-8"},
     kSjisReading,
     kUtf8Kanji + "\r\n",
     0,
     ""},
    {"Utf8ToCp932",
     {"--ruby", "--output-encoding", "cp932"},
     kUtf8Reading,
     kSjisKanji + "\r\n",
     0,
     ""},
    {"SameEncodingAskedChangesNothing",
     {"--ruby", "--output-encoding", "cp932"},
     kSjisReading,
     kSjisKanji + "\r\n",
     0,
     ""},
    {"ByteOrderMarkLeftOutOfCodePage932",
     {"--html", "--output-encoding", "cp932"},
     "\xEF\xBB\xBF<p>" + kUtf8Kanji,
     kSjisKanji + "\r\n",
     0,
     ""},
    {"EmojiCannotGoToCp932",
     {"--ruby", "--output-encoding", "cp932"},
     "ab\r\n" + kUtf8Kanji + kEmoji + "x\r\n",
     "",
     1,
     "-:2:3: error: U+1F600 cannot be written in code page 932 (--replace puts \"?\" in its "
     "place)\n"},
    {"EmojiReplaced",
     {"--ruby", "--output-encoding", "cp932", "--replace"},
     "ab\r\n" + kUtf8Kanji + kEmoji + "x" + kEmoji,
     "ab\r\n" + kSjisKanji + "?x?\r\n",
     0,
     "-:2:3: warning: 2 characters that code page 932 cannot hold replaced by \"?\", the first "
     "here\n"},
    {"Cp932ByteWithoutCharacterToUtf8",
     {"--html", "--output-encoding", "utf-8"},
     "a\x80"
     "b",
     "",
     1,
     "-:1:2: error: byte 0x80 is no character of code page 932 and cannot be written in UTF-8 "
     "(--replace puts U+FFFD in its place)\n"},
    {"Cp932ByteReplaced",
     {"--html", "--output-encoding", "utf-8", "--replace"},
     "<i>a\x80"
     "b",
     "a\xEF\xBF\xBD"
     "b\r\n",
     0,
     "-:1:5: warning: 1 character that UTF-8 cannot hold replaced by U+FFFD, the first here\n"},
    {"BrokenUtf8ToCp932",
     {"--ruby", "--encoding", "utf-8", "--output-encoding", "cp932"},
     kSjisReading,
     "",
     1,
     "-:1:1: error: byte 0x8A is no character of UTF-8 and cannot be written in code page 932 "
     "(--replace puts \"?\" in its place)\n"},
    // The UTF-8 marks are not code page 932 marks, and the other way round.
    // Encoding names in any letter case and under their usual other names.
    {"EncodingNamedUtf8",
     {"--ruby", "--encoding", "UTF8"},
     kUtf8Reading,
     kUtf8Kanji + "\r\n",
     0,
     ""},
    {"EncodingNamedShiftJis",
     {"--ruby", "--encoding", "Shift_JIS", "--output-encoding", "UTF-8"},
     kSjisReading,
     kUtf8Kanji + "\r\n",
     0,
     ""},
    {"EncodingNamedSjis",
     {"--ruby", "--encoding", "sjis", "--output-encoding", "utf8"},
     kSjisReading,
     kUtf8Kanji + "\r\n",
     0,
     ""},
    {"EncodingNamedWindows31J",
     {"--ruby", "--encoding", "utf-8", "--output-encoding", "Windows-31J"},
     kUtf8Reading,
     kSjisKanji + "\r\n",
     0,
     ""},
    {"EncodingNamedCp932InCapitals",
     {"--ruby", "--encoding", "CP932", "--output-encoding", "utf-8"},
     kSjisReading,
     kUtf8Kanji + "\r\n",
     0,
     ""},
    // UTF-16 is neither encoding: refused by name rather than read as bytes.
    {"Utf16LittleEndianRefused",
     {"--ruby"},
     std::string("\xFF\xFE"
                 "a\0\n\0",
                 6),
     "",
     1,
     "-: error: UTF-16 is not supported; convert it with iconv\n"},
    {"Utf16BigEndianRefused",
     {"--html", "--encoding", "cp932"},
     std::string("\xFE\xFF\0<\0a", 6),
     "",
     1,
     "-: error: UTF-16 is not supported; convert it with iconv\n"},
    {"Utf16RefusedForAozora",
     {"--aozora", "--encoding", "utf-8"},
     std::string("\xFF\xFE\x0A\x30", 4),
     "",
     1,
     "-: error: UTF-16 is not supported; convert it with iconv\n"},
    {"OutputDashIsStandardOutput", {"--ruby", "-o", "-"}, kSjisReading, kSjisKanji + "\r\n", 0, ""},
    {"ForcedCp932LeavesUtf8Marks",
     {"--ruby", "--encoding", "cp932"},
     kUtf8Reading,
     kUtf8Reading + "\r\n",
     0,
     ""},
    {"ForcedUtf8LeavesCp932Marks",
     {"--ruby", "--encoding", "utf-8"},
     kSjisReading,
     kSjisReading + "\r\n",
     0,
     ""},
    {"AutoTakesAsciiAsCp932",
     {"--ruby", "--output-encoding", "utf-8"},
     "plain",
     "plain\r\n",
     0,
     ""},
    // Bytes that are not valid code page 932 pass through when the encoding stays.
    {"InvalidBytesKeptInTheirOwnEncoding",
     {"--html"},
     "\x81\r\n\xfd\xa0<x>\x80",
     "\x81\r\n\xfd\xa0\x80\r\n",
     0,
     ""},
};

INSTANTIATE_TEST_SUITE_P(Encodings, StreamTest, testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FileTest : public FolderTest {};

TEST_F(FileTest, OneFileToStandardOutputAndToAFile) {
    WriteFile(Path("a.txt"), kSjisReading);
    const ProgramRun toOutput = Run({"--ruby", "a.txt"});
    EXPECT_EQ(toOutput.exitStatus, 0);
    EXPECT_EQ(toOutput.out, kSjisKanji + "\r\n");

    const ProgramRun toFile = Run({"--ruby", "a.txt", "-o", "result.txt"});
    EXPECT_EQ(toFile.exitStatus, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(Path("result.txt")), kSjisKanji + "\r\n");

    const ProgramRun synced = Run({"--ruby", "--sync", "a.txt", "-o", "synced.txt"});
    EXPECT_EQ(synced.exitStatus, 0);
    EXPECT_EQ(ReadFile(Path("synced.txt")), kSjisKanji + "\r\n");
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"a.txt", "result.txt", "synced.txt"}));
}

TEST_F(FileTest, WarningNamesTheFile) {
    WriteFile(Path("page.html"), "<p>one</p>\n<p>two<br");
    const ProgramRun run = Run({"--html", "-o", "out.txt", "page.html"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "page.html:2:7: warning: " + kUnclosedText + "\n");
    EXPECT_EQ(ReadFile(Path("out.txt")), "one\r\ntwo<br\r\n");
}

TEST_F(FileTest, ExistingOutputKeptWithoutForceReplacedWithIt) {
    WriteFile(Path("a.txt"), "<b>new");
    WriteFile(Path("b.txt"), "<i>other");
    std::filesystem::create_directory(Path("out"));
    WriteFile(Path("out/a.txt"), "old");
    WriteFile(Path("single.txt"), "old");

    // The clash is reported and the other file still converted.
    const ProgramRun kept = Run({"--html", "-d", "out", "a.txt", "b.txt"});
    EXPECT_EQ(kept.exitStatus, 1);
    EXPECT_EQ(kept.err, "out/a.txt: error: exists already (--force replaces it)\n");
    EXPECT_EQ(ReadFile(Path("out/a.txt")), "old");
    EXPECT_EQ(ReadFile(Path("out/b.txt")), "other\r\n");
    const ProgramRun keptSingle = Run({"--html", "-o", "single.txt", "a.txt"});
    EXPECT_EQ(keptSingle.exitStatus, 1);
    EXPECT_EQ(ReadFile(Path("single.txt")), "old");

    const ProgramRun replaced = Run({"--html", "--force", "-d", "out", "a.txt", "b.txt"});
    EXPECT_EQ(replaced.exitStatus, 0);
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(ReadFile(Path("out/a.txt")), "new\r\n");
    const ProgramRun replacedSingle = Run({"--html", "--force", "-o", "single.txt", "a.txt"});
    EXPECT_EQ(replacedSingle.exitStatus, 0);
    EXPECT_EQ(ReadFile(Path("single.txt")), "new\r\n");
    EXPECT_EQ(ListFolder(Path("out")), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A named pipe or a device given as the output takes the text without
// --force, as a shell's redirection or cp writes into one: writing into it
// replaces nothing, and --force, which would, never replaces it either. So
// does --no-clobber, which leaves only files alone. A link to a file is still
// a file there already.
TEST_F(FileTest, PipeOrDeviceTakesTheTextWithoutForce) {
    WriteFile(Path("a.txt"), "<b>new");
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    for (const char* option : {"", "-n"}) {
        SCOPED_TRACE(*option ? option : "no option");
        const auto onto = [&](const std::string& output) {
            std::vector<std::string> arguments = {"--html", "-o", output, "a.txt"};
            if (*option)
                arguments.insert(arguments.begin(), option);
            return arguments;
        };
        const ProgramRun intoNull = Run(onto("/dev/null"));
        EXPECT_EQ(intoNull.exitStatus, 0) << intoNull.err;
        EXPECT_EQ(intoNull.err, "");

        // The test holds the pipe open to read what the program leaves in it,
        // a few bytes, which the pipe holds until they are read.
        const int reader = ::open(Path("pipe").c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        const ProgramRun intoPipe = Run(onto("pipe"));
        char read[64];
        const ssize_t got = ::read(reader, read, sizeof read);
        ::close(reader);
        EXPECT_EQ(intoPipe.exitStatus, 0) << intoPipe.err;
        EXPECT_EQ(std::string(read, got > 0 ? static_cast<std::size_t>(got) : 0), "new\r\n");
        struct stat info {};
        ASSERT_EQ(::lstat(Path("pipe").c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
    WriteFile(Path("old.txt"), "old");
    ASSERT_EQ(::symlink("old.txt", Path("link.txt").c_str()), 0);
    const ProgramRun ontoLink = Run({"--html", "-o", "link.txt", "a.txt"});
    EXPECT_EQ(ontoLink.exitStatus, 1);
    EXPECT_EQ(ontoLink.err, "link.txt: error: exists already (--force replaces it)\n");
    EXPECT_EQ(ReadFile(Path("old.txt")), "old");
}

// --lf through every way a text is written: a large file read in pieces (and
// converted on several threads), and an archive's members one after another.
TEST_F(FileTest, LineFeedsWithLfForLargeFilesAndArchives) {
    std::string text;
    for (int i = 0; text.size() < (6 << 20); ++i)
        text += "<p>line " + std::to_string(i) + "</p>\r\n" + kSjisReading + "\n";
    WriteFile(Path("large.html"), text);
    for (const char* conversion : {"--html", "--aozora"}) {
        const ProgramRun crlf = Run({conversion, "-j", "2", "-o", "crlf.txt", "large.html"});
        const ProgramRun lf = Run({conversion, "--lf", "-j", "2", "-o", "lf.txt", "large.html"});
        EXPECT_EQ(crlf.exitStatus, 0) << crlf.err;
        EXPECT_EQ(lf.exitStatus, 0) << lf.err;
        const std::string crlfText = ReadFile(Path("crlf.txt"));
        std::string expected;
        for (std::size_t i = 0; i < crlfText.size(); ++i)
            if (!(crlfText[i] == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n'))
                expected += crlfText[i];
        EXPECT_GT(expected.size(), 1000000u);
        EXPECT_TRUE(ReadFile(Path("lf.txt")) == expected) << conversion;
        std::filesystem::remove(Path("crlf.txt"));
        std::filesystem::remove(Path("lf.txt"));
    }
    MakeZip(Path("two.zip"), {{"a.txt", "a\r\nb"}, {"b.txt", "c\rd"}});
    const ProgramRun joined = Run({"--html", "--lf", "two.zip"});
    EXPECT_EQ(joined.exitStatus, 0);
    EXPECT_EQ(joined.out, "a\nb\nc\nd\n");
}

// A large UTF-16 file, which would be read in pieces, is refused as a small
// one is, and no output is written.
TEST_F(FileTest, LargeUtf16FileRefused) {
    std::string text = "\xFF\xFE";
    for (int i = 0; i < (5 << 20) / 4; ++i)
        text += std::string("a\0\n\0", 4);
    WriteFile(Path("wide.txt"), text);
    for (const char* conversion : {"--aozora", "--html"}) {
        const ProgramRun run = Run({conversion, "-o", "out.txt", "wide.txt"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "wide.txt: error: UTF-16 is not supported; convert it with iconv\n");
        EXPECT_FALSE(PathExists(Path("out.txt")));
    }
}

// -n resumes a run: outputs there already are left alone without a word and
// counted in the summary; the others are written.
TEST_F(FileTest, NoClobberSkipsExistingOutputsQuietly) {
    std::filesystem::create_directories(Path("in/sub"));
    WriteFile(Path("in/a.txt"), "<b>new");
    WriteFile(Path("in/sub/b.txt"), "<i>other");
    std::filesystem::create_directories(Path("out/sub"));
    WriteFile(Path("out/sub/b.txt"), "old");
    WriteFile(Path("single.txt"), "old");
    MakeZip(Path("in/works.zip"), {{"c.txt", "<i>c"}, {"d.txt", "<i>d"}});
    WriteFile(Path("out/c.txt"), "old c");

    const ProgramRun run = Run({"--html", "-n", "-v", "-r", "-d", "out", "in"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.err.find("2 skipped (there already)"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("error"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(Path("out/sub/b.txt")), "old");
    EXPECT_EQ(ReadFile(Path("out/c.txt")), "old c");
    EXPECT_EQ(ReadFile(Path("out/a.txt")), "new\r\n");
    EXPECT_EQ(ReadFile(Path("out/d.txt")), "d\r\n");

    const ProgramRun single = Run({"--html", "--no-clobber", "-o", "single.txt", "in/a.txt"});
    EXPECT_EQ(single.exitStatus, 0);
    EXPECT_EQ(single.err, "");
    EXPECT_EQ(ReadFile(Path("single.txt")), "old");
}

TEST_F(FileTest, OutputFileTakesTheUmask) {
    WriteFile(Path("a.txt"), "x");
    const mode_t before = ::umask(027);
    const ProgramRun run = Run({"--html", "-d", "out", "a.txt"});
    ::umask(before);
    ASSERT_EQ(run.exitStatus, 0);
    struct stat info {};
    ASSERT_EQ(::stat(Path("out/a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(FileTest, UnreadableInputsFailTheOthersAreConverted) {
    WriteFile(Path("a.txt"), "<b>A");
    WriteFile(Path("c.txt"), "<b>C");
    // A socket is no text to read (a pipe is: see StripPipelineTest).
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = Path("socket.txt");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const ProgramRun run =
        Run({"--html", "-d", "out", "a.txt", "missing.txt", "socket.txt", "c.txt"});
    ::close(socket);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "missing.txt: error: cannot open: No such file or directory\n"
                       "socket.txt: error: cannot open: not a regular file\n");
    EXPECT_EQ(ListFolder(Path("out")), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(ReadFile(Path("out/a.txt")), "A\r\n");
    EXPECT_EQ(ReadFile(Path("out/c.txt")), "C\r\n");
}

TEST_F(FileTest, FailedWriteLeavesNothingBehind) {
    // The program may write no file past 10,000 bytes, as a full disk would stop it.
    const std::string large = "<p>" + std::string(100000, 'x');
    WriteFile(Path("large.txt"), large);
    WriteFile(Path("small.txt"), "<p>small");
    WriteFile(Path("old.txt"), "old text");

    const ProgramRun intoFolder = Run({"--html", "-d", "out", "large.txt", "small.txt"}, 10000);
    EXPECT_EQ(intoFolder.exitStatus, 1);
    EXPECT_EQ(intoFolder.err, "out/large.txt: error: cannot write: File too large\n");
    EXPECT_EQ(ListFolder(Path("out")), std::vector<std::string>{"small.txt"});

    const ProgramRun replacing = Run({"--html", "--force", "-o", "old.txt", "large.txt"}, 10000);
    EXPECT_EQ(replacing.exitStatus, 1);
    EXPECT_EQ(ReadFile(Path("old.txt")), "old text");
    EXPECT_EQ(ListFolder(folder),
              (std::vector<std::string>{"large.txt", "old.txt", "out", "small.txt"}));
}

// Whether process `pid` has `path` open.
bool HasOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error))
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            return true;
    return false;
}

// An input cut short by another program while it is converted is converted
// as far as it could be read, as sed and cat read one: the program is not
// killed (a text it had mapped into memory ended it with SIGBUS where the
// file no longer reached). A large page is read whole, as the reader's text
// of a page takes it.
TEST_F(FileTest, InputCutShortWhileConvertedIsNoCrash) {
    std::string page = "<html><body>\n";
    while (page.size() < (64u << 20))
        page += "<p>abc def ghi jkl mno pqr stu vwx</p>\n";
    const std::string input = Path("big.html");
    WriteFile(input, page);
    ProgramSettings settings;
    settings.workingFolder = folder;
    bool cut = false;
    settings.whileRunning = [&](pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!HasOpen(pid, input) && std::chrono::steady_clock::now() < deadline)
            ::usleep(200);
        cut = ::truncate(input.c_str(), 0) == 0;
    };
    const ProgramRun run = RunStrip({"--html-text", "-o", "out.txt", "big.html"}, settings);
    EXPECT_TRUE(cut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}

TEST_F(FileTest, FolderWalkedRecursivelyOnlyWithR) {
    std::filesystem::create_directories(Path("texts/sub/deeper"));
    WriteFile(Path("texts/a.txt"), kSjisReading);
    WriteFile(Path("texts/b.html"), "<p>" + kSjisReading);
    WriteFile(Path("texts/notes.md"), kSjisReading);
    WriteFile(Path("texts/sub/c.TXT"), "c" + kSjisReading);
    WriteFile(Path("texts/sub/deeper/d.htm"), "d" + kSjisReading);

    const ProgramRun flat = Run({"--ruby", "-d", "flat", "texts"});
    EXPECT_EQ(flat.exitStatus, 0);
    EXPECT_EQ(ListFolder(Path("flat")), (std::vector<std::string>{"a.txt", "b.txt"}));

    // The results mirror the tree under the output folder.
    const ProgramRun deep = Run({"--ruby", "-r", "-d", "deep", "texts"});
    EXPECT_EQ(deep.exitStatus, 0);
    EXPECT_EQ(ListTree(Path("deep")),
              (std::vector<std::string>{"a.txt", "b.txt", "sub/c.txt", "sub/deeper/d.txt"}));
    EXPECT_EQ(ReadFile(Path("deep/a.txt")), kSjisKanji + "\r\n");
    EXPECT_EQ(ReadFile(Path("deep/b.txt")), "<p>" + kSjisKanji + "\r\n");
    EXPECT_EQ(ReadFile(Path("deep/sub/c.txt")), "c" + kSjisKanji + "\r\n");
    EXPECT_EQ(ReadFile(Path("deep/sub/deeper/d.txt")), "d" + kSjisKanji + "\r\n");
}

// A folder that cannot be read is an error naming it, whether it is one met
// on the way down or the folder given; the texts that can be read are still
// converted. (Run as a user without privileges: root reads any folder.)
TEST_F(FileTest, UnreadableFolderIsAnError) {
    namespace fs = std::filesystem;
    fs::create_directories(Path("texts/locked"));
    fs::create_directories(Path("texts/open"));
    WriteFile(Path("texts/a.txt"), "<i>a");
    WriteFile(Path("texts/locked/b.txt"), "<i>b");
    WriteFile(Path("texts/open/c.txt"), "<i>c");
    fs::permissions(Path("texts/locked"), fs::perms::none);
    const ProgramRun inside = RunUnprivileged({"--html", "-r", "-d", "out", "texts"});
    fs::permissions(Path("texts/locked"), fs::perms::owner_all);
    EXPECT_EQ(inside.exitStatus, 1);
    EXPECT_EQ(inside.err, "texts/locked: error: cannot list the folder: Permission denied\n");
    EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"a.txt", "open/c.txt"}));

    fs::permissions(Path("texts"), fs::perms::none);
    const ProgramRun top = RunUnprivileged({"--html", "-r", "-d", "out2", "texts"});
    const ProgramRun flat = RunUnprivileged({"--html", "-d", "out3", "texts"});
    fs::permissions(Path("texts"), fs::perms::owner_all);
    EXPECT_EQ(top.exitStatus, 1);
    EXPECT_EQ(top.err, "texts: error: cannot list the folder: Permission denied\n");
    EXPECT_EQ(flat.exitStatus, 1);
    EXPECT_EQ(flat.err, "texts: error: cannot list the folder: Permission denied\n");
}

// Texts of one name in different folders are different outputs; only texts
// that would really be written to one file clash.
TEST_F(FileTest, TreeMirroredClashesOnlyForOneFile) {
    std::filesystem::create_directories(Path("site/a"));
    std::filesystem::create_directories(Path("site/b"));
    WriteFile(Path("site/index.txt"), "top");
    WriteFile(Path("site/a/index.txt"), "<i>a");
    WriteFile(Path("site/b/index.txt"), "<i>b");
    const ProgramRun run = Run({"--html", "-r", "-d", "out", "site"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ListTree(Path("out")),
              (std::vector<std::string>{"a/index.txt", "b/index.txt", "index.txt"}));
    EXPECT_EQ(ReadFile(Path("out/a/index.txt")), "a\r\n");
    EXPECT_EQ(ReadFile(Path("out/b/index.txt")), "b\r\n");

    // index.txt and index.html in one folder would both be out/b/index.txt.
    WriteFile(Path("site/b/index.html"), "<i>b2");
    const ProgramRun clash = Run({"--html", "-r", "-d", "out2", "site"});
    EXPECT_EQ(clash.exitStatus, 2);
    EXPECT_EQ(clash.err, "wendrix-strip: site/b/index.html and site/b/index.txt would both be "
                         "written to out2/b/index.txt\n");
    EXPECT_FALSE(PathExists(Path("out2")));
}

// A result whose output name another result needs as its folder (a page
// a.htm beside a folder a.txt/ of texts, in a tree or in an archive) is a
// clash too: only one of the two could be written.
TEST_F(FileTest, ResultWhereAFolderOfResultsGoesIsAClash) {
    std::filesystem::create_directories(Path("site/a.txt/deep"));
    WriteFile(Path("site/a.htm"), "<i>a");
    WriteFile(Path("site/a.txt/b.txt"), "b");
    WriteFile(Path("site/a.txt/deep/c.txt"), "c");
    const ProgramRun tree = Run({"--html", "-r", "-d", "out", "site"});
    EXPECT_EQ(tree.exitStatus, 2);
    EXPECT_EQ(tree.err, "wendrix-strip: site/a.htm would be written to out/a.txt, which "
                        "site/a.txt/b.txt needs as a folder\n");
    EXPECT_FALSE(PathExists(Path("out")));

    MakeZip(Path("a.zip"), {{"a.txt", "a"}, {"a.txt/b.txt", "b"}});
    const ProgramRun archive = Run({"--html", "-d", "out", "a.zip"});
    EXPECT_EQ(archive.exitStatus, 2);
    EXPECT_EQ(archive.err, "wendrix-strip: a.zip/a.txt would be written to out/a.txt, which "
                           "a.zip/a.txt/b.txt needs as a folder\n");
    EXPECT_FALSE(PathExists(Path("out")));
}

// A folder of results that cannot be made (a file stands in its place) fails
// the results meant for it, each named; the other results are still written.
// Without DIR itself nothing can be written.
TEST_F(FileTest, FolderOfResultsThatCannotBeMadeFailsOnlyItsResults) {
    std::filesystem::create_directories(Path("site/a"));
    std::filesystem::create_directories(Path("site/b"));
    WriteFile(Path("site/top.txt"), "top");
    WriteFile(Path("site/a/x.txt"), "x");
    WriteFile(Path("site/b/y.txt"), "y");
    std::filesystem::create_directories(Path("out"));
    WriteFile(Path("out/a"), "a file");
    const ProgramRun run = Run({"--html", "-r", "-d", "out", "site"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "out/a: error: cannot make the folder: Not a directory\n"
                       "out/a/x.txt: error: cannot create: Not a directory\n");
    EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"a", "b/y.txt", "top.txt"}));
    EXPECT_EQ(ReadFile(Path("out/a")), "a file");

    WriteFile(Path("file"), "a file");
    const ProgramRun noFolder = Run({"--html", "-r", "-d", "file", "site"});
    EXPECT_EQ(noFolder.exitStatus, 1);
    EXPECT_EQ(noFolder.err, "file: error: cannot make the folder: Not a directory\n");
    EXPECT_EQ(ReadFile(Path("file")), "a file");
}

// Results written into a folder inside the tree being converted are not taken
// as inputs when the tree is converted again: they would clash with the texts
// they came from.
TEST_F(FileTest, OutputFolderInsideTheTreeIsNotWalked) {
    std::filesystem::create_directories(Path("texts/sub"));
    WriteFile(Path("texts/a.txt"), kSjisReading);
    WriteFile(Path("texts/sub/b.txt"), "b" + kSjisReading);
    const std::vector<std::string> arguments = {"--ruby", "-r", "-d", "texts/sub/plain", "texts"};
    const ProgramRun first = Run(arguments);
    EXPECT_EQ(first.exitStatus, 0) << first.err;

    // Again, over the results of the first run.
    WriteFile(Path("texts/sub/plain/a.txt"), "old");
    std::vector<std::string> again = arguments;
    again.push_back("--force");
    const ProgramRun second = Run(again);
    EXPECT_EQ(second.exitStatus, 0);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(ListTree(Path("texts/sub/plain")), (std::vector<std::string>{"a.txt", "sub/b.txt"}));
    EXPECT_EQ(ReadFile(Path("texts/sub/plain/a.txt")), kSjisKanji + "\r\n");
    EXPECT_EQ(ReadFile(Path("texts/sub/plain/sub/b.txt")), "b" + kSjisKanji + "\r\n");
}

TEST_F(FileTest, MessagesComeInInputOrderWhateverTheJobs) {
    std::vector<std::string> arguments = {"--ruby", "-j", "4", "-v", "-d", "out"};
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "t" + std::to_string(100 + i) + ".txt";
        // Texts of different sizes, so that they finish out of order.
        WriteFile(Path(name),
                  std::string(static_cast<size_t>((40 - i) * 20000), 'a') + "\n" + kSjisOpen);
        arguments.push_back(name);
        expected += name + ":2:1: warning: " + kUnclosedText + "\n";
    }
    const ProgramRun run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_GT(run.err.size(), expected.size());
    EXPECT_EQ(run.err.substr(0, expected.size()), expected);
    const std::string summary = run.err.substr(expected.size());
    EXPECT_EQ(
        summary.rfind("wendrix-strip: 40 files, 16,400,120 bytes, 40 warnings, 0 failures, ", 0),
        0u)
        << summary;
    EXPECT_EQ(ListFolder(Path("out")).size(), 40u);
}

// On a terminal, a run that takes more than a second shows a bar of the share
// done, the files and bytes done and the time left, redrawn in place, and
// takes it away before the summary line.
TEST_F(FileTest, ProgressBarOnATerminal) {
    // Small texts, each written out to the disk (--sync) before the next, so
    // that one job takes well over a second.
    constexpr int kTexts = 6000;
    std::filesystem::create_directory(Path("many"));
    for (int i = 0; i < kTexts; ++i)
        WriteFile(Path("many/" + std::to_string(100000 + i) + ".txt"), "a" + kSjisReading);
    ProgramSettings settings;
    settings.workingFolder = folder;
    settings.errorOnTerminal = true;
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunStrip({"--ruby", "--sync", "-j", "1", "-d", "out", "many"}, settings);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ListFolder(Path("out")).size(), static_cast<std::size_t>(kTexts));
    if (took.count() < 1.5)
        GTEST_SKIP() << "the run took " << took.count() << " s, too short for the bar to show";

    // The bar is drawn over itself after a carriage return, and what is left
    // of a longer line before is cleared after it; the terminal ends each
    // line of the summary with CR LF.
    const std::string bar = "\r[";
    const std::size_t first = run.err.find(bar);
    ASSERT_NE(first, std::string::npos) << run.err;
    const std::size_t end = run.err.find("\033[K", first + bar.size());
    ASSERT_NE(end, std::string::npos) << run.err;
    const std::string shown = run.err.substr(first + bar.size(), end - first - bar.size());
    EXPECT_NE(shown.find("] "), std::string::npos) << shown;
    EXPECT_NE(shown.find("%, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("/6000 files, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MB, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
    const std::string summary = "\r\033[Kwendrix-strip: 6,000 files, ";
    const std::size_t last = run.err.rfind(summary);
    ASSERT_NE(last, std::string::npos) << run.err;
    EXPECT_GT(last, first);
    EXPECT_EQ(run.err.find(bar, last), std::string::npos) << "a bar after the summary";
    EXPECT_EQ(run.err.substr(run.err.size() - 4), " s\r\n");
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string errStart;
};

const UsageCase kUsageCases[] = {
    {"NoConversion",
     {"a.txt"},
     "wendrix-strip: say which marks to remove: --ruby, --html, --html-text or --aozora\n"},
    {"HtmlWithTheAozoraCleanup",
     {"--html", "--notes", "a.txt"},
     "wendrix-strip: --html cannot be given with the Aozora Bunko clean-up\n"},
    {"GetaWithoutGaiji",
     {"--notes", "--geta", "a.txt"},
     "wendrix-strip: --geta needs --gaiji or --aozora\n"},
    {"BothConversions",
     {"--ruby", "--html", "a.txt"},
     "wendrix-strip: --ruby and --html cannot be given together\n"},
    {"UnknownOption", {"--ruby", "--frobnicate"}, "wendrix-strip: "},
    {"UnknownEncoding", {"--ruby", "--encoding", "latin1"}, "wendrix-strip: "},
    {"NoJobs", {"--ruby", "-j", "0", "a.txt"}, "wendrix-strip: "},
    {"SeveralInputsWithoutFolder",
     {"--ruby", "a.txt", "b.txt"},
     "wendrix-strip: several inputs or a folder need -d DIR\n"},
    {"FolderWithoutFolderOutput",
     {"--ruby", "sub"},
     "wendrix-strip: several inputs or a folder need -d DIR\n"},
    {"OutputWithSeveralInputs",
     {"--ruby", "-o", "x.txt", "-d", "out", "a.txt", "b.txt"},
     "wendrix-strip: -o takes one input"},
    // One input: not "-o takes one input", which it was given.
    {"OutputAndFolderForOneInput",
     {"--ruby", "-o", "x.txt", "-d", "out", "a.txt"},
     "wendrix-strip: -o and -d cannot be given together: -o names the one output, -d the "
     "folder of several\n"},
    {"StandardInputIntoFolder",
     {"--ruby", "-d", "out", "-"},
     "wendrix-strip: standard input has no name"},
    {"SameOutputName",
     {"--ruby", "-d", "out", "a.txt", "sub/a.html"},
     "wendrix-strip: a.txt and sub/a.html would both be written to out/a.txt\n"},
    {"EmptyOutputName",
     {"--ruby", "-o", "", "a.txt"},
     "wendrix-strip: -o needs a file name (- is standard output)\n"},
    {"OutputIsAFolder",
     {"--ruby", "-o", "sub", "a.txt"},
     "wendrix-strip: sub: is a folder; -d DIR writes results into a folder\n"},
    {"JobsNotANumber",
     {"--ruby", "-j", "abc", "a.txt"},
     "wendrix-strip: -j wants a number of jobs from 1 to 1024, not 'abc'\n"},
    {"JobsPastTheLimit",
     {"--ruby", "-j", "1025", "a.txt"},
     "wendrix-strip: -j wants a number of jobs from 1 to 1024, not '1025'\n"},
    {"UnknownEncodingNamed",
     {"--ruby", "--encoding", "latin1", "a.txt"},
     "wendrix-strip: --encoding: unknown encoding 'latin1'; give auto, cp932 (Shift_JIS) or "
     "utf-8\n"},
    {"AutoIsNoOutputEncoding",
     {"--ruby", "--output-encoding", "auto", "a.txt"},
     "wendrix-strip: --output-encoding: unknown encoding 'auto'"},
    {"ForceAndNoClobber",
     {"--ruby", "--force", "-n", "-o", "x.txt", "a.txt"},
     "wendrix-strip: --force and --no-clobber cannot be given together\n"},
};

class UsageTest : public FileTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, StopsWithStatusTwoWritingNothing) {
    const UsageCase& c = GetParam();
    WriteFile(Path("a.txt"), "a");
    WriteFile(Path("b.txt"), "b");
    std::filesystem::create_directory(Path("sub"));
    WriteFile(Path("sub/a.html"), "a");
    const ProgramRun run = Run(c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart) << run.err;
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"a.txt", "b.txt", "sub"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageTest, testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpTest, HelpAndVersionExitZero) {
    const ProgramRun help = RunStrip({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: wendrix-strip"), std::string::npos);
    EXPECT_NE(help.out.find("--output-encoding"), std::string::npos);
    const ProgramRun version = RunStrip({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out.rfind("wendrix-strip (Wendrix) ", 0), 0u);
}

// The help and the version are output like any other: written onto a full
// disk or a closed standard output they fail, said, with status 1.
TEST(HelpTest, HelpAndVersionThatCannotBeWrittenFail) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        ProgramSettings full;
        full.outputAppendedTo = "/dev/full";
        const ProgramRun onFull = RunStrip({option}, full);
        EXPECT_EQ(onFull.exitStatus, 1);
        EXPECT_EQ(onFull.err, "standard output: error: cannot write: No space left on device\n");
        ProgramSettings closed;
        closed.outputClosed = true;
        const ProgramRun onClosed = RunStrip({option}, closed);
        EXPECT_EQ(onClosed.exitStatus, 1);
        EXPECT_EQ(onClosed.err, "standard output: error: cannot write: Bad file descriptor\n");
    }
}

// The manual page is made by help2man from --help: each example is a
// paragraph of its own, not run together with the others, and no line of the
// sections' text is taken for an option (help2man sets those as hanging tags).
TEST(HelpTest, ManualSetsEachExampleOnItsOwnLine) {
    const std::string command =
        "LC_ALL=C.UTF-8 help2man --no-info --section=1 '" + StripBinary() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string page;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        page.append(buffer, got);
    ASSERT_EQ(::pclose(pipe), 0) << "help2man failed";

    const std::size_t examples = page.find("\n.SH EXAMPLES\n");
    ASSERT_NE(examples, std::string::npos) << page;
    std::istringstream lines(page.substr(examples + 1));
    std::string line;
    std::string previous;
    int commands = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("wendrix\\-strip ", 0) == 0) {
            ++commands;
            EXPECT_EQ(previous, ".IP") << "run together with the line before: " << line;
            EXPECT_EQ(line.find("wendrix\\-strip", 1), std::string::npos) << line;
        }
        previous = line;
    }
    EXPECT_GE(commands, 4);
    EXPECT_EQ(page.find("\n.HP\n"), std::string::npos) << page;
}

// A text too large for the memory the program may take fails alone, with a
// message, and leaves no output and no temporary file behind; the other
// inputs are still converted.
TEST_F(FileTest, MemoryRunningOutFailsThatInputAlone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory takes the address space";
#endif
#endif
    const std::string sample = Fixture("aozora-sample.txt");
    std::string large = "\x81\r\n";
    while (large.size() < (32u << 20))
        large += sample;
    WriteFile(Path("large.txt"), large);
    WriteFile(Path("small.txt"), sample);
    for (const char* workers : {"1", "2"}) {
        SCOPED_TRACE(workers);
        std::filesystem::remove_all(Path("out"));
        ProgramSettings settings;
        settings.workingFolder = folder;
        // Room for the small text's conversion beside the large one's.
        settings.memoryLimit = 96l << 20;
        // A byte in the header that is no character sends the body rule the
        // whole text, which is taken in before that byte is met.
        const ProgramRun run = RunStrip(
            {"--aozora", "--body", "-q", "-j", workers, "-d", "out", "large.txt", "small.txt"},
            settings);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find("large.txt: error: out of memory"), std::string::npos) << run.err;
        EXPECT_EQ(ListFolder(Path("out")), std::vector<std::string>{"small.txt"});
        EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"large.txt", "out", "small.txt"}));
    }
}

} // namespace
