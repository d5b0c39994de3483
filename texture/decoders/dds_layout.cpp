/*
 * Maps a DDS pixel-format block to a Direct3D format, maps a Direct3D format back to its table
 * row, and sizes one stored level. FindDdsFormat walks DDS_FORMATS in order and asks Matches about
 * each row. Matches compares the flags exactly, and then only the fields that the row's flags
 * select through the COMPARES masks. FindDdsFormatRow looks a row up by its Direct3D format
 * instead. DdsLevelLayout turns a row and a level's sides into pitch and rows, and the reader
 * multiplies these by depth to step from level to level through the file. The read-only table is
 * the only shared state.
 */
#include "texture/decoders/dds_layout.h"

namespace {

// Searched in order; the first row whose flags are equal and whose significant fields are
// equal gives the format. For the depth row the green position holds the depth mask.
const DdsFormatRow DDS_FORMATS[] = {
    {D3DFMT_R8G8B8, {0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, 24},
    {D3DFMT_A8R8G8B8, {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 32},
    {D3DFMT_X8R8G8B8, {0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 32},
    {D3DFMT_R5G6B5, {0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0}, 16},
    {D3DFMT_X1R5G5B5, {0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}, 16},
    {D3DFMT_A8P8, {0x21, 0, 16, 0, 0, 0, 0xFF00}, 16},
    {D3DFMT_P8, {0x20, 0, 8, 0, 0, 0, 0}, 8},
    {D3DFMT_A1R5G5B5, {0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}, 16},
    {D3DFMT_A4R4G4B4, {0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}, 16},
    {D3DFMT_R3G3B2, {0x40, 0, 8, 0xE0, 0x1C, 0x3, 0}, 8},
    {D3DFMT_A8, {0x2, 0, 8, 0, 0, 0, 0xFF}, 8},
    {D3DFMT_A8R3G3B2, {0x41, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00}, 16},
    {D3DFMT_X4R4G4B4, {0x40, 0, 16, 0xF00, 0xF0, 0xF, 0}, 16},
    {D3DFMT_A2B10G10R10, {0x41, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, 32},
    {D3DFMT_G16R16, {0x40, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}, 32},
    {D3DFMT_L8, {0x20000, 0, 8, 0xFF, 0, 0, 0}, 8},
    {D3DFMT_A8L8, {0x20001, 0, 16, 0xFF, 0, 0, 0xFF00}, 16},
    {D3DFMT_A4L4, {0x20001, 0, 8, 0xF, 0, 0, 0xF0}, 8},
    {D3DFMT_V8U8, {0x80000, 0, 16, 0xFF, 0xFF00, 0, 0}, 16},
    {D3DFMT_L6V5U5, {0x40000, 0, 16, 0x1F, 0x3E0, 0xFC00, 0}, 16},
    {D3DFMT_X8L8V8U8, {0x40000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, 32},
    {D3DFMT_Q8W8V8U8, {0x80000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 32},
    {D3DFMT_V16U16, {0x80000, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0}, 32},
    {D3DFMT_W11V11U10, {0x80000, 0, 32, 0x3FF, 0x1FFC00, 0xFFE00000, 0}, 32},
    {D3DFMT_A2W10V10U10, {0x80001, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}, 32},
    {D3DFMT_UYVY, {0x4, D3DFMT_UYVY, 0, 0, 0, 0, 0}, 16},
    {D3DFMT_YUY2, {0x4, D3DFMT_YUY2, 0, 0, 0, 0, 0}, 16},
    {D3DFMT_DXT1, {0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0}, 16},
    {D3DFMT_DXT2, {0x4, D3DFMT_DXT2, 0, 0, 0, 0, 0}, 16},
    {D3DFMT_DXT3, {0x4, D3DFMT_DXT3, 0, 0, 0, 0, 0}, 16},
    {D3DFMT_DXT4, {0x4, D3DFMT_DXT4, 0, 0, 0, 0, 0}, 16},
    {D3DFMT_DXT5, {0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0}, 16},
    {D3DFMT_D16_LOCKABLE, {0x400, 0, 16, 0, 0xFFFF, 0, 0}, 16},
};

// A field counts only when the row's flags meet that field's COMPARES mask, and fourCC counts only
// under DDPF_FOURCC. Because the flags must be equal, a file whose flags carry any extra bit
// matches no row.
bool Matches(const DdsPixelFormat& row, const DdsPixelFormat& file) {
    const std::uint32_t f = row.flags;
    return file.flags == f && (!(f & DDPF_FOURCC) || file.fourCC == row.fourCC) &&
           (!(f & COMPARES_BIT_COUNT) || file.bitCount == row.bitCount) &&
           (!(f & COMPARES_RED) || file.red == row.red) && (!(f & COMPARES_GREEN) || file.green == row.green) &&
           (!(f & COMPARES_BLUE) || file.blue == row.blue) && (!(f & COMPARES_ALPHA) || file.alpha == row.alpha);
}

}  // namespace

// The first match wins, so the table's order settles any file that several rows would accept; null
// makes the reader refuse the file.
const DdsFormatRow* FindDdsFormat(const DdsPixelFormat& file) {
    for (const DdsFormatRow& row : DDS_FORMATS) {
        if (Matches(row.match, file)) {
            return &row;
        }
    }
    return nullptr;
}

// The search is by format alone, so the match fields play no part here.
const DdsFormatRow* FindDdsFormatRow(D3DFORMAT format) {
    for (const DdsFormatRow& row : DDS_FORMATS) {
        if (row.format == format) return &row;
    }
    return nullptr;
}

// The block formats round each side up to whole 4 x 4 blocks: a 10 x 10 DXT1 level gives pitch 3 x
// 8 = 24 and 3 rows, 72 bytes. A 1 x 1 level still takes one whole block, 8 bytes.
void DdsLevelLayout(const DdsFormatRow& row, std::uint64_t w, std::uint64_t h, std::uint64_t* pitch,
                    std::uint64_t* rows) {
    switch (row.format) {
    case D3DFMT_DXT1:
        *pitch = (w + 3) / 4 * 8;
        *rows = (h + 3) / 4;
        break;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        *pitch = (w + 3) / 4 * 16;
        *rows = (h + 3) / 4;
        break;
    // Two pixels share 4 bytes, so an odd width rounds up: width 3 gives pitch 8.
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
        *pitch = (w + 1) / 2 * 4;
        *rows = h;
        break;
    // Every row's bitsPerPixel is a multiple of 8 here, so the division loses nothing. For
    // example, R5G6B5 at width 10 gives pitch 20.
    default:
        *pitch = row.bitsPerPixel / 8 * w;
        *rows = h;
        break;
    }
}
