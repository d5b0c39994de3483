// SSE forms of the vector transforms (slots 0, 1, 2, 5, 6, 9 and 10): each component of the
// vector broadcast straight from memory, times the matrix rows, summed in pairs. Every input
// is loaded before the output is stored, so the output may be the input vector.
#include "math/math_forms.h"
#include "math/simd_common.h"

namespace {

struct MatrixRows {
    __m128 row[4];
};

MatrixRows LoadRows(const Mat4* m) { return {{LoadRow(m, 0), LoadRow(m, 1), LoadRow(m, 2), LoadRow(m, 3)}}; }

// x·row 0 + y·row 1.
__m128 TwoRows(const float* v, const MatrixRows& m) {
    return _mm_add_ps(_mm_mul_ps(_mm_load1_ps(&v[0]), m.row[0]), _mm_mul_ps(_mm_load1_ps(&v[1]), m.row[1]));
}

// z·row 2 + row 3: the rest of a point's product.
__m128 PointRest(const float* v, const MatrixRows& m) {
    return _mm_add_ps(_mm_mul_ps(_mm_load1_ps(&v[2]), m.row[2]), m.row[3]);
}

// A homogeneous point divided by its w, unless w already counts as 1 (then the result is
// exact, as for any affine matrix).
__m128 Project(__m128 point) {
    const __m128 w = Splat<3>(point);
    // w - 1 is exact this close to 1, so NearlyEqual(w, 1) is a window around 1.
    const float wValue = First(w);
    if (wValue >= 1.0f - SINGLE_EPSILON && wValue <= 1.0f + SINGLE_EPSILON) return point;
    return _mm_mul_ps(point, SplatReciprocal(w));
}

}  // namespace

Vec4* TransformVec2Sse(Vec4* out, const Vec2* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    Store(out, _mm_add_ps(TwoRows(&v->x, rows), rows.row[3]));
    return out;
}

Vec4* TransformVec3Sse(Vec4* out, const Vec3* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    Store(out, _mm_add_ps(TwoRows(&v->x, rows), PointRest(&v->x, rows)));
    return out;
}

Vec4* TransformVec4Sse(Vec4* out, const Vec4* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    const __m128 back = _mm_add_ps(_mm_mul_ps(_mm_load1_ps(&v->z), rows.row[2]), _mm_mul_ps(_mm_load1_ps(&v->w), rows.row[3]));
    Store(out, _mm_add_ps(TwoRows(&v->x, rows), back));
    return out;
}

Vec2* TransformNormalVec2Sse(Vec2* out, const Vec2* v, const Mat4* m) {
    Store(out, TwoRows(&v->x, LoadRows(m)));
    return out;
}

Vec3* TransformNormalVec3Sse(Vec3* out, const Vec3* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    Store(out, _mm_add_ps(TwoRows(&v->x, rows), _mm_mul_ps(_mm_load1_ps(&v->z), rows.row[2])));
    return out;
}

Vec2* TransformCoordVec2Sse(Vec2* out, const Vec2* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    Store(out, Project(_mm_add_ps(TwoRows(&v->x, rows), rows.row[3])));
    return out;
}

Vec3* TransformCoordVec3Sse(Vec3* out, const Vec3* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    Store(out, Project(_mm_add_ps(TwoRows(&v->x, rows), PointRest(&v->x, rows))));
    return out;
}
