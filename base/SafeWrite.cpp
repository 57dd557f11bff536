#include "base/SafeWrite.h"

#include "base/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <random>
#include <unistd.h>

namespace {

// A named pipe or a character device takes the bytes where it is: it is never
// replaced by a file, and writing into it replaces nothing.
bool WrittenInto(const struct stat& info) {
    return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
}

constexpr int kMaxLinkHops = 40;

// The temporary files being written, for a signal handler to remove. A
// handler may only read plain memory and make async-signal-safe calls, so
// the names live in fixed slots, in blocks that are added as more files are
// written at once (-j 1000) and never freed. A slot's name is complete
// before the handler may see it.
enum SlotState : int { kFree, kTaken, kNamed };

struct TemporarySlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

struct SlotBlock {
    TemporarySlot slots[64];
    std::atomic<SlotBlock*> next{nullptr};
};

SlotBlock firstBlock;

TemporarySlot* TakeSlotIn(SlotBlock& block) {
    for (TemporarySlot& slot : block.slots) {
        int expected = kFree;
        if (slot.state.load(std::memory_order_relaxed) == kFree &&
            slot.state.compare_exchange_strong(expected, kTaken))
            return &slot;
    }
    return nullptr;
}

TemporarySlot* TakeSlot() {
    SlotBlock* block = &firstBlock;
    for (;;) {
        if (TemporarySlot* slot = TakeSlotIn(*block))
            return slot;
        SlotBlock* next = block->next.load();
        if (next == nullptr) {
            auto fresh = std::make_unique<SlotBlock>();
            fresh->slots[0].state.store(kTaken);
            if (block->next.compare_exchange_strong(next, fresh.get()))
                return &fresh.release()->slots[0];
            // Another thread added a block first; look in that one.
        }
        block = next;
    }
}

TemporarySlot* Register(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return nullptr;
    TemporarySlot* slot = TakeSlot();
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    slot->state.store(kNamed);
    return slot;
}

void Unregister(void* slot) {
    if (slot != nullptr)
        static_cast<TemporarySlot*>(slot)->state.store(kFree);
}

// Temporary files being created, which a stopping handler waits for: a file
// is named in its slot before it is created, and none is created once the
// program is stopping, so that no file can appear after the handler has
// removed the files it knows.
std::atomic<bool> stopping{false};
std::atomic<int> creating{0};
thread_local bool creatingHere = false;

std::atomic<void (*)()> lastStep{nullptr};

extern "C" void RemoveTemporariesAndStop(int signal) {
    stopping.store(true);
    // The thread the signal interrupted may itself be creating one.
    const int own = creatingHere ? 1 : 0;
    // poll with no descriptors is a short sleep that a handler may make.
    while (creating.load() > own)
        ::poll(nullptr, 0, 1);
    for (SlotBlock* block = &firstBlock; block != nullptr; block = block->next.load())
        for (TemporarySlot& slot : block->slots)
            if (slot.state.load() == kNamed)
                ::unlink(slot.path);
    if (void (*const step)() = lastStep.load())
        step();
    // The program ends as the signal would have ended it, at once, before the
    // other threads start another file.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that writing to `path` writes: the end of its chain of symbolic
// links. A link into a missing file gives that file's name, which is then
// created, as opening the link for writing would. Empty on a loop.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return path;
        const std::string next(target, static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : FolderOf(path) + "/" + next;
    }
    return {};
}

// A hidden name in `folder` for a new file: ".wendrix-" and ten random
// letters or digits, 19 bytes whatever the target's name, so that a name as
// long as the folder allows still has a temporary beside it.
std::string TemporaryName(const std::string& folder) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uint64_t bits = random();
    std::string name = folder + "/.wendrix-";
    for (int i = 0; i < 10; ++i) {
        name += kLetters[bits % 36];
        bits /= 36;
    }
    return name;
}

