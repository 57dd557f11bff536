#include "strip/ConvertFile.h"

#include "base/LargePages.h"
#include "base/RegularFile.h"
#include "base/TextPosition.h"
#include "base/Utf8.h"
#include "conversion/AozoraCleanup.h"
#include "conversion/Recipe.h"
#include "strip/CliMessages.h"
#include "strip/OrderedWorkers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An input open for reading.
struct OpenInput {
    FileDescriptor owned;
    int fd = -1;
    // A regular file can be read again from `origin`, and its size is known.
    bool regular = false;
    off_t origin = 0;
    std::uint64_t size = 0;
};

// Opens a named input: a regular file, or a pipe or character device, which
// is read as standard input is. A regular file is opened without waiting (a
// file the system calls regular whose read would wait fails then); a pipe
// waits for its writer, as any reader of a pipe does.
std::optional<OpenInput> Open(const std::string& path, Finding& failure) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        failure = SystemFailure("cannot open", errno);
        return std::nullopt;
    }
    OpenInput input;
    if (S_ISSOCK(info.st_mode) || S_ISBLK(info.st_mode)) {
        failure = Failure("cannot open: not a regular file");
        return std::nullopt;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            failure = SystemFailure("cannot open", errno);
            return std::nullopt;
        }
        input.owned = FileDescriptor(fd);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
            failure = Failure("cannot open: not a regular file");
            return std::nullopt;
        }
        input.fd = fd;
        WidenPipe(fd);
        return input;
    }
    OpenedFile opened = OpenRegularFile(path);
    if (opened.status == ReadStatus::NotOpened) {
        failure = SystemFailure("cannot open", opened.error);
        return std::nullopt;
    }
    if (opened.status != ReadStatus::Ok) {
        failure =
            Failure(opened.folder ? "cannot open: a folder" : "cannot open: not a regular file");
        return std::nullopt;
    }
    input.fd = opened.file.Get();
    input.owned = std::move(opened.file);
    input.regular = true;
    input.size = opened.size;
    return input;
}

OpenInput OpenStandardInput() {
    OpenInput input;
    input.fd = STDIN_FILENO;
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t origin = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (origin >= 0) {
            input.regular = true;
            input.origin = origin;
            input.size =
                info.st_size > origin ? static_cast<std::uint64_t>(info.st_size - origin) : 0;
        }
    }
    if (!input.regular)
        WidenPipe(STDIN_FILENO);
    return input;
}

// Counts the bytes of one input as they are read, each once however often it
// is read: a second pass in another encoding, or a whole read after the first
// piece showed that the text must be converted whole, counts only what lies
// past what was counted before.
class ByteCount {
  public:
    explicit ByteCount(std::atomic<std::uint64_t>* total) : total_(total) {}
    // The input has been read up to `end`, counted from its start.
    void ReadTo(std::uint64_t end) {
        if (end <= counted_)
            return;
        if (total_ != nullptr)
            total_->fetch_add(end - counted_, std::memory_order_relaxed);
        counted_ = end;
    }
    std::uint64_t Counted() const { return counted_; }

  private:
    std::atomic<std::uint64_t>* total_;
    std::uint64_t counted_ = 0;
};

// The bytes of a whole input, read into memory. A file is read, not mapped:
// a mapped file that another program cuts short kills the reader with
// SIGBUS where the file no longer reaches, and a text read is one as it stood.
class WholeText {
  public:
    // False with errno after a failed read.
    bool Read(const OpenInput& input) {
        // One byte more than a regular file holds, so that the read that finds
        // its end needs no larger room; a file that grows meanwhile is read to
        // its end.
        std::size_t room = input.regular ? input.size + 1 : std::size_t{1} << 16;
        ReserveWithLargePages(read_, room);
        read_.resize(room);
        std::size_t filled = 0;
        for (;;) {
            if (!ReadUpTo(input.fd, read_.data(), read_.size(), filled))
                return false;
            if (filled < read_.size())
                break;
            read_.resize(2 * read_.size());
        }
        read_.resize(filled);
        return true;
    }

    std::string_view Bytes() const { return read_; }

  private:
    std::string read_;
};

