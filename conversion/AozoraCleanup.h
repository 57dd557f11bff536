#pragma once

#include "base/TextEncoding.h"

#include <cstddef>
#include <cstdint>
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

// The clean-up written to `out` instead of into a string, for a text cleaned
// piece by piece into one buffer that is never cleared: `out` must have room
// for AozoraCleanupRoom(text.size()) bytes. Returns how many it wrote; the
// result's warnings and unencodable characters are set, its text is left
// alone.
std::size_t AozoraCleanupRoom(std::size_t size);
std::size_t CleanAozoraTo(std::string_view text, TextEncoding encoding,
                          const AozoraOptions& options, char* out, AozoraCleanupResult& result);

// Each rule on its own.
AozoraCleanupResult RemoveAozoraMarkers(std::string_view text, TextEncoding encoding);
AozoraCleanupResult RemoveAozoraNotes(std::string_view text, TextEncoding encoding);
AozoraCleanupResult ResolveAozoraGaiji(std::string_view text, TextEncoding encoding, bool geta);
AozoraCleanupResult ApplyAozoraAccents(std::string_view text, TextEncoding encoding);
AozoraCleanupResult KeepAozoraBody(std::string_view text, TextEncoding encoding);

// The body rule over a text read in pieces, in one pass with a few words of
// memory: which lines the rule keeps, counted from 0 at the start of the text.
// Lines end at CR LF, a lone CR or a lone LF; NUL bytes count for nothing (the
// line-break normal form drops them). The clean-up never joins or splits
// lines, so a text cleaned without the body rule and cut to these lines is the
// text cleaned with it.
class AozoraBodyLines {
  public:
    explicit AozoraBodyLines(TextEncoding encoding);

    // The next bytes of the text; pieces may end anywhere.
    void Feed(std::string_view bytes);
    // After the last piece.
    void Finish();

    // Lines [begin, end) are the body; `end` is kAllLines when it runs to the
    // end of the text. Known after Finish.
    static constexpr std::uint64_t kAllLines = UINT64_MAX;
    std::uint64_t Begin() const { return begin_; }
    std::uint64_t End() const { return end_; }
    // Where those lines start in the bytes fed (a line after a CR LF starts
    // after the LF), and the number of bytes fed for End() at kAllLines.
    std::uint64_t BeginOffset() const { return beginOffset_; }
    std::uint64_t EndOffset() const { return endOffset_; }

  private:
    enum class Kind { Empty, Legend, Footer, Text };
    // A place the body may begin at, and the footer found after it.
    struct Candidate {
        bool started = false;
        bool skipEmpty = false;  // a cut header: empty lines after it go too
        std::uint64_t begin = 0; // moved over those empty lines
        bool footerFound = false;
        std::uint64_t end = 0; // after the last line with text before the footer
        std::uint64_t beginOffset = 0;
        std::uint64_t endOffset = 0;
        void Start(std::uint64_t line, bool skip);
        void See(std::uint64_t line, Kind kind);
        void LineStarts(std::uint64_t line, std::uint64_t offset);
    };

    void Append(const char* bytes, std::size_t length);
    void EndLine();
    void LineStarts(std::uint64_t offset);
    Kind Classify() const;

    TextEncoding encoding_;
    bool atTextStart_ = true;  // a byte order mark at the start is skipped
    std::size_t bomBytes_ = 0; // of it, so far
    bool pendingCr_ = false;   // a CR, and nothing but NULs after it yet
    std::uint64_t line_ = 0;
    std::uint64_t fed_ = 0; // bytes before the piece being fed
    // The line being read: its first bytes without NULs, whether all of its
    // bytes are hyphens or equals signs, and how many bytes it has.
    char head_[24] = {};
    std::size_t headLength_ = 0;
    bool legendSoFar_ = true;
    std::uint64_t lineBytes_ = 0;

    // Whether line 0 is a legend line, and the first legend line after it.
    bool firstIsLegend_ = false;
    std::uint64_t firstLegendClose_ = kAllLines;
    // The first empty line; whether the line after it is a legend line, and
    // the first legend line after that one.
    std::uint64_t firstEmpty_ = kAllLines;
    bool afterEmptyIsLegend_ = false;
    std::uint64_t afterEmptyLegendClose_ = kAllLines;

    Candidate whole_;       // no header cut
    Candidate afterLegend_; // after a legend at the start
    Candidate afterEmpty_;  // after the first empty line
    Candidate afterEmptyLegend_;

    std::uint64_t begin_ = 0;
    std::uint64_t end_ = kAllLines;
    std::uint64_t beginOffset_ = 0;
    std::uint64_t endOffset_ = 0;
};

// The line and column of `offset`, which must start a character of `text`; the
// LF of a CR LF pair has the place of its CR.
TextPlace PlaceOf(std::string_view text, TextEncoding encoding, std::size_t offset);
