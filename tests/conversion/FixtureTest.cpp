#include "base/Cp932Codec.h"
#include "base/TextEncoding.h"
#include "conversion/AozoraCleanup.h"
#include "conversion/LineBreaks.h"
#include "conversion/Markup.h"
#include "tests/support/SampleTexts.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

StripResult Strip(Conversion conversion, std::string_view text, TextEncoding encoding) {
    return conversion == Conversion::AozoraRuby ? StripAozoraRuby(text, encoding)
                                                : StripHtmlTags(text);
}

class FixtureTest : public testing::TestWithParam<SampleText> {};

TEST_P(FixtureTest, MatchesTheHandCheckedResult) {
    const SampleText& c = GetParam();
    const std::string source = Fixture(c.fixture);
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(DetectEncoding(source, c.fixture), TextEncoding::Cp932);
    const StripResult result =
        Strip(c.conversion, NormalizeLineBreaks(source), TextEncoding::Cp932);
    EXPECT_FALSE(result.unclosed);
    EXPECT_EQ(result.text, TestData(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Samples, FixtureTest, testing::ValuesIn(kSampleTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// UTF-8 copies of the samples, both read with TestData(). Their results are
// the hand-checked ones put through iconv, so both encodings must agree
// character for character.
const SampleText kUtf8SampleTexts[] = {
    {"Utf8AozoraText", "aozora-sample.utf8.txt", "aozora-sample.utf8.ruby-stripped.txt",
     Conversion::AozoraRuby},
    {"Utf8AozoraHtml", "aozora-sample.utf8.html", "aozora-sample.utf8.tags-stripped.txt",
     Conversion::HtmlTags},
};

class Utf8FixtureTest : public testing::TestWithParam<SampleText> {};

TEST_P(Utf8FixtureTest, MatchesTheHandCheckedResult) {
    const SampleText& c = GetParam();
    const std::string source = TestData(c.fixture);
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(DetectEncoding(source, c.fixture), TextEncoding::Utf8);
    const StripResult result = Strip(c.conversion, NormalizeLineBreaks(source), TextEncoding::Utf8);
    EXPECT_FALSE(result.unclosed);
    EXPECT_EQ(result.text, TestData(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Samples, Utf8FixtureTest, testing::ValuesIn(kUtf8SampleTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixtureTest, SampleTextIsAlreadyInCrLfForm) {
    const std::string source = Fixture("aozora-sample.txt");
    EXPECT_EQ(NormalizeLineBreaks(source), source);
}

// The Aozora clean-up of the sample, which is the notation legend itself. The
// expected files are UTF-8, as the clean-up gives them for the sample decoded
// from code page 932, and were checked by hand against the sample rule by rule.
struct CleanupFixture {
    const char* name;
    const char* expected;
    bool body;
};

const CleanupFixture kCleanupFixtures[] = {
    {"Everything", "aozora-sample.aozora.txt", false},
    {"EverythingAndBody", "aozora-sample.aozora-body.txt", true},
};

class CleanupFixtureTest : public testing::TestWithParam<CleanupFixture> {};

// Each character that code page 932 cannot hold as "?", as the clean-up of
// code page 932 text puts it.
std::string AsCp932Holds(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto first = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? first : first & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            value = value << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        const bool held = value == U'?' ||
                          (value <= 0xFFFF &&
                           cp932::Encode(std::u16string(1, static_cast<char16_t>(value))) != "?");
        out += held ? utf8.substr(i, length) : "?";
        i += length;
    }
    return out;
}

TEST_P(CleanupFixtureTest, MatchesTheHandCheckedResult) {
    const CleanupFixture& c = GetParam();
    const std::string source = Fixture("aozora-sample.txt");
    ASSERT_FALSE(source.empty());
    const std::string expected = TestData(c.expected);
    AozoraOptions options = AozoraOptions::Everything();
    options.body = c.body;

    const AozoraCleanupResult utf8 =
        CleanAozora(cp932::DecodeToUtf8(source), TextEncoding::Utf8, options);
    EXPECT_EQ(utf8.text, expected);
    EXPECT_TRUE(utf8.unencodable.empty());
    // One gaiji note names no code: "※［＃「土へん＋竒」、ページ数-行数］".
    ASSERT_EQ(utf8.warnings.size(), 1u);
    EXPECT_EQ(utf8.warnings[0].kind, AozoraWarningKind::GaijiWithoutCode);
    EXPECT_EQ(utf8.warnings[0].place.line, 390u);
    EXPECT_EQ(utf8.warnings[0].place.column, 1u);

    // The same clean-up on the code page 932 bytes: the same text where code
    // page 932 holds it, "?" for each produced character it cannot hold.
    const AozoraCleanupResult cp932 = CleanAozora(source, TextEncoding::Cp932, options);
    const std::string held = AsCp932Holds(expected);
    EXPECT_EQ(cp932::DecodeToUtf8(cp932.text), held);
    EXPECT_EQ(cp932.unencodable.size(),
              static_cast<std::size_t>(std::count(held.begin(), held.end(), '?') -
                                       std::count(expected.begin(), expected.end(), '?')));
    ASSERT_EQ(cp932.warnings.size(), 1u);
    EXPECT_EQ(cp932.warnings[0].place.line, 390u);
    EXPECT_EQ(cp932.warnings[0].place.column, 1u);
}

INSTANTIATE_TEST_SUITE_P(Sample, CleanupFixtureTest, testing::ValuesIn(kCleanupFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
