#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reading a file whole, taking only plain files, never waiting.

// Closes the descriptor on every way out, exceptions included.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    int Get() const { return fd_; }
    // Hands the descriptor over, for a caller that checks its close.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

enum class ReadStatus {
    Ok,
    NotOpened,      // missing, no permission, a link loop, ...
    NotRegularFile, // a folder, a named pipe, a device, a socket
    ReadFailed,     // an error while reading, or a read that would have waited
    TooLarge,       // more than the limit
};

struct FileRead {
    ReadStatus status = ReadStatus::NotOpened;
    std::string bytes;      // the file's bytes when Ok
    std::uint64_t size = 0; // bytes the file held as far as it was measured or read
};

enum class OverLimit {
    Refuse,     // a file past the limit is TooLarge
    TakePrefix, // a file past the limit gives its first `limit` bytes
};

// Opens `path` (a file name as the system takes it, any bytes) with
// O_NONBLOCK and O_NOCTTY, so that neither a named pipe without a writer nor a
// terminal can hold the caller, and checks on the open descriptor that it is a
// regular file, so that the name cannot be swapped between check and read.
// O_NONBLOCK stays on while reading: a file that the system calls regular but
// whose read waits for data (as /proc/kmsg does) fails at once instead of
// hanging. A file may grow while it is read; what is there at the end counts,
// up to `limit` bytes.
FileRead ReadRegularFile(const std::string& path, std::uint64_t limit,
                         OverLimit overLimit = OverLimit::Refuse);

// `path` opened for reading as ReadRegularFile opens it, for a caller that
// reads it its own way.
struct OpenedFile {
    ReadStatus status = ReadStatus::NotOpened; // Ok, NotOpened or NotRegularFile
    int error = 0;                             // errno, when the system refused
    bool folder = false;                       // a NotRegularFile that is a folder
    std::uint64_t size = 0;                    // what it measured, when Ok
    FileDescriptor file;                       // open when Ok
};
OpenedFile OpenRegularFile(const std::string& path);

// Reads `fd` into room[filled, size) until the file ends or the room is full,
// moving `filled` on; false with errno on a failed read, a read that would
// wait included.
bool ReadUpTo(int fd, char* room, std::size_t size, std::size_t& filled);
