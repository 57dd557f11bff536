#pragma once

#include <cstddef>

// Vector scans over bytes, with a plain loop where SSE2 is missing.
namespace bytescan {

// Position of the first byte at or after `from` that equals a, b or c; `size`
// when there is none.
size_t FindAnyOf3(const unsigned char* data, size_t from, size_t size, unsigned char a,
                  unsigned char b, unsigned char c);

// Position of the first pair first,second starting at or after `from`; npos-like
// `size` when there is none.
size_t FindPair(const unsigned char* data, size_t from, size_t size, unsigned char first,
                unsigned char second);

} // namespace bytescan
