// The codec class of the regular packed formats and the scalar row kernels.
#include "codecs/packed_layout.h"
#include "codecs/packed_layout_table.h"

#include <bit>
#include <cmath>
#include <cstring>

// LoadPixel copies bytes into the low end of an integer, so field shifts count from the first
// stored byte only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian integers");

namespace {

// A field of 0 bits gets mask 0 and keeps its constant as decodeBias: decoding yields the constant
// and encoding adds no bits.
PackedChannel MakeChannel(const PackedField& field, float constant) {
    PackedChannel channel{};
    channel.decodeBias = field.bits == 0 ? constant : 0.0f;
    if (field.bits == 0) return channel;  // stores nothing, decodes to the constant
    // 1u << 32 is undefined, so a 32-bit field takes its mask directly.
    const std::uint32_t mask = (field.bits == 32) ? 0xFFFFFFFFu : ((1u << field.bits) - 1u);
    channel.fieldShift = field.shift;
    channel.fieldMask = mask;
    // For 8 bits: scale 128, 0x80 decodes to -128/128 = -1, 0x7F to 127/128, and encoding clamps
    // to [-128, 127].
    if (field.isSigned) {
        // s = 2^(n-1); the most negative field decodes to exactly -1.
        const float scale = std::ldexp(1.0f, field.bits - 1);
        channel.signFix = 1u << (field.bits - 1);
        channel.decodeScale = 1.0f / scale;
        channel.encodeScale = scale;
        channel.low = -scale;
        channel.high = scale - 1.0f;
    } else {
        // For 5 bits: mask 31, u decodes to u/31 and encoding clamps v x 31 to [0, 31].
        const float scale = static_cast<float>(mask);
        channel.decodeScale = 1.0f / scale;
        channel.encodeScale = scale;
        channel.low = 0.0f;
        channel.high = scale;
    }
    return channel;
}

template <std::uint32_t Bytes>
std::uint64_t LoadPixel(const BYTE* p) {
    // Bytes beyond the pixel stay zero, so 3- and 6-byte pixels load as whole integers.
    std::uint64_t value = 0;
    std::memcpy(&value, p, Bytes);
    return value;
}

template <std::uint32_t Bytes>
void StorePixel(BYTE* p, std::uint64_t value) {
    std::memcpy(p, &value, Bytes);
}

float DecodeChannel(const PackedChannel& c, std::uint64_t pixel) {
    const std::uint32_t field = static_cast<std::uint32_t>(pixel >> c.fieldShift) & c.fieldMask;
    // For unsigned fields signFix is 0 and this leaves the field as it is; for signed ones it
    // sign-extends from the field's top bit.
    const std::int32_t value = static_cast<std::int32_t>((field ^ c.signFix) - c.signFix);
    return static_cast<float>(value) * c.decodeScale + c.decodeBias;
}

std::uint64_t EncodeChannel(const PackedChannel& c, float v, float offset) {
    // offset is the rounding or dither term added before TruncateClamped; masking keeps only the
    // field's n bits of a negative value, so -1 in 8 bits stores 0xFF.
    const std::int32_t field = TruncateClamped(v * c.encodeScale + offset, c.low, c.high);
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(field) & c.fieldMask) << c.fieldShift;
}

template <std::uint32_t Bytes>
void DecodeRowOf(const PackedPlan& plan, const BYTE* source, std::uint32_t width, ColorF* out) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint64_t pixel = LoadPixel<Bytes>(source + x * Bytes);
        out[x] = ColorF{DecodeChannel(plan.channel[0], pixel), DecodeChannel(plan.channel[1], pixel),
                        DecodeChannel(plan.channel[2], pixel), DecodeChannel(plan.channel[3], pixel)};
    }
}

