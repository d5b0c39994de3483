// DxtCodec through the codec framework: block rows written whole or in part, replication
// of tiny levels, the read cache, the colour key, and round trips of every format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "codec_test_support.h"
#include "codecs/dxt_codec.h"

using namespace codec_test;

namespace {

// A DXT image of whole block rows, zero-filled, as the runtime stores a level.
struct DxtImage {
    D3DFORMAT format;
    UINT width, height, depth;
    UINT rowPitch, slicePitch;
    std::vector<BYTE> bytes;

    DxtImage(D3DFORMAT f, UINT w, UINT h, UINT d = 1)
        : format(f), width(w), height(h), depth(d), rowPitch((w + 3) / 4 * (f == D3DFMT_DXT1 ? 8 : 16)),
          slicePitch(rowPitch * ((h + 3) / 4)), bytes(std::size_t(slicePitch) * d) {}

    PixelRegion RegionOf(const D3DBOX& box) {
        PixelRegion region = Region(bytes.data(), format, width, height, rowPitch, depth, slicePitch);
        region.box = box;
        return region;
    }
    D3DBOX Whole() const { return D3DBOX{0, 0, width, height, 0, depth}; }
};

using Pattern = std::function<ColorF(UINT x, UINT y, UINT z)>;

// Writes the box row by row through a codec that is then destroyed.
void Write(DxtImage& image, const D3DBOX& box, const Pattern& pattern, std::uint32_t rows = ~0u) {
    CodecPtr codec = Make(image.RegionOf(box));
    ASSERT_NE(codec, nullptr);
    std::vector<ColorF> row(box.Right - box.Left);
    std::uint32_t written = 0;
    for (UINT z = 0; z < box.Back - box.Front; ++z) {
        for (UINT y = 0; y < box.Bottom - box.Top && written < rows; ++y, ++written) {
            for (UINT x = 0; x < row.size(); ++x) row[x] = pattern(box.Left + x, box.Top + y, box.Front + z);
            codec->EncodeRow(y, z, row.data());
        }
    }
}

// Every pixel of the image, slice by slice and row by row.
std::vector<ColorF> Read(DxtImage& image, D3DCOLOR colorKey = 0) {
    PixelRegion region = image.RegionOf(image.Whole());
    region.colorKey = colorKey;
    CodecPtr codec = Make(region);
    std::vector<ColorF> pixels(std::size_t(image.width) * image.height * image.depth);
    for (UINT z = 0; z < image.depth; ++z) {
        for (UINT y = 0; y < image.height; ++y) {
            codec->DecodeRow(y, z, pixels.data() + (std::size_t(z) * image.height + y) * image.width);
        }
    }
    return pixels;
}

Pattern Flat(const ColorF& color) {
    return [color](UINT, UINT, UINT) { return color; };
}

constexpr ColorF RED{1, 0, 0, 1};
constexpr ColorF BLUE{0, 0, 1, 1};
constexpr ColorF WHITE{1, 1, 1, 1};
constexpr ColorF BLACK{0, 0, 0, 1};

TEST(DxtCodec, EveryDxtFormatHasOneThatKeepsItsBox) {
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}) {
        DxtImage image(format, 16, 16, 2);
        CodecPtr codec = Make(image.RegionOf(D3DBOX{5, 2, 11, 9, 1, 2}));
        ASSERT_NE(dynamic_cast<DxtCodec*>(codec.get()), nullptr) << format;
        EXPECT_EQ(codec->isPacked, 0u);
        EXPECT_EQ(codec->bytesPerPixel, 0u);
        EXPECT_EQ(codec->domain, DOMAIN_UNSIGNED);
        EXPECT_EQ(codec->pixels, image.bytes.data());
        EXPECT_EQ(codec->box.Left, 5u);
        EXPECT_EQ(codec->box.Front, 1u);
        EXPECT_EQ(codec->width, 6u);
        EXPECT_EQ(codec->height, 7u);
    }
}

TEST(DxtCodec, OneByOneRedLevelFillsItsBlock) {
    DxtImage image(D3DFMT_DXT1, 1, 1);
    Write(image, image.Whole(), Flat(RED));
    EXPECT_EQ(image.bytes, (std::vector<BYTE>{0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}));
    EXPECT_TRUE(Same(Read(image)[0], RED));
}

// A 2 x 2 checker repeats over the block, so the block holds a 4 x 4 checker.
TEST(DxtCodec, TwoByTwoLevelRepeatsItsPixelsOverTheBlock) {
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT5}) {
        DxtImage image(format, 2, 2);
        Write(image, image.Whole(), [](UINT x, UINT y, UINT) { return (x + y) & 1 ? WHITE : BLACK; });
        ColorF block[16];
        (format == D3DFMT_DXT1 ? UnpackDxt1Block : UnpackDxt5Block)(block, image.bytes.data());
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(Same(block[i], ((i & 3) + i / 4) & 1 ? WHITE : BLACK)) << format << " pixel " << i;
        }
    }
}

