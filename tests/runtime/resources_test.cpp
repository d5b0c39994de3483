// Textures, surfaces and volumes: level counts and sizes, pitches, the caps of each
// profile, lockability by pool and usage, lock validation, containers and lifetimes,
// CopyRects and UpdateTexture.
#include <cstring>

#include "tests/runtime/runtime_fixture.h"

namespace {

// Each test here starts from the default machine profile with a HAL device already made on the
// viewer's parameters, and the base fixture checks at teardown that no runtime object is left
// alive.
class ResourceTest : public RuntimeTest {
protected:
    // The base SetUp must run first: it sets the default profile and makes the window and the
    // Direct3D object that MakeDefaultDevice uses.
    void SetUp() override {
        RuntimeTest::SetUp();
        MakeDefaultDevice();
    }
    // A device on a named profile in place of the default one.
    void UseProfile(const char* name) {
        MachineProfile profile;
        // A fatal failure here returns from this helper only, so the calling test goes on with the
        // device it already had.
        ASSERT_TRUE(FindMachineProfile(name, &profile));
        // The profile is set before the device is made again, so the new device is created under
        // that profile's caps.
        SetMachineProfile(profile);
        // The old device is released and cleared before CreateDevice writes into the same pointer;
        // otherwise it would stay alive and fail the live-object check at teardown.
        device->Release();
        device = nullptr;
        MakeDefaultDevice();
    }
};

// A chain asked for with 0 levels runs until the longer side reaches 1, and the shorter side stays
// at 1 once it gets there. For 300 x 200 the width goes 300, 150, 75, 37, 18, 9, 4, 2, 1, which is
// 9 levels.
TEST_F(ResourceTest, TexturesHaveExactlyTheLevelsAskedForWithSizesHalvedToOne) {
    // The last level's size and pitch are checked because they show both the halving and the
    // per-format row rounding. YUY2 at width 5 holds 3 pairs of 4 bytes, and L8 at width 7 rounds
    // to 8.
    const struct {
        UINT width, height, levels;
        D3DFORMAT format;
        UINT expectedLevels;
        UINT lastWidth, lastHeight;
        UINT lastPitch;  // of the last level
    } cases[] = {
        {256, 64, 0, D3DFMT_A8R8G8B8, 9, 1, 1, 4},
        {300, 200, 0, D3DFMT_X8R8G8B8, 9, 1, 1, 4},
        {300, 200, 3, D3DFMT_R5G6B5, 3, 75, 50, 152},  // 75 x 2 bytes rounded up to 4
        {16, 16, 0, D3DFMT_DXT1, 5, 1, 1, 8},          // still one 8-byte block at 1 x 1
        {16, 16, 0, D3DFMT_DXT5, 5, 1, 1, 16},
        {5, 3, 1, D3DFMT_YUY2, 1, 5, 3, 12},           // pairs: 3 x 4 bytes
        {7, 1, 1, D3DFMT_L8, 1, 7, 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
        EXPECT_EQ(texture->GetType(), D3DRTYPE_TEXTURE);
        ASSERT_EQ(texture->GetLevelCount(), c.expectedLevels);
        D3DSURFACE_DESC desc{};
        // The last valid level index is expectedLevels - 1. The same index is used for the lock
        // below, and one past it must be refused.
        ASSERT_EQ(texture->GetLevelDesc(c.expectedLevels - 1, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, c.lastWidth);
        EXPECT_EQ(desc.Height, c.lastHeight);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(c.expectedLevels - 1, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(static_cast<UINT>(locked.Pitch), c.lastPitch);
        EXPECT_EQ(texture->UnlockRect(c.expectedLevels - 1), D3D_OK);
        EXPECT_EQ(texture->GetLevelDesc(c.expectedLevels, &desc), D3DERR_INVALIDCALL);
        // A count of 0 shows that nothing else, such as a level surface, still holds the texture.
        EXPECT_EQ(texture->Release(), 0u);
    }
    IDirect3DTexture8* texture = nullptr;
    // A 16 x 16 chain has only 5 levels (16, 8, 4, 2, 1), so asking for 6 is refused.
    EXPECT_EQ(device->CreateTexture(16, 16, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(0, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    // R8G8B8 is refused in the managed pool on the default device, even though the scratch pool
    // below accepts it.
    EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);
    // Scratch textures are memory only: any storable format, no caps.
    ASSERT_EQ(device->CreateTexture(3000, 5, 0, 0, D3DFMT_R8G8B8, D3DPOOL_SCRATCH, &texture), D3D_OK);
    // The width alone sets the count: 3000, 1500, 750, 375, 187, 93, 46, 23, 11, 5, 2, 1 is 12
    // levels.
    EXPECT_EQ(texture->GetLevelCount(), 12u);
    texture->Release();
}

TEST_F(ResourceTest, CubeAndVolumeTexturesWithTheirLevels) {
    IDirect3DCubeTexture8* cube = nullptr;
    // With 0 levels, a 32-wide cube gets 6 levels: 32, 16, 8, 4, 2, 1.
    ASSERT_EQ(device->CreateCubeTexture(32, 0, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, &cube), D3D_OK);
    EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(cube->GetLevelCount(), 6u);
    IDirect3DSurface8* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 5, &face), D3D_OK);
    D3DSURFACE_DESC desc{};
    face->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 1u);
    // At 1 x 1, a DXT3 face still stores one whole 16-byte block.
    EXPECT_EQ(desc.Size, 16u);
    face->Release();
    // Face values run from 0 to 5, so 6 is one past the last face.
    EXPECT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(6), 0, &face), D3DERR_INVALIDCALL);
    cube->Release();
    // Cube maps must be powers of two on the default card.
    EXPECT_EQ(device->CreateCubeTexture(24, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3DERR_INVALIDCALL);

    IDirect3DVolumeTexture8* volume = nullptr;
    // Each extent halves on its own and stops at 1. Width runs 16 to 1 over 5 levels, height 4, 2,
    // 1, 1, 1 and depth 8, 4, 2, 1, 1, so level 2 is 4 x 1 x 2.
    ASSERT_EQ(device->CreateVolumeTexture(16, 4, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &volume), D3D_OK);
    EXPECT_EQ(volume->GetType(), D3DRTYPE_VOLUMETEXTURE);
    EXPECT_EQ(volume->GetLevelCount(), 5u);
    D3DVOLUME_DESC vdesc{};
    ASSERT_EQ(volume->GetLevelDesc(2, &vdesc), D3D_OK);
    EXPECT_EQ(vdesc.Width, 4u);
    EXPECT_EQ(vdesc.Height, 1u);
    EXPECT_EQ(vdesc.Depth, 2u);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    // Level 0 is 16 texels x 4 bytes = 64 bytes per row, and 4 rows give a 256-byte slice.
    EXPECT_EQ(box.RowPitch, 64);
    EXPECT_EQ(box.SlicePitch, 256);
    volume->UnlockBox(0);
    volume->Release();
    // A 512-wide volume is refused on the default device even with a single level.
    EXPECT_EQ(device->CreateVolumeTexture(512, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume),
              D3DERR_INVALIDCALL);
}

// Each case remakes the device under its profile. The expected level count is checked only when
// creation succeeds, so refused cases carry 0.
TEST_F(ResourceTest, EachProfilesCapsRuleRefusesWhatItShould) {
    const struct {
        const char* profile;
        UINT width, height, levels;
        HRESULT expected;
        UINT expectedLevels;
    } cases[] = {
        {"pow2-only", 256, 128, 0, D3D_OK, 9},
        {"pow2-only", 300, 200, 1, D3DERR_INVALIDCALL, 0},
        {"nonpow2-conditional", 300, 200, 1, D3D_OK, 1},
        {"nonpow2-conditional", 300, 200, 0, D3DERR_INVALIDCALL, 0},
        {"square-only", 64, 32, 1, D3DERR_INVALIDCALL, 0},
        {"square-only", 64, 64, 0, D3D_OK, 7},
        {"no-mipmap", 64, 64, 0, D3D_OK, 1},
        {"no-mipmap", 64, 64, 2, D3DERR_INVALIDCALL, 0},
        {"small-limits", 512, 64, 1, D3DERR_INVALIDCALL, 0},
        {"small-limits", 256, 32, 1, D3DERR_INVALIDCALL, 0},  // aspect 8 > 4
        {"small-limits", 256, 64, 1, D3D_OK, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.profile << " " << c.width << "x" << c.height << " levels " << c.levels);
        // Called once per case, so every case gets a fresh device under its own profile.
        UseProfile(c.profile);
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  c.expected);
        // The pointer starts null in each case, so this branch runs only when CreateTexture handed
        // back a texture.
        if (texture) {
            EXPECT_EQ(texture->GetLevelCount(), c.expectedLevels);
            texture->Release();
        }
    }
}

TEST_F(ResourceTest, LockabilityFollowsPoolAndUsage) {
    const struct {
        D3DPOOL pool;
        DWORD usage;
        bool lockable;
    } cases[] = {
        {D3DPOOL_MANAGED, 0, true},
        {D3DPOOL_SYSTEMMEM, 0, true},
        {D3DPOOL_SCRATCH, 0, true},
        {D3DPOOL_DEFAULT, 0, false},
        {D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, true},
        {D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pool " << c.pool << " usage " << c.usage);
        IDirect3DTexture8* texture = nullptr;
        // Creation must succeed for every combination; only the lock result depends on pool and
        // usage.
        ASSERT_EQ(device->CreateTexture(8, 8, 1, c.usage, D3DFMT_A8R8G8B8, c.pool, &texture), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), c.lockable ? D3D_OK : D3DERR_INVALIDCALL);
        if (c.lockable) {
            EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        }
        texture->Release();
    }
    // Usages that cannot go together, or with the pool.
    IDirect3DTexture8* texture = nullptr;
    // Render targets and dynamic textures are both refused in the managed pool.
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0x4000, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_INVALIDCALL);

