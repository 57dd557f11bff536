#include "conversion/ByteScan.h"

#include "base/VectorWidth.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bytescan {

size_t FindAnyOf3(const unsigned char* data, size_t from, size_t size, unsigned char a,
                  unsigned char b, unsigned char c) {
    size_t i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(static_cast<char>(a));
    const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
    const __m128i vc = _mm_set1_epi8(static_cast<char>(c));
    const bool vectors = ChosenVectorWidth() != VectorWidth::Scalar;
    for (; vectors && i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, va), _mm_cmpeq_epi8(chunk, vb)),
                         _mm_cmpeq_epi8(chunk, vc));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < size; ++i)
        if (data[i] == a || data[i] == b || data[i] == c)
            return i;
    return size;
}

size_t FindPair(const unsigned char* data, size_t from, size_t size, unsigned char first,
                unsigned char second) {
    size_t i = from;
#if defined(__SSE2__)
    const __m128i vf = _mm_set1_epi8(static_cast<char>(first));
    const __m128i vs = _mm_set1_epi8(static_cast<char>(second));
    // Compare 16 positions at once: byte i with `first`, byte i+1 with `second`.
    const bool vectors = ChosenVectorWidth() != VectorWidth::Scalar;
    for (; vectors && i + 17 <= size; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        const int mask =
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, vf), _mm_cmpeq_epi8(next, vs)));
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i + 1 < size; ++i)
        if (data[i] == first && data[i + 1] == second)
            return i;
    return size;
}

size_t CountByte(const unsigned char* data, size_t size, unsigned char byte) {
    size_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Matches are summed in sixteen byte-wide counters (a match compares as
    // -1, so it is subtracted), which are added up before any can overflow.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
    const bool vectors = ChosenVectorWidth() != VectorWidth::Scalar;
    while (vectors && i + 16 <= size) {
        __m128i sums = _mm_setzero_si128();
        for (int block = 0; block < 255 && i + 16 <= size; ++block, i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(chunk, wanted));
        }
        const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(halves)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    }
#endif
    for (; i < size; ++i)
        count += data[i] == byte ? 1 : 0;
    return count;
}

bool OnlyCrLfBreaks(const unsigned char* data, size_t size) {
    size_t i = 0;
    // Whether the last byte looked at was a CR, whose LF must come next.
    bool crPending = false;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    // Each LF stands one place after a CR exactly when the LF mask is the CR
    // mask moved up by one, with the last block's final CR carried in.
    unsigned faults = 0;
    const bool vectors = ChosenVectorWidth() != VectorWidth::Scalar;
    for (; vectors && i + 16 <= size; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)));
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)));
        const auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
        faults |= nuls | (lfs ^ ((crs << 1 | static_cast<unsigned>(crPending)) & 0xFFFF));
        crPending = (crs >> 15) != 0;
    }
    if (faults != 0)
        return false;
#endif
    for (; i < size; ++i) {
        const unsigned char byte = data[i];
        if (byte == '\0' || (byte == '\n') != crPending)
            return false;
        crPending = byte == '\r';
    }
    return !crPending;
}

#if defined(__GNUC__) && defined(__x86_64__)
// Thirty-two bytes at a time: the breaks are all CR LF when the LF mask is the
// CR mask moved up by one place, with the last block's final CR carried in.
// Returns where it stopped, having counted the LFs before it and told whether
// all was well so far.
__attribute__((target("avx2,popcnt"))) size_t CountCrLfWide(const unsigned char* data, size_t size,
                                                            size_t& count, bool& crPending,
                                                            bool& normal) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    uint64_t faults = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const auto crs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, cr)));
        const auto lfs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, lf)));
        const auto nuls =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, zero)));
        faults |= nuls | (lfs ^ (crs << 1 | static_cast<uint32_t>(crPending)));
        crPending = (crs >> 31) != 0;
        count += static_cast<size_t>(__builtin_popcount(lfs));
    }
    normal = faults == 0;
    return i;
}
#endif

size_t CountCrLfBreaks(const unsigned char* data, size_t size) {
    size_t count = 0;
    size_t i = 0;
    bool crPending = false;
#if defined(__GNUC__) && defined(__x86_64__)
    if (ChosenVectorWidth() == VectorWidth::ThirtyTwo) {
        bool normal = true;
        i = CountCrLfWide(data, size, count, crPending, normal);
        if (!normal)
            return kNotOnlyCrLf;
    }
#endif
    for (; i < size; ++i) {
        const unsigned char byte = data[i];
        if (byte == '\0' || (byte == '\n') != crPending)
            return kNotOnlyCrLf;
        count += byte == '\n';
        crPending = byte == '\r';
    }
    return crPending ? kNotOnlyCrLf : count;
}

BlockMatches MatchBlock64(const unsigned char* block, unsigned char a, unsigned char b) {
    BlockMatches matches{0, 0};
#if defined(__SSE2__)
    if (ChosenVectorWidth() != VectorWidth::Scalar) {
        const __m128i va = _mm_set1_epi8(static_cast<char>(a));
        const __m128i vb = _mm_set1_epi8(static_cast<char>(b));
        for (int part = 0; part < 4; ++part) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
            // movemask gives 16 bits in an int; go through unsigned so that
            // the shift into the upper half of the mask does not sign-extend.
            const auto maskA = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, va)));
            const auto maskB = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, vb)));
            matches.first |= static_cast<uint64_t>(maskA) << (16 * part);
            matches.second |= static_cast<uint64_t>(maskB) << (16 * part);
        }
        return matches;
    }
#endif
    for (int i = 0; i < 64; ++i) {
        matches.first |= static_cast<uint64_t>(block[i] == a) << i;
        matches.second |= static_cast<uint64_t>(block[i] == b) << i;
    }
    return matches;
}

} // namespace bytescan
