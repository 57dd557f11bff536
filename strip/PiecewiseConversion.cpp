#include "strip/PiecewiseConversion.h"

#include "base/TextPosition.h"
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

} // namespace

bool CanConvertPiecewise(const TextSettings& settings) {
    return settings.steps.size() == 1 && settings.steps.front().piecewise &&
           settings.steps.front().stream;
}

std::optional<TextOutcome> ConvertPiecewise(int fd, std::string_view fileName,
                                            const TextSettings& settings, TextOutput& output,
                                            std::size_t pieceSize) {
    TextOutcome outcome;
    const ConversionStep& step = settings.steps.front();
    std::optional<TextEncoding> encoding = settings.inputEncoding;
    // The buffer holds the text carried over from the last piece (normal
    // form already), then bytes as read.
    std::string buffer;
    std::size_t filled = 0;
    bool atEnd = false;
    bool first = true;
    std::string normalized;
    OneBehind piece(output);
    // Where the buffer starts in the whole text, for the places in messages.
    LinePlace before;

    for (;;) {
        // At least a piece of new bytes, and as many as are carried, so that
        // a mark left open for long is looked at again only a few times.
        const std::size_t wanted = std::max(pieceSize, filled);
        if (buffer.size() < filled + wanted)
            buffer.resize(filled + wanted);
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t read = ::read(fd, buffer.data() + filled + got, wanted - got);
            if (read < 0) {
                if (errno == EINTR)
                    continue;
                outcome.error = Diagnostic{std::nullopt, cli::SystemError("cannot read", errno)};
                return outcome;
            }
            if (read == 0) {
                atEnd = true;
                break;
            }
            got += static_cast<std::size_t>(read);
        }
        filled += got;
        const std::string_view data(buffer.data(), filled);

        if (first) {
            first = false;
            if (!encoding) {
                const TextEncoding detected = DetectEncoding(data, fileName);
                // Only bytes that are no UTF-8 settle code page 932 before the
                // whole text is seen.
                if (!atEnd && (detected != TextEncoding::Cp932 || IsValidUtf8(data, true)))
                    return std::nullopt;
                encoding = detected;
            }
            if (settings.outputEncoding && *settings.outputEncoding != *encoding)
                return std::nullopt;
        }

        std::size_t end = filled;
        if (!atEnd) {
            const std::size_t lastBreak = data.rfind('\n');
            if (lastBreak == std::string_view::npos)
                continue;
            end = lastBreak + 1;
        }
        const std::string_view raw = data.substr(0, end);
        std::string_view text = raw;
        if (!HasNormalLineBreaks(raw)) {
            normalized = NormalizeLineBreaks(raw);
            text = normalized;
        }

        const StreamedStep streamed = step.stream(text, *encoding, piece);
        const std::size_t handOn =
            !atEnd && streamed.unclosedAt ? *streamed.unclosedAt : text.size();
        piece.Finish(text, handOn);
        output.Finish();
        for (const StepWarning& warning : streamed.warnings) {
            if (warning.offset >= handOn)
                continue;
            TextPosition position = PositionAt(text, warning.offset, *encoding);
            if (position.line == 1)
                position.column += before.columns;
            position.line += before.lines;
            outcome.warnings.push_back({position, warning.message});
        }
        if (atEnd)
            return outcome;

        const LinePlace consumed = PlaceAfter(text.substr(0, handOn), *encoding);
        before.columns = consumed.lines == 0 ? before.columns + consumed.columns : consumed.columns;
        before.lines += consumed.lines;

        // The next piece starts with what was not handed on.
        const std::string_view carried = text.substr(handOn);
        const std::size_t rest = filled - end;
        if (buffer.size() < carried.size() + rest)
            buffer.resize(carried.size() + rest);
        if (text.data() == buffer.data()) {
            std::memmove(buffer.data(), buffer.data() + handOn, filled - handOn);
        } else {
            std::memmove(buffer.data() + carried.size(), buffer.data() + end, rest);
            std::memcpy(buffer.data(), carried.data(), carried.size());
        }
        filled = carried.size() + rest;
    }
}
