#include "strip/PiecewiseConversion.h"

#include "base/TextEncoding.h"
#include "base/TextPosition.h"
#include "base/Utf8.h"
#include "conversion/AozoraCleanup.h"
#include "conversion/ByteScan.h"
#include "conversion/LineBreaks.h"
#include "strip/CliMessages.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Hands a piece's stretches on one behind: the last one may run into an
// unclosed mark, which is known only when the strip returns.
class OneBehind final : public KeptStretches {
  public:
    explicit OneBehind(TextOutput& output) : output_(output) {}
    void Keep(std::string_view stretch) override {
        if (!held_.empty())
            output_.Keep(held_);
        held_ = stretch;
    }
    // Hands on the last stretch, without what lies at or after `end` in `text`.
    void Finish(std::string_view text, std::size_t end) {
        const auto offset = static_cast<std::size_t>(held_.data() - text.data());
        if (!held_.empty() && offset < end)
            output_.Keep(held_.substr(0, end - offset));
        held_ = {};
    }

  private:
    TextOutput& output_;
    std::string_view held_;
};

// Where the text that follows `consumed` starts, as lines and columns after
// the start of `consumed`, which is normal-form text.
struct LinePlace {
    std::uint64_t lines = 0;   // line breaks in `consumed`
    std::uint64_t columns = 0; // characters after the last of them
};

LinePlace PlaceAfter(std::string_view consumed, TextEncoding encoding) {
    LinePlace place;
    place.lines = bytescan::CountByte(reinterpret_cast<const unsigned char*>(consumed.data()),
                                      consumed.size(), '\n');
    const std::size_t lastBreak = consumed.rfind('\n');
    const std::string_view lastLine =
        lastBreak == std::string_view::npos ? consumed : consumed.substr(lastBreak + 1);
    place.columns = PositionAt(lastLine, lastLine.size(), encoding).column - 1;
    return place;
}

// Whether any byte of `bytes` is 0x80 or more.
bool HasHighByte(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; i < bytes.size(); ++i)
        if (p[i] >= 0x80)
            return true;
    return false;
}

// The place of something in the whole text, from its place in a piece that
// starts `before` into it.
TextPosition Shifted(TextPosition position, const LinePlace& before) {
    if (position.line == 1)
        position.column += before.columns;
    position.line += before.lines;
    return position;
}

// Reads up to `wanted` bytes, fewer only at the end of the file; none on an
// error, with errno telling which.
std::optional<std::size_t> ReadFull(int fd, char* into, std::size_t wanted) {
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t read = ::read(fd, into + got, wanted - got);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
    return got;
}

