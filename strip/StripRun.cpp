#include "strip/StripRun.h"

#include "base/SafeWrite.h"
#include "strip/AtomicFile.h"
#include "strip/CliMessages.h"
#include "strip/ConvertFile.h"
#include "strip/InputPlan.h"
#include "strip/OrderedWorkers.h"
#include "strip/Progress.h"
#include "strip/Reporter.h"
#include "strip/Sink.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kStandardOutput = "standard output";

// What became of one input, kept until the inputs before it have been
// reported, so that messages come out in the order of the inputs whatever
// the order in which they finish.
struct InputResult {
    std::vector<InputFindings> found;
    std::uint64_t texts = 0;
    std::uint64_t bytes = 0;

    void Add(const std::string& name, Finding finding) {
        if (found.empty() || found.back().name != name)
            found.push_back({name, {}});
        found.back().findings.push_back(std::move(finding));
    }
    void Add(const std::string& name, std::vector<Finding>&& findings) {
        for (Finding& finding : findings)
            Add(name, std::move(finding));
    }
    bool HasFindings() const { return !found.empty(); }
};

// Converts the inputs of a plan, each through ConvertFile into its output.
class InputConverter {
  public:
    InputConverter(const StripOptions& options, bool intoFolder)
        : options_(options), intoFolder_(intoFolder) {}

    // `reading.bytesRead` counts this input's bytes as they are read (an
    // archive's by its members' compressed sizes).
    InputResult Run(const Task& task, const ReadingSettings& reading) const {
        InputResult result;
        // Memory running out fails this input alone: what it was writing is
        // thrown away as for any failure, and the other inputs go on.
        try {
            switch (task.kind) {
            case Task::Kind::StandardInput:
                RunText(task, {Input::Kind::StandardInput, {}, {}, {}}, reading, result);
                break;
            case Task::Kind::TextFile:
                RunText(task, {Input::Kind::Path, task.path, {}, task.path}, reading, result);
                break;
            case Task::Kind::Archive:
                RunArchive(task, reading, result);
                break;
            }
        } catch (const std::bad_alloc&) {
            Finding finding;
            finding.kind = FindingKind::OutOfMemory;
            finding.error = true;
            result.Add(task.shown, std::move(finding));
        } catch (const std::exception& error) {
            // Short of memory, the codec's tables may fail to be made too.
            result.Add(task.shown, Failure(error.what()));
        }
        return result;
    }

  private:
    // A file that is there already and may not be replaced is reported
    // before any work is spent on the text that would replace it.
    bool MayWrite(const std::string& path, InputResult& result) const {
        if (options_.force || !HoldsWhatKeepLeavesAlone(path))
            return true;
        result.Add(path, Failure("exists already (--force replaces it)"));
        return false;
    }

    // Converts `input` (named `name` in messages) into `sink`; whether it was
    // converted.
    bool Convert(const std::string& name, const Input& input, Sink& sink,
                 const ReadingSettings& reading, InputResult& result) const {
        FileOutcome outcome = ConvertFile(input, options_.text, sink, reading);
        ++result.texts;
        result.bytes += outcome.bytes;
        result.Add(name, std::move(outcome.findings));
        return outcome.converted;
    }

    ExistingFile Existing() const {
        return options_.force ? ExistingFile::Replace : ExistingFile::Keep;
    }
    Durability Durable() const { return options_.sync ? Durability::Synced : Durability::Cached; }

    void Commit(AtomicFile& file, const DescriptorSink& sink, const std::string& path,
                InputResult& result) const {
        if (const auto failure = file.Commit(sink.Error()))
            result.Add(path, Failure(failure->reason));
    }

    // The sink a text is handed to: `sink` itself, or with --lf through
    // `lineFeeds`, made on it.
    Sink& Ending(DescriptorSink& sink, std::optional<LineFeedSink>& lineFeeds) const {
        if (!options_.lineFeeds)
            return sink;
        return lineFeeds.emplace(sink);
    }

    // Converts `input` into the file `path`, or onto standard output when
    // `path` is empty.
    void ConvertTo(const std::string& path, const std::string& name, const Input& input,
                   const ReadingSettings& reading, InputResult& result) const {
        std::optional<LineFeedSink> lineFeeds;
        if (path.empty()) {
            DescriptorSink sink(STDOUT_FILENO);
            if (Convert(name, input, Ending(sink, lineFeeds), reading, result) && sink.Failed())
                result.Add(kStandardOutput, SystemFailure("cannot write", sink.Error()));
            return;
        }
        AtomicFile file(path, Existing(), Durable());
        if (file.CreationFailure()) {
            ++result.texts;
            result.Add(path, Failure(file.CreationFailure()->reason));
            return;
        }
        DescriptorSink sink(file.Descriptor(), file.Restartable());
        if (Convert(name, input, Ending(sink, lineFeeds), reading, result))
            Commit(file, sink, path, result);
    }

