// The surface and volume lockers on devices of our runtime.
#include <gtest/gtest.h>

#include <optional>

#include "transfer/surface_lockers.h"
#include "transfer_support.h"

namespace {

// Passes every call on to a real surface and records the locks asked of it.
class RecordingSurface : public IDirect3DSurface8 {
public:
    // Holds the inner surface without taking a reference of its own; AddRef and Release go
    // straight through, so each test still releases the level itself once the lockers are gone.
    explicit RecordingSurface(IDirect3DSurface8* inner) : inner(inner) {}

    HRESULT QueryInterface(REFIID riid, void** object) override { return inner->QueryInterface(riid, object); }
    ULONG AddRef() override { return inner->AddRef(); }
    ULONG Release() override { return inner->Release(); }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return inner->GetDevice(device); }
    HRESULT SetPrivateData(REFGUID g, const void* d, DWORD s, DWORD f) override { return inner->SetPrivateData(g, d, s, f); }
    HRESULT GetPrivateData(REFGUID g, void* d, DWORD* s) override { return inner->GetPrivateData(g, d, s); }
    HRESULT FreePrivateData(REFGUID g) override { return inner->FreePrivateData(g); }
    HRESULT GetContainer(REFIID riid, void** container) override { return inner->GetContainer(riid, container); }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override { return inner->GetDesc(desc); }
    // Records the rectangle (none when the whole surface is asked for), the flags and a count
    // before forwarding, so the record shows what the locker asked of the platform even if the
    // inner lock fails.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        lockedRect = rect ? std::optional<RECT>(*rect) : std::nullopt;
        lockFlags = flags;
        ++locks;
        return inner->LockRect(locked, rect, flags);
    }
    // Counted separately from locks, so a test can check that each lock the locker took was given
    // back.
    HRESULT UnlockRect() override {
        ++unlocks;
        return inner->UnlockRect();
    }

    IDirect3DSurface8* inner;
    std::optional<RECT> lockedRect;
    DWORD lockFlags = 0;
    int locks = 0;
    int unlocks = 0;
};

// False when no rectangle was recorded, so a whole-surface lock never matches a given rectangle.
bool SameRect(const std::optional<RECT>& a, const RECT& b) {
    return a && a->left == b.left && a->top == b.top && a->right == b.right && a->bottom == b.bottom;
}

// All six edges must match; the box fields are unsigned, so no sign cases arise.
bool SameBox(const D3DBOX& a, const D3DBOX& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom && a.Front == b.Front &&
           a.Back == b.Back;
}

class SurfaceLockerTest : public RuntimeDeviceTest {};

