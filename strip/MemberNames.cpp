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

MemberName ExamineMemberName(std::string_view raw) {
    MemberName name;
    name.shown = IsValidUtf8(raw) ? std::string(raw) : cp932::DecodeToUtf8(raw);
    const std::string& shown = name.shown;

    const bool absolute =
        (!shown.empty() && IsSeparator(shown[0])) ||
        (shown.size() >= 2 && shown[1] == ':' &&
         ((shown[0] >= 'A' && shown[0] <= 'Z') || (shown[0] >= 'a' && shown[0] <= 'z')));
    bool climbs = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= shown.size(); ++i) {
        if (i == shown.size() || IsSeparator(shown[i])) {
            climbs = climbs || shown.substr(start, i - start) == "..";
            start = i + 1;
        }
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
