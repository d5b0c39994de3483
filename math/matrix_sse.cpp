// SSE forms of the matrix operations (slots 3, 4, 11, 18, 27 and 28). Each reads all of its
// inputs into registers before it stores anything, so the output may be any input.
#include "math/math_forms.h"
#include "math/simd_common.h"
#include "math/simd_shared_forms.h"

namespace {

struct Rows {
    __m128 row[4];
};

Rows LoadRows(const Mat4* m) { return {{LoadRow(m, 0), LoadRow(m, 1), LoadRow(m, 2), LoadRow(m, 3)}}; }

void StoreRows(Mat4* out, const Rows& rows) {
    StoreRow(out, 0, rows.row[0]);
    StoreRow(out, 1, rows.row[1]);
    StoreRow(out, 2, rows.row[2]);
    StoreRow(out, 3, rows.row[3]);
}

// Row `row` of a × b: each element of a's row broadcast straight from memory against b's
// rows.
__m128 ProductRow(const Mat4* a, int row, const Rows& b) {
    const float* left = a->m[row];
    const __m128 front = _mm_add_ps(_mm_mul_ps(_mm_load1_ps(&left[0]), b.row[0]), _mm_mul_ps(_mm_load1_ps(&left[1]), b.row[1]));
    const __m128 back = _mm_add_ps(_mm_mul_ps(_mm_load1_ps(&left[2]), b.row[2]), _mm_mul_ps(_mm_load1_ps(&left[3]), b.row[3]));
    return _mm_add_ps(front, back);
}

// a × b, all four rows in registers before anything is stored (inlined: returned whole,
// the rows would go through memory).
[[gnu::always_inline]] inline Rows Product(const Mat4* a, const Mat4* b) {
    const Rows right = LoadRows(b);
    return {{ProductRow(a, 0, right), ProductRow(a, 1, right), ProductRow(a, 2, right), ProductRow(a, 3, right)}};
}

// The adjugate (transposed cofactors) of m, from the 2 x 2 minors of rows 1-2 (s0..s5) and
// of rows 3-4 (c0..c5). With Ck = (ck, ck, sk, sk) and m's columns rearranged and signed as
// column1 = (-m21, m11, -m41, m31) and columnJ = (m2J, -m1J, m4J, -m3J) for J = 2, 3, 4:
//   row 1 = column2·C5 - column3·C4 + column4·C3
//   row 2 = column1·C5 + column3·C2 - column4·C1
//   row 3 = column4·C0 - (column1·C4 + column2·C2)
//   row 4 = column1·C3 + column2·C1 - column3·C0
Rows Adjugate(const Rows& m) {
    const __m128 r0 = m.row[0], r1 = m.row[1], r2 = m.row[2], r3 = m.row[3];
    // (s0, s1, s2, s3), (c0, c1, c2, c3) and (s4, s5, c4, c5).
    const __m128 upper0123 = _mm_sub_ps(
        _mm_mul_ps(_mm_shuffle_ps(r0, r0, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(r1, r1, _MM_SHUFFLE(2, 3, 2, 1))),
        _mm_mul_ps(_mm_shuffle_ps(r1, r1, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(r0, r0, _MM_SHUFFLE(2, 3, 2, 1))));
    const __m128 lower0123 = _mm_sub_ps(
        _mm_mul_ps(_mm_shuffle_ps(r2, r2, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(r3, r3, _MM_SHUFFLE(2, 3, 2, 1))),
        _mm_mul_ps(_mm_shuffle_ps(r3, r3, _MM_SHUFFLE(1, 0, 0, 0)), _mm_shuffle_ps(r2, r2, _MM_SHUFFLE(2, 3, 2, 1))));
    const __m128 pairs45 = _mm_sub_ps(
        _mm_mul_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(2, 1, 2, 1)), _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(3, 3, 3, 3))),
        _mm_mul_ps(_mm_shuffle_ps(r1, r3, _MM_SHUFFLE(2, 1, 2, 1)), _mm_shuffle_ps(r0, r2, _MM_SHUFFLE(3, 3, 3, 3))));
    const __m128 c0 = _mm_shuffle_ps(lower0123, upper0123, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 c1 = _mm_shuffle_ps(lower0123, upper0123, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 c2 = _mm_shuffle_ps(lower0123, upper0123, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 c3 = _mm_shuffle_ps(lower0123, upper0123, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 c4 = _mm_shuffle_ps(pairs45, pairs45, _MM_SHUFFLE(0, 0, 2, 2));
    const __m128 c5 = _mm_shuffle_ps(pairs45, pairs45, _MM_SHUFFLE(1, 1, 3, 3));
    // Columns 1 and 2 of rows (2, 1, 4, 3), then columns 3 and 4.
    const __m128 low01 = _mm_unpacklo_ps(r1, r0), low23 = _mm_unpacklo_ps(r3, r2);
    const __m128 high01 = _mm_unpackhi_ps(r1, r0), high23 = _mm_unpackhi_ps(r3, r2);
    const __m128 oddSigns = Lanes(0.0f, SIGN_BIT, 0.0f, SIGN_BIT);
    const __m128 column1 = FlipSigns(_mm_movelh_ps(low01, low23), Lanes(SIGN_BIT, 0.0f, SIGN_BIT, 0.0f));
    const __m128 column2 = FlipSigns(_mm_movehl_ps(low23, low01), oddSigns);
    const __m128 column3 = FlipSigns(_mm_movelh_ps(high01, high23), oddSigns);
    const __m128 column4 = FlipSigns(_mm_movehl_ps(high23, high01), oddSigns);
    Rows adjugate;
    adjugate.row[0] = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(column2, c5), _mm_mul_ps(column3, c4)), _mm_mul_ps(column4, c3));
    adjugate.row[1] = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(column1, c5), _mm_mul_ps(column3, c2)), _mm_mul_ps(column4, c1));
    adjugate.row[2] = _mm_sub_ps(_mm_mul_ps(column4, c0), _mm_add_ps(_mm_mul_ps(column1, c4), _mm_mul_ps(column2, c2)));
    adjugate.row[3] = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(column1, c3), _mm_mul_ps(column2, c1)), _mm_mul_ps(column3, c0));
    return adjugate;
}

