#pragma once

#include "strip/StripOptions.h"

// Carries out a parsed command line and returns the exit status: 0 when every
// input was converted, 1 when any could not be read, converted or written (or,
// with --strict, gave a warning), 2 for a command line that cannot be carried out.
int RunStrip(const StripOptions& options);
