// SSE2 form of the DXT1 encoder: four blocks at once, one block per lane. Every lane runs
// the scalar encoder's single-precision operations in the scalar order (PackColorBlock
// and RefineColorEndpoints); where a lane would take another branch or stop early, the
// result is selected per lane, so each block's bytes equal the scalar form's (tests
// compare the two on random and photographic blocks).
#include "codecs/dxt_arithmetic.h"
#include "codecs/dxt_blocks.h"

#if defined(__SSE2__)

#include <emmintrin.h>

using namespace dxt;

namespace {

// Four floats, one per block, with the arithmetic of the scalar form.
struct F4 {
    __m128 v;
};
inline F4 Splat(float s) { return {_mm_set1_ps(s)}; }
inline F4 operator+(F4 p, F4 q) { return {_mm_add_ps(p.v, q.v)}; }
inline F4 operator-(F4 p, F4 q) { return {_mm_sub_ps(p.v, q.v)}; }
inline F4 operator*(F4 p, F4 q) { return {_mm_mul_ps(p.v, q.v)}; }
inline F4 operator/(F4 p, F4 q) { return {_mm_div_ps(p.v, q.v)}; }
inline F4 operator*(F4 p, float s) { return {_mm_mul_ps(p.v, _mm_set1_ps(s))}; }

using Mask = __m128;  // all ones in the lanes where a condition holds
inline Mask Less(F4 p, F4 q) { return _mm_cmplt_ps(p.v, q.v); }
inline Mask Greater(F4 p, F4 q) { return _mm_cmpgt_ps(p.v, q.v); }
inline Mask GreaterOrEqual(F4 p, F4 q) { return _mm_cmpge_ps(p.v, q.v); }
inline F4 Select(Mask m, F4 yes, F4 no) { return {_mm_or_ps(_mm_and_ps(m, yes.v), _mm_andnot_ps(m, no.v))}; }
inline __m128i SelectInt(__m128i m, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no));
}
inline Mask AsMask(__m128i m) { return _mm_castsi128_ps(m); }
inline __m128i AsInt(Mask m) { return _mm_castps_si128(m); }
inline bool All(Mask m) { return _mm_movemask_ps(m) == 15; }

// The scalar min and max: p < q ? p : q and p > q ? p : q, NaNs included.
inline F4 MinOf(F4 p, F4 q) { return {_mm_min_ps(p.v, q.v)}; }
inline F4 MaxOf(F4 p, F4 q) { return {_mm_max_ps(p.v, q.v)}; }

// Truncate of the scalar form: clamped to the same limits, then toward zero.
inline __m128i TruncateLanes(F4 f) {
    f = MinOf(f, Splat(TRUNCATE_LIMIT));
    f = MaxOf(f, Splat(-TRUNCATE_LIMIT));
    return _mm_cvttps_epi32(f.v);
}
inline F4 ToFloat(__m128i i) { return {_mm_cvtepi32_ps(i)}; }

struct P4 {
    F4 r, g, b;
};
inline P4 operator+(const P4& p, const P4& q) { return {p.r + q.r, p.g + q.g, p.b + q.b}; }
inline P4 operator-(const P4& p, const P4& q) { return {p.r - q.r, p.g - q.g, p.b - q.b}; }
inline P4 operator*(const P4& p, float s) { return {p.r * s, p.g * s, p.b * s}; }
inline P4 operator*(const P4& p, F4 s) { return {p.r * s, p.g * s, p.b * s}; }
inline F4 Dot(const P4& p, const P4& q) { return p.r * q.r + p.g * q.g + p.b * q.b; }
inline P4 Select(Mask m, const P4& yes, const P4& no) {
    return {Select(m, yes.r, no.r), Select(m, yes.g, no.g), Select(m, yes.b, no.b)};
}
inline P4 Weighted(const P4& c) { return {c.r * WEIGHT_R, c.g * WEIGHT_G, c.b * WEIGHT_B}; }

