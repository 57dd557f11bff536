#include "base/Cp932Codec.h"

#include "base/IconvCells.h"
#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <vector>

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

    // The same, for the loops over whole texts, which take a unit in one
    // lookup: a single byte's character with its exactness in the bit above
    // it; a pair's character at lead * 256 + trail, 0 where the bytes are no
    // lead and trail and kInexactPair where the pair does not give its bytes
    // back. CR LF is there too, so that a line's end does not leave the
    // loop's path for pairs, which in a Japanese text most units take: as CR,
    // which no pair decodes to, standing for its two units.
    std::array<std::uint32_t, 256> singleUnit;
    std::array<std::uint16_t, 0x10000> pairShown;
    // The same in a pane's form, where CR LF is one unit, a line break.
    std::array<std::uint16_t, 0x10000> displayPairShown;
    // What a character encodes to as the bytes to store, the first in the low
    // half: a single byte has 0 above it, as no trail byte is 0. '?' stands
    // where there is no code; kSurrogate marks the high surrogates, whose
    // character depends on the unit after them. In `displayBytes` the line
    // separators give CR LF.
    std::array<std::uint16_t, 0x10000> plainBytes;
    std::array<std::uint16_t, 0x10000> displayBytes;
};

constexpr std::uint32_t kUnitExact = 1u << 16;
// No pair decodes to U+FFFF, which is kNoChar.
constexpr std::uint16_t kInexactPair = 0xFFFF;
// No byte 0xFF starts a code, so this stands for no bytes at all.
constexpr std::uint16_t kSurrogate = 0xFFFF;

std::uint32_t PackUnit(char16_t shown, bool exact) {
    return std::uint32_t{shown} | (exact ? kUnitExact : 0);
}

constexpr char16_t UnitShown(std::uint32_t unit) {
    return static_cast<char16_t>(unit & 0xFFFF);
}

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
    const Converter skipping = OpenConverter("CP932//IGNORE", "UTF-16LE");

    tables->single.fill(kNoChar);
    for (int byte = 0; byte < 256; ++byte) {
        if (!IsLeadByte(static_cast<unsigned char>(byte))) {
            const char in = static_cast<char>(byte);
            tables->single[byte] = DecodeWith(decoder.get(), std::string_view(&in, 1));
        }
    }

    // A row of cells a call: the pairs of one lead byte, each followed by an
    // LF, which no pair decodes to.
    tables->pair.fill(kNoChar);
    for (int lead = 0; lead < 256; ++lead) {
        if (!IsLeadByte(static_cast<unsigned char>(lead))) {
            continue;
        }
        std::vector<std::string> cells;
        std::vector<int> trails;
        for (int trail = 0; trail < 256; ++trail) {
            if (IsTrailByte(static_cast<unsigned char>(trail))) {
                cells.push_back({static_cast<char>(lead), static_cast<char>(trail)});
                trails.push_back(trail);
            }
        }
        const auto decoded =
            iconvcells::ConvertEach(decoder.get(), cells, {"\n", std::string_view("\n\0", 2)});
        for (std::size_t k = 0; k < cells.size(); ++k) {
            // Only results of exactly one UTF-16 unit count.
            if (decoded[k] && decoded[k]->size() == 2) {
                tables->pair[LeadIndex(lead) * kTrailCount + TrailIndex(trails[k])] =
                    static_cast<char16_t>(static_cast<unsigned char>((*decoded[k])[0]) |
                                          static_cast<unsigned char>((*decoded[k])[1]) << 8);
            }
        }
    }

    // Every BMP character is asked, not just the decoded ones, so that the
    // characters glibc folds onto an existing code (U+00A5, U+2016, U+2212, ...)
    // encode the way the converter does. A row of 256 a call, each followed by
    // an LF, which only U+000A itself encodes to: that one is asked alone.
    tables->encode.fill(kNoCode);
    for (std::uint32_t row = 0; row < 0x100; ++row) {
        if (row >= 0xD8 && row <= 0xDF) {
            continue;
        }
        std::vector<std::string> cells;
        std::vector<std::uint32_t> codes;
        for (std::uint32_t code = row << 8; code < (row + 1) << 8; ++code) {
            if (code != '\n') {
                cells.push_back({static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)});
                codes.push_back(code);
            }
        }
        const auto encoded =
            iconvcells::ConvertEach(skipping.get(), cells, {std::string_view("\n\0", 2), "\n"});
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const std::uint32_t code = codes[k];
            const std::optional<std::string>& bytes = encoded[k];
            if (bytes && bytes->size() == 1) {
                tables->encode[code] = static_cast<unsigned char>((*bytes)[0]);
            } else if (bytes && bytes->size() == 2) {
                tables->encode[code] =
                    static_cast<std::uint16_t>(static_cast<unsigned char>((*bytes)[0]) << 8 |
                                               static_cast<unsigned char>((*bytes)[1]));
            }
        }
    }
    tables->encode['\n'] = EncodeWith(encoder.get(), u'\n');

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

    for (int byte = 0; byte < 256; ++byte) {
        const char16_t shown = tables->single[byte];
        tables->singleUnit[byte] =
            PackUnit(shown == kNoChar ? kReplacement : shown, tables->singleExact[byte]);
    }
    tables->pairShown.fill(0);
    for (int lead = 0; lead < 256; ++lead) {
        if (!IsLeadByte(static_cast<unsigned char>(lead))) {
            continue;
        }
        for (int trail = 0; trail < 256; ++trail) {
            if (IsTrailByte(static_cast<unsigned char>(trail))) {
                const int index = LeadIndex(lead) * kTrailCount + TrailIndex(trail);
                tables->pairShown[lead << 8 | trail] =
                    tables->pairExact[index] ? tables->pair[index] : kInexactPair;
            }
        }
    }
    tables->displayPairShown = tables->pairShown;
    tables->displayPairShown['\r' << 8 | '\n'] = u'\n';
    tables->pairShown['\r' << 8 | '\n'] = u'\r';

    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const std::uint16_t code = tables->encode[c];
        tables->plainBytes[c] = code == kNoCode ? std::uint16_t{'?'}
                                : code <= 0xFF  ? code
                                                : static_cast<std::uint16_t>(code >> 8 | code << 8);
    }
    for (std::uint32_t c = 0xD800; c <= 0xDBFF; ++c) {
        tables->plainBytes[c] = kSurrogate;
    }
    tables->displayBytes = tables->plainBytes;
    for (char16_t c : {u'\n', u'\u2028', u'\u2029'}) {
        tables->displayBytes[c] = '\r' | '\n' << 8;
    }
    return tables;
}

