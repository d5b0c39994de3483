// SSE forms of the vector transforms (slots 0, 1, 2, 5, 6, 9 and 10): the vector's components
// broadcast across lanes times the matrix rows, summed in pairs. Every input is loaded
// before the output is stored, so the output may be the input vector.
#include "math/math_forms.h"
#include "math/simd_common.h"

namespace {

struct MatrixRows {
    __m128 row[4];
};

MatrixRows LoadRows(const Mat4* m) { return {{LoadRow(m, 0), LoadRow(m, 1), LoadRow(m, 2), LoadRow(m, 3)}}; }

// x·row 0 + y·row 1.
__m128 TwoRows(__m128 v, const MatrixRows& m) {
    return _mm_add_ps(_mm_mul_ps(Splat<0>(v), m.row[0]), _mm_mul_ps(Splat<1>(v), m.row[1]));
}

// x·row 0 + y·row 1, plus `rest`.
__m128 TwoRows(__m128 v, const MatrixRows& m, __m128 rest) { return _mm_add_ps(TwoRows(v, m), rest); }

// (x, y, z, 1) × m.
__m128 PointTimes(__m128 v, const MatrixRows& m) {
    return TwoRows(v, m, _mm_add_ps(_mm_mul_ps(Splat<2>(v), m.row[2]), m.row[3]));
}

// A homogeneous point divided by its w, unless w already counts as 1.
__m128 Project(__m128 point) {
    const __m128 w = Splat<3>(point);
    return _mm_mul_ps(point, Select(NearlyEqual(w, _mm_set1_ps(1.0f)), _mm_set1_ps(1.0f), Reciprocal(w)));
}

}  // namespace

Vec4* TransformVec2Sse(Vec4* out, const Vec2* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    Store(out, TwoRows(Load(v), rows, rows.row[3]));
    return out;
}

Vec4* TransformVec3Sse(Vec4* out, const Vec3* v, const Mat4* m) {
    Store(out, PointTimes(Load(v), LoadRows(m)));
    return out;
}

Vec4* TransformVec4Sse(Vec4* out, const Vec4* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    const __m128 vector = Load(v);
    const __m128 back = _mm_add_ps(_mm_mul_ps(Splat<2>(vector), rows.row[2]), _mm_mul_ps(Splat<3>(vector), rows.row[3]));
    Store(out, TwoRows(vector, rows, back));
    return out;
}

Vec2* TransformNormalVec2Sse(Vec2* out, const Vec2* v, const Mat4* m) {
    Store(out, TwoRows(Load(v), LoadRows(m)));
    return out;
}

Vec3* TransformNormalVec3Sse(Vec3* out, const Vec3* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    const __m128 vector = Load(v);
    Store(out, TwoRows(vector, rows, _mm_mul_ps(Splat<2>(vector), rows.row[2])));
    return out;
}

Vec2* TransformCoordVec2Sse(Vec2* out, const Vec2* v, const Mat4* m) {
    const MatrixRows rows = LoadRows(m);
    Store(out, Project(TwoRows(Load(v), rows, rows.row[3])));
    return out;
}

Vec3* TransformCoordVec3Sse(Vec3* out, const Vec3* v, const Mat4* m) {
    Store(out, Project(PointTimes(Load(v), LoadRows(m))));
    return out;
}
