#include "base/Cp932Codec.h"
#include "tests/support/DisplayRoundTrips.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Every lead/trail pair either comes back as itself, or is the other code of a
// character with two codes: its canonical code is itself a two-byte code that
// decodes to the same character and comes back exactly.
TEST(Cp932Codec, EveryTwoByteCodeDecodesAndEncodesBack) {
    int decodable = 0;
    int duplicates = 0;
    std::set<int> leadsWithCharacters;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            if (!cp932::IsLeadByte(static_cast<unsigned char>(lead)) ||
                !cp932::IsTrailByte(static_cast<unsigned char>(trail))) {
                continue;
            }
            const std::string pair = Bytes({lead, trail});
            SCOPED_TRACE(Hex(pair));
            const cp932::Unit unit = cp932::DecodeUnit(pair);
            ASSERT_EQ(unit.length, 2u);
            if (unit.shown == cp932::kReplacement) {
                EXPECT_FALSE(unit.exact);
                EXPECT_EQ(cp932::Encode(cp932::Decode(pair)), "?");
                continue;
            }
            ++decodable;
            leadsWithCharacters.insert(lead);
            const std::string canonical = cp932::Encode(std::u16string(1, unit.shown));
            EXPECT_EQ(unit.exact, canonical == pair);
            if (!unit.exact) {
                ++duplicates;
                ASSERT_EQ(canonical.size(), 2u) << Hex(canonical);
                const cp932::Unit back = cp932::DecodeUnit(canonical);
                EXPECT_EQ(back.shown, unit.shown);
                EXPECT_TRUE(back.exact) << Hex(canonical);
            }
        }
    }
    // Rows 9-10 and 0xEB, 0xEC, 0xEF hold no characters in code page 932;
    // every other lead byte does.
    std::set<int> expectedLeads;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (cp932::IsLeadByte(static_cast<unsigned char>(lead)) && lead != 0x85 && lead != 0x86 &&
            lead != 0xEB && lead != 0xEC && lead != 0xEF) {
            expectedLeads.insert(lead);
        }
    }
    EXPECT_EQ(leadsWithCharacters, expectedLeads);
    EXPECT_GT(decodable, 9000);
    EXPECT_GT(duplicates, 0);
}

struct DuplicateCase {
    int second;
    int canonical;
    char16_t shown;
};

// Characters with two codes in code page 932 and the code that encoding the
// character gives.
const DuplicateCase kDuplicates[] = {
    {0xFA54, 0x81CA, u'\uFFE2'}, // fullwidth not sign: IBM extension to JIS row 2
    {0xEEF9, 0x81CA, u'\uFFE2'}, // NEC-selected IBM extension of the same
    {0xFA5B, 0x81E6, u'\u2235'}, // because
    {0x879A, 0x81E6, u'\u2235'}, // NEC row 13 duplicate of the same
    {0x8790, 0x81E0, u'\u2252'}, {0x8791, 0x81DF, u'\u2261'},
    {0x8792, 0x81E7, u'\u222B'}, {0x8795, 0x81E3, u'\u221A'},
    {0x8796, 0x81DB, u'\u22A5'}, {0x8797, 0x81DA, u'\u2220'},
    {0x879B, 0x81BF, u'\u2229'}, {0x879C, 0x81BE, u'\u222A'},
    {0xFA4A, 0x8754, u'\u2160'}, // Roman numeral one: IBM to NEC row 13
    {0xFA53, 0x875D, u'\u2169'}, {0xFA58, 0x878A, u'\u3231'},
    {0xFA59, 0x8782, u'\u2116'}, {0xFA5A, 0x8784, u'\u2121'},
    {0xEEEF, 0xFA40, u'\u2170'}, // small Roman numeral one: NEC-selected to IBM
    {0xED40, 0xFA5C, u'\u7E8A'}, // first NEC-selected kanji
    {0xEEEC, 0xFC4B, u'\u9ED1'}, // last NEC-selected kanji
};

