#include "base/EncodingConversion.h"

#include "base/Cp932Codec.h"
#include "base/TextEncoding.h"
#include "base/Utf8.h"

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

} // namespace

ConvertedText Cp932ToUtf8(std::string_view text, Unconvertible unconvertible) {
    ConvertedText converted;
    converted.text.reserve(text.size() + text.size() / 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t asciiEnd = AsciiRunEnd(text, pos);
        converted.text.append(text.substr(pos, asciiEnd - pos));
        pos = asciiEnd;
        if (pos == text.size())
            break;
        const cp932::Unit unit = cp932::DecodeUnit(text.substr(pos));
        if (unit.shown == cp932::kReplacement) {
            if (!Unconverted(converted, unconvertible, text, pos, unit.length, std::nullopt,
                             "\xEF\xBF\xBD"))
                return converted;
        } else {
            utf8::Append(converted.text, unit.shown);
        }
        pos += unit.length;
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
