#include "conversion/Markup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StripCase {
    const char* name;
    std::string input;
    std::string html;
    bool htmlUnclosed;
    std::string ruby;
    bool rubyUnclosed;
};

// "漢字《かんじ》です" and friends, written as code page 932 bytes.
const std::string kKanji = "\x8a\xbf\x8e\x9a";                // 漢字
const std::string kKanjiReading = "\x82\xa9\x82\xf1\x82\xb6"; // かんじ
const std::string kDesu = "\x82\xc5\x82\xb7";                 // です
const std::string kRubyOpen = "\x81\x73";                     // 《
const std::string kRubyClose = "\x81\x74";                    // 》
const std::string kFullwidthA = "\x82\x81";                   // ａ, whose trail byte is 0x81
const std::string kYomi = "\x93\xc7\x82\xdd";                 // 読み

const StripCase kStripCases[] = {
    {"Empty", "", "", false, "", false},
    {"Paragraph", "<p>abc</p>\r\n", "abc\r\n", false, "<p>abc</p>\r\n", false},
    {"NoMarks", "abc\r\n", "abc\r\n", false, "abc\r\n", false},
    {"Reading", kKanji + kRubyOpen + kKanjiReading + kRubyClose + kDesu + "\r\n",
     kKanji + kRubyOpen + kKanjiReading + kRubyClose + kDesu + "\r\n", false,
     kKanji + kDesu + "\r\n", false},
    {"UnclosedTag", "a<b", "a<b", true, "a<b", false},
    {"UnclosedReading", "a" + kRubyOpen + "b", "a" + kRubyOpen + "b", false, "a" + kRubyOpen + "b",
     true},
    {"UnclosedAfterTags", "x<i>y</i>z<b", "xyz<b", true, "x<i>y</i>z<b", false},
    {"StrayCloseBeforeTag", "a>b<c>d", "a>bd", false, "a>b<c>d", false},
    {"TwoStrayCloses", "a>b>c<d>e", "a>b>ce", false, "a>b>c<d>e", false},
    {"TextAfterLastTagKept", "<p>x</p>y>z", "xy>z", false, "<p>x</p>y>z", false},
    {"NestingNotRecognised", kRubyOpen + "a" + kRubyOpen + "b" + kRubyClose + "c" + kRubyClose,
     kRubyOpen + "a" + kRubyOpen + "b" + kRubyClose + "c" + kRubyClose, false, "c" + kRubyClose,
     false},
    {"TrailByteIsNoMark", kFullwidthA + "s" + kYomi + kRubyClose + "x",
     kFullwidthA + "s" + kYomi + kRubyClose + "x", false,
     kFullwidthA + "s" + kYomi + kRubyClose + "x", false},
    // A stray 》 before a reading is ordinary text, kept once.
    {"StrayRubyClose", "a" + kRubyClose + "b" + kRubyOpen + "r" + kRubyClose + "c",
     "a" + kRubyClose + "b" + kRubyOpen + "r" + kRubyClose + "c", false, "a" + kRubyClose + "bc",
     false},
    // A lead byte without a valid trail stands alone; the 《 after it still counts.
    {"LoneLeadBeforeMark",
     "\x81"
     "a" +
         kRubyOpen + "r" + kRubyClose,
     "\x81"
     "a" +
         kRubyOpen + "r" + kRubyClose,
     false,
     "\x81"
     "a",
     false},
    // 0x81 0x81 0x73: the first two bytes are one character (＝), so no 《 starts at byte 1.
    {"MarkBytesStraddleCharacters", "\x81\x81\x73" + kRubyClose, "\x81\x81\x73" + kRubyClose, false,
     "\x81\x81\x73" + kRubyClose, false},
    // Other Aozora notation and character references pass through.
    {"OtherNotationKept",
     "\x81\x62"
     "a&amp;<br>b\x81\x6d\x81\x94\x81\x6e",
     "\x81\x62"
     "a&amp;b\x81\x6d\x81\x94\x81\x6e",
     false,
     "\x81\x62"
     "a&amp;<br>b\x81\x6d\x81\x94\x81\x6e",
     false},
    {"EmptyTagAndReading", "a<>b" + kRubyOpen + kRubyClose + "c",
     "ab" + kRubyOpen + kRubyClose + "c", false, "a<>bc", false},
    {"NulBytesAreText", std::string("a\0<x>b", 6), std::string("a\0b", 3), false,
     std::string("a\0<x>b", 6), false},
};

class StripTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripTest, Html) {
    const StripCase& c = GetParam();
    const StripResult result = StripHtmlTags(c.input);
    EXPECT_EQ(result.text, c.html);
    EXPECT_EQ(result.unclosed, c.htmlUnclosed);
}

TEST_P(StripTest, Ruby) {
    const StripCase& c = GetParam();
    const StripResult result = StripAozoraRuby(c.input);
    EXPECT_EQ(result.text, c.ruby);
    EXPECT_EQ(result.unclosed, c.rubyUnclosed);
}

// A strip reads only the bytes of the view it is given: a lead byte just
// before the view and closing marks just after it change nothing.
TEST_P(StripTest, ReadsOnlyTheBytesOfItsView) {
    const StripCase& c = GetParam();
    const std::string around = "\x82" + c.input + ">" + kRubyClose + std::string(100, 'z');
    const std::string_view view = std::string_view(around).substr(1, c.input.size());
    const StripResult html = StripHtmlTags(view);
    EXPECT_EQ(html.text, c.html);
    EXPECT_EQ(html.unclosed, c.htmlUnclosed);
    const StripResult ruby = StripAozoraRuby(view);
    EXPECT_EQ(ruby.text, c.ruby);
    EXPECT_EQ(ruby.unclosed, c.rubyUnclosed);
}

// Collects the stretches a strip hands on, as a writer would.
class Joined final : public KeptStretches {
  public:
    void Keep(std::string_view stretch) override {
        EXPECT_FALSE(stretch.empty());
        text.append(stretch);
        ++stretches;
    }
    std::string text;
    size_t stretches = 0;
};

void ExpectSameAsInto(const std::string& input) {
    Joined html;
    const StripFindings htmlFindings = StripHtmlTagsInto(input, html);
    const StripResult htmlResult = StripHtmlTags(input);
    EXPECT_EQ(html.text, htmlResult.text);
    EXPECT_EQ(htmlFindings.unclosed, htmlResult.unclosed);
    EXPECT_EQ(htmlFindings.unclosedAt, htmlResult.unclosedAt);
    for (const TextEncoding encoding : {TextEncoding::Cp932, TextEncoding::Utf8}) {
        Joined ruby;
        const StripFindings rubyFindings = StripAozoraRubyInto(input, encoding, ruby);
        const StripResult rubyResult = StripAozoraRuby(input, encoding);
        EXPECT_EQ(ruby.text, rubyResult.text);
        EXPECT_EQ(rubyFindings.unclosed, rubyResult.unclosed);
        EXPECT_EQ(rubyFindings.unclosedAt, rubyResult.unclosedAt);

        std::string inPlace = input;
        const StripFindings inPlaceFindings = StripAozoraRubyInPlace(inPlace, encoding);
        EXPECT_EQ(inPlace, rubyResult.text);
        EXPECT_EQ(inPlaceFindings.unclosed, rubyResult.unclosed);
        EXPECT_EQ(inPlaceFindings.unclosedAt, rubyResult.unclosedAt);
    }
}

TEST_P(StripTest, StretchesJoinToTheResult) {
    ExpectSameAsInto(GetParam().input);
}

// A mark opened before the text: the strip of the mark and the text together
// drops everything up to the close EndOfOpen* names and keeps what the
// text's own strip keeps from there on, or, with no close, keeps it all.
void ExpectClosesTheOpenMark(const std::string& open, const std::string& input, std::size_t end,
                             const StripResult& joined, const StripResult& rest) {
    if (end == std::string_view::npos) {
        EXPECT_TRUE(joined.unclosed);
        EXPECT_EQ(joined.unclosedAt, 0u);
        EXPECT_EQ(joined.text, open + input);
        return;
    }
    ASSERT_LE(end, input.size());
    EXPECT_EQ(joined.text, rest.text);
    EXPECT_EQ(joined.unclosed, rest.unclosed);
    if (rest.unclosed) {
        EXPECT_EQ(joined.unclosedAt, open.size() + end + rest.unclosedAt);
    }
}

