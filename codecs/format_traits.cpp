// One row per pixel format: its storage unit and the few yes-or-no traits callers ask.
#include "codecs/format_traits.h"

#include "codecs/private_formats.h"

namespace {

// Packed: one pixel per unit and no flags; the fields follow FormatTraits' order.
constexpr FormatTraits Packed(D3DFORMAT format, std::uint8_t bytes) {
    return {format, FormatStorage::PACKED, 1, 1, bytes, false, false, false};
}
// Same as Packed with the depth flag set.
constexpr FormatTraits Depth(D3DFORMAT format, std::uint8_t bytes) {
    return {format, FormatStorage::PACKED, 1, 1, bytes, true, false, false};
}
// Same as Packed with the palettised flag set.
constexpr FormatTraits Palettised(D3DFORMAT format, std::uint8_t bytes) {
    return {format, FormatStorage::PACKED, 1, 1, bytes, false, true, false};
}
// Same as Packed with the imageOnly flag set.
constexpr FormatTraits ImageOnly(D3DFORMAT format, std::uint8_t bytes) {
    return {format, FormatStorage::PACKED, 1, 1, bytes, false, false, true};
}
// One unit covers a 4 x 4 block; bytes is the size of a whole block.
constexpr FormatTraits Block(D3DFORMAT format, std::uint8_t bytes) {
    return {format, FormatStorage::BLOCK, 4, 4, bytes, false, false, false};
}
// Two horizontal pixels share one 4-byte unit.
constexpr FormatTraits Pair(D3DFORMAT format) { return {format, FormatStorage::PAIR, 2, 1, 4, false, false, false}; }

// Searched front to back, so a format listed twice would only ever find its first row.
constexpr FormatTraits TRAITS[] = {
    Packed(D3DFMT_R8G8B8, 3),       Packed(D3DFMT_A8R8G8B8, 4),    Packed(D3DFMT_X8R8G8B8, 4),
    Packed(D3DFMT_R5G6B5, 2),       Packed(D3DFMT_X1R5G5B5, 2),    Packed(D3DFMT_A1R5G5B5, 2),
    Packed(D3DFMT_A4R4G4B4, 2),     Packed(D3DFMT_R3G3B2, 1),      Packed(D3DFMT_A8, 1),
    Packed(D3DFMT_A8R3G3B2, 2),     Packed(D3DFMT_X4R4G4B4, 2),    Packed(D3DFMT_A2B10G10R10, 4),
    Packed(D3DFMT_G16R16, 4),       Palettised(D3DFMT_A8P8, 2),    Palettised(D3DFMT_P8, 1),
    Packed(D3DFMT_L8, 1),           Packed(D3DFMT_A8L8, 2),        Packed(D3DFMT_A4L4, 1),
    Packed(D3DFMT_V8U8, 2),         Packed(D3DFMT_L6V5U5, 2),      Packed(D3DFMT_X8L8V8U8, 4),
    Packed(D3DFMT_Q8W8V8U8, 4),     Packed(D3DFMT_V16U16, 4),      Packed(D3DFMT_W11V11U10, 4),
    Packed(D3DFMT_A2W10V10U10, 4),  Pair(D3DFMT_UYVY),             Pair(D3DFMT_YUY2),
    Block(D3DFMT_DXT1, 8),          Block(D3DFMT_DXT2, 16),        Block(D3DFMT_DXT3, 16),
    Block(D3DFMT_DXT4, 16),         Block(D3DFMT_DXT5, 16),        Depth(D3DFMT_D16_LOCKABLE, 2),
    Depth(D3DFMT_D32, 4),           Depth(D3DFMT_D15S1, 2),        Depth(D3DFMT_D24S8, 4),
    Depth(D3DFMT_D24X8, 4),         Depth(D3DFMT_D24X4S4, 4),      Depth(D3DFMT_D16, 2),
    ImageOnly(D3DFMT_L16_PRIVATE, 2), ImageOnly(D3DFMT_AL16_PRIVATE, 4), ImageOnly(D3DFMT_R16_PRIVATE, 6),
    ImageOnly(D3DFMT_AR16_PRIVATE, 8),
};

}  // namespace

// A linear scan; the pointer refers to the static table and stays valid for the whole program.
const FormatTraits* FindFormatTraits(D3DFORMAT format) {
    for (const FormatTraits& traits : TRAITS) {
        if (traits.format == format) return &traits;
    }
    return nullptr;
}

bool IsBlockCompressed(D3DFORMAT format) {
    const FormatTraits* traits = FindFormatTraits(format);
    return traits && traits->storage == FormatStorage::BLOCK;
}

bool IsPairedYuv(D3DFORMAT format) {
    const FormatTraits* traits = FindFormatTraits(format);
    return traits && traits->storage == FormatStorage::PAIR;
}

bool IsDepthStencil(D3DFORMAT format) {
    const FormatTraits* traits = FindFormatTraits(format);
    return traits && traits->depth;
}

bool IsPalettised(D3DFORMAT format) {
    const FormatTraits* traits = FindFormatTraits(format);
    return traits && traits->palettised;
}

// Only block formats report their unit size; packed and paired formats give 0 even though they
// have unitBytes.
std::uint32_t BlockBytes(D3DFORMAT format) {
    const FormatTraits* traits = FindFormatTraits(format);
    return traits && traits->storage == FormatStorage::BLOCK ? traits->unitBytes : 0;
}
