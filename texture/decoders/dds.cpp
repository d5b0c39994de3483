// DirectDraw surface files: a texture already in a Direct3D format, with its mip chain and
// possibly six cube faces or a volume. Nothing is copied: every level of every face is a
// record pointing into the file image.
//
// Safety rules of this reader, beyond the format checks:
// - zero widths and heights are refused, and so are top levels beyond MAX_IMAGE_PIXELS;
// - a mip count may go beyond the full chain of the top level (the further levels are
//   1 x 1, each with its own data), but not beyond MAX_DDS_LEVELS, the longest chain that
//   any 32-bit size has, so a header cannot make the reader build billions of records;
// - pitches and sizes are formed in 64 bits and every level must lie inside the file
//   before its record is made.
#include <cstdint>
#include <new>

#include "texture/decoded_image.h"
#include "texture/decoders/decoder_support.h"
#include "texture/decoders/dds_layout.h"

using decoder_support::ReadLe32;

namespace {

// The full chain of a side of 2^31 or more: 32 levels.
constexpr std::uint32_t MAX_DDS_LEVELS = 32;

std::uint32_t Halve(std::uint32_t v) { return v > 1 ? v / 2 : 1; }

}  // namespace

HRESULT DecodedImage::DecodeDds(const void* data, UINT size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // 1. Magic and the whole header.
    if (size < 4 || ReadLe32(bytes) != DDS_MAGIC || size - 4 < DDS_HEADER_BYTES - 4) {
        return E_FAIL;
    }
    // 2. Sizes.
    const std::uint32_t headerFlags = ReadLe32(bytes + 8);
    const bool volume = (headerFlags & DDSD_DEPTH) != 0;
    const std::uint32_t topHeight = ReadLe32(bytes + 12);
    const std::uint32_t topWidth = ReadLe32(bytes + 16);
    std::uint32_t topDepth = volume ? ReadLe32(bytes + 24) : 1;
    if (topDepth == 0) {
        topDepth = 1;
    }
    if (topWidth == 0 || topHeight == 0 || !WithinImageBound(topWidth, topHeight, topDepth)) {
        return E_FAIL;
    }
    // 3. Cube faces: all six or none.
    const std::uint32_t faceBits = ReadLe32(bytes + 112) & DDSCAPS2_CUBEMAP_FACES;
    if (faceBits != 0 && faceBits != DDSCAPS2_CUBEMAP_FACES) {
        return E_FAIL;
    }
    const int faces = faceBits ? 6 : 1;
    // 4. Levels.
    std::uint32_t levels = ReadLe32(bytes + 28);
    if (levels == 0) {
        levels = 1;
    }
    if (levels > MAX_DDS_LEVELS) {
        return E_FAIL;
    }
    // 5. The pixel format.
    if (ReadLe32(bytes + 76) != 32) {
        return E_FAIL;
    }
    const DdsPixelFormat filePixelFormat = {ReadLe32(bytes + 80), ReadLe32(bytes + 84), ReadLe32(bytes + 88),
                                            ReadLe32(bytes + 92), ReadLe32(bytes + 96), ReadLe32(bytes + 100),
                                            ReadLe32(bytes + 104)};
    const DdsFormatRow* row = FindDdsFormat(filePixelFormat);
    if (!row) {
        return E_FAIL;
    }
    // 6. What the file describes.
    const D3DRESOURCETYPE type = volume ? D3DRTYPE_VOLUMETEXTURE
                                 : faces == 6 ? D3DRTYPE_CUBETEXTURE
                                              : D3DRTYPE_TEXTURE;
    resourceType = type;
    // 7. A palette, used in place.
    std::uint64_t offset = DDS_HEADER_BYTES;
    PALETTEENTRY* filePalette = nullptr;
    if (row->format == D3DFMT_P8 || row->format == D3DFMT_A8P8) {
        if (size - offset < DDS_PALETTE_BYTES) {
            return E_FAIL;
        }
        filePalette = reinterpret_cast<PALETTEENTRY*>(const_cast<BYTE*>(bytes + offset));
        offset += DDS_PALETTE_BYTES;
    }

    // 8. Every level of every face, each pointing at its slices in the file.
    DecodedImage* faceTop = this;
    for (int face = 0; face < faces; ++face) {
        std::uint32_t w = topWidth, h = topHeight, d = topDepth;
        DecodedImage* level = faceTop;
        for (std::uint32_t mip = 0; mip < levels; ++mip) {
            std::uint64_t pitch, rows;
            DdsLevelLayout(*row, w, h, &pitch, &rows);
            const std::uint64_t remaining = size - offset;
            // The pitch is checked against the data first, so neither product can pass
            // 64 bits before it is compared.
            if (pitch > remaining || pitch * rows > remaining || pitch * rows * d > remaining) {
                return E_FAIL;
            }
            const std::uint64_t slice = pitch * rows;
            if (mip > 0) {
                DecodedImage* next = new (std::nothrow) DecodedImage;
                if (!next) {
                    return E_OUTOFMEMORY;
                }
                level->nextMip = next;
                level = next;
            }
            level->format = row->format;
            level->width = w;
            level->height = h;
            level->depth = d;
            level->rowPitch = static_cast<UINT>(pitch);
            level->slicePitch = static_cast<UINT>(slice);
            level->pixels = const_cast<BYTE*>(bytes + offset);
            level->palette = filePalette;
            level->ownsPixels = FALSE;
            level->ownsPalette = FALSE;
            level->loadPixels = loadPixels;
            level->resourceType = type;
            level->fileKind = fileKind;
            offset += slice * d;
            w = Halve(w);
            h = Halve(h);
            d = Halve(d);
        }
        if (face + 1 < faces) {
            DecodedImage* next = new (std::nothrow) DecodedImage;
            if (!next) {
                return E_OUTOFMEMORY;
            }
            faceTop->nextFace = next;
            faceTop = next;
        }
    }
    return S_OK;
}
