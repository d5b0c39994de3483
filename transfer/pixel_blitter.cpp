/*
 * Performs a pixel conversion by wrapping both regions in codecs and offering the job to the
 * entries of BlitStrategyChain in order; the first to return a non-negative result does the work,
 * and its name is recorded. Transfer checks the filter, makes the destination codec first and the
 * source codec only when that succeeded, pairs them, and skips the chain when the destination is
 * empty. The strategies share their input through the blitter's fields: both codecs, the filter
 * value and both extents. The codecs are destroyed at the start and at the end of every Transfer,
 * the destination first.
 */
#include "transfer/pixel_blitter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "codecs/format_traits.h"
#include "transfer/color_rows.h"

// Order decides the path: exact copies and same-size conversions come before any resampler, and
// each filtered strategy checks the selector itself. The two triangle strategies check no
// selector, so they take any job that every earlier entry declined.
const BlitStrategy BlitStrategyChain[10] = {
    {"SameFormatCopy", &PixelBlitter::SameFormatCopy},
    {"RowConversion", &PixelBlitter::RowConversion},
    {"UnfilteredPlacement", &PixelBlitter::UnfilteredPlacement},
    {"PointResample", &PixelBlitter::PointResample},
    {"BoxHalve2D", &PixelBlitter::BoxHalve2D},
    {"BoxHalve3D", &PixelBlitter::BoxHalve3D},
    {"LinearResample2D", &PixelBlitter::LinearResample2D},
    {"LinearResample3D", &PixelBlitter::LinearResample3D},
    {"TriangleResample2D", &PixelBlitter::TriangleResample2D},
    {"TriangleResample3D", &PixelBlitter::TriangleResample3D},
};

namespace {

// Bits above the selector and flag fields; a filter with any of them set is rejected.
constexpr std::uint32_t FILTER_INVALID_BITS = 0xFFF00000u;

// A codec with any zero dimension holds no pixels.
bool IsEmpty(const PixelCodec& codec) { return codec.width == 0 || codec.height == 0 || codec.depth == 0; }

}  // namespace

PixelBlitter::~PixelBlitter() { DestroyCodecs(); }

void PixelBlitter::DestroyCodecs() {
    // The destination goes first: the YUV codec writes its last row back when destroyed,
    // while the caller still holds the destination locked.
    delete destinationCodec;
    destinationCodec = nullptr;
    delete sourceCodec;
    sourceCodec = nullptr;
}

// Compares the codecs' sizes, so both codecs must exist; the strategies that call it run only
// after Transfer has made both.
bool PixelBlitter::EqualSizes() const {
    return destinationCodec->width == sourceCodec->width && destinationCodec->height == sourceCodec->height &&
           destinationCodec->depth == sourceCodec->depth;
}

HRESULT PixelBlitter::Transfer(PixelRegion& destination, PixelRegion& source, std::uint32_t filterValue) {
    // Clears codecs that an earlier, interrupted call might have left; with both pointers null it
    // does nothing.
    DestroyCodecs();
    filter = filterValue;
    completedStrategy = nullptr;
    usedFastBoxRoutine = false;

    // The low 16 bits must name a filter from FILTER_NONE to FILTER_BOX; Selector() later reads
    // only the low 8 bits.
    const std::uint32_t selector = filter & 0xFFFF;
    if (selector < FILTER_NONE || selector > FILTER_BOX || (filter & FILTER_INVALID_BITS) != 0)
        return D3DERR_INVALIDCALL;

    // Set on the region before the destination codec is made from it.
    destination.dither = filter & FILTER_DITHER;
    // Kept for BlockCopy, which compares each box edge with the edge of its own image.
    destinationExtent = destination.extent;
    sourceExtent = source.extent;
    destinationCodec = MakePixelCodec(destination);
    // The source codec is made only when the destination codec exists; if either is missing, the
    // result stays E_FAIL.
    sourceCodec = destinationCodec ? MakePixelCodec(source) : nullptr;
    HRESULT result = E_FAIL;
    if (destinationCodec && sourceCodec) {
        result = PairCodecs(*destinationCodec, *sourceCodec);
        if (SUCCEEDED(result)) {
            if (IsEmpty(*destinationCodec)) {
                // Nothing to write. Every strategy would otherwise divide or scale by zero.
                result = S_OK;
            } else {
                result = E_FAIL;
                for (const BlitStrategy& strategy : BlitStrategyChain) {
                    // A negative result declines and passes the job to the next entry; whatever
                    // success code a strategy returns, Transfer reports S_OK. If none succeeds,
                    // the result is E_FAIL.
                    if ((this->*strategy.run)() >= 0) {
                        completedStrategy = strategy.name;
                        result = S_OK;
                        break;
                    }
                }
            }
        }
    }
    // The codecs never outlive a Transfer, so the fields hold no codec between calls.
    DestroyCodecs();
    return result;
}

