// The SSE2 family's own forms (slots 7, 13, 16, 21, 24, 25, 27, 28, 30 and 31); the family's
// other slots take the SSE forms. The operations shared with the SSE family compile here
// with SSE2's shuffles, loads and integer quadrant arithmetic (simd_common.h,
// simd_sincos.h); the X and Y rotations are SSE2's alone.
#include "math/math_forms.h"
#include "math/simd_common.h"
#include "math/simd_shared_forms.h"
#include "math/simd_sincos.h"

namespace {

// a in the lanes of `aLanes`, b in those of `bLanes`, zero elsewhere.
__m128 Place(__m128 a, __m128 aLanes, __m128 b, __m128 bLanes) {
    return _mm_or_ps(_mm_and_ps(a, aLanes), _mm_and_ps(b, bLanes));
}

// A rotation turning axis `from` toward axis `toward` for row vectors: the identity with c
// at (from, from) and (toward, toward), s at (from, toward) and -s at (toward, from).
template <int from, int toward>
Mat4* MakeAxisPlaneRotation(Mat4* out, float angle) {
    __m128 s, c;
    SinCos(_mm_set1_ps(angle), &s, &c);
    const __m128 fromLane = LaneMask(from == 0, from == 1, from == 2, false);
    const __m128 towardLane = LaneMask(toward == 0, toward == 1, toward == 2, false);
    const __m128 identity[4] = {Lanes(1.0f, 0.0f, 0.0f, 0.0f), Lanes(0.0f, 1.0f, 0.0f, 0.0f),
                                Lanes(0.0f, 0.0f, 1.0f, 0.0f), Lanes(0.0f, 0.0f, 0.0f, 1.0f)};
    for (int row = 0; row < 4; ++row) {
        if (row == from)
            StoreRow(out, row, Place(c, fromLane, s, towardLane));
        else if (row == toward)
            StoreRow(out, row, Place(FlipSigns(s, _mm_set1_ps(SIGN_BIT)), fromLane, c, towardLane));
        else
            StoreRow(out, row, identity[row]);
    }
    return out;
}

}  // namespace

Vec3* NormalizeVec3Sse2(Vec3* out, const Vec3* v) { return NormalizeVec3Simd(out, v); }

Plane* PlaneFromPointsSse2(Plane* out, const Vec3* p1, const Vec3* p2, const Vec3* p3) {
    return PlaneFromPointsSimd(out, p1, p2, p3);
}

Vec4* CrossVec4Sse2(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) { return CrossVec4Simd(out, u, v, w); }

Plane* NormalizePlaneSse2(Plane* out, const Plane* p) { return NormalizePlaneSimd(out, p); }

Quat* QuatFromMat4Sse2(Quat* out, const Mat4* m) { return QuatFromMat4Simd(out, m); }

Quat* QuatFromYawPitchRollSse2(Quat* out, float yaw, float pitch, float roll) {
    return QuatFromYawPitchRollSimd(out, yaw, pitch, roll);
}

Mat4* MakeShadowMat4Sse2(Mat4* out, const Vec4* light, const Plane* plane) {
    return MakeShadowMat4Simd(out, light, plane);
}

Mat4* MakeReflectionMat4Sse2(Mat4* out, const Plane* plane) { return MakeReflectionMat4Simd(out, plane); }

Mat4* MakeRotationXMat4Sse2(Mat4* out, float angle) { return MakeAxisPlaneRotation<1, 2>(out, angle); }

Mat4* MakeRotationYMat4Sse2(Mat4* out, float angle) { return MakeAxisPlaneRotation<2, 0>(out, angle); }
