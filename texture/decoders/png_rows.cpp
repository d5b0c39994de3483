// The scalar row routines of the PNG decoder, and the choice of their processor forms.
#include "texture/decoders/png_rows.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace png_rows {

namespace {

// The neighbour (left a, above b, upper left c) nearest to a + b - c, ties to a, then b.
inline BYTE PaethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return BYTE(a);
    return BYTE(pb <= pc ? b : c);
}

}  // namespace

void UnfilterScalar(BYTE filter, BYTE* row, const BYTE* prior, std::size_t bytes, unsigned pixelBytes) {
    const std::size_t first = pixelBytes < bytes ? pixelBytes : bytes;  // bytes with no left pixel
    switch (filter) {
    case FILTER_SUB:
        for (std::size_t i = first; i < bytes; ++i) row[i] = BYTE(row[i] + row[i - pixelBytes]);
        break;
    case FILTER_UP:
        for (std::size_t i = 0; i < bytes; ++i) row[i] = BYTE(row[i] + prior[i]);
        break;
    case FILTER_AVERAGE:
        for (std::size_t i = 0; i < first; ++i) row[i] = BYTE(row[i] + (prior[i] >> 1));
        for (std::size_t i = first; i < bytes; ++i) row[i] = BYTE(row[i] + ((row[i - pixelBytes] + prior[i]) >> 1));
        break;
    case FILTER_PAETH:
        for (std::size_t i = 0; i < first; ++i) row[i] = BYTE(row[i] + prior[i]);
        for (std::size_t i = first; i < bytes; ++i)
            row[i] = BYTE(row[i] + PaethPredictor(row[i - pixelBytes], prior[i], prior[i - pixelBytes]));
        break;
    default: break;
    }
}

void Unfilter(BYTE filter, BYTE* row, const BYTE* prior, std::size_t bytes, unsigned pixelBytes) {
    // SSE2 is part of every x86-64 processor.
#if defined(__x86_64__) || defined(_M_X64)
    if (UnfilterSse2(filter, row, prior, bytes, pixelBytes)) return;
#endif
    UnfilterScalar(filter, row, prior, bytes, pixelBytes);
}

void RgbToXrgb(BYTE* out, const BYTE* rgb, std::size_t width) {
    std::size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four bytes at a time, red first: reversed and shifted down they are blue, green,
        // red; the filler goes on top. The last pixel has no fourth byte to read.
        for (; x + 1 < width; ++x, out += 4, rgb += 3) {
            std::uint32_t bits;
            std::memcpy(&bits, rgb, 4);
            bits = __builtin_bswap32(bits) >> 8 | 0xFF000000u;
            std::memcpy(out, &bits, 4);
        }
    }
    for (; x < width; ++x, out += 4, rgb += 3) {
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
        out[3] = 0xFF;
    }
}

void RgbaToArgb(BYTE* out, const BYTE* rgba, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x, out += 4, rgba += 4) {
        out[0] = rgba[2];
        out[1] = rgba[1];
        out[2] = rgba[0];
        out[3] = rgba[3];
    }
}

}  // namespace png_rows
