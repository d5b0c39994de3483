// The 3DNow! forms of the quaternion and plane operations. Each reads all of its inputs
// before it writes, so an output may be one of the inputs, and ends with FEMMS.
#include "math/math_forms.h"
#include "math/three_dnow_kernels.h"

using namespace three_dnow;

namespace {

ORBIQUE_3DNOW_INLINE Vector LoadQuat(const Quat* q) { return LoadVector<4>(&q->x); }
ORBIQUE_3DNOW_INLINE void StoreQuat(Quat* q, Vector v) { StoreVector<4>(&q->x, v); }

// q1 q2: the rotation q1 followed by q2.
ORBIQUE_3DNOW_INLINE Vector MultiplyQuats(Vector a, Vector b) {
    const Pair bx = SplatLow(b.xy), by = SplatHigh(b.xy), bz = SplatLow(b.zw), bw = SplatHigh(b.zw);
    const Pair wNegZ = Xor(Swap(a.zw), SignHigh());  // (aw, -az)
    const Pair negYX = Xor(Swap(a.xy), SignLow());   // (-ay, ax)
    const Pair yNegX = Xor(Swap(a.xy), SignHigh());  // (ay, -ax)
    // x = bw ax + bx aw + by az - bz ay, y = bw ay - bx az + by aw + bz ax,
    // z = bw az + bx ay - by ax + bz aw, w = bw aw - bx ax - by ay - bz az.
    return {Add(Add(Add(Mul(bw, a.xy), Mul(bx, wNegZ)), Mul(by, a.zw)), Mul(bz, negYX)),
            Add(Add(Add(Mul(bw, a.zw), Mul(bx, yNegX)), Mul(by, Negate(a.xy))), Mul(bz, wNegZ))};
}

// The inverse: (0, 0, 0, 0) when the squared length n is not above 2^-63; else the
// conjugate, divided by n unless n is nearly 1.
ORBIQUE_3DNOW_INLINE Vector InvertQuats(Vector q) {
    const Pair n = Dot<4>(q, q);
    const Pair usable = Greater(n, Splat(1.0842022e-19f));
    const Pair factor = Select(NearlyEqualMask(n, Splat(1.0f)), Reciprocal(n), Splat(1.0f));
    const Vector conjugate{Negate(q.xy), Xor(q.zw, SignLow())};
    return And(usable, Scale(conjugate, factor));
}

// ln q = (x, y, z) theta / sin theta with theta = acos w, while w < 1 and sin theta is not
// nearly 0; otherwise (x, y, z); w is 0.
ORBIQUE_3DNOW_INLINE Vector LnQuats(Vector q) {
    const Pair one = Splat(1.0f);
    const Pair w = SplatHigh(q.zw);
    const Pair theta = ArcCos(w);
    // sin(acos w) = sqrt((1 - w)(1 + w)), without the cancellation of 1 - w^2.
    const Pair sine = Sqrts(Mul(Sub(one, w), Add(one, w)));
    const Pair useRatio = AndNot(NearlyEqualMask(sine, Zero()), Greater(one, w));
    const Pair factor = Select(useRatio, one, Mul(theta, Reciprocal(sine)));
    return {Mul(q.xy, factor), Lows(Mul(q.zw, factor), Zero())};
}

// exp q = ((x, y, z) sin theta / theta, cos theta) with theta = |(x, y, z)|; (x, y, z)
// unscaled when sin theta is nearly 0. The w of q is ignored.
ORBIQUE_3DNOW_INLINE Vector ExpQuats(Vector q) {
    const Vector v{q.xy, Lows(q.zw, Zero())};
    const Pair theta = Sqrts(Dot<3>(v, v));
    const SineCosine sc = SinCos(theta);
    const Pair useRatio = AndNot(NearlyEqualMask(sc.sine, Zero()), Bits(~0u, ~0u));
    const Pair factor = Select(useRatio, Splat(1.0f), Mul(sc.sine, Reciprocal(theta)));
    return {Mul(v.xy, factor), Lows(Mul(v.zw, factor), sc.cosine)};
}

// Spherical interpolation along the shorter arc; t in both halves.
ORBIQUE_3DNOW_INLINE Vector SlerpQuats(Vector a, Vector b, Pair t) {
    const Pair one = Splat(1.0f);
    const Pair c = Dot<4>(a, b);
    const Pair negative = Greater(Zero(), c);
    const Pair cosine = Select(negative, c, Negate(c));
    const Pair rest = Sub(one, cosine);
    const Pair linear = Lows(Sub(one, t), t);  // (1 - t, t)
    Pair k = linear;
    if (LowMaskSet(Greater(rest, Splat(1.1920929e-07f)))) {
        const Pair theta = ArcCos(cosine);
        const Pair sine = Sqrts(Mul(rest, Add(one, cosine)));
        k = Mul(SinCos(Mul(linear, theta)).sine, Reciprocal(sine));
    }
    k = Xor(k, And(negative, SignHigh()));
    return Add(Scale(a, SplatLow(k)), Scale(b, SplatHigh(k)));
}

// q0 or -q0, whichever is nearer to q1 (the squared four-component distance); a tie keeps q0.
ORBIQUE_3DNOW_INLINE Vector NearerSign(Vector q0, Vector q1) {
    const Vector difference = Sub(q0, q1);
    const Vector sum = Add(q0, q1);
    const Pair flip = Greater(Dot<4>(difference, difference), Dot<4>(sum, sum));
    const Pair sign = And(flip, Bits(0x80000000u, 0x80000000u));
    return {Xor(q0.xy, sign), Xor(q0.zw, sign)};
}

// q exp(-(ln(q^-1 p) + ln(q^-1 r)) / 4): the inner control point of squad at q.
ORBIQUE_3DNOW_INLINE Vector SquadControl(Vector q, Vector p, Vector r) {
    const Vector inverse = InvertQuats(q);
    const Vector sum = Add(LnQuats(MultiplyQuats(inverse, p)), LnQuats(MultiplyQuats(inverse, r)));
    return MultiplyQuats(q, ExpQuats(Scale(sum, Splat(-0.25f))));
}

}  // namespace

