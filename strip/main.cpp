#include "base/SafeWrite.h"
#include "strip/StripOptions.h"
#include "strip/StripRun.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A descriptor of 0-2 that the caller closed (`2>&-`) would otherwise be
// handed to the first file the program opens, and messages meant for standard
// error would be written into an output. /dev/null takes its place, opened
// the other way round (standard input for writing, output and error for
// reading), so that using it fails as using the closed one would have, and a
// result meant for a closed standard output is an error, not lost in silence.
void OpenClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened != fd) {
            // Nothing sensible can be done without the three descriptors.
            if (opened >= 0)
                ::close(opened);
            ::_exit(2);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    OpenClosedStandardDescriptors();
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.options)
        return parsed.exitStatus;
    RemoveTemporaryFilesOnSignals();
    return RunStrip(*parsed.options);
}
