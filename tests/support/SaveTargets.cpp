#include "tests/support/SaveTargets.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Attributes {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    ino_t inode = 0;
};

Attributes AttributesOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_mode, info.st_uid, info.st_gid, info.st_ino};
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string ReadPath(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::string bytes;
    if (fd < 0)
        return bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return bytes;
}

MadeTarget MakeFile(const std::string& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::write(fd, kOldTargetText.data(), kOldTargetText.size()),
              static_cast<ssize_t>(kOldTargetText.size()));
    ::fchmod(fd, mode);
    ::close(fd);
    return {path, nullptr};
}

// A named pipe with its reading end open, so that a writer finds a reader;
// the reader takes the bytes once the write is over (they fit the pipe).
MadeTarget MakePipe(const std::string& path, bool withReader) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    MadeTarget made{path, nullptr};
    if (withReader) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        made.pipeReader = std::shared_ptr<int>(new int(fd), [](const int* reader) {
            ::close(*reader);
            delete reader;
        });
    }
    return made;
}

std::optional<std::string> NeedsRoot(Writer) {
    if (::geteuid() != 0)
        return "needs root";
    return std::nullopt;
}

std::optional<std::string> NeedsAUser(Writer) {
    if (::geteuid() == 0)
        return "root may write any file";
    return std::nullopt;
}

// The longest name a folder in the temporary folder takes.
std::string LongestName(const std::string& folder, const std::string& ending) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t length = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    return std::string(length - ending.size(), 'n') + ending;
}

void ExpectMode(const std::string& target, mode_t mode) {
    EXPECT_EQ(AttributesOf(target).mode & 07777, mode);
}

