// The 3DNow! forms of the vector operations. Each reads all of its inputs before it writes,
// so an output may be one of the inputs, and ends with FEMMS.
#include "math/math_forms.h"
#include "math/three_dnow_kernels.h"

using namespace three_dnow;

namespace {

// Coordinates of a vector splatted to both halves of their pairs.
ORBIQUE_3DNOW_INLINE Pair X(Vector v) { return SplatLow(v.xy); }
ORBIQUE_3DNOW_INLINE Pair Y(Vector v) { return SplatHigh(v.xy); }
ORBIQUE_3DNOW_INLINE Pair Z(Vector v) { return SplatLow(v.zw); }
ORBIQUE_3DNOW_INLINE Pair W(Vector v) { return SplatHigh(v.zw); }

// w.low a + w.high b + v.low c + v.high d.
template <int N, typename V>
ORBIQUE_3DNOW_INLINE V* StoreWeightedSum(V* out, const V* a, const V* b, Pair w, const V* c, const V* d, Pair v) {
    const Vector sum = Add(Add(Scale(LoadVector<N>(&a->x), SplatLow(w)), Scale(LoadVector<N>(&b->x), SplatHigh(w))),
                           Add(Scale(LoadVector<N>(&c->x), SplatLow(v)), Scale(LoadVector<N>(&d->x), SplatHigh(v))));
    StoreVector<N>(&out->x, sum);
    return out;
}

template <int N, typename Out, typename In>
ORBIQUE_3DNOW_INLINE Out* NormalizeForm(Out* out, const In* v) {
    FemmsOnExit femms;
    StoreVector<N>(&out->x, Normalize<N>(LoadVector<N>(&v->x)));
    return out;
}

// Hermite weights of p1, t1, p2, t2 in factored form, which keeps their accuracy where the
// expanded cubics cancel: with t = s - 1, (t^2 (2s + 1), s t^2, s^2 (3 - 2s), s^2 t).
template <int N, typename V>
ORBIQUE_3DNOW_INLINE V* HermiteForm(V* out, const V* p1, const V* t1, const V* p2, const V* t2, float s) {
    FemmsOnExit femms;
    const Pair ss = SplatLow(FromFloat(s));
    const Pair t = Sub(ss, Splat(1.0f));
    const Pair w12 = Mul(Mul(t, t), Lows(Add(Add(ss, ss), Splat(1.0f)), ss));
    const Pair w34 = Mul(Mul(ss, ss), Lows(Sub(Splat(3.0f), Add(ss, ss)), t));
    return StoreWeightedSum<N>(out, p1, t1, w12, p2, t2, w34);
}

// Catmull-Rom weights of p0..p3, halved and factored as the Hermite weights are: with
// t = s - 1, (-s t^2, t (s (3s - 2) - 2), s (s (4 - 3s) + 1), s^2 t) / 2.
template <int N, typename V>
ORBIQUE_3DNOW_INLINE V* CatmullRomForm(V* out, const V* p0, const V* p1, const V* p2, const V* p3, float s) {
    FemmsOnExit femms;
    const Pair ss = SplatLow(FromFloat(s));
    const Pair t = Sub(ss, Splat(1.0f));
    const Pair st = Mul(ss, t);
    // (s (3s - 2) - 2, s (4 - 3s) + 1)
    const Pair quadratics = MulAdd(Const(-2.0f, 1.0f), ss, MulAdd(Const(-2.0f, 4.0f), ss, Const(3.0f, -3.0f)));
    const Pair half = Splat(0.5f);
    const Pair w01 = Mul(Mul(t, half), Lows(Negate(st), quadratics));
    const Pair w23 = Mul(Mul(ss, half), Highs(quadratics, st));
    return StoreWeightedSum<N>(out, p0, p1, w01, p2, p3, w23);
}

// a + f (b - a) + g (c - a).
template <int N, typename V>
ORBIQUE_3DNOW_INLINE V* BarycentricForm(V* out, const V* a, const V* b, const V* c, float f, float g) {
    FemmsOnExit femms;
    const Vector va = LoadVector<N>(&a->x);
    const Vector result = Add(Add(va, Scale(Sub(LoadVector<N>(&b->x), va), SplatLow(FromFloat(f)))),
                              Scale(Sub(LoadVector<N>(&c->x), va), SplatLow(FromFloat(g))));
    StoreVector<N>(&out->x, result);
    return out;
}

}  // namespace