// Whether every byte of the file is part of a code page 932 character: read
// through a megabyte at a time without moving the file's offset, each part
// ending after a line break as pieces do (a line break is never a trail byte).
// False on a read error too, which the caller then meets again.
bool EveryByteIsCp932Character(int fd, off_t from = 0, off_t to = -1) {
    std::string bytes(std::size_t{1} << 20, '\0');
    std::unique_ptr<char[]> room;
    std::size_t roomSize = 0;
    off_t offset = from;
    std::size_t filled = 0;
    for (bool atEnd = false; !atEnd;) {
        while (filled < bytes.size()) {
            std::size_t wanted = bytes.size() - filled;
            if (to >= 0)
                wanted = std::min(wanted, static_cast<std::size_t>(to - offset));
            if (wanted == 0) {
                atEnd = true;
                break;
            }
            const ssize_t got = ::pread(fd, bytes.data() + filled, wanted, offset);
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

// The stretch of a file that the Aozora body rule keeps, and the encoding the
// whole file has.
struct BodyWindow {
    TextEncoding encoding;
    std::uint64_t begin; // byte offsets in the file, at line starts
    std::uint64_t end;
    std::uint64_t firstLine; // lines before `begin`
    bool byteOrderMark;      // a UTF-8 byte order mark before a cut header
};

// One pass over the file, without moving its offset, a megabyte at a time:
// the body's lines by either encoding, and the file's encoding as the whole
// text would be given it. None on a read error (the caller then meets it).
std::optional<BodyWindow> FindBodyWindow(int fd, std::string_view fileName,
                                         std::optional<TextEncoding> encoding) {
    AozoraBodyLines cp932Lines(TextEncoding::Cp932);
    AozoraBodyLines utf8Lines(TextEncoding::Utf8);
    std::string bytes(std::size_t{1} << 20, '\0');
    off_t offset = 0;
    std::size_t filled = 0;
    bool first = true;
    bool byteOrderMark = false;
    bool validUtf8 = true;
    bool highByte = false;
    for (bool atEnd = false; !atEnd;) {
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
        const std::string_view data(bytes.data(), filled);
        if (first) {
            first = false;
            byteOrderMark = data.starts_with(kUtf8ByteOrderMark);
            if (!encoding)
                encoding = DeclaredEncoding(data, fileName);
        }
        // Parts end after a line break, which no UTF-8 sequence holds.
        const std::size_t lastBreak = data.rfind('\n');
        if (!atEnd && lastBreak == std::string_view::npos) {
            bytes.resize(2 * bytes.size()); // a line longer than a part
            continue;
        }
        const std::string_view part = data.substr(0, atEnd ? filled : lastBreak + 1);
        cp932Lines.Feed(part);
        utf8Lines.Feed(part);
        if (!encoding && validUtf8) {
            validUtf8 = IsValidUtf8(part, atEnd);
            highByte = highByte ||
                       HasHighByte(atEnd ? part.substr(0, part.size() - utf8::CutOffEndLength(part))
                                         : part);
        }
        std::memmove(bytes.data(), bytes.data() + part.size(), filled - part.size());
        filled -= part.size();
    }
    cp932Lines.Finish();
    utf8Lines.Finish();
    const TextEncoding settled = encoding                ? *encoding
                                 : validUtf8 && highByte ? TextEncoding::Utf8
                                                         : TextEncoding::Cp932;
    const AozoraBodyLines& lines = settled == TextEncoding::Utf8 ? utf8Lines : cp932Lines;
    return BodyWindow{settled, lines.BeginOffset(), lines.EndOffset(), lines.Begin(),
                      byteOrderMark && settled == TextEncoding::Utf8 && lines.BeginOffset() > 0};
}

// A piece of a text whose step carries nothing from one piece to the next,
// and what became of it. The thread that reads fills in its bytes; Process,
// on any thread, converts it; places are within the piece.
struct LinePiece {
    std::string raw;      // the piece's bytes, then the start of the next piece's
    std::size_t size = 0; // bytes of the piece in `raw`

    bool openAtStart = false; // for a step with runPiece: a mark is open before it
    std::uint64_t lines = 0;  // line breaks in it, in normal form
    std::vector<Diagnostic> warnings;
    std::optional<Diagnostic> error;
    bool conversionFault = false; // the error stopped the move to UTF-8
    std::uint64_t replaced = 0;
    TextPosition firstReplaced;
    std::string_view result;
    // What Process threw on a worker thread, for the reading thread to throw
    // in turn when it hands the piece on.
    std::exception_ptr failure;

    void Process(const TextSettings& settings, TextEncoding encoding, TextEncoding target) {
        warnings.clear();
        error.reset();
        conversionFault = false;
        replaced = 0;
        result = {};
        std::string_view text(raw.data(), size);
        // The normal form has a CR LF after every line, the last one too.
        lines = text.empty() || text.back() == '\n'
                    ? bytescan::CountCrLfBreaks(reinterpret_cast<const unsigned char*>(text.data()),
                                                text.size())
                    : bytescan::kNotOnlyCrLf;
        if (lines == bytescan::kNotOnlyCrLf) {
            normalized = NormalizeLineBreaks(text);
            text = normalized;
            lines = bytescan::CountByte(reinterpret_cast<const unsigned char*>(text.data()),
                                        text.size(), '\n');
        }
        std::string_view input = text;
        if (target != encoding) {
            // Not cleared, so that only the pages the text reaches are touched.
            // Sized by the room the raw bytes have, which changes seldom, so
            // that a piece a little larger than those before needs no new room.
            if (utf8RoomSize < 3 * text.size() + 8) {
                utf8RoomSize = 3 * std::max(text.size(), raw.size()) + 8;
                utf8Room = std::make_unique_for_overwrite<char[]>(utf8RoomSize);
            }
            converted.fault.reset();
            converted.replaced = 0;
            const std::size_t written =
                PutCp932AsUtf8(text, settings.unconvertible, utf8Room.get(), converted);
            if (converted.fault) {
                error = Diagnostic{PositionAt(text, converted.fault->offset, encoding),
                                   cli::ConversionFaultMessage(*converted.fault, encoding, target)};
                conversionFault = true;
                return;
            }
            replaced = converted.replaced;
            if (replaced > 0)
                firstReplaced = PositionAt(text, converted.firstReplacedAt, encoding);
            input = std::string_view(utf8Room.get(), written);
        }
        // Room for a result a little larger than any before, made once.
        if (stepped.text.capacity() < input.size())
            stepped.text.reserve(input.size() + input.size() / 4);
        const ConversionStep& step = settings.steps.front();
        if (step.runPiece) {
            step.runPiece(input, openAtStart, stepped.text);
            stepped.warnings.clear();
            stepped.error.reset();
        } else {
            step.runInto(input, target, stepped);
        }
        for (const StepWarning& warning : stepped.warnings)
            warnings.push_back({PositionAt(input, warning.offset, target), warning.message});
        if (stepped.error) {
            error = Diagnostic{PositionAt(input, stepped.error->offset, target),
                               std::move(stepped.error->message)};
            return;
        }
        result = stepped.text;
    }

  private:
    std::string normalized;
    std::unique_ptr<char[]> utf8Room; // the piece in UTF-8, at its start
    std::size_t utf8RoomSize = 0;
    ConvertedText converted;
    StepResult stepped;
};

// Threads that process pieces, one piece each at a time: piece i goes to
// thread i % count, so each thread's pieces come back in the text's order.
class PieceWorkers {
  public:
    PieceWorkers(std::vector<std::unique_ptr<LinePiece>>& pieces, const TextSettings& settings,
                 TextEncoding encoding, TextEncoding target)
        : pieces_(pieces), settings_(settings), encoding_(encoding), target_(target),
          states_(pieces.size(), State::Idle) {
        for (std::size_t i = 0; i < pieces_.size(); ++i)
            threads_.emplace_back([this, i] { Work(i); });
    }
    ~PieceWorkers() {
        {
            const std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    PieceWorkers(const PieceWorkers&) = delete;
    PieceWorkers& operator=(const PieceWorkers&) = delete;

    void Start(std::size_t slot) {
        {
            const std::lock_guard lock(mutex_);
            states_[slot] = State::Queued;
        }
        changed_.notify_all();
    }
    // Waits until the slot's piece is done, if one was started there.
    void Wait(std::size_t slot) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return states_[slot] != State::Queued; });
        states_[slot] = State::Idle;
    }
    void WaitForAll() {
        for (std::size_t slot = 0; slot < states_.size(); ++slot)
            Wait(slot);
    }

  private:
    enum class State { Idle, Queued, Done };

    void Work(std::size_t slot) {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return quit_ || states_[slot] == State::Queued; });
            if (quit_)
                return;
            lock.unlock();
            // An exception must not leave the thread, which would end the
            // program there; running out of memory is reported as on one thread.
            pieces_[slot]->failure = nullptr;
            try {
                pieces_[slot]->Process(settings_, encoding_, target_);
            } catch (...) {
                pieces_[slot]->failure = std::current_exception();
            }
            lock.lock();
            states_[slot] = State::Done;
            changed_.notify_all();
        }
    }

    std::vector<std::unique_ptr<LinePiece>>& pieces_;
    const TextSettings& settings_;
    TextEncoding encoding_;
    TextEncoding target_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<State> states_;
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

