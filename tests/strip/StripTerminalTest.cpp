// The progress line as a user sees it: the real program on a pseudo-terminal
// of a few widths, its input a named pipe the test writes, so that the test
// sets the pace and holds the program where it wants it, and reads what the
// terminal shows as it comes.

#include "StripProgram.h"
#include "TerminalScreen.h"
#include "ZipBuilder.h"
#include "strip/ZipArchive.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <random>

namespace {

const std::string kUnclosedText = "タグが閉じられていません / ソースに問題があります";

// `bytes` of text in lines of 64 bytes, the last one naming `step`.
std::string Text(std::size_t bytes, int step) {
    std::string text;
    char line[65];
    for (std::size_t at = 0; at < bytes; at += 64) {
        const std::string words = at + 64 >= bytes ? "end of step " + std::to_string(step)
                                                   : "line " + std::to_string(at / 64) +
                                                         " of step " + std::to_string(step);
        std::snprintf(line, sizeof line, "%-63s\n", words.c_str());
        text += line;
    }
    return text;
}

constexpr std::size_t kMebibyte = std::size_t{1} << 20;

// The program ends lines with CR LF.
std::string CrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Whether the row the cursor stands on shows `text`.
std::function<bool(const std::string&)> RowShows(int columns, std::string text) {
    return [columns, text](const std::string& shown) {
        return TerminalScreen(columns, shown).CurrentRow().find(text) != std::string::npos;
    };
}

// Waits until `holds`, looking again every few milliseconds; false when
// `seconds` pass first.
bool Eventually(const std::function<bool()>& holds, double seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::poll(nullptr, 0, 10);
    }
    return true;
}

class ProgressOnATerminal : public FolderTest, public testing::WithParamInterface<int> {
  protected:
    int Columns() const { return GetParam(); }
    TerminalSettings Settings() const { return {Columns(), false, folder, ""}; }

    // Hidden names in the test's folder: temporary files of outputs.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> names;
        for (const std::string& name : ListFolder(folder))
            if (name.starts_with(".wendrix-"))
                names.push_back(name);
        return names;
    }

    // No row of what the terminal has `shown` has wrapped or reached the
    // last column.
    void ExpectNoRowFilled(const std::string& shown) const {
        const TerminalScreen screen(Columns(), shown);
        EXPECT_FALSE(screen.Wrapped()) << shown;
        EXPECT_LT(screen.Widest(), Columns()) << shown;
    }
};

// One large input, from a pipe named on the command line or on standard
// input, shows the megabytes read as it is read, at every width.
TEST_P(ProgressOnATerminal, OneLargeInputShowsItsMegabytesGrowing) {
    for (const bool standardInput : {false, true}) {
        SCOPED_TRACE(standardInput ? "standard input" : "a named pipe");
        const std::string out = Path(standardInput ? "from-stdin.txt" : "from-pipe.txt");
        NamedPipe pipe(Path(standardInput ? "stdin.txt" : "named.txt"));
        pipe.OpenToWrite();
        TerminalSettings settings = Settings();
        std::vector<std::string> arguments = {"--ruby", "-o", out};
        if (standardInput)
            settings.inputFrom = pipe.Path();
        else
            arguments.push_back(pipe.Path());
        TerminalRun run(arguments, settings);
        const std::string first = Text(kMebibyte, 1);
        const std::string then = Text(2 * kMebibyte, 2);
        ASSERT_TRUE(pipe.Write(first));
        ASSERT_TRUE(run.WaitFor(RowShows(Columns(), "1.0 MB read"))) << run.Shown();
        ASSERT_TRUE(pipe.Write(then));
        ASSERT_TRUE(run.WaitFor(RowShows(Columns(), "3.1 MB read"))) << run.Shown();
        ExpectNoRowFilled(run.Shown());
        pipe.Close();
        const ProgramRun ended = run.Finish();
        EXPECT_EQ(ended.exitStatus, 0) << ended.err;
        EXPECT_TRUE(ReadFile(out) == CrLf(first + then));
        // Wiped at the end.
        EXPECT_EQ(TerminalScreen(Columns(), ended.err).Lines(), std::vector<std::string>{});
    }
}

