/*
 * Checks that bytes shown in the pane can be written back unchanged. Decoding gives UTF-16 text
 * and a list of held bytes, those the text alone could not give back, and encoding needs both to
 * restore the original. Tables cover the known hard cases, random bytes and a sample file cover
 * the rest, and further tests take typed text, edits over held bytes, plain decoding and the entry
 * points that choose a codec by encoding.
 */
#include "base/Utf8Codec.h"
#include "base/DisplayCodec.h"
#include "base/Utf8.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// CR LF becomes a single \n and holds nothing, while a lone CR or LF gets a visible sign and is
// held. A U+FFFD need not stand for held bytes: EF BF BD in the file is that character itself.
struct DisplayCase {
    const char* name;
    std::string bytes;
    std::u16string shown;
    std::vector<std::string> held; // the held bytes, in order
};

// Each case must come back byte for byte through the pane's form.
const DisplayCase kDisplayCases[] = {
    {"Empty", "", u"", {}},
    {"Ascii", "Hello, world ~\\", u"Hello, world ~\\", {}},
    {"Japanese", "日本語の文《ぶん》", u"日本語の文《ぶん》", {}},
    {"TwoThreeFourBytes", "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80", u"é漢\U0001F600", {}},
    {"CrLf", "a\r\nb\r\n", u"a\nb\n", {}},
    {"LoneCr", "a\rb", u"a\u21B5b", {"\r"}},
    {"LoneLf", "a\nb", u"a\u21D3b", {"\n"}},
    {"LfCr", "a\n\rb", u"a\u21D3\u21B5b", {"\n", "\r"}},
    {"CrCrLf", "\r\r\n", u"\u21B5\n", {"\r"}},
    {"ControlBytes",
     std::string("\0\x01\t\x1B\x7F", 5),
     std::u16string(u"\0\x01\t\x1B\x7F", 5),
     {}},
    {"LoneContinuationBytes", "a\x80\xBF", u"a\uFFFD\uFFFD", {"\x80", "\xBF"}},
    {"InvalidLeads",
     "\xC0\xC1\xF5\xFF",
     u"\uFFFD\uFFFD\uFFFD\uFFFD",
     {"\xC0", "\xC1", "\xF5", "\xFF"}},
    // A started sequence that breaks off is one U+FFFD for all its bytes.
    {"CutOffBeforeAscii", "\xE6\x96x", u"\uFFFDx", {"\xE6\x96"}},
    {"CutOffFourBytes", "\xF0\x9F\x98", u"\uFFFD", {"\xF0\x9F\x98"}},
    {"CutOffBeforeCrLf", "\xE3\r\n", u"\uFFFD\n", {"\xE3"}},
    {"OverlongIsOneByteEach", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", {"\xE0", "\x80", "\xAF"}},
    {"Surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", {"\xED", "\xA0", "\x80"}},
    {"CodePage932Bytes",
     "\x8A\xBF\x8E\x9A",
     u"\uFFFD\uFFFD\uFFFD\uFFFD",
     {"\x8A", "\xBF", "\x8E", "\x9A"}},
    // Characters the pane would break at, or take for frame marks.
    {"LineSeparator", "a\xE2\x80\xA8z", u"a\uFFFDz", {"\xE2\x80\xA8"}},
    {"ParagraphSeparator", "\xE2\x80\xA9", u"\uFFFD", {"\xE2\x80\xA9"}},
    {"FrameMarks", "\xEF\xB7\x90\xEF\xB7\x91", u"\uFFFD\uFFFD", {"\xEF\xB7\x90", "\xEF\xB7\x91"}},
    {"ByteOrderMarkIsACharacterHere", "\xEF\xBB\xBFx", u"\uFEFFx", {}},
    {"ReplacementCharacterItself", "\xEF\xBF\xBD", u"\uFFFD", {}},
    {"Noncharacters", "\xEF\xBF\xBE\xF4\x8F\xBF\xBF", u"\uFFFE\U0010FFFF", {}},
};

class Utf8Display : public testing::TestWithParam<DisplayCase> {};

TEST_P(Utf8Display, ShowsAndComesBackExactly) {
    const DisplayCase& c = GetParam();
    const DisplayText display = utf8::DecodeForDisplay(c.bytes);
    EXPECT_EQ(display.text, c.shown);
    std::vector<std::string> held;
    for (const HeldBytes& h : display.held) {
        // A held entry is tied to its place by the character shown there, which is how encoding
        // can later tell whether the user has replaced it.
        EXPECT_EQ(display.text[h.position], h.shown);
        held.push_back(h.bytes);
    }
    EXPECT_EQ(held, c.held);
    // The count is made without building the text and must agree with it in UTF-16 units, so
    // U+1F600 counts as two.
    EXPECT_EQ(utf8::CountDisplayCharacters(c.bytes), display.text.size());
    // Compared as hex, so that a failure shows the bytes even where they are not readable text.
    EXPECT_EQ(Hex(utf8::EncodeFromDisplay(display.text, display.held)), Hex(c.bytes));
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Display, testing::ValuesIn(kDisplayCases),
                         [](const testing::TestParamInfo<DisplayCase>& info) {
                             return info.param.name;
                         });

struct EncodeCase {
    const char* name;
    std::u16string text;
    std::string bytes;
};

class Utf8Encode : public testing::TestWithParam<EncodeCase> {};

// What the user types or pastes: every character is kept, nothing becomes "?".
TEST_P(Utf8Encode, KeepsEveryCharacter) {
    // With nothing held, \n, U+2028 and U+2029 are all written as CR LF. That is why a U+2028
    // found in a file has to be held: otherwise saving would turn it into a line break. A
    // surrogate without its partner becomes EF BF BD.
    EXPECT_EQ(Hex(utf8::EncodeFromDisplay(GetParam().text, {})), Hex(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Encode,
    testing::Values(EncodeCase{"Empty", u"", ""}, EncodeCase{"Mixed", u"aあ\nｱ亜", "aあ\r\nｱ亜"},
                    EncodeCase{"EuroAndCopyright", u"€©", "€©"},
                    EncodeCase{"Emoji", u"a\U0001F600b",
                               "a\xF0\x9F\x98\x80"
                               "b"},
                    EncodeCase{"SupplementaryKanji", u"\U00020B9F", "\xF0\xA0\xAE\x9F"},
                    EncodeCase{"YenSignStaysYenSign", u"\u00A5\\", "\xC2\xA5\\"},
                    EncodeCase{"LineSeparatorsBecomeCrLf", u"a\u2029b\u2028c\nd",
                               "a\r\nb\r\nc\r\nd"},
                    EncodeCase{"LoneHighSurrogate", std::u16string(1, u'\xD83D') + u"a",
                               "\xEF\xBF\xBD"
                               "a"},
                    EncodeCase{"LoneLowSurrogate", std::u16string(1, u'\xDE00'), "\xEF\xBF\xBD"},
                    EncodeCase{"Nul", std::u16string(1, u'\0'), std::string(1, '\0')}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// The text is four units long: "a", U+FFFD for 80, "b", and U+FFFD for E2 80 A8.
TEST(Utf8Display, HeldBytesGiveWayToAnotherCharacter) {
    const DisplayText display = utf8::DecodeForDisplay("a\x80"
                                                       "b\xE2\x80\xA8");
    std::u16string edited = display.text;
    // Only the entry at position 1 gives way. The one at position 3 still matches its character
    // and keeps its three bytes.
    edited[1] = u'x';
    EXPECT_EQ(utf8::EncodeFromDisplay(edited, display.held), "axb\xE2\x80\xA8");
    edited[3] = u'€';
    EXPECT_EQ(utf8::EncodeFromDisplay(edited, display.held), "axb€");
}

TEST(Utf8Display, RandomBytesComeBackExactly) {
    // A fixed seed, so that a failing round comes up again on the next run.
    std::mt19937 random(8);
    // Bytes that make up UTF-8 more often than chance would, so that long
    // sequences, whole and broken, turn up.
    const std::string alphabet = "a\r\n\x80\x8A\xA0\xBF\xC2\xDF\xE0\xE2\xE3\xED\xEF\xF0\xF4\xF5";
    // Both ends are included. The 17 bytes of the alphabet follow the 256 plain values, so 0 to
    // 272 can be drawn, 256 stands for "a", and each byte of the alphabet is twice as likely as
    // the others.
    std::uniform_int_distribution<int> pick(0, 255 + static_cast<int>(alphabet.size()));
    std::uniform_int_distribution<int> length(0, 64);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(static_cast<std::size_t>(length(random)), '\0');
        for (char& b : bytes) {
            const int p = pick(random);
            b = p < 256 ? static_cast<char>(p) : alphabet[static_cast<std::size_t>(p - 256)];
        }
        const DisplayText display = utf8::DecodeForDisplay(bytes);
        ASSERT_EQ(utf8::CountDisplayCharacters(bytes), display.text.size());
        ASSERT_EQ(Hex(utf8::EncodeFromDisplay(display.text, display.held)), Hex(bytes));
    }
}

TEST(Utf8Display, SampleFileComesBackExactly) {
    const std::string bytes = TestData("aozora-sample.utf8.txt");
    // Stops here if the sample is missing or cut down, as an empty text would pass everything
    // below.
    ASSERT_GT(bytes.size(), 30000u);
    const DisplayText display = utf8::DecodeForDisplay(bytes);
    // Nothing held means that the sample is well-formed and that its line breaks are all CR LF.
    EXPECT_TRUE(display.held.empty());
    EXPECT_EQ(utf8::EncodeFromDisplay(display.text, display.held), bytes);
}

// E6 96 breaks off at "b" and gives one U+FFFD for both bytes, and C0 gives one of its own. Unlike
// the pane's form, the lone CR stays a CR.
TEST(Utf8Decode, OneReplacementForEachMaximalSubpart) {
    EXPECT_EQ(utf8::Decode("a\xE6\x96"
                           "b\xF0\x9F\x98\x80\xC0\r"),
              u"a\uFFFDb\U0001F600\uFFFD\r");
}

// The result is the number of bytes to keep back until more text arrives. E0 80 counts as 0
// because no further byte could complete it: 80 may not follow E0.
TEST(Utf8CutOffEnd, CountsOnlyASequenceTheEndCutsShort) {
    EXPECT_EQ(utf8::CutOffEndLength(""), 0u);
    EXPECT_EQ(utf8::CutOffEndLength("abc"), 0u);
    EXPECT_EQ(utf8::CutOffEndLength("a\xE6"), 1u);
    EXPECT_EQ(utf8::CutOffEndLength("a\xE6\x96"), 2u);
    EXPECT_EQ(utf8::CutOffEndLength("\xF0\x9F\x98"), 3u);
    EXPECT_EQ(utf8::CutOffEndLength("\xE6\x96\x87"), 0u); // whole
    EXPECT_EQ(utf8::CutOffEndLength("a\x96"), 0u);        // no lead
    EXPECT_EQ(utf8::CutOffEndLength("\xE0\x80"), 0u);     // broken, not cut short
    EXPECT_EQ(utf8::CutOffEndLength("\x8A\xBF\x8E"), 0u); // code page 932 bytes
}

// The same bytes through the encoding-blind entry points land in the codec of
// the encoding given.
TEST(DisplayCodec, FollowsTheEncoding) {
    // あ twice, first in code page 932 and then in UTF-8, so either codec reads only one of the
    // two.
    const std::string bytes = "\x82\xA0\xE3\x81\x82";
    const DisplayText cp932 = DecodeForDisplay(bytes, TextEncoding::Cp932);
    const DisplayText utf8 = DecodeForDisplay(bytes, TextEncoding::Utf8);
    EXPECT_EQ(cp932.text.substr(0, 1), u"あ");
    // 82 and A0 are continuation bytes without a lead, one U+FFFD each, which with あ makes the
    // three characters counted below.
    EXPECT_EQ(utf8.text, u"\uFFFD\uFFFDあ");
    EXPECT_EQ(CountDisplayCharacters(bytes, TextEncoding::Cp932), cp932.text.size());
    EXPECT_EQ(CountDisplayCharacters(bytes, TextEncoding::Utf8), 3u);
    // Code page 932 has no euro sign and "?" is written in its place.
    EXPECT_EQ(EncodeFromDisplay(u"あ€", {}, TextEncoding::Cp932), "\x82\xA0?");
    EXPECT_EQ(EncodeFromDisplay(u"あ€", {}, TextEncoding::Utf8), "あ€");
    EXPECT_EQ(Decode("\x82\xA0", TextEncoding::Cp932), u"あ");
    EXPECT_EQ(Decode("\xE3\x81\x82", TextEncoding::Utf8), u"あ");
}

} // namespace