HRESULT PixelBlitter::SameFormatCopy() {
    PixelCodec& dst = *destinationCodec;
    const PixelCodec& src = *sourceCodec;
    // Needs the same format, no colour key and equal sizes; any difference leaves the job to a
    // converting strategy.
    if (dst.format != src.format || src.colorKey != 0 || !EqualSizes()) return E_FAIL;
    // Non-packed formats go to BlockCopy; when it declines, so does this strategy, and
    // RowConversion decodes and encodes instead.
    if (!src.isPacked) return BlockCopy();
    // Palette indices copied raw keep their colours only when both palettes are equal.
    if (src.isPalettised && std::memcmp(dst.palette, src.palette, sizeof dst.palette) != 0) return E_FAIL;

    for (std::uint32_t z = 0; z < src.depth; ++z) {
        for (std::uint32_t y = 0; y < src.height; ++y) {
            BYTE* to = dst.pixels + std::size_t(y) * dst.rowPitch + std::size_t(z) * dst.slicePitch;
            const BYTE* from = src.pixels + std::size_t(y) * src.rowPitch + std::size_t(z) * src.slicePitch;
            // rowBytes is the source row's width in bytes; the pitches may differ on the two
            // sides.
            std::memmove(to, from, src.rowBytes);
        }
    }
    return S_OK;
}

HRESULT PixelBlitter::BlockCopy() {
    PixelCodec& dst = *destinationCodec;
    const PixelCodec& src = *sourceCodec;
    // The bytes of one 4 x 4 block; a format without blocks gives 0, and the strategy declines.
    const std::uint32_t blockBytes = BlockBytes(D3DFORMAT(src.format));
    if (blockBytes == 0) return E_FAIL;
    // Whole blocks only. A right or bottom edge inside a block is whole too when it is the
    // image's own edge on both sides (a 6 x 6 or 2 x 2 level): the rest of that block is
    // padding on both sides, and copying it keeps the stored blocks exactly instead of
    // decoding and encoding them again.
    const struct {
        const D3DBOX& box;
        const D3DBOX& extent;
    } sides[] = {{dst.box, destinationExtent}, {src.box, sourceExtent}};
    for (const auto& side : sides) {
        // Left and Top must be multiples of 4. Example: a Right of 6 passes when the extent's
        // Right is also 6, but declines when the extent is 8.
        if ((side.box.Left | side.box.Top) & 3) return E_FAIL;
        if ((side.box.Right & 3) && side.box.Right != side.extent.Right) return E_FAIL;
        if ((side.box.Bottom & 3) && side.box.Bottom != side.extent.Bottom) return E_FAIL;
    }

    // Pixel rows and columns become block rows and columns by dividing by 4; a row pitch spans one
    // row of blocks, and Front counts whole slices.
    BYTE* toSlice = dst.pixels + std::size_t(dst.box.Top / 4) * dst.rowPitch +
                    std::size_t(dst.box.Front) * dst.slicePitch + std::size_t(dst.box.Left / 4) * blockBytes;
    const BYTE* fromSlice = src.pixels + std::size_t(src.box.Top / 4) * src.rowPitch +
                            std::size_t(src.box.Front) * src.slicePitch + std::size_t(src.box.Left / 4) * blockBytes;
    // Width and height round up to whole blocks: a width of 6 copies 2 blocks.
    const std::size_t rowBytes = std::size_t((src.width + 3) / 4) * blockBytes;
    for (std::uint32_t z = 0; z < src.depth; ++z) {
        BYTE* to = toSlice;
        const BYTE* from = fromSlice;
        for (std::uint32_t blockRow = 0; blockRow < (src.height + 3) / 4; ++blockRow) {
            std::memmove(to, from, rowBytes);
            to += dst.rowPitch;
            from += src.rowPitch;
        }
        toSlice += dst.slicePitch;
        fromSlice += src.slicePitch;
    }
    return S_OK;
}

