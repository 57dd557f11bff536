#include "StripProgram.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

const std::string& StripBinary() {
    static const std::string path = WENDRIX_STRIP_BINARY;
    return path;
}

std::string MakeTempFolder() {
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the folder's real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "wendrix-strip-test-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

bool PathExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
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
    // Folders themselves are left out, so an empty one leaves no trace in the result; a link to a
    // folder is neither listed nor entered.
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
    // mkdtemp makes the folder for its owner only, so the other user could neither enter it nor
    // reach the copied program. The wider permissions stay for the rest of the test.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    ProgramSettings settings;
    settings.workingFolder = folder;
    settings.unprivileged = true;
    return RunStrip(arguments, settings);
}

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 100));
}

} // namespace

TerminalRun::TerminalRun(const std::vector<std::string>& arguments,
                         const TerminalSettings& settings)
    : columns_(settings.columns), folder_(MakeTempFolder()) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(settings.columns);
    int side = -1;
    if (::openpty(&terminal_, &side, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    termios modes{};
    ::tcgetattr(side, &modes);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    modes.c_lflag |= ISIG;
    modes.c_iflag |= IXON; // Ctrl-S pauses the output, Ctrl-Q lets it go on
    ::tcsetattr(side, TCSANOW, &modes);
    ::fcntl(terminal_, F_SETFD, FD_CLOEXEC);

    std::vector<std::string> argv = {StripBinary()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    const std::string outPath = folder_ + "/out";
    const std::string workingFolder = settings.workingFolder;
    const std::string inputFrom = settings.inputFrom;

    child_ = ::fork();
    if (child_ == 0) {
        // A session of its own, whose controlling terminal is this one.
        if (::setsid() < 0 || ::ioctl(side, TIOCSCTTY, 0) != 0)
            ::_exit(126);
        const int in =
            ::open(inputFrom.empty() ? "/dev/null" : inputFrom.c_str(), O_RDONLY | O_NOCTTY);
        const int out = settings.outputOnTerminal
                            ? side
                            : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(side, 2);
        // Nothing else of the test's, such as its end of a pipe, which
        // would keep the program from ever reading the pipe's end.
        ::close_range(3, ~0U, 0);
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
            ::_exit(126);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(side);
    if (child_ < 0)
        throw std::runtime_error("cannot start the program");
}

TerminalRun::~TerminalRun() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    ::close(terminal_);
    std::filesystem::remove_all(folder_);
}

bool TerminalRun::ReadFor(int milliseconds) {
    if (closed_)
        return false;
    pollfd ready{terminal_, POLLIN, 0};
    if (::poll(&ready, 1, milliseconds) <= 0)
        return true;
    char buffer[65536];
    const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
    if (got > 0) {
        shown_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // EIO: every descriptor of the program's side is closed.
    closed_ = true;
    return false;
}

bool TerminalRun::WaitFor(const std::function<bool(const std::string&)>& seen, double seconds) {
    const auto deadline = After(seconds);
    for (;;) {
        if (seen(shown_))
            return true;
        if (Clock::now() >= deadline || !ReadFor(MillisecondsUntil(deadline)))
            return seen(shown_);
    }
}

void TerminalRun::ReadWaiting() {
    while (!closed_) {
        const std::size_t before = shown_.size();
        ReadFor(0);
        if (shown_.size() == before)
            return;
    }
}

void TerminalRun::Type(std::string_view keys) {
    if (::write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        ADD_FAILURE() << "cannot type on the terminal";
}

ProgramRun TerminalRun::Finish(double seconds) {
    const auto deadline = After(seconds);
    while (Clock::now() < deadline && ReadFor(MillisecondsUntil(deadline))) {
    }
    ProgramRun run;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child_, &status, WNOHANG)) == 0 && Clock::now() < deadline)
        ::poll(nullptr, 0, 10);
    if (ended != child_) {
        ADD_FAILURE() << "the program did not end within " << seconds << " s";
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);
    }
    child_ = -1;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ReadWaiting();
    run.err = shown_;
    if (PathExists(folder_ + "/out"))
        run.out = ReadFile(folder_ + "/out");
    return run;
}

bool WaitsInWrite(pid_t program, int fd) {
    // The system call it waits in, by number, then its arguments.
    std::ifstream file("/proc/" + std::to_string(program) + "/syscall");
    long number = -1;
    std::string first;
    if (!(file >> number >> first))
        return false;
    return number == SYS_write && std::stol(first, nullptr, 16) == fd;
}

NamedPipe::NamedPipe(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the named pipe " + path_);
}

NamedPipe::~NamedPipe() {
    Close();
}

void NamedPipe::OpenToWrite() {
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("cannot open the named pipe " + path_);
}

void NamedPipe::OpenToRead() {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("cannot open the named pipe " + path_);
}

bool NamedPipe::Write(std::string_view bytes, double seconds) {
    const auto deadline = After(seconds);
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (Clock::now() >= deadline)
            return false;
        pollfd room{fd_, POLLOUT, 0};
        ::poll(&room, 1, MillisecondsUntil(deadline));
    }
    return true;
}

bool NamedPipe::Read(std::string& into, int milliseconds) {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, milliseconds) <= 0)
        return true;
    char buffer[65536];
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0)
        into.append(buffer, static_cast<std::size_t>(got));
    return got != 0;
}

void NamedPipe::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
