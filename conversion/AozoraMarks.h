#pragma once

#include "base/TextEncoding.h"

#include <cstddef>
#include <string_view>

// The characters that open Aozora Bunko notation, and a fast search for them.
enum class AozoraMark {
    None,
    ReadingOpen, // 《
    Marker,      // ｜
    NoteOpen,    // ［
    GaijiMark,   // ※
    AccentOpen,  // 〔
};

struct FoundMark {
    std::size_t position; // the end of the searched range when there is no mark
    AozoraMark mark;
};

// The first of the five marks that starts a character in `text` at or after
// `from` and ends at or before `end`. `from` must be a character start. In code
// page 932 a mark's bytes are matched only where a character starts, so the
// trail byte 0x81 of one character and the byte after it are never read as a
// mark; in UTF-8 a mark's first byte can only start a character.
FoundMark FindAozoraMark(std::string_view text, std::size_t from, std::size_t end,
                         TextEncoding encoding);

// The first of `first` and `second` that starts a character in [from, end),
// or the first CR or LF if one comes before. Both characters are two bytes in
// code page 932 and three in UTF-8 and differ only in their last byte (as "［"
// and "］"); pass the same character twice to look for one. `from` must be a
// character start. Returns `end` when there is none.
std::size_t FindOnLine(std::string_view text, std::size_t from, std::size_t end,
                       TextEncoding encoding, std::string_view first, std::string_view second);

// Whether `at` starts a character of code page 932 text, given a character
// start `known` at or before it. Reads back from `at` no further than `known`.
bool IsCp932CharacterStart(std::string_view text, std::size_t known, std::size_t at);
