#include "strip/PiecewiseConversion.h"

#include "base/TextEncoding.h"
#include "base/TextPosition.h"
#include "base/Utf8.h"
#include "conversion/ByteScan.h"
#include "conversion/LineBreaks.h"
#include "strip/CliMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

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
    std::size_t lineStart = 0;
    for (const char *at = consumed.data(), *end = consumed.data() + consumed.size();
         (at = static_cast<const char*>(
              std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr;
         ++at) {
        ++place.lines;
        lineStart = static_cast<std::size_t>(at - consumed.data()) + 1;
    }
    const std::string_view lastLine = consumed.substr(lineStart);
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

// One pass over the file, with the encoding settled or, while every byte so
// far is UTF-8, guessed to be UTF-8.
class PieceRun {
  public:
    enum class End {
        Done,         // `outcome` says how it went
        WholeFile,    // nothing was handed on; the whole text is needed
        GuessedWrong, // the text is code page 932 after all
    };

    PieceRun(int fd, std::string_view fileName, const TextSettings& settings, TextOutput& output,
             std::size_t pieceSize)
        : fd_(fd), fileName_(fileName), settings_(settings), step_(settings.steps.front()),
          output_(output), pieceSize_(pieceSize) {}

    End Run(std::optional<TextEncoding> settled);

    TextOutcome outcome;

  private:
    // Decides the encoding from the first bytes read, and whether this pass
    // can convert the text.
    bool Start(std::string_view data, bool atEnd, std::optional<TextEncoding> settled);
    // Hands on a piece of normal-form text in the input encoding; the end of
    // what it handed on, before which nothing is looked at again.
    std::optional<std::size_t> Convert(std::string_view text, bool atEnd);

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

    // Used again from piece to piece, and from a pass to the next.
    std::string buffer_;
    std::string normalized_;
    std::string utf8Room_; // the piece in UTF-8, at its start
    ConvertedText converted_;
    StepResult stepped_;
};

bool PieceRun::Start(std::string_view data, bool atEnd, std::optional<TextEncoding> settled) {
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
    // it must be taken back then.
    if (target_ != encoding_ && settings_.unconvertible == Unconvertible::Refuse &&
        !output_.CanRestart())
        return false;
    return true;
}

std::optional<std::size_t> PieceRun::Convert(std::string_view text, bool atEnd) {
    std::string_view input = text;
    if (target_ != encoding_) {
        if (utf8Room_.size() < 3 * text.size() + 8)
            utf8Room_.resize(3 * text.size() + 8);
        converted_.fault.reset();
        converted_.replaced = 0;
        const std::size_t written =
            PutCp932AsUtf8(text, settings_.unconvertible, utf8Room_.data(), converted_);
        if (converted_.fault) {
            // The whole text would have stopped here before any step ran.
            outcome.warnings.clear();
            outcome.error =
                Diagnostic{Shifted(PositionAt(text, converted_.fault->offset, encoding_), before_),
                           cli::ConversionFaultMessage(*converted_.fault, encoding_, target_)};
            return std::nullopt;
        }
        if (converted_.replaced > 0 && replaced_ == 0)
            firstReplaced_ =
                Shifted(PositionAt(text, converted_.firstReplacedAt, encoding_), before_);
        replaced_ += converted_.replaced;
        input = std::string_view(utf8Room_.data(), written);
    }

    if (step_.stream) {
        OneBehind piece(output_);
        const StreamedStep streamed = step_.stream(input, target_, piece);
        const std::size_t handOn =
            !atEnd && streamed.unclosedAt ? *streamed.unclosedAt : input.size();
        piece.Finish(input, handOn);
        output_.Finish();
        for (const StepWarning& warning : streamed.warnings)
            if (warning.offset < handOn)
                outcome.warnings.push_back(
                    {Shifted(PositionAt(input, warning.offset, target_), before_),
                     warning.message});
        return handOn;
    }

    step_.runInto(input, target_, stepped_);
    for (const StepWarning& warning : stepped_.warnings)
        outcome.warnings.push_back(
            {Shifted(PositionAt(input, warning.offset, target_), before_), warning.message});
    if (stepped_.error) {
        outcome.error =
            Diagnostic{Shifted(PositionAt(input, stepped_.error->offset, target_), before_),
                       std::move(stepped_.error->message)};
        return std::nullopt;
    }
    output_.Keep(stepped_.text);
    output_.Finish();
    return input.size();
}

PieceRun::End PieceRun::Run(std::optional<TextEncoding> settled) {
    outcome = {};
    guessing_ = false;
    sawHighByte_ = false;
    before_ = {};
    replaced_ = 0;
    firstReplaced_.reset();
    // The buffer holds the text carried over from the last piece (normal
    // form already, and looked at before), then bytes as read.
    std::size_t filled = 0;
    std::size_t carried = 0;
    bool atEnd = false;
    bool first = true;

    for (;;) {
        // At least a piece of new bytes, and as many as are carried, so that
        // a mark left open for long is looked at again only a few times.
        const std::size_t wanted = std::max(pieceSize_, filled);
        if (buffer_.size() < filled + wanted)
            buffer_.resize(filled + wanted);
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t read = ::read(fd_, buffer_.data() + filled + got, wanted - got);
            if (read < 0) {
                if (errno == EINTR)
                    continue;
                outcome.error = Diagnostic{std::nullopt, cli::SystemError("cannot read", errno)};
                return End::Done;
            }
            if (read == 0) {
                atEnd = true;
                break;
            }
            got += static_cast<std::size_t>(read);
        }
        filled += got;
        const std::string_view data(buffer_.data(), filled);

        if (first) {
            first = false;
            if (!Start(data, atEnd, settled))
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
        if (guessing_) {
            const std::string_view fresh = raw.substr(carried);
            if (!IsValidUtf8(fresh, atEnd))
                return End::GuessedWrong;
            // The whole text is UTF-8 only with a byte of 0x80 or more before a
            // sequence cut off at its end; all ASCII it converts the same
            // either way.
            const std::string_view whole =
                atEnd ? fresh.substr(0, fresh.size() - utf8::CutOffEndLength(fresh)) : fresh;
            sawHighByte_ = sawHighByte_ || HasHighByte(whole);
            if (atEnd && !sawHighByte_ && whole.size() != fresh.size())
                return End::GuessedWrong;
        }
        std::string_view text = raw;
        if (!HasNormalLineBreaks(raw)) {
            normalized_ = NormalizeLineBreaks(raw);
            text = normalized_;
        }

        const std::optional<std::size_t> handOn = Convert(text, atEnd);
        if (!handOn)
            return End::Done;
        if (atEnd) {
            if (replaced_ > 0)
                outcome.warnings.insert(outcome.warnings.begin(),
                                        {firstReplaced_, cli::ReplacedMessage(replaced_, target_)});
            return End::Done;
        }

        // The places in the next piece count from where it starts. A step
        // that carries nothing took the whole piece, which ends after a line
        // break, so it counts in lines alone; one that carries took it as it
        // is, and may have handed on part of a line.
        const std::size_t handedOn = step_.stream ? *handOn : text.size();
        const LinePlace consumed =
            step_.stream
                ? PlaceAfter(text.substr(0, handedOn), target_)
                : LinePlace{bytescan::CountByte(reinterpret_cast<const unsigned char*>(text.data()),
                                                text.size(), '\n'),
                            0};
        before_.columns =
            consumed.lines == 0 ? before_.columns + consumed.columns : consumed.columns;
        before_.lines += consumed.lines;

        // The next piece starts with what was not handed on.
        const std::string_view kept = text.substr(handedOn);
        const std::size_t rest = filled - end;
        if (buffer_.size() < kept.size() + rest)
            buffer_.resize(kept.size() + rest);
        if (text.data() == buffer_.data()) {
            std::memmove(buffer_.data(), buffer_.data() + handedOn, filled - handedOn);
        } else {
            std::memmove(buffer_.data() + kept.size(), buffer_.data() + end, rest);
            std::memcpy(buffer_.data(), kept.data(), kept.size());
        }
        filled = kept.size() + rest;
        carried = kept.size();
    }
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
                                            std::size_t pieceSize) {
    PieceRun run(fd, fileName, settings, output, pieceSize);
    std::optional<TextEncoding> settled = settings.inputEncoding;
    for (;;) {
        switch (run.Run(settled)) {
        case PieceRun::End::Done:
            return std::move(run.outcome);
        case PieceRun::End::WholeFile:
            return std::nullopt;
        case PieceRun::End::GuessedWrong:
            break;
        }
        // What went out as UTF-8 is taken back and the text read again.
        if (!output.Restart()) {
            TextOutcome failed;
            failed.error = Diagnostic{std::nullopt, cli::SystemError("cannot write", errno)};
            return failed;
        }
        if (::lseek(fd, 0, SEEK_SET) != 0) {
            TextOutcome failed;
            failed.error = Diagnostic{std::nullopt, cli::SystemError("cannot read", errno)};
            return failed;
        }
        settled = TextEncoding::Cp932;
    }
}
