/*
 * Locks a surface or a volume for pixel access and describes the locked pixels as a PixelRegion
 * whose box is measured from the start of the locked memory. A surface is reached through a
 * temporary image surface when LOCK_FORCE_COPY is set, or when it is a default-pool, non-dynamic
 * surface that sits inside a texture or refuses a read-only probe lock; Unlock copies that
 * temporary back unless the lock was read-only or dropped. A forced volume lock copies the whole
 * volume into plain memory instead. Each Lock first undoes the previous lock, so a locker holds at
 * most one lock, and Unlock resets every field.
 */
#include "transfer/surface_lockers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/format_traits.h"
#include "platform/debug_mute.h"

namespace {

// Rounds up to a multiple of 4, the block size of compressed formats: 10 gives 12, and 12 stays
// 12.
UINT AlignUp4(UINT value) { return (value + 3) & ~3u; }
// Rounds up to an even value: 5 gives 6.
UINT AlignUp2(UINT value) { return (value + 1) & ~1u; }

// The level count of the texture that holds `resource` as interface `iid`, or 0 when it
// belongs to none. Asked muted: a standalone resource makes the query fail.
template <typename Resource, typename Container>
DWORD ContainerLevelCount(Resource* resource, REFIID iid) {
    // Muting is paired with the unmute below on every path, since nothing in between returns
    // early.
    MuteDebugRuntime(1);
    void* found = nullptr;
    DWORD levels = 0;
    // GetContainer adds a reference to the container, which is released once the level count is
    // read.
    if (SUCCEEDED(resource->GetContainer(iid, &found)) && found) {
        auto* container = static_cast<Container*>(found);
        levels = container->GetLevelCount();
        container->Release();
    }
    MuteDebugRuntime(0);
    return levels;
}

// Whether the surface is a level of any texture; the reference that GetContainer adds is released
// at once.
bool HasTextureContainer(IDirect3DSurface8* surface) {
    MuteDebugRuntime(1);
    void* found = nullptr;
    const bool has = SUCCEEDED(surface->GetContainer(IID_IDirect3DBaseTexture8, &found)) && found;
    if (has) static_cast<IDirect3DBaseTexture8*>(found)->Release();
    MuteDebugRuntime(0);
    return has;
}

// Whether the platform lets this standalone surface be locked, found by trying a read-only
// lock of it (muted, since a refusal is expected for most default-pool surfaces).
bool AcceptsDirectLock(IDirect3DSurface8* surface) {
    MuteDebugRuntime(1);
    D3DLOCKED_RECT probe = {};
    const bool lockable = SUCCEEDED(surface->LockRect(&probe, nullptr, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK));
    // The probe lock is undone at once; only whether it succeeded is kept.
    if (lockable) surface->UnlockRect();
    MuteDebugRuntime(0);
    return lockable;
}

// The region of a successful lock.
void DescribeLock(PixelRegion& out, void* bits, D3DFORMAT format, INT rowPitch, INT slicePitch, const D3DBOX& extent,
                  const D3DBOX& box, D3DCOLOR colorKey, const PALETTEENTRY* palette) {
    out.pixels = static_cast<BYTE*>(bits);
    out.format = format;
    out.rowPitch = UINT(rowPitch);
    // Surfaces pass 0 here, having a single slice.
    out.slicePitch = UINT(slicePitch);
    out.extent = extent;
    out.box = box;
    out.dither = 1;  // Transfer sets it on a destination; a source ignores it
    out.colorKey = colorKey;
    out.palette = palette;
}

}  // namespace

