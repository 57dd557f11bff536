#include "shell/CommandLine.h"

std::string FirstArgument(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] != nullptr && argv[i][0] != '\0')
            return argv[i];
    return {};
}