// Boxes that start or end inside a block read the block back first, so the pixels outside
// the box keep their colours.
TEST(DxtCodec, ColumnsOutsideTheBoxAreKept) {
    DxtImage image(D3DFMT_DXT1, 8, 4);
    Write(image, image.Whole(), [](UINT x, UINT, UINT) { return x < 2 || x == 7 ? RED : WHITE; });
    Write(image, D3DBOX{2, 0, 7, 4, 0, 1}, Flat(BLUE));
    const std::vector<ColorF> pixels = Read(image);
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 8; ++x) {
            EXPECT_TRUE(Same(pixels[y * 8 + x], x < 2 || x == 7 ? RED : BLUE)) << x << ", " << y;
        }
    }
}

// A box ending at column 3 or row 3 of a larger image leaves column 3 or row 3 of the block
// as it was.
TEST(DxtCodec, ThirdColumnAndRowOutsideTheBoxAreKept) {
    DxtImage image(D3DFMT_DXT1, 8, 8);
    Write(image, image.Whole(), Flat(WHITE));
    Write(image, D3DBOX{0, 0, 3, 3, 0, 1}, Flat(RED));
    const std::vector<ColorF> pixels = Read(image);
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 4; ++x) EXPECT_TRUE(Same(pixels[y * 8 + x], x < 3 && y < 3 ? RED : WHITE)) << x << ", " << y;
    }
}

// A box covering a block row only in part in height completes it with the rows read back,
// instead of leaving it unwritten.
TEST(DxtCodec, RowsOutsideTheBoxAreKept) {
    DxtImage image(D3DFMT_DXT3, 4, 8);
    Write(image, image.Whole(), Flat(WHITE));
    Write(image, D3DBOX{0, 1, 4, 6, 0, 1}, Flat(RED));
    const std::vector<ColorF> pixels = Read(image);
    for (UINT y = 0; y < 8; ++y) {
        EXPECT_TRUE(Same(pixels[y * 4 + 1], y >= 1 && y < 6 ? RED : WHITE)) << y;
    }
}

TEST(DxtCodec, RowWrittenAgainIsEncodedAgainWithTheOthersKept) {
    DxtImage image(D3DFMT_DXT1, 4, 4);
    CodecPtr codec = Make(image.RegionOf(image.Whole()));
    const std::vector<ColorF> white(4, WHITE);
    const std::vector<ColorF> red(4, RED);
    for (UINT y = 0; y < 4; ++y) codec->EncodeRow(y, 0, white.data());
    codec->EncodeRow(2, 0, red.data());
    codec.reset();
    const std::vector<ColorF> pixels = Read(image);
    for (UINT y = 0; y < 4; ++y) EXPECT_TRUE(Same(pixels[y * 4], y == 2 ? RED : WHITE)) << y;
}

TEST(DxtCodec, UnfinishedBlockRowsAreDiscarded) {
    DxtImage image(D3DFMT_DXT5, 4, 8);
    Write(image, image.Whole(), Flat(RED), 6);  // rows 0 to 5: the second block row lacks two
    EXPECT_EQ(image.bytes[9], 0xF8);  // red colour0 of the first block row
    for (std::size_t i = 16; i < 32; ++i) EXPECT_EQ(image.bytes[i], 0) << i;
}

int decodeCalls = 0;
HRESULT CountingDecode(ColorF out[16], const BYTE* block) {
    ++decodeCalls;
    return UnpackDxt1Block(out, block);
}

TEST(DxtCodec, ReadingDecodesEachBlockRowOnce) {
    DxtImage image(D3DFMT_DXT1, 12, 8);
    Write(image, image.Whole(), [](UINT x, UINT y, UINT) { return ColorF{x / 11.0f, y / 7.0f, 0.5f, 1}; });
    const std::vector<ColorF> whole = Read(image);
    CodecPtr codec = Make(image.RegionOf(D3DBOX{2, 0, 11, 8, 0, 1}));
    DxtCodec* dxt = dynamic_cast<DxtCodec*>(codec.get());
    ASSERT_NE(dxt, nullptr);
    dxt->decodeBlock = CountingDecode;
    decodeCalls = 0;
    std::vector<ColorF> row(9);
    for (UINT y = 0; y < 4; ++y) {
        codec->DecodeRow(y, 0, row.data());
        for (UINT x = 0; x < 9; ++x) EXPECT_TRUE(Same(row[x], whole[y * 12 + 2 + x])) << x << ", " << y;
    }
    EXPECT_EQ(decodeCalls, 3);
    codec->DecodeRow(3, 0, row.data());
    codec->DecodeRow(4, 0, row.data());
    codec->DecodeRow(7, 0, row.data());
    EXPECT_EQ(decodeCalls, 6);
}

