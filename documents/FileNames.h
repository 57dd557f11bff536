#pragma once

#include <array>
#include <string>
#include <string_view>

// The parts of a path that the opening and saving logic needs, as bytes.
//
// Posix: "/" separates folders; paths are UTF-8, where no byte of a multi-byte
// character can be "/".
// Windows: "\" and ":" separate; paths are code page 932, where the trail byte
// of a double-byte character (as in 表, 0x95 0x5C) may be 0x5C and is then part
// of that character, not a separator.
enum class PathStyle { Posix, Windows };

// From the last "." after the last separator, the dot included; empty if none.
std::string ExtractFileExt(std::string_view path, PathStyle style = PathStyle::Posix);

// Up to and including the last separator; empty if none.
std::string ExtractFilePath(std::string_view path, PathStyle style = PathStyle::Posix);

// The extensions of the texts that a drop opens, in any letter case (".Txt",
// ".HTM" and ".HTML" among them).
inline constexpr std::array<std::string_view, 3> kTextExtensions = {".txt", ".htm", ".html"};
// A Windows shortcut, followed once to the text it points to.
inline constexpr std::string_view kShortcutExtension = ".lnk";

bool IsTextExtension(std::string_view path, PathStyle style = PathStyle::Posix);
bool IsShortcutExtension(std::string_view path, PathStyle style = PathStyle::Posix);
