// Runs the Aozora clean-up on random input in both encodings. Besides looking
// for crashes it checks:
// - the vector search for marks against a walk over the text one character at
//   a time;
// - that a text which is valid in its encoding stays valid;
// - with no rule chosen, that the text comes back unchanged;
// - on texts built from known pieces (plain text, readings, notes, okurigana,
//   gaiji, accents, markers, an unclosed reading, escaped brackets), that the
//   result is exactly what each piece should give: no byte outside notation is
//   lost, moved or doubled.

#include "base/CharacterBoundary.h"
#include "base/Cp932Codec.h"
#include "conversion/AozoraCleanup.h"
#include "conversion/AozoraMarks.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// One character at a time: in code page 932 a lead byte and a trail byte make
// one; in UTF-8 a lead byte and all its continuation bytes make one; any other
// byte stands alone.
std::size_t LengthAt(std::string_view text, std::size_t at, TextEncoding encoding) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (encoding == TextEncoding::Cp932)
        return cp932::IsLeadByte(b) && at + 1 < text.size() &&
                       cp932::IsTrailByte(static_cast<unsigned char>(text[at + 1]))
                   ? 2
                   : 1;
    std::size_t length = 1;
    if (b >= 0xC2 && b <= 0xDF)
        length = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4;
    if (at + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if (!utf8::IsContinuationByte(static_cast<unsigned char>(text[at + i])))
            return 1;
    return length;
}

std::vector<std::size_t> CharacterStarts(std::string_view text, TextEncoding encoding) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); i += LengthAt(text, i, encoding))
        starts.push_back(i);
    return starts;
}

struct Marks {
    std::string readingOpen, readingClose, marker, noteOpen, noteClose, sharp, reference,
        accentOpen, accentClose, parenOpen, parenClose, comma, quoteOpen, quoteClose;
};

const Marks& MarksOf(TextEncoding encoding) {
    static const Marks cp932Marks{"\x81\x73", "\x81\x74", "\x81\x62", "\x81\x6D", "\x81\x6E",
                                  "\x81\x94", "\x81\xA6", "\x81\x6B", "\x81\x6C", "\x81\x69",
                                  "\x81\x6A", "\x81\x41", "\x81\x75", "\x81\x76"};
    static const Marks utf8Marks{"《", "》", "｜", "［", "］", "＃", "※",
                                 "〔", "〕", "（", "）", "、", "「", "」"};
    return encoding == TextEncoding::Cp932 ? cp932Marks : utf8Marks;
}

AozoraMark MarkAt(std::string_view text, std::size_t at, TextEncoding encoding) {
    const Marks& m = MarksOf(encoding);
    const std::string_view rest = text.substr(at);
    if (rest.starts_with(m.readingOpen))
        return AozoraMark::ReadingOpen;
    if (rest.starts_with(m.marker))
        return AozoraMark::Marker;
    if (rest.starts_with(m.noteOpen))
        return AozoraMark::NoteOpen;
    if (rest.starts_with(m.reference))
        return AozoraMark::GaijiMark;
    if (rest.starts_with(m.accentOpen))
        return AozoraMark::AccentOpen;
    return AozoraMark::None;
}

struct Mark {
    std::size_t position;
    AozoraMark mark;
    bool operator==(const Mark&) const = default;
};

std::vector<Mark> MarksByWalking(std::string_view text, TextEncoding encoding) {
    std::vector<Mark> marks;
    for (const std::size_t start : CharacterStarts(text, encoding)) {
        const AozoraMark mark = MarkAt(text, start, encoding);
        if (mark != AozoraMark::None)
            marks.push_back({start, mark});
    }
    return marks;
}

std::vector<Mark> MarksBySearching(std::string_view text, TextEncoding encoding) {
    std::vector<Mark> marks;
    std::size_t from = 0;
    for (;;) {
        const FoundMark found = FindAozoraMark(text, from, text.size(), encoding);
        if (found.mark == AozoraMark::None) {
            Check(found.position == text.size());
            return marks;
        }
        marks.push_back({found.position, found.mark});
        from = found.position + (encoding == TextEncoding::Cp932 ? 2 : 3);
    }
}

