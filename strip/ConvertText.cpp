#include "strip/ConvertText.h"

#include "base/Cp932Codec.h"
#include "base/Messages.h"
#include "conversion/ByteScan.h"
#include "strip/CliMessages.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

std::uint64_t LineBreaksIn(std::string_view text) {
    return bytescan::CountByte(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                               '\n');
}

// Hands stretches on one behind, so that the last one can be cut short where
// a mark left open at the end of a piece starts: only the strip's return
// tells where that is.
class CutAtOpenMark final : public KeptStretches {
  public:
    explicit CutAtOpenMark(Sink& sink) : sink_(sink) {}
    void Keep(std::string_view stretch) override {
        if (!held_.empty())
            sink_.Keep(held_);
        held_ = stretch;
    }
    // Hands on the last stretch, without what lies at or after `end` in `text`.
    void Finish(std::string_view text, std::size_t end) {
        const auto offset = static_cast<std::size_t>(held_.data() - text.data());
        if (!held_.empty() && offset < end)
            sink_.Keep(held_.substr(0, end - offset));
        held_ = {};
    }

  private:
    Sink& sink_;
    std::string_view held_;
};

// The first code point of a produced character that code page 932 cannot
// hold: of a kana with a combining mark, the mark.
char32_t FirstUnheld(std::u32string_view character) {
    for (const char32_t c : character)
        if (c > 0xFFFF ||
            (c != U'?' && cp932::Encode(std::u16string(1, static_cast<char16_t>(c))) == "?"))
            return c;
    return character.front();
}

Finding TextFinding(FindingKind kind, bool error, TextPosition place) {
    Finding finding;
    finding.kind = kind;
    finding.error = error;
    finding.place = place;
    return finding;
}

// Moves `text` from `encoding` to `target`; false after a fault, which is in
// `outcome` then.
bool MoveToOutputEncoding(std::string_view& text, TextEncoding encoding, TextEncoding target,
                          Unconvertible unconvertible, TextRoom& room, TextOutcome& outcome) {
    ConvertedText moved;
    std::string_view result;
    if (encoding == TextEncoding::Cp932) {
        // Not cleared, so that only the pages the text reaches are touched.
        if (room.utf8Size < 3 * text.size() + 8) {
            room.utf8Size = 3 * text.size() + text.size() / 2 + 8;
            room.utf8 = std::make_unique_for_overwrite<char[]>(room.utf8Size);
        }
        const std::size_t written = PutCp932AsUtf8(text, unconvertible, room.utf8.get(), moved);
        result = std::string_view(room.utf8.get(), written);
    } else {
        moved = Utf8ToCp932(text, unconvertible);
        room.moved = std::move(moved.text);
        result = room.moved;
    }
    if (moved.fault) {
        Finding fault = TextFinding(FindingKind::Unconvertible, true,
                                    PositionAt(text, moved.fault->offset, encoding));
        fault.from = encoding;
        fault.to = target;
        fault.fault = std::move(moved.fault);
        outcome.findings.push_back(std::move(fault));
        outcome.failed = true;
        return false;
    }
    if (moved.replaced > 0) {
        Finding replaced = TextFinding(FindingKind::Replaced, false,
                                       PositionAt(text, moved.firstReplacedAt, encoding));
        replaced.count = moved.replaced;
        replaced.from = encoding;
        replaced.to = target;
        outcome.findings.push_back(std::move(replaced));
    }
    text = result;
    return true;
}

// Where the text from `offset` on starts, from the start of `text`, which
// holds `lineBreaks` line breaks; only the text after `offset` is counted.
LinePlace PlaceOf(std::string_view text, std::size_t offset, std::uint64_t lineBreaks,
                  TextEncoding encoding) {
    const std::string_view before = text.substr(0, offset);
    const std::size_t lastBreak = before.rfind('\n');
    const std::string_view line =
        lastBreak == std::string_view::npos ? before : before.substr(lastBreak + 1);
    return {lineBreaks - LineBreaksIn(text.substr(offset)),
            PositionAt(line, line.size(), encoding).column - 1};
}

// Where the tag strip of `text` left a tag open: at the first "<" after the
// last ">", since any "<" before that ">" is inside the tag it closed.
std::size_t OpenTagAt(std::string_view text) {
    const std::size_t lastClose = text.rfind('>');
    return text.find('<', lastClose == std::string_view::npos ? 0 : lastClose + 1);
}