// Where the first byte that is not UTF-8 stands, when well-formed UTF-8 that
// is not all ASCII comes before it: a text that looks like UTF-8 but is not.
std::optional<std::size_t> FirstNonUtf8(std::string_view bytes, bool atEnd) {
    constexpr std::size_t kBlock = 1 << 16;
    std::size_t at = 0;
    // Long stretches are checked whole, and only the one that fails walked.
    while (bytes.size() - at > kBlock) {
        std::string_view block = bytes.substr(at, kBlock);
        block.remove_suffix(utf8::CutOffEndLength(block));
        if (!IsValidUtf8(block))
            break;
        at += block.size();
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    bool highByte = false;
    for (std::size_t i = 0; i < at; ++i)
        if (data[i] >= 0x80) {
            highByte = true;
            break;
        }
    while (at < bytes.size()) {
        const utf8::Sequence sequence = utf8::DecodeSequence(data + at, bytes.size() - at);
        if (!sequence.wellFormed) {
            if (sequence.cutOff && atEnd)
                return std::nullopt;
            return highByte ? std::optional<std::size_t>(at) : std::nullopt;
        }
        highByte = highByte || data[at] >= 0x80;
        at += sequence.length;
    }
    return std::nullopt;
}

// The place of a byte that is not UTF-8 in a text that is up to it: its own
// column, not that of the character before it.
TextPosition PlaceOfByte(std::string_view bytes, std::size_t offset) {
    const std::string_view before = bytes.substr(0, offset);
    return PositionAt(before, before.size(), TextEncoding::Utf8);
}

Finding NotUtf8At(TextPosition place, TextEncoding readAs) {
    Finding finding;
    finding.kind = FindingKind::NotUtf8;
    finding.place = place;
    finding.from = readAs;
    return finding;
}

bool Before(const TextPosition& a, const TextPosition& b) {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// Puts the finding that a text is not UTF-8 among the others in the order of
// the text. When the text then proves no code page 932 either, the error
// names the place where it stopped being UTF-8, which is where a reader
// should look, and the first byte that is no code page 932 beside it.
void AddNotUtf8(std::vector<Finding>& findings, Finding notUtf8) {
    for (Finding& finding : findings) {
        if (finding.error && finding.kind == FindingKind::Unconvertible &&
            finding.from == TextEncoding::Cp932 && finding.fault && !finding.fault->character) {
            finding.kind = FindingKind::NeitherEncoding;
            finding.otherPlace = finding.place;
            finding.place = notUtf8.place;
            return;
        }
    }
    const auto at = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) {
        return f.place && Before(*notUtf8.place, *f.place);
    });
    findings.insert(at, std::move(notUtf8));
}

// Adds a piece's findings, moved to their places in the whole text; the
// characters replaced in the pieces make one finding, at the first.
void AddShifted(std::vector<Finding>& findings, std::vector<Finding>&& found, LinePlace start) {
    for (Finding& finding : found) {
        if (finding.place)
            finding.place = Shifted(*finding.place, start);
        if (finding.kind == FindingKind::Replaced) {
            const auto earlier =
                std::find_if(findings.begin(), findings.end(), [&](const Finding& f) {
                    return f.kind == FindingKind::Replaced && f.from == finding.from &&
                           f.to == finding.to;
                });
            if (earlier != findings.end()) {
                earlier->count += finding.count;
                continue;
            }
        }
        findings.push_back(std::move(finding));
    }
}

FileOutcome ConvertWhole(std::string_view bytes, std::string_view fileName,
                         const TextSettings& settings, Sink& sink) {
    FileOutcome outcome;
    outcome.bytes = bytes.size();
    if (StartsWithUtf16ByteOrderMark(bytes)) {
        outcome.findings.push_back(Failure(cli::Utf16Refused()));
        return outcome;
    }
    TextEncoding encoding;
    std::optional<std::size_t> notUtf8;
    if (settings.inputEncoding) {
        encoding = *settings.inputEncoding;
    } else {
        encoding = DetectEncoding(bytes, fileName);
        if (encoding == TextEncoding::Cp932 && !DeclaredEncoding(bytes, fileName))
            notUtf8 = FirstNonUtf8(bytes, true);
    }
    TextRoom room;
    TextOutcome converted = ConvertText({bytes, true, true}, encoding, settings, room, sink);
    outcome.findings = std::move(converted.findings);
    if (notUtf8)
        AddNotUtf8(outcome.findings, NotUtf8At(PlaceOfByte(bytes, *notUtf8), encoding));
    outcome.converted = !converted.failed;
    return outcome;
}

// Whether every byte from `origin` on (up to `end` when given) is part of a
// code page 932 character: read through a megabyte at a time without moving
// the file's offset, each part ending after a line break as pieces do (a line
// break is never a trail byte). False on a read error too, which the caller
// then meets again.
bool EveryByteIsCp932Character(int fd, off_t origin, std::optional<off_t> stop = std::nullopt) {
    std::string bytes(std::size_t{1} << 20, '\0');
    std::unique_ptr<char[]> room;
    std::size_t roomSize = 0;
    off_t offset = origin;
    std::size_t filled = 0;
    for (bool atEnd = false; !atEnd;) {
        while (filled < bytes.size()) {
            std::size_t wanted = bytes.size() - filled;
            if (stop)
                wanted =
                    std::min(wanted, static_cast<std::size_t>(std::max<off_t>(*stop - offset, 0)));
            const ssize_t got =
                wanted == 0 ? 0 : ::pread(fd, bytes.data() + filled, wanted, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0) {
                atEnd = true;
                break;
            }
            filled += static_cast<std::size_t>(got);
            offset += got;
        }
        const std::size_t lastBreak = std::string_view(bytes.data(), filled).rfind('\n');
        if (!atEnd && lastBreak == std::string_view::npos) {
            bytes.resize(2 * bytes.size()); // a line longer than a part
            continue;
        }
        const std::size_t end = atEnd ? filled : lastBreak + 1;
        if (roomSize < 3 * end + 8) {
            roomSize = 3 * bytes.size() + 8;
            room = std::make_unique_for_overwrite<char[]>(roomSize);
        }
        ConvertedText converted;
        PutCp932AsUtf8(std::string_view(bytes.data(), end), Unconvertible::Refuse, room.get(),
                       converted);
        if (converted.fault)
            return false;
        std::memmove(bytes.data(), bytes.data() + end, filled - end);
        filled -= end;
    }
    return true;
}

