#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {

// Writes the UTF-8 form of a code point, one to four bytes, and returns the
// end. Surrogates and values past U+10FFFF are the caller's to keep out.
char* Put(char* out, char32_t codePoint);
// Appends the UTF-8 form of a code point, under the same terms.
void Append(std::string& out, char32_t codePoint);

// The sequence at the start of some bytes: a well-formed one (no overlong
// form, no surrogate, nothing past U+10FFFF), or else its maximal subpart, the
// longest start of a well-formed sequence or one byte, which decodes as U+FFFD.
struct Sequence {
    std::size_t length;
    char32_t codePoint; // U+FFFD when not well-formed
    bool wellFormed;
    bool cutOff; // not well-formed only because the bytes ended
};

// `bytes` holds `left` bytes, at least one.
inline Sequence DecodeSequence(const unsigned char* bytes, std::size_t left) {
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return Sequence{1, lead, true, false};
    std::size_t length;
    unsigned char low = 0x80; // bounds of the second byte
    unsigned char high = 0xBF;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return Sequence{1, U'\uFFFD', false, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= left)
            return Sequence{k, U'\uFFFD', false, true};
        const unsigned char next = bytes[k];
        if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
            return Sequence{k, U'\uFFFD', false, false};
        code = code << 6 | (next & 0x3F);
    }
    return Sequence{length, code, true, false};
}

// How many bytes at the end of `bytes` open a sequence that the end cuts short,
// as reading only the start of a file may leave; 0 when there is none.
std::size_t CutOffEndLength(std::string_view bytes);

// The character that `bytes` starts with: its code point and the bytes it
// takes, the maximal subpart when it is not well-formed (DecodeSequence), so
// that decoding goes on at the next byte that could start a character.
// `bytes` must not be empty.
struct Decoded {
    std::size_t length;
    std::optional<char32_t> codePoint;
};
Decoded DecodeOne(std::string_view bytes);

} // namespace utf8
