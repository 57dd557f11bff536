#include "conversion/AozoraCleanup.h"

#include "base/Cp932Codec.h"
#include "base/Messages.h"
#include "tests/support/Cp932Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = AozoraWarningKind;

struct ExpectedWarning {
    Kind kind;
    std::size_t line;
    std::size_t column;
};

// Cases are written in UTF-8 and run in UTF-8 and, converted, in code page 932.
struct CleanupCase {
    const char* name;
    // Rules by letter: R readings, M markers, N notes, G gaiji, T geta,
    // A accents, B body; "*" is everything but the body.
    const char* rules;
    std::string input;
    std::string expected;
    std::vector<ExpectedWarning> warnings = {};
};

AozoraOptions OptionsOf(std::string_view rules) {
    AozoraOptions options;
    for (const char rule : rules) {
        switch (rule) {
        case '*':
            options = AozoraOptions::Everything();
            break;
        case 'R':
            options.readings = true;
            break;
        case 'M':
            options.markers = true;
            break;
        case 'N':
            options.notes = true;
            break;
        case 'G':
            options.gaiji = true;
            break;
        case 'T':
            options.geta = true;
            break;
        case 'A':
            options.accents = true;
            break;
        case 'B':
            options.body = true;
            break;
        default:
            ADD_FAILURE() << "unknown rule " << rule;
        }
    }
    return options;
}

std::size_t CountUnheld(std::string_view utf8) {
    std::size_t count = 0;
    for (const char32_t c : CodePointsOf(utf8))
        count += !HeldByCp932(c);
    return count;
}

std::string Messages(const AozoraCleanupResult& result) {
    std::string all;
    for (const AozoraWarning& warning : result.warnings)
        all += std::to_string(warning.place.line) + ":" + std::to_string(warning.place.column) +
               " " + warning.message + "\n";
    return all;
}

void ExpectWarnings(const AozoraCleanupResult& result,
                    const std::vector<ExpectedWarning>& expected) {
    ASSERT_EQ(result.warnings.size(), expected.size()) << Messages(result);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result.warnings[i].kind, expected[i].kind) << i;
        EXPECT_EQ(result.warnings[i].place.line, expected[i].line) << i;
        EXPECT_EQ(result.warnings[i].place.column, expected[i].column) << i;
        EXPECT_FALSE(result.warnings[i].message.empty());
    }
}