HRESULT PixelBlitter::RowConversion() {
    if (!EqualSizes()) return E_FAIL;
    // One row of decoded colours, as wide as the source; equal sizes make it wide enough for the
    // destination too.
    ColorRow row = AllocateColorRow(sourceCodec->width);
    if (!row) return E_FAIL;
    for (std::uint32_t z = 0; z < sourceCodec->depth; ++z) {
        for (std::uint32_t y = 0; y < sourceCodec->height; ++y) {
            // Each row is decoded to colours and encoded again, so the codecs do all of the format
            // conversion.
            sourceCodec->DecodeRow(y, z, row.get());
            destinationCodec->EncodeRow(y, z, row.get());
        }
    }
    return S_OK;
}

HRESULT PixelBlitter::UnfilteredPlacement() {
    // Only for FILTER_NONE: the source is placed unscaled at the top left, any excess is cropped
    // and any remainder of the destination is written blank.
    if (Selector() != FILTER_NONE) return E_FAIL;
    PixelCodec& dst = *destinationCodec;
    PixelCodec& src = *sourceCodec;
    // The row takes the larger width: a wider source decodes in full, and a wider destination
    // encodes the untouched zeros past the source's width.
    const std::uint32_t width = std::max(dst.width, src.width);
    // Only the rows and slices that both sides have are placed.
    const std::uint32_t height = std::min(dst.height, src.height);
    const std::uint32_t depth = std::min(dst.depth, src.depth);
    ColorRow placed = AllocateColorRow(width);
    // Never written, so it encodes every destination row and slice that the source does not reach.
    ColorRow blank = AllocateColorRow(dst.width);
    if (!placed || !blank) return E_FAIL;

    for (std::uint32_t z = 0; z < depth; ++z) {
        // The source writes only its own width, so the tail of `placed` stays transparent black.
        for (std::uint32_t y = 0; y < height; ++y) {
            src.DecodeRow(y, z, placed.get());
            dst.EncodeRow(y, z, placed.get());
        }
        for (std::uint32_t y = height; y < dst.height; ++y) dst.EncodeRow(y, z, blank.get());
    }
    for (std::uint32_t z = depth; z < dst.depth; ++z) {
        for (std::uint32_t y = 0; y < dst.height; ++y) dst.EncodeRow(y, z, blank.get());
    }
    return S_OK;
}

HRESULT PixelBlitter::PointResample() {
    if (Selector() != FILTER_POINT) return E_FAIL;
    PixelCodec& dst = *destinationCodec;
    PixelCodec& src = *sourceCodec;
    // A source with nothing in it has no pixel to sample.
    if (IsEmpty(src)) return E_FAIL;
    ColorRow sourceRow = AllocateColorRow(src.width);
    ColorRow destinationRow = AllocateColorRow(dst.width);
    if (!sourceRow || !destinationRow) return E_OUTOFMEMORY;

    // 16.16 fixed point, held in 64 bits so that sizes of 65536 and more neither overflow
    // the step nor the accumulated position. Below that size the results are those of
    // 32-bit arithmetic.
    const std::uint64_t xStep = (std::uint64_t(src.width) << 16) / dst.width;
    // Example: a source 5 wide into a destination 2 wide gives xStep = (5 << 16) / 2 = 163840, so
    // the positions 0 and 163840 pick source pixels 0 and 2.
    const std::uint64_t yStep = (std::uint64_t(src.height) << 16) / dst.height;
    const std::uint64_t zStep = (std::uint64_t(src.depth) << 16) / dst.depth;
    // A sentinel whose integer part (above 2^47) is never a real row, so the first row of each
    // slice is always decoded.
    constexpr std::uint64_t NO_ROW = ~std::uint64_t(0);

    std::uint64_t zPos = 0;
    for (std::uint32_t z = 0; z < dst.depth; ++z) {
        std::uint64_t cached = NO_ROW;
        std::uint64_t yPos = 0;
        for (std::uint32_t y = 0; y < dst.height; ++y) {
            // Decodes only when the integer row changes, so an enlargement reuses one decoded row
            // for several destination rows; the cache is reset for each slice because the slice
            // changes.
            if ((yPos >> 16) != (cached >> 16)) {
                src.DecodeRow(std::uint32_t(yPos >> 16), std::uint32_t(zPos >> 16), sourceRow.get());
                cached = yPos;
            }
            std::uint64_t xPos = 0;
            for (std::uint32_t x = 0; x < dst.width; ++x) {
                // xPos >> 16 stays below the source width, since even the last position,
                // (dst.width - 1) x xStep, is below src.width << 16.
                destinationRow[x] = sourceRow[xPos >> 16];
                xPos += xStep;
            }
            dst.EncodeRow(y, z, destinationRow.get());
            yPos += yStep;
        }
        zPos += zStep;
    }
    return S_OK;
}