TEST_F(SurfaceLockerTest, WholeAndPartialRectanglesOfAManagedLevel) {
    IDirect3DTexture8* texture = Texture(16, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_NE(texture, nullptr);
    IDirect3DSurface8* level = Level(texture, 0);
    RecordingSurface recording(level);
    PALETTEENTRY palette[256] = {};
    {
        SurfaceLocker locker;
        PixelRegion region;
        // With no rectangle the platform lock also gets none, and only NOSYSLOCK is asked for; box
        // and extent both span the 16 x 8 level. The row pitch is at least 16 pixels times 4 bytes
        // = 64, and a surface has a slice pitch of 0.
        ASSERT_EQ(locker.Lock(region, &recording, palette, nullptr, 0xFF00FF00, 0), S_OK);
        EXPECT_FALSE(recording.lockedRect);
        EXPECT_EQ(recording.lockFlags, D3DLOCK_NOSYSLOCK);
        EXPECT_TRUE(SameBox(region.box, {0, 0, 16, 8, 0, 1}));
        EXPECT_TRUE(SameBox(region.extent, {0, 0, 16, 8, 0, 1}));
        EXPECT_EQ(region.format, D3DFMT_A8R8G8B8);
        EXPECT_GE(region.rowPitch, 64u);
        EXPECT_EQ(region.slicePitch, 0u);
        EXPECT_EQ(region.dither, 1u);
        EXPECT_EQ(region.colorKey, 0xFF00FF00u);
        EXPECT_EQ(region.palette, palette);
        EXPECT_EQ(locker.surface, &recording);

        // (0, 0, Width, Height) is the whole surface; read-only adds the platform flag.
        const RECT whole = {0, 0, 16, 8};
        // Locking a locker that still holds a lock first unlocks it, which brings unlocks to 1; a
        // rectangle equal to the whole surface is passed on as no rectangle.
        ASSERT_EQ(locker.Lock(region, &recording, nullptr, &whole, 0, LOCK_READ_ONLY), S_OK);
        EXPECT_EQ(recording.unlocks, 1) << "Lock unlocks what the locker held";
        EXPECT_FALSE(recording.lockedRect);
        EXPECT_EQ(recording.lockFlags, D3DLOCK_NOSYSLOCK | D3DLOCK_READONLY);

        const RECT part = {2, 3, 5, 7};
        // The part {2, 3, 5, 7} is locked as given, and the box is relative to it: 5 - 2 = 3 wide
        // and 7 - 3 = 4 high. The extent stays the whole level.
        ASSERT_EQ(locker.Lock(region, &recording, nullptr, &part, 0, 0), S_OK);
        EXPECT_TRUE(SameRect(recording.lockedRect, part));
        EXPECT_TRUE(SameBox(region.box, {0, 0, 3, 4, 0, 1}));
        EXPECT_TRUE(SameBox(region.extent, {0, 0, 16, 8, 0, 1}));
    }
    // Three locks, three unlocks: two from relocking and one from the locker's destructor at the
    // end of the scope above.
    EXPECT_EQ(recording.unlocks, 3) << "destruction unlocks";
    level->Release();
    texture->Release();
}

TEST_F(SurfaceLockerTest, RectanglesOutsideTheSurfaceAreRefused) {
    IDirect3DTexture8* texture = Texture(8, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DSurface8* level = Level(texture, 0);
    RecordingSurface recording(level);
    // Negative left or top, left past right (3 > 2), top past bottom, right past the width of 8,
    // bottom past the height of 4, and a rectangle that starts at the far corner but runs past it.
    const RECT outside[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {3, 0, 2, 2}, {0, 3, 2, 2}, {0, 0, 9, 4}, {0, 0, 8, 5},
                            {8, 4, 9, 5}};
    for (const RECT& rect : outside) {
        SurfaceLocker locker;
        PixelRegion region;
        EXPECT_EQ(locker.Lock(region, &recording, nullptr, &rect, 0, 0), D3DERR_INVALIDCALL)
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
    // Every refusal happens before the platform is asked, so not one lock reached the surface.
    EXPECT_EQ(recording.locks, 0);
    // A zero-area rectangle at the far corner stays within the bounds and is accepted.
    const RECT empty = {8, 4, 8, 4};
    SurfaceLocker locker;
    PixelRegion region;
    EXPECT_EQ(locker.Lock(region, &recording, nullptr, &empty, 0, 0), S_OK);
    locker.Unlock();
    level->Release();
    texture->Release();
}

TEST_F(SurfaceLockerTest, BlockAndPairFormatsLockWholeBlocksOrPairs) {
    struct Case {
        const char* what;
        D3DFORMAT format;
        UINT width, height;
        RECT rect;
        std::optional<RECT> locked;  // none: the whole surface
        // The region's box, relative to the part that was really locked.
        D3DBOX box;
    };
    // The rectangle is widened to whole 4 x 4 blocks or whole pixel pairs. DXT1 {5, 9, 7, 10}
    // becomes {4, 8, 8, 12}, so the box is {5 - 4, 9 - 8, 7 - 4, 10 - 8} = {1, 1, 3, 2}. YUY2 left
    // 3 drops to 2, giving a box left of 1. YUY2 {1, 0, 7, 4} widens to {0, 0, 8, 4}, the whole
    // surface, so no rectangle is passed on.
    const Case cases[] = {
        {"DXT1 inside", D3DFMT_DXT1, 16, 16, {1, 1, 6, 6}, RECT{0, 0, 8, 8}, {1, 1, 6, 6, 0, 1}},
        {"DXT1 offset", D3DFMT_DXT1, 16, 16, {5, 9, 7, 10}, RECT{4, 8, 8, 12}, {1, 1, 3, 2, 0, 1}},
        // Aligned to (0, 0, 4, 4), clamped to (0, 0, 3, 3): the whole surface.
        {"DXT1 smaller than a block", D3DFMT_DXT1, 3, 3, {0, 0, 2, 2}, std::nullopt, {0, 0, 2, 2, 0, 1}},
        {"YUY2 odd left", D3DFMT_YUY2, 8, 4, {3, 0, 6, 4}, RECT{2, 0, 6, 4}, {1, 0, 4, 4, 0, 1}},
        {"YUY2 nearly whole", D3DFMT_YUY2, 8, 4, {1, 0, 7, 4}, std::nullopt, {1, 0, 7, 4, 0, 1}},
    };
    for (const Case& c : cases) {
        IDirect3DTexture8* texture = Texture(c.width, c.height, 1, c.format, D3DPOOL_MANAGED);
        ASSERT_NE(texture, nullptr) << c.what;
        IDirect3DSurface8* level = Level(texture, 0);
        RecordingSurface recording(level);
        {
            SurfaceLocker locker;
            PixelRegion region;
            ASSERT_EQ(locker.Lock(region, &recording, nullptr, &c.rect, 0, 0), S_OK) << c.what;
            // Cases that widen to the whole surface record no rectangle at all.
            if (c.locked)
                EXPECT_TRUE(SameRect(recording.lockedRect, *c.locked)) << c.what;
            else
                EXPECT_FALSE(recording.lockedRect) << c.what;
            EXPECT_TRUE(SameBox(region.box, c.box)) << c.what;
            // The extent is the full level whatever part was locked.
            EXPECT_TRUE(SameBox(region.extent, {0, 0, c.width, c.height, 0, 1})) << c.what;
        }
        level->Release();
        texture->Release();
    }
}

TEST_F(SurfaceLockerTest, DiscardOnlyForWholeOverwritesOfSingleLevelDynamicTextures) {
    struct Case {
        const char* what;
        UINT levels;
        D3DPOOL pool;
        DWORD usage;
        bool partial;
        std::uint32_t flags;
        bool discard;
    };
    // Only a whole, writable lock of a single-level dynamic default-pool texture carries DISCARD.
    // A partial write, a read-only lock, a second level or the managed pool each drop it.
    const Case cases[] = {
        {"whole write", 1, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, false, 0, true},
        {"partial write", 1, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, true, 0, false},
        {"read-only", 1, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, false, LOCK_READ_ONLY, false},
        {"two levels", 2, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, false, 0, false},
        {"managed", 1, D3DPOOL_MANAGED, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        IDirect3DTexture8* texture = Texture(8, 8, c.levels, D3DFMT_A8R8G8B8, c.pool, c.usage);
        ASSERT_NE(texture, nullptr) << c.what;
        IDirect3DSurface8* level = Level(texture, 0);
        RecordingSurface recording(level);
        SurfaceLocker locker;
        PixelRegion region;
        const RECT part = {0, 0, 4, 8};
        ASSERT_EQ(locker.Lock(region, &recording, nullptr, c.partial ? &part : nullptr, 0, c.flags), S_OK) << c.what;
        // One platform lock in each case means the texture's own level was locked, not a temporary
        // surface.
        EXPECT_EQ(recording.locks, 1) << c.what << ": locked directly";
        EXPECT_EQ((recording.lockFlags & D3DLOCK_DISCARD) != 0, c.discard) << c.what;
        locker.Unlock();
        level->Release();
        texture->Release();
    }
}

// A default-pool level that is not dynamic, filled with a known pattern through an image surface
// and CopyRects, so the lockers must reach it through a temporary surface.
class DefaultPoolLevelTest : public RuntimeDeviceTest {
protected:
    void SetUp() override {
        RuntimeDeviceTest::SetUp();
        texture = Texture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
        ASSERT_NE(texture, nullptr);
        level = Level(texture, 0);
        IDirect3DSurface8* staging = nullptr;
        ASSERT_EQ(device->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &staging), S_OK);
        // A padded pattern image of the same 8 x 8 size, kept so later reads can be compared with
        // it.
        original = MemoryImage(D3DFMT_A8R8G8B8, 4, 8, 8);
        FillPattern(original);
        Write(staging, original);
        ASSERT_EQ(device->CopyRects(staging, nullptr, 0, level, nullptr), S_OK);
        staging->Release();
    }
    void TearDown() override {
        if (level) level->Release();
        if (texture) texture->Release();
        RuntimeDeviceTest::TearDown();
    }
    // Writes a 4-byte value into every pixel of the box. The box is relative to region.pixels, so
    // pixel (x, y) lies at y * rowPitch + x * 4, which holds only for 4-byte formats.
    void Paint(const PixelRegion& region, std::uint32_t value) {
        for (UINT y = region.box.Top; y < region.box.Bottom; ++y)
            for (UINT x = region.box.Left; x < region.box.Right; ++x)
                std::memcpy(region.pixels + y * region.rowPitch + x * 4, &value, 4);
    }

    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* level = nullptr;
    // SetUp replaces this image with the 8 x 8 pattern before any test reads it.
    MemoryImage original{D3DFMT_A8R8G8B8, 4, 1, 1};
};

TEST_F(DefaultPoolLevelTest, PartialWriteFillsTheTemporaryAndWritesItBack) {
    // Taken before locking; getting the same count after Unlock shows the temporary surface was
    // released.
    const UINT live = RuntimeLiveObjectCount();
    SurfaceLocker locker;
    PixelRegion region;
    const RECT part = {2, 2, 5, 4};
    // For {2, 2, 5, 4} the temporary's box is 3 x 2 at its origin, and a temporary is needed
    // because this level is not dynamic.
    ASSERT_EQ(locker.Lock(region, level, nullptr, &part, 0, 0), S_OK);
    EXPECT_NE(locker.temporary, nullptr);
    EXPECT_TRUE(SameBox(region.box, {0, 0, 3, 2, 0, 1}));
    Paint(region, 0x11223344);
    locker.Unlock();
    EXPECT_EQ(RuntimeLiveObjectCount(), live);
    MemoryImage after = Read(level, 4);
    // Only the 3 x 2 painted block may change; every other pixel must keep the pattern it had.
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 2 && y < 4;
            ASSERT_EQ(after.Get(x, y), inside ? 0x11223344u : original.Get(x, y)) << x << ", " << y;
        }
}

// A read-only lock copies the level's contents into the temporary, and nothing painted there
// reaches the level on Unlock.
TEST_F(DefaultPoolLevelTest, ReadOnlyLockSeesTheContentsAndWritesNothingBack) {
    SurfaceLocker locker;
    PixelRegion region;
    ASSERT_EQ(locker.Lock(region, level, nullptr, nullptr, 0, LOCK_READ_ONLY), S_OK);
    EXPECT_NE(locker.temporary, nullptr);
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x)
            ASSERT_EQ(std::memcmp(region.pixels + y * region.rowPitch + x * 4, original.At(x, y), 4), 0);
    Paint(region, 0xDEADBEEF);
    locker.Unlock();
    MemoryImage after = Read(level, 4);
    // The whole byte arrays, padding included, match because both images were built the same way.
    EXPECT_EQ(after.bytes, original.bytes);
}

// With no rectangle and no read-only flag, every pixel is about to be overwritten, so the
// temporary is not filled from the level.
TEST_F(DefaultPoolLevelTest, WholeOverwriteSkipsTheFill) {
    SurfaceLocker locker;
    PixelRegion region;
    ASSERT_EQ(locker.Lock(region, level, nullptr, nullptr, 0, 0), S_OK);
    ASSERT_NE(locker.temporary, nullptr);
    // The temporary surface was not filled from the level.
    EXPECT_NE(std::memcmp(region.pixels + 3 * region.rowPitch + 12, original.At(3, 3), 4), 0);
    Paint(region, 0x0A0B0C0D);
    locker.Unlock();
    MemoryImage after = Read(level, 4);
    // Both corners carry the painted value, so the whole temporary was written back.
    EXPECT_EQ(after.Get(7, 7), 0x0A0B0C0Du);
    EXPECT_EQ(after.Get(0, 0), 0x0A0B0C0Du);
}

// The temporary surface of a block format is rounded up to whole blocks; the blocks written
// through it, edge blocks included, must reach the level.
TEST_F(SurfaceLockerTest, DefaultPoolBlockLevelsKeepWhatIsWrittenIntoTheirEdgeBlocks) {
    struct Case {
        const char* what;
        D3DFORMAT format;
        UINT width, height;
        std::optional<RECT> rect;  // none: the whole level
    };
    const Case cases[] = {
        {"6 x 6 DXT1, whole", D3DFMT_DXT1, 6, 6, std::nullopt},
        {"6 x 6 DXT1, corner block", D3DFMT_DXT1, 6, 6, RECT{4, 4, 6, 6}},
        {"10 x 6 DXT3, whole", D3DFMT_DXT3, 10, 6, std::nullopt},
        {"2 x 2 DXT5, whole", D3DFMT_DXT5, 2, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        // DXT1 stores a 4 x 4 block in 8 bytes, DXT3 and DXT5 in 16.
        const UINT blockBytes = c.format == D3DFMT_DXT1 ? 8 : 16;
        // For 10 x 6 DXT3: (10 + 3) / 4 = 3 blocks of 16 bytes = 48 bytes a row, and (6 + 3) / 4 =
        // 2 block rows. A 2 x 2 DXT5 still takes one whole block.
        const UINT rowBytes = (c.width + 3) / 4 * blockBytes, blockRows = (c.height + 3) / 4;
        IDirect3DTexture8* texture = Texture(c.width, c.height, 1, c.format, D3DPOOL_DEFAULT);
        ASSERT_NE(texture, nullptr) << c.what;
        IDirect3DSurface8* level = Level(texture, 0);

        // Blocks of known bytes in the level first, through an image surface.
        std::vector<BYTE> expected(std::size_t(rowBytes) * blockRows);
        // Because 7 is odd, the bytes are distinct across any 256 in a row, so a block written to
        // the wrong place would show.
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = BYTE(0x40 + i * 7);
        IDirect3DSurface8* staging = nullptr;
        ASSERT_EQ(device->CreateImageSurface(c.width, c.height, c.format, &staging), S_OK);
        D3DLOCKED_RECT bits = {};
        ASSERT_EQ(staging->LockRect(&bits, nullptr, 0), S_OK);
        // Copied one block row at a time because the staging pitch may be wider than rowBytes.
        for (UINT row = 0; row < blockRows; ++row)
            std::memcpy(static_cast<BYTE*>(bits.pBits) + row * bits.Pitch, &expected[row * rowBytes], rowBytes);
        staging->UnlockRect();
        ASSERT_EQ(device->CopyRects(staging, nullptr, 0, level, nullptr), S_OK);
        staging->Release();

        // Every block the rectangle touches is rewritten with the complement of its bytes.
        SurfaceLocker locker;
        PixelRegion region;
        ASSERT_EQ(locker.Lock(region, level, nullptr, c.rect ? &*c.rect : nullptr, 0, 0), S_OK) << c.what;
        EXPECT_NE(locker.temporary, nullptr) << c.what;
        const RECT area = c.rect.value_or(RECT{0, 0, LONG(c.width), LONG(c.height)});
        // Walks each block the box touches: rows from Top / 4 up to (Bottom + 3) / 4, and columns
        // likewise.
        for (UINT row = region.box.Top / 4; row < (region.box.Bottom + 3) / 4; ++row)
            for (UINT column = region.box.Left / 4; column < (region.box.Right + 3) / 4; ++column) {
                BYTE* block = region.pixels + row * region.rowPitch + column * blockBytes;
                // region.pixels starts at the locked part, so the expected bytes are offset by its
                // block origin. For the corner case, {4, 4, 6, 6} gives one block at row 1, column
                // 1 of the level.
                BYTE* wanted = &expected[(row + area.top / 4) * rowBytes + (column + area.left / 4) * blockBytes];
                // The complement goes into both the temporary and the expected bytes, so every
                // touched block must change.
                for (UINT i = 0; i < blockBytes; ++i) block[i] = wanted[i] = BYTE(~wanted[i]);
            }
        EXPECT_EQ(locker.Unlock(), S_OK) << c.what;
        // Edge blocks that lie partly past the width or height must come back exactly as written.
        EXPECT_EQ(ReadRows(level, rowBytes, blockRows), expected) << c.what;
        level->Release();
        texture->Release();
    }
}

TEST_F(SurfaceLockerTest, StandaloneSurfacesAreLockedDirectlyWhenThePlatformAllows) {
    IDirect3DSurface8* lockable = nullptr;
    IDirect3DSurface8* hidden = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &lockable), S_OK);
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &hidden), S_OK);
    for (IDirect3DSurface8* target : {lockable, hidden}) {
        SurfaceLocker locker;
        PixelRegion region;
        ASSERT_EQ(locker.Lock(region, target, nullptr, nullptr, 0, 0), S_OK);
        // A lockable render target is locked directly; only the one created not lockable goes
        // through a temporary.
        EXPECT_EQ(locker.temporary != nullptr, target == hidden);
        const std::uint32_t value = 0xFF102030;
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = 0; x < 8; ++x) std::memcpy(region.pixels + y * region.rowPitch + x * 4, &value, 4);
        locker.Unlock();
        // In both cases the painted value must reach the target after Unlock.
        EXPECT_EQ(Read(target, 4).Get(5, 6), value);
    }
    lockable->Release();
    hidden->Release();
}