    // Standalone surfaces: image surfaces always, render targets when asked, depth
    // buffers only in D16_LOCKABLE.
    IDirect3DSurface8* surfaces[4] = {};
    // R8G8B8 is accepted for an image surface, though a managed texture refuses it.
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_R8G8B8, &surfaces[0]), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &surfaces[1]), D3D_OK);
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &surfaces[2]), D3D_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, &surfaces[3]), D3D_OK);
    // The entries follow the creation order above: image surface, lockable target, non-lockable
    // target, D16 depth buffer.
    const HRESULT expected[4] = {D3D_OK, D3D_OK, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL};
    for (int i = 0; i < 4; ++i) {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(surfaces[i]->LockRect(&locked, nullptr, 0), expected[i]) << i;
        // Only a lock that was expected to succeed is undone.
        if (SUCCEEDED(expected[i])) surfaces[i]->UnlockRect();
        surfaces[i]->Release();
    }
    // The back buffer is lockable only when the parameters ask for it.
    IDirect3DSurface8* back = nullptr;
    // ViewerParams leaves the presentation flags at zero, so this back buffer was not made
    // lockable.
    device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    back->Release();
    // A default-pool volume cannot be locked unless it is dynamic.
    IDirect3DVolumeTexture8* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &volume), D3D_OK);
    D3DLOCKED_BOX lockedBox{};
    EXPECT_EQ(volume->LockBox(0, &lockedBox, nullptr, 0), D3DERR_INVALIDCALL);
    volume->Release();
}

