/*
 * Checks the guess of a text's encoding and the UTF-8 validity check that goes with it. The
 * detection cases run from a table and from two sample files. The validity check is tried on short
 * cases, then on long texts against a plain loop over single sequences, once at the width in use
 * and once at each width the processor has. The long texts matter because the check reads them in
 * blocks, where a sequence may cross an edge.
 */
#include "base/TextEncoding.h"
#include "base/Utf8.h"
#include "base/VectorWidth.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

struct DetectCase {
    const char* name;
    std::string bytes;
    std::string fileName;
    // Where a charset is declared, the content often contradicts it, so that the result can only
    // come from the declaration.
    TextEncoding expected;
};

// The first byte, 0x8A, is a UTF-8 continuation byte without a lead, so this text can never pass
// as UTF-8.
const std::string kSjisKanji = "\x8a\xbf\x8e\x9a"; // 漢字 in code page 932

// The cases fix the order of the rules: a byte order mark wins, then a known charset declared near
// the start of an HTML file, then valid UTF-8 that holds more than ASCII, and code page 932 is
// what remains. A cut-off end is forgiven only after a whole non-ASCII character: 青空 followed by
// E6 96 is UTF-8, but "abc" followed by E6 96 is code page 932.
const DetectCase kDetectCases[] = {
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "abc",
     "a.txt", TextEncoding::Utf8},
    {"ByteOrderMarkBeforeInvalidBytes", "\xEF\xBB\xBF" + kSjisKanji, "a.txt", TextEncoding::Utf8},
    {"MetaCharsetShiftJis", "<html><head><meta charset=\"Shift_JIS\"></head>漢字", "a.html",
     TextEncoding::Cp932},
    {"MetaCharsetUtf8", "<meta charset=utf-8>" + kSjisKanji, "a.htm", TextEncoding::Utf8},
    {"MetaCharsetUpperCase", "<META CHARSET='UTF-8'>" + kSjisKanji, "a.html", TextEncoding::Utf8},
    {"HttpEquivWindows31J",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Windows-31J\">漢字", "a.html",
     TextEncoding::Cp932},
    {"HttpEquivCp932MixedCase",
     "<Meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html;charset=cP932\">漢字", "a.HTML",
     TextEncoding::Cp932},
    {"HttpEquivMs932", "<meta http-equiv=Content-Type content=\"text/html; charset=MS932\">漢字",
     "a.htm", TextEncoding::Cp932},
    {"ByteOrderMarkBeatsDeclaredCharset", "\xEF\xBB\xBF<meta charset=\"Shift_JIS\">" + kSjisKanji,
     "a.html", TextEncoding::Utf8},
    {"HttpEquivAttributesSwapped",
     "<meta content=\"text/html; charset=utf-8\" http-equiv=\"Content-Type\">" + kSjisKanji,
     "a.html", TextEncoding::Utf8},
    {"HtmlWithoutCharsetGoesOn", "<p>漢字</p>", "a.htm", TextEncoding::Utf8},
    {"HtmlWithoutCharsetInCp932", "<p>" + kSjisKanji + "</p>", "a.htm", TextEncoding::Cp932},
    // "ぁs" holds 81 73, a code page 932 "《"; valid UTF-8 all the same.
    {"SmallASTrap", "ぁs《x》y", "a.txt", TextEncoding::Utf8},
    {"OtherCharsetGoesOn", "<meta charset=\"EUC-JP\">漢字", "a.html", TextEncoding::Utf8},
    {"OtherCharsetGoesOnToCp932", "<meta charset=\"EUC-JP\">" + kSjisKanji, "a.html",
     TextEncoding::Cp932},
    {"CharsetIgnoredInTextFile", "<meta charset=\"Shift_JIS\">漢字", "a.txt", TextEncoding::Utf8},
    {"CharsetPastTheFirstKilobyte", std::string(1024, ' ') + "<meta charset=\"Shift_JIS\">漢字",
     "a.html", TextEncoding::Utf8},
    {"ValidUtf8", "青空文庫《あおぞらぶんこ》\r\n", "a.txt", TextEncoding::Utf8},
    {"InvalidUtf8StaysCp932", kSjisKanji + "\r\n", "a.txt", TextEncoding::Cp932},
    {"OverlongIsInvalid", "\xC0\xAF", "a.txt", TextEncoding::Cp932},
    {"SurrogateIsInvalid", "\xED\xA0\x80", "a.txt", TextEncoding::Cp932},
    {"CutOffFinalSequence", "青空\xE6\x96", "a.txt", TextEncoding::Utf8},
    {"CutOffSequenceAloneIsNotEnough", "abc\xE6\x96", "a.txt", TextEncoding::Cp932},
    {"AsciiOnly", "abc\r\n", "a.txt", TextEncoding::Cp932},
    {"Empty", "", "a.txt", TextEncoding::Cp932},
};