const Tables& GetTables() {
    static const std::unique_ptr<const Tables> tables = BuildTables();
    return *tables;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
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

// Eight bytes of printable ASCII (0x20 to 0x7F), which every table maps to
// themselves: the bytes' high bits are clear, and adding 0x60 sets each one.
bool AllPrintable(const unsigned char* bytes) {
    constexpr std::uint64_t kHigh = 0x8080808080808080;
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return (word & kHigh) == 0 && ((word + 0x6060606060606060) & kHigh) == kHigh;
}

bool IsPrintable(unsigned int c) {
    return c - 0x20u < 0x60u;
}

// Decodes bytes from `pos` into `out` from `count` on, advancing both, up to
// the end or to a unit that the caller must see to: one whose bytes would not
// come back from its character, or, in a pane's form (`Display`), a CR or LF.
// The loop calls nothing, so that its state stays in registers.
template <bool Display>
void DecodeRun(const Tables& tables, std::string_view bytes, std::size_t& pos, char16_t* out,
               std::size_t& count) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = pos;
    std::size_t written = count;
    // Pairs first: in a Japanese text most units are. The step to the next
    // unit comes from the branch, not from the table, so that the next lookup
    // need not wait for this one.
    while (at + 1 < size) {
        const unsigned char first = data[at];
        const std::uint16_t pair =
            (Display ? tables.displayPairShown : tables.pairShown)[first << 8 | data[at + 1]];
        if (static_cast<std::uint16_t>(pair - 1) < kInexactPair - 1) {
            out[written] = pair;
            if constexpr (Display) {
                ++written;
            } else {
                // CR LF, which no pair decodes to, stands as CR in the table and
                // gives its two units: the LF is stored after every pair and
                // kept after a CR only.
                out[written + 1] = u'\n';
                written += pair == u'\r' ? 2 : 1;
            }
            at += 2;
            continue;
        }
        if (pair != 0) {
            break;
        }
        if (IsPrintable(first)) {
            while (at + 8 <= size && AllPrintable(data + at)) {
                for (std::size_t i = 0; i < 8; ++i) {
                    out[written + i] = data[at + i];
                }
                at += 8;
                written += 8;
            }
            if (at < size && IsPrintable(data[at])) {
                out[written++] = data[at++];
            }
            continue;
        }
        if (Display && (first == '\r' || first == '\n')) {
            break;
        }
        const std::uint32_t single = tables.singleUnit[first];
        if (!(single & kUnitExact)) {
            break;
        }
        out[written++] = UnitShown(single);
        ++at;
    }
    pos = at;
    count = written;
}

// The whole-text decoders write a result of up to twice the text's size. It
// grows a step at a time, just ahead of the loop that writes it: the zeros
// that resize puts in are then still in the cache when they are overwritten,
// instead of costing a pass of their own over hundreds of megabytes. Returns
// the end of the bytes to decode in this step (a few kilobytes, so that its
// result stays in the first-level cache); every unit takes at least one
// byte, so the room covers them and the one unit that may start before that
// end and finish after it.
std::size_t GrowForStep(std::u16string& text, std::size_t size, std::size_t pos,
                        std::size_t count) {
    constexpr std::size_t kStep = 4 * 1024;
    const std::size_t end = std::min(size, pos + kStep);
    const std::size_t room = count + (end - pos) + 1;
    if (text.size() < room) {
        text.resize(room);
    }
    return end;
}