// One pass over the file, with the encoding settled or, while every byte so
// far is UTF-8, guessed to be UTF-8.
class PieceRun {
  public:
    enum class End {
        Done,         // `outcome` says how it went
        WholeFile,    // nothing was handed on; the whole text is needed
        GuessedWrong, // the text is code page 932 after all
        OpenAtEnd,    // a step with runPiece left a mark open at the end
    };

    PieceRun(int fd, std::string_view fileName, const TextSettings& settings, TextOutput& output,
             std::size_t pieceSize)
        : fd_(fd), fileName_(fileName), settings_(settings), step_(settings.steps.front()),
          output_(output), pieceSize_(pieceSize) {}

    // `carrying`: a step that can go either way carries open marks from
    // piece to piece rather than sending its pieces to threads.
    End Run(std::optional<TextEncoding> settled, unsigned workers, bool carrying);
    // Reads only the window's bytes, from the file offset the caller set, and
    // counts places from its first line.
    void SetWindow(const BodyWindow& window) { window_ = window; }
    // Where each pass starts reading.
    off_t StartOffset() const { return window_ ? static_cast<off_t>(window_->begin) : 0; }
    TextEncoding Encoding() const { return encoding_; }

    TextOutcome outcome;

  private:
    // Decides the encoding from the first bytes read, and whether this pass
    // can convert the text.
    bool Start(std::string_view data, bool atEnd, std::optional<TextEncoding> settled);
    // Whether the bytes of a piece, read first in this pass, are still UTF-8
    // when that is only guessed (and the whole text is when they end it).
    bool StillAsGuessed(std::string_view fresh, bool atEnd);
    // The pass for a step that carries open marks into the next piece.
    End RunCarrying();
    // Hands on a piece of normal-form text; the end of what it handed on,
    // before which nothing is looked at again.
    std::size_t Carry(std::string_view text, bool atEnd);
    // The pass for a step that carries nothing, or only whether a mark is
    // open (runPiece), on `workers` threads.
    End RunLines(unsigned workers);
    // Hands on a converted piece, in the order of the text; false after an error.
    bool HandOn(const LinePiece& piece);
    // ReadFull, no further than the window's end.
    std::optional<std::size_t> Read(char* into, std::size_t wanted);

