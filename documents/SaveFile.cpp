#include "documents/SaveFile.h"

#include "base/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that saving to `path` writes: the end of its chain of symbolic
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

bool MayWrite(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// A new, empty file in `folder` that nobody else can have opened, or -1.
int CreateFileBeside(const std::string& folder, mode_t mode, std::string& name) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/.wendrix-save-";
        for (int i = 0; i < 8; ++i)
            name += letters[pick(random)];
        const int fd = ::open(
            name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Flushes the folder's entries, so that the rename itself survives a crash.
// The bytes are on the disk already; a folder that cannot be flushed changes
// nothing the user could act on.
void SyncFolder(const std::string& folder) {
    const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

// The new file takes the old one's owner and group where the user may give
// them (root may; a user may give a file to a group the user is in), then its
// permissions, which a change of owner could have cleared.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

SaveStatus WriteInPlace(const std::string& path, std::string_view bytes) {
    // O_NONBLOCK: were the name swapped for a pipe, opening it would wait for
    // a reader.
    const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return SaveStatus::NotCreated;
    // Reserving the blocks without changing the file finds a full disk or a
    // quota before the old bytes are overwritten. A file system that cannot
    // reserve is written all the same.
    if (!bytes.empty() && static_cast<std::uint64_t>(info.st_size) < bytes.size() &&
        ::fallocate(file.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return SaveStatus::WriteFailed;
    const std::size_t written = WriteAll(file.Get(), bytes);
    if (written < bytes.size())
        return written == 0 ? SaveStatus::WriteFailed : SaveStatus::WriteFailedPartly;
    if (::ftruncate(file.Get(), static_cast<off_t>(bytes.size())) != 0 || ::fsync(file.Get()) != 0)
        return SaveStatus::WriteFailedPartly;
    return SaveStatus::Saved;
}

} // namespace

std::size_t WriteAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t chunk = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (chunk < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (chunk == 0)
            break;
        written += static_cast<std::size_t>(chunk);
    }
    return written;
}

SaveStatus SaveFile(const std::string& path, std::string_view bytes) {
    return SaveFile(path, [bytes](const ByteWriter& write) { write(bytes); });
}

SaveStatus SaveFile(const std::string& path, const ByteSource& source) {
    // The bytes put together, for the rare file that is rewritten in place.
    const auto inPlace = [&source](const std::string& target) {
        std::string bytes;
        source([&bytes](std::string_view piece) {
            bytes += piece;
            return true;
        });
        return WriteInPlace(target, bytes);
    };
    const std::string target = FollowLinks(path);
    if (target.empty())
        return SaveStatus::NotCreated;
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return SaveStatus::NotCreated;
    if (exists && (!S_ISREG(old.st_mode) || !MayWrite(target)))
        return SaveStatus::NotCreated;
    if (exists && old.st_nlink > 1)
        return inPlace(target);

    const std::string folder = FolderOf(target);
    std::string temporary;
    // A new file gets the permissions the user's umask leaves of rw-rw-rw-,
    // as any file the user creates; a replacement starts private and takes the
    // old file's permissions before a byte is written.
    const int fd = CreateFileBeside(folder, exists ? 0600 : 0666, temporary);
    if (fd < 0)
        return exists ? inPlace(target) : SaveStatus::NotCreated;

    bool ok = !exists || TakeOwnerAndMode(fd, old);
    try {
        source([&ok, fd](std::string_view piece) {
            ok = ok && WriteAll(fd, piece) == piece.size();
            return ok;
        });
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    ok = ok && ::fsync(fd) == 0;
    // The close is checked as well: some file systems report a failed write
    // only there.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(temporary.c_str());
        return SaveStatus::WriteFailed;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        // A folder may let the user add files but not replace another user's
        // (a sticky folder such as /tmp); the file itself is still writable.
        if (exists && (renameError == EPERM || renameError == EACCES))
            return inPlace(target);
        return SaveStatus::WriteFailed;
    }
    SyncFolder(folder);
    return SaveStatus::Saved;
}
