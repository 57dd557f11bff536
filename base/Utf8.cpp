#include "base/Utf8.h"

#include "base/CharacterBoundary.h"

namespace utf8 {

char* Put(char* out, char32_t codePoint) {
    if (codePoint < 0x80) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | codePoint >> 6);
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out++ = static_cast<char>(0xE0 | codePoint >> 12);
        *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | codePoint >> 18);
        *out++ = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

void Append(std::string& out, char32_t codePoint) {
    char bytes[4];
    out.append(bytes, Put(bytes, codePoint));
}

std::size_t CutOffEndLength(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t length = 1; length <= 3 && length <= bytes.size(); ++length) {
        const std::size_t start = bytes.size() - length;
        if (!IsContinuationByte(data[start])) {
            return DecodeSequence(data + start, length).cutOff ? length : 0;
        }
    }
    return 0;
}

Decoded DecodeOne(std::string_view bytes) {
    const Sequence sequence =
        DecodeSequence(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!sequence.wellFormed)
        return {sequence.length, std::nullopt};
    return {sequence.length, sequence.codePoint};
}

} // namespace utf8
