#pragma once

#include <string>
#include <string_view>

// A path as the user reads it in the caption and in messages. Paths are kept
// as the bytes the system gave; most are UTF-8, but a name unpacked from a
// Windows archive is often code page 932, and a name may be any bytes at all.
//
// Each part between "/" is shown on its own: UTF-8 as it is; otherwise, when
// every character of the part decodes as code page 932, as those characters;
// otherwise its UTF-8 runs as they are and each other byte as "\xHH".
//
// On one line of a message, where a name holding a line break could pass for
// a line of its own, control characters (C0, DEL and C1) are escaped too, each
// of their bytes as "\xHH".
enum class ControlCharacters { Kept, Escaped };
std::string ShownPath(std::string_view path, ControlCharacters controls = ControlCharacters::Kept);
