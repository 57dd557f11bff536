#include "strip/SourceFile.h"

#include "base/RegularFile.h"
#include "strip/CliMessages.h"

#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Below this a read is cheaper than a mapping.
constexpr std::size_t kMapFrom = 4 << 20;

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
    const OpenedFile opened = OpenRegularFile(path);
    if (opened.status == ReadStatus::NotOpened) {
        error_ = cli::SystemError("cannot open", opened.error);
        return;
    }
    if (opened.status != ReadStatus::Ok) {
        error_ = opened.folder ? "cannot open: a folder" : "cannot open: not a regular file";
        return;
    }
    const FileDescriptor& file = opened.file;
    const auto size = static_cast<std::size_t>(opened.size);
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
