#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// Writing a file so that a failure never goes unnoticed and never costs the
// user the file that stood under the name: the one way every output of
// Wendrix is written, the window's Save and wendrix-strip's files alike.
//
// The bytes go into a new file beside the target (a hidden name of at most
// 19 bytes, so that any name the folder takes has room for it), whose every
// write and close is checked; only once every byte is in does it take the
// target's name. What a name leads to decides the rest:
// - nothing: the new file is renamed onto the name, with the permissions the
//   user's umask leaves of rw-rw-rw-;
// - a regular file: the new file takes its permissions and, where the user may
//   give them, its owner and group before a byte is written, then is renamed
//   over it;
// - a regular file with other hard links, which must keep seeing it, or in a
//   folder that lets nobody replace it (a sticky folder, a mount point): the
//   finished new file is copied into it where it lies, room reserved first;
// - a regular file in a folder that takes no new file: the bytes are written
//   into it where it lies (WritesInPlace);
// - a symbolic link: the file at the end of its chain gets the bytes by the
//   rules above, and the link stays;
// - a named pipe or a character device: the bytes are written into it; it is
//   never replaced by a file;
// - a folder, a socket, a block device, or a file the user may not write: it
//   is refused and left alone.
// A write that fails, or a write that is never committed, leaves the target as
// it was and nothing beside it, unless the target was being written where it
// lies (WriteFailedPartly says so).

enum class ExistingFile {
    Keep,    // anything already under the name is left alone (WriteStatus::Exists),
             // but a pipe or device, which is written into and so loses nothing
    Replace, // it is replaced, or written into, as above
};

// Whether ExistingFile::Keep leaves what is under `path` alone: anything
// there but a name that leads to a named pipe or a character device.
bool HoldsWhatKeepLeavesAlone(const std::string& path);

enum class Durability {
    Cached, // the name changes once the system has taken the bytes
    Synced, // the bytes and the new name reach the disk before success is told
};

struct WriteOptions {
    ExistingFile existing = ExistingFile::Replace;
    Durability durability = Durability::Synced;
    // A named pipe that nothing reads yet: wait for a reader (as a shell's
    // redirection does) or fail at once with ENXIO (a window must not hang).
    bool waitForReader = false;
    // How bytes reach a descriptor; WriteAll unless a test hands in a writer
    // that fails after so many bytes, as a full disk would.
    std::function<std::size_t(int fd, std::string_view bytes)> write;
};

enum class WriteStatus {
    Written,     // every byte is under the name (and on the disk when Synced)
    Exists,      // ExistingFile::Keep found something under the name; left alone
    NotCreated,  // the target cannot be written; it is as it was
    WriteFailed, // a write failed; the target is as it was, nothing is left beside it
    // The target was being rewritten where it lies and a write failed: it may
    // now hold part of the new bytes.
    WriteFailedPartly,
};

struct WriteResult {
    WriteStatus status = WriteStatus::Written;
    int error = 0; // the system's errno for a failure
    bool Ok() const { return status == WriteStatus::Written; }
};

// One output being written. The bytes go to Descriptor() (or through Write);
// Commit puts them under the name. An object that goes away without a commit
// removes its new file and leaves the name as it was.
class SafeWrite {
  public:
    SafeWrite(std::string path, WriteOptions options);
    ~SafeWrite();
    SafeWrite(const SafeWrite&) = delete;
    SafeWrite& operator=(const SafeWrite&) = delete;

    // Why nothing can be written, as found when the target was looked at.
    const std::optional<WriteResult>& OpenFailure() const { return openFailure_; }
    int Descriptor() const { return fd_; }
    // The bytes go straight into the existing file (its folder takes no new
    // one). A writer that knows its size should Reserve it first.
    bool WritesInPlace() const { return mode_ == Mode::InPlace; }
    // Reserves room for `size` bytes in a file written in place, so that a
    // full disk or a quota is found before the old bytes are overwritten; a
    // file system that cannot reserve is written all the same. False, with the
    // failure noted for Commit, when there is no room.
    bool Reserve(std::uint64_t size);
    // Writes `bytes` after those before; false once a write has failed (the
    // failure is noted for Commit, and what follows would be thrown away).
    bool Write(std::string_view bytes);
    // `writeError`: an errno from the caller's own writes to Descriptor(), or 0.
    WriteResult Commit(int writeError = 0);

  private:
    enum class Mode {
        Closed,      // nothing open: refused, committed or discarded
        Replace,     // a new file beside the target, renamed over it
        CopyInto,    // a new file beside the target, copied into it where it lies
        InPlace,     // the existing regular file itself
        IntoSpecial, // a named pipe or a character device
    };
    void Open();
    bool OpenTemporary(mode_t mode);
    WriteResult Finish(int writeError);
    WriteResult CopyTemporaryIntoTarget();
    void Discard();
    std::size_t WriteBytes(int fd, std::string_view bytes) const;

    std::string path_;   // as given
    std::string target_; // the end of its chain of links
    WriteOptions options_;
    Mode mode_ = Mode::Closed;
    bool exists_ = false;
    struct stat old_ {}; // the target as found, when it exists
    int fd_ = -1;
    std::string temporary_;
    void* slot_ = nullptr; // the temporary's place among those removed on signals
    int writeError_ = 0;
    std::optional<WriteResult> openFailure_;
};

// Writes `bytes` to `fd` from its current offset, taking partial writes and
// interruptions; returns how many bytes went in, all of them unless a write
// failed (errno then says why).
std::size_t WriteAll(int fd, std::string_view bytes);

// From now on, SIGINT, SIGTERM, SIGHUP and SIGPIPE first remove every
// temporary file still being written, then end the program as the signal
// would have; a signal that was ignored when the program started stays
// ignored (as under nohup). SIGXFSZ is ignored, so that a file over the size
// limit fails its write with EFBIG, an error for that file alone.
void RemoveTemporaryFilesOnSignals();

// One last step for those signals, taken after the temporary files are
// removed and just before the program ends (a progress line wiped from the
// terminal); nullptr for none. It runs in the signal handler, so it may make
// async-signal-safe calls only, and must not wait on anything that could
// wait for ever (a terminal paused with Ctrl-S).
void SetLastStepOnSignals(void (*step)());
