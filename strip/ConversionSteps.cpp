#include "strip/ConversionSteps.h"

#include "strip/CliMessages.h"

namespace {

std::vector<StepWarning> WarningsOf(const StripFindings& findings) {
    if (!findings.unclosed)
        return {};
    return {{findings.unclosedAt, cli::UnclosedMarkWarning()}};
}

StepResult FromStrip(StripResult stripped) {
    return {std::move(stripped.text), WarningsOf({stripped.unclosed, stripped.unclosedAt})};
}

} // namespace

ConversionStep RubyStep() {
    return {"ruby",
            [](std::string_view text, TextEncoding encoding) {
                return FromStrip(StripAozoraRuby(text, encoding));
            },
            [](std::string_view text, TextEncoding encoding, KeptStretches& kept) {
                return WarningsOf(StripAozoraRubyInto(text, encoding, kept));
            }};
}

ConversionStep HtmlStep() {
    // "<" and ">" are single bytes that no character of either encoding
    // takes as its second byte, so one byte scan serves both.
    return {"html",
            [](std::string_view text, TextEncoding) { return FromStrip(StripHtmlTags(text)); },
            [](std::string_view text, TextEncoding, KeptStretches& kept) {
                return WarningsOf(StripHtmlTagsInto(text, kept));
            }};
}