const CleanupCase kCleanupCases[] = {
    // Readings.
    {"Reading", "R", "漢字《かんじ》です\r\n", "漢字です\r\n"},
    {"ReadingEndsWithItsLine",
     "R",
     "a《b\r\nc》d《e》\r\n",
     "a《b\r\nc》d\r\n",
     {{Kind::UnclosedReading, 1, 2}}},
    {"StrayReadingCloseIsText", "R", "a》b《c》d", "a》bd"},
    {"EmptyReading", "R", "《》：ルビ", "：ルビ"},

    // Markers.
    {"MarkerBeforeReading", "RM", "福沢諭吉｜記《しるす》。", "福沢諭吉記。"},
    {"MarkerAloneKeepsTheReading", "M", "福沢諭吉｜記《しるす》。", "福沢諭吉記《しるす》。"},
    {"MarkerWithoutReadingIsText", "RM", "｜：ルビの付く文字列", "｜：ルビの付く文字列"},
    {"OnlyTheMarkerNearestTheReadingGoes", "RM", "｜a｜b《c》", "｜ab"},
    {"MarkerWithReadingOnTheNextLine", "RM", "｜a\r\nb《c》", "｜a\r\nb"},
    {"MarkerBeforeUnclosedReading", "RM", "｜a《b", "｜a《b", {{Kind::UnclosedReading, 1, 3}}},
    {"MarkerBaseHoldsGaiji", "*", "｜※［＃「木＋靈」、第3水準1-86-29］子窓《れんじまど》の下",
     "欞子窓の下"},

    // Notes.
    {"ReturnMarks", "N",
     "自［＃二］女王國［＃一］東度［＃レ］海千餘里。見［＃二］大人所［＃一レ］敬。",
     "自女王國東度海千餘里。見大人所敬。"},
    {"NoteHoldingAGaijiNote", "N", "［＃「※［＃「てへん＋夸」、37-下-12］」に傍点］です", "です"},
    {"BracketWithoutSharpIsText", "N", "［二十歳の］［＃注］", "［二十歳の］"},
    {"NoteLeftOpenAtLineEnd",
     "N",
     "a［＃b\r\nc］［＃d］e",
     "a［＃b\r\nc］e",
     {{Kind::UnclosedNote, 1, 2}}},
    {"OpenNoteAroundAClosedOne", "N", "［＃a［＃b］c", "［＃ac", {{Kind::UnclosedNote, 1, 1}}},
    // Warichu reads as a parenthesis, as the library's own pages show it.
    {"WarichuInParentheses", "N", "説と［＃割り注］ヒロソヒイ［＃割り注終わり］政治家",
     "説と（ヒロソヒイ）政治家"},
    {"WarichuAlreadyInParentheses", "N", "説と（［＃割り注］ヒロソヒイ［＃割り注終わり］）政治家",
     "説と（ヒロソヒイ）政治家"},
    {"WarichuWithOnlyItsOpeningParenthesis", "N", "（［＃割り注］a［＃割り注終わり］b", "（a）b"},
    {"WarichuLineBreakGoes", "N", "［＃割り注］東京［＃改行］大阪［＃割り注終わり］",
     "（東京大阪）"},
    {"WarichuWithReadings", "*", "略［＃割り注］頗《すこぶ》る［＃割り注終わり］", "略（頗る）"},
    {"WarichuNamedInAReferenceIsANote", "N", "ヒロソヒイ［＃「ヒロソヒイ」は割り注］",
     "ヒロソヒイ"},
    {"WarichuNoteKeptWithoutTheNotesRule", "R", "［＃割り注］a《b》［＃割り注終わり］",
     "［＃割り注］a［＃割り注終わり］"},
    {"SplitNoteKeepsItsText", "N", "［＃傍点］ヒロソヒイ［＃傍点終わり］政治家",
     "ヒロソヒイ政治家"},
    {"OkuriganaKeepTheirKana", "N", "山城［＃（ノ）］國貧［＃（シクシテ）］而",
     "山城ノ國貧シクシテ而"},
    {"OkuriganaBesideReturnMarks", "N", "噛［＃（テ）］［＃二］古人貧交行［＃（ノ）］之詩",
     "噛テ古人貧交行ノ之詩"},
    {"EmptyNote", "N", "［＃］：入力者注", "：入力者注"},
    {"ReadingInsideANoteGoesWithIt", "RN", "青空文庫［＃「青空文庫《あおぞらぶんこ》」に傍点］",
     "青空文庫"},
    {"NotesLeaveGaijiNotesWhole", "N", "名※［＃二の字点、1-2-22］［＃注］",
     "名※［＃二の字点、1-2-22］"},
    {"ReferenceMarkAloneIsText", "N", "※印［＃注］", "※印"},

    // Gaiji.
    {"GaijiThirdLevel", "G", "※［＃「てへん＋劣」、第3水準1-84-77］", "挘"},
    {"GaijiFourthLevel", "G", "※［＃「やまいだれ＋隱」、第4水準2-81-77］", "癮"},
    {"GaijiWithoutLevel", "G", "名※［＃二の字点、1-2-22］", "名〻"},
    {"GaijiFullWidthDigits", "G", "※［＃「てへん＋劣」、第３水準１－８４－７７］", "挘"},
    {"GaijiPrefixAndSpace", "G",
     "※［＃「木＋靈」、面区点番号 1-86-29］※［＃「木＋靈」、第3水準 1-86-29］", "欞欞"},
    {"GaijiCodePoint", "G", "※［＃「口＋世」、U+546D、ページ数-行数］", "呭"},
    {"GaijiJisCodeWins", "G", "※［＃「口＋世」、1-2-22、U+546D］", "〻"},
    // Four codes whose plain characters code page 932 has only in full width.
    {"GaijiTilde", "G", "※［＃チルダ、1-2-18］", "~"},
    {"GaijiOverline", "G", "※［＃オーバーライン、1-1-17］", "‾"},
    {"GaijiBackslash", "G", "※［＃円記号、1-1-79］※［＃逆斜線、1-1-32］", "¥\\"},
    {"GaijiOutsideTheTable",
     "G",
     "a※［＃「口＋世」、2-2-1］",
     "a※［＃「口＋世」、2-2-1］",
     {{Kind::GaijiNotInTable, 1, 2}}},
    {"GaijiOutsideTheTableTakesTheCodePoint", "G", "※［＃「口＋世」、2-2-1、U+546D］", "呭"},
    {"GaijiWithoutCode",
     "G",
     "a※［＃「土へん＋竒」、ページ数-行数］",
     "a※［＃「土へん＋竒」、ページ数-行数］",
     {{Kind::GaijiWithoutCode, 1, 2}}},
    {"GaijiWithoutCodeGeta",
     "GT",
     "a※［＃「土へん＋竒」、ページ数-行数］b",
     "a〓b",
     {{Kind::GaijiWithoutCode, 1, 2}}},
    {"GaijiPageAndLineIsNoCode",
     "GT",
     "※［＃「てへん＋夸」、37-下-12］",
     "〓",
     {{Kind::GaijiWithoutCode, 1, 1}}},
    {"GaijiCodePointThatIsNoCharacter",
     "G",
     "※［＃「口＋世」、U+D800］",
     "※［＃「口＋世」、U+D800］",
     {{Kind::GaijiNotACharacter, 1, 1}}},
    {"GaijiLeftOpen",
     "G",
     "x\r\n※［＃二の字点、1-2-22\r\n］",
     "x\r\n※［＃二の字点、1-2-22\r\n］",
     {{Kind::UnclosedNote, 2, 1}}},
    {"GaijiMarkWithoutNoteIsText", "G", "※印、※［注］", "※印、※［注］"},
    {"GaijiInsideAKeptNote", "G", "［＃「※［＃二の字点、1-2-22］」に傍点］", "［＃「〻」に傍点］"},
    {"GaijiInsideAReadingGoesWithIt", "RG", "字《※［＃二の字点、1-2-22］》", "字"},
    {"EscapedReadingMarksAreText", "*",
     "※［＃始め二重山括弧、1-1-52］花がたみ※［＃終わり二重山括弧、1-1-53］", "《花がたみ》"},
    {"EscapedNoteMarksAreText", "*", "※［＃始め角括弧、1-1-46］＃注※［＃終わり角括弧、1-1-47］",
     "［＃注］"},
    {"EscapedMarkerIsText", "*", "※［＃縦線、1-1-35］漢字《かんじ》", "｜漢字"},
    {"EscapedReferenceMarkIsText", "*", "※［＃米印、1-2-8］［＃井げた、1-1-84］", "※"},
    {"EscapedAccentBracketsAreText", "*",
     "※［＃始めきっこう（亀甲）括弧、1-1-44］e'※［＃終わりきっこう（亀甲）括弧、1-1-45］",
     "〔e'〕"},

    // Accents.
    {"Accents", "A", "繁雑な日本の 〔e'tiquette〕 も、", "繁雑な日本の étiquette も、"},
    {"EveryMark", "A", "〔a`a'a^a~a:a&c,o/a_〕", "àáâãäåçøā"},
    {"Ligatures", "A", "〔AE&ae&OE&oe&s&〕", "ÆæŒœß"},
    {"InvertedMarks", "A", "〔!@Hola! ?@Que'?〕", "¡Hola! ¿Qué?"},
    {"BracketsWithoutAccentsStay", "A", "「空間概念の分析」〔本全集第一巻所収〕参照。",
     "「空間概念の分析」〔本全集第一巻所収〕参照。"},
    {"PairsOutsideTheTableStay", "A", "〔b: q' x~〕", "〔b: q' x~〕"},
    // Pairs that other tables give accents but the published one does not:
    // French and German are full of them.
    {"FrenchOutsideTheTable", "A", "〔Crevez chiens, si vous n'e^tes pas contents〕",
     "Crevez chiens, si vous n'êtes pas contents"},
    {"ApostrophesCommasOutsideTheTable", "A", "〔l'existence de Menschenwelt, c'est〕",
     "〔l'existence de Menschenwelt, c'est〕"},
    {"LettersOutsideTheTable", "A", "〔c^g^h^j^s^e~i~u~d/h/l/u&n`Y:〕",
     "〔c^g^h^j^s^e~i~u~d/h/l/u&n`Y:〕"},
    {"RingOnUIsNoLigature", "A", "〔ue& e'〕", "ue& é"},
    {"OnlyInsideBrackets", "A", "e'tude 〔E'tude〕", "e'tude Étude"},
    {"AccentBracketsEndWithTheirLine", "A", "〔e'\r\n〕", "〔e'\r\n〕"},
    {"SquareBracketsAroundAccents", "A", "［二十歳の 〔E'tude〕］", "［二十歳の Étude］"},
    {"ReadingInsidePlainBrackets", "RA", "〔パリの遺趾《いし》〕", "〔パリの遺趾〕"},
    {"ReadingAfterAccents", "RA", "それが彼の 〔E'tude〕《エチュード》 だった。",
     "それが彼の Étude だった。"},
    // The table reads every listed pair, apostrophes too: the notation asks
    // typists to bracket only the accented word where that would go wrong.
    {"ApostropheAfterATableLetter", "A", "〔qu'on l'e'tat〕", "qúon l'état"},
    {"NoteInsideAccents", "AN", "〔e'［＃注］te'〕", "été"},
    // A note in the span is read whole, even when it quotes the span.
    {"NoteQuotingTheSpan", "*",
     "〔Quid aliud est mulier nisi amicitiae&［＃「〔amicitiae&〕」は底本では「amiticiae」］ "
     "inimica〕……",
     "Quid aliud est mulier nisi amicitiæ inimica……"},
    {"GaijiNoteWithAClosingBracketInTheSpan", "*", "〔e'※［＃「〕」の異体、1-2-22］a`〕", "é〻à"},
    {"NoteInTheSpanLeftOpen", "*", "〔e'［＃〕x", "é［＃x", {{Kind::UnclosedNote, 1, 4}}},
    {"BracketWithoutSharpEndsNoSpan", "A", "〔e'［〕］", "é［］"},

    // Everything at once.
    {"NoteHoldingAnEscape", "*", "a［＃「※［＃始め二重山括弧、1-1-52］」は太字］b", "ab"},
    {"KanbunWithEverything", "*",
     "未［＃「未」の左に「ザル」のルビ］［＃（ダ）］［＃レ］若［＃（カ）］［＃二］貧［＃（シクシテ"
     "）］",
     "未ダ若カ貧シクシテ"},

    // Body.
    {"Body", "B",
     "題名\r\n著者\r\n\r\n-------\r\n【記号】\r\n\r\n《》：ルビ\r\n-------\r\n\r\n本文一\r\n\r\n"
     "本文二\r\n\r\n\r\n底本：「本」\r\n入力：誰\r\n",
     "本文一\r\n\r\n本文二\r\n"},
    {"BodyWithEqualsLegend", "B", "題名\r\n\r\n=====\r\n記号\r\n=====\r\n本文\r\n", "本文\r\n"},
    {"BodyEndsAtFooterWithoutLegend", "B", "題名\r\n\r\n本文\r\n\r\n底本:「本」\r\n", "本文\r\n"},
    {"BodyEndsAtTeihonAlone", "B", "題名\r\n\r\n本文\r\n底本\r\n", "本文\r\n"},
    {"BodyEndsAtEndOfTextNote", "B",
     "題名\r\n\r\n-----\r\nx\r\n-----\r\n本文\r\n［＃本文終わり］\r\n底本：y\r\n", "本文\r\n"},
    {"AlreadyStrippedTextKeepsAll", "B", "本文一\r\n\r\n本文二\r\n", "本文一\r\n\r\n本文二\r\n"},
    {"BodyWithoutFooterKeepsItsEnd", "B", "題名\r\n\r\n-----\r\nx\r\n-----\r\n\r\n本文\r\n\r\n",
     "本文\r\n\r\n"},
    {"TeihonInProseIsNoFooter", "B", "題名\r\n\r\n本文\r\n底本は古い\r\n",
     "題名\r\n\r\n本文\r\n底本は古い\r\n"},
    {"BodyWithLfBreaks", "B", "題名\n\n-----\nx\n-----\n\n本文\n\n底本：y\n", "本文\n"},
    {"BodyAfterLegendAtTheStart", "B", "-----\nx\n\ny\n-----\n本文\n", "本文\n"},
    {"LegendLeftOpenIsNoLegend", "B", "題名\r\n\r\n-----\r\nx\r\n本文\r\n",
     "題名\r\n\r\n-----\r\nx\r\n本文\r\n"},
    {"BodyCleaned", "*B",
     "題名\r\n\r\n-----\r\n《》：ルビ\r\n-----\r\n\r\n頗《すこぶ》る［＃「頗」に傍点］\r\n"
     "※［＃「てへん＋劣」、第3水準1-84-77］〔e'〕\r\n\r\n底本：x\r\n",
     "頗る\r\n挘é\r\n"},
    {"BodyWarningsCountLinesFromTheTextStart",
     "RB",
     "題名\r\n\r\n本文《\r\n底本：x\r\n",
     "本文《\r\n",
     {{Kind::UnclosedReading, 3, 3}}},
};

