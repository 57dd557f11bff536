#pragma once

#include <cstddef>
#include <span>
#include <string>

// Byte texts, what a pane shows for each, and how many of the shown characters
// hold their bytes because the shown character would not give them back. Both
// the codec and the pane must bring every one back byte for byte.
struct DisplayRoundTrip {
    const char* name;
    std::string bytes;
    std::u16string shown;
    std::size_t held;
};

std::span<const DisplayRoundTrip> DisplayRoundTrips();