TEST_F(SurfaceLockerTest, ForcedCopyGivesTwoLocksOfOneSurface) {
    IDirect3DTexture8* texture = Texture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DSurface8* level = Level(texture, 0);
    SurfaceLocker reader, writer;
    PixelRegion from, to;
    // FORCE_COPY puts the reader on a temporary even for a managed level, which leaves the level
    // free for the writer's direct lock at the same time.
    ASSERT_EQ(reader.Lock(from, level, nullptr, nullptr, 0, LOCK_READ_ONLY | LOCK_FORCE_COPY), S_OK);
    EXPECT_NE(reader.temporary, nullptr);
    EXPECT_EQ(writer.Lock(to, level, nullptr, nullptr, 0, 0), S_OK);
    EXPECT_NE(from.pixels, to.pixels);
    writer.Unlock();
    reader.Unlock();
    level->Release();
    texture->Release();
}

class VolumeLockerTest : public RuntimeDeviceTest {};

TEST_F(VolumeLockerTest, BoxesAreRelativeToTheLockedPart) {
    IDirect3DVolumeTexture8* texture = VolumeTexture(4, 4, 4, 1, D3DPOOL_MANAGED);
    ASSERT_NE(texture, nullptr);
    IDirect3DVolume8* volume = VolumeLevel(texture, 0);
    VolumeLocker locker;
    PixelRegion whole, part;
    // A volume's box and extent cover depth as well, here Front 0 to Back 4.
    ASSERT_EQ(locker.Lock(whole, volume, nullptr, nullptr, 0, 0), S_OK);
    EXPECT_TRUE(SameBox(whole.box, {0, 0, 4, 4, 0, 4}));
    EXPECT_TRUE(SameBox(whole.extent, {0, 0, 4, 4, 0, 4}));
    const std::uint32_t marker = 0xCAFEF00D;
    // The marker sits at x = 1, y = 3, z = 2.
    std::memcpy(whole.pixels + 2 * whole.slicePitch + 3 * whole.rowPitch + 1 * 4, &marker, 4);
    const D3DBOX box = {1, 3, 3, 4, 2, 4};
    ASSERT_EQ(locker.Lock(part, volume, nullptr, &box, 0, LOCK_READ_ONLY), S_OK);
    // The box {1, 3, 3, 4, 2, 4} becomes {0, 0, 2, 1, 0, 2}: 3 - 1 = 2 wide, 4 - 3 = 1 high, 4 - 2
    // = 2 deep. Its first pixel is (1, 3, 2), the marker.
    EXPECT_TRUE(SameBox(part.box, {0, 0, 2, 1, 0, 2}));
    EXPECT_EQ(std::memcmp(part.pixels, &marker, 4), 0);

    // Left past right, right past 4, top past bottom, bottom past 4, front past back, and back
    // past the depth of 4.
    const D3DBOX outside[] = {{2, 0, 1, 1, 0, 1}, {0, 0, 5, 1, 0, 1}, {0, 2, 1, 1, 0, 1},
                              {0, 0, 1, 5, 0, 1}, {0, 0, 1, 1, 2, 1}, {0, 0, 1, 1, 0, 5}};
    for (const D3DBOX& b : outside) EXPECT_EQ(locker.Lock(part, volume, nullptr, &b, 0, 0), D3DERR_INVALIDCALL);
    locker.Unlock();
    volume->Release();
    texture->Release();
}

