#include "conversion/LineBreaks.h"
#include "conversion/Markup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Strip = StripResult (*)(std::string_view, TextEncoding);

StripResult stripRuby(std::string_view text, TextEncoding encoding) {
    return StripAozoraRuby(text, encoding);
}

StripResult stripTags(std::string_view text, TextEncoding) {
    return StripHtmlTags(text);
}

struct FixtureCase {
    const char* name;
    std::string source;   // the shared fixtures, or their UTF-8 copies in tests/data
    const char* expected; // in tests/data
    TextEncoding encoding;
    Strip strip;
};

const std::string fixtures = WENDRIX_FIXTURES "/";
const std::string testData = WENDRIX_TEST_DATA "/";

// The code page 932 results were checked by hand; the UTF-8 ones are the same
// results put through iconv, so both encodings must agree character for
// character.
const FixtureCase fixtureCases[] = {
    {"AozoraText", fixtures + "aozora-sample.txt", "aozora-sample.ruby-stripped.txt",
     TextEncoding::Cp932, stripRuby},
    {"AozoraHtml", fixtures + "aozora-sample.html", "aozora-sample.tags-stripped.txt",
     TextEncoding::Cp932, stripTags},
    {"Utf8AozoraText", testData + "aozora-sample.utf8.txt", "aozora-sample.utf8.ruby-stripped.txt",
     TextEncoding::Utf8, stripRuby},
    {"Utf8AozoraHtml", testData + "aozora-sample.utf8.html", "aozora-sample.utf8.tags-stripped.txt",
     TextEncoding::Utf8, stripTags},
};

class FixtureTest : public testing::TestWithParam<FixtureCase> {};

TEST_P(FixtureTest, MatchesTheHandCheckedResult) {
    const FixtureCase& c = GetParam();
    const std::string source = readFile(c.source);
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(DetectEncoding(source, c.source), c.encoding);
    const StripResult result = c.strip(NormalizeLineBreaks(source), c.encoding);
    EXPECT_FALSE(result.unclosed);
    EXPECT_EQ(result.text, readFile(testData + c.expected));
}

INSTANTIATE_TEST_SUITE_P(Samples, FixtureTest, testing::ValuesIn(fixtureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FixtureTest, SampleTextIsAlreadyInCrLfForm) {
    const std::string source = readFile(std::string(WENDRIX_FIXTURES) + "/aozora-sample.txt");
    EXPECT_EQ(NormalizeLineBreaks(source), source);
}

} // namespace
