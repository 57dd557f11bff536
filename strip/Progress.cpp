/*
 * Draws a progress bar on stderr by rewriting one terminal line, and wipes it on request. Both the
 * one-second delay and the time estimate are measured from construction, so the object should be
 * created when the work starts.
 */
#include "strip/Progress.h"

#include <cstdio>
#include <unistd.h>

ProgressLine::ProgressLine(std::uint64_t totalFiles, std::uint64_t totalBytes, bool enabled)
    : totalFiles_(totalFiles), totalBytes_(totalBytes), enabled_(enabled),
      start_(std::chrono::steady_clock::now()) {}

double ProgressLine::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressLine::Update(std::uint64_t filesDone, std::uint64_t bytesDone) {
    const double elapsed = Seconds();
    if (!enabled_ || elapsed < 1.0)
        return;
    // Bytes decide the share; files count only when the byte total is zero, and with both totals
    // zero the work counts as finished, which avoids a division by zero.
    const double share = totalBytes_ > 0   ? static_cast<double>(bytesDone) / totalBytes_
                         : totalFiles_ > 0 ? static_cast<double>(filesDone) / totalFiles_
                                           : 1.0;
    constexpr int kWidth = 24;
    const int filled = static_cast<int>(share * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    char left[32] = "--:--";
    if (share > 0.0) {
        // Assumes the rest runs at the average speed so far: 10 s at a share of 0.25 gives 10 *
        // 0.75 / 0.25 = 30 s, shown as 0:30.
        const auto seconds = static_cast<long>(elapsed * (1.0 - share) / share + 0.5);
        std::snprintf(left, sizeof left, "%ld:%02ld", seconds / 60, seconds % 60);
    }
    std::fprintf(stderr, "\r\033[K[%s] %llu/%llu files, %.1f/%.1f MB, %s left", bar,
                 static_cast<unsigned long long>(filesDone),
                 static_cast<unsigned long long>(totalFiles_), bytesDone / 1e6, totalBytes_ / 1e6,
                 left);
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Clear() {
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}
