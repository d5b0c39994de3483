// The SSE2 form of the 32-bit box halving: four destination pixels per step, every byte the
// rounded-half-up mean of its 2 x 2 square, so that it stores exactly what the MMX and the
// portable A8R8G8B8 routines store.
#include "transfer/box_routines.h"

#if defined(ORBIQUE_HAS_SSE2_BOX_ROUTINE)

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

namespace {

// The even and odd pixels of eight 32-bit pixels held in two registers.
inline __m128i EvenPixels(__m128i first, __m128i second) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline __m128i OddPixels(__m128i first, __m128i second) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(3, 1, 3, 1)));
}

// (a + b + c + d + 2) >> 2 per byte from the rounded-up byte averages: with x = avg(a, c) and
// y = avg(b, d), the mean is avg(x, y), less one where a pair lost a half ((a ^ c) | (b ^ d)
// odd) and x + y is odd. The identity holds for every four bytes (checked exhaustively).
inline __m128i MeanOfSquares(__m128i upper0, __m128i upper1, __m128i lower0, __m128i lower1) {
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i columns0 = _mm_avg_epu8(upper0, lower0);
    const __m128i columns1 = _mm_avg_epu8(upper1, lower1);
    const __m128i halves0 = _mm_xor_si128(upper0, lower0);
    const __m128i halves1 = _mm_xor_si128(upper1, lower1);
    const __m128i x = EvenPixels(columns0, columns1);
    const __m128i y = OddPixels(columns0, columns1);
    const __m128i lostHalf = _mm_or_si128(EvenPixels(halves0, halves1), OddPixels(halves0, halves1));
    const __m128i correction = _mm_and_si128(_mm_and_si128(lostHalf, _mm_xor_si128(x, y)), ones);
    return _mm_sub_epi8(_mm_avg_epu8(x, y), correction);
}

inline std::uint32_t MeanOfSquare(std::uint32_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sum =
            ((p0 >> shift) & 0xFF) + ((p1 >> shift) & 0xFF) + ((p2 >> shift) & 0xFF) + ((p3 >> shift) & 0xFF) + 2;
        out |= (sum >> 2) << shift;
    }
    return out;
}

std::uint32_t LoadPixel(const BYTE* at) {
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

}  // namespace

HRESULT BoxHalveSse2x32(BYTE* destination, UINT destinationPitch, const BYTE* source, UINT sourcePitch, UINT width,
                        UINT height) {
    const UINT outWidth = width / 2;
    const UINT vectorWidth = outWidth & ~3u;
    // Last rows first: a source just written top to bottom still has its last rows in cache.
    for (UINT i = height / 2; i-- > 0;) {
        const BYTE* upper = source + 2 * std::size_t(i) * sourcePitch;
        const BYTE* lower = upper + sourcePitch;
        BYTE* out = destination + std::size_t(i) * destinationPitch;
        UINT j = 0;
        for (; j < vectorWidth; j += 4) {
            const __m128i upper0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
            const __m128i upper1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 16));
            const __m128i lower0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
            const __m128i lower1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), MeanOfSquares(upper0, upper1, lower0, lower1));
            upper += 32;
            lower += 32;
            out += 16;
        }
        for (; j < outWidth; ++j) {
            const std::uint32_t mean =
                MeanOfSquare(LoadPixel(upper), LoadPixel(upper + 4), LoadPixel(lower), LoadPixel(lower + 4));
            std::memcpy(out, &mean, 4);
            upper += 8;
            lower += 8;
            out += 4;
        }
    }
    return S_OK;
}

#endif
