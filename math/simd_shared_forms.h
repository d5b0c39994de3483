// The operations that both the SSE and the SSE2 family implement (slots 7, 13, 16, 21, 24,
// 25, 27 and 28): written once here, compiled into each family's own routine by its own
// files with its own instruction set (see simd_common.h for why this has internal linkage).
//
// Zero-length inputs: `NormalizeVec3` and the normal of `PlaneFromPoints` give zero when the
// squared length s is below 2^-46, infinite or not a number, and never copy an already-unit
// vector; `NormalizePlane` (and through it the shadow and reflection matrices) gives zero
// when s is at most 2^-126, infinite or not a number, like the reference form's bound.
#pragma once

#include "math/simd_common.h"
#include "math/simd_sincos.h"

namespace {

constexpr float SMALLEST_NORMAL_FLOAT = 0x1p-126f;
constexpr float SHORTEST_NORMALIZED_SQUARE = 0x1p-46f;

// (x, y, z, 0) scaled to unit length, or zero as described above.
inline __m128 UnitVec3(__m128 v) {
    const __m128 s = Dot(v, v);
    const __m128 usable = _mm_and_ps(_mm_cmpge_ps(s, _mm_set1_ps(SHORTEST_NORMALIZED_SQUARE)),
                                     _mm_cmple_ps(s, _mm_set1_ps(LARGEST_FLOAT)));
    return _mm_and_ps(usable, _mm_mul_ps(v, ReciprocalSqrt(s)));
}

// v·(1/√s) where 2^-126 < s <= the largest float, zero elsewhere.
inline __m128 ScaleToUnit(__m128 v, __m128 s) {
    const __m128 usable = _mm_and_ps(_mm_cmpgt_ps(s, _mm_set1_ps(SMALLEST_NORMAL_FLOAT)),
                                     _mm_cmple_ps(s, _mm_set1_ps(LARGEST_FLOAT)));
    return _mm_and_ps(usable, _mm_mul_ps(v, ReciprocalSqrt(s)));
}

// The plane with its normal (a, b, c) scaled to unit length, d scaled alike.
inline __m128 UnitPlane(__m128 plane) {
    const __m128 normal = _mm_and_ps(plane, LaneMask(true, true, true, false));
    return ScaleToUnit(plane, Dot(normal, normal));
}

// a × b for (x, y, z, 0) vectors; the fourth lane stays 0.
inline __m128 Cross(__m128 a, __m128 b) {
    constexpr int YZX = _MM_SHUFFLE(3, 0, 2, 1);
    constexpr int ZXY = _MM_SHUFFLE(3, 1, 0, 2);
    return _mm_sub_ps(_mm_mul_ps(Shuffle<YZX>(a), Shuffle<ZXY>(b)), _mm_mul_ps(Shuffle<ZXY>(a), Shuffle<YZX>(b)));
}

inline Vec3* NormalizeVec3Simd(Vec3* out, const Vec3* v) {
    Store(out, UnitVec3(Load(v)));
    return out;
}

inline Plane* PlaneFromPointsSimd(Plane* out, const Vec3* p1, const Vec3* p2, const Vec3* p3) {
    const __m128 first = Load(p1);
    const __m128 normal = UnitVec3(Cross(_mm_sub_ps(first, Load(p2)), _mm_sub_ps(first, Load(p3))));
    const __m128 distance = _mm_sub_ps(_mm_setzero_ps(), Dot(normal, first));
    Store(out, Select(LaneMask(false, false, false, true), distance, normal));
    return out;
}

inline Vec4* CrossVec4Simd(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) {
    // Three lane patterns carry the whole product: with the minors a..f of v and w,
    // out = (+,-,+,-)·(u.yxxx·(f,f,e,d) - u.zzyy·(e,c,c,b) + u.wwwz·(d,b,a,a)).
    constexpr int YXXX = _MM_SHUFFLE(0, 0, 0, 1);
    constexpr int ZZYY = _MM_SHUFFLE(1, 1, 2, 2);
    constexpr int WWWZ = _MM_SHUFFLE(2, 3, 3, 3);
    const __m128 uLanes = Load(u), vLanes = Load(v), wLanes = Load(w);
    const __m128 vYXXX = Shuffle<YXXX>(vLanes), vZZYY = Shuffle<ZZYY>(vLanes), vWWWZ = Shuffle<WWWZ>(vLanes);
    const __m128 wYXXX = Shuffle<YXXX>(wLanes), wZZYY = Shuffle<ZZYY>(wLanes), wWWWZ = Shuffle<WWWZ>(wLanes);
    const __m128 ffed = _mm_sub_ps(_mm_mul_ps(vZZYY, wWWWZ), _mm_mul_ps(vWWWZ, wZZYY));
    const __m128 eccb = _mm_sub_ps(_mm_mul_ps(vYXXX, wWWWZ), _mm_mul_ps(vWWWZ, wYXXX));
    const __m128 dbaa = _mm_sub_ps(_mm_mul_ps(vYXXX, wZZYY), _mm_mul_ps(vZZYY, wYXXX));
    __m128 sum = _mm_sub_ps(_mm_mul_ps(Shuffle<YXXX>(uLanes), ffed), _mm_mul_ps(Shuffle<ZZYY>(uLanes), eccb));
    sum = _mm_add_ps(sum, _mm_mul_ps(Shuffle<WWWZ>(uLanes), dbaa));
    Store(out, FlipSigns(sum, Lanes(0.0f, SIGN_BIT, 0.0f, SIGN_BIT)));
    return out;
}

inline Plane* NormalizePlaneSimd(Plane* out, const Plane* p) {
    Store(out, UnitPlane(Load(p)));
    return out;
}

inline Quat* QuatFromMat4Simd(Quat* out, const Mat4* m) {
    // Every case scales four values by 0.5/√t for its own t: the component that t names is
    // √t/2 = t·(0.5/√t), and the divisions by four times it are products with 0.5/√t.
    const __m128 upper = Lanes(m->m23, m->m31, m->m12, 0.0f);
    const __m128 lower = Lanes(m->m32, m->m13, m->m21, 0.0f);
    alignas(16) float differences[4];
    alignas(16) float sums[4];
    _mm_store_ps(differences, _mm_sub_ps(upper, lower));
    _mm_store_ps(sums, _mm_add_ps(upper, lower));
    const float trace = m->m11 + m->m22 + m->m33;
    float t;
    __m128 values;
    if (trace > 0.0f) {
        t = trace + 1.0f;
        values = Lanes(differences[0], differences[1], differences[2], t);
    } else {
        // The axis with the largest diagonal excess; ties keep the lower axis.
        const float excess[3] = {m->m11 - m->m22 - m->m33, m->m22 - m->m11 - m->m33, m->m33 - m->m11 - m->m22};
        int axis = excess[1] > excess[0] ? 1 : 0;
        if (excess[2] > excess[axis]) axis = 2;
        t = excess[axis] + 1.0f;
        if (axis == 0)
            values = Lanes(t, sums[2], sums[1], differences[0]);
        else if (axis == 1)
            values = Lanes(sums[2], t, sums[0], differences[1]);
        else
            values = Lanes(sums[1], sums[0], t, differences[2]);
    }
    Store(out, _mm_mul_ps(values, _mm_mul_ps(_mm_set1_ps(0.5f), ReciprocalSqrt(_mm_set1_ps(t)))));
    return out;
}

inline Quat* QuatFromYawPitchRollSimd(Quat* out, float yaw, float pitch, float roll) {
    __m128 s, c;
    SinCos(_mm_mul_ps(Lanes(yaw, pitch, roll, 0.0f), _mm_set1_ps(0.5f)), &s, &c);
    // (sy, cy, sp, cp) and (sr, cr, ..): every factor below is a shuffle of one of them.
    const __m128 yawPitch = _mm_unpacklo_ps(s, c);
    const __m128 rollPair = _mm_unpackhi_ps(s, c);
    // out = (cy, sy, cy, cy)·(sp, cp, cp, cp)·(cr, cr, sr, cr)
    //     + (+, -, -, +)·(sy, cy, sy, sy)·(cp, sp, sp, sp)·(sr, sr, cr, sr)
    const __m128 first = _mm_mul_ps(
        _mm_mul_ps(Shuffle<_MM_SHUFFLE(1, 1, 0, 1)>(yawPitch), Shuffle<_MM_SHUFFLE(3, 3, 3, 2)>(yawPitch)),
        Shuffle<_MM_SHUFFLE(1, 0, 1, 1)>(rollPair));
    const __m128 second = _mm_mul_ps(
        _mm_mul_ps(Shuffle<_MM_SHUFFLE(0, 0, 1, 0)>(yawPitch), Shuffle<_MM_SHUFFLE(2, 2, 2, 3)>(yawPitch)),
        Shuffle<_MM_SHUFFLE(0, 1, 0, 0)>(rollPair));
    Store(out, _mm_add_ps(first, FlipSigns(second, Lanes(0.0f, SIGN_BIT, SIGN_BIT, 0.0f))));
    return out;
}

inline Mat4* MakeShadowMat4Simd(Mat4* out, const Vec4* light, const Plane* plane) {
    // Row i: dot on the diagonal, minus plane[i]·light.
    const __m128 p = UnitPlane(Load(plane));
    const __m128 l = Load(light);
    const __m128 dot = Dot(p, l);
    const __m128 rows[4] = {
        _mm_sub_ps(_mm_and_ps(dot, LaneMask(true, false, false, false)), _mm_mul_ps(Splat<0>(p), l)),
        _mm_sub_ps(_mm_and_ps(dot, LaneMask(false, true, false, false)), _mm_mul_ps(Splat<1>(p), l)),
        _mm_sub_ps(_mm_and_ps(dot, LaneMask(false, false, true, false)), _mm_mul_ps(Splat<2>(p), l)),
        _mm_sub_ps(_mm_and_ps(dot, LaneMask(false, false, false, true)), _mm_mul_ps(Splat<3>(p), l)),
    };
    for (int row = 0; row < 4; ++row) StoreRow(out, row, rows[row]);
    return out;
}

inline Mat4* MakeReflectionMat4Simd(Mat4* out, const Plane* plane) {
    // Row i = identity row i - 2·plane[i]·(a, b, c, 0); the fourth row takes d as plane[3].
    const __m128 p = UnitPlane(Load(plane));
    const __m128 normal = _mm_and_ps(p, LaneMask(true, true, true, false));
    const __m128 twice = _mm_add_ps(p, p);
    StoreRow(out, 0, _mm_sub_ps(Lanes(1.0f, 0.0f, 0.0f, 0.0f), _mm_mul_ps(Splat<0>(twice), normal)));
    StoreRow(out, 1, _mm_sub_ps(Lanes(0.0f, 1.0f, 0.0f, 0.0f), _mm_mul_ps(Splat<1>(twice), normal)));
    StoreRow(out, 2, _mm_sub_ps(Lanes(0.0f, 0.0f, 1.0f, 0.0f), _mm_mul_ps(Splat<2>(twice), normal)));
    StoreRow(out, 3, _mm_sub_ps(Lanes(0.0f, 0.0f, 0.0f, 1.0f), _mm_mul_ps(Splat<3>(twice), normal)));
    return out;
}

}  // namespace
