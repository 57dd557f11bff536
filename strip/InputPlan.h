#pragma once

#include "strip/Finding.h"
#include "strip/MemberNames.h"
#include "strip/StripOptions.h"
#include "strip/ZipArchive.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Which texts a run converts and where each result goes, decided before any
// text is read, so that a clash of output names stops the run before anything
// is written. In a folder run the results mirror the inputs: a file found in a
// folder named on the command line goes to the same place under DIR, and an
// archive's members go to their own folders beside where the archive lies.

struct PlannedMember {
    ZipMember member;
    MemberName name;
    std::string outputPath;       // in a folder run; empty otherwise or when refused
    bool outputIsArchive = false; // outputPath is the archive itself (a link to it)
};

struct Task {
    enum class Kind { StandardInput, TextFile, Archive };
    Kind kind = Kind::TextFile;
    std::string path;  // the file or archive as named on the command line
    std::string shown; // how messages name it
    // The bytes it will read, for the progress line, when known: a regular
    // file's size; an archive's text members' compressed sizes. None for a
    // pipe, a device, or standard input that is no regular file.
    std::optional<std::uint64_t> size;
    std::string outputPath; // a text's output file; empty: standard output
    std::string subfolder;  // in a folder run, where under DIR its results go
    std::shared_ptr<ZipArchive> archive;
    std::vector<PlannedMember> members; // an archive's text members, in archive order
    std::optional<Finding> refusal;     // why the input cannot be taken at all
};

struct Plan {
    std::vector<Task> tasks;
    bool intoFolder = false;
    std::vector<std::string> usageErrors; // the run must not start
    // Folders that could not be listed (errors) and archives that give
    // nothing to convert (warnings), in the order found.
    std::vector<InputFindings> findings;
    std::vector<std::string> folders; // to be made before the run, parents first
    std::uint64_t skipped = 0;        // outputs there already, kept (--no-clobber)
};

Plan MakePlan(const StripOptions& options);