TEST_P(StripTest, EndOfAMarkOpenBeforeTheText) {
    const std::string& input = GetParam().input;
    const std::size_t tagEnd = EndOfOpenTag(input);
    ExpectClosesTheOpenMark("<", input, tagEnd, StripHtmlTags("<" + input),
                            StripHtmlTags(std::string_view(input).substr(
                                tagEnd == std::string_view::npos ? 0 : tagEnd)));
    const std::size_t readingEnd = EndOfOpenReading(input, TextEncoding::Cp932);
    ExpectClosesTheOpenMark(kRubyOpen, input, readingEnd, StripAozoraRuby(kRubyOpen + input),
                            StripAozoraRuby(std::string_view(input).substr(
                                readingEnd == std::string_view::npos ? 0 : readingEnd)));
}

INSTANTIATE_TEST_SUITE_P(Cases, StripTest, testing::ValuesIn(kStripCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnclosedCase {
    const char* name;
    std::string input;
    size_t htmlAt; // where the unclosed "<" stands
    size_t rubyAt; // where the unclosed 《 stands
};

const UnclosedCase kUnclosedCases[] = {
    {"AtStart", "<a" + kRubyOpen + "b", 0, 2},
    {"AfterClosedOnes", "a<b>c<d" + kRubyOpen + "x" + kRubyClose + kRubyOpen + "y", 5, 12},
    // Every "<" after the last ">" is inside the one unclosed tag.
    {"SecondOpeningInside", "<p>x<y<z" + kRubyOpen + kRubyOpen + "w", 4, 8},
};

class UnclosedTest : public testing::TestWithParam<UnclosedCase> {};

TEST_P(UnclosedTest, PositionOfTheMark) {
    const UnclosedCase& c = GetParam();
    const StripResult html = StripHtmlTags(c.input);
    EXPECT_TRUE(html.unclosed);
    EXPECT_EQ(html.unclosedAt, c.htmlAt);
    EXPECT_EQ(c.input.substr(c.htmlAt, 1), "<");
    const StripResult ruby = StripAozoraRuby(c.input);
    EXPECT_TRUE(ruby.unclosed);
    EXPECT_EQ(ruby.unclosedAt, c.rubyAt);
    EXPECT_EQ(c.input.substr(c.rubyAt, 2), kRubyOpen);
}

TEST(UnclosedTest, PositionOfAUtf8Mark) {
    // "a《b》c《d": the second 《 starts at byte 9.
    const StripResult ruby = StripAozoraRuby("a\xE3\x80\x8A"
                                             "b\xE3\x80\x8B"
                                             "c\xE3\x80\x8A"
                                             "d",
                                             TextEncoding::Utf8);
    EXPECT_TRUE(ruby.unclosed);
    EXPECT_EQ(ruby.unclosedAt, 9u);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnclosedTest, testing::ValuesIn(kUnclosedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StripTest, ManyMarksKeepEveryByteBetweenThem) {
    // A long text with a reading every few bytes: guards against losing or
    // repeating text between marks, and against quadratic copying of the rest.
    std::string input;
    std::string expected;
    for (int i = 0; i < 200000; ++i) {
        const std::string base = kKanji + std::to_string(i);
        input += base + kRubyOpen + kKanjiReading + kRubyClose;
        expected += base;
    }
    input += "end";
    expected += "end";
    const StripResult result = StripAozoraRuby(input);
    EXPECT_FALSE(result.unclosed);
    EXPECT_EQ(result.text, expected);
    ExpectSameAsInto(input);
}

// A text kept whole goes out as one stretch, however many blocks it spans.
TEST(StripTest, TextWithoutMarksIsOneStretch) {
    const std::string text(1000, 'x');
    Joined html;
    StripHtmlTagsInto(text, html);
    EXPECT_EQ(html.stretches, 1u);
    Joined ruby;
    StripAozoraRubyInto(text, TextEncoding::Cp932, ruby);
    EXPECT_EQ(ruby.stretches, 1u);
    Joined twoRuns;
    StripHtmlTagsInto(std::string(100, 'a') + "<b>" + std::string(100, 'c'), twoRuns);
    EXPECT_EQ(twoRuns.stretches, 2u);
}

TEST(StripTest, LongHtmlKeepsEveryByteBetweenTags) {
    // Text runs and tags of many lengths, so that tags open and close at every
    // offset of the 64-byte blocks the scan works in, with a stray ">" in each
    // run and a second "<" in each tag; then an unclosed tag starting at every
    // offset near the end of the text.
    std::string body;
    std::string kept;
    for (int i = 0; i < 600; ++i) {
        const std::string run = std::string(static_cast<size_t>(i % 131), 'a' + i % 26) + ">";
        body += run + "<" + std::string(static_cast<size_t>(i % 97), 'x') + "<>";
        kept += run;
    }
    for (size_t length = 0; length < 150; ++length) {
        SCOPED_TRACE(length);
        const std::string unclosed = "<" + std::string(length, 'y') + "<z";
        const StripResult open = StripHtmlTags(body + unclosed);
        EXPECT_TRUE(open.unclosed);
        EXPECT_EQ(open.text, kept + unclosed);
        ExpectSameAsInto(body + unclosed);
        ExpectSameAsInto(body + unclosed + ">" + std::string(length, 'w'));
        const StripResult closed = StripHtmlTags(body + unclosed + ">" + std::string(length, 'w'));
        EXPECT_FALSE(closed.unclosed);
        EXPECT_EQ(closed.text, kept + std::string(length, 'w'));
    }
}

} // namespace

namespace {

struct Utf8RubyCase {
    const char* name;
    std::string input;
    std::string expected;
    bool unclosed;
};

// The same marks in UTF-8: 《 E3 80 8A, 》 E3 80 8B.
const Utf8RubyCase kUtf8RubyCases[] = {
    {"Reading", "漢字《かんじ》です\r\n", "漢字です\r\n", false},
    {"TwoReadings", "青空《あおぞら》文庫《ぶんこ》\r\n", "青空文庫\r\n", false},
    {"PunctuationIsNoMark", "、。「」\r\n", "、。「」\r\n", false},
    // "ぁs" is E3 81 81 73: a code page 932 scan would take 81 73 for 《.
    {"SmallASTrap", "ぁs《x》y", "ぁsy", false},
    {"SmallASTrapWithoutReading", "ぁsぁt", "ぁsぁt", false},
    {"Unclosed", "a《b", "a《b", true},
    {"StrayClose", "a》b《r》c", "a》bc", false},
    // A cut-off sequence before the mark does not hide it.
    {"BrokenLeadBeforeMark", "\xE3\x80《r》z", "\xE3\x80z", false},
    {"MarkAtEnd", "x《", "x《", true},
    {"CloseCutOff", "x《r\xE3\x80", "x《r\xE3\x80", true},
    // Other characters whose last bytes are 80 8A are not marks.
    {"HairSpaceIsNoMark",
     "a\xE2\x80\x8A"
     "b\xE2\x80\x8B",
     "a\xE2\x80\x8A"
     "b\xE2\x80\x8B",
     false},
};

class Utf8RubyTest : public testing::TestWithParam<Utf8RubyCase> {};

TEST_P(Utf8RubyTest, StripsReadingsAtCharacterStarts) {
    const Utf8RubyCase& c = GetParam();
    const StripResult result = StripAozoraRuby(c.input, TextEncoding::Utf8);
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.unclosed, c.unclosed);
}

TEST_P(Utf8RubyTest, EndOfAReadingOpenBeforeTheText) {
    const std::string& input = GetParam().input;
    const std::size_t end = EndOfOpenReading(input, TextEncoding::Utf8);
    ExpectClosesTheOpenMark(
        "《", input, end, StripAozoraRuby("《" + input, TextEncoding::Utf8),
        StripAozoraRuby(std::string_view(input).substr(end == std::string_view::npos ? 0 : end),
                        TextEncoding::Utf8));
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8RubyTest, testing::ValuesIn(kUtf8RubyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StripTest, CodePage932ReadsTheTrapAsAMark) {
    // What the UTF-8 rule protects against: read as code page 932, the bytes
    // of "ぁs《x》y" hold a false 《 (81 73) inside "ぁ".
    const StripResult asCp932 = StripAozoraRuby("ぁs《x》y", TextEncoding::Cp932);
    EXPECT_NE(asCp932.text, "ぁsy");
}

} // namespace