class CleanupTest : public testing::TestWithParam<CleanupCase> {};

TEST_P(CleanupTest, Utf8) {
    const CleanupCase& c = GetParam();
    const AozoraCleanupResult result = CleanAozora(c.input, TextEncoding::Utf8, OptionsOf(c.rules));
    EXPECT_EQ(result.text, c.expected);
    ExpectWarnings(result, c.warnings);
    EXPECT_TRUE(result.unencodable.empty());
}

TEST_P(CleanupTest, Cp932) {
    const CleanupCase& c = GetParam();
    for (const char32_t character : CodePointsOf(c.input))
        ASSERT_TRUE(HeldByCp932(character)) << "input must be code page 932 text";
    const AozoraCleanupResult result =
        CleanAozora(Cp932Of(c.input), TextEncoding::Cp932, OptionsOf(c.rules));
    EXPECT_EQ(result.text, Cp932Of(c.expected));
    ExpectWarnings(result, c.warnings);
    // Every character that code page 932 cannot hold was produced by a rule.
    EXPECT_EQ(result.unencodable.size(), CountUnheld(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanupTest, testing::ValuesIn(kCleanupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CleanupTest, UnclosedMarksUseTheUnclosedMarkMessage) {
    const AozoraCleanupResult result =
        CleanAozora("a《b［＃c", TextEncoding::Utf8, AozoraOptions::Everything());
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_EQ(result.warnings[0].message, messages::kUnclosedMark);
    EXPECT_EQ(result.warnings[1].message, messages::kUnclosedMark);
    EXPECT_EQ(result.text, "a《b［＃c");
}

TEST(CleanupTest, CharacterWithACombiningMark) {
    const std::string input = "※［＃半濁点付き平仮名か、1-4-87］";
    const AozoraCleanupResult utf8 = ResolveAozoraGaiji(input, TextEncoding::Utf8, false);
    EXPECT_EQ(utf8.text, "か\u309A");
    // Code page 932 has the kana but not the mark: the whole character is one
    // "?" and is reported with both code points.
    const AozoraCleanupResult cp932 =
        ResolveAozoraGaiji(Cp932Of(input), TextEncoding::Cp932, false);
    EXPECT_EQ(cp932.text, "?");
    ASSERT_EQ(cp932.unencodable.size(), 1u);
    EXPECT_EQ(cp932.unencodable[0].character, U"か\u309A");
    EXPECT_EQ(cp932.unencodable[0].place.offset, 0u);
}

TEST(CleanupTest, UnencodablePlacesPointAtTheirNotation) {
    const std::string input = "一\r\n二〔e'〕※［＃ローマ数字1、1-13-21］";
    const AozoraCleanupResult result =
        CleanAozora(Cp932Of(input), TextEncoding::Cp932, AozoraOptions::Everything());
    // Ⅰ is in code page 932 (NEC's row 13), é is not.
    EXPECT_EQ(result.text, Cp932Of("一\r\n二?Ⅰ"));
    ASSERT_EQ(result.unencodable.size(), 1u);
    EXPECT_EQ(result.unencodable[0].character, U"é");
    EXPECT_EQ(result.unencodable[0].place.line, 2u);
    EXPECT_EQ(result.unencodable[0].place.column, 3u);
}

// Byte sequences of code page 932 where a mark's bytes straddle two characters.
struct Cp932Case {
    const char* name;
    std::string input;
    std::string expected;
};

const Cp932Case kCp932Cases[] = {
    // ａ is 0x82 0x81; with "s" after it the bytes 0x81 0x73 are no "《".
    {"TrailByteThenReadingOpen", "\x82\x81s\x93\xC7\x81\x74x", "\x82\x81s\x93\xC7\x81\x74x"},
    {"TrailByteThenMarker",
     "\x82\x81"
     "b\x81\x73r\x81\x74",
     "\x82\x81"
     "b"},
    {"TrailByteThenNote", "\x82\x81m\x81\x94x\x81\x6E", "\x82\x81m\x81\x94x\x81\x6E"},
    {"TrailByteThenAccentOpen", "\x82\x81ke'\x81\x6C", "\x82\x81ke'\x81\x6C"},
    // ｦ (0xA6) after ａ: no "※".
    {"TrailByteThenReferenceMark", "\x82\x81\xA6\x81\x6D\x81\x94x\x81\x6E", "\x82\x81\xA6"},
    {"LoneLeadByteBeforeAMark",
     "\x81"
     "a\x81\x73r\x81\x74",
     "\x81"
     "a"},
    // 0x81 0x81 0x73: the first two bytes are ＝, so no "《" starts at byte 1.
    {"MarkBytesStraddleCharacters", "\x81\x81\x73\x81\x74", "\x81\x81\x73\x81\x74"},
    // A trail byte 0x81 followed by 0x6E inside a note is no "］".
    {"NoteHoldingTrailBytes",
     "\x81\x6D\x81\x94\x82\x81n\x81\x6E"
     "b",
     "b"},
    // In accents, a trail byte that is an ASCII letter starts no sequence:
    // ア is 0x83 0x41 ("A"), followed by "'".
    {"AccentsSkipTrailBytes", "\x81\x6B\x83\x41'e'\x81\x6C", "\x83\x41'?"},
};

class Cp932BoundaryTest : public testing::TestWithParam<Cp932Case> {};

TEST_P(Cp932BoundaryTest, MarksStartCharacters) {
    const Cp932Case& c = GetParam();
    const AozoraCleanupResult result =
        CleanAozora(c.input, TextEncoding::Cp932, AozoraOptions::Everything());
    EXPECT_EQ(result.text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cp932BoundaryTest, testing::ValuesIn(kCp932Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CleanupTest, Utf8MarksAfterBrokenSequences) {
    // A cut-off sequence before a mark, and stray continuation bytes inside a
    // reading: the marks still count and the broken bytes outside are kept.
    const std::string input = "\xE3\x80《\x80\x80》\xE3［＃x］\xF0〔e'〕";
    const AozoraCleanupResult result =
        CleanAozora(input, TextEncoding::Utf8, AozoraOptions::Everything());
    EXPECT_EQ(result.text, "\xE3\x80\xE3\xF0\xC3\xA9");
}

TEST(CleanupTest, ByteOrderMarkStaysBeforeTheBody) {
    const std::string input = "\xEF\xBB\xBF題名\r\n\r\n-----\r\nx\r\n-----\r\n本文\r\n";
    EXPECT_EQ(KeepAozoraBody(input, TextEncoding::Utf8).text, "\xEF\xBB\xBF本文\r\n");
}

TEST(CleanupTest, EachRuleOnItsOwn) {
    const std::string head = "題名\r\n\r\n";
    const std::string tail = "\r\n\r\n底本：x\r\n";
    const std::string input = head + "｜漢字《かんじ》［＃注］※［＃二の字点、1-2-22］〔e'〕" + tail;
    EXPECT_EQ(RemoveAozoraMarkers(input, TextEncoding::Utf8).text,
              head + "漢字《かんじ》［＃注］※［＃二の字点、1-2-22］〔e'〕" + tail);
    EXPECT_EQ(RemoveAozoraNotes(input, TextEncoding::Utf8).text,
              head + "｜漢字《かんじ》※［＃二の字点、1-2-22］〔e'〕" + tail);
    EXPECT_EQ(ResolveAozoraGaiji(input, TextEncoding::Utf8, false).text,
              head + "｜漢字《かんじ》［＃注］〻〔e'〕" + tail);
    EXPECT_EQ(ApplyAozoraAccents(input, TextEncoding::Utf8).text,
              head + "｜漢字《かんじ》［＃注］※［＃二の字点、1-2-22］é" + tail);
    EXPECT_EQ(KeepAozoraBody(input, TextEncoding::Utf8).text,
              "｜漢字《かんじ》［＃注］※［＃二の字点、1-2-22］〔e'〕\r\n");
}

TEST(CleanupTest, PlaceOfCountsCharacters) {
    const std::string text = "ab\r\n漢字\rx\ny《";
    const TextPlace place = PlaceOf(text, TextEncoding::Utf8, text.size() - 3);
    EXPECT_EQ(place.line, 4u);
    EXPECT_EQ(place.column, 2u);
    const TextPlace kanji = PlaceOf(Cp932Of(text), TextEncoding::Cp932, 8);
    EXPECT_EQ(kanji.line, 2u);
    EXPECT_EQ(kanji.column, 3u);
    const TextPlace lineFeed = PlaceOf(text, TextEncoding::Utf8, 3);
    EXPECT_EQ(lineFeed.line, 1u);
    EXPECT_EQ(lineFeed.column, 3u);
    // Lone CRs and LFs and CR LF pairs, one break each, LF CR being two.
    const std::string breaks = "\r\n\n\r\r\r\nx";
    EXPECT_EQ(PlaceOf(breaks, TextEncoding::Utf8, breaks.size() - 1).line, 6u);
}

// Warnings on many lines of a long text, with every kind of line break and
// lines long and short, so that breaks are counted in whole vector blocks and
// across their edges.
TEST(CleanupTest, WarningPlacesInALongText) {
    const char* breaks[] = {"\r\n", "\r", "\n", "\n\r"};
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> expected; // line, column
    std::size_t line = 1;
    for (int i = 0; i < 3000; ++i) {
        // No line is empty, so that no CR of an LF CR pairs with the next LF.
        const std::size_t column = static_cast<std::size_t>(i * 7 % 61) + 2;
        for (std::size_t k = 1; k < column; ++k)
            text += k % 3 == 0 ? "字" : "a";
        if (i % 5 != 0) {
            text += "《";
            expected.emplace_back(line, column);
        }
        const std::string lineBreak = breaks[i % 4];
        text += lineBreak;
        line += lineBreak == "\n\r" ? 2 : 1;
    }
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp932}) {
        const std::string input = encoding == TextEncoding::Utf8 ? text : Cp932Of(text);
        AozoraOptions options;
        options.readings = true;
        const AozoraCleanupResult result = CleanAozora(input, encoding, options);
        ASSERT_EQ(result.warnings.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(result.warnings[i].place.line, expected[i].first) << i;
            ASSERT_EQ(result.warnings[i].place.column, expected[i].second) << i;
        }
        const TextPlace end = PlaceOf(input, encoding, input.size());
        EXPECT_EQ(end.line, line);
        EXPECT_EQ(end.column, 1u);
    }
}

// Lines full of marks that never close, or that nest deeply: each is read a
// bounded number of times, and nothing is lost.
TEST(CleanupTest, LinesFullOfOpenMarksKeepEverything) {
    const char* marks[] = {"《", "［＃", "※［＃", "〔", "｜", "〔〕"};
    for (const char* mark : marks) {
        SCOPED_TRACE(mark);
        std::string line;
        for (int i = 0; i < 50000; ++i)
            line += mark;
        const AozoraCleanupResult result =
            CleanAozora(line + "\r\n", TextEncoding::Utf8, AozoraOptions::Everything());
        EXPECT_EQ(result.text, line + "\r\n");
    }
}

TEST(CleanupTest, DeeplyNestedNotes) {
    const int depth = 50000;
    std::string okurigana;
    std::string kana;
    std::string notes;
    for (int i = 0; i < depth; ++i) {
        okurigana += "［＃（ア";
        kana += "ア";
        notes += "［＃a";
    }
    for (int i = 0; i < depth; ++i) {
        okurigana += "）］";
        notes += "］";
    }
    EXPECT_EQ(RemoveAozoraNotes(okurigana, TextEncoding::Utf8).text, kana);
    EXPECT_EQ(RemoveAozoraNotes(notes + "b", TextEncoding::Utf8).text, "b");
}

} // namespace

namespace {

// The body's lines found from a text fed in pieces of `size` bytes.
std::pair<std::uint64_t, std::uint64_t> BodyOffsets(std::string_view text, TextEncoding encoding,
                                                    std::size_t size) {
    AozoraBodyLines lines(encoding);
    for (std::size_t at = 0; at < text.size(); at += size)
        lines.Feed(text.substr(at, size));
    lines.Finish();
    return {lines.BeginOffset(), lines.EndOffset()};
}

// The body rule read in pieces of any size finds the same lines, and the
// text cleaned without the body rule and cut to them is the text cleaned with
// it: what lets a large text be cleaned a piece at a time.
TEST(CleanupTest, BodyLinesFromPieces) {
    std::vector<std::string> texts;
    for (const CleanupCase& c : kCleanupCases)
        if (std::string_view(c.rules).find('B') != std::string_view::npos)
            texts.push_back(c.input);
    const std::vector<std::string> more = {
        "",
        "\xEF\xBB\xBF題名\r\n\r\n-----\r\nx\r\n-----\r\n本文\r\n底本：y\r\n",
        "\xEF\xBB\xBF本文\r\n",
        // The NULs in these, which count for nothing, need the literal's length.
        std::string("題名\r\r-----\r\0\nx\n-----\r\n\0\r\n本文\r\n\r\n底本",
                    sizeof "題名\r\r-----\r\0\nx\n-----\r\n\0\r\n本文\r\n\r\n底本" - 1),
        "題名\r\n\r\n本文\r\n\r\n\r\n底本：x\r\n\r\n底本：y",
        "-----\r\n記号\r\n-----\r\n\r\n\r\n",
        "題名\r\n\r\n-----\r\n記号\r\n-----\r\n底本：x\r\n",
        std::string("題名\r\n\0\r\n===\r\n\r\n===\r\n本文\r\n［＃本文終わり］\r\n",
                    sizeof "題名\r\n\0\r\n===\r\n\r\n===\r\n本文\r\n［＃本文終わり］\r\n" - 1),
    };
    texts.insert(texts.end(), more.begin(), more.end());
    for (const std::string& utf8 : texts) {
        for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp932}) {
            const std::string text = encoding == TextEncoding::Utf8 ? utf8 : Cp932Of(utf8);
            const auto whole = BodyOffsets(text, encoding, std::max<std::size_t>(text.size(), 1));
            for (const std::size_t size : {1, 2, 3, 5, 16})
                EXPECT_EQ(BodyOffsets(text, encoding, size), whole) << utf8 << " in " << size;

            AozoraOptions options = AozoraOptions::Everything();
            const std::string cut = text.substr(whole.first, whole.second - whole.first);
            std::string expected = CleanAozora(cut, encoding, options).text;
            if (encoding == TextEncoding::Utf8 && text.starts_with("\xEF\xBB\xBF") &&
                whole.first > 0)
                expected.insert(0, "\xEF\xBB\xBF");
            options.body = true;
            EXPECT_EQ(CleanAozora(text, encoding, options).text, expected) << utf8;
        }
    }
}

// NULs count for nothing in the lines the body rule reads: a legend line or a
// footer with NULs in it is one, and a line of NULs alone is empty; a NUL past
// the first bytes of a long line changes nothing.
TEST(CleanupTest, BodyLinesReadNulsAsNothing) {
    const std::string header = "題名\r\n\r\n-" + std::string(1, '\0') + "----\r\nx\r\n-----\r\n";
    const std::string body = "本文" + std::string(30, 'a') + std::string(1, '\0') + "b\r\n";
    const std::string footer = std::string(1, '\0') + "\r\n底" + std::string(2, '\0') + "本：y\r\n";
    const std::string text = header + body + footer;
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp932}) {
        const std::string coded = encoding == TextEncoding::Utf8 ? text : Cp932Of(text);
        const std::size_t begin =
            encoding == TextEncoding::Utf8 ? header.size() : Cp932Of(header).size();
        const std::size_t end =
            begin + (encoding == TextEncoding::Utf8 ? body.size() : Cp932Of(body).size());
        for (const std::size_t size : {std::size_t{1}, std::size_t{7}, coded.size()})
            EXPECT_EQ(BodyOffsets(coded, encoding, size),
                      std::make_pair(std::uint64_t{begin}, std::uint64_t{end}))
                << size;
    }
}

} // namespace
