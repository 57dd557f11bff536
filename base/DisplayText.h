#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A text as a pane shows it. CR LF becomes u'\n'; every character whose bytes
// would not come back from what it shows keeps them in `held`: bytes that do
// not decode, characters that the pane cannot hold as themselves, and a lone
// CR or LF, which a pane cannot hold as itself since it breaks lines at either.
// Each encoding's codec decides which of its characters are held.
struct HeldBytes {
    std::size_t position; // index into DisplayText::text
    char16_t shown;
    std::string bytes; // one to three bytes
};

struct DisplayText {
    std::u16string text;
    std::vector<HeldBytes> held; // by position
};

// Stand-ins for a lone CR and a lone LF: arrows outside code page 932, so that
// typing one into a code page 932 pane gives '?', and common in fonts, unlike
// the control pictures.
inline constexpr char16_t kLoneCrShown = u'\u21B5';
inline constexpr char16_t kLoneLfShown = u'\u21D3';
