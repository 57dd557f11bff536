#include "conversion/HtmlText.h"

#include "base/CharacterBoundary.h"
#include "base/Cp932Codec.h"
#include "base/EncodingConversion.h"
#include "base/Messages.h"
#include "base/Utf8.h"
#include "conversion/Gaiji.h"
#include "conversion/HtmlTables.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

namespace {

// The parser asks for input a few kilobytes at a time; the page is read and
// decoded in larger pieces than that, and the text is handed on in pieces of
// about this size.
constexpr std::size_t kPieceSize = 1 << 16;
// Longer than any character reference a page may hold ("&CounterClockwiseContourIntegral;").
constexpr std::ptrdiff_t kLongestReference = 40;

// A ruby base is a word or a phrase; one longer than this is written out as
// it comes, and the notes after it find only its last "※".
constexpr std::size_t kLongestHeldBase = 4096;

// What stands in the text for a gaiji that a note names.
constexpr std::string_view kGaijiMark = "※";

// Tests ASCII ranges directly, so the locale plays no part. FixReference uses it to walk back over
// the name or number of a reference in the parser's input.
bool IsAsciiAlphanumeric(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Changes A to Z only; bytes of a multi-byte UTF-8 character pass through unaltered.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first, which also keeps std::equal from reading past the end of b.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// The result is a view into the same bytes, so it lives no longer than they do. A string of
// nothing but spaces gives an empty view.
std::string_view TrimSpaces(std::string_view s) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Whether a space-separated list of class names holds `name`.
bool HasClass(std::string_view classes, std::string_view name) {
    // Compares whole names, with case: "notes" is found in "a notes b" but not in "footnotes" or
    // "Notes". Each round trims the front, takes the name up to the next space and leaves that
    // space for the next trim.
    while (!classes.empty()) {
        classes = TrimSpaces(classes);
        const std::size_t end = classes.find_first_of(" \t\n\r\f");
        if (classes.substr(0, end) == name)
            return true;
        if (end == std::string_view::npos)
            break;
        classes.remove_prefix(end);
    }
    return false;
}

// Whether an inline style says "display: none" (the last display wins).
bool StyleHides(std::string_view style) {
    bool hidden = false;
    while (!style.empty()) {
        const std::size_t end = style.find(';');
        const std::string_view declaration = style.substr(0, end);
        // A declaration without a colon is skipped and leaves the answer so far as it was. For
        // "display : None !important" the name trims to "display", the value is cut at "!" to
        // "None", and the element counts as hidden.
        if (const std::size_t colon = declaration.find(':');
            colon != std::string_view::npos &&
            EqualsIgnoringCase(TrimSpaces(declaration.substr(0, colon)), "display")) {
            std::string_view value = TrimSpaces(declaration.substr(colon + 1));
            if (const std::size_t bang = value.find('!'); bang != std::string_view::npos)
                value = TrimSpaces(value.substr(0, bang));
            // Assigned rather than or-ed, so in "display:none; display:block" the second
            // declaration sets it back to false.
            hidden = EqualsIgnoringCase(value, "none");
        }
        if (end == std::string_view::npos)
            break;
        style.remove_prefix(end + 1);
    }
    return hidden;
}

bool IsWide(char32_t c);

// Whether white space that holds a line break between two characters is
// nothing, so that Japanese text wrapped in the source joins up again.
bool JoinedAcrossLineBreak(char32_t before, char32_t after) {
    return (IsWide(before) && IsWide(after)) || before == U'\u200B' || after == U'\u200B';
}

// upper_bound finds the first range that starts after c, so only the range before it can hold c.
// This relies on the table being sorted with no overlaps; a c below the first range has no range
// before it and is not wide.
bool IsWide(char32_t c) {
    const auto ranges = htmltext::EastAsianWideRanges();
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), c,
        [](char32_t value, const htmltext::CodePointRange& range) { return value < range.first; });
    return after != ranges.begin() && c <= std::prev(after)->last;
}

// The code point at the start of well-formed UTF-8 (as the parser hands on).
char32_t FirstCodePoint(std::string_view s) {
    return utf8::DecodeSequence(reinterpret_cast<const unsigned char*>(s.data()), s.size())
        .codePoint;
}

// Steps back over continuation bytes to the byte that starts the last character. The text must not
// be empty, since size() - 1 would wrap around; callers pass runs of at least one byte.
char32_t LastCodePoint(std::string_view s) {
    std::size_t start = s.size() - 1;
    while (start > 0 && utf8::IsContinuationByte(static_cast<unsigned char>(s[start])))
        --start;
    return FirstCodePoint(s.substr(start));
}

// What an element does to the text, by its name.
enum ElementRole : unsigned {
    kBlock = 1u << 0,     // starts and ends a line
    kParagraph = 1u << 1, // with an empty line before and after
    kPreformatted = 1u << 2,
    kLeftOut = 1u << 3, // never shown, nor anything in it
    kRow = 1u << 4,
    kCell = 1u << 5,
    kLineBreak = 1u << 6,
    kImage = 1u << 7,
    kSpan = 1u << 8,
    kDivision = 1u << 9,
    kHeading = 1u << 10,
    kSubscript = 1u << 11,
    kRuby = 1u << 12,
};

// One entry of the table that RoleOf searches.
struct NamedRole {
    std::string_view name;
    unsigned role;
};

// Sorted by name. The block elements are those that browsers lay out as
// blocks by default; a table row is one too.
constexpr NamedRole kRoles[] = {
    {"address", kBlock},
    {"article", kBlock},
    {"aside", kBlock},
    {"blockquote", kBlock},
    {"body", kBlock},
    {"br", kLineBreak},
    {"caption", kBlock},
    {"center", kBlock},
    {"dd", kBlock},
    {"details", kBlock},
    {"dialog", kBlock},
    {"dir", kBlock},
    {"div", kBlock | kDivision},
    {"dl", kBlock},
    {"dt", kBlock},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"footer", kBlock},
    {"form", kBlock},
    {"frameset", kBlock},
    {"h1", kBlock},
    {"h2", kBlock},
    {"h3", kBlock | kHeading},
    {"h4", kBlock | kHeading},
    {"h5", kBlock | kHeading},
    {"h6", kBlock},
    {"head", kLeftOut},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"hr", kBlock},
    {"html", kBlock},
    {"iframe", kLeftOut},
    {"img", kImage},
    {"legend", kBlock},
    {"li", kBlock},
    {"listing", kBlock | kPreformatted},
    {"main", kBlock},
    {"menu", kBlock},
    {"nav", kBlock},
    {"noscript", kLeftOut},
    {"ol", kBlock},
    {"p", kBlock | kParagraph},
    {"plaintext", kBlock | kPreformatted},
    {"pre", kBlock | kPreformatted},
    {"rp", kLeftOut},
    {"rt", kLeftOut},
    {"ruby", kRuby},
    {"script", kLeftOut},
    {"search", kBlock},
    {"section", kBlock},
    {"span", kSpan},
    {"style", kLeftOut},
    {"sub", kSubscript},
    {"summary", kBlock},
    {"table", kBlock},
    {"td", kCell},
    {"template", kLeftOut},
    {"textarea", kPreformatted},
    {"th", kCell},
    {"title", kLeftOut},
    {"tr", kBlock | kRow},
    {"ul", kBlock},
    {"xmp", kBlock | kPreformatted},
};

