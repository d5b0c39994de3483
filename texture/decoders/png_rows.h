// The rows of a PNG image as the decoder reads them itself: undoing the filter of one row,
// and putting its 8-bit samples in the record's order.
#pragma once

#include <cstddef>

#include "platform/windows_api.h"

namespace png_rows {

// PNG filter types, the first byte of every row of the image data.
enum Filter : BYTE { FILTER_NONE = 0, FILTER_SUB = 1, FILTER_UP = 2, FILTER_AVERAGE = 3, FILTER_PAETH = 4 };

// Undoes `filter` on the `bytes` samples of `row` in place; `prior` is the previous row once
// undone (zeros above the first row) and `pixelBytes` (1 to 4) the bytes of one pixel. The
// filter is one of the five above.
void Unfilter(BYTE filter, BYTE* row, const BYTE* prior, std::size_t bytes, unsigned pixelBytes);

// The scalar form that Unfilter's processor forms are tested against.
void UnfilterScalar(BYTE filter, BYTE* row, const BYTE* prior, std::size_t bytes, unsigned pixelBytes);

// The SSE2 form, for 3 and 4 bytes a pixel and the average and Paeth filters (the ones whose
// bytes depend on the pixel to their left); false, and nothing done, for the others.
bool UnfilterSse2(BYTE filter, BYTE* row, const BYTE* prior, std::size_t bytes, unsigned pixelBytes);

// `width` RGB pixels to X8R8G8B8 (blue, green, red, 0xFF), and RGBA pixels to A8R8G8B8.
void RgbToXrgb(BYTE* out, const BYTE* rgb, std::size_t width);
void RgbaToArgb(BYTE* out, const BYTE* rgba, std::size_t width);

}  // namespace png_rows