TEST_F(VolumeLockerTest, ForcedCopyGivesTwoLocksOfOneVolumeAndWritesBack) {
    IDirect3DVolumeTexture8* texture = VolumeTexture(4, 4, 2, 1, D3DPOOL_MANAGED);
    ASSERT_NE(texture, nullptr);
    IDirect3DVolume8* volume = VolumeLevel(texture, 0);
    const std::uint32_t before = 0x01020304, written = 0xA0B0C0D0;
    {
        VolumeLocker direct;
        PixelRegion region;
        ASSERT_EQ(direct.Lock(region, volume, nullptr, nullptr, 0, 0), S_OK);
        // Writes at x = 3, y = 2, z = 1; the direct locker's destructor unlocks at the end of the
        // scope.
        std::memcpy(region.pixels + region.slicePitch + 2 * region.rowPitch + 3 * 4, &before, 4);
    }
    const D3DBOX box = {1, 1, 4, 3, 1, 2};
    VolumeLocker reader, writer;
    PixelRegion from, to;
    ASSERT_EQ(reader.Lock(from, volume, nullptr, &box, 0, LOCK_READ_ONLY | LOCK_FORCE_COPY), S_OK);
    ASSERT_EQ(writer.Lock(to, volume, nullptr, &box, 0, LOCK_FORCE_COPY), S_OK);
    EXPECT_NE(from.pixels, to.pixels);
    // A forced copy holds the whole 4 x 4 x 2 volume, not just the box.
    EXPECT_TRUE(SameBox(from.extent, {0, 0, 4, 4, 0, 2}));
    // The copy holds the volume's pixels; the box says where the asked-for part lies in it.
    const std::size_t at = from.box.Front * from.slicePitch + (from.box.Top + 1) * from.rowPitch + (from.box.Left + 2) * 4;
    EXPECT_EQ(std::memcmp(from.pixels + at, &before, 4), 0);
    std::memcpy(to.pixels + at, &written, 4);
    // The reader is unlocked first; only the writer's Unlock carries its copy back to the volume.
    reader.Unlock();
    writer.Unlock();

    VolumeLocker check;
    PixelRegion region;
    ASSERT_EQ(check.Lock(region, volume, nullptr, nullptr, 0, LOCK_READ_ONLY), S_OK);
    // The value written through the writer's copy must now be in the volume at (3, 2, 1).
    EXPECT_EQ(std::memcmp(region.pixels + region.slicePitch + 2 * region.rowPitch + 3 * 4, &written, 4), 0);
    check.Unlock();
    volume->Release();
    texture->Release();
}

TEST_F(VolumeLockerTest, DefaultPoolVolumesThatAreNotDynamicAreRefused) {
    IDirect3DVolumeTexture8* texture = VolumeTexture(4, 4, 2, 1, D3DPOOL_DEFAULT);
    ASSERT_NE(texture, nullptr);
    IDirect3DVolume8* volume = VolumeLevel(texture, 0);
    VolumeLocker locker;
    PixelRegion region;
    // Even a read-only lock is refused for a default-pool volume that is not dynamic.
    EXPECT_EQ(locker.Lock(region, volume, nullptr, nullptr, 0, LOCK_READ_ONLY), D3DERR_INVALIDCALL);
    // The locker holds no volume after a refusal, so its destructor has nothing to unlock.
    EXPECT_EQ(locker.volume, nullptr);
    volume->Release();
    texture->Release();
}

}  // namespace
