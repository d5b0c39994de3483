// SSE2 converters between packed layouts, four pixels per step: each stored channel of the
// destination is decoded from the source pixel and encoded at once, with the decoding and
// encoding operations of the row kernels, so that no row of ColorF is written and read
// between them and the stored bits are those of DecodeRow followed by EncodeRow.
#include "codecs/packed_layout.h"

#if defined(__SSE2__)

#include <array>
#include <cstring>
#include <utility>

#include "codecs/packed_sse2.h"

namespace {

using packed_sse2::LoadFour;
using packed_sse2::Sse2Kernel;
using packed_sse2::StoreFour;

constexpr std::size_t IndexOf(D3DFORMAT format) {
    for (std::size_t i = 0; i < std::size(PACKED_LAYOUTS); ++i) {
        if (PACKED_LAYOUTS[i].format == format) return i;
    }
    return std::size(PACKED_LAYOUTS);
}

// The layouts that have converters: colour layouts of the unsigned domain.
constexpr D3DFORMAT SOURCES[] = {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2B10G10R10, D3DFMT_G16R16};
constexpr D3DFORMAT DESTINATIONS[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,      D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                      D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A2B10G10R10, D3DFMT_G16R16};

// A row in steps of `Step` pixels: step(dest, source) converts the pixels at both. Three-byte
// pixels are loaded 16 bytes at a time, so two more pixels must follow a step; the last
// pixels go through a zero-padded copy, each at its place in the dither pattern.
template <std::uint32_t In, std::uint32_t Out, std::uint32_t Step, typename StepFn>
inline void ForEachStep(BYTE* dest, const BYTE* source, std::uint32_t width, StepFn step) {
    // What a step reads and writes, three-byte loads included, lies within Step x 4 bytes.
    static_assert(Step >= 4 && Step * 4 <= 32 && In <= 4 && Out <= 4);
    constexpr std::uint32_t AHEAD = Step + (In == 3 ? 2 : 0);
    std::uint32_t x = 0;
    for (; x + AHEAD <= width; x += Step) step(dest + x * Out, source + x * In);
    for (; x < width; x += Step) {
        const std::uint32_t count = width - x < Step ? width - x : Step;
        alignas(16) BYTE in[32] = {};
        alignas(16) BYTE out[32] = {};
        std::memcpy(in, source + x * In, count * In);
        step(out, in);
        std::memcpy(dest + x * Out, out, count * Out);
    }
}

template <std::size_t D, std::size_t S>
struct Converter {
    using Source = Sse2Kernel<S>;
    using Dest = Sse2Kernel<D>;
    static_assert(!Source::LAYOUT.luminance && !Dest::LAYOUT.luminance);
    static_assert(Source::LAYOUT.domain == DOMAIN_UNSIGNED && Dest::LAYOUT.domain == DOMAIN_UNSIGNED);

    template <int C>
    static void AddChannel(__m128i& pixel, __m128i source, __m128 d) {
        if constexpr (Dest::LAYOUT.field[C].bits != 0) {
            // Decoded unsigned values need no clamp before an unsigned field.
            pixel = _mm_or_si128(pixel,
                                 Dest::template EncodeChannel<C, false>(Source::template DecodeChannel<C>(source), d));
        }
    }

    template <bool Keyed>
    static __m128i Four(__m128i source, __m128 d, __m128i keyMask, __m128i keyBits, __m128i keyedPixel) {
        __m128i pixel = _mm_setzero_si128();
        AddChannel<0>(pixel, source, d);
        AddChannel<1>(pixel, source, d);
        AddChannel<2>(pixel, source, d);
        AddChannel<3>(pixel, source, d);
        if constexpr (Keyed) {
            // A pixel whose stored fields equal the key's decodes to the key colour exactly.
            const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(source, keyMask), keyBits);
            pixel = _mm_or_si128(_mm_and_si128(keyed, keyedPixel), _mm_andnot_si128(keyed, pixel));
        }
        return pixel;
    }