    void RunText(const Task& task, const Input& input, const ReadingSettings& reading,
                 InputResult& result) const {
        if (task.refusal) {
            ++result.texts;
            result.Add(task.shown, Finding(*task.refusal));
            return;
        }
        if (!task.outputPath.empty() && !MayWrite(task.outputPath, result))
            return;
        ConvertTo(task.outputPath, task.shown, input, reading, result);
    }

    void RunArchive(const Task& task, const ReadingSettings& reading, InputResult& result) const {
        if (task.refusal) {
            result.Add(task.shown, Finding(*task.refusal));
            return;
        }
        // Outside a folder run the members go one after another to one place.
        std::optional<AtomicFile> joinedFile;
        std::optional<DescriptorSink> joined;
        if (!intoFolder_) {
            if (!task.outputPath.empty()) {
                if (!MayWrite(task.outputPath, result))
                    return;
                joinedFile.emplace(task.outputPath, Existing(), Durable());
                if (joinedFile->CreationFailure()) {
                    result.Add(task.outputPath, Failure(joinedFile->CreationFailure()->reason));
                    return;
                }
            }
            joined.emplace(joinedFile ? joinedFile->Descriptor() : STDOUT_FILENO);
        }
        std::optional<LineFeedSink> joinedLineFeeds;
        Sink* const joinedSink = joined ? &Ending(*joined, joinedLineFeeds) : nullptr;
        // A member counts by what it takes in the archive, as the plan's size
        // does, not by the bytes it inflates to.
        ReadingSettings memberReading = reading;
        memberReading.bytesRead = nullptr;
        bool anyFailed = false;
        for (const PlannedMember& planned : task.members) {
            if (reading.bytesRead != nullptr)
                reading.bytesRead->fetch_add(planned.member.compressedSize,
                                             std::memory_order_relaxed);
            const std::string name = task.shown + "/" + planned.name.shown;
            if (!planned.name.safe) {
                ++result.texts;
                result.Add(name, Failure("refused: an absolute name or one with a \"..\" part "
                                         "would leave the output folder"));
                anyFailed = true;
                continue;
            }
            if (planned.outputIsArchive) {
                ++result.texts;
                result.Add(name, SameFileFailure(planned.outputPath));
                continue;
            }
            if (intoFolder_ && !MayWrite(planned.outputPath, result))
                continue;
            const MemberBytes member = task.archive->Read(planned.member);
            if (!member.error.empty()) {
                ++result.texts;
                result.Add(name, Failure(member.error));
                anyFailed = true;
                continue;
            }
            const Input input{Input::Kind::Bytes, {}, member.bytes, planned.name.shown};
            if (intoFolder_)
                ConvertTo(planned.outputPath, name, input, memberReading, result);
            else if (!Convert(name, input, *joinedSink, memberReading, result))
                anyFailed = true;
        }
        if (intoFolder_)
            return;
        if (joinedFile) {
            // The file holds every text of the archive or is not written:
            // a member that failed leaves no output file behind.
            if (anyFailed)
                return;
            Commit(*joinedFile, *joined, task.outputPath, result);
        } else if (joined->Failed()) {
            result.Add(kStandardOutput, SystemFailure("cannot write", joined->Error()));
        }
    }

    const StripOptions& options_;
    bool intoFolder_;
};

// The bytes read of the inputs of a run, for the progress line: each input
// has its own count, so that a finished input counts as its size, whatever
// it read (an input that failed stops early).
class BytesRead {
  public:
    explicit BytesRead(const Plan& plan) : tasks_(plan.tasks), read_(plan.tasks.size()) {}

    std::atomic<std::uint64_t>& Of(std::size_t input) { return read_[input]; }
    // Input `input` has started (they start in order).
    void Started(std::size_t input) {
        std::size_t seen = started_.load();
        while (seen < input + 1 && !started_.compare_exchange_weak(seen, input + 1)) {
        }
    }
    // Input `input` is done and reported.
    void Finished(std::size_t input) {
        finished_ += tasks_[input].size.value_or(read_[input].load(std::memory_order_relaxed));
        ++finishedCount_;
    }
    // The bytes done: the inputs finished, and what those running have read.
    std::uint64_t Done() const {
        std::uint64_t done = finished_;
        const std::size_t started = started_.load();
        for (std::size_t i = finishedCount_; i < started; ++i)
            done += Counted(i, read_[i].load(std::memory_order_relaxed));
        return done;
    }

