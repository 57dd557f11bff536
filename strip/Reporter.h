#pragma once

#include "strip/Finding.h"
#include "strip/Progress.h"

#include <cstdint>
#include <string>
#include <string_view>

// The one place that writes what a run has to say on standard error, one
// line a finding (`FILE:LINE:COLUMN: warning|error: ...`), and that counts
// the failures for the exit status. Names are shown as the window shows them,
// with control characters escaped, so that a name cannot forge a line.
class Reporter {
  public:
    Reporter(bool quiet, bool strict, ProgressLine& progress)
        : quiet_(quiet), strict_(strict), progress_(progress) {}

    // The findings about one input (or a folder of inputs), at once, in
    // their order.
    void Report(const InputFindings& found);

    std::uint64_t Warnings() const { return warnings_; }
    std::uint64_t Failures() const { return failures_; }
    // 0 when every input was converted, 1 when any failed (or, with
    // --strict, gave a warning).
    int ExitStatus() const;

    // The line of one finding, without its line break.
    static std::string Line(std::string_view name, const Finding& finding);

  private:
    void Write(const std::string& text);

    bool quiet_;
    bool strict_;
    ProgressLine& progress_;
    std::uint64_t warnings_ = 0;
    std::uint64_t failures_ = 0;
};
