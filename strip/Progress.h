#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The progress line wendrix-strip draws on a terminal, by bytes of input:
// with every input's size known, the share done, a bar and the time left;
// for one pipe or standard input, the megabytes read and the rate; for
// several inputs of which some have no size, the share of the files.

// Where a run stands at one moment.
struct ProgressState {
    std::uint64_t filesDone = 0;
    std::uint64_t files = 0;
    std::uint64_t bytesDone = 0;
    // The bytes to read, when every input's size is known (an archive's
    // are its text members' compressed sizes).
    std::optional<std::uint64_t> bytes;
    double seconds = 0; // since the run started
};

// The line for a terminal `columns` wide. It is never wider than
// `columns - 1`, so that it cannot wrap (a terminal may wrap a line that
// reaches its last column); as room runs out the file count goes first, then
// the megabytes, then the bar, then the time left (or the rate); where not
// even the share (or the megabytes read) fits, it is empty.
std::string ProgressText(const ProgressState& state, int columns);

// The line on standard error, redrawn in place. It appears once the work has
// taken a second, is redrawn at most ten times a second at the terminal's
// width of that moment, and is wiped before anything else is printed, at the
// end, and when a signal ends the program.
class ProgressLine {
  public:
    // `enabled`: standard error is a terminal the line may be drawn on.
    ProgressLine(std::uint64_t files, std::optional<std::uint64_t> bytes, bool enabled);
    // Wipes the line.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool Enabled() const { return enabled_; }
    void Update(std::uint64_t filesDone, std::uint64_t bytesDone);
    // Removes the line from the screen, if it is shown.
    void Clear();
    double Seconds() const;

  private:
    void Draw(const std::string& text);

    std::uint64_t files_;
    std::optional<std::uint64_t> bytes_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_;
};

// Whether results written to `output` (empty: standard output) show on the
// terminal of standard error, where the line would break into them.
bool ShowsOnTheTerminal(const std::string& output);
