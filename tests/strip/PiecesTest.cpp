// Every conversion run on small texts cut into pieces of 16 to 64 bytes,
// against the same conversion of the whole text: the bytes written and every
// finding with its place. Pieces this small put a piece's end inside readings,
// tags, notes, line breaks and characters many times in one text, so faults
// at piece ends show on kilobytes rather than megabytes.

#include "base/EncodingConversion.h"
#include "strip/ConvertFile.h"
#include "strip/Reporter.h"
#include "strip/StripOptions.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Utf8(const std::string& cp932) {
    return Cp932ToUtf8(cp932, Unconvertible::Replace).text;
}

// A file output, which can be emptied and written again.
class RestartableSink final : public Sink {
  public:
    void Keep(std::string_view stretch) override { text.append(stretch); }
    void Finish() override {}
    bool CanRestart() const override { return true; }
    bool Restart() override {
        text.clear();
        return true;
    }
    std::string text;
};

struct Conversion {
    std::string text;
    std::vector<std::string> lines; // the findings as the reporter writes them
    bool converted = false;
    std::uint64_t counted = 0; // bytes counted for the progress line
};

template <typename Output>
Conversion Convert(const Input& input, const TextSettings& settings, ReadingSettings reading) {
    Output sink;
    std::atomic<std::uint64_t> counted{0};
    reading.bytesRead = &counted;
    FileOutcome outcome = ConvertFile(input, settings, sink, reading);
    Conversion result;
    result.text = std::move(sink.text);
    result.converted = outcome.converted;
    result.counted = counted.load();
    for (const Finding& finding : outcome.findings)
        result.lines.push_back(Reporter::Line("t.txt", finding));
    return result;
}

TextSettings SettingsFor(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "wendrix-strip");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    ParsedCommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(parsed.options.has_value());
    return parsed.options ? parsed.options->text : TextSettings{};
}

struct PiecesCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string text;
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
    *os << c.name;
}

class PiecesTest : public testing::TestWithParam<PiecesCase> {};

TEST_P(PiecesTest, GiveWhatTheWholeTextGives) {
    const PiecesCase& c = GetParam();
    const TextSettings settings = SettingsFor(c.arguments);
    const Conversion whole =
        Convert<StringSink>({Input::Kind::Bytes, {}, c.text, "t.txt"}, settings, ReadingSettings{});
    // Every case has something to say: a result, or why there is none.
    EXPECT_TRUE(whole.converted ? !whole.text.empty() : !whole.lines.empty());
    EXPECT_EQ(whole.counted, c.text.size());

    std::string path = testing::TempDir() + "wendrix-pieces-XXXXXX";
    const int fd = ::mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    WriteFile(path, c.text);
    for (const std::size_t pieceSize : {16, 23, 37, 64}) {
        for (const unsigned threads : {0u, 3u}) {
            SCOPED_TRACE("pieces of " + std::to_string(pieceSize) + " bytes on " +
                         std::to_string(threads) + " threads");
            ReadingSettings reading;
            reading.pieceThreads = threads;
            reading.pieceSize = pieceSize;
            reading.piecesFrom = 0;
            const Input input{Input::Kind::Path, path, {}, "t.txt"};
            const Conversion toFile = Convert<RestartableSink>(input, settings, reading);
            const Conversion toPipe = Convert<StringSink>(input, settings, reading);
            for (const Conversion* pieces : {&toFile, &toPipe}) {
                EXPECT_EQ(pieces->converted, whole.converted);
                EXPECT_EQ(pieces->lines, whole.lines);
                // The progress line counts each byte once, also of a text
                // read again in the other encoding or whole after its first
                // piece; one that stops at a fault may leave the rest unread.
                if (whole.converted) {
                    EXPECT_TRUE(SameBytes(pieces->text, whole.text));
                    EXPECT_EQ(pieces->counted, c.text.size());
                } else {
                    EXPECT_LE(pieces->counted, c.text.size());
                }
            }
        }
    }
    std::remove(path.c_str());
}

// Readings, tags and notes over line breaks and at the very end; line breaks
// of every kind (CR LF, lone CR, lone LF, CR NUL LF); a character whose trail
// byte is "\" or "s"; notation of the clean-up of every kind.
constexpr char kEdgeBytes[] =
    "\x8a\xbf\x8e\x9a\x81\x73\x82\xa9\x82\xf1\r\n\x82\xb6\x81\x74\x95\x5c\x81\x73x\x81\x74\r"
    "a<b\nc>d\r\x00\n<i>\x82\x60s</i>\n\x81\x74\x81\x73\r\n"
    "\x81\x6d\x81\x94\x81\x69\x83\x6d\x81\x6a\x81\x6e\x8e\x52\x8f\xe9\r\n"
    "\x81\xa6\x81\x6d\x81\x94\x81\x75\x82\xc4\x82\xd6\x82\xf1\x81\x7b\x97\xf2\x81\x76\x81\x41"
    "\x91\xe6\x82\x52\x90\x85\x8f\x80\x82\x50\x81\x7c\x82\x58\x82\x53\x81\x7c\x82\x56\x82\x56"
    "\x81\x6e\r\n\x81\x6b\x65\x27\x74\x69\x71\x75\x65\x74\x74\x65\x81\x6c\r\n"
    "\x81\xa6\x81\x6d\x81\x94\x81\x75\x8c\xfb\x81\x7b\x8c\xfb\x81\x76\x81\x6e\n"
    "\x81\x62\x8a\xbf\x81\x73\x82\xa9\x81\x74 <p \x81\x6d\x81\x94 open \x81\x73 end";
