#pragma once

#include <cstddef>
#include <cstdint>

// Vector scans over bytes, at the chosen vector width (base/VectorWidth.h),
// with a plain loop where it is Scalar.
namespace bytescan {

// Position of the first byte at or after `from` that equals a, b or c; `size`
// when there is none.
size_t FindAnyOf3(const unsigned char* data, size_t from, size_t size, unsigned char a,
                  unsigned char b, unsigned char c);

// Position of the first pair first,second starting at or after `from`; npos-like
// `size` when there is none.
size_t FindPair(const unsigned char* data, size_t from, size_t size, unsigned char first,
                unsigned char second);

// How many of the bytes equal `byte`.
size_t CountByte(const unsigned char* data, size_t size, unsigned char byte);

// Whether the bytes hold no NUL, every CR is followed by an LF and every LF
// follows a CR: the line breaks are all CR LF already.
bool OnlyCrLfBreaks(const unsigned char* data, size_t size);

// The same test, counting the breaks as it goes: how many CR LF pairs there
// are, or kNotOnlyCrLf when OnlyCrLfBreaks would be false.
inline constexpr size_t kNotOnlyCrLf = SIZE_MAX;
size_t CountCrLfBreaks(const unsigned char* data, size_t size);

// Line breaks in [from, to): CR LF, a lone CR and a lone LF count one each,
// so a break is an LF, or a CR that no LF follows. Neither end may fall
// between the CR and the LF of a pair.
size_t CountLineBreaks(const unsigned char* bytes, size_t from, size_t to);

// Bit i of `first` (of `second`) is set when byte i of the 64 bytes at `block`
// equals a (b).
struct BlockMatches {
    uint64_t first;
    uint64_t second;
};
BlockMatches MatchBlock64(const unsigned char* block, unsigned char a, unsigned char b);

} // namespace bytescan
