#pragma once

#include "base/TextEncoding.h"

#include <cstddef>
#include <string>
#include <string_view>

// Texts here are byte strings in code page 932 (Shift-JIS) unless an encoding
// is given.

// What a strip leaves, and whether it met an opening mark with no closing mark
// after it. In that case `text` holds everything from the unclosed mark on, as
// it stood; the caller tells the user (messages::kUnclosedMark).
struct StripResult {
    std::string text;
    bool unclosed = false;
    // Where the unclosed mark stands in the input, as a byte position; 0 when
    // every mark was closed.
    std::size_t unclosedAt = 0;
};

// Removes every stretch from "<" to the first ">" after it. A ">" with no "<"
// before it is ordinary text.
StripResult StripHtmlTags(std::string_view text);

// The tag strip on one piece of a longer text, for pieces converted apart
// from each other: `inTag` says whether the text before the piece leaves a tag
// open. `out` gets what the whole text's strip keeps of the piece's bytes,
// except that a tag still open at the piece's end is dropped to that end, as if
// a later piece closed it. Returns whether one is open there; when the last
// piece of a text says so, its tag is never closed, and the whole text's strip
// must be used instead, which keeps such a tag.
bool StripHtmlTagsOfPiece(std::string_view text, bool inTag, std::string& out);
// Whether a tag is open at the end of `text`, from its bytes alone: whether
// its last "<" or ">" is a "<"; `inTag`, the state before it, when it has
// neither.
bool HtmlPieceEndsInTag(std::string_view text, bool inTag);

// Removes every Aozora Bunko ruby reading, the stretch from "《" to the first
// "》" after it. Both marks are matched only where a character starts, so the
// trail byte of one character and the next byte are never read as a mark.
StripResult StripAozoraRuby(std::string_view text);
// The same in a text of either encoding. In UTF-8 the marks are E3 80 8A and
// E3 80 8B, found where a character starts.
StripResult StripAozoraRuby(std::string_view text, TextEncoding encoding);

// Receives, in order, the stretches of a text that a strip keeps; joined they
// make the text of the result. For writing a large result out from where the
// input lies, without first building it.
class KeptStretches {
  public:
    virtual void Keep(std::string_view stretch) = 0;

  protected:
    ~KeptStretches() = default;
};

// What a strip found, besides the text it kept.
struct StripFindings {
    bool unclosed = false;
    std::size_t unclosedAt = 0; // as in StripResult
};

// The same strips as above, handing what they keep to `kept`. The stretches
// are views into `text`.
StripFindings StripHtmlTagsInto(std::string_view text, KeptStretches& kept);
StripFindings StripAozoraRubyInto(std::string_view text, TextEncoding encoding,
                                  KeptStretches& kept);

// Where a mark left open before `text` closes: the end of the first "》"
// that starts a character, or of the first ">", as a byte position; npos when
// `text` has none, so that all of it stays inside the mark. `text` starts at a
// character start. Only the text up to the close is read, so a mark held open
// over many pieces costs one search of each.
std::size_t EndOfOpenReading(std::string_view text, TextEncoding encoding);
std::size_t EndOfOpenTag(std::string_view text);

// The ruby strip on a text the caller gives up, done where the text lies:
// each kept stretch moves forward over what went before it, so no second
// buffer of the text's size is taken.
StripFindings StripAozoraRubyInPlace(std::string& text, TextEncoding encoding);
