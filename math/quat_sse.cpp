// SSE forms of the quaternion operations (slots 19, 20, 24, 25 and 44).
#include "math/math_forms.h"
#include "math/simd_common.h"
#include "math/simd_shared_forms.h"

namespace {

constexpr float SMALLEST_INVERTIBLE_SQUARE = 0x1p-63f;

}  // namespace

Quat* MultiplyQuatSse(Quat* out, const Quat* q1, const Quat* q2) {
    // out = q2.w·q1 + q2.x·(w, -z, y, -x) + q2.y·(z, w, -x, -y) + q2.z·(-y, x, w, -z), the
    // lanes taken from q1.
    const __m128 first = Load(q1);
    const __m128 second = Load(q2);
    const __m128 wzyx = FlipSigns(Shuffle<_MM_SHUFFLE(0, 1, 2, 3)>(first), Lanes(0.0f, SIGN_BIT, 0.0f, SIGN_BIT));
    const __m128 zwxy = FlipSigns(Shuffle<_MM_SHUFFLE(1, 0, 3, 2)>(first), Lanes(0.0f, 0.0f, SIGN_BIT, SIGN_BIT));
    const __m128 yxwz = FlipSigns(Shuffle<_MM_SHUFFLE(2, 3, 0, 1)>(first), Lanes(SIGN_BIT, 0.0f, 0.0f, SIGN_BIT));
    const __m128 front = _mm_add_ps(_mm_mul_ps(Splat<3>(second), first), _mm_mul_ps(Splat<0>(second), wzyx));
    const __m128 back = _mm_add_ps(_mm_mul_ps(Splat<1>(second), zwxy), _mm_mul_ps(Splat<2>(second), yxwz));
    Store(out, _mm_add_ps(front, back));
    return out;
}

// As NormalizeVec4Sse: zero at a squared length of at most 2^-126, never copied unchanged.
Quat* NormalizeQuatSse(Quat* out, const Quat* q) {
    const __m128 quaternion = Load(q);
    Store(out, ScaleToUnit(quaternion, Dot(quaternion, quaternion)));
    return out;
}

Quat* QuatFromMat4Sse(Quat* out, const Mat4* m) { return QuatFromMat4Simd(out, m); }

Quat* QuatFromYawPitchRollSse(Quat* out, float yaw, float pitch, float roll) {
    return QuatFromYawPitchRollSimd(out, yaw, pitch, roll);
}

// The conjugate divided by the squared length n; zero when n is at most 2^-63 or not a
// number; not scaled when n already counts as 1.
Quat* InvertQuatSse(Quat* out, const Quat* q) {
    const __m128 quaternion = Load(q);
    const __m128 n = Dot(quaternion, quaternion);
    const __m128 scale = Select(NearlyEqual(n, _mm_set1_ps(1.0f)), _mm_set1_ps(1.0f), SplatReciprocal(n));
    const __m128 conjugate = FlipSigns(quaternion, Lanes(SIGN_BIT, SIGN_BIT, SIGN_BIT, 0.0f));
    const __m128 invertible = _mm_cmpgt_ps(n, _mm_set1_ps(SMALLEST_INVERTIBLE_SQUARE));
    Store(out, _mm_and_ps(invertible, _mm_mul_ps(conjugate, scale)));
    return out;
}
