#include "base/EncodingConversion.h"
#include "base/TextEncoding.h"
#include "conversion/AozoraCleanup.h"
#include "conversion/HtmlText.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// Works that Aozora Bunko publishes both as a text and as XHTML: the text
// cleaned up with its body kept, and the page's reader's text of its main
// text, give the same lines. Empty lines do not count (the page spaces its
// headings and blocks with them as it likes), nor does white space at the end
// of a line, which a page never shows.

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

// A line where the two forms part for a reason, with the page's lines for it.
struct KnownDifference {
    std::string_view reason;
    std::string_view textLine;
    std::vector<std::string_view> pageLines;
};

struct Work {
    const char* name;
    std::string_view text; // file names of the shared fixtures
    std::string_view page;
    std::vector<KnownDifference> differences;
};

constexpr std::string_view kRightAligned =
    "地付き and 地寄せ after text in a line: the page sets the rest in a right-aligned block, "
    "which a reader sees on a line of its own";

const Work kWorks[] = {
    {"NotationSample",
     "aozora-sample.txt",
     "aozora-sample.html",
     {
         {kRightAligned,
          "　二人はそれぎり黙って風呂へはいった。（掲載誌不詳、『十番随筆』所収）",
          {"　二人はそれぎり黙って風呂へはいった。", "（掲載誌不詳、『十番随筆』所収）"}},
         {kRightAligned,
          "　まれに、きわめてまれに、天の焔を取って来てこの境界のガラス板をすっかり熔かしてしま"
          "う人がある。（大正九年五月、渋柿）",
          {"　まれに、きわめてまれに、天の焔を取って来てこの境界のガラス板をすっかり熔かしてし"
           "まう人がある。",
           "（大正九年五月、渋柿）"}},
         {kRightAligned,
          "附記　この探偵小説には私が懸賞をだします。犯人を推定した最も優秀な答案に、この小説の"
          "解決篇の原稿料を呈上します。細目はいずれ、誌上に発表しますが、だいたい、九回か十回連"
          "載の予定、大いに皆さんと知恵くらべをやりましょう。当らなければ、原稿料は差上げません"
          "よ。たいがい、差上げずに、すむでしょう。坂口安吾",
          {"附記　この探偵小説には私が懸賞をだします。犯人を推定した最も優秀な答案に、この小説"
           "の解決篇の原稿料を呈上します。細目はいずれ、誌上に発表しますが、だいたい、九回か十"
           "回連載の予定、大いに皆さんと知恵くらべをやりましょう。当らなければ、原稿料は差上げ"
           "ませんよ。たいがい、差上げずに、すむでしょう。",
           "坂口安吾"}},
     }},
};

std::string AsUtf8(const std::string& bytes, std::string_view name) {
    if (DetectEncoding(bytes, name) == TextEncoding::Utf8)
        return bytes;
    return Cp932ToUtf8(bytes, Unconvertible::Refuse).text;
}

class AozoraPagesTest : public testing::TestWithParam<Work> {};

TEST_P(AozoraPagesTest, TextAndPageGiveTheSameLines) {
    const Work& work = GetParam();
    AozoraOptions cleanup = AozoraOptions::Everything();
    cleanup.body = true;
    const std::vector<std::string> textLines =
        Lines(CleanAozora(AsUtf8(Fixture(work.text), work.text), TextEncoding::Utf8, cleanup).text);
    const std::string page = Fixture(work.page);
    const HtmlTextResult fromPage =
        HtmlToText(page, DetectEncoding(page, work.page),
                   HtmlTextOptions{.aozora = true, .mainTextOnly = true});
    ASSERT_FALSE(fromPage.failure);
    const std::vector<std::string> pageLines = Lines(fromPage.text);
    ASSERT_GT(textLines.size(), 100u);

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
            const KnownDifference& difference = work.differences[k];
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

INSTANTIATE_TEST_SUITE_P(Works, AozoraPagesTest, testing::ValuesIn(kWorks),
                         [](const testing::TestParamInfo<Work>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
