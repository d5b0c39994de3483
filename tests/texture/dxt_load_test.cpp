// Block-compressed textures end to end: DDS files of DXT levels, cube faces and volumes loaded
// as they are where the device has the format and decoded where it has not, any image loaded
// into a DXT texture with its mip chain, and the scene drawn with DXT textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../runtime/raster/scene_frame.h"
#include "codecs/format_traits.h"
#include "texture/texture_loader.h"
#include "transfer/copy.h"
#include "transfer/filters.h"
#include "tests/support/test_device.h"
#include "texture_test_support.h"

namespace {

using texture_test::DdsLayout;
using texture_test::FixturePath;
using texture_test::MakeDds;
using texture_test::ReadFixture;
using test_support::TestDevice;

constexpr UINT WHOLE = 0xFFFFFFFFu;

// The default machine, whose DXT formats also serve volume textures.
MachineProfile BlockVolumeProfile() {
    MachineProfile profile = DefaultMachineProfile();
    for (FormatSupport& support : profile.formats)
        if (IsBlockCompressed(support.format)) support.resourceTypes = ALL_TEXTURE_TYPES;
    return profile;
}

MachineProfile NoDxtProfile() {
    MachineProfile profile;
    EXPECT_TRUE(FindMachineProfile("no-dxt", &profile));
    return profile;
}

// Rows of bytes of a level as stored (block rows for DXT), of a surface of any pool: read
// through a device copy into an image surface.
std::vector<BYTE> StoredRows(IDirect3DDevice8* device, IDirect3DSurface8* surface, UINT rowBytes, UINT rows) {
    D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    std::vector<BYTE> bytes;
    IDirect3DSurface8* copy = nullptr;
    if (FAILED(device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy))) return bytes;
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(device->CopyRects(surface, nullptr, 0, copy, nullptr)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (UINT y = 0; y < rows; ++y) {
            const BYTE* row = static_cast<const BYTE*>(locked.pBits) + std::size_t(y) * locked.Pitch;
            bytes.insert(bytes.end(), row, row + rowBytes);
        }
        copy->UnlockRect();
    }
    copy->Release();
    return bytes;
}

// A level's pixels as A8R8G8B8, converted by the library without dither.
std::vector<DWORD> Pixels(IDirect3DDevice8* device, IDirect3DSurface8* surface) {
    D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    std::vector<DWORD> pixels;
    IDirect3DSurface8* copy = nullptr;
    if (FAILED(device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &copy))) return pixels;
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(CopySurfaceToSurface(copy, nullptr, nullptr, surface, nullptr, nullptr, FILTER_POINT, 0), S_OK);
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        for (UINT y = 0; y < desc.Height; ++y) {
            const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
            pixels.insert(pixels.end(), row, row + desc.Width);
        }
        copy->UnlockRect();
    }
    copy->Release();
    return pixels;
}

std::vector<DWORD> LevelPixels(IDirect3DDevice8* device, IDirect3DTexture8* texture, UINT level) {
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(level, &surface))) return {};
    std::vector<DWORD> pixels = Pixels(device, surface);
    surface->Release();
    return pixels;
}