// A binary search, so a new entry of kRoles has to go in at its sorted place or it and others may
// not be found. The comparison is by exact bytes, in lower case, which is how libxml2's HTML
// parser reports names. Unknown elements get 0.
unsigned RoleOf(std::string_view name) {
    const auto found = std::lower_bound(
        std::begin(kRoles), std::end(kRoles), name,
        [](const NamedRole& role, std::string_view key) { return role.name < key; });
    return found != std::end(kRoles) && found->name == name ? found->role : 0;
}

// Old numbers that pages still use for the characters of Windows-1252, which
// references to 0x80-0x9F mean, as browsers read them (0 where the number
// stays as it is).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Names are matched with case and with their ";" if they have one, so "not" and "not;" are
// separate lookups. The pointer leads into the table, not into the local span, and is null when
// the name is unknown.
const htmltext::NamedReference* FindReference(std::string_view name) {
    const auto references = htmltext::NamedReferences();
    const auto found = std::lower_bound(references.begin(), references.end(), name,
                                        [](const htmltext::NamedReference& reference,
                                           std::string_view key) { return reference.name < key; });
    return found != references.end() && found->name == name ? &*found : nullptr;
}

// Moves `place` over UTF-8 text as TextPosition counts: a line ends at CR LF,
// a lone CR or a lone LF; a column is a character. `afterCarriageReturn`
// carries a CR at the end of one piece over to an LF at the start of the next.
void Advance(PagePlace& place, bool& afterCarriageReturn, std::string_view text) {
    if (text.empty())
        return;
    if (afterCarriageReturn && text[0] == '\n') {
        afterCarriageReturn = false;
        text.remove_prefix(1);
    }
    const auto characters = [](std::string_view part) {
        return static_cast<std::size_t>(std::count_if(part.begin(), part.end(), [](char c) {
            return !utf8::IsContinuationByte(static_cast<unsigned char>(c));
        }));
    };
    // Most text has no CR: its lines are counted at once.
    if (text.find('\r') == std::string_view::npos) {
        if (text.empty())
            return;
        afterCarriageReturn = false;
        const std::size_t lastBreak = text.rfind('\n');
        if (lastBreak == std::string_view::npos) {
            place.column += characters(text);
            return;
        }
        place.line += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        place.column = 1 + characters(text.substr(lastBreak + 1));
        return;
    }
    for (const char c : text) {
        if (c == '\n' && afterCarriageReturn) {
            afterCarriageReturn = false;
            continue;
        }
        afterCarriageReturn = c == '\r';
        if (c == '\n' || c == '\r') {
            ++place.line;
            place.column = 1;
        } else if (!utf8::IsContinuationByte(static_cast<unsigned char>(c))) {
            ++place.column;
        }
    }
}

// Turns the page's bytes into the UTF-8 that the parser reads: code page 932
// decoded, bytes that are no character replaced by U+FFFD and counted, NUL
// bytes and a byte order mark at the start dropped.
class PageDecoder {
  public:
    // Keeps a reference to the reader, not a copy, so the reader must outlive the decoder.
    PageDecoder(const PageReader& read, TextEncoding encoding) : read_(read), encoding_(encoding) {}

    // Fills `size` bytes, fewer only at the end of the page: the parser reads
    // a tag or a reference cut short by what it was given as text.
    std::size_t Fill(char* buffer, std::size_t size) {
        // Loops because one piece may hold less than was asked for, or nothing at all: a short
        // first read held back for the byte order mark or a piece of NUL bytes leaves no text, and
        // the next piece is tried.
        std::size_t filled = 0;
        while (filled < size) {
            if (next_ == decoded_.size()) {
                if (ended_)
                    break;
                DecodeNextPiece();
                continue;
            }
            const std::size_t count = std::min(size - filled, decoded_.size() - next_);
            std::memcpy(buffer + filled, decoded_.data() + next_, count);
            next_ += count;
            filled += count;
        }
        return filled;
    }

    bool Drained() const { return ended_ && next_ == decoded_.size(); }
    std::uint64_t replaced() const { return replaced_; }
    std::uint64_t bytesRead() const { return bytesRead_; }
    // Where the first byte that is no character was.
    const std::optional<PagePlace>& firstReplaced() const { return firstReplaced_; }

    // Where the page has the character that starts at `offset` of the UTF-8
    // handed to the parser, while that part is still kept (the last
    // `kPieceSize` bytes or more, far more than the parser holds behind its
    // place).
    std::optional<PagePlace> PlaceOf(std::uint64_t offset) const {
        if (offset < keptStart_ || offset > keptStart_ + kept_.size())
            return std::nullopt;
        PagePlace place = keptPlace_;
        bool afterCarriageReturn = keptAfterCarriageReturn_;
        Advance(place, afterCarriageReturn,
                std::string_view(kept_).substr(0, static_cast<std::size_t>(offset - keptStart_)));
        return place;
    }

