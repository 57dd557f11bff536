#pragma once

#include "base/SafeWrite.h"

#include <functional>
#include <string>
#include <string_view>

// The window's Save: the result written by the one safe write (base/SafeWrite.h)
// and the outcome said in the terms the window reports.

enum class SaveStatus {
    Saved,       // every byte is in the file and on the disk
    NotCreated,  // nothing was written; the target is as it was
    WriteFailed, // a write failed; the target is as it was
    // The file had to be rewritten where it lies and a write failed: it may now
    // hold part of the new bytes.
    WriteFailedPartly,
};

// Bytes handed over in pieces, so that a large text need not be put together
// in memory before it is written. A source calls `write` with each piece in
// order and may stop once `write` returns false (a write failed; what follows
// would be thrown away). It may be called more than once, and must give the
// same bytes each time.
using ByteWriter = std::function<bool(std::string_view piece)>;
using ByteSource = std::function<void(const ByteWriter& write)>;

// Saves the bytes of `source` as the file `path` (any bytes, as the system
// takes a name), synced to the disk; a named pipe without a reader is not
// waited for. The bytes go straight into the new file; only where the file is
// rewritten in place is the source run once more first, to count the room to
// reserve. An exception from the source leaves the target as it was and no
// new file behind, and goes on to the caller.
// `write`: how the bytes reach the file, WriteAll unless a test hands in a
// writer that fails.
SaveStatus SaveFile(const std::string& path, const ByteSource& source,
                    const std::function<std::size_t(int, std::string_view)>& write = {});
SaveStatus SaveFile(const std::string& path, std::string_view bytes);
