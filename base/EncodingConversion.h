#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Moving a text from one of its two encodings to the other. Nothing is lost
// without a word: a character that the target cannot hold, or bytes that are
// no character of the source, either stop the conversion at the first one or,
// when the caller asks, are replaced and counted.

enum class Unconvertible {
    Refuse,  // stop at the first one and tell where it is
    Replace, // put "?" (code page 932) or U+FFFD (UTF-8) in its place
};

// What stopped a conversion.
struct ConversionFault {
    std::size_t offset;                // where the bytes start in the source text
    std::string bytes;                 // the source bytes of the character
    std::optional<char32_t> character; // what they decode to, none when they do not
};

struct ConvertedText {
    std::string text;
    std::optional<ConversionFault> fault; // set when refused; `text` is then incomplete
    std::uint64_t replaced = 0;           // characters replaced
    std::size_t firstReplacedAt = 0;      // where the first of them starts in the source
};

// Bytes of code page 932 that are no character (0x80, 0xA0, 0xFD-0xFF, a lone
// lead byte, a pair in an empty row) are what UTF-8 cannot take.
ConvertedText Cp932ToUtf8(std::string_view text, Unconvertible unconvertible);
// The same into `out`, which must have room for 3 * text.size() + 8 bytes;
// returns how many it wrote. The count of replacements and the fault go to
// `converted`, whose text is left alone. So a text read piece by piece is
// converted into one buffer used again and again, which is never cleared.
std::size_t PutCp932AsUtf8(std::string_view text, Unconvertible unconvertible, char* out,
                           ConvertedText& converted);

// Characters that code page 932 has no code for, and bytes that are not
// well-formed UTF-8. A byte order mark at the start is dropped: it marks the
// encoding and is no character of the text.
ConvertedText Utf8ToCp932(std::string_view text, Unconvertible unconvertible);
