#include "strip/StripOptions.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <thread>

#ifndef WENDRIX_VERSION
#define WENDRIX_VERSION "0"
#endif

namespace {

constexpr const char* kDescription =
    "Removes Aozora Bunko ruby readings or HTML tags from texts, with the same result as the "
    "Wendrix window, or cleans up the whole Aozora Bunko notation.";

constexpr const char* kFooter = R"(Input and output:
  With no FILE, or with -, standard input is converted to standard output.
  One FILE goes to standard output, or to OUT with -o.
  Several FILEs, a folder, or -d DIR: each result is written into DIR under
  the input's name with .txt as its extension; a folder gives its .txt, .htm,
  .html and .zip files (with -r, those of its subfolders too). A .zip archive
  gives each of its .txt, .htm and .html members, named after the member in
  DIR, or one after another in archive order on standard output or in OUT.
  Existing output files are kept unless --force is given; two inputs that
  would be written under one name stop the run before anything is written
  (exit status 2).
  Every output file is written whole or not at all.

Encodings:
  Code page 932 (Shift_JIS) and UTF-8. By default a text is taken as UTF-8
  when it starts with a UTF-8 byte order mark, when an .htm or .html file
  declares UTF-8 as its charset, or when its bytes are valid UTF-8 with at
  least one non-ASCII byte; otherwise as code page 932. The result is in the
  text's own encoding unless --output-encoding asks for the other one; a
  character that cannot be written in it is an error that names its line and
  column, unless --replace is given.

Aozora Bunko clean-up:
  --aozora removes readings, ruby-start marks and notes, turns gaiji notes
  into their characters and accent decompositions into accented letters, all
  in one pass; --body also drops the header, the notation legend and the
  footer. --markers, --notes, --gaiji and --accents choose single rules, on
  their own or with --ruby. Notation ends with its line: a mark left open is
  kept and warned about, as is each gaiji note that names no character. With
  --aozora a code page 932 text comes out as UTF-8 unless --output-encoding
  says otherwise; in code page 932 a produced character it cannot hold is an
  error, or "?" with --replace.

Line breaks:
  CR LF, a lone CR and a lone LF each end a line and come out as CR LF; a
  text that does not end with a line break gains one; NUL bytes are dropped.

Exit status:
  0  every input was converted (warnings included, unless --strict)
  1  some input could not be read, converted or written (the others were)
  2  the command line was wrong, or two inputs would have one output name

Examples:
  wendrix-strip --ruby < sakuhin.txt > plain.txt
  wendrix-strip --html -o plain.txt page.html
  wendrix-strip --ruby -r -d plain/ aozora/
  wendrix-strip --aozora --body -o plain.txt sakuhin.txt
)";

} // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
    CLI::App app(kDescription, "wendrix-strip");
    app.set_version_flag("--version", std::string("wendrix-strip (Wendrix) ") + WENDRIX_VERSION);
    app.footer(kFooter);
    app.get_formatter()->column_width(34);

    StripOptions options;
    bool ruby = false;
    bool html = false;
    bool aozora = false;
    AozoraOptions rules;
    std::string encoding = "auto";
    std::string outputEncoding;
    bool replace = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

    // The conversions.
    app.add_flag("--ruby", ruby, "Remove Aozora Bunko ruby readings, from U+300A to U+300B");
    app.add_flag("--html", html, "Remove HTML tags, from < to >");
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
    const std::map<std::string, std::optional<TextEncoding>> encodings = {
        {"auto", std::nullopt}, {"cp932", TextEncoding::Cp932}, {"utf-8", TextEncoding::Utf8}};
    app.add_option("--encoding", encoding, "Encoding of the inputs (default: auto)")
        ->check(CLI::IsMember({"auto", "cp932", "utf-8"}).description(""))
        ->type_name("auto|cp932|utf-8");
    app.add_option("--output-encoding", outputEncoding,
                   "Encoding of the results (default: each input's own, but UTF-8 for code page "
                   "932 with --aozora)")
        ->check(CLI::IsMember({"cp932", "utf-8"}).description(""))
        ->type_name("cp932|utf-8");
    app.add_flag("--replace", replace,
                 "Put \"?\" (code page 932) or U+FFFD (UTF-8) for characters the output "
                 "encoding cannot hold, with a warning");
    app.add_flag("--strict", options.strict, "Count warnings as failures in the exit status");
    app.add_flag("-q,--quiet", options.quiet, "Print no warnings");
    app.add_flag("-v,--verbose", options.verbose, "Print a summary line at the end");
    app.add_option("-j,--jobs", jobs, "Convert N inputs at once (default: one per core)")
        ->check(CLI::Range(1u, 1024u).description(""))
        ->type_name("N");
    app.add_flag("--sync", options.sync,
                 "Have each output file's bytes on the disk before it takes its name");
    app.add_option("FILE", options.inputs,
                   "Texts, folders (DIR) or .zip archives; - is standard input")
        ->type_name("");

    ParsedCommandLine parsed;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return parsed;
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return parsed;
    } catch (const CLI::ParseError& error) {
        std::cerr << "wendrix-strip: " << error.what() << "\n"
                  << "Try 'wendrix-strip --help' for more information.\n";
        parsed.exitStatus = 2;
        return parsed;
    }

    const auto usageError = [&](const char* message) {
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
    if (rules.geta && !rules.gaiji && !aozora)
        return usageError("--geta needs --gaiji or --aozora");

    options.text.inputEncoding = encodings.at(encoding);
    if (!outputEncoding.empty())
        options.text.outputEncoding = encodings.at(outputEncoding);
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
    } else if (ruby) {
        options.text.step = RubyStep();
    } else if (html) {
        options.text.step = HtmlStep();
    } else {
        return usageError("say which marks to remove: --ruby, --html or --aozora");
    }
    options.jobs = jobs;
    parsed.options = std::move(options);
    return parsed;
}