// The encoding of a whole regular file from `origin` on, by the window's rule,
// read through without moving the file's offset; none on a read error. Sets
// `notUtf8` when it looks like UTF-8 up to a byte that is not. `utf8Lines`,
// when given, is fed every byte read, so that a text found to be UTF-8 has
// its body's lines found in the same pass.
std::optional<TextEncoding> EncodingOfFile(int fd, off_t origin,
                                           std::optional<std::uint64_t>& notUtf8,
                                           AozoraBodyLines* utf8Lines = nullptr) {
    std::string bytes(std::size_t{1} << 20, '\0');
    off_t offset = origin;
    std::size_t carried = 0;
    bool highByte = false;
    for (;;) {
        std::size_t filled = carried;
        bool atEnd = false;
        while (filled < bytes.size()) {
            const ssize_t got = ::pread(fd, bytes.data() + filled, bytes.size() - filled, offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0) {
                atEnd = true;
                break;
            }
            filled += static_cast<std::size_t>(got);
            offset += got;
        }
        std::string_view part(bytes.data(), filled);
        const std::size_t cut = atEnd ? 0 : utf8::CutOffEndLength(part);
        part.remove_suffix(cut);
        if (!IsValidUtf8(part, atEnd)) {
            const auto* data = reinterpret_cast<const unsigned char*>(part.data());
            std::size_t first = 0;
            while (first < part.size()) {
                const utf8::Sequence s = utf8::DecodeSequence(data + first, part.size() - first);
                if (!s.wellFormed)
                    break;
                highByte = highByte || data[first] >= 0x80;
                first += s.length;
            }
            if (highByte)
                notUtf8 = static_cast<std::uint64_t>(offset - origin) - filled + first;
            return TextEncoding::Cp932;
        }
        if (utf8Lines != nullptr)
            utf8Lines->Feed(part);
        const std::string_view whole =
            atEnd ? part.substr(0, part.size() - utf8::CutOffEndLength(part)) : part;
        highByte = highByte || std::any_of(whole.begin(), whole.end(), [](char c) {
                       return static_cast<unsigned char>(c) >= 0x80;
                   });
        if (atEnd)
            return highByte ? TextEncoding::Utf8 : TextEncoding::Cp932;
        std::memmove(bytes.data(), bytes.data() + part.size(), cut);
        carried = cut;
    }
}

// The place of byte `offset` from `origin` on, read as UTF-8 (a text that
// looked so up to there).
std::optional<TextPosition> PlaceInFile(int fd, off_t origin, std::uint64_t offset) {
    std::string bytes(std::size_t{1} << 20, '\0');
    LinePlace before;
    std::uint64_t done = 0;
    std::string line; // the bytes after the last LF read, so far
    while (done < offset) {
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), offset - done));
        const ssize_t got = ::pread(fd, bytes.data(), wanted, origin + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        line.append(bytes.data(), static_cast<std::size_t>(got));
        const std::size_t lastBreak = line.rfind('\n');
        if (lastBreak != std::string::npos) {
            const TextPosition end = PositionAt(line, lastBreak + 1, TextEncoding::Utf8);
            before = Advanced(before, {end.line - 1, 0});
            line.erase(0, lastBreak + 1);
        }
        done += static_cast<std::size_t>(got);
    }
    return Shifted(PositionAt(line, line.size(), TextEncoding::Utf8), before);
}

// The stretch of a regular file that the Aozora body rule keeps.
struct BodyWindow {
    std::uint64_t begin = 0; // bytes from the input's origin, at line starts
    std::uint64_t end = 0;
    std::uint64_t firstLine = 0; // line breaks before `begin`
    bool byteOrderMark = false;  // a UTF-8 byte order mark goes out before the body
};

// The body's lines in a file of `encoding`, found in one pass over it a
// megabyte at a time without moving its offset; none on a read error.
BodyWindow WindowFrom(AozoraBodyLines& lines, bool byteOrderMark, TextEncoding encoding);

