#pragma once
#include "base/TextEncoding.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text a reader sees of an HTML page: what a browser's innerText gives
// for the page's body, read by libxml2's HTML parser (which recovers from
// broken pages as browsers do) and written as UTF-8 with CR LF line breaks.
//
//  - Block elements (p, div, h1-h6, li, tr, blockquote, ...) start and end
//    lines, a paragraph with an empty line around it; <br> ends a line; a
//    table cell after the first of its row starts with a tab.
//  - Elsewhere than in <pre> (and <textarea>, <listing>, <xmp>), a run of
//    white space is one space, none at the start or end of a line; a run
//    holding a line break between two East Asian wide characters is nothing,
//    so Japanese text wrapped in the source joins up again.
//  - Left out: <head>, <script>, <style>, <template>, <noscript>, <iframe>,
//    ruby readings (<rt>, <rp>: the base stays), comments, and elements hidden
//    with the `hidden` attribute or an inline `display: none`.
//  - Character references are decoded by the whole named table of HTML and
//    by number.
//
// The page is bytes in code page 932 or UTF-8 (the caller decides, as for
// any text). A UTF-8 byte order mark and NUL bytes are dropped; bytes that
// are no character become U+FFFD, counted in a warning.
struct HtmlTextOptions {
    // Aozora Bunko's XHTML: a gaiji image (<img class="gaiji" alt="※(「…」、
    // 第3水準1-84-77)" src="…/1-84-77.png">) becomes the character that its
    // alt or src names by JIS X 0213 code or "U+", as a gaiji note of a text
    // does, else its alt text (or "〓" with `geta`); <span class="notes">
    // (notation left as text) goes, but after "※" it is a gaiji note that
    // names the character "※" stands for, and the notes right after a ruby
    // name the "※" of its base in turn (as Aozora Bunko's converter writes a
    // base that holds gaiji). A gaiji note that names no code stays after
    // its "※", as the text clean-up leaves it.
    bool aozora = false;
    bool geta = false;
    // Only what lies in <div class="main_text">: the title block and the
    // bibliographical information go.
    bool mainTextOnly = false;
    // Notes where the text first holds a character that code page 932 lacks,
    // for a caller that will write it so.
    bool findCp932Gaps = false;
};

enum class HtmlTextWarningKind {
    BytesReplaced,      // bytes that are no character of the page's encoding
    GaijiWithoutCode,   // a gaiji image that names no code: alt kept, or "〓"
    GaijiNotInTable,    // a JIS X 0213 code with no character: alt kept
    GaijiNotACharacter, // "U+" with a number that is no character: alt kept
};

// A place in the page, lines and columns from 1 as the parser counts them.
struct PagePlace {
    std::size_t line = 1;
    std::size_t column = 1;
};

struct HtmlTextWarning {
    HtmlTextWarningKind kind;
    PagePlace place;
    std::string message; // UTF-8, from base/Messages.h
    std::uint64_t count = 1;
};

// Why the parser gave up on a page: its text is then incomplete.
struct HtmlParseFailure {
    PagePlace place;
    std::string reason; // the parser's own words, in English
};

// The first character of the text that code page 932 lacks, and where the
// page has it.
struct Cp932Gap {
    PagePlace place;
    char32_t character;
};

struct HtmlTextSummary {
    std::vector<HtmlTextWarning> warnings;
    std::optional<HtmlParseFailure> failure;
    std::optional<Cp932Gap> cp932Gap; // with `findCp932Gaps`
};

struct HtmlTextResult {
    std::string text;
    std::vector<HtmlTextWarning> warnings;
    std::optional<HtmlParseFailure> failure;
    std::optional<Cp932Gap> cp932Gap;
};

HtmlTextResult HtmlToText(std::string_view page, TextEncoding encoding,
                          const HtmlTextOptions& options);

// The same for a page read in pieces, so that a page of any size takes a
// bounded amount of memory: `read` fills up to `size` bytes of `buffer` and
// returns how many, 0 at the end of the page; `write` takes the text in
// pieces, in order. An exception from either comes out of this call.
using PageReader = std::function<std::size_t(char* buffer, std::size_t size)>;
using TextWriter = std::function<void(std::string_view text)>;
HtmlTextSummary StreamHtmlText(const PageReader& read, TextEncoding encoding,
                               const HtmlTextOptions& options, const TextWriter& write);
