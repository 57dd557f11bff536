/*
 * Checks the step from a byte offset to a line and column for the user, both counted from 1. Each
 * case gives a text, an offset and an encoding, and one test compares both numbers. The encoding
 * matters because columns count characters, not bytes.
 */
#include "base/TextPosition.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PositionCase {
    const char* name;
    std::string text;
    // May point inside a character, which then counts as the character itself, or past the end,
    // which gives the place after the last character: 9 in "ab" is column 3.
    std::size_t offset;
    TextEncoding encoding;
    std::uint64_t line;
    std::uint64_t column;
};

const PositionCase kPositionCases[] = {
    {"Start", "abc", 0, TextEncoding::Cp932, 1, 1},
    {"FirstLine", "abc", 2, TextEncoding::Cp932, 1, 3},
    {"AfterCrLf", "ab\r\ncd", 5, TextEncoding::Cp932, 2, 2},
    {"OnTheLfOfCrLf", "ab\r\ncd", 3, TextEncoding::Cp932, 1, 4},
    {"LoneCrAndLoneLf", "a\rb\nc", 4, TextEncoding::Cp932, 3, 1},
    {"LfCrIsTwoLines", "a\n\rc", 3, TextEncoding::Cp932, 3, 1},
    // 漢字 then "x": two characters of two bytes each.
    {"Cp932DoubleBytes",
     "\x8a\xbf\x8e\x9a"
     "x",
     4, TextEncoding::Cp932, 1, 3},
    {"Cp932InsideACharacter", "\x8a\xbf\x8e\x9a", 3, TextEncoding::Cp932, 1, 2},
    // A lead byte before a byte that is no trail byte stands alone.
    {"Cp932LoneLead", "\x81 x", 2, TextEncoding::Cp932, 1, 3},
    {"Utf8Sequences", "\xE6\xBC\xA2\xE5\xAD\x97x", 6, TextEncoding::Utf8, 1, 3},
    {"Utf8SecondLine", "a\r\n\xE3\x80\x8A\xE3\x80\x8B", 6, TextEncoding::Utf8, 2, 2},
    {"Utf8InsideACharacter", "a\r\n\xE3\x80\x8A\xE3\x80\x8B", 8, TextEncoding::Utf8, 2, 2},
    {"PastTheEnd", "ab", 9, TextEncoding::Utf8, 1, 3},
};

class PositionTest : public testing::TestWithParam<PositionCase> {};

TEST_P(PositionTest, LineAndColumn) {
    const PositionCase& c = GetParam();
    const TextPosition position = PositionAt(c.text, c.offset, c.encoding);
    EXPECT_EQ(position.line, c.line);
    EXPECT_EQ(position.column, c.column);
}

INSTANTIATE_TEST_SUITE_P(Cases, PositionTest, testing::ValuesIn(kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