// Flushes the folder's entries, so that a rename survives a crash. The bytes
// are on the disk already; a folder that cannot be flushed changes nothing
// the user could act on.
void SyncFolder(const std::string& folder) {
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

// Reserves room for `size` bytes in `fd` without changing what it holds.
// A file system that cannot reserve counts as room.
bool ReserveRoom(int fd, std::uint64_t size) {
    if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

// The errno of a failure whose call left none (a write of no bytes).
int ErrorOr(int error, int fallback) {
    return error != 0 ? error : fallback;
}

bool IsRegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

bool HoldsWhatKeepLeavesAlone(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    // A link is what it leads to; a broken one is kept as it is.
    return !(::stat(path.c_str(), &info) == 0 && WrittenInto(info));
}

std::size_t WriteAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t chunk = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (chunk < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (chunk == 0) {
            errno = EIO;
            break;
        }
        written += static_cast<std::size_t>(chunk);
    }
    return written;
}

SafeWrite::SafeWrite(std::string path, WriteOptions options)
    : path_(std::move(path)), options_(options) {
    Open();
}

SafeWrite::~SafeWrite() {
    Discard();
}

void SafeWrite::Open() {
    const auto refuse = [this](WriteStatus status, int error) {
        openFailure_ = WriteResult{status, error};
    };
    if (path_.empty())
        return refuse(WriteStatus::NotCreated, ENOENT);
    target_ = FollowLinks(path_);
    if (target_.empty())
        return refuse(WriteStatus::NotCreated, ELOOP);
    exists_ = ::stat(target_.c_str(), &old_) == 0;
    // A link the system resolves itself (/dev/stdout, /proc/self/fd/N) may
    // lead to what no path names, a pipe or a socket, whose link text
    // ("pipe:[1234]") is no path to follow: what the name leads to is then
    // what the system reaches through it, written by that name.
    struct stat reached {};
    if (::stat(path_.c_str(), &reached) == 0 &&
        (!exists_ || reached.st_dev != old_.st_dev || reached.st_ino != old_.st_ino)) {
        target_ = path_;
        old_ = reached;
        exists_ = true;
    }
    if (!exists_) {
        if (errno != ENOENT)
            return refuse(WriteStatus::NotCreated, errno);
        // A new file gets the permissions the user's umask leaves of
        // rw-rw-rw-, as any file the user creates.
        if (!OpenTemporary(0666))
            return refuse(WriteStatus::NotCreated, errno);
        mode_ = Mode::Replace;
        return;
    }
    if (options_.existing == ExistingFile::Keep && !WrittenInto(old_))
        return refuse(WriteStatus::Exists, EEXIST);
    if (S_ISDIR(old_.st_mode))
        return refuse(WriteStatus::NotCreated, EISDIR);
    if (WrittenInto(old_)) {
        // Written into, as a shell's redirection writes into it. Without a
        // reader, a pipe is opened without waiting unless the caller waits.
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
        do
            fd_ = ::open(target_.c_str(), options_.waitForReader ? flags : flags | O_NONBLOCK);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0)
            return refuse(WriteStatus::NotCreated, errno);
        // Writes wait for the reader as usual.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        mode_ = Mode::IntoSpecial;
        return;
    }
    if (S_ISSOCK(old_.st_mode))
        return refuse(WriteStatus::NotCreated, ENXIO);
    if (!S_ISREG(old_.st_mode))
        return refuse(WriteStatus::NotCreated, EOPNOTSUPP);
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        return refuse(WriteStatus::NotCreated, errno);
    // The replacement starts private and takes the old file's owner and group
    // where the user may give them (root may; a user may give a file to a
    // group the user is in), then its permissions, which a change of owner
    // could have cleared, all before a byte is written.
    if (OpenTemporary(0600)) {
        if (::fchown(fd_, old_.st_uid, old_.st_gid) != 0)
            (void)::fchown(fd_, static_cast<uid_t>(-1), old_.st_gid);
        (void)::fchmod(fd_, old_.st_mode & 07777);
        mode_ = old_.st_nlink > 1 ? Mode::CopyInto : Mode::Replace;
        return;
    }
    // A folder that takes no new file (no permission, no inode left) leaves
    // writing where the file lies as the only way. O_NONBLOCK: were the name
    // swapped for a pipe, opening it would wait for a reader.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        return refuse(WriteStatus::NotCreated, errno);
    if (!IsRegularFile(fd_)) {
        ::close(fd_);
        fd_ = -1;
        return refuse(WriteStatus::NotCreated, EOPNOTSUPP);
    }
    mode_ = Mode::InPlace;
}