    template <bool Keyed>
    static void Row(BYTE* dest, const BYTE* source, std::uint32_t width, const PackedConversionRow& row) {
        constexpr std::uint32_t IN = Source::BYTES;
        constexpr std::uint32_t OUT = Dest::BYTES;
        const __m128 d = _mm_loadu_ps(row.offsets);
        const __m128i keyMask = _mm_set1_epi32(static_cast<int>(row.keyMask));
        const __m128i keyBits = _mm_set1_epi32(static_cast<int>(row.keyBits));
        const __m128i keyedPixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.keyedPixel));
        ForEachStep<IN, OUT, 4>(dest, source, width, [&](BYTE* to, const BYTE* from) {
            StoreFour<OUT>(to, Four<Keyed>(LoadFour<IN>(from), d, keyMask, keyBits, keyedPixel));
        });
    }

    static void Convert(BYTE* dest, const BYTE* source, std::uint32_t width, const PackedConversionRow& row) {
        if (row.keyed)
            Row<true>(dest, source, width, row);
        else
            Row<false>(dest, source, width, row);
    }
};

// The same conversions in integer arithmetic, eight pixels per step, for sources with 8 bits
// per channel and destinations with at most 8 bits per field. A channel u of 0..255 with the
// offset d = m / 32 (every offset of both tables has that form) is stored as
// trunc(u x (1/255) x s + d) by the float path; that is floor((s x u + floor(255 x m / 32)) / 255)
// for every u, m and s = 2^n - 1 with n <= 8 (the exact value never lies within the float
// error of an integer), computed here in 16-bit lanes. The tests compare every value of every
// channel at every offset with the float path.
template <std::size_t D, std::size_t S>
struct ByteConverter {
    using Source = Sse2Kernel<S>;
    using Dest = Sse2Kernel<D>;
    static constexpr std::uint32_t IN = Source::BYTES;
    static constexpr std::uint32_t OUT = Dest::BYTES;

    // Every stored field is a source byte kept in place or a constant: a mask and an OR.
    static constexpr bool MovesBytes() {
        for (int c = 0; c < 4; ++c) {
            const PackedField& in = Source::LAYOUT.field[c];
            const PackedField& out = Dest::LAYOUT.field[c];
            if (out.bits != 0 && in.bits != 0 && (out.bits != 8 || out.shift != in.shift)) return false;
        }
        return OUT == 4;
    }
    static constexpr bool Eligible() {
        if (IN != 3 && IN != 4) return false;
        for (int c = 0; c < 4; ++c) {
            const PackedField& in = Source::LAYOUT.field[c];
            if (in.bits != 0 && (in.bits != 8 || in.shift % 8 != 0)) return false;
            if (Dest::LAYOUT.field[c].bits > 8) return false;
        }
        return OUT == 2 || MovesBytes();
    }
    static constexpr std::uint32_t MovedMask() {
        std::uint32_t mask = 0;
        for (int c = 0; c < 4; ++c) {
            if (Dest::LAYOUT.field[c].bits != 0 && Source::LAYOUT.field[c].bits != 0)
                mask |= 0xFFu << Dest::LAYOUT.field[c].shift;
        }
        return mask;
    }

    // The stored bits of the channels that the source lacks (each decodes to its constant),
    // for the four offsets, as four 32-bit lanes.
    static __m128i Constants(__m128 d) {
        __m128i bits = _mm_setzero_si128();
        AddConstant<0>(bits, d);
        AddConstant<1>(bits, d);
        AddConstant<2>(bits, d);
        AddConstant<3>(bits, d);
        return bits;
    }
    template <int C>
    static void AddConstant(__m128i& bits, __m128 d) {
        if constexpr (Dest::LAYOUT.field[C].bits != 0 && Source::LAYOUT.field[C].bits == 0) {
            bits = _mm_or_si128(bits, Dest::template EncodeChannel<C>(_mm_set1_ps(Source::LAYOUT.constant[C]), d));
        }
    }

