/*
 * Implements the runtime's image resources: surfaces, volumes and the three texture kinds, all
 * keeping their pixels in LevelStorage. A LevelStorage owns or borrows one level's memory, clears
 * it lazily, checks locks and stamps a process-wide content version that decoded copies are
 * matched against. A texture allocates one block for its whole chain, all six faces for a cube,
 * and carves it level by level into Surface or Volume objects it owns; those forward reference
 * counting to the texture, while standalone surfaces count for themselves. Standalone surfaces and
 * textures hold the device through HoldObject and release it through DropObject as they die.
 */
#include "platform/runtime/resources.h"

#include <atomic>
#include <cstring>

#include "platform/runtime/device.h"

namespace runtime {

namespace {

// Any flag outside this set makes Lock fail.
constexpr DWORD KNOWN_LOCK_FLAGS = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NOOVERWRITE | D3DLOCK_DISCARD |
                                   D3DLOCK_NO_DIRTY_UPDATE;

void FillSurfaceDesc(const ImageDesc& image, D3DRESOURCETYPE type, UINT size, D3DSURFACE_DESC* desc) {
    desc->Format = image.format;
    desc->Type = type;
    desc->Usage = image.usage;
    desc->Pool = image.pool;
    desc->Size = size;
    // The description always reports no multisampling.
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = image.width;
    desc->Height = image.height;
}

}  // namespace

// ---- LevelStorage ---------------------------------------------------------------------------

namespace {

constexpr std::size_t LEVEL_ALIGNMENT = 64;

LevelLayout LayoutOf(const ImageDesc& desc, FormatLayout* layout) {
    // A format without a known layout still gets a packed layout, so its storage is sized rather
    // than refused.
    if (!FindFormatLayout(desc.format, layout)) *layout = {StorageKind::PACKED, 1};
    return ComputeLevelLayout(*layout, desc.width, desc.height, desc.depth);
}

}  // namespace

LevelStorage::LevelStorage(const ImageDesc& desc, LevelMemory memory) : desc_(desc) {
    level_ = LayoutOf(desc, &layout_);
    if (!memory.bits) {
        own_ = LevelBlock(level_.bytes);
        // Without caller memory the level allocates its own block, which reports whether it is
        // already zeroed.
        memory = {own_.Data(), own_.Zeroed()};
    }
    bits_ = memory.bits;
    // Memory not known to be zero is cleared lazily, by ReadView or Lock, so a level filled
    // through a whole-level writing lock is never cleared at all.
    clearPending_ = !memory.zeroed;
    RenewVersion();
}

std::size_t LevelStorage::BlockBytes(const ImageDesc& desc) {
    FormatLayout layout;
    const std::size_t bytes = LayoutOf(desc, &layout).bytes;
    // Rounds up to a multiple of 64, so levels carved one after another from a chain block start
    // at offsets that are multiples of 64; 100 bytes take 128.
    return (bytes + LEVEL_ALIGNMENT - 1) / LEVEL_ALIGNMENT * LEVEL_ALIGNMENT;
}

void LevelStorage::ReplaceMemory(BYTE* bits) {
    // The own block is released; the new bits are taken as the level's whole content, so nothing
    // is cleared and the version moves on.
    own_ = LevelBlock();
    bits_ = bits;
    clearPending_ = false;
    RenewVersion();
}

void LevelStorage::Clear() {
    std::memset(bits_, 0, level_.bytes);
    clearPending_ = false;
}

void LevelStorage::RenewVersion() {
    // One counter shared by every level storage, so a version names one content of one level; it
    // starts at 1, leaving 0 to mean no version.
    static std::atomic<std::uint64_t> lastVersion{0};
    version_ = ++lastVersion;
}

StorageView LevelStorage::View() {
    // For callers that may write: the version moves on so decoded copies of the old content stop
    // matching, and the view itself carries no version so it is never cached.
    RenewVersion();
    StorageView view = ReadView();
    view.version = 0;
    return view;
}

StorageView LevelStorage::ReadView() {
    // Reading must not renew the version (Bits would), or no decoded copy would ever count as
    // current; a pending clear leaves the content as readers see it, all zeros.
    if (clearPending_) Clear();
    StorageView view;
    view.bits = bits_;
    view.pitch = level_.rowPitch;
    view.format = desc_.format;
    view.width = desc_.width;
    view.height = desc_.height;
    // While locked the content may be changing, so readers get no version to cache under.
    view.version = locked_ ? 0 : version_;
    return view;
}

HRESULT LevelStorage::Lock(const D3DBOX* box, DWORD flags, std::size_t* offset) {
    if (!desc_.lockable) return D3DERR_INVALIDCALL;
    // Locks do not nest: a second lock fails until Unlock.
    if (locked_) return D3DERR_INVALIDCALL;
    // Only buffers take NOOVERWRITE; DISCARD is for dynamic resources and means writing.
    if ((flags & ~KNOWN_LOCK_FLAGS) || (flags & D3DLOCK_NOOVERWRITE)) return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) && (!(desc_.usage & D3DUSAGE_DYNAMIC) || (flags & D3DLOCK_READONLY)))
        return D3DERR_INVALIDCALL;
    *offset = 0;
    if (box) {
        // LockRect passes Front 0 and Back 1, which a depth of 1 accepts.
        if (box->Front > box->Back || box->Back > desc_.depth) return D3DERR_INVALIDCALL;
        // Values above the largest LONG would turn negative in the conversions below, so they are
        // refused first.
        if (box->Left > 0x7FFFFFFFu || box->Top > 0x7FFFFFFFu || box->Right > 0x7FFFFFFFu || box->Bottom > 0x7FFFFFFFu)
            return D3DERR_INVALIDCALL;
        if (!IsValidImageRect(desc_.format, desc_.width, desc_.height, static_cast<LONG>(box->Left),
                              static_cast<LONG>(box->Top), static_cast<LONG>(box->Right),
                              static_cast<LONG>(box->Bottom)))
            return D3DERR_INVALIDCALL;
        *offset = static_cast<std::size_t>(box->Front) * level_.slicePitch +
                  PixelOffset(layout_, level_.rowPitch, box->Left, box->Top);
    }
    // A read-only lock, or a lock of part of the level, must find zeros wherever the locker does
    // not write, so the deferred clear runs now.
    if (clearPending_) {
        const bool whole = !box || (box->Left == 0 && box->Top == 0 && box->Front == 0 && box->Right == desc_.width &&
                                    box->Bottom == desc_.height && box->Back == desc_.depth);
        // The whole level locked for writing is the locker's to fill.
        if (whole && !(flags & D3DLOCK_READONLY))
            clearPending_ = false;
        else
            Clear();
    }
    // Lock leaves the version alone; the lock callers take the pointer through Bits after this
    // succeeds.
    locked_ = true;
    return D3D_OK;
}

