// The 3DNow! forms of the matrix operations. Each reads all of its inputs before it writes,
// so an output may be one of the inputs, and ends with FEMMS.
#include "math/math_forms.h"
#include "math/three_dnow_kernels.h"

using namespace three_dnow;

namespace {

// A plane normalised by the family's rule: (a, b, c) / |(a, b, c)| and d by the same
// factor; all zero when the squared length of (a, b, c) is at most 2^-126 or not finite.
ORBIQUE_3DNOW_INLINE Vector NormalizedPlane(const Plane* plane) {
    const Vector p = LoadVector<4>(&plane->a);
    const Pair squared = Add(Sum(Mul(p.xy, p.xy)), Mul(SplatLow(p.zw), SplatLow(p.zw)));
    return And(ScalableLength(squared), Scale(p, ReciprocalSqrt(squared)));
}

// Rows of a rotation about a coordinate axis from sc = (sin, cos).
enum class Axis { X, Y, Z };

ORBIQUE_3DNOW_INLINE Rows CoordinateRotationRows(Axis axis, Pair sc) {
    const Pair zero = Zero();
    Rows m = IdentityRows();
    switch (axis) {
    case Axis::X:  // m22 = c, m23 = s; m32 = -s, m33 = c
        m.pair[2] = Highs(zero, sc);
        m.pair[3] = Lows(sc, zero);
        m.pair[4] = Lows(zero, Negate(sc));
        m.pair[5] = Highs(sc, zero);
        break;
    case Axis::Y:  // m11 = c, m13 = -s; m31 = s, m33 = c
        m.pair[0] = Highs(sc, zero);
        m.pair[1] = Lows(Negate(sc), zero);
        m.pair[4] = Lows(sc, zero);
        m.pair[5] = Highs(sc, zero);
        break;
    case Axis::Z:  // m11 = c, m12 = s; m21 = -s, m22 = c
        m.pair[0] = Swap(sc);
        m.pair[2] = Xor(sc, SignLow());
        break;
    }
    return m;
}

ORBIQUE_3DNOW_INLINE Mat4* RotationForm(Mat4* out, float angle, Axis axis) {
    FemmsOnExit femms;
    StoreRows(out, CoordinateRotationRows(axis, SinCosOf(angle)));
    return out;
}

}  // namespace

Mat4* MultiplyMat4ThreeDNow(Mat4* out, const Mat4* a, const Mat4* b) {
    FemmsOnExit femms;
    StoreRows(out, MultiplyRows(LoadRows(a), LoadRows(b)));
    return out;
}

Mat4* MultiplyTransposeMat4ThreeDNow(Mat4* out, const Mat4* a, const Mat4* b) {
    FemmsOnExit femms;
    StoreRows(out, TransposeRows(MultiplyRows(LoadRows(a), LoadRows(b))));
    return out;
}

Mat4* TransposeMat4ThreeDNow(Mat4* out, const Mat4* m) {
    FemmsOnExit femms;
    StoreRows(out, TransposeRows(LoadRows(m)));
    return out;
}

float DeterminantMat4ThreeDNow(const Mat4* m) {
    FemmsOnExit femms;
    const Rows r = LoadRows(m);
    const Minors lower = RowMinors(r.pair[4], r.pair[5], r.pair[6], r.pair[7]);
    // The cofactors of the first row from the minors of rows 3-4 (c0 .. c5):
    // (a11 c5 - a12 c4 + a13 c3, -a10 c5 + a12 c2 - a13 c1),
    // (a10 c4 - a11 c2 + a13 c0, -a10 c3 + a11 c1 - a12 c0).
    const Pair c05 = lower.m01_23, c14 = lower.m02_13, c23 = lower.m03_12;
    const Pair a10 = SplatLow(r.pair[2]), a11 = SplatHigh(r.pair[2]);
    const Pair a12 = SplatLow(r.pair[3]), a13 = SplatHigh(r.pair[3]);
    const Pair first = Add(Add(Mul(Xor(Lows(a11, a10), SignHigh()), SplatHigh(c05)),
                               Mul(Xor(a12, SignLow()), Lows(SplatHigh(c14), c23))),
                           Mul(Xor(a13, SignHigh()), Lows(SplatHigh(c23), c14)));
    const Pair second = Add(Add(Mul(Xor(a10, SignHigh()), Highs(c14, c23)), Mul(Xor(a11, SignLow()), Lows(c23, c14))),
                            Mul(Lows(a13, Negate(a12)), SplatLow(c05)));
    const float determinant = ToFloat(Sum(Add(Mul(r.pair[0], first), Mul(r.pair[1], second))));
    return determinant;
}

Mat4* InvertMat4ThreeDNow(Mat4* out, float* determinant, const Mat4* m) {
    FemmsOnExit femms;
    const Inverse inverse = InvertRows(LoadRows(m));
    if (determinant) Store1(determinant, inverse.determinant);
    if (!inverse.invertible) return nullptr;
    StoreRows(out, inverse.rows);
    return out;
}

Mat4* MakeTranslationMat4ThreeDNow(Mat4* out, float x, float y, float z) {
    FemmsOnExit femms;
    Rows m = IdentityRows();
    m.pair[6] = Lows(FromFloat(x), FromFloat(y));
    m.pair[7] = Lows(FromFloat(z), Splat(1.0f));
    StoreRows(out, m);
    return out;
}