class DetectEncodingTest : public testing::TestWithParam<DetectCase> {};

TEST_P(DetectEncodingTest, FollowsTheRulesInOrder) {
    const DetectCase& c = GetParam();
    EXPECT_EQ(DetectEncoding(c.bytes, c.fileName), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectEncodingTest, testing::ValuesIn(kDetectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Real text in code page 932, plain and HTML, has to come out right through the same rules as the
// short cases.
TEST(DetectEncodingTest, AozoraFixturesStayCodePage932) {
    EXPECT_EQ(DetectEncoding(Fixture("aozora-sample.txt"), "aozora-sample.txt"),
              TextEncoding::Cp932);
    EXPECT_EQ(DetectEncoding(Fixture("aozora-sample.html"), "aozora-sample.html"),
              TextEncoding::Cp932);
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    // Differs from valid only where the text ends inside a sequence that was correct so far: F0 9F
    // 98 at the end is accepted here, but the same three bytes before "a" are not.
    bool validWithCutOffEnd;
};

const Utf8Case kUtf8Cases[] = {
    {"Ascii", "plain", true, true},
    {"TwoThreeFourBytes", "\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80", true, true},
    {"LargestCodePoint", "\xF4\x8F\xBF\xBF", true, true},
    {"PastLargestCodePoint", "\xF4\x90\x80\x80", false, false},
    {"LoneContinuation", "a\x80", false, false},
    {"OverlongThreeBytes", "\xE0\x80\xAF", false, false},
    {"CutOffAtEnd", "a\xF0\x9F\x98", false, true},
    {"CutOffInMiddle",
     "\xF0\x9F\x98"
     "a",
     false, false},
    {"InvalidLeadF5", "\xF5\x80\x80\x80", false, false},
};

class Utf8ValidityTest : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ValidityTest, AcceptsOnlyWellFormedSequences) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
    EXPECT_EQ(IsValidUtf8(c.bytes, true), c.validWithCutOffEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8ValidityTest, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rule read one sequence at a time, as the reference for the sixteen-byte
// blocks the check reads a long text in.
bool SequenceBySequence(std::string_view bytes, bool allowCutOffEnd) {
    // Bytes must be unsigned here, since a plain char may be negative from 0x80 up.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size();) {
        const utf8::Sequence sequence = utf8::DecodeSequence(p + i, bytes.size() - i);
        // The first malformed sequence settles the answer. It is forgiven only if the end of the
        // text cut it short and the caller allows that.
        if (!sequence.wellFormed)
            return sequence.cutOff && allowCutOffEnd;
        i += sequence.length;
    }
    return true;
}

// Every vector width that this processor has; the check itself takes only
// the chosen one.
const std::vector<VectorWidth> kWidths = [] {
    std::vector<VectorWidth> widths;
    // Widths the processor lacks are left out, as the tests below force each listed width in turn.
    for (const VectorWidth width :
         {VectorWidth::Scalar, VectorWidth::Sixteen, VectorWidth::ThirtyTwo})
        if (ProcessorHas(width))
            widths.push_back(width);
    return widths;
}();

// Every lead byte and every byte after it, at every place in a block and on
// both sides of the blocks' end, among well-formed text of each length, read
// each way the processor has.
TEST(Utf8ValidityTest, LongTextsAgreeWithTheSequenceRule) {
    // Ten bytes: sequences of three, one, two and four bytes, so that block edges fall at
    // different places within them.
    const std::string filler = "\xE6\xBC\xA2"
                               "a"
                               "\xC3\xA9\xF0\x9F\x98\x80";
    // Values on both sides of the limits for a second byte: 80 to BF in general, but from A0 after
    // E0, up to 9F after ED, from 90 after F0 and up to 8F after F4.
    const unsigned char seconds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                     0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xFF};
    // 64 fills whole blocks of 16 and of 32 bytes, 80 only those of 16, and 71 and 95 leave a
    // rest. With ten bytes of filler, 71 also ends after a lone E6 and 95 after a lone C3, so the
    // cut-off flag matters even where the changed bytes do no harm.
    for (std::size_t size : {64u, 71u, 80u, 95u}) {
        std::string base;
        while (base.size() < size)
            base += filler;
        // Starting at 40 leaves well-formed text before the change and takes it across the edges
        // at 48 and 64.
        for (std::size_t at = 40; at < size; ++at) {
            for (int first = 0x80; first <= 0xFF; ++first) {
                for (const unsigned char second : seconds) {
                    std::string bytes = base.substr(0, size);
                    bytes[at] = static_cast<char>(first);
                    // At the last place there is no next byte, and the lead byte is left open at
                    // the end.
                    if (at + 1 < size)
                        bytes[at + 1] = static_cast<char>(second);
                    for (const bool cutOff : {false, true}) {
                        // An assertion that stops at the first mismatch, since one fault could
                        // otherwise fail many thousands of times.
                        ASSERT_EQ(IsValidUtf8(bytes, cutOff), SequenceBySequence(bytes, cutOff))
                            << size << " " << at << " " << first << " " << int{second};
                        for (const VectorWidth width : kWidths) {
                            // Has to live until the assertion below has run, as the width is
                            // chosen for its scope.
                            const ScopedVectorWidth scoped(width);
                            ASSERT_EQ(IsValidUtf8(bytes, cutOff), SequenceBySequence(bytes, cutOff))
                                << static_cast<int>(width) << " " << size << " " << at << " "
                                << first << " " << int{second};
                        }
                    }
                }
            }
        }
    }
}

// Sequences of every length left open at the end of the blocks, before ASCII
// and before the end of the text.
TEST(Utf8ValidityTest, SequenceOpenAtABlocksEnd) {
    const std::string ascii(64, 'a');
    for (const std::string open :
         {"\xC3", "\xE6", "\xE6\xBC", "\xF0", "\xF0\x9F", "\xF0\x9F\x98"}) {
        // Moves the open sequence over the edge at 64: F0 9F 98 after 61 letters ends exactly
        // there, and after 64 it lies wholly behind it.
        for (std::size_t before = 60; before <= 64; ++before) {
            const std::string atEnd = ascii.substr(0, before) + open;
            // Twenty more bytes carry the text past the edge, so the missing continuation has to
            // be noticed from the block before.
            const std::string beforeAscii = atEnd + std::string(20, 'b');
            EXPECT_EQ(IsValidUtf8(atEnd), false) << before << " " << open.size();
            EXPECT_EQ(IsValidUtf8(atEnd, true), true) << before << " " << open.size();
            // Allowing a cut-off end does not help here, because ASCII follows the open sequence
            // and the text does not end in it.
            EXPECT_EQ(IsValidUtf8(beforeAscii, true), false) << before << " " << open.size();
        }
    }
}

} // namespace
