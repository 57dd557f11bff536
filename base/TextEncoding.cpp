#include "base/TextEncoding.h"

#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kCharsetScanLength = 1024;

char Lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lowered(x) == Lowered(y);
           });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view what, std::size_t from) {
    const auto found =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), what.begin(),
                    what.end(), [](char x, char y) { return Lowered(x) == Lowered(y); });
    return found == text.end() ? std::string_view::npos
                               : static_cast<std::size_t>(found - text.begin());
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The value after "charset" in one meta tag, as in charset="Shift_JIS" or in
// the content attribute's "text/html; charset=Shift_JIS"; empty when none.
std::string_view CharsetIn(std::string_view tag) {
    for (std::size_t at = FindIgnoringCase(tag, "charset", 0); at != std::string_view::npos;
         at = FindIgnoringCase(tag, "charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\''))
            ++i;
        const std::size_t start = i;
        while (i < tag.size() && tag[i] != '"' && tag[i] != '\'' && tag[i] != ';' &&
               tag[i] != '>' && !IsSpace(tag[i]))
            ++i;
        if (i > start)
            return tag.substr(start, i - start);
    }
    return {};
}

enum class Declared { None, Cp932, Utf8 };

// The first charset that a meta tag in the start of the page names, as a
// browser's prescan finds it; names that are neither encoding are passed over.
Declared DeclaredCharset(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, std::min(bytes.size(), kCharsetScanLength));
    for (std::size_t at = FindIgnoringCase(head, "<meta", 0); at != std::string_view::npos;
         at = FindIgnoringCase(head, "<meta", at + 1)) {
        const std::size_t end = head.find('>', at);
        const std::string_view tag =
            head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const std::string_view charset = CharsetIn(tag);
        if (charset.empty())
            continue;
        static constexpr std::array<std::string_view, 4> kCp932Names = {"shift_jis", "windows-31j",
                                                                        "cp932", "ms932"};
        for (std::string_view name : kCp932Names)
            if (EqualsIgnoringCase(charset, name))
                return Declared::Cp932;
        if (EqualsIgnoringCase(charset, "utf-8") || EqualsIgnoringCase(charset, "utf8"))
            return Declared::Utf8;
    }
    return Declared::None;
}

} // namespace

bool IsValidUtf8(std::string_view bytes, bool allowCutOffEnd) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const utf8::Sequence sequence = utf8::DecodeSequence(p + i, size - i);
        if (!sequence.wellFormed)
            return sequence.cutOff && allowCutOffEnd;
        i += sequence.length;
    }
    return true;
}

TextEncoding DetectEncoding(std::string_view bytes, std::string_view fileName) {
    if (bytes.starts_with(kUtf8ByteOrderMark))
        return TextEncoding::Utf8;
    if (EndsWithIgnoringCase(fileName, ".htm") || EndsWithIgnoringCase(fileName, ".html")) {
        switch (DeclaredCharset(bytes)) {
        case Declared::Cp932:
            return TextEncoding::Cp932;
        case Declared::Utf8:
            return TextEncoding::Utf8;
        case Declared::None:
            break;
        }
    }
    if (!IsValidUtf8(bytes, true))
        return TextEncoding::Cp932;
    // A sequence cut off at the end is let pass, but it alone does not make a
    // text UTF-8: an ASCII text ending in a stray high byte stays code page 932.
    const std::string_view whole = bytes.substr(0, bytes.size() - utf8::CutOffEndLength(bytes));
    const bool hasHighByte = std::any_of(
        whole.begin(), whole.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (hasHighByte)
        return TextEncoding::Utf8;
    return TextEncoding::Cp932;
}
