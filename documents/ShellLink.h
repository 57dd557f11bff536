#pragma once

#include <optional>
#include <span>
#include <string>

// Three strings of a shortcut; all empty when the shortcut cannot be read or resolved.
struct TShellOptions {
    std::string Path{};
    std::string WorkingDirectory{};
    std::string Arguments{};

    bool operator==(const TShellOptions&) const = default;
};

// What a Windows shortcut (.lnk) file says, as written by the machine that made it: Windows
// separators and drive letters are kept, every string is UTF-8. A part the shortcut does not
// carry is empty.
struct ParsedShellLink {
    // Where the target lay when the shortcut was made: the local base path followed by the
    // common path suffix, or the network share name joined to that suffix.
    std::string AbsoluteTarget{};
    // The target seen from the folder that holds the shortcut, such as ".\texts\a.txt".
    std::string RelativePath{};
    std::string WorkingDirectory{};
    std::string Arguments{};
    std::string Description{};
    std::string IconLocation{};

    bool operator==(const ParsedShellLink&) const = default;
};

// Reads the bytes of a shortcut file. Any size or offset that does not fit the bytes, or a
// header that is not a shortcut's, gives nullopt. Bytes are never read outside `bytes`, and
// nothing is allocated beyond a small multiple of its size.
std::optional<ParsedShellLink> ParseShellLink(std::span<const unsigned char> bytes) noexcept;

// Follows the shortcut at `shortcutPath` once, on this machine. The target is the relative path
// taken from the shortcut's own folder if that names a regular file, else the absolute path if
// it is a POSIX path that exists. Anything but a regular shortcut file of sane size (a folder,
// a FIFO, a device, a missing file) gives all three strings empty, at once and without error.
TShellOptions ResolveShellLink(const std::string& shortcutPath) noexcept;