// The key is rounded to the blocks' precision: a 5:6:5 colour and, for DXT3, 4-bit alpha.
TEST(DxtCodec, ColorKeyMatchesAtTheBlocksPrecision) {
    // Pixels 0 and 1 take colour 16, 32, 16 (0x8410); pixel 2 takes white.
    DxtImage dxt1(D3DFMT_DXT1, 4, 1);
    dxt1.bytes = {0xFF, 0xFF, 0x10, 0x84, 0x05, 0, 0, 0};
    const std::vector<ColorF> keyed = Read(dxt1, 0xFF808080);
    EXPECT_TRUE(Same(keyed[0], ColorF{0, 0, 0, 0}));
    EXPECT_TRUE(Same(keyed[1], ColorF{0, 0, 0, 0}));
    EXPECT_TRUE(Same(keyed[2], WHITE));
    EXPECT_TRUE(Same(Read(dxt1, 0x80808080)[0], UnpackRgb565(0x8410)));  // alpha 0.5 is not opaque

    // Alpha byte 0x80 rounds to nibble 8, which pixel 0 holds; pixel 1 holds nibble 9.
    DxtImage dxt3(D3DFMT_DXT3, 4, 1);
    dxt3.bytes = {0x98, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const std::vector<ColorF> keyedAlpha = Read(dxt3, 0x80FF0000);
    EXPECT_TRUE(Same(keyedAlpha[0], ColorF{0, 0, 0, 0}));
    EXPECT_EQ(keyedAlpha[1].r, 1.0f);
}

double Psnr(const std::vector<ColorF>& a, const std::vector<ColorF>& b, bool withAlpha) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d[4] = {a[i].r - b[i].r, a[i].g - b[i].g, a[i].b - b[i].b, withAlpha ? a[i].a - b[i].a : 0.0};
        for (double v : d) sum += v * v;
    }
    const double mse = sum / (a.size() * (withAlpha ? 4 : 3));
    return mse == 0 ? 99.0 : 10 * std::log10(1.0 / mse);
}

// A colour ramp along the diagonal (the colours of a block lie near one line, as the
// blocks can store) and an alpha ramp across.
ColorF Gradient(UINT x, UINT y, UINT z) {
    const float t = (x + y + 3 * z) / 48.0f;
    return ColorF{0.1f + 0.8f * t, 0.2f + 0.6f * t, 0.9f - 0.7f * t, 0.25f + 0.7f * x / 23.0f};
}

ColorF Noise(UINT x, UINT y, UINT z) {
    std::uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (z * 83492791u);
    auto next = [&h]() {
        h = h * 1664525u + 1013904223u;
        return static_cast<float>(h >> 8) / 16777216.0f;
    };
    return ColorF{next(), next(), next(), next()};
}

// Every format on a gradient and on noise, in sizes that are and are not whole blocks,
// slices included. The floors sit a little below what each format reaches; DXT2 and DXT4
// lose more, as their colours scale with the alpha ramp and dividing by small alphas
// magnifies the error.
TEST(DxtCodec, RoundTripsStayAboveTheirFloors) {
    struct Case {
        D3DFORMAT format;
        bool withAlpha;
        double gradientFloor;
        double noiseFloor;
    };
    const Case cases[] = {
        {D3DFMT_DXT1, false, 34, 11}, {D3DFMT_DXT2, true, 22, 9}, {D3DFMT_DXT3, true, 33, 12},
        {D3DFMT_DXT4, true, 22, 9},   {D3DFMT_DXT5, true, 34, 12},
    };
    struct Size {
        UINT width, height, depth;
    };
    const Size sizes[] = {{24, 32, 1}, {3, 3, 1}, {6, 6, 1}, {13, 7, 2}};
    for (const Case& c : cases) {
        for (const Size& size : sizes) {
            for (bool noise : {false, true}) {
                const Pattern any = noise ? Pattern(Noise) : Pattern(Gradient);
                // DXT1 is tried opaque: its transparent pixels lose their colour by design.
                const Pattern pattern = [&](UINT x, UINT y, UINT z) {
                    ColorF p = any(x, y, z);
                    if (!c.withAlpha) p.a = 1;
                    return p;
                };
                DxtImage image(c.format, size.width, size.height, size.depth);
                Write(image, image.Whole(), pattern);
                std::vector<ColorF> source;
                for (UINT z = 0; z < size.depth; ++z)
                    for (UINT y = 0; y < size.height; ++y)
                        for (UINT x = 0; x < size.width; ++x) source.push_back(pattern(x, y, z));
                const double psnr = Psnr(source, Read(image), c.withAlpha);
                EXPECT_GE(psnr, noise ? c.noiseFloor : c.gradientFloor)
                    << c.format << " " << size.width << "x" << size.height << "x" << size.depth
                    << (noise ? " noise" : " gradient");
            }
        }
    }
}

}  // namespace
