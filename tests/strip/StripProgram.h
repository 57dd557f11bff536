#pragma once

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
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

// The program run by hand on a terminal: a pseudo-terminal `columns` wide is
// its controlling terminal (in a session of its own, in the foreground, so
// that a Ctrl-C typed on it is SIGINT) and its standard error, and with
// `outputOnTerminal` its standard output too. Echo is off, so that the
// terminal shows only what the program writes. The test reads what it shows
// as it comes, types on it, and waits for the end.
struct TerminalSettings {
    int columns = 80;
    bool outputOnTerminal = false; // else standard output goes to a file (ProgramRun::out)
    std::string workingFolder;     // empty: the test's own
    std::string inputFrom;         // what standard input reads (a named pipe); empty: nothing
};

class TerminalRun {
  public:
    TerminalRun(const std::vector<std::string>& arguments, const TerminalSettings& settings);
    // Ends the program if it still runs.
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    pid_t Pid() const { return child_; }
    int Columns() const { return columns_; }
    // Everything the program has written to the terminal so far.
    const std::string& Shown() const { return shown_; }
    // Reads what the program writes until `seen` holds for all it has written
    // so far; false when `seconds` pass first or the program closes the
    // terminal (ends) first.
    bool WaitFor(const std::function<bool(const std::string& shown)>& seen, double seconds = 60);
    // Takes in what the program has written by now, without waiting.
    void ReadWaiting();
    // Keys typed on the terminal.
    void Type(std::string_view keys);
    // Reads on until the program ends, within `seconds` (else it is killed,
    // and the test fails), and returns how it ended.
    ProgramRun Finish(double seconds = 60);

  private:
    bool ReadFor(int milliseconds);

    int columns_;
    int terminal_ = -1; // the test's side of the pseudo-terminal
    pid_t child_ = -1;
    std::string folder_; // for standard output
    std::string shown_;
    bool closed_ = false; // the program's side is closed
};

// Whether the program's main thread is waiting in a write to `fd` (as on a
// paused terminal); read from /proc.
bool WaitsInWrite(pid_t program, int fd);

// A named pipe the test writes and the program reads as its input (or the
// other way round), so that the test sets the pace and holds the program
// where it wants it.
class NamedPipe {
  public:
    // Makes the pipe at `path`.
    explicit NamedPipe(std::string path);
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::string& Path() const { return path_; }
    // Opens the test's end to write: Linux opens a pipe for reading and
    // writing at once, whether or not the program has opened its end. The
    // program does not inherit it.
    void OpenToWrite();
    // Opens the test's end to read, without waiting for a writer.
    void OpenToRead();
    // Writes all of `bytes`; false when the program did not take them within
    // `seconds`.
    bool Write(std::string_view bytes, double seconds = 60);
    // Appends what is there to `into`, waiting at most `milliseconds` for it;
    // false once the writer has closed its end and all is read.
    bool Read(std::string& into, int milliseconds);
    // The program meets the end of its input.
    void Close();

  private:
    std::string path_;
    int fd_ = -1;
};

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