HRESULT SurfaceLocker::Lock(PixelRegion& out, IDirect3DSurface8* target, const PALETTEENTRY* palette,
                            const RECT* rect, D3DCOLOR colorKey, std::uint32_t lockFlags) {
    // Undoes any earlier lock first, so the temporary, device and surface start empty.
    Unlock();
    if (!target) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc = {};
    HRESULT result = target->GetDesc(&desc);
    if (FAILED(result)) return result;

    // The rectangle.
    RECT area = {0, 0, LONG(desc.Width), LONG(desc.Height)};
    bool partial = false;
    if (rect) {
        // The rectangle must lie within the surface with left <= right and top <= bottom; an empty
        // rectangle passes.
        if (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom ||
            UINT(rect->right) > desc.Width || UINT(rect->bottom) > desc.Height)
            return D3DERR_INVALIDCALL;
        area = *rect;
        // A rectangle that covers the whole surface counts as not partial, so it can still be
        // overwritten whole.
        partial = !(area.left == 0 && area.top == 0 && UINT(area.right) == desc.Width &&
                    UINT(area.bottom) == desc.Height);
    }
    const bool readOnly = (lockFlags & LOCK_READ_ONLY) != 0;
    // Only a writable lock of the whole surface can skip the old contents: the temporary is then
    // left unfilled and the platform may discard.
    const bool wholeOverwrite = !readOnly && !partial;

    // Direct, or through a temporary surface.
    bool useTemporary = (lockFlags & LOCK_FORCE_COPY) != 0;
    if (!useTemporary && desc.Pool == D3DPOOL_DEFAULT && !(desc.Usage & D3DUSAGE_DYNAMIC))
        useTemporary = HasTextureContainer(target) || !AcceptsDirectLock(target);

    IDirect3DSurface8* lockTarget = target;
    UINT lockWidth = desc.Width;
    UINT lockHeight = desc.Height;
    if (useTemporary) {
        // The temporary holds whole blocks: a 10x6 compressed surface gets a 12x8 temporary.
        if (IsBlockCompressed(desc.Format)) {
            lockWidth = AlignUp4(lockWidth);
            lockHeight = AlignUp4(lockHeight);
        }
        result = target->GetDevice(&device);
        if (FAILED(result)) return result;
        result = device->CreateImageSurface(lockWidth, lockHeight, desc.Format, &temporary);
        if (FAILED(result)) return result;
        // The target's pixels are copied in unless the caller will overwrite all of them;
        // temporaryFilled records that they were.
        if (!wholeOverwrite) {
            result = device->CopyRects(target, nullptr, 0, temporary, nullptr);
            if (FAILED(result)) return result;
            temporaryFilled = true;
        }
        lockTarget = temporary;
    }

    // The platform flags.
    DWORD platformFlags = D3DLOCK_NOSYSLOCK | (readOnly ? D3DLOCK_READONLY : 0);
    // DISCARD is set only for a direct, whole, writable lock of a dynamic surface that is the
    // single level of a texture; a standalone surface gives a level count of 0 and gets no
    // DISCARD.
    if (wholeOverwrite && !useTemporary && (desc.Usage & D3DUSAGE_DYNAMIC) &&
        ContainerLevelCount<IDirect3DSurface8, IDirect3DTexture8>(target, IID_IDirect3DTexture8) == 1)
        platformFlags |= D3DLOCK_DISCARD;

    // The rectangle to lock, aligned to the format's blocks or pixel pairs.
    RECT locked = area;
    bool lockWhole = !partial;
    if (partial) {
        // Example: rect {5,5,10,10} on a 10x10 compressed surface widens to {4,4,12,12}; a direct
        // lock clamps it to {4,4,10,10}, while the 12x12 temporary keeps it as is.
        if (IsBlockCompressed(desc.Format)) {
            locked = {LONG(area.left & ~3), LONG(area.top & ~3), LONG(AlignUp4(UINT(area.right))),
                      LONG(AlignUp4(UINT(area.bottom)))};
            if (!useTemporary) {
                if (UINT(locked.right) > desc.Width) locked.right = LONG(desc.Width);
                if (UINT(locked.bottom) > desc.Height) locked.bottom = LONG(desc.Height);
            }
        } else if (IsPairedYuv(desc.Format)) {
            // Only left and right are aligned here, to even pixels: left 3 and right 6 become
            // 2..6.
            locked.left = LONG(area.left & ~1);
            locked.right = LONG(AlignUp2(UINT(area.right)));
            if (UINT(locked.right) > desc.Width) locked.right = LONG(desc.Width);
        }
        // If alignment grew the rectangle to cover the whole lock target, it is locked with a null
        // rectangle; partial rectangles of other formats stay partial.
        if (IsBlockCompressed(desc.Format) || IsPairedYuv(desc.Format)) {
            lockWhole = locked.left == 0 && locked.top == 0 && UINT(locked.right) == lockWidth &&
                        UINT(locked.bottom) == lockHeight;
        }
    }
    D3DLOCKED_RECT bits = {};
    if (lockWhole) {
        result = lockTarget->LockRect(&bits, nullptr, platformFlags);
    } else {
        result = lockTarget->LockRect(&bits, &locked, platformFlags);
        // pBits points at the locked rectangle's corner, so the area is shifted to that corner:
        // area {5,5,10,10} inside locked {4,4,12,12} becomes {1,1,6,6}.
        area.left -= locked.left;
        area.right -= locked.left;
        area.top -= locked.top;
        area.bottom -= locked.top;
    }
    if (FAILED(result)) return result;

    // The extent stays the surface size even when the temporary is larger.
    DescribeLock(out, bits.pBits, desc.Format, bits.Pitch, 0, {0, 0, desc.Width, desc.Height, 0, 1},
                 {UINT(area.left), UINT(area.top), UINT(area.right), UINT(area.bottom), 0, 1}, colorKey, palette);
    // surface is set only on success, and Unlock tests it to decide whether anything is locked.
    surface = target;
    flags = lockFlags;
    return S_OK;
}