// The largest difference of any one channel of `mask` between two images of one size.
int LargestDifference(const std::vector<DWORD>& a, const std::vector<DWORD>& b, DWORD mask = 0xFFFFFFFFu) {
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            if ((mask >> shift) & 0xFF)
                largest = std::max(largest, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return largest;
}

// Peak signal to noise ratio in decibels over the channels of `mask`.
double Psnr(const std::vector<DWORD>& a, const std::vector<DWORD>& b, DWORD mask) {
    double squares = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            if ((mask >> shift) & 0xFF) {
                const double d = double((a[i] >> shift) & 0xFF) - double((b[i] >> shift) & 0xFF);
                squares += d * d;
                ++count;
            }
    if (squares == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(count) / squares);
}

// A DDS file of 32 x 32 blocks with its six levels, and ImageMagick's decoding of its top
// level when ImageMagick wrote it.
struct BlockFile {
    D3DFORMAT format;
    std::vector<BYTE> bytes;
    const char* decoded;  // or null
};
constexpr UINT FILE_SIZE = 32;
constexpr UINT FILE_LEVELS = 6;

// The files ImageMagick wrote (DXT1 and DXT5), and DXT2 to DXT4 files made here of arbitrary
// block bytes, which are all valid blocks.
std::vector<BlockFile> BlockFiles() {
    std::vector<BlockFile> files = {{D3DFMT_DXT1, ReadFixture("photo_dxt1.dds"), "photo_dxt1_decoded.tga"},
                                    {D3DFMT_DXT5, ReadFixture("photo_dxt5.dds"), "photo_dxt5_decoded.tga"}};
    for (D3DFORMAT format : {D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4}) {
        DdsLayout layout;
        layout.format = format;
        layout.width = layout.height = FILE_SIZE;
        layout.levels = FILE_LEVELS;
        std::uint32_t state = format;
        files.push_back({format, MakeDds(layout, [&](UINT, UINT, UINT w, UINT h, UINT) {
                             std::vector<BYTE> bytes(std::size_t((w + 3) / 4) * ((h + 3) / 4) * 16);
                             for (BYTE& b : bytes) b = BYTE((state = state * 1103515245u + 12345u) >> 24);
                             return bytes;
                         }),
                         nullptr});
    }
    return files;
}

// Where level `level` of a one-face file of square DXT levels starts.
std::size_t LevelOffset(D3DFORMAT format, UINT size, UINT level) {
    std::size_t offset = 128;
    for (UINT i = 0; i < level; ++i, size = std::max(1u, size / 2))
        offset += std::size_t((size + 3) / 4) * ((size + 3) / 4) * BlockBytes(format);
    return offset;
}

HRESULT LoadMemory(IDirect3DDevice8* device, const std::vector<BYTE>& file, UINT mipLevels, D3DFORMAT format,
                   D3DPOOL pool, DWORD usage, std::uint32_t filter, IDirect3DTexture8** texture) {
    return LoadTextureMemoryEx(device, file.data(), UINT(file.size()), WHOLE, WHOLE, mipLevels, usage, format, pool,
                               filter, FILTER_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT LoadFile(IDirect3DDevice8* device, const char* name, D3DFORMAT format, D3DPOOL pool,
                 IDirect3DTexture8** texture) {
    return LoadTextureFileEx(device, FixturePath(name).c_str(), WHOLE, WHOLE, WHOLE, 0, format, pool, FILTER_DEFAULT,
                             FILTER_DEFAULT, 0, nullptr, nullptr, texture);
}

class DxtLoadTest : public texture_test::RuntimeObjectsTest {};

TEST_F(DxtLoadTest, DdsBlocksAreKeptAsTheyAreWhereTheDeviceHasTheFormat) {
    struct Pool {
        const char* what;
        D3DPOOL pool;
        DWORD usage;
    };
    const Pool pools[] = {{"managed", D3DPOOL_MANAGED, 0},
                          {"default, staged", D3DPOOL_DEFAULT, 0},
                          {"default, dynamic", D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC}};
    TestDevice device(DefaultMachineProfile());
    ASSERT_NE(device.get(), nullptr);
    for (const BlockFile& file : BlockFiles()) {
        for (const Pool& pool : pools) {
            SCOPED_TRACE(testing::Message() << "format " << std::hex << file.format << ", " << pool.what);
            IDirect3DTexture8* texture = nullptr;
            ASSERT_EQ(LoadMemory(device.get(), file.bytes, WHOLE, D3DFMT_UNKNOWN, pool.pool, pool.usage, FILTER_DEFAULT,
                                 &texture),
                      S_OK);
            D3DSURFACE_DESC desc = {};
            texture->GetLevelDesc(0, &desc);
            EXPECT_EQ(desc.Format, file.format);
            ASSERT_EQ(texture->GetLevelCount(), FILE_LEVELS);
            // Every level holds the file's blocks, the 2 x 2 and 1 x 1 ones included.
            for (UINT level = 0, size = FILE_SIZE; level < FILE_LEVELS; ++level, size /= 2) {
                const UINT blocks = (size + 3) / 4, rowBytes = blocks * BlockBytes(file.format);
                IDirect3DSurface8* surface = nullptr;
                ASSERT_EQ(texture->GetSurfaceLevel(level, &surface), S_OK);
                const std::vector<BYTE> stored = StoredRows(device.get(), surface, rowBytes, blocks);
                surface->Release();
                const std::size_t offset = LevelOffset(file.format, FILE_SIZE, level);
                ASSERT_EQ(stored.size(), std::size_t(rowBytes) * blocks);
                ASSERT_LE(offset + stored.size(), file.bytes.size());
                EXPECT_TRUE(std::equal(stored.begin(), stored.end(), file.bytes.begin() + offset)) << "level " << level;
            }
            texture->Release();
        }
    }
}

TEST_F(DxtLoadTest, DdsBlocksAreDecodedWhereTheDeviceLacksTheFormat) {
    TestDevice device(NoDxtProfile());
    ASSERT_NE(device.get(), nullptr);
    for (const BlockFile& file : BlockFiles()) {
        SCOPED_TRACE(testing::Message() << "format " << std::hex << file.format);
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(LoadMemory(device.get(), file.bytes, WHOLE, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, FILTER_DEFAULT,
                             &texture),
                  S_OK);
        D3DSURFACE_DESC desc = {};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);  // the nearest format that keeps every channel
        ASSERT_EQ(texture->GetLevelCount(), FILE_LEVELS);

        // Each level is the file's level decoded: what the library makes of the same blocks
        // in a DXT image surface of the level's size, to within the loader's dither.
        for (UINT level = 0, size = FILE_SIZE; level < FILE_LEVELS; ++level, size /= 2) {
            IDirect3DSurface8* blocks = nullptr;
            ASSERT_EQ(device->CreateImageSurface(size, size, file.format, &blocks), S_OK);
            D3DLOCKED_RECT locked = {};
            ASSERT_EQ(blocks->LockRect(&locked, nullptr, 0), S_OK);
            const UINT rows = (size + 3) / 4, rowBytes = rows * BlockBytes(file.format);
            for (UINT row = 0; row < rows; ++row)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch,
                            &file.bytes[LevelOffset(file.format, FILE_SIZE, level) + row * rowBytes], rowBytes);
            blocks->UnlockRect();
            EXPECT_LE(LargestDifference(LevelPixels(device.get(), texture, level), Pixels(device.get(), blocks)), 1)
                << "level " << level;
            blocks->Release();
        }

        // And the top level is what another decoder makes of the blocks, to within its
        // rounding of the interpolated colours. DXT1 blocks of an opaque picture stay opaque.
        if (file.decoded) {
            IDirect3DTexture8* reference = nullptr;
            ASSERT_EQ(LoadTextureFileEx(device.get(), FixturePath(file.decoded).c_str(), WHOLE, WHOLE, 1, 0,
                                        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, FILTER_POINT, FILTER_DEFAULT, 0, nullptr,
                                        nullptr, &reference),
                      S_OK);
            EXPECT_LE(LargestDifference(LevelPixels(device.get(), texture, 0), LevelPixels(device.get(), reference, 0)),
                      2);
            reference->Release();
        }
        texture->Release();
    }
}

// One solid 4 x 4 block: colour (full or nothing in each of red, green and blue by the low
// three bits of `colour`) and alpha, stored as DXT3 (4-bit alpha) or DXT5 (8-bit alpha).
std::vector<BYTE> SolidBlock(D3DFORMAT format, UINT colour, BYTE alpha) {
    const WORD rgb565 = WORD((colour & 1 ? 0xF800 : 0) | (colour & 2 ? 0x07E0 : 0) | (colour & 4 ? 0x001F : 0));
    std::vector<BYTE> block(16, 0);
    if (format == D3DFMT_DXT3) {
        std::fill(block.begin(), block.begin() + 8, BYTE((alpha >> 4) * 0x11));
    } else {
        block[0] = block[1] = alpha;  // both endpoints: every index gives this alpha
    }
    std::memcpy(&block[8], &rgb565, 2);
    std::memcpy(&block[10], &rgb565, 2);
    return block;
}

// The A8R8G8B8 texel a solid block decodes to.
DWORD SolidTexel(UINT colour, BYTE alpha) {
    return DWORD(alpha) << 24 | (colour & 1 ? 0xFF0000u : 0) | (colour & 2 ? 0xFF00u : 0) | (colour & 4 ? 0xFFu : 0);
}

// Cube faces in DXT3 (colour by face, alpha by level) and volume slices in DXT5 (colour by
// level, alpha by slice), each level made of solid blocks.
BYTE CubeAlpha(UINT level) { return BYTE(0xFF - 0x55 * level); }  // exact in 4 bits
BYTE VolumeAlpha(UINT slice) { return BYTE(0xFF - 0x3C * slice); }

// An 8 x 8 DDS file (a cube map of 6 faces, or a volume of `depth` slices) of three levels
// of solid blocks: colour(face, level), alpha(level, slice).
template <typename Colour, typename Alpha>
std::vector<BYTE> SolidBlockDds(D3DFORMAT format, UINT depth, UINT faces, Colour colour, Alpha alpha) {
    DdsLayout layout;
    layout.format = format;
    layout.width = layout.height = 8;
    layout.depth = depth;
    layout.faces = faces;
    layout.levels = 3;
    return MakeDds(layout, [&](UINT face, UINT level, UINT w, UINT h, UINT d) {
        std::vector<BYTE> bytes;
        for (UINT slice = 0; slice < d; ++slice)
            for (UINT i = 0; i < ((w + 3) / 4) * ((h + 3) / 4); ++i) {
                const std::vector<BYTE> block = SolidBlock(format, colour(face, level), alpha(level, slice));
                bytes.insert(bytes.end(), block.begin(), block.end());
            }
        return bytes;
    });
}

TEST_F(DxtLoadTest, CubeFacesAndVolumesOfBlocksLoadAsBlocksOrDecoded) {
    const std::vector<BYTE> cubeFile = SolidBlockDds(
        D3DFMT_DXT3, 0, 6, [](UINT face, UINT) { return face + 1; }, [](UINT level, UINT) { return CubeAlpha(level); });
    const std::vector<BYTE> volumeFile = SolidBlockDds(
        D3DFMT_DXT5, 4, 1, [](UINT, UINT level) { return level + 1; }, [](UINT, UINT slice) { return VolumeAlpha(slice); });
    for (bool hasDxt : {true, false}) {
        SCOPED_TRACE(hasDxt ? "device with DXT" : "device without DXT");
        TestDevice device(hasDxt ? BlockVolumeProfile() : NoDxtProfile());
        ASSERT_NE(device.get(), nullptr);

        IDirect3DBaseTexture8* base = nullptr;
        ASSERT_EQ(LoadTextureCore(device.get(), cubeFile.data(), UINT(cubeFile.size()), WHOLE, WHOLE, 1, WHOLE, 0,
                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, FILTER_DEFAULT, FILTER_DEFAULT, 0, nullptr, nullptr,
                                  D3DRTYPE_CUBETEXTURE, &base),
                  S_OK);
        auto* cube = static_cast<IDirect3DCubeTexture8*>(base);
        ASSERT_EQ(cube->GetLevelCount(), 4u);  // 8, 4, 2 from the file; 1 generated
        D3DSURFACE_DESC desc = {};
        cube->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, hasDxt ? D3DFMT_DXT3 : D3DFMT_A8R8G8B8);
        for (UINT face = 0; face < 6; ++face)
            for (UINT level = 0; level < 3; ++level) {
                IDirect3DSurface8* surface = nullptr;
                ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface), S_OK);
                const UINT size = 8 >> level;
                if (hasDxt) {
                    const UINT blocks = (size + 3) / 4;
                    const std::vector<BYTE> stored = StoredRows(device.get(), surface, blocks * 16, blocks);
                    const std::vector<BYTE> block = SolidBlock(D3DFMT_DXT3, face + 1, CubeAlpha(level));
                    for (std::size_t at = 0; at < stored.size(); at += 16)
                        ASSERT_TRUE(std::equal(block.begin(), block.end(), stored.begin() + at))
                            << "face " << face << " level " << level;
                } else {
                    const std::vector<DWORD> pixels = Pixels(device.get(), surface);
                    const std::vector<DWORD> expected(size * size, SolidTexel(face + 1, CubeAlpha(level)));
                    EXPECT_LE(LargestDifference(pixels, expected), 1) << "face " << face << " level " << level;
                }
                surface->Release();
            }
        base->Release();

        ASSERT_EQ(LoadTextureCore(device.get(), volumeFile.data(), UINT(volumeFile.size()), WHOLE, WHOLE, WHOLE,
                                  WHOLE, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, FILTER_DEFAULT, FILTER_DEFAULT, 0,
                                  nullptr, nullptr, D3DRTYPE_VOLUMETEXTURE, &base),
                  S_OK);
        auto* volume = static_cast<IDirect3DVolumeTexture8*>(base);
        ASSERT_EQ(volume->GetLevelCount(), 4u);
        D3DVOLUME_DESC volumeDesc = {};
        volume->GetLevelDesc(0, &volumeDesc);
        EXPECT_EQ(volumeDesc.Format, hasDxt ? D3DFMT_DXT5 : D3DFMT_A8R8G8B8);
        for (UINT level = 0; level < 3; ++level) {
            const UINT size = 8 >> level, depth = 4 >> level;
            D3DLOCKED_BOX locked = {};
            ASSERT_EQ(volume->LockBox(level, &locked, nullptr, D3DLOCK_READONLY), S_OK);
            for (UINT slice = 0; slice < depth; ++slice) {
                const BYTE* bytes = static_cast<const BYTE*>(locked.pBits) + slice * locked.SlicePitch;
                if (hasDxt) {
                    const std::vector<BYTE> block = SolidBlock(D3DFMT_DXT5, level + 1, VolumeAlpha(slice));
                    for (UINT i = 0; i < ((size + 3) / 4) * ((size + 3) / 4); ++i) {
                        const BYTE* stored = bytes + (i / ((size + 3) / 4)) * locked.RowPitch + (i % ((size + 3) / 4)) * 16;
                        ASSERT_EQ(std::memcmp(stored, block.data(), 16), 0) << "level " << level << " slice " << slice;
                    }
                } else {
                    std::vector<DWORD> pixels(size * size);
                    for (UINT y = 0; y < size; ++y) std::memcpy(&pixels[y * size], bytes + y * locked.RowPitch, size * 4);
                    const std::vector<DWORD> expected(size * size, SolidTexel(level + 1, VolumeAlpha(slice)));
                    EXPECT_LE(LargestDifference(pixels, expected), 1) << "level " << level << " slice " << slice;
                }
            }
            volume->UnlockBox(level);
        }
        base->Release();
    }
}

