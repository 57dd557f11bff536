#include "StripProgram.h"

#include "base/TextEncoding.h"
#include "conversion/LineBreaks.h"
#include "conversion/Markup.h"
#include "tests/support/SampleTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// What the window shows in its result pane for a file: the file's encoding
// decided from its bytes and name, its line breaks unified when it is loaded
// into the source pane and normalised again by the conversion, then the strip.
std::string WindowResult(const std::string& bytes, const std::string& fileName, bool ruby) {
    const TextEncoding encoding = DetectEncoding(bytes, fileName);
    const std::string source = NormalizeLineBreaks(UnifyLineBreaks(bytes));
    return ruby ? StripAozoraRuby(source, encoding).text : StripHtmlTags(source).text;
}

// Texts made of pieces that matter to the conversions: marks of both
// encodings, bytes that are no character, lone lead bytes, every kind of line
// break and NUL.
std::string GeneratedText(std::mt19937& random, std::size_t pieces) {
    static const std::vector<std::string> parts = {"abc",
                                                   "\x8a\xbf\x8e\x9a",
                                                   "\x81\x73",
                                                   "\x81\x74",
                                                   "<",
                                                   ">",
                                                   "<p>",
                                                   "\r\n",
                                                   "\n",
                                                   "\r",
                                                   std::string(1, '\0'),
                                                   "\x80",
                                                   "\xfd\xff",
                                                   "\x81",
                                                   "\x82\x81s",
                                                   "\xE3\x80\x8A",
                                                   "\xE3\x80\x8B",
                                                   "\xE6\xBC\xA2",
                                                   "\xa0",
                                                   "\x95\x5c",
                                                   " ",
                                                   "\xef\xbb\xbf"};
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i)
        text += parts[pick(random)];
    return text;
}

// Only UTF-8 pieces, so that detection takes the text as UTF-8.
std::string GeneratedUtf8Text(std::mt19937& random, std::size_t pieces) {
    static const std::vector<std::string> parts = {
        "abc", "\xE3\x80\x8A", "\xE3\x80\x8B", "\xE6\xBC\xA2", "<b>",
        ">",   "\r\n",         "\n",           "\r",           "\xE3\x81\x81s"};
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::string text = "\xE6\xBC\xA2";
    for (std::size_t i = 0; i < pieces; ++i)
        text += parts[pick(random)];
    return text;
}

class ParityTest : public FolderTest {
  protected:
    // Converts every text in one run of the program into a folder and
    // compares each result with the window's.
    void ExpectWindowResults(const std::vector<std::pair<std::string, std::string>>& texts) {
        for (const bool ruby : {true, false}) {
            SCOPED_TRACE(ruby ? "ruby" : "html");
            std::vector<std::string> arguments = {ruby ? "--ruby" : "--html", "-q", "--force", "-d",
                                                  "out"};
            for (const auto& [name, bytes] : texts) {
                WriteFile(Path(name), bytes);
                arguments.push_back(name);
            }
            const ProgramRun run = Run(arguments);
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            for (const auto& [name, bytes] : texts) {
                const std::string stem = name.substr(0, name.rfind('.'));
                EXPECT_TRUE(SameBytes(ReadFile(Path("out/" + stem + ".txt")),
                                      WindowResult(bytes, name, ruby)))
                    << name;
            }
        }
    }
};

TEST_F(ParityTest, SampleTexts) {
    ExpectWindowResults({{"aozora-sample.txt", Fixture("aozora-sample.txt")},
                         {"aozora-sample-page.html", Fixture("aozora-sample.html")}});
    // The results the window was checked to give by hand.
    for (const SampleText& sample : kSampleTexts) {
        SCOPED_TRACE(sample.name);
        WriteFile(Path(sample.fixture), Fixture(sample.fixture));
        const ProgramRun run = Run(
            {sample.conversion == Conversion::AozoraRuby ? "--ruby" : "--html", sample.fixture});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, TestData(sample.expected));
    }
}

TEST_F(ParityTest, GeneratedTextsWithInvalidBytes) {
    std::mt19937 random(20261215);
    std::vector<std::pair<std::string, std::string>> texts;
    for (int i = 0; i < 60; ++i)
        texts.emplace_back("mixed" + std::to_string(i) + (i % 3 == 0 ? ".html" : ".txt"),
                           GeneratedText(random, static_cast<std::size_t>(1 + i * 37)));
    for (int i = 0; i < 20; ++i)
        texts.emplace_back("utf8-" + std::to_string(i) + ".txt",
                           GeneratedUtf8Text(random, static_cast<std::size_t>(1 + i * 53)));
    ExpectWindowResults(texts);
}

TEST_F(ParityTest, LargeTextsMappedRatherThanRead) {
    // Past a few megabytes the program maps the file; one text is in the
    // normal form already and is used where it lies, one needs its breaks
    // normalised.
    std::mt19937 random(7);
    std::string crLf;
    std::string mixed;
    while (crLf.size() < (9u << 20)) {
        const std::string line = GeneratedText(random, 40);
        mixed += line;
        crLf += NormalizeLineBreaks(line);
    }
    ASSERT_TRUE(HasNormalLineBreaks(crLf));
    ExpectWindowResults({{"large-crlf.txt", crLf}, {"large-mixed.txt", mixed}});
}