class Cp932Duplicate : public testing::TestWithParam<DuplicateCase> {};

TEST_P(Cp932Duplicate, DecodesToTheCharacterAndEncodesToTheCanonicalCode) {
    const DuplicateCase& c = GetParam();
    const std::string second = Bytes({c.second >> 8, c.second & 0xFF});
    const std::string canonical = Bytes({c.canonical >> 8, c.canonical & 0xFF});
    const cp932::Unit unit = cp932::DecodeUnit(second);
    EXPECT_EQ(unit.shown, c.shown);
    EXPECT_FALSE(unit.exact);
    EXPECT_EQ(Hex(cp932::Encode(std::u16string(1, c.shown))), Hex(canonical));
    EXPECT_TRUE(cp932::DecodeUnit(canonical).exact);
}

INSTANTIATE_TEST_SUITE_P(KnownPairs, Cp932Duplicate, testing::ValuesIn(kDuplicates));

TEST(Cp932Codec, SingleBytes) {
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<unsigned char>(byte);
        const std::string bytes = Bytes({byte});
        SCOPED_TRACE(Hex(bytes));
        const cp932::Unit unit = cp932::DecodeUnit(bytes);
        EXPECT_EQ(unit.length, 1u);
        if (b <= 0x7F) {
            // glibc keeps 0x5C as backslash and 0x7E as tilde, like all of ASCII.
            EXPECT_EQ(unit.shown, static_cast<char16_t>(b));
            EXPECT_TRUE(unit.exact);
        } else if (b >= 0xA1 && b <= 0xDF) {
            EXPECT_EQ(unit.shown, static_cast<char16_t>(0xFF61 + (b - 0xA1)));
            EXPECT_TRUE(unit.exact);
        } else {
            // Lead bytes alone (here: at the end of the text), 0x80, 0xA0, 0xFD-0xFF.
            EXPECT_EQ(unit.shown, cp932::kReplacement);
            EXPECT_FALSE(unit.exact);
        }
    }
}

struct UnitCase {
    const char* name;
    std::string bytes;
    std::size_t length;
    char16_t shown;
    bool exact;
};

class Cp932Unit : public testing::TestWithParam<UnitCase> {};

TEST_P(Cp932Unit, DecodesTheFirstCharacter) {
    const UnitCase& c = GetParam();
    const cp932::Unit unit = cp932::DecodeUnit(c.bytes);
    EXPECT_EQ(unit.length, c.length);
    EXPECT_EQ(unit.shown, c.shown);
    EXPECT_EQ(unit.exact, c.exact);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cp932Unit,
    testing::Values(UnitCase{"Hiragana", "\x82\xA0x", 2, u'あ', true},
                    UnitCase{"Kanji", "\x88\x9F", 2, u'亜', true},
                    UnitCase{"TrailIsBackslash", "\x95\x5C", 2, u'表', true},
                    UnitCase{"LeadBeforeCr", "\x82\r\n", 1, cp932::kReplacement, false},
                    UnitCase{"LeadBeforeSpace", "\x82 ", 1, cp932::kReplacement, false},
                    UnitCase{"LeadBeforeDel", "\x82\x7F", 1, cp932::kReplacement, false},
                    UnitCase{"LeadBeforeFd", "\x82\xFD", 1, cp932::kReplacement, false},
                    UnitCase{"PairInEmptyRow", "\x85\x40", 2, cp932::kReplacement, false},
                    UnitCase{"UnassignedPair", "\x82\x40", 2, cp932::kReplacement, false},
                    UnitCase{"UserDefinedFirst", "\xF0\x40", 2, u'\uE000', true},
                    UnitCase{"UserDefinedLast", "\xF9\xFC", 2, u'\uE757', true},
                    UnitCase{"HalfwidthKatakana", "\xB1\x82\xA0", 1, u'ｱ', true}),
    [](const testing::TestParamInfo<UnitCase>& info) { return info.param.name; });

