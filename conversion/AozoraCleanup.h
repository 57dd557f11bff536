#pragma once

#include "base/TextEncoding.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The clean-up of Aozora Bunko e-texts: from a marked-up text to the text a
// reader or a corpus wants. Each rule can be chosen on its own; whatever is
// chosen runs in one pass over the text, so what one rule produces is never
// read as notation by another (an escaped "《" from a gaiji note is no reading)
// and what lies inside a removed stretch goes with it (a reading inside a note).
//
// The text is bytes in code page 932 or UTF-8 and the result is in the same
// encoding. Marks are recognised only where a character starts, and notation
// never reaches past the end of its line: a mark left open there is text.

struct AozoraOptions {
    // "《…》": removes each reading, up to the first "》" on its line.
    bool readings = false;
    // "｜": removes the mark where a reading follows its base on the same line
    // (no other "｜" before the "《"); any other "｜" is text.
    bool markers = false;
    // "［＃…］": removes each note, matching "［" and "］" by depth on its line, so
    // a note may hold brackets and gaiji notes. A "［" not followed by "＃" is
    // text. "［＃（…）］" keeps what is between the parentheses (the kana of
    // kanbun okurigana); "［＃割り注］" and "［＃割り注終わり］" become "（" and "）"
    // unless the text has them right there. Gaiji notes "※［＃…］" are the
    // gaiji rule's: with notes alone they stay whole.
    bool notes = false;
    // "※［＃…］" naming a JIS X 0213 code or a "U+" code point becomes that
    // character (the JIS code wins when both are named). Other gaiji notes stay
    // as they are, or become "〓" with `geta`; each is a warning.
    bool gaiji = false;
    bool geta = false;
    // "〔…〕" holding accent decompositions becomes the accented text, without
    // the brackets; a "〔…〕" on one line with no decomposition stays as it is.
    // The span ends at the first "〕" outside notes "［＃…］".
    bool accents = false;
    // Keeps only the body: the header up to the first empty line goes, and the
    // notation legend between two lines of hyphens (or "=") after it; the body
    // ends before a line starting with "底本：", "底本:", "［＃本文終わり］" or
    // reading "底本" alone, and the empty lines around the body go too. The
    // header counts only when a legend follows it or the text has such a
    // footer, so a copy already stripped of both keeps all it has.
    bool body = false;

    // Readings, markers, notes, gaiji and accents: everything but `body`.
    static AozoraOptions Everything();
};

// Where something was found: the byte offset in the input, and its line and
// column, both from 1, the column in characters. Lines end at CR LF, at a lone
// CR or at a lone LF.
struct TextPlace {
    std::size_t offset = 0;
    std::size_t line = 1;
    std::size_t column = 1;
};

enum class AozoraWarningKind {
    UnclosedReading,   // "《" with no "》" after it on its line; kept as text
    UnclosedNote,      // "［＃" with no matching "］" on its line; kept as text
    GaijiWithoutCode,  // a gaiji note that names no code; kept, or "〓" with geta
    GaijiNotInTable,   // a JIS X 0213 code with no character; kept
    GaijiNotACharacter // "U+" with a number that is no character; kept
};

struct AozoraWarning {
    AozoraWarningKind kind;
    TextPlace place;     // of the mark that opens the notation
    std::string message; // for the user, UTF-8 (base/Messages.h)
};

// A character that gaiji or accents produced and code page 932 cannot hold;
// the text has "?" in its place. Never for UTF-8.
struct UnencodableCharacter {
    TextPlace place;          // of the notation that named it
    std::u32string character; // one code point, or a base and a combining mark
};

struct AozoraCleanupResult {
    std::string text;
    std::vector<AozoraWarning> warnings;           // in the order of the text
    std::vector<UnencodableCharacter> unencodable; // in the order of the text
};

AozoraCleanupResult CleanAozora(std::string_view text, TextEncoding encoding,
                                const AozoraOptions& options);
// The same into `result`, whose earlier contents go; the room its text has is
// used again, so that a text cleaned piece by piece needs one buffer.
void CleanAozoraInto(std::string_view text, TextEncoding encoding, const AozoraOptions& options,
                     AozoraCleanupResult& result);

// Each rule on its own.
AozoraCleanupResult RemoveAozoraMarkers(std::string_view text, TextEncoding encoding);
AozoraCleanupResult RemoveAozoraNotes(std::string_view text, TextEncoding encoding);
AozoraCleanupResult ResolveAozoraGaiji(std::string_view text, TextEncoding encoding, bool geta);
AozoraCleanupResult ApplyAozoraAccents(std::string_view text, TextEncoding encoding);
AozoraCleanupResult KeepAozoraBody(std::string_view text, TextEncoding encoding);

// The line and column of `offset`, which must start a character of `text`; the
// LF of a CR LF pair has the place of its CR.
TextPlace PlaceOf(std::string_view text, TextEncoding encoding, std::size_t offset);