template <std::uint32_t Bytes>
void EncodeRowOf(const PackedPlan& plan, BYTE* dest, std::uint32_t width, const ColorF* in, const float* offsets) {
    for (std::uint32_t x = 0; x < width; ++x) {
        const ColorF& c = in[x];
        // The four offsets repeat along the row, pixel x taking offsets[x & 3].
        const float d = offsets[x & 3];
        std::uint64_t pixel;
        if (plan.luminance) {
            // Channels 1 and 2 copy channel 0's field, so the luminance is stored once.
            pixel = EncodeChannel(plan.channel[0], LuminanceOf(c.r, c.g, c.b), d);
        } else {
            pixel = EncodeChannel(plan.channel[0], c.r, d) | EncodeChannel(plan.channel[1], c.g, d) |
                    EncodeChannel(plan.channel[2], c.b, d);
        }
        // A layout without alpha has mask 0 here and adds nothing.
        pixel |= EncodeChannel(plan.channel[3], c.a, d);
        StorePixel<Bytes>(dest + x * Bytes, pixel);
    }
}

}  // namespace

// Converters are looked up by the address of a layout in this table, so callers pass these
// pointers rather than copies.
const PackedLayout* FindPackedLayout(D3DFORMAT format) {
    for (const PackedLayout& layout : PACKED_LAYOUTS) {
        if (layout.format == format) return &layout;
    }
    return nullptr;
}

PackedPlan MakePackedPlan(const PackedLayout& layout) {
    PackedPlan plan{};
    plan.bytesPerPixel = layout.bitsPerPixel / 8;
    plan.luminance = layout.luminance;
    for (int c = 0; c < 4; ++c) plan.channel[c] = MakeChannel(layout.field[c], layout.constant[c]);
    if (layout.luminance) {
        // Decoding spreads the one luminance over r, g and b; encoding stores it once.
        plan.channel[1] = plan.channel[0];
        plan.channel[2] = plan.channel[0];
    }
    return plan;
}

// A size without a case leaves out untouched.
void DecodePackedRowScalar(const PackedPlan& plan, const BYTE* source, std::uint32_t width, ColorF* out) {
    switch (plan.bytesPerPixel) {
    case 1: DecodeRowOf<1>(plan, source, width, out); break;
    case 2: DecodeRowOf<2>(plan, source, width, out); break;
    case 3: DecodeRowOf<3>(plan, source, width, out); break;
    case 4: DecodeRowOf<4>(plan, source, width, out); break;
    case 6: DecodeRowOf<6>(plan, source, width, out); break;
    case 8: DecodeRowOf<8>(plan, source, width, out); break;
    default: break;
    }
}

void EncodePackedRowScalar(const PackedPlan& plan, BYTE* dest, std::uint32_t width, const ColorF* in,
                           const float* offsets) {
    switch (plan.bytesPerPixel) {
    case 1: EncodeRowOf<1>(plan, dest, width, in, offsets); break;
    case 2: EncodeRowOf<2>(plan, dest, width, in, offsets); break;
    case 3: EncodeRowOf<3>(plan, dest, width, in, offsets); break;
    case 4: EncodeRowOf<4>(plan, dest, width, in, offsets); break;
    case 6: EncodeRowOf<6>(plan, dest, width, in, offsets); break;
    case 8: EncodeRowOf<8>(plan, dest, width, in, offsets); break;
    default: break;
    }
}

// Scalar kernels are the default; the SSE2 pair replaces them only when both exist, so decode and
// encode come from the same family.
PackedCodec::PackedCodec(const PixelRegion& region, const PackedLayout& layout)
    : PixelCodec(region, layout.bitsPerPixel, layout.domain),
      layout(layout),
      plan(MakePackedPlan(layout)),
      decodeRow(DecodePackedRowScalar),
      encodeRow(EncodePackedRowScalar) {
    const PackedRowKernels sse2 = FindPackedRowKernelsSse2(layout);
    if (sse2.decode && sse2.encode) {
        decodeRow = sse2.decode;
        encodeRow = sse2.encode;
    }
}

void PackedCodec::DecodeRow(std::uint32_t y, std::uint32_t z, ColorF* out) {
    // size_t arithmetic keeps the offset from wrapping 32 bits on large surfaces.
    decodeRow(plan, pixels + static_cast<std::size_t>(y) * rowPitch + static_cast<std::size_t>(z) * slicePitch,
              width, out);
    if (colorKey != 0) ApplyColorKey(out);
}

