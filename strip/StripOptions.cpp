#include "strip/StripOptions.h"

#include "strip/Reporter.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <sched.h>
#include <thread>

#ifndef WENDRIX_VERSION
// Used when the build defines no version, so that --version still has one to print. It must be a
// string literal, as it is appended to a std::string.
#define WENDRIX_VERSION "0"
#endif

namespace {

// The cores this process may run on, as nproc counts them: a run started
// under taskset or in a container limited to two cores makes two jobs, not
// one for each core of the machine.
unsigned CoresToRunOn() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
        const int count = CPU_COUNT(&cores);
        if (count > 0)
            return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

constexpr const char* kDescription =
    "Removes Aozora Bunko ruby readings or HTML tags from texts, with the same result as the "
    "Wendrix window, or cleans up the whole Aozora Bunko notation.";

constexpr const char* kFooter = R"(Input and output:
  With no FILE, or with -, standard input is converted to standard output.
  One FILE goes to standard output, or to OUT with -o (-o - is standard
  output).
  Several FILEs, a folder, or -d DIR: each result is written into DIR under
  the input's name with .txt as its extension; a folder gives its .txt, .htm,
  .html and .zip files (with -r, those of its subfolders too, written to the
  same subfolders of DIR). A .zip archive gives each of its .txt, .htm and
  .html members, in DIR under the member's path, or one after another in
  archive order on standard output or in OUT; an archive without such a member
  is warned about. A folder that cannot be read is an error.
  Existing output files are kept, as an error, unless --force replaces them or
  -n leaves them without a word (counted as skipped in the summary); a named
  pipe or a device takes the text without either; two inputs
  that would be written to one file stop the run before anything is written
  (exit status 2).
  Every output file is written whole or not at all. An input is never written
  onto itself (by its name, through a link, or as standard output appended to
  it): that is an error for the input.

Encodings:
  Code page 932 (also named cp932, Shift_JIS, SJIS, MS932, Windows-31J) and
  UTF-8 (UTF-8, utf8), in any letter case. By default a text is taken as UTF-8
  when it starts with a UTF-8 byte order mark, when an .htm or .html file
  declares UTF-8 as its charset, or when its bytes are valid UTF-8 with at
  least one non-ASCII byte; otherwise as code page 932. The result is in the
  text's own encoding unless --output-encoding asks for the other one; a
  character that cannot be written in it is an error that names its line and
  column, unless --replace is given.

Aozora Bunko clean-up:
  The option --aozora removes readings, ruby-start marks and notes, turns
  gaiji notes into their characters and accent decompositions into accented
  letters, all in one pass; --body also drops the header, the notation legend
  and the footer. The options --markers, --notes, --gaiji and --accents choose
  single rules, on their own or with --ruby. Notation ends with its line: a
  mark left open is kept and warned about, as is each gaiji note that names
  no character. With --aozora a code page 932 text comes out as UTF-8 unless
  --output-encoding says otherwise; in code page 932 a produced character it
  cannot hold is an error, or "?" with --replace.

Pages as a reader sees them:
  The option --html-text gives the text of an HTML page as a browser shows
  it: blocks and <br> end lines, white space collapses (a line break between
  Japanese characters joins them), ruby readings, scripts, styles and hidden
  elements are left out, character references are decoded. The option
  --aozora given an .htm or .html file (Aozora Bunko's XHTML) does the same,
  turns gaiji images into their characters and drops notation notes; with
  --body only the main text is kept. The result is UTF-8 unless
  --output-encoding cp932 says otherwise.

Line breaks:
  CR LF, a lone CR and a lone LF each end a line and come out as CR LF (as LF
  with --lf); a text that does not end with a line break gains one; NUL bytes
  are dropped.

Exit status:
  0  every input was converted (warnings included, unless --strict)
  1  some input could not be read, converted or written (the others were)
  2  the command line was wrong, or two inputs would have one output name

Examples:
  A text on standard input, its readings removed, to standard output:
    wendrix-strip --ruby < sakuhin.txt > plain.txt
  A page's tags removed, into a file:
    wendrix-strip --html -o plain.txt page.html
  A folder tree of texts and archives into the same tree under plain/:
    wendrix-strip --ruby -r -d plain/ aozora/
  The body of an Aozora Bunko text alone, all its notation cleaned up:
    wendrix-strip --aozora --body -o plain.txt sakuhin.txt
  The rest of an interrupted run, leaving the results already written:
    wendrix-strip --aozora -n -r -d plain/ aozora/
)";

// The encoding an --encoding or --output-encoding name stands for, in any
// letter case and under the names it commonly goes by; none for "auto".
struct EncodingChoice {
    // Tells auto from an unknown name, since encoding is empty for both.
    bool known = false;
    std::optional<TextEncoding> encoding;
};

// The name is taken by value because it is lower-cased in place, which leaves the caller's
// spelling intact for the error message. Shift_JIS becomes shift_jis and is found in the list;
// latin1 matches nothing and comes back with known false.
EncodingChoice EncodingNamed(std::string name) {
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, which a byte of a non-ASCII name could be as a plain char.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::vector<std::string> kCp932 = {"cp932",     "ms932", "windows-31j",
                                                    "shift_jis", "sjis",  "shift-jis"};
    if (name == "auto")
        return {true, std::nullopt};
    if (name == "utf-8" || name == "utf8")
        return {true, TextEncoding::Utf8};
    if (std::find(kCp932.begin(), kCp932.end(), name) != kCp932.end())
        return {true, TextEncoding::Cp932};
    return {};
}

} // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    CLI::App app(kDescription, "wendrix-strip");
    app.set_version_flag("--version", std::string("wendrix-strip (Wendrix) ") + WENDRIX_VERSION);
    app.footer(kFooter);
    app.get_formatter()->column_width(34);

    StripOptions options;
    bool ruby = false;
    bool html = false;
    bool htmlText = false;
    bool aozora = false;
    AozoraOptions rules;
    std::string encoding = "auto";
    std::string outputEncoding;
    bool replace = false;
    std::optional<std::string> jobs;

    // The conversions.
    app.add_flag("--ruby", ruby, "Remove Aozora Bunko ruby readings, from U+300A to U+300B");
    app.add_flag("--html", html, "Remove HTML tags, from < to >");
    app.add_flag("--html-text", htmlText,
                 "Give the text of HTML pages as a reader sees them in a browser");
    app.add_flag("--aozora", aozora,
                 "Clean up Aozora Bunko notation: readings, markers, notes, gaiji and accents");
    app.add_flag("--body", rules.body,
                 "Keep only the body of an Aozora Bunko text, without header, legend and footer");
    app.add_flag("--markers", rules.markers,
                 "Remove the ruby-start mark U+FF5C where a reading follows its base");
    app.add_flag("--notes", rules.notes,
                 "Remove notes from U+FF3B U+FF03 to the matching U+FF3D, keeping okurigana");
    app.add_flag("--gaiji", rules.gaiji,
                 "Turn gaiji notes that name a JIS X 0213 code or a code point into the character");
    app.add_flag("--geta", rules.geta, "Put U+3013 for gaiji notes that name no character");
    app.add_flag("--accents", rules.accents,
                 "Turn accent decompositions between U+3014 and U+3015 into accented letters");

    app.add_option("-o,--output", options.output, "Write the result to OUT")->type_name("OUT");
    app.add_option("-d,--directory", options.directory,
                   "Write each result into DIR (made if missing)")
        ->type_name("DIR");
    app.add_flag("-r,--recursive", options.recursive, "Take the files of subfolders too");
    app.add_flag("--force", options.force, "Replace existing output files");
    app.add_flag("-n,--no-clobber", options.noClobber,
                 "Leave existing output files as they are and go on with the others");
    app.add_option("--encoding", encoding, "Encoding of the inputs (default: auto)")
        ->type_name("auto|cp932|utf-8");
    app.add_option("--output-encoding", outputEncoding,
                   "Encoding of the results (default: each input's own, but UTF-8 for code page "
                   "932 with --aozora)")
        ->type_name("cp932|utf-8");
    app.add_flag("--lf", options.lineFeeds, "End lines with LF instead of CR LF");
    app.add_flag("--replace", replace,
                 "Put \"?\" (code page 932) or U+FFFD (UTF-8) for characters the output "
                 "encoding cannot hold, with a warning");
    app.add_flag("--strict", options.strict, "Count warnings as failures in the exit status");
    app.add_flag("-q,--quiet", options.quiet, "Print no warnings");
    app.add_flag("-v,--verbose", options.verbose, "Print a summary line at the end");
    app.add_option("-j,--jobs", jobs,
                   "Convert N inputs at once (default: one per core it may run on)")
        ->type_name("N");
    app.add_flag("--sync", options.sync,
                 "Have each output file's bytes on the disk before it takes its name");
    app.add_option("FILE", options.inputs,
                   "Texts, folders (DIR) or .zip archives; - is standard input")
        ->type_name("");

    ParsedCommandLine parsed;
    // The help or the version on standard output, which may fail as any
    // output does (a full disk, a closed descriptor): then status 1, said.
    const auto print = [&](const std::string& text) {
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0) {
            const int error = errno != 0 ? errno : EIO;
            const Finding failure = SystemFailure("cannot write", error);
            std::fprintf(stderr, "%s\n", Reporter::Line("standard output", failure).c_str());
            parsed.exitStatus = 1;
        }
        return parsed;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return print(app.help());
    } catch (const CLI::CallForVersion&) {
        return print(app.version() + "\n");
    } catch (const CLI::ParseError& error) {
        std::cerr << "wendrix-strip: " << error.what() << "\n"
                  << "Try 'wendrix-strip --help' for more information.\n";
        parsed.exitStatus = 2;
        return parsed;
    }

    const auto usageError = [&](const std::string& message) {
        std::cerr << "wendrix-strip: " << message << "\n"
                  << "Try 'wendrix-strip --help' for more information.\n";
        parsed.exitStatus = 2;
        return parsed;
    };
    const bool cleanup = aozora || rules.body || rules.markers || rules.notes || rules.gaiji ||
                         rules.accents || rules.geta;
    if (ruby && html)
        return usageError("--ruby and --html cannot be given together");
    if (html && cleanup)
        return usageError("--html cannot be given with the Aozora Bunko clean-up");
    if (htmlText && (ruby || html || cleanup))
        return usageError("--html-text cannot be given with other conversions");
    if (rules.geta && !rules.gaiji && !aozora)
        return usageError("--geta needs --gaiji or --aozora");
    if (options.force && options.noClobber)
        return usageError("--force and --no-clobber cannot be given together");
    if (options.output && options.output->empty())
        return usageError("-o needs a file name (- is standard output)");

    const EncodingChoice input = EncodingNamed(encoding);
    if (!input.known)
        return usageError("--encoding: unknown encoding '" + encoding +
                          "'; give auto, cp932 (Shift_JIS) or utf-8");
    options.text.inputEncoding = input.encoding;
    if (!outputEncoding.empty()) {
        const EncodingChoice output = EncodingNamed(outputEncoding);
        if (!output.known || !output.encoding)
            return usageError("--output-encoding: unknown encoding '" + outputEncoding +
                              "'; give cp932 (Shift_JIS) or utf-8");
        options.text.outputEncoding = output.encoding;
    }

    unsigned jobCount = CoresToRunOn();
    if (jobs) {
        const char* end = jobs->data() + jobs->size();
        const auto [stop, fault] = std::from_chars(jobs->data(), end, jobCount);
        if (jobs->empty() || fault != std::errc() || stop != end || jobCount < 1 || jobCount > 1024)
            return usageError("-j wants a number of jobs from 1 to 1024, not '" + *jobs + "'");
    }
    options.text.unconvertible = replace ? Unconvertible::Replace : Unconvertible::Refuse;
    if (cleanup) {
        // The readings join the clean-up's one pass rather than running apart.
        AozoraOptions chosen = aozora ? AozoraOptions::Everything() : AozoraOptions{};
        chosen.readings = chosen.readings || ruby;
        chosen.markers = chosen.markers || rules.markers;
        chosen.notes = chosen.notes || rules.notes;
        chosen.gaiji = chosen.gaiji || rules.gaiji;
        chosen.accents = chosen.accents || rules.accents;
        chosen.body = rules.body;
        chosen.geta = rules.geta;
        options.text.step = AozoraStep(chosen);
        options.text.cp932AsUtf8 = aozora;
        if (aozora)
            options.text.pageStep = HtmlTextStep(
                HtmlTextOptions{.aozora = true, .geta = rules.geta, .mainTextOnly = rules.body});
    } else if (ruby) {
        options.text.step = RubyStep();
    } else if (html) {
        options.text.step = HtmlStep();
    } else if (htmlText) {
        options.text.step = HtmlTextStep({});
        options.text.cp932AsUtf8 = true;
    } else {
        return usageError("say which marks to remove: --ruby, --html, --html-text or --aozora");
    }
    options.jobs = jobCount;
    parsed.options = std::move(options);
    return parsed;
}
