#include "strip/StripRun.h"

#include "base/RegularFile.h"
#include "strip/AtomicFile.h"
#include "strip/CliMessages.h"
#include "strip/InputPlan.h"
#include "strip/PiecewiseConversion.h"
#include "strip/Progress.h"
#include "strip/SourceFile.h"
#include "strip/TextOutput.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A file this large is read piece by piece when the conversion allows it;
// a smaller one is read whole, which costs less for it.
constexpr std::uint64_t kPiecewiseFrom = 4 << 20;

// What became of one task, kept until the tasks before it have been reported,
// so that messages come out in the order of the inputs whatever the order in
// which the tasks finish.
struct TaskReport {
    std::string messages;
    std::uint64_t texts = 0;
    std::uint64_t bytes = 0;
    std::uint64_t warnings = 0;
    std::uint64_t failures = 0;
};

std::string Line(const std::string& shown, const std::optional<TextPosition>& position,
                 const char* kind, const std::string& message) {
    std::string line = shown;
    if (position) {
        line += ':';
        line += std::to_string(position->line);
        line += ':';
        line += std::to_string(position->column);
    }
    line += ": ";
    line += kind;
    line += ": ";
    line += message;
    line += '\n';
    return line;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class TaskRunner {
  public:
    // `pieceWorkers`: threads that may convert the pieces of one large text.
    TaskRunner(const StripOptions& options, bool intoFolder, unsigned pieceWorkers)
        : options_(options), intoFolder_(intoFolder), pieceWorkers_(pieceWorkers) {}

    TaskReport Run(const Task& task) const {
        TaskReport report;
        // Memory running out fails this input alone: what it was writing is
        // thrown away as for any failure, and the other inputs go on.
        try {
            switch (task.kind) {
            case Task::Kind::StandardInput:
                RunStandardInput(task, report);
                break;
            case Task::Kind::TextFile:
                RunTextFile(task, report);
                break;
            case Task::Kind::Archive:
                RunArchive(task, report);
                break;
            }
        } catch (const std::bad_alloc&) {
            Fail(report, task.shown, "out of memory");
        } catch (const std::exception& error) {
            // Short of memory, the codec's tables may fail to be made too.
            Fail(report, task.shown, error.what());
        }
        return report;
    }

  private:
    void Fail(TaskReport& report, const std::string& shown, const std::string& message) const {
        ++report.failures;
        report.messages += Line(shown, std::nullopt, "error", message);
    }

    // Reports on a text converted into an output; false when it could not be
    // converted, in which case nothing went to the output.
    bool Report(const std::string& shown, const TextOutcome& outcome, TaskReport& report) const {
        report.warnings += outcome.warnings.size();
        if (!options_.quiet)
            for (const Diagnostic& warning : outcome.warnings)
                report.messages += Line(shown, warning.position, "warning", warning.message);
        if (outcome.error) {
            ++report.failures;
            report.messages +=
                Line(shown, outcome.error->position, "error", outcome.error->message);
            return false;
        }
        return true;
    }

    bool Convert(const std::string& shown, std::string_view bytes, std::string_view fileName,
                 TextOutput& output, TaskReport& report) const {
        ++report.texts;
        report.bytes += bytes.size();
        return Report(shown, ConvertText(bytes, fileName, options_.text, output), report);
    }

    // A file that is there already and may not be replaced is reported
    // before any work is spent on the text that would replace it.
    bool MayWrite(const std::string& path, TaskReport& report) const {
        if (options_.force || !Exists(path))
            return true;
        Fail(report, path, "exists already (--force replaces it)");
        return false;
    }

    ExistingFile Existing() const {
        return options_.force ? ExistingFile::Replace : ExistingFile::Keep;
    }
    Durability Durable() const { return options_.sync ? Durability::Synced : Durability::Cached; }

    std::optional<WriteFailure> Commit(AtomicFile& file, const DescriptorOutput& output) const {
        return file.Commit(output.Error());
    }

    // Runs `convert` into the file `path`, or onto standard output when
    // `path` is empty; `convert` reports on the text and says whether it was
    // converted.
    // The output a text is handed to: `output` itself, or with --lf through
    // `lineFeeds`, made on it.
    TextOutput& Ending(DescriptorOutput& output, std::optional<LineFeedOutput>& lineFeeds) const {
        if (!options_.lineFeeds)
            return output;
        return lineFeeds.emplace(output);
    }

    template <typename Converter>
    void ConvertTo(const std::string& path, TaskReport& report, Converter convert) const {
        std::optional<LineFeedOutput> lineFeeds;
        if (path.empty()) {
            DescriptorOutput output(STDOUT_FILENO);
            if (convert(Ending(output, lineFeeds)) && output.Failed())
                Fail(report, "standard output", cli::SystemError("cannot write", output.Error()));
            return;
        }
        AtomicFile file(path, Existing(), Durable());
        if (file.CreationFailure()) {
            ++report.texts;
            Fail(report, path, file.CreationFailure()->reason);
            return;
        }
        DescriptorOutput output(file.Descriptor(), file.Restartable());
        if (!convert(Ending(output, lineFeeds)))
            return;
        if (const auto failure = Commit(file, output))
            Fail(report, path, failure->reason);
    }

    void ConvertTo(const std::string& path, const std::string& shown, std::string_view bytes,
                   std::string_view fileName, TaskReport& report) const {
        ConvertTo(path, report, [&](TextOutput& output) {
            return Convert(shown, bytes, fileName, output, report);
        });
    }

    void RunStandardInput(const Task& task, TaskReport& report) const {
        if (!task.outputPath.empty() && !MayWrite(task.outputPath, report))
            return;
        const StandardInput input = ReadStandardInput();
        if (!input.error.empty()) {
            Fail(report, task.shown, input.error);
            return;
        }
        ConvertTo(task.outputPath, task.shown, input.bytes, {}, report);
    }

    void RunTextFile(const Task& task, TaskReport& report) const {
        if (!task.outputPath.empty() && !MayWrite(task.outputPath, report))
            return;
        if (task.size >= kPiecewiseFrom && CanConvertPiecewise(options_.text) &&
            &StepsFor(options_.text, task.path) == &options_.text.steps) {
            const OpenedFile opened = OpenRegularFile(task.path);
            if (opened.status == ReadStatus::Ok) {
                ConvertTo(task.outputPath, report, [&](TextOutput& output) {
                    const std::optional<TextOutcome> outcome = ConvertPiecewise(
                        opened.file.Get(), task.path, options_.text, output, pieceWorkers_);
                    if (!outcome) {
                        return ConvertWholeFile(task, output, report);
                    }
                    ++report.texts;
                    report.bytes += opened.size;
                    return Report(task.shown, *outcome, report);
                });
                return;
            }
        }
        const SourceFile file(task.path);
        if (!file.Ok()) {
            ++report.texts;
            Fail(report, task.shown, file.Error());
            return;
        }
        ConvertTo(task.outputPath, task.shown, file.Bytes(), task.path, report);
    }

    // The text read or mapped whole, when it cannot go piecewise.
    bool ConvertWholeFile(const Task& task, TextOutput& output, TaskReport& report) const {
        const SourceFile file(task.path);
        if (!file.Ok()) {
            ++report.texts;
            Fail(report, task.shown, file.Error());
            return false;
        }
        return Convert(task.shown, file.Bytes(), task.path, output, report);
    }

    void RunArchive(const Task& task, TaskReport& report) const {
        if (!task.error.empty()) {
            Fail(report, task.shown, task.error);
            return;
        }
        // Outside a folder run the members go one after another to one place.
        std::optional<AtomicFile> joinedFile;
        std::optional<DescriptorOutput> joined;
        if (!intoFolder_) {
            if (!task.outputPath.empty()) {
                if (!MayWrite(task.outputPath, report))
                    return;
                joinedFile.emplace(task.outputPath, Existing(), Durable());
                if (joinedFile->CreationFailure()) {
                    Fail(report, task.outputPath, joinedFile->CreationFailure()->reason);
                    return;
                }
            }
            joined.emplace(joinedFile ? joinedFile->Descriptor() : STDOUT_FILENO);
        }
        std::optional<LineFeedOutput> joinedLineFeeds;
        TextOutput* const joinedOutput = joined ? &Ending(*joined, joinedLineFeeds) : nullptr;
        const std::uint64_t failuresBefore = report.failures;
        for (const PlannedMember& planned : task.members) {
            const std::string shown = task.shown + "/" + planned.name.shown;
            if (!planned.name.safe) {
                ++report.texts;
                Fail(report, shown,
                     "refused: an absolute name or one with a \"..\" part would leave the output "
                     "folder");
                continue;
            }
            if (intoFolder_ && !MayWrite(planned.outputPath, report))
                continue;
            const MemberBytes member = task.archive->Read(planned.member);
            if (!member.error.empty()) {
                ++report.texts;
                Fail(report, shown, member.error);
                continue;
            }
            if (intoFolder_)
                ConvertTo(planned.outputPath, shown, member.bytes, planned.name.shown, report);
            else
                Convert(shown, member.bytes, planned.name.shown, *joinedOutput, report);
        }
        if (intoFolder_)
            return;
        if (joinedFile) {
            // The file holds every text of the archive or is not written:
            // a member that failed leaves no output file behind.
            if (report.failures > failuresBefore)
                return;
            if (const auto failure = Commit(*joinedFile, *joined))
                Fail(report, task.outputPath, failure->reason);
        } else if (joined->Failed()) {
            Fail(report, "standard output", cli::SystemError("cannot write", joined->Error()));
        }
    }

    const StripOptions& options_;
    bool intoFolder_;
    unsigned pieceWorkers_;
};

struct Totals {
    std::uint64_t texts = 0;
    std::uint64_t bytes = 0;
    std::uint64_t warnings = 0;
    std::uint64_t failures = 0;

    void Add(const TaskReport& report) {
        texts += report.texts;
        bytes += report.bytes;
        warnings += report.warnings;
        failures += report.failures;
    }
};

// Runs the tasks on `workers` threads; the calling thread prints each
// task's messages in input order once it and those before it are done, and
// keeps the progress bar up to date. The calling thread is woken when a task
// has something to say or the last one is done, and otherwise looks ten times
// a second: waking it for every small text would cost a switch between cores
// a text, more than converting a small text on one core costs.
Totals RunTasks(const std::vector<Task>& tasks, const TaskRunner& runner, unsigned workers,
                ProgressLine& progress) {
    Totals totals;
    const auto print = [&](const TaskReport& report) {
        if (!report.messages.empty()) {
            progress.Clear();
            std::fwrite(report.messages.data(), 1, report.messages.size(), stderr);
            std::fflush(stderr);
        }
        totals.Add(report);
    };
    if (tasks.size() == 1) {
        print(runner.Run(tasks.front()));
        return totals;
    }

    std::vector<std::optional<TaskReport>> reports(tasks.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    std::uint64_t filesDone = 0;
    std::uint64_t bytesDone = 0;
    bool messagesWaiting = false;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back([&] {
            for (std::size_t index = next++; index < tasks.size(); index = next++) {
                TaskReport report = runner.Run(tasks[index]);
                const bool hasMessages = !report.messages.empty();
                const std::lock_guard lock(mutex);
                reports[index] = std::move(report);
                ++filesDone;
                bytesDone += tasks[index].size;
                messagesWaiting = messagesWaiting || hasMessages;
                if (hasMessages || filesDone == tasks.size())
                    finished.notify_one();
            }
        });
    }
    std::size_t printed = 0;
    while (printed < tasks.size()) {
        std::unique_lock lock(mutex);
        finished.wait_for(lock, std::chrono::milliseconds(100),
                          [&] { return messagesWaiting || filesDone == tasks.size(); });
        messagesWaiting = false;
        std::vector<TaskReport> ready;
        while (printed < tasks.size() && reports[printed]) {
            ready.push_back(std::move(*reports[printed]));
            reports[printed].reset();
            ++printed;
        }
        const std::uint64_t files = filesDone;
        const std::uint64_t bytes = bytesDone;
        lock.unlock();
        for (const TaskReport& report : ready)
            print(report);
        if (printed < tasks.size())
            progress.Update(files, bytes);
    }
    for (std::thread& thread : threads)
        thread.join();
    progress.Clear();
    return totals;
}

} // namespace

