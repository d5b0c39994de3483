// Level memory: the levels of a texture share one block without overlapping, released
// large blocks are reused by the next texture and still read as zeros wherever they are read
// before being written, and the blocks kept for reuse stay within their limit.
#include <cstring>
#include <functional>
#include <string>

#include "platform/runtime/level_memory.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

using runtime::CachedLevelBlocks;
using runtime::ReleaseCachedLevelBlocks;

// Every test starts from an empty block cache: SetUp makes the default device and then empties the
// cache, so block counts such as the 1 and 0 checked below come only from the test's own textures.
class LevelMemoryTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        MakeDefaultDevice();
        ReleaseCachedLevelBlocks();
    }
    void TearDown() override {
        RuntimeTest::TearDown();
        // The cache is emptied again after the base teardown, so blocks that this test left behind
        // cannot change the counts seen by the next test.
        ReleaseCachedLevelBlocks();
    }

    // A 512 x 512 A8R8G8B8 chain (over a megabyte: a large block) whose every byte is `fill`.
    IDirect3DTexture8* FilledTexture(BYTE fill) {
        // With 0 levels the chain runs from 512 x 512 down to 1 x 1, ten levels in all. If
        // creation fails, the `texture &&` in the loop skips every level and nullptr is returned.
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(512, 512, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        for (UINT level = 0; texture && level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc{};
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            // Each row is filled for Width * 4 bytes and then advanced by Pitch, so any padding
            // past a row's pixels is never written.
            for (UINT y = 0; y < desc.Height; ++y)
                std::memset(static_cast<BYTE*>(locked.pBits) + std::size_t(y) * locked.Pitch, fill, desc.Width * 4);
            texture->UnlockRect(level);
        }
        return texture;
    }

    // An empty vector counts as not zero. A read helper that failed and returned nothing therefore
    // fails the check instead of passing it by default.
    static bool AllZero(const std::vector<BYTE>& bytes) {
        for (BYTE b : bytes)
            if (b != 0) return false;
        return !bytes.empty();
    }
};

// Each of the six faces and each of the seven levels of a 64-wide cube gets its own fill, 1 + face
// * levels + level. For example, face 2 at level 3 gets 1 + 14 + 3 = 18, and the largest fill is
// 42. If two levels shared bytes, the later fill would overwrite the earlier one and the read-back
// would differ.
TEST_F(LevelMemoryTest, EveryLevelAndFaceKeepsItsOwnBytes) {
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    const UINT levels = cube->GetLevelCount();
    auto fillOf = [levels](UINT face, UINT level) { return BYTE(1 + face * levels + level); };
    for (UINT face = 0; face < 6; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), level, &locked, nullptr, 0), D3D_OK);
            // The level size halves at each step, so level 6 is 1 x 1.
            const UINT size = 64 >> level;
            for (UINT y = 0; y < size; ++y)
                std::memset(static_cast<BYTE*>(locked.pBits) + std::size_t(y) * locked.Pitch, fillOf(face, level), size * 4);
            cube->UnlockRect(D3DCUBEMAP_FACES(face), level);
        }
    }
    for (UINT face = 0; face < 6; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            IDirect3DSurface8* surface = nullptr;
            ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface), D3D_OK);
            const UINT size = 64 >> level;
            const std::vector<BYTE> bytes = ReadRows(surface, size * 4, size);
            surface->Release();
            // The whole level must hold only its own fill byte. The message names the face and
            // level that differ.
            EXPECT_EQ(bytes, std::vector<BYTE>(std::size_t(size) * size * 4, fillOf(face, level)))
                << "face " << face << ", level " << level;
        }
    }
    cube->Release();
}

