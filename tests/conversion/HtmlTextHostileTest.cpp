#include "base/EncodingConversion.h"
#include "base/TextEncoding.h"
#include "conversion/HtmlText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Pages built to hurt: each gives valid UTF-8, says what it lost, and takes
// memory in proportion to the page or less.

namespace {

struct HostileCase {
    const char* name;
    std::function<std::string()> page;
    std::function<void(const HtmlTextResult&)> check;
    TextEncoding encoding = TextEncoding::Utf8;
};

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string result;
    result.reserve(piece.size() * times);
    for (std::size_t k = 0; k < times; ++k)
        result.append(piece);
    return result;
}

bool HasWarning(const HtmlTextResult& result, HtmlTextWarningKind kind) {
    for (const HtmlTextWarning& warning : result.warnings) {
        if (warning.kind == kind)
            return true;
    }
    return false;
}

const HostileCase kHostile[] = {
    {"NestedAHundredThousandDeep",
     [] { return Repeat("<div>", 100'000) + "deep" + Repeat("</div>", 100'000) + "after"; },
     [](const HtmlTextResult& r) {
         EXPECT_EQ(r.text, "deep\r\nafter\r\n");
         EXPECT_FALSE(r.failure);
     }},
    {"InlineNestedAHundredThousandDeep", [] { return "<p>" + Repeat("<span>", 100'000) + "deep"; },
     [](const HtmlTextResult& r) { EXPECT_EQ(r.text, "deep\r\n"); }},
    {"OneAttributeOfAHundredMegabytes",
     [] { return "<p title=\"" + std::string(100'000'000, 'a') + "\">after</p>"; },
     [](const HtmlTextResult& r) {
         EXPECT_EQ(r.text, "after\r\n");
         EXPECT_FALSE(r.failure);
     }},
    {"OneTagNameOfAHundredMegabytes",
     [] { return "before<" + std::string(100'000'000, 'a') + ">after"; },
     [](const HtmlTextResult& r) {
         // Either read as an element or given up on with a reason; never
         // text that pretends to be whole.
         if (r.failure)
             EXPECT_FALSE(r.failure->reason.empty());
         else
             EXPECT_EQ(r.text, "beforeafter\r\n");
     }},
    {"UnterminatedComment", [] { return "text<!-- never closed <p>hidden"; },
     [](const HtmlTextResult& r) { EXPECT_EQ(r.text, "text\r\n"); }},
    {"UnterminatedReferences", [] { return "a &amp b &am &NotEqualTilde &"; },
     [](const HtmlTextResult& r) { EXPECT_EQ(r.text, "a & b &am &NotEqualTilde &\r\n"); }},
    {"MetaSaysShiftJisOfUtf8Bytes",
     [] { return std::string("<meta charset=\"Shift_JIS\"><p>\xE3\x81\x82</p>"); },
     [](const HtmlTextResult& r) {
         // The page's own word decides, as for every page; what does not
         // decode so is said, not dropped.
         EXPECT_EQ(r.text, "縺\xEF\xBF\xBD\r\n");
         EXPECT_TRUE(HasWarning(r, HtmlTextWarningKind::BytesReplaced));
     },
     TextEncoding::Cp932},
    {"MetaSaysUtf8OfShiftJisBytes",
     [] { return std::string("<meta charset=\"UTF-8\"><p>\x82\xA0</p>"); },
     [](const HtmlTextResult& r) {
         EXPECT_EQ(r.text, "\xEF\xBF\xBD\xEF\xBF\xBD\r\n");
         ASSERT_FALSE(r.warnings.empty());
         EXPECT_EQ(r.warnings[0].kind, HtmlTextWarningKind::BytesReplaced);
         EXPECT_EQ(r.warnings[0].count, 2u);
     }},
    {"NulBytes", [] { return std::string("<p>a\0b</p>\0<p\0>c</p>", 20); },
     [](const HtmlTextResult& r) { EXPECT_EQ(r.text, "ab\r\n\r\nc\r\n"); }},
    {"NotHtmlAtAll",
     [] {
         std::string bytes = "\x89PNG\r\n\x1A\n";
         for (int k = 0; k < 4096; ++k)
             bytes += static_cast<char>((k * 7919) & 0xFF);
         return bytes;
     },
     [](const HtmlTextResult& r) { EXPECT_TRUE(IsValidUtf8(r.text)); }},
};

class HtmlTextHostileTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HtmlTextHostileTest, KeepsItsFooting) {
    const HostileCase& c = GetParam();
    const std::string page = c.page();
    const HtmlTextResult result = HtmlToText(page, c.encoding, {});
    EXPECT_TRUE(IsValidUtf8(result.text));
    c.check(result);
}

INSTANTIATE_TEST_SUITE_P(Pages, HtmlTextHostileTest, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

// A reader that fails passes its exception out, whatever the parser was doing.
TEST(HtmlTextStreamTest, AReadFailureComesOut) {
    std::size_t calls = 0;
    const PageReader read = [&](char* buffer, std::size_t size) -> std::size_t {
        if (++calls > 3)
            throw std::runtime_error("read failed");
        std::memset(buffer, 'x', size);
        return size;
    };
    std::string text;
    EXPECT_THROW(StreamHtmlText(read, TextEncoding::Utf8, {},
                                [&](std::string_view piece) { text.append(piece); }),
                 std::runtime_error);
}

struct PiecesCase {
    std::string name;
    std::string page; // UTF-8
    std::string text; // what the whole page gives
    HtmlTextOptions options = {};
};

// Filler that brings the text close to the size at which the reader hands
// on a piece, so that one is handed on while a ruby base is held back.
std::string Filler(std::size_t characters) {
    return Repeat("あ", characters);
}

const std::string kRubyWithTwoGaiji =
    "<ruby><rb>※※</rb><rp>（</rp><rt>あくせく</rt><rp>）</rp></ruby><span "
    "class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span><span "
    "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>";

std::vector<PiecesCase> PiecesCases() {
    std::vector<PiecesCase> cases = {
        {"CharactersTagsAndReferences",
         "<p>吾輩は\n猫である&NotEqualTilde;&amp;<ruby>漢<rt>かん</rt></ruby></p><pre> a\r\n "
         "b</pre>",
         "吾輩は猫である≂̸&漢\r\n\r\n a\r\n b\r\n"},
        {"RubyWithGaijiNotes",
         "生活に" + kRubyWithTwoGaiji + "している",
         "生活に𮯎𮯇している\r\n",
         {.aozora = true}},
        {"RubyWithANoteWithoutCode",
         "<ruby><rb>※乎</rb><rp>（</rp><rt>こ</rt><rp>）</rp></ruby><span "
         "class=\"notes\">［＃「木＋吉」］</span>だ",
         "※［＃「木＋吉」］乎だ\r\n",
         {.aozora = true, .findCp932Gaps = true}},
    };
    // The text reaches the size of a piece before, in and after the base.
    for (const std::size_t characters : {21'843u, 21'844u, 21'845u, 21'846u}) {
        cases.push_back({"RubyAfter" + std::to_string(characters) + "Characters",
                         Filler(characters) + kRubyWithTwoGaiji + "に",
                         Filler(characters) + "𮯎𮯇に\r\n",
                         {.aozora = true, .findCp932Gaps = true}});
    }
    return cases;
}

// A page read a few bytes at a time gives what it gives whole: characters,
// tags and references cut by the pieces' ends are put together again, and a
// ruby base held for the notes after it comes out whole.
TEST(HtmlTextStreamTest, PiecesGiveWhatTheWholeGives) {
    for (const PiecesCase& c : PiecesCases()) {
        for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp932}) {
            const std::string bytes = encoding == TextEncoding::Utf8
                                          ? c.page
                                          : Utf8ToCp932(c.page, Unconvertible::Refuse).text;
            const HtmlTextResult whole = HtmlToText(bytes, encoding, c.options);
            EXPECT_EQ(whole.text, c.text) << c.name;
            for (std::size_t pieceSize : {1u, 2u, 3u, 7u, 4096u}) {
                std::size_t next = 0;
                const PageReader read = [&](char* buffer, std::size_t size) {
                    const std::size_t count = std::min({size, pieceSize, bytes.size() - next});
                    std::memcpy(buffer, bytes.data() + next, count);
                    next += count;
                    return count;
                };
                std::string text;
                const HtmlTextSummary summary = StreamHtmlText(
                    read, encoding, c.options, [&](std::string_view piece) { text.append(piece); });
                EXPECT_EQ(text, whole.text) << c.name << ", pieces of " << pieceSize;
                ASSERT_EQ(summary.warnings.size(), whole.warnings.size()) << c.name;
                for (std::size_t k = 0; k < whole.warnings.size(); ++k) {
                    EXPECT_EQ(summary.warnings[k].kind, whole.warnings[k].kind) << c.name;
                    EXPECT_EQ(summary.warnings[k].place.line, whole.warnings[k].place.line);
                    EXPECT_EQ(summary.warnings[k].place.column, whole.warnings[k].place.column);
                }
                ASSERT_EQ(summary.cp932Gap.has_value(), whole.cp932Gap.has_value()) << c.name;
                if (whole.cp932Gap) {
                    EXPECT_EQ(summary.cp932Gap->character, whole.cp932Gap->character) << c.name;
                    EXPECT_EQ(summary.cp932Gap->place.line, whole.cp932Gap->place.line);
                    EXPECT_EQ(summary.cp932Gap->place.column, whole.cp932Gap->place.column);
                }
            }
        }
    }
}

