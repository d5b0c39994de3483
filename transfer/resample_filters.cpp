// The linear and triangle tables, and the four strategies that resample with them.
#include "transfer/resample_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "transfer/color_rows.h"
#include "transfer/pixel_blitter.h"
#include "transfer/rounding_mode.h"

// One two-tap entry per destination pixel: the two source pixels around the sample point, with
// weights that add to 1. Indices past either end wrap to the other end when `wrap` is non-zero and
// clamp otherwise. Example: source 4, destination 2, scale 2: i = 0 gives pos -0.5, index0 -1 (3
// when wrapping, 0 when clamping), index1 0 and both weights 0.5; i = 1 gives pos 1.5, indices 1
// and 2, weights 0.5.
LinearTapTable BuildLinearTaps(std::uint32_t destinationSize, std::uint32_t sourceSize, int wrap) {
    // With no source pixel there is nothing to index; with no destination pixel, no table.
    if (destinationSize == 0 || sourceSize == 0) return nullptr;
    LinearTapTable taps(new (std::nothrow) LinearTap[destinationSize]);
    if (!taps) return nullptr;
    const float scale = float(sourceSize) / float(destinationSize);
    const std::int32_t last = std::int32_t(sourceSize - 1);

    TruncatingRounding truncating;
    for (std::uint32_t i = 0; i < destinationSize; ++i) {
        // The sample sits at i x scale - 0.5, not at the destination pixel's centre.
        const float pos = float(i) * scale - 0.5f;
        const float f = std::floor(pos);
        LinearTap& tap = taps[i];
        // f is already whole, so the conversion is exact.
        tap.index0 = std::int32_t(f);
        tap.index1 = tap.index0 + 1;
        if (tap.index0 < 0) tap.index0 = wrap ? last : 0;
        if (tap.index0 > last) tap.index0 = wrap ? 0 : last;
        if (tap.index1 > last) tap.index1 = wrap ? 0 : last;
        // weight1 is the distance of the sample past index0's position, and weight0 is the rest.
        tap.weight0 = 1.0f - (pos - f);
        tap.weight1 = 1.0f - tap.weight0;
    }
    return taps;
}

