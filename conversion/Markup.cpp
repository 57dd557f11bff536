#include "conversion/Markup.h"

#include "base/CharacterBoundary.h"
#include "conversion/ByteScan.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char kMarkLead = 0x81;
constexpr unsigned char kRubyOpenTrail = 0x73;  // 《
constexpr unsigned char kRubyCloseTrail = 0x74; // 》

// Finds the character 0x81,trail at a character start at or after `from`,
// which must itself be a character start; returns `size` when there is none.
// Walking character by character is exact but slow; instead the byte pair is
// found with a vector search and then checked for being a character start.
size_t FindCharacter(const unsigned char* bytes, size_t size, size_t from, unsigned char trail) {
    return cp932::FindAtCharacterStart(bytes, from, size, [&](size_t at) {
        return bytescan::FindPair(bytes, at, size, kMarkLead, trail);
    });
}

constexpr size_t kBlockSize = 64;
constexpr size_t kCopySlack = kBlockSize;

// Bit i becomes the XOR of bits 0 to i.
uint64_t PrefixXor(uint64_t bits) {
    for (int shift = 1; shift < 64; shift *= 2)
        bits ^= bits << shift;
    return bits;
}

// The first bit of `marks` after each bit of `resets`, and after the start of
// the block when `resetBefore`. The two masks share no bit. Adding a reset bit
// to ~marks carries up through the bytes that are not marks and stops on the
// first mark, setting it; several resets before the same mark still carry into
// it only once.
uint64_t FirstMarksAfterResets(uint64_t marks, uint64_t resets, bool resetBefore) {
    return (~marks + resets + static_cast<uint64_t>(resetBefore)) & marks;
}

// Which of the 64 bytes at `block` are outside every tag; `inTag` carries the
// state from block to block. Outside a tag only "<" matters and inside only
// ">", so the first "<" after a ">" opens a tag and the first ">" after a "<"
// closes it. Those bytes alternate, so whether a byte ends inside a tag is the
// parity of how many of them lie at or before it, taken with a prefix XOR; the
// closing ">" is itself part of the tag.
uint64_t KeptBytesOfBlock(const unsigned char* block, bool& inTag) {
    const bytescan::BlockMatches marks = bytescan::MatchBlock64(block, '<', '>');
    const uint64_t opens = FirstMarksAfterResets(marks.first, marks.second, !inTag);
    const uint64_t closes = FirstMarksAfterResets(marks.second, marks.first, inTag);
    uint64_t inside = PrefixXor(opens | closes);
    if (inTag)
        inside = ~inside;
    inTag = (inside >> 63) != 0;
    return ~(inside | closes);
}

// Copies the runs of set bits of `kept` from `block` to `out`. Every run is
// copied as a whole block's worth of bytes, since a run is never longer, and
// the next run overwrites the excess: a fixed-size copy has no loop whose
// varying length the processor would mispredict. So a copy reads and writes up
// to kCopySlack bytes past a run. Returns the number of bytes kept.
size_t CopyRuns(uint64_t kept, const unsigned char* block, char* out) {
    size_t written = 0;
    while (kept != 0) {
        const int start = std::countr_zero(kept);
        // Adding the lowest set bit clears the lowest run and sets the bit
        // just past it (or overflows to nothing when the run reaches bit 63).
        const uint64_t carried = kept + (kept & (0 - kept));
        const int end = std::countr_zero(carried);
        const size_t length = static_cast<size_t>(end - start);
        std::memcpy(out + written, block + start, kCopySlack);
        written += length;
        kept &= carried;
    }
    return written;
}

// Strips the tags of `text` into `out`, which has room for its size and
// kCopySlack bytes more; `inTag` says whether the text starts inside a tag and
// is left saying whether it ends in one. Returns the number of bytes kept.
//
// The rule is the plain one in Markup.h: from "<" to the first ">" after it,
// which a byte loop would follow with one flag (inside a tag or not). The loop
// below gives the same bytes 64 at a time; strip_fuzz checks it against such a
// byte loop.
size_t StripHtmlBlocks(std::string_view text, bool& inTag, char* out) {
    // "<" and ">" are never trail bytes in code page 932, so the bytes can be
    // classified without knowing where characters start.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t written = 0;
    // A block's copies read up to kCopySlack bytes past its end, so only the
    // blocks followed by that much text are read in place.
    size_t pos = 0;
    for (; pos + kBlockSize + kCopySlack <= size; pos += kBlockSize) {
        const uint64_t kept = KeptBytesOfBlock(bytes + pos, inTag);
        written += CopyRuns(kept, bytes + pos, out + written);
    }
    // The rest goes through a zero-padded copy; the padding is never kept.
    unsigned char tail[2 * kBlockSize + kCopySlack] = {};
    const size_t rest = size - pos;
    if (rest != 0)
        std::memcpy(tail, bytes + pos, rest);
    for (size_t from = 0; from < rest; from += kBlockSize) {
        uint64_t kept = KeptBytesOfBlock(tail + from, inTag);
        if (rest - from < kBlockSize)
            kept &= (uint64_t{1} << (rest - from)) - 1;
        written += CopyRuns(kept, tail + from, out + written);
    }
    return written;
}

} // namespace