Vec4* TransformVec2ThreeDNow(Vec4* out, const Vec2* v, const Mat4* m) {
    FemmsOnExit femms;
    const Vector p = LoadVector<2>(&v->x);
    const Rows r = LoadRows(m);
    StoreVector<4>(&out->x, {Add(Add(Mul(X(p), r.pair[0]), Mul(Y(p), r.pair[2])), r.pair[6]),
                             Add(Add(Mul(X(p), r.pair[1]), Mul(Y(p), r.pair[3])), r.pair[7])});
    return out;
}

Vec4* TransformVec3ThreeDNow(Vec4* out, const Vec3* v, const Mat4* m) {
    FemmsOnExit femms;
    StoreVector<4>(&out->x, TransformPoint(LoadVector<3>(&v->x), LoadRows(m)));
    return out;
}

Vec4* TransformVec4ThreeDNow(Vec4* out, const Vec4* v, const Mat4* m) {
    FemmsOnExit femms;
    const Vector p = LoadVector<4>(&v->x);
    StoreVector<4>(&out->x, TransformRow(X(p), Y(p), Z(p), W(p), LoadRows(m)));
    return out;
}

Vec2* TransformNormalVec2ThreeDNow(Vec2* out, const Vec2* v, const Mat4* m) {
    FemmsOnExit femms;
    const Vector p = LoadVector<2>(&v->x);
    const Rows r = LoadRows(m);
    Store2(&out->x, Add(Mul(X(p), r.pair[0]), Mul(Y(p), r.pair[2])));
    return out;
}

Vec3* TransformNormalVec3ThreeDNow(Vec3* out, const Vec3* v, const Mat4* m) {
    FemmsOnExit femms;
    const Vector p = LoadVector<3>(&v->x);
    const Rows r = LoadRows(m);
    StoreVector<3>(&out->x, {Add(Add(Mul(X(p), r.pair[0]), Mul(Y(p), r.pair[2])), Mul(Z(p), r.pair[4])),
                             Add(Add(Mul(X(p), r.pair[1]), Mul(Y(p), r.pair[3])), Mul(Z(p), r.pair[5]))});
    return out;
}

Vec3* NormalizeVec3ThreeDNow(Vec3* out, const Vec3* v) { return NormalizeForm<3>(out, v); }
Vec4* NormalizeVec4ThreeDNow(Vec4* out, const Vec4* v) { return NormalizeForm<4>(out, v); }
Vec2* NormalizeVec2ThreeDNow(Vec2* out, const Vec2* v) { return NormalizeForm<2>(out, v); }

Vec2* TransformCoordVec2ThreeDNow(Vec2* out, const Vec2* v, const Mat4* m) {
    FemmsOnExit femms;
    const Vector p = LoadVector<2>(&v->x);
    const Rows r = LoadRows(m);
    const Pair xy = Add(Add(Mul(X(p), r.pair[0]), Mul(Y(p), r.pair[2])), r.pair[6]);
    const Pair w = SplatHigh(Add(Add(Mul(X(p), r.pair[1]), Mul(Y(p), r.pair[3])), r.pair[7]));
    Store2(&out->x, Mul(xy, Select(NearlyEqualMask(w, Splat(1.0f)), Reciprocal(w), Splat(1.0f))));
    return out;
}

Vec3* TransformCoordVec3ThreeDNow(Vec3* out, const Vec3* v, const Mat4* m) {
    FemmsOnExit femms;
    StoreVector<3>(&out->x, TransformCoordinate(LoadVector<3>(&v->x), LoadRows(m)));
    return out;
}

