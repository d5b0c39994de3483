// Sine and cosine of four angles at once, for the rotations and yaw-pitch-roll operations of
// the SSE and SSE2 forms: the angle is reduced by quarter turns, n = round(angle·2/π) and
// r = angle - n·π/2 with π/2 in three parts (so that n·part is exact for every n below
// 2^14), short polynomials give sin r and cos r on [-π/4, π/4], and the quadrant n mod 4
// picks which of the two each result takes and its sign.
//
// Angles of magnitude 8192π (n = 2^14) or more, infinities and NaN go to the C library's
// single-precision sine and cosine instead, lane by lane: the reduction above would lose
// its exactness there, and such angles are rare enough that the slow path costs nothing.
//
// The SSE2 files take the quadrant as an integer (cvtps2dq) and turn its bits into swap and
// sign masks; the SSE files, which have no packed integers, take the quadrant's two bits
// from the float n itself. Internal linkage for the reason given in simd_common.h.
#pragma once

#include <cmath>

#include "math/simd_common.h"

namespace {

constexpr float TWO_OVER_PI = 0.636619747f;
// π/2 = QUARTER_TURN_HIGH + QUARTER_TURN_MIDDLE + QUARTER_TURN_LOW to about 55 bits; the
// first two parts have 8 and 10 significant bits.
constexpr float QUARTER_TURN_HIGH = 1.5703125f;
constexpr float QUARTER_TURN_MIDDLE = 0.000483989716f;
constexpr float QUARTER_TURN_LOW = -1.62920685e-07f;
// The largest float below 8192π.
constexpr float LARGEST_REDUCED_ANGLE = 25735.92578125f;

// sin r and cos r for |r| <= π/4 (within about one unit in the last place there).
inline void SinCosPolynomials(__m128 r, __m128* sine, __m128* cosine) {
    const __m128 z = _mm_mul_ps(r, r);
    __m128 s = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), z), _mm_set1_ps(8.3321608736e-3f));
    s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.6666654611e-1f));
    *sine = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), r), r);
    __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), z), _mm_set1_ps(-1.388731625493765e-3f));
    c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.166664568298827e-2f));
    c = _mm_mul_ps(_mm_mul_ps(c, z), z);
    *cosine = _mm_add_ps(_mm_sub_ps(c, _mm_mul_ps(_mm_set1_ps(0.5f), z)), _mm_set1_ps(1.0f));
}

// angle - n·π/2, exact up to the last part for |n| <= 2^14.
inline __m128 ReduceByQuarterTurns(__m128 angle, __m128 n) {
    __m128 r = _mm_sub_ps(angle, _mm_mul_ps(n, _mm_set1_ps(QUARTER_TURN_HIGH)));
    r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(QUARTER_TURN_MIDDLE)));
    return _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(QUARTER_TURN_LOW)));
}

#if defined(__SSE2__)

inline void SinCosReduced(__m128 angle, __m128* sine, __m128* cosine) {
    const __m128i quadrant = _mm_cvtps_epi32(_mm_mul_ps(angle, _mm_set1_ps(TWO_OVER_PI)));
    __m128 s, c;
    SinCosPolynomials(ReduceByQuarterTurns(angle, _mm_cvtepi32_ps(quadrant)), &s, &c);
    // Odd quadrants swap sine and cosine; the sine is negated in quadrants 2 and 3, the
    // cosine in quadrants 1 and 2 (bit 1 of n + 1), for negative n too (two's complement).
    const __m128i one = _mm_set1_epi32(1);
    const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(quadrant, one), one));
    const __m128i two = _mm_set1_epi32(2);
    const __m128 sineSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(quadrant, two), 30));
    const __m128 cosineSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(quadrant, one), two), 30));
    *sine = FlipSigns(Select(swap, c, s), sineSign);
    *cosine = FlipSigns(Select(swap, s, c), cosineSign);
}

#else

// Rounds to the nearest integer, ties to even, for magnitudes below 2^22.
inline __m128 RoundToInteger(__m128 v) {
    const __m128 shifter = _mm_set1_ps(12582912.0f);  // 1.5·2^23
    return _mm_sub_ps(_mm_add_ps(v, shifter), shifter);
}

// True in the lanes whose integer n is odd.
inline __m128 IsOdd(__m128 n) {
    const __m128 half = _mm_mul_ps(n, _mm_set1_ps(0.5f));
    return _mm_cmpneq_ps(half, RoundToInteger(half));
}

inline void SinCosReduced(__m128 angle, __m128* sine, __m128* cosine) {
    const __m128 n = RoundToInteger(_mm_mul_ps(angle, _mm_set1_ps(TWO_OVER_PI)));
    __m128 s, c;
    SinCosPolynomials(ReduceByQuarterTurns(angle, n), &s, &c);
    // Bit 0 of the quadrant: n odd. Bit 1: floor(n/2) = (n - bit 0)/2 odd (for negative n
    // too: n = -1 is quadrant 3). Odd quadrants swap sine and cosine; bit 1 negates the
    // sine, bit 0 xor bit 1 the cosine.
    const __m128 swap = IsOdd(n);
    const __m128 halfTurns = _mm_mul_ps(_mm_sub_ps(n, _mm_and_ps(swap, _mm_set1_ps(1.0f))), _mm_set1_ps(0.5f));
    const __m128 secondHalf = IsOdd(halfTurns);
    const __m128 sign = _mm_set1_ps(SIGN_BIT);
    *sine = FlipSigns(Select(swap, c, s), _mm_and_ps(secondHalf, sign));
    *cosine = FlipSigns(Select(swap, s, c), _mm_and_ps(_mm_xor_ps(swap, secondHalf), sign));
}

#endif

// Sine and cosine of each lane of `angles`.
inline void SinCos(__m128 angles, __m128* sine, __m128* cosine) {
    const __m128 reducible = _mm_cmple_ps(Abs(angles), _mm_set1_ps(LARGEST_REDUCED_ANGLE));
    if (_mm_movemask_ps(reducible) == 0xF) {
        SinCosReduced(angles, sine, cosine);
        return;
    }
    alignas(16) float lanes[4];
    alignas(16) float sines[4];
    alignas(16) float cosines[4];
    _mm_store_ps(lanes, angles);
    for (int i = 0; i < 4; ++i) {
        sines[i] = std::sin(lanes[i]);
        cosines[i] = std::cos(lanes[i]);
    }
    *sine = _mm_load_ps(sines);
    *cosine = _mm_load_ps(cosines);
}

}  // namespace
