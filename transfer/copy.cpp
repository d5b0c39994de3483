// The four copies into surfaces and volumes: lock, describe both sides, hand to the blitter.
#include "transfer/copy.h"

#include <cstring>
#include <type_traits>

#include "platform/debug_mute.h"
#include "transfer/pixel_blitter.h"
#include "transfer/surface_lockers.h"

namespace {

// The filter used whenever a caller passes FILTER_DEFAULT: triangle resampling, with
// FILTER_DITHER, which Transfer turns into the destination region's dither setting.
constexpr std::uint32_t DEFAULT_COPY_FILTER = FILTER_TRIANGLE | FILTER_DITHER;

// Palettes count as equal when they are the same pointer (two nulls included) or when both exist
// and all 256 entries match byte for byte; a null palette against a real one counts as different.
bool SamePalettes(const PALETTEENTRY* a, const PALETTEENTRY* b) {
    if (a == b) return true;
    return a && b && std::memcmp(a, b, 256 * sizeof(PALETTEENTRY)) == 0;
}

// A rectangle over the whole surface, taken from its description; if GetDesc fails, the zeroed
// description gives an empty rectangle.
RECT WholeRect(IDirect3DSurface8* surface) {
    D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    return {0, 0, LONG(desc.Width), LONG(desc.Height)};
}

// The platform's own copy, for equal-sized rectangles without conversion. Muted, since
// copies between formats are expected to fail.
bool TryDeviceCopy(IDirect3DSurface8* destination, const RECT* destinationRect, IDirect3DSurface8* source,
                   const RECT* sourceRect) {
    // A null rectangle stands for the whole surface. Only equal sizes qualify, e.g. 64 x 32 into
    // 64 x 32; any other pair declines so that the locked path can scale.
    const RECT to = destinationRect ? *destinationRect : WholeRect(destination);
    const RECT from = sourceRect ? *sourceRect : WholeRect(source);
    if (to.right - to.left != from.right - from.left || to.bottom - to.top != from.bottom - from.top) return false;
    IDirect3DDevice8* device = nullptr;
    // GetDevice adds a reference to the device, which is released once the copy is done.
    if (FAILED(source->GetDevice(&device)) || !device) return false;
    MuteDebugRuntime(1);
    const POINT origin = {to.left, to.top};
    const HRESULT result = device->CopyRects(source, &from, 1, destination, &origin);
    // Unmuted straight after the one call, so that later errors are reported again.
    MuteDebugRuntime(0);
    device->Release();
    return SUCCEEDED(result);
}

// Describes caller memory as a region whose extent equals its box, so the box's right and bottom
// edges count as the image's own edges (BlockCopy accepts an unaligned edge there). The pixel
// pointer loses its const because one region type serves both sides.
PixelRegion MemoryRegion(const void* bits, D3DFORMAT format, UINT rowPitch, UINT slicePitch, const D3DBOX& box,
                         D3DCOLOR colorKey, const PALETTEENTRY* palette) {
    PixelRegion region;
    region.pixels = static_cast<BYTE*>(const_cast<void*>(bits));
    region.format = format;
    region.rowPitch = rowPitch;
    region.slicePitch = slicePitch;
    region.extent = box;
    region.box = box;
    region.colorKey = colorKey;
    region.palette = palette;
    return region;
}

// Locks the destination for writing, runs the blitter and unlocks, on every path.
template <typename Locker, typename Resource, typename Area>
HRESULT TransferIntoLocked(Resource* destination, const PALETTEENTRY* palette, const Area* area, PixelRegion& from,
                           std::uint32_t filter) {
    // Replaced here, so the blitter never receives FILTER_DEFAULT itself.
    if (filter == FILTER_DEFAULT) filter = DEFAULT_COPY_FILTER;
    Locker locker;
    PixelRegion to;
    // On success `to` describes the locked destination area; on failure nothing is locked and the
    // error is returned as it is.
    HRESULT result = locker.Lock(to, destination, palette, area, 0, 0);
    if (FAILED(result)) return result;
    PixelBlitter blitter;
    result = blitter.Transfer(to, from, filter);
    if constexpr (std::is_same_v<Locker, SurfaceLocker>) {
        // A refused conversion must not write an unfilled temporary over the destination.
        if (FAILED(result)) locker.DropUnfilledTemporary();
    }
    // Unlock runs even after a failed transfer. A transfer failure takes precedence; otherwise any
    // failure of the unlock, where a temporary is written back, is returned instead of S_OK.
    const HRESULT written = locker.Unlock();
    if (FAILED(result)) return result;
    return FAILED(written) ? written : S_OK;
}

}  // namespace

