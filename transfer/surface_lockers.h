// Locks one surface or volume for the length of one copy and describes the locked pixels
// as a PixelRegion. Surfaces that cannot be locked (levels of default-pool textures, for
// instance) are worked on through a temporary image surface of the same size and format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codecs/pixel_region.h"
#include "platform/d3d8.h"

// The caller only reads: nothing is written back, and the platform lock is read-only.
constexpr std::uint32_t LOCK_READ_ONLY = 0x1;
// Always work on a temporary copy (the source and destination of a copy are the same
// surface or volume), so that two locks of one surface or volume can be held at once.
constexpr std::uint32_t LOCK_FORCE_COPY = 0x10000;

class SurfaceLocker {
public:
    SurfaceLocker() = default;
    ~SurfaceLocker() { Unlock(); }
    SurfaceLocker(const SurfaceLocker&) = delete;
    SurfaceLocker& operator=(const SurfaceLocker&) = delete;

    // Locks `rect` of `surface` (null: all of it) and fills `out`. D3DERR_INVALIDCALL for a
    // rectangle outside the surface; otherwise the platform's failures unchanged.
    HRESULT Lock(PixelRegion& out, IDirect3DSurface8* surface, const PALETTEENTRY* palette, const RECT* rect,
                 D3DCOLOR colorKey, std::uint32_t lockFlags);
    // Unlocks, writes a temporary surface back unless the lock was read-only, and releases
    // what the lock held. Returns the failure of that write-back, so that pixels which never
    // reached the surface are not reported as written; otherwise S_OK.
    HRESULT Unlock();
    // For a conversion that failed: a temporary surface that was not filled from the surface
    // (a whole overwrite) holds nothing of it, so Unlock drops it instead of writing it over
    // the surface. A filled one still goes back, keeping the pixels written before the
    // failure, as a direct lock would.
    void DropUnfilledTemporary();

    std::uint32_t flags = 0;
    IDirect3DSurface8* surface = nullptr;    // not reference-counted
    IDirect3DSurface8* temporary = nullptr;  // one reference
    IDirect3DDevice8* device = nullptr;      // one reference
    bool temporaryFilled = false;            // the temporary holds the surface's pixels
    bool dropTemporary = false;              // Unlock writes nothing back
};

class VolumeLocker {
public:
    VolumeLocker() = default;
    ~VolumeLocker() { Unlock(); }
    VolumeLocker(const VolumeLocker&) = delete;
    VolumeLocker& operator=(const VolumeLocker&) = delete;

    // Locks `box` of `volume` (null: all of it) and fills `out`. D3DERR_INVALIDCALL for a box
    // outside the volume or a default-pool volume that is not dynamic. With LOCK_FORCE_COPY
    // the region describes a copy of the whole volume in memory, and the volume itself is
    // unlocked again before Lock returns.
    HRESULT Lock(PixelRegion& out, IDirect3DVolume8* volume, const PALETTEENTRY* palette, const D3DBOX* box,
                 D3DCOLOR colorKey, std::uint32_t lockFlags);
    // Unlocks, or writes a copy back unless the lock was read-only, and frees the copy.
    // Returns the failure of that write-back; otherwise S_OK.
    HRESULT Unlock();

    IDirect3DVolume8* volume = nullptr;  // not reference-counted
    std::uint32_t flags = 0;
    std::unique_ptr<BYTE[]> copy;  // the forced copy: SlicePitch x Depth bytes
    std::size_t copyBytes = 0;
};