// For each source pixel, a list of (destination index, weight) pairs spreading it under a triangle
// two source pixels wide, packed into one block: record 0 holds the whole block's byte size, and
// each list starts with a header whose index is its pairs' byte size. Example without wrapping,
// source 2 into destination 1: pixel 0 gets 1 x 0.25 from its outer half and 0.5 x 0.5 from its
// inner half, 0.5 in all; pixel 1 likewise gives 0.5, so destination 0 totals 1.
std::unique_ptr<TriangleWeightList> BuildTriangleWeights(std::uint32_t sourceSize, std::uint32_t destinationSize,
                                                         int wrap) {
    if (sourceSize == 0 || destinationSize == 0) return nullptr;
    constexpr float SMALLEST_WEIGHT = 1e-5f;
    try {
        std::vector<TriangleWeight> records;
        // Only an estimate; more records simply grow the vector.
        records.reserve(1 + std::size_t(sourceSize) * 5);
        records.push_back({0, 0.0f});  // the total size, filled in at the end

        // b is the number of destination pixels per source pixel.
        const float b = float(destinationSize) / float(sourceSize);
        const float n = float(destinationSize);
        const std::int64_t count = destinationSize;
        std::int64_t current = 0;
        for (std::uint32_t j = 0; j < sourceSize; ++j) {
            const std::size_t header = records.size();
            records.push_back({0, 0.0f});
            float sum = 0.0f;
            // Emits the pair for `current` only when its weight exceeds 1e-5, dropping slivers.
            // `current` carries over from the previous source pixel, and consecutive overlaps with
            // the same destination merge into one pair.
            auto append = [&]() {
                if (sum > SMALLEST_WEIGHT) records.push_back({std::uint32_t(current), sum});
            };
            for (int half = 0; half < 2; ++half) {
                // Half 0 spans source positions j - 0.5 to j + 0.5 and half 1 spans j + 0.5 to j +
                // 1.5; start and end are that span in destination units.
                const float e = float(j) + float(half) - 0.5f;
                float start = e * b;
                float end = e * b + b;
                if (!wrap) {
                    if (start < 0.0f) start = 0.0f;
                    if (end > n) end = n;
                }
                // m walks the destination pixels that overlap the span; with wrapping, m may fall
                // below 0 or reach count, and is folded once to the other end.
                for (std::int64_t m = std::int64_t(std::floor(start)); float(m) < end; ++m) {
                    std::int64_t u = m < 0 ? m + count : (m < count ? m : m - count);
                    // Float rounding at huge sizes must never name a pixel outside the axis.
                    if (u < 0) u = 0;
                    if (u >= count) u = count - 1;
                    // A new destination index ends the previous one's sum, which is emitted first.
                    if (u != current) {
                        append();
                        sum = 0.0f;
                        current = u;
                    }
                    // v to t is the overlap of destination pixel m with the span.
                    const float v = std::max(start, float(m));
                    const float t = std::min(end, float(m + 1));
                    // The position within the half, 0 at e and 1 at e + 1, taken at the overlap's
                    // midpoint, which is exact for a straight ramp.
                    float height = (v + t) * (0.5f / b) - e;
                    if (!wrap) {
                        // The outer halves of the edge pixels keep each destination's total at 1.
                        if (e < 0.0f)
                            height = 1.0f;
                        else if (e + 1.0f >= float(sourceSize))
                            height = 0.0f;
                    }
                    // Half 0 rises with height and half 1 falls, and each is weighted by the
                    // overlap's length in destination pixels.
                    sum += (half == 0 ? height : 1.0f - height) * (t - v);
                }
            }
            append();
            // The header's index counts the pairs after it in bytes: two pairs give 2 x
            // sizeof(TriangleWeight).
            records[header].index = std::uint32_t((records.size() - header - 1) * sizeof(TriangleWeight));
        }
        // The whole block's size in bytes, headers and record 0 included.
        records[0].index = std::uint32_t(records.size() * sizeof(TriangleWeight));

        // This new throws on failure, and the handler below turns that into null.
        std::unique_ptr<TriangleWeight[]> block(new TriangleWeight[records.size()]);
        std::copy(records.begin(), records.end(), block.get());
        // The list takes ownership of the block, together with the number of lists.
        return std::make_unique<TriangleWeightList>(std::move(block), sourceSize);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

inline void AddScaled(ColorF& to, float weight, const ColorF& from) {
    to.r += weight * from.r;
    to.g += weight * from.g;
    to.b += weight * from.b;
    to.a += weight * from.a;
}

// Four channels in one register where the processor has them; each lane's arithmetic is the
// single-precision arithmetic of AddScaled.
typedef float Channels __attribute__((vector_size(16)));

// Copies 16 bytes, so ColorF must hold its four floats contiguously in r, g, b, a order to match
// the lanes.
inline Channels Load(const ColorF& c) {
    Channels v;
    std::memcpy(&v, &c, sizeof v);
    return v;
}

inline void Store(ColorF& c, Channels v) { std::memcpy(&c, &v, sizeof v); }

}  // namespace

// Turns the per-source x lists into per-destination lists: entries first[o] up to first[o + 1]
// belong to destination pixel o, each a source pixel's byte offset in the row together with its
// weight. A counting pass and a prefix sum size the arrays, and a placing pass fills them in
// source order, so each destination adds its terms in the same order as the scatter loop. Example:
// counts 2 and 3 give first = 0, 2, 5.
std::unique_ptr<GatheredTriangleWeights> GatheredTriangleWeights::Build(const TriangleWeightList& xLists,
                                                                        std::uint32_t destinationWidth) {
    try {
        auto gathered = std::make_unique<GatheredTriangleWeights>();
        std::vector<std::uint32_t>& first = gathered->first;
        first.assign(std::size_t(destinationWidth) + 1, 0);
        // Count each destination pixel's pairs, then place them in source order.
        TriangleWeightList::Cursor counting = xLists.Lists();
        for (std::uint32_t c = 0; c < xLists.ListCount(); ++c) {
            std::uint32_t count;
            const TriangleWeight* pairs = counting.Next(&count);
            // Counted at index + 1, so that the prefix sum below leaves first[o] at the start of
            // o's entries.
            for (std::uint32_t q = 0; q < count; ++q) ++first[pairs[q].index + 1];
        }
        for (std::uint32_t o = 0; o < destinationWidth; ++o) first[o + 1] += first[o];
        gathered->offsets.resize(first[destinationWidth]);
        gathered->weights.resize(first[destinationWidth]);
        // next[o] is o's write position, starting at first[o].
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        TriangleWeightList::Cursor placing = xLists.Lists();
        for (std::uint32_t c = 0; c < xLists.ListCount(); ++c) {
            std::uint32_t count;
            const TriangleWeight* pairs = placing.Next(&count);
            for (std::uint32_t q = 0; q < count; ++q) {
                const std::uint32_t k = next[pairs[q].index]++;
                // Stored in bytes, for AddRowsOf to add to the row's base address.
                gathered->offsets[k] = c * std::uint32_t(sizeof(ColorF));
                gathered->weights[k] = pairs[q].weight;
            }
        }
        return gathered;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Adds one source row into Rows destination rows at once: pixel o of row p gains (wx x wy[p]) x
// pixel for each of o's gathered entries, the same products, in the same order, as AddScaled's
// (xWeight x wy) x pixel.
template <std::uint32_t Rows>
void GatheredTriangleWeights::AddRowsOf(ColorF* const* accumulators, const float* wy, const ColorF* source) const {
    // The loops over the rows are unrolled so that the sums stay in registers.
    Channels rowWeight[Rows];
#pragma GCC unroll 4
    for (std::uint32_t p = 0; p < Rows; ++p) rowWeight[p] = Channels{wy[p], wy[p], wy[p], wy[p]};
    const BYTE* sourceBytes = reinterpret_cast<const BYTE*>(source);
    // The destination width, taken from the offsets table.
    const std::size_t pixels = first.size() - 1;
    for (std::size_t o = 0; o < pixels; ++o) {
        Channels sum[Rows];
#pragma GCC unroll 4
        for (std::uint32_t p = 0; p < Rows; ++p) sum[p] = Load(accumulators[p][o]);
        for (std::uint32_t k = first[o]; k < first[o + 1]; ++k) {
            const Channels pixel = Load(*reinterpret_cast<const ColorF*>(sourceBytes + offsets[k]));
            const Channels wx = Channels{weights[k], weights[k], weights[k], weights[k]};
#pragma GCC unroll 4
            for (std::uint32_t p = 0; p < Rows; ++p) sum[p] += (wx * rowWeight[p]) * pixel;
        }
#pragma GCC unroll 4
        for (std::uint32_t p = 0; p < Rows; ++p) Store(accumulators[p][o], sum[p]);
    }
}

// Groups of four rows, then the remainder with its own instantiation: a count of 6 runs 4 rows,
// then 2.
void GatheredTriangleWeights::AddRows(ColorF* const* accumulators, const float* wy, std::uint32_t count,
                                      const ColorF* source) const {
    // Up to four rows share each load of a source pixel.
    while (count > 0) {
        switch (count) {
        case 1: AddRowsOf<1>(accumulators, wy, source); return;
        case 2: AddRowsOf<2>(accumulators, wy, source); return;
        case 3: AddRowsOf<3>(accumulators, wy, source); return;
        default: AddRowsOf<4>(accumulators, wy, source); break;
        }
        accumulators += 4;
        wy += 4;
        count -= 4;
    }
}

namespace {

// u0 x a + u1 x b per channel.
inline ColorF Blend(float u0, const ColorF& a, float u1, const ColorF& b) {
    return {u0 * a.r + u1 * b.r, u0 * a.g + u1 * b.g, u0 * a.b + u1 * b.b, u0 * a.a + u1 * b.a};
}

// A source row buffer that remembers which row (and slice) it holds.
struct HeldRow {
    ColorRow pixels;
    std::int64_t row = -1;
};

// Owns the accumulators and every buffer they or the free list hold.
class AccumulatorSet {
public:
    AccumulatorSet(std::uint32_t count, std::size_t pixelsEach)
        : accumulators(new (std::nothrow) RowAccumulator[count ? count : 1]), count(count), pixelsEach(pixelsEach) {}
    ~AccumulatorSet() {
        // The free list links accumulators of this array, so their buffers are freed here too.
        if (accumulators) {
            // Each buffer sits in exactly one accumulator's `row`: Close leaves it in place, and
            // Open moves it and nulls the old holder, so deleting every `row` frees each buffer
            // once.
            for (std::uint32_t i = 0; i < count; ++i) delete[] accumulators[i].row;
        }
    }
    bool Valid() const { return accumulators != nullptr; }
    RowAccumulator& operator[](std::uint32_t i) { return accumulators[i]; }

    // Gives accumulator i a zeroed buffer unless it has one: the head of the free list, or a
    // new one. False when memory runs out.
    bool Open(std::uint32_t i) {
        RowAccumulator& accumulator = accumulators[i];
        // An open accumulator keeps its sums.
        if (accumulator.row) return true;
        if (freeList) {
            accumulator.row = freeList->row;
            freeList->row = nullptr;
            freeList = freeList->next;
        } else {
            // A size of 0 still allocates one element, so a non-null pointer always means an
            // allocated buffer.
            accumulator.row = new (std::nothrow) ColorF[pixelsEach ? pixelsEach : 1];
            if (!accumulator.row) return false;
        }
        // Zeroed whether new or reused, since a reused buffer still holds a finished result.
        std::fill(accumulator.row, accumulator.row + pixelsEach, ColorF{0, 0, 0, 0});
        return true;
    }

    // Hands accumulator i's buffer to the free list through the accumulator itself.
    void Close(std::uint32_t i) {
        RowAccumulator& accumulator = accumulators[i];
        accumulator.next = freeList;
        freeList = &accumulator;
    }

    // Counts every occurrence of each destination index in all the lists.
    void CountPending(const TriangleWeightList& lists) {
        TriangleWeightList::Cursor cursor = lists.Lists();
        for (std::uint32_t j = 0; j < lists.ListCount(); ++j) {
            std::uint32_t pairs;
            const TriangleWeight* list = cursor.Next(&pairs);
            for (std::uint32_t p = 0; p < pairs; ++p) ++accumulators[list[p].index].pending;
        }
    }

private:
    std::unique_ptr<RowAccumulator[]> accumulators;
    std::uint32_t count;
    std::size_t pixelsEach;
    RowAccumulator* freeList = nullptr;
};

}  // namespace

HRESULT PixelBlitter::LinearResample2D() {
    // Only FILTER_LINEAR with a single slice on both sides; other depths go to LinearResample3D.
    if (Selector() != FILTER_LINEAR || destinationCodec->depth != 1 || sourceCodec->depth != 1) return E_FAIL;
    PixelCodec& dst = *destinationCodec;
    PixelCodec& src = *sourceCodec;
    LinearTapTable xTaps = BuildLinearTaps(dst.width, src.width, !(filter & FILTER_MIRROR_U));
    LinearTapTable yTaps = BuildLinearTaps(dst.height, src.height, !(filter & FILTER_MIRROR_V));
    // Also returns E_OUTOFMEMORY for a source with a zero dimension, since BuildLinearTaps returns
    // null then.
    if (!xTaps || !yTaps) return E_OUTOFMEMORY;
    ColorRow out = AllocateColorRow(dst.width);
    HeldRow r0{AllocateColorRow(src.width)}, r1{AllocateColorRow(src.width)};
    if (!out || !r0.pixels || !r1.pixels) return E_OUTOFMEMORY;

    for (std::uint32_t y = 0; y < dst.height; ++y) {
        const LinearTap& v = yTaps[y];
        // When moving down, the last index1 is often the new index0, so the rows swap instead of
        // decoding again. Example: taps (3, 4) then (4, 5): row 4 moves into r0, and r1 then
        // decodes row 5.
        if (r0.row != v.index0) {
            if (r1.row == v.index0) {
                std::swap(r0, r1);
            } else {
                src.DecodeRow(std::uint32_t(v.index0), 0, r0.pixels.get());
                r0.row = v.index0;
            }
        }
        if (r1.row != v.index1) {
            src.DecodeRow(std::uint32_t(v.index1), 0, r1.pixels.get());
            r1.row = v.index1;
        }
        const ColorF* a = r0.pixels.get();
        const ColorF* b = r1.pixels.get();
        for (std::uint32_t x = 0; x < dst.width; ++x) {
            const LinearTap& u = xTaps[x];
            // Each row is blended across x, then the two rows by their y weights.
            out[x] = Blend(v.weight0, Blend(u.weight0, a[u.index0], u.weight1, a[u.index1]), v.weight1,
                           Blend(u.weight0, b[u.index0], u.weight1, b[u.index1]));
        }
        dst.EncodeRow(y, 0, out.get());
    }
    return S_OK;
}

HRESULT PixelBlitter::LinearResample3D() {
    // Reached with any depth whenever LinearResample2D declined or failed.
    if (Selector() != FILTER_LINEAR) return E_FAIL;
    PixelCodec& dst = *destinationCodec;
    PixelCodec& src = *sourceCodec;
    LinearTapTable xTaps = BuildLinearTaps(dst.width, src.width, !(filter & FILTER_MIRROR_U));
    LinearTapTable yTaps = BuildLinearTaps(dst.height, src.height, !(filter & FILTER_MIRROR_V));
    LinearTapTable zTaps = BuildLinearTaps(dst.depth, src.depth, !(filter & FILTER_MIRROR_W));
    if (!xTaps || !yTaps || !zTaps) return E_OUTOFMEMORY;
    ColorRow out = AllocateColorRow(dst.width);
    // pair[p][s]: row of pair p from slice k0 (s = 0) or k1 (s = 1); `row` of [p][0] names the pair.
    HeldRow pair[2][2] = {{{AllocateColorRow(src.width)}, {AllocateColorRow(src.width)}},
                          {{AllocateColorRow(src.width)}, {AllocateColorRow(src.width)}}};
    if (!out || !pair[0][0].pixels || !pair[0][1].pixels || !pair[1][0].pixels || !pair[1][1].pixels)
        return E_OUTOFMEMORY;

    for (std::uint32_t z = 0; z < dst.depth; ++z) {
        const LinearTap& s = zTaps[z];
        // Held rows belong to the previous slice pair, so both pairs are marked empty for each
        // slice.
        pair[0][0].row = pair[1][0].row = -1;
        // Decodes one row from both slices; only rows[0].row records which row the pair holds.
        auto fill = [&](HeldRow* rows, std::int32_t row) {
            src.DecodeRow(std::uint32_t(row), std::uint32_t(s.index0), rows[0].pixels.get());
            src.DecodeRow(std::uint32_t(row), std::uint32_t(s.index1), rows[1].pixels.get());
            rows[0].row = row;
        };
        for (std::uint32_t y = 0; y < dst.height; ++y) {
            const LinearTap& v = yTaps[y];
            if (pair[0][0].row != v.index0) {
                if (pair[1][0].row == v.index0) {
                    // As in 2D, swapping moves a held row instead of decoding it again, here both
                    // slices' rows at once.
                    std::swap(pair[0], pair[1]);
                } else {
                    fill(pair[0], v.index0);
                }
            }
            if (pair[1][0].row != v.index1) fill(pair[1], v.index1);
            const ColorF* p00 = pair[0][0].pixels.get();  // row i0, slice k0
            const ColorF* p01 = pair[0][1].pixels.get();  // row i0, slice k1
            const ColorF* p10 = pair[1][0].pixels.get();  // row i1, slice k0
            const ColorF* p11 = pair[1][1].pixels.get();  // row i1, slice k1
            for (std::uint32_t x = 0; x < dst.width; ++x) {
                const LinearTap& u = xTaps[x];
                auto across = [&](const ColorF* r) { return Blend(u.weight0, r[u.index0], u.weight1, r[u.index1]); };
                const ColorF front = Blend(v.weight0, across(p00), v.weight1, across(p10));
                const ColorF back = Blend(v.weight0, across(p01), v.weight1, across(p11));
                // Blended across x in each of the four rows, then by y within each slice, then by
                // z.
                out[x] = Blend(s.weight0, front, s.weight1, back);
            }
            dst.EncodeRow(y, z, out.get());
        }
    }
    return S_OK;
}

HRESULT PixelBlitter::TriangleResample2D() {
    // Takes any selector the earlier strategies left, for a single slice on both sides. Each
    // source row is scattered into the destination rows of its y list, and a row is encoded as
    // soon as its last source has been added.
    if (destinationCodec->depth != 1 || sourceCodec->depth != 1) return E_FAIL;
    PixelCodec& dst = *destinationCodec;
    PixelCodec& src = *sourceCodec;
    auto xLists = BuildTriangleWeights(src.width, dst.width, !(filter & FILTER_MIRROR_U));
    auto yLists = BuildTriangleWeights(src.height, dst.height, !(filter & FILTER_MIRROR_V));
    // Both a memory failure and a zero source size give E_FAIL here.
    if (!xLists || !yLists) return E_FAIL;
    AccumulatorSet rows(dst.height, dst.width);
    ColorRow sourceRow = AllocateColorRow(src.width);
    auto gathered = GatheredTriangleWeights::Build(*xLists, dst.width);
    std::vector<ColorF*> targets;
    std::vector<float> targetWeights;
    if (!rows.Valid() || !sourceRow || !gathered) return E_OUTOFMEMORY;
    // Pending counts are set before any row is opened.
    rows.CountPending(*yLists);

    TriangleWeightList::Cursor yCursor = yLists->Lists();
    for (std::uint32_t i = 0; i < src.height; ++i) {
        std::uint32_t yCount;
        const TriangleWeight* yPairs = yCursor.Next(&yCount);
        for (std::uint32_t p = 0; p < yCount; ++p) {
            // Every destination row this source row feeds gets a zeroed buffer on first use.
            if (!rows.Open(yPairs[p].index)) return E_OUTOFMEMORY;
        }
        src.DecodeRow(i, 0, sourceRow.get());

        // Destination row by destination row: the sums of each are made in the scatter's
        // order either way. Only a row named twice in one y list (a destination far larger than
        // the source, with wrapping) must take its two shares pixel by pixel, as the scatter does.
        bool repeated = false;
        // Compares every pair of entries, which is cheap for the short y lists.
        for (std::uint32_t p = 0; p < yCount && !repeated; ++p)
            for (std::uint32_t q = p + 1; q < yCount; ++q) repeated = repeated || yPairs[p].index == yPairs[q].index;
        if (!repeated) {
            try {
                targets.resize(yCount);
                targetWeights.resize(yCount);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            for (std::uint32_t p = 0; p < yCount; ++p) {
                targets[p] = rows[yPairs[p].index].row;
                targetWeights[p] = yPairs[p].weight;
            }
            // Each destination pixel sums its terms in source order, as the scatter below would.
            gathered->AddRows(targets.data(), targetWeights.data(), yCount, sourceRow.get());
        } else {
            TriangleWeightList::Cursor xCursor = xLists->Lists();
            for (std::uint32_t c = 0; c < src.width; ++c) {
                std::uint32_t xCount;
                const TriangleWeight* xPairs = xCursor.Next(&xCount);
                const ColorF& pixel = sourceRow[c];
                for (std::uint32_t p = 0; p < yCount; ++p) {
                    ColorF* row = rows[yPairs[p].index].row;
                    const float wy = yPairs[p].weight;
                    for (std::uint32_t q = 0; q < xCount; ++q)
                        AddScaled(row[xPairs[q].index], xPairs[q].weight * wy, pixel);
                }
            }
        }

        for (std::uint32_t p = 0; p < yCount; ++p) {
            const std::uint32_t r = yPairs[p].index;
            // The last source row feeding r has been added: r is encoded and its buffer recycled.
            if (--rows[r].pending == 0) {
                dst.EncodeRow(r, 0, rows[r].row);
                rows.Close(r);
            }
        }
    }
    return S_OK;
}

// The last strategy of the chain, taking any job that reaches it. The accumulators are whole
// destination slices: each source slice is scattered into the slices of its z list, and each slice
// is encoded row by row once its last source slice has been added.
HRESULT PixelBlitter::TriangleResample3D() {
    PixelCodec& dst = *destinationCodec;
    PixelCodec& src = *sourceCodec;
    auto xLists = BuildTriangleWeights(src.width, dst.width, !(filter & FILTER_MIRROR_U));
    auto yLists = BuildTriangleWeights(src.height, dst.height, !(filter & FILTER_MIRROR_V));
    auto zLists = BuildTriangleWeights(src.depth, dst.depth, !(filter & FILTER_MIRROR_W));
    if (!xLists || !yLists || !zLists) return E_FAIL;
    // Each slice holds width x height colours, multiplied in std::size_t so that large slices do
    // not overflow 32 bits.
    AccumulatorSet slices(dst.depth, std::size_t(dst.width) * dst.height);
    ColorRow sourceRow = AllocateColorRow(src.width);
    if (!slices.Valid() || !sourceRow) return E_OUTOFMEMORY;
    slices.CountPending(*zLists);

    TriangleWeightList::Cursor zCursor = zLists->Lists();
    for (std::uint32_t i = 0; i < src.depth; ++i) {
        std::uint32_t zCount;
        const TriangleWeight* zPairs = zCursor.Next(&zCount);
        for (std::uint32_t p = 0; p < zCount; ++p) {
            if (!slices.Open(zPairs[p].index)) return E_OUTOFMEMORY;
        }

        TriangleWeightList::Cursor yCursor = yLists->Lists();
        for (std::uint32_t j = 0; j < src.height; ++j) {
            std::uint32_t yCount;
            const TriangleWeight* yPairs = yCursor.Next(&yCount);
            // Decoded once, then scattered to every slice, row and pixel that it feeds.
            src.DecodeRow(j, i, sourceRow.get());
            TriangleWeightList::Cursor xCursor = xLists->Lists();
            for (std::uint32_t c = 0; c < src.width; ++c) {
                std::uint32_t xCount;
                const TriangleWeight* xPairs = xCursor.Next(&xCount);
                const ColorF& pixel = sourceRow[c];
                for (std::uint32_t s = 0; s < zCount; ++s) {
                    ColorF* slice = slices[zPairs[s].index].row;
                    const float wz = zPairs[s].weight;
                    for (std::uint32_t p = 0; p < yCount; ++p) {
                        ColorF* row = slice + std::size_t(yPairs[p].index) * dst.width;
                        const float wy = yPairs[p].weight;
                        for (std::uint32_t q = 0; q < xCount; ++q)
                            AddScaled(row[xPairs[q].index], wz * (xPairs[q].weight * wy), pixel);
                    }
                }
            }
        }

        for (std::uint32_t p = 0; p < zCount; ++p) {
            const std::uint32_t s = zPairs[p].index;
            // The slice is complete: all its rows are encoded and its buffer goes to the free
            // list.
            if (--slices[s].pending == 0) {
                for (std::uint32_t y = 0; y < dst.height; ++y)
                    dst.EncodeRow(y, s, slices[s].row + std::size_t(y) * dst.width);
                slices.Close(s);
            }
        }
    }
    return S_OK;
}
