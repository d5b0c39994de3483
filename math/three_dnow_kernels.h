// Building blocks of the 3DNow! forms: pairs of floats in MMX registers and the 3DNow!
// arithmetic on them.
//
// Only files compiled for 3DNow! include this header (`*_3dnow.cpp` with -m3dnow and the
// extension forms with -m3dnowa). Both are compiled with -mno-sse2 as well: on x86-64 the
// compiler otherwise carries the pair arithmetic out with SSE instructions in XMM
// registers, and the forms would no longer be 3DNow! code. The same flag turns double
// arithmetic into x87 code, which shares its registers with MMX: the forms therefore use
// no double at all, and every form ends with FEMMS (`FemmsOnExit`).
//
// Everything here has internal linkage and is always inlined, so that the plain and the
// extension files each get their own copy built for their own instruction set.
#pragma once

#if !defined(__3dNOW__)
#error "math/three_dnow_kernels.h belongs to the files compiled with -m3dnow"
#endif

#include <mm3dnow.h>

#include <cstdint>
#include <cstring>

#include "math/math_types.h"
#include "platform/d3d8.h"

#define ORBIQUE_3DNOW_INLINE static inline __attribute__((always_inline))

// GCC and clang name this intrinsic differently; both compilers share the builtin
// underneath, which this calls.
#define ORBIQUE_PFRSQIT1(a, b) ((__m64)__builtin_ia32_pfrsqit1((__v2sf)(a), (__v2sf)(b)))