// Many files show the share done: 30 of 31, the last a pipe held open.
TEST_P(ProgressOnATerminal, ManyFilesShowTheShareDone) {
    std::vector<std::string> arguments = {"--ruby", "-d", "out"};
    for (int i = 0; i < 30; ++i) {
        const std::string name = "t" + std::to_string(100 + i) + ".txt";
        WriteFile(Path(name), "text " + std::to_string(i) + "\n");
        arguments.push_back(name);
    }
    NamedPipe pipe(Path("last.txt"));
    pipe.OpenToWrite();
    arguments.push_back("last.txt");
    TerminalRun run(arguments, Settings());
    ASSERT_TRUE(run.WaitFor(RowShows(Columns(), "96%"))) << run.Shown();
    ExpectNoRowFilled(run.Shown());
    pipe.Close();
    const ProgramRun ended = run.Finish();
    EXPECT_EQ(ended.exitStatus, 0) << ended.err;
    EXPECT_EQ(ListFolder(Path("out")).size(), 31u);
    // Nothing of the line is left, only the summary.
    const std::vector<std::string> lines = TerminalScreen(Columns(), ended.err).Lines();
    ASSERT_EQ(lines.size(), 1u) << ended.err;
    EXPECT_TRUE(lines[0].starts_with("wendrix-strip: 31 files, ")) << lines[0];
}

// Ctrl-C typed on the terminal ends the run by SIGINT, as it would a shell's
// job, with the line wiped and no temporary file left.
TEST_P(ProgressOnATerminal, CtrlCWipesTheLine) {
    NamedPipe pipe(Path("big.txt"));
    pipe.OpenToWrite();
    TerminalRun run({"--ruby", "-o", "out.txt", "big.txt"}, Settings());
    ASSERT_TRUE(pipe.Write(Text(kMebibyte, 1)));
    ASSERT_TRUE(run.WaitFor(RowShows(Columns(), "1.0 MB read"))) << run.Shown();
    EXPECT_EQ(TemporaryFiles().size(), 1u) << "the output being written";
    run.Type("\x03");
    const ProgramRun ended = run.Finish();
    EXPECT_EQ(ended.signal, SIGINT) << "exit status " << ended.exitStatus;
    EXPECT_TRUE(ended.err.ends_with("\r\033[K")) << ended.err;
    EXPECT_EQ(TerminalScreen(Columns(), ended.err).Lines(), std::vector<std::string>{})
        << ended.err;
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(Path("out.txt")));
}

// A warning printed during the run stands on a line of its own: the line is
// wiped before it and drawn again after it.
TEST_P(ProgressOnATerminal, AWarningStandsOnItsOwnLine) {
    NamedPipe first(Path("a.txt"));
    NamedPipe last(Path("c.txt"));
    first.OpenToWrite();
    last.OpenToWrite();
    WriteFile(Path("b.txt"), "x\x81\x73y\n"); // a reading never closed
    TerminalRun run({"--ruby", "-j", "2", "-d", "out", "a.txt", "b.txt", "c.txt"}, Settings());
    ASSERT_TRUE(run.WaitFor(RowShows(Columns(), "0%"))) << run.Shown();
    // b.txt is done, and told of once a.txt is.
    first.Close();
    const std::string warning = "b.txt:1:2: warning: " + kUnclosedText;
    ASSERT_TRUE(run.WaitFor([&](const std::string& shown) {
        const std::size_t at = shown.find(warning);
        return at != std::string::npos &&
               RowShows(Columns(), "66%")(shown.substr(at + warning.size()));
    })) << run.Shown();
    ExpectNoRowFilled(run.Shown().substr(0, run.Shown().find(warning)));
    last.Close();
    const ProgramRun ended = run.Finish();
    EXPECT_EQ(ended.exitStatus, 0) << ended.err;
    const std::vector<std::string> lines = TerminalScreen(Columns(), ended.err).Lines();
    ASSERT_EQ(lines.size(), 2u) << ended.err;
    EXPECT_EQ(lines[0], warning);
    EXPECT_TRUE(lines[1].starts_with("wendrix-strip: 3 files, ")) << lines[1];
}