    int fd_;
    std::string_view fileName_;
    const TextSettings& settings_;
    const ConversionStep& step_;
    TextOutput& output_;
    std::size_t pieceSize_;

    TextEncoding encoding_ = TextEncoding::Cp932;
    TextEncoding target_ = TextEncoding::Cp932;
    bool guessing_ = false;
    bool sawHighByte_ = false;
    // Where the piece starts in the whole text, for the places in messages.
    LinePlace before_;
    std::uint64_t replaced_ = 0;
    std::optional<TextPosition> firstReplaced_;

    bool first_ = true;
    std::optional<TextEncoding> settled_;

    std::optional<BodyWindow> window_;
    std::uint64_t unread_ = 0; // bytes of the window not read yet
    bool prefixDue_ = false;   // the byte order mark still to go before the body

    // Used again from piece to piece, and from a pass to the next.
    std::string buffer_;
    std::string normalized_;
    std::vector<std::unique_ptr<LinePiece>> pieces_;
};

bool PieceRun::Start(std::string_view data, bool atEnd, std::optional<TextEncoding> settled) {
    // Refused by the whole-text conversion, which says why.
    if (StartsWithUtf16ByteOrderMark(data))
        return false;
    if (!settled)
        settled = DeclaredEncoding(data, fileName_);
    if (!settled) {
        // Bytes that are no UTF-8 settle code page 932 before the whole text
        // is seen. Else the text is taken for UTF-8 as long as it stays so,
        // when what was handed on can be taken back.
        if (atEnd)
            settled = DetectEncoding(data, fileName_);
        else if (!IsValidUtf8(data, true))
            settled = TextEncoding::Cp932;
        else if (!output_.CanRestart())
            return false;
        else
            guessing_ = true;
    }
    encoding_ = settled ? *settled : TextEncoding::Utf8;
    target_ = settings_.outputEncoding ? *settings_.outputEncoding
              : settings_.cp932AsUtf8 && encoding_ == TextEncoding::Cp932 ? TextEncoding::Utf8
                                                                          : encoding_;
    if (target_ == TextEncoding::Cp932 && !step_.piecewiseInCp932)
        return false;
    // Only a step that carries nothing from piece to piece can have its text
    // moved to the other encoding piece by piece; and the pieces are cut in
    // code page 932 only, whose line breaks are single bytes as in UTF-8.
    if (target_ != encoding_ && (step_.stream || encoding_ != TextEncoding::Cp932))
        return false;
    // A byte that is no character stops the conversion; what went out before
    // it must be taken back then, or, where the output cannot take anything
    // back, the text is first looked through for such a byte.
    if (target_ != encoding_ && settings_.unconvertible == Unconvertible::Refuse &&
        !output_.CanRestart() && !EveryByteIsCp932Character(fd_))
        return false;
    return true;
}

