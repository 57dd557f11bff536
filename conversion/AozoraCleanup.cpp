#include "conversion/AozoraCleanup.h"

#include "base/CharacterBoundary.h"
#include "base/Cp932Codec.h"
#include "base/Messages.h"
#include "base/Utf8.h"
#include "conversion/Accents.h"
#include "conversion/AozoraMarks.h"
#include "conversion/ByteScan.h"
#include "conversion/Gaiji.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The characters the clean-up reads, as bytes of one encoding. Each is two
// bytes in code page 932 and three in UTF-8.
struct MarkBytes {
    std::size_t length;
    std::string_view readingOpen;  // 《
    std::string_view readingClose; // 》
    std::string_view marker;       // ｜
    std::string_view noteOpen;     // ［
    std::string_view noteClose;    // ］
    std::string_view sharp;        // ＃
    std::string_view accentClose;  // 〕
    std::string_view parenOpen;    // （
    std::string_view parenClose;   // ）
    std::string_view geta;         // 〓
    std::string_view colon;        // ：
    std::string_view teihon;       // 底本, two characters
    std::string_view warichu;      // 割り注, a note's text
    std::string_view warichuEnd;   // 割り注終わり
};

constexpr MarkBytes kCp932Marks{
    2,
    "\x81\x73",
    "\x81\x74",
    "\x81\x62",
    "\x81\x6D",
    "\x81\x6E",
    "\x81\x94",
    "\x81\x6C",
    "\x81\x69",
    "\x81\x6A",
    "\x81\xAC",
    "\x81\x46",
    "\x92\xEA\x96\x7B",
    "\x8A\x84\x82\xE8\x92\x8D",
    "\x8A\x84\x82\xE8\x92\x8D\x8F\x49\x82\xED\x82\xE8",
};

constexpr MarkBytes kUtf8Marks{
    3,
    "\xE3\x80\x8A",
    "\xE3\x80\x8B",
    "\xEF\xBD\x9C",
    "\xEF\xBC\xBB",
    "\xEF\xBC\xBD",
    "\xEF\xBC\x83",
    "\xE3\x80\x95",
    "\xEF\xBC\x88",
    "\xEF\xBC\x89",
    "\xE3\x80\x93",
    "\xEF\xBC\x9A",
    "\xE5\xBA\x95\xE6\x9C\xAC",
    "\xE5\x89\xB2\xE3\x82\x8A\xE6\xB3\xA8",
    "\xE5\x89\xB2\xE3\x82\x8A\xE6\xB3\xA8\xE7\xB5\x82\xE3\x82\x8F\xE3\x82\x8A",
};

const MarkBytes& MarksOf(TextEncoding encoding) {
    return encoding == TextEncoding::Cp932 ? kCp932Marks : kUtf8Marks;
}

// Bytes of the character at `at`. In code page 932 a lead byte followed by a
// trail byte makes two; in UTF-8 a lead byte followed by all its continuation
// bytes makes one character. Any other byte stands alone.
std::size_t CharacterLength(std::string_view text, std::size_t at, TextEncoding encoding) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char first = bytes[at];
    if (encoding == TextEncoding::Cp932)
        return cp932::IsLeadByte(first) && at + 1 < text.size() && cp932::IsTrailByte(bytes[at + 1])
                   ? 2
                   : 1;
    const std::size_t length = first >= 0xC2 && first <= 0xDF   ? 2
                               : first >= 0xE0 && first <= 0xEF ? 3
                               : first >= 0xF0 && first <= 0xF4 ? 4
                                                                : 1;
    if (at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if (!utf8::IsContinuationByte(bytes[at + i]))
            return 1;
    return length;
}

