#include "documents/ShellLink.h"
#include "tests/documents/SampleShortcuts.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

std::vector<unsigned char> ReadSeed(const std::string& name) {
    const std::string bytes = ReadFile(std::string(WENDRIX_SHELLLINK_CORPUS) + "/" + name);
    return {bytes.begin(), bytes.end()};
}

// The fuzzer starts from these files; if the samples change, the committed seeds must be
// written again (write_shelllink_seeds) or the fuzzer starts from stale shapes.
TEST(SeedCorpus, HoldsTheSampleShortcutsAsBuilt) {
    for (const auto& sample : SampleShortcuts()) {
        const auto seed = ReadSeed(sample.FileName);
        EXPECT_EQ(seed, BuildShortcut(sample.Parts).Bytes) << sample.FileName;
        EXPECT_TRUE(ParseShellLink(seed).has_value()) << sample.FileName;
    }
}

} // namespace
