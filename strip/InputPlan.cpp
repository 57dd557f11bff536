#include "strip/InputPlan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/stat.h>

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

std::uint64_t SizeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

Task FileTask(const std::string& path) {
    Task task;
    task.kind = IsZipName(path) ? Task::Kind::Archive : Task::Kind::TextFile;
    task.path = path;
    task.shown = path;
    task.size = SizeOf(path);
    return task;
}

// A folder as the file system knows it, whatever path names it.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<FolderIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return FolderIdentity{info.st_dev, info.st_ino};
}

// The convertible files of a folder, in name order; those of its subfolders
// too when `recursive`, except those of `skipped` (the output folder, whose
// results of an earlier run are no inputs of this one).
void ListFolder(const std::string& folder, bool recursive,
                const std::optional<FolderIdentity>& skipped, std::vector<Task>& tasks,
                std::vector<std::string>& errors) {
    std::vector<std::string> found;
    std::error_code error;
    const auto take = [&](const fs::directory_entry& entry) {
        std::error_code ignored;
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ignored) && (IsTextName(name) || IsZipName(name)))
            found.push_back(entry.path().string());
    };
    const auto isSkipped = [&](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (!skipped || !entry.is_directory(ignored))
            return false;
        const std::optional<FolderIdentity> identity = IdentityOf(entry.path().string());
        return identity && identity->device == skipped->device && identity->inode == skipped->inode;
    };
    if (recursive) {
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (isSkipped(*it))
                it.disable_recursion_pending();
            else
                take(*it);
        }
    } else {
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error))
            take(*it);
    }
    if (error)
        errors.push_back(folder + ": error: cannot list the folder: " + error.message());
    std::sort(found.begin(), found.end());
    for (const std::string& path : found)
        tasks.push_back(FileTask(path));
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
            plan.tasks.push_back(task);
        } else if (IsFolder(argument)) {
            anyFolder = true;
            ListFolder(argument, options.recursive, outputFolder, plan.tasks, plan.errors);
        } else {
            plan.tasks.push_back(FileTask(argument));
        }
    }

    plan.intoFolder = options.directory.has_value() || arguments.size() > 1 || anyFolder;
    if (plan.intoFolder && options.output)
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

    if (!plan.intoFolder) {
        if (options.output)
            plan.tasks.front().outputPath = *options.output;
    }

    // Archives are opened now: their members' names decide output names.
    std::map<std::string, std::string> outputs; // output path -> what goes there
    const auto claim = [&](const std::string& output, const std::string& shown) {
        const auto [it, inserted] = outputs.emplace(output, shown);
        if (!inserted)
            plan.usageErrors.push_back(it->second + " and " + shown + " would both be written to " +
                                       output);
    };
    for (Task& task : plan.tasks) {
        if (task.kind == Task::Kind::Archive) {
            std::string error;
            task.archive = ZipArchive::Open(task.path, error);
            if (!task.archive) {
                task.error = error;
                continue;
            }
            for (const ZipMember& member : task.archive->Members()) {
                MemberName name = ExamineMemberName(member.name);
                if (!name.isText)
                    continue;
                PlannedMember planned{member, name, {}};
                if (plan.intoFolder && name.safe) {
                    planned.outputPath =
                        JoinPath(*options.directory, OutputNameFor(planned.name.baseName));
                    claim(planned.outputPath, task.shown + "/" + name.shown);
                }
                task.members.push_back(std::move(planned));
            }
        } else if (task.kind == Task::Kind::TextFile && plan.intoFolder) {
            task.outputPath = JoinPath(*options.directory, OutputNameFor(BaseName(task.path)));
            claim(task.outputPath, task.shown);
        }
    }
    return plan;
}