// The determinant in every lane: the cofactor expansion along the first row, whose
// cofactors are the first column of the adjugate.
__m128 Determinant(const Rows& m, const Rows& adjugate) {
    const __m128 column = _mm_movelh_ps(_mm_unpacklo_ps(adjugate.row[0], adjugate.row[1]),
                                        _mm_unpacklo_ps(adjugate.row[2], adjugate.row[3]));
    return Dot(m.row[0], column);
}

}  // namespace

Mat4* MultiplyMat4Sse(Mat4* out, const Mat4* a, const Mat4* b) {
    // b is read whole before anything is stored, and row i of a just before row i of the
    // product is stored, after which it is not needed: so out may be a, b or both, and few
    // values are live at once.
    const Rows right = LoadRows(b);
    StoreRow(out, 0, ProductRow(a, 0, right));
    StoreRow(out, 1, ProductRow(a, 1, right));
    StoreRow(out, 2, ProductRow(a, 2, right));
    StoreRow(out, 3, ProductRow(a, 3, right));
    return out;
}

Mat4* MultiplyTransposeMat4Sse(Mat4* out, const Mat4* a, const Mat4* b) {
    Rows product = Product(a, b);
    _MM_TRANSPOSE4_PS(product.row[0], product.row[1], product.row[2], product.row[3]);
    StoreRows(out, product);
    return out;
}

float DeterminantMat4Sse(const Mat4* m) {
    const Rows rows = LoadRows(m);
    return First(Determinant(rows, Adjugate(rows)));
}

// A matrix has no usable inverse when the refined reciprocal of its determinant is not
// finite: a determinant of zero, or so small that its reciprocal overflows, or infinite, or
// not a number (the reciprocal covers the whole float range, see SplatReciprocal).
Mat4* InvertMat4Sse(Mat4* out, float* determinant, const Mat4* m) {
    const Rows rows = LoadRows(m);
    const Rows adjugate = Adjugate(rows);
    const __m128 det = Determinant(rows, adjugate);
    if (determinant) _mm_store_ss(determinant, det);
    const __m128 inverse = SplatReciprocal(det);
    // An infinite determinant has the reciprocal 0, which would give a zero matrix.
    const __m128 usable = _mm_and_ps(IsFinite(inverse), IsFinite(det));
    if ((_mm_movemask_ps(usable) & 1) == 0) return nullptr;
    for (int row = 0; row < 4; ++row) StoreRow(out, row, _mm_mul_ps(adjugate.row[row], inverse));
    return out;
}

Mat4* MakeShadowMat4Sse(Mat4* out, const Vec4* light, const Plane* plane) { return MakeShadowMat4Simd(out, light, plane); }

Mat4* MakeReflectionMat4Sse(Mat4* out, const Plane* plane) { return MakeReflectionMat4Simd(out, plane); }
