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

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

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
    const std::vector<std::string> textLines = Lines(cleaned);
    const HtmlTextResult fromPage =
        HtmlToText(page, work.encoding, HtmlTextOptions{.aozora = true, .mainTextOnly = true});
    ASSERT_FALSE(fromPage.failure);
    const std::vector<std::string> pageLines = Lines(fromPage.text);
    ASSERT_GT(textLines.size(), 20u);

    // Each required piece stands for notation the text resolves and the page
    // shows as an image or markup: typed as it is in neither file, present in
    // what both give.
    for (std::string_view piece : work.required) {
        EXPECT_EQ(original.find(piece), std::string::npos)
            << "the text already holds " << piece << ", so it shows no notation resolved";
        EXPECT_NE(cleaned.find(piece), std::string::npos) << "the cleaned text lacks " << piece;
        EXPECT_NE(fromPage.text.find(piece), std::string::npos) << "the page lacks " << piece;
    }

    std::vector<bool> used(work.differences.size());
    std::size_t t = 0;
    std::size_t p = 0;
    while (t < textLines.size() && p < pageLines.size()) {
        if (textLines[t] == pageLines[p]) {
            ++t;
            ++p;
            continue;
        }
        bool known = false;
        for (std::size_t k = 0; k < work.differences.size() && !known; ++k) {
            const AozoraWorkDifference& difference = work.differences[k];
            if (difference.textLine != textLines[t] ||
                p + difference.pageLines.size() > pageLines.size())
                continue;
            known = true;
            for (std::size_t j = 0; j < difference.pageLines.size(); ++j)
                known = known && difference.pageLines[j] == pageLines[p + j];
            if (known) {
                used[k] = true;
                ++t;
                p += difference.pageLines.size();
            }
        }
        ASSERT_TRUE(known) << "text line " << t + 1 << ": " << textLines[t] << "\npage line "
                           << p + 1 << ": " << pageLines[p];
    }
    EXPECT_EQ(t, textLines.size()) << "the page ends first";
    EXPECT_EQ(p, pageLines.size()) << "the text ends first";
    // A difference that no longer shows has been mended: take it out.
    for (std::size_t k = 0; k < used.size(); ++k)
        EXPECT_TRUE(used[k]) << "not met: " << work.differences[k].textLine;
}

INSTANTIATE_TEST_SUITE_P(Works, AozoraPagesTest, testing::ValuesIn(AozoraWorks()),
                         [](const testing::TestParamInfo<AozoraWork>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
