// SSE forms of the plane operations (slots 13, 21 and 22).
#include "math/math_forms.h"
#include "math/simd_common.h"
#include "math/simd_shared_forms.h"

Plane* PlaneFromPointsSse(Plane* out, const Vec3* p1, const Vec3* p2, const Vec3* p3) {
    return PlaneFromPointsSimd(out, p1, p2, p3);
}

Plane* NormalizePlaneSse(Plane* out, const Plane* p) { return NormalizePlaneSimd(out, p); }

// No intersection (null, out untouched) when the line is parallel to the plane, or when
// the parameter t along the line is not finite.
Vec3* IntersectPlaneLineSse(Vec3* out, const Plane* plane, const Vec3* p1, const Vec3* p2) {
    const __m128 p = Load(plane);
    const __m128 normal = _mm_and_ps(p, LaneMask(true, true, true, false));
    const __m128 start = Load(p1);
    const __m128 end = Load(p2);
    const __m128 startDistance = Dot(normal, start);
    const __m128 denominator = _mm_sub_ps(startDistance, Dot(normal, end));
    if (First(denominator) == 0.0f) return nullptr;
    const __m128 t = _mm_mul_ps(_mm_add_ps(startDistance, Splat<3>(p)), SplatReciprocal(denominator));
    if ((_mm_movemask_ps(IsFinite(t)) & 1) == 0) return nullptr;
    Store(out, _mm_add_ps(start, _mm_mul_ps(t, _mm_sub_ps(end, start))));
    return out;
}