    // The low (or high) 16 bits of eight 32-bit lanes as eight 16-bit lanes; the
    // sign-extension makes the saturating pack keep them.
    static __m128i LowHalves(__m128i first, __m128i second) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(first, 16), 16),
                               _mm_srai_epi32(_mm_slli_epi32(second, 16), 16));
    }
    static __m128i HighHalves(__m128i first, __m128i second) {
        return _mm_packs_epi32(_mm_srai_epi32(first, 16), _mm_srai_epi32(second, 16));
    }

    // Channel C of eight pixels quantised and placed in its destination field.
    template <int C>
    static void AddChannel(__m128i& pixels, __m128i low, __m128i high, __m128i rounding) {
        constexpr PackedField in = Source::LAYOUT.field[C];
        constexpr PackedField out = Dest::LAYOUT.field[C];
        if constexpr (out.bits != 0 && in.bits != 0) {
            const __m128i halves = in.shift < 16 ? low : high;
            const __m128i u = in.shift % 16 == 0 ? _mm_and_si128(halves, _mm_set1_epi16(0xFF)) : _mm_srli_epi16(halves, 8);
            const __m128i y = _mm_add_epi16(_mm_mullo_epi16(u, _mm_set1_epi16((1 << out.bits) - 1)), rounding);
            // floor(y / 255) = (y x 0x8081) >> 23 for every 16-bit y.
            __m128i q = _mm_srli_epi16(_mm_mulhi_epu16(y, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
            if constexpr (out.shift != 0) q = _mm_slli_epi16(q, out.shift);
            pixels = _mm_or_si128(pixels, q);
        }
    }

    static __m128i Keyed(__m128i pixels, __m128i keyed, __m128i keyedPixels) {
        return _mm_or_si128(_mm_and_si128(keyed, keyedPixels), _mm_andnot_si128(keyed, pixels));
    }

    template <bool Keyed_>
    static void Eight(BYTE* dest, const BYTE* source, __m128i rounding, __m128i constants, __m128i keyMask,
                      __m128i keyBits, __m128i keyedPixel) {
        const __m128i first = LoadFour<IN>(source);
        const __m128i second = LoadFour<IN>(source + 4 * IN);
        if constexpr (MovesBytes()) {
            const __m128i moved = _mm_set1_epi32(static_cast<int>(MovedMask()));
            __m128i low = _mm_or_si128(_mm_and_si128(first, moved), constants);
            __m128i high = _mm_or_si128(_mm_and_si128(second, moved), constants);
            if constexpr (Keyed_) {
                low = Keyed(low, _mm_cmpeq_epi32(_mm_and_si128(first, keyMask), keyBits), keyedPixel);
                high = Keyed(high, _mm_cmpeq_epi32(_mm_and_si128(second, keyMask), keyBits), keyedPixel);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + 16), high);
        } else {
            const __m128i low = LowHalves(first, second);
            const __m128i high = HighHalves(first, second);
            __m128i pixels = constants;
            AddChannel<0>(pixels, low, high, rounding);
            AddChannel<1>(pixels, low, high, rounding);
            AddChannel<2>(pixels, low, high, rounding);
            AddChannel<3>(pixels, low, high, rounding);
            if constexpr (Keyed_) {
                const __m128i keyed = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_and_si128(first, keyMask), keyBits),
                                                      _mm_cmpeq_epi32(_mm_and_si128(second, keyMask), keyBits));
                pixels = Keyed(pixels, keyed, keyedPixel);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), pixels);
        }
    }

    template <bool Keyed_>
    static void Row(BYTE* dest, const BYTE* source, std::uint32_t width, const PackedConversionRow& row,
                    const std::int16_t (&terms)[4]) {
        const __m128 d = _mm_loadu_ps(row.offsets);
        const __m128i rounding = _mm_setr_epi16(terms[0], terms[1], terms[2], terms[3], terms[0], terms[1], terms[2], terms[3]);
        __m128i constants = Constants(d);
        __m128i keyedPixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.keyedPixel));
        if constexpr (!MovesBytes()) {
            // Sixteen-bit destination pixels: the four lanes twice over.
            constants = LowHalves(constants, constants);
            keyedPixel = LowHalves(keyedPixel, keyedPixel);
        }
        const __m128i keyMask = _mm_set1_epi32(static_cast<int>(row.keyMask));
        const __m128i keyBits = _mm_set1_epi32(static_cast<int>(row.keyBits));
        ForEachStep<IN, OUT, 8>(dest, source, width, [&](BYTE* to, const BYTE* from) {
            Eight<Keyed_>(to, from, rounding, constants, keyMask, keyBits, keyedPixel);
        });
    }

    static void Convert(BYTE* dest, const BYTE* source, std::uint32_t width, const PackedConversionRow& row) {
        // floor(255 x m / 32) for the offsets m / 32; any other offset takes the float path.
        std::int16_t terms[4];
        for (int k = 0; k < 4; ++k) {
            const float m = row.offsets[k] * 32.0f;
            if (!(m >= 0.0f && m < 32.0f) || m != static_cast<float>(static_cast<int>(m))) {
                Converter<D, S>::Convert(dest, source, width, row);
                return;
            }
            terms[k] = static_cast<std::int16_t>(255 * static_cast<int>(m) / 32);
        }
        if (row.keyed)
            Row<true>(dest, source, width, row, terms);
        else
            Row<false>(dest, source, width, row, terms);
    }
};