// The value of a per-lane table at a per-lane entry 0..3.
struct Lookup {
    Mask is[4];
    explicit Lookup(__m128i k) {
        for (int e = 0; e < 4; ++e) is[e] = AsMask(_mm_cmpeq_epi32(k, _mm_set1_epi32(e)));
    }
    F4 operator()(const F4 table[4]) const {
        __m128 v = _mm_and_ps(is[0], table[0].v);
        for (int e = 1; e < 4; ++e) v = _mm_or_ps(v, _mm_and_ps(is[e], table[e].v));
        return {v};
    }
    P4 operator()(const P4 table[4]) const {
        P4 v;
        v.r = {_mm_and_ps(is[0], table[0].r.v)};
        v.g = {_mm_and_ps(is[0], table[0].g.v)};
        v.b = {_mm_and_ps(is[0], table[0].b.v)};
        for (int e = 1; e < 4; ++e) {
            v.r.v = _mm_or_ps(v.r.v, _mm_and_ps(is[e], table[e].r.v));
            v.g.v = _mm_or_ps(v.g.v, _mm_and_ps(is[e], table[e].g.v));
            v.b.v = _mm_or_ps(v.b.v, _mm_and_ps(is[e], table[e].b.v));
        }
        return v;
    }
};

// The colour step tables of each lane: three or four steps.
struct LaneSteps {
    Mask four;
    F4 last;        // steps - 1
    F4 reciprocal;  // 1 / (steps - 1) in single precision
    __m128i order[4];  // step to block index
    __m128i lastStep;  // steps - 1 as an integer

    explicit LaneSteps(Mask fourSteps) : four(fourSteps) {
        const StepTable& f = COLOR_FOUR_STEPS;
        const StepTable& t = COLOR_THREE_STEPS;
        last = Select(four, Splat(3.0f), Splat(2.0f));
        reciprocal = Select(four, Splat(ONE_THIRD), Splat(0.5f));
        const __m128i fourInt = AsInt(four);
        for (int k = 0; k < 4; ++k) {
            order[k] = SelectInt(fourInt, _mm_set1_epi32(f.indexOfStep[k]), _mm_set1_epi32(k < 3 ? t.indexOfStep[k] : 0));
        }
        lastStep = SelectInt(fourInt, _mm_set1_epi32(3), _mm_set1_epi32(2));
    }
};

// The step of t: trunc(t + 0.5) strictly inside (0, last), else the end it lies beyond.
inline __m128i StepOf(F4 t, const LaneSteps& steps) {
    const Mask inside = _mm_and_ps(Greater(t, Splat(0.0f)), Less(t, steps.last));
    const __m128i rounded = _mm_cvttps_epi32((t + Splat(0.5f)).v);
    const __m128i beyond = _mm_and_si128(AsInt(GreaterOrEqual(t, steps.last)), steps.lastStep);
    return SelectInt(AsInt(inside), rounded, beyond);
}

// Step k's weights, (last - k) x (1 / last) and k x (1 / last), are the tables' values.
constexpr bool WeightsFromStepNumber(const StepTable& table, float reciprocal) {
    for (int k = 0; k < table.steps; ++k) {
        const float last = static_cast<float>(table.steps - 1);
        if ((last - static_cast<float>(k)) * reciprocal != table.wx[k]) return false;
        if (static_cast<float>(k) * reciprocal != table.wy[k]) return false;
    }
    return true;
}
static_assert(WeightsFromStepNumber(COLOR_FOUR_STEPS, ONE_THIRD) && WeightsFromStepNumber(COLOR_THREE_STEPS, 0.5f));

// The same step as a float, by clamping: t at or below 0 (or not a number) gives 0, t at or
// above last gives last, and between them trunc(t + 0.5) is unchanged by the clamp.
inline F4 StepNumber(F4 t, const LaneSteps& steps) {
    const F4 inside = MinOf(MaxOf(t, Splat(0.0f)), steps.last);
    return ToFloat(_mm_cvttps_epi32((inside + Splat(0.5f)).v));
}

// Error diffusion where `m` holds; the other lanes keep their errors unchanged.
template <class T>
inline void DiffuseWhere(Mask m, T* e, int i, const T& error) {
    T spread[16];
    for (int j = i + 1; j < 16 && j <= i + 5; ++j) spread[j] = e[j];
    Diffuse(spread, i, error);
    for (int j = i + 1; j < 16 && j <= i + 5; ++j) e[j] = Select(m, spread[j], e[j]);
}

struct Endpoints4 {
    P4 x, y;
};

