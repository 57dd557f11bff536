#include "StripProgram.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string.h>
#include <thread>

namespace {

// A run long enough to be caught in the middle: many texts converted at once
// (-j 1000), each a temporary file until it is whole.
constexpr int kTexts = 600;

std::string TextName(int i) {
    return "t" + std::to_string(1000 + i) + ".txt";
}

class SignalTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        inputs = new std::string(MakeTempFolder());
        for (int i = 0; i < kTexts; ++i)
            WriteFile(*inputs + "/" + TextName(i), std::string(64 * 1024, 'a') + "\n<b>x</b>\n");
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*inputs);
        delete inputs;
        inputs = nullptr;
    }
    void SetUp() override { out = MakeTempFolder() + "/out"; }
    void TearDown() override { std::filesystem::remove_all(out + "/.."); }

    std::vector<std::string> Arguments() const {
        std::vector<std::string> arguments = {"--html", "-q", "-j", "1000", "-d", out};
        for (int i = 0; i < kTexts; ++i)
            arguments.push_back(*inputs + "/" + TextName(i));
        return arguments;
    }

    // Hidden names in the output folder: temporary files.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(out, error))
            if (entry.path().filename().string().starts_with("."))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Waits until the run has temporary files, then sends it `signal`; false
    // when the run ended first.
    bool SignalMidway(pid_t program, int signal) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!TemporaryFiles().empty()) {
                ::kill(program, signal);
                return true;
            }
            std::this_thread::yield();
        }
        return false;
    }

    static std::string* inputs;
    std::string out;
};

std::string* SignalTest::inputs = nullptr;

class StoppingSignal : public SignalTest, public testing::WithParamInterface<int> {};

// A run stopped by a signal takes its temporary files with it, all of them
// however many texts are being written, and ends as the signal ends a
// program, so that the shell sees why it stopped.
TEST_P(StoppingSignal, RemovesTemporaryFilesAndEndsWithTheSignal) {
    const int signal = GetParam();
    bool caught = false;
    ProgramSettings settings;
    settings.whileRunning = [&](pid_t program) { caught = SignalMidway(program, signal); };
    const ProgramRun run = RunStrip(Arguments(), settings);
    ASSERT_TRUE(caught) << "the run ended before it could be signalled";
    EXPECT_EQ(run.signal, signal) << "exit status " << run.exitStatus << "\n" << run.err;
    EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppingSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Under nohup (SIGHUP ignored when the program starts) a hang-up does not
// stop the run; nor does Ctrl-C reach a job a shell started in the
// background, which ignores SIGINT.
class IgnoredSignal : public SignalTest, public testing::WithParamInterface<int> {};

TEST_P(IgnoredSignal, IgnoredAtStartStaysIgnored) {
    const int signal = GetParam();
    bool caught = false;
    ProgramSettings settings;
    settings.ignoredSignals = {signal};
    settings.whileRunning = [&](pid_t program) { caught = SignalMidway(program, signal); };
    const ProgramRun run = RunStrip(Arguments(), settings);
    ASSERT_TRUE(caught) << "the run ended before it could be signalled";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ListFolder(out).size(), static_cast<std::size_t>(kTexts));
    EXPECT_EQ(ReadFile(out + "/" + TextName(kTexts - 1)),
              std::string(64 * 1024, 'a') + "\r\nx\r\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal, testing::Values(SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// With standard error closed (`2>&-`), the descriptor that a closed standard
// error leaves must not become an output file, or the warnings of other texts
// would be written into it.
TEST(ClosedDescriptorTest, WarningsNeverGoIntoOutputsWhenStandardErrorIsClosed) {
    const std::string folder = MakeTempFolder();
    std::vector<std::string> arguments = {"--html", "-j", "8", "-d"};
    std::vector<std::string> inputs;
    for (int i = 0; i < 300; ++i) {
        inputs.push_back(folder + "/" + TextName(i));
        // Each leaves a tag unclosed, which is a warning.
        WriteFile(inputs.back(), "text " + std::to_string(i) + "\n<b");
    }
    const auto run = [&](const std::string& out, bool errorClosed) {
        std::vector<std::string> all = arguments;
        all.push_back(folder + "/" + out);
        all.insert(all.end(), inputs.begin(), inputs.end());
        ProgramSettings settings;
        settings.errorClosed = errorClosed;
        return RunStrip(all, settings);
    };
    const ProgramRun told = run("told", false);
    ASSERT_EQ(told.exitStatus, 0);
    ASSERT_NE(told.err, "");
    const ProgramRun silent = run("silent", true);
    EXPECT_EQ(silent.exitStatus, 0);
    int wrong = 0;
    for (int i = 0; i < 300; ++i)
        if (ReadFile(folder + "/silent/" + TextName(i)) !=
            ReadFile(folder + "/told/" + TextName(i)))
            ++wrong;
    EXPECT_EQ(wrong, 0) << "of 300 outputs";
    std::filesystem::remove_all(folder);
}

// A result meant for a closed standard output (`>&-`) is an error, as it is
// for sed, not thrown away with status 0.
TEST(ClosedDescriptorTest, AResultForAClosedStandardOutputIsAnError) {
    ProgramSettings settings;
    settings.input = "<b>text";
    settings.outputClosed = true;
    const ProgramRun run = RunStrip({"--html"}, settings);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "standard output: error: cannot write: Bad file descriptor\n");
}

} // namespace
