// What kind of storage each pixel format has, asked in one place by every layer: whether
// it is packed per pixel, in 4 x 4 blocks (DXT) or in 2 x 1 pairs (YUV), how many bytes
// one storage unit takes, and whether it is a depth or a palettised format.
#pragma once

#include <cstdint>

#include "platform/d3d8.h"

enum class FormatStorage : std::uint8_t {
    PACKED,  // one unit per pixel
    BLOCK,   // one unit per 4 x 4 block of pixels
    PAIR,    // one unit per two horizontally neighbouring pixels
};

struct FormatTraits {
    D3DFORMAT format;
    FormatStorage storage;
    std::uint8_t unitWidth;   // pixels across one unit: 1, 4 or 2
    std::uint8_t unitHeight;  // pixels down one unit: 1 or 4
    std::uint8_t unitBytes;   // bytes of one pixel, block or pair
    bool depth;               // a depth (and stencil) format
    bool palettised;          // P8 and A8P8: pixels index a palette
    bool imageOnly;           // a private 16-bit-per-channel image format, never given to Direct3D
};

// The traits of a format, or null for formats that hold no pixels (D3DFMT_UNKNOWN, vertex
// and index data, unknown FOURCCs).
const FormatTraits* FindFormatTraits(D3DFORMAT format);

// The questions most callers ask; each is false for a format without traits.
bool IsBlockCompressed(D3DFORMAT format);  // DXT1 to DXT5
bool IsPairedYuv(D3DFORMAT format);        // UYVY and YUY2
bool IsDepthStencil(D3DFORMAT format);
bool IsPalettised(D3DFORMAT format);        // P8 and A8P8
// Bytes of one 4 x 4 block: 8 for DXT1, 16 for DXT2 to DXT5, 0 for any other format.
std::uint32_t BlockBytes(D3DFORMAT format);