// The conversions from sources with wider channels (10 or 16 bits, and 2-bit alphas), and
// into destinations with them, in integer arithmetic four pixels per step where it stores
// exactly what the float path stores.
//
// A field of n bits holding u decodes to fl(u x 1/N) (N = 2^n - 1) and a field of k bits
// stores trunc(fl(fl(v x S) + m / 32)) (S = 2^k - 1; both offset tables hold m / 32 with m
// 16 or odd). For every (n, k) of these layouts but the ROUNDED_PAIRS, that is the exact
// quotient floor((32 S u + m N) / (32 N)) at every u and table offset: the exact value then
// never lies within the float error of an integer. The quotient is computed as
// (x A + C[m]) >> K, with x the field in one 16-bit half of a 32-bit lane (u x 2^e, or
// u - 32768 for a 16-bit field) and one _mm_madd_epi16 for the product; A, K and C are
// derived at compile time so that every u lands on its quotient (MakeQuotient), and channels
// without such a form keep the float operations. The tests compare every value of every
// field at every offset with the float path.

// The (n, k) pairs whose float results are not all exact quotients (found by comparing every
// u at every table offset): single-precision rounding lifts a few of them by one.
constexpr struct {
    int n, k;
} ROUNDED_PAIRS[] = {{10, 16}, {16, 6}, {16, 10}};

constexpr bool Rounded(int n, int k) {
    for (const auto& pair : ROUNDED_PAIRS) {
        if (pair.n == n && pair.k == k) return true;
    }
    return false;
}

// The offsets m / 32 of the rounding table (m = 16) and of the ordered dither (odd m).
constexpr bool IsTableOffset(int m) { return m == 16 || (m > 0 && m < 32 && (m & 1) == 1); }

constexpr std::int64_t Gcd(std::int64_t a, std::int64_t b) { return b == 0 ? a : Gcd(b, a % b); }

// The ceiling of a / b for b > 0.
constexpr std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? (a + b - 1) / b : -(-a / b); }

// Where a source channel is read from for the product: a lane of the four pixels, shifted
// right by `shift`, masked and (for 16-bit fields) with the top bit of its half flipped, so
// that the half holds exactly x = u x 2^e, or u - 32768 read as signed.
struct LaneOf {
    int lane = -1;  // 0 or 1; -1: the channel has no field
    int half = 0;   // 0: bits 0-15, 1: bits 16-31
    int e = 0;
    bool flip = false;
};

struct SourceLanes {
    int shift[2] = {};
    std::uint32_t mask[2] = {};
    std::uint32_t flip[2] = {};
    bool used[2] = {};
    bool taken[2][2] = {};  // [lane][half]: one field per half, since the product reads all of it
    LaneOf channel[4] = {};
    bool valid = true;
};

// Whether field f fits a lane shifted right by s, and where.
constexpr bool FitLane(const PackedField& f, int s, LaneOf& at) {
    if (f.shift < s) return false;
    const int pos = f.shift - s;
    if (f.bits == 16 && (pos == 0 || pos == 16)) {
        at = LaneOf{0, pos / 16, 0, true};
        return true;
    }
    // Below the sign bit of its half.
    if (pos + f.bits <= 15) {
        at = LaneOf{0, 0, pos, false};
        return true;
    }
    if (pos >= 16 && pos + f.bits <= 31) {
        at = LaneOf{0, 1, pos - 16, false};
        return true;
    }
    return false;
}

