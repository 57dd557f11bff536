#pragma once

#include <string>
#include <string_view>

// Line-break rules shared by loading and converting. A line ends at CR LF, at a
// lone CR or at a lone LF, so LF CR ends two lines and CR CR LF ends two. NUL
// bytes are dropped (the panes hold none) and everything after them is kept.

// Every line break becomes CR LF; nothing is added at the end. For loading.
std::string UnifyLineBreaks(std::string_view text);

// As UnifyLineBreaks, and a non-empty text that does not end with a line break
// gains a final CR LF. Run on the source text before every conversion.
std::string NormalizeLineBreaks(std::string_view text);

// The same two on a text the caller gives up. A text whose line breaks are all
// CR LF already and that holds no NUL, as a text from a file or a pane mostly
// is, keeps its bytes where they are, so no second copy of it is made.
void UnifyLineBreaksInPlace(std::string& text);
void NormalizeLineBreaksInPlace(std::string& text);

// Whether NormalizeLineBreaks would give `text` back unchanged, found without
// building the copy: so a text already in that form can be used in place.
bool HasNormalLineBreaks(std::string_view text);
