#include "strip/Progress.h"

#include "base/SafeWrite.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr char kWipe[] = "\r\033[K";
// The bar's cells between its brackets: it takes the room the other parts
// leave, within these bounds.
constexpr int kFewestCells = 10;
constexpr int kMostCells = 30;

std::string Format(const char* format, auto... values) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, values...);
    return std::string(text, static_cast<std::size_t>(std::clamp(length, 0, 63)));
}

std::string Megabytes(std::uint64_t bytes) {
    return Format("%.1f", static_cast<double>(bytes) / 1e6);
}

// Minutes and seconds, with hours in front from an hour on.
std::string Clock(double seconds) {
    const auto whole = static_cast<long long>(std::llround(std::min(seconds, 1e9)));
    if (whole >= 3600)
        return Format("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return Format("%lld:%02lld", whole / 60, whole % 60);
}

std::string Bar(double share, int cells) {
    const int filled = std::clamp(static_cast<int>(share * cells), 0, cells);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(cells - filled), '.') + "]";
}

// What the last step on a signal needs, in memory a handler may read: the
// line's own descriptor of the terminal, opened not to wait (a terminal
// paused with Ctrl-S would otherwise hold the program on SIGTERM), whether
// the line is shown, and whether it is being drawn, so that the handler lets
// a line being drawn on another thread go out before it wipes it, and no
// line is drawn after that.
std::atomic<int> wipeDescriptor{-1};
std::atomic<bool> lineShown{false};
std::atomic<bool> drawing{false};
std::atomic<bool> endingOnSignal{false};
thread_local bool drawingHere = false;

void WipeOnSignal() {
    endingOnSignal.store(true);
    // Only for a moment: that write may itself wait on a paused terminal.
    for (int waited = 0; waited < 100 && drawing.load() && !drawingHere; ++waited)
        ::poll(nullptr, 0, 1);
    const int fd = wipeDescriptor.load();
    if (fd >= 0 && lineShown.load()) {
        const ssize_t written = ::write(fd, kWipe, sizeof kWipe - 1);
        (void)written; // nothing more can be done as the program ends
    }
}

int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

std::string ProgressText(const ProgressState& state, int columns) {
    const int room = columns - 1;
    // The parts, in the order in which they go as room runs out.
    std::string files;
    std::string megabytes;
    std::optional<double> bar;
    std::string time;
    std::string share;
    if (!state.bytes && state.files <= 1) {
        // Nothing to take a share of: how much, and how fast.
        share = Megabytes(state.bytesDone) + " MB read";
        if (state.seconds > 0)
            time = Megabytes(static_cast<std::uint64_t>(state.bytesDone / state.seconds)) + " MB/s";
    } else {
        double done = 1.0;
        if (state.bytes && *state.bytes > 0)
            done = static_cast<double>(state.bytesDone) / static_cast<double>(*state.bytes);
        else if (state.files > 0)
            done = static_cast<double>(state.filesDone) / static_cast<double>(state.files);
        done = std::clamp(done, 0.0, 1.0);
        share = Format("%d%%", static_cast<int>(done * 100));
        if (state.files > 1)
            files = Format("%llu/%llu files", static_cast<unsigned long long>(state.filesDone),
                           static_cast<unsigned long long>(state.files));
        megabytes = state.bytes ? Megabytes(state.bytesDone) + "/" + Megabytes(*state.bytes) + " MB"
                                : Megabytes(state.bytesDone) + " MB read";
        bar = done;
        time =
            (done > 0 && state.seconds > 0 ? Clock(state.seconds * (1 - done) / done) : "--:--") +
            " left";
    }
    for (int dropped = 0; dropped <= 4; ++dropped) {
        std::string line = share;
        for (const auto& [part, kept] :
             {std::pair{&files, dropped < 1}, std::pair{&megabytes, dropped < 2},
              std::pair{&time, dropped < 4}})
            if (kept && !part->empty())
                line += ", " + *part;
        const int left = room - static_cast<int>(line.size());
        if (bar && dropped < 3) {
            const int cells = std::min(kMostCells, left - 3); // brackets and a space
            if (cells >= kFewestCells)
                return Bar(*bar, cells) + " " + line;
        } else if (left >= 0) {
            return line;
        }
    }
    return {};
}

ProgressLine::ProgressLine(std::uint64_t files, std::optional<std::uint64_t> bytes, bool enabled)
    : files_(files), bytes_(bytes), enabled_(enabled), start_(std::chrono::steady_clock::now()),
      lastDrawn_(start_) {
    if (!enabled_)
        return;
    // The terminal opened again: O_NONBLOCK on standard error itself would
    // reach the shell and every program sharing the terminal.
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    char name[256];
    int fd = ::ttyname_r(STDERR_FILENO, name, sizeof name) == 0 ? ::open(name, kFlags) : -1;
    if (fd < 0)
        fd = ::open("/proc/self/fd/2", kFlags);
    wipeDescriptor.store(fd);
    SetLastStepOnSignals(WipeOnSignal);
}

ProgressLine::~ProgressLine() {
    Clear();
    if (!enabled_)
        return;
    SetLastStepOnSignals(nullptr);
    const int fd = wipeDescriptor.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

double ProgressLine::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressLine::Draw(const std::string& text) {
    drawing.store(true);
    drawingHere = true;
    if (!endingOnSignal.load())
        WriteAll(STDERR_FILENO, text);
    drawingHere = false;
    drawing.store(false);
}

void ProgressLine::Update(std::uint64_t filesDone, std::uint64_t bytesDone) {
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < 1s || now - lastDrawn_ < 100ms)
        return;
    lastDrawn_ = now;
    const ProgressState state{filesDone, files_, bytesDone, bytes_,
                              std::chrono::duration<double>(now - start_).count()};
    // The width is asked each time, so that the line follows a resize.
    const std::string text = ProgressText(state, TerminalColumns());
    if (text.empty()) {
        Clear();
        return;
    }
    lineShown.store(true);
    // Written over the line before, then cleared to the end of the row.
    Draw("\r" + text + "\033[K");
}

void ProgressLine::Clear() {
    if (!enabled_ || !lineShown.load())
        return;
    Draw(kWipe);
    lineShown.store(false);
}

bool ShowsOnTheTerminal(const std::string& output) {
    struct stat error {};
    struct stat target {};
    if (::isatty(STDERR_FILENO) == 0 || ::fstat(STDERR_FILENO, &error) != 0)
        return false;
    const int looked =
        output.empty() ? ::fstat(STDOUT_FILENO, &target) : ::stat(output.c_str(), &target);
    // /dev/tty is the controlling terminal, whatever its number.
    return looked == 0 && S_ISCHR(target.st_mode) &&
           (target.st_rdev == error.st_rdev || target.st_rdev == makedev(5, 0));
}
