#include "StripProgram.h"
#include "ZipBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kSjisReading = "\x8a\xbf\x8e\x9a\x81\x73\x82\xa9\x82\xf1\x82\xb6\x81\x74";
const std::string kSjisKanji = "\x8a\xbf\x8e\x9a";
const std::string kUtf8Reading = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x80\x8A\xE3\x81\x8B\xE3\x82\x93"
                                 "\xE3\x81\x98\xE3\x80\x8B";
const std::string kUtf8Kanji = "\xE6\xBC\xA2\xE5\xAD\x97";
// 表 is 0x95 0x5C in code page 932: its second byte is a backslash.
const std::string kSjisHyoName = "\x95\x5c.txt";
const std::string kUtf8HyoName = "\xE8\xA1\xA8.txt";
const std::string kRefused =
    "error: refused: an absolute name or one with a \"..\" part would leave the output folder\n";
// Four megabytes of one letter inflate to far more than 200 times their
// compressed size.
const std::string bomb(4 << 20, 'a');

class ArchiveTest : public FolderTest {};

TEST_F(ArchiveTest, MembersIntoAFolderUnsafeNamesAndBombsRefused) {
    MakeZip(Path("works.zip"), {
                                   {"aozora/sakuhin.txt", kSjisReading + "\r\n"},
                                   {"page.html", "<p>" + kSjisReading + "</p>"},
                                   {"cover.jpg", "not a text"},
                                   {"../evil.txt", "evil"},
                                   {"/abs.txt", "abs"},
                                   {"a\\..\\win.txt", "win"},
                                   {kSjisHyoName, "hyo" + kSjisReading},
                                   {"bomb.txt", bomb},
                                   {"last.TXT", "end" + kSjisReading},
                               });
    std::filesystem::create_directory(Path("in"));
    const ProgramRun run = Run({"--ruby", "-d", "in/out", "works.zip"});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string expectedStart =
        "works.zip/../evil.txt: " + kRefused + "works.zip//abs.txt: " + kRefused +
        "works.zip/a\\..\\win.txt: " + kRefused +
        "works.zip/bomb.txt: error: refused: the member inflates past ";
    EXPECT_EQ(run.err.substr(0, expectedStart.size()), expectedStart) << run.err;
    EXPECT_NE(run.err.find("(200 times its compressed size, at most 1 GiB)\n"), std::string::npos);

    EXPECT_EQ(ListFolder(Path("in/out")),
              (std::vector<std::string>{"last.txt", "page.txt", "sakuhin.txt", kUtf8HyoName}));
    EXPECT_EQ(ReadFile(Path("in/out/sakuhin.txt")), kSjisKanji + "\r\n");
    EXPECT_EQ(ReadFile(Path("in/out/page.txt")), "<p>" + kSjisKanji + "</p>\r\n");
    EXPECT_EQ(ReadFile(Path("in/out/" + kUtf8HyoName)), "hyo" + kSjisKanji + "\r\n");
    EXPECT_EQ(ReadFile(Path("in/out/last.txt")), "end" + kSjisKanji + "\r\n");
    EXPECT_EQ(ListFolder(Path("in")), std::vector<std::string>{"out"});
    EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"in", "works.zip"}));
    EXPECT_FALSE(PathExists("/abs.txt"));
}

TEST_F(ArchiveTest, MembersOneAfterAnotherOnStandardOutput) {
    // Each member's encoding is decided on its own.
    MakeZip(Path("clean.zip"), {{"one.txt", kSjisReading}, {"two.html", "<b>" + kUtf8Reading}});
    const std::string both = kSjisKanji + "\r\n<b>" + kUtf8Kanji + "\r\n";
    const ProgramRun toOutput = Run({"--ruby", "clean.zip"});
    EXPECT_EQ(toOutput.exitStatus, 0);
    EXPECT_EQ(toOutput.err, "");
    EXPECT_EQ(toOutput.out, both);

    const ProgramRun toFile = Run({"--ruby", "clean.zip", "-o", "both.txt"});
    EXPECT_EQ(toFile.exitStatus, 0);
    EXPECT_EQ(ReadFile(Path("both.txt")), both);
}

TEST_F(ArchiveTest, WarningNamesTheMember) {
    MakeZip(Path("w.zip"), {{"sub/w.txt", "a\r\nb\x81\x73"}});
    const ProgramRun run = Run({"--ruby", "w.zip"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "w.zip/sub/w.txt:2:2: warning: "
                       "タグが閉じられていません / ソースに問題があります\n");
    EXPECT_EQ(run.out, "a\r\nb\x81\x73\r\n");
}

TEST_F(ArchiveTest, BombAloneFailsWithNothingWritten) {
    MakeZip(Path("bomb.zip"), {{"bomb.txt", bomb}});
    const ProgramRun run = Run({"--html", "bomb.zip", "-o", "out.txt"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_FALSE(PathExists(Path("out.txt")));
}

TEST_F(ArchiveTest, MembersOfOneNameStopTheRun) {
    MakeZip(Path("twice.zip"), {{"a/x.txt", "1"}, {"b/x.html", "2"}});
    const ProgramRun run = Run({"--html", "-d", "out", "twice.zip"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err,
              "wendrix-strip: twice.zip/a/x.txt and twice.zip/b/x.html would both be written to "
              "out/x.txt\n");
    EXPECT_FALSE(PathExists(Path("out")));
}

TEST_F(ArchiveTest, BrokenArchiveFailsTheOthersAreConverted) {
    WriteFile(Path("broken.zip"), "PK\x03\x04 this is not really an archive");
    WriteFile(Path("fine.txt"), "<i>fine");
    const ProgramRun run = Run({"--html", "-d", "out", "broken.zip", "fine.txt"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("broken.zip: error: cannot open the archive: ", 0), 0u) << run.err;
    EXPECT_EQ(ReadFile(Path("out/fine.txt")), "fine\r\n");
}

} // namespace
