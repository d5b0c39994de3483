// DxtCodec: row requests turned into whole 4 x 4 blocks.
//
// Reading decodes one block row at a time and serves its four rows from that cache.
// Writing collects rows per block row and encodes the block row as soon as all four of its
// rows are there. Rows of a block row that the box does not supply are read back from the
// stored blocks when its first row arrives and count as present from then on, so a box
// that covers a block row only in part, in width or in height (a 5 x 5 level, a box
// starting at row 2), still completes it, and the pixels outside the box survive. Extents
// of 1 or 2 pixels across or down repeat their pixels over the whole block.
#include "codecs/dxt_codec.h"

#include <cstring>
#include <new>

#include "codecs/dxt_arithmetic.h"
#include "codecs/format_traits.h"

using namespace dxt;

namespace {

struct BlockFunctions {
    D3DFORMAT format;
    DecodeBlockFn decode;
    EncodeBlockFn encode;
    float alphaLevels;  // what the key's alpha is rounded to
};

constexpr BlockFunctions BLOCK_FUNCTIONS[] = {
    {D3DFMT_DXT1, UnpackDxt1Block, PackDxt1Block, 255.0f},  {D3DFMT_DXT2, UnpackDxt2Block, PackDxt2Block, 15.0f},
    {D3DFMT_DXT3, UnpackDxt3Block, PackDxt3Block, 15.0f},   {D3DFMT_DXT4, UnpackDxt4Block, PackDxt4Block, 255.0f},
    {D3DFMT_DXT5, UnpackDxt5Block, PackDxt5Block, 255.0f},
};

const BlockFunctions& FunctionsOf(std::uint32_t format) {
    for (const BlockFunctions& functions : BLOCK_FUNCTIONS) {
        if (functions.format == format) return functions;
    }
    return BLOCK_FUNCTIONS[0];  // the factory makes this codec for the five formats only
}

// 0 for an edge at 1, 1 for an edge at 2: such blocks repeat their one or two pixels.
std::uint32_t EdgeMask(UINT edge) { return edge == 1 ? 0 : (edge == 2 ? 1 : 3); }

constexpr std::uint32_t ALL_ROWS = 15;

}  // namespace

DxtCodec::DxtCodec(const PixelRegion& region)
    : PixelCodec(region, 0, DOMAIN_UNSIGNED),
      alphaLevels(FunctionsOf(region.format).alphaLevels),
      alphaLevelsReciprocal(alphaLevels == 15.0f ? ONE_OVER_15 : ONE_OVER_255),
      replicate(0),
      columnMask(EdgeMask(region.extent.Right)),
      rowMask(EdgeMask(region.extent.Bottom)),
      blockBytes(BlockBytes(region.format)),
      decodeBlock(FunctionsOf(region.format).decode),
      encodeBlock(FunctionsOf(region.format).encode),
      alignedBox{box.Left & ~3u, box.Top & ~3u, (box.Right + 3) & ~3u, (box.Bottom + 3) & ~3u, box.Front, box.Back},
      blockColumns((alignedBox.Right - alignedBox.Left) / 4),
      blockRows((alignedBox.Bottom - alignedBox.Top) / 4),
      sliceCount(box.Back - box.Front),
      cachedBlockRowY(-1),
      cachedBlockRowZ(-1),
      decodedBlockRow(nullptr),
      pendingCount(0),
      pendingRows(nullptr) {
    replicate = (columnMask == 3 && rowMask == 3) ? 0 : 1;
}

DxtCodec::~DxtCodec() {
    if (pendingRows) {
        const std::size_t records = static_cast<std::size_t>(blockRows) * sliceCount;
        for (std::size_t i = 0; i < records; ++i) delete[] pendingRows[i].pixels;
    }
    delete[] pendingRows;
    delete[] decodedBlockRow;
}

