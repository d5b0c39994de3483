// One row per pixel format: its storage unit and the few yes-or-no traits callers ask.
#include "codecs/format_traits.h"

#include <strings.h>

#include "codecs/private_formats.h"

namespace {

constexpr FormatTraits Packed(D3DFORMAT format, const char* name, std::uint8_t bytes) {
    return {format, name, FormatStorage::PACKED, 1, 1, bytes, false, false, false};
}
constexpr FormatTraits Depth(D3DFORMAT format, const char* name, std::uint8_t bytes) {
    return {format, name, FormatStorage::PACKED, 1, 1, bytes, true, false, false};
}
constexpr FormatTraits Palettised(D3DFORMAT format, const char* name, std::uint8_t bytes) {
    return {format, name, FormatStorage::PACKED, 1, 1, bytes, false, true, false};
}
constexpr FormatTraits ImageOnly(D3DFORMAT format, const char* name, std::uint8_t bytes) {
    return {format, name, FormatStorage::PACKED, 1, 1, bytes, false, false, true};
}
constexpr FormatTraits Block(D3DFORMAT format, const char* name, std::uint8_t bytes) {
    return {format, name, FormatStorage::BLOCK, 4, 4, bytes, false, false, false};
}
constexpr FormatTraits Pair(D3DFORMAT format, const char* name) {
    return {format, name, FormatStorage::PAIR, 2, 1, 4, false, false, false};
}

// Each row names its format once; the name is the constant's without its D3DFMT_ prefix.
#define PACKED(format, bytes) Packed(D3DFMT_##format, #format, bytes)
#define DEPTH(format, bytes) Depth(D3DFMT_##format, #format, bytes)
#define PALETTISED(format, bytes) Palettised(D3DFMT_##format, #format, bytes)
#define IMAGE_ONLY(format, bytes) ImageOnly(D3DFMT_##format, #format, bytes)
#define BLOCK(format, bytes) Block(D3DFMT_##format, #format, bytes)
#define PAIR(format) Pair(D3DFMT_##format, #format)
constexpr FormatTraits TRAITS[] = {
    PACKED(R8G8B8, 3), PACKED(A8R8G8B8, 4), PACKED(X8R8G8B8, 4), PACKED(R5G6B5, 2), PACKED(X1R5G5B5, 2),
    PACKED(A1R5G5B5, 2), PACKED(A4R4G4B4, 2), PACKED(R3G3B2, 1), PACKED(A8, 1), PACKED(A8R3G3B2, 2),
    PACKED(X4R4G4B4, 2), PACKED(A2B10G10R10, 4), PACKED(G16R16, 4), PALETTISED(A8P8, 2),
    PALETTISED(P8, 1), PACKED(L8, 1), PACKED(A8L8, 2), PACKED(A4L4, 1), PACKED(V8U8, 2),
    PACKED(L6V5U5, 2), PACKED(X8L8V8U8, 4), PACKED(Q8W8V8U8, 4), PACKED(V16U16, 4),
    PACKED(W11V11U10, 4), PACKED(A2W10V10U10, 4), PAIR(UYVY), PAIR(YUY2), BLOCK(DXT1, 8),
    BLOCK(DXT2, 16), BLOCK(DXT3, 16), BLOCK(DXT4, 16), BLOCK(DXT5, 16), DEPTH(D16_LOCKABLE, 2),
    DEPTH(D32, 4), DEPTH(D15S1, 2), DEPTH(D24S8, 4), DEPTH(D24X8, 4), DEPTH(D24X4S4, 4), DEPTH(D16, 2),
    IMAGE_ONLY(L16_PRIVATE, 2), IMAGE_ONLY(AL16_PRIVATE, 4), IMAGE_ONLY(R16_PRIVATE, 6),
    IMAGE_ONLY(AR16_PRIVATE, 8),
};
#undef PACKED
#undef DEPTH
#undef PALETTISED
#undef IMAGE_ONLY
#undef BLOCK
#undef PAIR

}  // namespace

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

std::uint32_t BlockBytes(D3DFORMAT format) {
    const FormatTraits* traits = FindFormatTraits(format);
    return traits && traits->storage == FormatStorage::BLOCK ? traits->unitBytes : 0;
}

const char* PixelFormatName(D3DFORMAT format) {
    const FormatTraits* traits = FindFormatTraits(format);
    return traits ? traits->name : nullptr;
}

D3DFORMAT PixelFormatFromName(const char* name) {
    if (name == nullptr) return D3DFMT_UNKNOWN;
    if (strncasecmp(name, "D3DFMT_", 7) == 0) name += 7;
    for (const FormatTraits& traits : TRAITS) {
        if (strcasecmp(traits.name, name) == 0) return traits.format;
    }
    return D3DFMT_UNKNOWN;
}
