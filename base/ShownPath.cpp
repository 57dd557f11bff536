#include "base/ShownPath.h"

#include "base/Cp932Codec.h"
#include "base/Utf8.h"

namespace {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, 0 when
// there is none.
std::size_t Utf8SequenceLength(std::string_view bytes) {
    const utf8::Decoded decoded = utf8::DecodeOne(bytes);
    return decoded.codePoint ? decoded.length : 0;
}

bool IsUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = Utf8SequenceLength(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

bool DecodesAsCp932(std::string_view bytes) {
    while (!bytes.empty()) {
        const cp932::Unit unit = cp932::DecodeUnit(bytes);
        if (unit.shown == cp932::kReplacement)
            return false;
        bytes.remove_prefix(unit.length);
    }
    return true;
}

constexpr char kDigits[] = "0123456789ABCDEF";

void AppendByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

std::string EscapeControls(std::string_view shown) {
    std::string out;
    out.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        if (byte < 0x20 || byte == 0x7F) {
            AppendByte(out, byte);
        } else if (byte == 0xC2 && i + 1 < shown.size() &&
                   static_cast<unsigned char>(shown[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(shown[i + 1]) <= 0x9F) {
            AppendByte(out, byte);
            AppendByte(out, static_cast<unsigned char>(shown[++i]));
        } else {
            out += shown[i];
        }
    }
    return out;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = Utf8SequenceLength(bytes);
        if (length > 0) {
            out += bytes.substr(0, length);
            bytes.remove_prefix(length);
            continue;
        }
        AppendByte(out, static_cast<unsigned char>(bytes[0]));
        bytes.remove_prefix(1);
    }
}

void AppendPart(std::string& out, std::string_view part) {
    if (IsUtf8(part))
        out += part;
    else if (DecodesAsCp932(part))
        out += cp932::DecodeToUtf8(part);
    else
        AppendEscaped(out, part);
}

} // namespace

std::string ShownPath(std::string_view path, ControlCharacters controls) {
    std::string shown;
    shown.reserve(path.size());
    for (;;) {
        const std::size_t slash = path.find('/');
        AppendPart(shown, path.substr(0, slash));
        if (slash == std::string_view::npos)
            return controls == ControlCharacters::Escaped ? EscapeControls(shown) : shown;
        shown += '/';
        path.remove_prefix(slash + 1);
    }
}
