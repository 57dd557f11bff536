#include "strip/MemberNames.h"

#include "base/Cp932Codec.h"
#include "base/TextEncoding.h"

#include <algorithm>
#include <vector>

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size())
        return false;
    const std::string_view tail = text.substr(text.size() - end.size());
    return std::equal(tail.begin(), tail.end(), end.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

bool IsTextName(std::string_view name) {
    return EndsWithIgnoringCase(name, ".txt") || EndsWithIgnoringCase(name, ".htm") ||
           EndsWithIgnoringCase(name, ".html");
}

bool IsZipName(std::string_view name) {
    return EndsWithIgnoringCase(name, ".zip");
}

MemberName ExamineMemberName(std::string_view raw, bool markedUtf8) {
    MemberName name;
    name.shown = markedUtf8 && IsValidUtf8(raw) ? std::string(raw) : cp932::DecodeToUtf8(raw);
    const std::string& shown = name.shown;

    const bool absolute =
        (!shown.empty() && IsSeparator(shown[0])) ||
        (shown.size() >= 2 && shown[1] == ':' &&
         ((shown[0] >= 'A' && shown[0] <= 'Z') || (shown[0] >= 'a' && shown[0] <= 'z')));
    bool climbs = false;
    std::size_t start = 0;
    std::vector<std::string_view> parts;
    for (std::size_t i = 0; i <= shown.size(); ++i) {
        if (i == shown.size() || IsSeparator(shown[i])) {
            const std::string_view part = std::string_view(shown).substr(start, i - start);
            climbs = climbs || part == "..";
            if (!part.empty() && part != ".")
                parts.push_back(part);
            start = i + 1;
        }
    }
    // The folders of the name, without empty and "." parts; the last part is
    // the base name unless the name ends with a separator.
    const bool folderEntry = !shown.empty() && IsSeparator(shown.back());
    for (std::size_t i = 0; i + (folderEntry ? 0 : 1) < parts.size(); ++i) {
        if (!name.folder.empty())
            name.folder += '/';
        name.folder += parts[i];
    }
    name.safe = !absolute && !climbs;
    const auto last = std::find_if(shown.rbegin(), shown.rend(), IsSeparator);
    name.baseName = std::string(last.base(), shown.end());
    name.isText = IsTextName(name.baseName);
    return name;
}

std::string OutputNameFor(std::string_view baseName) {
    const std::size_t dot = baseName.rfind('.');
    const std::string_view stem =
        dot == std::string_view::npos || dot == 0 ? baseName : baseName.substr(0, dot);
    return std::string(stem) + ".txt";
}