// The code point of the character at `at` (of `length` bytes), U+FFFD for
// bytes that are no character.
char32_t DecodeCharacter(std::string_view text, std::size_t at, std::size_t length,
                         TextEncoding encoding) {
    if (encoding == TextEncoding::Cp932)
        return cp932::DecodeUnit(text.substr(at, length)).shown;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + at;
    if (length == 1)
        return bytes[0] < 0x80 ? bytes[0] : U'\uFFFD';
    char32_t value = bytes[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = value << 6 | (bytes[i] & 0x3F);
    return value;
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Counts lines and columns from one place to a later one, so that the places
// of all warnings, in the order of the text, take one pass over it.
class PlaceTracker {
  public:
    PlaceTracker(std::string_view text, TextEncoding encoding) : text_(text), encoding_(encoding) {}

    TextPlace At(std::size_t offset) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        // The LF of a CR LF pair stands where its CR does.
        if (offset > 0 && offset < text_.size() && bytes[offset] == '\n' &&
            bytes[offset - 1] == '\r')
            --offset;
        if (offset < place_.offset)
            place_ = TextPlace{};
        std::size_t from = place_.offset;
        const std::size_t breaks = bytescan::CountLineBreaks(bytes, from, offset);
        if (breaks != 0) {
            place_.line += breaks;
            place_.column = 1;
            from = offset;
            while (from > place_.offset && !IsLineBreak(static_cast<char>(bytes[from - 1])))
                --from;
        }
        if (encoding_ == TextEncoding::Utf8) {
            for (std::size_t i = from; i < offset; ++i)
                place_.column += !utf8::IsContinuationByte(bytes[i]);
        } else {
            for (std::size_t i = from; i < offset; ++place_.column)
                i += cp932::IsLeadByte(bytes[i]) && i + 1 < text_.size() &&
                             cp932::IsTrailByte(bytes[i + 1])
                         ? 2
                         : 1;
        }
        place_.offset = offset;
        return place_;
    }

  private:
    std::string_view text_;
    TextEncoding encoding_;
    TextPlace place_;
};

// A line that starts the footer: "底本" alone or followed by a colon, or
// "［＃本文終わり］" at its start.
bool IsFooterLine(std::string_view line, const MarkBytes& marks) {
    if (line.starts_with(marks.teihon)) {
        const std::string_view after = line.substr(marks.teihon.size());
        return after.empty() || after.starts_with(marks.colon) || after.starts_with(':');
    }
    // "［＃本文終わり］": the note mark, then 本文終わり, then the closing bracket.
    const std::string_view noteBody = marks.length == 2 ? "\x96\x7B\x95\xB6\x8F\x49\x82\xED\x82\xE8"
                                                        : "\xE6\x9C\xAC\xE6\x96\x87\xE7\xB5\x82"
                                                          "\xE3\x82\x8F\xE3\x82\x8A";
    const std::size_t head = marks.noteOpen.size() + marks.sharp.size();
    return line.starts_with(marks.noteOpen) &&
           line.substr(marks.noteOpen.size()).starts_with(marks.sharp) &&
           line.substr(head).starts_with(noteBody) &&
           line.substr(head + noteBody.size()).starts_with(marks.noteClose);
}

// The stretch of a text that its body rule keeps.
struct Range {
    std::size_t begin;
    std::size_t end;
};

// The stretch of a whole text that the body rule keeps: the lines that
// AozoraBodyLines finds, from `start` on.
Range FindBody(std::string_view text, std::size_t start, TextEncoding encoding) {
    AozoraBodyLines lines(encoding);
    lines.Feed(text);
    lines.Finish();
    return {std::max(start, static_cast<std::size_t>(lines.BeginOffset())),
            std::max(start, static_cast<std::size_t>(lines.EndOffset()))};
}

bool IsCharacter(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
}

class Cleaner {
  public:
    // The result goes to `out`, which has room for AozoraCleanupRoom bytes;
    // its warnings and unencodable characters to `result`.
    Cleaner(std::string_view text, TextEncoding encoding, const AozoraOptions& options, char* out,
            AozoraCleanupResult& result)
        : text_(text), encoding_(encoding), options_(options), marks_(MarksOf(encoding)),
          length_(marks_.length), places_(text, encoding), result_(result), out_(out) {
        result_.warnings.clear();
        result_.unencodable.clear();
    }

    // How many bytes it wrote.
    std::size_t Run() {
        Range range{0, text_.size()};
        if (options_.body) {
            const std::size_t start =
                text_.starts_with(kUtf8ByteOrderMark) && encoding_ == TextEncoding::Utf8
                    ? kUtf8ByteOrderMark.size()
                    : 0;
            range = FindBody(text_, start, encoding_);
            if (start != 0)
                Put(kUtf8ByteOrderMark);
        }
        end_ = range.end;
        Clean(range.begin);
        return written_;
    }

  private:
    // A stretch whose content is cleaned like the text around it while its
    // marks go: an okurigana note's parentheses, or "〔…〕" with accents.
    struct Region {
        std::size_t end;    // where the content ends
        std::size_t resume; // where the text goes on after the closing mark
        bool accents;
    };

    void Clean(std::size_t at) {
        for (;;) {
            const FoundMark found = FindAozoraMark(text_, at, Limit(), encoding_);
            EmitText(at, found.position);
            textFrom_ = at;
            if (found.mark == AozoraMark::None) {
                if (regions_.empty())
                    return;
                at = regions_.back().resume;
                accentRegions_ -= regions_.back().accents;
                regions_.pop_back();
                continue;
            }
            at = Handle(found);
        }
    }

    std::size_t Handle(const FoundMark& found) {
        const std::size_t at = found.position;
        switch (found.mark) {
        case AozoraMark::ReadingOpen:
            if (options_.readings)
                return HandleReading(at);
            break;
        case AozoraMark::Marker:
            if (options_.markers)
                return HandleMarker(at);
            break;
        case AozoraMark::NoteOpen:
            if (options_.notes)
                return HandleNote(at);
            break;
        case AozoraMark::GaijiMark:
            if (options_.gaiji || options_.notes)
                return HandleGaiji(at);
            break;
        case AozoraMark::AccentOpen:
            if (options_.accents && accentRegions_ == 0)
                return HandleAccent(at);
            break;
        case AozoraMark::None:
            break;
        }
        return EmitMark(at);
    }

    std::size_t HandleReading(std::size_t at) {
        const std::size_t close = FindReadingClose(at + length_, Limit());
        if (close == kNone) {
            Warn(AozoraWarningKind::UnclosedReading, at, messages::kUnclosedMark);
            return EmitMark(at);
        }
        return close + length_;
    }

    // The marker goes when the first "《" or "｜" after it on its line is a
    // reading that closes there.
    std::size_t HandleMarker(std::size_t at) {
        const std::size_t limit = Limit();
        for (std::size_t from = at + length_;;) {
            const FoundMark next = FindAozoraMark(text_, from, limit, encoding_);
            if (next.mark == AozoraMark::None || next.mark == AozoraMark::Marker ||
                HasLineBreak(from, next.position))
                break;
            if (next.mark == AozoraMark::ReadingOpen) {
                if (FindReadingClose(next.position + length_, limit) != kNone)
                    return at + length_;
                break;
            }
            from = next.position + length_;
        }
        return EmitMark(at);
    }

    std::size_t HandleNote(std::size_t at) {
        if (!IsAt(at + length_, marks_.sharp))
            return EmitMark(at);
        const NoteClose note = FindNoteClose(at, Limit());
        if (note.close == kNone) {
            Warn(AozoraWarningKind::UnclosedNote, at, messages::kUnclosedMark);
            return EmitMark(at);
        }
        const std::size_t close = note.close;
        const std::size_t content = at + 2 * length_;
        if (close >= content + 2 * length_ && IsAt(content, marks_.parenOpen) &&
            note.afterParenClose) {
            regions_.push_back({close - length_, close + length_, false});
            return content + length_;
        }
        const std::string_view noteText = text_.substr(content, close - content);
        if (noteText == marks_.warichu) {
            if (!FollowsParenOpen(at))
                Put(marks_.parenOpen);
        } else if (noteText == marks_.warichuEnd) {
            if (!IsAt(close + length_, marks_.parenClose))
                Put(marks_.parenClose);
        }
        return close + length_;
    }

    // A warichu, a note set in two small lines within the line, reads as a
    // parenthesis: the text in "［＃割り注］…［＃割り注終わり］" gains "（" and "）",
    // each unless the text already has it there.
    bool FollowsParenOpen(std::size_t note) const {
        if (note < textFrom_ + length_ || !IsAt(note - length_, marks_.parenOpen))
            return false;
        return encoding_ == TextEncoding::Utf8 ||
               IsCp932CharacterStart(text_, textFrom_, note - length_);
    }

    std::size_t HandleGaiji(std::size_t at) {
        const std::size_t open = at + length_;
        if (!IsAt(open, marks_.noteOpen) || !IsAt(open + length_, marks_.sharp))
            return EmitMark(at);
        const std::size_t close = FindNoteClose(open, Limit()).close;
        if (close == kNone) {
            Warn(AozoraWarningKind::UnclosedNote, at, messages::kUnclosedMark);
            Emit(at, open + length_);
            return open + length_;
        }
        const std::size_t after = close + length_;
        if (options_.gaiji)
            ResolveGaiji(at, open + 2 * length_, close);
        else
            Emit(at, after);
        return after;
    }

    std::size_t HandleAccent(std::size_t at) {
        const std::size_t content = at + length_;
        if (content >= plainAccentFrom_ && content <= plainAccentClose_)
            return EmitMark(at);
        const std::size_t close = FindAccentClose(content, Limit());
        if (close == kNone)
            return EmitMark(at);
        if (!HoldsAccents(content, close)) {
            plainAccentFrom_ = content;
            plainAccentClose_ = close;
            return EmitMark(at);
        }
        regions_.push_back({close, close + length_, true});
        ++accentRegions_;
        return content;
    }

    // The codes a gaiji note's text names. A text names the same few
    // characters again and again, so each short note's text is read once.
    gaiji::NamedCodes NamedCodesOf(std::size_t content, std::size_t close) {
        constexpr std::size_t kRememberedUpTo = 256;
        const std::string_view bytes = text_.substr(content, close - content);
        if (const auto known = namedCodes_.find(bytes); known != namedCodes_.end())
            return known->second;
        std::u32string noteText;
        for (std::size_t i = content; i < close;) {
            const std::size_t length = CharacterLength(text_, i, encoding_);
            noteText += DecodeCharacter(text_, i, length, encoding_);
            i += length;
        }
        const gaiji::NamedCodes named = gaiji::ReadNamedCodes(noteText);
        if (bytes.size() <= kRememberedUpTo)
            namedCodes_.emplace(std::string(bytes), named);
        return named;
    }

    void ResolveGaiji(std::size_t at, std::size_t content, std::size_t close) {
        const gaiji::NamedCodes named = NamedCodesOf(content, close);
        std::u32string_view character;
        if (named.jis)
            character = gaiji::JisX0213Character(*named.jis);
        char32_t codePoint = 0;
        if (character.empty() && named.unicode && IsCharacter(*named.unicode)) {
            codePoint = *named.unicode;
            character = std::u32string_view(&codePoint, 1);
        }
        if (!character.empty()) {
            EmitCharacter(character, at);
            return;
        }
        const std::size_t after = close + length_;
        if (named.jis) {
            Warn(AozoraWarningKind::GaijiNotInTable, at,
                 messages::GaijiCodeNotInTable(named.jis->plane, named.jis->row, named.jis->cell));
            Emit(at, after);
        } else if (named.unicode) {
            Warn(AozoraWarningKind::GaijiNotACharacter, at,
                 messages::GaijiNotACharacter(*named.unicode));
            Emit(at, after);
        } else if (options_.geta) {
            Warn(AozoraWarningKind::GaijiWithoutCode, at, messages::kGaijiWithoutCodeGeta);
            Put(marks_.geta);
        } else {
            Warn(AozoraWarningKind::GaijiWithoutCode, at, messages::kGaijiWithoutCode);
            Emit(at, after);
        }
    }

    // Notation must close before the end of its line and of the region it
    // lies in; this is the end of the region, the searches stop at the line's.
    std::size_t Limit() const { return regions_.empty() ? end_ : regions_.back().end; }

    bool HasLineBreak(std::size_t from, std::size_t to) const {
        return bytescan::FindAnyOf3(reinterpret_cast<const unsigned char*>(text_.data()), from, to,
                                    '\r', '\n', '\n') < to;
    }

    bool IsAt(std::size_t at, std::string_view mark) const {
        if (at + length_ > text_.size())
            return false;
        const char* here = text_.data() + at;
        return here[0] == mark[0] && here[1] == mark[1] && (length_ == 2 || here[2] == mark[2]);
    }

    // The first `mark` on the line that starts a character in [from, limit);
    // where there is none, where the search stopped: at the end of the line or
    // at `limit`.
    struct OnLine {
        std::size_t found;
        std::size_t stop;
    };
    OnLine FindOnLine(std::size_t from, std::size_t limit, std::string_view mark) const {
        const std::size_t at = ::FindOnLine(text_, from, limit, encoding_, mark, mark);
        if (at < limit && IsAt(at, mark))
            return {at, at};
        return {kNone, at};
    }

    // A failed search remembers the stretch it covered: a later opening mark
    // inside it fails at once, so a line full of unclosed marks is not read
    // once for each of them.
    std::size_t FindReadingClose(std::size_t from, std::size_t limit) {
        if (from >= readingMissFrom_ && from <= readingMissStop_)
            return kNone;
        const OnLine close = FindOnLine(from, limit, marks_.readingClose);
        if (close.found == kNone) {
            readingMissFrom_ = from;
            readingMissStop_ = close.stop;
        }
        return close.found;
    }

    // The "〕" that closes an accent span: the first on the line outside
    // notes, so that a note in the span may quote it, brackets and all.
    std::size_t FindAccentClose(std::size_t from, std::size_t limit) {
        if (from >= accentMissFrom_ && from <= accentMissStop_)
            return kNone;
        OnLine close = FindOnLine(from, limit, marks_.accentClose);
        for (std::size_t at = from;;) {
            const std::size_t stop = close.found == kNone ? close.stop : close.found;
            const std::size_t open =
                ::FindOnLine(text_, at, stop, encoding_, marks_.noteOpen, marks_.noteOpen);
            if (open >= stop || !IsAt(open, marks_.noteOpen))
                break;
            at = open + length_;
            if (!IsAt(at, marks_.sharp))
                continue;
            const std::size_t noteClose = FindNoteClose(open, limit).close;
            if (noteClose == kNone)
                continue;
            at = noteClose + length_;
            if (at > stop)
                close = FindOnLine(at, limit, marks_.accentClose);
        }
        if (close.found == kNone) {
            accentMissFrom_ = from;
            accentMissStop_ = close.stop;
        }
        return close.found;
    }

    // A note's closing bracket, and whether "）" stands right before it.
    struct NoteClose {
        std::size_t close = kNone;
        bool afterParenClose = false;
    };

    // The "］" that matches the "［" at `open`, counting brackets by depth. One
    // search finds the partners of every "［" it passes, and later notes inside
    // that stretch take theirs from it, so nested notes and notes left open
    // are each read once.
    NoteClose FindNoteClose(std::size_t open, std::size_t limit) {
        if (open >= pairedFrom_ && open < pairedEnd_) {
            const auto pair = std::lower_bound(
                pairs_.begin(), pairs_.end(), open,
                [](const NotePair& pair, std::size_t at) { return pair.open < at; });
            if (pair == pairs_.end() || pair->open != open || pair->close.close + length_ > limit)
                return {};
            return pair->close;
        }
        pairs_.clear();
        openings_.clear();
        pairedFrom_ = open;
        NoteClose found;
        std::size_t i = open;
        while (i < limit) {
            const std::size_t bracket =
                ::FindOnLine(text_, i, limit, encoding_, marks_.noteOpen, marks_.noteClose);
            if (bracket >= limit || IsLineBreak(text_[bracket])) {
                i = bracket;
                break;
            }
            const std::size_t known = i;
            i = bracket + length_;
            if (IsAt(bracket, marks_.noteOpen)) {
                openings_.push_back(bracket);
                continue;
            }
            if (openings_.empty())
                continue;
            // "）" before the bracket: its start must be a character start, which
            // the search has only checked for the brackets themselves.
            const std::size_t paren = bracket - length_;
            const bool afterParen =
                bracket >= known + length_ && IsAt(paren, marks_.parenClose) &&
                (encoding_ == TextEncoding::Utf8 || IsCp932CharacterStart(text_, known, paren));
            pairs_.push_back({openings_.back(), {bracket, afterParen}});
            openings_.pop_back();
            if (openings_.empty()) {
                found = {bracket, afterParen};
                break;
            }
        }
        pairedEnd_ = i;
        std::sort(pairs_.begin(), pairs_.end(),
                  [](const NotePair& a, const NotePair& b) { return a.open < b.open; });
        return found;
    }

    bool HoldsAccents(std::size_t from, std::size_t close) const {
        for (std::size_t i = from; i < close;) {
            const std::size_t length = CharacterLength(text_, i, encoding_);
            if (length == 1 && accents::MatchSequence(text_.data() + i, close - i).length != 0)
                return true;
            i += length;
        }
        return false;
    }

    void Warn(AozoraWarningKind kind, std::size_t at, std::string_view message) {
        result_.warnings.push_back({kind, places_.At(at), std::string(message)});
    }

    void Put(std::string_view bytes) {
        std::memcpy(out_ + written_, bytes.data(), bytes.size());
        written_ += bytes.size();
    }

    void Emit(std::size_t from, std::size_t to) {
        std::memcpy(out_ + written_, text_.data() + from, to - from);
        written_ += to - from;
    }

    std::size_t EmitMark(std::size_t at) {
        Emit(at, at + length_);
        return at + length_;
    }

    // Text between marks: copied as it is, or with its accent decompositions
    // turned into letters inside "〔…〕".
    void EmitText(std::size_t from, std::size_t to) {
        if (accentRegions_ == 0) {
            Emit(from, to);
            return;
        }
        std::size_t copied = from;
        for (std::size_t i = from; i < to;) {
            const std::size_t length = CharacterLength(text_, i, encoding_);
            if (length == 1) {
                const accents::Match match = accents::MatchSequence(text_.data() + i, to - i);
                if (match.length != 0) {
                    Emit(copied, i);
                    EmitCharacter(std::u32string_view(&match.character, 1), i);
                    i += match.length;
                    copied = i;
                    continue;
                }
            }
            i += length;
        }
        Emit(copied, to);
    }

    // A character that a rule produced, named by the notation at `at`.
    void EmitCharacter(std::u32string_view character, std::size_t at) {
        if (encoding_ == TextEncoding::Utf8) {
            for (const char32_t c : character)
                written_ = static_cast<std::size_t>(utf8::Put(out_ + written_, c) - out_);
            return;
        }
        std::string bytes;
        for (const char32_t c : character) {
            const std::string& encoded = Cp932Bytes(c);
            if (encoded.empty()) {
                Put("?");
                result_.unencodable.push_back({places_.At(at), std::u32string(character)});
                return;
            }
            bytes += encoded;
        }
        Put(bytes);
    }

    // A character's bytes in code page 932, empty when it has none. A text
    // names the same few characters again and again, so each is encoded once.
    const std::string& Cp932Bytes(char32_t c) {
        const auto [entry, added] = cp932Bytes_.try_emplace(c);
        if (added && c <= 0xFFFF) {
            std::string encoded = cp932::Encode(std::u16string(1, static_cast<char16_t>(c)));
            if (encoded != "?" || c == U'?')
                entry->second = std::move(encoded);
        }
        return entry->second;
    }

    std::string_view text_;
    TextEncoding encoding_;
    const AozoraOptions& options_;
    const MarkBytes& marks_;
    const std::size_t length_;
    PlaceTracker places_;
    AozoraCleanupResult& result_;
    char* out_;
    std::size_t written_ = 0;
    std::size_t end_ = 0;
    // The start of the text copied before the mark being handled.
    std::size_t textFrom_ = 0;

    std::vector<Region> regions_;
    int accentRegions_ = 0;
    std::unordered_map<char32_t, std::string> cp932Bytes_;
    // Looked up by the bytes of a note as they lie in the text.
    struct BytesHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view bytes) const {
            return std::hash<std::string_view>{}(bytes);
        }
    };
    std::unordered_map<std::string, gaiji::NamedCodes, BytesHash, std::equal_to<>> namedCodes_;

    std::size_t readingMissFrom_ = kNone;
    std::size_t readingMissStop_ = 0;
    std::size_t accentMissFrom_ = kNone;
    std::size_t accentMissStop_ = 0;
    std::size_t plainAccentFrom_ = kNone;
    std::size_t plainAccentClose_ = 0;

    struct NotePair {
        std::size_t open;
        NoteClose close;
    };
    std::vector<NotePair> pairs_;
    std::vector<std::size_t> openings_;
    std::size_t pairedFrom_ = kNone;
    std::size_t pairedEnd_ = 0;
};

} // namespace