// Puts channel c into a free half of the lane, where its field fits one.
constexpr bool Place(SourceLanes& lanes, int lane, int c, const PackedField& f) {
    LaneOf at;
    if (!FitLane(f, lanes.shift[lane], at) || lanes.taken[lane][at.half]) return false;
    at.lane = lane;
    lanes.channel[c] = at;
    lanes.used[lane] = true;
    lanes.taken[lane][at.half] = true;
    lanes.mask[lane] |= ((1u << f.bits) - 1u) << (f.shift - lanes.shift[lane]);
    if (at.flip) lanes.flip[lane] |= 0x8000u << (16 * at.half);
    return true;
}

// Lane 0 is the pixel itself; the fields that do not fit it go to lane 1, the pixel shifted
// right by the least amount that fits them all.
constexpr SourceLanes PlanLanes(const PackedLayout& source) {
    SourceLanes lanes;
    bool rest[4] = {};
    bool anyRest = false;
    for (int c = 0; c < 4; ++c) {
        const PackedField& f = source.field[c];
        if (f.bits != 0 && !Place(lanes, 0, c, f)) rest[c] = anyRest = true;
    }
    if (!anyRest) return lanes;
    for (int s = 1; s < 32; ++s) {
        SourceLanes trial = lanes;
        trial.shift[1] = s;
        bool fits = true;
        for (int c = 0; c < 4 && fits; ++c) {
            if (rest[c]) fits = Place(trial, 1, c, source.field[c]);
        }
        if (fits) return trial;
    }
    lanes.valid = false;
    return lanes;
}

// q = (x A + C[m]) >> K for x of the lane's half; `exact` false: no such form.
struct Quotient {
    bool exact = false;
    int K = 0;
    std::int32_t A = 0;
    std::uint32_t C[32] = {};
    bool anyC = false;
};

// The C that put every u of an n-bit field on floor((S1 u + t1) / N1), as the interval
// [lo, hi]; empty when lo > hi. Within a run of equal quotients x A grows with u, so its
// first u bounds C from below and its last from above.
struct Bounds {
    std::int64_t lo, hi;
};
constexpr Bounds CBounds(int n, const LaneOf& at, std::int64_t S1, std::int64_t N1, std::int64_t t1, int K,
                         std::int64_t A) {
    const std::int64_t N = (std::int64_t(1) << n) - 1;
    auto x = [&](std::int64_t u) { return at.flip ? u - 32768 : u << at.e; };
    Bounds b{-(std::int64_t(1) << 62), std::int64_t(1) << 62};
    const std::int64_t qLast = (S1 * N + t1) / N1;
    for (std::int64_t v = t1 / N1; v <= qLast && b.lo <= b.hi; ++v) {
        const std::int64_t first = v * N1 - t1 <= 0 ? 0 : CeilDiv(v * N1 - t1, S1);
        std::int64_t last = CeilDiv((v + 1) * N1 - t1, S1) - 1;
        if (last > N) last = N;
        if (first > last) continue;
        const std::int64_t low = (v << K) - x(first) * A;
        const std::int64_t high = ((v + 1) << K) - x(last) * A - 1;
        if (low > b.lo) b.lo = low;
        if (high < b.hi) b.hi = high;
    }
    return b;
}

// Instructions that move q from bits K.. of y to bits d.. of the pixel.
constexpr int PlacementCost(int K, int d) {
    if (K == 0 && d == 0) return 0;
    if (K == d || d == 0 || K == 0) return 1;
    return 2;
}

// The form of an n-bit field read at `at` into a k-bit field at bit d: among the K whose
// product fits and for which some A near S 2^K / (N 2^e) has C for every table offset, the
// one that places q most cheaply, the largest K among equals.
constexpr Quotient MakeQuotient(int n, const LaneOf& at, int k, int d) {
    Quotient best;
    if (Rounded(n, k)) return best;
    const std::int64_t N = (std::int64_t(1) << n) - 1, S = (std::int64_t(1) << k) - 1, g = Gcd(S, N);
    const std::int64_t S1 = S / g, N1 = N / g;
    const int e = at.flip ? 0 : at.e;
    int bestCost = 3;
    for (int K = 32 - k; K >= 0; --K) {
        const int cost = PlacementCost(K, d);
        if (cost >= bestCost) continue;
        // round(S 2^K / (N 2^e))
        const std::int64_t scaledN = N << e;
        const std::int64_t nearest = ((S << K) * 2 + scaledN) / (2 * scaledN);
        for (std::int64_t A : {nearest, nearest - 1, nearest + 1}) {
            if (A <= 0 || A > 32767) continue;
            Quotient q;
            q.exact = true;
            q.K = K;
            q.A = static_cast<std::int32_t>(A);
            for (int m = 0; m < 32 && q.exact; ++m) {
                if (!IsTableOffset(m)) continue;
                // floor((32 S u + m N) / (32 N)) = floor((S1 u + t1) / N1) with t1 = floor(m N1 / 32)
                const Bounds b = CBounds(n, at, S1, N1, m * N1 / 32, K, A);
                if (b.lo > b.hi) q.exact = false;
                q.C[m] = static_cast<std::uint32_t>(b.lo);
                if (b.lo != 0) q.anyC = true;
            }
            if (q.exact) {
                best = q;
                bestCost = cost;
                break;
            }
        }
    }
    return best;
}

