#include "base/EncodingConversion.h"

#include "base/Cp932Codec.h"
#include "base/TextEncoding.h"
#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

// The run of ASCII bytes starting at `from`, which both encodings share.
std::size_t AsciiRunEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && static_cast<unsigned char>(text[from]) < 0x80)
        ++from;
    return from;
}

// Records the fault or the replacement; false when the conversion must stop.
bool Unconverted(ConvertedText& converted, Unconvertible unconvertible, std::string_view text,
                 std::size_t offset, std::size_t length, std::optional<char32_t> character,
                 std::string_view replacement) {
    if (unconvertible == Unconvertible::Refuse) {
        converted.fault =
            ConversionFault{offset, std::string(text.substr(offset, length)), character};
        return false;
    }
    converted.text += replacement;
    if (converted.replaced++ == 0)
        converted.firstReplacedAt = offset;
    return true;
}

// The UTF-8 form of each code page 932 character, looked up by its first two
// bytes: a whole text is converted with one table read a character instead of
// a decode and an encode. An entry holds up to three bytes of UTF-8 (every
// character of code page 932 lies in the Basic Multilingual Plane) in its low
// bytes, how many of them count, and how many source bytes the character takes.
struct Utf8Entry {
    static constexpr std::uint32_t kTwoBytes = 1u << 30; // a lead byte and its trail byte
    static constexpr std::uint32_t kNoCharacter = 1u << 31;
    static std::uint32_t Of(const cp932::Unit& unit) {
        std::array<char, 4> bytes{};
        const std::size_t length =
            static_cast<std::size_t>(utf8::Put(bytes.data(), unit.shown) - bytes.data());
        std::uint32_t entry = 0;
        for (std::size_t i = 0; i < length; ++i)
            entry |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
        entry |= static_cast<std::uint32_t>(length) << 24;
        if (unit.length == 2)
            entry |= kTwoBytes;
        if (unit.shown == cp932::kReplacement)
            entry |= kNoCharacter;
        return entry;
    }
};

struct Utf8Table {
    // Bytes 0x80-0xFF followed by any byte, and the same bytes at the end of
    // the text, where no trail byte can follow.
    std::array<std::uint32_t, 128 * 256> pair;
    std::array<std::uint32_t, 128> last;
    // By the two bytes as one number, first byte low (as a little-endian load
    // reads them): the UTF-8 bytes and their count (in the high byte) of a
    // two-byte character; 0 for anything else, ASCII too.
    std::array<std::uint32_t, 256 * 256> twoByte;
};

const Utf8Table& TableOfUtf8() {
    static const std::unique_ptr<const Utf8Table> table = [] {
        auto made = std::make_unique<Utf8Table>();
        made->twoByte.fill(0);
        for (int first = 0x80; first <= 0xFF; ++first) {
            std::array<char, 2> bytes{static_cast<char>(first), 0};
            made->last[first - 0x80] =
                Utf8Entry::Of(cp932::DecodeUnit(std::string_view(bytes.data(), 1)));
            for (int second = 0; second <= 0xFF; ++second) {
                bytes[1] = static_cast<char>(second);
                const std::uint32_t entry =
                    Utf8Entry::Of(cp932::DecodeUnit(std::string_view(bytes.data(), 2)));
                made->pair[(first - 0x80) << 8 | second] = entry;
                if ((entry & (Utf8Entry::kTwoBytes | Utf8Entry::kNoCharacter)) ==
                    Utf8Entry::kTwoBytes)
                    made->twoByte[second << 8 | first] = entry & 0x03FFFFFF;
            }
        }
        return made;
    }();
    return *table;
}

// Converts the characters that start in [pos, end) of `text` to `put`, which
// has room for three bytes a byte of them and eight more: one character gives
// at most three bytes (a half-width katakana) and every store writes four. A
// lead byte at `end` - 1 takes its trail byte from past `end`. Stops at the
// first fault when those are refused.
struct Converted {
    std::size_t pos;     // where it stopped
    std::size_t written; // bytes put
    bool whole;          // false when it stopped at a fault
};

