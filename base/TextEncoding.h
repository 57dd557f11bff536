#pragma once

#include <optional>
#include <string_view>

// The two encodings a text comes in. A text's encoding is decided once, when
// its file is loaded, and travels with its bytes from then on.
enum class TextEncoding { Cp932, Utf8 };

// Decides a loaded file's encoding, in this order:
//  1. a UTF-8 byte order mark (EF BB BF) at the start: UTF-8;
//  2. for a name ending in ".htm" or ".html", a charset declared in the first
//     1,024 bytes (<meta charset=...> or <meta http-equiv="Content-Type"
//     content="...; charset=...">): Shift_JIS, Windows-31J, CP932 and MS932
//     give code page 932, UTF-8 gives UTF-8, any other goes on to 3;
//  3. valid UTF-8 with at least one byte of 0x80 or more: UTF-8 (a sequence
//     cut off by the end of the bytes does not count against it);
//  4. else code page 932, which takes in every all-ASCII text.
TextEncoding DetectEncoding(std::string_view bytes, std::string_view fileName);

// Steps 1 and 2 alone, which read only the first 1,024 bytes: the encoding
// that the text itself names, if it names one.
std::optional<TextEncoding> DeclaredEncoding(std::string_view bytes, std::string_view fileName);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF). With `allowCutOffEnd` a sequence that the end of the
// bytes cuts short still counts as well-formed. A long text is read in blocks
// of the chosen vector width (base/VectorWidth.h).
bool IsValidUtf8(std::string_view bytes, bool allowCutOffEnd = false);

// The byte order mark that a UTF-8 text may start with.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Whether `bytes` start with a UTF-16 byte order mark (FF FE or FE FF): a text
// in neither of the two encodings, whose bytes would be read as garbage.
// Neither pair can start a code page 932 or a UTF-8 text.
inline bool StartsWithUtf16ByteOrderMark(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}
