#include "StripProgram.h"

#include "base/Cp932Codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The UTF-8 text in code page 932; every test text here is in code page 932.
std::string Cp932(const std::string& utf8) {
    std::u16string units;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto first = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : 3;
        char32_t value = length == 1 ? first : first & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            value = value << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        units += static_cast<char16_t>(value);
        i += length;
    }
    return cp932::Encode(units);
}

const std::string kUnclosedText = "タグが閉じられていません / ソースに問題があります";
const std::string kEveryKind =
    "｜漢字《かんじ》※［＃「てへん＋劣」、第3水準1-84-77］〔e'〕［＃注］山城［＃（ノ）］國\r\n";

const StreamCase kAozoraCases[] = {
    // With --aozora a code page 932 text comes out as UTF-8, so that nothing
    // the clean-up produces is lost.
    {"AozoraTurnsCp932IntoUtf8", {"--aozora"}, Cp932(kEveryKind), "漢字挘é山城ノ國\r\n", 0, ""},
    {"AozoraKeepsUtf8", {"--aozora"}, kEveryKind, "漢字挘é山城ノ國\r\n", 0, ""},
    // The place is that of the accent sequence or the gaiji note.
    {"AozoraIntoCp932Refuses",
     {"--aozora", "--output-encoding", "cp932"},
     Cp932("a\r\nb〔e'〕"),
     "",
     1,
     "-:2:3: error: U+00E9 cannot be written in code page 932 (--replace puts \"?\" in its "
     "place)\n"},
    {"AozoraIntoCp932Replaces",
     {"--aozora", "--output-encoding", "cp932", "--replace"},
     Cp932("a\r\nb〔e'〕※［＃ローマ数字1、1-13-21］※［＃二の字点、1-2-22］"),
     Cp932("a\r\nb?Ⅰ?\r\n"),
     0,
     "-:2:3: warning: 2 characters that code page 932 cannot hold replaced by \"?\", the first "
     "here\n"},
    // A code page 932 text is moved to UTF-8 as it is cleaned, but a byte that
    // is no character stops it, or is counted, wherever it stands: in a
    // reading or a note that goes, in a gaiji note that stays, in a header
    // that the body rule cuts.
    {"NoCharacterInNotationThatGoesRefuses",
     {"--aozora"},
     Cp932("a《b") + "\x80" + Cp932("》c［＃") + "\xFD" + Cp932("］\r\n"),
     "",
     1,
     "-:1:4: error: byte 0x80 is no character of code page 932 and cannot be written in UTF-8 "
     "(--replace puts U+FFFD in its place)\n"},
    {"NoCharacterInNotationIsCounted",
     {"--aozora", "--replace"},
     Cp932("a《b") + "\x80" + Cp932("》c［＃") + "\xFD" + Cp932("］\r\nx※［＃") + "\x80" +
         Cp932("］〔") + "\xA0" + Cp932("e'〕\r\n"),
     "ac\r\nx※［＃\uFFFD］\uFFFDé\r\n",
     0,
     "-:1:4: warning: 4 characters that UTF-8 cannot hold replaced by U+FFFD, the first here\n"
     "-:2:2: warning: 外字注記に文字コードがないため、そのまま残しました\n"},
    {"NoCharacterInACutHeaderRefuses",
     {"--aozora", "--body"},
     Cp932("題名") + "\xA0" + Cp932("\r\n\r\n-----\r\nx\r\n-----\r\n本文\r\n"),
     "",
     1,
     "-:1:3: error: byte 0xA0 is no character of code page 932 and cannot be written in UTF-8 "
     "(--replace puts U+FFFD in its place)\n"},
    {"NoCharacterInACutHeaderIsCounted",
     {"--aozora", "--body", "--replace"},
     Cp932("題名") + "\xA0" + Cp932("\r\n\r\n-----\r\nx\r\n-----\r\n本文\r\n"),
     "本文\r\n",
     0,
     "-:1:3: warning: 1 character that UTF-8 cannot hold replaced by U+FFFD, the first here\n"},
    // The single rules keep the text's encoding.
    {"RubyWithNotes",
     {"--ruby", "--notes"},
     "漢字《かんじ》［＃注］※［＃二の字点、1-2-22］",
     "漢字※［＃二の字点、1-2-22］\r\n",
     0,
     ""},
    {"MarkersAlone", {"--markers"}, Cp932("｜記《しるす》"), Cp932("記《しるす》\r\n"), 0, ""},
    {"GaijiAloneInCp932", {"--gaiji"}, Cp932("※［＃ローマ数字1、1-13-21］"), Cp932("Ⅰ\r\n"), 0, ""},
    {"AccentsAlone", {"--accents"}, "〔e'tiquette〕", "étiquette\r\n", 0, ""},
    {"BodyAlone",
     {"--body"},
     Cp932("題名\r\n\r\n-----\r\n《》\r\n-----\r\n本文《ほんぶん》\r\n\r\n底本：y\r\n"),
     Cp932("本文《ほんぶん》\r\n"),
     0,
     ""},
    // Warnings name the line and the column, in characters.
    {"GaijiWithoutCodeWarns",
     {"--aozora"},
     "x\r\n字※［＃「土へん＋竒」、ページ数-行数］",
     "x\r\n字※［＃「土へん＋竒」、ページ数-行数］\r\n",
     0,
     "-:2:2: warning: 外字注記に文字コードがないため、そのまま残しました\n"},
    {"GetaTakesItsPlace",
     {"--aozora", "--geta"},
     "※［＃「土へん＋竒」、ページ数-行数］",
     "〓\r\n",
     0,
     "-:1:1: warning: 外字注記に文字コードがないため、〓に置き換えました\n"},
    {"UnclosedNoteWarns",
     {"--notes"},
     Cp932("漢字［＃注\r\n］"),
     Cp932("漢字［＃注\r\n］\r\n"),
     0,
     "-:1:3: warning: " + kUnclosedText + "\n"},
    {"StrictCountsCleanupWarnings",
     {"--aozora", "--strict"},
     "a《b",
     "a《b\r\n",
     1,
     "-:1:2: warning: " + kUnclosedText + "\n"},
};

