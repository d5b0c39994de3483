// The format traits agree with the codecs that store those formats.
#include <gtest/gtest.h>

#include "codec_test_support.h"
#include "codecs/format_traits.h"

using namespace codec_test;

namespace {

TEST(FormatTraits, PackedUnitsAreTheCodecsPixelSizes) {
    int checked = 0;
    for (D3DFORMAT format : {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A8, D3DFMT_A8P8, D3DFMT_P8,
                             D3DFMT_V16U16, D3DFMT_D16_LOCKABLE, D3DFMT_L16_PRIVATE, D3DFMT_R16_PRIVATE,
                             D3DFMT_AR16_PRIVATE}) {
        const FormatTraits* traits = FindFormatTraits(format);
        ASSERT_NE(traits, nullptr) << format;
        EXPECT_EQ(traits->storage, FormatStorage::PACKED);
        // Each packed format's unit in the traits must be the pixel size the codecs use.
        EXPECT_EQ(traits->unitBytes, BytesPerPixel(format)) << format;
        ++checked;
    }
    // 11 is the length of the format list above.
    EXPECT_EQ(checked, 11);
}

TEST(FormatTraits, BlocksPairsDepthAndPalettes) {
    // DXT1 blocks take 8 bytes and DXT2 to DXT5 take 16, all four pixels high.
    EXPECT_EQ(BlockBytes(D3DFMT_DXT1), 8u);
    for (D3DFORMAT format : {D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}) {
        EXPECT_TRUE(IsBlockCompressed(format));
        EXPECT_EQ(BlockBytes(format), 16u);
        EXPECT_EQ(FindFormatTraits(format)->unitHeight, 4);
    }
    // A format that is not block-compressed reports 0 block bytes.
    EXPECT_EQ(BlockBytes(D3DFMT_A8R8G8B8), 0u);
    EXPECT_TRUE(IsPairedYuv(D3DFMT_UYVY));
    // YUY2 stores pixels in pairs, so its unit is two pixels wide.
    EXPECT_EQ(FindFormatTraits(D3DFMT_YUY2)->unitWidth, 2);
    EXPECT_FALSE(IsPairedYuv(D3DFMT_DXT1));
    EXPECT_TRUE(IsDepthStencil(D3DFMT_D24S8));
    EXPECT_FALSE(IsDepthStencil(D3DFMT_L8));
    EXPECT_TRUE(IsPalettised(D3DFMT_P8));
    EXPECT_FALSE(IsPalettised(D3DFMT_L8));
    EXPECT_TRUE(FindFormatTraits(D3DFMT_AL16_PRIVATE)->imageOnly);
    // The unknown format, index and vertex formats and an arbitrary value have no traits and are
    // never block-compressed.
    for (D3DFORMAT none : {D3DFMT_UNKNOWN, D3DFMT_INDEX16, D3DFMT_VERTEXDATA, static_cast<D3DFORMAT>(0x12345678)}) {
        EXPECT_EQ(FindFormatTraits(none), nullptr);
        EXPECT_FALSE(IsBlockCompressed(none));
    }
}

TEST(FormatTraits, NamesWithAndWithoutPrefixInAnyCase) {
    EXPECT_STREQ(PixelFormatName(D3DFMT_A8R8G8B8), "A8R8G8B8");
    EXPECT_STREQ(PixelFormatName(D3DFMT_DXT5), "DXT5");
    EXPECT_STREQ(PixelFormatName(D3DFMT_L16_PRIVATE), "L16_PRIVATE");
    EXPECT_EQ(PixelFormatName(D3DFMT_UNKNOWN), nullptr);
    // Lookup ignores case and accepts the D3DFMT_ prefix; a partial name such as "DXT" and a null
    // name both give D3DFMT_UNKNOWN.
    EXPECT_EQ(PixelFormatFromName("x8r8g8b8"), D3DFMT_X8R8G8B8);
    EXPECT_EQ(PixelFormatFromName("D3DFMT_D24S8"), D3DFMT_D24S8);
    EXPECT_EQ(PixelFormatFromName("DXT"), D3DFMT_UNKNOWN);
    EXPECT_EQ(PixelFormatFromName(nullptr), D3DFMT_UNKNOWN);
    // Every named format comes back from its own name.
    for (DWORD value = 0; value < 256; ++value) {
        const D3DFORMAT format = static_cast<D3DFORMAT>(value);
        if (const char* name = PixelFormatName(format)) {
            EXPECT_EQ(PixelFormatFromName(name), format) << name;
        }
    }
}

}  // namespace
