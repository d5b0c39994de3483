// The x86 family: hand-scheduled x87 forms of the transforms, the matrix products and the
// 3-vector normalisation (slots 0 to 7). Sums stay in the x87 registers at extended
// precision and are rounded once to float when stored, like the reference forms.
//
// Register use: each block loads the row vector (or the row of the left matrix) onto the
// x87 stack once, then forms one output component at a time with one load and one multiply
// per term, so that the multiplies of consecutive terms overlap; every block leaves the
// stack as it found it and names all eight registers as clobbered.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "math/math_forms.h"

#if !defined(__i386__) && !defined(__x86_64__)
#error "The x86 math forms need an x86 processor"
#endif

#define ORBIQUE_X87_CLOBBERS "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"

// One output component of a four-term row: with the row a0..a3 on the stack (a3 on top),
// stores a0*b[0][j] + a1*b[1][j] + a2*b[2][j] + a3*b[3][j] at `store`(%[out]).
#define ORBIQUE_X87_ROW_TERM(j, store)         \
    "flds " #j "*4(%[b])\n\t"                 \
    "fmul %%st(4), %%st\n\t"                  \
    "flds " #j "*4+16(%[b])\n\t"              \
    "fmul %%st(4), %%st\n\t"                  \
    "faddp\n\t"                               \
    "flds " #j "*4+32(%[b])\n\t"              \
    "fmul %%st(3), %%st\n\t"                  \
    "faddp\n\t"                               \
    "flds " #j "*4+48(%[b])\n\t"              \
    "fmul %%st(2), %%st\n\t"                  \
    "faddp\n\t"                               \
    "fstps " #store "(%[out])\n\t"

// One output component of a point or direction with three coordinates: with z, y, x on
// the stack (z on top), stores x*m[0][j] + y*m[1][j] + z*m[2][j] (+ m[3][j] for a point).
#define ORBIQUE_X87_XYZ_TERM(j, translation)   \
    "flds " #j "*4(%[b])\n\t"                 \
    "fmul %%st(3), %%st\n\t"                  \
    "flds " #j "*4+16(%[b])\n\t"              \
    "fmul %%st(3), %%st\n\t"                  \
    "faddp\n\t"                               \
    "flds " #j "*4+32(%[b])\n\t"              \
    "fmul %%st(2), %%st\n\t"                  \
    "faddp\n\t"                               \
    translation                               \
    "fstps " #j "*4(%[out])\n\t"

// The same with two coordinates: y, x on the stack (y on top).
#define ORBIQUE_X87_XY_TERM(j, translation)    \
    "flds " #j "*4(%[b])\n\t"                 \
    "fmul %%st(2), %%st\n\t"                  \
    "flds " #j "*4+16(%[b])\n\t"              \
    "fmul %%st(2), %%st\n\t"                  \
    "faddp\n\t"                               \
    translation                               \
    "fstps " #j "*4(%[out])\n\t"

#define ORBIQUE_X87_ADD_TRANSLATION(j) "fadds " #j "*4+48(%[b])\n\t"

