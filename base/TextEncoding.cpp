#include "base/TextEncoding.h"

#include "base/Utf8.h"
#include "base/VectorWidth.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t kCharsetScanLength = 1024;

char Lowered(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lowered(x) == Lowered(y);
           });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

std::size_t FindIgnoringCase(std::string_view text, std::string_view what, std::size_t from) {
    const auto found =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), what.begin(),
                    what.end(), [](char x, char y) { return Lowered(x) == Lowered(y); });
    return found == text.end() ? std::string_view::npos
                               : static_cast<std::size_t>(found - text.begin());
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The value after "charset" in one meta tag, as in charset="Shift_JIS" or in
// the content attribute's "text/html; charset=Shift_JIS"; empty when none.
std::string_view CharsetIn(std::string_view tag) {
    for (std::size_t at = FindIgnoringCase(tag, "charset", 0); at != std::string_view::npos;
         at = FindIgnoringCase(tag, "charset", at + 1)) {
        std::size_t i = at + 7;
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            continue;
        ++i;
        while (i < tag.size() && IsSpace(tag[i]))
            ++i;
        if (i < tag.size() && (tag[i] == '"' || tag[i] == '\''))
            ++i;
        const std::size_t start = i;
        while (i < tag.size() && tag[i] != '"' && tag[i] != '\'' && tag[i] != ';' &&
               tag[i] != '>' && !IsSpace(tag[i]))
            ++i;
        if (i > start)
            return tag.substr(start, i - start);
    }
    return {};
}

enum class Declared { None, Cp932, Utf8 };

// The first charset that a meta tag in the start of the page names, as a
// browser's prescan finds it; names that are neither encoding are passed over.
Declared DeclaredCharset(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, std::min(bytes.size(), kCharsetScanLength));
    for (std::size_t at = FindIgnoringCase(head, "<meta", 0); at != std::string_view::npos;
         at = FindIgnoringCase(head, "<meta", at + 1)) {
        const std::size_t end = head.find('>', at);
        const std::string_view tag =
            head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const std::string_view charset = CharsetIn(tag);
        if (charset.empty())
            continue;
        static constexpr std::array<std::string_view, 4> kCp932Names = {"shift_jis", "windows-31j",
                                                                        "cp932", "ms932"};
        for (std::string_view name : kCp932Names)
            if (EqualsIgnoringCase(charset, name))
                return Declared::Cp932;
        if (EqualsIgnoringCase(charset, "utf-8") || EqualsIgnoringCase(charset, "utf8"))
            return Declared::Utf8;
    }
    return Declared::None;
}

