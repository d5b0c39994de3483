// How the runtime stores pixels of each format: bytes per pixel, 4 x 4 blocks or pixel
// pairs, the pitches of a level, and the few conversions the device itself needs (Clear
// into a colour or depth buffer, Present from the back buffer).
#pragma once

#include <cstddef>

#include "codecs/format_traits.h"
#include "codecs/packed_layout.h"
#include "platform/d3d8.h"

using StorageKind = FormatStorage;

struct FormatLayout {
    StorageKind kind;
    UINT bytes;  // per pixel (PACKED), per 4 x 4 block (BLOCK) or per 2 x 1 pair (PAIR)
};

// From the format traits. False for formats the runtime cannot store (D3DFMT_UNKNOWN, index
// and vertex formats, the private image formats, anything undeclared).
bool FindFormatLayout(D3DFORMAT format, FormatLayout* layout);
bool IsDepthFormat(D3DFORMAT format);

// The storage of one level: rows are pixel rows, or block rows for DXT.
struct LevelLayout {
    UINT rowPitch = 0;
    UINT rows = 0;
    UINT slicePitch = 0;
    std::size_t bytes = 0;  // slicePitch x depth
};
LevelLayout ComputeLevelLayout(const FormatLayout& layout, UINT width, UINT height, UINT depth);

// Byte offset of pixel (x, y) in a level, for a position that lock validation accepted
// (block-aligned for DXT, even x for YUV).
std::size_t PixelOffset(const FormatLayout& layout, UINT rowPitch, UINT x, UINT y);

// The size of the next level down: halved, never below 1.
constexpr UINT HalveLevelSize(UINT size) { return size > 1 ? size / 2 : 1; }
// Levels of a full chain down to 1 x 1 (x 1): the bit length of the largest side.
UINT FullChainLength(UINT width, UINT height, UINT depth);
constexpr bool IsPowerOfTwo(UINT value) { return value != 0 && (value & (value - 1)) == 0; }

// Whether `rect` (left, top, right, bottom) is a valid part of a width x height image for
// the format: inside, not inverted, block-aligned for DXT unless an edge is reached,
// pair-aligned in x for YUV.
bool IsValidImageRect(D3DFORMAT format, UINT width, UINT height, LONG left, LONG top, LONG right,
                      LONG bottom);

// Colour buffers: the ARGB formats the device can clear and present from. Their channels
// are described once, by the codecs' packed layouts: those of the unsigned domain that store
// red, green and blue in a pixel of at most 32 bits.
constexpr bool IsColorLayout(const PackedLayout& layout) {
    return layout.domain == DOMAIN_UNSIGNED && !layout.luminance && layout.bitsPerPixel <= 32 &&
           layout.field[0].bits != 0 && layout.field[1].bits != 0 && layout.field[2].bits != 0;
}
// The layout of a colour format, or null for any other format.
const PackedLayout* FindColorLayout(D3DFORMAT format);
bool CanEncodeColor(D3DFORMAT format);
// Writes `count` pixels of `color` (A8R8G8B8) in the format: each channel rounded to its
// field, (value x (2^bits - 1) + 127) / 255.
void FillColor(BYTE* pixels, D3DFORMAT format, UINT count, D3DCOLOR color);

// Converts `count` pixels of the format into X8R8G8B8 (the top byte is 0xFF), each channel
// widened to 8 bits by repeating its bits; zeros for a format that is not a colour format.
// The reference form: one pixel at a time through the layout, for every colour format.
void ConvertToX8R8G8B8(const BYTE* pixels, D3DFORMAT format, UINT count, DWORD* out);

// A converter of rows of one colour format into X8R8G8B8 that writes exactly what
// ConvertToX8R8G8B8 writes, reading nothing past the row's last pixel.
using X8R8G8B8RowConverter = void (*)(const BYTE* pixels, UINT count, DWORD* out);
// The SSE2 converters (pixel_layout_sse2.cpp), generated from the layouts for colour
// formats of 2- and 4-byte pixels (every back-buffer format among them); null for other
// formats and where the build has no SSE2.
X8R8G8B8RowConverter FindX8R8G8B8RowConverterSse2(D3DFORMAT format);

// Converts `height` rows of `width` pixels of the format, `pitch` bytes apart, into
// X8R8G8B8 rows of `width` pixels one after another: through the fastest converter the
// format has, else the reference form.
void ConvertRowsToX8R8G8B8(const BYTE* pixels, UINT pitch, D3DFORMAT format, UINT width, UINT height, DWORD* out);

// Depth buffers: writes `count` depth values of z (0..1), keeping stencil bits as they are.
bool CanClearDepth(D3DFORMAT format);
void FillDepth(BYTE* pixels, D3DFORMAT format, UINT count, float z);
