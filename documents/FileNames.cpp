#include "documents/FileNames.h"

#include "base/CharacterBoundary.h"

#include <algorithm>

namespace {

// Position just after the last separator, or 0 when there is none.
size_t NameStart(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) {
        const size_t slash = path.rfind('/');
        return slash == std::string_view::npos ? 0 : slash + 1;
    }
    // Walk characters from the start: only there can we tell a lead byte from
    // the trail byte of the character before it.
    size_t start = 0;
    size_t i = 0;
    while (i < path.size()) {
        const auto b = static_cast<unsigned char>(path[i]);
        if (cp932::IsLeadByte(b) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        ++i;
        if (b == '\\' || b == ':')
            start = i;
    }
    return start;
}

} // namespace

std::string ExtractFileExt(std::string_view path, PathStyle style) {
    const size_t start = NameStart(path, style);
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < start)
        return {};
    // In a Windows path the "." must also be a character of its own; a trail
    // byte is never 0x2E, so the byte search above is exact.
    return std::string(path.substr(dot));
}

std::string ExtractFilePath(std::string_view path, PathStyle style) {
    return std::string(path.substr(0, NameStart(path, style)));
}

bool IsTextExtension(std::string_view path, PathStyle style) {
    const std::string ext = ExtractFileExt(path, style);
    const auto lowered = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::string_view candidate : kTextExtensions)
        if (std::equal(ext.begin(), ext.end(), candidate.begin(), candidate.end(),
                       [&](char a, char b) { return lowered(a) == lowered(b); }))
            return true;
    return false;
}

bool IsShortcutExtension(std::string_view path, PathStyle style) {
    return ExtractFileExt(path, style) == kShortcutExtension;
}