// A lock rectangle must lie inside the surface with left below right. Block formats must start on
// 4-texel edges and end on one or at the surface edge, and pair formats must start on an even
// column. The offset is rows times pitch plus the byte start of the column.
TEST_F(ResourceTest, LockRectanglesAreValidatedPerFormat) {
    const struct {
        D3DFORMAT format;
        UINT width, height;
        RECT rect;
        HRESULT expected;
        std::size_t offset;  // of pBits from the level's first byte
    } cases[] = {
        {D3DFMT_A8R8G8B8, 16, 16, {2, 3, 6, 7}, D3D_OK, 3 * 64 + 8},
        {D3DFMT_A8R8G8B8, 16, 16, {0, 0, 17, 4}, D3DERR_INVALIDCALL, 0},
        {D3DFMT_A8R8G8B8, 16, 16, {6, 0, 2, 4}, D3DERR_INVALIDCALL, 0},
        {D3DFMT_A8R8G8B8, 16, 16, {-1, 0, 2, 4}, D3DERR_INVALIDCALL, 0},
        {D3DFMT_DXT1, 16, 16, {4, 8, 12, 16}, D3D_OK, 2 * 32 + 8},
        {D3DFMT_DXT1, 16, 16, {1, 1, 6, 6}, D3DERR_INVALIDCALL, 0},
        {D3DFMT_DXT1, 16, 16, {0, 0, 6, 8}, D3DERR_INVALIDCALL, 0},
        {D3DFMT_DXT5, 6, 6, {4, 4, 6, 6}, D3D_OK, 32 + 16},  // reaches the edges
        {D3DFMT_YUY2, 8, 4, {2, 1, 6, 4}, D3D_OK, 16 + 4},
        {D3DFMT_YUY2, 8, 4, {3, 0, 6, 4}, D3DERR_INVALIDCALL, 0},
        {D3DFMT_UYVY, 7, 2, {4, 0, 7, 2}, D3D_OK, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " rect " << c.rect.left << "," << c.rect.top
                                        << "," << c.rect.right << "," << c.rect.bottom);
        IDirect3DSurface8* surface = nullptr;
        ASSERT_EQ(device->CreateImageSurface(c.width, c.height, c.format, &surface), D3D_OK);
        D3DLOCKED_RECT whole{};
        // Locking the whole surface first gives the base address that the partial lock's offset is
        // measured from.
        ASSERT_EQ(surface->LockRect(&whole, nullptr, 0), D3D_OK);
        surface->UnlockRect();
        D3DLOCKED_RECT part{};
        EXPECT_EQ(surface->LockRect(&part, &c.rect, 0), c.expected);
        if (SUCCEEDED(c.expected)) {
            // For DXT1 16 x 16 the pitch is 4 blocks x 8 = 32. The rect at (4, 8) starts in block
            // row 2 and block column 1, so the offset is 2 x 32 + 8 = 72.
            EXPECT_EQ(static_cast<BYTE*>(part.pBits) - static_cast<BYTE*>(whole.pBits),
                      static_cast<std::ptrdiff_t>(c.offset));
            surface->UnlockRect();
        }
        surface->Release();
    }
}

