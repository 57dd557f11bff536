// Checks the fast conversion core against slow implementations that follow the
// rules one byte or one character at a time, so a fault in the vector scans
// shows up as a mismatch rather than only as a crash.

#include "base/CharacterBoundary.h"
#include "base/TextEncoding.h"
#include "conversion/LineBreaks.h"
#include "conversion/Markup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string UnifyByBytes(std::string_view text) {
    std::string withoutNuls;
    for (char c : text)
        if (c != '\0')
            withoutNuls += c;
    std::string out;
    for (size_t i = 0; i < withoutNuls.size(); ++i) {
        const char c = withoutNuls[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < withoutNuls.size() && withoutNuls[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string NormalizeByBytes(std::string_view text) {
    std::string out = UnifyByBytes(text);
    if (!out.empty() && out.back() != '\n')
        out += "\r\n";
    return out;
}

// Drops every stretch from an opening unit to the first closing unit after it.
// When an opening unit is never closed, everything from it on stays.
StripResult StripUnits(const std::vector<std::string_view>& units, std::string_view open,
                       std::string_view close) {
    StripResult result;
    bool inside = false;
    std::string fromOpen;
    for (std::string_view unit : units) {
        if (inside) {
            fromOpen += unit;
            if (unit == close)
                inside = false;
        } else if (unit == open) {
            inside = true;
            fromOpen = unit;
        } else {
            result.text += unit;
        }
    }
    if (inside) {
        result.unclosed = true;
        result.text += fromOpen;
    }
    return result;
}

std::vector<std::string_view> BytesOf(std::string_view text) {
    std::vector<std::string_view> units;
    for (size_t i = 0; i < text.size(); ++i)
        units.push_back(text.substr(i, 1));
    return units;
}

// Splits code page 932 text into characters, walking from the start: a lead
// byte takes the byte after it when that is a trail byte, and stands alone
// otherwise.
std::vector<std::string_view> CharactersOf(std::string_view text) {
    std::vector<std::string_view> units;
    size_t i = 0;
    while (i < text.size()) {
        const bool pair = cp932::IsLeadByte(static_cast<unsigned char>(text[i])) &&
                          i + 1 < text.size() &&
                          cp932::IsTrailByte(static_cast<unsigned char>(text[i + 1]));
        const size_t length = pair ? 2 : 1;
        units.push_back(text.substr(i, length));
        i += length;
    }
    return units;
}

// Splits UTF-8 text into characters: a well-formed sequence is one unit, and
// every byte that does not start one stands alone.
std::vector<std::string_view> Utf8CharactersOf(std::string_view text) {
    std::vector<std::string_view> units;
    size_t i = 0;
    while (i < text.size()) {
        size_t length = 1;
        for (size_t candidate = 2; candidate <= 4; ++candidate) {
            if (i + candidate <= text.size() && IsValidUtf8(text.substr(i, candidate)) &&
                !IsValidUtf8(text.substr(i, 1))) {
                length = candidate;
                break;
            }
        }
        units.push_back(text.substr(i, length));
        i += length;
    }
    return units;
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckStrip(StripResult (*strip)(std::string_view), std::string_view text,
                const StripResult& expected) {
    const StripResult actual = strip(text);
    Check(actual.text == expected.text);
    Check(actual.unclosed == expected.unclosed);
    Check(actual.text.size() <= text.size());
}

class Joined final : public KeptStretches {
  public:
    void Keep(std::string_view stretch) override {
        Check(!stretch.empty());
        text.append(stretch);
    }
    std::string text;
};

// The strips that hand on stretches must keep what the others return.
void CheckStretches(std::string_view text) {
    Joined html;
    const StripFindings htmlFindings = StripHtmlTagsInto(text, html);
    const StripResult htmlResult = StripHtmlTags(text);
    Check(html.text == htmlResult.text && htmlFindings.unclosed == htmlResult.unclosed &&
          htmlFindings.unclosedAt == htmlResult.unclosedAt);
    Joined ruby;
    const StripFindings rubyFindings = StripAozoraRubyInto(text, TextEncoding::Cp932, ruby);
    const StripResult rubyResult = StripAozoraRuby(text);
    Check(ruby.text == rubyResult.text && rubyFindings.unclosed == rubyResult.unclosed &&
          rubyFindings.unclosedAt == rubyResult.unclosedAt);
}

// The tag strip on pieces, each told whether the bytes before it leave a tag
// open: joined they keep what the whole text's strip keeps, but for a tag
// left open at the end, which the pieces drop and the whole strip keeps. The
// cuts fall every `step` bytes (any byte will do: "<" and ">" are single
// bytes in every encoding).
void CheckHtmlPieces(std::string_view text, std::size_t step) {
    std::string joined;
    std::string piece;
    bool open = false;
    for (std::size_t at = 0; at < text.size(); at += step) {
        const std::string_view bytes = text.substr(at, step);
        const bool after = StripHtmlTagsOfPiece(bytes, open, piece);
        Check(after == HtmlPieceEndsInTag(bytes, open));
        open = after;
        joined += piece;
    }
    const StripResult whole = StripHtmlTags(text);
    Check(open == whole.unclosed);
    const std::size_t keptOpen = whole.unclosed ? text.size() - whole.unclosedAt : 0;
    Check(joined == std::string_view(whole.text).substr(0, whole.text.size() - keptOpen));
}

// A mark opened before the text closes where EndOfOpen* says: the strip of
// the two together keeps what the text's strip keeps from there on, or, with
// no close, everything.
void CheckOpenBefore(std::string_view text) {
    const std::size_t tagEnd = EndOfOpenTag(text);
    const StripResult tagJoined = StripHtmlTags("<" + std::string(text));
    if (tagEnd == std::string_view::npos)
        Check(tagJoined.unclosed && tagJoined.text == "<" + std::string(text));
    else
        Check(tagJoined.text == StripHtmlTags(text.substr(tagEnd)).text);
    for (const TextEncoding encoding : {TextEncoding::Cp932, TextEncoding::Utf8}) {
        const std::string open = encoding == TextEncoding::Utf8 ? "\xE3\x80\x8A" : "\x81\x73";
        const std::size_t end = EndOfOpenReading(text, encoding);
        const StripResult joined = StripAozoraRuby(open + std::string(text), encoding);
        if (end == std::string_view::npos)
            Check(joined.unclosed && joined.text == open + std::string(text));
        else
            Check(joined.text == StripAozoraRuby(text.substr(end), encoding).text);
    }
}

void CheckBothStrips(std::string_view text) {
    CheckStrip(StripHtmlTags, text, StripUnits(BytesOf(text), "<", ">"));
    CheckStrip(StripAozoraRuby, text, StripUnits(CharactersOf(text), "\x81\x73", "\x81\x74"));
    const StripResult utf8 = StripAozoraRuby(text, TextEncoding::Utf8);
    const StripResult utf8Expected = StripUnits(Utf8CharactersOf(text), "《", "》");
    Check(utf8.text == utf8Expected.text);
    Check(utf8.unclosed == utf8Expected.unclosed);
    CheckStretches(text);
    CheckOpenBefore(text);
    for (const std::size_t step : {1, 7, 64, 200})
        CheckHtmlPieces(text, step);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    Check(UnifyLineBreaks(input) == UnifyByBytes(input));
    const std::string normalized = NormalizeLineBreaks(input);
    Check(normalized == NormalizeByBytes(input));
    Check(HasNormalLineBreaks(input) == (normalized == input));

    // The program strips normalised text; the raw bytes as well, because a
    // normalised text always ends in CR LF and so never ends inside a mark.
    CheckBothStrips(normalized);
    CheckBothStrips(input);
    return 0;
}
