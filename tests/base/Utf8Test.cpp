/*
 * Checks the decoding of a single UTF-8 sequence from the front of a text. A table covers
 * well-formed and broken starts, and a loop sends every code point through Append and back. Even a
 * broken start has a length, so a caller can always step on.
 */
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

// GoogleTest cannot print a char32_t; a number it can.
std::optional<std::uint32_t> Number(std::optional<char32_t> c) {
    // An absent value stays absent, so a failed decode never compares equal to U+0000.
    if (!c)
        return std::nullopt;
    return static_cast<std::uint32_t>(*c);
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    // For a broken sequence, the bytes that were right so far: E3 80 before "a" gives 2 and leaves
    // the "a" to be read next, while E0 80 AF gives 1, as 80 cannot follow E0.
    std::size_t length;
    std::optional<char32_t> codePoint;
};

const DecodeCase kDecodeCases[] = {
    {"Ascii", "a", 1, U'a'},
    {"TwoBytes", "\xC3\xA9", 2, U'\u00E9'},
    {"ThreeBytes", "\xE3\x80\x8A", 3, U'\u300A'},
    {"FourBytes", "\xF0\x9F\x98\x80", 4, U'\U0001F600'},
    {"OverlongTwo", "\xC0\xAF", 1, std::nullopt},
    {"OverlongThree", "\xE0\x80\xAF", 1, std::nullopt},
    {"Surrogate", "\xED\xA0\x80", 1, std::nullopt},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", 1, std::nullopt},
    {"StrayContinuation", "\x80", 1, std::nullopt},
    {"CutShort", "\xE3\x80", 2, std::nullopt},
    {"BrokenThirdByte",
     "\xE3\x80"
     "a",
     2, std::nullopt},
    {"ByteFF", "\xFF", 1, std::nullopt},
};

class DecodeOneTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeOneTest, LengthAndCodePoint) {
    const utf8::Decoded decoded = utf8::DecodeOne(GetParam().bytes);
    EXPECT_EQ(decoded.length, GetParam().length);
    EXPECT_EQ(Number(decoded.codePoint), Number(GetParam().codePoint));
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeOneTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeOneTest, EveryCodePointComesBack) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are no characters of their own, and decoding refuses their bytes.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string bytes;
        utf8::Append(bytes, c);
        const utf8::Decoded decoded = utf8::DecodeOne(bytes);
        ASSERT_EQ(decoded.length, bytes.size()) << static_cast<std::uint32_t>(c);
        ASSERT_EQ(Number(decoded.codePoint), static_cast<std::uint32_t>(c));
    }
}

} // namespace