  private:
    void DecodeNextPiece() {
        raw_.resize(carried_.size() + kPieceSize);
        std::memcpy(raw_.data(), carried_.data(), carried_.size());
        std::size_t have = carried_.size();
        carried_.clear();
        const std::size_t got = read_(raw_.data() + have, kPieceSize);
        bytesRead_ += got;
        have += got;
        raw_.resize(have);
        if (got == 0)
            ended_ = true;
        std::string_view piece = raw_;
        if (atStart_) {
            // Too short to tell yet: wait for more, unless the page ends.
            if (!ended_ && piece.size() < kUtf8ByteOrderMark.size() &&
                kUtf8ByteOrderMark.starts_with(piece)) {
                carried_.assign(piece);
                return;
            }
            if (piece.starts_with(kUtf8ByteOrderMark))
                piece.remove_prefix(kUtf8ByteOrderMark.size());
            atStart_ = false;
        }
        if (!ended_) {
            const std::size_t cut = CutOffLength(piece);
            carried_.assign(piece.substr(piece.size() - cut));
            piece.remove_suffix(cut);
        }
        decoded_.clear();
        next_ = 0;
        std::optional<std::size_t> firstReplaced;
        if (encoding_ == TextEncoding::Cp932) {
            decoded_.resize(3 * piece.size() + 8);
            ConvertedText converted;
            decoded_.resize(
                PutCp932AsUtf8(piece, Unconvertible::Replace, decoded_.data(), converted));
            replaced_ += converted.replaced;
        } else if (IsValidUtf8(piece)) {
            decoded_.assign(piece);
        } else {
            for (std::size_t i = 0; i < piece.size();) {
                const utf8::Sequence sequence = utf8::DecodeSequence(
                    reinterpret_cast<const unsigned char*>(piece.data() + i), piece.size() - i);
                if (sequence.wellFormed) {
                    decoded_.append(piece.substr(i, sequence.length));
                } else {
                    if (!firstReplaced)
                        firstReplaced = decoded_.size() -
                                        static_cast<std::size_t>(
                                            std::count(decoded_.begin(), decoded_.end(), '\0'));
                    utf8::Append(decoded_, U'\uFFFD');
                    ++replaced_;
                }
                i += sequence.length;
            }
        }
        std::erase(decoded_, '\0');
        // Code page 932 has no U+FFFD of its own: the first is a replacement.
        if (encoding_ == TextEncoding::Cp932 && replaced_ > 0 && !firstReplaced_) {
            const std::size_t found = decoded_.find("\xEF\xBF\xBD");
            if (found != std::string::npos)
                firstReplaced = found;
        }
        Keep();
        if (firstReplaced && !firstReplaced_)
            firstReplaced_ = PlaceOf(keptStart_ + kept_.size() - decoded_.size() + *firstReplaced);
    }

    // Keeps the newest decoded piece with those before it, dropping the
    // oldest bytes once more than twice `kPieceSize` are kept.
    void Keep() {
        kept_.append(decoded_);
        if (kept_.size() <= 2 * kPieceSize)
            return;
        std::size_t drop = kept_.size() - kPieceSize;
        while (drop < kept_.size() &&
               utf8::IsContinuationByte(static_cast<unsigned char>(kept_[drop])))
            ++drop;
        Advance(keptPlace_, keptAfterCarriageReturn_, std::string_view(kept_).substr(0, drop));
        kept_.erase(0, drop);
        keptStart_ += drop;
    }

    // How many bytes at the end of a piece begin a character that the next
    // piece completes.
    std::size_t CutOffLength(std::string_view piece) const {
        if (encoding_ == TextEncoding::Utf8)
            return utf8::CutOffEndLength(piece);
        // A byte that cannot lead ends a character; the lead bytes after the
        // last such byte pair up, so an odd count leaves the last one open.
        std::size_t leads = 0;
        // Counts back over the bytes that could be lead bytes. For 0x82 0xA0 0x83 it stops at 0xA0
        // with a count of 1, and 0x83 is carried over; for 0x41 0x83 0x83 the count is 2, a
        // complete pair, and nothing is carried.
        while (leads < piece.size() &&
               cp932::IsLeadByte(static_cast<unsigned char>(piece[piece.size() - 1 - leads])))
            ++leads;
        return leads % 2;
    }

    const PageReader& read_;
    TextEncoding encoding_;
    std::string raw_;
    std::string carried_;
    std::string decoded_;
    std::size_t next_ = 0;
    bool ended_ = false;
    bool atStart_ = true;
    std::uint64_t replaced_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::optional<PagePlace> firstReplaced_;
    // The newest UTF-8 handed to the parser, from `keptStart_` of all that
    // was, which the page has from `keptPlace_` on.
    std::string kept_;
    std::uint64_t keptStart_ = 0;
    PagePlace keptPlace_;
    bool keptAfterCarriageReturn_ = false;
};

// Builds the text from what the parser reports, element by element.
class TextBuilder {
  public:
    // Options and writer are kept by reference and must outlive the builder. The room reserved is
    // a little more than a piece, so that out_ seldom has to grow before Put hands it on.
    TextBuilder(const HtmlTextOptions& options, const TextWriter& write)
        : options_(options), write_(write) {
        out_.reserve(kPieceSize + 1024);
    }

    void SetParser(htmlParserCtxtPtr parser, const PageDecoder* decoder) {
        parser_ = parser;
        decoder_ = decoder;
    }

    void StartElement(std::string_view name, const xmlChar** attributes) {
        run_.reset();
        // Inside a gaiji note everything is the note's text: an element there
        // puts nothing of its own.
        if (collectingNote_) {
            frames_.push_back(Frame{});
            return;
        }
        unsigned role = RoleOf(name);
        if ((role & kParagraph) && attributes == nullptr && !AfterParagraphTag())
            role = 0;
        Frame frame{role, false, false, false, false};
        if (role & kRow)
            cellsInRow_.push_back(0);
        std::string_view classes;
        bool hidden = (role & kLeftOut) != 0;
        for (const xmlChar** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
            const std::string_view attribute = reinterpret_cast<const char*>(a[0]);
            const std::string_view value = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
            if (attribute == "hidden")
                hidden = true;
            else if (attribute == "style" && StyleHides(value))
                hidden = true;
            else if (attribute == "class")
                classes = value;
        }
        const bool notes =
            options_.aozora && !hidden && (role & kSpan) && HasClass(classes, "notes");
        // Only notes may follow a ruby base that is held for them.
        if (afterRuby_ && !notes)
            ReleaseRuby();
        bool gaijiNote = false;
        if (options_.aozora && !hidden) {
            // Headings that run on in their line ("同行見出し", "窓見出し").
            if ((role & kHeading) &&
                (classes.starts_with("dogyo-") || classes.starts_with("mado-")))
                role &= ~kBlock;
            // Kanbun return marks, notation as the text's notes are.
            if ((role & kSubscript) && HasClass(classes, "kaeriten"))
                hidden = true;
            // Notation left as text goes, but after a "※" it is the gaiji
            // note that names the character which "※" stands for. After a
            // ruby, the notes name the base's "※" in turn, as Aozora Bunko's
            // converter writes a base that holds gaiji.
            if (notes) {
                if (Shown() &&
                    (afterRuby_ ? nextMark_ < heldMarks_.size() : out_.ends_with(kGaijiMark))) {
                    gaijiNote = true;
                    collectingNote_ = true;
                    noteText_.clear();
                    notePlace_ = Place();
                } else {
                    hidden = true;
                }
            }
        }
        frame.role = role;
        frame.gaijiNote = gaijiNote;
        if (hidden) {
            frame.leftOut = true;
            ++leftOutDepth_;
        }
        if (options_.mainTextOnly && (role & kDivision) && HasClass(classes, "main_text")) {
            frame.mainText = true;
            ++mainTextDepth_;
        }
        // The base is held back until the notes after the ruby are seen.
        if (options_.aozora && (role & kRuby) && !frame.leftOut && Shown() && !heldStart_) {
            frame.holdsRuby = true;
            heldStart_ = out_.size();
        }
        frames_.push_back(frame);
        if (frame.leftOut || !Shown())
            return;
        if (role & kBlock)
            RequireBreaks(role & kParagraph ? 2 : 1);
        if (role & kPreformatted) {
            ++preformattedDepth_;
            skipFirstLineBreak_ = true;
        }
        if ((role & kCell) && !cellsInRow_.empty() && cellsInRow_.back()++ > 0)
            PutContent("\t", U'\t', U'\t');
        if (role & kLineBreak)
            PutLineBreak();
        if (options_.aozora && (role & kImage) && HasClass(classes, "gaiji"))
            PutGaiji(attributes);
    }