void Strip(MarkStrip strip, std::string_view text, TextEncoding target, const TextPiece& piece,
           TextRoom& room, Sink& sink, TextOutcome& outcome) {
    outcome.text = text;
    std::optional<std::size_t> open;
    if (piece.first && piece.last) {
        // A whole text: the stretches go from where they lie.
        const StripFindings found = StripMarksInto(strip, text, target, sink);
        if (found.unclosed)
            open = found.unclosedAt;
    } else if (strip == MarkStrip::HtmlTags) {
        // Tags come every few bytes, too often to hand each stretch between
        // them on by itself: what is kept is copied together a block at a time.
        if (StripHtmlTagsOfPiece(text, false, room.stripped)) {
            open = OpenTagAt(text);
            if (piece.last)
                room.stripped.append(text.substr(*open));
        }
        sink.Keep(room.stripped);
    } else if (piece.last) {
        const StripFindings found = StripMarksInto(strip, text, target, sink);
        if (found.unclosed)
            open = found.unclosedAt;
    } else {
        CutAtOpenMark cut(sink);
        const StripFindings found = StripMarksInto(strip, text, target, cut);
        if (found.unclosed)
            open = found.unclosedAt;
        cut.Finish(text, open ? *open : text.size());
    }
    if (piece.last) {
        if (open)
            outcome.findings.push_back(
                TextFinding(FindingKind::UnclosedMark, false, PositionAt(text, *open, target)));
        return;
    }
    outcome.lineBreaks = LineBreaksIn(text);
    outcome.handedOn = {outcome.lineBreaks, 0};
    if (open) {
        outcome.held = text.substr(*open);
        outcome.handedOn = PlaceOf(text, *open, outcome.lineBreaks, target);
    }
}

void Clean(const AozoraOptions& options, Unconvertible unconvertible, std::string_view text,
           TextEncoding target, bool last, TextRoom& room, Sink& sink, TextOutcome& outcome) {
    AozoraCleanupResult& cleaned = room.cleaned;
    // Not cleared, so that only the pages the text reaches are touched.
    const std::size_t needed = AozoraCleanupRoom(text.size());
    if (room.cleanedSize < needed) {
        room.cleanedSize = needed + needed / 2;
        room.cleanedBytes = std::make_unique_for_overwrite<char[]>(room.cleanedSize);
    }
    const std::size_t written =
        CleanAozoraTo(text, target, options, room.cleanedBytes.get(), cleaned);
    const std::size_t before = outcome.findings.size();
    for (const AozoraWarning& warning : cleaned.warnings) {
        const bool unclosed = warning.kind == AozoraWarningKind::UnclosedReading ||
                              warning.kind == AozoraWarningKind::UnclosedNote;
        Finding finding = TextFinding(unclosed ? FindingKind::UnclosedMark : FindingKind::Gaiji,
                                      false, {warning.place.line, warning.place.column});
        if (!unclosed)
            finding.detail = warning.message;
        outcome.findings.push_back(std::move(finding));
    }
    if (!cleaned.unencodable.empty()) {
        const UnencodableCharacter& first = cleaned.unencodable.front();
        const TextPosition place{first.place.line, first.place.column};
        if (unconvertible == Unconvertible::Refuse) {
            // The conversion stops there: what lies after it is not looked at.
            outcome.findings.erase(
                std::find_if(outcome.findings.begin() + static_cast<std::ptrdiff_t>(before),
                             outcome.findings.end(),
                             [&](const Finding& f) {
                                 return f.place->line > place.line ||
                                        (f.place->line == place.line &&
                                         f.place->column >= place.column);
                             }),
                outcome.findings.end());
            Finding fault = TextFinding(FindingKind::Unconvertible, true, place);
            fault.from = target;
            fault.to = target;
            fault.fault = ConversionFault{first.place.offset, {}, FirstUnheld(first.character)};
            outcome.findings.push_back(std::move(fault));
            outcome.failed = true;
            return;
        }
        // One warning for all, at the first, among the others in text order.
        Finding replaced = TextFinding(FindingKind::Replaced, false, place);
        replaced.count = cleaned.unencodable.size();
        replaced.from = target;
        replaced.to = target;
        const auto at = std::upper_bound(
            outcome.findings.begin() + static_cast<std::ptrdiff_t>(before), outcome.findings.end(),
            place, [](const TextPosition& p, const Finding& f) {
                return p.line < f.place->line ||
                       (p.line == f.place->line && p.column < f.place->column);
            });
        outcome.findings.insert(at, std::move(replaced));
    }
    sink.Keep(std::string_view(room.cleanedBytes.get(), written));
    if (!last) {
        outcome.lineBreaks = LineBreaksIn(text);
        outcome.handedOn = {outcome.lineBreaks, 0};
    }
}