AozoraOptions AozoraOptions::Everything() {
    AozoraOptions options;
    options.readings = true;
    options.markers = true;
    options.notes = true;
    options.gaiji = true;
    options.accents = true;
    return options;
}

AozoraCleanupResult CleanAozora(std::string_view text, TextEncoding encoding,
                                const AozoraOptions& options) {
    AozoraCleanupResult result;
    CleanAozoraInto(text, encoding, options, result);
    return result;
}

void CleanAozoraInto(std::string_view text, TextEncoding encoding, const AozoraOptions& options,
                     AozoraCleanupResult& result) {
    result.text.resize(AozoraCleanupRoom(text.size()));
    result.text.resize(CleanAozoraTo(text, encoding, options, result.text.data(), result));
}

std::size_t AozoraCleanupRoom(std::size_t size) {
    // A character the rules make takes no more bytes than its notation; a
    // byte order mark may be put back before the body.
    return size + 16;
}

std::size_t CleanAozoraTo(std::string_view text, TextEncoding encoding,
                          const AozoraOptions& options, char* out, AozoraCleanupResult& result) {
    return Cleaner(text, encoding, options, out, result).Run();
}

AozoraCleanupResult RemoveAozoraMarkers(std::string_view text, TextEncoding encoding) {
    AozoraOptions options;
    options.markers = true;
    return CleanAozora(text, encoding, options);
}

