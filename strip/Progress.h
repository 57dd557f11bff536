#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A one-line progress bar on a terminal: files and bytes done and an estimate
// of the time left. It appears only once the work has taken a second, and is
// wiped before anything else is printed.
class ProgressLine {
  public:
    ProgressLine(std::uint64_t totalFiles, std::uint64_t totalBytes, bool enabled);

    void Update(std::uint64_t filesDone, std::uint64_t bytesDone);
    // Removes the bar from the screen, if it is shown.
    void Clear();
    double Seconds() const;

  private:
    std::uint64_t totalFiles_;
    std::uint64_t totalBytes_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
};