const std::vector<SaveTargetCase> kCases = {
    {"Folder",
     [](const std::string& folder) {
         const std::string path = folder + "/folder.txt";
         ::mkdir(path.c_str(), 0700);
         return MadeTarget{path, nullptr};
     },
     SaveTargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISDIR(AttributesOf(target).mode));
     }},
    // A pipe is written into, never replaced by a file.
    {"NamedPipe", [](const std::string& folder) { return MakePipe(folder + "/pipe.txt", true); },
     SaveTargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISFIFO(AttributesOf(target).mode));
     }},
    // The window does not wait for a reader; the command line does, as a
    // shell's redirection does.
    {"NamedPipeWithoutAReader",
     [](const std::string& folder) { return MakePipe(folder + "/pipe.txt", false); },
     SaveTargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISFIFO(AttributesOf(target).mode));
     },
     [](Writer writer) {
         return writer == Writer::Strip
                    ? std::optional<std::string>("wendrix-strip waits for the pipe's reader")
                    : std::nullopt;
     }},
    // A device is written into, never replaced. Root gets a device node of
    // its own, so that a write that wrongly replaced it could not replace the
    // system's /dev/null; a user, who cannot make one, links to /dev/null,
    // which only root could replace.
    {"CharacterDevice",
     [](const std::string& folder) {
         const std::string path = folder + "/null.txt";
         if (::geteuid() == 0)
             EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         else
             EXPECT_EQ(::symlink("/dev/null", path.c_str()), 0);
         return MadeTarget{path, nullptr};
     },
     SaveTargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISCHR(AttributesOf(target).mode));
     },
     [](Writer) { return std::nullopt; }, false},
    // A link the system itself resolves, as /dev/stdout leads through
    // /proc/self/fd/1 to whatever standard output is: to a pipe that no path
    // names, it is followed by the system, not by its text ("pipe:[1234]").
    {"LinkToAPipeWithoutAName",
     [](const std::string& folder) {
         int ends[2];
         EXPECT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
         const std::string path = folder + "/out.txt";
         const std::string end =
             "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(ends[1]);
         EXPECT_EQ(::symlink(end.c_str(), path.c_str()), 0);
         MadeTarget made{path, nullptr};
         const int writer = ends[1];
         made.pipeReader = std::shared_ptr<int>(new int(ends[0]), [writer](const int* reader) {
             ::close(*reader);
             ::close(writer);
             delete reader;
         });
         return made;
     },
     SaveTargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(IsLink(target));
         EXPECT_TRUE(S_ISFIFO(AttributesOf(target).mode));
     }},
    {"Socket",
     [](const std::string& folder) {
         const std::string path = folder + "/socket.txt";
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
         return MadeTarget{path, nullptr};
     },
     SaveTargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) {
         EXPECT_TRUE(S_ISSOCK(AttributesOf(target).mode));
     },
     [](Writer) {
         // A socket's path must fit sockaddr_un.
         return std::filesystem::temp_directory_path().string().size() > 60
                    ? std::optional<std::string>("temporary folder path too long for a socket")
                    : std::nullopt;
     }},
    {"FileTheUserMayNotWrite",
     [](const std::string& folder) { return MakeFile(folder + "/read-only.txt", 0444); },
     SaveTargetCase::Outcome::Refused,
     [](const std::string&, const std::string& target) { ExpectMode(target, 0444); }, NeedsAUser},
    {"ReadOnlyFileKeepsItsMode",
     [](const std::string& folder) { return MakeFile(folder + "/read-only.txt", 0444); },
     SaveTargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) { ExpectMode(target, 0444); }, NeedsRoot},
    {"ModeKept", [](const std::string& folder) { return MakeFile(folder + "/shared.txt", 0664); },
     SaveTargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) { ExpectMode(target, 0664); }},
    {"PrivateFileStaysPrivate",
     [](const std::string& folder) { return MakeFile(folder + "/private.txt", 0600); },
     SaveTargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) { ExpectMode(target, 0600); }},
    {"OwnerAndGroupKept",
     [](const std::string& folder) {
         const MadeTarget made = MakeFile(folder + "/theirs.txt", 0640);
         EXPECT_EQ(::chown(made.path.c_str(), 4321, 4322), 0);
         // chown clears nothing here, but be sure of the mode the case expects.
         ::chmod(made.path.c_str(), 0640);
         return made;
     },
     SaveTargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) {
         const Attributes after = AttributesOf(target);
         EXPECT_EQ(after.owner, 4321u);
         EXPECT_EQ(after.group, 4322u);
         EXPECT_EQ(after.mode & 07777, 0640u);
     },
     NeedsRoot},
    {"HardLinkSharesTheNewText",
     [](const std::string& folder) {
         const MadeTarget made = MakeFile(folder + "/linked.txt", 0644);
         EXPECT_EQ(::link(made.path.c_str(), (folder + "/other name.txt").c_str()), 0);
         return made;
     },
     SaveTargetCase::Outcome::Saved,
     [](const std::string& folder, const std::string& target) {
         EXPECT_EQ(AttributesOf(folder + "/other name.txt").inode, AttributesOf(target).inode);
         EXPECT_EQ(ReadPath(folder + "/other name.txt"), ReadPath(target));
     }},
    {"SymbolicLinkStaysALink",
     [](const std::string& folder) {
         MakeFile(folder + "/real.txt", 0640);
         const std::string path = folder + "/link.txt";
         EXPECT_EQ(::symlink("real.txt", path.c_str()), 0);
         return MadeTarget{path, nullptr};
     },
     SaveTargetCase::Outcome::Saved,
     [](const std::string& folder, const std::string& target) {
         EXPECT_TRUE(IsLink(target));
         EXPECT_EQ(ReadPath(folder + "/real.txt"), ReadPath(target));
         ExpectMode(folder + "/real.txt", 0640);
     }},
    // A name as long as the folder takes leaves no room for a temporary name
    // made longer from it.
    {"LongestNewName",
     [](const std::string& folder) {
         return MadeTarget{folder + "/" + LongestName(folder, ".txt"), nullptr};
     },
     SaveTargetCase::Outcome::Saved, [](const std::string&, const std::string&) {}},
    {"LongestNameReplaced",
     [](const std::string& folder) {
         return MakeFile(folder + "/" + LongestName(folder, ".txt"), 0644);
     },
     SaveTargetCase::Outcome::Saved,
     [](const std::string&, const std::string& target) { ExpectMode(target, 0644); }},
    {"WritableFileInAFolderTheUserMayNotWrite",
     [](const std::string& folder) {
         const std::string locked = folder + "/locked";
         ::mkdir(locked.c_str(), 0700);
         const MadeTarget made = MakeFile(locked + "/kept.txt", 0644);
         ::chmod(locked.c_str(), 0500);
         return made;
     },
     SaveTargetCase::Outcome::Saved,
     [](const std::string& folder, const std::string&) {
         ::chmod((folder + "/locked").c_str(), 0700);
         EXPECT_EQ(FolderEntries(folder + "/locked"), std::vector<std::string>{"kept.txt"});
     },
     NeedsAUser},
    {"ReadOnlyFileInAFolderTheUserMayNotWrite",
     [](const std::string& folder) {
         const std::string locked = folder + "/locked";
         ::mkdir(locked.c_str(), 0700);
         const MadeTarget made = MakeFile(locked + "/kept.txt", 0444);
         ::chmod(locked.c_str(), 0500);
         return made;
     },
     SaveTargetCase::Outcome::Refused,
     [](const std::string& folder, const std::string&) {
         ::chmod((folder + "/locked").c_str(), 0700);
     },
     NeedsAUser},
};

} // namespace

void PrintTo(const SaveTargetCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<SaveTargetCase>& SaveTargetCases() {
    return kCases;
}

std::string ReadTarget(const MadeTarget& target) {
    if (!target.pipeReader)
        return ReadPath(target.path);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(*target.pipeReader, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> EntriesAfterWriting(const SaveTargetCase& c, const std::string& folder,
                                             const std::string& target) {
    std::vector<std::string> names = FolderEntries(folder);
    struct stat info {};
    if (c.outcome == SaveTargetCase::Outcome::Saved && ::lstat(target.c_str(), &info) != 0) {
        names.push_back(target.substr(folder.size() + 1));
        std::sort(names.begin(), names.end());
    }
    return names;
}

std::string SaveTargetCaseName(const testing::TestParamInfo<SaveTargetCase>& info) {
    return info.param.name;
}
