// The AMD-extension forms of five 3DNow! slots: the same operations with the extended
// 3DNow! instructions, which swap the halves of a pair in one step (PSWAPD) and subtract or
// add across the halves (PFNACC, PFPNACC). Installed only on processors that have them.
#include "math/math_forms.h"
#include "math/three_dnow_kernels.h"

#if !defined(__3dNOW_A__)
#error "math/amd_extension_3dnowa.cpp must be compiled with -m3dnowa"
#endif

using namespace three_dnow;

namespace {

// PSWAPD in assembly: GCC and clang name its intrinsic differently, and clang's code
// generator cannot select the builtin on x86-64 without SSE2.
ORBIQUE_3DNOW_INLINE Pair SwapHalves(Pair v) {
    Pair swapped;
    asm("pswapd %1, %0" : "=y"(swapped) : "y"(v));
    return swapped;
}
// (a.low - a.high, b.low - b.high)
ORBIQUE_3DNOW_INLINE Pair Differences(Pair a, Pair b) { return _m_pfnacc(a, b); }
// (a.low - a.high, b.low + b.high)
ORBIQUE_3DNOW_INLINE Pair DifferenceSum(Pair a, Pair b) { return _m_pfpnacc(a, b); }

// The 2 x 2 minors of two rows as in RowMinors: the cross products of a pair with the
// swapped pair of the other row are subtracted across their halves.
ORBIQUE_3DNOW_INLINE Minors RowMinorsAmd(Pair a01, Pair a23, Pair b01, Pair b23) {
    return {Differences(Mul(a01, SwapHalves(b01)), Mul(a23, SwapHalves(b23))), Sub(Mul(a01, b23), Mul(b01, a23)),
            Sub(Mul(a01, SwapHalves(b23)), Mul(b01, SwapHalves(a23)))};
}

ORBIQUE_3DNOW_INLINE Inverse InvertRowsAmd(const Rows& m) {
    const Minors upper = RowMinorsAmd(m.pair[0], m.pair[1], m.pair[2], m.pair[3]);
    const Minors lower = RowMinorsAmd(m.pair[4], m.pair[5], m.pair[6], m.pair[7]);
    // det = s0 c5 - s1 c4 + s2 c3 + s3 c2 - s4 c1 + s5 c0, the minors of the lower rows
    // swapped against those of the upper rows.
    const Pair determinant = Sum(Add(Sub(Mul(upper.m01_23, SwapHalves(lower.m01_23)),
                                         Mul(upper.m02_13, SwapHalves(lower.m02_13))),
                                     Mul(upper.m03_12, SwapHalves(lower.m03_12))));
    return InvertFromMinors(m, upper, lower, determinant);
}

// MakeQuatRotationMat4's rows: the sums and differences of products pair up across halves.
ORBIQUE_3DNOW_INLINE Rows QuatRotationRowsAmd(Vector q) {
    const Pair twiceXY = Add(q.xy, q.xy);
    const Pair twiceZW = Add(q.zw, q.zw);
    const Pair one = Splat(1.0f);
    const Pair squares = Mul(q.xy, twiceXY);                              // (2x^2, 2y^2)
    const Pair zz = SplatLow(Mul(q.zw, twiceZW));                         // 2z^2
    const Pair xyzw = Mul(Lows(q.xy, q.zw), Highs(twiceXY, twiceZW));      // (2xy, 2zw)
    const Pair xzyw = Mul(q.xy, twiceZW);                                 // (2xz, 2yw)
    const Pair yzxw = Mul(SwapHalves(q.xy), twiceZW);                     // (2yz, 2xw)

    const Pair diagonal12 = Sub(Sub(one, SwapHalves(squares)), zz);      // (1 - 2y^2 - 2z^2, 1 - 2x^2 - 2z^2)
    const Pair diagonal3 = Sub(one, Sum(squares));                        // 1 - 2x^2 - 2y^2
    const Pair xyMinusPlusZw = DifferenceSum(xyzw, xyzw);                 // (2xy - 2zw, 2xy + 2zw)
    const Pair minus = DifferenceSum(xzyw, yzxw);                         // (2xz - 2yw, 2yz + 2xw)
    const Pair plus = DifferenceSum(SwapHalves(yzxw), xzyw);              // (2xw - 2yz, 2xz + 2yw)
    const Pair zero = Zero();
    return {{Lows(diagonal12, SwapHalves(xyMinusPlusZw)), Lows(minus, zero), Lows(xyMinusPlusZw, SwapHalves(diagonal12)),
             Highs(minus, zero), Xor(SwapHalves(plus), SignHigh()), Lows(diagonal3, zero), zero, Const(0.0f, 1.0f)}};
}

}  // namespace

Mat4* InvertMat4ThreeDNowAmd(Mat4* out, float* determinant, const Mat4* m) {
    FemmsOnExit femms;
    const Inverse inverse = InvertRowsAmd(LoadRows(m));
    if (determinant) Store1(determinant, inverse.determinant);
    if (!inverse.invertible) return nullptr;
    StoreRows(out, inverse.rows);
    return out;
}

