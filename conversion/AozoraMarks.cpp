#include "conversion/AozoraMarks.h"

#include "base/CharacterBoundary.h"
#include "base/VectorWidth.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define WENDRIX_AVX2 1
#endif

namespace {

// In code page 932 all five marks are 0x81 followed by one of these bytes.
AozoraMark Cp932MarkOf(unsigned char second) {
    switch (second) {
    case 0x73:
        return AozoraMark::ReadingOpen;
    case 0x62:
        return AozoraMark::Marker;
    case 0x6D:
        return AozoraMark::NoteOpen;
    case 0xA6:
        return AozoraMark::GaijiMark;
    case 0x6B:
        return AozoraMark::AccentOpen;
    default:
        return AozoraMark::None;
    }
}

// 《 E3 80 8A, 〔 E3 80 94, ｜ EF BD 9C, ［ EF BC BB, ※ E2 80 BB.
AozoraMark Utf8MarkOf(const unsigned char* bytes) {
    if (bytes[0] == 0xE3 && bytes[1] == 0x80) {
        if (bytes[2] == 0x8A)
            return AozoraMark::ReadingOpen;
        if (bytes[2] == 0x94)
            return AozoraMark::AccentOpen;
    } else if (bytes[0] == 0xEF) {
        if (bytes[1] == 0xBD && bytes[2] == 0x9C)
            return AozoraMark::Marker;
        if (bytes[1] == 0xBC && bytes[2] == 0xBB)
            return AozoraMark::NoteOpen;
    } else if (bytes[0] == 0xE2 && bytes[1] == 0x80 && bytes[2] == 0xBB) {
        return AozoraMark::GaijiMark;
    }
    return AozoraMark::None;
}

#if WENDRIX_AVX2
__attribute__((target("avx2"))) inline __m256i Same(__m256i a, int b) {
    return _mm256_cmpeq_epi8(a, _mm256_set1_epi8(static_cast<char>(b)));
}

__attribute__((target("avx2"))) inline __m256i Load32(const unsigned char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The wide loop of FindCp932Candidate: where it stopped, at the first
// candidate or where fewer than 33 bytes are left.
__attribute__((target("avx2"))) std::size_t FindCp932Wide(const unsigned char* bytes, std::size_t i,
                                                          std::size_t end) {
    for (; i + 33 <= end; i += 32) {
        const __m256i next = Load32(bytes + i + 1);
        const __m256i seconds =
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(Same(next, 0x73), Same(next, 0x62)),
                                            _mm256_or_si256(Same(next, 0x6D), Same(next, 0xA6))),
                            Same(next, 0x6B));
        const auto mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(Same(Load32(bytes + i), 0x81), seconds)));
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return i;
}
#endif

// The first 0x81 at or after `from` whose next byte (before `end`) makes a
// mark, wherever characters start.
std::size_t FindCp932Candidate(const unsigned char* bytes, std::size_t from, std::size_t end) {
    std::size_t i = from;
#if WENDRIX_AVX2
    if (ChosenVectorWidth() == VectorWidth::ThirtyTwo) {
        i = FindCp932Wide(bytes, i, end);
        if (i + 33 <= end)
            return i;
    }
#endif
#if defined(__SSE2__)
    const bool vectors = ChosenVectorWidth() != VectorWidth::Scalar;
    const __m128i lead = _mm_set1_epi8(static_cast<char>(0x81));
    const __m128i reading = _mm_set1_epi8(0x73);
    const __m128i marker = _mm_set1_epi8(0x62);
    const __m128i note = _mm_set1_epi8(0x6D);
    const __m128i gaiji = _mm_set1_epi8(static_cast<char>(0xA6));
    const __m128i accent = _mm_set1_epi8(0x6B);
    for (; vectors && i + 17 <= end; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        const __m128i seconds = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, reading), _mm_cmpeq_epi8(next, marker)),
                         _mm_or_si128(_mm_cmpeq_epi8(next, note), _mm_cmpeq_epi8(next, gaiji))),
            _mm_cmpeq_epi8(next, accent));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lead), seconds));
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i + 1 < end; ++i)
        if (bytes[i] == 0x81 && Cp932MarkOf(bytes[i + 1]) != AozoraMark::None)
            return i;
    return end;
}

FoundMark FindCp932(const unsigned char* bytes, std::size_t from, std::size_t end) {
    const std::size_t at = cp932::FindAtCharacterStart(
        bytes, from, end, [&](std::size_t known) { return FindCp932Candidate(bytes, known, end); });
    return at == end ? FoundMark{end, AozoraMark::None} : FoundMark{at, Cp932MarkOf(bytes[at + 1])};
}

