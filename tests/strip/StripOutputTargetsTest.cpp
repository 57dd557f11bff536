/*
 * Runs one parameterised case per kind of target: the case makes the target, the program writes
 * over it with --force, and the result is held against the case's expected outcome. A saved target
 * must give exit status 0 and an empty standard error, a refused one an error that names the path.
 * Both outcomes end with the case's own check and a comparison of the folder's entries.
 */
#include "StripProgram.h"

#include "tests/support/SaveTargets.h"

#include <filesystem>
#include <sys/stat.h>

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

} // namespace