HRESULT LevelStorage::Unlock() {
    // Unlocking a level that is not locked fails rather than being ignored.
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

// ---- Surface --------------------------------------------------------------------------------

Surface* Surface::CreateStandalone(SoftwareDevice* device, const ImageDesc& desc) {
    // The creator receives the one reference; there is no owner, so this surface counts and frees
    // itself.
    Surface* surface = new Surface(device, nullptr, SurfaceRole::STANDALONE, desc);
    surface->references_ = 1;
    return surface;
}

Surface::Surface(SoftwareDevice* device, IUnknown* owner, SurfaceRole role, const ImageDesc& desc,
                 LevelMemory memory)
    : device_(device), owner_(owner), role_(role), storage_(desc, memory) {
    // Only standalone surfaces hold the device here; implicit surfaces forward their references to
    // the device and level surfaces to their texture.
    if (role_ == SurfaceRole::STANDALONE) device_->HoldObject(desc.pool == D3DPOOL_DEFAULT);
}

Surface::~Surface() {
    if (role_ == SurfaceRole::STANDALONE) {
        // Last: this may destroy the device.
        SoftwareDevice* device = device_;
        bool defaultPool = Desc().pool == D3DPOOL_DEFAULT;
        privateData_.Clear();
        device->DropObject(defaultPool);
    }
}

HRESULT Surface::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DSurface8) {
        AddRef();
        *object = static_cast<IDirect3DSurface8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Surface::AddRef() {
    // The surface's own count is kept in every role, even where the returned count is the owner's
    // or the device's.
    ++references_;
    switch (role_) {
        case SurfaceRole::LEVEL:
            return owner_->AddRef();
        case SurfaceRole::IMPLICIT:
            return device_->AddRef();
        case SurfaceRole::STANDALONE:
            break;
    }
    return references_;
}

ULONG Surface::Release() {
    if (references_ == 0) return 0;  // a release too many: refused rather than corrupting the owner
    --references_;
    switch (role_) {
        case SurfaceRole::LEVEL:
            // Level and implicit surfaces never delete themselves here; a texture's level surfaces
            // are held by unique_ptr and go with the texture.
            return owner_->Release();
        case SurfaceRole::IMPLICIT:
            return device_->Release();
        case SurfaceRole::STANDALONE:
            break;
    }
    ULONG left = references_;
    // Copied before delete, since the member is gone afterwards.
    if (left == 0) delete this;
    return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Surface::SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) {
    return privateData_.Set(guid, data, size, flags);
}
HRESULT Surface::GetPrivateData(REFGUID guid, void* data, DWORD* size) { return privateData_.Get(guid, data, size); }
HRESULT Surface::FreePrivateData(REFGUID guid) { return privateData_.Free(guid); }

HRESULT Surface::GetContainer(REFIID riid, void** container) {
    if (!container) return D3DERR_INVALIDCALL;
    // A level answers with its texture's interfaces; other surfaces offer only the device as a
    // container.
    if (role_ == SurfaceRole::LEVEL) return owner_->QueryInterface(riid, container);
    if (riid == IID_IDirect3DDevice8) {
        device_->AddRef();
        *container = static_cast<IDirect3DDevice8*>(device_);
        return D3D_OK;
    }
    *container = nullptr;
    return E_NOINTERFACE;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    // Size is the level's exact byte count, not the block rounded up to 64.
    FillSurfaceDesc(Desc(), D3DRTYPE_SURFACE, static_cast<UINT>(storage_.Level().bytes), desc);
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (!lockedRect) return D3DERR_INVALIDCALL;
    D3DBOX box{};
    if (rect) {
        // Negative coordinates are refused before the conversion to unsigned, which would
        // otherwise make them huge.
        if (rect->left < 0 || rect->top < 0 || rect->right < 0 || rect->bottom < 0) return D3DERR_INVALIDCALL;
        // A rect becomes a one-slice box, Front 0 and Back 1.
        box = {static_cast<UINT>(rect->left), static_cast<UINT>(rect->top), static_cast<UINT>(rect->right),
               static_cast<UINT>(rect->bottom), 0, 1};
    }
    std::size_t offset = 0;
    HRESULT hr = storage_.Lock(rect ? &box : nullptr, flags, &offset);
    if (FAILED(hr)) return hr;
    lockedRect->Pitch = static_cast<INT>(storage_.Level().rowPitch);
    lockedRect->pBits = storage_.Bits() + offset;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() { return storage_.Unlock(); }

// ---- Volume ---------------------------------------------------------------------------------

Volume::Volume(SoftwareDevice* device, IUnknown* owner, const ImageDesc& desc, LevelMemory memory)
    : device_(device), owner_(owner), storage_(desc, memory) {}

HRESULT Volume::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DVolume8) {
        AddRef();
        *object = static_cast<IDirect3DVolume8*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A volume keeps no count of its own: every reference is one on its owning texture.
ULONG Volume::AddRef() { return owner_->AddRef(); }
ULONG Volume::Release() { return owner_->Release(); }

HRESULT Volume::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Volume::SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) {
    return privateData_.Set(guid, data, size, flags);
}
HRESULT Volume::GetPrivateData(REFGUID guid, void* data, DWORD* size) { return privateData_.Get(guid, data, size); }
HRESULT Volume::FreePrivateData(REFGUID guid) { return privateData_.Free(guid); }

HRESULT Volume::GetContainer(REFIID riid, void** container) {
    if (!container) return D3DERR_INVALIDCALL;
    // The container is always the owner, queried for the requested interface.
    return owner_->QueryInterface(riid, container);
}

HRESULT Volume::GetDesc(D3DVOLUME_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    const ImageDesc& image = Desc();
    desc->Format = image.format;
    desc->Type = D3DRTYPE_VOLUME;
    desc->Usage = image.usage;
    desc->Pool = image.pool;
    desc->Size = static_cast<UINT>(storage_.Level().bytes);
    desc->Width = image.width;
    desc->Height = image.height;
    desc->Depth = image.depth;
    return D3D_OK;
}

HRESULT Volume::LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) {
    if (!lockedVolume) return D3DERR_INVALIDCALL;
    std::size_t offset = 0;
    // A null box locks the whole volume; Lock reports the byte offset of the box's front, top,
    // left texel.
    HRESULT hr = storage_.Lock(box, flags, &offset);
    if (FAILED(hr)) return hr;
    lockedVolume->RowPitch = static_cast<INT>(storage_.Level().rowPitch);
    lockedVolume->SlicePitch = static_cast<INT>(storage_.Level().slicePitch);
    lockedVolume->pBits = storage_.Bits() + offset;
    return D3D_OK;
}

