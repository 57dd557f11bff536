#include "strip/SourceFile.h"

#include "base/RegularFile.h"
#include "strip/CliMessages.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Below this a read is cheaper than a mapping.
constexpr std::size_t kMapFrom = 4 << 20;

bool ReadAll(int fd, std::string& bytes, std::size_t expected) {
    bytes.resize(expected > 0 ? expected : 65536);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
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
    if (!ReadAll(file.Get(), read_, size))
        error_ = cli::SystemError("cannot read", errno);
}

SourceFile::~SourceFile() {
    if (mapped_ != nullptr)
        ::munmap(mapped_, mappedSize_);
}

std::string_view SourceFile::Bytes() const {
    if (mapped_ != nullptr)
        return {static_cast<const char*>(mapped_), mappedSize_};
    return read_;
}

StandardInput ReadStandardInput() {
    StandardInput input;
    if (!ReadAll(STDIN_FILENO, input.bytes, 0))
        input.error = cli::SystemError("cannot read", errno);
    return input;
}