std::optional<BodyWindow> FindBodyWindow(int fd, off_t origin, TextEncoding encoding) {
    AozoraBodyLines lines(encoding);
    std::string bytes(std::size_t{1} << 20, '\0');
    off_t offset = origin;
    bool first = true;
    bool byteOrderMark = false;
    for (;;) {
        const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        const std::string_view part(bytes.data(), static_cast<std::size_t>(got));
        if (first)
            byteOrderMark = part.starts_with(kUtf8ByteOrderMark);
        first = false;
        lines.Feed(part);
        offset += got;
    }
    return WindowFrom(lines, byteOrderMark, encoding);
}

// The body's stretch, from `lines` fed the whole text (`byteOrderMark`: the
// text starts with a UTF-8 byte order mark).
BodyWindow WindowFrom(AozoraBodyLines& lines, bool byteOrderMark, TextEncoding encoding) {
    lines.Finish();
    // A byte order mark stays in front of the text, before a cut header too.
    const std::uint64_t mark =
        byteOrderMark && encoding == TextEncoding::Utf8 ? kUtf8ByteOrderMark.size() : 0;
    BodyWindow window;
    window.begin = std::max(mark, lines.BeginOffset());
    window.end = std::max(mark, lines.EndOffset());
    window.firstLine = lines.Begin() == AozoraBodyLines::kAllLines ? 0 : lines.Begin();
    window.byteOrderMark = mark > 0 && window.begin > 0;
    if (window.begin == mark) {
        window.begin = 0; // the mark goes out as part of the text
        window.byteOrderMark = false;
    }
    return window;
}

// What a piece's conversion kept, as views into the piece's own buffers,
// handed on in order once the pieces before it are.
class KeptViews final : public Sink {
  public:
    void Keep(std::string_view stretch) override {
        if (!stretch.empty())
            stretches.push_back(stretch);
    }
    void Finish() override {}
    std::vector<std::string_view> stretches;
};

// Counts how many bytes a strip keeps.
class KeptLength final : public KeptStretches {
  public:
    void Keep(std::string_view stretch) override { length += stretch.size(); }
    std::size_t length = 0;
};

// One piece: its bytes as read, then the start of the next piece's, and what
// its conversion made of them.
struct Slot {
    std::string raw;
    std::size_t size = 0;
    std::size_t filled = 0;
    bool first = false;
    bool last = false;
    TextRoom room;
    KeptViews kept;
    TextOutcome outcome;
};

class PieceConversion {
  public:
    PieceConversion(const OpenInput& input, std::string_view fileName, const TextSettings& settings,
                    Sink& sink, const ReadingSettings& reading, ByteCount& count)
        : input_(input), fileName_(fileName), settings_(settings), sink_(sink), reading_(reading),
          count_(count) {}

    FileOutcome Run();
    // Reads only the stretch the Aozora body rule keeps, in `encoding`, and
    // counts places from the file's start.
    void KeepBody(const BodyWindow& window, TextEncoding encoding, std::optional<Finding> notUtf8) {
        window_ = window;
        bodyEncoding_ = encoding;
        notUtf8_ = std::move(notUtf8);
    }

  private:
    enum class End { Done, GuessedWrong, WholeText };
    End Pass(std::optional<TextEncoding> settled);
    // Decides the encoding from the first piece; false when the text must be
    // converted whole after all.
    bool Start(std::string_view data, bool atEnd, std::optional<TextEncoding> settled);
    bool StillAsGuessed(std::string_view fresh, bool atEnd, std::size_t& bad);
    void HandOn(std::size_t number);
    void HoldBack(std::string_view text);
    void Reset();

    const OpenInput& input_;
    std::string_view fileName_;
    const TextSettings& settings_;
    Sink& sink_;
    const ReadingSettings& reading_;
    ByteCount& count_;

    TextEncoding encoding_ = TextEncoding::Cp932;
    bool guessing_ = false;
    bool sawHighByte_ = false;
    std::optional<Finding> notUtf8_;

    std::vector<Slot> slots_;
    std::optional<OrderedWorkers> workers_;
    std::size_t handedOn_ = 0; // pieces handed on
    // The text held back from a mark still open, which a later piece may
    // close (and all of it goes) or not (and all of it stays): each piece
    // inside it is copied here once, in the parts of `held_`.
    std::vector<std::string> held_;
    std::size_t heldParts_ = 0;
    LinePlace heldStart_; // where the held text starts in the whole text
    LinePlace place_;     // where the next piece starts in the whole text
    std::vector<Finding> findings_;
    bool failed_ = false;
    std::uint64_t bytes_ = 0; // read in this pass

    std::optional<BodyWindow> window_;
    TextEncoding bodyEncoding_ = TextEncoding::Cp932;
    std::uint64_t unread_ = 0; // bytes of the window still to read
    bool markDue_ = false;     // the byte order mark still to go out
};

