#include "StripProgram.h"
#include "ZipBuilder.h"
#include "strip/StripOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class PipelineTest : public FolderTest {};

// A pipe named as FILE is read as standard input is, in pieces, while its
// writer writes (it was refused as no regular file).
TEST_F(PipelineTest, PipeNamedAsFileIsRead) {
    ASSERT_EQ(::mkfifo(Path("pipe.txt").c_str(), 0600), 0);
    std::thread writer([&] { WriteFile(Path("pipe.txt"), "a<b>c\n<i>d"); });
    const ProgramRun run = Run({"--html", "pipe.txt"});
    writer.join();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "ac\r\nd\r\n");
    EXPECT_EQ(run.err, "");
}

// A pipe read from or written to is asked to hold a megabyte, so that the
// programs at its ends take turns less often than every 64 KB; the pipes are
// named here, so that the test holds their other ends.
TEST_F(PipelineTest, PipesAreWidened) {
    constexpr int kWide = 1 << 20;
    {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const bool allowed = ::fcntl(ends[1], F_SETPIPE_SZ, kWide) >= kWide;
        ::close(ends[0]);
        ::close(ends[1]);
        if (!allowed)
            GTEST_SKIP() << "this system does not let a pipe hold a megabyte";
    }
    ASSERT_EQ(::mkfifo(Path("in").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Path("out").c_str(), 0600), 0);
    int inSize = 0;
    std::thread writer([&] {
        const int fd = ::open(Path("in").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        // The program widens the pipe once it has opened it; the test waits
        // for that (or gives up after a while) before it ends the text.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            inSize = ::fcntl(fd, F_GETPIPE_SZ);
            std::this_thread::yield();
        } while (inSize < kWide && std::chrono::steady_clock::now() < deadline);
        const std::string text = "a<b>c\n";
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    });
    std::string written;
    int outSize = 0;
    std::thread reader([&] {
        const int fd = ::open(Path("out").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            written.append(buffer, static_cast<std::size_t>(got));
        outSize = ::fcntl(fd, F_GETPIPE_SZ);
        ::close(fd);
    });
    const ProgramRun run = Run({"--html", "--force", "in", "-o", "out"});
    writer.join();
    reader.join();
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(written, "ac\r\n");
    EXPECT_EQ(inSize, kWide);
    EXPECT_EQ(outSize, kWide);
}

// A name holding a line break cannot pass for a message line of its own.
TEST_F(PipelineTest, NameWithALineBreakIsEscaped) {
    WriteFile(Path("a\nb.txt"), "x<y");
    const ProgramRun run = Run({"--html", "a\nb.txt"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err,
              "a\\x0Ab.txt:1:2: warning: タグが閉じられていません / ソースに問題があります\n");
}

// Every line that names a file shows a control character in the name as
// "\xHH", the lines the plan of a run writes (a folder that cannot be listed,
// an archive with nothing to convert, two inputs with one output) as well as
// those about a text, so that no name can forge a line of its own.
struct ForgedNameCase {
    const char* name;
    std::function<void(const std::string& folder)> make;
    std::vector<std::string> arguments;
    int exitStatus;
    std::string err;
    bool unprivileged = false; // the folder's permissions must hold
};

void PrintTo(const ForgedNameCase& c, std::ostream* os) {
    *os << c.name;
}

class ForgedNameTest : public FolderTest, public testing::WithParamInterface<ForgedNameCase> {};

TEST_P(ForgedNameTest, ControlCharactersInNamesAreEscaped) {
    const ForgedNameCase& c = GetParam();
    c.make(folder);
    const ProgramRun run = c.unprivileged ? RunUnprivileged(c.arguments) : Run(c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.err, c.err);
}

// A name that would pass for a line of its own, and how it must be shown.
const std::string kForged = "x\n-:1:1: error: forged";
const std::string kShown = "x\\x0A-:1:1: error: forged";

const ForgedNameCase kForgedNameCases[] = {
    {"ArchiveWithNothingToConvert",
     [](const std::string& folder) {
         MakeZip(folder + "/" + kForged + ".zip", {{"a.png", "x"}});
     },
     {"--ruby", kForged + ".zip"},
     0,
     kShown + ".zip: warning: the archive holds no .txt, .htm or .html member; nothing was "
              "written for it\n"},
    {"FolderThatCannotBeListed",
     [](const std::string& folder) {
         ASSERT_EQ(::mkdir((folder + "/in").c_str(), 0755), 0);
         ASSERT_EQ(::mkdir((folder + "/in/" + kForged).c_str(), 0), 0);
     },
     {"--ruby", "-r", "-d", "out", "in"},
     1,
     "in/" + kShown + ": error: cannot list the folder: Permission denied\n",
     true},
    {"TwoInputsWithOneOutput",
     [](const std::string& folder) {
         ASSERT_EQ(::mkdir((folder + "/" + kForged).c_str(), 0755), 0);
         WriteFile(folder + "/" + kForged + "/a.txt", "a");
         WriteFile(folder + "/a.txt", "a");
     },
     {"--ruby", "-d", "out", kForged + "/a.txt", "a.txt"},
     2,
     "wendrix-strip: " + kShown + "/a.txt and a.txt would both be written to out/a.txt\n"},
    {"OutputThatIsAFolder",
     [](const std::string& folder) {
         ASSERT_EQ(::mkdir((folder + "/" + kForged).c_str(), 0755), 0);
         WriteFile(folder + "/a.txt", "a");
     },
     {"--ruby", "-o", kForged, "a.txt"},
     2,
     "wendrix-strip: " + kShown + ": is a folder; -d DIR writes results into a folder\n"},
    {"OutputThatCannotBeMade",
     [](const std::string& folder) { WriteFile(folder + "/a.txt", "a"); },
     {"--ruby", "-o", kForged + "/a.txt", "a.txt"},
     1,
     kShown + "/a.txt: error: cannot create: No such file or directory\n"},
    {"MemberWithAWarning",
     [](const std::string& folder) {
         MakeZip(folder + "/a.zip", {{kForged + ".txt", "b\xE3\x80\x8A"}});
     },
     {"--ruby", "a.zip"},
     0,
     "a.zip/" + kShown + ".txt:1:2: warning: タグが閉じられていません / ソースに問題があります\n"},
    {"InputOntoItself",
     [](const std::string& folder) { WriteFile(folder + "/" + kForged, "a"); },
     {"--ruby", "--force", "-o", kForged, kForged},
     1,
     kShown + ": error: is the same file as the output " + kShown + "; not converted\n"},
};

INSTANTIATE_TEST_SUITE_P(Messages, ForgedNameTest, testing::ValuesIn(kForgedNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// UTF-8 up to one line that is not: read as code page 932, as the window
// reads it, but no longer without a word; with --aozora the error names the
// place where the text stopped being UTF-8.
TEST_F(PipelineTest, TextThatOnlyLooksLikeUtf8SaysWhere) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "本文\r\n";
    text += "ab\x8a\xbf\r\n本文\r\n";
    WriteFile(Path("t.txt"), text);
    const ProgramRun ruby = Run({"--ruby", "t.txt"});
    EXPECT_EQ(ruby.exitStatus, 0);
    EXPECT_EQ(ruby.err, "t.txt:201:3: warning: not UTF-8 from here on, so the text is read as "
                        "code page 932 (--encoding utf-8 reads it as UTF-8)\n");
    const ProgramRun aozora = Run({"--aozora", "t.txt"});
    EXPECT_EQ(aozora.exitStatus, 1);
    EXPECT_EQ(aozora.err.rfind("t.txt:201:3: error: not UTF-8 from here on, and not code page "
                               "932 either: at 1:",
                               0),
              0u)
        << aozora.err;
}

// Without -j, one job for each core the run may use, as nproc counts them:
// a run held to one or two cores (taskset, a container's limit) does not
// start a thread for every core of the machine. The cores are those of the
// thread that reads the command line, so the test holds its own thread to
// them.
TEST(JobsTest, DefaultIsTheCoresTheRunMayUse) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (CPU_ISSET(core, &allowed))
            cores.push_back(core);
    const auto jobsWithout = [] {
        std::string name = "wendrix-strip", ruby = "--ruby";
        char* argv[] = {name.data(), ruby.data()};
        const ParsedCommandLine parsed = ParseCommandLine(2, argv);
        return parsed.options ? parsed.options->jobs : 0u;
    };
    for (std::size_t count = 1; count <= std::min<std::size_t>(cores.size(), 2); ++count) {
        cpu_set_t held;
        CPU_ZERO(&held);
        for (std::size_t i = 0; i < count; ++i)
            CPU_SET(cores[i], &held);
        ASSERT_EQ(::sched_setaffinity(0, sizeof held, &held), 0);
        EXPECT_EQ(jobsWithout(), count);
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(jobsWithout(), cores.size());
}

} // namespace