bool SafeWrite::OpenTemporary(mode_t mode) {
    const std::string folder = FolderOf(target_);
    struct Creating {
        Creating() {
            creatingHere = true;
            creating.fetch_add(1);
        }
        ~Creating() {
            creating.fetch_sub(1);
            creatingHere = false;
        }
    } guard;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (stopping.load()) {
            errno = EINTR;
            return false;
        }
        temporary_ = TemporaryName(folder);
        // Named for the signal handler before it exists, so that no moment
        // leaves a file the handler would not remove. Read back when it is
        // copied into a file with other hard links.
        slot_ = Register(temporary_);
        fd_ = ::open(temporary_.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd_ >= 0)
            return true;
        const int error = errno;
        Unregister(slot_);
        slot_ = nullptr;
        temporary_.clear();
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

bool SafeWrite::Reserve(std::uint64_t size) {
    if (writeError_ != 0)
        return false;
    if (mode_ != Mode::InPlace || size <= static_cast<std::uint64_t>(old_.st_size))
        return true;
    if (ReserveRoom(fd_, size))
        return true;
    writeError_ = errno;
    return false;
}

std::size_t SafeWrite::WriteBytes(int fd, std::string_view bytes) const {
    errno = 0;
    return options_.write ? options_.write(fd, bytes) : WriteAll(fd, bytes);
}

bool SafeWrite::Write(std::string_view bytes) {
    if (writeError_ != 0 || fd_ < 0)
        return false;
    if (WriteBytes(fd_, bytes) == bytes.size())
        return true;
    writeError_ = ErrorOr(errno, EIO);
    return false;
}

WriteResult SafeWrite::Commit(int writeError) {
    const WriteResult result =
        openFailure_ ? *openFailure_ : Finish(ErrorOr(writeError, writeError_));
    Discard();
    return result;
}

WriteResult SafeWrite::Finish(int writeError) {
    const bool synced = options_.durability == Durability::Synced;
    const auto fail = [](WriteStatus status, int error) { return WriteResult{status, error}; };
    switch (mode_) {
    case Mode::Closed:
        return fail(WriteStatus::NotCreated, EBADF);
    case Mode::IntoSpecial: {
        // Nothing to keep and nothing to flush: the bytes have gone on.
        const int closed = ::close(fd_);
        const int closeError = errno;
        fd_ = -1;
        if (writeError != 0)
            return fail(WriteStatus::WriteFailed, writeError);
        if (closed != 0 && closeError != EINTR)
            return fail(WriteStatus::WriteFailed, closeError);
        return {};
    }
    case Mode::InPlace: {
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        if (writeError != 0)
            return fail(end > 0 ? WriteStatus::WriteFailedPartly : WriteStatus::WriteFailed,
                        writeError);
        if (end < 0 || ::ftruncate(fd_, end) != 0 || (synced && ::fsync(fd_) != 0))
            return fail(WriteStatus::WriteFailedPartly, errno);
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0)
            return fail(WriteStatus::WriteFailedPartly, errno);
        return {};
    }
    case Mode::CopyInto:
        if (writeError != 0)
            return fail(WriteStatus::WriteFailed, writeError);
        return CopyTemporaryIntoTarget();
    case Mode::Replace:
        break;
    }
    if (writeError != 0)
        return fail(WriteStatus::WriteFailed, writeError);
    if (synced && ::fsync(fd_) != 0)
        return fail(WriteStatus::WriteFailed, errno);
    // The close is checked as well: some file systems report a failed write
    // only there.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return fail(WriteStatus::WriteFailed, errno);
    const bool keep = options_.existing == ExistingFile::Keep;
    const int renamed = keep ? ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(),
                                           RENAME_NOREPLACE)
                             : ::rename(temporary_.c_str(), target_.c_str());
    if (renamed != 0) {
        const int error = errno;
        if (keep && error == EEXIST)
            return fail(WriteStatus::Exists, EEXIST);
        // A file system without the flag: a hard link fails just the same on
        // an existing name.
        if (keep && (error == EINVAL || error == ENOSYS)) {
            if (::link(temporary_.c_str(), target_.c_str()) != 0)
                return fail(errno == EEXIST ? WriteStatus::Exists : WriteStatus::WriteFailed,
                            errno);
            // Both names lead to the new file; Discard takes the temporary one.
            Unregister(slot_);
            slot_ = nullptr;
            if (synced)
                SyncFolder(FolderOf(target_));
            return {};
        } else if (exists_ &&
                   (error == EPERM || error == EACCES || error == EBUSY || error == EXDEV)) {
            // A folder may let the user add files but not replace another
            // user's (a sticky folder such as /tmp), and a file mounted onto
            // its name cannot be replaced; the file itself is still writable.
            fd_ = ::open(temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ < 0)
                return fail(WriteStatus::WriteFailed, errno);
            return CopyTemporaryIntoTarget();
        } else {
            return fail(WriteStatus::WriteFailed, error);
        }
    }
    // The name now leads to the new file; there is nothing left to remove.
    Unregister(slot_);
    slot_ = nullptr;
    temporary_.clear();
    if (synced)
        SyncFolder(FolderOf(target_));
    return {};
}

