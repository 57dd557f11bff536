/*
 * Takes one text from raw bytes to finished output, stopping at the first error. A single view,
 * `text`, names the current form throughout: it starts on the caller's bytes and moves to a local
 * string whenever line breaks, encoding or a step change them. Those strings must outlive the
 * view, and the output must have finished before they go out of scope. Warnings gather in the
 * outcome along the way.
 */
#include "strip/TextPipeline.h"

#include "conversion/LineBreaks.h"
#include "strip/CliMessages.h"

#include <algorithm>
#include <cctype>

TextOutcome ConvertText(std::string_view bytes, std::string_view fileName,
                        const TextSettings& settings, TextOutput& output) {
    TextOutcome outcome;
    // Tested on the raw bytes before the settings are looked at, so even an explicit input
    // encoding does not let such a text through.
    if (StartsWithUtf16ByteOrderMark(bytes)) {
        outcome.error = Diagnostic{std::nullopt, cli::Utf16Refused()};
        return outcome;
    }
    const TextEncoding encoding =
        settings.inputEncoding ? *settings.inputEncoding : DetectEncoding(bytes, fileName);

    // Most texts (every Aozora Bunko file among them) are in the normal form
    // already; they are used where they lie instead of being copied.
    std::string normalized;
    std::string_view text = bytes;
    if (!HasNormalLineBreaks(bytes)) {
        normalized = NormalizeLineBreaks(bytes);
        text = normalized;
    }

    // An explicit output encoding wins. Without one, a code page 932 text becomes UTF-8 if
    // `cp932AsUtf8` is set, and any other text keeps its encoding.
    const TextEncoding target = settings.outputEncoding ? *settings.outputEncoding
                                : settings.cp932AsUtf8 && encoding == TextEncoding::Cp932
                                    ? TextEncoding::Utf8
                                    : encoding;
    std::string converted;
    if (target != encoding) {
        ConvertedText moved = encoding == TextEncoding::Cp932
                                  ? Cp932ToUtf8(text, settings.unconvertible)
                                  : Utf8ToCp932(text, settings.unconvertible);
        if (moved.fault) {
            // The offset counts in the text before the move, so the position is worked out with
            // the old encoding; the steps' positions below use `target`.
            outcome.error = Diagnostic{PositionAt(text, moved.fault->offset, encoding),
                                       cli::ConversionFaultMessage(*moved.fault, encoding, target)};
            return outcome;
        }
        if (moved.replaced > 0)
            outcome.warnings.push_back({PositionAt(text, moved.firstReplacedAt, encoding),
                                        cli::ReplacedMessage(moved.replaced, target)});
        converted = std::move(moved.text);
        normalized.clear();
        text = converted;
    }

    const auto addWarnings = [&](std::string_view input, const std::vector<StepWarning>& found) {
        for (const StepWarning& warning : found)
            outcome.warnings.push_back(
                {PositionAt(input, warning.offset, target), warning.message});
    };
    std::string stepped;
    const std::vector<ConversionStep>& steps = StepsFor(settings, fileName);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ConversionStep& step = steps[i];
        // Only the last step may stream: an earlier one's result is needed as the next one's
        // input, and a later error must find the output untouched.
        if (i + 1 == steps.size() && step.stream) {
            addWarnings(text, step.stream(text, target, output).warnings);
            output.Finish();
            return outcome;
        }
        StepResult result = step.run(text, target);
        // Must come before `stepped` is overwritten, since from the second step on `text` points
        // into it and the offsets refer to that input.
        addWarnings(text, result.warnings);
        if (result.error) {
            outcome.error = Diagnostic{PositionAt(text, result.error->offset, target),
                                       std::move(result.error->message)};
            return outcome;
        }
        stepped = std::move(result.text);
        text = stepped;
    }
    output.Keep(text);
    output.Finish();
    return outcome;
}

const std::vector<ConversionStep>& StepsFor(const TextSettings& settings,
                                            std::string_view fileName) {
    const auto endsWith = [&](std::string_view end) {
        // `end` must be given in lower case, as only the name's side is folded: "A.HTM" matches
        // ".htm". The size test keeps the iterator from starting before the name, so an empty name
        // matches neither ending.
        return fileName.size() >= end.size() &&
               std::equal(end.begin(), end.end(), fileName.end() - end.size(),
                          [](char a, char b) { return a == std::tolower(b); });
    };
    if (!settings.pageSteps.empty() && (endsWith(".htm") || endsWith(".html")))
        return settings.pageSteps;
    return settings.steps;
}