Vec3* UnprojectVec3ThreeDNowAmd(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                                const Mat4* view, const Mat4* world) {
    FemmsOnExit femms;
    StoreVector<3>(&out->x,
                   Unproject(v, viewport, projection, view, world, [](const Rows& m) { return InvertRowsAmd(m); }));
    return out;
}

Mat4* MakeQuatRotationMat4ThreeDNowAmd(Mat4* out, const Quat* q) {
    FemmsOnExit femms;
    StoreRows(out, QuatRotationRowsAmd(LoadVector<4>(&q->x)));
    return out;
}

Mat4* MakeTransformationMat4ThreeDNowAmd(Mat4* out, const Vec3* scalingCentre, const Quat* scalingRotation,
                                         const Vec3* scaling, const Vec3* rotationCentre, const Quat* rotation,
                                         const Vec3* translation) {
    FemmsOnExit femms;
    StoreRows(out, TransformationRows(scalingCentre, scalingRotation, scaling, rotationCentre, rotation, translation,
                                      [](Vector q) { return QuatRotationRowsAmd(q); }));
    return out;
}

Quat* QuatFromMat4ThreeDNowAmd(Quat* out, const Mat4* m) {
    FemmsOnExit femms;
    const Pair r0 = Load2(&m->m11), r0b = Load1(&m->m13);
    const Pair r1 = Load2(&m->m21), r1b = Load1(&m->m23);
    const Pair r2 = Load2(&m->m31), r2b = Load1(&m->m33);
    const Pair one = Splat(1.0f);
    const Pair half = Splat(0.5f);
    // The off-diagonal pairs: (m23, m32), (m31, m13), (m12, m21) give the differences and
    // sums that the quaternion's components need.
    const Pair p23 = Lows(r1b, SplatHigh(r2));  // (m23, m32)
    const Pair p31 = Lows(r2, r0b);             // (m31, m13)
    const Pair p12 = Lows(SplatHigh(r0), r1);   // (m12, m21)
    const Pair diagonal = Lows(r0, SplatHigh(r1));  // (m11, m22)
    const Pair m33 = SplatLow(r2b);
    const Pair trace = Add(Sum(diagonal), m33);
    Pair xy, zw;
    if (LowMaskSet(Greater(trace, Zero()))) {
        const Pair root = ReciprocalSqrt(Add(trace, one));
        const Pair k = Mul(root, half);
        xy = Mul(Differences(p23, p31), k);                               // (m23 - m32, m31 - m13) k
        zw = Lows(Mul(Differences(p12, p12), k), Mul(Mul(Add(trace, one), root), half));
    } else {
        // d0 = m11 - m22 - m33, d1 = m22 - m11 - m33, d2 = m33 - m11 - m22; ties go to the
        // lower index.
        const Pair d01 = Sub(Differences(diagonal, SwapHalves(diagonal)), m33);
        const Pair d2 = Sub(Sub(m33, SplatLow(diagonal)), SplatHigh(diagonal));
        const Pair d[3] = {SplatLow(d01), SplatHigh(d01), d2};
        int i = LowMaskSet(Greater(d[1], d[0])) ? 1 : 0;
        if (LowMaskSet(Greater(d[2], d[i]))) i = 2;
        const Pair root = ReciprocalSqrt(Add(d[i], one));
        const Pair factor = Mul(root, half);
        const Pair large = Mul(Mul(Add(d[i], one), root), half);
        // Sums (m12 + m21, m23 + m32, m31 + m13) and differences (m23 - m32, m31 - m13,
        // m12 - m21), each in both halves of its own pair.
        const Pair sums = Sums(p12, p23);        // (m12 + m21, m23 + m32)
        const Pair sum31 = Sum(p31);             // m31 + m13
        const Pair differences = Differences(p23, p31);  // (m23 - m32, m31 - m13)
        const Pair difference12 = Differences(p12, p12);  // m12 - m21
        float q[4];
        Store1(&q[i], large);
        switch (i) {
        case 0:  // j = y: m12 + m21, k = z: m31 + m13, w = m23 - m32
            Store1(&q[1], Mul(sums, factor));
            Store1(&q[2], Mul(sum31, factor));
            Store1(&q[3], Mul(differences, factor));
            break;
        case 1:  // j = z: m23 + m32, k = x: m12 + m21, w = m31 - m13
            Store1(&q[2], Mul(SplatHigh(sums), factor));
            Store1(&q[0], Mul(sums, factor));
            Store1(&q[3], Mul(SplatHigh(differences), factor));
            break;
        default:  // j = x: m31 + m13, k = y: m23 + m32, w = m12 - m21
            Store1(&q[0], Mul(sum31, factor));
            Store1(&q[1], Mul(SplatHigh(sums), factor));
            Store1(&q[3], Mul(difference12, factor));
            break;
        }
        xy = Load2(&q[0]);
        zw = Load2(&q[2]);
    }
    StoreVector<4>(&out->x, {xy, zw});
    return out;
}