void PackedCodec::EncodeRow(std::uint32_t y, std::uint32_t z, const ColorF* in) {
    // The input is converted first, so the kernel only sees values in this layout's domain.
    if (sourceDomain != 0) in = ConvertDomain(in);
    encodeRow(plan, pixels + static_cast<std::size_t>(y) * rowPitch + static_cast<std::size_t>(z) * slicePitch,
              width, in, ditherTable + (y & 3) * 8 + (z & 3));
}

namespace {

// The stored bits of the source's colour key and of its stored fields, when the key's
// stored form decodes exactly to the snapped key colour. Decoding is one to one per field,
// so a pixel then decodes to the key colour exactly when its fields hold those bits.
bool StoredKey(const PackedCodec& source, std::uint32_t* mask, std::uint32_t* bits) {
    const PackedPlan& plan = source.Plan();
    // The key's bits must fit in the 32-bit keyBits.
    if (plan.bytesPerPixel > 4) return false;
    *mask = 0;
    for (const PackedChannel& channel : plan.channel) *mask |= channel.fieldMask << channel.fieldShift;
    BYTE stored[8] = {};
    // The key is encoded with RoundingTable and decoded back; only an exact round trip lets a bit
    // comparison stand in for a colour comparison.
    EncodePackedRowScalar(plan, stored, 1, &source.keyColor, RoundingTable);
    ColorF decoded;
    DecodePackedRowScalar(plan, stored, 1, &decoded);
    const ColorF& key = source.keyColor;
    if (!(decoded.r == key.r && decoded.g == key.g && decoded.b == key.b && decoded.a == key.a)) return false;
    // stored starts zeroed, so bytes past a shorter pixel read as 0.
    std::memcpy(bits, stored, 4);
    *bits &= *mask;
    return true;
}

}  // namespace

// Returns false with dest untouched when either side is not packed, dest needs domain conversion,
// the sizes differ, no SSE2 converter exists, or the key has no exact stored form.
bool ConvertRowsDirectly(PixelCodec& dest, const PixelCodec& source) {
    auto* to = dynamic_cast<PackedCodec*>(&dest);
    const auto* from = dynamic_cast<const PackedCodec*>(&source);
    if (!to || !from || to->sourceDomain != 0 || to->width != from->width || to->height != from->height ||
        to->depth != from->depth)
        return false;
    const ConvertPackedRowFn convert = FindPackedRowConverterSse2(to->Layout(), from->Layout());
    if (!convert) return false;
    PackedConversionRow row{};
    if (from->colorKey != 0) {
        if (!StoredKey(*from, &row.keyMask, &row.keyBits)) return false;
        row.keyed = true;
    }
    const ColorF transparent[4] = {};
    for (std::uint32_t z = 0; z < to->depth; ++z) {
        for (std::uint32_t y = 0; y < to->height; ++y) {
            // The same offsets EncodeRow would use, so a converted row stores what decoding then
            // encoding would.
            row.offsets = to->ditherTable + (y & 3) * 8 + (z & 3);
            if (row.keyed) {
                // A keyed pixel decodes as transparent black: what that encodes to here.
                BYTE keyed[16] = {};
                // Four transparent pixels are encoded with this row's offsets, so keyedPixel[k]
                // matches the dither of pixels at x & 3 == k.
                EncodePackedRowScalar(to->Plan(), keyed, 4, transparent, row.offsets);
                for (std::uint32_t k = 0; k < 4; ++k) {
                    // Cleared first because memcpy fills only bytesPerPixel bytes of the 32-bit
                    // lane.
                    row.keyedPixel[k] = 0;
                    std::memcpy(&row.keyedPixel[k], keyed + k * to->bytesPerPixel, to->bytesPerPixel);
                }
            }
            convert(to->pixels + std::size_t(y) * to->rowPitch + std::size_t(z) * to->slicePitch,
                    from->pixels + std::size_t(y) * from->rowPitch + std::size_t(z) * from->slicePitch, to->width,
                    row);
        }
    }
    return true;
}