AozoraCleanupResult RemoveAozoraNotes(std::string_view text, TextEncoding encoding) {
    AozoraOptions options;
    options.notes = true;
    return CleanAozora(text, encoding, options);
}

AozoraCleanupResult ResolveAozoraGaiji(std::string_view text, TextEncoding encoding, bool geta) {
    AozoraOptions options;
    options.gaiji = true;
    options.geta = geta;
    return CleanAozora(text, encoding, options);
}

AozoraCleanupResult ApplyAozoraAccents(std::string_view text, TextEncoding encoding) {
    AozoraOptions options;
    options.accents = true;
    return CleanAozora(text, encoding, options);
}

AozoraCleanupResult KeepAozoraBody(std::string_view text, TextEncoding encoding) {
    AozoraOptions options;
    options.body = true;
    return CleanAozora(text, encoding, options);
}

TextPlace PlaceOf(std::string_view text, TextEncoding encoding, std::size_t offset) {
    return PlaceTracker(text, encoding).At(offset);
}

AozoraBodyLines::AozoraBodyLines(TextEncoding encoding)
    : encoding_(encoding), atTextStart_(encoding == TextEncoding::Utf8) {}

void AozoraBodyLines::Candidate::Start(std::uint64_t line, bool skip) {
    started = true;
    skipEmpty = skip;
    begin = line;
    end = line;
}