namespace {

// The row vector a (four floats) times the matrix b, stored at out with `stride` bytes
// between components: 4 for a row, 16 for a column of the transposed product. The whole
// row is on the stack before the first store, so out may overlap a.
template <int stride>
void MultiplyRow(const float* a, const float* b, float* out) {
    static_assert(stride == 4 || stride == 16);
    if constexpr (stride == 4) {
        __asm__ volatile("flds 0(%[a])\n\tflds 4(%[a])\n\tflds 8(%[a])\n\tflds 12(%[a])\n\t"
                         ORBIQUE_X87_ROW_TERM(0, 0) ORBIQUE_X87_ROW_TERM(1, 4) ORBIQUE_X87_ROW_TERM(2, 8)
                         ORBIQUE_X87_ROW_TERM(3, 12)
                         "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                         :
                         : [a] "r"(a), [b] "r"(b), [out] "r"(out)
                         : ORBIQUE_X87_CLOBBERS);
    } else {
        __asm__ volatile("flds 0(%[a])\n\tflds 4(%[a])\n\tflds 8(%[a])\n\tflds 12(%[a])\n\t"
                         ORBIQUE_X87_ROW_TERM(0, 0) ORBIQUE_X87_ROW_TERM(1, 16) ORBIQUE_X87_ROW_TERM(2, 32)
                         ORBIQUE_X87_ROW_TERM(3, 48)
                         "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                         :
                         : [a] "r"(a), [b] "r"(b), [out] "r"(out)
                         : ORBIQUE_X87_CLOBBERS);
    }
}

// a x b into out (stride 4) or its transpose (stride 16), through a temporary so that out
// may be a, b or both.
template <int stride>
Mat4* MultiplyMatrices(Mat4* out, const Mat4* a, const Mat4* b) {
    Mat4 product;
    for (int row = 0; row < 4; ++row)
        MultiplyRow<stride>(a->m[row], &b->m[0][0], stride == 4 ? product.m[row] : &product.m[0][row]);
    *out = product;
    return out;
}

// --- The reciprocal-square-root table of NormalizeVec3 ------------------------------------
//
// s = 2^E * 1.f is split into 2^(2k) * m with m in [1, 2) when E is even (the biased
// exponent is odd) and m in [0.5, 1) when E is odd; 1/sqrt(s) = 2^-k / sqrt(m). The lowest
// bit of the biased exponent and the top 8 bits of f pick one of 512 segments of m, each
// 1/256 (or, below 1, 1/512) wide, where 1/sqrt(m) is approximated by the line that
// balances its largest errors (the chord lowered by half its largest gap), for a relative
// error below 7e-7 before rounding.

constexpr int SEGMENTS = 512;
constexpr int FRACTION_BITS_BELOW_INDEX = 15;  // the mantissa bits within a segment

constexpr double ConstexprInverseSqrt(double m) {
    double root = 1.0;  // m lies in [0.5, 2]: six Newton steps reach double precision
    for (int i = 0; i < 8; ++i) root = 0.5 * (root + m / root);
    return 1.0 / root;
}

struct Segment {
    float intercept;  // 1/sqrt(m) at the segment's start, lowered by half the chord's gap
    float slope;      // per unit of the mantissa bits below the index
};

constexpr std::array<Segment, SEGMENTS> MakeSegments() {
    std::array<Segment, SEGMENTS> segments{};
    for (int index = 0; index < SEGMENTS; ++index) {
        // Index bit 8 set: the biased exponent is odd and m = 1.f lies in [1, 2).
        const bool upper = index >= 256;
        const double width = upper ? 1.0 / 256 : 1.0 / 512;
        const double start = (upper ? 1.0 : 0.5) + (index & 255) * width;
        const double first = ConstexprInverseSqrt(start), last = ConstexprInverseSqrt(start + width);
        const double slope = (last - first) / width;
        double gap = 0.0;  // the chord lies above the convex curve
        for (int i = 1; i < 64; ++i) {
            const double m = start + width * i / 64;
            const double difference = first + slope * (m - start) - ConstexprInverseSqrt(m);
            if (difference > gap) gap = difference;
        }
        // One unit of the low mantissa bits is 2^-23 of 1.f, which is m in [1, 2) and 2m below.
        const double unit = upper ? 0x1p-23 : 0x1p-24;
        segments[index] = {static_cast<float>(first - gap / 2), static_cast<float>(slope * unit)};
    }
    return segments;
}

constexpr std::array<Segment, SEGMENTS> RECIPROCAL_SQRT_SEGMENTS = MakeSegments();

constexpr float COPY_DISTANCE = 1.0e-5f;  // |s - 1| up to this counts as already unit

}  // namespace

Vec4* TransformVec2X86(Vec4* out, const Vec2* v, const Mat4* m) {
    __asm__ volatile("flds 0(%[v])\n\tflds 4(%[v])\n\t"
                     ORBIQUE_X87_XY_TERM(0, ORBIQUE_X87_ADD_TRANSLATION(0))
                     ORBIQUE_X87_XY_TERM(1, ORBIQUE_X87_ADD_TRANSLATION(1))
                     ORBIQUE_X87_XY_TERM(2, ORBIQUE_X87_ADD_TRANSLATION(2))
                     ORBIQUE_X87_XY_TERM(3, ORBIQUE_X87_ADD_TRANSLATION(3))
                     "fstp %%st(0)\n\tfstp %%st(0)\n\t"
                     :
                     : [v] "r"(v), [b] "r"(m), [out] "r"(out)
                     : ORBIQUE_X87_CLOBBERS);
    return out;
}

Vec4* TransformVec3X86(Vec4* out, const Vec3* v, const Mat4* m) {
    __asm__ volatile("flds 0(%[v])\n\tflds 4(%[v])\n\tflds 8(%[v])\n\t"
                     ORBIQUE_X87_XYZ_TERM(0, ORBIQUE_X87_ADD_TRANSLATION(0))
                     ORBIQUE_X87_XYZ_TERM(1, ORBIQUE_X87_ADD_TRANSLATION(1))
                     ORBIQUE_X87_XYZ_TERM(2, ORBIQUE_X87_ADD_TRANSLATION(2))
                     ORBIQUE_X87_XYZ_TERM(3, ORBIQUE_X87_ADD_TRANSLATION(3))
                     "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                     :
                     : [v] "r"(v), [b] "r"(m), [out] "r"(out)
                     : ORBIQUE_X87_CLOBBERS);
    return out;
}