// The search must also stop at an end short of the text, as it does at the end
// of a region.
void CheckSearchWithEnd(std::string_view text, TextEncoding encoding,
                        const std::vector<Mark>& marks) {
    const std::vector<std::size_t> starts = CharacterStarts(text, encoding);
    if (starts.empty())
        return;
    const std::size_t end = starts[starts.size() / 2];
    const FoundMark found = FindAozoraMark(text, 0, end, encoding);
    const std::size_t length = encoding == TextEncoding::Cp932 ? 2 : 3;
    std::size_t expected = end;
    AozoraMark expectedMark = AozoraMark::None;
    for (const Mark& mark : marks) {
        if (mark.position + length <= end) {
            expected = mark.position;
            expectedMark = mark.mark;
            break;
        }
    }
    Check(found.position == expected && found.mark == expectedMark);
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        char32_t value = b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (!utf8::IsContinuationByte(c))
                return false;
            value = value << 6 | (c & 0x3F);
        }
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool IsWholeCp932(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const cp932::Unit unit = cp932::DecodeUnit(text.substr(i));
        if (unit.shown == cp932::kReplacement)
            return false;
        i += unit.length;
    }
    return true;
}

AozoraOptions OptionsFromBits(unsigned bits) {
    AozoraOptions options;
    options.readings = bits & 1;
    options.markers = bits & 2;
    options.notes = bits & 4;
    options.gaiji = bits & 8;
    options.accents = bits & 16;
    options.body = bits & 32;
    options.geta = bits & 64;
    return options;
}

void CheckRandomText(std::string_view text, TextEncoding encoding, unsigned optionBits) {
    const std::vector<Mark> walked = MarksByWalking(text, encoding);
    Check(MarksBySearching(text, encoding) == walked);
    CheckSearchWithEnd(text, encoding, walked);

    Check(CleanAozora(text, encoding, AozoraOptions{}).text == text);

    const AozoraCleanupResult result = CleanAozora(text, encoding, OptionsFromBits(optionBits));
    if (encoding == TextEncoding::Utf8) {
        Check(result.unencodable.empty());
        if (IsValidUtf8(text))
            Check(IsValidUtf8(result.text));
    } else if (IsWholeCp932(text)) {
        Check(IsWholeCp932(result.text));
    }
    for (std::size_t i = 1; i < result.warnings.size(); ++i)
        Check(result.warnings[i - 1].place.offset <= result.warnings[i].place.offset);
}

// Reads the fuzzer's bytes as a list of pieces.
class Reader {
  public:
    explicit Reader(std::string_view data) : data_(data) {}
    bool Done() const { return at_ >= data_.size(); }
    unsigned Byte() { return Done() ? 0 : static_cast<unsigned char>(data_[at_++]); }
    std::string_view Bytes(std::size_t count) {
        const std::string_view taken = data_.substr(at_ < data_.size() ? at_ : data_.size(), count);
        at_ += taken.size();
        return taken;
    }

  private:
    std::string_view data_;
    std::size_t at_ = 0;
};

// A lead byte without the bytes that complete it.
bool IsLoneLeadByte(std::string_view character, TextEncoding encoding) {
    if (character.size() != 1)
        return false;
    const auto b = static_cast<unsigned char>(character[0]);
    return encoding == TextEncoding::Cp932 ? cp932::IsLeadByte(b) : b >= 0xC2 && b <= 0xF4;
}

// The whole characters of `raw` that are none of `excluded`, and no line
// breaks unless `lineBreaks`. Lone lead bytes are dropped too: kept, one could
// join with the bytes after a dropped character (E3 80, a line break, 8B would
// become "》"), and the piece would hold a mark it was not built with.
std::string Filter(std::string_view raw, TextEncoding encoding,
                   const std::vector<std::string>& excluded, bool lineBreaks) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t length = LengthAt(raw, i, encoding);
        const std::string_view character = raw.substr(i, length);
        i += length;
        if (IsLoneLeadByte(character, encoding))
            continue;
        if (!lineBreaks && (character == "\r" || character == "\n"))
            continue;
        bool keep = true;
        for (const std::string& mark : excluded)
            keep = keep && character != mark;
        if (keep)
            out += character;
    }
    return out;
}