// Reads sequence by sequence from `from`, which must start one.
bool SequencesAreValidUtf8(const unsigned char* p, std::size_t from, std::size_t size,
                           bool allowCutOffEnd) {
    std::size_t i = from;
    while (i < size) {
        // Runs of ASCII, eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const utf8::Sequence sequence = utf8::DecodeSequence(p + i, size - i);
        if (!sequence.wellFormed)
            return sequence.cutOff && allowCutOffEnd;
        i += sequence.length;
    }
    return true;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define WENDRIX_UTF8_BLOCKS 1

// UTF-8 checked a block of bytes at a time, after the method of Keiser and
// Lemire ("Validating UTF-8 in less than one instruction per byte"): every
// rule of well-formed UTF-8 is a rule about a byte and the one before it
// (looked up by the high and low halves of the first and the high half of the
// second, each lookup giving the rules that pair might break, so that only a
// rule all three agree on is broken), plus the rule that the second and third
// bytes after a lead byte of three or four bytes must be continuation bytes.
// The three lookup tables, by the bits of the rules.
struct RuleTables {
    __m128i firstHigh;
    __m128i firstLow;
    __m128i secondHigh;
};

__attribute__((target("ssse3"))) RuleTables MakeRuleTables() {
    constexpr char kTooShort = 0x01;     // a lead byte not followed by a continuation
    constexpr char kTooLong = 0x02;      // a continuation after ASCII
    constexpr char kOverlong3 = 0x04;    // E0 80-9F
    constexpr char kTooLarge = 0x08;     // F4 90-BF, F5-FF
    constexpr char kSurrogate = 0x10;    // ED A0-BF
    constexpr char kOverlong2 = 0x20;    // C0, C1
    constexpr char kTooLarge1000 = 0x40; // F5-FF 80-8F
    constexpr char kOverlong4 = 0x40;    // F0 80-8F
    constexpr char kTwoConts = static_cast<char>(0x80); // a continuation after a continuation
    constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
    RuleTables tables;
    tables.firstHigh = _mm_setr_epi8(
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
        kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    tables.firstLow = _mm_setr_epi8(
        kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
        kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000 | kSurrogate, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000);
    constexpr char kContinuation8 =
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
    constexpr char kContinuation9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
    constexpr char kContinuationAB = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
    tables.secondHigh =
        _mm_setr_epi8(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                      kTooShort, kContinuation8, kContinuation9, kContinuationAB, kContinuationAB,
                      kTooShort, kTooShort, kTooShort, kTooShort);
    return tables;
}

// Whether every byte of the first `blocks` * 16 bytes keeps the rules towards
// the bytes before it; a sequence cut off by the end of the blocks is not
// looked at, the caller reads it again.
__attribute__((target("ssse3"))) bool BlocksAreValidUtf8(const unsigned char* p,
                                                         std::size_t blocks) {
    const RuleTables tables = MakeRuleTables();
    const __m128i firstHigh = tables.firstHigh;
    const __m128i firstLow = tables.firstLow;
    const __m128i secondHigh = tables.secondHigh;
    const __m128i lowNibble = _mm_set1_epi8(0x0F);
    const __m128i topBit = _mm_set1_epi8(static_cast<char>(0x80));
    // Bytes from which on the last bytes of a block still need continuations.
    const __m128i lastLeads =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                      static_cast<char>(0xDF), static_cast<char>(0xBF));
    __m128i previous = _mm_setzero_si128();
    __m128i errors = _mm_setzero_si128();
    for (std::size_t block = 0; block < blocks; ++block) {
        const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + block * 16));
        if (_mm_movemask_epi8(input) == 0) {
            // All ASCII: wrong only if the block before left a sequence open.
            errors = _mm_or_si128(errors, _mm_subs_epu8(previous, lastLeads));
            previous = input;
            continue;
        }
        const __m128i before1 = _mm_alignr_epi8(input, previous, 15);
        const __m128i before2 = _mm_alignr_epi8(input, previous, 14);
        const __m128i before3 = _mm_alignr_epi8(input, previous, 13);
        const __m128i broken = _mm_and_si128(
            _mm_and_si128(
                _mm_shuffle_epi8(firstHigh, _mm_and_si128(_mm_srli_epi16(before1, 4), lowNibble)),
                _mm_shuffle_epi8(firstLow, _mm_and_si128(before1, lowNibble))),
            _mm_shuffle_epi8(secondHigh, _mm_and_si128(_mm_srli_epi16(input, 4), lowNibble)));
        // Third and fourth bytes: two bytes after E0-FF, three after F0-FF.
        const __m128i mustContinue =
            _mm_and_si128(_mm_or_si128(_mm_subs_epu8(before2, _mm_set1_epi8(0xE0 - 0x80)),
                                       _mm_subs_epu8(before3, _mm_set1_epi8(0xF0 - 0x80))),
                          topBit);
        errors = _mm_or_si128(errors, _mm_xor_si128(broken, mustContinue));
        previous = input;
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

// The same, 32 bytes at a time; the tables apply to each half of a register.
__attribute__((target("avx2"))) bool WideBlocksAreValidUtf8(const unsigned char* p,
                                                            std::size_t blocks) {
    const RuleTables tables = MakeRuleTables();
    const __m256i firstHigh = _mm256_broadcastsi128_si256(tables.firstHigh);
    const __m256i firstLow = _mm256_broadcastsi128_si256(tables.firstLow);
    const __m256i secondHigh = _mm256_broadcastsi128_si256(tables.secondHigh);
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i topBit = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i lastLeads =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xEF),
                         static_cast<char>(0xDF), static_cast<char>(0xBF));
    __m256i previous = _mm256_setzero_si256();
    __m256i errors = _mm256_setzero_si256();
    for (std::size_t block = 0; block < blocks; ++block) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + block * 32));
        if (_mm256_movemask_epi8(input) == 0) {
            errors = _mm256_or_si256(errors, _mm256_subs_epu8(previous, lastLeads));
            previous = input;
            continue;
        }
        // The bytes one, two and three places before each, across the halves.
        const __m256i joined = _mm256_permute2x128_si256(previous, input, 0x21);
        const __m256i before1 = _mm256_alignr_epi8(input, joined, 15);
        const __m256i before2 = _mm256_alignr_epi8(input, joined, 14);
        const __m256i before3 = _mm256_alignr_epi8(input, joined, 13);
        const __m256i broken = _mm256_and_si256(
            _mm256_and_si256(
                _mm256_shuffle_epi8(firstHigh,
                                    _mm256_and_si256(_mm256_srli_epi16(before1, 4), lowNibble)),
                _mm256_shuffle_epi8(firstLow, _mm256_and_si256(before1, lowNibble))),
            _mm256_shuffle_epi8(secondHigh,
                                _mm256_and_si256(_mm256_srli_epi16(input, 4), lowNibble)));
        const __m256i mustContinue = _mm256_and_si256(
            _mm256_or_si256(_mm256_subs_epu8(before2, _mm256_set1_epi8(0xE0 - 0x80)),
                            _mm256_subs_epu8(before3, _mm256_set1_epi8(0xF0 - 0x80))),
            topBit);
        errors = _mm256_or_si256(errors, _mm256_xor_si256(broken, mustContinue));
        previous = input;
    }
    return _mm256_testz_si256(errors, errors) != 0;
}
#endif

} // namespace