#if WENDRIX_AVX2
// The bytes of the UTF-8 marks, 32 copies of each.
enum Utf8MarkByte { kE3, kEF, kE2, k80, k8A, k94, kBD, k9C, kBC, kBB, kUtf8MarkBytes };
alignas(32) constexpr auto kUtf8MarkVectors = [] {
    constexpr unsigned char values[kUtf8MarkBytes] = {0xE3, 0xEF, 0xE2, 0x80, 0x8A,
                                                      0x94, 0xBD, 0x9C, 0xBC, 0xBB};
    std::array<std::array<unsigned char, 32>, kUtf8MarkBytes> vectors{};
    for (int k = 0; k < kUtf8MarkBytes; ++k)
        vectors[k].fill(values[k]);
    return vectors;
}();

// The first place in [from, end - 34) whose three bytes are a mark, 32 places
// at a time; `end - 34` or more when there is none there.
__attribute__((target("avx2"))) std::size_t FindUtf8Wide(const unsigned char* bytes,
                                                         std::size_t from, std::size_t end) {
    // The search is called between marks a few bytes apart, where building
    // the ten vectors in registers cost more than the comparisons; hidden
    // from the compiler, which would build them, they are read from memory.
    const unsigned char* vectors = kUtf8MarkVectors[0].data();
    asm("" : "+r"(vectors));
    const auto same = [vectors](__m256i a, Utf8MarkByte byte) __attribute__((target("avx2"))) {
        return _mm256_cmpeq_epi8(
            a, _mm256_load_si256(reinterpret_cast<const __m256i*>(vectors + 32 * byte)));
    };
    std::size_t i = from;
    for (; i + 34 <= end; i += 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 1));
        const __m256i third = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 2));
        const __m256i second80 = same(second, k80);
        const __m256i thirdBB = same(third, kBB);
        const __m256i cjk = _mm256_and_si256(_mm256_and_si256(same(first, kE3), second80),
                                             _mm256_or_si256(same(third, k8A), same(third, k94)));
        const __m256i fullwidth = _mm256_and_si256(
            same(first, kEF), _mm256_or_si256(_mm256_and_si256(same(second, kBD), same(third, k9C)),
                                              _mm256_and_si256(same(second, kBC), thirdBB)));
        const __m256i reference =
            _mm256_and_si256(_mm256_and_si256(same(first, kE2), second80), thirdBB);
        const auto mask = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(cjk, fullwidth), reference)));
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return i;
}
#endif

FoundMark FindUtf8(const unsigned char* bytes, std::size_t from, std::size_t end) {
    std::size_t i = from;
    [[maybe_unused]] const VectorWidth width = ChosenVectorWidth();
#if WENDRIX_AVX2
    if (width == VectorWidth::ThirtyTwo) {
        i = FindUtf8Wide(bytes, from, end);
        if (i + 34 <= end)
            return {i, Utf8MarkOf(bytes + i)};
    }
#endif
#if defined(__SSE2__)
    const auto same = [](__m128i a, int b) {
        return _mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(b)));
    };
    for (; width != VectorWidth::Scalar && i + 18 <= end; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 2));
        const __m128i second80 = same(second, 0x80);
        const __m128i thirdBB = same(third, 0xBB);
        const __m128i cjk = _mm_and_si128(_mm_and_si128(same(first, 0xE3), second80),
                                          _mm_or_si128(same(third, 0x8A), same(third, 0x94)));
        const __m128i fullwidth = _mm_and_si128(
            same(first, 0xEF), _mm_or_si128(_mm_and_si128(same(second, 0xBD), same(third, 0x9C)),
                                            _mm_and_si128(same(second, 0xBC), thirdBB)));
        const __m128i reference =
            _mm_and_si128(_mm_and_si128(same(first, 0xE2), second80), thirdBB);
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(cjk, fullwidth), reference));
        if (mask != 0) {
            const std::size_t at =
                i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            return {at, Utf8MarkOf(bytes + at)};
        }
    }
#endif
    for (; i + 3 <= end; ++i) {
        const AozoraMark mark = Utf8MarkOf(bytes + i);
        if (mark != AozoraMark::None)
            return {i, mark};
    }
    return {end, AozoraMark::None};
}

