// The DXT1 to DXT5 formats row by row: rows are read from a cache of one decoded block row,
// and rows to write are collected per block row and encoded once the block row is whole.
#pragma once

#include <cstdint>

#include "codecs/dxt_blocks.h"
#include "codecs/pixel_codec.h"

// One block row being written: which of its four pixel rows are in `pixels`, and the
// pixels themselves, block k at entries 16k .. 16k + 15.
struct PendingBlockRow {
    std::uint32_t rowsPresent;
    ColorF* pixels;
    // Set once the block row has been encoded: a later row for it reads the blocks back and
    // encodes them again at once.
    std::uint32_t written;
};

class DxtCodec final : public PixelCodec {
public:
    explicit DxtCodec(const PixelRegion& region);
    // Frees every pending block row without writing it: a block row is written only once
    // all of its rows are there.
    ~DxtCodec() override;

    void DecodeRow(std::uint32_t y, std::uint32_t z, ColorF* out) override;
    void EncodeRow(std::uint32_t y, std::uint32_t z, const ColorF* in) override;
    // Quantises the key to the 5:6:5 colour and the alpha levels that the blocks hold.
    void SnapColorKey() override;

    float alphaLevels;
    float alphaLevelsReciprocal;
    std::uint32_t replicate;   // the extent is 1 or 2 pixels across or down
    std::uint32_t columnMask;  // 0, 1 or 3: column c of a block takes column c & columnMask
    std::uint32_t rowMask;
    std::uint32_t blockBytes;
    DecodeBlockFn decodeBlock;
    EncodeBlockFn encodeBlock;
    D3DBOX alignedBox;  // the box grown to whole blocks
    std::uint32_t blockColumns;
    std::uint32_t blockRows;
    std::uint32_t sliceCount;
    std::int64_t cachedBlockRowY;  // the block row in decodedBlockRow; -1 for none
    std::int64_t cachedBlockRowZ;
    ColorF* decodedBlockRow;
    std::uint32_t pendingCount;
    PendingBlockRow* pendingRows;  // blockRows x sliceCount

private:
    BYTE* BlockRowAddress(std::uint32_t y, std::uint32_t z) const;
    void DecodeBlockRow(std::uint32_t y, std::uint32_t z, ColorF* into) const;
    void EncodeBlockRow(std::uint32_t y, std::uint32_t z, ColorF* from);
    // The rows of the block row starting at image row `top` that EncodeRow calls for the
    // box supply, directly or by replication: bit r for row r.
    std::uint32_t SuppliedRows(std::uint32_t top) const;
    // Whether every column of the block at image column `left` is supplied by the box.
    bool SuppliesColumns(std::uint32_t left) const;
    ColorF Quantised(const ColorF& c) const;
};