void PieceConversion::Reset() {
    workers_.reset();
    handedOn_ = 0;
    heldParts_ = 0;
    heldStart_ = {};
    place_ = {};
    if (window_) {
        place_.lines = window_->firstLine;
        unread_ = window_->end - window_->begin;
        markDue_ = window_->byteOrderMark;
    }
    findings_.clear();
    failed_ = false;
    bytes_ = 0;
    guessing_ = false;
    sawHighByte_ = false;
}

bool PieceConversion::Start(std::string_view data, bool atEnd,
                            std::optional<TextEncoding> settled) {
    if (!settled)
        settled = DeclaredEncoding(data, fileName_);
    if (!settled) {
        // Bytes that are no UTF-8 settle code page 932 before the whole text
        // is seen. Else the text is taken for UTF-8 as long as it stays so.
        if (atEnd || !IsValidUtf8(data, true)) {
            settled = atEnd ? DetectEncoding(data, fileName_) : TextEncoding::Cp932;
            if (*settled == TextEncoding::Cp932)
                if (const auto at = FirstNonUtf8(data, atEnd))
                    notUtf8_ = NotUtf8At(PlaceOfByte(data, *at), TextEncoding::Cp932);
        } else if (input_.regular && !sink_.CanRestart()) {
            // What went out cannot be taken back: the file is read through first.
            std::optional<std::uint64_t> at;
            settled = EncodingOfFile(input_.fd, input_.origin, at);
            if (!settled)
                settled = TextEncoding::Utf8; // the read error comes again
            if (at)
                if (const auto place = PlaceInFile(input_.fd, input_.origin, *at))
                    notUtf8_ = NotUtf8At(*place, TextEncoding::Cp932);
        } else {
            guessing_ = true;
        }
    }
    encoding_ = settled ? *settled : TextEncoding::Utf8;
    const TextEncoding target = OutputEncoding(encoding_, settings_);
    // A byte that is no character stops the conversion; what went out before
    // it must be taken back then, or, where the output cannot take anything
    // back, the file is first looked through for such a byte.
    if (target != encoding_ && encoding_ == TextEncoding::Cp932 &&
        settings_.unconvertible == Unconvertible::Refuse && !sink_.CanRestart() && input_.regular &&
        !EveryByteIsCp932Character(input_.fd, input_.origin))
        return false;
    return true;
}

bool PieceConversion::StillAsGuessed(std::string_view fresh, bool atEnd, std::size_t& bad) {
    if (!IsValidUtf8(fresh, atEnd)) {
        const auto* data = reinterpret_cast<const unsigned char*>(fresh.data());
        bad = 0;
        while (bad < fresh.size()) {
            const utf8::Sequence s = utf8::DecodeSequence(data + bad, fresh.size() - bad);
            if (!s.wellFormed)
                break;
            sawHighByte_ = sawHighByte_ || data[bad] >= 0x80;
            bad += s.length;
        }
        return false;
    }
    // The whole text is UTF-8 only with a byte of 0x80 or more before a
    // sequence cut off at its end; all ASCII it converts the same either way.
    const std::string_view whole =
        atEnd ? fresh.substr(0, fresh.size() - utf8::CutOffEndLength(fresh)) : fresh;
    sawHighByte_ = sawHighByte_ || std::any_of(whole.begin(), whole.end(), [](char c) {
                       return static_cast<unsigned char>(c) >= 0x80;
                   });
    bad = whole.size();
    return !(atEnd && !sawHighByte_ && whole.size() != fresh.size());
}

void PieceConversion::HoldBack(std::string_view text) {
    if (heldParts_ == held_.size())
        held_.emplace_back();
    held_[heldParts_++].assign(text);
}

