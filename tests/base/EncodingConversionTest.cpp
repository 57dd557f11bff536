#include "base/EncodingConversion.h"

#include "base/Cp932Codec.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// GoogleTest cannot print a char32_t; a number it can.
std::optional<std::uint32_t> Number(std::optional<char32_t> c) {
    if (!c)
        return std::nullopt;
    return static_cast<std::uint32_t>(*c);
}

enum class Direction { ToUtf8, ToCp932 };

struct ConversionCase {
    const char* name;
    Direction direction;
    std::string input;
    std::string refused;  // the text when faults are refused, if there is none
    bool faulty;          // whether refusing stops at a fault
    std::size_t offset;   // where the first fault is
    std::string replaced; // the text when faults are replaced
    std::uint64_t replacements;
};

const ConversionCase kConversionCases[] = {
    {"AsciiBothWays", Direction::ToUtf8, "ab\r\n", "ab\r\n", false, 0, "ab\r\n", 0},
    // 漢字《かんじ》 in code page 932 and UTF-8.
    {"KanjiAndMarks", Direction::ToUtf8, "\x8a\xbf\x81\x73\x82\xa9\x81\x74",
     "\xE6\xBC\xA2\xE3\x80\x8A\xE3\x81\x8B\xE3\x80\x8B", false, 0,
     "\xE6\xBC\xA2\xE3\x80\x8A\xE3\x81\x8B\xE3\x80\x8B", 0},
    {"KanjiAndMarksBack", Direction::ToCp932, "\xE6\xBC\xA2\xE3\x80\x8A\xE3\x81\x8B\xE3\x80\x8B",
     "\x8a\xbf\x81\x73\x82\xa9\x81\x74", false, 0, "\x8a\xbf\x81\x73\x82\xa9\x81\x74", 0},
    {"HalfWidthKatakana", Direction::ToUtf8, "\xb1", "\xEF\xBD\xB1", false, 0, "\xEF\xBD\xB1", 0},
    // 0x80 and 0xFD are no character; 0x85 0x40 lies in an empty row.
    {"Cp932ByteWithoutCharacter", Direction::ToUtf8, "ab\x80x", "", true, 2, "ab\xEF\xBF\xBDx", 1},
    {"Cp932EmptyRow", Direction::ToUtf8, "\x85\x40z\xFD", "", true, 0, "\xEF\xBF\xBDz\xEF\xBF\xBD",
     2},
    {"Cp932LoneLeadAtEnd", Direction::ToUtf8, "a\x81", "", true, 1, "a\xEF\xBF\xBD", 1},
    // An emoji and a Hangul syllable have no code in code page 932.
    {"Emoji", Direction::ToCp932, "a\xF0\x9F\x98\x80z", "", true, 1, "a?z", 1},
    {"Hangul", Direction::ToCp932, "\xEA\xB0\x80", "", true, 0, "?", 1},
    {"BrokenUtf8", Direction::ToCp932, "a\xFF\xE3\x80z", "", true, 1, "a??z", 2},
    {"ByteOrderMarkDropped", Direction::ToCp932,
     "\xEF\xBB\xBF"
     "a",
     "a", false, 0, "a", 0},
    {"ByteOrderMarkInsideIsACharacter", Direction::ToCp932, "a\xEF\xBB\xBF", "", true, 1, "a?", 1},
};

ConvertedText Convert(const ConversionCase& c, Unconvertible unconvertible) {
    return c.direction == Direction::ToUtf8 ? Cp932ToUtf8(c.input, unconvertible)
                                            : Utf8ToCp932(c.input, unconvertible);
}

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, Refused) {
    const ConversionCase& c = GetParam();
    const ConvertedText converted = Convert(c, Unconvertible::Refuse);
    ASSERT_EQ(converted.fault.has_value(), c.faulty);
    if (c.faulty)
        EXPECT_EQ(converted.fault->offset, c.offset);
    else
        EXPECT_EQ(converted.text, c.refused);
    EXPECT_EQ(converted.replaced, 0u);
}

TEST_P(ConversionTest, Replaced) {
    const ConversionCase& c = GetParam();
    const ConvertedText converted = Convert(c, Unconvertible::Replace);
    EXPECT_FALSE(converted.fault.has_value());
    EXPECT_EQ(converted.text, c.replaced);
    EXPECT_EQ(converted.replaced, c.replacements);
    if (c.replacements > 0) {
        EXPECT_EQ(converted.firstReplacedAt, c.offset);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionTest, testing::ValuesIn(kConversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionTest, FaultNamesTheCharacter) {
    const ConvertedText emoji = Utf8ToCp932("ab\xF0\x9F\x98\x80", Unconvertible::Refuse);
    ASSERT_TRUE(emoji.fault.has_value());
    EXPECT_EQ(Number(emoji.fault->character), 0x1F600u);
    EXPECT_EQ(emoji.fault->bytes, "\xF0\x9F\x98\x80");
    const ConvertedText byte = Cp932ToUtf8("\xA0", Unconvertible::Refuse);
    ASSERT_TRUE(byte.fault.has_value());
    EXPECT_FALSE(byte.fault->character.has_value());
    EXPECT_EQ(byte.fault->bytes, "\xA0");
}

// Every two-byte character that decodes goes to UTF-8 and comes back as the
// code that encoding it gives.
TEST(ConversionTest, EveryCp932CharacterRoundTrips) {
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
            const cp932::Unit unit = cp932::DecodeUnit(bytes);
            if (unit.length != 2 || unit.shown == cp932::kReplacement)
                continue;
            const ConvertedText there = Cp932ToUtf8(bytes, Unconvertible::Refuse);
            ASSERT_FALSE(there.fault.has_value()) << lead << " " << trail;
            const ConvertedText back = Utf8ToCp932(there.text, Unconvertible::Refuse);
            ASSERT_FALSE(back.fault.has_value()) << lead << " " << trail;
            EXPECT_EQ(back.text, cp932::Encode(std::u16string(1, unit.shown)));
            if (unit.exact) {
                EXPECT_EQ(back.text, bytes);
            }
        }
    }
}

