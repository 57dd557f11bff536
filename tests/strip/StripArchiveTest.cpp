#include "StripProgram.h"
#include "ZipBuilder.h"
#include "strip/Sink.h"
#include "strip/ZipArchive.h"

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

    EXPECT_EQ(ListTree(Path("in/out")), (std::vector<std::string>{"aozora/sakuhin.txt", "last.txt",
                                                                  "page.txt", kUtf8HyoName}));
    EXPECT_EQ(ReadFile(Path("in/out/aozora/sakuhin.txt")), kSjisKanji + "\r\n");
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
    MakeZip(Path("twice.zip"), {{"a/x.txt", "1"}, {"a/x.html", "2"}, {"b/x.txt", "3"}});
    const ProgramRun run = Run({"--html", "-d", "out", "twice.zip"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err,
              "wendrix-strip: twice.zip/a/x.txt and twice.zip/a/x.html would both be written to "
              "out/a/x.txt\n");
    EXPECT_FALSE(PathExists(Path("out")));
}

// An archive's folders are mirrored beside where the archive lies in the tree.
TEST_F(ArchiveTest, MemberFoldersMirroredUnderTheArchivesFolder) {
    std::filesystem::create_directories(Path("tree/cards/1"));
    MakeZip(Path("tree/cards/1/works.zip"),
            {{"a/x.txt", "<i>1"}, {"b\\x.html", "<i>2"}, {"./c//x.txt", "<i>3"}});
    const ProgramRun run = Run({"--html", "-r", "-d", "out", "tree"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ListTree(Path("out")),
              (std::vector<std::string>{"cards/1/a/x.txt", "cards/1/b/x.txt", "cards/1/c/x.txt"}));
    EXPECT_EQ(ReadFile(Path("out/cards/1/b/x.txt")), "2\r\n");
}

TEST_F(ArchiveTest, BrokenArchiveFailsTheOthersAreConverted) {
    WriteFile(Path("broken.zip"), "PK\x03\x04 this is not really an archive");
    WriteFile(Path("fine.txt"), "<i>fine");
    const ProgramRun run = Run({"--html", "-d", "out", "broken.zip", "fine.txt"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("broken.zip: error: cannot open the archive: ", 0), 0u) << run.err;
    EXPECT_EQ(ReadFile(Path("out/fine.txt")), "fine\r\n");
}

// The archive's UTF-8 mark on a name decides how its bytes are read: without
// it they are code page 932 even when they happen to be valid UTF-8.
TEST_F(ArchiveTest, MemberNameEncodingFollowsTheUtf8Mark) {
    const std::string han = "\xC3\xBD\xC3\xBD.txt"; // ﾃｽﾃｽ in code page 932, ýý in UTF-8
    MakeZip(Path("names.zip"), {{"a/" + han, "<i>unmarked", false},
                                {"b/" + han, "<i>marked", true},
                                {"c/" + kSjisHyoName, "<i>cp932", false},
                                {"d/" + kUtf8HyoName, "<i>utf8", true}});
    const ProgramRun run = Run({"--html", "-d", "out", "names.zip"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string halfwidth = "\xEF\xBE\x83\xEF\xBD\xBD\xEF\xBE\x83\xEF\xBD\xBD.txt";
    EXPECT_EQ(ListTree(Path("out")),
              (std::vector<std::string>{"a/" + halfwidth, "b/" + han, "c/" + kUtf8HyoName,
                                        "d/" + kUtf8HyoName}));
    EXPECT_EQ(ReadFile(Path("out/a/" + halfwidth)), "unmarked\r\n");
    EXPECT_EQ(ReadFile(Path("out/b/" + han)), "marked\r\n");
}

// Members pointing into one compressed stream would inflate it again for
// each of them: the archive is refused whole, and nothing is written.
TEST_F(ArchiveTest, MembersSharingDataRefused) {
    const std::string text = "<i>" + std::string(1000, 'x');
    MakeZip(Path("shared.zip"), {{"a.txt", text}, {"b.txt", text}, {"c.txt", text}});
    // An unchanged archive of the same members is fine.
    const ProgramRun fine = Run({"--html", "-d", "fine", "shared.zip"});
    EXPECT_EQ(fine.exitStatus, 0) << fine.err;
    EXPECT_EQ(ListFolder(Path("fine")), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

    ShareMemberData(Path("shared.zip"), 0, 2);
    const ProgramRun run = Run({"--html", "-d", "out", "shared.zip"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "shared.zip: error: refused: members share compressed data, which would be "
                       "inflated again for each of them\n");
    EXPECT_EQ(ListTree(Path("out")), std::vector<std::string>{});
    const ProgramRun joined = Run({"--html", "-o", "all.txt", "shared.zip"});
    EXPECT_EQ(joined.exitStatus, 1);
    EXPECT_FALSE(PathExists(Path("all.txt")));
}

// What all the members of one archive inflate to together has a ceiling too;
// the member that would pass it is refused, and those after it.
TEST_F(ArchiveTest, ArchiveInflatesToItsCeilingInAll) {
    const std::string text(1000, 'x');
    MakeZip(Path("three.zip"), {{"a.txt", text}, {"b.txt", text}, {"c.txt", text}});
    std::string error;
    const auto archive = ZipArchive::Open(Path("three.zip"), error, 2500);
    ASSERT_TRUE(archive) << error;
    ASSERT_EQ(archive->Members().size(), 3u);
    EXPECT_EQ(archive->Read(archive->Members()[0]).bytes, text);
    EXPECT_EQ(archive->Read(archive->Members()[1]).bytes, text);
    const MemberBytes third = archive->Read(archive->Members()[2]);
    EXPECT_EQ(third.bytes, "");
    EXPECT_EQ(third.error, "refused: the archive's members inflate past 2,500 bytes in all");
    EXPECT_EQ(archive->Read(archive->Members()[0]).error, third.error);
    EXPECT_EQ(kArchiveSizeLimit, std::uint64_t{4} << 30);
}

// An output file from an archive holds every member or is not written.
TEST_F(ArchiveTest, MemberFailingItsChecksumLeavesNoOutputFile) {
    MakeZip(Path("crc.zip"), {{"one.txt", "<i>one"}, {"two.txt", "<i>two"}});
    BreakMemberChecksum(Path("crc.zip"), 1);
    const ProgramRun run = Run({"--html", "-o", "both.txt", "crc.zip"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("crc.zip/two.txt: error: cannot inflate the member: ", 0), 0u)
        << run.err;
    EXPECT_FALSE(PathExists(Path("both.txt")));
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"crc.zip"});
}

// An archive without a text to convert says so, and -o writes no empty file.
TEST_F(ArchiveTest, ArchiveWithoutTextsWarns) {
    MakeZip(Path("pictures.zip"), {{"cover.jpg", "not a text"}, {"notes/", ""}});
    const std::string warning = "pictures.zip: warning: the archive holds no .txt, .htm or .html "
                                "member; nothing was written for it\n";
    const ProgramRun toFile = Run({"--html", "-o", "out.txt", "pictures.zip"});
    EXPECT_EQ(toFile.exitStatus, 0);
    EXPECT_EQ(toFile.err, warning);
    EXPECT_FALSE(PathExists(Path("out.txt")));
    const ProgramRun strict = Run({"--html", "--strict", "pictures.zip"});
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_EQ(strict.err, warning);
    EXPECT_EQ(strict.out, "");
    const ProgramRun quiet = Run({"--html", "-q", "-d", "out", "pictures.zip"});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");
}

// --lf's output: a CR LF split between two stretches still becomes LF, and a
// CR alone stays (none comes out of a conversion, but the output keeps
// whatever it is given).
TEST(LineFeedSinkTest, CrLfBecomesLfAcrossStretches) {
    const struct {
        std::vector<std::string> stretches;
        std::string out;
    } cases[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"},     {{"a\r", "\nb\r", "\n"}, "a\nb\n"},
        {{"a\r", "", "\n"}, "a\n"},     {{"a\rb", "\r"}, "a\rb\r"},
        {{"\r\r\n\r", "x"}, "\r\n\rx"}, {{"no breaks"}, "no breaks"},
    };
    for (const auto& c : cases) {
        StringSink text;
        LineFeedSink output(text);
        for (const std::string& stretch : c.stretches)
            output.Keep(stretch);
        output.Finish();
        EXPECT_EQ(text.text, c.out);
    }
}

} // namespace
