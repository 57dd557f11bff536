#pragma once

#include <QString>

// The file named on the command line: the first non-empty argument after the
// program's own path, taken whole. The shell has already split the line and
// removed the quotes; Qt has already taken its own options out of argv.
QString FirstArgument(int argc, const char* const* argv);