#if WENDRIX_AVX2
// The wide loop of FindCandidate for a mark of `Width` bytes: where it
// stopped, at the first candidate or where fewer than 31 + Width bytes are
// left.
template <std::size_t Width>
__attribute__((target("avx2"))) std::size_t
FindCandidateWide(const unsigned char* bytes, std::size_t i, std::size_t end, unsigned char p0,
                  unsigned char p1, unsigned char lastA, unsigned char lastB) {
    for (; i + 31 + Width <= end; i += 32) {
        const __m256i here = Load32(bytes + i);
        const __m256i last = Load32(bytes + i + Width - 1);
        __m256i hits =
            _mm256_and_si256(Same(here, p0), _mm256_or_si256(Same(last, lastA), Same(last, lastB)));
        if constexpr (Width == 3)
            hits = _mm256_and_si256(hits, Same(Load32(bytes + i + 1), p1));
        hits = _mm256_or_si256(hits, _mm256_or_si256(Same(here, '\r'), Same(here, '\n')));
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    return i;
}
#endif

// Positions where the `Width` bytes of a mark stand: the bytes before the last
// are p0 (and p1), the last is `lastA` or `lastB`; or where a CR or LF stands.
template <std::size_t Width>
std::size_t FindCandidate(const unsigned char* bytes, std::size_t from, std::size_t end,
                          unsigned char p0, unsigned char p1, unsigned char lastA,
                          unsigned char lastB) {
    std::size_t i = from;
    const VectorWidth width = ChosenVectorWidth();
#if WENDRIX_AVX2
    if (width == VectorWidth::ThirtyTwo) {
        i = FindCandidateWide<Width>(bytes, i, end, p0, p1, lastA, lastB);
        if (i + 31 + Width <= end)
            return i;
    }
#endif
#if defined(__SSE2__)
    if (width != VectorWidth::Scalar && i + 15 + Width <= end) {
        const __m128i first = _mm_set1_epi8(static_cast<char>(p0));
        const __m128i a = _mm_set1_epi8(static_cast<char>(lastA));
        const __m128i b = _mm_set1_epi8(static_cast<char>(lastB));
        const __m128i carriageReturn = _mm_set1_epi8('\r');
        const __m128i lineFeed = _mm_set1_epi8('\n');
        for (; i + 15 + Width <= end; i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i last =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + Width - 1));
            __m128i hits =
                _mm_and_si128(_mm_cmpeq_epi8(here, first),
                              _mm_or_si128(_mm_cmpeq_epi8(last, a), _mm_cmpeq_epi8(last, b)));
            if constexpr (Width == 3) {
                const __m128i next =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
                hits =
                    _mm_and_si128(hits, _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(p1))));
            }
            hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(here, carriageReturn),
                                                   _mm_cmpeq_epi8(here, lineFeed)));
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0)
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
    }
#endif
    for (; i < end; ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n')
            return i;
        if (i + Width > end)
            continue;
        const unsigned char last = bytes[i + Width - 1];
        if (bytes[i] == p0 && (Width == 2 || bytes[i + 1] == p1) &&
            (last == lastA || last == lastB))
            return i;
    }
    return end;
}

} // namespace

std::size_t FindOnLine(std::string_view text, std::size_t from, std::size_t end,
                       TextEncoding encoding, std::string_view first, std::string_view second) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (end > text.size())
        end = text.size();
    const auto p0 = static_cast<unsigned char>(first[0]);
    const auto p1 = static_cast<unsigned char>(first[1]);
    if (encoding == TextEncoding::Utf8)
        return from >= end ? end
                           : FindCandidate<3>(bytes, from, end, p0, p1,
                                              static_cast<unsigned char>(first[2]),
                                              static_cast<unsigned char>(second[2]));
    // A CR or LF is never a trail byte, so it always starts a character.
    const auto lastB = static_cast<unsigned char>(second[1]);
    return cp932::FindAtCharacterStart(bytes, from, end, [&](std::size_t known) {
        return FindCandidate<2>(bytes, known, end, p0, 0, p1, lastB);
    });
}

bool IsCp932CharacterStart(std::string_view text, std::size_t known, std::size_t at) {
    if (at < known)
        return false;
    return cp932::StartsCharacter(reinterpret_cast<const unsigned char*>(text.data()), known, at);
}

FoundMark FindAozoraMark(std::string_view text, std::size_t from, std::size_t end,
                         TextEncoding encoding) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (end > text.size())
        end = text.size();
    if (from >= end)
        return {end, AozoraMark::None};
    return encoding == TextEncoding::Cp932 ? FindCp932(bytes, from, end)
                                           : FindUtf8(bytes, from, end);
}
