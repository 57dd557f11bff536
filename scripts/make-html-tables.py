#!/usr/bin/env python3
"""Writes conversion/HtmlTables.cpp: the named character references of HTML
(the table WHATWG publishes, as Python's html.entities.html5 holds it) and the
code points whose East Asian Width (Unicode's EastAsianWidth.txt, as Python's
unicodedata holds it) is F, W or H, leaving out Hangul.

    python3 scripts/make-html-tables.py > conversion/HtmlTables.cpp &&
        clang-format -i conversion/HtmlTables.cpp
"""
import html.entities
import unicodedata


def cxx_string(name):
    return '"' + name + '"'


def is_hangul(cp):
    return (0x1100 <= cp <= 0x11FF or 0x3130 <= cp <= 0x318F or 0xA960 <= cp <= 0xA97F
            or 0xAC00 <= cp <= 0xD7AF or 0xD7B0 <= cp <= 0xD7FF or 0xFFA0 <= cp <= 0xFFDC)


def wide_ranges():
    ranges = []
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF or is_hangul(cp):
            continue
        # Unassigned code points count as wide only in the planes and blocks
        # kept for ideographs, as EastAsianWidth.txt gives them.
        if unicodedata.category(chr(cp)) == 'Cn' and not (
                0x3400 <= cp <= 0x4DBF or 0x4E00 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF
                or 0x20000 <= cp <= 0x3FFFD):
            continue
        if unicodedata.east_asian_width(chr(cp)) not in ('F', 'W', 'H'):
            continue
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def main():
    names = sorted(html.entities.html5.items())
    print('// Written by scripts/make-html-tables.py from published tables; do not edit.')
    print('// Unicode %s.' % unicodedata.unidata_version)
    print('#include "conversion/HtmlTables.h"')
    print()
    print('namespace htmltext {')
    print('namespace {')
    print('constexpr NamedReference kNamedReferences[] = {')
    for name, value in names:
        points = [ord(c) for c in value]
        second = points[1] if len(points) > 1 else 0
        print('    {%s, 0x%X, 0x%X},' % (cxx_string(name), points[0], second))
    print('};')
    print()
    print('constexpr CodePointRange kWideRanges[] = {')
    for first, last in wide_ranges():
        print('    {0x%X, 0x%X},' % (first, last))
    print('};')
    print('} // namespace')
    print()
    print('std::span<const NamedReference> NamedReferences() { return kNamedReferences; }')
    print()
    print('std::span<const CodePointRange> EastAsianWideRanges() { return kWideRanges; }')
    print('} // namespace htmltext')


main()
