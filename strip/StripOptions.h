#pragma once

#include "strip/ConvertText.h"

#include <optional>
#include <string>
#include <vector>

// What the command line asks wendrix-strip to do.
struct StripOptions {
    TextSettings text;
    std::vector<std::string> inputs;      // "-" is standard input; none means standard input
    std::optional<std::string> output;    // -o; "-" is standard output
    std::optional<std::string> directory; // -d
    bool recursive = false;
    bool force = false;
    bool noClobber = false; // outputs there already are kept, quietly
    bool lineFeeds = false; // lines end with LF alone instead of CR LF
    bool sync = false;
    bool strict = false;
    bool quiet = false;
    bool verbose = false;
    unsigned jobs = 1;
};

// Either the options, or the exit status to leave with at once (0 after
// --help or --version, 2 after a usage error, whose message is printed).
struct ParsedCommandLine {
    std::optional<StripOptions> options;
    int exitStatus = 0;
};

ParsedCommandLine ParseCommandLine(int argc, char** argv);