    void EndElement() {
        run_.reset();
        if (frames_.empty())
            return;
        const Frame frame = frames_.back();
        if (frame.gaijiNote) {
            collectingNote_ = false;
            frames_.pop_back();
            PutGaijiNote();
            return;
        }
        if (afterRuby_ && !collectingNote_ && !frame.leftOut)
            ReleaseRuby();
        if (frame.holdsRuby && heldStart_)
            afterRuby_ = true;
        if (!frame.leftOut && Shown()) {
            if (frame.role & kPreformatted)
                --preformattedDepth_;
            if (frame.role & kBlock)
                RequireBreaks(frame.role & kParagraph ? 2 : 1);
        }
        if ((frame.role & kRow) && !cellsInRow_.empty())
            cellsInRow_.pop_back();
        if (frame.leftOut)
            --leftOutDepth_;
        if (frame.mainText)
            --mainTextDepth_;
        frames_.pop_back();
    }

    void Characters(std::string_view text) {
        if (!Shown() || text.empty())
            return;
        if (collectingNote_) {
            noteText_.append(text);
            return;
        }
        if (afterRuby_)
            ReleaseRuby();
        NoteRun(text);
        // A "※" of the page's own text may stand for a gaiji that a note
        // after its ruby names; one in an image's alt text or a note may not.
        pageText_ = true;
        if (!FixReference(text)) {
            if (preformattedDepth_ > 0)
                PutPreformatted(text);
            else
                PutFlowing(text);
        }
        pageText_ = false;
    }

    // The end of the page: a text that is not empty ends with a line break.
    void Finish() {
        ReleaseRuby();
        if (written_ && breaksSinceContent_ == 0)
            Put("\r\n");
        Flush();
    }

    // Also writes the last character, which Put holds back, so it belongs at the end of the page
    // only. The writer is not called with empty text.
    void Flush() {
        if (!out_.empty())
            write_(out_);
        out_.clear();
    }

    std::vector<HtmlTextWarning>& warnings() { return warnings_; }
    const std::optional<Cp932Gap>& cp932Gap() const { return cp932Gap_; }

  private:
    struct Frame {
        unsigned role = 0;
        bool leftOut = false;
        bool mainText = false;
        bool gaijiNote = false;
        bool holdsRuby = false;
    };

    // In order of strength: PutFlowing compares the values, so a line break replaces a plain space
    // that is pending but not the other way round.
    enum class Space { None, Space, LineBreak };

    // In main-text mode, text outside a main_text division is treated like hidden text.
    bool Shown() const {
        return leftOutDepth_ == 0 && (!options_.mainTextOnly || mainTextDepth_ > 0);
    }

    // The parser puts text that comes before any element into a paragraph of
    // its own making, which no browser does. When it reports a real <p>
    // (without attributes) it stands at the tag's ">" or "/>".
    bool AfterParagraphTag() const {
        // When the input cannot be looked at, the paragraph is taken for a real one.
        if (parser_ == nullptr || parser_->input == nullptr || parser_->input->cur == nullptr)
            return true;
        const xmlChar* base = parser_->input->base;
        const xmlChar* at = parser_->input->cur;
        if (at == parser_->input->end || (*at != '>' && *at != '/'))
            return false;
        // Steps back over white space between the name and the ">", then wants "<p" in either
        // case. The test for two bytes keeps at[-2] from reading before the start of the buffer.
        while (at > base && (at[-1] == ' ' || at[-1] == '\t' || at[-1] == '\n' || at[-1] == '\r'))
            --at;
        return at - base >= 2 && (at[-1] == 'p' || at[-1] == 'P') && at[-2] == '<';
    }

    // Where the parser stands now, which is at or after the thing just reported. Both numbers are
    // raised to at least 1.
    PagePlace Place() const {
        if (parser_ == nullptr || parser_->input == nullptr)
            return {};
        return PagePlace{static_cast<std::size_t>(std::max(parser_->input->line, 1)),
                         static_cast<std::size_t>(std::max(parser_->input->col, 1))};
    }

    // Where the page has the text the parser hands over: it ends at the
    // parser's place, either as it stands there or as a character reference
    // ("&eacute;", "&#233;") that the parser read as it.
    void NoteRun(std::string_view text) {
        run_.reset();
        if (parser_ == nullptr || parser_->input == nullptr || parser_->input->cur == nullptr)
            return;
        const xmlChar* base = parser_->input->base;
        const xmlChar* cur = parser_->input->cur;
        const std::uint64_t at = static_cast<std::uint64_t>(parser_->input->consumed) +
                                 static_cast<std::uint64_t>(cur - base);
        const auto behind = static_cast<std::size_t>(cur - base);
        if (text.size() <= behind &&
            std::memcmp(cur - text.size(), text.data(), text.size()) == 0) {
            run_ = Run{text.data(), text.size(), at - text.size()};
            return;
        }
        const xmlChar* start = cur;
        while (start > base && cur - start < kLongestReference &&
               (IsAsciiAlphanumeric(start[-1]) || start[-1] == '#' || start[-1] == ';'))
            --start;
        if (start > base && start[-1] == '&')
            run_ = Run{nullptr, 0, at - static_cast<std::uint64_t>(cur - start + 1)};
    }

    // Where the page has the character at `offset` of `bytes`: in the run as
    // far into it as its source goes, else at the run's start (a reference's
    // "&"); the parser's place when no run is known.
    PagePlace PlaceOf(std::string_view bytes, std::size_t offset) const {
        if (run_ && decoder_ != nullptr) {
            std::uint64_t at = run_->start;
            const std::less<const char*> before;
            if (run_->text != nullptr && !before(bytes.data(), run_->text) &&
                before(bytes.data() + offset, run_->text + run_->size))
                at += static_cast<std::uint64_t>(bytes.data() - run_->text) + offset;
            if (const std::optional<PagePlace> place = decoder_->PlaceOf(at))
                return *place;
        }
        return Place();
    }