// A terminal paused with Ctrl-S holds the program in its next redraw, as it
// holds any program writing to it; SIGTERM still ends it at once (wiping the
// line must not wait for the terminal too), with no temporary file left.
TEST_P(ProgressOnATerminal, APausedTerminalDoesNotHoldSigterm) {
    NamedPipe pipe(Path("big.txt"));
    pipe.OpenToWrite();
    TerminalRun run({"--ruby", "-o", "out.txt", "big.txt"}, Settings());
    ASSERT_TRUE(pipe.Write(Text(kMebibyte, 1)));
    ASSERT_TRUE(run.WaitFor(RowShows(Columns(), "1.0 MB read"))) << run.Shown();
    run.Type("\x13");
    ASSERT_TRUE(Eventually([&] { return WaitsInWrite(run.Pid(), 2); }))
        << "the program never waited on the paused terminal";
    ::kill(run.Pid(), SIGTERM);
    const ProgramRun ended = run.Finish(20);
    EXPECT_EQ(ended.signal, SIGTERM) << "exit status " << ended.exitStatus;
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

// An archive's share is counted by what its members take in the archive, not
// by the bytes they inflate to: here a first member that inflates to
// megabytes from a little, and a second one that hardly compresses. The
// output is a pipe the test reads only once it has seen the share, so that
// the run is held writing the first member's text.
TEST_P(ProgressOnATerminal, AnArchiveCountsByItsMembersCompressedSizes) {
    const std::string large = Text(4 * kMebibyte, 1);
    std::string noisy;
    std::mt19937 random(19);
    for (int i = 0; i < 4096; ++i) {
        for (int j = 0; j < 63; ++j)
            noisy += static_cast<char>('a' + random() % 26);
        noisy += '\n';
    }
    MakeZip(Path("a.zip"), {{"1.txt", large}, {"2.txt", noisy}});
    std::string error;
    const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(Path("a.zip"), error);
    ASSERT_TRUE(archive) << error;
    const double first = static_cast<double>(archive->Members()[0].compressedSize);
    const double second = static_cast<double>(archive->Members()[1].compressedSize);
    const std::string share =
        std::to_string(static_cast<int>(first / (first + second) * 100)) + "%";
    NamedPipe out(Path("out.txt"));
    out.OpenToRead();
    TerminalRun run({"--ruby", "--force", "-o", "out.txt", "a.zip"}, Settings());
    ASSERT_TRUE(run.WaitFor(RowShows(Columns(), share))) << share << " " << run.Shown();
    ExpectNoRowFilled(run.Shown());
    std::string got;
    ASSERT_TRUE(Eventually([&] { return !out.Read(got, 100); })) << got.size() << " bytes read";
    const ProgramRun ended = run.Finish();
    EXPECT_EQ(ended.exitStatus, 0) << ended.err;
    EXPECT_TRUE(got == CrLf(large) + CrLf(noisy)) << got.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Widths, ProgressOnATerminal, testing::Values(13, 30, 100),
                         [](const auto& info) { return std::to_string(info.param) + "Columns"; });

// Results going to the same terminal would be broken into by the line: none
// is drawn, however long the run, whether they go to standard output or to a
// name that leads to it.
class ProgressBesideResults : public FolderTest,
                              public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ProgressBesideResults, NoLineWhileTheResultsGoToTheSameTerminal) {
    NamedPipe pipe(Path("big.txt"));
    pipe.OpenToWrite();
    // One thread: each piece goes out as soon as it is read, rather than
    // once the threads have the next ones too.
    std::vector<std::string> arguments = {"--ruby", "-j", "1", "big.txt"};
    arguments.insert(arguments.end(), GetParam().begin(), GetParam().end());
    TerminalRun run(arguments, {80, true, folder, ""});
    const auto start = std::chrono::steady_clock::now();
    std::string sent;
    // Well past the second after which the line would show, a piece at a
    // time, each waited for on the terminal.
    for (int step = 1;
         step < 4 || std::chrono::steady_clock::now() - start < std::chrono::seconds(2); ++step) {
        const std::string text = Text(kMebibyte, step);
        ASSERT_TRUE(pipe.Write(text));
        sent += text;
        const std::string end = "end of step " + std::to_string(step);
        std::size_t searched = 0;
        ASSERT_TRUE(run.WaitFor([&](const std::string& shown) {
            const std::size_t from = searched;
            searched = shown.size() > end.size() ? shown.size() - end.size() : 0;
            return shown.find(end, from) != std::string::npos;
        }));
    }
    pipe.Close();
    const ProgramRun ended = run.Finish();
    EXPECT_EQ(ended.exitStatus, 0);
    EXPECT_EQ(ended.err.find("MB read"), std::string::npos);
    EXPECT_EQ(ended.err.find("\033[K"), std::string::npos);
    // The terminal turns each LF into CR LF.
    EXPECT_TRUE(ended.err == CrLf(CrLf(sent)));
}

INSTANTIATE_TEST_SUITE_P(Outputs, ProgressBesideResults,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--force", "-o", "/dev/stdout"}),
                         [](const auto& info) {
                             return std::string(info.param.empty() ? "StandardOutput"
                                                                   : "DevStdout");
                         });

} // namespace