struct EncodeCase {
    const char* name;
    std::u16string text;
    std::string bytes;
};

class Cp932Encode : public testing::TestWithParam<EncodeCase> {};

TEST_P(Cp932Encode, GivesTheBytesOrQuestionMarks) {
    EXPECT_EQ(Hex(cp932::Encode(GetParam().text)), Hex(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cp932Encode,
    testing::Values(EncodeCase{"Empty", u"", ""},
                    EncodeCase{"Mixed", u"aあ\r\nｱ亜", "a\x82\xA0\r\n\xB1\x88\x9F"},
                    EncodeCase{"Euro", u"a€b", "a?b"},
                    EncodeCase{"EmojiIsOneQuestionMark", u"a\U0001F600b", "a?b"},
                    EncodeCase{"SupplementaryKanji", u"\U00020B9F", "?"},
                    EncodeCase{"LoneHighSurrogate", std::u16string(1, u'\xD83D') + u"a", "?a"},
                    EncodeCase{"LoneLowSurrogate", std::u16string(1, u'\xDE00'), "?"},
                    EncodeCase{"ReplacementCharacter", u"\uFFFD", "?"},
                    EncodeCase{"YenSignFoldsOntoBackslash", u"\u00A5", "\x5C"},
                    EncodeCase{"NotSign", u"\u00AC\uFFE2", "\x81\xCA\x81\xCA"},
                    EncodeCase{"WaveDashAndFullwidthTilde", u"\u301C\uFF5E", "\x81\x60\x81\x60"},
                    EncodeCase{"Nul", std::u16string(1, u'\0'), std::string(1, '\0')}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

class Cp932Display : public testing::TestWithParam<DisplayRoundTrip> {};

TEST_P(Cp932Display, ShowsAndComesBackExactly) {
    const DisplayRoundTrip& c = GetParam();
    const cp932::DisplayText display = cp932::DecodeForDisplay(c.bytes);
    EXPECT_EQ(display.text, c.shown);
    EXPECT_EQ(display.held.size(), c.held);
    EXPECT_EQ(cp932::CountDisplayCharacters(c.bytes), display.text.size());
    EXPECT_EQ(Hex(cp932::EncodeFromDisplay(display.text, display.held)), Hex(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(Cases, Cp932Display, testing::ValuesIn(DisplayRoundTrips()),
                         [](const testing::TestParamInfo<DisplayRoundTrip>& info) {
                             return info.param.name;
                         });

TEST(Cp932Display, HeldBytesGiveWayToAnotherCharacter) {
    const cp932::DisplayText display = cp932::DecodeForDisplay("a\x80"
                                                               "b\xFA\x54");
    std::u16string edited = display.text;
    edited[1] = u'x';
    EXPECT_EQ(cp932::EncodeFromDisplay(edited, display.held), "axb\xFA\x54");
    edited[3] = u'\u2235';
    EXPECT_EQ(cp932::EncodeFromDisplay(edited, display.held), "axb\x81\xE6");
}

TEST(Cp932Display, LineSeparatorsBecomeCrLf) {
    EXPECT_EQ(cp932::EncodeFromDisplay(u"a\u2029b\u2028c\nd", {}), "a\r\nb\r\nc\r\nd");
}

TEST(Cp932Display, RandomBytesComeBackExactly) {
    std::mt19937 random(932);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 64);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(static_cast<std::size_t>(length(random)), '\0');
        for (char& b : bytes) {
            b = static_cast<char>(byte(random));
        }
        const cp932::DisplayText display = cp932::DecodeForDisplay(bytes);
        ASSERT_EQ(Hex(cp932::EncodeFromDisplay(display.text, display.held)), Hex(bytes));
    }
}

// The whole-text loops take printable ASCII eight bytes at a time and every
// other unit by a table, and write their result a few kilobytes at a time;
// unit by unit through DecodeUnit the texts must come out the same, held bytes
// and all.
void ExpectWholeTextLoopsAgreeWithUnitByUnit(const std::string& bytes) {
    SCOPED_TRACE(bytes.size() < 200 ? Hex(bytes) : std::to_string(bytes.size()) + " bytes");
    std::u16string shown;
    std::u16string plain;
    std::vector<std::size_t> heldAt;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::string_view rest = std::string_view(bytes).substr(pos);
        const cp932::Unit unit = cp932::DecodeUnit(rest);
        plain += unit.shown;
        if (rest.starts_with("\r\n")) {
            shown += u'\n';
            plain += u'\n';
            pos += 2;
            continue;
        }
        if (rest[0] == '\r' || rest[0] == '\n') {
            heldAt.push_back(shown.size());
            shown += rest[0] == '\r' ? cp932::kLoneCrShown : cp932::kLoneLfShown;
        } else {
            if (!unit.exact) {
                heldAt.push_back(shown.size());
            }
            shown += unit.shown;
        }
        pos += unit.length;
    }
    const cp932::DisplayText display = cp932::DecodeForDisplay(bytes);
    ASSERT_TRUE(display.text == shown);
    ASSERT_EQ(display.held.size(), heldAt.size());
    for (std::size_t i = 0; i < heldAt.size(); ++i) {
        ASSERT_EQ(display.held[i].position, heldAt[i]);
    }
    ASSERT_EQ(cp932::CountDisplayCharacters(bytes), shown.size());
    ASSERT_TRUE(cp932::Decode(bytes) == plain);
    ASSERT_EQ(Hex(cp932::EncodeFromDisplay(display.text, display.held)), Hex(bytes));
}

std::string RandomPieces(std::mt19937& random, int count) {
    static const std::string pieces[] = {"abcdefgh", "ijklmnopq", "a",    " ",    "~\x7F",
                                         "\r\n",     "\r",        "\n",   "\t",   "\x82\xA0",
                                         "\x93\xFA", "\xFA\x54",  "\x80", "\x82", "\xB1",
                                         "\x81\x40", "\xEF\x40",  "\xFD"};
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += pieces[piece(random)];
    }
    return bytes;
}

TEST(Cp932Display, WholeTextLoopsAgreeWithUnitByUnit) {
    std::mt19937 random(15);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 5000; ++round) {
        ExpectWholeTextLoopsAgreeWithUnitByUnit(RandomPieces(random, length(random)));
    }
}

// Texts of several steps, with every kind of unit standing across the end of
// the first step (4,096 bytes) in each position.
TEST(Cp932Display, WholeTextLoopsAgreeAcrossTheirSteps) {
    for (const std::string unit : {"\x82\xA0", "\r\n", "\r", "\x82", "\xFA\x54", "\x80"}) {
        for (std::size_t before = 4090; before <= 4097; ++before) {
            ExpectWholeTextLoopsAgreeWithUnitByUnit(std::string(before, 'a') + unit + "xyz");
            ExpectWholeTextLoopsAgreeWithUnitByUnit(std::string(before, '\xB1') + unit);
        }
    }
    std::mt19937 random(4096);
    std::uniform_int_distribution<int> length(2000, 8000);
    for (int round = 0; round < 40; ++round) {
        ExpectWholeTextLoopsAgreeWithUnitByUnit(RandomPieces(random, length(random)));
    }
}

TEST(Cp932Display, SampleFileComesBackExactly) {
    const std::string bytes = Fixture("aozora-sample.txt");
    ASSERT_FALSE(bytes.empty());
    const cp932::DisplayText display = cp932::DecodeForDisplay(bytes);
    EXPECT_EQ(display.text.find(cp932::kReplacement), std::u16string::npos);
    EXPECT_EQ(cp932::EncodeFromDisplay(display.text, display.held), bytes);
}

} // namespace
