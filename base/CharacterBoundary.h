#pragma once

// Where characters start, in the two encodings that texts come in. Every scan
// that must not read the second byte of a character as a mark of its own asks
// here.

#include <array>
#include <cstddef>

namespace cp932 {

// A byte that opens a two-byte character when a trail byte follows it.
constexpr bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that may stand second in a two-byte character. The range takes in
// ASCII letters and "\" (0x5C), which is why a byte-wise search can go wrong.
constexpr bool IsTrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// The same two rules as tables, for the scans that ask for every byte.
inline constexpr std::array<bool, 256> kLeadBytes = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = IsLeadByte(static_cast<unsigned char>(b));
    return table;
}();
inline constexpr std::array<bool, 256> kTrailBytes = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = IsTrailByte(static_cast<unsigned char>(b));
    return table;
}();

// Whether the byte at `at` starts a character, when the byte at `known` (not
// after `at`) does. A byte that does not open a two-byte character (not a lead
// byte, or not followed by a trail byte) is always followed by a character
// start, since it is a character of its own or the trail of the one before. So
// the start nearest before `at` is found by looking back no further than
// `known`, and `at` starts a character when an even number of bytes lies
// between.
inline bool StartsCharacter(const unsigned char* bytes, std::size_t known, std::size_t at) {
    std::size_t base = known;
    for (std::size_t j = at; j > known; --j)
        if (!(kLeadBytes[bytes[j - 1]] && kTrailBytes[bytes[j]])) {
            base = j;
            break;
        }
    return (at - base) % 2 == 0;
}

// The first place at or after `from` (a character start) and before `end`
// that `find` names and that starts a character; `end` when there is none.
// `find(at)` is a fast byte search: the first candidate at or after `at`, or
// `end` (or more) when there is none. A candidate that is the second byte of a
// character is passed over, and the search goes on from the byte after it,
// which starts a character; the place known to start one never moves back, so
// no byte is looked at twice and the search stays linear.
template <class Find>
std::size_t FindAtCharacterStart(const unsigned char* bytes, std::size_t from, std::size_t end,
                                 Find find) {
    std::size_t known = from;
    while (known < end) {
        const std::size_t candidate = find(known);
        if (candidate >= end)
            return end;
        if (StartsCharacter(bytes, known, candidate))
            return candidate;
        known = candidate + 1;
    }
    return end;
}

} // namespace cp932

namespace utf8 {

// A byte that continues a character rather than starting one.
constexpr bool IsContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace utf8