// Encodes text[i, stop) into `out`, advancing `i` and `out`; a surrogate pair
// that starts before `stop` is taken whole. Each character's bytes are stored
// two at a time and `out` moves on by as many as it has.
template <bool Display>
void EncodeUnits(const Tables& tables, std::u16string_view text, std::size_t& i, std::size_t stop,
                 char*& out) {
    const std::array<std::uint16_t, 0x10000>& table =
        Display ? tables.displayBytes : tables.plainBytes;
    const char16_t* characters = text.data();
    std::size_t at = i;
    char* to = out;
    while (at < stop) {
        const std::uint16_t bytes = table[characters[at]];
        if (bytes == kSurrogate) {
            *to++ = '?';
            ++at;
            if (at < text.size() && IsLowSurrogate(characters[at])) {
                ++at;
            }
            continue;
        }
        std::memcpy(to, &bytes, 2);
        to += bytes > 0xFF ? 2 : 1;
        ++at;
    }
    i = at;
    out = to;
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
    std::u16string text;
    text.reserve(bytes.size() + 1);
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < bytes.size()) {
        const std::size_t end = GrowForStep(text, bytes.size(), pos, count);
        DecodeRun<false>(tables, bytes.substr(0, end), pos, text.data(), count);
        if (pos < end) {
            const Unit unit = DecodeAt(tables, bytes.data() + pos, bytes.size() - pos);
            text[count++] = unit.shown;
            pos += unit.length;
        }
    }
    text.resize(count);
    return text;
}

std::optional<std::uint16_t> EncodeCharacter(char32_t character) {
    if (character >= 0x10000 || (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;
    const std::uint16_t code = GetTables().encode[character];
    if (code == kNoCode)
        return std::nullopt;
    return code;
}

// Output buffers are sized for the longest result, two bytes per UTF-16 unit,
// and cut to length afterwards. A character's two bytes are always stored, so
// a buffer has room for one byte more than it keeps.
std::string Encode(std::u16string_view text) {
    std::string bytes(text.size() * 2 + 1, '\0');
    char* out = bytes.data();
    std::size_t i = 0;
    EncodeUnits<false>(GetTables(), text, i, text.size(), out);
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

DisplayText DecodeForDisplay(std::string_view bytes) {
    const Tables& tables = GetTables();
    DisplayText display;
    display.text.reserve(bytes.size() + 1);
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < bytes.size()) {
        const std::size_t end = GrowForStep(display.text, bytes.size(), pos, count);
        char16_t* const out = display.text.data();
        DecodeRun<true>(tables, bytes.substr(0, end), pos, out, count);
        if (pos == end) {
            continue;
        }
        Unit unit;
        if (bytes[pos] == '\r') {
            unit = pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? Unit{2, u'\n', true}
                                                                    : Unit{1, kLoneCrShown, false};
        } else if (bytes[pos] == '\n') {
            unit = Unit{1, kLoneLfShown, false};
        } else {
            unit = DecodeAt(tables, bytes.data() + pos, bytes.size() - pos);
        }
        if (!unit.exact) {
            display.held.push_back(
                HeldBytes{count, unit.shown, std::string(bytes.substr(pos, unit.length))});
        }
        out[count++] = unit.shown;
        pos += unit.length;
    }
    display.text.resize(count);
    return display;
}

std::size_t CountDisplayCharacters(std::string_view bytes) {
    const Tables& tables = GetTables();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < size) {
        if (pos + 8 <= size && AllPrintable(data + pos)) {
            pos += 8;
            count += 8;
            continue;
        }
        const bool pair =
            pos + 1 < size && tables.displayPairShown[data[pos] << 8 | data[pos + 1]] != 0;
        pos += pair ? 2 : 1;
        ++count;
    }
    return count;
}

std::string EncodeFromDisplay(std::u16string_view text, std::span<const HeldBytes> held) {
    const Tables& tables = GetTables();
    std::string bytes(text.size() * 2 + 1, '\0');
    char* out = bytes.data();
    auto next = held.begin();
    for (std::size_t i = 0; i < text.size();) {
        while (next != held.end() && next->position < i) {
            ++next;
        }
        if (next == held.end() || next->position > i) {
            EncodeUnits<true>(tables, text, i, next == held.end() ? text.size() : next->position,
                              out);
        } else if (next->shown == text[i] && next->bytes.size() <= 2) {
            out = std::copy(next->bytes.begin(), next->bytes.end(), out);
            ++i;
        } else {
            EncodeUnits<true>(tables, text, i, i + 1, out);
        }
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

} // namespace cp932