struct Built {
    std::string text;
    std::string expected;
    std::vector<Mark> marks; // the marks the pieces put in
    std::vector<std::size_t> pieceStarts;
    std::size_t warnings = 0;
    std::size_t unencodable = 0;
};

struct KnownGaiji {
    const char* code;
    const char* utf8;
    const char* cp932; // "?" when code page 932 has no such character
};

const KnownGaiji kKnownGaiji[] = {
    {"1-2-22", "〻", "?"},
    {"1-1-52", "《", "\x81\x73"},
    {"U+546D", "呭", "?"},
    {"1-13-21", "Ⅰ", "\x87\x54"},
};

struct AccentPart {
    const char* written;
    const char* utf8; // nullptr when it is no sequence
};

// No two of these run together into another sequence.
const AccentPart kAccentParts[] = {
    {"e'", "é"}, {"a`", "à"},    {"o^", "ô"},    {"u:", "ü"},    {"n~", "ñ"},
    {"c,", "ç"}, {"o/", "ø"},    {"a_", "ā"},    {"AE&", "Æ"},   {"s&", "ß"},
    {"!@", "¡"}, {" ", nullptr}, {"x", nullptr}, {"1", nullptr},
};

Built BuildPieces(Reader& reader, TextEncoding encoding) {
    const Marks& m = MarksOf(encoding);
    const std::size_t markLength = m.readingOpen.size();
    const std::vector<std::string> notationMarks = {m.readingOpen, m.readingClose, m.marker,
                                                    m.noteOpen,    m.noteClose,    m.reference,
                                                    m.accentOpen,  m.accentClose};
    std::vector<std::string> contentMarks = notationMarks;
    for (const std::string* mark :
         {&m.sharp, &m.parenOpen, &m.parenClose, &m.comma, &m.quoteOpen, &m.quoteClose})
        contentMarks.push_back(*mark);
    const std::string escapeOpen = encoding == TextEncoding::Utf8
                                       ? std::string("※［＃始め二重山括弧、1-1-52］")
                                       : cp932::Encode(u"※［＃始め二重山括弧、1-1-52］");
    const std::string escapeClose = encoding == TextEncoding::Utf8
                                        ? std::string("※［＃終わり二重山括弧、1-1-53］")
                                        : cp932::Encode(u"※［＃終わり二重山括弧、1-1-53］");
    const std::string warichuNote =
        encoding == TextEncoding::Utf8 ? std::string("割り注") : cp932::Encode(u"割り注");
    const std::string warichuEndNote = encoding == TextEncoding::Utf8
                                           ? std::string("割り注終わり")
                                           : cp932::Encode(u"割り注終わり");
    const std::string pageAndLine = encoding == TextEncoding::Utf8
                                        ? std::string("ページ数-行数")
                                        : cp932::Encode(u"ページ数-行数");

    Built built;
    bool lastWasPlain = false;
    while (!reader.Done()) {
        const unsigned kind = reader.Byte() % 10;
        const std::string_view raw = reader.Bytes(reader.Byte() % 24);
        const std::string content = Filter(raw, encoding, contentMarks, false);
        const std::size_t at = built.text.size();
        if (kind == 0 && lastWasPlain)
            continue;
        lastWasPlain = kind == 0;
        built.pieceStarts.push_back(at);
        switch (kind) {
        case 0: {
            const std::string plain = Filter(raw, encoding, notationMarks, true);
            built.text += plain;
            built.expected += plain;
            break;
        }
        case 1:
            built.marks.push_back({at, AozoraMark::ReadingOpen});
            built.text += m.readingOpen + content + m.readingClose;
            break;
        case 2: {
            built.marks.push_back({at, AozoraMark::NoteOpen});
            // A warichu's two notes put parentheses in; these notes put nothing.
            const bool warichu = content == warichuNote || content == warichuEndNote;
            built.text += m.noteOpen + m.sharp + content + (warichu ? "x" : "") + m.noteClose;
            break;
        }
        case 3:
            built.marks.push_back({at, AozoraMark::NoteOpen});
            built.text += m.noteOpen + m.sharp + m.parenOpen + content + m.parenClose + m.noteClose;
            built.expected += content;
            break;
        case 4:
        case 5: {
            built.marks.push_back({at, AozoraMark::GaijiMark});
            built.marks.push_back({at + markLength, AozoraMark::NoteOpen});
            const KnownGaiji& known = kKnownGaiji[raw.size() % std::size(kKnownGaiji)];
            const std::string note =
                m.reference + m.noteOpen + m.sharp + m.quoteOpen + content + m.quoteClose +
                m.comma + (kind == 4 ? std::string(known.code) : pageAndLine) + m.noteClose;
            built.text += note;
            if (kind == 5) {
                built.expected += note;
                ++built.warnings;
            } else if (encoding == TextEncoding::Utf8) {
                built.expected += known.utf8;
            } else {
                built.expected += known.cp932;
                built.unencodable += std::string_view(known.cp932) == "?";
            }
            break;
        }
        case 6: {
            built.marks.push_back({at, AozoraMark::AccentOpen});
            std::string written = kAccentParts[0].written;
            std::string accented = encoding == TextEncoding::Utf8 ? kAccentParts[0].utf8 : "?";
            built.unencodable += encoding == TextEncoding::Cp932;
            for (const char c : raw) {
                const AccentPart& part =
                    kAccentParts[static_cast<unsigned char>(c) % std::size(kAccentParts)];
                written += part.written;
                if (part.utf8 == nullptr)
                    accented += part.written;
                else if (encoding == TextEncoding::Utf8)
                    accented += part.utf8;
                else {
                    accented += '?';
                    ++built.unencodable;
                }
            }
            built.text += m.accentOpen + written + m.accentClose;
            built.expected += accented;
            break;
        }
        case 7: {
            built.marks.push_back({at, AozoraMark::Marker});
            built.text += m.marker + content;
            built.marks.push_back({built.text.size(), AozoraMark::ReadingOpen});
            built.text += m.readingOpen + content + m.readingClose;
            built.expected += content;
            break;
        }
        case 8: {
            built.marks.push_back({at, AozoraMark::ReadingOpen});
            const std::string line = m.readingOpen + content + "\r\n";
            built.text += line;
            built.expected += line;
            ++built.warnings;
            break;
        }
        case 9: {
            built.marks.push_back({at, AozoraMark::GaijiMark});
            built.marks.push_back({at + markLength, AozoraMark::NoteOpen});
            built.text += escapeOpen;
            const std::size_t close = built.text.size() + content.size();
            built.marks.push_back({close, AozoraMark::GaijiMark});
            built.marks.push_back({close + markLength, AozoraMark::NoteOpen});
            built.text += content + escapeClose;
            built.expected += m.readingOpen + content + m.readingClose;
            break;
        }
        }
    }
    return built;
}

void CheckPieces(std::string_view data, TextEncoding encoding) {
    Reader reader(data);
    const Built built = BuildPieces(reader, encoding);
    // Pieces are only known pieces when the text's characters start where
    // they do and no mark came from bytes of two pieces together.
    const std::vector<std::size_t> starts = CharacterStarts(built.text, encoding);
    std::size_t next = 0;
    for (const std::size_t start : built.pieceStarts) {
        while (next < starts.size() && starts[next] < start)
            ++next;
        if (start < built.text.size() && (next == starts.size() || starts[next] != start))
            return;
    }
    if (MarksByWalking(built.text, encoding) != built.marks)
        return;

    const AozoraCleanupResult result =
        CleanAozora(built.text, encoding, AozoraOptions::Everything());
    Check(result.text == built.expected);
    Check(result.warnings.size() == built.warnings);
    Check(result.unencodable.size() == built.unencodable);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const unsigned mode = data[0];
    const unsigned optionBits = data[1];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const TextEncoding encoding = mode & 1 ? TextEncoding::Utf8 : TextEncoding::Cp932;
    if (mode & 2)
        CheckPieces(rest, encoding);
    else
        CheckRandomText(rest, encoding, optionBits);
    return 0;
}