void PieceConversion::HandOn(std::size_t number) {
    Slot& slot = slots_[number % slots_.size()];
    workers_->Wait(number);
    ++handedOn_;
    if (failed_)
        return;
    if (markDue_) {
        sink_.Keep(kUtf8ByteOrderMark);
        markDue_ = false;
    }
    TextOutcome& converted = slot.outcome;
    // The piece was converted as if no mark were open before it. Behind a
    // mark held open, only the text up to its close is looked at again: there
    // both readings of the piece agree, so what the piece kept from there on
    // is the whole text's.
    bool inside = false;  // all of the piece lies inside the held mark
    std::size_t skip = 0; // bytes of what the piece kept before the close
    if (heldParts_ > 0 && !converted.failed) {
        const MarkStrip strip = settings_.step.strip;
        const TextEncoding target = OutputEncoding(encoding_, settings_);
        const std::size_t end = EndOfOpenMark(strip, converted.text, target);
        if (end == std::string_view::npos) {
            inside = true;
        } else {
            KeptLength before;
            StripMarksInto(strip, converted.text.substr(0, end), target, before);
            skip = before.length;
            heldParts_ = 0;
        }
    }
    if (converted.failed) {
        // A byte that is no character stops the whole text before the step
        // runs, so the step's findings before it would not have been made.
        for (const Finding& finding : converted.findings)
            if (finding.error && finding.kind == FindingKind::Unconvertible &&
                finding.from != finding.to)
                findings_.clear();
        failed_ = true;
    } else if (inside) {
        // A mark the piece itself opened lies inside the held one.
        std::erase_if(converted.findings,
                      [](const Finding& f) { return f.kind == FindingKind::UnclosedMark; });
        if (slot.last) {
            // Never closed: the held text stays as it stood, as the whole
            // text's strip keeps it.
            for (std::size_t i = 0; i < heldParts_; ++i)
                sink_.Keep(held_[i]);
            sink_.Keep(converted.text);
            sink_.Finish();
        } else {
            HoldBack(converted.text);
        }
    } else {
        for (const std::string_view stretch : slot.kept.stretches) {
            if (skip >= stretch.size()) {
                skip -= stretch.size();
                continue;
            }
            sink_.Keep(stretch.substr(skip));
            skip = 0;
        }
        sink_.Finish();
    }
    AddShifted(findings_, std::move(converted.findings), place_);
    if (failed_)
        return;
    if (inside && slot.last) {
        Finding unclosed;
        unclosed.kind = FindingKind::UnclosedMark;
        unclosed.place = Shifted(TextPosition{}, heldStart_);
        findings_.push_back(std::move(unclosed));
    }
    if (!inside && !converted.held.empty()) {
        heldStart_ = Advanced(place_, converted.handedOn);
        HoldBack(converted.held);
    }
    place_ = Advanced(place_, {converted.lineBreaks, 0});
}

PieceConversion::End PieceConversion::Pass(std::optional<TextEncoding> settled) {
    Reset();
    const unsigned threads = reading_.pieceThreads > 1 ? reading_.pieceThreads : 0;
    // Each thread has a piece to convert while the one before it is handed on.
    const std::size_t slotCount = std::max<std::size_t>(2, 2 * threads);
    if (slots_.size() != slotCount)
        slots_.resize(slotCount);
    const std::size_t pieceSize = reading_.pieceSize;
    const std::uint64_t readFrom = window_ ? window_->begin : 0;
    std::size_t added = 0;
    for (bool atEnd = false; !atEnd && !failed_; ++added) {
        Slot& slot = slots_[added % slotCount];
        if (added >= slotCount)
            while (handedOn_ <= added - slotCount)
                HandOn(handedOn_);
        if (failed_)
            break;
        // The piece starts with what the last one read past its end.
        std::size_t filled = 0;
        if (added > 0) {
            const Slot& before = slots_[(added - 1) % slotCount];
            filled = before.filled - before.size;
            if (slot.raw.size() < filled + pieceSize)
                slot.raw.resize(filled + pieceSize + pieceSize / 4);
            if (filled > 0)
                std::memcpy(slot.raw.data(), before.raw.data() + before.size, filled);
        } else if (slot.raw.size() < pieceSize) {
            slot.raw.resize(pieceSize + pieceSize / 4);
        }
        std::size_t end = 0;
        for (;;) {
            const std::size_t start = filled;
            std::size_t room = std::min(slot.raw.size(), start + pieceSize);
            if (window_)
                room = static_cast<std::size_t>(std::min<std::uint64_t>(room, start + unread_));
            if (!ReadUpTo(input_.fd, slot.raw.data(), room, filled)) {
                const int error = errno;
                while (handedOn_ < added)
                    HandOn(handedOn_);
                findings_.push_back(SystemFailure("cannot read", error));
                failed_ = true;
                return End::Done;
            }
            bytes_ += filled - start;
            count_.ReadTo(readFrom + bytes_);
            atEnd = filled < room;
            if (window_) {
                unread_ -= filled - start;
                atEnd = atEnd || unread_ == 0;
            }
            const std::string_view data(slot.raw.data(), filled);
            if (added == 0 && start == 0) {
                if (StartsWithUtf16ByteOrderMark(data)) {
                    // Refused here, where a pipe can still say why.
                    findings_.push_back(Failure(cli::Utf16Refused()));
                    failed_ = true;
                    return End::Done;
                }
                if (!Start(data, atEnd, settled))
                    return End::WholeText;
                workers_.emplace(threads);
            }
            if (atEnd) {
                end = filled;
                break;
            }
            // Only what this read added can hold a line break: the bytes before
            // it follow the last piece's last one, or were looked through here.
            const std::size_t lastBreak = data.substr(start).rfind('\n');
            if (lastBreak != std::string_view::npos) {
                end = start + lastBreak + 1;
                break;
            }
            if (filled == slot.raw.size())
                slot.raw.resize(2 * slot.raw.size()); // a line longer than a piece
        }
        slot.size = end;
        slot.filled = filled;
        slot.first = added == 0 && (!window_ || window_->begin == 0);
        slot.last = atEnd;
        std::size_t bad = 0;
        if (guessing_ && !StillAsGuessed(std::string_view(slot.raw.data(), end), atEnd, bad)) {
            while (handedOn_ < added)
                HandOn(handedOn_);
            guessing_ = false;
            if (!sawHighByte_) {
                // All ASCII so far, which converts the same either way: the
                // text goes on as code page 932 from here.
                encoding_ = TextEncoding::Cp932;
            } else {
                notUtf8_ = NotUtf8At(
                    Shifted(PlaceOfByte(std::string_view(slot.raw.data(), end), bad), place_),
                    TextEncoding::Cp932);
                if (input_.regular && sink_.CanRestart())
                    return End::GuessedWrong;
                // A pipe cannot be read again: the text stays UTF-8, and says so.
                notUtf8_->from = TextEncoding::Utf8;
            }
        }
        // Without threads the job runs here, as it is added.
        workers_->Add([this, &slot, encoding = encoding_] {
            slot.kept.stretches.clear();
            slot.outcome =
                ConvertText({std::string_view(slot.raw.data(), slot.size), slot.first, slot.last},
                            encoding, settings_, slot.room, slot.kept);
            return false;
        });
        if (threads == 0)
            HandOn(added);
    }
    while (handedOn_ < added)
        HandOn(handedOn_);
    return End::Done;
}

