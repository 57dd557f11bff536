#include "base/Cp932Codec.h"

#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <stdexcept>

namespace cp932 {
namespace {

constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr int kTrailCount = (0x7E - 0x40 + 1) + (0xFC - 0x80 + 1);

// U+FFFF never comes out of the converter, so it can mark "no character".
constexpr char16_t kNoChar = u'\uFFFF';
// Encoded forms are stored as one byte (0x00-0xFF) or lead * 256 + trail
// (0x8140 and up); 0xFFFF is no code at all.
constexpr std::uint16_t kNoCode = 0xFFFF;

int LeadIndex(unsigned char lead) {
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 0x1F;
}
int TrailIndex(unsigned char trail) {
    return trail <= 0x7E ? trail - 0x40 : trail - 0x80 + 0x3F;
}

struct Tables {
    std::array<char16_t, 256> single;
    std::array<char16_t, kLeadCount * kTrailCount> pair;
    std::array<std::uint16_t, 0x10000> encode;
    // Whether encoding the decoded character gives the same bytes back.
    std::array<bool, 256> singleExact;
    std::array<bool, kLeadCount * kTrailCount> pairExact;
};

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter OpenConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to +
                                 "; glibc's gconv modules are missing");
    }
    return Converter(cd);
}

// Converts one whole character; false when the converter rejects it.
bool ConvertOne(void* cd, std::string_view in, std::string& out) {
    iconv(static_cast<iconv_t>(cd), nullptr, nullptr, nullptr, nullptr);
    char* inPointer = const_cast<char*>(in.data());
    std::array<char, 8> buffer{};
    char* outPointer = buffer.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = buffer.size();
    if (iconv(static_cast<iconv_t>(cd), &inPointer, &inLeft, &outPointer, &outLeft) ==
            static_cast<std::size_t>(-1) ||
        inLeft != 0) {
        return false;
    }
    out.assign(buffer.data(), buffer.size() - outLeft);
    return true;
}

// Only results of exactly one UTF-16 unit count; glibc gives no others for CP932.
char16_t DecodeWith(void* cd, std::string_view bytes) {
    std::string utf16;
    if (!ConvertOne(cd, bytes, utf16) || utf16.size() != 2) {
        return kNoChar;
    }
    return static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) |
                                 static_cast<unsigned char>(utf16[1]) << 8);
}

std::uint16_t EncodeWith(void* cd, char16_t c) {
    const char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    std::string bytes;
    if (!ConvertOne(cd, std::string_view(in, 2), bytes)) {
        return kNoCode;
    }
    if (bytes.size() == 1) {
        return static_cast<unsigned char>(bytes[0]);
    }
    if (bytes.size() == 2) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                          static_cast<unsigned char>(bytes[1]));
    }
    return kNoCode;
}

std::unique_ptr<Tables> BuildTables() {
    auto tables = std::make_unique<Tables>();
    const Converter decoder = OpenConverter("UTF-16LE", "CP932");
    const Converter encoder = OpenConverter("CP932", "UTF-16LE");

    tables->single.fill(kNoChar);
    for (int byte = 0; byte < 256; ++byte) {
        if (!IsLeadByte(static_cast<unsigned char>(byte))) {
            const char in = static_cast<char>(byte);
            tables->single[byte] = DecodeWith(decoder.get(), std::string_view(&in, 1));
        }
    }

    tables->pair.fill(kNoChar);
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            if (IsLeadByte(static_cast<unsigned char>(lead)) &&
                IsTrailByte(static_cast<unsigned char>(trail))) {
                const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                tables->pair[LeadIndex(lead) * kTrailCount + TrailIndex(trail)] =
                    DecodeWith(decoder.get(), std::string_view(in, 2));
            }
        }
    }

    // Every BMP character is asked, not just the decoded ones, so that the
    // characters glibc folds onto an existing code (U+00A5, U+2016, U+2212, ...)
    // encode the way the converter does.
    tables->encode.fill(kNoCode);
    for (std::uint32_t code = 0; code < 0x10000; ++code) {
        if (code < 0xD800 || code > 0xDFFF) {
            tables->encode[code] = EncodeWith(encoder.get(), static_cast<char16_t>(code));
        }
    }

    for (int byte = 0; byte < 256; ++byte) {
        const char16_t shown = tables->single[byte];
        tables->singleExact[byte] = shown != kNoChar && tables->encode[shown] == byte;
    }
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            if (IsLeadByte(static_cast<unsigned char>(lead)) &&
                IsTrailByte(static_cast<unsigned char>(trail))) {
                const int index = LeadIndex(lead) * kTrailCount + TrailIndex(trail);
                const char16_t shown = tables->pair[index];
                tables->pairExact[index] =
                    shown != kNoChar && tables->encode[shown] == (lead << 8 | trail);
            }
        }
    }
    return tables;
}

