#pragma once

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs the real wendrix-strip binary as a user's shell would, and keeps what
// it printed and how it ended.

struct ProgramRun {
    int exitStatus = -1; // -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string out;
    std::string err;
};

struct ProgramSettings {
    std::string input;         // fed on standard input
    std::string workingFolder; // empty: the test's own
    long fileSizeLimit = -1;   // bytes any file it writes may reach; -1: no limit
    long memoryLimit = -1;     // bytes of address space it may take; -1: no limit
    // Standard error on a terminal (a pseudo-terminal the test reads), as when
    // a user runs the program by hand.
    bool errorOnTerminal = false;
    // Run as the user nobody when the test runs as root, so that a file's
    // permissions hold for the program as they do for a user (root reads
    // anything). The program is run from a copy in `workingFolder` then,
    // where nobody can reach it; that folder must be open to nobody.
    bool unprivileged = false;
    // Signals ignored when the program starts, as nohup ignores SIGHUP.
    std::vector<int> ignoredSignals{};
    // Standard output or error closed when the program starts (`>&-`, `2>&-`).
    bool outputClosed = false;
    bool errorClosed = false;
    // Called with the program's process id while it runs (to send it a
    // signal); the run is waited for once it returns.
    std::function<void(pid_t)> whileRunning{};
    // Standard input read from this file (`< FILE`) instead of `input`, and
    // standard output appended to this one (`>> FILE`), which `out` then
    // leaves empty.
    std::string inputFile{};
    std::string outputAppendedTo{};
};

// The path of the binary under test.
const std::string& StripBinary();

ProgramRun RunStrip(const std::vector<std::string>& arguments,
                    const ProgramSettings& settings = {});

// A fresh folder of the test's own.
std::string MakeTempFolder();
bool PathExists(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& folder);
// The files anywhere under a folder, as paths from it ("sub/a.txt"), sorted.
std::vector<std::string> ListTree(const std::string& folder);

// One run on standard input and what it must give: the whole of standard
// output and of standard error, and the exit status.
struct StreamCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string out;
    int exitStatus;
    std::string err;
};

// Runs each case of the tables given to INSTANTIATE_TEST_SUITE_P (the test
// itself is in StripCommandTest.cpp).
class StreamTest : public testing::TestWithParam<StreamCase> {};

// A test with a fresh folder of its own, which the program runs in.
class FolderTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    ProgramRun Run(const std::vector<std::string>& arguments, long fileSizeLimit = -1) const;
    // Runs it as a user without privileges (see ProgramSettings::unprivileged);
    // the test's folder is opened to every user for it.
    ProgramRun RunUnprivileged(const std::vector<std::string>& arguments) const;

    std::string folder;
};