Vec4* TransformVec4X86(Vec4* out, const Vec4* v, const Mat4* m) {
    MultiplyRow<4>(&v->x, &m->m[0][0], &out->x);
    return out;
}

Mat4* MultiplyMat4X86(Mat4* out, const Mat4* a, const Mat4* b) { return MultiplyMatrices<4>(out, a, b); }

Mat4* MultiplyTransposeMat4X86(Mat4* out, const Mat4* a, const Mat4* b) { return MultiplyMatrices<16>(out, a, b); }

Vec2* TransformNormalVec2X86(Vec2* out, const Vec2* v, const Mat4* m) {
    __asm__ volatile("flds 0(%[v])\n\tflds 4(%[v])\n\t"
                     ORBIQUE_X87_XY_TERM(0, "") ORBIQUE_X87_XY_TERM(1, "")
                     "fstp %%st(0)\n\tfstp %%st(0)\n\t"
                     :
                     : [v] "r"(v), [b] "r"(m), [out] "r"(out)
                     : ORBIQUE_X87_CLOBBERS);
    return out;
}

Vec3* TransformNormalVec3X86(Vec3* out, const Vec3* v, const Mat4* m) {
    __asm__ volatile("flds 0(%[v])\n\tflds 4(%[v])\n\tflds 8(%[v])\n\t"
                     ORBIQUE_X87_XYZ_TERM(0, "") ORBIQUE_X87_XYZ_TERM(1, "") ORBIQUE_X87_XYZ_TERM(2, "")
                     "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
                     :
                     : [v] "r"(v), [b] "r"(m), [out] "r"(out)
                     : ORBIQUE_X87_CLOBBERS);
    return out;
}

Vec3* NormalizeVec3X86(Vec3* out, const Vec3* v) {
    // s = x^2 + y^2 + z^2, rounded once to float.
    float s;
    __asm__ volatile("flds 0(%[v])\n\tfmul %%st(0), %%st\n\t"
                     "flds 4(%[v])\n\tfmul %%st(0), %%st\n\tfaddp\n\t"
                     "flds 8(%[v])\n\tfmul %%st(0), %%st\n\tfaddp\n\t"
                     "fstps %[s]\n\t"
                     : [s] "=m"(s)
                     : [v] "r"(v)
                     : ORBIQUE_X87_CLOBBERS);
    std::uint32_t bits = std::bit_cast<std::uint32_t>(s);
    if (bits == 0) {  // only an exact +0 has no direction
        *out = {0.0f, 0.0f, 0.0f};
        return out;
    }
    if (std::fabs(s - 1.0f) <= COPY_DISTANCE) {
        if (out != v) *out = *v;
        return out;
    }
    // A denormal s is made normal by 2^64 first; its root then carries 2^32 more.
    int extraHalvedExponent = 0;
    if ((bits >> 23 & 0xFF) == 0) {
        bits = std::bit_cast<std::uint32_t>(s * 0x1p64f);
        extraHalvedExponent = 32;
    }
    const int biasedExponent = static_cast<int>(bits >> 23 & 0xFF);
    const Segment& segment = RECIPROCAL_SQRT_SEGMENTS[(biasedExponent & 1) << 8 | (bits >> FRACTION_BITS_BELOW_INDEX & 0xFF)];
    const std::int32_t withinSegment = static_cast<std::int32_t>(bits & ((1u << FRACTION_BITS_BELOW_INDEX) - 1));
    // 2^-k with s = 2^(2k) m: k = E/2 for an even unbiased exponent E, (E + 1)/2 for an odd one.
    const int unbiased = biasedExponent - 127;
    const int halved = -((unbiased + (unbiased & 1)) / 2) + extraHalvedExponent;
    const float power = std::bit_cast<float>(static_cast<std::uint32_t>(127 + halved) << 23);
    __asm__ volatile("fildl %[within]\n\t"
                     "fmuls %[slope]\n\t"
                     "fadds %[intercept]\n\t"
                     "fmuls %[power]\n\t"
                     "flds 0(%[v])\n\tfmul %%st(1), %%st\n\tfstps 0(%[out])\n\t"
                     "flds 4(%[v])\n\tfmul %%st(1), %%st\n\tfstps 4(%[out])\n\t"
                     "flds 8(%[v])\n\tfmul %%st(1), %%st\n\tfstps 8(%[out])\n\t"
                     "fstp %%st(0)\n\t"
                     :
                     : [within] "m"(withinSegment), [slope] "m"(segment.slope), [intercept] "m"(segment.intercept),
                       [power] "m"(power), [v] "r"(v), [out] "r"(out)
                     : ORBIQUE_X87_CLOBBERS);
    return out;
}