TEST_F(ResourceTest, LocksAreSingleAndTheirFlagsChecked) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    // Unlocking a level that was never locked is refused.
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
    // A level that is already locked cannot be locked again.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Locks are tracked per level, so level 1 can be locked while level 0 is held.
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);  // another level
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    // DISCARD is for dynamic resources only; NOOVERWRITE is for buffers.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_NOOVERWRITE), D3DERR_INVALIDCALL);
    texture->Release();
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    // A dynamic texture in the default pool accepts DISCARD.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    texture->UnlockRect(0);
    // DISCARD cannot be combined with READONLY, even on a dynamic texture.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD | D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    texture->Release();

    IDirect3DVolumeTexture8* volume = nullptr;
    // DXT1 is refused as a volume format, while L8 below is accepted.
    ASSERT_EQ(device->CreateVolumeTexture(8, 8, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &volume), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateVolumeTexture(8, 8, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &volume), D3D_OK);
    D3DLOCKED_BOX box{};
    // The box is left, top, right, bottom, front, back, so this one covers slices 1 and 2 of the
    // 4.
    D3DBOX inside{1, 2, 5, 6, 1, 3};
    ASSERT_EQ(volume->LockBox(0, &box, &inside, 0), D3D_OK);
    // Volume levels also allow only one lock at a time.
    EXPECT_EQ(volume->LockBox(0, &box, &inside, 0), D3DERR_INVALIDCALL);
    volume->UnlockBox(0);
    // A back of 5 goes past the depth of 4 and is refused.
    D3DBOX deep{0, 0, 8, 8, 2, 5};
    EXPECT_EQ(volume->LockBox(0, &box, &deep, 0), D3DERR_INVALIDCALL);
    volume->Release();
}

// GetContainer and GetDevice each add a reference that the caller must release. A level surface
// also holds its texture, and the texture holds the device.
TEST_F(ResourceTest, ContainersAndSharedLifetimes) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), D3D_OK);
    void* container = nullptr;
    for (const IID* iid : {&IID_IDirect3DTexture8, &IID_IDirect3DBaseTexture8, &IID_IDirect3DResource8}) {
        ASSERT_EQ(level->GetContainer(*iid, &container), D3D_OK);
        EXPECT_EQ(container, static_cast<void*>(texture));
        // Each successful GetContainer added a reference to the texture, so one is dropped on
        // every pass.
        texture->Release();
    }
    // A plain texture's level answers neither the cube texture nor the device interface.
    EXPECT_EQ(level->GetContainer(IID_IDirect3DCubeTexture8, &container), E_NOINTERFACE);
    EXPECT_EQ(level->GetContainer(IID_IDirect3DDevice8, &container), E_NOINTERFACE);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(level->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device);
    owner->Release();
    // The level keeps the texture alive, and the texture keeps the device alive.
    EXPECT_EQ(texture->Release(), 1u);
    // The fixture's pointer is cleared after this, so TearDown does not release the device a
    // second time.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(level->GetDesc(&desc), D3D_OK);
    // Level 2 of an 8-wide chain is 8 >> 2 = 2 wide.
    EXPECT_EQ(desc.Width, 2u);
    // This last release must free the level, its texture and the device, or the live-object check
    // at teardown fails.
    EXPECT_EQ(level->Release(), 0u);
}

