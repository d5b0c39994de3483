/*
 * Creates textures from image data. The data is decoded, its size, level count and format are
 * settled against the device, a texture is created, and each face and level is copied in; levels
 * the file lacks are generated or resampled. LoadTextureFile and LoadTextureFileEx map a file and
 * hand its view to LoadTextureMemoryEx, which asks LoadTextureCore for a plain texture.
 * LoadTextureCore serves plain, cube and volume textures through TextureTarget, and it calls
 * ResolveTextureRequirements once the file's defaults and palette rules have picked a format. A
 * default-pool texture without dynamic usage is filled through a system-memory copy that
 * UpdateTexture then uploads.
 */
#include "texture/texture_loader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "codecs/format_traits.h"
#include "texture/mapped_file.h"
#include "texture/pixel_format.h"
#include "transfer/copy.h"
#include "transfer/filters.h"

namespace {

// Used both as "not given" for sizes and counts and as the default that makes LoadTextureCore take
// the file's own dimensions.
constexpr UINT WHOLE = 0xFFFFFFFFu;  // a size or count of -1
// Any usage bit outside this set makes ResolveTextureRequirements return D3DERR_INVALIDCALL.
constexpr DWORD ALLOWED_USAGE = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
// Replaces FILTER_DEFAULT for the top-level copy; the mip filter's default is FILTER_BOX instead.
constexpr std::uint32_t DEFAULT_IMAGE_FILTER = FILTER_TRIANGLE | FILTER_DITHER;
// Every palette buffer here, the caller's included, is copied as exactly this many entries.
constexpr UINT PALETTE_SIZE = 256;

// Leaves the pointer null, so a second call on the same member does nothing; used on targets whose
// Create may have failed.
template <typename T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// Zero is not a power of two, so a 0 size counts as non-power-of-two in the mip decision.
bool IsPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Doubles from 1 until p reaches v or the top bit; for example 300 becomes 512 and 1 stays 1. A v
// above 0x80000000 is returned unchanged.
UINT RoundUpToPowerOfTwo(UINT v) {
    UINT p = 1;
    while (p < v && p < 0x80000000u) p <<= 1;
    return p < v ? v : p;
}

// Counts the bits up to the highest set one, which is also the length of a full mip chain: 256
// gives 9 (256 down to 1), 1 gives 1, 0 gives 0.
UINT BitLength(UINT v) {
    UINT bits = 0;
    while (v != 0) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// The limit is 64-bit so a product such as aspect ratio times height cannot wrap before the
// comparison.
UINT LimitTo(UINT value, std::uint64_t limit) { return value > limit ? static_cast<UINT>(limit) : value; }

// Palette entries hold red, green, blue, then alpha; the key is A8R8G8B8.
bool EntryMatchesKey(const PALETTEENTRY& entry, D3DCOLOR key) {
    // peFlags is compared with the key's top byte, so a key of 0xFF00FF00 matches only an opaque
    // pure green entry.
    return entry.peRed == ((key >> 16) & 0xFF) && entry.peGreen == ((key >> 8) & 0xFF) &&
           entry.peBlue == (key & 0xFF) && entry.peFlags == (key >> 24);
}

// The format a decoded image becomes when the caller names none.
D3DFORMAT FormatFromImage(const DecodedImage& image, D3DCOLOR colorKey, D3DPOOL pool) {
    D3DFORMAT format = image.format;
    if (colorKey != 0) {
        // A key needs alpha: take the nearest format with at least one bit of it.
        const PixelFormatDesc* row = FindPixelFormatDesc(format);
        const bool colour =
            row->kind == PIXEL_KIND_RGB || row->kind == PIXEL_KIND_PALETTE || row->kind == PIXEL_KIND_LUMINANCE;
        if (colour && row->alphaBits == 0) {
            // A copy of the file format's row with one alpha bit and no fixed format describes
            // what to look for.
            PixelFormatDesc keyed = *row;
            keyed.format = D3DFMT_UNKNOWN;
            keyed.alphaBits = 1;
            // No device is passed here, so the pick is made from format descriptions alone; when
            // nothing fits, the file's format is kept.
            const D3DFORMAT picked = PickDeviceFormat(nullptr, 0, D3DRTYPE_TEXTURE, &keyed);
            if (picked != D3DFMT_UNKNOWN) format = picked;
        }
    }
    // The storage mapping runs after the key step, so a keyed pick is mapped too.
    format = PickStorageFormat(format);
    // Only scratch textures keep 24-bit R8G8B8; every other pool gets the 32-bit X8R8G8B8 layout.
    if (pool != D3DPOOL_SCRATCH && format == D3DFMT_R8G8B8) format = D3DFMT_X8R8G8B8;
    return format;
}

// The levels of one texture of any of the three kinds.
struct TextureTarget {
    // Anything that is not a volume or cube texture is created and filled as a plain 2D texture.
    D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
    // Owned reference set by Create; null after a failed Create, and released by the caller
    // through ReleaseAndClear.
    IDirect3DBaseTexture8* base = nullptr;

    // Cube textures use only width as their edge length and ignore height and depth; plain
    // textures ignore depth.
    HRESULT Create(IDirect3DDevice8* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                   D3DFORMAT format, D3DPOOL pool) {
        HRESULT hr = E_FAIL;
        if (type == D3DRTYPE_VOLUMETEXTURE) {
            IDirect3DVolumeTexture8* volume = nullptr;
            hr = device->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, &volume);
            base = volume;
        } else if (type == D3DRTYPE_CUBETEXTURE) {
            IDirect3DCubeTexture8* cube = nullptr;
            hr = device->CreateCubeTexture(width, levels, usage, format, pool, &cube);
            base = cube;
        } else {
            IDirect3DTexture8* plain = nullptr;
            hr = device->CreateTexture(width, height, levels, usage, format, pool, &plain);
            base = plain;
        }
        // A failed creation never leaves a pointer behind, even if the device wrote one.
        if (FAILED(hr)) base = nullptr;
        return hr;
    }

    // Converts one decoded record into level `level` of face `face`.
    HRESULT Fill(UINT face, UINT level, const DecodedImage& record, const PALETTEENTRY* destinationPalette,
                 const PALETTEENTRY* sourcePalette, std::uint32_t filter, D3DCOLOR colorKey) {
        // Volume levels take the record's whole box including its front and back, together with
        // the slice pitch.
        if (type == D3DRTYPE_VOLUMETEXTURE) {
            IDirect3DVolume8* volume = nullptr;
            HRESULT hr = static_cast<IDirect3DVolumeTexture8*>(base)->GetVolumeLevel(level, &volume);
            if (FAILED(hr)) return hr;
            hr = CopyMemoryToVolume(volume, destinationPalette, nullptr, record.pixels, record.format,
                                    record.rowPitch, record.slicePitch, sourcePalette, &record.box, filter,
                                    colorKey);
            volume->Release();
            return hr;
        }
        IDirect3DSurface8* surface = nullptr;
        // For cube textures the face index is used directly as the D3DCUBEMAP_FACES value, so
        // faces must arrive in that enumeration's order.
        HRESULT hr = type == D3DRTYPE_CUBETEXTURE
                         ? static_cast<IDirect3DCubeTexture8*>(base)->GetCubeMapSurface(
                               static_cast<D3DCUBEMAP_FACES>(face), level, &surface)
                         : static_cast<IDirect3DTexture8*>(base)->GetSurfaceLevel(level, &surface);
        if (FAILED(hr)) return hr;
        // Surfaces take a 2D rectangle, so the box's front and back are dropped.
        const RECT sourceRect = {static_cast<LONG>(record.box.Left), static_cast<LONG>(record.box.Top),
                                 static_cast<LONG>(record.box.Right), static_cast<LONG>(record.box.Bottom)};
        hr = CopyMemoryToSurface(surface, destinationPalette, nullptr, record.pixels, record.format,
                                 record.rowPitch, sourcePalette, &sourceRect, filter, colorKey);
        surface->Release();
        return hr;
    }
};

}  // namespace

