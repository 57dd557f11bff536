#pragma once

#include "base/DisplayText.h"
#include "base/TextEncoding.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// A pane's text in whichever encoding it came in: the code page 932 codec or
// the UTF-8 one, with the display rules that both share (DisplayText.h). What
// DecodeForDisplay gives, EncodeFromDisplay turns back into the same bytes.

DisplayText DecodeForDisplay(std::string_view bytes, TextEncoding encoding);
// Length of DecodeForDisplay(bytes, encoding).text, without building it.
std::size_t CountDisplayCharacters(std::string_view bytes, TextEncoding encoding);
// `held` is sorted by position. Text typed into a code page 932 pane that the
// code page cannot hold becomes '?'; a UTF-8 pane keeps every character.
std::string EncodeFromDisplay(std::u16string_view text, std::span<const HeldBytes> held,
                              TextEncoding encoding);

// The text decoded with no display rules, line breaks as they are: for a look
// at the start of a file.
std::u16string Decode(std::string_view bytes, TextEncoding encoding);