TEST_F(ResourceTest, CubeFacesVolumesAndStandaloneSurfacesAnswerTheirContainers) {
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    IDirect3DSurface8* face = nullptr;
    cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 0, &face);
    void* container = nullptr;
    ASSERT_EQ(face->GetContainer(IID_IDirect3DCubeTexture8, &container), D3D_OK);
    EXPECT_EQ(container, static_cast<void*>(cube));
    // This releases the reference that GetContainer added; the creation reference is released
    // after the face.
    cube->Release();
    EXPECT_EQ(face->GetContainer(IID_IDirect3DTexture8, &container), E_NOINTERFACE);
    face->Release();
    cube->Release();

    IDirect3DVolumeTexture8* volumeTexture = nullptr;
    // A 4 x 4 x 4 volume with 2 levels has a 2 x 2 x 2 level 1.
    ASSERT_EQ(device->CreateVolumeTexture(4, 4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volumeTexture), D3D_OK);
    IDirect3DVolume8* volume = nullptr;
    ASSERT_EQ(volumeTexture->GetVolumeLevel(1, &volume), D3D_OK);
    ASSERT_EQ(volume->GetContainer(IID_IDirect3DVolumeTexture8, &container), D3D_OK);
    EXPECT_EQ(container, static_cast<void*>(volumeTexture));
    // Two releases are needed here: one for the GetContainer reference and one for the creation
    // reference.
    volumeTexture->Release();
    volumeTexture->Release();
    D3DVOLUME_DESC desc{};
    EXPECT_EQ(volume->GetDesc(&desc), D3D_OK);  // the level keeps its texture alive
    EXPECT_EQ(desc.Depth, 2u);
    volume->Release();

    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
    // A failed lookup also sets the out pointer to null, as the next check requires.
    EXPECT_EQ(image->GetContainer(IID_IDirect3DTexture8, &container), E_NOINTERFACE);
    EXPECT_EQ(container, nullptr);
    // A surface that belongs to no texture answers the device as its container, with a reference
    // the test then releases.
    ASSERT_EQ(image->GetContainer(IID_IDirect3DDevice8, &container), D3D_OK);
    EXPECT_EQ(container, static_cast<void*>(device));
    device->Release();
    image->Release();
}

// ---- CopyRects and UpdateTexture -------------------------------------------------------

// Fills a locked surface with bytes that tell each position apart.
void FillPattern(IDirect3DSurface8* surface, UINT rowBytes, UINT rows, BYTE seed) {
    // Only the first rowBytes of each row are written, and pitch padding is left alone. If the
    // lock fails, the assertion returns from this helper only.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    // Each byte is (seed + y x 31 + x) mod 256. With seed 1, byte (3, 2) holds 66, so a copy that
    // lands in the wrong row or column shows up.
    for (UINT y = 0; y < rows; ++y)
        for (UINT x = 0; x < rowBytes; ++x)
            static_cast<BYTE*>(locked.pBits)[y * locked.Pitch + x] = static_cast<BYTE>(seed + y * 31 + x);
    surface->UnlockRect();
}