HRESULT CopyMemoryToSurface(IDirect3DSurface8* destination, const PALETTEENTRY* destinationPalette,
                            const RECT* destinationRect, const void* sourceBits, D3DFORMAT sourceFormat,
                            UINT sourcePitch, const PALETTEENTRY* sourcePalette, const RECT* sourceRect,
                            std::uint32_t filter, D3DCOLOR colorKey) {
    // Unlike the destination rectangle, the source rectangle may not be null: memory has no size
    // from which to derive a whole rectangle.
    if (!destination || !sourceBits || !sourceRect) return D3DERR_INVALIDCALL;
    // The source rectangle is taken as given: memory has no bounds to check it against.
    const D3DBOX box = {UINT(sourceRect->left), UINT(sourceRect->top), UINT(sourceRect->right),
                        UINT(sourceRect->bottom), 0, 1};
    // The box is one slice deep (Front 0, Back 1), so a slice pitch of 0 is never used.
    PixelRegion from = MemoryRegion(sourceBits, sourceFormat, sourcePitch, 0, box, colorKey, sourcePalette);
    return TransferIntoLocked<SurfaceLocker>(destination, destinationPalette, destinationRect, from, filter);
}

HRESULT CopyMemoryToVolume(IDirect3DVolume8* destination, const PALETTEENTRY* destinationPalette,
                           const D3DBOX* destinationBox, const void* sourceBits, D3DFORMAT sourceFormat,
                           UINT sourceRowPitch, UINT sourceSlicePitch, const PALETTEENTRY* sourcePalette,
                           const D3DBOX* sourceBox, std::uint32_t filter, D3DCOLOR colorKey) {
    // As for surfaces, the source box must be given because memory has no size of its own.
    if (!destination || !sourceBits || !sourceBox) return D3DERR_INVALIDCALL;
    PixelRegion from =
        MemoryRegion(sourceBits, sourceFormat, sourceRowPitch, sourceSlicePitch, *sourceBox, colorKey, sourcePalette);
    return TransferIntoLocked<VolumeLocker>(destination, destinationPalette, destinationBox, from, filter);
}

HRESULT CopySurfaceToSurface(IDirect3DSurface8* destination, const PALETTEENTRY* destinationPalette,
                             const RECT* destinationRect, IDirect3DSurface8* source,
                             const PALETTEENTRY* sourcePalette, const RECT* sourceRect, std::uint32_t filter,
                             D3DCOLOR colorKey) {
    if (!destination || !source) return D3DERR_INVALIDCALL;

    // The device copy is tried only when it would give the same result: no box filter (the low 16
    // bits select the filter), no colour key and matching palettes, since CopyRects copies without
    // conversion. If it declines or fails, the locked path below runs.
    if ((filter & 0xFFFF) != FILTER_BOX && colorKey == 0 && SamePalettes(destinationPalette, sourcePalette) &&
        TryDeviceCopy(destination, destinationRect, source, sourceRect))
        return S_OK;

    SurfaceLocker locker;
    PixelRegion from;
    // When a surface is copied onto itself, the read lock also asks for LOCK_FORCE_COPY, because
    // CopyMemoryToSurface locks the same surface again for writing while this lock is held.
    const std::uint32_t flags = LOCK_READ_ONLY | (source == destination ? LOCK_FORCE_COPY : 0);
    HRESULT result = locker.Lock(from, source, sourcePalette, sourceRect, 0, flags);
    if (FAILED(result)) return result;
    // The locked box, converted back to a RECT, tells the memory path where the pixels lie within
    // from.pixels.
    const RECT box = {LONG(from.box.Left), LONG(from.box.Top), LONG(from.box.Right), LONG(from.box.Bottom)};
    result = CopyMemoryToSurface(destination, destinationPalette, destinationRect, from.pixels, from.format,
                                 from.rowPitch, sourcePalette, &box, filter, colorKey);
    // The read lock is released whatever the copy returned, and its own result is ignored.
    locker.Unlock();
    // Any success code of the copy is reported as S_OK.
    return FAILED(result) ? result : S_OK;
}

HRESULT CopyVolumeToVolume(IDirect3DVolume8* destination, const PALETTEENTRY* destinationPalette,
                           const D3DBOX* destinationBox, IDirect3DVolume8* source, const PALETTEENTRY* sourcePalette,
                           const D3DBOX* sourceBox, std::uint32_t filter, D3DCOLOR colorKey) {
    if (!destination || !source) return D3DERR_INVALIDCALL;

    // Volumes have no device-copy shortcut: every volume copy is locked and goes through the
    // blitter.
    VolumeLocker locker;
    PixelRegion from;
    const std::uint32_t flags = LOCK_READ_ONLY | (source == destination ? LOCK_FORCE_COPY : 0);
    HRESULT result = locker.Lock(from, source, sourcePalette, sourceBox, 0, flags);
    if (FAILED(result)) return result;
    // from.box passes straight through, since volumes use D3DBOX on both sides.
    result = CopyMemoryToVolume(destination, destinationPalette, destinationBox, from.pixels, from.format,
                                from.rowPitch, from.slicePitch, sourcePalette, &from.box, filter, colorKey);
    locker.Unlock();
    return FAILED(result) ? result : S_OK;
}
