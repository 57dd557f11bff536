#pragma once
#include <span>
#include <string_view>

// The published tables that the reader's text of a page needs, written into
// HtmlTables.cpp by scripts/make-html-tables.py.
namespace htmltext {

// A named character reference of HTML: the name as written after "&", with
// its ";" (or without, for the few old names a page may end without one), and
// the one or two code points it stands for (`second` is 0 for one).
struct NamedReference {
    std::string_view name;
    char32_t first;
    char32_t second;
};

// Every named reference, sorted by name.
std::span<const NamedReference> NamedReferences();

// Code points whose East Asian Width is F, W or H, Hangul left out: between
// two of these a line break in the source is no space. Sorted, not touching.
struct CodePointRange {
    char32_t first;
    char32_t last;
};
std::span<const CodePointRange> EastAsianWideRanges();

} // namespace htmltext
