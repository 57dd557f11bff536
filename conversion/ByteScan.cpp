#include "conversion/ByteScan.h"

#include "base/VectorWidth.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define WENDRIX_AVX2 1
#endif

namespace bytescan {

#if WENDRIX_AVX2
namespace {

__attribute__((target("avx2"))) inline __m256i Load32(const unsigned char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

__attribute__((target("avx2"))) inline uint32_t Equal32(__m256i bytes, unsigned char byte) {
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(byte)))));
}

// Where the wide loop stopped: at the first match, or where fewer than 32
// bytes are left.
__attribute__((target("avx2"))) size_t FindAnyOf3Wide(const unsigned char* data, size_t i,
                                                      size_t size, unsigned char a, unsigned char b,
                                                      unsigned char c) {
    for (; i + 32 <= size; i += 32) {
        const __m256i chunk = Load32(data + i);
        const uint32_t mask = Equal32(chunk, a) | Equal32(chunk, b) | Equal32(chunk, c);
        if (mask != 0)
            return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return i;
}

__attribute__((target("avx2"))) size_t CountByteWide(const unsigned char* data, size_t& i,
                                                     size_t size, unsigned char byte) {
    // As the sixteen-byte loop, with 32 byte-wide counters.
    size_t count = 0;
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(byte));
    while (i + 32 <= size) {
        __m256i sums = _mm256_setzero_si256();
        for (int block = 0; block < 255 && i + 32 <= size; ++block, i += 32)
            sums = _mm256_sub_epi8(sums, _mm256_cmpeq_epi8(Load32(data + i), wanted));
        const __m256i quarters = _mm256_sad_epu8(sums, _mm256_setzero_si256());
        count += static_cast<size_t>(_mm256_extract_epi64(quarters, 0)) +
                 static_cast<size_t>(_mm256_extract_epi64(quarters, 1)) +
                 static_cast<size_t>(_mm256_extract_epi64(quarters, 2)) +
                 static_cast<size_t>(_mm256_extract_epi64(quarters, 3));
    }
    return count;
}

// Line breaks in [i, to) as CountLineBreaks counts them, while 33 bytes are
// left; `i` is moved to where it stopped.
__attribute__((target("avx2"))) size_t CountLineBreaksWide(const unsigned char* bytes, size_t& i,
                                                           size_t to) {
    size_t count = 0;
    const __m256i carriageReturn = _mm256_set1_epi8('\r');
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    const __m256i one = _mm256_set1_epi8(1);
    while (i + 33 <= to) {
        __m256i sums = _mm256_setzero_si256();
        for (int block = 0; block < 255 && i + 33 <= to; ++block, i += 32) {
            const __m256i here = Load32(bytes + i);
            const __m256i next = Load32(bytes + i + 1);
            const __m256i breaks =
                _mm256_or_si256(_mm256_cmpeq_epi8(here, lineFeed),
                                _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lineFeed),
                                                    _mm256_cmpeq_epi8(here, carriageReturn)));
            sums = _mm256_add_epi8(sums, _mm256_and_si256(breaks, one));
        }
        const __m256i quarters = _mm256_sad_epu8(sums, _mm256_setzero_si256());
        count += static_cast<size_t>(_mm256_extract_epi64(quarters, 0)) +
                 static_cast<size_t>(_mm256_extract_epi64(quarters, 1)) +
                 static_cast<size_t>(_mm256_extract_epi64(quarters, 2)) +
                 static_cast<size_t>(_mm256_extract_epi64(quarters, 3));
    }
    return count;
}

} // namespace
#endif

size_t FindAnyOf3(const unsigned char* data, size_t from, size_t size, unsigned char a,
                  unsigned char b, unsigned char c) {
    size_t i = from;
#if WENDRIX_AVX2
    if (ChosenVectorWidth() == VectorWidth::ThirtyTwo) {
        i = FindAnyOf3Wide(data, i, size, a, b, c);
        if (i + 32 <= size)
            return i;
    }
#endif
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
#if WENDRIX_AVX2
    if (ChosenVectorWidth() == VectorWidth::ThirtyTwo)
        count = CountByteWide(data, i, size, byte);
#endif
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

#if WENDRIX_AVX2
__attribute__((target("avx2,popcnt"))) size_t
CountCrLfWide(const unsigned char* data, size_t size, size_t& count, bool& crPending, bool& normal);
#endif

bool OnlyCrLfBreaks(const unsigned char* data, size_t size) {
    size_t i = 0;
    // Whether the last byte looked at was a CR, whose LF must come next.
    bool crPending = false;
#if WENDRIX_AVX2
    if (ChosenVectorWidth() == VectorWidth::ThirtyTwo) {
        size_t count = 0;
        bool normal = true;
        i = CountCrLfWide(data, size, count, crPending, normal);
        if (!normal)
            return false;
    }
#endif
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

size_t CountLineBreaks(const unsigned char* bytes, size_t from, size_t to) {
    size_t count = 0;
    size_t i = from;
#if WENDRIX_AVX2
    if (ChosenVectorWidth() == VectorWidth::ThirtyTwo)
        count = CountLineBreaksWide(bytes, i, to);
#endif
#if defined(__SSE2__)
    // Counted sixteen bytes at a time in byte-wide sums, which are added up
    // before any can overflow.
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i one = _mm_set1_epi8(1);
    const bool vectors = ChosenVectorWidth() != VectorWidth::Scalar;
    while (vectors && i + 17 <= to) {
        __m128i sums = _mm_setzero_si128();
        for (int block = 0; block < 255 && i + 17 <= to; ++block, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
            const __m128i breaks =
                _mm_or_si128(_mm_cmpeq_epi8(here, lineFeed),
                             _mm_andnot_si128(_mm_cmpeq_epi8(next, lineFeed),
                                              _mm_cmpeq_epi8(here, carriageReturn)));
            sums = _mm_add_epi8(sums, _mm_and_si128(breaks, one));
        }
        const __m128i halves = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(halves)) +
                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    }
#endif
    for (; i < to; ++i)
        count += bytes[i] == '\n' || (bytes[i] == '\r' && !(i + 1 < to && bytes[i + 1] == '\n'));
    return count;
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