Endpoints4 RefineColorEndpoints4(const P4 points[16], const LaneSteps& steps) {
    // 1.
    P4 x = {Splat(WEIGHT_R), Splat(WEIGHT_G), Splat(WEIGHT_B)};
    P4 y = {Splat(0.0f), Splat(0.0f), Splat(0.0f)};
    _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) {
        x = {MinOf(points[i].r, x.r), MinOf(points[i].g, x.g), MinOf(points[i].b, x.b)};
        y = {MaxOf(points[i].r, y.r), MaxOf(points[i].g, y.g), MaxOf(points[i].b, y.b)};
    }

    // 2.
    const P4 span = y - x;
    const F4 length = span.r * span.r + span.g * span.g + span.b * span.b;
    Mask done = Less(length, Splat(SMALLEST_NORMAL));
    if (All(done)) return {x, y};

    // 3.
    const P4 scaled = {span.r / length, span.g / length, span.b / length};
    const P4 middle = (x + y) * 0.5f;
    F4 spread[4] = {Splat(0.0f), Splat(0.0f), Splat(0.0f), Splat(0.0f)};
    _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) {
        const F4 dr = (points[i].r - middle.r) * scaled.r;
        const F4 dg = (points[i].g - middle.g) * scaled.g;
        const F4 db = (points[i].b - middle.b) * scaled.b;
        const F4 s0 = dr + dg + db;
        const F4 s1 = dr + dg - db;
        const F4 s2 = dr - dg + db;
        const F4 s3 = dr - dg - db;
        spread[0] = spread[0] + s0 * s0;
        spread[1] = spread[1] + s1 * s1;
        spread[2] = spread[2] + s2 * s2;
        spread[3] = spread[3] + s3 * s3;
    }
    F4 best = spread[0];
    __m128i diagonal = _mm_setzero_si128();
    for (int k = 1; k < 4; ++k) {
        const Mask larger = Greater(spread[k], best);
        diagonal = SelectInt(AsInt(larger), _mm_set1_epi32(k), diagonal);
        best = Select(larger, spread[k], best);
    }
    const Mask swapGreen = _mm_andnot_ps(done, AsMask(_mm_cmpeq_epi32(_mm_and_si128(diagonal, _mm_set1_epi32(2)),
                                                                      _mm_set1_epi32(2))));
    const Mask swapBlue = _mm_andnot_ps(done, AsMask(_mm_cmpeq_epi32(_mm_and_si128(diagonal, _mm_set1_epi32(1)),
                                                                     _mm_set1_epi32(1))));
    const F4 xg = x.g;
    x.g = Select(swapGreen, y.g, x.g);
    y.g = Select(swapGreen, xg, y.g);
    const F4 xb = x.b;
    x.b = Select(swapBlue, y.b, x.b);
    y.b = Select(swapBlue, xb, y.b);

    // 4.
    done = _mm_or_ps(done, Less(length, Splat(1.0f / 4096.0f)));

    // 5.
    for (int pass = 0; pass < 8 && !All(done); ++pass) {
        P4 direction = y - x;
        const F4 span2 = direction.r * direction.r + direction.g * direction.g + direction.b * direction.b;
        done = _mm_or_ps(done, Less(span2, Splat(1.0f / 4096.0f)));
        if (All(done)) break;
        const F4 scale = steps.last / span2;
        direction = direction * scale;

        F4 d2x = Splat(0.0f);
        F4 d2y = Splat(0.0f);
        P4 dx = {Splat(0.0f), Splat(0.0f), Splat(0.0f)};
        P4 dy = dx;
        _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) {
            const P4& p = points[i];
            const F4 t = (p.r - x.r) * direction.r + (p.g - x.g) * direction.g + (p.b - x.b) * direction.b;
            // The step's weights are (last - k) / last and k / last: computed so, they are
            // exactly the table's values, and so is the step made from them.
            const F4 k = StepNumber(t, steps);
            const F4 wx = (steps.last - k) * steps.reciprocal;
            const F4 wy = k * steps.reciprocal;
            const P4 diff = P4{x.r * wx + y.r * wy, x.g * wx + y.g * wy, x.b * wx + y.b * wy} - p;
            // x / 8 and x x 0.125 are the same single-precision value.
            d2x = d2x + wx * wx * 0.125f;
            dx = {dx.r + diff.r * wx * 0.125f, dx.g + diff.g * wx * 0.125f, dx.b + diff.b * wx * 0.125f};
            d2y = d2y + wy * wy * 0.125f;
            dy = {dy.r + diff.r * wy * 0.125f, dy.g + diff.g * wy * 0.125f, dy.b + diff.b * wy * 0.125f};
        }
        const Mask moveX = _mm_andnot_ps(done, Greater(d2x, Splat(0.0f)));
        const Mask moveY = _mm_andnot_ps(done, Greater(d2y, Splat(0.0f)));
        x = Select(moveX, P4{x.r - dx.r / d2x, x.g - dx.g / d2x, x.b - dx.b / d2x}, x);
        y = Select(moveY, P4{y.r - dy.r / d2y, y.g - dy.g / d2y, y.b - dy.b / d2y}, y);
        const F4 settled = Splat(1.0f / 65536.0f);
        Mask still = _mm_and_ps(Less(dx.r * dx.r, settled), Less(dx.g * dx.g, settled));
        still = _mm_and_ps(still, _mm_and_ps(Less(dx.b * dx.b, settled), Less(dy.r * dy.r, settled)));
        still = _mm_and_ps(still, _mm_and_ps(Less(dy.g * dy.g, settled), Less(dy.b * dy.b, settled)));
        done = _mm_or_ps(done, still);
    }
    return {x, y};
}