HRESULT Volume::UnlockBox() { return storage_.Unlock(); }

// ---- Textures -------------------------------------------------------------------------------

namespace {

// The block of `faces` chains of levels: every level's part, summed.
std::size_t ChainBlockBytes(ImageDesc desc, UINT levelCount, UINT faces) {
    // Example: a 3-level chain from 256 x 256 sums the rounded blocks of the three halved sizes,
    // and a cube multiplies that sum by 6.
    std::size_t bytes = 0;
    for (UINT level = 0; level < levelCount; ++level) {
        bytes += LevelStorage::BlockBytes(desc);
        desc.width = HalveLevelSize(desc.width);
        desc.height = HalveLevelSize(desc.height);
        desc.depth = HalveLevelSize(desc.depth);
    }
    // Multiplying holds because every face of a cube has the same chain of sizes.
    return bytes * faces;
}

}  // namespace

template <class Interface>
TextureCommon<Interface>::TextureCommon(SoftwareDevice* device, const ImageDesc& top, UINT levelCount, UINT faces)
    : device_(device), top_(top), levelCount_(levelCount), block_(ChainBlockBytes(top, levelCount, faces)) {
    // Every texture holds the device, default-pool ones counted apart, until its destructor drops
    // it.
    device_->HoldObject(top.pool == D3DPOOL_DEFAULT);
}