TEST_F(ResourceTest, CopyRectsBetweenSurfacesOfOneFormat) {
    IDirect3DSurface8* source = nullptr;
    IDirect3DSurface8* destination = nullptr;
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &source), D3D_OK);
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &destination), D3D_OK);
    // 8 pixels x 4 bytes gives 32 bytes per row.
    FillPattern(source, 32, 8, 1);
    FillPattern(destination, 32, 8, 100);
    // The whole surface.
    ASSERT_EQ(device->CopyRects(source, nullptr, 0, destination, nullptr), D3D_OK);
    EXPECT_EQ(ReadRows(destination, 32, 8), ReadRows(source, 32, 8));
    // Two rectangles to two points.
    FillPattern(destination, 32, 8, 100);
    // The 2 x 2 block at the origin goes to (6, 6), and the 4 x 1 strip from (4, 4) goes to row 7
    // starting at x 0.
    RECT rects[2] = {{0, 0, 2, 2}, {4, 4, 8, 5}};
    POINT points[2] = {{6, 6}, {0, 7}};
    ASSERT_EQ(device->CopyRects(source, rects, 2, destination, points), D3D_OK);
    std::vector<BYTE> in = ReadRows(source, 32, 8), out = ReadRows(destination, 32, 8);
    // Reads one 4-byte pixel from rows packed at 32 bytes each, with no pitch padding.
    auto pixel = [](const std::vector<BYTE>& rows, int x, int y) {
        DWORD value;
        std::memcpy(&value, rows.data() + y * 32 + x * 4, 4);
        return value;
    };
    EXPECT_EQ(pixel(out, 6, 6), pixel(in, 0, 0));
    EXPECT_EQ(pixel(out, 7, 7), pixel(in, 1, 1));
    EXPECT_EQ(pixel(out, 0, 7), pixel(in, 4, 4));
    // The strip's last pixel, source (7, 4), lands at (0 + 3, 7).
    EXPECT_EQ(pixel(out, 3, 7), pixel(in, 7, 4));
    // (5, 5) is outside both copies, and the two fill seeds differ, so its bytes differ from the
    // source's.
    EXPECT_NE(pixel(out, 5, 5), pixel(in, 5, 5));  // untouched
    // A point that would put a rectangle outside is refused.
    POINT outside{7, 7};
    // A 2 x 2 rectangle at (7, 7) would cover column and row 8 of an 8 x 8 surface.
    EXPECT_EQ(device->CopyRects(source, rects, 1, destination, &outside), D3DERR_INVALIDCALL);
    // The same surface: apart works, overlapping is refused.
    RECT top{0, 0, 8, 2};
    POINT below{0, 4}, overlapping{0, 1};
    // Rows 0 and 1 copied to rows 4 and 5 do not overlap; copied to rows 1 and 2, they would.
    EXPECT_EQ(device->CopyRects(source, &top, 1, source, &below), D3D_OK);
    EXPECT_EQ(device->CopyRects(source, &top, 1, source, &overlapping), D3DERR_INVALIDCALL);

    IDirect3DSurface8* other = nullptr;
    ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_X8R8G8B8, &other), D3D_OK);
    // X8R8G8B8 and A8R8G8B8 count as different formats here.
    EXPECT_EQ(device->CopyRects(source, nullptr, 0, other, nullptr), D3DERR_INVALIDCALL);
    other->Release();
    source->Release();
    destination->Release();
}

