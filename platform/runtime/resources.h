// The runtime's surfaces, volumes and textures (plain, cube and volume). Pixels live in
// each level's own storage, laid out as Direct3D 8 lays them out (see pixel_layout.h).
//
// Reference counting follows Direct3D 8: a texture level (surface or volume) shares its
// texture's lifetime, so AddRef and Release on a level count on the texture; the device's
// own back buffer and depth buffer share the device's lifetime the same way. Standalone
// surfaces (image surfaces, render targets, depth-stencil surfaces) and textures count
// for themselves and keep their device object alive until they are destroyed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d8.h"
#include "platform/runtime/draw_pipeline.h"
#include "platform/runtime/level_memory.h"
#include "platform/runtime/pixel_layout.h"
#include "platform/runtime/private_data.h"
#include "platform/runtime/runtime_internal.h"

namespace runtime {

class SoftwareDevice;

// Where a surface's references go.
enum class SurfaceRole {
    STANDALONE,  // its own count
    LEVEL,       // its texture's or cube texture's count
    IMPLICIT,    // its device's count (back buffer, automatic depth buffer)
};

struct ImageDesc {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    UINT width = 0;
    UINT height = 0;
    UINT depth = 1;
    bool lockable = false;
};

// Where a level's pixels live when its texture provides them: a part of the texture's block.
struct LevelMemory {
    BYTE* bits = nullptr;  // null: the level takes a block of its own
    bool zeroed = true;    // false: the bytes are a reused block's and must be cleared
};

// The pixels of one surface or volume, and its lock.
//
// New pixels read as zeros. A level in a reused block is cleared when it is first read or
// partly locked; a first lock of the whole level for writing hands it over as it is, since
// its locker is about to write it (a level's contents after creation are undefined to
// Direct3D), so a texture that is filled at once is not cleared first.
class LevelStorage {
public:
    explicit LevelStorage(const ImageDesc& desc, LevelMemory memory = {});

    // The bytes a level of this description takes in a texture's block, rounded up so that
    // the next level starts on a cache line.
    static std::size_t BlockBytes(const ImageDesc& desc);

    const ImageDesc& Desc() const { return desc_; }
    const FormatLayout& Layout() const { return layout_; }
    const LevelLayout& Level() const { return level_; }
    // The pixels for writing: every call renews the content version (see ReadView).
    BYTE* Bits() {
        if (clearPending_) Clear();
        RenewVersion();
        return bits_;
    }
    bool IsLocked() const { return locked_; }
    // A view for writing (it renews the content version and reports none), and one for
    // reading only, whose version identifies the pixels' content: no other storage of the
    // process ever has it, and every hand-out for writing renews it, so that a copy derived
    // from the pixels (the rasterizer's decoded texels) can tell whether it is current.
    // While the storage is locked the holder may be writing: the version is then 0.
    StorageView View();
    StorageView ReadView();

    // Validates and takes a lock of the box (null: everything); the offset of its first
    // byte goes to `offset`.
    HRESULT Lock(const D3DBOX* box, DWORD flags, std::size_t* offset);
    HRESULT Unlock();

    // Moves the pixels to `bits`: Level().bytes bytes that the caller keeps alive while the
    // storage uses them, taken with the content they have. Only for storage that is not
    // locked and whose content the caller may leave undefined (the swap chain's back
    // buffer after Present).
    void ReplaceMemory(BYTE* bits);

private:
    void Clear();
    void RenewVersion();

    ImageDesc desc_;
    FormatLayout layout_;
    LevelLayout level_;
    LevelBlock own_;  // empty when the texture's block holds the pixels
    BYTE* bits_ = nullptr;
    bool clearPending_ = false;
    bool locked_ = false;
    std::uint64_t version_ = 0;
};

class Surface final : public IDirect3DSurface8, CountedObject {
public:
    // A standalone surface with one reference; a default-pool one counts against Reset.
    static Surface* CreateStandalone(SoftwareDevice* device, const ImageDesc& desc);
    // A level or an implicit surface, owned by `owner` (texture, cube texture or device).
    Surface(SoftwareDevice* device, IUnknown* owner, SurfaceRole role, const ImageDesc& desc,
            LevelMemory memory = {});
    ~Surface();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override;
    HRESULT GetPrivateData(REFGUID guid, void* data, DWORD* size) override;
    HRESULT FreePrivateData(REFGUID guid) override;
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    LevelStorage& Storage() { return storage_; }
    const ImageDesc& Desc() const { return storage_.Desc(); }
    SoftwareDevice* OwningDevice() const { return device_; }
    SurfaceRole Role() const { return role_; }
    // References taken through this surface itself (for a level: its share of the texture's).
    ULONG OwnReferences() const { return references_; }

private:
    SoftwareDevice* device_;
    IUnknown* owner_;
    SurfaceRole role_;
    ULONG references_ = 0;
    LevelStorage storage_;
    PrivateData privateData_;
};

class Volume final : public IDirect3DVolume8, CountedObject {
public:
    Volume(SoftwareDevice* device, IUnknown* owner, const ImageDesc& desc, LevelMemory memory = {});

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override;
    HRESULT GetPrivateData(REFGUID guid, void* data, DWORD* size) override;
    HRESULT FreePrivateData(REFGUID guid) override;
    HRESULT GetContainer(REFIID riid, void** container) override;
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox() override;

