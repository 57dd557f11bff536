#pragma once

#include "base/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A place in a text as a reader looks for it in an editor: line and column,
// both counted from 1. A line ends at CR LF, at a lone CR or at a lone LF; a
// column counts characters, so a two-byte character of code page 932 or a
// UTF-8 sequence takes one column.
struct TextPosition {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

// Where the byte at `offset` stands. An offset inside a character gives that
// character's column.
TextPosition PositionAt(std::string_view text, std::size_t offset, TextEncoding encoding);
