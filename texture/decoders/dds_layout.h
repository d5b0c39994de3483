// The layout of DirectDraw surface files, shared by the reader and the writer: the header
// constants, the pixel-format table that maps a file's pixel format to a Direct3D format,
// and the size of a stored level.
#pragma once

#include <cstdint>

#include "platform/d3d8.h"

constexpr std::uint32_t DDS_MAGIC = 0x20534444;  // "DDS "
constexpr std::uint32_t DDS_HEADER_BYTES = 128;   // magic and header
constexpr std::uint32_t DDS_PALETTE_BYTES = 1024;
constexpr std::uint32_t DDSD_DEPTH = 0x800000;
constexpr std::uint32_t DDSCAPS2_CUBEMAP_FACES = 0xFC00;
constexpr std::uint32_t DDPF_PALETTEINDEXED8 = 0x20;

// Which pixel-format fields a row's flags make significant.
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t COMPARES_BIT_COUNT = 0xC4462;
constexpr std::uint32_t COMPARES_RED = 0xE4040;
constexpr std::uint32_t COMPARES_GREEN = 0xC4440;
constexpr std::uint32_t COMPARES_BLUE = 0xC4040;
constexpr std::uint32_t COMPARES_ALPHA = 0x80003;

struct DdsPixelFormat {
    std::uint32_t flags;
    std::uint32_t fourCC;
    std::uint32_t bitCount;
    std::uint32_t red, green, blue, alpha;
};

struct DdsFormatRow {
    D3DFORMAT format;
    DdsPixelFormat match;
    std::uint32_t bitsPerPixel;  // storage bits, as the pixel format catalogue gives them
};


// The first row whose flags are equal and whose significant fields are equal, or null.
const DdsFormatRow* FindDdsFormat(const DdsPixelFormat& file);
// The row of a Direct3D format, or null when DDS files cannot hold it.
const DdsFormatRow* FindDdsFormatRow(D3DFORMAT format);

// Row pitch and rows per slice of one level (DXT rows are rows of 4 x 4 blocks). Rows are
// not padded; a level takes pitch x rows x depth bytes.
void DdsLevelLayout(const DdsFormatRow& row, std::uint64_t w, std::uint64_t h, std::uint64_t* pitch,
                    std::uint64_t* rows);
