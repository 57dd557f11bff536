#include "base/SafeWrite.h"
#include "strip/StripOptions.h"
#include "strip/StripRun.h"

int main(int argc, char** argv) {
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (!parsed.options)
        return parsed.exitStatus;
    RemoveTemporaryFilesOnSignals();
    return RunStrip(*parsed.options);
}
