// Building blocks of the SSE and SSE2 forms of the math operations: loads and stores that
// touch exactly a record's bytes at any float alignment, lane shuffles, sums across lanes,
// and the approximate reciprocal and reciprocal square root refined by one Newton-Raphson
// step, which the forms use in place of divisions and square roots.
//
// Everything here has internal linkage on purpose. The files of the SSE family (`*_sse.cpp`)
// compile it for SSE alone, the files of the SSE2 family (`*_sse2.cpp`) for SSE2, and each
// must keep its own copy: with external linkage the linker would keep one copy for both and
// an SSE form could end up running SSE2 code. Where SSE2 has the better instruction (pshufd
// shuffles without first copying the register, movq loads that clear the upper lanes) the
// SSE2 files' copy uses it.
#pragma once

#include <xmmintrin.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cmath>

#include "math/math_types.h"

namespace {

constexpr float ALL_BITS = std::bit_cast<float>(0xFFFFFFFFu);
constexpr float SIGN_BIT = -0.0f;
constexpr float LARGEST_FLOAT = 3.40282347e+38f;
constexpr float SINGLE_EPSILON = 1.1920929e-07f;  // 2^-23

// (x, y, z, w) from four lanes given in memory order.
inline __m128 Lanes(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }

// All bits set in the lanes that are true, none in the others: a mask for Select.
inline __m128 LaneMask(bool x, bool y, bool z, bool w) {
    return Lanes(x ? ALL_BITS : 0.0f, y ? ALL_BITS : 0.0f, z ? ALL_BITS : 0.0f, w ? ALL_BITS : 0.0f);
}

// Lanes of `whenSet` where the mask is set, of `otherwise` elsewhere.
inline __m128 Select(__m128 mask, __m128 whenSet, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, otherwise));
}

// Flips the sign of the lanes whose entry in `signs` is -0.0f.
inline __m128 FlipSigns(__m128 v, __m128 signs) { return _mm_xor_ps(v, signs); }

// Lane 0 as a float.
inline float First(__m128 v) { return _mm_cvtss_f32(v); }

inline __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(SIGN_BIT), v); }

// Lane i of the result is lane (imm >> 2i) & 3 of v (the _MM_SHUFFLE order).
template <int imm>
inline __m128 Shuffle(__m128 v) {
#if defined(__SSE2__)
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), imm));
#else
    return _mm_shuffle_ps(v, v, imm);
#endif
}

// Lane `lane` of v in all four lanes.
template <int lane>
inline __m128 Splat(__m128 v) {
    return Shuffle<lane * 0x55>(v);
}

// Loads give (x, y, 0, 0), (x, y, z, 0) or all four lanes and read no byte past the record,
// so a record at the very end of a mapping is safe; stores write only the record's bytes.
inline __m128 Load(const Vec2* v) {
#if defined(__SSE2__)
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
#else
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(v));
#endif
}

inline __m128 Load(const Vec3* v) {
    return _mm_movelh_ps(Load(reinterpret_cast<const Vec2*>(v)), _mm_load_ss(&v->z));
}

inline __m128 Load(const Vec4* v) { return _mm_loadu_ps(&v->x); }
inline __m128 Load(const Quat* q) { return _mm_loadu_ps(&q->x); }
inline __m128 Load(const Plane* p) { return _mm_loadu_ps(&p->a); }
inline __m128 LoadRow(const Mat4* m, int row) { return _mm_loadu_ps(m->m[row]); }

inline void Store(Vec2* out, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(out), v); }

inline void Store(Vec3* out, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(&out->z, _mm_movehl_ps(v, v));
}

inline void Store(Vec4* out, __m128 v) { _mm_storeu_ps(&out->x, v); }
inline void Store(Quat* out, __m128 v) { _mm_storeu_ps(&out->x, v); }
inline void Store(Plane* out, __m128 v) { _mm_storeu_ps(&out->a, v); }
inline void StoreRow(Mat4* out, int row, __m128 v) { _mm_storeu_ps(out->m[row], v); }