    LevelStorage& Storage() { return storage_; }
    const ImageDesc& Desc() const { return storage_.Desc(); }

private:
    SoftwareDevice* device_;
    IUnknown* owner_;
    LevelStorage storage_;
    PrivateData privateData_;
};

// What the three texture kinds share: the reference count, the device, the resource
// properties and the level count.
template <class Interface>
class TextureCommon : public Interface, protected CountedObject {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override {
        return privateData_.Set(guid, data, size, flags);
    }
    HRESULT GetPrivateData(REFGUID guid, void* data, DWORD* size) override { return privateData_.Get(guid, data, size); }
    HRESULT FreePrivateData(REFGUID guid) override { return privateData_.Free(guid); }
    DWORD SetPriority(DWORD priority) override;
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    DWORD SetLOD(DWORD lod) override;
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return levelCount_; }

    const ImageDesc& TopDesc() const { return top_; }
    SoftwareDevice* OwningDevice() const { return device_; }

protected:
    // `faces` chains of `levelCount` levels share one block.
    TextureCommon(SoftwareDevice* device, const ImageDesc& top, UINT levelCount, UINT faces);
    virtual ~TextureCommon();
    // The description of level `level` (sizes halved down to 1).
    ImageDesc LevelDesc(UINT level) const;
    // The next unused part of the block, for a level of this description; the levels take
    // their parts face by face, top level first.
    LevelMemory TakeLevelMemory(const ImageDesc& desc);

    SoftwareDevice* device_;
    ImageDesc top_;
    UINT levelCount_;
    LevelBlock block_;
    std::size_t blockTaken_ = 0;

private:
    ULONG references_ = 1;
    DWORD priority_ = 0;
    DWORD lod_ = 0;
    PrivateData privateData_;
};

class Texture final : public TextureCommon<IDirect3DTexture8> {
public:
    Texture(SoftwareDevice* device, const ImageDesc& top, UINT levelCount);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* dirtyRect) override { return D3D_OK; }

    Surface* Level(UINT level) { return level < levels_.size() ? levels_[level].get() : nullptr; }

private:
    std::vector<std::unique_ptr<Surface>> levels_;
};

class CubeTexture final : public TextureCommon<IDirect3DCubeTexture8> {
public:
    CubeTexture(SoftwareDevice* device, const ImageDesc& top, UINT levelCount);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* dirtyRect) override { return D3D_OK; }

    Surface* Face(UINT face, UINT level);

private:
    std::array<std::vector<std::unique_ptr<Surface>>, 6> faces_;
};

class VolumeTexture final : public TextureCommon<IDirect3DVolumeTexture8> {
public:
    VolumeTexture(SoftwareDevice* device, const ImageDesc& top, UINT levelCount);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume8** volume) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    HRESULT AddDirtyBox(const D3DBOX* dirtyBox) override { return D3D_OK; }

    Volume* Level(UINT level) { return level < levels_.size() ? levels_[level].get() : nullptr; }

private:
    std::vector<std::unique_ptr<Volume>> levels_;
};

// The runtime object behind an interface pointer, or null for anything else.
Surface* AsRuntimeSurface(IDirect3DSurface8* surface);
Texture* AsRuntimeTexture(IDirect3DBaseTexture8* texture);
CubeTexture* AsRuntimeCubeTexture(IDirect3DBaseTexture8* texture);
VolumeTexture* AsRuntimeVolumeTexture(IDirect3DBaseTexture8* texture);

}  // namespace runtime
