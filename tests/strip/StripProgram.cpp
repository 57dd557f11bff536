#include "StripProgram.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

const std::string& StripBinary() {
    static const std::string path = WENDRIX_STRIP_BINARY;
    return path;
}

std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wendrix-strip-test-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListTree(const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory())
            paths.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

ProgramRun RunStrip(const std::vector<std::string>& arguments, const ProgramSettings& settings) {
    // Standard input, output and error go through files, so that no pipe can
    // fill up while the test waits for the program.
    const std::string folder = MakeTempFolder();
    const std::string inPath = folder + "/in";
    const std::string outPath = folder + "/out";
    const std::string errPath = folder + "/err";
    WriteFile(inPath, settings.input);

    std::string program = StripBinary();
    const bool dropPrivileges = settings.unprivileged && ::geteuid() == 0;
    if (dropPrivileges) {
        program = settings.workingFolder + "/.wendrix-strip";
        std::filesystem::copy_file(StripBinary(), program,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    int terminal = -1;
    int terminalSide = -1;
    if (settings.errorOnTerminal &&
        ::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(
            settings.inputFile.empty() ? inPath.c_str() : settings.inputFile.c_str(), O_RDONLY);
        const int out =
            settings.outputAppendedTo.empty()
                ? ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                : ::open(settings.outputAppendedTo.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        const int err = settings.errorOnTerminal
                            ? terminalSide
                            : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            ::_exit(126);
        if (terminal >= 0)
            ::close(terminal);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (settings.outputClosed)
            ::close(1);
        if (settings.errorClosed)
            ::close(2);
        for (const int ignored : settings.ignoredSignals)
            std::signal(ignored, SIG_IGN);
        if (!settings.workingFolder.empty() && ::chdir(settings.workingFolder.c_str()) != 0)
            ::_exit(126);
        if (settings.fileSizeLimit >= 0) {
            // As `ulimit -f` sets it; the program itself must take SIGXFSZ.
            const rlimit limit{static_cast<rlim_t>(settings.fileSizeLimit),
                               static_cast<rlim_t>(settings.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (settings.memoryLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(settings.memoryLimit),
                               static_cast<rlim_t>(settings.memoryLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (dropPrivileges) {
            constexpr uid_t kNobody = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(126);
        }
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ProgramRun run;
    if (settings.whileRunning)
        settings.whileRunning(child);
    if (settings.errorOnTerminal) {
        // Read while the program runs, so that it never waits for room on the
        // terminal; the read fails once the program's side is closed.
        ::close(terminalSide);
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            run.err.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(terminal);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (dropPrivileges)
        std::filesystem::remove(program);
    if (settings.outputAppendedTo.empty())
        run.out = ReadFile(outPath);
    if (!settings.errorOnTerminal)
        run.err = ReadFile(errPath);
    std::filesystem::remove_all(folder);
    return run;
}

void FolderTest::SetUp() {
    folder = MakeTempFolder();
}

void FolderTest::TearDown() {
    std::filesystem::remove_all(folder);
}

ProgramRun FolderTest::Run(const std::vector<std::string>& arguments, long fileSizeLimit) const {
    ProgramSettings settings;
    settings.workingFolder = folder;
    settings.fileSizeLimit = fileSizeLimit;
    return RunStrip(arguments, settings);
}

ProgramRun FolderTest::RunUnprivileged(const std::vector<std::string>& arguments) const {
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    ProgramSettings settings;
    settings.workingFolder = folder;
    settings.unprivileged = true;
    return RunStrip(arguments, settings);
}
