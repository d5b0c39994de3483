// SSE forms of the Hermite, Catmull-Rom and barycentric interpolations of 2-, 3- and
// 4-vectors (slots 17 and 47 to 54): the four weights are formed once from s, then each
// broadcast against one whole input vector. All inputs are loaded before the output is
// stored, so the output may be any input.
//
// The weights are evaluated in factored form around s = 1 (d = s - 1, exact near 1) rather
// than as the cubic polynomials: the polynomials cancel badly where a weight is near an
// extremum (the Hermite end weights at s = 1, the Catmull-Rom inner weights at s = 10/9 and
// -1/9), and the factored forms are exact at both ends.
#include "math/math_forms.h"
#include "math/simd_common.h"

namespace {

// weights.x·a + weights.y·b + weights.z·c + weights.w·d.
template <typename Vector>
__m128 Weighted(__m128 weights, const Vector* a, const Vector* b, const Vector* c, const Vector* d) {
    const __m128 front = _mm_add_ps(_mm_mul_ps(Splat<0>(weights), Load(a)), _mm_mul_ps(Splat<1>(weights), Load(b)));
    const __m128 back = _mm_add_ps(_mm_mul_ps(Splat<2>(weights), Load(c)), _mm_mul_ps(Splat<3>(weights), Load(d)));
    return _mm_add_ps(front, back);
}

// (2s³ - 3s² + 1)·p1 + (s³ - 2s² + s)·t1 + (-2s³ + 3s²)·p2 + (s³ - s²)·t2
// = d²(2s + 1)·p1 + d²s·t1 + s²(3 - 2s)·p2 + s²d·t2.
template <typename Vector>
Vector* Hermite(Vector* out, const Vector* p1, const Vector* t1, const Vector* p2, const Vector* t2, float s) {
    const float d = s - 1.0f, d2 = d * d, s2 = s * s;
    const __m128 weights = Lanes(d2 * (2.0f * s + 1.0f), d2 * s, s2 * (3.0f - 2.0f * s), s2 * d);
    Store(out, Weighted(weights, p1, t1, p2, t2));
    return out;
}

// 0.5·((-s³ + 2s² - s)·p0 + (3s³ - 5s² + 2)·p1 + (-3s³ + 4s² + s)·p2 + (s³ - s²)·p3)
// = 0.5·(-sd²·p0 + d(s(3s - 2) - 2)·p1 + s(s(4 - 3s) + 1)·p2 + s²d·p3).
template <typename Vector>
Vector* CatmullRom(Vector* out, const Vector* p0, const Vector* p1, const Vector* p2, const Vector* p3, float s) {
    const float d = s - 1.0f;
    const __m128 weights = Lanes(-s * (d * d), d * (s * (3.0f * s - 2.0f) - 2.0f), s * (s * (4.0f - 3.0f * s) + 1.0f),
                                 (s * s) * d);
    Store(out, _mm_mul_ps(_mm_set1_ps(0.5f), Weighted(weights, p0, p1, p2, p3)));
    return out;
}

// a + f·(b - a) + g·(c - a).
template <typename Vector>
Vector* Barycentric(Vector* out, const Vector* a, const Vector* b, const Vector* c, float f, float g) {
    const __m128 first = Load(a);
    const __m128 toSecond = _mm_mul_ps(_mm_set1_ps(f), _mm_sub_ps(Load(b), first));
    const __m128 toThird = _mm_mul_ps(_mm_set1_ps(g), _mm_sub_ps(Load(c), first));
    Store(out, _mm_add_ps(_mm_add_ps(first, toSecond), toThird));
    return out;
}

}  // namespace

Vec2* HermiteVec2Sse(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}

Vec3* HermiteVec3Sse(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}

Vec4* HermiteVec4Sse(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2, float s) {
    return Hermite(out, p1, t1, p2, t2, s);
}

Vec2* CatmullRomVec2Sse(Vec2* out, const Vec2* p0, const Vec2* p1, const Vec2* p2, const Vec2* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}

Vec3* CatmullRomVec3Sse(Vec3* out, const Vec3* p0, const Vec3* p1, const Vec3* p2, const Vec3* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}

Vec4* CatmullRomVec4Sse(Vec4* out, const Vec4* p0, const Vec4* p1, const Vec4* p2, const Vec4* p3, float s) {
    return CatmullRom(out, p0, p1, p2, p3, s);
}

Vec2* BarycentricVec2Sse(Vec2* out, const Vec2* a, const Vec2* b, const Vec2* c, float f, float g) {
    return Barycentric(out, a, b, c, f, g);
}

Vec3* BarycentricVec3Sse(Vec3* out, const Vec3* a, const Vec3* b, const Vec3* c, float f, float g) {
    return Barycentric(out, a, b, c, f, g);
}

Vec4* BarycentricVec4Sse(Vec4* out, const Vec4* a, const Vec4* b, const Vec4* c, float f, float g) {
    return Barycentric(out, a, b, c, f, g);
}