INSTANTIATE_TEST_SUITE_P(Aozora, StreamTest, testing::ValuesIn(kAozoraCases),
                         [](const auto& info) { return std::string(info.param.name); });

class AozoraFileTest : public FolderTest {};

// The sample, the notation legend itself, gives the hand-checked result.
TEST_F(AozoraFileTest, SampleGivesTheCheckedBody) {
    WriteFile(Path("sample.txt"), Fixture("aozora-sample.txt"));
    const ProgramRun run = Run({"--aozora", "--body", "-o", "body.txt", "sample.txt"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err,
              "sample.txt:390:1: warning: 外字注記に文字コードがないため、そのまま残しました\n");
    EXPECT_EQ(ReadFile(Path("body.txt")), TestData("aozora-sample.aozora-body.txt"));
}

// A large file is cleaned piece by piece, a code page 932 text moved to UTF-8
// a piece at a time; standard input is always taken whole. Both must give the
// same bytes and the same messages, with the places in the whole text, into a
// file and to standard output (which cannot take back what went out before a
// byte that is no character, so nothing may go out then).
class AozoraPiecesTest : public FolderTest {
  protected:
    // On one thread, and on three that convert pieces at once.
    void ExpectWholeTextsResult(const std::string& text,
                                const std::vector<std::string>& arguments) {
        const ProgramRun whole = RunStrip(arguments, ProgramSettings{text, folder, -1});
        std::string named = whole.err;
        for (std::size_t at = 0; (at = named.find("-:", at)) != std::string::npos;
             at += std::string("big.txt:").size())
            named.replace(at, 2, "big.txt:");
        WriteFile(Path("big.txt"), text);
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string("-j ") + jobs);
            std::remove(Path("out.txt").c_str());
            std::vector<std::string> inPieces = arguments;
            inPieces.insert(inPieces.end(), {"-j", jobs, "-o", "out.txt", "big.txt"});
            const ProgramRun pieces = Run(inPieces);
            EXPECT_EQ(pieces.exitStatus, whole.exitStatus);
            EXPECT_EQ(pieces.err, named);
            if (whole.exitStatus == 0) {
                EXPECT_TRUE(ReadFile(Path("out.txt")) == whole.out);
            } else {
                EXPECT_FALSE(PathExists(Path("out.txt")));
            }
            std::vector<std::string> toOutput = arguments;
            toOutput.insert(toOutput.end(), {"-j", jobs, "big.txt"});
            const ProgramRun piped = Run(toOutput);
            EXPECT_EQ(piped.exitStatus, whole.exitStatus);
            EXPECT_EQ(piped.err, named);
            EXPECT_TRUE(piped.out == whole.out) << piped.out.size() << " bytes out";
        }
    }

    // Lines of notation of every kind, about `size` bytes in code page 932.
    static std::string Lines(std::size_t size, const std::string& breakAfter = "\r\n") {
        const std::string line = Cp932(
            "本文｜漢字《かんじ》と※［＃「てへん＋劣」、第3水準1-84-77］〔e'tiquette〕［＃注］"
            "山城［＃（ノ）］國※［＃二の字点、1-2-22］");
        std::string text;
        while (text.size() < size)
            text += line + breakAfter;
        return text;
    }
};