// Large files are read in pieces of a megabyte that end after a line break;
// marks that stay open across pieces, lines longer than a piece and texts
// whose breaks need normalising must give the whole text's result.
TEST_F(ParityTest, LargeTextsReadInPieces) {
    const std::string lines = [] {
        std::string text;
        for (int i = 0; text.size() < (3u << 20); ++i)
            text += "line " + std::to_string(i) + " \x8a\xbf\x8e\x9a\r\n";
        return text;
    }();
    const std::string lfLines = [&] {
        std::string text;
        for (const char c : lines)
            if (c != '\r')
                text += c;
        return text;
    }();
    const std::string open = "\x81\x73";
    const std::string close = "\x81\x74";
    ExpectWindowResults({
        {"reading-across-pieces.txt", lines + "x" + open + lines + close + "y\r\n" + lines},
        {"tag-across-pieces.html", lines + "<a " + lines + ">z\r\n" + lines},
        {"lf-breaks.txt", lfLines + open + "r" + close + "<b>" + lfLines},
        {"no-line-break.txt", std::string(5u << 20, 'q') + open + "r" + close + "<i>end"},
        {"open-until-the-end.txt", lines + "<" + open + lines + lines},
        {"cr-only.txt", std::string(5u << 20, 'w') + "\r" + open + "\r" + close},
    });
}

TEST_F(ParityTest, WarningInALaterPieceNamesItsPlace) {
    std::string text;
    for (int i = 0; text.size() < (5u << 20); ++i)
        text += "line " + std::to_string(i) + "\n";
    // The unclosed mark is carried over from one piece to the next three.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    text += "\x8a\xbf<x" + std::string(3u << 20, 'y') + "\n" + std::string(1u << 20, 'z');
    WriteFile(Path("late.html"), text);
    const ProgramRun run = Run({"--html", "-o", "late.txt", "late.html"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "late.html:" + std::to_string(lines + 1) +
                           ":2: warning: タグが閉じられていません / ソースに問題があります\n");
    EXPECT_TRUE(SameBytes(ReadFile(Path("late.txt")), WindowResult(text, "late.html", false)));
}

// With several threads each piece of a page goes to one of them, told only
// whether the page's bytes before it leave a tag open; a tag still open at the
// end sends the text through the pass that carries it from piece to piece, to
// be kept with its warning. Each text alone, so that its pieces get the
// threads, to a file and to standard output (which cannot be started again),
// on one thread and on three: the same bytes and the same warnings.
TEST_F(ParityTest, PagePiecesOnThreads) {
    const std::string lines = [] {
        std::string text;
        for (int i = 0; text.size() < (3u << 20); ++i)
            text += "<p>line " + std::to_string(i) + " \x8a\xbf</p>\r\n";
        return text;
    }();
    // Whole pieces with neither "<" nor ">".
    const std::string plain = [] {
        std::string text;
        for (int i = 0; text.size() < (3u << 20); ++i)
            text += "word " + std::to_string(i) + " \x8e\x9a\n";
        return text;
    }();
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"tag-over-whole-pieces.html", lines + "<a " + plain + "\r\n>z\r\n" + lines},
        {"close-without-open.html", lines + "> " + plain + "<i>" + lines},
        {"tag-closed-at-a-piece-start.html", lines + "<a\r\n" + plain + ">" + lines},
        {"open-many-pieces-before-the-end.html", lines + "x <p " + plain + plain},
        {"open-in-the-last-line.html", lines + "tail <b"},
        {"no-tags.html", plain},
    };
    for (const auto& [name, bytes] : pages) {
        SCOPED_TRACE(name);
        WriteFile(Path(name), bytes);
        const std::string expected = WindowResult(bytes, name, false);
        std::string firstErr;
        for (const std::string jobs : {"1", "3"}) {
            SCOPED_TRACE("-j " + jobs);
            const ProgramRun toFile = Run({"--html", "-j", jobs, "--force", "-o", "out.txt", name});
            EXPECT_EQ(toFile.exitStatus, 0) << toFile.err;
            EXPECT_TRUE(SameBytes(ReadFile(Path("out.txt")), expected));
            const ProgramRun toPipe = Run({"--html", "-j", jobs, name});
            EXPECT_EQ(toPipe.exitStatus, 0) << toPipe.err;
            EXPECT_TRUE(SameBytes(toPipe.out, expected));
            EXPECT_EQ(toPipe.err, toFile.err);
            if (jobs == "1")
                firstErr = toFile.err;
            EXPECT_EQ(toFile.err, firstErr);
        }
        const bool open = name.starts_with("open-");
        EXPECT_EQ(firstErr.find("warning") != std::string::npos, open) << firstErr;
    }
}

// Texts whose encoding is known only at the end (UTF-8, converted as such
// while it stays so) and a change of encoding, which the strips that carry
// open marks from piece to piece leave to the whole text.
TEST_F(ParityTest, LargeTextsThatGoWhole) {
    std::string utf8;
    while (utf8.size() < (5u << 20))
        utf8 += "\xE6\xBC\xA2\xE3\x80\x8A\xE3\x81\x8B\xE3\x80\x8B<p>\r\n";
    ExpectWindowResults({{"large-utf8.txt", utf8}});

    std::string sjis;
    while (sjis.size() < (5u << 20))
        sjis += "\x8a\xbf\x81\x73\x82\xa9\x81\x74\r\n";
    WriteFile(Path("large-sjis.txt"), sjis);
    const ProgramRun run =
        Run({"--ruby", "--output-encoding", "utf-8", "-o", "u.txt", "large-sjis.txt"});
    EXPECT_EQ(run.exitStatus, 0);
    std::string expected;
    for (std::size_t i = 0; i < sjis.size() / 10; ++i)
        expected += "\xE6\xBC\xA2\r\n";
    EXPECT_TRUE(SameBytes(ReadFile(Path("u.txt")), expected));
}

} // namespace