    // The last character stays behind, so that a "※" can still be taken
    // back, and so does a ruby base held for the notes after it.
    void Put(std::string_view bytes) {
        out_.append(bytes);
        if (heldStart_ && out_.size() - *heldStart_ > kLongestHeldBase)
            ReleaseRuby();
        if (out_.size() < kPieceSize)
            return;
        std::size_t kept = out_.size() - 1;
        if (heldStart_) {
            kept = *heldStart_;
        } else {
            while (kept > 0 && utf8::IsContinuationByte(static_cast<unsigned char>(out_[kept])))
                --kept;
        }
        if (kept == 0)
            return;
        write_(std::string_view(out_).substr(0, kept));
        out_.erase(0, kept);
        if (heldStart_)
            heldStart_ = 0;
    }

    // The base is written out as it stands, its "※" left to no note.
    void ReleaseRuby() {
        heldStart_.reset();
        heldMarks_.clear();
        nextMark_ = 0;
        afterRuby_ = false;
        heldGap_.reset();
    }

    void RequireBreaks(int count) {
        // The larger request wins instead of adding up: a paragraph end followed by a paragraph
        // start asks for 2 twice and gives one empty line. Pending white space goes, as it would
        // stand at the end of a line.
        pendingBreaks_ = std::max(pendingBreaks_, count);
        pendingSpace_ = Space::None;
    }

    // Before a character of the text: the line breaks that blocks asked for,
    // and the space that a run of white space before it left.
    void BeforeContent(char32_t first) {
        if (pendingBreaks_ > 0) {
            if (written_) {
                for (int k = breaksSinceContent_; k < pendingBreaks_; ++k)
                    Put("\r\n");
                atLineStart_ = true;
            }
            pendingBreaks_ = 0;
            pendingSpace_ = Space::None;
        }
        if (pendingSpace_ != Space::None && !atLineStart_) {
            const bool joined =
                pendingSpace_ == Space::LineBreak && JoinedAcrossLineBreak(lastCharacter_, first);
            if (!joined)
                Put(" ");
        }
        pendingSpace_ = Space::None;
    }

    void PutContent(std::string_view bytes, char32_t first, char32_t last) {
        BeforeContent(first);
        const std::optional<std::size_t> gap =
            options_.findCp932Gaps && !cp932Gap_ ? FindCp932Gap(bytes) : std::nullopt;
        if (heldStart_) {
            const std::size_t at = out_.size() - *heldStart_;
            if (gap)
                heldGap_ = at + *gap;
            for (std::size_t mark = bytes.find(kGaijiMark);
                 pageText_ && mark != std::string_view::npos;
                 mark = bytes.find(kGaijiMark, mark + 1))
                heldMarks_.push_back(at + mark);
        }
        Put(bytes);
        lastCharacter_ = last;
        atLineStart_ = false;
        written_ = true;
        breaksSinceContent_ = 0;
        skipFirstLineBreak_ = false;
    }

    void PutLineBreak() {
        // Breaks that blocks asked for come first, then the element's own. Unlike them, a br is
        // written even before any content and counts as written text.
        if (written_) {
            for (int k = breaksSinceContent_; k < pendingBreaks_; ++k)
                Put("\r\n");
        }
        pendingBreaks_ = 0;
        pendingSpace_ = Space::None;
        Put("\r\n");
        written_ = true;
        atLineStart_ = true;
        ++breaksSinceContent_;
        skipFirstLineBreak_ = false;
    }