bool PieceRun::StillAsGuessed(std::string_view fresh, bool atEnd) {
    if (!IsValidUtf8(fresh, atEnd))
        return false;
    // The whole text is UTF-8 only with a byte of 0x80 or more before a
    // sequence cut off at its end; all ASCII it converts the same either way.
    const std::string_view whole =
        atEnd ? fresh.substr(0, fresh.size() - utf8::CutOffEndLength(fresh)) : fresh;
    sawHighByte_ = sawHighByte_ || HasHighByte(whole);
    return !(atEnd && !sawHighByte_ && whole.size() != fresh.size());
}

std::size_t PieceRun::Carry(std::string_view text, bool atEnd) {
    OneBehind piece(output_);
    const StreamedStep streamed = step_.stream(text, target_, piece);
    const std::size_t handOn = !atEnd && streamed.unclosedAt ? *streamed.unclosedAt : text.size();
    piece.Finish(text, handOn);
    output_.Finish();
    for (const StepWarning& warning : streamed.warnings)
        if (warning.offset < handOn)
            outcome.warnings.push_back(
                {Shifted(PositionAt(text, warning.offset, target_), before_), warning.message});
    return handOn;
}

PieceRun::End PieceRun::Run(std::optional<TextEncoding> settled, unsigned workers, bool carrying) {
    outcome = {};
    guessing_ = false;
    sawHighByte_ = false;
    before_ = {};
    replaced_ = 0;
    firstReplaced_.reset();
    first_ = true;
    settled_ = settled;
    if (window_) {
        before_.lines = window_->firstLine;
        unread_ = window_->end - window_->begin;
        prefixDue_ = window_->byteOrderMark;
    }
    if (!step_.stream)
        return RunLines(std::max(workers, 1u));
    // Pieces on threads are worth it with more than one; a mark open at the
    // end means starting again, which the output must allow.
    if (step_.runPiece && workers > 1 && !carrying && output_.CanRestart())
        return RunLines(workers);
    return RunCarrying();
}

PieceRun::End PieceRun::RunCarrying() {
    // The buffer holds the text carried over from the last piece (normal
    // form already, and looked at before), then bytes as read.
    std::size_t filled = 0;
    std::size_t carried = 0;
    bool atEnd = false;

    for (;;) {
        // At least a piece of new bytes, and as many as are carried, so that
        // a mark left open for long is looked at again only a few times.
        const std::size_t wanted = std::max(pieceSize_, filled);
        if (buffer_.size() < filled + wanted)
            buffer_.resize(filled + wanted);
        const std::optional<std::size_t> got = Read(buffer_.data() + filled, wanted);
        if (!got) {
            outcome.error = Diagnostic{std::nullopt, cli::SystemError("cannot read", errno)};
            return End::Done;
        }
        atEnd = *got < wanted;
        filled += *got;
        const std::string_view data(buffer_.data(), filled);

        if (first_) {
            first_ = false;
            if (!Start(data, atEnd, settled_))
                return End::WholeFile;
        }

        std::size_t end = filled;
        if (!atEnd) {
            const std::size_t lastBreak = data.rfind('\n');
            if (lastBreak == std::string_view::npos)
                continue;
            end = lastBreak + 1;
        }
        const std::string_view raw = data.substr(0, end);
        if (guessing_ && !StillAsGuessed(raw.substr(carried), atEnd))
            return End::GuessedWrong;
        std::string_view text = raw;
        // The normal form has a CR LF after every line, the last one too.
        const std::size_t breaks =
            raw.empty() || raw.back() == '\n'
                ? bytescan::CountCrLfBreaks(reinterpret_cast<const unsigned char*>(raw.data()),
                                            raw.size())
                : bytescan::kNotOnlyCrLf;
        if (breaks == bytescan::kNotOnlyCrLf) {
            normalized_ = NormalizeLineBreaks(raw);
            text = normalized_;
        }

        const std::size_t handOn = Carry(text, atEnd);
        if (atEnd)
            return End::Done;

        // The places in the next piece count from where it starts; a piece
        // handed on whole ends after a line break.
        const LinePlace consumed = breaks != bytescan::kNotOnlyCrLf && handOn == text.size()
                                       ? LinePlace{breaks, 0}
                                       : PlaceAfter(text.substr(0, handOn), target_);
        before_.columns =
            consumed.lines == 0 ? before_.columns + consumed.columns : consumed.columns;
        before_.lines += consumed.lines;

        // The next piece starts with what was not handed on.
        const std::string_view kept = text.substr(handOn);
        const std::size_t rest = filled - end;
        if (buffer_.size() < kept.size() + rest)
            buffer_.resize(kept.size() + rest);
        if (text.data() == buffer_.data()) {
            std::memmove(buffer_.data(), buffer_.data() + handOn, filled - handOn);
        } else {
            std::memmove(buffer_.data() + kept.size(), buffer_.data() + end, rest);
            std::memcpy(buffer_.data(), kept.data(), kept.size());
        }
        filled = kept.size() + rest;
        carried = kept.size();
    }
}

