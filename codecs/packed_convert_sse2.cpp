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
        // Three-byte pixels are loaded 16 bytes at a time: two more pixels must follow.
        constexpr std::uint32_t AHEAD = IN == 3 ? 6 : 4;
        std::uint32_t x = 0;
        for (; x + AHEAD <= width; x += 4) {
            StoreFour<OUT>(dest + x * OUT, Four<Keyed>(LoadFour<IN>(source + x * IN), d, keyMask, keyBits, keyedPixel));
        }
        // The last pixels through a zero-padded copy, each at its place in the dither pattern.
        for (; x < width; x += 4) {
            const std::uint32_t count = width - x < 4 ? width - x : 4;
            alignas(16) BYTE in[16] = {};
            alignas(16) BYTE out[16] = {};
            std::memcpy(in, source + x * IN, count * IN);
            StoreFour<OUT>(out, Four<Keyed>(LoadFour<IN>(in), d, keyMask, keyBits, keyedPixel));
            std::memcpy(dest + x * OUT, out, count * OUT);
        }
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
        // Three-byte pixels are loaded 16 bytes at a time: two more pixels must follow.
        constexpr std::uint32_t AHEAD = IN == 3 ? 10 : 8;
        std::uint32_t x = 0;
        for (; x + AHEAD <= width; x += 8) {
            Eight<Keyed_>(dest + x * OUT, source + x * IN, rounding, constants, keyMask, keyBits, keyedPixel);
        }
        // The last pixels through a zero-padded copy, each at its place in the dither pattern.
        for (; x < width; x += 8) {
            const std::uint32_t count = width - x < 8 ? width - x : 8;
            alignas(16) BYTE in[32] = {};
            alignas(16) BYTE out[32] = {};
            std::memcpy(in, source + x * IN, count * IN);
            Eight<Keyed_>(out, in, rounding, constants, keyMask, keyBits, keyedPixel);
            std::memcpy(dest + x * OUT, out, count * OUT);
        }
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

template <std::size_t D, std::size_t S>
constexpr ConvertPackedRowFn ConverterOf() {
    if constexpr (ByteConverter<D, S>::Eligible()) {
        return &ByteConverter<D, S>::Convert;
    } else {
        return &Converter<D, S>::Convert;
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