template <std::size_t D, std::size_t S>
struct IntegerConverter {
    // Converter<D, S>, its fallback, asserts that both layouts are unsigned colour layouts.
    using Source = Sse2Kernel<S>;
    using Dest = Sse2Kernel<D>;
    static constexpr std::uint32_t IN = Source::BYTES;
    static constexpr std::uint32_t OUT = Dest::BYTES;
    static_assert(OUT == 2 || OUT == 4);

    static constexpr SourceLanes LANES = PlanLanes(Source::LAYOUT);
    static_assert(LANES.valid);

    enum class Kind { None, Constant, Moved, Copied, Product, Float };
    // Equal widths store u itself (the quotient of u S / S plus an offset below 1).
    static constexpr bool SameWidth(int c) {
        const PackedField& in = Source::LAYOUT.field[c];
        return in.bits == Dest::LAYOUT.field[c].bits && !Rounded(in.bits, in.bits);
    }
    static constexpr Quotient QuotientOf(int c) {
        const PackedField& in = Source::LAYOUT.field[c];
        const PackedField& out = Dest::LAYOUT.field[c];
        if (in.bits == 0 || out.bits == 0 || SameWidth(c)) return Quotient{};
        return MakeQuotient(in.bits, LANES.channel[c], out.bits, out.shift);
    }
    static constexpr Quotient QUOTIENTS[4] = {QuotientOf(0), QuotientOf(1), QuotientOf(2), QuotientOf(3)};
    static constexpr Kind KindOf(int c) {
        const PackedField& in = Source::LAYOUT.field[c];
        const PackedField& out = Dest::LAYOUT.field[c];
        if (out.bits == 0) return Kind::None;
        if (in.bits == 0) return Kind::Constant;
        if (SameWidth(c)) return in.shift == out.shift ? Kind::Moved : Kind::Copied;
        return QUOTIENTS[c].exact ? Kind::Product : Kind::Float;
    }
    static constexpr Kind KINDS[4] = {KindOf(0), KindOf(1), KindOf(2), KindOf(3)};
    static constexpr std::uint32_t MovedMask() {
        std::uint32_t mask = 0;
        for (int c = 0; c < 4; ++c) {
            const PackedField& out = Dest::LAYOUT.field[c];
            if (KINDS[c] == Kind::Moved) mask |= ((1u << out.bits) - 1u) << out.shift;
        }
        return mask;
    }

    // Per row: C[m] of each product at the four offsets, and the stored bits of the channels
    // that the source lacks.
    struct RowTerms {
        __m128i c[4];
        __m128i constants;
    };

    template <int C>
    static void AddConstant(__m128i& bits, __m128 d) {
        if constexpr (KINDS[C] == Kind::Constant) {
            bits = _mm_or_si128(bits, Dest::template EncodeChannel<C>(_mm_set1_ps(Source::LAYOUT.constant[C]), d));
        }
    }

    template <int L>
    static __m128i Lane(__m128i p) {
        if constexpr (!LANES.used[L]) {
            return p;
        } else {
            __m128i lane = p;
            if constexpr (LANES.shift[L] != 0) lane = _mm_srli_epi32(lane, LANES.shift[L]);
            if constexpr (LANES.mask[L] != (0xFFFFFFFFu >> LANES.shift[L])) {
                lane = _mm_and_si128(lane, _mm_set1_epi32(static_cast<int>(LANES.mask[L])));
            }
            if constexpr (LANES.flip[L] != 0) lane = _mm_xor_si128(lane, _mm_set1_epi32(static_cast<int>(LANES.flip[L])));
            return lane;
        }
    }