ColorF DxtCodec::Quantised(const ColorF& c) const {
    return {static_cast<float>(Truncate(c.r * 31.0f + 0.5f)) * ONE_OVER_31,
            static_cast<float>(Truncate(c.g * 63.0f + 0.5f)) * ONE_OVER_63,
            static_cast<float>(Truncate(c.b * 31.0f + 0.5f)) * ONE_OVER_31,
            static_cast<float>(Truncate(c.a * alphaLevels + 0.5f)) * alphaLevelsReciprocal};
}

void DxtCodec::SnapColorKey() {
    const BlockFunctions& functions = FunctionsOf(format);
    alphaLevels = functions.alphaLevels;
    alphaLevelsReciprocal = alphaLevels == 15.0f ? ONE_OVER_15 : ONE_OVER_255;
    keyColor = Quantised(keyColor);
}

BYTE* DxtCodec::BlockRowAddress(std::uint32_t y, std::uint32_t z) const {
    return pixels + static_cast<std::size_t>(y / 4) * rowPitch + static_cast<std::size_t>(z) * slicePitch +
           static_cast<std::size_t>(alignedBox.Left / 4) * blockBytes;
}

void DxtCodec::DecodeBlockRow(std::uint32_t y, std::uint32_t z, ColorF* into) const {
    const BYTE* blocks = BlockRowAddress(y, z);
    for (std::uint32_t k = 0; k < blockColumns; ++k) decodeBlock(into + 16 * k, blocks + k * blockBytes);
}

void DxtCodec::DecodeRow(std::uint32_t y, std::uint32_t z, ColorF* out) {
    const std::uint32_t row = y + box.Top;
    const std::uint32_t slice = z + box.Front;
    if (!decodedBlockRow) {
        decodedBlockRow = new (std::nothrow) ColorF[static_cast<std::size_t>(blockColumns) * 16];
        if (!decodedBlockRow) return;
    }
    const std::uint32_t blockTop = row & ~3u;
    if (cachedBlockRowY != blockTop || cachedBlockRowZ != slice) {
        cachedBlockRowY = blockTop;
        cachedBlockRowZ = slice;
        DecodeBlockRow(blockTop, slice, decodedBlockRow);
    }
    // The row is four pixels of each block in turn.
    const ColorF* rowInBlocks = decodedBlockRow + 4 * (row & 3);
    std::uint32_t c = box.Left - alignedBox.Left;
    std::uint32_t i = 0;
    for (; i < width && (c & 3) != 0; ++i, ++c) out[i] = rowInBlocks[16 * (c / 4) + (c & 3)];
    for (; i + 4 <= width; i += 4, c += 4) std::memcpy(out + i, rowInBlocks + 16 * (c / 4), 4 * sizeof(ColorF));
    for (; i < width; ++i, ++c) out[i] = rowInBlocks[16 * (c / 4) + (c & 3)];
    if (colorKey != 0) {
        // The key was rounded to the blocks' precision; so is every pixel it is compared with.
        for (std::uint32_t i = 0; i < width; ++i) {
            const ColorF q = Quantised(out[i]);
            if (q.r == keyColor.r && q.g == keyColor.g && q.b == keyColor.b && q.a == keyColor.a) {
                out[i] = ColorF{0.0f, 0.0f, 0.0f, 0.0f};
            }
        }
    }
}

std::uint32_t DxtCodec::SuppliedRows(std::uint32_t top) const {
    std::uint32_t rows = 0;
    for (std::uint32_t r = 0; r < 4; ++r) {
        const std::uint32_t source = top + (r & rowMask);
        if (source >= box.Top && source < box.Bottom) rows |= 1u << r;
    }
    return rows;
}

bool DxtCodec::SuppliesColumns(std::uint32_t left) const {
    for (std::uint32_t c = 0; c < 4; ++c) {
        const std::uint32_t source = left + (c & columnMask);
        if (source < box.Left || source >= box.Right) return false;
    }
    return true;
}

