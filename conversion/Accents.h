#pragma once

#include <cstddef>

// Aozora Bunko's accent decomposition: inside "〔…〕" a Latin letter followed
// by an ASCII mark stands for the accented letter ("e'" for "é"). The marks are
// "`" grave, "'" acute, "^" circumflex, "~" tilde, ":" diaeresis, "&" ring
// above, "," cedilla, "/" stroke and "_" macron; "AE&", "ae&", "OE&", "oe&"
// and "s&" are the ligatures Æ æ Œ œ ß; "!@" and "?@" are "¡" and "¿". Only the
// 72 entries of the published table count: "q'", "l'", "s," or "b:" stays as
// it is.
namespace accents {

struct Match {
    std::size_t length; // bytes the sequence takes: 0 when none starts here
    char32_t character;
};

// The sequence that starts at `text`, which has `available` bytes. Three-byte
// ligatures win over the pairs they begin with.
Match MatchSequence(const char* text, std::size_t available);

} // namespace accents
