// The progress line at every terminal width from 0 to 200 columns: it never
// reaches the terminal's last column (where a terminal wraps it), its parts
// go in one order as room runs out (the file count, the megabytes, the bar,
// the time left), and it is empty where not even the share fits.

#include "strip/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ProgressCase {
    const char* name;
    ProgressState state;
    // The line with room for everything; the parts it shows, empty where the
    // case has none (the bar is told by its bracket).
    std::string whole;
    std::string share;
    std::string files;
    std::string megabytes;
    bool bar;
    std::string time; // the time left, or the rate
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

const ProgressCase kCases[] = {
    {"KnownSizes",
     {3, 10, 42'300'000, 100'000'000, 10.0},
     "[############..................] 42%, 3/10 files, 42.3/100.0 MB, 0:14 left",
     "42%",
     "3/10 files",
     "42.3/100.0 MB",
     true,
     "0:14 left"},
    {"NothingDoneYet",
     {0, 10, 0, 100'000'000, 1.0},
     "[..............................] 0%, 0/10 files, 0.0/100.0 MB, --:-- left",
     "0%",
     "0/10 files",
     "0.0/100.0 MB",
     true,
     "--:-- left"},
    {"AllDone",
     {10, 10, 100'000'000, 100'000'000, 7.0},
     "[##############################] 100%, 10/10 files, 100.0/100.0 MB, 0:00 left",
     "100%",
     "10/10 files",
     "100.0/100.0 MB",
     true,
     "0:00 left"},
    // One input: no file count.
    {"OneLargeFile",
     {0, 1, 150'000'000, 300'000'000, 2.0},
     "[###############...............] 50%, 150.0/300.0 MB, 0:02 left",
     "50%",
     "",
     "150.0/300.0 MB",
     true,
     "0:02 left"},
    // Hours ahead, and a count of a million files.
    {"HoursLeft",
     {12'000, 1'000'000, 200'000'000, 20'000'000'000, 100.0},
     "[..............................] 1%, 12000/1000000 files, 200.0/20000.0 MB, 2:45:00 left",
     "1%",
     "12000/1000000 files",
     "200.0/20000.0 MB",
     true,
     "2:45:00 left"},
    // A pipe or standard input alone: how much, and how fast.
    {"PipeAlone",
     {0, 1, 3'145'728, std::nullopt, 2.0},
     "3.1 MB read, 1.6 MB/s",
     "3.1 MB read",
     "",
     "",
     false,
     "1.6 MB/s"},
    // Several inputs, one a pipe: the share of the files.
    {"SomeWithoutSize",
     {30, 31, 5'000'000, std::nullopt, 3.0},
     "[#############################.] 96%, 30/31 files, 5.0 MB read, 0:00 left",
     "96%",
     "30/31 files",
     "5.0 MB read",
     true,
     "0:00 left"},
    // Every input empty: the files tell the share.
    {"EmptyFiles",
     {2, 4, 0, 0, 1.5},
     "[###############...............] 50%, 2/4 files, 0.0/0.0 MB, 0:02 left",
     "50%",
     "2/4 files",
     "0.0/0.0 MB",
     true,
     "0:02 left"},
};

class ProgressTextTest : public testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTextTest, FitsEveryWidthAndDropsItsPartsInOrder) {
    const ProgressCase& c = GetParam();
    EXPECT_EQ(ProgressText(c.state, 200), c.whole);
    // The parts in the order they go; those the case has.
    struct Part {
        const char* what;
        bool has;
        std::function<bool(const std::string&)> shown;
    };
    const auto holds = [](const std::string& part) {
        return [part](const std::string& line) { return line.find(part) != std::string::npos; };
    };
    std::vector<Part> parts = {
        {"file count", !c.files.empty(), holds(c.files)},
        {"megabytes", !c.megabytes.empty(), holds(c.megabytes)},
        {"bar", c.bar, [](const std::string& line) { return line.starts_with("["); }},
        {"time", !c.time.empty(), holds(c.time)},
    };
    std::erase_if(parts, [](const Part& part) { return !part.has; });

    std::size_t droppedBefore = parts.size() + 1; // at the width before: more than all
    for (int columns = 0; columns <= 200; ++columns) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::string line = ProgressText(c.state, columns);
        EXPECT_LT(static_cast<int>(line.size()), std::max(columns, 1)) << line;
        if (line.empty()) {
            // Only where not even the share fits.
            EXPECT_LT(columns - 1, static_cast<int>(c.share.size()));
            EXPECT_EQ(droppedBefore, parts.size() + 1) << "a line, then none at more room";
            continue;
        }
        EXPECT_TRUE(line.find(c.share) != std::string::npos) << line;
        // The parts shown are those left after the first few in the order.
        std::size_t dropped = 0;
        while (dropped < parts.size() && !parts[dropped].shown(line))
            ++dropped;
        for (std::size_t i = dropped; i < parts.size(); ++i)
            EXPECT_TRUE(parts[i].shown(line)) << parts[i].what << " missing from " << line;
        EXPECT_LE(dropped, droppedBefore) << "more room shows less: " << line;
        droppedBefore = dropped;
        if (c.bar && line.starts_with("[")) {
            // The bar is filled by the share (of its cells, rounded down).
            const std::size_t end = line.find(']');
            const std::string cells = line.substr(1, end - 1);
            EXPECT_GE(cells.size(), 10u);
            EXPECT_LE(cells.size(), 30u);
            const auto filled =
                static_cast<std::size_t>(std::count(cells.begin(), cells.end(), '#'));
            const double share = std::stod(c.share) / 100 * static_cast<double>(cells.size());
            EXPECT_NEAR(static_cast<double>(filled), share, 1.0) << line;
        }
    }
    EXPECT_EQ(droppedBefore, 0u) << "200 columns show every part";
    // The share alone needs its own width and one column more.
    EXPECT_EQ(ProgressText(c.state, static_cast<int>(c.share.size())), "");
    EXPECT_EQ(ProgressText(c.state, static_cast<int>(c.share.size()) + 1), c.share);
}

INSTANTIATE_TEST_SUITE_P(States, ProgressTextTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
