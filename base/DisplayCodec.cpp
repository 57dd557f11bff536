/*
 * Each call picks a codec by `encoding` alone, with no look at the bytes and no state kept, and
 * any value but Utf8 goes to code page 932.
 */
#include "base/DisplayCodec.h"

#include "base/Cp932Codec.h"
#include "base/Utf8Codec.h"

DisplayText DecodeForDisplay(std::string_view bytes, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? utf8::DecodeForDisplay(bytes)
                                          : cp932::DecodeForDisplay(bytes);
}

std::size_t CountDisplayCharacters(std::string_view bytes, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? utf8::CountDisplayCharacters(bytes)
                                          : cp932::CountDisplayCharacters(bytes);
}

std::string EncodeFromDisplay(std::u16string_view text, std::span<const HeldBytes> held,
                              TextEncoding encoding) {
    // `held` must come from a decode in this same encoding: the code page 932 encoder passes over
    // an entry of three bytes and encodes the character shown instead.
    return encoding == TextEncoding::Utf8 ? utf8::EncodeFromDisplay(text, held)
                                          : cp932::EncodeFromDisplay(text, held);
}

std::u16string Decode(std::string_view bytes, TextEncoding encoding) {
    // Nothing is held here, so in code page 932 a byte such as 0x80 becomes U+FFFD and cannot be
    // recovered.
    return encoding == TextEncoding::Utf8 ? utf8::Decode(bytes) : cp932::Decode(bytes);
}