// The conversion character by character, as the reference for the table that
// a long text is converted with.
ConvertedText CharacterByCharacter(std::string_view text, Unconvertible unconvertible) {
    ConvertedText converted;
    for (std::size_t pos = 0; pos < text.size();) {
        const cp932::Unit unit = cp932::DecodeUnit(text.substr(pos));
        if (unit.shown == cp932::kReplacement) {
            if (unconvertible == Unconvertible::Refuse) {
                converted.fault =
                    ConversionFault{pos, std::string(text.substr(pos, unit.length)), std::nullopt};
                return converted;
            }
            if (converted.replaced++ == 0)
                converted.firstReplacedAt = pos;
        }
        utf8::Append(converted.text, unit.shown);
        pos += unit.length;
    }
    return converted;
}

void ExpectSameConversion(std::string_view text, const std::string& label) {
    for (const Unconvertible unconvertible : {Unconvertible::Refuse, Unconvertible::Replace}) {
        const ConvertedText expected = CharacterByCharacter(text, unconvertible);
        const ConvertedText got = Cp932ToUtf8(text, unconvertible);
        ASSERT_EQ(got.fault.has_value(), expected.fault.has_value()) << label;
        if (expected.fault) {
            EXPECT_EQ(got.fault->offset, expected.fault->offset) << label;
            EXPECT_EQ(got.fault->bytes, expected.fault->bytes) << label;
        } else {
            EXPECT_EQ(got.text, expected.text) << label;
        }
        EXPECT_EQ(got.replaced, expected.replaced) << label;
        EXPECT_EQ(got.firstReplacedAt, expected.firstReplacedAt) << label;
    }
}

// Every first byte with every byte after it, after ASCII runs that end at each
// place of an eight-byte word, and with the pair cut off by the end.
TEST(ConversionTest, EveryBytePairAgreesWithTheCharacterRule) {
    for (int first = 0x80; first <= 0xFF; ++first) {
        for (int second = 0; second <= 0xFF; ++second) {
            const std::string pair = {static_cast<char>(first), static_cast<char>(second)};
            for (std::size_t ascii = 0; ascii < 9; ++ascii) {
                const std::string text = std::string(ascii, 'a') + pair + "bcdefghij";
                ExpectSameConversion(text, std::to_string(first) + " " + std::to_string(second) +
                                               " after " + std::to_string(ascii));
            }
            // Among two-byte characters, which are converted two at a time.
            const std::string kanji = "\x8A\xBF";
            ExpectSameConversion(kanji + pair + kanji + kanji + pair + "\x8E",
                                 std::to_string(first) + " " + std::to_string(second) +
                                     " among kanji");
        }
        ExpectSameConversion(std::string(7, 'a') + static_cast<char>(first),
                             "at the end " + std::to_string(first));
    }
}

// A long text is converted in blocks; a lead byte may fall on the last byte
// of one, its trail byte on the first of the next.
TEST(ConversionTest, CharacterAcrossABlockBoundary) {
    const std::string kanji = "\x8A\xBF"; // 漢
    const std::string halfWidth = "\xB1"; // ｱ, three bytes in UTF-8
    for (std::size_t ascii = 0; ascii < 4; ++ascii) {
        std::string text = std::string(ascii, 'a');
        while (text.size() < 40000)
            text += kanji + halfWidth;
        ExpectSameConversion(text, "kanji after " + std::to_string(ascii));
        ExpectSameConversion(text.substr(0, (16 << 10) + 1), "cut " + std::to_string(ascii));
        std::string faulty = text;
        faulty[(16 << 10) + ascii] = '\xA0';
        ExpectSameConversion(faulty, "fault after " + std::to_string(ascii));
    }
}

TEST(ConversionTest, PuttingIntoRoomGiven) {
    std::string room(3 * 7 + 8, '\0');
    ConvertedText converted;
    EXPECT_EQ(
        PutCp932AsUtf8("\x8A\xBF\x8E\x9A\xB1!", Unconvertible::Refuse, room.data(), converted),
        10u);
    EXPECT_EQ(room.substr(0, 10), "\xE6\xBC\xA2\xE5\xAD\x97\xEF\xBD\xB1!");
    EXPECT_FALSE(converted.fault.has_value());
    EXPECT_EQ(PutCp932AsUtf8("ab\xA0\x8A\xBF", Unconvertible::Refuse, room.data(), converted), 2u);
    ASSERT_TRUE(converted.fault.has_value());
    EXPECT_EQ(converted.fault->offset, 2u);
    ConvertedText replaced;
    EXPECT_EQ(PutCp932AsUtf8("ab\xA0\x8A\xBF\xFD", Unconvertible::Replace, room.data(), replaced),
              11u);
    EXPECT_EQ(room.substr(0, 11), "ab\xEF\xBF\xBD\xE6\xBC\xA2\xEF\xBF\xBD");
    EXPECT_EQ(replaced.replaced, 2u);
    EXPECT_EQ(replaced.firstReplacedAt, 2u);
}

} // namespace
