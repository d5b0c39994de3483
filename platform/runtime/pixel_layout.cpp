/*
 * Describes how pixels of each storage kind lie in memory, and encodes, decodes and fills packed
 * colour and depth pixels. Format facts come from FindFormatTraits and FindPackedLayout.
 * ComputeLevelLayout and PixelOffset share one rule per StorageKind: packed rows padded to 4
 * bytes, 4x4 blocks, or horizontal pairs of pixels. Colour fills narrow each 8-bit channel, encode
 * one pixel and copy it by doubling; decoding widens channels back by bit repetition, using an
 * SSE2 row converter when one exists for the format. Pixels are read and written little-endian,
 * byte by byte.
 */
#include "platform/runtime/pixel_layout.h"

#include <cmath>
#include <cstring>

namespace {

// An 8-bit channel rounded to `bits` bits.
DWORD NarrowChannel(DWORD value8, UINT bits) {
    // Rounds to nearest. For 5 bits the maximum is 31, so 128 gives (3968+127)/255 = 16 and 255
    // gives 31. A field of 0 bits always yields 0.
    DWORD maximum = (1u << bits) - 1;
    return (value8 * maximum + 127) / 255;
}

// A `bits`-bit channel widened to 8 bits by repeating its bits.
DWORD WidenChannel(DWORD value, UINT bits) {
    // With 5 bits, 16 (10000b) repeats to 1000010000b = 528, which is shifted right by 2 to give
    // 132; 31 gives 255. Channels wider than 8 bits keep their top 8 bits.
    if (bits >= 8) return value >> (bits - 8);
    DWORD result = 0;
    int filled = 0;
    while (filled < 8) {
        result = (result << bits) | value;
        filled += static_cast<int>(bits);
    }
    return result >> (filled - 8);
}

// Assembles at most 4 bytes, lowest address first, into the low end of the DWORD.
DWORD ReadPixel(const BYTE* pixel, UINT bytes) {
    DWORD value = 0;
    for (UINT i = 0; i < bytes; ++i) value |= static_cast<DWORD>(pixel[i]) << (8 * i);
    return value;
}

void WritePixel(BYTE* pixel, UINT bytes, DWORD value) {
    for (UINT i = 0; i < bytes; ++i) pixel[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

// Image-only formats count as unknown here. `layout` may be null when the caller only asks whether
// the format has a layout.
bool FindFormatLayout(D3DFORMAT format, FormatLayout* layout) {
    const FormatTraits* traits = FindFormatTraits(format);
    if (!traits || traits->imageOnly) return false;
    if (layout) *layout = {traits->storage, traits->unitBytes};
    return true;
}

bool IsDepthFormat(D3DFORMAT format) { return IsDepthStencil(format); }

LevelLayout ComputeLevelLayout(const FormatLayout& layout, UINT width, UINT height, UINT depth) {
    LevelLayout level;
    switch (layout.kind) {
        case StorageKind::PACKED:
            // Rows start on 4-byte boundaries.
            level.rowPitch = (width * layout.bytes + 3) & ~3u;
            level.rows = height;
            break;
        case StorageKind::BLOCK:
            // Each unit covers a 4x4 block. A 10x6 level with 8-byte units has 3 blocks (24 bytes)
            // per row and 2 block rows.
            level.rowPitch = ((width + 3) / 4) * layout.bytes;
            level.rows = (height + 3) / 4;
            break;
        case StorageKind::PAIR:
            // Each unit holds two horizontally adjacent pixels, so a width of 5 takes 3 units.
            level.rowPitch = ((width + 1) / 2) * layout.bytes;
            level.rows = height;
            break;
    }
    level.slicePitch = level.rowPitch * level.rows;
    // The slice size is widened to size_t before it is multiplied by depth, so volumes larger than
    // a UINT can hold still get the right total.
    level.bytes = static_cast<std::size_t>(level.slicePitch) * depth;
    return level;
}

// Gives the start of the unit that holds the pixel. For block and pair formats this is shared by
// every pixel in the unit.
std::size_t PixelOffset(const FormatLayout& layout, UINT rowPitch, UINT x, UINT y) {
    switch (layout.kind) {
        case StorageKind::BLOCK:
            return static_cast<std::size_t>(y / 4) * rowPitch + static_cast<std::size_t>(x / 4) * layout.bytes;
        case StorageKind::PAIR:
            return static_cast<std::size_t>(y) * rowPitch + static_cast<std::size_t>(x / 2) * layout.bytes;
        case StorageKind::PACKED:
            break;
    }
    return static_cast<std::size_t>(y) * rowPitch + static_cast<std::size_t>(x) * layout.bytes;
}

// Counts the halvings of the largest dimension until it reaches 0, which is its bit length. 256x64
// gives 9 levels (256 down to 1), and all-zero sizes give 0.
UINT FullChainLength(UINT width, UINT height, UINT depth) {
    UINT largest = width;
    if (height > largest) largest = height;
    if (depth > largest) largest = depth;
    UINT levels = 0;
    while (largest != 0) {
        ++levels;
        largest >>= 1;
    }
    return levels;
}

// Right and bottom are exclusive. Block formats need edges on multiples of 4, but right and bottom
// may also stop at the image edge, so for width 10 the span 8..10 is valid. Pair formats need an
// even left edge.
bool IsValidImageRect(D3DFORMAT format, UINT width, UINT height, LONG left, LONG top, LONG right,
                      LONG bottom) {
    if (left < 0 || top < 0 || left > right || top > bottom) return false;
    if (static_cast<UINT>(right) > width || static_cast<UINT>(bottom) > height) return false;
    FormatLayout layout;
    if (!FindFormatLayout(format, &layout)) return false;
    if (layout.kind == StorageKind::BLOCK) {
        if (left % 4 != 0 || top % 4 != 0) return false;
        if (right % 4 != 0 && static_cast<UINT>(right) != width) return false;
        if (bottom % 4 != 0 && static_cast<UINT>(bottom) != height) return false;
    } else if (layout.kind == StorageKind::PAIR) {
        if (left % 2 != 0) return false;
        if (right % 2 != 0 && static_cast<UINT>(right) != width) return false;
    }
    return true;
}

const PackedLayout* FindColorLayout(D3DFORMAT format) {
    const PackedLayout* layout = FindPackedLayout(format);
    // Packed layouts that IsColorLayout rejects return null, so the fill and conversion functions
    // treat them as unknown.
    return layout && IsColorLayout(*layout) ? layout : nullptr;
}

bool CanEncodeColor(D3DFORMAT format) { return FindColorLayout(format) != nullptr; }

namespace {

// Writes `count` copies of a pixel of `bytes` bytes: the first by hand, the rest by
// doubling the filled span, so a whole row costs a few block copies.
void FillRepeated(BYTE* pixels, const void* pixel, std::size_t bytes, UINT count) {
    // For 5 pixels of 4 bytes, the copies are 4 bytes, then 4, 8 and finally 4, for 20 bytes in
    // all.
    if (count == 0) return;
    std::memcpy(pixels, pixel, bytes);
    std::size_t filled = bytes;
    const std::size_t total = bytes * count;
    while (filled < total) {
        std::size_t chunk = filled < total - filled ? filled : total - filled;
        std::memcpy(pixels + filled, pixels, chunk);
        filled += chunk;
    }
}

}  // namespace

void FillColor(BYTE* pixels, D3DFORMAT format, UINT count, D3DCOLOR color) {
    const PackedLayout* c = FindColorLayout(format);
    if (!c) return;
    // Fields 0 to 2 are red, green and blue, and field 3 is alpha. Alpha is encoded only when the
    // format stores it.
    const PackedField& alpha = c->field[3];
    DWORD value = 0;
    if (alpha.bits) value |= NarrowChannel(color >> 24, alpha.bits) << alpha.shift;
    for (int channel = 0; channel < 3; ++channel) {
        // r, g and b are bytes 2, 1 and 0 of the colour.
        const PackedField& field = c->field[channel];
        value |= NarrowChannel((color >> (8 * (2 - channel))) & 0xFF, field.bits) << field.shift;
    }
    // The pixel is built in a zeroed 8-byte buffer, of which the first bitsPerPixel/8 bytes are
    // used.
    BYTE pixel[8] = {};
    const UINT bytes = c->bitsPerPixel / 8;
    WritePixel(pixel, bytes, value);
    FillRepeated(pixels, pixel, bytes, count);
}

void ConvertToX8R8G8B8(const BYTE* pixels, D3DFORMAT format, UINT count, DWORD* out) {
    const PackedLayout* c = FindColorLayout(format);
    if (!c) {
        // Formats with no colour layout produce black pixels with zero alpha.
        std::memset(out, 0, static_cast<std::size_t>(count) * sizeof(DWORD));
        return;
    }
    const UINT bytes = c->bitsPerPixel / 8;
    auto channel = [](DWORD value, const PackedField& field) {
        return WidenChannel((value >> field.shift) & ((1u << field.bits) - 1), field.bits);
    };
    for (UINT i = 0; i < count; ++i) {
        DWORD value = ReadPixel(pixels + static_cast<std::size_t>(i) * bytes, bytes);
        // Alpha is forced to 0xFF whatever the source stores.
        out[i] = 0xFF000000u | (channel(value, c->field[0]) << 16) | (channel(value, c->field[1]) << 8) |
                 channel(value, c->field[2]);
    }
}

void ConvertRowsToX8R8G8B8(const BYTE* pixels, UINT pitch, D3DFORMAT format, UINT width, UINT height, DWORD* out) {
    // The fast converter is looked up once per call. Each input row advances by `pitch`, while the
    // output packs exactly `width` DWORDs per row.
    const X8R8G8B8RowConverter fast = FindX8R8G8B8RowConverterSse2(format);
    for (UINT y = 0; y < height; ++y) {
        const BYTE* row = pixels + static_cast<std::size_t>(y) * pitch;
        DWORD* target = out + static_cast<std::size_t>(y) * width;
        if (fast)
            fast(row, width, target);
        else
            ConvertToX8R8G8B8(row, format, width, target);
    }
}

bool CanClearDepth(D3DFORMAT format) { return IsDepthFormat(format); }

void FillDepth(BYTE* pixels, D3DFORMAT format, UINT count, float z) {
    // Depth is clamped to 0..1, and floor(x+0.5) rounds half up. For D16, 0.5 gives
    // floor(32767.5+0.5) = 32768.
    double depth = z < 0.0f ? 0.0 : (z > 1.0f ? 1.0 : static_cast<double>(z));
    switch (format) {
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE: {
            WORD value = static_cast<WORD>(std::floor(depth * 65535.0 + 0.5));
            FillRepeated(pixels, &value, 2, count);
            return;
        }
        case D3DFMT_D32: {
            DWORD value = static_cast<DWORD>(std::floor(depth * 4294967295.0 + 0.5));
            FillRepeated(pixels, &value, 4, count);
            return;
        }
        case D3DFMT_D15S1: {
            // The stencil bit of each pixel is kept.
            const WORD value = static_cast<WORD>(static_cast<WORD>(std::floor(depth * 32767.0 + 0.5)) << 1);
            for (UINT i = 0; i < count; ++i) {
                BYTE* p = pixels + 2 * static_cast<std::size_t>(i);
                WORD old;
                // memcpy reads and writes the word without the buffer needing 2-byte alignment.
                std::memcpy(&old, p, 2);
                WORD stored = static_cast<WORD>(value | (old & 1));
                std::memcpy(p, &stored, 2);
            }
            return;
        }
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_D24X4S4: {
            // The low byte (stencil or padding) of each pixel is kept.
            const DWORD value = static_cast<DWORD>(std::floor(depth * 16777215.0 + 0.5)) << 8;
            for (UINT i = 0; i < count; ++i) {
                BYTE* p = pixels + 4 * static_cast<std::size_t>(i);
                DWORD old;
                std::memcpy(&old, p, 4);
                DWORD stored = value | (old & 0xFF);
                std::memcpy(p, &stored, 4);
            }
            return;
        }
        // Other formats are left untouched.
        default:
            return;
    }
}
