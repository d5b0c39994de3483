// SSE2 converters of colour rows into X8R8G8B8, the rows Present shows. They are generated
// from the codecs' packed layouts, so every shift, mask and widening factor is a constant
// of the format: 16-bit pixels go eight to a step in 16-bit lanes, 32-bit pixels four to a
// step, and A8R8G8B8 and X8R8G8B8, whose channels are already bytes in place, take only the
// opaque alpha.
#include "platform/runtime/pixel_layout.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "codecs/packed_layout_table.h"

namespace {

// Widening a field to 8 bits by repeating its bits (what the reference does) is a product
// and a shift: field x (1 + 2^bits + 2^(2 bits) + ...) holds as many repeats as fill 8
// bits, and the shift drops those past 8. Fields of 8 bits or more keep their top 8 bits:
// a factor of 1. For fields of up to 8 bits the product stays below 2^16, so 16-bit
// multiplies hold it.
struct Widening {
    std::uint16_t factor;
    int shift;
};

constexpr Widening WideningOf(unsigned bits) {
    const unsigned repeats = bits >= 8 ? 1 : (8 + bits - 1) / bits;
    unsigned factor = 0;
    for (unsigned k = 0; k < repeats; ++k) factor |= 1u << (k * bits);
    return {static_cast<std::uint16_t>(factor), static_cast<int>(repeats * bits) - 8};
}

template <std::size_t I>
struct ColorRows {
    static constexpr const PackedLayout& LAYOUT = PACKED_LAYOUTS[I];
    static constexpr std::uint32_t BYTES = LAYOUT.bitsPerPixel / 8;
    static_assert(IsColorLayout(LAYOUT) && (BYTES == 2 || BYTES == 4));
    // Pixels per step: one 16-byte load.
    static constexpr UINT STEP = 16 / BYTES;
    // Red, green and blue as bytes 2, 1 and 0 already: the pixel is the result but for alpha.
    static constexpr bool BYTES_IN_PLACE = LAYOUT.field[0].shift == 16 && LAYOUT.field[0].bits == 8 &&
                                           LAYOUT.field[1].shift == 8 && LAYOUT.field[1].bits == 8 &&
                                           LAYOUT.field[2].shift == 0 && LAYOUT.field[2].bits == 8;

    // Channel C of every lane (16-bit lanes for 2-byte pixels, 32-bit lanes for 4-byte
    // ones), widened to 8 bits.
    template <int C>
    static __m128i Channel(__m128i p) {
        constexpr PackedField f = LAYOUT.field[C];
        constexpr Widening w = WideningOf(f.bits);
        constexpr std::uint32_t mask = (1u << f.bits) - 1u;
        __m128i field = p;
        if constexpr (f.shift != 0) field = BYTES == 2 ? _mm_srli_epi16(field, f.shift) : _mm_srli_epi32(field, f.shift);
        // A field at the top of the lane needs no mask.
        if constexpr (f.shift + f.bits < 8 * BYTES) {
            field = _mm_and_si128(field, BYTES == 2 ? _mm_set1_epi16(static_cast<short>(mask))
                                                    : _mm_set1_epi32(static_cast<int>(mask)));
        }
        // In 32-bit lanes the upper halves hold zeros, which the 16-bit product keeps.
        if constexpr (w.factor != 1) field = _mm_mullo_epi16(field, _mm_set1_epi16(static_cast<short>(w.factor)));
        if constexpr (w.shift != 0) field = BYTES == 2 ? _mm_srli_epi16(field, w.shift) : _mm_srli_epi32(field, w.shift);
        return field;
    }

    // One step: STEP pixels from `in` into STEP X8R8G8B8 pixels at `out`.
    static void Step(const BYTE* in, DWORD* out) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        auto* o = reinterpret_cast<__m128i*>(out);
        if constexpr (BYTES == 2) {
            // Bytes b, g in one 16-bit lane and r, 0xFF in another: interleaved, they are
            // the pixels' four bytes in memory order.
            const __m128i bg = _mm_or_si128(Channel<2>(p), _mm_slli_epi16(Channel<1>(p), 8));
            const __m128i ra = _mm_or_si128(Channel<0>(p), _mm_set1_epi16(static_cast<short>(0xFF00)));
            _mm_storeu_si128(o, _mm_unpacklo_epi16(bg, ra));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bg, ra));
        } else if constexpr (BYTES_IN_PLACE) {
            // Bits outside the three channels are only ever alpha or padding, which the
            // opaque alpha covers.
            static_assert(LAYOUT.field[3].bits == 0 || LAYOUT.field[3].shift == 24);
            _mm_storeu_si128(o, _mm_or_si128(p, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
        } else {
            __m128i pixel = _mm_or_si128(_mm_slli_epi32(Channel<0>(p), 16), _mm_slli_epi32(Channel<1>(p), 8));
            pixel = _mm_or_si128(pixel, Channel<2>(p));
            _mm_storeu_si128(o, _mm_or_si128(pixel, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
        }
    }

    static void Row(const BYTE* pixels, UINT count, DWORD* out) {
        UINT x = 0;
        for (; x + STEP <= count; x += STEP) Step(pixels + static_cast<std::size_t>(x) * BYTES, out + x);
        if (x < count) {
            // The last pixels take a step through copies, so that nothing past the row is
            // read or written.
            BYTE in[16] = {};
            DWORD converted[STEP];
            std::memcpy(in, pixels + static_cast<std::size_t>(x) * BYTES, static_cast<std::size_t>(count - x) * BYTES);
            Step(in, converted);
            std::memcpy(out + x, converted, static_cast<std::size_t>(count - x) * sizeof(DWORD));
        }
    }
};

template <std::size_t I>
constexpr X8R8G8B8RowConverter ConverterOf() {
    constexpr const PackedLayout& layout = PACKED_LAYOUTS[I];
    if constexpr (IsColorLayout(layout) && (layout.bitsPerPixel == 16 || layout.bitsPerPixel == 32)) {
        return &ColorRows<I>::Row;
    } else {
        return nullptr;
    }
}

// One entry per row of the layout table, null where it has no converter.
template <std::size_t... I>
constexpr auto MakeConverters(std::index_sequence<I...>) {
    return std::array<X8R8G8B8RowConverter, sizeof...(I)>{ConverterOf<I>()...};
}
constexpr auto CONVERTERS = MakeConverters(std::make_index_sequence<std::size(PACKED_LAYOUTS)>());

}  // namespace

X8R8G8B8RowConverter FindX8R8G8B8RowConverterSse2(D3DFORMAT format) {
    for (std::size_t i = 0; i < std::size(PACKED_LAYOUTS); ++i) {
        if (PACKED_LAYOUTS[i].format == format) return CONVERTERS[i];
    }
    return nullptr;
}

#else

X8R8G8B8RowConverter FindX8R8G8B8RowConverterSse2(D3DFORMAT) { return nullptr; }

#endif
