// Direct row conversion between packed formats against the path it replaces, DecodeRow of
// the source followed by EncodeRow of the destination: bit for bit over random pixels, with
// and without dithering, over several slices, with colour keys, and with the widths that
// leave a tail after the last whole step.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/codecs/codec_test_support.h"

namespace {

using namespace codec_test;

const D3DFORMAT SOURCES[] = {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2B10G10R10, D3DFMT_G16R16};
const D3DFORMAT DESTINATIONS[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,      D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                  D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A2B10G10R10, D3DFMT_G16R16};

// A width x height x depth image of one format in a buffer with padded rows and slices.
struct Image {
    D3DFORMAT format;
    UINT width, height, depth, bytes, rowPitch, slicePitch;
    std::vector<BYTE> pixels;

    Image(D3DFORMAT format, UINT width, UINT height, UINT depth, BYTE fill)
        : format(format), width(width), height(height), depth(depth), bytes(BytesPerPixel(format)),
          rowPitch(width * bytes + 3), slicePitch(rowPitch * height + 5),
          pixels(std::size_t(slicePitch) * depth, fill) {}

    PixelRegion Region(bool dither, D3DCOLOR key) {
        PixelRegion region = codec_test::Region(pixels.data(), format, width, height, rowPitch, depth, slicePitch);
        region.dither = dither ? 1 : 0;
        region.colorKey = key;
        return region;
    }
    BYTE* At(UINT x, UINT y, UINT z) { return &pixels[std::size_t(z) * slicePitch + std::size_t(y) * rowPitch + x * bytes]; }
};

// Converts `source` into a fresh destination image through both paths; false when the
// direct path declined.
bool ConvertBothWays(Image& source, D3DFORMAT destFormat, bool dither, D3DCOLOR key, std::vector<BYTE>* direct,
                     std::vector<BYTE>* throughRows) {
    Image viaRows(destFormat, source.width, source.height, source.depth, 0xA5);
    Image viaDirect(destFormat, source.width, source.height, source.depth, 0xA5);
    {
        PixelRegion to = viaRows.Region(dither, 0), from = source.Region(false, key);
        CodecPtr writer = Make(to), reader = Make(from);
        std::vector<ColorF> row(source.width);
        for (UINT z = 0; z < source.depth; ++z) {
            for (UINT y = 0; y < source.height; ++y) {
                reader->DecodeRow(y, z, row.data());
                writer->EncodeRow(y, z, row.data());
            }
        }
    }
    PixelRegion to = viaDirect.Region(dither, 0), from = source.Region(false, key);
    CodecPtr writer = Make(to), reader = Make(from);
    const bool converted = ConvertRowsDirectly(*writer, *reader);
    *direct = viaDirect.pixels;
    *throughRows = viaRows.pixels;
    return converted;
}

TEST(DirectConversion, StoresWhatDecodingAndEncodingStore) {
    std::mt19937 random(21);
    for (D3DFORMAT sourceFormat : SOURCES) {
        for (UINT width : {1u, 3u, 4u, 5u, 6u, 7u, 9u, 203u}) {
            Image source(sourceFormat, width, 5, 2, 0);
            for (BYTE& b : source.pixels) b = BYTE(random());
            for (D3DFORMAT destFormat : DESTINATIONS) {
                for (bool dither : {false, true}) {
                    std::vector<BYTE> direct, expected;
                    ASSERT_TRUE(ConvertBothWays(source, destFormat, dither, 0, &direct, &expected))
                        << sourceFormat << " to " << destFormat;
                    ASSERT_EQ(direct, expected) << sourceFormat << " to " << destFormat << ", width " << width
                                                << (dither ? ", dithered" : "");
                }
            }
        }
    }
}

// Every value of every field of each source, at each of the four columns of the pattern, on
// its 4 rows (all sixteen dither offsets, and the rounding offset without dithering): the
// integer quotients that stand for the float operations (every 8-, 10- and 16-bit value and
// every 2-bit alpha into every destination field) and the float forms kept where rounding
// departs from them, exhaustively against the rows.
TEST(DirectConversion, EveryFieldValueAtEveryOffsetMatchesTheRows) {
    const struct {
        D3DFORMAT format;
        UINT values;  // of the widest field
        std::uint32_t (*pixel)(std::uint32_t u);
    } sources[] = {
        {D3DFMT_R8G8B8, 256, [](std::uint32_t u) { return u << 16 | ((u * 7) & 255) << 8 | ((u * 13) & 255); }},
        {D3DFMT_A8R8G8B8, 256,
         [](std::uint32_t u) { return ((u * 29) & 255) << 24 | u << 16 | ((u * 7) & 255) << 8 | ((u * 13) & 255); }},
        {D3DFMT_X8R8G8B8, 256, [](std::uint32_t u) { return 0xA5000000u | u << 16 | ((u * 7) & 255) << 8 | u; }},
        {D3DFMT_A2B10G10R10, 1024,
         [](std::uint32_t u) { return (u & 3) << 30 | ((u * 13) & 1023) << 20 | ((u * 7) & 1023) << 10 | u; }},
        {D3DFMT_G16R16, 65536, [](std::uint32_t u) { return ((u * 7) & 65535) << 16 | u; }},
    };
    for (const auto& s : sources) {
        Image source(s.format, 4 * s.values, 4, 1, 0);
        for (UINT y = 0; y < 4; ++y) {
            for (UINT x = 0; x < 4 * s.values; ++x) {
                const std::uint32_t pixel = s.pixel(x >> 2);
                std::memcpy(source.At(x, y, 0), &pixel, source.bytes);
            }
        }
        for (D3DFORMAT destFormat : DESTINATIONS) {
            for (bool dither : {false, true}) {
                std::vector<BYTE> direct, expected;
                ASSERT_TRUE(ConvertBothWays(source, destFormat, dither, 0, &direct, &expected));
                ASSERT_EQ(direct, expected) << s.format << " to " << destFormat << (dither ? ", dithered" : "");
            }
        }
    }
}

TEST(DirectConversion, KeyedPixelsBecomeWhatTransparentBlackEncodesTo) {
    std::mt19937 random(22);
    for (D3DFORMAT sourceFormat : SOURCES) {
        Image source(sourceFormat, 37, 6, 2, 0);
        for (BYTE& b : source.pixels) b = BYTE(random());
        // The key is one of the pixels, copied to a third of the others; its alpha byte is one
        // that the format may not store.
        std::uint32_t stored = 0;
        std::memcpy(&stored, source.At(3, 1, 0), source.bytes);
        for (UINT z = 0; z < 2; ++z)
            for (UINT y = 0; y < 6; ++y)
                for (UINT x = 0; x < 37; ++x)
                    if (random() % 3 == 0) std::memcpy(source.At(x, y, z), &stored, source.bytes);
        const ColorF keyColor = DecodePixel(sourceFormat, stored);
        auto byte = [](float v) { return D3DCOLOR(v * 255.0f + 0.5f); };
        const D3DCOLOR rgb = byte(keyColor.r) << 16 | byte(keyColor.g) << 8 | byte(keyColor.b);
        // The pixel's own colour (keyed pixels then occur), and the same with an alpha byte
        // that the format may not store.
        for (D3DCOLOR alpha : {byte(keyColor.a) << 24, 0xFF000000u, 0x00000000u}) {
            const D3DCOLOR key = (alpha | rgb) != 0 ? alpha | rgb : 1;
            for (D3DFORMAT destFormat : DESTINATIONS) {
                for (bool dither : {false, true}) {
                    std::vector<BYTE> direct, expected;
                    ASSERT_TRUE(ConvertBothWays(source, destFormat, dither, key, &direct, &expected))
                        << sourceFormat << " to " << destFormat;
                    ASSERT_EQ(direct, expected) << sourceFormat << " to " << destFormat << ", key " << std::hex << key;
                }
            }
        }
        // With 8 bits per channel the pixel's own colour is the key exactly: keying changed
        // the result.
        if (sourceFormat == D3DFMT_A2B10G10R10 || sourceFormat == D3DFMT_G16R16) continue;
        std::vector<BYTE> keyed, unkeyed, ignored;
        ASSERT_TRUE(ConvertBothWays(source, D3DFMT_A8R8G8B8, false, (byte(keyColor.a) << 24 | rgb) ? byte(keyColor.a) << 24 | rgb : 1,
                                    &keyed, &ignored));
        ASSERT_TRUE(ConvertBothWays(source, D3DFMT_A8R8G8B8, false, 0, &unkeyed, &ignored));
        EXPECT_NE(keyed, unkeyed) << sourceFormat;
    }
}

TEST(DirectConversion, OtherPairsAreLeftToTheRows) {
    const struct {
        D3DFORMAT dest, source;
    } pairs[] = {
        {D3DFMT_L8, D3DFMT_A8R8G8B8},      // luminance
        {D3DFMT_V8U8, D3DFMT_X8R8G8B8},    // another domain
        {D3DFMT_A8R8G8B8, D3DFMT_P8},      // palettised
        {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5},  // a 16-bit source
        {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8},  // a 24-bit destination
        {D3DFMT_A8R8G8B8, D3DFMT_YUY2},
    };
    for (const auto& pair : pairs) {
        Image source(pair.source, 8, 2, 1, 0x3C);
        Image dest(pair.dest, 8, 2, 1, 0xA5);
        const std::vector<BYTE> before = dest.pixels;
        PixelRegion to = dest.Region(false, 0), from = source.Region(false, 0);
        CodecPtr writer = Make(to), reader = Make(from);
        ASSERT_TRUE(writer && reader);
        EXPECT_FALSE(ConvertRowsDirectly(*writer, *reader)) << pair.source << " to " << pair.dest;
        EXPECT_EQ(dest.pixels, before);
    }
}

}  // namespace