// The library's pictures of a file's top level and of every level of its chain, as A8R8G8B8.
std::vector<std::vector<DWORD>> ChainPixels(IDirect3DDevice8* device, IDirect3DTexture8* texture) {
    std::vector<std::vector<DWORD>> levels;
    for (UINT level = 0; level < texture->GetLevelCount(); ++level) levels.push_back(LevelPixels(device, texture, level));
    return levels;
}

TEST_F(DxtLoadTest, AnyImageLoadsIntoTheBlockFormatAskedForWithItsChain) {
    // How close a block format can come on this picture of noise: ImageMagick's encoder,
    // searching harder than ours, gives its DXT5 top level this PSNR against the picture.
    double referencePsnr = 0;
    {
        TestDevice device(DefaultMachineProfile());
        IDirect3DTexture8 *picture = nullptr, *decoded = nullptr;
        ASSERT_EQ(LoadFile(device.get(), "photo.tga", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &picture), S_OK);
        ASSERT_EQ(LoadFile(device.get(), "photo_dxt5_decoded.tga", D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &decoded), S_OK);
        referencePsnr = Psnr(LevelPixels(device.get(), picture, 0), LevelPixels(device.get(), decoded, 0), 0xFFFFFFFF);
        picture->Release();
        decoded->Release();
    }
    EXPECT_GT(referencePsnr, 25.0);

    struct Case {
        D3DFORMAT format;
        const char* image;
        double topFloor;  // PSNR of the top level against the same load into A8R8G8B8
    };
    const Case cases[] = {
        // DXT1 holds one bit of alpha: it takes an opaque picture, which ImageMagick's DXT1
        // blocks made, so that encoding it again should nearly give those blocks back.
        {D3DFMT_DXT1, "photo_dxt1_decoded.tga", 45.0},
        {D3DFMT_DXT3, "photo.tga", referencePsnr - 3.0},
        {D3DFMT_DXT5, "photo.tga", referencePsnr - 3.0},
    };
    // The lower levels are filtered from the block levels above them, whose error they
    // carry on: on this picture they stay above this.
    constexpr double CHAIN_FLOOR = 22.0;
    for (bool hasDxt : {true, false}) {
        TestDevice device(hasDxt ? DefaultMachineProfile() : NoDxtProfile());
        ASSERT_NE(device.get(), nullptr);
        for (const Case& c : cases) {
            IDirect3DTexture8* plain = nullptr;
            ASSERT_EQ(LoadFile(device.get(), c.image, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain), S_OK);
            const std::vector<std::vector<DWORD>> wanted = ChainPixels(device.get(), plain);
            plain->Release();
            for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_DEFAULT}) {
                SCOPED_TRACE(testing::Message() << (hasDxt ? "DXT device" : "no DXT") << ", format " << std::hex
                                                << c.format << ", pool " << pool);
                IDirect3DTexture8* texture = nullptr;
                ASSERT_EQ(LoadFile(device.get(), c.image, c.format, pool, &texture), S_OK);
                D3DSURFACE_DESC desc = {};
                texture->GetLevelDesc(0, &desc);
                // Without the format the nearest one that keeps every channel takes its place,
                // and then nothing is lost.
                EXPECT_EQ(desc.Format, hasDxt ? c.format : D3DFMT_A8R8G8B8);
                ASSERT_EQ(texture->GetLevelCount(), FILE_LEVELS);
                const std::vector<std::vector<DWORD>> levels = ChainPixels(device.get(), texture);
                for (UINT level = 0; level < FILE_LEVELS; ++level) {
                    if (!hasDxt) {
                        EXPECT_EQ(levels[level], wanted[level]) << "level " << level;
                        continue;
                    }
                    EXPECT_GE(Psnr(levels[level], wanted[level], 0xFFFFFFFF), level == 0 ? c.topFloor : CHAIN_FLOOR)
                        << "level " << level;
                }
                texture->Release();
            }
        }
    }
}

