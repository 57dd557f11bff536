#include "conversion/HtmlText.h"

#include "base/EncodingConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct TextCase {
    const char* name;
    std::string_view page; // UTF-8
    std::string_view text; // what a reader sees, with LF for each line break
    HtmlTextOptions options = {};
};

std::string WithCrLf(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n')
            result += '\r';
        result += c;
    }
    return result;
}

const TextCase kCases[] = {
    {"Empty", "", ""},
    {"TextOnly", "plain text", "plain text\n"},
    {"ParagraphsAreApartByAnEmptyLine", "<p>one</p><p>two</p>", "one\n\ntwo\n"},
    {"BlocksEndLines", "<div>a</div><div>b</div>x<h1>c</h1><ul><li>d<li>e</ul>",
     "a\nb\nx\nc\nd\ne\n"},
    {"LineBreakElement", "a<br>b<br/><br>c", "a\nb\n\nc\n"},
    {"LineBreakAtTheEndOfABlockAddsNoLine", "<div>a<br></div><div>b</div>", "a\nb\n"},
    {"WhiteSpaceCollapses", "<p>  a \t b\n\n c  </p>", "a b c\n"},
    {"SpaceAcrossInlineElements", "a <b> b </b> c", "a b c\n"},
    {"LineBreakBetweenWideCharactersJoins", "<p>吾輩は\n猫である。\n  名前は</p>",
     "吾輩は猫である。名前は\n"},
    {"LineBreakBetweenWideAndNarrowIsASpace", "<p>猫\nA\n猫</p>", "猫 A 猫\n"},
    {"SpaceBetweenWideCharactersStays", "<p>猫 犬</p>", "猫 犬\n"},
    {"HalfWidthKatakanaIsWide", "<p>ｱ\nｲ</p>", "ｱｲ\n"},
    {"HangulIsNotJoined", "<p>한\n국</p>", "한 국\n"},
    {"PreKeepsSpacesAndLines", "<pre>\n a  b\n\tc\n</pre>d", " a  b\n\tc\nd\n"},
    {"PreCarriageReturns", "<pre>a\r\nb\rc</pre>", "a\nb\nc\n"},
    {"RubyReadingsGo", "<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></ruby>を読む",
     "漢字を読む\n"},
    {"RubyWithoutRb", "<ruby>漢<rt>かん</rt>字<rt>じ</rt></ruby>", "漢字\n"},
    {"HeadScriptStyleTemplateGo",
     "<html><head><title>T</title><style>p{}</style></head><body>a<script>var x = "
     "'<p>';</script>b<template>c</template><noscript>n</noscript>d</body></html>",
     "abd\n"},
    {"CommentsGo", "a<!-- b -->c", "ac\n"},
    {"HiddenGoes",
     "a<span hidden>b</span>c<div style=\"color: red; DISPLAY : none "
     "!important\">d</div>e<p style=\"display:block\">f</p>",
     "ace\n\nf\n"},
    {"NamedReferencesOld", "&lt;a&gt; &amp; &copy; &hearts;", "<a> & © ♥\n"},
    {"NamedReferencesNew", "&NotEqualTilde; &bne; &nGt; &hookleftarrow; &fjlig;", "≂̸ =⃥ ≫⃒ ↩ fj\n"},
    {"ReferenceWithoutSemicolon", "&copy 2024 &ampx &amp;copy; &unknown; &",
     "© 2024 &x &copy; &unknown; &\n"},
    {"ReferenceByNumber", "&#12354;&#x3044;&#X3046; &#128;&#150;", "あいう €–\n"},
    {"ReferenceByNumberNotAControl", "&#129;x", "\xC2\x81x\n"},
    {"NonBreakingSpaceIsKept", "a&nbsp;&nbsp;b",
     "a\xC2\xA0\xC2\xA0"
     "b\n"},
    {"TableCellsAreTabbed", "<table><tr><td>a<td>b</tr><tr><th>c</th><td>d</td></tr></table>",
     "a\tb\nc\td\n"},
    {"ByteOrderMarkDropped", "\xEF\xBB\xBFtext", "text\n"},
    {"NulBytesDropped", std::string_view("a\0b<p>c\0</p>", 12), "ab\n\nc\n"},
    {"ContentAfterTheEndOfThePage", "<html><body>a</body></html><p>b</p>", "a\n\nb\n"},
    {"NotHtmlAtAll", "just {\"json\": [1, 2]}\nand lines", "just {\"json\": [1, 2]} and lines\n"},
    {"UnterminatedComment", "a<!-- b", "a\n"},
    {"UnterminatedReference", "a&am", "a&am\n"},
    {"AozoraGaijiByAlt",
     "頗る<img src=\"../../../gaiji/1-84/1-84-77.png\" alt=\"※(「てへん＋劣」、第3水準1-84-77)\" "
     "class=\"gaiji\" />しい",
     "頗る挘しい\n", HtmlTextOptions{.aozora = true}},
    {"AozoraGaijiByUnicode",
     "<img class=\"gaiji\" alt=\"※(「口＋亞」、U+555E、123-4)\" src=\"x.png\">", "啞\n",
     HtmlTextOptions{.aozora = true}},
    {"AozoraGaijiBySource", "<img class=\"gaiji\" alt=\"※\" src=\"../gaiji/1-84/1-84-77.png\">",
     "挘\n", HtmlTextOptions{.aozora = true}},
    {"AozoraGaijiWithoutCodeKeepsAlt",
     "a<img class=\"gaiji\" alt=\"※(「木＋吉」)\" src=\"x.png\">b", "a※(「木＋吉」)b\n",
     HtmlTextOptions{.aozora = true}},
    {"AozoraGaijiWithoutCodeGeta", "a<img class=\"gaiji\" alt=\"※(「木＋吉」)\" src=\"x.png\">b",
     "a〓b\n", HtmlTextOptions{.aozora = true, .geta = true}},
    {"ImagesWithoutAozoraGiveNothing", "a<img class=\"gaiji\" alt=\"※(1-84-77)\">b", "ab\n"},
    {"AozoraNotesGo", "a<span class=\"notes\">［＃「a」に傍点］</span>b<span class=\"x\">c</span>",
     "abc\n", HtmlTextOptions{.aozora = true}},
    {"NotesStayWithoutAozora", "a<span class=\"notes\">［＃x］</span>b", "a［＃x］b\n"},
    // A gaiji in a ruby base: the base holds "※" and a note for each gaiji
    // follows the ruby, in order.
    {"AozoraRubyTwoGaiji",
     "生活に<ruby><rb>※※</rb><rp>（</rp><rt>あくせく</rt><rp>）</rp></ruby>"
     "<span class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span><span "
     "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>"
     "している",
     "生活に𮯎𮯇している\n", HtmlTextOptions{.aozora = true}},
    {"AozoraRubyMarkNotLast",
     "<ruby><rb>※乎</rb><rp>（</rp><rt>こ</rt><rp>）</rp></ruby><span "
     "class=\"notes\">［＃「門＋亀」、U+28D91、120-下-3］</span>として",
     "𨶑乎として\n", HtmlTextOptions{.aozora = true}},
    {"AozoraRubyWithoutRb",
     "<ruby>※<rt>あく</rt>※<rt>せく</rt></ruby>"
     "<span class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span><span "
     "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>"
     "と",
     "𮯎𮯇と\n", HtmlTextOptions{.aozora = true}},
    // As the clean-up leaves "※［＃…］" that names no code in a text.
    {"AozoraRubyNoteWithoutCodeStays",
     "<ruby><rb>※乎</rb><rp>（</rp><rt>こ</rt><rp>）</rp></ruby><span "
     "class=\"notes\">［＃「木＋吉」］</span>だ",
     "※［＃「木＋吉」］乎だ\n", HtmlTextOptions{.aozora = true}},
    {"AozoraRubyNoteWithoutCodeGeta",
     "<ruby><rb>※乎</rb><rp>（</rp><rt>こ</rt><rp>）</rp></ruby><span "
     "class=\"notes\">［＃「木＋吉」］</span>だ",
     "〓乎だ\n", HtmlTextOptions{.aozora = true, .geta = true}},
    {"AozoraRubyNoteWithoutCodeFirst",
     "<ruby><rb>※※</rb><rp>（</rp><rt>あくせく</rt><rp>）</rp></ruby><span "
     "class=\"notes\">［＃「木＋吉」］</span><span "
     "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>",
     "※［＃「木＋吉」］𮯇\n", HtmlTextOptions{.aozora = true}},
    // The marks left over stay; the notes left over go, as notes do.
    {"AozoraRubyMoreMarksThanNotes",
     "<ruby><rb>※※</rb><rp>（</rp><rt>あくせく</rt><rp>）</rp></ruby><span "
     "class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span>に",
     "𮯎※に\n", HtmlTextOptions{.aozora = true}},
    {"AozoraRubyFewerMarksThanNotes",
     "<ruby><rb>※乎</rb><rp>（</rp><rt>こ</rt><rp>）</rp></ruby>"
     "<span class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span><span "
     "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>"
     "に",
     "𮯎乎に\n", HtmlTextOptions{.aozora = true}},
    // Only notes right after the ruby stand for its marks; an editor's note
    // after a base without "※" goes.
    {"AozoraRubyWithoutNotes",
     "<ruby><rb>※※</rb><rp>（</rp><rt>こめ</rt><rp>）</rp></ruby>は"
     "<span class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span><span "
     "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>"
     "<ruby><rb>湯</rb><rp>（</rp><rt>ゆう</rt><rp>）</rp></ruby><span "
     "class=\"notes\">［＃ルビの「ゆう」はママ］</span>",
     "※※は湯\n", HtmlTextOptions{.aozora = true}},
    // A gaiji image's alt text kept in the base holds a "※" that no note
    // stands for.
    {"AozoraRubyWithAGaijiImage",
     "<ruby><rb><img class=\"gaiji\" alt=\"※(「木＋吉」)\" src=\"x.png\">※<img "
     "class=\"gaiji\" alt=\"※(「てへん＋劣」、第3水準1-84-77)\" "
     "src=\"../1-84-77.png\"></rb><rp>（</rp><rt>か</rt><rp>）</rp></ruby><span "
     "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>",
     "※(「木＋吉」)𮯇挘\n", HtmlTextOptions{.aozora = true}},
    // What follows the ruby meets the character, not the "※": a narrow one
    // and a line break give a space.
    {"AozoraRubyGaijiMeetsWhatFollows",
     "<p><ruby><rb>※</rb><rp>（</rp><rt>え</rt><rp>）</rp></ruby><span "
     "class=\"notes\">［＃「e」に揚音符、U+00E9］</span>\nし</p>",
     "é し\n", HtmlTextOptions{.aozora = true}},
    // A note kept in a base reads as one kept after a "※" elsewhere.
    {"AozoraRubyNoteKeptAsFlowingText",
     "<ruby><rb>※</rb><rt>x</rt></ruby><span class=\"notes\">［＃「木\n＋吉」 x ］</span>と※<span "
     "class=\"notes\">［＃「木\n＋吉」 x ］</span>",
     "※［＃「木＋吉」 x ］と※［＃「木＋吉」 x ］\n", HtmlTextOptions{.aozora = true}},
    // What a gaiji note holds is its text: an image in it puts nothing.
    {"AozoraImageInAGaijiNote",
     "a※<span class=\"notes\">［＃U+546D<img class=\"gaiji\" alt=\"※(U+20B9F)\" "
     "src=\"x.png\">］</span>b",
     "a呭b\n", HtmlTextOptions{.aozora = true}},
    {"MainTextOnly",
     "<div class=\"metadata\"><h1>題</h1></div><div class=\"main_text\">本文<div>中</div>"
     "</div><div class=\"bibliographical_information\">底本：</div>",
     "本文\n中\n", HtmlTextOptions{.aozora = true, .mainTextOnly = true}},
};

class HtmlTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(HtmlTextTable, GivesWhatAReaderSees) {
    const TextCase& c = GetParam();
    const HtmlTextResult utf8 = HtmlToText(c.page, TextEncoding::Utf8, c.options);
    EXPECT_EQ(utf8.text, WithCrLf(c.text));
    EXPECT_FALSE(utf8.failure);
    // The same page in code page 932, where it can be written so, gives the
    // same text.
    const ConvertedText cp932 = Utf8ToCp932(c.page, Unconvertible::Refuse);
    if (!cp932.fault && c.page.find('\0') == std::string_view::npos) {
        const HtmlTextResult fromCp932 = HtmlToText(cp932.text, TextEncoding::Cp932, c.options);
        EXPECT_EQ(fromCp932.text, WithCrLf(c.text)) << "from code page 932";
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, HtmlTextTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
