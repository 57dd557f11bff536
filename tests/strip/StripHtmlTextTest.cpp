#include "StripProgram.h"

#include "base/EncodingConversion.h"
#include "conversion/HtmlText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes only the text of the result, so a failed conversion goes unreported here; pass text that
// code page 932 holds in full.
std::string Cp932(const std::string& utf8) {
    return Utf8ToCp932(utf8, Unconvertible::Refuse).text;
}

// Must stay above the table, which reads it during static initialisation. The title and the ruby
// reading must vanish, the line break after で must join up, and &#x307E; must become ま.
const std::string kPage = "<html><head><title>題</title></head><body>\n"
                          "<p>吾輩は<ruby><rb>猫</rb><rp>（</rp><rt>ねこ</rt><rp>）</rp></ruby>で\n"
                          "ある。&amp;</p><p>名前は&#x307E;だ無い。</p></body></html>\n";

const StreamCase kHtmlTextCases[] = {
    {"Utf8Page", {"--html-text"}, kPage, "吾輩は猫である。&\r\n\r\n名前はまだ無い。\r\n", 0, ""},
    // A code page 932 page comes out as UTF-8, as the Aozora clean-up does.
    {"Cp932PageIntoUtf8",
     {"--html-text"},
     Cp932(kPage),
     "吾輩は猫である。&\r\n\r\n名前はまだ無い。\r\n",
     0,
     ""},
    {"Cp932PageIntoCp932",
     {"--html-text", "--output-encoding", "cp932"},
     Cp932(kPage),
     Cp932("吾輩は猫である。&\r\n\r\n名前はまだ無い。\r\n"),
     0,
     ""},
    // The place is where the page has the character.
    {"CharacterCp932Lacks",
     {"--html-text", "--output-encoding", "cp932"},
     "<p>a</p>\n<p>b&eacute;</p>",
     "",
     1,
     "-:2:5: error: U+00E9 cannot be written in code page 932 (--replace puts \"?\" in its "
     "place)\n"},
    {"CharacterCp932LacksReplaced",
     {"--html-text", "--output-encoding", "cp932", "--replace"},
     "<p>a</p>\n<p>b&eacute;&hearts;</p>",
     "a\r\n\r\nb??\r\n",
     0,
     "-:2:5: warning: 2 characters that code page 932 cannot hold replaced by \"?\", the first "
     "here\n"},
    {"NotWithOtherConversions",
     {"--html-text", "--ruby"},
     "",
     "",
     2,
     "wendrix-strip: --html-text cannot be given with other conversions\n"
     "Try 'wendrix-strip --help' for more information.\n"},
};

