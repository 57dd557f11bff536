#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ArgumentCase {
    const char* name;
    std::vector<const char*> argv;
    std::string first;
};

const ArgumentCase kArgumentCases[] = {
    {"None", {"wendrix"}, {}},
    {"One", {"wendrix", "/t/a.txt"}, "/t/a.txt"},
    {"OnlyTheFirstCounts", {"wendrix", "a.txt", "b.txt"}, "a.txt"},
    {"SpacesKept", {"wendrix", "/t/my texts/a b.txt"}, "/t/my texts/a b.txt"},
    {"EmptySkipped", {"wendrix", "", "b.txt"}, "b.txt"},
    {"Japanese", {"wendrix", "/t/青空.txt"}, "/t/青空.txt"},
    // A name unpacked from a Windows archive: code page 932, not UTF-8.
    {"NotUtf8", {"wendrix", "/t/\x95\x5C.txt"}, "/t/\x95\x5C.txt"},
    {"InvalidBytes", {"wendrix", "/t/\xFF\xFE.txt"}, "/t/\xFF\xFE.txt"},
    {"UriTakenAsItCame", {"wendrix", "file:///t/a%20b.txt"}, "file:///t/a%20b.txt"},
};

TEST(CommandLineTest, FirstArgument) {
    for (const ArgumentCase& c : kArgumentCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstArgument(static_cast<int>(c.argv.size()), c.argv.data()), c.first);
    }
}

TEST(CommandLineTest, ALongArgumentIsTakenWhole) {
    const std::string longPath = "/" + std::string(6000, 'x') + ".txt";
    const char* argv[] = {"wendrix", longPath.c_str()};
    EXPECT_EQ(FirstArgument(2, argv), longPath);
}

} // namespace