    // Where in `bytes` the first character that code page 932 lacks starts,
    // noted as the text's first such character.
    std::optional<std::size_t> FindCp932Gap(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            if (static_cast<unsigned char>(bytes[i]) < 0x80) {
                ++i;
                continue;
            }
            const utf8::Decoded decoded = utf8::DecodeOne(bytes.substr(i));
            const char32_t c = decoded.codePoint.value_or(U'\uFFFD');
            if (!cp932::EncodeCharacter(c)) {
                cp932Gap_ = Cp932Gap{PlaceOf(bytes, i), c};
                return i;
            }
            i += decoded.length;
        }
        return std::nullopt;
    }

    // ASCII white space only: a no-break space or an ideographic space (U+3000) is content and is
    // kept.
    static bool IsWhiteSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }

    void PutFlowing(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (IsWhiteSpace(text[i])) {
                bool lineBreak = false;
                for (; i < text.size() && IsWhiteSpace(text[i]); ++i)
                    lineBreak = lineBreak || text[i] == '\n' || text[i] == '\r';
                const Space space = lineBreak ? Space::LineBreak : Space::Space;
                // Ignored while line breaks are pending, where a space would end up at the start
                // of a line. Since the state is a member, white space split over several calls
                // still shrinks to one space.
                if (pendingBreaks_ == 0 && space > pendingSpace_)
                    pendingSpace_ = space;
                continue;
            }
            std::size_t end = i + 1;
            while (end < text.size() && !IsWhiteSpace(text[end]))
                ++end;
            const std::string_view run = text.substr(i, end - i);
            // A run ends at ASCII white space, which is never part of a longer UTF-8 character, so
            // both ends of the run are whole characters.
            PutContent(run, FirstCodePoint(run), LastCodePoint(run));
            i = end;
        }
    }

    void PutPreformatted(std::string_view text) {
        std::size_t i = 0;
        // The text must not be empty, as its first byte is read here without a check.
        if (skipFirstLineBreak_) {
            skipFirstLineBreak_ = false;
            if (text.starts_with("\r\n"))
                i = 2;
            else if (text[0] == '\n' || text[0] == '\r')
                i = 1;
        }
        while (i < text.size()) {
            // The second half of a CR LF pair, whose line break was written for the CR. The flag
            // is a member because the pair may arrive in two calls.
            if (text[i] == '\n' && afterCarriageReturn_) {
                afterCarriageReturn_ = false;
                ++i;
                continue;
            }
            afterCarriageReturn_ = false;
            if (text[i] == '\r' || text[i] == '\n') {
                afterCarriageReturn_ = text[i] == '\r';
                PutLineBreak();
                ++i;
                continue;
            }
            const std::size_t end = text.find_first_of("\r\n", i);
            const std::string_view run =
                text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
            // Its spaces are kept, so nothing is pending before it.
            pendingSpace_ = Space::None;
            PutContent(run, FirstCodePoint(run), LastCodePoint(run));
            i += run.size();
        }
    }

    // Puts the characters as one piece of content, so a base and its combining mark stay together
    // with no space between. An empty sequence puts nothing.
    void PutCharacters(std::u32string_view characters) {
        std::string bytes;
        for (const char32_t c : characters)
            utf8::Append(bytes, c);
        if (!bytes.empty())
            PutContent(bytes, characters.front(), characters.back());
    }

    // The parser passes a named reference that its own (older) table lacks
    // as "&" and then the name, with the ";" left in the text after it; a
    // reference by number to 0x80-0x9F it passes as that control character.
    // Both are read here as browsers read them. The input just read tells
    // which "&" came from a reference (its name is right before the parser's
    // place) and which from "&amp;".
    bool FixReference(std::string_view text) {
        // Second step of a repaired reference: the call after "&" brings the name, and only the
        // part of it that the reference did not use is put. The name is forgotten after one call
        // whether it matched or not, so later text that happens to equal it is left alone.
        if (!referenceName_.empty()) {
            const bool isName = text == referenceName_;
            referenceName_.clear();
            if (isName) {
                PutFlowingOrPreformatted(referenceTail_);
                return true;
            }
        }
        // Third step: the ";" that belonged to the reference is removed from the front of the next
        // text. What follows it goes through Characters again, since it is ordinary text.
        if (dropSemicolon_) {
            dropSemicolon_ = false;
            if (text[0] == ';') {
                if (text.size() > 1)
                    Characters(text.substr(1));
                return true;
            }
        }
        if (parser_ == nullptr || parser_->input == nullptr || parser_->input->cur == nullptr)
            return false;
        const xmlChar* base = parser_->input->base;
        const xmlChar* cur = parser_->input->cur;
        if (text == "&") {
            // Walks back from the parser's place to the "&". After "&amp;" the byte before that
            // place is ";", and after a lone "&" it is the "&" itself; both leave start at cur,
            // and the "&" is put as it is.
            const xmlChar* start = cur;
            while (start > base && IsAsciiAlphanumeric(start[-1]))
                --start;
            if (start == cur || start == base || start[-1] != '&')
                return false;
            const std::string_view name(reinterpret_cast<const char*>(start),
                                        static_cast<std::size_t>(cur - start));
            const bool semicolon = cur < parser_->input->end && *cur == ';';
            const htmltext::NamedReference* reference = nullptr;
            std::size_t used = 0;
            if (semicolon) {
                // The full name with its ";" is tried first, so a long name is not mistaken for a
                // short old one that it begins with.
                reference = FindReference(std::string(name) + ";");
                used = name.size();
            }
            // For "&notit;" neither "notit;" nor "notit" or "noti" is known, but "not" is: used
            // becomes 3, "it" is left as the tail, the ";" stays, and the text reads "¬it;".
            if (reference == nullptr) {
                // The old names need no ";" and may run into the text after.
                for (std::size_t length = std::min<std::size_t>(name.size(), 8); length >= 2;
                     --length) {
                    if ((reference = FindReference(name.substr(0, length))) != nullptr) {
                        used = length;
                        break;
                    }
                }
            }
            if (reference == nullptr)
                return false;
            // Copied, because `name` points into the parser's input, which may have moved on by
            // the next call.
            referenceName_.assign(name);
            referenceTail_.assign(name.substr(used));
            dropSemicolon_ = semicolon && used == name.size();
            // A `second` of 0 means that the reference stands for one code point, and then just
            // the first is passed.
            char32_t characters[2] = {reference->first, reference->second};
            PutCharacters(std::u32string_view(characters, reference->second == 0 ? 1 : 2));
            return true;
        }
        // U+0080 to U+009F are the bytes 0xC2 0x80 to 0xC2 0x9F in UTF-8. The ";" before the
        // parser's place, with "&#" before the digits, shows that it was written as a number and
        // not as a raw control character.
        if (text.size() == 2 && static_cast<unsigned char>(text[0]) == 0xC2 &&
            static_cast<unsigned char>(text[1]) >= 0x80 &&
            static_cast<unsigned char>(text[1]) <= 0x9F && cur > base && cur[-1] == ';') {
            const xmlChar* start = cur - 1;
            while (start > base && IsAsciiAlphanumeric(start[-1]))
                --start;
            if (start - base >= 2 && start[-1] == '#' && start[-2] == '&') {
                // "&#133;" arrives as 0xC2 0x85, which gives index 5 and U+2026, the ellipsis.
                // Where the table has 0, the control character is put unchanged.
                const char16_t mapped = kWindows1252[static_cast<unsigned char>(text[1]) - 0x80];
                if (mapped != 0) {
                    char32_t character = mapped;
                    PutCharacters(std::u32string_view(&character, 1));
                    return true;
                }
            }
        }
        return false;
    }

    // The empty check is needed because a reference that used its whole name leaves an empty tail.
    void PutFlowingOrPreformatted(std::string_view text) {
        if (text.empty())
            return;
        if (preformattedDepth_ > 0)
            PutPreformatted(text);
        else
            PutFlowing(text);
    }

    // An Aozora Bunko gaiji image, named by its alt text "※(「…」、第3水準1-84-77)"
    // or by its file, ".../1-84-77.png".
    void PutGaiji(const xmlChar** attributes) {
        std::string_view alt;
        std::string_view source;
        for (const xmlChar** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
            const std::string_view attribute = reinterpret_cast<const char*>(a[0]);
            const std::string_view value = a[1] ? reinterpret_cast<const char*>(a[1]) : "";
            if (attribute == "alt")
                alt = value;
            else if (attribute == "src")
                source = value;
        }
        // Worked on as code points, so that removing the mark and the brackets takes one element
        // each whatever their length in UTF-8. For the alt text above, "「…」、第3水準1-84-77" is left,
        // which names plane 1, row 84, cell 77.
        std::u32string note = ToCodePoints(alt);
        if (note.starts_with(U"※"))
            note.erase(0, 1);
        if ((note.starts_with(U"(") || note.starts_with(U"（")) &&
            (note.ends_with(U")") || note.ends_with(U"）")) && note.size() >= 2)
            note = note.substr(1, note.size() - 2);
        gaiji::NamedCodes named = gaiji::ReadNamedCodes(note);
        // The file name is consulted only when the alt text names no code of either kind.
        if (!named.jis && !named.unicode) {
            // Works without a slash as well: npos + 1 is 0, which keeps the whole string. In the
            // same way a name without a dot is kept whole.
            std::string_view stem = source.substr(source.find_last_of('/') + 1);
            stem = stem.substr(0, stem.find_last_of('.'));
            named = gaiji::ReadNamedCodes(ToCodePoints(stem));
        }
        const std::u32string character = gaiji::CharacterNamed(named);
        if (!character.empty()) {
            PutCharacters(character);
            return;
        }
        // No character was found. The warning tells a code that is not in the table from a number
        // that is no character and from no code at all; when both codes are present, the JIS one
        // is reported.
        const PagePlace place = Place();
        if (named.jis) {
            warnings_.push_back(
                {HtmlTextWarningKind::GaijiNotInTable, place,
                 messages::GaijiCodeNotInTable(named.jis->plane, named.jis->row, named.jis->cell)});
        } else if (named.unicode) {
            warnings_.push_back({HtmlTextWarningKind::GaijiNotACharacter, place,
                                 messages::GaijiNotACharacter(*named.unicode)});
        } else {
            warnings_.push_back({HtmlTextWarningKind::GaijiWithoutCode, place,
                                 std::string(options_.geta ? messages::kGaijiWithoutCodeGeta
                                                           : messages::kGaijiWithoutCode)});
            // The geta mark replaces only a gaiji without any code. In the other cases the alt
            // text is put, so the reader can still see what was meant.
            if (options_.geta) {
                PutCharacters(U"〓");
                return;
            }
        }
        PutFlowing(alt);
    }

    // "※" followed by <span class="notes">［＃「口＋世」、U+546D、…］</span>, or
    // after a ruby, the note for the next "※" of its base.
    void PutGaijiNote() {
        std::u32string note = ToCodePoints(noteText_);
        if (note.starts_with(U"［＃") && note.ends_with(U"］"))
            note = note.substr(2, note.size() - 3);
        const gaiji::NamedCodes named = gaiji::ReadNamedCodes(note);
        std::u32string character = gaiji::CharacterNamed(named);
        if (character.empty()) {
            if (named.jis) {
                warnings_.push_back({HtmlTextWarningKind::GaijiNotInTable, notePlace_,
                                     messages::GaijiCodeNotInTable(named.jis->plane, named.jis->row,
                                                                   named.jis->cell)});
            } else if (named.unicode) {
                warnings_.push_back({HtmlTextWarningKind::GaijiNotACharacter, notePlace_,
                                     messages::GaijiNotACharacter(*named.unicode)});
            } else {
                warnings_.push_back({HtmlTextWarningKind::GaijiWithoutCode, notePlace_,
                                     std::string(options_.geta ? messages::kGaijiWithoutCodeGeta
                                                               : messages::kGaijiWithoutCode)});
                if (options_.geta)
                    character.assign(1, U'〓');
            }
        }
        if (afterRuby_) {
            // A note left as it is stays after its "※", as in a text.
            std::string replacement;
            for (const char32_t c : character)
                utf8::Append(replacement, c);
            if (character.empty())
                replacement = std::string(kGaijiMark) + AsFlowing(noteText_);
            PutInBase(replacement);
            return;
        }
        if (character.empty()) {
            PutFlowing(noteText_);
            return;
        }
        out_.resize(out_.size() - kGaijiMark.size());
        if (heldStart_ && !heldMarks_.empty() && *heldStart_ + heldMarks_.back() == out_.size())
            heldMarks_.pop_back();
        PutCharacters(character);
    }

    // Puts `replacement` in place of the held base's next "※".
    void PutInBase(const std::string& replacement) {
        const std::size_t mark = heldMarks_[nextMark_++];
        const std::size_t at = *heldStart_ + mark;
        const bool last = at + kGaijiMark.size() == out_.size();
        out_.replace(at, kGaijiMark.size(), replacement);
        const auto shifted = [&](std::size_t offset) {
            return offset + replacement.size() - kGaijiMark.size();
        };
        for (std::size_t k = nextMark_; k < heldMarks_.size(); ++k)
            heldMarks_[k] = shifted(heldMarks_[k]);
        const bool beforeGap = heldGap_ && *heldGap_ > mark;
        if (beforeGap)
            heldGap_ = shifted(*heldGap_);
        // The character is the text's first that code page 932 lacks unless
        // one came before it.
        if (options_.findCp932Gaps && (!cp932Gap_ || beforeGap)) {
            const std::optional<Cp932Gap> found = cp932Gap_;
            cp932Gap_.reset();
            if (const std::optional<std::size_t> gap = FindCp932Gap(replacement))
                heldGap_ = mark + *gap;
            else
                cp932Gap_ = found;
        }
        if (last && !replacement.empty())
            lastCharacter_ = LastCodePoint(replacement);
        if (out_.size() - *heldStart_ > kLongestHeldBase)
            ReleaseRuby();
    }

    // A note's text as flowing text shows it on its own: each run of white
    // space one space or nothing, none at its ends.
    static std::string AsFlowing(std::string_view text) {
        std::string result;
        for (std::size_t i = 0; i < text.size();) {
            if (!IsWhiteSpace(text[i])) {
                result += text[i++];
                continue;
            }
            bool lineBreak = false;
            for (; i < text.size() && IsWhiteSpace(text[i]); ++i)
                lineBreak = lineBreak || text[i] == '\n' || text[i] == '\r';
            if (result.empty() || i == text.size())
                continue;
            if (!lineBreak ||
                !JoinedAcrossLineBreak(LastCodePoint(result), FirstCodePoint(text.substr(i))))
                result += ' ';
        }
        return result;
    }

    // Bytes that do not decode become U+FFFD, so a damaged note can still be searched for its
    // code.
    static std::u32string ToCodePoints(std::string_view text) {
        std::u32string result;
        for (std::size_t i = 0; i < text.size();) {
            const utf8::Decoded decoded = utf8::DecodeOne(text.substr(i));
            result += decoded.codePoint.value_or(U'\uFFFD');
            i += decoded.length;
        }
        return result;
    }

    const HtmlTextOptions& options_;
    const TextWriter& write_;
    htmlParserCtxtPtr parser_ = nullptr;
    const PageDecoder* decoder_ = nullptr;
    // The text the parser is handing over: its bytes when the page has them
    // as they are, and where in the parser's UTF-8 it starts.
    struct Run {
        const char* text;
        std::size_t size;
        std::uint64_t start;
    };
    std::optional<Run> run_;
    std::string out_;
    std::vector<Frame> frames_;
    std::vector<std::size_t> cellsInRow_;
    std::vector<HtmlTextWarning> warnings_;
    std::size_t leftOutDepth_ = 0;
    std::size_t mainTextDepth_ = 0;
    std::size_t preformattedDepth_ = 0;
    int pendingBreaks_ = 0;
    int breaksSinceContent_ = 0;
    Space pendingSpace_ = Space::None;
    char32_t lastCharacter_ = 0;
    bool atLineStart_ = true;
    bool written_ = false;
    bool skipFirstLineBreak_ = false;
    bool afterCarriageReturn_ = false;
    std::string referenceName_;
    std::string referenceTail_;
    bool dropSemicolon_ = false;
    std::optional<Cp932Gap> cp932Gap_;
    bool collectingNote_ = false;
    std::string noteText_;
    PagePlace notePlace_;
    // A ruby base held back from the writer: where it starts in `out_`, the
    // places in it (from its start) of the "※" that the page's text has,
    // how many of them notes have named, and whether the ruby has ended.
    std::optional<std::size_t> heldStart_;
    std::vector<std::size_t> heldMarks_;
    std::size_t nextMark_ = 0;
    bool afterRuby_ = false;
    // Where in the base the text's first character that code page 932 lacks
    // is, when it is there.
    std::optional<std::size_t> heldGap_;
    bool pageText_ = false;
};

