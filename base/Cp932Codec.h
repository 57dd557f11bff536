#pragma once

#include "base/CharacterBoundary.h"
#include "base/DisplayText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Code page 932 as glibc's "CP932" converter defines it. The tables are read
// from iconv once, at first use; after that every call is a table lookup.
//
// What glibc does at the places where code page 932 is ambiguous:
// - 0x5C decodes to U+005C and 0x7E to U+007E (not yen sign and overline);
//   U+00A5 and U+203E still encode to 0x5C and 0x7E.
// - Characters with two codes decode to one Unicode character, which encodes to
//   one of them: NEC row 13 duplicates (0x8790 ...) go to row 2 (0x81E0 ...);
//   NEC-selected IBM extensions (0xED40-0xEEFC) go to the IBM extensions
//   (0xFA40-0xFC4B); 0xEEF9 and 0xFA54 go to 0x81CA, 0xFA5B to 0x81E6, the IBM
//   Roman numerals and symbols 0xFA4A-0xFA53, 0xFA58-0xFA5A go to row 13.
// - The user-defined area 0xF040-0xF9FC maps to U+E000-U+E757 and back.
// - 0x80, 0xA0, 0xFD-0xFF, lead bytes on their own and the pairs in rows with
//   no characters (lead bytes 0x85, 0x86, 0xEB, 0xEC, 0xEF) do not decode.
namespace cp932 {

// U+FFFD stands for bytes that do not decode; it cannot be encoded itself.
inline constexpr char16_t kReplacement = u'\uFFFD';

// One character of a byte text: the first one or two bytes of what is left.
struct Unit {
    std::size_t length; // bytes it takes: 1, or 2 for a lead byte followed by a trail byte
    char16_t shown;     // what it decodes to, kReplacement when it does not decode
    bool exact;         // encoding `shown` gives exactly these bytes back
};

// `bytes` must not be empty.
Unit DecodeUnit(std::string_view bytes);

std::u16string Decode(std::string_view bytes);
// The same characters as UTF-8, U+FFFD where bytes do not decode.
std::string DecodeToUtf8(std::string_view bytes);
// Characters that code page 932 cannot hold, including every one outside the
// Basic Multilingual Plane and unpaired surrogates, become one '?' each.
std::string Encode(std::u16string_view text);

// The code of one character, one byte (0x00-0xFF) or lead * 256 + trail; none
// when code page 932 cannot hold the character.
std::optional<std::uint16_t> EncodeCharacter(char32_t character);

// The pane's display rules (DisplayText.h) for code page 932: held are the
// bytes that do not decode, the second code of a character with two codes, and
// a lone CR or LF.
using ::DisplayText;
using ::HeldBytes;
using ::kLoneCrShown;
using ::kLoneLfShown;

DisplayText DecodeForDisplay(std::string_view bytes);
// Length of DecodeForDisplay(bytes).text, without building it.
std::size_t CountDisplayCharacters(std::string_view bytes);

// Back to bytes: u'\n', U+2028 and U+2029 become CR LF; a held character gives
// its one or two bytes while the text still shows the same character there;
// everything else encodes as Encode does. `held` is sorted by position.
std::string EncodeFromDisplay(std::u16string_view text, std::span<const HeldBytes> held);

} // namespace cp932