Vec4* CrossVec4ThreeDNow(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) {
    FemmsOnExit femms;
    const Vector a = LoadVector<4>(&u->x);
    const Vector b = LoadVector<4>(&v->x);
    const Vector c = LoadVector<4>(&w->x);
    // The six 2 x 2 minors of v and w, in pairs:
    // (vx wy - vy wx, vz ww - vw wz), (vx wz - vz wx, vy ww - vw wy), (vx ww - vw wx, vy wz - vz wy).
    const Pair minorsAF = Sub(Mul(Lows(b.xy, b.zw), Highs(c.xy, c.zw)), Mul(Highs(b.xy, b.zw), Lows(c.xy, c.zw)));
    const Pair minorsBE = Sub(Mul(b.xy, c.zw), Mul(b.zw, c.xy));
    const Pair minorsCD = Sub(Mul(b.xy, Swap(c.zw)), Mul(Swap(b.zw), c.xy));
    const Pair ma = SplatLow(minorsAF), mf = SplatHigh(minorsAF);
    const Pair mb = SplatLow(minorsBE), me = SplatHigh(minorsBE);
    const Pair mc = SplatLow(minorsCD), md = SplatHigh(minorsCD);
    // x = uy f - uz e + uw d, y = -ux f + uz c - uw b, z = ux e - uy c + uw a,
    // w = -ux d + uy b - uz a.
    const Pair uyNegUx = Xor(Swap(a.xy), SignHigh());  // (uy, -ux)
    const Pair ux = X(a), uy = Y(a), uz = Z(a), uw = W(a);
    const Pair xy = Add(Add(Mul(uyNegUx, mf), Mul(Xor(uz, SignLow()), Lows(me, mc))),
                        Mul(Xor(uw, SignHigh()), Lows(md, mb)));
    const Pair zw = Add(Add(Mul(Xor(ux, SignHigh()), Lows(me, md)), Mul(Xor(uy, SignLow()), Lows(mc, mb))),
                        Mul(Lows(uw, Negate(uz)), ma));
    StoreVector<4>(&out->x, {xy, zw});
    return out;
}

Vec2* HermiteVec2ThreeDNow(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2, float s) {
    return HermiteForm<2>(out, p1, t1, p2, t2, s);
}
Vec3* HermiteVec3ThreeDNow(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2, float s) {
    return HermiteForm<3>(out, p1, t1, p2, t2, s);
}
Vec4* HermiteVec4ThreeDNow(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2, float s) {
    return HermiteForm<4>(out, p1, t1, p2, t2, s);
}

Vec2* CatmullRomVec2ThreeDNow(Vec2* out, const Vec2* p0, const Vec2* p1, const Vec2* p2, const Vec2* p3, float s) {
    return CatmullRomForm<2>(out, p0, p1, p2, p3, s);
}
Vec3* CatmullRomVec3ThreeDNow(Vec3* out, const Vec3* p0, const Vec3* p1, const Vec3* p2, const Vec3* p3, float s) {
    return CatmullRomForm<3>(out, p0, p1, p2, p3, s);
}
Vec4* CatmullRomVec4ThreeDNow(Vec4* out, const Vec4* p0, const Vec4* p1, const Vec4* p2, const Vec4* p3, float s) {
    return CatmullRomForm<4>(out, p0, p1, p2, p3, s);
}

Vec2* BarycentricVec2ThreeDNow(Vec2* out, const Vec2* a, const Vec2* b, const Vec2* c, float f, float g) {
    return BarycentricForm<2>(out, a, b, c, f, g);
}
Vec3* BarycentricVec3ThreeDNow(Vec3* out, const Vec3* a, const Vec3* b, const Vec3* c, float f, float g) {
    return BarycentricForm<3>(out, a, b, c, f, g);
}
Vec4* BarycentricVec4ThreeDNow(Vec4* out, const Vec4* a, const Vec4* b, const Vec4* c, float f, float g) {
    return BarycentricForm<4>(out, a, b, c, f, g);
}

Vec3* ProjectVec3ThreeDNow(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                           const Mat4* view, const Mat4* world) {
    FemmsOnExit femms;
    int count;
    Vector p = TransformCoordinate(LoadVector<3>(&v->x), CombinedRows(projection, view, world, &count));
    if (viewport) {
        // x = X + Width (x + 1) / 2, y = Y + Height (1 - y) / 2, z = MinZ + z (MaxZ - MinZ).
        const Pair half = Mul(Add(Xor(p.xy, SignHigh()), Splat(1.0f)), Splat(0.5f));
        const Pair depth = Load2(&viewport->MinZ);
        p.xy = Add(UnsignedPair(&viewport->X), Mul(UnsignedPair(&viewport->Width), half));
        p.zw = Add(depth, Mul(p.zw, Sub(SplatHigh(depth), depth)));
    }
    StoreVector<3>(&out->x, p);
    return out;
}

Vec3* UnprojectVec3ThreeDNow(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                             const Mat4* view, const Mat4* world) {
    FemmsOnExit femms;
    StoreVector<3>(&out->x, Unproject(v, viewport, projection, view, world, [](const Rows& m) { return InvertRows(m); }));
    return out;
}