std::optional<std::size_t> PieceRun::Read(char* into, std::size_t wanted) {
    if (!window_)
        return ReadFull(fd_, into, wanted);
    const auto got =
        ReadFull(fd_, into, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, unread_)));
    if (got)
        unread_ -= *got;
    return got;
}

bool PieceRun::HandOn(const LinePiece& piece) {
    if (piece.failure)
        std::rethrow_exception(piece.failure);
    if (piece.error) {
        // A byte that is no character stops the whole text before any step
        // runs, so the step's warnings before it would not have been given.
        if (piece.conversionFault)
            outcome.warnings.clear();
        for (const Diagnostic& warning : piece.warnings)
            outcome.warnings.push_back({Shifted(*warning.position, before_), warning.message});
        outcome.error = Diagnostic{Shifted(*piece.error->position, before_), piece.error->message};
        return false;
    }
    if (piece.replaced > 0 && replaced_ == 0)
        firstReplaced_ = Shifted(piece.firstReplaced, before_);
    replaced_ += piece.replaced;
    for (const Diagnostic& warning : piece.warnings)
        outcome.warnings.push_back({Shifted(*warning.position, before_), warning.message});
    if (prefixDue_) {
        output_.Keep(kUtf8ByteOrderMark);
        prefixDue_ = false;
    }
    output_.Keep(piece.result);
    output_.Finish();
    before_.lines += piece.lines;
    return true;
}

PieceRun::End PieceRun::RunLines(unsigned workers) {
    while (pieces_.size() < workers)
        pieces_.push_back(std::make_unique<LinePiece>());
    std::optional<PieceWorkers> threads;
    // Pieces started and not yet handed on: those from `oldest` to `next`.
    std::size_t oldest = 0;
    std::size_t next = 0;
    const auto finish = [&](End end) {
        if (threads)
            threads->WaitForAll();
        return end;
    };
    // The bytes after the last piece's end, which start the next piece.
    std::string_view carry;
    // Whether a mark is open after the pieces read so far (runPiece).
    bool open = false;

    for (bool atEnd = false; !atEnd; ++next) {
        LinePiece& piece = *pieces_[next % workers];
        // The piece that last used this place is the oldest one out.
        if (threads && next - oldest == workers) {
            threads->Wait(next % workers);
            if (!HandOn(piece))
                return finish(End::Done);
            ++oldest;
        }

        // This piece starts with what the last one left, which on one thread
        // lies in this piece's own bytes.
        // Room is made with some to spare, so that it is seldom made again
        // for the few bytes more that a piece carries over.
        std::size_t filled = carry.size();
        const std::size_t room = filled + pieceSize_ + pieceSize_ / 4;
        // (Nothing carried may have no bytes at all to point to, which the
        // copies must not be handed.)
        if (threads) {
            if (piece.raw.size() < filled + pieceSize_)
                piece.raw.resize(room);
            if (filled > 0)
                std::memcpy(piece.raw.data(), carry.data(), filled);
        } else {
            if (filled > 0)
                std::memmove(piece.raw.data(), carry.data(), filled);
            if (piece.raw.size() < filled + pieceSize_)
                piece.raw.resize(room);
        }
        std::size_t end = 0;
        while (end == 0) {
            const std::size_t wanted = piece.raw.size() - filled;
            const std::optional<std::size_t> got = Read(piece.raw.data() + filled, wanted);
            if (!got) {
                outcome.error = Diagnostic{std::nullopt, cli::SystemError("cannot read", errno)};
                return finish(End::Done);
            }
            atEnd = *got < wanted;
            filled += *got;
            const std::string_view data(piece.raw.data(), filled);
            if (first_) {
                first_ = false;
                if (!Start(data, atEnd, settled_))
                    return End::WholeFile;
                if (workers > 1)
                    threads.emplace(pieces_, settings_, encoding_, target_);
            }
            if (atEnd) {
                end = filled;
                break;
            }
            const std::size_t lastBreak = data.rfind('\n');
            if (lastBreak != std::string_view::npos)
                end = lastBreak + 1;
            else
                piece.raw.resize(2 * piece.raw.size()); // a line longer than a piece
        }
        piece.size = end;
        carry = std::string_view(piece.raw.data() + end, filled - end);
        if (guessing_ && !StillAsGuessed(std::string_view(piece.raw.data(), end), atEnd))
            return finish(End::GuessedWrong);
        if (step_.runPiece) {
            piece.openAtStart = open;
            open = step_.endsOpen(std::string_view(piece.raw.data(), end), open);
        }

        if (threads) {
            threads->Start(next % workers);
        } else {
            piece.Process(settings_, encoding_, target_);
            if (!HandOn(piece))
                return End::Done;
            ++oldest;
        }
    }
    for (; oldest < next; ++oldest) {
        threads->Wait(oldest % workers);
        if (!HandOn(*pieces_[oldest % workers]))
            return finish(End::Done);
    }
    if (open)
        return End::OpenAtEnd;
    if (replaced_ > 0)
        outcome.warnings.insert(outcome.warnings.begin(),
                                {firstReplaced_, cli::ReplacedMessage(replaced_, target_)});
    return End::Done;
}

} // namespace

