#include "StripProgram.h"
#include "ZipBuilder.h"

#include "tests/support/SaveTargets.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// `-o FILE --force` writes onto every kind of target as the window's Save
// does, through the same safe write.
class StripOntoTarget : public testing::TestWithParam<SaveTargetCase> {};

TEST_P(StripOntoTarget, ForceWritesEachKindOfTarget) {
    const SaveTargetCase& c = GetParam();
    if (const auto reason = c.unavailable(Writer::Strip))
        GTEST_SKIP() << *reason;
    const std::string base = MakeTempFolder();
    // The targets get a subfolder of their own, so that in.txt never counts among the entries
    // compared at the end.
    const std::string folder = base + "/targets";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string input = base + "/in.txt";
    WriteFile(input, "new text");
    const MadeTarget made = c.make(folder);
    const std::vector<std::string> entriesAfter = EntriesAfterWriting(c, folder, made.path);

    const ProgramRun run = RunStrip({"--html", "--force", "-o", made.path, input});
    if (c.outcome == SaveTargetCase::Outcome::Saved) {
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        if (c.readBack) {
            EXPECT_EQ(ReadTarget(made), "new text\r\n");
        }
    } else {
        // A folder is a wrong command line (2) rather than a failed output (1).
        EXPECT_TRUE(run.exitStatus == 1 || run.exitStatus == 2) << run.exitStatus;
        EXPECT_NE(run.err.find(made.path + ": "), std::string::npos) << run.err;
        struct stat info {};
        // stat follows links, so a link to a regular file is checked for its old text too, while a
        // missing target or a folder is passed over.
        if (::stat(made.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            EXPECT_EQ(ReadFile(made.path), kOldTargetText);
        }
    }
    c.check(folder, made.path);
    EXPECT_EQ(FolderEntries(folder), entriesAfter);
    std::filesystem::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Output, StripOntoTarget, testing::ValuesIn(SaveTargetCases()),
                         SaveTargetCaseName);

// An input whose result would be written onto the input itself, by its own
// name, through a link or as standard output appended to it, is refused as cp
// refuses to copy a file onto itself: written while it is read, the text
// would be lost, or grow without end. The input is 5 MB, read in pieces, so
// that a run writing onto its own input never reaches the input's end; the
// file size limit stops it then.
struct SameFileCase {
    const char* name;
    std::function<void(const std::string& folder)> make; // links beside in.txt and in.zip
    std::vector<std::string> arguments;
    bool inputFromTheText = false;  // < in.txt
    bool outputOntoTheText = false; // >> in.txt
    int exitStatus;
    std::string err;
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SameFileTest : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileTest, InputIsNeverWrittenOntoItself) {
    const SameFileCase& c = GetParam();
    const std::string folder = MakeTempFolder();
    std::string text;
    while (text.size() < (5u << 20))
        text += "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x80\x8A\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98\xE3\x80"
                "\x8B\n";
    const std::string textPath = folder + "/in.txt";
    const std::string archivePath = folder + "/in.zip";
    WriteFile(textPath, text);
    MakeZip(archivePath, {{"a.txt", "x\n"}});
    const std::string archive = ReadFile(archivePath);
    if (c.make)
        c.make(folder);

    ProgramSettings settings;
    settings.workingFolder = folder;
    settings.fileSizeLimit = 32l << 20;
    if (c.inputFromTheText)
        settings.inputFile = textPath;
    if (c.outputOntoTheText)
        settings.outputAppendedTo = textPath;
    const ProgramRun run = RunStrip(c.arguments, settings);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(ReadFile(textPath) == text) << "in.txt changed";
    EXPECT_TRUE(ReadFile(archivePath) == archive) << "in.zip changed";
    std::filesystem::remove_all(folder);
}

const std::string kNotConverted = "; not converted\n";

const SameFileCase kSameFileCases[] = {
    {"ByItsOwnName",
     {},
     {"--ruby", "--force", "-o", "in.txt", "in.txt"},
     false,
     false,
     1,
     "in.txt: error: is the same file as the output in.txt" + kNotConverted},
    // Without --force too: the output is no other file that --force could replace.
    {"ByItsOwnNameWithoutForce",
     {},
     {"--ruby", "-o", "in.txt", "in.txt"},
     false,
     false,
     1,
     "in.txt: error: is the same file as the output in.txt" + kNotConverted},
    {"ThroughAHardLink",
     [](const std::string& folder) {
         ASSERT_EQ(::link((folder + "/in.txt").c_str(), (folder + "/link.txt").c_str()), 0);
     },
     {"--ruby", "--force", "-o", "link.txt", "in.txt"},
     false,
     false,
     1,
     "in.txt: error: is the same file as the output link.txt" + kNotConverted},
    {"ThroughASymbolicLink",
     [](const std::string& folder) {
         ASSERT_EQ(::symlink("in.txt", (folder + "/link.txt").c_str()), 0);
     },
     {"--ruby", "--force", "-o", "link.txt", "in.txt"},
     false,
     false,
     1,
     "in.txt: error: is the same file as the output link.txt" + kNotConverted},
    {"IntoItsOwnFolder",
     {},
     {"--ruby", "--force", "-d", ".", "in.txt"},
     false,
     false,
     1,
     "in.txt: error: is the same file as the output ./in.txt" + kNotConverted},
    {"StandardOutputAppendedToIt",
     {},
     {"--ruby", "in.txt"},
     false,
     true,
     1,
     "in.txt: error: is the same file as standard output" + kNotConverted},
    {"StandardInputAndOutputBothIt",
     {},
     {"--ruby"},
     true,
     true,
     1,
     "-: error: is the same file as standard output" + kNotConverted},
    {"StandardInputOntoItsOwnFile",
     {},
     {"--ruby", "--force", "-o", "in.txt"},
     true,
     false,
     1,
     "-: error: is the same file as the output in.txt" + kNotConverted},
    {"ArchiveOntoItself",
     {},
     {"--ruby", "--force", "-o", "in.zip", "in.zip"},
     false,
     false,
     1,
     "in.zip: error: is the same file as the output in.zip" + kNotConverted},
    {"MemberOntoItsArchive",
     [](const std::string& folder) {
         ASSERT_EQ(::mkdir((folder + "/out").c_str(), 0700), 0);
         ASSERT_EQ(::link((folder + "/in.zip").c_str(), (folder + "/out/a.txt").c_str()), 0);
     },
     {"--ruby", "--force", "-d", "out", "in.zip"},
     false,
     false,
     1,
     "in.zip/a.txt: error: is the same file as the output out/a.txt" + kNotConverted},
};

INSTANTIATE_TEST_SUITE_P(Output, SameFileTest, testing::ValuesIn(kSameFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty input has nothing to lose: converted onto itself it stays empty,
// as `cat f > f` leaves it, with no error.
TEST(SameFileEmptyTest, ConvertsOntoItselfWithoutAnError) {
    const std::string folder = MakeTempFolder();
    WriteFile(folder + "/in.txt", "");
    ProgramSettings settings;
    settings.workingFolder = folder;
    settings.outputAppendedTo = folder + "/in.txt";
    const ProgramRun run = RunStrip({"--ruby", "in.txt"}, settings);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(folder + "/in.txt"), "");
    std::filesystem::remove_all(folder);
}

} // namespace