struct PlaceCase {
    std::string name;
    std::string page; // UTF-8, or ASCII with bytes that are no character
    bool utf8Only;    // a character that a code page 932 page cannot have
    std::size_t line;
    std::size_t column;
};

// Where the page has the first character that code page 932 lacks: a
// reference is at its "&", a character as itself where it stands; lines end
// at CR LF, CR or LF and a column is a character, as the rest of the program
// counts.
const PlaceCase kGapPlaces[] = {
    {"ReferenceAfterOneCharacter", "x\n<p>b&eacute;</p>", false, 2, 5},
    {"ReferenceAfterAParagraph", "x\n<p>bcd</p><p>q&eacute;</p>", false, 2, 15},
    {"ReferenceByNumberAfterAWideCharacter", "x\n<p>あ&#233;cd</p>", false, 2, 5},
    {"NameTheParserLacks", "x\n<p>b&check;</p>", false, 2, 5},
    {"AfterCrLfAndALoneCr", "あ\r\nい\r<p>い う&hearts;</p>", false, 3, 7},
    {"FarIntoALine", "<p>" + std::string(300'000, 'a') + "&eacute;</p>", false, 1, 300'004},
    {"ManyLinesOn", Repeat("ab\r\n", 100'000) + "<p>&eacute;</p>", false, 100'001, 4},
    {"CharacterAsItself",
     "x\n<p>b\xC3\xA9"
     "cd</p>",
     true, 2, 5},
    {"CharacterAsItselfAfterReferences", "x\n<p>&amp;&lt;b \xC3\xA9</p>", true, 2, 15},
};

// Where the page has the first bytes that are no character.
const PlaceCase kReplacedPlaces[] = {
    {"InAParagraph",
     "<p>a\xFF"
     "b</p>",
     false, 1, 5},
    {"AfterCrLfAndALoneCr", "x\r\ny\r<p>ab \xFF\xFF</p>", false, 3, 7},
    {"FarIntoALine", "<p>" + std::string(300'000, 'a') + "\xFF</p>", false, 1, 300'004},
    {"ManyLinesOn", Repeat("ab\r\n", 100'000) + "<p>\xFF</p>", false, 100'001, 4},
};

template <typename Check>
void ForEachPageInPieces(const PlaceCase& c, HtmlTextOptions options, Check check) {
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp932}) {
        if (c.utf8Only && encoding == TextEncoding::Cp932)
            continue;
        const std::string bytes = encoding == TextEncoding::Utf8 || !IsValidUtf8(c.page)
                                      ? c.page
                                      : Utf8ToCp932(c.page, Unconvertible::Refuse).text;
        for (std::size_t pieceSize : {1u, 2u, 3u, 7u, 4096u, 1u << 20}) {
            std::size_t next = 0;
            const PageReader read = [&](char* buffer, std::size_t size) {
                const std::size_t count = std::min({size, pieceSize, bytes.size() - next});
                std::memcpy(buffer, bytes.data() + next, count);
                next += count;
                return count;
            };
            SCOPED_TRACE(c.name + (encoding == TextEncoding::Utf8 ? ", UTF-8" : ", code page 932") +
                         ", pieces of " + std::to_string(pieceSize));
            check(StreamHtmlText(read, encoding, options, [](std::string_view) {}));
        }
    }
}

TEST(HtmlTextPlaceTest, FirstCharacterCodePage932Lacks) {
    for (const PlaceCase& c : kGapPlaces) {
        ForEachPageInPieces(c, {.findCp932Gaps = true}, [&](const HtmlTextSummary& summary) {
            ASSERT_TRUE(summary.cp932Gap);
            EXPECT_EQ(summary.cp932Gap->place.line, c.line);
            EXPECT_EQ(summary.cp932Gap->place.column, c.column);
        });
    }
}

TEST(HtmlTextPlaceTest, FirstBytesThatAreNoCharacter) {
    for (const PlaceCase& c : kReplacedPlaces) {
        ForEachPageInPieces(c, {}, [&](const HtmlTextSummary& summary) {
            ASSERT_FALSE(summary.warnings.empty());
            EXPECT_EQ(summary.warnings[0].kind, HtmlTextWarningKind::BytesReplaced);
            EXPECT_EQ(summary.warnings[0].place.line, c.line);
            EXPECT_EQ(summary.warnings[0].place.column, c.column);
        });
    }
}

// A base past the size a ruby base has is written out as it comes, as a
// base without notes is: the text reaches the writer in pieces of bounded
// size, and a note after it stands for its last "※" alone.
TEST(HtmlTextStreamTest, AHugeRubyBaseIsNotHeld) {
    const std::string page = "<ruby><rb>※" + Filler(4'000'000) + "※</rb><rt>x</rt></ruby><span " +
                             "class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span><span " +
                             "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>";
    std::size_t next = 0;
    const PageReader read = [&](char* buffer, std::size_t size) {
        const std::size_t count = std::min(size, page.size() - next);
        std::memcpy(buffer, page.data() + next, count);
        next += count;
        return count;
    };
    std::string text;
    std::size_t largest = 0;
    StreamHtmlText(read, TextEncoding::Utf8, {.aozora = true}, [&](std::string_view piece) {
        largest = std::max(largest, piece.size());
        text.append(piece);
    });
    EXPECT_EQ(text, "※" + Filler(4'000'000) + "𮯎\r\n");
    EXPECT_LT(largest, 1'000'000u);
}

// The first character that code page 932 lacks is the gaiji of a base put
// in its place, not one after it in the base.
TEST(HtmlTextStreamTest, AGaijiInABaseIsWhereCodePage932FirstFails) {
    const HtmlTextResult result =
        HtmlToText("<p>a</p><ruby><rb>※&eacute;</rb><rt>x</rt></ruby><span "
                   "class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span>",
                   TextEncoding::Utf8, {.aozora = true, .findCp932Gaps = true});
    EXPECT_EQ(result.text, "a\r\n\r\n𮯎é\r\n");
    ASSERT_TRUE(result.cp932Gap);
    EXPECT_EQ(result.cp932Gap->character, U'\U0002EBCE');
}

} // namespace