// Each way of reading a level of a reused block first; every one must see zeros.
TEST_F(LevelMemoryTest, AReusedBlockReadsAsZerosBeforeItIsWritten) {
    // Each entry is one way to make the first access to level 0 of a reused block. Every way must
    // return only zeros, with no bytes left over from the texture that used the block before.
    const struct {
        const char* name;
        std::function<std::vector<BYTE>(IDirect3DDevice8*, IDirect3DSurface8*)> read;
    } firstReads[] = {
        {"read-only lock of the whole level",
         [](IDirect3DDevice8*, IDirect3DSurface8* level) { return ReadRows(level, 512 * 4, 512); }},
        {"lock of a part for writing",
         [](IDirect3DDevice8*, IDirect3DSurface8* level) {
             D3DLOCKED_RECT locked{};
             const RECT part = {8, 8, 16, 16};
             std::vector<BYTE> bytes;
             // A failed lock returns an empty vector, which AllZero rejects.
             if (FAILED(level->LockRect(&locked, &part, 0))) return bytes;
             for (UINT y = 0; y < 8; ++y) {
                 const BYTE* row = static_cast<const BYTE*>(locked.pBits) + std::size_t(y) * locked.Pitch;
                 bytes.insert(bytes.end(), row, row + 8 * 4);
             }
             // Writing a zero makes this lock a real write while still leaving the bytes zero. The
             // whole level is then read again, so both the part and the rest of the level are
             // checked.
             static_cast<BYTE*>(locked.pBits)[0] = 0;  // a write into the part, as a caller would
             level->UnlockRect();
             const std::vector<BYTE> whole = ReadRows(level, 512 * 4, 512);
             bytes.insert(bytes.end(), whole.begin(), whole.end());
             return bytes;
         }},
        {"copy to another surface",
         [](IDirect3DDevice8* device, IDirect3DSurface8* level) {
             IDirect3DSurface8* image = nullptr;
             std::vector<BYTE> bytes;
             // On any failure the result stays empty and the check fails. CopyRects with null
             // rectangles copies the whole level.
             if (FAILED(device->CreateImageSurface(512, 512, D3DFMT_A8R8G8B8, &image))) return bytes;
             if (SUCCEEDED(device->CopyRects(level, nullptr, 0, image, nullptr))) bytes = ReadRows(image, 512 * 4, 512);
             image->Release();
             return bytes;
         }},
    };
    for (const auto& first : firstReads) {
        // The filled texture returns its block on release, so exactly one block is kept. The next
        // CreateTexture of the same size must take that block, which drops the count to 0, while
        // the block still holds 0xAB from the earlier texture.
        FilledTexture(0xAB)->Release();
        ASSERT_EQ(CachedLevelBlocks().blocks, 1u) << first.name;
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(512, 512, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        EXPECT_EQ(CachedLevelBlocks().blocks, 0u) << first.name << ": the released block is taken again";
        IDirect3DSurface8* level = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
        EXPECT_TRUE(AllZero(first.read(device, level))) << first.name;
        level->Release();
        // The other levels of the block are cleared on their own first reads.
        ASSERT_EQ(texture->GetSurfaceLevel(texture->GetLevelCount() - 1, &level), D3D_OK);
        EXPECT_TRUE(AllZero(ReadRows(level, 4, 1))) << first.name;
        level->Release();
        texture->Release();
    }
}

// This is the reverse of the zero-on-first-read rule. Level 1 of the reused block, which is 256 x
// 256, was locked whole and filled with 0x5C, and it must keep that fill instead of being cleared.
TEST_F(LevelMemoryTest, AWholeLevelLockedForWritingKeepsWhatItsLockerWrites) {
    FilledTexture(0xAB)->Release();
    IDirect3DTexture8* texture = FilledTexture(0x5C);
    ASSERT_NE(texture, nullptr);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    EXPECT_EQ(ReadRows(level, 256 * 4, 256), std::vector<BYTE>(256 * 256 * 4, 0x5C));
    level->Release();
    texture->Release();
}

// Each texture is 2048 * 2048 * 4 bytes, which is 16 MiB. After all ten are released, the number
// of kept blocks must be the limit divided by 16 MiB, rounded down, so the cache keeps as many
// whole blocks as fit.
TEST_F(LevelMemoryTest, TheBlocksKeptForReuseStayWithinTheirLimit) {
    // Ten 16 MiB scratch textures at once, then all released.
    std::vector<IDirect3DTexture8*> textures(10, nullptr);
    for (IDirect3DTexture8*& texture : textures)
        ASSERT_EQ(device->CreateTexture(2048, 2048, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &texture), D3D_OK);
    for (IDirect3DTexture8* texture : textures) texture->Release();
    const runtime::LevelBlockCache kept = CachedLevelBlocks();
    EXPECT_LE(kept.bytes, runtime::LEVEL_BLOCK_CACHE_BYTES);
    EXPECT_EQ(kept.blocks, runtime::LEVEL_BLOCK_CACHE_BYTES / (std::size_t(16) << 20));
    // A request much smaller than any kept block gets a block of its own size.
    IDirect3DTexture8* small = nullptr;
    // This request is 1024 * 512 * 4 bytes, which is 2 MiB. The kept count does not change, which
    // shows that no 16 MiB block was handed out for it.
    ASSERT_EQ(device->CreateTexture(1024, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &small), D3D_OK);
    EXPECT_EQ(CachedLevelBlocks().blocks, kept.blocks);
    small->Release();
    // Emptying the cache must free every kept byte.
    ReleaseCachedLevelBlocks();
    EXPECT_EQ(CachedLevelBlocks().bytes, 0u);
}

}  // namespace