    template <int C>
    static void AddChannel(__m128i& pixel, __m128i p, __m128i lane0, __m128i lane1, const RowTerms& terms, __m128 d) {
        constexpr PackedField in = Source::LAYOUT.field[C];
        constexpr PackedField out = Dest::LAYOUT.field[C];
        constexpr std::uint32_t fieldMask = ((1u << out.bits) - 1u) << out.shift;
        if constexpr (KINDS[C] == Kind::Copied) {
            __m128i moved = in.shift > out.shift ? _mm_srli_epi32(p, in.shift - out.shift)
                                                 : _mm_slli_epi32(p, out.shift - in.shift);
            pixel = _mm_or_si128(pixel, _mm_and_si128(moved, _mm_set1_epi32(static_cast<int>(fieldMask))));
        } else if constexpr (KINDS[C] == Kind::Product) {
            constexpr Quotient q = QUOTIENTS[C];
            constexpr LaneOf at = LANES.channel[C];
            const __m128i lane = at.lane == 0 ? lane0 : lane1;
            __m128i y = _mm_madd_epi16(lane, _mm_set1_epi32(at.half == 0 ? q.A : q.A << 16));
            if constexpr (q.anyC) y = _mm_add_epi32(y, terms.c[C]);
            // q is bits K.. of y, which is below 2^(K + k): moved to bits shift.., it keeps the
            // remainder below it unless one of the two is 0.
            constexpr int K = q.K, shift = out.shift;
            if constexpr (K > shift) y = _mm_srli_epi32(y, K - shift);
            if constexpr (K < shift) y = _mm_slli_epi32(y, shift - K);
            if constexpr (K != 0 && shift != 0) y = _mm_and_si128(y, _mm_set1_epi32(static_cast<int>(fieldMask)));
            pixel = _mm_or_si128(pixel, y);
        } else if constexpr (KINDS[C] == Kind::Float) {
            // Decoded unsigned values need no clamp before an unsigned field.
            pixel = _mm_or_si128(pixel, Dest::template EncodeChannel<C, false>(Source::template DecodeChannel<C>(p), d));
        }
    }

    template <bool Keyed>
    static __m128i Four(__m128i p, const RowTerms& terms, __m128 d, __m128i keyMask, __m128i keyBits,
                        __m128i keyedPixel) {
        const __m128i lane0 = Lane<0>(p);
        const __m128i lane1 = Lane<1>(p);
        __m128i pixel = terms.constants;
        if constexpr (MovedMask() != 0) pixel = _mm_or_si128(pixel, _mm_and_si128(p, _mm_set1_epi32(static_cast<int>(MovedMask()))));
        AddChannel<0>(pixel, p, lane0, lane1, terms, d);
        AddChannel<1>(pixel, p, lane0, lane1, terms, d);
        AddChannel<2>(pixel, p, lane0, lane1, terms, d);
        AddChannel<3>(pixel, p, lane0, lane1, terms, d);
        if constexpr (Keyed) {
            // A pixel whose stored fields equal the key's decodes to the key colour exactly.
            const __m128i keyed = _mm_cmpeq_epi32(_mm_and_si128(p, keyMask), keyBits);
            pixel = _mm_or_si128(_mm_and_si128(keyed, keyedPixel), _mm_andnot_si128(keyed, pixel));
        }
        return pixel;
    }

    // Four pixels, or eight into 16-bit pixels (packed into one store).
    static constexpr std::uint32_t STEP = OUT == 2 ? 8 : 4;