namespace three_dnow {

// Two floats in one MMX register: the low half is the first float in memory.
using Pair = __m64;

// Clears the MMX state (FEMMS) when the form returns, on every path, after the results
// have left the MMX registers: FEMMS clobbers them all, so the compiler keeps no pair
// alive across it.
struct FemmsOnExit {
    FemmsOnExit() = default;
    FemmsOnExit(const FemmsOnExit&) = delete;
    FemmsOnExit& operator=(const FemmsOnExit&) = delete;
    ~FemmsOnExit() { _m_femms(); }
};

// --- Moving data. Nothing is assumed about alignment beyond that of float. ---

ORBIQUE_3DNOW_INLINE Pair Load2(const float* p) {
    Pair v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// One float into the low half; the high half is 0.
ORBIQUE_3DNOW_INLINE Pair Load1(const float* p) {
    std::int32_t bits;
    std::memcpy(&bits, p, sizeof(bits));
    return _mm_cvtsi32_si64(bits);
}

ORBIQUE_3DNOW_INLINE Pair FromFloat(float f) { return Load1(&f); }

ORBIQUE_3DNOW_INLINE void Store2(float* p, Pair v) { std::memcpy(p, &v, sizeof(v)); }

ORBIQUE_3DNOW_INLINE void Store1(float* p, Pair v) {
    const std::int32_t bits = _mm_cvtsi64_si32(v);
    std::memcpy(p, &bits, sizeof(bits));
}

ORBIQUE_3DNOW_INLINE float ToFloat(Pair v) {
    float f;
    Store1(&f, v);
    return f;
}

ORBIQUE_3DNOW_INLINE Pair Const(float low, float high) {
    const float values[2] = {low, high};
    return Load2(values);
}

ORBIQUE_3DNOW_INLINE Pair Bits(std::uint32_t low, std::uint32_t high) {
    return _mm_set_pi32(static_cast<int>(high), static_cast<int>(low));
}

ORBIQUE_3DNOW_INLINE Pair Zero() { return _mm_setzero_si64(); }

// --- Arranging halves. ---

ORBIQUE_3DNOW_INLINE Pair SplatLow(Pair v) { return _mm_unpacklo_pi32(v, v); }
ORBIQUE_3DNOW_INLINE Pair SplatHigh(Pair v) { return _mm_unpackhi_pi32(v, v); }
// (low of a, low of b)
ORBIQUE_3DNOW_INLINE Pair Lows(Pair a, Pair b) { return _mm_unpacklo_pi32(a, b); }
// (high of a, high of b)
ORBIQUE_3DNOW_INLINE Pair Highs(Pair a, Pair b) { return _mm_unpackhi_pi32(a, b); }
// (high, low): the plain form of the extension's PSWAPD.
ORBIQUE_3DNOW_INLINE Pair Swap(Pair v) { return _mm_unpacklo_pi32(_mm_unpackhi_pi32(v, v), v); }

// Where mask is all ones, b; elsewhere a.
ORBIQUE_3DNOW_INLINE Pair Select(Pair mask, Pair a, Pair b) {
    return _mm_or_si64(_mm_andnot_si64(mask, a), _mm_and_si64(mask, b));
}

ORBIQUE_3DNOW_INLINE Pair And(Pair a, Pair b) { return _mm_and_si64(a, b); }
ORBIQUE_3DNOW_INLINE Pair AndNot(Pair mask, Pair v) { return _mm_andnot_si64(mask, v); }
ORBIQUE_3DNOW_INLINE Pair Xor(Pair a, Pair b) { return _mm_xor_si64(a, b); }

ORBIQUE_3DNOW_INLINE bool LowMaskSet(Pair mask) { return _mm_cvtsi64_si32(mask) != 0; }

// Sign bits to flip a half with Xor.
ORBIQUE_3DNOW_INLINE Pair SignLow() { return Bits(0x80000000u, 0); }
ORBIQUE_3DNOW_INLINE Pair SignHigh() { return Bits(0, 0x80000000u); }

// --- Arithmetic on both halves. ---

ORBIQUE_3DNOW_INLINE Pair Add(Pair a, Pair b) { return _m_pfadd(a, b); }
ORBIQUE_3DNOW_INLINE Pair Sub(Pair a, Pair b) { return _m_pfsub(a, b); }
ORBIQUE_3DNOW_INLINE Pair Mul(Pair a, Pair b) { return _m_pfmul(a, b); }
// a + b * c, rounded twice (no fused operation in 3DNow!).
ORBIQUE_3DNOW_INLINE Pair MulAdd(Pair a, Pair b, Pair c) { return _m_pfadd(a, _m_pfmul(b, c)); }
ORBIQUE_3DNOW_INLINE Pair Negate(Pair v) { return _mm_xor_si64(v, Bits(0x80000000u, 0x80000000u)); }
ORBIQUE_3DNOW_INLINE Pair Splat(float f) { return Const(f, f); }
ORBIQUE_3DNOW_INLINE Pair Abs(Pair v) { return _mm_and_si64(v, Bits(0x7FFFFFFFu, 0x7FFFFFFFu)); }
// low + high, in both halves.
ORBIQUE_3DNOW_INLINE Pair Sum(Pair v) { return _m_pfacc(v, v); }
// (a.low + a.high, b.low + b.high)
ORBIQUE_3DNOW_INLINE Pair Sums(Pair a, Pair b) { return _m_pfacc(a, b); }

// All ones in a half where a >= b. A half that is not a number compares false.
ORBIQUE_3DNOW_INLINE Pair GreaterEqual(Pair a, Pair b) { return _m_pfcmpge(a, b); }
ORBIQUE_3DNOW_INLINE Pair Greater(Pair a, Pair b) { return _m_pfcmpgt(a, b); }

// --- Reciprocal and reciprocal square root: the processor's approximation refined by one
// Newton-Raphson step (PFRCPIT1 / PFRCPIT2, PFRSQIT1 / PFRCPIT2), about 2^-22 relative. ---

// 1/b for the low half of b, in both halves.
ORBIQUE_3DNOW_INLINE Pair Reciprocal(Pair b) {
    const Pair both = SplatLow(b);
    const Pair estimate = _m_pfrcp(both);
    return _m_pfrcpit2(_m_pfrcpit1(both, estimate), estimate);
}

// 1/b for each half.
ORBIQUE_3DNOW_INLINE Pair Reciprocals(Pair b) {
    const Pair estimate = Lows(_m_pfrcp(b), _m_pfrcp(SplatHigh(b)));
    return _m_pfrcpit2(_m_pfrcpit1(b, estimate), estimate);
}

// 1/sqrt(a) for the low half of a, in both halves.
ORBIQUE_3DNOW_INLINE Pair ReciprocalSqrt(Pair a) {
    const Pair both = SplatLow(a);
    const Pair estimate = _m_pfrsqrt(both);
    return _m_pfrcpit2(ORBIQUE_PFRSQIT1(_m_pfmul(estimate, estimate), both), estimate);
}

// 1/sqrt(a) for each half.
ORBIQUE_3DNOW_INLINE Pair ReciprocalSqrts(Pair a) {
    const Pair estimate = Lows(_m_pfrsqrt(a), _m_pfrsqrt(SplatHigh(a)));
    return _m_pfrcpit2(ORBIQUE_PFRSQIT1(_m_pfmul(estimate, estimate), a), estimate);
}

// sqrt(a) for each half, as a * (1/sqrt(a)); 0 where a is 0 or less (or not a number),
// whose reciprocal square root would be of no use.
ORBIQUE_3DNOW_INLINE Pair Sqrts(Pair a) {
    return _mm_and_si64(Greater(a, Zero()), Mul(a, ReciprocalSqrts(a)));
}

// --- Tests on the bit patterns, which 3DNow! hardware and an IEEE emulation agree on (the
// hardware has no infinities, no numbers that are not numbers and no denormals: it
// saturates at the largest float and takes denormals for zero). ---

constexpr std::uint32_t SMALLEST_NORMAL_BITS = 0x00800000u;  // 2^-126
constexpr std::uint32_t LARGEST_FLOAT_BITS = 0x7F7FFFFFu;

// All ones in a half whose magnitude is at least the float with the given bits (any
// infinity and any not-a-number are above every finite float).
ORBIQUE_3DNOW_INLINE Pair MagnitudeAtLeast(Pair v, std::uint32_t bits) {
    const std::int32_t limit = static_cast<std::int32_t>(bits) - 1;
    return _mm_cmpgt_pi32(Abs(v), _mm_set_pi32(limit, limit));
}

// All ones in a half that is above 2^-126 and below the largest float: a squared length
// that can be scaled to unit length. Zero, denormal, negative, infinite and not-a-number
// halves (and the hardware's saturated overflow) give 0.
ORBIQUE_3DNOW_INLINE Pair ScalableLength(Pair squared) {
    const Pair above = _mm_cmpgt_pi32(squared, Bits(SMALLEST_NORMAL_BITS, SMALLEST_NORMAL_BITS));
    const Pair finite = _mm_cmpgt_pi32(Bits(LARGEST_FLOAT_BITS, LARGEST_FLOAT_BITS), squared);
    return _mm_and_si64(above, finite);
}

// NearlyEqual(a, b) of the reference: |a - b| <= 2^-23, in each half.
ORBIQUE_3DNOW_INLINE Pair NearlyEqualMask(Pair a, Pair b) {
    constexpr float EPSILON = 1.1920929e-07f;
    return GreaterEqual(Const(EPSILON, EPSILON), Abs(Sub(a, b)));
}

// --- Sine and cosine by eighth turns: the angle times 4/pi gives the octant, rounded up to
// an even count j, and the angle less j times pi/4 (in two parts, the first exact in
// single precision for any j below 2^15) lies in [-pi/4, pi/4], where short polynomials
// give its sine and cosine; j/2 mod 4 picks which polynomial serves and the signs. ---

// Angles of this magnitude or more (8192 pi, 25735.928, and infinities or not-a-number)
// are not reduced: their sine is 0 and their cosine 1, as for the angle 0.
constexpr std::uint32_t UNREDUCED_ANGLE_BITS = 0x46C90FDBu;  // 8192 pi rounded up to float
constexpr float UNREDUCED_SINE = 0.0f;
constexpr float UNREDUCED_COSINE = 1.0f;

struct SineCosine {
    Pair sine;
    Pair cosine;
};

// Sine and cosine of each half of angles.
ORBIQUE_3DNOW_INLINE SineCosine SinCos(Pair angles) {
    constexpr float FOUR_OVER_PI = 1.27323954f;
    constexpr float QUARTER_PI_HIGH = 0.78515625f;          // 201/256
    constexpr float QUARTER_PI_LOW = 2.41913396e-4f;        // pi/4 - QUARTER_PI_HIGH
    const Pair magnitude = Abs(angles);

    // j: eighth turns, rounded up to even; y = j as a float.
    Pair j = _m_pf2id(Mul(magnitude, Const(FOUR_OVER_PI, FOUR_OVER_PI)));
    j = _mm_and_si64(_mm_add_pi32(j, Bits(1, 1)), Bits(~1u, ~1u));
    const Pair y = _m_pi2fd(j);
    const Pair z = Sub(Sub(magnitude, Mul(y, Const(QUARTER_PI_HIGH, QUARTER_PI_HIGH))),
                       Mul(y, Const(QUARTER_PI_LOW, QUARTER_PI_LOW)));
    const Pair zz = Mul(z, z);

    // sin z = z + z^3 (s1 + z^2 (s2 + z^2 s3)); cos z = 1 - z^2/2 + z^4 (c1 + z^2 (c2 + z^2 c3)).
    Pair s = MulAdd(Const(8.3321608736e-3f, 8.3321608736e-3f), zz, Const(-1.9515295891e-4f, -1.9515295891e-4f));
    s = MulAdd(Const(-1.6666654611e-1f, -1.6666654611e-1f), zz, s);
    s = Add(Mul(Mul(s, zz), z), z);
    Pair c = MulAdd(Const(-1.388731625493765e-3f, -1.388731625493765e-3f), zz,
                    Const(2.443315711809948e-5f, 2.443315711809948e-5f));
    c = MulAdd(Const(4.166664568298827e-2f, 4.166664568298827e-2f), zz, c);
    c = Add(Sub(Mul(Mul(c, zz), zz), Mul(zz, Const(0.5f, 0.5f))), Const(1.0f, 1.0f));

    // q = j/2 mod 4 quarter turns: odd q exchanges the polynomials; the sine is negative
    // for q = 2, 3 (and for negative angles), the cosine for q = 1, 2.
    const Pair q = _mm_srli_pi32(j, 1);
    const Pair exchange = _mm_cmpeq_pi32(_mm_and_si64(q, Bits(1, 1)), Bits(1, 1));
    const Pair sineSign = _mm_xor_si64(_mm_slli_pi32(_mm_and_si64(q, Bits(2, 2)), 30),
                                       _mm_and_si64(angles, Bits(0x80000000u, 0x80000000u)));
    const Pair cosineSign = _mm_slli_pi32(_mm_and_si64(_mm_add_pi32(q, Bits(1, 1)), Bits(2, 2)), 30);
    Pair sine = _mm_xor_si64(Select(exchange, s, c), sineSign);
    Pair cosine = _mm_xor_si64(Select(exchange, c, s), cosineSign);

    const Pair unreduced = MagnitudeAtLeast(angles, UNREDUCED_ANGLE_BITS);
    sine = Select(unreduced, sine, Const(UNREDUCED_SINE, UNREDUCED_SINE));
    cosine = Select(unreduced, cosine, Const(UNREDUCED_COSINE, UNREDUCED_COSINE));
    return {sine, cosine};
}

// (sin angle, cos angle) of one angle, in one pair.
ORBIQUE_3DNOW_INLINE Pair SinCosOf(float angle) {
    const SineCosine sc = SinCos(FromFloat(angle));
    return Lows(sc.sine, sc.cosine);
}

// --- Arc cosine of each half, from the arc sine's polynomial: for |x| above 1/2,
// acos|x| = 2 asin(sqrt((1 - |x|)/2)), else pi/2 - asin|x|; a negative x gives pi less
// that. x is clamped to [-1, 1] first, so any number gives an angle in [0, pi]. ---

ORBIQUE_3DNOW_INLINE Pair ArcCos(Pair x) {
    constexpr float PI = 3.14159265f;
    constexpr float HALF_PI = 1.57079633f;
    const Pair one = Const(1.0f, 1.0f);
    const Pair half = Const(0.5f, 0.5f);
    const Pair magnitude = _m_pfmin(Abs(x), one);

    const Pair wide = Greater(magnitude, half);
    const Pair halfRest = Mul(Sub(one, magnitude), half);
    const Pair u = Select(wide, magnitude, Sqrts(halfRest));
    const Pair uu = Select(wide, Mul(magnitude, magnitude), halfRest);

    Pair p = MulAdd(Const(2.4181311049e-2f, 2.4181311049e-2f), uu, Const(4.2163199048e-2f, 4.2163199048e-2f));
    p = MulAdd(Const(4.5470025998e-2f, 4.5470025998e-2f), uu, p);
    p = MulAdd(Const(7.4953002686e-2f, 7.4953002686e-2f), uu, p);
    p = MulAdd(Const(1.6666752422e-1f, 1.6666752422e-1f), uu, p);
    const Pair arcSine = Add(Mul(Mul(p, uu), u), u);  // asin u

    const Pair positive = Select(wide, Sub(Const(HALF_PI, HALF_PI), arcSine), Add(arcSine, arcSine));
    const Pair negative = _mm_cmpgt_pi32(Zero(), x);  // sign bit set, -0 included
    return Select(negative, positive, Sub(Const(PI, PI), positive));
}

// --- Vectors of two to four floats. ---

// A vector as its (x, y) pair and its (z, w) pair: z alone with a high half of 0 for
// three floats, unused for two. Quaternions and planes are held the same way.
struct Vector {
    Pair xy;
    Pair zw;
};

template <int N>
ORBIQUE_3DNOW_INLINE Vector LoadVector(const float* p) {
    static_assert(N >= 2 && N <= 4);
    Vector v{Load2(p), Zero()};
    if constexpr (N == 3) v.zw = Load1(p + 2);
    if constexpr (N == 4) v.zw = Load2(p + 2);
    return v;
}

template <int N>
ORBIQUE_3DNOW_INLINE void StoreVector(float* p, Vector v) {
    Store2(p, v.xy);
    if constexpr (N == 3) Store1(p + 2, v.zw);
    if constexpr (N == 4) Store2(p + 2, v.zw);
}

ORBIQUE_3DNOW_INLINE Vector Scale(Vector v, Pair k) { return {Mul(v.xy, k), Mul(v.zw, k)}; }
ORBIQUE_3DNOW_INLINE Vector Add(Vector a, Vector b) { return {Add(a.xy, b.xy), Add(a.zw, b.zw)}; }
ORBIQUE_3DNOW_INLINE Vector Sub(Vector a, Vector b) { return {Sub(a.xy, b.xy), Sub(a.zw, b.zw)}; }
ORBIQUE_3DNOW_INLINE Vector And(Pair mask, Vector v) { return {And(mask, v.xy), And(mask, v.zw)}; }

// The sum of the products of the components, in both halves (three-float vectors carry a
// zero high half in zw, which adds nothing).
template <int N>
ORBIQUE_3DNOW_INLINE Pair Dot(Vector a, Vector b) {
    Pair products = Mul(a.xy, b.xy);
    if constexpr (N > 2) products = Add(products, Mul(a.zw, b.zw));
    return Sum(products);
}

// The family's normalisation: v / |v| by the refined reciprocal square root, never copied
// unchanged; the zero vector when the squared length is at most 2^-126 or not finite.
template <int N>
ORBIQUE_3DNOW_INLINE Vector Normalize(Vector v) {
    const Pair squared = Dot<N>(v, v);
    return And(ScalableLength(squared), Scale(v, ReciprocalSqrt(squared)));
}

// (u x v) of three-float vectors.
ORBIQUE_3DNOW_INLINE Vector Cross(Vector u, Vector v) {
    // (uy vz - uz vy, uz vx - ux vz), then ux vy - uy vx.
    const Pair uyz = Lows(SplatHigh(u.xy), u.zw);
    const Pair vyz = Lows(SplatHigh(v.xy), v.zw);
    const Pair uzx = Lows(u.zw, u.xy);
    const Pair vzx = Lows(v.zw, v.xy);
    const Pair xy = Sub(Mul(uyz, vzx), Mul(uzx, vyz));
    const Pair products = Mul(u.xy, Swap(v.xy));  // (ux vy, uy vx)
    const Pair z = Sub(products, SplatHigh(products));
    return {xy, Lows(z, Zero())};
}

// --- Matrices. ---

// A 4 x 4 matrix as eight pairs: row r is (pair[2r], pair[2r + 1]).
struct Rows {
    Pair pair[8];
};

ORBIQUE_3DNOW_INLINE Rows LoadRows(const Mat4* m) {
    Rows rows;
    for (int i = 0; i < 8; ++i) rows.pair[i] = Load2(&m->m[0][0] + 2 * i);
    return rows;
}

ORBIQUE_3DNOW_INLINE void StoreRows(Mat4* out, const Rows& rows) {
    for (int i = 0; i < 8; ++i) Store2(&out->m[0][0] + 2 * i, rows.pair[i]);
}

ORBIQUE_3DNOW_INLINE Rows IdentityRows() {
    const Pair one = Const(1.0f, 0.0f);
    const Pair zero = Zero();
    return {{one, zero, Swap(one), zero, zero, one, zero, Swap(one)}};
}

// Adds the vector (x, y, z) to the fourth row.
ORBIQUE_3DNOW_INLINE void AddToFourthRow(Rows& m, Vector v) {
    m.pair[6] = Add(m.pair[6], v.xy);
    m.pair[7] = Add(m.pair[7], v.zw);
}

// The row vector (x, y, z, w) times m, each coordinate given in both halves of its pair.
ORBIQUE_3DNOW_INLINE Vector TransformRow(Pair x, Pair y, Pair z, Pair w, const Rows& m) {
    const Pair xy = Add(Add(Mul(x, m.pair[0]), Mul(y, m.pair[2])), Add(Mul(z, m.pair[4]), Mul(w, m.pair[6])));
    const Pair zw = Add(Add(Mul(x, m.pair[1]), Mul(y, m.pair[3])), Add(Mul(z, m.pair[5]), Mul(w, m.pair[7])));
    return {xy, zw};
}

// The point (x, y, z, 1) times m: the translation row is added, not multiplied by 1.
ORBIQUE_3DNOW_INLINE Vector TransformPoint(Vector p, const Rows& m) {
    const Pair x = SplatLow(p.xy);
    const Pair y = SplatHigh(p.xy);
    const Pair z = SplatLow(p.zw);
    const Pair xy = Add(Add(Mul(x, m.pair[0]), Mul(y, m.pair[2])), Add(Mul(z, m.pair[4]), m.pair[6]));
    const Pair zw = Add(Add(Mul(x, m.pair[1]), Mul(y, m.pair[3])), Add(Mul(z, m.pair[5]), m.pair[7]));
    return {xy, zw};
}

// TransformCoordVec3: the point times m, divided by w' unless w' is nearly 1.
ORBIQUE_3DNOW_INLINE Vector TransformCoordinate(Vector p, const Rows& m) {
    const Vector h = TransformPoint(p, m);
    const Pair w = SplatHigh(h.zw);
    const Pair factor = Select(NearlyEqualMask(w, Splat(1.0f)), Reciprocal(w), Splat(1.0f));
    return {Mul(h.xy, factor), Lows(Mul(h.zw, factor), Zero())};
}

ORBIQUE_3DNOW_INLINE Rows MultiplyRows(const Rows& a, const Rows& b) {
    Rows product;
    for (int row = 0; row < 4; ++row) {
        const Pair left = a.pair[2 * row];
        const Pair right = a.pair[2 * row + 1];
        const Vector v = TransformRow(SplatLow(left), SplatHigh(left), SplatLow(right), SplatHigh(right), b);
        product.pair[2 * row] = v.xy;
        product.pair[2 * row + 1] = v.zw;
    }
    return product;
}

ORBIQUE_3DNOW_INLINE Rows TransposeRows(const Rows& m) {
    // Each 2 x 2 block is transposed by unpacking its two rows; the blocks off the
    // diagonal change places.
    Rows t;
    for (int blockRow = 0; blockRow < 2; ++blockRow) {
        for (int blockColumn = 0; blockColumn < 2; ++blockColumn) {
            const Pair upper = m.pair[4 * blockRow + blockColumn];
            const Pair lower = m.pair[4 * blockRow + 2 + blockColumn];
            t.pair[4 * blockColumn + blockRow] = Lows(upper, lower);
            t.pair[4 * blockColumn + 2 + blockRow] = Highs(upper, lower);
        }
    }
    return t;
}

// The 2 x 2 minors of two rows (a, b) of a matrix, three pairs:
// m01_23 = (a0 b1 - b0 a1, a2 b3 - b2 a3), m02_13 = (a0 b2 - b0 a2, a1 b3 - b1 a3),
// m03_12 = (a0 b3 - b0 a3, a1 b2 - b1 a2).
struct Minors {
    Pair m01_23;
    Pair m02_13;
    Pair m03_12;
};

ORBIQUE_3DNOW_INLINE Minors RowMinors(Pair a01, Pair a23, Pair b01, Pair b23) {
    return {Sub(Mul(Lows(a01, a23), Highs(b01, b23)), Mul(Lows(b01, b23), Highs(a01, a23))),
            Sub(Mul(a01, b23), Mul(b01, a23)), Sub(Mul(a01, Swap(b23)), Mul(b01, Swap(a23)))};
}

// The determinant from the minors of rows 1-2 (upper) and rows 3-4 (lower), in both halves.
ORBIQUE_3DNOW_INLINE Pair DeterminantOfMinors(const Minors& upper, const Minors& lower) {
    return Sum(Add(Sub(Mul(upper.m01_23, Swap(lower.m01_23)), Mul(upper.m02_13, Swap(lower.m02_13))),
                   Mul(upper.m03_12, Swap(lower.m03_12))));
}

// The family's test for a usable inverse: 2^-126 <= |det| < the largest float. Smaller
// determinants (zero and denormals, which 3DNow! hardware takes for zero) have a
// reciprocal that overflows; the largest float is where the hardware saturates an
// overflowed determinant, and infinities and not-a-number lie beyond it.
ORBIQUE_3DNOW_INLINE bool Invertible(Pair determinant) {
    const Pair tooSmall = _mm_cmpgt_pi32(Bits(SMALLEST_NORMAL_BITS, SMALLEST_NORMAL_BITS), Abs(determinant));
    const Pair tooLarge = MagnitudeAtLeast(determinant, LARGEST_FLOAT_BITS);
    return !LowMaskSet(_mm_or_si64(tooSmall, tooLarge));
}

struct Inverse {
    Rows rows;
    Pair determinant;  // both halves
    bool invertible;
};

// The inverse as the adjugate over the determinant, from the minors of rows 1-2 (upper)
// and rows 3-4 (lower): the cofactors of rows 1-2 come from the lower minors and the other
// way round. Column pairs (row 2 element, row 1 element) with the signs (+, -) times a
// splatted minor give two cofactors at once.
ORBIQUE_3DNOW_INLINE Inverse InvertFromMinors(const Rows& m, const Minors& upper, const Minors& lower,
                                              Pair determinant) {
    Inverse result;
    result.determinant = determinant;
    result.invertible = Invertible(determinant);
    if (!result.invertible) return result;

    Pair top[4], bottom[4];
    for (int half = 0; half < 2; ++half) {
        top[2 * half] = Xor(Lows(m.pair[2 + half], m.pair[half]), SignHigh());
        top[2 * half + 1] = Xor(Highs(m.pair[2 + half], m.pair[half]), SignHigh());
        bottom[2 * half] = Xor(Lows(m.pair[6 + half], m.pair[4 + half]), SignHigh());
        bottom[2 * half + 1] = Xor(Highs(m.pair[6 + half], m.pair[4 + half]), SignHigh());
    }
    // The minors by name: s of rows 1-2, c of rows 3-4, each splatted.
    const Pair s0 = SplatLow(upper.m01_23), s5 = SplatHigh(upper.m01_23);
    const Pair s1 = SplatLow(upper.m02_13), s4 = SplatHigh(upper.m02_13);
    const Pair s2 = SplatLow(upper.m03_12), s3 = SplatHigh(upper.m03_12);
    const Pair c0 = SplatLow(lower.m01_23), c5 = SplatHigh(lower.m01_23);
    const Pair c1 = SplatLow(lower.m02_13), c4 = SplatHigh(lower.m02_13);
    const Pair c2 = SplatLow(lower.m03_12), c3 = SplatHigh(lower.m03_12);
    auto terms = [](Pair a, Pair ka, Pair b, Pair kb, Pair c, Pair kc) {
        return Add(Sub(Mul(a, ka), Mul(b, kb)), Mul(c, kc));
    };
    // Row i of the inverse holds the cofactors of column i; the signs alternate along rows
    // and columns.
    Rows& out = result.rows;
    out.pair[0] = terms(top[1], c5, top[2], c4, top[3], c3);
    out.pair[1] = terms(bottom[1], s5, bottom[2], s4, bottom[3], s3);
    out.pair[2] = Negate(terms(top[0], c5, top[2], c2, top[3], c1));
    out.pair[3] = Negate(terms(bottom[0], s5, bottom[2], s2, bottom[3], s1));
    out.pair[4] = terms(top[0], c4, top[1], c2, top[3], c0);
    out.pair[5] = terms(bottom[0], s4, bottom[1], s2, bottom[3], s0);
    out.pair[6] = Negate(terms(top[0], c3, top[1], c1, top[2], c0));
    out.pair[7] = Negate(terms(bottom[0], s3, bottom[1], s1, bottom[2], s0));
    const Pair inverse = Reciprocal(determinant);
    for (Pair& p : out.pair) p = Mul(p, inverse);
    return result;
}

ORBIQUE_3DNOW_INLINE Inverse InvertRows(const Rows& m) {
    const Minors upper = RowMinors(m.pair[0], m.pair[1], m.pair[2], m.pair[3]);
    const Minors lower = RowMinors(m.pair[4], m.pair[5], m.pair[6], m.pair[7]);
    return InvertFromMinors(m, upper, lower, DeterminantOfMinors(upper, lower));
}

// The rotation of a quaternion (not normalised first) as rows; the fourth row and column
// are (0, 0, 0, 1).
ORBIQUE_3DNOW_INLINE Rows QuatRotationRows(Vector q) {
    const Pair twiceXY = Add(q.xy, q.xy);
    const Pair twiceZW = Add(q.zw, q.zw);
    const Pair squares = Mul(q.xy, twiceXY);                    // (2x^2, 2y^2)
    const Pair zz = SplatLow(Mul(q.zw, twiceZW));               // 2z^2
    const Pair xzyz = Mul(q.xy, SplatLow(twiceZW));             // (2xz, 2yz)
    const Pair xwyw = Mul(q.xy, SplatHigh(twiceZW));            // (2xw, 2yw)
    const Pair xy = SplatLow(Mul(q.xy, Swap(twiceXY)));          // 2xy
    const Pair zw = SplatLow(Mul(q.zw, Swap(twiceZW)));          // 2zw
    const Pair one = Splat(1.0f);

    const Pair diagonal12 = Sub(Sub(one, Swap(squares)), zz);   // (1 - 2y^2 - 2z^2, 1 - 2x^2 - 2z^2)
    const Pair diagonal3 = Sub(one, Sum(squares));              // 1 - 2x^2 - 2y^2
    const Pair xyPlusMinusZw = Add(xy, Xor(zw, SignHigh()));   // (2xy + 2zw, 2xy - 2zw)
    const Pair swappedW = Xor(Swap(xwyw), SignHigh());         // (2yw, -2xw)
    const Pair minus = Sub(xzyz, swappedW);                     // (2xz - 2yw, 2yz + 2xw)
    const Pair plus = Add(xzyz, swappedW);                      // (2xz + 2yw, 2yz - 2xw)
    const Pair zero = Zero();
    return {{Lows(diagonal12, xyPlusMinusZw), Lows(minus, zero), Highs(xyPlusMinusZw, diagonal12),
             Highs(minus, zero), plus, Lows(diagonal3, zero), zero, Const(0.0f, 1.0f)}};
}

// The rotation about a unit axis given as its (x, y) pair and its z (low half), with
// sc = (sin, cos) of the angle; the fourth row and column are (0, 0, 0, 1).
ORBIQUE_3DNOW_INLINE Rows AxisRotationRows(Vector n, Pair sc) {
    const Pair s = SplatLow(sc);
    const Pair c = SplatHigh(sc);
    // d = 1 - c, which cancels for small angles; there it is taken as s^2 / (1 + c).
    const Pair d = Select(Greater(c, Zero()), Sub(Splat(1.0f), c), Mul(Mul(s, s), Reciprocal(Add(Splat(1.0f), c))));
    const Pair z = SplatLow(n.zw);
    const Pair dxy = Mul(d, n.xy);  // (d x, d y)
    const Pair dz = Mul(d, z);
    const Pair sxy = Mul(s, n.xy);  // (x s, y s)
    const Pair sz = Mul(s, z);
    const Pair zero = Zero();
    // Row 1: (d x^2 + c, d x y + z s, d x z - y s), row 2: (d x y - z s, d y^2 + c,
    // d y z + x s), row 3: (d x z + y s, d y z - x s, d z^2 + c).
    return {{Add(Mul(SplatLow(dxy), n.xy), Lows(c, sz)), Lows(Sub(Mul(SplatLow(dxy), z), SplatHigh(sxy)), zero),
             Add(Mul(SplatHigh(dxy), n.xy), Lows(Negate(sz), c)), Lows(Add(Mul(SplatHigh(dxy), z), sxy), zero),
             Add(Mul(dz, n.xy), Lows(SplatHigh(sxy), Negate(sxy))), Lows(Add(Mul(dz, z), c), zero), zero,
             Const(0.0f, 1.0f)}};
}

// The rotation part of the composite builders: with a centre, the centre is taken off the
// fourth row, the rows are rotated, and the centre is added back.
template <typename QuatRotation>
ORBIQUE_3DNOW_INLINE Rows RotateAbout(const Rows& m, const Vec3* centre, const Quat* rotation,
                                      QuatRotation quatRotation) {
    const Rows r = quatRotation(LoadVector<4>(&rotation->x));
    if (!centre) return MultiplyRows(m, r);
    const Vector c = LoadVector<3>(&centre->x);
    Rows moved = m;
    AddToFourthRow(moved, {Negate(c.xy), Negate(c.zw)});
    Rows rotated = MultiplyRows(moved, r);
    AddToFourthRow(rotated, c);
    return rotated;
}

// MakeTransformationMat4 with the family's rotation builder.
template <typename QuatRotation>
ORBIQUE_3DNOW_INLINE Rows TransformationRows(const Vec3* scalingCentre, const Quat* scalingRotation,
                                             const Vec3* scaling, const Vec3* rotationCentre, const Quat* rotation,
                                             const Vec3* translation, QuatRotation quatRotation) {
    Rows m = IdentityRows();
    if (scaling) {
        // A product with a scaling matrix scales the columns.
        const Vector s = LoadVector<3>(&scaling->x);
        const Pair sxy = s.xy;
        const Pair sz1 = Lows(s.zw, Splat(1.0f));
        if (!scalingRotation) {
            m.pair[0] = Lows(sxy, Zero());
            m.pair[2] = Lows(Zero(), SplatHigh(sxy));
            m.pair[5] = Lows(s.zw, Zero());
        } else {
            const Rows r = quatRotation(LoadVector<4>(&scalingRotation->x));
            Rows scaled = TransposeRows(r);
            for (int row = 0; row < 4; ++row) {
                scaled.pair[2 * row] = Mul(scaled.pair[2 * row], sxy);
                scaled.pair[2 * row + 1] = Mul(scaled.pair[2 * row + 1], sz1);
            }
            if (scalingCentre) {
                // translation(-c) x T: the fourth row becomes T's fourth row less c times
                // T's first three rows.
                const Vector c = LoadVector<3>(&scalingCentre->x);
                const Pair cx = SplatLow(c.xy), cy = SplatHigh(c.xy), cz = SplatLow(c.zw);
                scaled.pair[6] = Sub(scaled.pair[6], Add(Add(Mul(cx, scaled.pair[0]), Mul(cy, scaled.pair[2])),
                                                         Mul(cz, scaled.pair[4])));
                scaled.pair[7] = Sub(scaled.pair[7], Add(Add(Mul(cx, scaled.pair[1]), Mul(cy, scaled.pair[3])),
                                                         Mul(cz, scaled.pair[5])));
            }
            m = MultiplyRows(scaled, r);
            if (scalingCentre) AddToFourthRow(m, LoadVector<3>(&scalingCentre->x));
        }
    }
    if (rotation) m = RotateAbout(m, rotationCentre, rotation, quatRotation);
    if (translation) AddToFourthRow(m, LoadVector<3>(&translation->x));
    return m;
}

// The combined matrix world x view x projection of the present ones; the identity when
// none is given.
ORBIQUE_3DNOW_INLINE Rows CombinedRows(const Mat4* projection, const Mat4* view, const Mat4* world, int* count) {
    Rows m = IdentityRows();
    *count = 0;
    const Mat4* const factors[3] = {world, view, projection};
    for (const Mat4* factor : factors) {
        if (!factor) continue;
        m = *count == 0 ? LoadRows(factor) : MultiplyRows(m, LoadRows(factor));
        ++*count;
    }
    return m;
}

// The viewport's unsigned X, Y (or Width, Height) as floats: the upper and lower 16 bits
// convert exactly and are added with one rounding, as a signed conversion cannot take
// values of 2^31 and more.
ORBIQUE_3DNOW_INLINE Pair UnsignedPair(const DWORD* p) {
    const Pair bits = Load2(reinterpret_cast<const float*>(p));
    const Pair high = _m_pi2fd(_mm_srli_pi32(bits, 16));
    const Pair low = _m_pi2fd(_mm_and_si64(bits, Bits(0xFFFF, 0xFFFF)));
    return Add(Mul(high, Splat(65536.0f)), low);
}

// UnprojectVec3 with the family's inversion: the viewport's mapping undone, then the
// inverse of the combined matrix applied. A combined matrix without an inverse is applied
// as it is; with no matrix at all nothing is inverted.
template <typename Invert>
ORBIQUE_3DNOW_INLINE Vector Unproject(const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                                      const Mat4* view, const Mat4* world, Invert invert) {
    int count;
    Rows m = CombinedRows(projection, view, world, &count);
    if (count > 0) {
        const Inverse inverse = invert(m);
        if (inverse.invertible) m = inverse.rows;
    }
    Vector p = LoadVector<3>(&v->x);
    if (viewport) {
        // x = 2 (x - X) / Width - 1, y = -(2 (y - Y) / Height - 1), z = (z - MinZ) / (MaxZ - MinZ).
        const Pair scaled = Mul(Mul(Sub(p.xy, UnsignedPair(&viewport->X)), Splat(2.0f)),
                                Reciprocals(UnsignedPair(&viewport->Width)));
        const Pair depth = Load2(&viewport->MinZ);
        p.xy = Xor(Sub(scaled, Splat(1.0f)), SignHigh());
        p.zw = Mul(Sub(p.zw, depth), Reciprocal(Sub(SplatHigh(depth), depth)));
    }
    return TransformCoordinate(p, m);
}

// The quaternion of yaw, pitch and roll: roll about Z, then pitch about X, then yaw about Y.
ORBIQUE_3DNOW_INLINE Vector QuatFromYawPitchRollPairs(float yaw, float pitch, float roll) {
    const Pair half = Splat(0.5f);
    const SineCosine yawPitch = SinCos(Mul(Lows(FromFloat(yaw), FromFloat(pitch)), half));
    const SineCosine rolls = SinCos(Mul(SplatLow(FromFloat(roll)), half));
    const Pair p = Mul(Lows(yawPitch.cosine, yawPitch.sine), Highs(yawPitch.sine, yawPitch.cosine));  // (cy sp, sy cp)
    const Pair q = Mul(Lows(yawPitch.cosine, yawPitch.sine), Highs(yawPitch.cosine, yawPitch.sine));  // (cy cp, sy sp)
    const Pair cr = rolls.cosine;
    const Pair sr = rolls.sine;
    return {Add(Mul(p, cr), Mul(Xor(Swap(p), SignHigh()), sr)), Add(Mul(Xor(Swap(q), SignLow()), cr), Mul(q, sr))};
}

}  // namespace three_dnow

// With SSE2 turned off, double arithmetic would be x87 code between the MMX instructions:
// the 3DNow! files may not name the type (and -Werror=double-promotion refuses implicit
// promotions of float).
#pragma GCC poison double
