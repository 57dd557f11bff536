#pragma once

#include <cstddef>
#include <functional>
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

// Bytes handed over in pieces, so that a large text need not be put together
// in memory before it is written. A source calls `write` with each piece in
// order and may stop once `write` returns false (a write failed; what follows
// would be thrown away). It may be called more than once, and must give the
// same bytes each time.
using ByteWriter = std::function<bool(std::string_view piece)>;
using ByteSource = std::function<void(const ByteWriter& write)>;

// SaveFile for bytes from a source. They go straight into the new file; only
// where the file is rewritten in place are they put together first, to
// reserve their room. An exception from the source leaves the target as it
// was and no new file behind, and goes on to the caller.
SaveStatus SaveFile(const std::string& path, const ByteSource& source);

// Writes `bytes` to `fd` from its current offset, taking partial writes and
// interruptions; returns how many bytes went in, all of them unless a write
// failed.
std::size_t WriteAll(int fd, std::string_view bytes);