int RunStrip(const StripOptions& options) {
    const Plan plan = MakePlan(options);
    if (!plan.usageErrors.empty()) {
        for (const std::string& error : plan.usageErrors)
            std::fprintf(stderr, "wendrix-strip: %s\n", error.c_str());
        return 2;
    }
    for (const std::string& error : plan.errors)
        std::fprintf(stderr, "%s\n", error.c_str());
    if (!options.quiet)
        for (const std::string& warning : plan.warnings)
            std::fprintf(stderr, "%s\n", warning.c_str());

    for (const std::string& folder : plan.folders) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "%s: error: cannot make the folder: %s\n", folder.c_str(),
                         error.message().c_str());
            return 1;
        }
    }

    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    std::uint64_t totalBytes = 0;
    for (const Task& task : plan.tasks)
        totalBytes += task.size;
    ProgressLine progress(plan.tasks.size(), totalBytes, terminal);
    // One text alone has its pieces converted on the threads that several
    // texts would each have had one of.
    const TaskRunner runner(options, plan.intoFolder,
                            plan.tasks.size() == 1 ? std::max(options.jobs, 1u) : 1);
    const unsigned workers =
        static_cast<unsigned>(std::min<std::size_t>(options.jobs, plan.tasks.size()));
    Totals totals = RunTasks(plan.tasks, runner, std::max(workers, 1u), progress);
    totals.failures += plan.errors.size();
    totals.warnings += plan.warnings.size();

    if (options.verbose || (terminal && plan.intoFolder)) {
        const std::string summary = cli::Summary(totals.texts, totals.bytes, totals.warnings,
                                                 totals.failures, plan.skipped, progress.Seconds());
        std::fprintf(stderr, "wendrix-strip: %s\n", summary.c_str());
    }
    const bool failed = totals.failures > 0 || (options.strict && totals.warnings > 0);
    return failed ? 1 : 0;
}
