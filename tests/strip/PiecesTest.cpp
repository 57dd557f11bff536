// Every conversion run on small texts cut into pieces of 16 to 64 bytes,
// against the same conversion of the whole text: the bytes written and every
// finding with its place, and the bytes counted as read. Pieces this small put
// a piece's end inside readings, tags, notes, line breaks and characters many
// times in one text, so faults at piece ends show on kilobytes rather than
// megabytes. Each text is read from a file and from a named pipe, into an
// output that can be emptied and written again (a file) and one that cannot.

#include "base/EncodingConversion.h"
#include "strip/ConvertFile.h"
#include "strip/Reporter.h"
#include "strip/StripOptions.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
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
    std::uint64_t bytes = 0;   // FileOutcome::bytes
    std::uint64_t counted = 0; // what went to ReadingSettings::bytesRead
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
    result.bytes = outcome.bytes;
    result.counted = counted.load();
    for (const Finding& finding : outcome.findings)
        result.lines.push_back(Reporter::Line("t.txt", finding));
    return result;
}

// Converts `text` written into the named pipe `path` by a thread of its own,
// as a program at the pipe's other end writes while the conversion reads.
template <typename Output>
Conversion ConvertFromPipe(const std::string& path, const std::string& text,
                           const TextSettings& settings, const ReadingSettings& reading) {
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        // A conversion that stops early closes its end: the write then fails
        // (SIGPIPE is ignored here) and the writer ends.
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
            if (written <= 0)
                break;
            done += static_cast<std::size_t>(written);
        }
        ::close(fd);
    });
    Conversion result = Convert<Output>({Input::Kind::Path, path, {}, "t.txt"}, settings, reading);
    writer.join();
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
    // A place ("LINE:COLUMN") where the whole text's conversion must warn
    // of a mark left open, or nothing.
    std::string unclosedAt = {};
    // A text that looks like UTF-8 for a while: a pipe, which cannot be
    // read again, stays UTF-8 and says so, where a file is read again as code
    // page 932, so a pipe gives what the whole text gives read as UTF-8.
    bool pipeStaysUtf8 = false;
};

void PrintTo(const PiecesCase& c, std::ostream* os) {
    *os << c.name;
}

class PiecesTest : public testing::TestWithParam<PiecesCase> {
  protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

void ExpectSame(const Conversion& pieces, const Conversion& whole) {
    EXPECT_EQ(pieces.converted, whole.converted);
    EXPECT_EQ(pieces.lines, whole.lines);
    if (whole.converted) {
        EXPECT_TRUE(SameBytes(pieces.text, whole.text));
    }
}

TEST_P(PiecesTest, GiveWhatTheWholeTextGives) {
    const PiecesCase& c = GetParam();
    const TextSettings settings = SettingsFor(c.arguments);
    const Conversion whole =
        Convert<StringSink>({Input::Kind::Bytes, {}, c.text, "t.txt"}, settings, ReadingSettings{});
    // Every case has something to say: a result, or why there is none.
    EXPECT_TRUE(whole.converted ? !whole.text.empty() : !whole.lines.empty());
    EXPECT_EQ(whole.counted, c.text.size());
    if (!c.unclosedAt.empty()) {
        const std::string warning = "t.txt:" + c.unclosedAt +
                                    ": warning: タグが閉じられていません / ソースに問題があります";
        EXPECT_NE(std::find(whole.lines.begin(), whole.lines.end(), warning), whole.lines.end())
            << testing::PrintToString(whole.lines);
    }
    Conversion wholeAsUtf8;
    if (c.pipeStaysUtf8) {
        TextSettings asUtf8 = settings;
        asUtf8.inputEncoding = TextEncoding::Utf8;
        asUtf8.unconvertible = Unconvertible::Replace;
        wholeAsUtf8 = Convert<StringSink>({Input::Kind::Bytes, {}, c.text, "t.txt"}, asUtf8,
                                          ReadingSettings{});
    }

    const std::string folder = testing::TempDir() + "wendrix-pieces-XXXXXX";
    std::string made = folder;
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    const std::string path = made + "/t.txt";
    const std::string pipe = made + "/pipe";
    WriteFile(path, c.text);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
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
                SCOPED_TRACE(pieces == &toFile ? "from a file to a file" : "from a file to a pipe");
                ExpectSame(*pieces, whole);
                // Each byte counted once, however often it was read.
                EXPECT_EQ(pieces->bytes, c.text.size());
                EXPECT_EQ(pieces->counted, c.text.size());
            }
            const Conversion pipeToFile =
                ConvertFromPipe<RestartableSink>(pipe, c.text, settings, reading);
            const Conversion pipeToPipe =
                ConvertFromPipe<StringSink>(pipe, c.text, settings, reading);
            for (const Conversion* pieces : {&pipeToFile, &pipeToPipe}) {
                SCOPED_TRACE(pieces == &pipeToFile ? "from a pipe to a file"
                                                   : "from a pipe to a pipe");
                if (c.pipeStaysUtf8) {
                    EXPECT_TRUE(pieces->converted);
                    EXPECT_TRUE(SameBytes(pieces->text, wholeAsUtf8.text));
                    EXPECT_NE(std::find_if(pieces->lines.begin(), pieces->lines.end(),
                                           [](const std::string& line) {
                                               return line.find("not UTF-8 from here on") !=
                                                      std::string::npos;
                                           }),
                              pieces->lines.end())
                        << testing::PrintToString(pieces->lines);
                } else {
                    ExpectSame(*pieces, whole);
                }
                // A pipe counts what was read of it: all of it, unless the
                // conversion stopped early.
                EXPECT_EQ(pieces->bytes, pieces->counted);
                if (pieces->converted) {
                    EXPECT_EQ(pieces->counted, c.text.size());
                } else {
                    EXPECT_LE(pieces->counted, c.text.size());
                }
            }
        }
    }
    std::remove(path.c_str());
    std::remove(pipe.c_str());
    ::rmdir(made.c_str());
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

