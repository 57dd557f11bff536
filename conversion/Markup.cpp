#include "Markup.h"

#include <array>
#include <cstring>

namespace {

constexpr bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// For each byte: 2 when it is a lead byte (it may take the next byte with it),
// 1 otherwise. Saves two range tests per character in the hot loop.
constexpr std::array<unsigned char, 256> leadTable = [] {
    std::array<unsigned char, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = isLeadByte(static_cast<unsigned char>(b)) ? 2 : 1;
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

// Finds the two-byte character lead+trail at a character start from `from` on.
// `from` must itself be a character start.
size_t findCharacter(std::string_view text, size_t from, unsigned char trail) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = from;
    while (i + 1 < size) {
        const unsigned char b = bytes[i];
        if (leadTable[b] == 1) {
            ++i;
            continue;
        }
        const unsigned char next = bytes[i + 1];
        if (!trailTable[next]) {
            ++i; // a lead byte without a trail byte stands alone
            continue;
        }
        if (b == markLead && next == trail)
            return i;
        i += 2;
    }
    return std::string_view::npos;
}

} // namespace

StripResult StripHtmlTags(std::string_view text) {
    StripResult result;
    result.text.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const void* open = std::memchr(text.data() + pos, '<', text.size() - pos);
        if (open == nullptr)
            break;
        const size_t openPos = static_cast<size_t>(static_cast<const char*>(open) - text.data());
        const void* close = std::memchr(text.data() + openPos + 1, '>', text.size() - openPos - 1);
        if (close == nullptr) {
            result.unclosed = true;
            break;
        }
        result.text.append(text.substr(pos, openPos - pos));
        pos = static_cast<size_t>(static_cast<const char*>(close) - text.data()) + 1;
    }
    result.text.append(text.substr(pos));
    return result;
}

StripResult StripAozoraRuby(std::string_view text) {
    StripResult result;
    result.text.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        const size_t open = findCharacter(text, pos, rubyOpenTrail);
        if (open == std::string_view::npos)
            break;
        const size_t close = findCharacter(text, open + 2, rubyCloseTrail);
        if (close == std::string_view::npos) {
            result.unclosed = true;
            break;
        }
        result.text.append(text.substr(pos, open - pos));
        pos = close + 2;
    }
    result.text.append(text.substr(pos));
    return result;
}
