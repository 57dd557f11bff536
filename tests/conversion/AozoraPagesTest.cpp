#include "base/EncodingConversion.h"
#include "base/TextEncoding.h"
#include "conversion/AozoraCleanup.h"
#include "conversion/HtmlText.h"
#include "tests/support/AozoraWorks.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Works that Aozora Bunko publishes both as a text and as XHTML: the text
// cleaned up with its body kept, as `wendrix-strip --aozora --body` cleans it
// (moved to UTF-8 first, then every rule), and the page's reader's text of its
// main text, give the same lines. Empty lines do not count (the page spaces its
// headings and blocks with them as it likes), nor does white space at the end
// of a line, which a page never shows. The works and their accepted
// differences are in tests/support/AozoraWorks.

namespace {

std::string AsUtf8(const std::string& bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8)
        return bytes;
    return Cp932ToUtf8(bytes, Unconvertible::Refuse).text;
}

class AozoraPagesTest : public testing::TestWithParam<AozoraWork> {};

TEST_P(AozoraPagesTest, TextAndPageGiveTheSameLines) {
    const AozoraWork& work = GetParam();
    const std::string text = Fixture(work.text);
    const std::string page = Fixture(work.page);
    ASSERT_EQ(DetectEncoding(text, work.text), work.encoding);
    ASSERT_EQ(DetectEncoding(page, work.page), work.encoding);

    AozoraOptions cleanup = AozoraOptions::Everything();
    cleanup.body = true;
    const std::string original = AsUtf8(text, work.encoding);
    const std::string cleaned = CleanAozora(original, TextEncoding::Utf8, cleanup).text;
    const HtmlTextResult fromPage =
        HtmlToText(page, work.encoding, HtmlTextOptions{.aozora = true, .mainTextOnly = true});
    ASSERT_FALSE(fromPage.failure);
    ASSERT_GT(CountedLines(cleaned).size(), 20u);

    EXPECT_TRUE(
        HoldsRequiredPieces(work, original, AsUtf8(page, work.encoding), cleaned, fromPage.text));
    EXPECT_TRUE(SameLinesButAccepted(work, cleaned, fromPage.text));
}

INSTANTIATE_TEST_SUITE_P(Works, AozoraPagesTest, testing::ValuesIn(AozoraWorks()),
                         [](const testing::TestParamInfo<AozoraWork>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