  private:
    std::uint64_t Counted(std::size_t input, std::uint64_t read) const {
        const std::optional<std::uint64_t>& size = tasks_[input].size;
        return size ? std::min(read, *size) : read;
    }

    const std::vector<Task>& tasks_;
    std::vector<std::atomic<std::uint64_t>> read_;
    std::atomic<std::size_t> started_{0};
    std::uint64_t finished_ = 0;
    std::size_t finishedCount_ = 0;
};

} // namespace

int RunStrip(const StripOptions& options) {
    const Plan plan = MakePlan(options);
    if (!plan.usageErrors.empty()) {
        for (const std::string& error : plan.usageErrors)
            std::fprintf(stderr, "wendrix-strip: %s\n", error.c_str());
        return 2;
    }
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    // The line would break into results going to the same terminal (a
    // folder run writes only files under DIR).
    const bool resultsOnTheTerminal =
        !plan.intoFolder && std::any_of(plan.tasks.begin(), plan.tasks.end(), [](const Task& task) {
            return ShowsOnTheTerminal(task.outputPath);
        });
    std::optional<std::uint64_t> totalBytes = 0;
    for (const Task& task : plan.tasks)
        totalBytes =
            totalBytes && task.size ? std::optional(*totalBytes + *task.size) : std::nullopt;
    ProgressLine progress(plan.tasks.size(), totalBytes, terminal && !resultsOnTheTerminal);
    Reporter reporter(options.quiet, options.strict, progress);
    for (const InputFindings& found : plan.findings)
        reporter.Report(found);

    // A folder of results that cannot be made fails the results meant for it,
    // each with its own error, and the others are still written; without DIR
    // itself (the first) nothing can be.
    std::vector<std::string> unmade;
    for (const std::string& folder : plan.folders) {
        if (std::any_of(unmade.begin(), unmade.end(),
                        [&](const std::string& above) { return folder.starts_with(above + "/"); }))
            continue;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            reporter.Report({folder, {SystemFailure("cannot make the folder", error.value())}});
            if (folder == plan.folders.front())
                return reporter.ExitStatus();
            unmade.push_back(folder);
        }
    }

    // The inputs go to the -j threads; one input alone has its pieces
    // converted on them instead.
    const std::size_t count = plan.tasks.size();
    const unsigned jobs = std::max(options.jobs, 1u);
    ReadingSettings reading;
    // Each piece is converted on its own, a mark held open at its end looked
    // at again only up to its close, so the strips' pieces go to the threads
    // as the clean-up's do; with --body too, whose pieces are read once a
    // first pass has found the body's lines, and stand alone as well. The
    // reader's text of a page takes it whole.
    const StepKind kind = options.text.step.kind;
    reading.pieceThreads =
        count == 1 && (kind == StepKind::Strip || kind == StepKind::AozoraCleanup) ? jobs : 0;
    const InputConverter converter(options, plan.intoFolder);
    BytesRead bytesRead(plan);
    std::vector<InputResult> results(count);
    std::uint64_t texts = 0;
    std::uint64_t bytes = 0;
    {
        // One input alone runs on a thread of its own while the line is
        // drawn, so that this thread can redraw it as the input is read.
        const unsigned threads = count > 1
                                     ? static_cast<unsigned>(std::min<std::size_t>(jobs, count))
                                 : progress.Enabled() ? 1
                                                      : 0;
        OrderedWorkers workers(threads);
        for (std::size_t i = 0; i < count; ++i)
            workers.Add([&, i] {
                bytesRead.Started(i);
                ReadingSettings own = reading;
                own.bytesRead = &bytesRead.Of(i);
                results[i] = converter.Run(plan.tasks[i], own);
                return results[i].HasFindings();
            });
        for (std::size_t i = 0; i < count; ++i) {
            while (!workers.IsDone(i) && !workers.WaitPatiently(i, std::chrono::milliseconds(100)))
                progress.Update(i, bytesRead.Done());
            workers.Wait(i);
            for (const InputFindings& found : results[i].found)
                reporter.Report(found);
            texts += results[i].texts;
            bytes += results[i].bytes;
            results[i] = {};
            bytesRead.Finished(i);
            progress.Update(i + 1, bytesRead.Done());
        }
    }
    progress.Clear();

    if (options.verbose || (terminal && plan.intoFolder)) {
        const std::string summary =
            cli::Summary(texts, bytes, reporter.Warnings(), reporter.Failures(), plan.skipped,
                         progress.Seconds());
        std::fprintf(stderr, "wendrix-strip: %s\n", summary.c_str());
    }
    return reporter.ExitStatus();
}
