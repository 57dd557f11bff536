#include "tests/support/Cp932Text.h"

#include "base/Cp932Codec.h"

std::u32string CodePointsOf(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto first = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? first : first & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            value = value << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += value;
        i += length;
    }
    return out;
}

bool HeldByCp932(char32_t c) {
    return c == U'?' ||
           (c <= 0xFFFF && cp932::Encode(std::u16string(1, static_cast<char16_t>(c))) != "?");
}

std::string Cp932Of(std::string_view utf8) {
    std::string out;
    for (const char32_t c : CodePointsOf(utf8))
        out += HeldByCp932(c) ? cp932::Encode(std::u16string(1, static_cast<char16_t>(c))) : "?";
    return out;
}
