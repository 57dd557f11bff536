#include "strip/ConversionSteps.h"

#include "base/CharacterBoundary.h"
#include "base/Cp932Codec.h"
#include "base/Messages.h"
#include "base/Utf8.h"
#include "strip/CliMessages.h"

#include <algorithm>

namespace {

std::vector<StepWarning> WarningsOf(const StripFindings& findings) {
    if (!findings.unclosed)
        return {};
    return {{findings.unclosedAt, cli::UnclosedMarkWarning()}};
}

StreamedStep Streamed(const StripFindings& findings) {
    StreamedStep streamed{WarningsOf(findings), std::nullopt};
    if (findings.unclosed)
        streamed.unclosedAt = findings.unclosedAt;
    return streamed;
}

StepResult FromStrip(StripResult stripped) {
    StepResult result;
    result.warnings = WarningsOf({stripped.unclosed, stripped.unclosedAt});
    result.text = std::move(stripped.text);
    return result;
}

// The first code point of a produced character that code page 932 cannot
// hold: of a kana with a combining mark, the mark.
char32_t FirstUnheld(std::u32string_view character) {
    for (const char32_t c : character)
        if (c > 0xFFFF ||
            (c != U'?' && cp932::Encode(std::u16string(1, static_cast<char16_t>(c))) == "?"))
            return c;
    return character.front();
}

StepResult FromCleanup(AozoraCleanupResult cleaned, TextEncoding encoding,
                       Unconvertible unconvertible) {
    StepResult result;
    for (const AozoraWarning& warning : cleaned.warnings) {
        const bool unclosed = warning.kind == AozoraWarningKind::UnclosedReading ||
                              warning.kind == AozoraWarningKind::UnclosedNote;
        result.warnings.push_back(
            {warning.place.offset, unclosed ? cli::UnclosedMarkWarning() : warning.message});
    }
    if (!cleaned.unencodable.empty()) {
        const UnencodableCharacter& first = cleaned.unencodable.front();
        if (unconvertible == Unconvertible::Refuse) {
            const ConversionFault fault{first.place.offset, {}, FirstUnheld(first.character)};
            result.error = StepWarning{first.place.offset,
                                       cli::ConversionFaultMessage(fault, encoding, encoding)};
            return result;
        }
        // One warning for all, at the first, among the others in text order.
        const StepWarning replaced{first.place.offset,
                                   cli::ReplacedMessage(cleaned.unencodable.size(), encoding)};
        result.warnings.insert(std::upper_bound(result.warnings.begin(), result.warnings.end(),
                                                replaced,
                                                [](const StepWarning& a, const StepWarning& b) {
                                                    return a.offset < b.offset;
                                                }),
                               replaced);
    }
    result.text = std::move(cleaned.text);
    return result;
}

} // namespace

ConversionStep RubyStep() {
    ConversionStep step;
    step.name = "ruby";
    step.run = [](std::string_view text, TextEncoding encoding) {
        return FromStrip(StripAozoraRuby(text, encoding));
    };
    step.stream = [](std::string_view text, TextEncoding encoding, KeptStretches& kept) {
        return Streamed(StripAozoraRubyInto(text, encoding, kept));
    };
    step.piecewise = true;
    return step;
}

ConversionStep HtmlStep() {
    // "<" and ">" are single bytes that no character of either encoding
    // takes as its second byte, so one byte scan serves both, and the bytes
    // of a piece tell whether it leaves a tag open.
    ConversionStep step;
    step.name = "html";
    step.run = [](std::string_view text, TextEncoding) { return FromStrip(StripHtmlTags(text)); };
    step.stream = [](std::string_view text, TextEncoding, KeptStretches& kept) {
        return Streamed(StripHtmlTagsInto(text, kept));
    };
    step.piecewise = true;
    step.runPiece = StripHtmlTagsOfPiece;
    step.endsOpen = HtmlPieceEndsInTag;
    return step;
}

