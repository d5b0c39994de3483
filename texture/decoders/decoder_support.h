// Small helpers shared by the image decoders: little-endian reads from a file image, the
// decoders' own limits, and the allocations a decoded record owns.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/windows_api.h"
#include "texture/decoded_image.h"

namespace decoder_support {

inline std::uint16_t ReadLe16(const BYTE* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t ReadLe32(const BYTE* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// How many 8 x 8 blocks the scans of a JPEG file may walk in all: 16 walks of a frame at
// MAX_IMAGE_PIXELS. Every scan walks each block of its components, whatever data it holds,
// so the time a file takes grows with this sum, not with its size. Scans past it are
// treated as the unread rest of a cut file. Well-formed files stay far below it: libjpeg's
// progressive script walks a colour frame about six times.
constexpr std::uint64_t MAX_JPEG_SCAN_BLOCKS = 16 * (MAX_IMAGE_PIXELS / 64);

// Every size a record carries (pitches, buffer sizes) must fit in 32 bits.
constexpr std::uint64_t MAX_RECORD_BYTES = 0xFFFFFFFFull;

// Pixel buffers and palettes that a record owns come from the C allocator, and the record
// frees them with std::free. Buffers are zeroed, so that pixels a file never sets (run-length
// skips, bytes of row padding) read as 0 rather than as leftover memory.
inline BYTE* AllocateImageBytes(std::uint64_t bytes) {
    if (bytes == 0 || bytes > MAX_RECORD_BYTES) {
        return nullptr;
    }
    return static_cast<BYTE*>(std::calloc(static_cast<std::size_t>(bytes), 1));
}

inline PALETTEENTRY* AllocatePalette() {
    return static_cast<PALETTEENTRY*>(std::calloc(256, sizeof(PALETTEENTRY)));
}

inline void SetOpaqueWhite(PALETTEENTRY* entries, unsigned from) {
    for (unsigned i = from; i < 256; ++i) {
        entries[i] = PALETTEENTRY{0xFF, 0xFF, 0xFF, 0xFF};
    }
}

// The description of a flat image: one slice, depth 1.
inline void DescribeFlatImage(DecodedImage& image, D3DFORMAT format, UINT width, UINT height, UINT rowPitch) {
    image.format = format;
    image.width = width;
    image.height = height;
    image.depth = 1;
    image.rowPitch = rowPitch;
    image.slicePitch = 0;
}

// A zeroed pixel buffer that the record owns; false when it cannot be had.
inline bool AllocateOwnedPixels(DecodedImage& image, std::uint64_t bytes) {
    image.pixels = AllocateImageBytes(bytes);
    if (!image.pixels) {
        return false;
    }
    image.ownsPixels = TRUE;
    return true;
}

}  // namespace decoder_support