// A block surface whose sides are not multiples of 4 still stores whole blocks. A whole-surface
// copy moves blocks, so it works both ways between such a surface and one rounded up to
// whole blocks (the lockers' temporary surface); a rectangle, though, must end on a block
// edge or at its own surface's edge.
TEST_F(ResourceTest, CopyRectsCopiesWholeBlocksBetweenSurfacesOfTheSameBlockCount) {
    // The whole sizes are the cut sizes rounded up to multiples of 4, so both surfaces hold the
    // same blocks.
    struct Case {
        D3DFORMAT format;
        UINT width, height, wholeWidth, wholeHeight, blockBytes;
    };
    const Case cases[] = {
        {D3DFMT_DXT1, 3, 3, 4, 4, 8},
        {D3DFMT_DXT1, 6, 6, 8, 8, 8},
        {D3DFMT_DXT3, 10, 6, 12, 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // Counted in blocks: for DXT3 12 x 8 that is 3 blocks x 16 = 48 bytes over 2 block rows;
        // for DXT1 3 x 3 it is one 8-byte block.
        const UINT rowBytes = c.wholeWidth / 4 * c.blockBytes, rows = c.wholeHeight / 4;
        IDirect3DSurface8* whole = nullptr;
        IDirect3DSurface8* cut = nullptr;
        ASSERT_EQ(device->CreateImageSurface(c.wholeWidth, c.wholeHeight, c.format, &whole), D3D_OK);
        ASSERT_EQ(device->CreateImageSurface(c.width, c.height, c.format, &cut), D3D_OK);
        FillPattern(whole, rowBytes, rows, 7);
        EXPECT_EQ(device->CopyRects(whole, nullptr, 0, cut, nullptr), D3D_OK);
        EXPECT_EQ(ReadRows(cut, rowBytes, rows), ReadRows(whole, rowBytes, rows));
        // The cut surface is refilled with a new seed so the copy back is seen to overwrite the
        // earlier bytes.
        FillPattern(cut, rowBytes, rows, 90);
        EXPECT_EQ(device->CopyRects(cut, nullptr, 0, whole, nullptr), D3D_OK);
        EXPECT_EQ(ReadRows(whole, rowBytes, rows), ReadRows(cut, rowBytes, rows));

        const RECT asCut{0, 0, LONG(c.width), LONG(c.height)};  // inside a block of `whole`
        const RECT misaligned{1, 0, LONG(c.wholeWidth), LONG(c.wholeHeight)};
        // On whole, the cut's right and bottom sides fall inside a block, for example 3 of 4.
        EXPECT_EQ(device->CopyRects(whole, &asCut, 1, cut, nullptr), D3DERR_INVALIDCALL);
        EXPECT_EQ(device->CopyRects(whole, &misaligned, 1, cut, nullptr), D3DERR_INVALIDCALL);
        // The same rectangle on the cut surface reaches that surface's own edge, so it is accepted
        // as a source.
        EXPECT_EQ(device->CopyRects(cut, &asCut, 1, whole, nullptr), D3D_OK);
        whole->Release();
        cut->Release();
    }
}

TEST_F(ResourceTest, UpdateTextureCopiesSystemMemoryLevelsIntoTheDefaultPool) {
    IDirect3DTexture8* staging = nullptr;
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &staging), D3D_OK);
    // The target is dynamic so that ReadRows can lock it; a plain default-pool texture refuses
    // locks.
    ASSERT_EQ(device->CreateTexture(16, 16, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    for (UINT level = 0; level < 5; ++level) {
        IDirect3DSurface8* surface = nullptr;
        staging->GetSurfaceLevel(level, &surface);
        // Level L holds (16 >> L) x 4 bytes in 16 >> L rows, for example 16 bytes in 4 rows at
        // level 2. Each level gets its own seed, L x 50.
        FillPattern(surface, (16 >> level) * 4, 16 >> level, static_cast<BYTE>(level * 50));
        surface->Release();
    }
    ASSERT_EQ(device->UpdateTexture(staging, target), D3D_OK);
    for (UINT level = 0; level < 5; ++level) {
        IDirect3DSurface8 *from = nullptr, *to = nullptr;
        staging->GetSurfaceLevel(level, &from);
        target->GetSurfaceLevel(level, &to);
        EXPECT_EQ(ReadRows(to, (16 >> level) * 4, 16 >> level), ReadRows(from, (16 >> level) * 4, 16 >> level))
            << level;
        from->Release();
        to->Release();
    }
    // A destination with fewer levels takes the source levels of its sizes.
    IDirect3DTexture8* smaller = nullptr;
    // A 4 x 4 chain has 3 levels, and its level 0 matches staging level 2 (16 >> 2 = 4).
    ASSERT_EQ(device->CreateTexture(4, 4, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &smaller), D3D_OK);
    ASSERT_EQ(device->UpdateTexture(staging, smaller), D3D_OK);
    IDirect3DSurface8 *from = nullptr, *to = nullptr;
    staging->GetSurfaceLevel(2, &from);
    smaller->GetSurfaceLevel(0, &to);
    EXPECT_EQ(ReadRows(to, 16, 4), ReadRows(from, 16, 4));
    from->Release();
    to->Release();
    // The wrong way round, another format, another kind, a size no source level has.
    EXPECT_EQ(device->UpdateTexture(target, staging), D3DERR_INVALIDCALL);
    IDirect3DTexture8* otherFormat = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &otherFormat), D3D_OK);
    EXPECT_EQ(device->UpdateTexture(staging, otherFormat), D3DERR_INVALIDCALL);
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube), D3D_OK);
    EXPECT_EQ(device->UpdateTexture(staging, cube), D3DERR_INVALIDCALL);
    IDirect3DTexture8* odd = nullptr;
    // No level of the 16-wide chain (16, 8, 4, 2, 1) is 12 wide.
    ASSERT_EQ(device->CreateTexture(12, 12, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &odd), D3D_OK);
    EXPECT_EQ(device->UpdateTexture(staging, odd), D3DERR_INVALIDCALL);
    // Each texture made in this test is released once for its creation.
    for (IDirect3DBaseTexture8* t : std::initializer_list<IDirect3DBaseTexture8*>{staging, target, smaller, otherFormat, cube, odd})
        t->Release();
}

}  // namespace
