#include "base/Cp932Codec.h"
#include "base/Utf8Codec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The pane's form of any bytes gives the same bytes back.
void CheckDisplayRoundTrip(std::string_view bytes) {
    const cp932::DisplayText display = cp932::DecodeForDisplay(bytes);
    Check(display.text.size() == cp932::CountDisplayCharacters(bytes));
    for (std::size_t i = 0; i < display.held.size(); ++i) {
        const cp932::HeldBytes& held = display.held[i];
        Check(held.position < display.text.size());
        Check(i == 0 || display.held[i - 1].position < held.position);
        Check(display.text[held.position] == held.shown);
        Check(held.bytes.size() == 1 || held.bytes.size() == 2);
    }
    Check(cp932::EncodeFromDisplay(display.text, display.held) == bytes);
}

// The whole-text loop, which takes CR LF and most pairs on one path, against
// one unit at a time.
void CheckDecodeByUnits(std::string_view bytes) {
    std::u16string units;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const cp932::Unit unit = cp932::DecodeUnit(bytes.substr(pos));
        units += unit.shown;
        pos += unit.length;
    }
    Check(cp932::Decode(bytes) == units);
}

// Encoding what was decoded gives only whole codes, so doing it again changes
// nothing.
void CheckCanonicalForm(std::string_view bytes) {
    const std::string once = cp932::Encode(cp932::Decode(bytes));
    Check(cp932::Encode(cp932::Decode(once)) == once);
}

// Whatever the UTF-16 text, its encoding decodes without a replacement.
void CheckEncodeAnyText(std::string_view bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    const std::string encoded = cp932::Encode(text);
    Check(encoded.size() <= text.size() * 2);
    Check(cp932::Decode(encoded).find(cp932::kReplacement) == std::u16string::npos);
    const cp932::DisplayText held = cp932::DecodeForDisplay("\x80");
    Check(cp932::EncodeFromDisplay(text, {}).size() <= text.size() * 2);
    Check(cp932::EncodeFromDisplay(text, held.held).size() <= text.size() * 2);
}

// The same for the UTF-8 codec, whose held characters take up to three bytes.
void CheckUtf8DisplayRoundTrip(std::string_view bytes) {
    const DisplayText display = utf8::DecodeForDisplay(bytes);
    Check(display.text.size() == utf8::CountDisplayCharacters(bytes));
    for (std::size_t i = 0; i < display.held.size(); ++i) {
        const HeldBytes& held = display.held[i];
        Check(held.position < display.text.size());
        Check(i == 0 || display.held[i - 1].position < held.position);
        Check(display.text[held.position] == held.shown);
        Check(!held.bytes.empty() && held.bytes.size() <= 3);
    }
    Check(utf8::EncodeFromDisplay(display.text, display.held) == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckDisplayRoundTrip(bytes);
    CheckUtf8DisplayRoundTrip(bytes);
    CheckCanonicalForm(bytes);
    CheckDecodeByUnits(bytes);
    CheckEncodeAnyText(bytes);
    return 0;
}