void DxtCodec::EncodeBlockRow(std::uint32_t y, std::uint32_t z, ColorF* from) {
    if (replicate) {
        // Blocks of a 1- or 2-pixel extent repeat that pixel or pair over the whole block.
        for (std::uint32_t k = 0; k < blockColumns; ++k) {
            ColorF* block = from + 16 * k;
            for (std::uint32_t row = 0; row < 4; ++row) {
                for (std::uint32_t column = 0; column < 4; ++column) {
                    const std::uint32_t source = (column & columnMask) + 4 * (row & rowMask);
                    if (source != 4 * row + column) block[4 * row + column] = block[source];
                }
            }
        }
    }
    BYTE* blocks = BlockRowAddress(y, z);
    if (encodeBlock == PackDxt1Block) {
        PackDxt1Blocks(blocks, from, blockColumns);  // several blocks at a time
    } else {
        for (std::uint32_t k = 0; k < blockColumns; ++k) encodeBlock(blocks + k * blockBytes, from + 16 * k);
    }
    // A cached decode of this block row is stale now.
    if (cachedBlockRowY == y && cachedBlockRowZ == z) cachedBlockRowY = cachedBlockRowZ = -1;
}

void DxtCodec::EncodeRow(std::uint32_t y, std::uint32_t z, const ColorF* in) {
    const std::uint32_t row = y + box.Top;
    const std::uint32_t slice = z + box.Front;
    const std::size_t records = static_cast<std::size_t>(blockRows) * sliceCount;
    if (!pendingRows) {
        pendingRows = new (std::nothrow) PendingBlockRow[records]();
        if (!pendingRows) return;
    }
    const std::size_t index = static_cast<std::size_t>(z) * blockRows + (row - alignedBox.Top) / 4;
    PendingBlockRow& record = pendingRows[index];
    if (!record.pixels) {
        record.pixels = new (std::nothrow) ColorF[static_cast<std::size_t>(blockColumns) * 16];
        if (!record.pixels) return;
        record.rowsPresent = 0;
        ++pendingCount;
    }

    const std::uint32_t blockTop = row & ~3u;
    const std::uint32_t r = row & 3;
    // The rows this row fills: itself, and its repeats in a 1- or 2-pixel extent.
    std::uint32_t rowBits = 0;
    for (std::uint32_t k = 0; k < 4; ++k) {
        if ((k & rowMask) == r) rowBits |= 1u << k;
    }

    if (record.rowsPresent == 0) {
        // First row of the block row: read back what the box does not supply. A block row
        // written before is read back whole and encoded again with this one row.
        const std::uint32_t kept = record.written ? (ALL_ROWS & ~rowBits) : (ALL_ROWS & ~SuppliedRows(blockTop));
        if (kept != 0) {
            DecodeBlockRow(blockTop, slice, record.pixels);
            record.rowsPresent = kept;
        } else if (blockColumns != 0) {
            const std::uint32_t lastLeft = alignedBox.Right - 4;
            if (!SuppliesColumns(alignedBox.Left)) decodeBlock(record.pixels, BlockRowAddress(blockTop, slice));
            if (lastLeft != alignedBox.Left && !SuppliesColumns(lastLeft)) {
                decodeBlock(record.pixels + 16 * static_cast<std::size_t>(blockColumns - 1),
                            BlockRowAddress(blockTop, slice) + static_cast<std::size_t>(blockColumns - 1) * blockBytes);
            }
        }
    }

    if (sourceDomain != 0) in = ConvertDomain(in);
    ColorF* rowInBlocks = record.pixels + 4 * r;
    const std::uint32_t first = box.Left - alignedBox.Left;
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::uint32_t c = first + i;
        rowInBlocks[16 * (c / 4) + (c & 3)] = in[i];
    }
    record.rowsPresent |= rowBits;
    if (record.rowsPresent != ALL_ROWS) return;

    EncodeBlockRow(blockTop, slice, record.pixels);
    record.rowsPresent = 0;
    record.written = 1;

    // The next block row takes the buffer over when it has none yet.
    PendingBlockRow* next = index + 1 < records ? &pendingRows[index + 1] : nullptr;
    if (next && !next->pixels && next->rowsPresent == 0) {
        next->pixels = record.pixels;
    } else {
        delete[] record.pixels;
        --pendingCount;
    }
    record.pixels = nullptr;
}
