#pragma once

#include "base/DisplayText.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// UTF-8 texts as the panes show them, beside the code page 932 codec and with
// the same display rules. Ill-formed bytes decode as U+FFFD, one for each
// maximal subpart (the longest start of a well-formed sequence, or else one
// byte), the way browsers and Qt show them.
namespace utf8 {

std::u16string Decode(std::string_view bytes);

// Held, beside a lone CR or LF, are the ill-formed bytes and the characters
// that a pane would take for a break of its own: U+2028 and U+2029, which come
// out as CR LF, and U+FDD0 and U+FDD1, which the document reads as frame
// marks. Those characters show as U+FFFD.
DisplayText DecodeForDisplay(std::string_view bytes);
// Length of DecodeForDisplay(bytes).text, without building it.
std::size_t CountDisplayCharacters(std::string_view bytes);

// Back to bytes: u'\n', U+2028 and U+2029 become CR LF; a held character gives
// its bytes while the text still shows the same character there; everything
// else encodes as UTF-8, an unpaired surrogate as U+FFFD. `held` is sorted by
// position.
std::string EncodeFromDisplay(std::u16string_view text, std::span<const HeldBytes> held);

} // namespace utf8