void AozoraBodyLines::Candidate::See(std::uint64_t line, Kind kind) {
    if (!started || footerFound || line < begin)
        return;
    if (skipEmpty && kind == Kind::Empty) {
        begin = line + 1;
        end = begin;
        return;
    }
    skipEmpty = false;
    if (kind == Kind::Footer)
        footerFound = true;
    else if (kind != Kind::Empty)
        end = line + 1;
}

void AozoraBodyLines::Candidate::LineStarts(std::uint64_t line, std::uint64_t offset) {
    if (begin == line)
        beginOffset = offset;
    if (end == line)
        endOffset = offset;
}

void AozoraBodyLines::Append(const char* bytes, std::size_t length) {
    std::size_t i = 0;
    // The head's share of the bytes in one copy, where it holds no NUL.
    const std::size_t share = std::min(length, sizeof head_ - headLength_);
    if (share > 0 && std::memchr(bytes, '\0', share) == nullptr) {
        std::memcpy(head_ + headLength_, bytes, share);
        for (std::size_t k = 0; legendSoFar_ && k < share; ++k)
            legendSoFar_ = bytes[k] == '-' || bytes[k] == '=';
        headLength_ += share;
        lineBytes_ += share;
        i = share;
        if (headLength_ == sizeof head_ && !legendSoFar_) {
            lineBytes_ += length - i;
            return;
        }
    }
    for (; i < length; ++i) {
        const char c = bytes[i];
        if (c == '\0')
            continue;
        if (headLength_ < sizeof head_)
            head_[headLength_++] = c;
        legendSoFar_ = legendSoFar_ && (c == '-' || c == '=');
        ++lineBytes_;
        // Past the head, only whether it is still a legend line matters.
        if (headLength_ == sizeof head_ && !legendSoFar_) {
            lineBytes_ += length - i - 1;
            return;
        }
    }
}