// PackRgb565 of the scalar form on four colours (already out of the weighted space).
__m128i PackRgb565Lanes(const P4& c) {
    const F4 zero = Splat(0.0f);
    const F4 one = Splat(1.0f);
    const __m128i r = TruncateLanes(MinOf(MaxOf(c.r, zero), one) * 31.0f + Splat(0.5f));
    const __m128i g = TruncateLanes(MinOf(MaxOf(c.g, zero), one) * 63.0f + Splat(0.5f));
    const __m128i b = TruncateLanes(MinOf(MaxOf(c.b, zero), one) * 31.0f + Splat(0.5f));
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 11), _mm_slli_epi32(g, 5)), b);
}

P4 UnpackRgb565Weighted(__m128i word) {
    const F4 r = ToFloat(_mm_srli_epi32(word, 11)) * ONE_OVER_31;
    const F4 g = ToFloat(_mm_and_si128(_mm_srli_epi32(word, 5), _mm_set1_epi32(63))) * ONE_OVER_63;
    const F4 b = ToFloat(_mm_and_si128(word, _mm_set1_epi32(31))) * ONE_OVER_31;
    return Weighted(P4{r, g, b});
}

void PackFourDxt1Blocks(BYTE* blocks, const ColorF* in) {
    // The 16 pixels of the four blocks, one channel per vector, one block per lane.
    P4 colors[16];
    F4 alphas[16];
    _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) {
        __m128 p0 = _mm_loadu_ps(&in[i].r);
        __m128 p1 = _mm_loadu_ps(&in[16 + i].r);
        __m128 p2 = _mm_loadu_ps(&in[32 + i].r);
        __m128 p3 = _mm_loadu_ps(&in[48 + i].r);
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        colors[i] = {{p0}, {p1}, {p2}};
        alphas[i] = {p3};
    }

    // 1. Mode.
    __m128i transparentCount = _mm_setzero_si128();
    _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) {
        transparentCount = _mm_sub_epi32(transparentCount, AsInt(Less(alphas[i], Splat(0.5f))));
    }
    const __m128i allTransparent = _mm_cmpeq_epi32(transparentCount, _mm_set1_epi32(16));
    const Mask four = AsMask(_mm_cmpeq_epi32(transparentCount, _mm_setzero_si128()));
    const LaneSteps steps(four);

    // 2. Points on the 5:6:5 grid.
    P4 points[16];
    P4 error[16];
    for (P4& e : error) e = {Splat(0.0f), Splat(0.0f), Splat(0.0f)};
    _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) {
        const P4 c = colors[i] + error[i];
        const P4 q = {ToFloat(TruncateLanes(c.r * 31.0f + Splat(0.5f))) * ONE_OVER_31,
                      ToFloat(TruncateLanes(c.g * 63.0f + Splat(0.5f))) * ONE_OVER_63,
                      ToFloat(TruncateLanes(c.b * 31.0f + Splat(0.5f))) * ONE_OVER_31};
        Diffuse(error, i, c - q);
        points[i] = Weighted(q);
    }

    // 3.
    const Endpoints4 ends = RefineColorEndpoints4(points, steps);
    const __m128i w0 = PackRgb565Lanes(P4{ends.x.r * UNWEIGHT_R, ends.x.g * UNWEIGHT_G, ends.x.b * UNWEIGHT_B});
    const __m128i w1 = PackRgb565Lanes(P4{ends.y.r * UNWEIGHT_R, ends.y.g * UNWEIGHT_G, ends.y.b * UNWEIGHT_B});

    // 4.
    const __m128i same = _mm_cmpeq_epi32(w0, w1);
    const __m128i flat = _mm_and_si128(AsInt(four), same);

    // 5.
    const __m128i w0Larger = _mm_cmpgt_epi32(w0, w1);
    const __m128i larger = SelectInt(w0Larger, w0, w1);
    const __m128i smaller = SelectInt(w0Larger, w1, w0);
    const __m128i color0 = SelectInt(AsInt(four), larger, smaller);
    const __m128i color1 = SelectInt(AsInt(four), smaller, larger);
    P4 palette[4];
    palette[0] = UnpackRgb565Weighted(color0);
    palette[1] = UnpackRgb565Weighted(color1);
    const P4 span = palette[1] - palette[0];
    palette[2] = Select(four, palette[0] + span * ONE_THIRD, palette[0] + span * 0.5f);
    palette[3] = palette[0] + span * TWO_THIRDS;

    // 6.
    const F4 length = Dot(span, span);
    const P4 direction = Select(AsMask(same), P4{Splat(0.0f), Splat(0.0f), Splat(0.0f)},
                                P4{span.r * steps.last / length, span.g * steps.last / length,
                                   span.b * steps.last / length});

    // 7. Indices.
    P4 spread[16];
    for (P4& e : spread) e = {Splat(0.0f), Splat(0.0f), Splat(0.0f)};
    __m128i indices = _mm_setzero_si128();
    _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) {
        const Mask transparent = _mm_andnot_ps(four, Less(alphas[i], Splat(0.5f)));
        const P4 c = Weighted(colors[i]) + spread[i];
        const F4 t = Dot(c - palette[0], direction);
        const Lookup step(StepOf(t, steps));
        // Inside (0, last) the step's index; at or beyond the ends the endpoints 0 and 1,
        // which are the indices of the first and last steps too.
        __m128i index = _mm_and_si128(AsInt(step.is[0]), steps.order[0]);
        for (int e = 1; e < 4; ++e) index = _mm_or_si128(index, _mm_and_si128(AsInt(step.is[e]), steps.order[e]));
        index = SelectInt(AsInt(transparent), _mm_set1_epi32(3), index);
        DiffuseWhere(_mm_xor_ps(transparent, AsMask(_mm_set1_epi32(-1))), spread, i, c - Lookup(index)(palette));
        indices = _mm_or_si128(indices, _mm_slli_epi32(index, 2 * i));
    }

    // 8. The special blocks of steps 1 and 4, then the bytes.
    __m128i colorWord = _mm_or_si128(color0, _mm_slli_epi32(color1, 16));
    colorWord = SelectInt(flat, _mm_or_si128(w0, _mm_slli_epi32(w0, 16)), colorWord);
    indices = _mm_andnot_si128(flat, indices);
    colorWord = SelectInt(allTransparent, _mm_set1_epi32(static_cast<int>(0xFFFF0000u)), colorWord);
    indices = _mm_or_si128(indices, allTransparent);
    alignas(16) std::uint32_t colorWords[4];
    alignas(16) std::uint32_t indexWords[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(colorWords), colorWord);
    _mm_store_si128(reinterpret_cast<__m128i*>(indexWords), indices);
    for (int k = 0; k < 4; ++k) {
        StoreLittleEndian32(blocks + 8 * k, colorWords[k]);
        StoreLittleEndian32(blocks + 8 * k + 4, indexWords[k]);
    }
}

void PackDxt1BlocksSse2(BYTE* blocks, const ColorF* in, std::uint32_t count) {
    std::uint32_t k = 0;
    for (; k + 4 <= count; k += 4) PackFourDxt1Blocks(blocks + 8 * k, in + 16 * k);
    for (; k < count; ++k) PackDxt1Block(blocks + 8 * k, in + 16 * k);
}

}  // namespace

PackDxt1BlocksFn FindPackDxt1BlocksSse2() { return PackDxt1BlocksSse2; }

#else

PackDxt1BlocksFn FindPackDxt1BlocksSse2() { return nullptr; }

#endif