// What the parser's callbacks reach. An exception must not pass through the
// parser's C frames: it is kept here, every callback does nothing from then
// on and the page seems to end, and it is thrown again once the parser has
// returned. (Stopping the parser from inside its read callback would leave
// it reading a buffer it has freed.)
struct ParseState {
    TextBuilder* builder;
    PageDecoder* decoder;
    // The first exception thrown; null while all is well. It is both the store and the signal to
    // stop.
    std::exception_ptr exception;

    template <typename Action> void Guard(Action&& action) {
        if (exception)
            return;
        try {
            action();
        } catch (...) {
            exception = std::current_exception();
        }
    }
};

// The parser passes its userData as context, which StreamHtmlText sets to the parser context
// itself; the state hangs on its _private field. OnRead does not use this, as its context is the
// state directly.
ParseState& StateOf(void* context) {
    return *static_cast<ParseState*>(static_cast<htmlParserCtxtPtr>(context)->_private);
}

void OnStartElement(void* context, const xmlChar* name, const xmlChar** attributes) {
    ParseState& state = StateOf(context);
    state.Guard(
        [&] { state.builder->StartElement(reinterpret_cast<const char*>(name), attributes); });
}

// The name is not needed: the builder closes its innermost frame, relying on the parser to report
// ends in nesting order.
void OnEndElement(void* context, const xmlChar*) {
    ParseState& state = StateOf(context);
    state.Guard([&] { state.builder->EndElement(); });
}