HRESULT SurfaceLocker::Unlock() {
    HRESULT result = S_OK;
    // Only a lock that succeeded is undone; a failed one may still hold a temporary surface.
    if (surface) {
        if (temporary) {
            temporary->UnlockRect();
            // The whole temporary goes back. For a block format it may be larger than the
            // surface (rounded up to whole blocks); the copy is of blocks, and both hold the
            // same number of them.
            if (device && !(flags & LOCK_READ_ONLY) && !dropTemporary)
                result = device->CopyRects(temporary, nullptr, 0, surface, nullptr);
        } else {
            surface->UnlockRect();
        }
    }
    // Releases the references that even a failed Lock may hold, then resets every field so the
    // locker can be reused.
    if (temporary) temporary->Release();
    if (device) device->Release();
    temporary = nullptr;
    device = nullptr;
    surface = nullptr;
    flags = 0;
    temporaryFilled = false;
    dropTemporary = false;
    return result;
}

void SurfaceLocker::DropUnfilledTemporary() {
    // Only an unfilled temporary can be dropped; Unlock then skips the copy back, so the surface
    // keeps its old pixels.
    if (temporary && !temporaryFilled) dropTemporary = true;
}

HRESULT VolumeLocker::Lock(PixelRegion& out, IDirect3DVolume8* target, const PALETTEENTRY* palette,
                           const D3DBOX* box, D3DCOLOR colorKey, std::uint32_t lockFlags) {
    // Undoes any earlier lock first, as the surface locker does.
    Unlock();
    if (!target) return D3DERR_INVALIDCALL;
    D3DVOLUME_DESC desc = {};
    HRESULT result = target->GetDesc(&desc);
    if (FAILED(result)) return result;

    D3DBOX area = {0, 0, desc.Width, desc.Height, 0, desc.Depth};
    bool partial = false;
    if (box) {
        // On each axis the low edge must not exceed the high edge, and the high edge must lie
        // within the volume; empty boxes pass.
        if (box->Left > box->Right || box->Right > desc.Width || box->Top > box->Bottom ||
            box->Bottom > desc.Height || box->Front > box->Back || box->Back > desc.Depth)
            return D3DERR_INVALIDCALL;
        area = *box;
        partial = !(area.Left == 0 && area.Top == 0 && area.Front == 0 && area.Right == desc.Width &&
                    area.Bottom == desc.Height && area.Back == desc.Depth);
    }
    const bool readOnly = (lockFlags & LOCK_READ_ONLY) != 0;
    const bool wholeOverwrite = !readOnly && !partial;
    // A default-pool, non-dynamic volume is refused before any lock is tried, forced copy
    // included.
    if (desc.Pool == D3DPOOL_DEFAULT && !(desc.Usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;

    if (lockFlags & LOCK_FORCE_COPY) {
        // Volumes have no image surfaces to copy through: the copy is plain memory holding
        // the whole volume, pitches and all, so the box keeps its own coordinates.
        D3DLOCKED_BOX bits = {};
        result = target->LockBox(&bits, nullptr, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK);
        if (FAILED(result)) return result;
        // SlicePitch times depth covers every slice with its padding: a slice pitch of 4096 and a
        // depth of 8 copy 32768 bytes.
        const std::size_t bytes = std::size_t(UINT(bits.SlicePitch)) * desc.Depth;
        copy.reset(new (std::nothrow) BYTE[bytes]);
        if (copy) std::memcpy(copy.get(), bits.pBits, bytes);
        target->UnlockBox();
        // The volume is unlocked before the allocation failure is returned.
        if (!copy) return E_OUTOFMEMORY;
        copyBytes = bytes;
        DescribeLock(out, copy.get(), desc.Format, bits.RowPitch, bits.SlicePitch,
                     {0, 0, desc.Width, desc.Height, 0, desc.Depth}, area, colorKey, palette);
        volume = target;
        flags = lockFlags;
        return S_OK;
    }

    DWORD platformFlags = D3DLOCK_NOSYSLOCK | (readOnly ? D3DLOCK_READONLY : 0);
    // DISCARD is set under the same rule as for surfaces, for a volume that is the single level of
    // a volume texture.
    if (wholeOverwrite && (desc.Usage & D3DUSAGE_DYNAMIC) &&
        ContainerLevelCount<IDirect3DVolume8, IDirect3DVolumeTexture8>(target, IID_IDirect3DVolumeTexture8) == 1)
        platformFlags |= D3DLOCK_DISCARD;

    D3DBOX locked = area;
    bool lockWhole = !partial;
    // Only the left, top, right and bottom edges are aligned; front and back stay as given, and
    // right and bottom are clamped to the volume.
    if (partial && (IsBlockCompressed(desc.Format) || IsPairedYuv(desc.Format))) {
        if (IsBlockCompressed(desc.Format)) {
            locked.Left &= ~3u;
            locked.Top &= ~3u;
            locked.Right = std::min(AlignUp4(locked.Right), desc.Width);
            locked.Bottom = std::min(AlignUp4(locked.Bottom), desc.Height);
        } else {
            locked.Left &= ~1u;
            locked.Right = std::min(AlignUp2(locked.Right), desc.Width);
        }
        lockWhole = locked.Left == 0 && locked.Top == 0 && locked.Front == 0 && locked.Right == desc.Width &&
                    locked.Bottom == desc.Height && locked.Back == desc.Depth;
    }
    D3DLOCKED_BOX bits = {};
    if (lockWhole) {
        result = target->LockBox(&bits, nullptr, platformFlags);
    } else {
        result = target->LockBox(&bits, &locked, platformFlags);
        // The area is shifted to the locked box's corner, where pBits points.
        area.Left -= locked.Left;
        area.Right -= locked.Left;
        area.Top -= locked.Top;
        area.Bottom -= locked.Top;
        area.Front -= locked.Front;
        area.Back -= locked.Front;
    }
    if (FAILED(result)) return result;

    DescribeLock(out, bits.pBits, desc.Format, bits.RowPitch, bits.SlicePitch,
                 {0, 0, desc.Width, desc.Height, 0, desc.Depth}, area, colorKey, palette);
    volume = target;
    flags = lockFlags;
    return S_OK;
}

HRESULT VolumeLocker::Unlock() {
    HRESULT result = S_OK;
    // The copy goes back by locking the whole volume writable and copying the recorded byte count
    // over it, in the layout that was read at Lock. A read-only copy is only freed. A failed
    // relock is returned, and the copy is still freed.
    if (volume && copy) {
        if (!(flags & LOCK_READ_ONLY)) {
            D3DLOCKED_BOX bits = {};
            result = volume->LockBox(&bits, nullptr, D3DLOCK_NOSYSLOCK);
            if (SUCCEEDED(result)) {
                std::memcpy(bits.pBits, copy.get(), copyBytes);
                volume->UnlockBox();
            }
        }
    } else if (volume) {
        volume->UnlockBox();
    }
    copy.reset();
    copyBytes = 0;
    volume = nullptr;
    flags = 0;
    return result;
}