    template <bool Keyed>
    static void Step(BYTE* dest, const BYTE* source, const RowTerms& terms, __m128 d, __m128i keyMask,
                     __m128i keyBits, __m128i keyedPixel) {
        const __m128i first = Four<Keyed>(LoadFour<IN>(source), terms, d, keyMask, keyBits, keyedPixel);
        if constexpr (OUT == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), first);
        } else {
            const __m128i second = Four<Keyed>(LoadFour<IN>(source + 4 * IN), terms, d, keyMask, keyBits, keyedPixel);
            // Sign-extend the low 16 bits so that the saturating pack keeps them unchanged.
            const __m128i pixels = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(first, 16), 16),
                                                   _mm_srai_epi32(_mm_slli_epi32(second, 16), 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), pixels);
        }
    }

    template <bool Keyed>
    static void Row(BYTE* dest, const BYTE* source, std::uint32_t width, const PackedConversionRow& row,
                    const RowTerms& terms) {
        const __m128 d = _mm_loadu_ps(row.offsets);
        const __m128i keyMask = _mm_set1_epi32(static_cast<int>(row.keyMask));
        const __m128i keyBits = _mm_set1_epi32(static_cast<int>(row.keyBits));
        const __m128i keyedPixel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.keyedPixel));
        ForEachStep<IN, OUT, STEP>(dest, source, width, [&](BYTE* to, const BYTE* from) {
            Step<Keyed>(to, from, terms, d, keyMask, keyBits, keyedPixel);
        });
    }

    static void Convert(BYTE* dest, const BYTE* source, std::uint32_t width, const PackedConversionRow& row) {
        // The forms hold for the offsets of the two tables; any other takes the float path.
        int m[4];
        for (int k = 0; k < 4; ++k) {
            const float scaled = row.offsets[k] * 32.0f;
            m[k] = static_cast<int>(scaled);
            if (!(scaled >= 0.0f && scaled < 32.0f) || scaled != static_cast<float>(m[k]) || !IsTableOffset(m[k])) {
                Converter<D, S>::Convert(dest, source, width, row);
                return;
            }
        }
        RowTerms terms;
        for (int c = 0; c < 4; ++c) {
            const Quotient& q = QUOTIENTS[c];
            terms.c[c] = _mm_setr_epi32(static_cast<int>(q.C[m[0]]), static_cast<int>(q.C[m[1]]),
                                        static_cast<int>(q.C[m[2]]), static_cast<int>(q.C[m[3]]));
        }
        const __m128 d = _mm_loadu_ps(row.offsets);
        terms.constants = _mm_setzero_si128();
        AddConstant<0>(terms.constants, d);
        AddConstant<1>(terms.constants, d);
        AddConstant<2>(terms.constants, d);
        AddConstant<3>(terms.constants, d);
        if (row.keyed)
            Row<true>(dest, source, width, row, terms);
        else
            Row<false>(dest, source, width, row, terms);
    }
};

template <std::size_t D, std::size_t S>
constexpr ConvertPackedRowFn ConverterOf() {
    if constexpr (ByteConverter<D, S>::Eligible()) {
        return &ByteConverter<D, S>::Convert;
    } else {
        return &IntegerConverter<D, S>::Convert;
    }
}

struct ConverterEntry {
    std::size_t dest;
    std::size_t source;
    ConvertPackedRowFn convert;
};

template <std::size_t D, std::size_t... S>
constexpr void AddRow(ConverterEntry*& at, std::index_sequence<S...>) {
    ((*at++ = ConverterEntry{IndexOf(DESTINATIONS[D]), IndexOf(SOURCES[S]),
                             ConverterOf<IndexOf(DESTINATIONS[D]), IndexOf(SOURCES[S])>()}),
     ...);
}

template <std::size_t... D>
constexpr std::array<ConverterEntry, std::size(DESTINATIONS) * std::size(SOURCES)> MakeConverters(
    std::index_sequence<D...>) {
    std::array<ConverterEntry, std::size(DESTINATIONS) * std::size(SOURCES)> entries{};
    ConverterEntry* at = entries.data();
    (AddRow<D>(at, std::make_index_sequence<std::size(SOURCES)>{}), ...);
    return entries;
}

constexpr auto CONVERTERS = MakeConverters(std::make_index_sequence<std::size(DESTINATIONS)>{});

}  // namespace

ConvertPackedRowFn FindPackedRowConverterSse2(const PackedLayout& dest, const PackedLayout& source) {
    for (const ConverterEntry& entry : CONVERTERS) {
        if (&PACKED_LAYOUTS[entry.dest] == &dest && &PACKED_LAYOUTS[entry.source] == &source) return entry.convert;
    }
    return nullptr;
}

#else

ConvertPackedRowFn FindPackedRowConverterSse2(const PackedLayout&, const PackedLayout&) { return nullptr; }

#endif
