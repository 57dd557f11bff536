#include "StripProgram.h"

#include "base/TextEncoding.h"
#include "conversion/LineBreaks.h"
#include "conversion/Markup.h"

#include <gtest/gtest.h>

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
                WriteBytes(Path(name), bytes);
                arguments.push_back(name);
            }
            const ProgramRun run = Run(arguments);
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            for (const auto& [name, bytes] : texts) {
                const std::string stem = name.substr(0, name.rfind('.'));
                EXPECT_EQ(ReadBytes(Path("out/" + stem + ".txt")), WindowResult(bytes, name, ruby))
                    << name;
            }
        }
    }
};

TEST_F(ParityTest, SampleTexts) {
    const std::string text = ReadBytes(std::string(WENDRIX_FIXTURES) + "/aozora-sample.txt");
    const std::string html = ReadBytes(std::string(WENDRIX_FIXTURES) + "/aozora-sample.html");
    ExpectWindowResults({{"aozora-sample.txt", text}, {"aozora-sample-page.html", html}});
    // The results the window was checked to give by hand.
    EXPECT_EQ(ReadBytes(Path("out/aozora-sample-page.txt")),
              ReadBytes(std::string(WENDRIX_TEST_DATA) + "/aozora-sample.tags-stripped.txt"));
    const ProgramRun ruby = Run({"--ruby", "aozora-sample.txt"});
    EXPECT_EQ(ruby.out,
              ReadBytes(std::string(WENDRIX_TEST_DATA) + "/aozora-sample.ruby-stripped.txt"));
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

} // namespace
