// The DDS writer: cube maps and volumes come back through the reader face by face, level by
// level and slice by slice; refusals leave nothing behind. (Plain textures in every format
// go through the converter's round trips.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "texture/dds_writer.h"
#include "texture/texture_loader.h"
#include "tests/support/test_device.h"
#include "texture_test_support.h"
#include "transfer/filters.h"

namespace {

using test_support::TestDevice;

std::vector<BYTE> SaveToMemory(IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette) {
    UINT size = 0;
    EXPECT_EQ(SaveTextureToDdsMemory(texture, palette, nullptr, 0, &size), S_OK);
    std::vector<BYTE> bytes(size);
    EXPECT_EQ(SaveTextureToDdsMemory(texture, palette, bytes.data(), size, &size), S_OK);
    return bytes;
}

TEST(DdsWriter, CubeMapComesBackFaceByFace) {
    TestDevice device(DefaultMachineProfile());
    const std::vector<BYTE> file = texture_test::MakeCubeDds();
    IDirect3DBaseTexture8* texture = nullptr;
    ASSERT_EQ(LoadTextureCore(device.get(), file.data(), static_cast<UINT>(file.size()), 0, 0, 0, 0, 0,
                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, FILTER_DEFAULT, FILTER_DEFAULT, 0, nullptr, nullptr,
                              D3DRTYPE_CUBETEXTURE, &texture),
              S_OK);
    const std::vector<BYTE> written = SaveToMemory(texture, nullptr);
    texture->Release();
    // The header says more than the hand-made one; the faces' levels after it are the same
    // bytes in the same order.
    ASSERT_EQ(written.size(), file.size());
    EXPECT_TRUE(std::equal(written.begin() + 128, written.end(), file.begin() + 128));

    DecodedImage image;
    ImageInfo info{};
    ASSERT_EQ(image.DecodeImageFile(written.data(), static_cast<UINT>(written.size()), &info, TRUE), S_OK);
    EXPECT_EQ(info.resourceType, static_cast<std::uint32_t>(D3DRTYPE_CUBETEXTURE));
    EXPECT_EQ(info.mipLevels, 3u);
}

TEST(DdsWriter, VolumeComesBackSliceBySlice) {
    TestDevice device(DefaultMachineProfile());
    IDirect3DVolumeTexture8* volume = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 4, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume), S_OK);
    // Every texel of every level tells its place: level, slice, row, column.
    for (UINT level = 0; level < 2; ++level) {
        D3DVOLUME_DESC desc;
        volume->GetLevelDesc(level, &desc);
        D3DLOCKED_BOX box;
        ASSERT_EQ(volume->LockBox(level, &box, nullptr, 0), S_OK);
        for (UINT z = 0; z < desc.Depth; ++z)
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x) {
                    const std::uint32_t texel = level << 24 | z << 16 | y << 8 | x;
                    std::memcpy(static_cast<BYTE*>(box.pBits) + z * box.SlicePitch + y * box.RowPitch + x * 4,
                                &texel, 4);
                }
        volume->UnlockBox(level);
    }
    const std::vector<BYTE> written = SaveToMemory(volume, nullptr);
    volume->Release();

    DecodedImage image;
    ImageInfo info{};
    ASSERT_EQ(image.DecodeImageFile(written.data(), static_cast<UINT>(written.size()), &info, TRUE), S_OK);
    EXPECT_EQ(info.resourceType, static_cast<std::uint32_t>(D3DRTYPE_VOLUMETEXTURE));
    EXPECT_EQ(info.depth, 2u);
    EXPECT_EQ(info.mipLevels, 2u);
    UINT level = 0;
    for (const DecodedImage* record = &image; record != nullptr; record = record->nextMip, ++level) {
        for (UINT z = 0; z < record->depth; ++z)
            for (UINT y = 0; y < record->height; ++y)
                for (UINT x = 0; x < record->width; ++x) {
                    std::uint32_t texel;
                    std::memcpy(&texel, record->pixels + z * record->slicePitch + y * record->rowPitch + x * 4, 4);
                    EXPECT_EQ(texel, level << 24 | z << 16 | y << 8 | x);
                }
    }
    EXPECT_EQ(level, 2u);
}

TEST(DdsWriter, RefusalsWriteNothing) {
    TestDevice device(DefaultMachineProfile());
    IDirect3DTexture8* palettised = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &palettised), S_OK);
    IDirect3DTexture8* unlockable = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &unlockable), S_OK);
    UINT size = 0;
    BYTE small[16];
    // A palettised texture needs its palette; a short buffer and missing arguments are refused.
    EXPECT_EQ(SaveTextureToDdsMemory(palettised, nullptr, nullptr, 0, &size), D3DERR_INVALIDCALL);
    EXPECT_EQ(SaveTextureToDdsMemory(nullptr, nullptr, nullptr, 0, &size), D3DERR_INVALIDCALL);
    EXPECT_EQ(SaveTextureToDdsMemory(unlockable, nullptr, nullptr, 0, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(SaveTextureToDdsMemory(unlockable, nullptr, small, sizeof(small), &size), D3DERR_INVALIDCALL);
    // A default-pool level cannot be locked: the lock's failure comes back, and no file is left.
    const std::string path = testing::TempDir() + "writer_" + std::to_string(getpid()) + ".dds";
    EXPECT_EQ(SaveTextureToDdsFile(path.c_str(), unlockable, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
    // An unwritable place gives E_FAIL.
    IDirect3DTexture8* plain = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain), S_OK);
    EXPECT_EQ(SaveTextureToDdsFile("/nonexistent-folder/x.dds", plain, nullptr), E_FAIL);
    plain->Release();
    unlockable->Release();
    palettised->Release();
}

}  // namespace
