#include "Markup.h"

#include "ByteScan.h"

#include <array>
#include <cstring>

namespace {

constexpr bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

constexpr std::array<bool, 256> leadTable = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = isLeadByte(static_cast<unsigned char>(b));
    return table;
}();

constexpr std::array<bool, 256> trailTable = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = isTrailByte(static_cast<unsigned char>(b));
    return table;
}();

constexpr unsigned char markLead = 0x81;
constexpr unsigned char rubyOpenTrail = 0x73;  // 《
constexpr unsigned char rubyCloseTrail = 0x74; // 》

// Finds the character 0x81,trail at a character start at or after `from`,
// which must itself be a character start; returns `size` when there is none.
//
// Walking character by character from `from` is exact but slow. Instead the
// byte pair is found with a vector search and then checked: a byte that does
// not open a two-byte character (not a lead byte, or not followed by a trail
// byte) is always followed by a character start, since it is either a
// character of its own or the trail of the one before. So the start nearest
// before a candidate is found by looking back, and the candidate is a
// character start when an even number of bytes lies between. `known` never
// moves back, so no byte is looked at twice and the search stays linear.
size_t findCharacter(const unsigned char* bytes, size_t size, size_t from, unsigned char trail) {
    size_t known = from;
    size_t searchFrom = from;
    for (;;) {
        const size_t candidate = bytescan::FindPair(bytes, searchFrom, size, markLead, trail);
        if (candidate == size)
            return size;
        size_t base = known;
        for (size_t j = candidate; j > known; --j) {
            const size_t k = j - 1;
            if (!(leadTable[bytes[k]] && trailTable[bytes[k + 1]])) {
                base = j;
                break;
            }
        }
        if ((candidate - base) % 2 == 0)
            return candidate;
        // The candidate's 0x81 is the trail of the character before it, so the
        // byte after it starts a character.
        known = candidate + 1;
        searchFrom = candidate + 1;
    }
}

} // namespace

StripResult StripHtmlTags(std::string_view text) {
    // "<" and ">" are never trail bytes in code page 932, so byte searches are
    // exact here.
    StripResult result;
    const char* data = text.data();
    const size_t size = text.size();
    result.text.reserve(size);
    size_t pos = 0;
    for (;;) {
        const auto* open = static_cast<const char*>(std::memchr(data + pos, '<', size - pos));
        if (open == nullptr)
            break;
        const size_t openPos = static_cast<size_t>(open - data);
        const auto* close =
            static_cast<const char*>(std::memchr(open + 1, '>', size - openPos - 1));
        if (close == nullptr) {
            result.unclosed = true;
            break;
        }
        result.text.append(data + pos, openPos - pos);
        pos = static_cast<size_t>(close - data) + 1;
    }
    result.text.append(data + pos, size - pos);
    return result;
}

StripResult StripAozoraRuby(std::string_view text) {
    StripResult result;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    result.text.reserve(size);
    size_t pos = 0;
    for (;;) {
        const size_t open = findCharacter(bytes, size, pos, rubyOpenTrail);
        if (open == size)
            break;
        const size_t close = findCharacter(bytes, size, open + 2, rubyCloseTrail);
        if (close == size) {
            result.unclosed = true;
            break;
        }
        result.text.append(text.substr(pos, open - pos));
        pos = close + 2;
    }
    result.text.append(text.substr(pos));
    return result;
}
