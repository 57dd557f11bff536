#include "base/RegularFile.h"

#include "base/LargePages.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

OpenedFile OpenRegularFile(const std::string& path) {
    OpenedFile opened;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) {
        opened.error = errno;
        return opened;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        opened.error = errno;
        opened.status = ReadStatus::NotRegularFile;
        return opened;
    }
    if (!S_ISREG(info.st_mode)) {
        opened.status = ReadStatus::NotRegularFile;
        opened.folder = S_ISDIR(info.st_mode);
        return opened;
    }
    opened.status = ReadStatus::Ok;
    opened.size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    opened.file = std::move(file);
    return opened;
}

bool ReadUpTo(int fd, char* room, std::size_t size, std::size_t& filled) {
    while (filled < size) {
        const ssize_t got = ::read(fd, room + filled, size - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

FileRead ReadRegularFile(const std::string& path, std::uint64_t limit, OverLimit overLimit) {
    FileRead result;
    const OpenedFile opened = OpenRegularFile(path);
    if (opened.status != ReadStatus::Ok) {
        result.status = opened.status;
        return result;
    }
    const std::uint64_t measured = opened.size;
    if (measured > limit && overLimit == OverLimit::Refuse) {
        result.status = ReadStatus::TooLarge;
        result.size = measured;
        return result;
    }

    // One byte past the limit tells a file that grew past it from one that
    // ends exactly there. The buffer starts one byte larger than the file
    // measured, so that the read that finds the end needs no larger one: a
    // larger buffer would mean a second copy of the whole text.
    const std::uint64_t most = limit + (overLimit == OverLimit::Refuse ? 1 : 0);
    std::string& bytes = result.bytes;
    ReserveWithLargePages(bytes, static_cast<std::size_t>(std::min(measured + 1, most)));
    bytes.resize(static_cast<std::size_t>(std::min(measured + 1, most)));
    std::size_t filled = 0;
    for (;;) {
        if (!ReadUpTo(opened.file.Get(), bytes.data(), bytes.size(), filled)) {
            result.status = ReadStatus::ReadFailed;
            result.bytes.clear();
            result.size = filled;
            return result;
        }
        if (filled < bytes.size() || filled >= most)
            break;
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(filled + 65536, most)));
    }
    bytes.resize(filled);
    result.size = filled;
    if (filled > limit) {
        result.status = ReadStatus::TooLarge;
        result.bytes.clear();
        result.bytes.shrink_to_fit();
        return result;
    }
    result.status = ReadStatus::Ok;
    return result;
}