AozoraBodyLines::Kind AozoraBodyLines::Classify() const {
    if (lineBytes_ == 0)
        return Kind::Empty;
    if (legendSoFar_)
        return Kind::Legend;
    const std::string_view head(head_, headLength_);
    // A head cut short stands for a longer line: "底本" alone is no longer alone.
    return IsFooterLine(head, MarksOf(encoding_)) ? Kind::Footer : Kind::Text;
}

void AozoraBodyLines::LineStarts(std::uint64_t offset) {
    for (Candidate* candidate : {&whole_, &afterLegend_, &afterEmpty_, &afterEmptyLegend_})
        candidate->LineStarts(line_, offset);
}

void AozoraBodyLines::EndLine() {
    const Kind kind = Classify();
    const std::uint64_t i = line_;
    if (i == 0) {
        firstIsLegend_ = kind == Kind::Legend;
        whole_.Start(0, false);
    }
    for (Candidate* candidate : {&whole_, &afterLegend_, &afterEmpty_, &afterEmptyLegend_})
        candidate->See(i, kind);
    if (kind == Kind::Legend && i > 0 && firstIsLegend_ && firstLegendClose_ == kAllLines) {
        firstLegendClose_ = i;
        afterLegend_.Start(i + 1, true);
    }
    if (kind == Kind::Empty && firstEmpty_ == kAllLines) {
        firstEmpty_ = i;
        afterEmpty_.Start(i + 1, true);
    } else if (firstEmpty_ != kAllLines && kind == Kind::Legend) {
        if (i == firstEmpty_ + 1) {
            afterEmptyIsLegend_ = true;
        } else if (afterEmptyIsLegend_ && afterEmptyLegendClose_ == kAllLines) {
            afterEmptyLegendClose_ = i;
            afterEmptyLegend_.Start(i + 1, true);
        }
    }
    ++line_;
    headLength_ = 0;
    legendSoFar_ = true;
    lineBytes_ = 0;
}

