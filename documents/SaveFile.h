#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writing a file so that a failure never goes unnoticed and, wherever the
// system allows, never costs the user the file that was there before.

enum class SaveStatus {
    Saved,       // every byte is in the file and on the disk
    NotCreated,  // nothing was written; the target is as it was
    WriteFailed, // a write failed; the target is as it was
    // The file had to be rewritten where it lies and a write failed: it may now
    // hold part of the new bytes.
    WriteFailedPartly,
};

// Saves `bytes` as the file `path` (any bytes, as the system takes a name).
//
// A symbolic link is followed, so the link stays and the file it names gets
// the bytes. A folder, a named pipe, a device or a socket is refused, as is a
// file the user may not write. Otherwise the bytes go into a new file beside
// the target, which is flushed to the disk and then renamed over it, so that
// a full disk or a quota leaves the old file whole and no new file behind; the
// new file takes the old one's permissions and, where the user may set them,
// its owner and group. Only where that cannot work is the file rewritten where
// it lies: when it has other hard links, which must keep seeing it, or when
// its folder takes no new file. Space for the new bytes is then reserved
// first, so that a full disk is mostly found before anything is overwritten.
SaveStatus SaveFile(const std::string& path, std::string_view bytes);

// Writes `bytes` to `fd` from its current offset, taking partial writes and
// interruptions; returns how many bytes went in, all of them unless a write
// failed.
std::size_t WriteAll(int fd, std::string_view bytes);