void OnCharacters(void* context, const xmlChar* text, int length) {
    ParseState& state = StateOf(context);
    state.Guard([&] {
        state.builder->Characters(std::string_view(reinterpret_cast<const char*>(text),
                                                   static_cast<std::size_t>(length)));
    });
}

// When decoding throws, now or earlier, count stays 0, which the parser takes for the end of the
// input.
int OnRead(void* context, char* buffer, int size) {
    ParseState& state = *static_cast<ParseState*>(context);
    int count = 0;
    state.Guard([&] {
        count = static_cast<int>(state.decoder->Fill(buffer, static_cast<std::size_t>(size)));
    });
    return count;
}

struct ParserDeleter {
    void operator()(htmlParserCtxtPtr parser) const { htmlFreeParserCtxt(parser); }
};

} // namespace

HtmlTextSummary StreamHtmlText(const PageReader& read, TextEncoding encoding,
                               const HtmlTextOptions& options, const TextWriter& write) {
    PageDecoder decoder(read, encoding);
    TextBuilder builder(options, write);
    ParseState state{&builder, &decoder, nullptr};

    std::unique_ptr<htmlParserCtxt, ParserDeleter> parser(htmlNewParserCtxt());
    if (!parser)
        throw std::bad_alloc();
    htmlSAXHandler handler{};
    handler.startElement = OnStartElement;
    handler.endElement = OnEndElement;
    handler.characters = OnCharacters;
    handler.ignorableWhitespace = OnCharacters;
    *parser->sax = handler;
    parser->userData = parser.get();
    parser->_private = &state;
    builder.SetParser(parser.get(), &decoder);
    // The page is handed to the parser as UTF-8 whatever it says of itself;
    // its errors are recovered from, never printed; it reaches no network.
    htmlCtxtUseOptions(parser.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                         HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                         HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD |
                                         XML_PARSE_HUGE);
    xmlParserInputBufferPtr input =
        xmlParserInputBufferCreateIO(OnRead, nullptr, &state, XML_CHAR_ENCODING_UTF8);
    if (input == nullptr)
        throw std::bad_alloc();
    xmlParserInputPtr stream = xmlNewIOInputStream(parser.get(), input, XML_CHAR_ENCODING_UTF8);
    if (stream == nullptr) {
        xmlFreeParserInputBuffer(input);
        throw std::bad_alloc();
    }
    if (inputPush(parser.get(), stream) < 0) {
        xmlFreeInputStream(stream);
        throw std::bad_alloc();
    }
    // Named so, the parser takes the bytes as they are instead of guessing
    // an encoding from the first four.
    parser->encoding = xmlStrdup(BAD_CAST "UTF-8");
    htmlParseDocument(parser.get());

    if (state.exception)
        std::rethrow_exception(state.exception);
    if (parser->errNo == XML_ERR_NO_MEMORY)
        throw std::bad_alloc();

    HtmlTextSummary summary;
    if (!decoder.Drained()) {
        const xmlError* error = xmlCtxtGetLastError(parser.get());
        HtmlParseFailure failure;
        if (error != nullptr) {
            failure.place = PagePlace{static_cast<std::size_t>(std::max(error->line, 1)),
                                      static_cast<std::size_t>(std::max(error->int2, 1))};
            if (error->message != nullptr)
                failure.reason = TrimSpaces(error->message);
        }
        if (failure.reason.empty())
            failure.reason = "the parser stopped before the end of the page";
        summary.failure = failure;
    }
    builder.Finish();
    summary.warnings = std::move(builder.warnings());
    summary.cp932Gap = builder.cp932Gap();
    if (decoder.replaced() > 0) {
        HtmlTextWarning warning{HtmlTextWarningKind::BytesReplaced,
                                decoder.firstReplaced().value_or(PagePlace{}),
                                std::string(messages::kBytesNotCharacters), decoder.replaced()};
        summary.warnings.insert(summary.warnings.begin(), warning);
    }
    return summary;
}

HtmlTextResult HtmlToText(std::string_view page, TextEncoding encoding,
                          const HtmlTextOptions& options) {
    HtmlTextResult result;
    std::size_t next = 0;
    const PageReader read = [&](char* buffer, std::size_t size) {
        // At the end of the page this is 0, which is how the decoder learns that no more will
        // come.
        const std::size_t count = std::min(size, page.size() - next);
        std::memcpy(buffer, page.data() + next, count);
        next += count;
        return count;
    };
    // The text arrives in pieces and is gathered in order.
    const TextWriter write = [&](std::string_view text) { result.text.append(text); };
    HtmlTextSummary summary = StreamHtmlText(read, encoding, options, write);
    result.warnings = std::move(summary.warnings);
    result.failure = std::move(summary.failure);
    result.cp932Gap = summary.cp932Gap;
    return result;
}
