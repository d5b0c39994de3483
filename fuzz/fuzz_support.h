// What the fuzz targets share: which inputs the loader targets take, and reads of what a
// decoded record claims, so that the sanitizers see any pixel or palette pointer that leaves
// its buffer. The loader targets' device is in software_device.h.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "texture/decoded_image.h"

namespace fuzz_support {

// Whether the loader targets take the input: the loader's work grows with the image, and an
// image at MAX_IMAGE_PIXELS takes it a minute under the sanitizers, so that the loader sees
// images up to LOADER_PIXELS (1024 x 1024) while the decode target takes every size.
constexpr std::uint64_t LOADER_PIXELS = std::uint64_t{1} << 20;

inline bool SmallEnoughToLoad(const std::uint8_t* data, std::size_t size) {
    DecodedImage description;
    ImageInfo info = {};
    return FAILED(description.DecodeImageFile(data, static_cast<UINT>(size), &info, FALSE)) ||
           std::uint64_t{info.width} * info.height * info.depth <= LOADER_PIXELS;
}

// Reads the first and last byte of every row of every slice of every level of every face,
// and the palettes: enough for the sanitizers to see a record that claims more than its
// buffer holds, without reading every pixel of large images.
inline unsigned TouchEveryRow(const DecodedImage& top) {
    unsigned sum = 0;
    for (const DecodedImage* face = &top; face != nullptr; face = face->nextFace) {
        for (const DecodedImage* level = face; level != nullptr; level = level->nextMip) {
            if (level->palette != nullptr) sum += level->palette[0].peRed + level->palette[255].peFlags;
            if (level->pixels == nullptr || level->rowPitch == 0) continue;
            const std::size_t slice = level->slicePitch ? level->slicePitch : std::size_t{level->rowPitch} * level->height;
            const std::size_t rows = slice * level->depth / level->rowPitch;
            for (std::size_t row = 0; row < rows; ++row) {
                const BYTE* first = level->pixels + row * level->rowPitch;
                sum += first[0] + first[level->rowPitch - 1];
            }
        }
    }
    return sum;
}

}  // namespace fuzz_support