Quat* MultiplyQuatThreeDNow(Quat* out, const Quat* q1, const Quat* q2) {
    FemmsOnExit femms;
    StoreQuat(out, MultiplyQuats(LoadQuat(q1), LoadQuat(q2)));
    return out;
}

Quat* NormalizeQuatThreeDNow(Quat* out, const Quat* q) {
    FemmsOnExit femms;
    StoreQuat(out, Normalize<4>(LoadQuat(q)));
    return out;
}

Quat* InvertQuatThreeDNow(Quat* out, const Quat* q) {
    FemmsOnExit femms;
    StoreQuat(out, InvertQuats(LoadQuat(q)));
    return out;
}

Quat* LnQuatThreeDNow(Quat* out, const Quat* q) {
    FemmsOnExit femms;
    StoreQuat(out, LnQuats(LoadQuat(q)));
    return out;
}

Quat* ExpQuatThreeDNow(Quat* out, const Quat* q) {
    FemmsOnExit femms;
    StoreQuat(out, ExpQuats(LoadQuat(q)));
    return out;
}

void QuatToAxisAngleThreeDNow(const Quat* q, Vec3* axis, float* angle) {
    FemmsOnExit femms;
    const Vector v = LoadQuat(q);
    const Pair n = Dot<4>(v, v);
    Vector a{Const(1.0f, 0.0f), Zero()};
    Pair doubleAngle = Zero();
    if (LowMaskSet(ScalableLength(n))) {
        // The axis is scaled by the quaternion's length only.
        a = Scale(Vector{v.xy, Lows(v.zw, Zero())}, ReciprocalSqrt(n));
        const Pair half = ArcCos(SplatHigh(v.zw));
        doubleAngle = Add(half, half);
    }
    if (axis) StoreVector<3>(&axis->x, a);
    if (angle) Store1(angle, doubleAngle);
}

