#include "base/Utf8Codec.h"

#include "base/Utf8.h"

#include <algorithm>

namespace utf8 {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// One character of a byte text as the pane takes it.
struct Unit {
    std::size_t length;
    char32_t shown;
    bool exact; // encoding `shown` gives exactly these bytes back
};

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool IsLineSeparator(char16_t c) {
    return c == u'\n' || c == u'\u2028' || c == u'\u2029';
}

// Characters that the pane would not keep as characters of a line.
bool BreaksThePane(char32_t c) {
    return c == U'\u2028' || c == U'\u2029' || c == U'\uFDD0' || c == U'\uFDD1';
}

// Walks a byte text the way a pane splits it: CR LF pairs, lone CR, lone LF
// and UTF-8 characters.
template <typename Visit> void ForEachDisplayUnit(std::string_view bytes, Visit&& visit) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while (pos < size) {
        const unsigned char byte = data[pos];
        Unit unit;
        if (byte == '\r') {
            unit = pos + 1 < size && data[pos + 1] == '\n' ? Unit{2, U'\n', true}
                                                           : Unit{1, kLoneCrShown, false};
        } else if (byte == '\n') {
            unit = Unit{1, kLoneLfShown, false};
        } else if (byte < 0x80) {
            unit = Unit{1, byte, true};
        } else {
            const Sequence sequence = DecodeSequence(data + pos, size - pos);
            const bool exact = sequence.wellFormed && !BreaksThePane(sequence.codePoint);
            unit = Unit{sequence.length, exact ? sequence.codePoint : kReplacement, exact};
        }
        visit(unit, pos);
        pos += unit.length;
    }
}

char16_t* PutUtf16(char16_t* out, char32_t c) {
    if (c < 0x10000) {
        *out++ = static_cast<char16_t>(c);
    } else {
        *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return out;
}

// Encodes the character at text[i], advancing i past it.
char* PutEncoded(std::u16string_view text, std::size_t& i, char* out) {
    const char16_t c = text[i++];
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(text[i])) {
        const char16_t low = text[i++];
        return utf8::Put(out, 0x10000 + ((char32_t{c} - 0xD800) << 10) + (low - 0xDC00));
    }
    return utf8::Put(out, IsHighSurrogate(c) || IsLowSurrogate(c) ? kReplacement : c);
}

} // namespace

std::u16string Decode(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Every byte gives at most one UTF-16 unit: a four-byte sequence gives two.
    std::u16string text(bytes.size(), u'\0');
    char16_t* out = text.data();
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (data[pos] < 0x80) {
            *out++ = data[pos++];
            continue;
        }
        const Sequence sequence = DecodeSequence(data + pos, bytes.size() - pos);
        out = PutUtf16(out, sequence.codePoint);
        pos += sequence.length;
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

DisplayText DecodeForDisplay(std::string_view bytes) {
    DisplayText display;
    display.text.resize(bytes.size());
    char16_t* const start = display.text.data();
    char16_t* out = start;
    ForEachDisplayUnit(bytes, [&](const Unit& unit, std::size_t pos) {
        if (!unit.exact) {
            display.held.push_back(HeldBytes{static_cast<std::size_t>(out - start),
                                             static_cast<char16_t>(unit.shown),
                                             std::string(bytes.substr(pos, unit.length))});
        }
        out = PutUtf16(out, unit.shown);
    });
    display.text.resize(static_cast<std::size_t>(out - start));
    return display;
}

std::size_t CountDisplayCharacters(std::string_view bytes) {
    std::size_t count = 0;
    ForEachDisplayUnit(
        bytes, [&](const Unit& unit, std::size_t) { count += unit.shown < 0x10000 ? 1 : 2; });
    return count;
}

// The output buffer is sized for the longest result, three bytes per UTF-16
// unit, and cut to length afterwards.
std::string EncodeFromDisplay(std::u16string_view text, std::span<const HeldBytes> held) {
    std::string bytes(text.size() * 3, '\0');
    char* out = bytes.data();
    auto next = held.begin();
    for (std::size_t i = 0; i < text.size();) {
        while (next != held.end() && next->position < i) {
            ++next;
        }
        const char16_t c = text[i];
        if (next != held.end() && next->position == i && next->shown == c &&
            next->bytes.size() <= 3) {
            out = std::copy(next->bytes.begin(), next->bytes.end(), out);
            ++i;
        } else if (IsLineSeparator(c)) {
            *out++ = '\r';
            *out++ = '\n';
            ++i;
        } else {
            out = PutEncoded(text, i, out);
        }
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

} // namespace utf8