// The case name becomes part of the test name, so it must be unique in the table and use only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(HtmlText, StreamTest, testing::ValuesIn(kHtmlTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes of a page that are no character are counted in words that agree with
// the count: "1 byte that is", "2 bytes that are".
TEST(HtmlTextBytesTest, CountOfBytesThatAreNoCharacterAgrees) {
    const struct {
        std::string page;
        std::string said;
    } cases[] = {
        {"<p>a\xFF"
         "b</p>\n",
         "1 byte that is no character of code page 932 read as U+FFFD"},
        {"<p>a\xFF\xFE"
         "b</p>\n",
         "2 bytes that are no character of code page 932 read as U+FFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        ProgramSettings settings;
        settings.input = c.page;
        const ProgramRun run =
            RunStrip({"--html-text", "--output-encoding", "cp932", "--replace"}, settings);
        EXPECT_EQ(run.exitStatus, 0);
        // At the first such byte.
        EXPECT_NE(run.err.find("-:1:5: warning: " + c.said + "\n"), std::string::npos) << run.err;
    }
}

class AozoraPageFileTest : public FolderTest {};

// --aozora reads an .htm or .html file as a page, a .txt file as a text.
TEST_F(AozoraPageFileTest, PagesByTheirName) {
    const std::string sample = Fixture("aozora-sample.html");
    // The same bytes go under three names, so only the extension can change the outcome; the
    // upper-case .HTM must count as a page too.
    WriteFile(Path("sample.html"), sample);
    WriteFile(Path("sample.HTM"), sample);
    WriteFile(Path("sample.txt"), sample);
    const HtmlTextResult expected =
        HtmlToText(sample, TextEncoding::Cp932, {.aozora = true, .mainTextOnly = true});
    for (const std::string name : {"sample.html", "sample.HTM"}) {
        const ProgramRun page = Run({"--aozora", "--body", name});
        EXPECT_EQ(page.exitStatus, 0) << page.err;
        EXPECT_EQ(page.err, name + ":380:21: warning: "
                                   "外字注記に文字コードがないため、そのまま残しました\n");
        EXPECT_EQ(page.out, expected.text);
    }
    // Fixed checks on the expected text itself, since the comparison above would also pass if
    // program and library shared a mistake.
    EXPECT_NE(expected.text.find("\r\n挘\r\n"), std::string::npos);
    EXPECT_EQ(expected.text.find("底本"), std::string::npos);
    const ProgramRun text = Run({"--aozora", "--body", "sample.txt"});
    EXPECT_NE(text.out.find("<ruby>"), std::string::npos);
}

// A page's text written to a file is the one written to standard output: the
// file is written from the text the page gave, kept until it is written.
TEST_F(AozoraPageFileTest, WrittenToAFileAsToStandardOutput) {
    WriteFile(Path("sample.html"), Fixture("aozora-sample.html"));
    const std::vector<std::vector<std::string>> optionSets = {
        {"--html-text"},
        {"--aozora", "--body"},
        {"--html-text", "--output-encoding", "cp932", "--replace"},
    };
    for (const std::vector<std::string>& options : optionSets) {
        std::vector<std::string> toOutput = options;
        toOutput.push_back("sample.html");
        std::vector<std::string> toFile = options;
        // From the second option set on, out.txt is left over from the round before, hence
        // --force.
        toFile.insert(toFile.end(), {"--force", "-o", Path("out.txt"), "sample.html"});
        const ProgramRun written = Run(toOutput);
        const ProgramRun saved = Run(toFile);
        ASSERT_EQ(written.exitStatus, 0) << written.err;
        EXPECT_EQ(saved.exitStatus, 0) << saved.err;
        // Without this, two empty outputs would count as a match.
        EXPECT_FALSE(written.out.empty());
        EXPECT_EQ(ReadFile(Path("out.txt")), written.out) << options.back();
    }
}

// What follows a colon-separated place: "name:line:column: warning: ..."
// gives "warning: ...".
std::string WithoutPlace(const std::string& message) {
    const std::size_t at = message.find(": warning: ");
    return at == std::string::npos ? message : message.substr(at + 2);
}

// Gaiji in a ruby base read the same from Aozora Bunko's page as from its
// text: the page's base holds "※" for each, and the notes after the ruby
// name them in order; one that names no code stays as the text keeps it.
TEST_F(AozoraPageFileTest, GaijiInARubyBaseAsInTheText) {
    const std::string text =
        "生活に※［＃「歯＋屋」、U+2EBCE、343-上-7］※［＃「歯＋足」、U+2EBC7、343-上-7］"
        "《あくせく》している\r\n"
        "｜※［＃「木＋吉」］乎《こ》として\r\n";
    const std::string page =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<html><head><meta "
        "http-equiv=\"Content-Type\" content=\"text/html;charset=Shift_JIS\" "
        "/></head><body>\r\n"
        "生活に<ruby><rb>※※</rb><rp>（</rp><rt>あくせく</rt><rp>）</rp></ruby><span "
        "class=\"notes\">［＃「歯＋屋」、U+2EBCE、343-上-7］</span><span "
        "class=\"notes\">［＃「歯＋足」、U+2EBC7、343-上-7］</span>している<br />\r\n"
        "<ruby><rb>※乎</rb><rp>（</rp><rt>こ</rt><rp>）</rp></ruby><span "
        "class=\"notes\">［＃「木＋吉」］</span>として<br />\r\n"
        "</body></html>\r\n";
    WriteFile(Path("sakuhin.txt"), Cp932(text));
    WriteFile(Path("sakuhin.html"), Cp932(page));
    const ProgramRun fromText = Run({"--aozora", "sakuhin.txt"});
    const ProgramRun fromPage = Run({"--aozora", "sakuhin.html"});
    EXPECT_EQ(fromText.exitStatus, 0) << fromText.err;
    EXPECT_EQ(fromPage.exitStatus, 0) << fromPage.err;
    EXPECT_EQ(fromText.out,
              "生活に𮯎𮯇している\r\n※［＃「木＋吉」］乎として\r\n");
    EXPECT_EQ(fromPage.out, fromText.out);
    EXPECT_EQ(fromText.err,
              "sakuhin.txt:2:2: warning: 外字注記に文字コードがないため、そのまま残しました\n");
    EXPECT_EQ(WithoutPlace(fromPage.err), WithoutPlace(fromText.err));
}

} // namespace
