#pragma once

#include <string>

// The file named on the command line: the first non-empty argument after the
// program's own path, taken whole and as the bytes the system gave, so that a
// name that is not UTF-8 reaches the file system unchanged. The shell has
// already split the line and removed the quotes; Qt has already taken its own
// options out of argv.
std::string FirstArgument(int argc, const char* const* argv);
