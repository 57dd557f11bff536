#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The kinds of target a text may be written onto, and what must become of
// each, shared by every writer that writes through the one safe write: the
// window's Save and wendrix-strip's `-o FILE --force`.

// What a target holds before the write, where it is a file.
inline const std::string kOldTargetText = "old content";

// What writing onto a target left to look at: the path written to, and for a
// named pipe the reading end that received the bytes.
struct MadeTarget {
    std::string path;
    std::shared_ptr<int> pipeReader; // an open descriptor, closed when the last copy goes
};

enum class Writer { Window, Strip };

struct SaveTargetCase {
    const char* name;
    // Makes the target in `folder` (a path as bytes).
    std::function<MadeTarget(const std::string& folder)> make;
    enum class Outcome { Refused, Saved } outcome;
    // What else must hold afterwards, for the folder and the target.
    std::function<void(const std::string& folder, const std::string& target)> check;
    // Why the case cannot run here, or nothing.
    std::function<std::optional<std::string>(Writer)> unavailable = [](Writer) {
        return std::nullopt;
    };
    // Whether the bytes can be read back through the target (not from a
    // device, which swallows them).
    bool readBack = true;
};

void PrintTo(const SaveTargetCase& c, std::ostream* os);

const std::vector<SaveTargetCase>& SaveTargetCases();

// The bytes a target holds after a write: the file's, or what its pipe
// received.
std::string ReadTarget(const MadeTarget& target);

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// The names the folder must hold after the case's write, taken before it:
// those there now, and the target's if the write creates it.
std::vector<std::string> EntriesAfterWriting(const SaveTargetCase& c, const std::string& folder,
                                             const std::string& target);

std::string SaveTargetCaseName(const testing::TestParamInfo<SaveTargetCase>& info);