Converted ConvertRange(std::string_view text, std::size_t pos, std::size_t end, char* out,
                       Unconvertible unconvertible, ConvertedText& converted) {
    const Utf8Table& table = TableOfUtf8();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* put = reinterpret_cast<unsigned char*>(out);
    const std::size_t size = text.size();
    std::size_t written = 0;
    while (pos < end) {
        // Four two-byte characters a step while they last, which is most of a
        // Japanese text: one load of eight bytes and four table reads that do
        // not wait for each other; then two a step.
        while (pos + 8 <= end) {
            std::uint64_t eight;
            std::memcpy(&eight, in + pos, 8);
            const std::uint32_t one = table.twoByte[eight & 0xFFFF];
            const std::uint32_t two = table.twoByte[eight >> 16 & 0xFFFF];
            const std::uint32_t three = table.twoByte[eight >> 32 & 0xFFFF];
            const std::uint32_t four = table.twoByte[eight >> 48];
            // Every count is 2 or 3, so all are there when bit 25 is in all.
            if ((one & two & three & four & (2u << 24)) == 0)
                break;
            std::memcpy(put + written, &one, 4);
            written += one >> 24;
            std::memcpy(put + written, &two, 4);
            written += two >> 24;
            std::memcpy(put + written, &three, 4);
            written += three >> 24;
            std::memcpy(put + written, &four, 4);
            written += four >> 24;
            pos += 8;
        }
        while (pos + 4 <= end) {
            std::uint32_t four;
            std::memcpy(&four, in + pos, 4);
            const std::uint32_t one = table.twoByte[four & 0xFFFF];
            const std::uint32_t two = table.twoByte[four >> 16];
            // Every count is 2 or 3, so both are there when bit 25 is in both.
            if ((one & two & (2u << 24)) == 0)
                break;
            std::memcpy(put + written, &one, 4);
            written += one >> 24;
            std::memcpy(put + written, &two, 4);
            written += two >> 24;
            pos += 4;
        }
        if (pos >= end)
            break;
        const unsigned char first = in[pos];
        if (first < 0x80) {
            // Runs of ASCII, which both encodings share, eight bytes at a time.
            put[written++] = first;
            ++pos;
            while (pos + 8 <= end) {
                std::uint64_t word;
                std::memcpy(&word, in + pos, 8);
                if ((word & 0x8080808080808080ULL) != 0)
                    break;
                std::memcpy(put + written, &word, 8);
                pos += 8;
                written += 8;
            }
            continue;
        }
        const std::uint32_t entry = pos + 1 < size ? table.pair[(first - 0x80u) << 8 | in[pos + 1]]
                                                   : table.last[first - 0x80u];
        // Most characters are two bytes. Taken as a branch, the step to the
        // next character need not wait for the table.
        if (__builtin_expect((entry & (Utf8Entry::kTwoBytes | Utf8Entry::kNoCharacter)) ==
                                 Utf8Entry::kTwoBytes,
                             1)) {
            std::memcpy(put + written, &entry, 4);
            written += entry >> 24 & 3;
            pos += 2;
            continue;
        }
        const std::size_t length = entry & Utf8Entry::kTwoBytes ? 2 : 1;
        if (entry & Utf8Entry::kNoCharacter) {
            if (unconvertible == Unconvertible::Refuse) {
                converted.fault =
                    ConversionFault{pos, std::string(text.substr(pos, length)), std::nullopt};
                return {pos, written, false};
            }
            if (converted.replaced++ == 0)
                converted.firstReplacedAt = pos;
        }
        std::memcpy(put + written, &entry, 4);
        written += entry >> 24 & 3;
        pos += length;
    }
    return {pos, written, true};
}

} // namespace

std::size_t PutCp932AsUtf8(std::string_view text, Unconvertible unconvertible, char* out,
                           ConvertedText& converted) {
    return ConvertRange(text, 0, text.size(), out, unconvertible, converted).written;
}

ConvertedText Cp932ToUtf8(std::string_view text, Unconvertible unconvertible) {
    ConvertedText converted;
    std::string& out = converted.text;
    out.reserve(text.size() + text.size() / 2);
    // A block at a time into room made at the end of the result, so that a
    // large text does not have its whole worst case zeroed.
    constexpr std::size_t kBlock = 16 << 10;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t size = out.size();
        const std::size_t end = std::min(text.size(), pos + kBlock);
        out.resize(size + 3 * (end - pos) + 8);
        const Converted block =
            ConvertRange(text, pos, end, out.data() + size, unconvertible, converted);
        out.resize(size + block.written);
        if (!block.whole)
            break;
        pos = block.pos;
    }
    return converted;
}

ConvertedText Utf8ToCp932(std::string_view text, Unconvertible unconvertible) {
    ConvertedText converted;
    converted.text.reserve(text.size());
    std::size_t pos = text.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    while (pos < text.size()) {
        const std::size_t asciiEnd = AsciiRunEnd(text, pos);
        converted.text.append(text.substr(pos, asciiEnd - pos));
        pos = asciiEnd;
        if (pos == text.size())
            break;
        const utf8::Decoded decoded = utf8::DecodeOne(text.substr(pos));
        const std::optional<std::uint16_t> code =
            decoded.codePoint ? cp932::EncodeCharacter(*decoded.codePoint) : std::nullopt;
        if (!code) {
            if (!Unconverted(converted, unconvertible, text, pos, decoded.length, decoded.codePoint,
                             "?"))
                return converted;
        } else if (*code <= 0xFF) {
            converted.text += static_cast<char>(*code);
        } else {
            converted.text += static_cast<char>(*code >> 8);
            converted.text += static_cast<char>(*code & 0xFF);
        }
        pos += decoded.length;
    }
    return converted;
}
