// The SSE2 form of undoing PNG filters. The up filter adds 16 bytes at a time; the average
// and Paeth filters work a pixel at a time, its three or four samples side by side in 16-bit
// lanes, since every pixel depends on the one to its left.
#include "texture/decoders/png_rows.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace png_rows {

namespace {

// One pixel's samples in 16-bit lanes, and back. The pixel size is a constant, so that the
// copies stay in registers.
template <unsigned pixelBytes>
inline __m128i LoadPixel(const BYTE* at) {
    // Three bytes put together in a register: copied through memory, their load would wait
    // for the stores before it.
    std::uint32_t bits;
    if constexpr (pixelBytes == 4) {
        std::memcpy(&bits, at, 4);
    } else {
        std::uint16_t low;
        std::memcpy(&low, at, 2);
        bits = low | std::uint32_t{at[2]} << 16;
    }
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)), _mm_setzero_si128());
}

template <unsigned pixelBytes>
inline void StorePixel(BYTE* at, __m128i lanes) {
    const std::uint32_t bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
    if constexpr (pixelBytes == 4) {
        std::memcpy(at, &bits, 4);
    } else {
        const std::uint16_t low = static_cast<std::uint16_t>(bits);
        std::memcpy(at, &low, 2);
        at[2] = static_cast<BYTE>(bits >> 16);
    }
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

void UnfilterUp(BYTE* row, const BYTE* prior, std::size_t bytes) {
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(r, p));
    }
    for (; i < bytes; ++i) row[i] = BYTE(row[i] + prior[i]);
}

template <unsigned pixelBytes>
void UnfilterAverage(BYTE* row, const BYTE* prior, std::size_t bytes) {
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();
    for (std::size_t i = 0; i < bytes; i += pixelBytes) {
        const __m128i above = LoadPixel<pixelBytes>(prior + i);
        const __m128i sum = _mm_add_epi16(LoadPixel<pixelBytes>(row + i), _mm_srli_epi16(_mm_add_epi16(left, above), 1));
        left = _mm_and_si128(sum, low);
        StorePixel<pixelBytes>(row + i, left);
    }
}

template <unsigned pixelBytes>
void UnfilterPaeth(BYTE* row, const BYTE* prior, std::size_t bytes) {
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i left = _mm_setzero_si128();       // a
    __m128i upperLeft = _mm_setzero_si128();  // c
    for (std::size_t i = 0; i < bytes; i += pixelBytes) {
        const __m128i above = LoadPixel<pixelBytes>(prior + i);  // b
        // With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, |p - c| = |(b - c) + (a - c)|.
        const __m128i bc = _mm_sub_epi16(above, upperLeft);
        const __m128i ac = _mm_sub_epi16(left, upperLeft);
        const __m128i pa = Abs16(bc);
        const __m128i pb = Abs16(ac);
        const __m128i pc = Abs16(_mm_add_epi16(bc, ac));
        // a when it is nearest (ties included), else b when nearer than c or as near, else c.
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i cOverB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(cOverB, upperLeft), _mm_andnot_si128(cOverB, above));
        const __m128i predictor = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, left));
        left = _mm_and_si128(_mm_add_epi16(LoadPixel<pixelBytes>(row + i), predictor), low);
        upperLeft = above;
        StorePixel<pixelBytes>(row + i, left);
    }
}

}  // namespace

bool UnfilterSse2(BYTE filter, BYTE* row, const BYTE* prior, std::size_t bytes, unsigned pixelBytes) {
    if (filter == FILTER_UP) {
        UnfilterUp(row, prior, bytes);
        return true;
    }
    // Whole pixels of 3 or 4 bytes only.
    if ((pixelBytes != 3 && pixelBytes != 4) || bytes % pixelBytes != 0) return false;
    if (filter == FILTER_AVERAGE) {
        (pixelBytes == 3 ? UnfilterAverage<3> : UnfilterAverage<4>)(row, prior, bytes);
        return true;
    }
    if (filter == FILTER_PAETH) {
        (pixelBytes == 3 ? UnfilterPaeth<3> : UnfilterPaeth<4>)(row, prior, bytes);
        return true;
    }
    return false;
}

}  // namespace png_rows

#else

namespace png_rows {
bool UnfilterSse2(BYTE, BYTE*, const BYTE*, std::size_t, unsigned) { return false; }
}  // namespace png_rows

#endif