// The viewer's frame drawn with the viewer's two pictures as textures of `format`: the back
// buffer's X8R8G8B8 pixels, and the textures' top levels as A8R8G8B8 (empty on failure).
struct SceneFrame {
    std::vector<DWORD> pixels;
    std::vector<DWORD> texels[2];
};

SceneFrame DrawScene(D3DFORMAT format, UINT width, UINT height) {
    SceneFrame frame;
    scene::SceneDevice sceneDevice(width, height);
    EXPECT_EQ(sceneDevice.created(), S_OK);
    if (IDirect3DDevice8* device = sceneDevice.get()) {
        scene::SetFixedState(device);
        scene::Resources resources;
        EXPECT_EQ(scene::CreateResources(device, &resources), S_OK);
        IDirect3DTexture8** textures[2] = {&resources.textureA, &resources.textureB};
        const char* pictures[2] = {"/assets/env1.tga", "/assets/env3.tga"};
        for (int i = 0; i < 2; ++i) {
            if (*textures[i]) (*textures[i])->Release();
            *textures[i] = nullptr;
            EXPECT_EQ(LoadTextureFileEx(device, (std::string(ORBIQUE_SOURCE_DIR) + pictures[i]).c_str(), WHOLE, WHOLE,
                                        WHOLE, 0, format, D3DPOOL_MANAGED, FILTER_DEFAULT, FILTER_DEFAULT, 0, nullptr,
                                        nullptr, textures[i]),
                      S_OK);
            if (!*textures[i]) continue;
            D3DSURFACE_DESC desc = {};
            (*textures[i])->GetLevelDesc(0, &desc);
            EXPECT_EQ(desc.Format, format);
            frame.texels[i] = LevelPixels(device, *textures[i], 0);
        }
        IDirect3DSurface8* back = nullptr;
        D3DLOCKED_RECT locked = {};
        if (resources.textureA && resources.textureB &&
            SUCCEEDED(scene::DrawFrame(device, resources, 0.7f, 0.6f)) &&
            SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
            SUCCEEDED(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < height; ++y) {
                const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
                frame.pixels.insert(frame.pixels.end(), row, row + width);
            }
            back->UnlockRect();
        }
        if (back) back->Release();
        resources.Release();
    }
    return frame;
}