bool CanConvertPiecewise(const TextSettings& settings) {
    if (settings.steps.size() != 1)
        return false;
    const ConversionStep& step = settings.steps.front();
    return step.piecewise && (step.stream || step.runInto);
}

std::optional<TextOutcome> ConvertPiecewise(int fd, std::string_view fileName,
                                            const TextSettings& settings, TextOutput& output,
                                            unsigned workers, std::size_t pieceSize) {
    PieceRun run(fd, fileName, settings, output, pieceSize);
    std::optional<TextEncoding> settled = settings.inputEncoding;
    if (settings.steps.front().keepsAozoraBody) {
        const std::optional<BodyWindow> window = FindBodyWindow(fd, fileName, settled);
        if (!window)
            return std::nullopt;
        // Bytes outside the body that are no character stop the whole text
        // when it is moved to UTF-8 (or are counted in its warning), as they
        // do when it is read whole: such a text is read whole.
        const bool toUtf8 = window->encoding == TextEncoding::Cp932 &&
                            (settings.outputEncoding ? *settings.outputEncoding
                             : settings.cp932AsUtf8  ? TextEncoding::Utf8
                                                     : TextEncoding::Cp932) == TextEncoding::Utf8;
        if (toUtf8 && (!EveryByteIsCp932Character(fd, 0, static_cast<off_t>(window->begin)) ||
                       !EveryByteIsCp932Character(fd, static_cast<off_t>(window->end))))
            return std::nullopt;
        settled = window->encoding;
        run.SetWindow(*window);
        if (::lseek(fd, run.StartOffset(), SEEK_SET) != run.StartOffset())
            return std::nullopt;
    }
    bool carrying = false;
    for (;;) {
        switch (run.Run(settled, workers, carrying)) {
        case PieceRun::End::Done:
            return std::move(run.outcome);
        case PieceRun::End::WholeFile:
            return std::nullopt;
        case PieceRun::End::GuessedWrong:
            // What went out as UTF-8 is taken back and the text read again.
            settled = TextEncoding::Cp932;
            break;
        case PieceRun::End::OpenAtEnd:
            // The mark left open is kept as text, with a warning at its place,
            // which only the pass that carries it from piece to piece knows.
            settled = run.Encoding();
            carrying = true;
            break;
        }
        if (!output.Restart()) {
            TextOutcome failed;
            failed.error = Diagnostic{std::nullopt, cli::SystemError("cannot write", errno)};
            return failed;
        }
        if (::lseek(fd, run.StartOffset(), SEEK_SET) != run.StartOffset()) {
            TextOutcome failed;
            failed.error = Diagnostic{std::nullopt, cli::SystemError("cannot read", errno)};
            return failed;
        }
    }
}