TEST_F(AozoraPiecesTest, Cp932TextsMovedToUtf8) {
    // Notation left open and a gaiji note without a code, far into the text.
    const std::string late =
        Cp932("［＃閉じない注記\r\n《閉じない読み\r\n※［＃「口＋口」、コードなし］\r\n");
    ExpectWholeTextsResult(Lines(5u << 20) + late + Lines(1u << 20), {"--aozora"});
    ExpectWholeTextsResult(Lines(5u << 20, "\n") + "\r" + late + "\n" + Lines(100, "\r"),
                           {"--aozora", "--replace"});
    // A line longer than a piece, with a reading at its end.
    ExpectWholeTextsResult(Lines(2u << 20) + std::string(3u << 20, 'q') + Cp932("《よみ》") + late +
                               Lines(1u << 20),
                           {"--aozora"});
}

TEST_F(AozoraPiecesTest, BytesThatAreNoCharacterInALaterPiece) {
    const std::string text = Lines(3u << 20) + "ab\xA0" + Lines(1u << 20) + "\xFD" + Lines(100);
    // Refused: the error names the first, and no output file is left.
    ExpectWholeTextsResult(text, {"--aozora"});
    // Replaced: one warning counts both, at the first.
    ExpectWholeTextsResult(text, {"--aozora", "--replace"});
}

// The body rule finds the body's lines in one pass over the file first; the
// clean-up then reads only those, with places counted from the file's start.
TEST_F(AozoraPiecesTest, BodyOfALargeText) {
    const std::string header =
        Cp932("題名\r\n著者\r\n\r\n-------\r\n《》：ルビ\r\n-------\r\n\r\n");
    const std::string late = Cp932("［＃閉じない注記\r\n※［＃「口＋口」、コードなし］\r\n");
    const std::string footer = Cp932("\r\n\r\n底本：「本」\r\n入力：誰《だれ》\r\n");
    const std::string body = Lines(5u << 20) + late + Lines(1u << 20);
    ExpectWholeTextsResult(header + body + footer, {"--aozora", "--body"});
    // No footer; line feeds alone; the body ending at the first of many footers.
    ExpectWholeTextsResult(header + body, {"--aozora", "--body"});
    ExpectWholeTextsResult(Cp932("題名\n\n-----\nx\n-----\n") + Lines(5u << 20, "\n") + late,
                           {"--aozora", "--body"});
    ExpectWholeTextsResult(header + Lines(1000) + footer + body + footer, {"--aozora", "--body"});
    // No legend and no footer: the header stays.
    ExpectWholeTextsResult(Cp932("題名\r\n\r\n") + body, {"--aozora", "--body"});
    // A byte that is no character in the header or the footer stops the text,
    // or is counted, as when the text is read whole.
    ExpectWholeTextsResult(header + "\xA0\r\n" + body + footer + "\xFD", {"--aozora", "--body"});
    ExpectWholeTextsResult(header + body + footer + "\xFD", {"--aozora", "--body", "--replace"});
    // UTF-8 with a byte order mark, kept before the body.
    std::string utf8 = "\xEF\xBB\xBF題名\r\n\r\n-----\r\nx\r\n-----\r\n\r\n";
    while (utf8.size() < (5u << 20))
        utf8 += "本文｜漢字《かんじ》と※［＃「てへん＋劣」、第3水準1-84-77］〔e'tiquette〕\r\n";
    ExpectWholeTextsResult(utf8 + "《\r\n\r\n底本：x\r\n", {"--aozora", "--body"});
}

TEST_F(AozoraPiecesTest, Utf8TextsAndTextsThatOnlySeemSo) {
    std::string utf8;
    while (utf8.size() < (5u << 20))
        utf8 += "本文｜漢字《かんじ》と※［＃「てへん＋劣」、第3水準1-84-77］〔e'tiquette〕\r\n";
    ExpectWholeTextsResult(utf8, {"--aozora"});
    // UTF-8 for four megabytes, then a byte that UTF-8 has no place for: the
    // whole text is code page 932, read as such from its start.
    ExpectWholeTextsResult(utf8.substr(0, 4u << 20) + "\r\n\x8A\xBF\r\n", {"--aozora"});
    ExpectWholeTextsResult(utf8.substr(0, 4u << 20) + "\r\n\x8A\xBF\r\n",
                           {"--ruby", "--output-encoding", "utf-8", "--replace"});
    // All ASCII but a sequence cut off at the very end: code page 932.
    ExpectWholeTextsResult(std::string(5u << 20, 'a') + "\r\n\xE6\xBC", {"--aozora", "--replace"});
    ExpectWholeTextsResult(std::string(5u << 20, 'a') + "\r\n\xE6\xBC", {"--ruby"});
}

} // namespace