Mat4* MakeScalingMat4ThreeDNow(Mat4* out, float sx, float sy, float sz) {
    FemmsOnExit femms;
    Rows m = IdentityRows();
    m.pair[0] = FromFloat(sx);
    m.pair[2] = Lows(Zero(), FromFloat(sy));
    m.pair[5] = FromFloat(sz);
    StoreRows(out, m);
    return out;
}

Mat4* MakeRotationXMat4ThreeDNow(Mat4* out, float angle) { return RotationForm(out, angle, Axis::X); }
Mat4* MakeRotationYMat4ThreeDNow(Mat4* out, float angle) { return RotationForm(out, angle, Axis::Y); }
Mat4* MakeRotationZMat4ThreeDNow(Mat4* out, float angle) { return RotationForm(out, angle, Axis::Z); }

Mat4* MakeAxisRotationMat4ThreeDNow(Mat4* out, const Vec3* axis, float angle) {
    FemmsOnExit femms;
    StoreRows(out, AxisRotationRows(Normalize<3>(LoadVector<3>(&axis->x)), SinCosOf(angle)));
    return out;
}

Mat4* MakeQuatRotationMat4ThreeDNow(Mat4* out, const Quat* q) {
    FemmsOnExit femms;
    StoreRows(out, QuatRotationRows(LoadVector<4>(&q->x)));
    return out;
}

Mat4* MakeYawPitchRollMat4ThreeDNow(Mat4* out, float yaw, float pitch, float roll) {
    FemmsOnExit femms;
    StoreRows(out, QuatRotationRows(QuatFromYawPitchRollPairs(yaw, pitch, roll)));
    return out;
}

Mat4* MakeTransformationMat4ThreeDNow(Mat4* out, const Vec3* scalingCentre, const Quat* scalingRotation,
                                      const Vec3* scaling, const Vec3* rotationCentre, const Quat* rotation,
                                      const Vec3* translation) {
    FemmsOnExit femms;
    StoreRows(out, TransformationRows(scalingCentre, scalingRotation, scaling, rotationCentre, rotation, translation,
                                      [](Vector q) { return QuatRotationRows(q); }));
    return out;
}

Mat4* MakeAffineTransformationMat4ThreeDNow(Mat4* out, float scaling, const Vec3* rotationCentre,
                                            const Quat* rotation, const Vec3* translation) {
    FemmsOnExit femms;
    const Pair s = FromFloat(scaling);
    Rows m = IdentityRows();
    m.pair[0] = s;
    m.pair[2] = Lows(Zero(), s);
    m.pair[5] = s;
    if (rotation) m = RotateAbout(m, rotationCentre, rotation, [](Vector q) { return QuatRotationRows(q); });
    if (translation) AddToFourthRow(m, LoadVector<3>(&translation->x));
    StoreRows(out, m);
    return out;
}

Mat4* MakeShadowMat4ThreeDNow(Mat4* out, const Vec4* light, const Plane* plane) {
    FemmsOnExit femms;
    const Vector p = NormalizedPlane(plane);
    const Vector l = LoadVector<4>(&light->x);
    const Pair dot = Dot<4>(p, l);
    // out[i][j] = dot (i == j) - P[i] L[j].
    const Pair planeComponents[4] = {SplatLow(p.xy), SplatHigh(p.xy), SplatLow(p.zw), SplatHigh(p.zw)};
    Rows m;
    for (int row = 0; row < 4; ++row) {
        m.pair[2 * row] = Negate(Mul(planeComponents[row], l.xy));
        m.pair[2 * row + 1] = Negate(Mul(planeComponents[row], l.zw));
    }
    m.pair[0] = Add(m.pair[0], Lows(dot, Zero()));
    m.pair[2] = Add(m.pair[2], Lows(Zero(), dot));
    m.pair[5] = Add(m.pair[5], Lows(dot, Zero()));
    m.pair[7] = Add(m.pair[7], Lows(Zero(), dot));
    StoreRows(out, m);
    return out;
}

Mat4* MakeReflectionMat4ThreeDNow(Mat4* out, const Plane* plane) {
    FemmsOnExit femms;
    const Vector p = NormalizedPlane(plane);
    // out[i][j] = (i == j) - 2 P[i] P[j] for i, j < 3; row 4 = -2 d (a, b, c), 1.
    const Pair minusTwo = Splat(-2.0f);
    const Pair abc[3] = {SplatLow(p.xy), SplatHigh(p.xy), SplatLow(p.zw)};
    const Pair cOnly = Lows(p.zw, Zero());
    Rows m = IdentityRows();
    for (int row = 0; row < 3; ++row) {
        const Pair k = Mul(minusTwo, abc[row]);
        m.pair[2 * row] = Add(m.pair[2 * row], Mul(k, p.xy));
        m.pair[2 * row + 1] = Add(m.pair[2 * row + 1], Mul(k, cOnly));
    }
    const Pair k = Mul(minusTwo, SplatHigh(p.zw));
    m.pair[6] = Mul(k, p.xy);
    m.pair[7] = Lows(Mul(k, p.zw), Splat(1.0f));
    StoreRows(out, m);
    return out;
}