FileOutcome PieceConversion::Run() {
    std::optional<TextEncoding> settled =
        window_ ? std::optional<TextEncoding>(bodyEncoding_) : settings_.inputEncoding;
    FileOutcome outcome;
    if (window_ &&
        ::lseek(input_.fd, input_.origin + static_cast<off_t>(window_->begin), SEEK_SET) < 0) {
        outcome.findings.push_back(SystemFailure("cannot read", errno));
        return outcome;
    }
    for (;;) {
        const End end = Pass(settled);
        if (end == End::WholeText) {
            outcome.findings.clear();
            return outcome; // the caller converts the text whole
        }
        if (end == End::Done)
            break;
        // What went out as UTF-8 is taken back and the text read again.
        settled = TextEncoding::Cp932;
        std::optional<Finding> notUtf8 = std::move(notUtf8_);
        workers_.reset();
        if (!sink_.Restart()) {
            outcome.findings.push_back(SystemFailure("cannot write", errno));
            return outcome;
        }
        if (::lseek(input_.fd, input_.origin, SEEK_SET) != input_.origin) {
            outcome.findings.push_back(SystemFailure("cannot read", errno));
            return outcome;
        }
        Pass(settled);
        notUtf8_ = std::move(notUtf8);
        break;
    }
    outcome.findings = std::move(findings_);
    if (notUtf8_)
        AddNotUtf8(outcome.findings, std::move(*notUtf8_));
    outcome.converted = !failed_;
    return outcome;
}

// An Aozora Bunko text whose body alone is kept, in pieces: one pass finds
// the body's stretch (and, unless given, the encoding), and the pieces read
// only that stretch, with the clean-up's other rules, which never join or
// split lines. None when the text must be converted whole: a UTF-16 text,
// which that refuses, or one with a byte outside the body that is no code page
// 932 character where the text is moved to UTF-8, which there stops the
// conversion or is counted among the replaced.
std::optional<FileOutcome> ConvertBodyInPieces(const OpenInput& input, std::string_view fileName,
                                               const TextSettings& settings, Sink& sink,
                                               const ReadingSettings& reading, ByteCount& count) {
    std::string head(1024, '\0');
    std::size_t headSize = 0;
    if (::lseek(input.fd, input.origin, SEEK_SET) != input.origin ||
        !ReadUpTo(input.fd, head.data(), head.size(), headSize) ||
        ::lseek(input.fd, input.origin, SEEK_SET) != input.origin)
        return std::nullopt;
    head.resize(headSize);
    if (StartsWithUtf16ByteOrderMark(head))
        return std::nullopt;
    std::optional<TextEncoding> encoding = settings.inputEncoding;
    std::optional<Finding> notUtf8;
    if (!encoding)
        encoding = DeclaredEncoding(head, fileName);
    // A text that proves to be UTF-8 is read through to its end for that, and
    // has its body's lines found on the way.
    std::optional<AozoraBodyLines> utf8Lines;
    if (!encoding) {
        std::optional<std::uint64_t> at;
        encoding =
            EncodingOfFile(input.fd, input.origin, at, &utf8Lines.emplace(TextEncoding::Utf8));
        if (!encoding)
            return std::nullopt;
        if (at)
            if (const auto place = PlaceInFile(input.fd, input.origin, *at))
                notUtf8 = NotUtf8At(*place, TextEncoding::Cp932);
    }
    const std::optional<BodyWindow> window =
        utf8Lines && *encoding == TextEncoding::Utf8
            ? WindowFrom(*utf8Lines, head.starts_with(kUtf8ByteOrderMark), TextEncoding::Utf8)
            : FindBodyWindow(input.fd, input.origin, *encoding);
    if (!window)
        return std::nullopt;
    if (*encoding == TextEncoding::Cp932 &&
        OutputEncoding(*encoding, settings) != TextEncoding::Cp932 &&
        (!EveryByteIsCp932Character(input.fd, input.origin,
                                    input.origin + static_cast<off_t>(window->begin)) ||
         !EveryByteIsCp932Character(input.fd, input.origin + static_cast<off_t>(window->end))))
        return std::nullopt;
    TextSettings pieceSettings = settings;
    pieceSettings.step.aozora.body = false;
    PieceConversion pieces(input, fileName, pieceSettings, sink, reading, count);
    pieces.KeepBody(*window, *encoding, std::move(notUtf8));
    FileOutcome outcome = pieces.Run();
    if (!outcome.converted && outcome.findings.empty())
        return std::nullopt;
    return outcome;
}

} // namespace