const Tables& GetTables() {
    static const std::unique_ptr<const Tables> tables = BuildTables();
    return *tables;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool IsLineSeparator(char16_t c) {
    return c == u'\n' || c == u'\u2028' || c == u'\u2029';
}

char* PutCode(char* out, std::uint16_t code) {
    if (code == kNoCode) {
        *out++ = '?';
    } else if (code <= 0xFF) {
        *out++ = static_cast<char>(code);
    } else {
        *out++ = static_cast<char>(code >> 8);
        *out++ = static_cast<char>(code & 0xFF);
    }
    return out;
}

// Encodes the character at text[i], advancing i past it. A surrogate pair is
// one character that no code holds.
char* PutEncoded(const Tables& tables, std::u16string_view text, std::size_t& i, char* out) {
    const char16_t c = text[i++];
    if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(text[i])) {
        ++i;
        return PutCode(out, kNoCode);
    }
    return PutCode(out, IsHighSurrogate(c) || IsLowSurrogate(c) ? kNoCode : tables.encode[c]);
}

// `left` is at least 1.
Unit DecodeAt(const Tables& tables, const char* bytes, std::size_t left) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (IsLeadByte(first) && left > 1) {
        const auto second = static_cast<unsigned char>(bytes[1]);
        if (IsTrailByte(second)) {
            const int index = LeadIndex(first) * kTrailCount + TrailIndex(second);
            const char16_t shown = tables.pair[index];
            return Unit{2, shown == kNoChar ? kReplacement : shown, tables.pairExact[index]};
        }
    }
    const char16_t shown = tables.single[first];
    return Unit{1, shown == kNoChar ? kReplacement : shown, tables.singleExact[first]};
}

// Walks a byte text the way a pane splits it: CR LF pairs, lone CR, lone LF
// and code page 932 units.
template <typename Visit> void ForEachDisplayUnit(std::string_view bytes, Visit&& visit) {
    const Tables& tables = GetTables();
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while (pos < size) {
        Unit unit;
        if (data[pos] == '\r') {
            unit = pos + 1 < size && data[pos + 1] == '\n' ? Unit{2, u'\n', true}
                                                           : Unit{1, kLoneCrShown, false};
        } else if (data[pos] == '\n') {
            unit = Unit{1, kLoneLfShown, false};
        } else {
            unit = DecodeAt(tables, data + pos, size - pos);
        }
        visit(unit, pos);
        pos += unit.length;
    }
}

} // namespace

Unit DecodeUnit(std::string_view bytes) {
    return DecodeAt(GetTables(), bytes.data(), bytes.size());
}

std::string DecodeToUtf8(std::string_view bytes) {
    const Tables& tables = GetTables();
    std::string text;
    text.reserve(bytes.size() * 3 / 2);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Unit unit = DecodeAt(tables, bytes.data() + pos, bytes.size() - pos);
        utf8::Append(text, unit.shown);
        pos += unit.length;
    }
    return text;
}

std::u16string Decode(std::string_view bytes) {
    const Tables& tables = GetTables();
    std::u16string text(bytes.size(), u'\0');
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Unit unit = DecodeAt(tables, bytes.data() + pos, bytes.size() - pos);
        text[count++] = unit.shown;
        pos += unit.length;
    }
    text.resize(count);
    return text;
}

// Output buffers are sized for the longest result, two bytes per UTF-16 unit,
// and cut to length afterwards.
std::optional<std::uint16_t> EncodeCharacter(char32_t character) {
    if (character >= 0x10000 || (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;
    const std::uint16_t code = GetTables().encode[character];
    if (code == kNoCode)
        return std::nullopt;
    return code;
}

std::string Encode(std::u16string_view text) {
    const Tables& tables = GetTables();
    std::string bytes(text.size() * 2, '\0');
    char* out = bytes.data();
    for (std::size_t i = 0; i < text.size();) {
        out = PutEncoded(tables, text, i, out);
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

DisplayText DecodeForDisplay(std::string_view bytes) {
    DisplayText display;
    display.text.resize(bytes.size());
    char16_t* out = display.text.data();
    std::size_t count = 0;
    ForEachDisplayUnit(bytes, [&](const Unit& unit, std::size_t pos) {
        if (!unit.exact) {
            display.held.push_back(
                HeldBytes{count, unit.shown, std::string(bytes.substr(pos, unit.length))});
        }
        out[count++] = unit.shown;
    });
    display.text.resize(count);
    return display;
}

std::size_t CountDisplayCharacters(std::string_view bytes) {
    std::size_t count = 0;
    ForEachDisplayUnit(bytes, [&](const Unit&, std::size_t) { ++count; });
    return count;
}

std::string EncodeFromDisplay(std::u16string_view text, std::span<const HeldBytes> held) {
    const Tables& tables = GetTables();
    std::string bytes(text.size() * 2, '\0');
    char* out = bytes.data();
    auto next = held.begin();
    for (std::size_t i = 0; i < text.size();) {
        while (next != held.end() && next->position < i) {
            ++next;
        }
        const char16_t c = text[i];
        if (next != held.end() && next->position == i && next->shown == c &&
            next->bytes.size() <= 2) {
            out = std::copy(next->bytes.begin(), next->bytes.end(), out);
            ++i;
        } else if (IsLineSeparator(c)) {
            *out++ = '\r';
            *out++ = '\n';
            ++i;
        } else {
            out = PutEncoded(tables, text, i, out);
        }
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

} // namespace cp932