// Readings and tags held open over many pieces. Line 2 opens one at column
// 4 ("ab漢" before it) that stays open for sixty lines holding marks of every
// kind but its close, which comes at the start of a line; line 84 then opens
// one at column 6 that is never closed.
std::string HeldOpen(const std::string& open, const std::string& inside, const std::string& close,
                     const std::string& closed) {
    std::string text = "first line\r\n";
    text += "ab\x8a\xbf" + open + "\x82\xa9\x82\xf1\r\n";
    for (int i = 0; i < 60; ++i)
        text += inside + "\r\n";
    text += close + " after\r\n";
    for (int i = 0; i < 20; ++i)
        text += closed + "\r\n";
    text += "tail " + open + " never\r\n";
    for (int i = 0; i < 40; ++i)
        text += inside + "\r\n";
    return text;
}
// A mark opened at line 2, column 4 that nothing closes.
std::string NeverClosed(const std::string& open, const std::string& inside) {
    std::string text = "first line\r\nab\x8a\xbf" + open + "\r\n";
    for (int i = 0; i < 80; ++i)
        text += inside + "\r\n";
    return text;
}
const std::string kReadingHeldOpen =
    HeldOpen("\x81\x73", "\x82\xa9\x82\xf1 x<y>z \x81\x73 \x95\x5c", "\x81\x74",
             "\x8a\xbf\x81\x73\x82\xa9\x81\x74<b>");
const std::string kReadingNeverClosed = NeverClosed("\x81\x73", "\x82\xa9 \x81\x73 <b> \x95\x5c");
const std::string kTagHeldOpen = HeldOpen("<a href=\"", " title=\"\x8a\xbf\" < \x81\x74 \x81\x73",
                                          "x\">", "<b>\x8a\xbf</b> \x81\x74");
const std::string kTagNeverClosed = NeverClosed("<a", " title=\"\x8a\xbf\" < \x81\x73");
// UTF-16 with its byte order mark, which is no text for either encoding.
const std::string kUtf16("\xff\xfe"
                         "a\0<\0b\0>\0\n\0c\0\n\0",
                         14);

const PiecesCase kCases[] = {
    {"ReadingHeldOpen", {"--ruby"}, kReadingHeldOpen, "84:6"},
    {"ReadingHeldOpenUtf8", {"--ruby"}, Utf8(kReadingHeldOpen), "84:6"},
    {"ReadingHeldOpenToUtf8", {"--ruby", "--output-encoding", "utf-8"}, kReadingHeldOpen, "84:6"},
    {"ReadingNeverClosed", {"--ruby"}, kReadingNeverClosed, "2:4"},
    {"ReadingNeverClosedUtf8", {"--ruby"}, Utf8(kReadingNeverClosed), "2:4"},
    {"TagHeldOpen", {"--html"}, kTagHeldOpen, "84:6"},
    {"TagHeldOpenUtf8", {"--html"}, Utf8(kTagHeldOpen), "84:6"},
    {"TagHeldOpenToCp932", {"--html", "--output-encoding", "cp932"}, Utf8(kTagHeldOpen), "84:6"},
    {"TagNeverClosed", {"--html"}, kTagNeverClosed, "2:4"},
    {"TagNeverClosedUtf8", {"--html"}, Utf8(kTagNeverClosed), "2:4"},
    {"AozoraReadingHeldOpen", {"--aozora"}, kReadingHeldOpen},
    {"Utf16Refused", {"--ruby"}, kUtf16},
    {"Utf16RefusedForBody", {"--aozora", "--body"}, kUtf16},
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
    {"SeemsUtf8Ruby", {"--ruby"}, kSeemsUtf8, {}, true},
    {"SeemsUtf8Aozora", {"--aozora"}, kSeemsUtf8, {}, true},
    {"SeemsUtf8Html", {"--html", "--output-encoding", "utf-8", "--replace"}, kSeemsUtf8, {}, true},
    {"AllAsciiThenCp932", {"--ruby"}, std::string(500, 'a') + "\r\n" + kEdgesText},
};

INSTANTIATE_TEST_SUITE_P(Conversions, PiecesTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
