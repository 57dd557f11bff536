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
    "Wendrix window.";

constexpr const char* kFooter = R"(Input and output:
  With no FILE, or with -, standard input is converted to standard output.
  One FILE goes to standard output, or to OUT with -o.
  Several FILEs, a folder, or -d DIR: each result is written into DIR under
  the input's name with .txt as its extension; a folder gives its .txt, .htm,
  .html and .zip files (with -r, those of its subfolders too). A .zip archive
  gives each of its .txt, .htm and .html members, named after the member in
  DIR, or one after another in archive order on standard output or in OUT.
  Existing output files are kept unless --force is given; two inputs that
  would be written under one name stop the run before anything is written.
  Every output file is written whole or not at all.

Encodings:
  Code page 932 (Shift_JIS) and UTF-8. By default a text is taken as UTF-8
  when it starts with a UTF-8 byte order mark, when an .htm or .html file
  declares UTF-8 as its charset, or when its bytes are valid UTF-8 with at
  least one non-ASCII byte; otherwise as code page 932. The result is in the
  text's own encoding unless --output-encoding asks for the other one; a
  character that cannot be written in it is an error that names its line and
  column, unless --replace is given.

Line breaks:
  CR LF, a lone CR and a lone LF each end a line and come out as CR LF; a
  text that does not end with a line break gains one; NUL bytes are dropped.

Exit status:
  0  every input was converted (warnings included, unless --strict)
  1  some input could not be read, converted or written (the others were)
  2  the command line was wrong

Examples:
  wendrix-strip --ruby < sakuhin.txt > plain.txt
  wendrix-strip --html -o plain.txt page.html
  wendrix-strip --ruby -r -d plain/ aozora/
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
    std::string encoding = "auto";
    std::string outputEncoding;
    bool replace = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());

    // The conversion steps, in the order they run.
    app.add_flag("--ruby", ruby, "Remove Aozora Bunko ruby readings, from U+300A to U+300B");
    app.add_flag("--html", html, "Remove HTML tags, from < to >");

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
                   "Encoding of the results (default: each input's own)")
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

    if (ruby && html) {
        std::cerr << "wendrix-strip: --ruby and --html cannot be given together\n"
                  << "Try 'wendrix-strip --help' for more information.\n";
        parsed.exitStatus = 2;
        return parsed;
    }
    if (ruby)
        options.text.steps.push_back(RubyStep());
    if (html)
        options.text.steps.push_back(HtmlStep());
    if (options.text.steps.empty()) {
        std::cerr << "wendrix-strip: say which marks to remove: --ruby or --html\n"
                  << "Try 'wendrix-strip --help' for more information.\n";
        parsed.exitStatus = 2;
        return parsed;
    }
    options.text.inputEncoding = encodings.at(encoding);
    if (!outputEncoding.empty())
        options.text.outputEncoding = encodings.at(outputEncoding);
    options.text.unconvertible = replace ? Unconvertible::Replace : Unconvertible::Refuse;
    options.jobs = jobs;
    parsed.options = std::move(options);
    return parsed;
}