Quat* QuatFromMat4ThreeDNow(Quat* out, const Mat4* m) {
    FemmsOnExit femms;
    auto element = [m](int row, int column) { return SplatLow(Load1(&m->m[row][column])); };
    const Pair m11 = element(0, 0), m22 = element(1, 1), m33 = element(2, 2);
    const Pair trace = Add(Add(m11, m22), m33);
    const Pair one = Splat(1.0f);
    const Pair half = Splat(0.5f);
    float q[4];
    if (LowMaskSet(Greater(trace, Zero()))) {
        // w = sqrt(trace + 1) / 2, and 0.25 / w = 0.5 / sqrt(trace + 1).
        const Pair root = ReciprocalSqrt(Add(trace, one));
        const Pair k = Mul(root, half);
        Store1(&q[3], Mul(Mul(Add(trace, one), root), half));
        Store1(&q[0], Mul(Sub(element(1, 2), element(2, 1)), k));
        Store1(&q[1], Mul(Sub(element(2, 0), element(0, 2)), k));
        Store1(&q[2], Mul(Sub(element(0, 1), element(1, 0)), k));
    } else {
        // The axis with the largest d; ties go to the lower index.
        const Pair d[3] = {Sub(Sub(m11, m22), m33), Sub(Sub(m22, m11), m33), Sub(Sub(m33, m11), m22)};
        int i = LowMaskSet(Greater(d[1], d[0])) ? 1 : 0;
        if (LowMaskSet(Greater(d[2], d[i]))) i = 2;
        const int j = (i + 1) % 3, k = (j + 1) % 3;
        const Pair root = ReciprocalSqrt(Add(d[i], one));
        const Pair factor = Mul(root, half);
        Store1(&q[i], Mul(Mul(Add(d[i], one), root), half));
        Store1(&q[j], Mul(Add(element(i, j), element(j, i)), factor));
        Store1(&q[k], Mul(Add(element(k, i), element(i, k)), factor));
        Store1(&q[3], Mul(Sub(element(j, k), element(k, j)), factor));
    }
    std::memcpy(&out->x, q, sizeof(q));
    return out;
}

Quat* QuatFromAxisAngleThreeDNow(Quat* out, const Vec3* axis, float angle) {
    FemmsOnExit femms;
    const Vector n = Normalize<3>(LoadVector<3>(&axis->x));
    const SineCosine sc = SinCos(Mul(SplatLow(FromFloat(angle)), Splat(0.5f)));
    StoreQuat(out, {Mul(n.xy, sc.sine), Lows(Mul(n.zw, sc.sine), sc.cosine)});
    return out;
}

Quat* QuatFromYawPitchRollThreeDNow(Quat* out, float yaw, float pitch, float roll) {
    FemmsOnExit femms;
    StoreQuat(out, QuatFromYawPitchRollPairs(yaw, pitch, roll));
    return out;
}

Quat* SlerpQuatThreeDNow(Quat* out, const Quat* q1, const Quat* q2, float t) {
    FemmsOnExit femms;
    StoreQuat(out, SlerpQuats(LoadQuat(q1), LoadQuat(q2), SplatLow(FromFloat(t))));
    return out;
}

Quat* SquadQuatThreeDNow(Quat* out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c, float t) {
    FemmsOnExit femms;
    const Pair tt = SplatLow(FromFloat(t));
    const Vector outer = SlerpQuats(LoadQuat(q1), LoadQuat(c), tt);
    const Vector inner = SlerpQuats(LoadQuat(a), LoadQuat(b), tt);
    const Pair blend = Mul(Add(tt, tt), Sub(Splat(1.0f), tt));  // 2t(1 - t)
    StoreQuat(out, SlerpQuats(outer, inner, blend));
    return out;
}

Quat* BarycentricQuatThreeDNow(Quat* out, const Quat* q1, const Quat* q2, const Quat* q3, float f, float g) {
    FemmsOnExit femms;
    const Vector first = LoadQuat(q1);
    const Pair gg = SplatLow(FromFloat(g));
    const Pair s = Add(SplatLow(FromFloat(f)), gg);
    Vector result = first;
    if (!LowMaskSet(NearlyEqualMask(s, Zero()))) {
        result = SlerpQuats(SlerpQuats(first, LoadQuat(q2), s), SlerpQuats(first, LoadQuat(q3), s),
                            Mul(gg, Reciprocal(s)));
    }
    StoreQuat(out, result);
    return out;
}

