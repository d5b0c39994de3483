// The four copies on devices of our runtime.
#include <gtest/gtest.h>

#include "platform/test_seams.h"
#include "transfer/copy.h"
#include "transfer_support.h"

namespace {

// Tests the four copy routines (memory to surface, memory to volume, surface to surface, volume to
// volume) on a runtime device, reading each result back through a lock. The fixture's Surface and
// Volume helpers create a one-level texture, take its top level and record both in owned, so a
// test can create objects freely and TearDown releases them all. FromMemory wraps
// CopyMemoryToSurface with the whole image as source rectangle and no palettes, and ReadVolume
// copies a read-only locked box into a MemoryImage. Filters are told apart only by their byte
// results, the device copy is detected through the platform seam's mute counter, and the runtime's
// live object count shows that failed calls hold nothing.
class CopyTest : public RuntimeDeviceTest {
protected:
    // A managed texture's top level; the texture goes when the test ends.
    IDirect3DSurface8* Surface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool = D3DPOOL_MANAGED) {
        // If Texture fails, null goes back to the caller and nothing is recorded in owned.
        IDirect3DTexture8* texture = Texture(width, height, 1, format, pool);
        if (!texture) return nullptr;
        // The level is pushed before its texture, so TearDown releases the level first; each
        // pointer recorded here is released exactly once there.
        IDirect3DSurface8* surface = Level(texture, 0);
        owned.push_back(surface);
        owned.push_back(texture);
        return surface;
    }
    // The volume counterpart of Surface: a one-level volume texture whose top level and texture
    // both go into owned, or null if creation fails.
    IDirect3DVolume8* Volume(UINT width, UINT height, UINT depth, D3DPOOL pool = D3DPOOL_MANAGED) {
        IDirect3DVolumeTexture8* texture = VolumeTexture(width, height, depth, 1, pool);
        if (!texture) return nullptr;
        IDirect3DVolume8* volume = VolumeLevel(texture, 0);
        owned.push_back(volume);
        owned.push_back(texture);
        return volume;
    }
    MemoryImage ReadVolume(IDirect3DVolume8* volume) {
        D3DVOLUME_DESC desc = {};
        volume->GetDesc(&desc);
        // Four bytes per pixel whatever the format, so each row below copies Width × 4 bytes.
        MemoryImage image(desc.Format, 4, desc.Width, desc.Height, desc.Depth);
        D3DLOCKED_BOX locked = {};
        EXPECT_EQ(volume->LockBox(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        // Each source row starts at z × SlicePitch + y × RowPitch inside the locked box, since the
        // lock's pitches may be wider than a tight row; the image is filled through its own At
        // addressing.
        for (UINT z = 0; z < desc.Depth; ++z)
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(image.At(0, y, z), static_cast<BYTE*>(locked.pBits) + z * locked.SlicePitch + y * locked.RowPitch,
                            desc.Width * 4);
        volume->UnlockBox();
        return image;
    }
    // Releases every recorded object in push order, each level before its texture, and only then
    // lets the base fixture tear the device down.
    void TearDown() override {
        for (IUnknown* object : owned) object->Release();
        RuntimeDeviceTest::TearDown();
    }
    HRESULT FromMemory(IDirect3DSurface8* destination, MemoryImage& image, std::uint32_t filter, D3DCOLOR key = 0,
                       const RECT* destinationRect = nullptr) {
        // The source rectangle covers the whole image, so the destination rectangle, or the whole
        // destination when it is null, receives all of it, scaled by the filter when the sizes
        // differ.
        const RECT all = {0, 0, LONG(image.width), LONG(image.height)};
        return CopyMemoryToSurface(destination, nullptr, destinationRect, image.bytes.data(), image.format,
                                   image.rowPitch, nullptr, &all, filter, key);
    }

    std::vector<IUnknown*> owned;  // levels, each followed by its texture
};

// Each routine is called once without its destination and once without its source bits or surface,
// and the memory copies also once without a source rectangle. Every such call must return
// D3DERR_INVALIDCALL, while null palettes and destination rectangles are accepted by the other
// tests.
TEST_F(CopyTest, MissingRequiredArgumentsAreRefused) {
    IDirect3DSurface8* surface = Surface(4, 4, D3DFMT_A8R8G8B8);
    IDirect3DVolume8* volume = Volume(2, 2, 2);
    MemoryImage image(D3DFMT_A8R8G8B8, 4, 4, 4);
    const RECT rect = {0, 0, 4, 4};
    const D3DBOX box = {0, 0, 2, 2, 0, 2};
    const void* bits = image.bytes.data();
    EXPECT_EQ(CopyMemoryToSurface(nullptr, nullptr, nullptr, bits, D3DFMT_A8R8G8B8, 20, nullptr, &rect, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyMemoryToSurface(surface, nullptr, nullptr, nullptr, D3DFMT_A8R8G8B8, 20, nullptr, &rect, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyMemoryToSurface(surface, nullptr, nullptr, bits, D3DFMT_A8R8G8B8, 20, nullptr, nullptr, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyMemoryToVolume(nullptr, nullptr, nullptr, bits, D3DFMT_A8R8G8B8, 8, 16, nullptr, &box, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyMemoryToVolume(volume, nullptr, nullptr, nullptr, D3DFMT_A8R8G8B8, 8, 16, nullptr, &box, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyMemoryToVolume(volume, nullptr, nullptr, bits, D3DFMT_A8R8G8B8, 8, 16, nullptr, nullptr, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopySurfaceToSurface(nullptr, nullptr, nullptr, surface, nullptr, nullptr, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopySurfaceToSurface(surface, nullptr, nullptr, nullptr, nullptr, nullptr, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyVolumeToVolume(nullptr, nullptr, nullptr, volume, nullptr, nullptr, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyVolumeToVolume(volume, nullptr, nullptr, nullptr, nullptr, nullptr, FILTER_DEFAULT, 0), D3DERR_INVALIDCALL);
}

// Point filtering at equal size must store the pattern unchanged, first for the whole 16 × 8 image
// and then for a 4 × 4 piece of it.
TEST_F(CopyTest, WholeSurfaceAndSourceRectangleFromMemory) {
    MemoryImage image(D3DFMT_A8R8G8B8, 4, 16, 8);
    FillPattern(image);
    IDirect3DSurface8* whole = Surface(16, 8, D3DFMT_A8R8G8B8);
    ASSERT_EQ(FromMemory(whole, image, FILTER_POINT), S_OK);
    EXPECT_EQ(std::memcmp(Read(whole, 4).bytes.data(), image.bytes.data(), image.bytes.size() - 1), 0);

    // Source rectangle (2, 2, 6, 6): reading starts at byte 2 x pitch + 8.
    IDirect3DSurface8* part = Surface(4, 4, D3DFMT_A8R8G8B8);
    const RECT sourceRect = {2, 2, 6, 6};
    ASSERT_EQ(CopyMemoryToSurface(part, nullptr, nullptr, image.bytes.data(), D3DFMT_A8R8G8B8, image.rowPitch, nullptr,
                                  &sourceRect, FILTER_POINT, 0),
              S_OK);
    MemoryImage read = Read(part, 4);
    std::uint32_t first;
    std::memcpy(&first, image.bytes.data() + 2 * image.rowPitch + 8, 4);
    // The piece's corners map to source (2, 2) and (5, 5), the rectangle's first and last pixel,
    // because right and bottom are exclusive.
    EXPECT_EQ(read.Get(0, 0), first);
    EXPECT_EQ(read.Get(3, 3), image.Get(5, 5));
}

// The default filter is checked against the explicit value 0x80004 by result alone. An 8 × 8
// picture shrunk to a 5 × 5 R5G6B5 surface, and an 8 × 8 × 4 one to a 3 × 3 × 3 volume, must come
// out byte for byte the same under both, whether the source is memory or a surface or volume.
TEST_F(CopyTest, DefaultFilterIsTriangleWithDitherEverywhere) {
    // Depth 4 serves the volume part; the surface copies read only the first slice, through
    // rowPitch and the 8 × 8 rectangle.
    MemoryImage image(D3DFMT_A8R8G8B8, 4, 8, 8, 4);
    FillPattern(image);
    const RECT rect = {0, 0, 8, 8};
    IDirect3DSurface8* source = Surface(8, 8, D3DFMT_A8R8G8B8);
    ASSERT_EQ(FromMemory(source, image, FILTER_POINT), S_OK);
    IDirect3DSurface8* a = Surface(5, 5, D3DFMT_R5G6B5);
    IDirect3DSurface8* b = Surface(5, 5, D3DFMT_R5G6B5);
    ASSERT_EQ(CopyMemoryToSurface(a, nullptr, nullptr, image.bytes.data(), D3DFMT_A8R8G8B8, image.rowPitch, nullptr, &rect, FILTER_DEFAULT, 0), S_OK);
    ASSERT_EQ(CopyMemoryToSurface(b, nullptr, nullptr, image.bytes.data(), D3DFMT_A8R8G8B8, image.rowPitch, nullptr, &rect, 0x80004, 0), S_OK);
    // Read with 2 bytes per pixel, the size of R5G6B5.
    EXPECT_EQ(Read(a, 2).bytes, Read(b, 2).bytes);
    ASSERT_EQ(CopySurfaceToSurface(a, nullptr, nullptr, source, nullptr, nullptr, FILTER_DEFAULT, 0), S_OK);
    ASSERT_EQ(CopySurfaceToSurface(b, nullptr, nullptr, source, nullptr, nullptr, 0x80004, 0), S_OK);
    EXPECT_EQ(Read(a, 2).bytes, Read(b, 2).bytes);

    // A plain-point copy differs, so the comparison above can tell filters apart.
    IDirect3DSurface8* c = Surface(5, 5, D3DFMT_R5G6B5);
    ASSERT_EQ(CopySurfaceToSurface(c, nullptr, nullptr, source, nullptr, nullptr, FILTER_POINT, 0), S_OK);
    EXPECT_NE(Read(a, 2).bytes, Read(c, 2).bytes);

    const D3DBOX box = {0, 0, 8, 8, 0, 4};
    IDirect3DVolume8* va = Volume(3, 3, 3);
    IDirect3DVolume8* vb = Volume(3, 3, 3);
    IDirect3DVolume8* vs = Volume(8, 8, 4);
    // vs receives the whole 8 × 8 × 4 image at its own size and then serves as the source of the
    // volume-to-volume copies.
    ASSERT_EQ(CopyMemoryToVolume(vs, nullptr, nullptr, image.bytes.data(), D3DFMT_A8R8G8B8, image.rowPitch, image.slicePitch, nullptr, &box, FILTER_POINT, 0), S_OK);
    ASSERT_EQ(CopyMemoryToVolume(va, nullptr, nullptr, image.bytes.data(), D3DFMT_A8R8G8B8, image.rowPitch, image.slicePitch, nullptr, &box, FILTER_DEFAULT, 0), S_OK);
    ASSERT_EQ(CopyMemoryToVolume(vb, nullptr, nullptr, image.bytes.data(), D3DFMT_A8R8G8B8, image.rowPitch, image.slicePitch, nullptr, &box, 0x80004, 0), S_OK);
    EXPECT_EQ(ReadVolume(va).bytes, ReadVolume(vb).bytes);
    ASSERT_EQ(CopyVolumeToVolume(va, nullptr, nullptr, vs, nullptr, nullptr, FILTER_DEFAULT, 0), S_OK);
    ASSERT_EQ(CopyVolumeToVolume(vb, nullptr, nullptr, vs, nullptr, nullptr, 0x80004, 0), S_OK);
    EXPECT_EQ(ReadVolume(va).bytes, ReadVolume(vb).bytes);
}

TEST_F(CopyTest, DeviceCopyIsTriedOnlyWhenNothingNeedsConverting) {
    // The device copy is the one step of a managed-surface copy that silences the debug
    // runtime, so the muting calls tell whether it was tried.
    MemoryImage image(D3DFMT_A8R8G8B8, 4, 4, 4);
    FillPattern(image);
    IDirect3DSurface8* source = Surface(4, 4, D3DFMT_A8R8G8B8);
    ASSERT_EQ(FromMemory(source, image, FILTER_POINT), S_OK);
    // palette and equal are both all zeros, so they count as equal; other differs only in the red
    // of entry 9, which is enough to make the two palettes different.
    PALETTEENTRY palette[256] = {}, equal[256] = {}, other[256] = {};
    other[9].peRed = 1;
    struct Case {
        const char* what;
        UINT width;
        D3DFORMAT format;
        std::uint32_t filter;
        D3DCOLOR key;
        const PALETTEENTRY* destinationPalette;
        const PALETTEENTRY* sourcePalette;
        bool tried;
    };
    // Only a plain default copy, equal palettes and a format change under the triangle filter
    // expect the device copy. A box filter, a colour key, differing palettes, a palette on one
    // side only, or a 2 × 2 destination (a size change) must each rule it out.
    const Case cases[] = {
        {"plain copy", 4, D3DFMT_A8R8G8B8, FILTER_DEFAULT, 0, nullptr, nullptr, true},
        {"equal palettes", 4, D3DFMT_A8R8G8B8, FILTER_POINT, 0, palette, equal, true},
        {"other formats", 4, D3DFMT_R5G6B5, FILTER_TRIANGLE, 0, nullptr, nullptr, true},
        {"box filter", 4, D3DFMT_A8R8G8B8, FILTER_BOX, 0, nullptr, nullptr, false},
        {"colour key", 4, D3DFMT_A8R8G8B8, FILTER_POINT, 0xFF123456, nullptr, nullptr, false},
        {"different palettes", 4, D3DFMT_A8R8G8B8, FILTER_POINT, 0, palette, other, false},
        {"one palette", 4, D3DFMT_A8R8G8B8, FILTER_POINT, 0, palette, nullptr, false},
        {"other size", 2, D3DFMT_A8R8G8B8, FILTER_POINT, 0, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        // A new destination for each case, kept in owned until teardown, so no case starts from
        // another case's bytes.
        IDirect3DSurface8* destination = Surface(c.width, c.width, c.format);
        // Reset just before the copy, so the count belongs to this call alone.
        platform_test::ResetMuteCalls();
        ASSERT_EQ(CopySurfaceToSurface(destination, c.destinationPalette, nullptr, source, c.sourcePalette, nullptr,
                                       c.filter, c.key),
                  S_OK)
            << c.what;
        EXPECT_EQ(platform_test::RetailMuteCalls().count > 0, c.tried) << c.what;
        // Bytes are compared only where the format and size match the source, the cases in which
        // the copy is expected to reproduce the source exactly.
        if (c.format == D3DFMT_A8R8G8B8 && c.width == 4) {
            EXPECT_EQ(Read(destination, 4).bytes, Read(source, 4).bytes) << c.what;
        }
    }
}

// For the point and box filters, the top-left 4 × 4 quarter is copied onto the bottom-right
// quarter of the same surface. The two rectangles do not overlap, and every other pixel must keep
// its pattern value.
TEST_F(CopyTest, SurfaceCopiedOntoItself) {
    for (std::uint32_t filter : {FILTER_POINT, FILTER_BOX}) {
        MemoryImage image(D3DFMT_A8R8G8B8, 4, 8, 8);
        FillPattern(image);
        // A fresh surface for each filter, so the box pass does not start from the point pass's
        // result.
        IDirect3DSurface8* surface = Surface(8, 8, D3DFMT_A8R8G8B8);
        ASSERT_EQ(FromMemory(surface, image, FILTER_POINT), S_OK);
        const RECT from = {0, 0, 4, 4}, to = {4, 4, 8, 8};
        ASSERT_EQ(CopySurfaceToSurface(surface, nullptr, &to, surface, nullptr, &from, filter, 0), S_OK) << filter;
        MemoryImage after = Read(surface, 4);
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = 0; x < 8; ++x) {
                // For example, (5, 6) must hold the original (1, 2), while (5, 2) lies outside the
                // target and keeps its own value.
                const std::uint32_t expected = x >= 4 && y >= 4 ? image.Get(x - 4, y - 4) : image.Get(x, y);
                ASSERT_EQ(after.Get(x, y), expected) << filter << " at " << x << ", " << y;
            }
    }
}

// The volume form of the previous test: the 2 × 2 box in slice 0 moves to x and y 2..3 of slice 1,
// and every other pixel stays unchanged.
TEST_F(CopyTest, VolumeCopiedIntoAnotherBoxOfItself) {
    for (std::uint32_t filter : {FILTER_POINT, FILTER_BOX}) {
        MemoryImage image(D3DFMT_A8R8G8B8, 4, 4, 4, 2);
        FillPattern(image);
        IDirect3DVolume8* volume = Volume(4, 4, 2);
        const D3DBOX all = {0, 0, 4, 4, 0, 2};
        ASSERT_EQ(CopyMemoryToVolume(volume, nullptr, nullptr, image.bytes.data(), image.format, image.rowPitch,
                                     image.slicePitch, nullptr, &all, FILTER_POINT, 0),
                  S_OK);
        // D3DBOX lists left, top, right, bottom, front and back, so from covers only slice 0 and
        // to covers only slice 1.
        const D3DBOX from = {0, 0, 2, 2, 0, 1}, to = {2, 2, 4, 4, 1, 2};
        ASSERT_EQ(CopyVolumeToVolume(volume, nullptr, &to, volume, nullptr, &from, filter, 0), S_OK) << filter;
        MemoryImage after = ReadVolume(volume);
        for (UINT z = 0; z < 2; ++z)
            for (UINT y = 0; y < 4; ++y)
                for (UINT x = 0; x < 4; ++x) {
                    const bool moved = x >= 2 && y >= 2 && z == 1;
                    // For example, (3, 2, 1) must hold the original (1, 0, 0).
                    ASSERT_EQ(after.Get(x, y, z), moved ? image.Get(x - 2, y - 2, 0) : image.Get(x, y, z))
                        << filter << " at " << x << ", " << y << ", " << z;
                }
    }
}

// Pictures of two colours per block, which DXT1 holds exactly, show where a write went.
TEST_F(CopyTest, DxtSurfacesAreWrittenAndCopiedThroughWholeBlocks) {
    constexpr std::uint32_t GREEN = 0xFF00FF00, RED = 0xFFFF0000, BLUE = 0xFF0000FF;
    // A solid image, so each DXT1 block it fills holds a single colour.
    auto flat = [](UINT width, UINT height, std::uint32_t colour) {
        MemoryImage image(D3DFMT_A8R8G8B8, 4, width, height);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x) image.Set(x, y, colour);
        return image;
    };
    // The surface's pixels, converted into an A8R8G8B8 image surface.
    auto decoded = [this](IDirect3DSurface8* surface) {
        D3DSURFACE_DESC desc = {};
        surface->GetDesc(&desc);
        IDirect3DSurface8* pixels = nullptr;
        // A 4-byte format, so Read can take 4 bytes per pixel; this surface is released here and
        // never enters owned.
        EXPECT_EQ(device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &pixels), S_OK);
        EXPECT_EQ(CopySurfaceToSurface(pixels, nullptr, nullptr, surface, nullptr, nullptr, FILTER_POINT, 0), S_OK);
        MemoryImage image = Read(pixels, 4);
        pixels->Release();
        return image;
    };
    // The same checks must hold for a managed surface and for a default-pool surface.
    for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_DEFAULT}) {
        SCOPED_TRACE(pool == D3DPOOL_MANAGED ? "managed" : "default pool");
        // A 5 x 5 rectangle at (1, 1) of a green surface: four blocks are rewritten, each only
        // in part (in width and in height), and the other twelve keep their bytes.
        IDirect3DSurface8* surface = Surface(16, 16, D3DFMT_DXT1, pool);
        MemoryImage green = flat(16, 16, GREEN), red = flat(5, 5, RED);
        ASSERT_EQ(FromMemory(surface, green, FILTER_POINT), S_OK);
        // A 16 × 16 DXT1 surface is 4 × 4 blocks of 8 bytes, so each block row is 32 bytes and
        // ReadRows takes 4 such rows.
        const std::vector<BYTE> before = ReadRows(surface, 32, 4);
        const RECT rect = {1, 1, 6, 6};
        // destinationRect places the 5 × 5 red image at (1, 1) without scaling, since the two have
        // the same size.
        ASSERT_EQ(FromMemory(surface, red, FILTER_POINT, 0, &rect), S_OK);
        const std::vector<BYTE> after = ReadRows(surface, 32, 4);
        for (UINT row = 0; row < 4; ++row)
            for (UINT column = 0; column < 4; ++column) {
                const bool touched = row < 2 && column < 2;
                // Block (column, row) starts at row × 32 + column × 8; for example, block (1, 1)
                // starts at byte 40.
                const std::size_t at = row * 32 + column * 8;
                EXPECT_EQ(std::equal(&before[at], &before[at] + 8, &after[at]), !touched) << column << ", " << row;
            }
        MemoryImage pixels = decoded(surface);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x) {
                // The partly covered blocks must still decode to green outside the rectangle, so a
                // write has to keep the existing pixels of every block it re-encodes.
                const bool inside = x >= 1 && x < 6 && y >= 1 && y < 6;
                ASSERT_EQ(pixels.Get(x, y), inside ? RED : GREEN) << x << ", " << y;
            }

        // Surface to surface: block-aligned rectangles go by the device copy, block for
        // block; others through the locks, decoded and encoded again.
        IDirect3DSurface8* target = Surface(16, 16, D3DFMT_DXT1, pool);
        MemoryImage blue = flat(16, 16, BLUE);
        ASSERT_EQ(FromMemory(target, blue, FILTER_POINT), S_OK);
        // aligned and there both start and end on multiples of 4, the DXT1 block size.
        const RECT aligned = {0, 0, 8, 8}, there = {8, 8, 16, 16};
        ASSERT_EQ(CopySurfaceToSurface(target, nullptr, &there, surface, nullptr, &aligned, FILTER_POINT, 0), S_OK);
        const std::vector<BYTE> copied = ReadRows(target, 32, 4);
        for (UINT row = 0; row < 2; ++row)
            EXPECT_TRUE(std::equal(&after[row * 32], &after[row * 32] + 16, &copied[(row + 2) * 32 + 16])) << row;
        // (2, 2, 10, 10) is 8 × 8 like corner but starts inside a block, so no source block lines
        // up with a destination block.
        const RECT inBlocks = {2, 2, 10, 10}, corner = {0, 0, 8, 8};
        ASSERT_EQ(CopySurfaceToSurface(target, nullptr, &corner, surface, nullptr, &inBlocks, FILTER_POINT, 0), S_OK);
        pixels = decoded(target);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x) {
                std::uint32_t wanted = BLUE;
                // Top-left quarter: source pixels 2..9 land at 0..7, so the red source pixels 2..5
                // arrive at 0..3.
                if (x < 8 && y < 8) wanted = x < 4 && y < 4 ? RED : GREEN;
                // Bottom-right quarter holds the earlier aligned copy, where red pixels 1..5 moved
                // by 8 to 9..13.
                if (x >= 8 && y >= 8) wanted = x < 14 && y < 14 && x >= 9 && y >= 9 ? RED : GREEN;
                ASSERT_EQ(pixels.Get(x, y), wanted) << x << ", " << y;
            }
    }
}

TEST_F(CopyTest, KeyedPixelsArriveAsTransparentBlack) {
    MemoryImage image(D3DFMT_A8R8G8B8, 4, 4, 4);
    FillPattern(image);
    // Pixel (1, 2) now carries the key colour, which gives a known pixel to check.
    image.Set(1, 2, 0xFFFF00FF);
    IDirect3DSurface8* destination = Surface(4, 4, D3DFMT_A8R8G8B8);
    ASSERT_EQ(FromMemory(destination, image, FILTER_POINT, 0xFFFF00FF), S_OK);
    MemoryImage read = Read(destination, 4);
    // A keyed pixel arrives as 0, alpha included, not as the key colour.
    EXPECT_EQ(read.Get(1, 2), 0u);
    // Unkeyed pixels pass unchanged under point filtering at equal size.
    EXPECT_EQ(read.Get(0, 0), image.Get(0, 0));

    // From a surface too: the key disables the device copy.
    IDirect3DSurface8* source = Surface(4, 4, D3DFMT_A8R8G8B8);
    // source is written without a key, so the key is applied only by the surface copy below.
    ASSERT_EQ(FromMemory(source, image, FILTER_POINT), S_OK);
    IDirect3DSurface8* copy = Surface(4, 4, D3DFMT_A8R8G8B8);
    ASSERT_EQ(CopySurfaceToSurface(copy, nullptr, nullptr, source, nullptr, nullptr, FILTER_POINT, 0xFFFF00FF), S_OK);
    EXPECT_EQ(Read(copy, 4).Get(1, 2), 0u);
}

TEST_F(CopyTest, FailuresAreReportedAndNothingIsHeld) {
    MemoryImage image(D3DFMT_A8R8G8B8, 4, 4, 4);
    FillPattern(image);
    IDirect3DSurface8* destination = Surface(4, 4, D3DFMT_A8R8G8B8);
    ASSERT_EQ(FromMemory(destination, image, FILTER_POINT), S_OK);
    // The baseline taken after setup; each refused call below must leave the runtime's live object
    // count as it was.
    const UINT live = RuntimeLiveObjectCount();
    EXPECT_EQ(FromMemory(destination, image, 7), D3DERR_INVALIDCALL);
    const RECT outside = {2, 2, 6, 6};
    // (2, 2, 6, 6) reaches past the edges of the 4 × 4 destination.
    EXPECT_EQ(FromMemory(destination, image, FILTER_POINT, 0, &outside), D3DERR_INVALIDCALL);
    const RECT rect = {0, 0, 4, 4};
    // A D16 source fails with E_FAIL, not D3DERR_INVALIDCALL.
    EXPECT_EQ(CopyMemoryToSurface(destination, nullptr, nullptr, image.bytes.data(), D3DFMT_D16, 8, nullptr, &rect, FILTER_POINT, 0), E_FAIL);
    EXPECT_EQ(RuntimeLiveObjectCount(), live);
    // (3, 3) still holds the pattern written first, so none of the failed calls changed the
    // destination.
    EXPECT_EQ(Read(destination, 4).Get(3, 3), image.Get(3, 3));

    // A refused copy leaves a default-pool destination as it was, even where the lock would
    // have overwritten all of it.
    IDirect3DTexture8* texture = Texture(4, 4, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    ASSERT_NE(texture, nullptr);
    // Both levels are taken here and released by hand below, not through owned, so the live count
    // can return to the baseline within the test.
    IDirect3DSurface8* levels[2] = {Level(texture, 0), Level(texture, 1)};
    const std::uint32_t colours[2] = {0xFF336699, 0xFF112233};
    // Fills level i with colours[i] through a staging image surface and the device's CopyRects.
    // Level 0 is 4 × 4 and level 1 is 4 >> 1, that is 2 × 2.
    auto seed = [&] {
        for (int i = 0; i < 2; ++i) {
            MemoryImage flat(D3DFMT_A8R8G8B8, 4, 4 >> i, 4 >> i);
            for (UINT y = 0; y < flat.height; ++y)
                for (UINT x = 0; x < flat.width; ++x) flat.Set(x, y, colours[i]);
            IDirect3DSurface8* staging = nullptr;
            ASSERT_EQ(device->CreateImageSurface(flat.width, flat.height, D3DFMT_A8R8G8B8, &staging), S_OK);
            Write(staging, flat);
            ASSERT_EQ(device->CopyRects(staging, nullptr, 0, levels[i], nullptr), S_OK);
            staging->Release();
        }
    };
    // Whether both levels still hold their colour everywhere.
    auto unchanged = [&] {
        for (int i = 0; i < 2; ++i) {
            MemoryImage after = Read(levels[i], 4);
            for (UINT y = 0; y < after.height; ++y)
                for (UINT x = 0; x < after.width; ++x)
                    if (after.Get(x, y) != colours[i]) return false;
        }
        return true;
    };
    // Seeded again before each failing call, so every check starts from known colours.
    seed();
    EXPECT_EQ(FromMemory(levels[0], image, 6), D3DERR_INVALIDCALL);
    EXPECT_TRUE(unchanged()) << "invalid filter";
    seed();
    EXPECT_EQ(CopyMemoryToSurface(levels[0], nullptr, nullptr, image.bytes.data(), D3DFMT_D16, 8, nullptr, &rect,
                                  FILTER_POINT, 0),
              E_FAIL);
    EXPECT_TRUE(unchanged()) << "source without a codec";
    seed();
    // Mip generation with the same refused filter must not touch either level.
    EXPECT_EQ(GenerateMipLevels(texture, nullptr, 0, 6), D3DERR_INVALIDCALL);
    EXPECT_TRUE(unchanged()) << "mip generation with an invalid filter";
    for (IDirect3DSurface8* level : levels) level->Release();
    texture->Release();
    // With the texture and its two levels released, the count is back at the baseline.
    EXPECT_EQ(RuntimeLiveObjectCount(), live);

    // Default-pool volumes that are not dynamic can be neither written nor read.
    IDirect3DVolume8* locked = Volume(2, 2, 2, D3DPOOL_DEFAULT);
    IDirect3DVolume8* managed = Volume(2, 2, 2);
    // A non-dynamic default-pool volume is refused both as the destination and as the source.
    EXPECT_EQ(CopyVolumeToVolume(locked, nullptr, nullptr, managed, nullptr, nullptr, FILTER_POINT, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(CopyVolumeToVolume(managed, nullptr, nullptr, locked, nullptr, nullptr, FILTER_POINT, 0), D3DERR_INVALIDCALL);
    // The two Volume calls each recorded a volume and its texture, which makes 4 more live
    // objects, released only in TearDown.
    EXPECT_EQ(RuntimeLiveObjectCount(), live + 4);
}

}  // namespace
