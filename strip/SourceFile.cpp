#include "strip/SourceFile.h"

#include "base/RegularFile.h"
#include "strip/CliMessages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Below this a read is cheaper than a mapping.
constexpr std::size_t kMapFrom = 4 << 20;

// Reads from `fd` into `room` at `filled` until the end or until `size` bytes
// are there; false with errno on a failed read.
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

bool ReadAll(int fd, std::string& bytes) {
    bytes.resize(65536);
    std::size_t filled = 0;
    for (;;) {
        if (!ReadUpTo(fd, bytes.data(), bytes.size(), filled))
            return false;
        if (filled < bytes.size())
            break;
        bytes.resize(bytes.size() * 2);
    }
    bytes.resize(filled);
    return true;
}

} // namespace

SourceFile::SourceFile(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) {
        error_ = cli::SystemError("cannot open", errno);
        return;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        error_ = cli::SystemError("cannot open", errno);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        error_ =
            S_ISDIR(info.st_mode) ? "cannot open: a folder" : "cannot open: not a regular file";
        return;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size >= kMapFrom) {
        // MAP_POPULATE takes in the whole file's pages at once instead of one
        // fault at a time as the scan reaches them.
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.Get(), 0);
        if (mapped != MAP_FAILED) {
            ::madvise(mapped, size, MADV_SEQUENTIAL);
            mapped_ = mapped;
            mappedSize_ = size;
            return;
        }
    }
    // One byte more than the file holds, so that the read that finds its end
    // needs no larger room; a file that grows meanwhile is read to its end.
    std::size_t room = size + 1;
    read_ = std::make_unique_for_overwrite<char[]>(room);
    for (;;) {
        if (!ReadUpTo(file.Get(), read_.get(), room, readSize_)) {
            error_ = cli::SystemError("cannot read", errno);
            return;
        }
        if (readSize_ < room)
            return;
        room *= 2;
        auto larger = std::make_unique_for_overwrite<char[]>(room);
        std::memcpy(larger.get(), read_.get(), readSize_);
        read_ = std::move(larger);
    }
}

SourceFile::~SourceFile() {
    if (mapped_ != nullptr)
        ::munmap(mapped_, mappedSize_);
}

std::string_view SourceFile::Bytes() const {
    if (mapped_ != nullptr)
        return {static_cast<const char*>(mapped_), mappedSize_};
    return {read_.get(), readSize_};
}

StandardInput ReadStandardInput() {
    StandardInput input;
    if (!ReadAll(STDIN_FILENO, input.bytes))
        input.error = cli::SystemError("cannot read", errno);
    return input;
}