void AozoraBodyLines::Feed(std::string_view bytes) {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    // A byte order mark at the start of a UTF-8 text is no part of its first
    // line; its bytes are held back until they all came, in whatever pieces.
    while (atTextStart_ && i < size) {
        if (data[i] != kUtf8ByteOrderMark[bomBytes_]) {
            Append(kUtf8ByteOrderMark.data(), bomBytes_);
            atTextStart_ = false;
            break;
        }
        ++i;
        if (++bomBytes_ == kUtf8ByteOrderMark.size())
            atTextStart_ = false;
    }
    while (i < size) {
        if (pendingCr_) {
            // NULs after a CR are nothing; an LF after them ends the pair.
            while (i < size && data[i] == '\0')
                ++i;
            if (i == size)
                break;
            pendingCr_ = false;
            if (data[i] == '\n') {
                ++i;
                LineStarts(fed_ + i);
                continue;
            }
        }
        const std::size_t stop = bytescan::FindAnyOf3(reinterpret_cast<const unsigned char*>(data),
                                                      i, size, '\r', '\n', '\n');
        Append(data + i, stop - i);
        if (stop == size)
            break;
        EndLine();
        i = stop + 1;
        LineStarts(fed_ + i);
        pendingCr_ = data[stop] == '\r';
    }
    fed_ += size;
}