// The sum of the four lanes, in every lane.
inline __m128 SumAcross(__m128 v) {
    const __m128 pairs = _mm_add_ps(v, Shuffle<_MM_SHUFFLE(2, 3, 0, 1)>(v));
    return _mm_add_ps(pairs, Shuffle<_MM_SHUFFLE(1, 0, 3, 2)>(pairs));
}

inline __m128 Dot(__m128 a, __m128 b) { return SumAcross(_mm_mul_ps(a, b)); }

// True (all bits) in the lanes whose value is neither infinite nor a number.
inline __m128 IsFinite(__m128 v) { return _mm_cmple_ps(Abs(v), _mm_set1_ps(LARGEST_FLOAT)); }

// True in the lanes where -2^-23 <= a - b <= 2^-23; a difference that is not a number is not.
inline __m128 NearlyEqual(__m128 a, __m128 b) {
    return _mm_cmple_ps(Abs(_mm_sub_ps(a, b)), _mm_set1_ps(SINGLE_EPSILON));
}

// 1/√s for s from 2^-126 up to the largest float: rsqrtps (12 bits) and one Newton-Raphson
// step, r' = 0.5·r·(3 - s·r²), which roughly squares the relative error.
inline __m128 ReciprocalSqrt(__m128 s) {
    const __m128 r = _mm_rsqrt_ps(s);
    const __m128 sr2 = _mm_mul_ps(_mm_mul_ps(s, r), r);
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_sub_ps(_mm_set1_ps(3.0f), sr2));
}

// 1/x for every float, the slow way: rcpps treats inputs below 2^-126 as zero and flushes
// results below 2^-126 to zero, so magnitudes outside 2^-64 .. 2^64 are first scaled into
// that range by an exact power of two (and the result by the same power), which keeps 1/x
// finite exactly where a division would. Zero and infinity have exact approximations that
// the Newton-Raphson step would turn into NaN (0·∞): those keep the approximation, so
// 1/±0 = ±∞ and 1/±∞ = ±0 as with a division.
[[gnu::cold, gnu::noinline]] inline __m128 ReciprocalAtTheEdges(__m128 x) {
    const __m128 magnitude = Abs(x);
    const __m128 large = _mm_cmpgt_ps(magnitude, _mm_set1_ps(0x1p64f));
    const __m128 small = _mm_cmplt_ps(magnitude, _mm_set1_ps(0x1p-64f));
    const __m128 scale = Select(large, _mm_set1_ps(0x1p-64f), Select(small, _mm_set1_ps(0x1p64f), _mm_set1_ps(1.0f)));
    const __m128 scaled = _mm_mul_ps(x, scale);
    const __m128 r = _mm_rcp_ps(scaled);
    const __m128 refined = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(scaled, r)));
    const __m128 notANumber = _mm_cmpunord_ps(refined, refined);
    return _mm_mul_ps(Select(notANumber, r, refined), scale);
}

// 1/x for x in every lane of `splat`, for every float x: rcpps (12 bits) and one
// Newton-Raphson step, r' = r·(2 - x·r), which roughly squares the relative error. It is
// formed as (r + r) - (x·r)·r, which needs no broadcast constant and overflows nowhere for
// magnitudes between 2^-126 and 2^125, where rcpps itself is sound; the rest (zero,
// denormals, infinities, NaN, the top of the float range) take the path above. The range
// test is scalar: the callers' divisors are single values (a determinant, a w, a squared
// length) in every lane.
inline __m128 SplatReciprocal(__m128 splat) {
    const float magnitude = std::fabs(First(splat));
    if (!(magnitude >= 0x1p-126f && magnitude <= 0x1p125f)) return ReciprocalAtTheEdges(splat);
    const __m128 r = _mm_rcp_ps(splat);
    return _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(splat, r), r));
}

}  // namespace