template <class Interface>
LevelMemory TextureCommon<Interface>::TakeLevelMemory(const ImageDesc& desc) {
    // Slices are consecutive, so the sum ChainBlockBytes made covers them only when each level's
    // desc is taken once per face, as the constructors below do.
    LevelMemory memory{block_.Data() + blockTaken_, block_.Zeroed()};
    blockTaken_ += LevelStorage::BlockBytes(desc);
    return memory;
}

template <class Interface>
TextureCommon<Interface>::~TextureCommon() {
    // The levels (members of the derived class) are gone already; dropping the device
    // comes last because it may destroy the device.
    SoftwareDevice* device = device_;
    bool defaultPool = top_.pool == D3DPOOL_DEFAULT;
    privateData_.Clear();
    device->DropObject(defaultPool);
}

template <class Interface>
ULONG TextureCommon<Interface>::Release() {
    // An extra Release is refused at zero rather than deleting twice.
    if (references_ == 0) return 0;
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

template <class Interface>
HRESULT TextureCommon<Interface>::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

template <class Interface>
DWORD TextureCommon<Interface>::SetPriority(DWORD priority) {
    DWORD old = priority_;
    // Only managed textures store the value; every pool returns the previous one.
    if (top_.pool == D3DPOOL_MANAGED) priority_ = priority;
    return old;
}

template <class Interface>
DWORD TextureCommon<Interface>::SetLOD(DWORD lod) {
    DWORD old = lod_;
    // Clamped to the last level: with 4 levels, SetLOD(9) stores 3.
    if (top_.pool == D3DPOOL_MANAGED) lod_ = lod < levelCount_ ? lod : levelCount_ - 1;
    return old;
}

template <class Interface>
ImageDesc TextureCommon<Interface>::LevelDesc(UINT level) const {
    ImageDesc desc = top_;
    // Level n halves the top's size n times, the same steps ChainBlockBytes takes.
    for (UINT i = 0; i < level; ++i) {
        desc.width = HalveLevelSize(desc.width);
        desc.height = HalveLevelSize(desc.height);
        desc.depth = HalveLevelSize(desc.depth);
    }
    return desc;
}

// The template's members are defined in this file, so the instantiation for each texture type is
// made here.
template class TextureCommon<IDirect3DTexture8>;
template class TextureCommon<IDirect3DCubeTexture8>;
template class TextureCommon<IDirect3DVolumeTexture8>;

namespace {

// The interfaces every texture answers, plus its own.
template <class Interface>
HRESULT QueryTexture(Interface* texture, REFIID own, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // Every accepted IID gets the pointer to the texture's own interface, which derives from the
    // base interfaces.
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DBaseTexture8 || riid == own) {
        texture->AddRef();
        *object = texture;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

}  // namespace

Texture::Texture(SoftwareDevice* device, const ImageDesc& top, UINT levelCount)
    : TextureCommon(device, top, levelCount, 1) {
    for (UINT level = 0; level < levelCount; ++level) {
        const ImageDesc desc = LevelDesc(level);
        // Each level surface is owned here and counts its references on the texture.
        levels_.push_back(std::make_unique<Surface>(device, this, SurfaceRole::LEVEL, desc, TakeLevelMemory(desc)));
    }
}

HRESULT Texture::QueryInterface(REFIID riid, void** object) {
    return QueryTexture(static_cast<IDirect3DTexture8*>(this), IID_IDirect3DTexture8, riid, object);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    Surface* surface = Level(level);
    if (!surface || !desc) return D3DERR_INVALIDCALL;
    return surface->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    Surface* found = Level(level);
    if (!found) {
        *surface = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // The caller's reference lands on the texture, since a level surface forwards AddRef to its
    // owner.
    found->AddRef();
    *surface = found;
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    Surface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->LockRect(lockedRect, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    Surface* surface = Level(level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->UnlockRect();
}

CubeTexture::CubeTexture(SoftwareDevice* device, const ImageDesc& top, UINT levelCount)
    : TextureCommon(device, top, levelCount, 6) {
    // Faces outer, levels inner: the block is carved face by face, each face a full chain.
    for (auto& face : faces_) {
        for (UINT level = 0; level < levelCount; ++level) {
            const ImageDesc desc = LevelDesc(level);
            face.push_back(std::make_unique<Surface>(device, this, SurfaceRole::LEVEL, desc, TakeLevelMemory(desc)));
        }
    }
}

Surface* CubeTexture::Face(UINT face, UINT level) {
    // The face number serves directly as the index into faces_.
    if (face >= faces_.size() || level >= levelCount_) return nullptr;
    return faces_[face][level].get();
}

HRESULT CubeTexture::QueryInterface(REFIID riid, void** object) {
    return QueryTexture(static_cast<IDirect3DCubeTexture8*>(this), IID_IDirect3DCubeTexture8, riid, object);
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    // Face 0 answers for the level, because all six faces share the same sizes.
    Surface* surface = Face(0, level);
    if (!surface || !desc) return D3DERR_INVALIDCALL;
    return surface->GetDesc(desc);
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    Surface* found = Face(face, level);
    if (!found) {
        *surface = nullptr;
        return D3DERR_INVALIDCALL;
    }
    found->AddRef();
    *surface = found;
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                              DWORD flags) {
    Surface* surface = Face(face, level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->LockRect(lockedRect, rect, flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    Surface* surface = Face(face, level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->UnlockRect();
}

VolumeTexture::VolumeTexture(SoftwareDevice* device, const ImageDesc& top, UINT levelCount)
    : TextureCommon(device, top, levelCount, 1) {
    for (UINT level = 0; level < levelCount; ++level) {
        const ImageDesc desc = LevelDesc(level);
        // Each volume level takes its slice like a surface, with its depth halved as well.
        levels_.push_back(std::make_unique<Volume>(device, this, desc, TakeLevelMemory(desc)));
    }
}

HRESULT VolumeTexture::QueryInterface(REFIID riid, void** object) {
    return QueryTexture(static_cast<IDirect3DVolumeTexture8*>(this), IID_IDirect3DVolumeTexture8, riid, object);
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) {
    Volume* volume = Level(level);
    if (!volume || !desc) return D3DERR_INVALIDCALL;
    return volume->GetDesc(desc);
}

HRESULT VolumeTexture::GetVolumeLevel(UINT level, IDirect3DVolume8** volume) {
    if (!volume) return D3DERR_INVALIDCALL;
    Volume* found = Level(level);
    if (!found) {
        *volume = nullptr;
        return D3DERR_INVALIDCALL;
    }
    found->AddRef();
    *volume = found;
    return D3D_OK;
}

HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) {
    Volume* volume = Level(level);
    if (!volume) return D3DERR_INVALIDCALL;
    return volume->LockBox(lockedVolume, box, flags);
}

HRESULT VolumeTexture::UnlockBox(UINT level) {
    Volume* volume = Level(level);
    if (!volume) return D3DERR_INVALIDCALL;
    return volume->UnlockBox();
}

// dynamic_cast yields null for any object that is not one of these runtime classes.
Surface* AsRuntimeSurface(IDirect3DSurface8* surface) { return dynamic_cast<Surface*>(surface); }
Texture* AsRuntimeTexture(IDirect3DBaseTexture8* texture) { return dynamic_cast<Texture*>(texture); }
CubeTexture* AsRuntimeCubeTexture(IDirect3DBaseTexture8* texture) { return dynamic_cast<CubeTexture*>(texture); }
VolumeTexture* AsRuntimeVolumeTexture(IDirect3DBaseTexture8* texture) {
    return dynamic_cast<VolumeTexture*>(texture);
}

}  // namespace runtime