Finding SystemFailure(std::string what, int error) {
    Finding finding;
    finding.kind = FindingKind::SystemError;
    finding.error = true;
    finding.detail = std::move(what);
    finding.systemError = error;
    return finding;
}

Finding Failure(std::string detail) {
    Finding finding;
    finding.kind = FindingKind::Other;
    finding.error = true;
    finding.detail = std::move(detail);
    return finding;
}

Finding SameFileFailure(std::string output) {
    Finding finding;
    finding.kind = FindingKind::SameFile;
    finding.error = true;
    finding.detail = std::move(output);
    return finding;
}

namespace {

// ConvertFile once its input is open.
FileOutcome ConvertOpened(const OpenInput& opened, std::string_view fileName,
                          const TextSettings& settings, Sink& sink, const ReadingSettings& reading,
                          ByteCount& count) {
    const bool small = opened.regular && opened.size < reading.piecesFrom;
    if (settings.step.kind == StepKind::AozoraCleanup && settings.step.aozora.body &&
        opened.regular && !small) {
        if (std::optional<FileOutcome> outcome =
                ConvertBodyInPieces(opened, fileName, settings, sink, reading, count))
            return std::move(*outcome);
        // Nothing went out: the text is read again, whole.
        if (::lseek(opened.fd, opened.origin, SEEK_SET) != opened.origin) {
            FileOutcome outcome;
            outcome.findings.push_back(SystemFailure("cannot read", errno));
            return outcome;
        }
    }
    const bool whole = settings.step.CarriedOverPieceEnd() == Carry::WholeText || small;
    if (!whole) {
        PieceConversion pieces(opened, fileName, settings, sink, reading, count);
        FileOutcome outcome = pieces.Run();
        if (outcome.converted || !outcome.findings.empty())
            return outcome;
        // Nothing went out: the text is read again, whole.
        if (::lseek(opened.fd, opened.origin, SEEK_SET) != opened.origin) {
            outcome.findings.push_back(SystemFailure("cannot read", errno));
            return outcome;
        }
    }
    WholeText text;
    if (!text.Read(opened)) {
        FileOutcome outcome;
        outcome.findings.push_back(SystemFailure("cannot read", errno));
        return outcome;
    }
    count.ReadTo(text.Bytes().size());
    return ConvertWhole(text.Bytes(), fileName, settings, sink);
}

} // namespace

FileOutcome ConvertFile(const Input& input, const TextSettings& given, Sink& sink,
                        const ReadingSettings& reading) {
    // A page may have a step of its own.
    TextSettings pageSettings;
    const ConversionStep& step = StepFor(given, input.fileName);
    if (&step != &given.step) {
        pageSettings = given;
        pageSettings.step = step;
    }
    const TextSettings& settings = &step != &given.step ? pageSettings : given;
    ByteCount count(reading.bytesRead);
    if (input.kind == Input::Kind::Bytes) {
        count.ReadTo(input.bytes.size());
        return ConvertWhole(input.bytes, input.fileName, settings, sink);
    }
    OpenInput opened;
    if (input.kind == Input::Kind::StandardInput) {
        opened = OpenStandardInput();
    } else {
        Finding failure;
        std::optional<OpenInput> named = Open(input.path, failure);
        if (!named) {
            FileOutcome outcome;
            outcome.findings.push_back(std::move(failure));
            return outcome;
        }
        opened = std::move(*named);
    }
    FileOutcome outcome = ConvertOpened(opened, input.fileName, settings, sink, reading, count);
    // A regular file is done with once its conversion ends, read to its end
    // or not (the stretches --body leaves out, a conversion stopped by an
    // error): its size counts, so that the progress line's share reaches the
    // whole; a pipe counts what was read of it.
    if (opened.regular)
        count.ReadTo(opened.size);
    outcome.bytes = count.Counted();
    return outcome;
}