void AozoraBodyLines::Finish() {
    if (atTextStart_)
        Append(kUtf8ByteOrderMark.data(), bomBytes_);
    atTextStart_ = false;
    // A last line without a break counts as a line.
    if (!pendingCr_ && lineBytes_ > 0) {
        EndLine();
        LineStarts(fed_);
    }
    pendingCr_ = false;
    // The end of every candidate with no footer is the end of the text.
    const auto pick = [&](const Candidate& candidate) {
        begin_ = candidate.begin;
        beginOffset_ = std::min<std::uint64_t>(candidate.beginOffset, fed_);
        if (candidate.footerFound) {
            end_ = candidate.end;
            endOffset_ = candidate.endOffset;
        } else {
            end_ = kAllLines;
            endOffset_ = fed_;
        }
        if (begin_ >= line_) {
            beginOffset_ = fed_;
        }
    };
    if (line_ == 0) {
        begin_ = 0;
        end_ = kAllLines;
        beginOffset_ = 0;
        endOffset_ = fed_;
        return;
    }
    if (firstIsLegend_ && firstLegendClose_ != kAllLines)
        pick(afterLegend_);
    else if (afterEmptyLegendClose_ != kAllLines)
        pick(afterEmptyLegend_);
    else if (firstEmpty_ != kAllLines && afterEmpty_.footerFound)
        pick(afterEmpty_);
    else
        pick(whole_);
}
