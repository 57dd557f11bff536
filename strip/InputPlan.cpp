#include "strip/InputPlan.h"

#include "base/SafeWrite.h"
#include "strip/CliMessages.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string BaseName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::uint64_t> SizeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// What is left of standard input from where it stands, when it is a file.
std::optional<std::uint64_t> StandardInputSize() {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (at < 0)
        return std::nullopt;
    return info.st_size > at ? static_cast<std::uint64_t>(info.st_size - at) : 0;
}

Task FileTask(const std::string& path) {
    Task task;
    task.kind = IsZipName(path) ? Task::Kind::Archive : Task::Kind::TextFile;
    task.path = path;
    task.shown = path;
    task.size = SizeOf(path);
    return task;
}

// A folder or a file as the file system knows it, whatever path names it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
using FolderIdentity = FileIdentity;

std::optional<FolderIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return FolderIdentity{info.st_dev, info.st_ino};
}

// The regular file a path leads to, through its links, as writing to it would
// reach it; none for anything else or nothing.
std::optional<FileIdentity> RegularFileAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> RegularFileOn(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// Whether an input that is a regular file has bytes left to read: one that
// has none loses nothing and cannot grow by being written to (`f > f`, which
// the shell empties first, is left to convert nothing, as cat does).
bool HasBytesToRead(const Task& task) {
    struct stat info {};
    if (task.kind == Task::Kind::StandardInput) {
        const off_t offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        return ::fstat(STDIN_FILENO, &info) == 0 && offset >= 0 && info.st_size > offset;
    }
    return ::stat(task.path.c_str(), &info) == 0 && info.st_size > 0;
}

// Refuses an input whose result would be written onto the input itself: by
// its own name with --force, through a hard or symbolic link, or as standard
// output appended to it. Read while its result replaced it, the text would be
// lost; read while its result grew it, it would never end.
void RefuseWritingOntoItself(Task& task, bool intoFolder) {
    const std::optional<FileIdentity> input = task.kind == Task::Kind::StandardInput
                                                  ? RegularFileOn(STDIN_FILENO)
                                                  : RegularFileAt(task.path);
    if (!input || !HasBytesToRead(task))
        return;
    if (task.kind == Task::Kind::Archive && intoFolder) {
        for (PlannedMember& member : task.members)
            member.outputIsArchive = RegularFileAt(member.outputPath) == input;
        return;
    }
    if (task.outputPath.empty()) {
        if (RegularFileOn(STDOUT_FILENO) == input)
            task.refusal = SameFileFailure({});
    } else if (RegularFileAt(task.outputPath) == input) {
        task.refusal = SameFileFailure(task.outputPath);
    }
}

// The convertible files of a folder, in name order; those of its subfolders
// too when `recursive`, except those of `skipped` (the output folder, whose
// results of an earlier run are no inputs of this one). A folder that cannot
// be read is an error naming it; the others are still listed.
void ListFolder(const std::string& top, bool recursive,
                const std::optional<FolderIdentity>& skipped, std::vector<Task>& tasks,
                std::vector<InputFindings>& findings) {
    struct Found {
        std::string path;
        std::string subfolder;
    };
    std::vector<Found> found;
    std::vector<Found> folders = {{top, ""}};
    while (!folders.empty()) {
        const Found folder = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(folder.path, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            std::error_code ignored;
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            const std::string subfolder =
                folder.subfolder.empty() ? name : folder.subfolder + "/" + name;
            if (entry.is_regular_file(ignored) && (IsTextName(name) || IsZipName(name))) {
                found.push_back({entry.path().string(), folder.subfolder});
            } else if (recursive && entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
                const std::optional<FolderIdentity> identity = IdentityOf(entry.path().string());
                if (!(skipped && identity && identity->device == skipped->device &&
                      identity->inode == skipped->inode))
                    folders.push_back({entry.path().string(), subfolder});
            }
        }
        if (error)
            findings.push_back(
                {folder.path, {SystemFailure("cannot list the folder", error.value())}});
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.path < b.path; });
    for (const Found& file : found) {
        tasks.push_back(FileTask(file.path));
        tasks.back().subfolder = file.subfolder;
    }
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

Plan MakePlan(const StripOptions& options) {
    Plan plan;
    std::vector<std::string> arguments = options.inputs;
    if (arguments.empty())
        arguments.push_back("-");

    const std::optional<FolderIdentity> outputFolder =
        options.directory ? IdentityOf(*options.directory) : std::nullopt;
    bool anyFolder = false;
    for (const std::string& argument : arguments) {
        if (argument == "-") {
            Task task;
            task.kind = Task::Kind::StandardInput;
            task.shown = "-";
            task.size = StandardInputSize();
            plan.tasks.push_back(task);
        } else if (IsFolder(argument)) {
            anyFolder = true;
            ListFolder(argument, options.recursive, outputFolder, plan.tasks, plan.findings);
        } else {
            plan.tasks.push_back(FileTask(argument));
        }
    }

    plan.intoFolder = options.directory.has_value() || arguments.size() > 1 || anyFolder;
    if (options.directory && options.output && arguments.size() == 1 && !anyFolder)
        plan.usageErrors.push_back("-o and -d cannot be given together: -o names the one output, "
                                   "-d the folder of several");
    else if (plan.intoFolder && options.output)
        plan.usageErrors.push_back("-o takes one input; several inputs or a folder go into a "
                                   "folder with -d DIR");
    if (plan.intoFolder && !options.directory)
        plan.usageErrors.push_back("several inputs or a folder need -d DIR");
    if (plan.intoFolder && std::any_of(plan.tasks.begin(), plan.tasks.end(), [](const Task& t) {
            return t.kind == Task::Kind::StandardInput;
        }))
        plan.usageErrors.push_back(
            "standard input has no name to write under in a folder; use -o or standard output");
    if (!plan.usageErrors.empty())
        return plan;

    if (!plan.intoFolder && options.output && *options.output != "-") {
        if (IsFolder(*options.output)) {
            plan.usageErrors.push_back(cli::OutputIsAFolder(*options.output));
            return plan;
        }
        plan.tasks.front().outputPath = *options.output;
    }

    // Archives are opened now: their members' names decide output names.
    std::map<std::string, std::string> outputs; // output path -> what goes there
    const auto claim = [&](const std::string& output, const std::string& shown) {
        const auto [it, inserted] = outputs.emplace(output, shown);
        if (!inserted)
            plan.usageErrors.push_back(cli::BothWrittenTo(it->second, shown, output));
    };
    // With --no-clobber an output that is there already is left alone, and its
    // input is not read at all.
    const auto kept = [&](const std::string& output) {
        if (!options.noClobber || !HoldsWhatKeepLeavesAlone(output))
            return false;
        ++plan.skipped;
        return true;
    };
    std::vector<Task> tasks;
    for (Task& task : plan.tasks) {
        if (task.kind == Task::Kind::Archive) {
            std::string error;
            task.archive = ZipArchive::Open(task.path, error);
            if (!task.archive) {
                task.refusal = Failure(error);
                tasks.push_back(std::move(task));
                continue;
            }
            bool anyText = false;
            task.size = 0;
            for (const ZipMember& member : task.archive->Members()) {
                MemberName name = ExamineMemberName(member.name, member.utf8Name);
                if (!name.isText)
                    continue;
                anyText = true;
                PlannedMember planned{member, name, {}};
                if (plan.intoFolder && name.safe) {
                    const std::string folder =
                        JoinPath(JoinPath(*options.directory, task.subfolder), name.folder);
                    planned.outputPath = JoinPath(folder, OutputNameFor(planned.name.baseName));
                    claim(planned.outputPath, task.shown + "/" + name.shown);
                    if (kept(planned.outputPath))
                        continue;
                }
                *task.size += member.compressedSize;
                task.members.push_back(std::move(planned));
            }
            if (!anyText) {
                Finding warning;
                warning.detail = cli::NoTextInArchive();
                plan.findings.push_back({task.shown, {std::move(warning)}});
                continue;
            }
            if (!plan.intoFolder && !task.outputPath.empty() && kept(task.outputPath))
                continue;
        } else if (task.kind == Task::Kind::TextFile && plan.intoFolder) {
            task.outputPath = JoinPath(JoinPath(*options.directory, task.subfolder),
                                       OutputNameFor(BaseName(task.path)));
            claim(task.outputPath, task.shown);
            if (kept(task.outputPath))
                continue;
        } else if (!task.outputPath.empty() && kept(task.outputPath)) {
            continue;
        }
        RefuseWritingOntoItself(task, plan.intoFolder);
        tasks.push_back(std::move(task));
    }
    plan.tasks = std::move(tasks);

    // A result whose name another result needs as its folder (a.htm beside a
    // folder a.txt/ of texts) would be one of the two, whichever came first.
    // Each such name is told once, with the first result it holds.
    if (plan.intoFolder) {
        std::set<std::string> told;
        for (const auto& [output, shown] : outputs)
            for (std::string folder = ParentOf(output); folder.size() > options.directory->size();
                 folder = ParentOf(folder))
                if (const auto file = outputs.find(folder);
                    file != outputs.end() && told.insert(folder).second)
                    plan.usageErrors.push_back(cli::FileWhereFolderIs(file->second, folder, shown));
    }

    // The folders the results go into, each after those that hold it.
    if (plan.intoFolder) {
        std::vector<std::string> folders = {*options.directory};
        for (const auto& [output, shown] : outputs)
            for (std::string folder = ParentOf(output); folder.size() > options.directory->size();
                 folder = ParentOf(folder))
                folders.push_back(folder);
        std::sort(folders.begin(), folders.end());
        folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
        plan.folders = std::move(folders);
    }
    return plan;
}
