#include "base/TextPosition.h"

#include "base/CharacterBoundary.h"

#include <algorithm>

TextPosition PositionAt(std::string_view text, std::size_t offset, TextEncoding encoding) {
    offset = std::min(offset, text.size());
    TextPosition position;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++position.line;
            lineStart = i + 1;
        }
    }
    std::uint64_t characters = 0;
    if (encoding == TextEncoding::Utf8) {
        for (std::size_t i = lineStart; i < offset; ++i)
            characters += utf8::IsContinuationByte(static_cast<unsigned char>(text[i])) ? 0 : 1;
        // Inside a character, its start has been counted already.
        if (offset < text.size() && characters > 0 &&
            utf8::IsContinuationByte(static_cast<unsigned char>(text[offset])))
            --characters;
    } else {
        std::size_t i = lineStart;
        while (i < offset) {
            const bool pair = cp932::IsLeadByte(static_cast<unsigned char>(text[i])) &&
                              i + 1 < text.size() &&
                              cp932::IsTrailByte(static_cast<unsigned char>(text[i + 1]));
            i += pair ? 2 : 1;
            ++characters;
        }
        // The walk may have stepped over `offset` into the second byte of a
        // character; that byte belongs to the character already counted.
        if (i > offset)
            --characters;
    }
    position.column = characters + 1;
    return position;
}