bool IsValidUtf8(std::string_view bytes, bool allowCutOffEnd) {
    const VectorWidth width = ChosenVectorWidth();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t from = 0;
#if WENDRIX_UTF8_BLOCKS
    if (size >= 64 && width != VectorWidth::Scalar) {
        const bool wide = width == VectorWidth::ThirtyTwo;
        const std::size_t blockSize = wide ? 32 : 16;
        const std::size_t count = size / blockSize;
        if (!(wide ? WideBlocksAreValidUtf8(p, count) : BlocksAreValidUtf8(p, count)))
            return false;
        // A sequence that starts in the last three bytes of the blocks may
        // go on after them; it is read again as a whole below.
        from = count * blockSize;
        for (std::size_t back = from - 3; back < count * blockSize; ++back)
            if (p[back] >= 0xC0) {
                from = back;
                break;
            }
    }
#else
    (void)width;
#endif
    return SequencesAreValidUtf8(p, from, size, allowCutOffEnd);
}

std::optional<TextEncoding> DeclaredEncoding(std::string_view bytes, std::string_view fileName) {
    if (bytes.starts_with(kUtf8ByteOrderMark))
        return TextEncoding::Utf8;
    if (EndsWithIgnoringCase(fileName, ".htm") || EndsWithIgnoringCase(fileName, ".html")) {
        switch (DeclaredCharset(bytes)) {
        case Declared::Cp932:
            return TextEncoding::Cp932;
        case Declared::Utf8:
            return TextEncoding::Utf8;
        case Declared::None:
            break;
        }
    }
    return std::nullopt;
}

TextEncoding DetectEncoding(std::string_view bytes, std::string_view fileName) {
    if (const std::optional<TextEncoding> declared = DeclaredEncoding(bytes, fileName))
        return *declared;
    if (!IsValidUtf8(bytes, true))
        return TextEncoding::Cp932;
    // A sequence cut off at the end is let pass, but it alone does not make a
    // text UTF-8: an ASCII text ending in a stray high byte stays code page 932.
    const std::string_view whole = bytes.substr(0, bytes.size() - utf8::CutOffEndLength(bytes));
    const bool hasHighByte = std::any_of(
        whole.begin(), whole.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (hasHighByte)
        return TextEncoding::Utf8;
    return TextEncoding::Cp932;
}