void ReadPage(const HtmlTextOptions& options, Unconvertible unconvertible, std::string_view text,
              TextEncoding target, TextRoom& room, Sink& sink, TextOutcome& outcome) {
    HtmlTextOptions chosen = options;
    chosen.findCp932Gaps = target == TextEncoding::Cp932;
    HtmlTextResult page = HtmlToText(text, target, chosen);
    for (const HtmlTextWarning& warning : page.warnings) {
        Finding finding =
            TextFinding(FindingKind::Other, false, {warning.place.line, warning.place.column});
        finding.detail = warning.kind == HtmlTextWarningKind::BytesReplaced
                             ? cli::BytesReadAsReplacement(warning.count, target)
                             : warning.message;
        outcome.findings.push_back(std::move(finding));
    }
    if (page.failure) {
        Finding failure = TextFinding(FindingKind::Other, true,
                                      {page.failure->place.line, page.failure->place.column});
        failure.detail = "the page cannot be parsed: " + page.failure->reason;
        outcome.findings.push_back(std::move(failure));
        outcome.failed = true;
        return;
    }
    if (target == TextEncoding::Utf8) {
        room.page = std::move(page.text);
        sink.Keep(room.page);
        return;
    }
    ConvertedText written = Utf8ToCp932(page.text, unconvertible);
    const TextPosition at =
        page.cp932Gap ? TextPosition{page.cp932Gap->place.line, page.cp932Gap->place.column}
                      : TextPosition{};
    if (written.fault) {
        Finding fault = TextFinding(FindingKind::Unconvertible, true, at);
        fault.from = TextEncoding::Utf8;
        fault.to = target;
        fault.fault = std::move(written.fault);
        outcome.findings.push_back(std::move(fault));
        outcome.failed = true;
        return;
    }
    if (written.replaced > 0) {
        Finding replaced = TextFinding(FindingKind::Replaced, false, at);
        replaced.count = written.replaced;
        replaced.from = TextEncoding::Utf8;
        replaced.to = target;
        outcome.findings.push_back(std::move(replaced));
    }
    room.page = std::move(written.text);
    sink.Keep(room.page);
}

} // namespace

const ConversionStep& StepFor(const TextSettings& settings, std::string_view fileName) {
    const auto endsWith = [&](std::string_view end) {
        return fileName.size() >= end.size() &&
               std::equal(end.begin(), end.end(), fileName.end() - end.size(),
                          [](char a, char b) { return a == std::tolower(b); });
    };
    if (settings.pageStep && (endsWith(".htm") || endsWith(".html")))
        return *settings.pageStep;
    return settings.step;
}

TextEncoding OutputEncoding(TextEncoding input, const TextSettings& settings) {
    if (settings.outputEncoding)
        return *settings.outputEncoding;
    return settings.cp932AsUtf8 && input == TextEncoding::Cp932 ? TextEncoding::Utf8 : input;
}

LinePlace Advanced(LinePlace place, const LinePlace& extent) {
    if (extent.lines == 0)
        return {place.lines, place.columns + extent.columns};
    return {place.lines + extent.lines, extent.columns};
}

TextPosition Shifted(TextPosition position, const LinePlace& start) {
    if (position.line == 1)
        position.column += start.columns;
    position.line += start.lines;
    return position;
}

TextOutcome ConvertText(const TextPiece& piece, TextEncoding encoding, const TextSettings& settings,
                        TextRoom& room, Sink& sink) {
    TextOutcome outcome;
    const TextEncoding target = OutputEncoding(encoding, settings);
    std::string_view text = ToNormalForm(piece.bytes, encoding, room.normalized, piece.first);
    if (target != encoding &&
        !MoveToOutputEncoding(text, encoding, target, settings.unconvertible, room, outcome))
        return outcome;

    const ConversionStep& step = settings.step;
    if (step.kind == StepKind::Strip)
        Strip(step.strip, text, target, piece, room, sink, outcome);
    else if (step.kind == StepKind::HtmlText)
        ReadPage(step.htmlText, settings.unconvertible, text, target, room, sink, outcome);
    else
        Clean(step.aozora, settings.unconvertible, text, target, piece.last, room, sink, outcome);
    if (!outcome.failed)
        sink.Finish();
    return outcome;
}