// The rasterizer samples DXT textures through their codec: the cube drawn with DXT textures
// differs from the one drawn with A8R8G8B8 textures by no more than their texels do (each
// pixel is one lit texel, the light at most 1), give or take one step of rounding.
TEST_F(DxtLoadTest, SceneDrawnWithBlockTexturesMatchesTheA8R8G8B8OneWithinTheFormatsError) {
    constexpr UINT WIDTH = 640, HEIGHT = 480;
    TestDevice profile(DefaultMachineProfile());  // keeps the default machine set
    const SceneFrame plain = DrawScene(D3DFMT_A8R8G8B8, WIDTH, HEIGHT);
    ASSERT_EQ(plain.pixels.size(), std::size_t(WIDTH) * HEIGHT);
    // The cube's pixels: all but the blue of the cleared frame.
    std::vector<std::size_t> cube;
    for (std::size_t i = 0; i < plain.pixels.size(); ++i)
        if ((plain.pixels[i] & 0xFFFFFF) != 0x0000FF) cube.push_back(i);
    EXPECT_GT(cube.size(), plain.pixels.size() / 50) << "the cube is drawn";
    auto onCube = [&cube](const std::vector<DWORD>& pixels) {
        std::vector<DWORD> picked;
        for (std::size_t i : cube) picked.push_back(pixels[i]);
        return picked;
    };
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
        SCOPED_TRACE(testing::Message() << "format " << std::hex << format);
        const SceneFrame blocks = DrawScene(format, WIDTH, HEIGHT);
        ASSERT_EQ(blocks.pixels.size(), plain.pixels.size());
        const int texelError = std::max(LargestDifference(blocks.texels[0], plain.texels[0], 0x00FFFFFF),
                                        LargestDifference(blocks.texels[1], plain.texels[1], 0x00FFFFFF));
        EXPECT_GT(texelError, 0) << "the blocks do change the pictures";
        EXPECT_LT(texelError, 64) << "but not beyond recognition";
        EXPECT_LE(LargestDifference(blocks.pixels, plain.pixels, 0x00FFFFFF), texelError + 1);
        // On the whole the cube keeps the pictures' quality too: its PSNR is no worse than
        // that of the pictures themselves, with some slack for sampling some texels more.
        const double texturePsnr = std::min(Psnr(blocks.texels[0], plain.texels[0], 0x00FFFFFF),
                                            Psnr(blocks.texels[1], plain.texels[1], 0x00FFFFFF));
        EXPECT_GE(Psnr(onCube(blocks.pixels), onCube(plain.pixels), 0x00FFFFFF), texturePsnr - 3.0);
    }
}

}  // namespace