StripResult StripHtmlTags(std::string_view text) {
    StripResult result;
    // Kept runs are copied a block's worth at a time, which may write past the
    // end of what is kept so far; the slack keeps the last copy inside the buffer.
    result.text.resize(text.size() + kCopySlack);
    bool inTag = false;
    result.text.resize(StripHtmlBlocks(text, inTag, result.text.data()));

    if (inTag) {
        // The tag left open starts at the first "<" after the last ">": any
        // earlier "<" is inside a tag that ">" closed.
        const size_t lastClose = text.rfind('>');
        const size_t open = text.find('<', lastClose == std::string_view::npos ? 0 : lastClose + 1);
        result.unclosed = true;
        result.unclosedAt = open;
        result.text.append(text.substr(open));
    }
    return result;
}

bool StripHtmlTagsOfPiece(std::string_view text, bool inTag, std::string& out) {
    out.resize(text.size() + kCopySlack);
    out.resize(StripHtmlBlocks(text, inTag, out.data()));
    return inTag;
}

bool HtmlPieceEndsInTag(std::string_view text, bool inTag) {
    const size_t last = text.find_last_of("<>");
    return last == std::string_view::npos ? inTag : text[last] == '<';
}

namespace {

// Finds "《" (last byte 0x8A) or "》" (0x8B) in UTF-8 at or after `from`;
// `size` when there is none. 0xE3 never continues a character, so every E3 80
// xx found is a character of its own, even among bytes that are not UTF-8.
// The search keys on the rarer pair 80 xx ("、" and "。" are E3 80 81 and
// E3 80 82) and then looks one byte back.
size_t FindUtf8Mark(const unsigned char* bytes, size_t size, size_t from, unsigned char last) {
    size_t searchFrom = from + 1;
    while (searchFrom < size) {
        const size_t candidate = bytescan::FindPair(bytes, searchFrom, size, 0x80, last);
        if (candidate == size)
            return size;
        if (bytes[candidate - 1] == 0xE3)
            return candidate - 1;
        searchFrom = candidate + 1;
    }
    return size;
}

constexpr unsigned char kUtf8RubyOpenLast = 0x8A;  // 《 E3 80 8A
constexpr unsigned char kUtf8RubyCloseLast = 0x8B; // 》 E3 80 8B
constexpr size_t kUtf8MarkLength = 3;

// The marks of the ruby strip in one encoding: where the next one of each
// kind starts, and how many bytes it takes.
template <typename FindOpen, typename FindClose>
StripFindings StripRuby(std::string_view text, size_t markLength, FindOpen findOpen,
                        FindClose findClose, KeptStretches& kept) {
    StripFindings findings;
    const size_t size = text.size();
    size_t pos = 0;
    for (;;) {
        const size_t open = findOpen(pos);
        if (open == size)
            break;
        const size_t close = findClose(open + markLength);
        if (close == size) {
            findings.unclosed = true;
            findings.unclosedAt = open;
            break;
        }
        if (open > pos)
            kept.Keep(text.substr(pos, open - pos));
        pos = close + markLength;
    }
    if (pos < size)
        kept.Keep(text.substr(pos));
    return findings;
}

// Keeps a stretch by moving it to the end of what was kept before it, in the
// same buffer. The strips hand stretches in order and never read back before
// the last one's end, and nothing kept ever lies after its own stretch, so a
// stretch is whole when it moves and moves over nothing still to be read.
class MoveForward final : public KeptStretches {
  public:
    explicit MoveForward(char* to) : to_(to) {}
    void Keep(std::string_view stretch) override {
        std::memmove(to_, stretch.data(), stretch.size());
        to_ += stretch.size();
    }
    char* End() const { return to_; }