ConversionStep AozoraStep(const AozoraOptions& options, Unconvertible unconvertible) {
    ConversionStep step;
    step.name = "aozora";
    step.run = [options, unconvertible](std::string_view text, TextEncoding encoding) {
        return FromCleanup(CleanAozora(text, encoding, options), encoding, unconvertible);
    };
    // Notation never reaches past the end of its line, so a text can be
    // cleaned up piece by piece; the body rule, which looks for the header and
    // the footer, cuts the text to the body's lines beforehand. In code page
    // 932 the characters that cannot be written are counted over the whole
    // text, for one warning.
    step.piecewise = true;
    step.keepsAozoraBody = options.body;
    step.piecewiseInCp932 = false;
    AozoraOptions pieceOptions = options;
    pieceOptions.body = false;
    step.runInto = [pieceOptions, unconvertible](std::string_view text, TextEncoding encoding,
                                                 StepResult& result) {
        AozoraCleanupResult cleaned;
        cleaned.text = std::move(result.text);
        CleanAozoraInto(text, encoding, pieceOptions, cleaned);
        result = FromCleanup(std::move(cleaned), encoding, unconvertible);
    };
    return step;
}

namespace {

// The byte offset of a line and column (in characters) of a text whose lines
// end at CR LF; the end of the line, or of the text, when they lie past it.
std::size_t OffsetOfPlace(std::string_view text, TextEncoding encoding, const PagePlace& place) {
    std::size_t offset = 0;
    for (std::size_t line = 1; line < place.line; ++line) {
        const std::size_t end = text.find("\r\n", offset);
        if (end == std::string_view::npos)
            return text.size();
        offset = end + 2;
    }
    for (std::size_t column = 1; column < place.column && offset < text.size(); ++column) {
        if (text[offset] == '\r')
            break;
        const unsigned char byte = static_cast<unsigned char>(text[offset]);
        std::size_t length = 1;
        if (encoding == TextEncoding::Cp932)
            length = cp932::IsLeadByte(byte) && offset + 1 < text.size() ? 2 : 1;
        else
            length = utf8::DecodeOne(text.substr(offset)).length;
        offset += length;
    }
    return offset;
}

} // namespace

ConversionStep HtmlTextStep(const HtmlTextOptions& options, Unconvertible unconvertible) {
    ConversionStep step;
    step.name = "html-text";
    step.run = [options, unconvertible](std::string_view text, TextEncoding encoding) {
        HtmlTextOptions chosen = options;
        chosen.findCp932Gaps = encoding == TextEncoding::Cp932;
        HtmlTextResult page = HtmlToText(text, encoding, chosen);
        StepResult result;
        for (const HtmlTextWarning& warning : page.warnings) {
            std::string message = warning.message;
            if (warning.kind == HtmlTextWarningKind::BytesReplaced)
                message = messages::GroupDigits(warning.count) +
                          " bytes that are no character of " + cli::EncodingName(encoding) +
                          " read as U+FFFD";
            result.warnings.push_back({OffsetOfPlace(text, encoding, warning.place), message});
        }
        if (page.failure) {
            result.error = StepWarning{OffsetOfPlace(text, encoding, page.failure->place),
                                       "the page cannot be parsed: " + page.failure->reason};
            return result;
        }
        if (encoding == TextEncoding::Utf8) {
            result.text = std::move(page.text);
            return result;
        }
        ConvertedText written = Utf8ToCp932(page.text, unconvertible);
        const std::size_t at =
            page.cp932Gap ? OffsetOfPlace(text, encoding, page.cp932Gap->place) : 0;
        if (written.fault) {
            result.error = StepWarning{
                at, cli::ConversionFaultMessage(*written.fault, TextEncoding::Utf8, encoding)};
            return result;
        }
        if (written.replaced > 0)
            result.warnings.push_back({at, cli::ReplacedMessage(written.replaced, encoding)});
        result.text = std::move(written.text);
        return result;
    };
    return step;
}
