#include "strip/Sink.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most stretches one writev takes.
constexpr std::size_t kBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;
// Stretches shorter than this are copied into the gathering buffer.
constexpr std::size_t kCopiedBelow = 512;
constexpr std::size_t kGatheredSize = 128 << 10;
constexpr int kPipeSize = 1 << 20;

} // namespace

void WidenPipe(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return;
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    if (size >= 0 && size < kPipeSize)
        ::fcntl(fd, F_SETPIPE_SZ, kPipeSize);
}

DescriptorSink::DescriptorSink(int fd, bool restartable)
    : fd_(fd), restartable_(restartable),
      gathered_(std::make_unique_for_overwrite<char[]>(kGatheredSize)) {
    pending_.reserve(kBatch);
    if (!restartable)
        WidenPipe(fd);
}

bool DescriptorSink::Restart() {
    pending_.clear();
    gatheredSize_ = 0;
    if (!restartable_) {
        errno = ESPIPE;
        return false;
    }
    if (error_ != 0) {
        errno = error_;
        return false;
    }
    // Truncating does not move the file offset; without the seek the next write would leave a gap
    // of zero bytes at the start.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

void DescriptorSink::Keep(std::string_view stretch) {
    if (error_ != 0 || stretch.empty())
        return;
    if (stretch.size() >= kCopiedBelow) {
        pending_.push_back({const_cast<char*>(stretch.data()), stretch.size()});
    } else {
        // The flush must come before the address is taken, since it sets gatheredSize_ back to 0.
        if (gatheredSize_ + stretch.size() > kGatheredSize)
            Flush();
        char* const at = gathered_.get() + gatheredSize_;
        std::memcpy(at, stretch.data(), stretch.size());
        gatheredSize_ += stretch.size();
        // Neighbouring short stretches become one piece of the buffer.
        if (!pending_.empty() &&
            static_cast<char*>(pending_.back().iov_base) + pending_.back().iov_len == at)
            pending_.back().iov_len += stretch.size();
        else
            pending_.push_back({at, stretch.size()});
    }
    if (pending_.size() == kBatch)
        Flush();
}

void DescriptorSink::Finish() {
    Flush();
}

void DescriptorSink::Flush() {
    std::size_t first = 0;
    while (error_ == 0 && first < pending_.size()) {
        const ssize_t written =
            ::writev(fd_, pending_.data() + first, static_cast<int>(pending_.size() - first));
        if (written < 0) {
            if (errno != EINTR)
                error_ = errno;
            continue;
        }
        // No progress without an error would otherwise repeat this loop for ever.
        if (written == 0) {
            error_ = EIO;
            break;
        }
        // A short write leaves the rest of the batch, perhaps from inside a
        // stretch, for the next call.
        auto left = static_cast<std::size_t>(written);
        // With stretches of 5, 7 and 4 bytes and 8 written, the first is passed over and the
        // second goes on from its byte 3 with 4 left.
        while (left > 0 && left >= pending_[first].iov_len)
            left -= pending_[first++].iov_len;
        if (left > 0) {
            pending_[first].iov_base = static_cast<char*>(pending_[first].iov_base) + left;
            pending_[first].iov_len -= left;
        }
    }
    pending_.clear();
    gatheredSize_ = 0;
}

void LineFeedSink::Keep(std::string_view stretch) {
    if (stretch.empty())
        return;
    if (heldReturn_) {
        heldReturn_ = false;
        if (stretch.front() != '\n')
            inner_.Keep("\r");
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t cr = stretch.find('\r', start);
        if (cr == std::string_view::npos) {
            inner_.Keep(stretch.substr(start));
            return;
        }
        if (cr + 1 == stretch.size()) {
            inner_.Keep(stretch.substr(start, cr - start));
            heldReturn_ = true;
            return;
        }
        // The CR of a CR LF is left out; a CR alone is kept.
        const std::size_t kept = stretch[cr + 1] == '\n' ? cr : cr + 1;
        // For "a\r\nb" this hands on "a", and the LF opens the next piece; for "a\rb" it hands on
        // "a\r".
        inner_.Keep(stretch.substr(start, kept - start));
        start = cr + 1;
    }
}

void LineFeedSink::Finish() {
    // No LF came after the held CR, so it counts as a lone one and is kept.
    if (heldReturn_) {
        heldReturn_ = false;
        inner_.Keep("\r");
    }
    inner_.Finish();
}

bool LineFeedSink::Restart() {
    // A CR held from the dropped text must not appear in the new one.
    heldReturn_ = false;
    return inner_.Restart();
}
