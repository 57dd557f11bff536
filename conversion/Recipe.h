#pragma once

#include "base/TextEncoding.h"
#include "conversion/Markup.h"

#include <string>
#include <string_view>

// The window's recipe for a conversion, in one home for the window, the
// command line and the tests that hold them to each other: the source's line
// breaks are brought into one form (LineBreaks.h), then one strip runs. A
// UTF-8 byte order mark is no text: it stays in front, outside the rule, so
// that a text holding nothing else gains no line break.

enum class MarkStrip {
    AozoraRuby, // readings "《…》" (Aozora_ToPlainText)
    HtmlTags,   // tags "<…>" (HTML_ToPlainText)
};

// The recipe's first step: `text` in normal form, either `text` itself when it
// is in that form already (most texts are) or `room`, which receives it.
// `startOfText`: false for a later piece of a text cut after line breaks,
// which has no byte order mark.
std::string_view ToNormalForm(std::string_view text, TextEncoding encoding, std::string& room,
                              bool startOfText = true);

// The recipe's second step, handing the kept stretches to `kept`: they are
// views into `text`. "<" and ">" are never part of another character in either
// encoding, so tags are found byte by byte in both.
StripFindings StripMarksInto(MarkStrip strip, std::string_view text, TextEncoding encoding,
                             KeptStretches& kept);
// The end of the close of a mark left open before `text` (EndOfOpenReading,
// EndOfOpenTag); npos when there is none in it.
std::size_t EndOfOpenMark(MarkStrip strip, std::string_view text, TextEncoding encoding);

// Both steps on a text the caller gives up, as the window converts a pane's
// text: no second buffer of the text's size is taken where it can be helped.
StripFindings ApplyRecipe(MarkStrip strip, std::string& text, TextEncoding encoding);

// The window's clean-up: the line-break rule, then every rule of the Aozora
// clean-up with the body, as `wendrix-strip --aozora --body` gives it. The
// result is UTF-8 whatever the source, since a gaiji may have no code page 932
// code, and `encoding` says so; a code page 932 byte that is no character
// becomes U+FFFD. A reading or note left open is the finding, where it starts.
StripFindings ApplyAozoraCleanUp(std::string& text, TextEncoding& encoding);