  private:
    char* to_;
};

class AppendTo final : public KeptStretches {
  public:
    explicit AppendTo(std::string& text) : text_(text) {}
    void Keep(std::string_view stretch) override { text_.append(stretch); }

  private:
    std::string& text_;
};

} // namespace

StripFindings StripAozoraRubyInto(std::string_view text, TextEncoding encoding,
                                  KeptStretches& kept) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    if (encoding == TextEncoding::Utf8)
        return StripRuby(
            text, kUtf8MarkLength,
            [&](size_t from) { return FindUtf8Mark(bytes, size, from, kUtf8RubyOpenLast); },
            [&](size_t from) { return FindUtf8Mark(bytes, size, from, kUtf8RubyCloseLast); }, kept);
    return StripRuby(
        text, 2, [&](size_t from) { return FindCharacter(bytes, size, from, kRubyOpenTrail); },
        [&](size_t from) { return FindCharacter(bytes, size, from, kRubyCloseTrail); }, kept);
}

std::size_t EndOfOpenReading(std::string_view text, TextEncoding encoding) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    if (encoding == TextEncoding::Utf8) {
        const size_t close = FindUtf8Mark(bytes, size, 0, kUtf8RubyCloseLast);
        return close == size ? std::string_view::npos : close + kUtf8MarkLength;
    }
    const size_t close = FindCharacter(bytes, size, 0, kRubyCloseTrail);
    return close == size ? std::string_view::npos : close + 2;
}

std::size_t EndOfOpenTag(std::string_view text) {
    const size_t close = text.find('>');
    return close == std::string_view::npos ? close : close + 1;
}

StripResult StripAozoraRuby(std::string_view text, TextEncoding encoding) {
    StripResult result;
    result.text.reserve(text.size());
    AppendTo kept(result.text);
    const StripFindings findings = StripAozoraRubyInto(text, encoding, kept);
    result.unclosed = findings.unclosed;
    result.unclosedAt = findings.unclosedAt;
    return result;
}

StripResult StripAozoraRuby(std::string_view text) {
    return StripAozoraRuby(text, TextEncoding::Cp932);
}

StripFindings StripAozoraRubyInPlace(std::string& text, TextEncoding encoding) {
    MoveForward kept(text.data());
    const StripFindings findings = StripAozoraRubyInto(text, encoding, kept);
    text.resize(static_cast<size_t>(kept.End() - text.data()));
    return findings;
}

StripFindings StripHtmlTagsInto(std::string_view text, KeptStretches& kept) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    bool inTag = false;
    // The stretch kept so far and not yet handed on: runs of neighbouring
    // blocks that meet at the block edge are one stretch.
    size_t pendingStart = 0;
    size_t pendingEnd = 0;
    const auto keepRuns = [&](uint64_t keptBits, size_t base) {
        while (keptBits != 0) {
            const int start = std::countr_zero(keptBits);
            const uint64_t carried = keptBits + (keptBits & (0 - keptBits));
            const int end = carried == 0 ? 64 : std::countr_zero(carried);
            const size_t from = base + static_cast<size_t>(start);
            const size_t to = base + static_cast<size_t>(end);
            if (from != pendingEnd) {
                if (pendingEnd > pendingStart)
                    kept.Keep(text.substr(pendingStart, pendingEnd - pendingStart));
                pendingStart = from;
            }
            pendingEnd = to;
            keptBits &= carried;
        }
    };
    size_t pos = 0;
    for (; pos + kBlockSize <= size; pos += kBlockSize)
        keepRuns(KeptBytesOfBlock(bytes + pos, inTag), pos);
    if (pos < size) {
        // The last part block is read through a zero-padded copy; the padding
        // is never kept.
        unsigned char tail[kBlockSize] = {};
        std::memcpy(tail, bytes + pos, size - pos);
        const uint64_t keptBits =
            KeptBytesOfBlock(tail, inTag) & ((uint64_t{1} << (size - pos)) - 1);
        keepRuns(keptBits, pos);
    }
    if (pendingEnd > pendingStart)
        kept.Keep(text.substr(pendingStart, pendingEnd - pendingStart));

    StripFindings findings;
    if (inTag) {
        const size_t lastClose = text.rfind('>');
        const size_t open = text.find('<', lastClose == std::string_view::npos ? 0 : lastClose + 1);
        findings.unclosed = true;
        findings.unclosedAt = open;
        kept.Keep(text.substr(open));
    }
    return findings;
}