const std::string kEdges(kEdgeBytes, sizeof kEdgeBytes - 1);

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

const std::string kSampleText = Fixture("aozora-sample.txt");
const std::string kSamplePage = Fixture("aozora-sample.html");
const std::string kEdgesText = Repeated(kEdges, 12);
// UTF-8 for a few kilobytes, then one line that is not: code page 932 after all.
const std::string kSeemsUtf8 =
    Utf8(kSampleText.substr(0, 6000)) + "\r\n\x8a\xbf\r\n" + Utf8(kSampleText.substr(6000, 3000));

// Variants of the sample for the body rule, which finds the header, the
// notation legend and the footer in one pass before the pieces.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}
// "［＃本文終わり］" starts the sample's footer.
const std::string kFooterStart = "\r\n\x81\x6d\x81\x94\x96\x7b\x95\xb6\x8f\x49\x82\xed\x82\xe8";
const std::string kNoFooter = kSampleText.substr(0, kSampleText.rfind(kFooterStart) + 2);
// The legend is the stretch between the two lines of dashes.
std::string WithoutLegend(const std::string& text) {
    const std::size_t from = text.find("-----");
    const std::size_t to = text.find("\r\n", text.find("-----", text.find("\r\n", from))) + 2;
    return text.substr(0, from) + text.substr(to);
}

const PiecesCase kCases[] = {
    {"RubyCp932", {"--ruby"}, kSampleText},
    {"RubyUtf8", {"--ruby"}, Utf8(kSampleText)},
    {"RubyEdges", {"--ruby"}, kEdgesText},
    {"RubyEdgesUtf8", {"--ruby"}, Utf8(kEdgesText)},
    {"RubyToUtf8", {"--ruby", "--output-encoding", "utf-8", "--replace"}, kEdgesText},
    {"RubyToCp932", {"--ruby", "--output-encoding", "cp932"}, Utf8(kSampleText)},
    {"HtmlPage", {"--html"}, kSamplePage},
    {"HtmlEdges", {"--html"}, kEdgesText},
    {"HtmlEdgesUtf8", {"--html"}, Utf8(kEdgesText)},
    {"HtmlToUtf8", {"--html", "--output-encoding", "utf-8"}, kSamplePage},
    {"AozoraCp932", {"--aozora"}, kSampleText},
    {"AozoraUtf8", {"--aozora"}, Utf8(kSampleText)},
    {"AozoraEdges", {"--aozora"}, kEdgesText},
    {"AozoraEdgesUtf8", {"--aozora", "--geta"}, Utf8(kEdgesText)},
    {"AozoraInCp932", {"--aozora", "--output-encoding", "cp932", "--replace"}, kEdgesText},
    {"AozoraInCp932Refused", {"--aozora", "--output-encoding", "cp932"}, kEdgesText},
    {"AozoraBody", {"--aozora", "--body"}, kSampleText},
    {"BodyUtf8", {"--aozora", "--body"}, Utf8(kSampleText)},
    {"BodyNoFooter", {"--aozora", "--body"}, kNoFooter},
    {"BodyLfOnly", {"--aozora", "--body"}, Replaced(kSampleText, "\r\n", "\n")},
    {"BodyLfOnlyNoFooter", {"--aozora", "--body"}, Replaced(Utf8(kNoFooter), "\r\n", "\n")},
    {"BodyManyFooters", {"--aozora", "--body"}, Repeated(kSampleText, 3)},
    {"BodyNoLegend", {"--aozora", "--body"}, WithoutLegend(kSampleText)},
    {"BodyUtf8WithMark", {"--aozora", "--body"}, "\xef\xbb\xbf" + Utf8(kSampleText)},
    {"BodyUtf8WithMarkNoLegend",
     {"--aozora", "--body"},
     "\xef\xbb\xbf" + Utf8(WithoutLegend(kSampleText))},
    {"BodyOnlyBody", {"--aozora", "--body"}, kEdgesText},
    {"BodyInCp932",
     {"--aozora", "--body", "--output-encoding", "cp932", "--replace"},
     Utf8(kEdgesText) + Utf8(kSampleText)},
    {"BodyNoCharacterInHeader", {"--aozora", "--body"}, "\x81\r\n" + kSampleText},
    {"BodyNoCharacterReplaced", {"--aozora", "--body", "--replace"}, "\x81\r\n" + kSampleText},
    {"BodyNoCharacterInFooter", {"--aozora", "--body"}, kSampleText + "\x81\r\n"},
    {"BodyNoCharacterInBody",
     {"--aozora", "--body"},
     WithoutLegend(kSampleText).insert(100, "\x81\r\n")},
    {"BodySeemsUtf8", {"--aozora", "--body"}, kSeemsUtf8},
    {"NotesAndGaiji", {"--ruby", "--notes", "--gaiji"}, kEdgesText},
    {"MarkersAndAccents", {"--markers", "--accents"}, Utf8(kEdgesText)},
    {"SeemsUtf8Ruby", {"--ruby"}, kSeemsUtf8},
    {"SeemsUtf8Aozora", {"--aozora"}, kSeemsUtf8},
    {"SeemsUtf8Html", {"--html", "--output-encoding", "utf-8", "--replace"}, kSeemsUtf8},
    {"AllAsciiThenCp932", {"--ruby"}, std::string(500, 'a') + "\r\n" + kEdgesText},
};

INSTANTIATE_TEST_SUITE_P(Conversions, PiecesTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