// The finished temporary file copied into the target where it lies, so that
// the target's other names (and its mount) keep seeing it. Room is reserved
// first: a full disk is then found before anything is overwritten.
WriteResult SafeWrite::CopyTemporaryIntoTarget() {
    const auto fail = [](WriteStatus status, int error) { return WriteResult{status, error}; };
    struct stat temporary {};
    if (::fstat(fd_, &temporary) != 0)
        return fail(WriteStatus::WriteFailed, errno);
    const auto size = static_cast<std::uint64_t>(temporary.st_size);
    FileDescriptor target(::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (target.Get() < 0)
        return fail(WriteStatus::WriteFailed, errno);
    if (!IsRegularFile(target.Get()))
        return fail(WriteStatus::WriteFailed, EOPNOTSUPP);
    if (size > static_cast<std::uint64_t>(old_.st_size) && !ReserveRoom(target.Get(), size))
        return fail(WriteStatus::WriteFailed, errno);
    constexpr std::size_t kChunk = 1 << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    for (std::uint64_t copied = 0; copied < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - copied));
        std::size_t filled = 0;
        while (filled < want) {
            const ssize_t got = ::pread(fd_, buffer.get() + filled, want - filled,
                                        static_cast<off_t>(copied + filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return fail(copied > 0 ? WriteStatus::WriteFailedPartly : WriteStatus::WriteFailed,
                            got < 0 ? errno : EIO);
            filled += static_cast<std::size_t>(got);
        }
        if (WriteBytes(target.Get(), std::string_view(buffer.get(), want)) != want)
            return fail(WriteStatus::WriteFailedPartly, ErrorOr(errno, EIO));
        copied += want;
    }
    if (::ftruncate(target.Get(), static_cast<off_t>(size)) != 0 ||
        (options_.durability == Durability::Synced && ::fsync(target.Get()) != 0))
        return fail(WriteStatus::WriteFailedPartly, errno);
    const int fd = target.Release();
    if (::close(fd) != 0)
        return fail(WriteStatus::WriteFailedPartly, errno);
    return {};
}

void SafeWrite::Discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    Unregister(slot_);
    slot_ = nullptr;
    mode_ = Mode::Closed;
}

void RemoveTemporaryFilesOnSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void SetLastStepOnSignals(void (*step)()) {
    lastStep.store(step);
}
