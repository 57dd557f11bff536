#include "conversion/Recipe.h"

#include "base/EncodingConversion.h"
#include "conversion/AozoraCleanup.h"
#include "conversion/LineBreaks.h"

#include <algorithm>

namespace {

std::size_t ByteOrderMarkLength(std::string_view text, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 && text.starts_with(kUtf8ByteOrderMark)
               ? kUtf8ByteOrderMark.size()
               : 0;
}

} // namespace

std::string_view ToNormalForm(std::string_view text, TextEncoding encoding, std::string& room,
                              bool startOfText) {
    const std::size_t mark = startOfText ? ByteOrderMarkLength(text, encoding) : 0;
    const std::string_view body = text.substr(mark);
    if (HasNormalLineBreaks(body))
        return text;
    room.assign(text.substr(0, mark));
    room += NormalizeLineBreaks(body);
    return room;
}

StripFindings StripMarksInto(MarkStrip strip, std::string_view text, TextEncoding encoding,
                             KeptStretches& kept) {
    return strip == MarkStrip::AozoraRuby ? StripAozoraRubyInto(text, encoding, kept)
                                          : StripHtmlTagsInto(text, kept);
}

std::size_t EndOfOpenMark(MarkStrip strip, std::string_view text, TextEncoding encoding) {
    return strip == MarkStrip::AozoraRuby ? EndOfOpenReading(text, encoding) : EndOfOpenTag(text);
}

StripFindings ApplyRecipe(MarkStrip strip, std::string& text, TextEncoding encoding) {
    const std::size_t mark = ByteOrderMarkLength(text, encoding);
    if (mark > 0)
        text.erase(0, mark);
    NormalizeLineBreaksInPlace(text);
    StripFindings findings;
    if (strip == MarkStrip::AozoraRuby) {
        findings = StripAozoraRubyInPlace(text, encoding);
    } else {
        StripResult result = StripHtmlTags(text);
        text = std::move(result.text);
        findings = {result.unclosed, result.unclosedAt};
    }
    if (mark > 0) {
        text.insert(0, kUtf8ByteOrderMark);
        if (findings.unclosed)
            findings.unclosedAt += mark;
    }
    return findings;
}

StripFindings ApplyAozoraCleanUp(std::string& text, TextEncoding& encoding) {
    const std::size_t mark = ByteOrderMarkLength(text, encoding);
    if (mark > 0)
        text.erase(0, mark);
    NormalizeLineBreaksInPlace(text);
    if (encoding == TextEncoding::Cp932) {
        text = Cp932ToUtf8(text, Unconvertible::Replace).text;
        encoding = TextEncoding::Utf8;
    }
    AozoraOptions options = AozoraOptions::Everything();
    options.body = true;
    AozoraCleanupResult cleaned = CleanAozora(text, encoding, options);
    text = std::move(cleaned.text);
    if (mark > 0)
        text.insert(0, kUtf8ByteOrderMark);
    // Gaiji that name no character stay as they are without a word; only a
    // mark left open is said, as the two strips say it.
    const auto unclosed = std::find_if(
        cleaned.warnings.begin(), cleaned.warnings.end(), [](const AozoraWarning& warning) {
            return warning.kind == AozoraWarningKind::UnclosedReading ||
                   warning.kind == AozoraWarningKind::UnclosedNote;
        });
    if (unclosed == cleaned.warnings.end())
        return StripFindings{};
    return StripFindings{true, unclosed->place.offset + mark};
}
