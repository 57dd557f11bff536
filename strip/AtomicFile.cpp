#include "strip/AtomicFile.h"

#include "strip/CliMessages.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The temporary files being written, for the signal handler to remove. A
// handler may only use plain memory and async-signal-safe calls, so the names
// live in fixed slots; a slot's name is complete before its flag is set.
struct TemporarySlot {
    std::atomic<bool> taken{false};
    std::atomic<bool> named{false};
    char path[4096];
};
constexpr std::size_t kSlots = 256;
std::array<TemporarySlot, kSlots> temporaries;

TemporarySlot* Register(const std::string& path) {
    if (path.size() >= sizeof(TemporarySlot::path))
        return nullptr;
    for (TemporarySlot& slot : temporaries) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.named.store(true);
            return &slot;
        }
    }
    return nullptr;
}

void Unregister(TemporarySlot* slot) {
    if (slot == nullptr)
        return;
    slot->named.store(false);
    slot->taken.store(false);
}

extern "C" void RemoveTemporariesAndStop(int signal) {
    for (TemporarySlot& slot : temporaries)
        if (slot.named.load())
            ::unlink(slot.path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name beside `path` that no other writer uses: the process id and a
// counter, tried again with the next count if something stands there.
int CreateTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", static_cast<long>(::getpid()),
                      counter.fetch_add(1));
        temporary = folder + "/." + NameOf(path) + suffix;
        // 0666 leaves the rest to the umask, as for any file a program creates.
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Puts the temporary file under the final name without replacing a file
// that is there, where the file system allows it.
bool RenameKeeping(const std::string& temporary, const std::string& path) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link fails just the same on an
    // existing name.
    if (::link(temporary.c_str(), path.c_str()) != 0)
        return false;
    ::unlink(temporary.c_str());
    return true;
}

} // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    fd_ = CreateTemporary(path_, temporary_);
    if (fd_ < 0) {
        creationFailure_ = WriteFailure{cli::SystemError("cannot create", errno)};
        return;
    }
    slot_ = Register(temporary_);
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    Unregister(static_cast<TemporarySlot*>(slot_));
    slot_ = nullptr;
}

std::optional<WriteFailure> AtomicFile::Commit(int writeError, ExistingFile existing,
                                               Durability durability) {
    if (creationFailure_)
        return creationFailure_;
    const auto fail = [&](std::string reason) {
        Discard();
        return WriteFailure{std::move(reason)};
    };
    if (writeError != 0)
        return fail(cli::SystemError("cannot write", writeError));
    if (durability == Durability::Synced && ::fsync(fd_) != 0)
        return fail(cli::SystemError("cannot write", errno));
    // A network file system may report a failed write only when the file is
    // closed.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return fail(cli::SystemError("cannot write", errno));
    const bool renamed = existing == ExistingFile::Replace
                             ? ::rename(temporary_.c_str(), path_.c_str()) == 0
                             : RenameKeeping(temporary_, path_);
    if (!renamed) {
        if (errno == EEXIST)
            return fail("exists already (--force replaces it)");
        return fail(cli::SystemError("cannot create", errno));
    }
    temporary_.clear();
    Unregister(static_cast<TemporarySlot*>(slot_));
    slot_ = nullptr;
    return std::nullopt;
}

void RemoveTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndStop;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