void SquadSetupQuatThreeDNow(Quat* aOut, Quat* bOut, Quat* cOut, const Quat* q0, const Quat* q1, const Quat* q2,
                             const Quat* q3) {
    FemmsOnExit femms;
    const Vector p1 = LoadQuat(q1);
    const Vector p0 = NearerSign(LoadQuat(q0), p1);
    const Vector p2 = NearerSign(LoadQuat(q2), p1);
    const Vector p3 = NearerSign(LoadQuat(q3), p2);
    const Vector a = SquadControl(p1, p0, p2);
    const Vector b = SquadControl(p2, p1, p3);
    StoreQuat(aOut, a);
    StoreQuat(bOut, b);
    StoreQuat(cOut, p2);
}

Plane* NormalizePlaneThreeDNow(Plane* out, const Plane* p) {
    FemmsOnExit femms;
    const Vector plane = LoadVector<4>(&p->a);
    const Vector normal{plane.xy, Lows(plane.zw, Zero())};
    const Pair squared = Dot<3>(normal, normal);
    StoreVector<4>(&out->a, And(ScalableLength(squared), Scale(plane, ReciprocalSqrt(squared))));
    return out;
}

Vec3* IntersectPlaneLineThreeDNow(Vec3* out, const Plane* plane, const Vec3* p1, const Vec3* p2) {
    FemmsOnExit femms;
    const Vector p = LoadVector<4>(&plane->a);
    const Vector normal{p.xy, Lows(p.zw, Zero())};
    const Vector start = LoadVector<3>(&p1->x);
    const Vector end = LoadVector<3>(&p2->x);
    const Pair d1 = Dot<3>(normal, start);
    const Pair difference = Sub(d1, Dot<3>(normal, end));
    // No intersection when the line is parallel to the plane: a difference of 0 (or a
    // denormal, which 3DNow! hardware takes for 0), or a parameter beyond the floats.
    if (!LowMaskSet(MagnitudeAtLeast(difference, SMALLEST_NORMAL_BITS))) return nullptr;
    const Pair t = Mul(Add(d1, SplatHigh(p.zw)), Reciprocal(difference));
    if (LowMaskSet(MagnitudeAtLeast(t, LARGEST_FLOAT_BITS))) return nullptr;
    StoreVector<3>(&out->x, Add(start, Scale(Sub(end, start), t)));
    return out;
}

Plane* PlaneFromPointNormalThreeDNow(Plane* out, const Vec3* point, const Vec3* normal) {
    FemmsOnExit femms;
    const Vector n = LoadVector<3>(&normal->x);
    const Pair d = Negate(Dot<3>(LoadVector<3>(&point->x), n));
    StoreVector<4>(&out->a, {n.xy, Lows(n.zw, d)});
    return out;
}

Plane* PlaneFromPointsThreeDNow(Plane* out, const Vec3* p1, const Vec3* p2, const Vec3* p3) {
    FemmsOnExit femms;
    const Vector a = LoadVector<3>(&p1->x);
    const Vector n = Normalize<3>(Cross(Sub(a, LoadVector<3>(&p2->x)), Sub(a, LoadVector<3>(&p3->x))));
    StoreVector<4>(&out->a, {n.xy, Lows(n.zw, Negate(Dot<3>(n, a)))});
    return out;
}

Plane* TransformPlaneThreeDNow(Plane* out, const Plane* p, const Mat4* m) {
    FemmsOnExit femms;
    const Vector v = LoadVector<4>(&p->a);
    StoreVector<4>(&out->a,
                   TransformRow(SplatLow(v.xy), SplatHigh(v.xy), SplatLow(v.zw), SplatHigh(v.zw), LoadRows(m)));
    return out;
}