// Whole-file size and level chain, managed pool, default filters, no colour key.
HRESULT LoadTextureFile(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture) {
    return LoadTextureFileEx(device, path, WHOLE, WHOLE, WHOLE, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                             FILTER_DEFAULT, FILTER_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT LoadTextureFileEx(IDirect3DDevice8* device, const char* path, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool, std::uint32_t filter,
                          std::uint32_t mipFilter, D3DCOLOR colorKey, ImageInfo* srcInfo, PALETTEENTRY* palette,
                          IDirect3DTexture8** texture) {
    MappedFile file;
    HRESULT hr = file.Open(path, FALSE);
    if (FAILED(hr)) return hr;
    // The decoded image may point into the view: it stays mapped until the texture is full.
    hr = LoadTextureMemoryEx(device, file.View(), file.Size(), width, height, mipLevels, usage, format, pool,
                             filter, mipFilter, colorKey, srcInfo, palette, texture);
    // Closed only after LoadTextureMemoryEx returns, because the decoded records point into the
    // mapped view.
    file.Close();
    return hr;
}

HRESULT LoadTextureMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width, UINT height,
                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, std::uint32_t filter,
                            std::uint32_t mipFilter, D3DCOLOR colorKey, ImageInfo* srcInfo, PALETTEENTRY* palette,
                            IDirect3DTexture8** texture) {
    // Checked here because LoadTextureCore is handed a local pointer, not the caller's.
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    IDirect3DBaseTexture8* made = nullptr;
    // Depth 1 and a plain texture type: a cube or volume file cannot be loaded through this entry
    // point.
    const HRESULT hr = LoadTextureCore(device, data, size, width, height, 1, mipLevels, usage, format, pool,
                                       filter, mipFilter, colorKey, srcInfo, palette, D3DRTYPE_TEXTURE, &made);
    if (SUCCEEDED(hr)) *texture = static_cast<IDirect3DTexture8*>(made);
    return hr;
}

HRESULT LoadTextureCore(IDirect3DDevice8* device, const void* data, UINT size, UINT width, UINT height,
                        UINT depth, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        std::uint32_t filter, std::uint32_t mipFilter, D3DCOLOR colorKey, ImageInfo* srcInfo,
                        PALETTEENTRY* palette, D3DRESOURCETYPE resourceType, IDirect3DBaseTexture8** texture) {
    DecodedImage image;
    // The decoded image must outlive every Fill call below, since the records it links are read
    // until the loops end.
    if (device == nullptr || data == nullptr || size == 0 || texture == nullptr) return D3DERR_INVALIDCALL;

    // The last argument asks for full decoding including pixels, unlike the info-only path in the
    // converter.
    HRESULT hr = image.DecodeImageFile(data, size, srcInfo, TRUE);
    if (FAILED(hr)) return hr;

    // Levels and faces the file provides.
    UINT fileLevels = 1;
    // Counts the first face's mip chain; every face is assumed to carry the same number of levels.
    for (const DecodedImage* level = image.nextMip; level != nullptr; level = level->nextMip) ++fileLevels;
    UINT faces = 1;
    if (resourceType == D3DRTYPE_CUBETEXTURE) {
        for (const DecodedImage* face = image.nextFace; face != nullptr; face = face->nextFace) ++faces;
        // A cube request needs exactly six linked faces in the file; anything else fails before
        // any texture is made.
        if (image.nextFace == nullptr || faces != 6) return E_FAIL;
    }

    // Both 0 and WHOLE mean "as the file is"; ResolveTextureRequirements may still round or clamp
    // the result.
    if (width == 0 || width == WHOLE) width = image.width;
    if (height == 0 || height == WHOLE) height = image.height;
    if (depth == 0 || depth == WHOLE) depth = image.depth;

    // Only the low byte of a filter selects the kind; FILTER_MIRROR and FILTER_DITHER are flags
    // added on top.
    if (filter == FILTER_DEFAULT) filter = DEFAULT_IMAGE_FILTER;
    if (mipFilter == FILTER_DEFAULT) mipFilter = FILTER_BOX;
    // Cube faces are filtered with mirrored edges at every level.
    if (resourceType == D3DRTYPE_CUBETEXTURE) {
        filter |= FILTER_MIRROR;
        mipFilter |= FILTER_MIRROR;
    }
    // When false, each missing level is filled by resampling the face's last file level with
    // filter; when true, GenerateMipLevels builds them afterwards with mipFilter.
    const bool generateMips =
        (filter & 0xFF) == FILTER_NONE || (mipFilter & 0xFF) == FILTER_POINT || (mipFilter & 0xFF) == FILTER_BOX;

    // A named format is used as given; only D3DFMT_UNKNOWN triggers the image-based choice, which
    // already accounts for the key.
    if (format == D3DFMT_UNKNOWN) format = FormatFromImage(image, colorKey, pool);

    // The source palette. Keyed entries become transparent black here, so the copies need
    // no key of their own.
    PALETTEENTRY sourcePalette[PALETTE_SIZE];
    // The file's palette is always read as 256 entries.
    if (image.palette != nullptr) {
        std::memcpy(sourcePalette, image.palette, sizeof(sourcePalette));
        if (colorKey != 0) {
            for (PALETTEENTRY& entry : sourcePalette) {
                if (EntryMatchesKey(entry, colorKey)) entry = PALETTEENTRY{0, 0, 0, 0};
            }
        }
        // The key has now been applied to the palette, so clearing it keeps the copies from keying
        // the converted pixels a second time.
        colorKey = 0;
    } else {
        // Without a file palette every entry is opaque white (all bytes 0xFF).
        std::memset(sourcePalette, 0xFF, sizeof(sourcePalette));
    }

    // A caller palette receives the keyed source palette and is also passed as the destination
    // palette to every Fill; without one, palette formats are replaced by direct colour.
    if (palette != nullptr) {
        std::memcpy(palette, sourcePalette, sizeof(sourcePalette));
    } else if (format == D3DFMT_A8P8) {
        format = D3DFMT_A8R8G8B8;
    } else if (format == D3DFMT_P8) {
        // P8 becomes A8R8G8B8 if any entry is not fully opaque, otherwise X8R8G8B8; the all-0xFF
        // default palette therefore gives X8R8G8B8.
        const bool translucent = std::any_of(std::begin(sourcePalette), std::end(sourcePalette),
                                             [](const PALETTEENTRY& entry) { return entry.peFlags != 255; });
        format = translucent ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }

    // Decided from the caller's pool and usage before they are resolved; such textures are filled
    // through a system-memory copy.
    const bool staging = pool == D3DPOOL_DEFAULT && (usage & D3DUSAGE_DYNAMIC) == 0;

    // May change every dimension, the level count and the format; all creation and filling below
    // uses the resolved values.
    hr = ResolveTextureRequirements(device, usage, &width, &height, &depth, &mipLevels, &format, pool,
                                    resourceType);
    if (FAILED(hr)) return hr;

    TextureTarget result;
    TextureTarget stagingTarget;
    // Both targets share the same type so the staging copy has the layout that UpdateTexture
    // needs.
    result.type = stagingTarget.type = resourceType == D3DRTYPE_VOLUMETEXTURE || resourceType == D3DRTYPE_CUBETEXTURE
                                           ? resourceType
                                           : D3DRTYPE_TEXTURE;
    hr = result.Create(device, width, height, depth, mipLevels, usage, format, pool);
    if (SUCCEEDED(hr) && staging) {
        // The staging copy has no usage bits and system-memory pool but the same size, levels and
        // format as the result.
        hr = stagingTarget.Create(device, width, height, depth, mipLevels, 0, format, D3DPOOL_SYSTEMMEM);
    }
    // All Fill calls and mip generation write to this target; the result is only written by
    // UpdateTexture when staging.
    TextureTarget& filled = staging ? stagingTarget : result;

    // Each file level into its texture level; without mip generation the remaining levels
    // are resampled from the face's last file level.
    const DecodedImage* face = &image;
    for (UINT faceIndex = 0; SUCCEEDED(hr) && faceIndex < faces && face != nullptr; ++faceIndex) {
        const DecodedImage* record = face;
        UINT level = 0;
        // Stops at whichever is smaller, the texture's level count or the file's; record advances
        // only while another file level exists.
        for (; SUCCEEDED(hr) && level < mipLevels && level < fileLevels; ++level) {
            hr = filled.Fill(faceIndex, level, *record, palette, sourcePalette, filter, colorKey);
            // Example: a file with 3 levels into a 9-level texture fills levels 0 to 2 with
            // records 0 to 2, leaving record at the third.
            if (record->nextMip != nullptr && level + 1 < fileLevels) record = record->nextMip;
        }
        // Runs only without mip generation and resamples the same last record into each remaining,
        // smaller level.
        for (; SUCCEEDED(hr) && !generateMips && level < mipLevels; ++level) {
            hr = filled.Fill(faceIndex, level, *record, palette, sourcePalette, filter, colorKey);
        }
        face = face->nextFace;
    }
    // Levels after index fileLevels - 1 are derived from that level; with a one-level file and 9
    // texture levels, levels 1 to 8 come from level 0.
    if (SUCCEEDED(hr) && generateMips && fileLevels < mipLevels) {
        hr = GenerateMipLevels(filled.base, sourcePalette, fileLevels - 1, mipFilter);
    }
    // Uploads every filled level from system memory into the default-pool result.
    if (SUCCEEDED(hr) && staging) hr = device->UpdateTexture(stagingTarget.base, result.base);

    // The staging copy is released on success and failure alike; the result is released only on
    // failure.
    ReleaseAndClear(stagingTarget.base);
    if (FAILED(hr)) {
        ReleaseAndClear(result.base);
        return hr;
    }
    *texture = result.base;
    return S_OK;
}

// Every pointer is optional: a null input counts as WHOLE or unknown, and a null output is not
// written.
HRESULT ResolveTextureRequirements(IDirect3DDevice8* device, DWORD usage, UINT* width, UINT* height, UINT* depth,
                                   UINT* mipLevels, D3DFORMAT* format, D3DPOOL pool,
                                   D3DRESOURCETYPE resourceType) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    // An all-ones usage is read as no usage at all.
    if (usage == 0xFFFFFFFFu) usage = 0;
    if ((usage & ~ALLOWED_USAGE) != 0) return D3DERR_INVALIDCALL;
    // The pool is compared as an unsigned number, so any value past D3DPOOL_SCRATCH is rejected.
    if (static_cast<DWORD>(pool) > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    const bool scratch = pool == D3DPOOL_SCRATCH;
    const bool volume = resourceType == D3DRTYPE_VOLUMETEXTURE;
    const bool cube = resourceType == D3DRTYPE_CUBETEXTURE;

    // Format.
    D3DFORMAT chosen = format != nullptr ? *format : D3DFMT_UNKNOWN;
    // Scratch textures skip all device checks; other pools take whatever format the device offers
    // for this usage and type, and fail with D3DERR_NOTAVAILABLE if there is none.
    if (!scratch) {
        chosen = PickDeviceFormat(device, usage, resourceType, FindPixelFormatDesc(chosen));
        if (chosen == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;
    } else if (chosen == D3DFMT_UNKNOWN) {
        chosen = D3DFMT_A8R8G8B8;
    }

    // Size.
    UINT w = width != nullptr ? *width : WHOLE;
    UINT h = height != nullptr ? *height : WHOLE;
    UINT d = depth != nullptr ? *depth : WHOLE;
    // No size at all gives 256x256; one missing side copies the other, so width WHOLE with height
    // 100 gives 100x100, and 0 becomes 1.
    if (w == WHOLE && h == WHOLE) {
        w = h = 256;
    } else {
        if (w == WHOLE) w = h;
        if (h == WHOLE) h = w;
        if (w == 0) w = 1;
        if (h == 0) h = 1;
    }
    // Cube faces are square, taking the larger side: 64x128 becomes 128x128.
    if (cube) w = h = std::max(w, h);
    // Depth is 1 unless a positive one was given, even for plain and cube textures, so the
    // power-of-two and BitLength steps see 1.
    if (d == WHOLE || d == 0) d = 1;

    // Stays all zero for scratch textures, whose mip decision below never reads it.
    D3DCAPS8 caps = {};
    if (!scratch) {
        const HRESULT hr = device->GetDeviceCaps(&caps);
        if (FAILED(hr)) return hr;
        // A limit of 0 is read as none, so that a size never becomes 0.
        if (volume) {
            if (caps.MaxVolumeExtent != 0) {
                d = LimitTo(d, caps.MaxVolumeExtent);
                w = LimitTo(w, caps.MaxVolumeExtent);
                h = LimitTo(h, caps.MaxVolumeExtent);
            }
        } else {
            if (caps.MaxTextureWidth != 0) w = LimitTo(w, caps.MaxTextureWidth);
            if (caps.MaxTextureHeight != 0) h = LimitTo(h, caps.MaxTextureHeight);
        }
        if (!volume && !cube) {
            // Square-only devices force an aspect of 1, so 512x256 becomes 256x256; an aspect of 0
            // means no limit.
            const DWORD aspect = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0 ? 1 : caps.MaxTextureAspectRatio;
            if (aspect != 0) {
                // Width is clamped first and height is then clamped against the new width: with
                // aspect 8, 2048x64 becomes 512x64.
                w = LimitTo(w, static_cast<std::uint64_t>(aspect) * h);
                h = LimitTo(h, static_cast<std::uint64_t>(aspect) * w);
            }
        }
        const DWORD pow2Bit = volume ? D3DPTEXTURECAPS_VOLUMEMAP_POW2
                              : cube ? D3DPTEXTURECAPS_CUBEMAP_POW2
                                     : D3DPTEXTURECAPS_POW2;
        // Rounding up comes after clamping, so the result may exceed a device limit that is not
        // itself a power of two.
        if ((caps.TextureCaps & pow2Bit) != 0) {
            w = RoundUpToPowerOfTwo(w);
            h = RoundUpToPowerOfTwo(h);
            d = RoundUpToPowerOfTwo(d);
        }
    }
    // Block formats need multiples of 4: 5 becomes 8; values near the top of the range are left
    // alone so the addition cannot wrap.
    if (IsBlockCompressed(chosen)) {
        if (w <= 0xFFFFFFFCu) w = (w + 3) & ~3u;
        if (h <= 0xFFFFFFFCu) h = (h + 3) & ~3u;
    }

    // Mip count.
    UINT levels = mipLevels != nullptr ? *mipLevels : WHOLE;
    const DWORD mipBit = volume ? D3DPTEXTURECAPS_MIPVOLUMEMAP : cube ? D3DPTEXTURECAPS_MIPCUBEMAP : D3DPTEXTURECAPS_MIPMAP;
    // Tested after rounding, so a size already made a power of two does not trigger the
    // conditional rule.
    const bool notPowerOfTwo = !IsPowerOfTwo(w) || !IsPowerOfTwo(h) || !IsPowerOfTwo(d);
    // A device without mipmaps for this texture kind gets one level, whatever was asked.
    if (!scratch && (caps.TextureCaps & mipBit) == 0) {
        levels = 1;
    } else if (!scratch && (caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) != 0 && notPowerOfTwo) {
        levels = 1;
    } else {
        // The full chain runs until the largest side reaches 1: 256x64 gives 9 levels, and a
        // volume also counts its depth.
        UINT full = std::max(BitLength(w), BitLength(h));
        if (volume) full = std::max(full, BitLength(d));
        // Requests of 0 or WHOLE, or any count past the full chain, take the full chain; smaller
        // counts are kept.
        if (levels == 0 || levels > full) levels = full;
    }

    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    if (depth != nullptr) *depth = d;
    if (mipLevels != nullptr) *mipLevels = levels;
    if (format != nullptr) *format = chosen;
    return S_OK;
}
