/*
 * Checks DecodedImage::DecodeTga against fixture files and against headers built in memory with
 * MakeTga. Each test goes through Decode, which sets loadPixels first, and then checks the
 * description (format, size, pitches), the pixel bytes and the palette. It also checks ownership:
 * uncompressed top-down pictures are read in place inside the file, and anything reordered or
 * expanded gets a buffer of its own. The cases cover image types and row orders, run-length
 * packets that cross rows, colour maps, 15- and 16-bit pixels, refused headers, truncations and
 * images too large for their data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "texture/decoded_image.h"
#include "texture_test_support.h"

namespace {

using texture_test::FixtureColor;
using texture_test::FixtureGrey;
using texture_test::MakeTga;
using texture_test::ReadFixture;
using texture_test::TgaHeaderFields;
using texture_test::FIXTURE_HEIGHT;
using texture_test::FIXTURE_WIDTH;

// Pillow ends every Targa file with a 26-byte footer, which the decoder never reads.
constexpr std::size_t PILLOW_FOOTER = 26;
// Expected first six palette entries of the colour-mapped fixtures, as peRed, peGreen, peBlue,
// peFlags. The tests expect every entry past these six to come back white with flags 255.
const PALETTEENTRY FIXTURE_PALETTE[6] = {{255, 0, 0, 255}, {0, 255, 0, 255},  {0, 0, 255, 255},
                                         {17, 34, 51, 255}, {0, 0, 0, 255}, {250, 128, 6, 255}};

// Sets loadPixels before decoding because the decoder reads the flag, and TRUE is the default. The
// vector's size is narrowed to UINT for the call.
HRESULT Decode(DecodedImage& image, const std::vector<BYTE>& file, BOOL loadPixels = TRUE) {
    image.loadPixels = loadPixels;
    return image.DecodeTga(file.data(), static_cast<UINT>(file.size()));
}

// The bytes of the fixture pixel (x, y) in the layout of `format`.
std::vector<BYTE> ExpectedPixel(D3DFORMAT format, UINT x, UINT y) {
    // Lays out the fixture colour the way each format stores it. For example, (1, 2) gives r 30, g
    // 85, b 14, a 185, so A8R8G8B8 expects {14, 85, 30, 185}. P8 expects the palette index (x +
    // 2y) % 6, which is 5 at (1, 2). Any other format gets an empty vector, so its comparison
    // fails.
    const texture_test::Rgba c = FixtureColor(x, y);
    switch (format) {
        case D3DFMT_A8R8G8B8: return {c.b, c.g, c.r, c.a};
        case D3DFMT_R8G8B8: return {c.b, c.g, c.r};
        case D3DFMT_L8: return {FixtureGrey(x, y)};
        case D3DFMT_P8: return {static_cast<BYTE>((x + 2 * y) % 6)};
        default: return {};
    }
}

// Rows are expected unpadded (rowPitch is width times bytes per pixel), and slicePitch is 0 for a
// flat image. A failed ASSERT here leaves only this helper, not the calling test.
void ExpectFixturePicture(const DecodedImage& image, D3DFORMAT format, UINT bytesPerPixel) {
    ASSERT_EQ(image.format, format);
    ASSERT_EQ(image.width, FIXTURE_WIDTH);
    ASSERT_EQ(image.height, FIXTURE_HEIGHT);
    EXPECT_EQ(image.depth, 1u);
    EXPECT_EQ(image.rowPitch, FIXTURE_WIDTH * bytesPerPixel);
    EXPECT_EQ(image.slicePitch, 0u);
    for (UINT y = 0; y < FIXTURE_HEIGHT; ++y) {
        for (UINT x = 0; x < FIXTURE_WIDTH; ++x) {
            const std::vector<BYTE> expected = ExpectedPixel(format, x, y);
            const BYTE* actual = image.pixels + y * image.rowPitch + x * bytesPerPixel;
            ASSERT_EQ(std::vector<BYTE>(actual, actual + bytesPerPixel), expected) << "pixel " << x << ", " << y;
        }
    }
}

// zeroCopy marks fixtures whose decoded pixels are expected to be the file's own bytes. In the
// list that is only the uncompressed top-down 32-bit and grey files. Bottom-up, run-length, 24-bit
// and palette fixtures are expected to own a buffer.
struct FixtureCase {
    const char* name;
    D3DFORMAT format;
    UINT bytesPerPixel;
    bool zeroCopy;
};

const FixtureCase FIXTURES[] = {
    {"rgba32_top.tga", D3DFMT_A8R8G8B8, 4, true},
    {"rgba32_bottom.tga", D3DFMT_A8R8G8B8, 4, false},
    {"rgba32_rle_bottom.tga", D3DFMT_A8R8G8B8, 4, false},
    {"rgb24_bottom.tga", D3DFMT_R8G8B8, 3, false},
    {"rgb24_rle_top.tga", D3DFMT_R8G8B8, 3, false},
    {"grey8_top.tga", D3DFMT_L8, 1, true},
    {"grey8_rle_bottom.tga", D3DFMT_L8, 1, false},
    {"palette8_bottom.tga", D3DFMT_P8, 1, false},
    {"palette8_rle_top.tga", D3DFMT_P8, 1, false},
};

TEST(DecodeTga, DecodesEveryFixtureTypeAndOrder) {
    for (const FixtureCase& fixture : FIXTURES) {
        SCOPED_TRACE(fixture.name);
        const std::vector<BYTE> file = ReadFixture(fixture.name);
        DecodedImage image;
        ASSERT_EQ(Decode(image, file), S_OK);
        ExpectFixturePicture(image, fixture.format, fixture.bytesPerPixel);
        if (fixture.zeroCopy) {
            // An address 18 bytes into the file is just past the header, so these fixtures carry
            // neither an image ID nor a colour map.
            EXPECT_EQ(image.pixels, file.data() + 18);
            EXPECT_FALSE(image.ownsPixels);
        } else {
            EXPECT_TRUE(image.ownsPixels);
        }
        if (fixture.format == D3DFMT_P8) {
            ASSERT_NE(image.palette, nullptr);
            EXPECT_TRUE(image.ownsPalette);
            // The palette always has 256 entries whatever the map length, so all of them are
            // compared.
            for (UINT i = 0; i < 256; ++i) {
                const PALETTEENTRY expected = i < 6 ? FIXTURE_PALETTE[i] : PALETTEENTRY{255, 255, 255, 255};
                EXPECT_EQ(std::memcmp(&image.palette[i], &expected, 4), 0) << "entry " << i;
            }
        } else {
            EXPECT_EQ(image.palette, nullptr);
        }
    }
}

// With loadPixels FALSE the palette fixture still reports its format and size. The pitch is still
// worked out (5 bytes for a 5-wide P8 row), but no palette is built and no pixel buffer is owned.
TEST(DecodeTga, WithoutLoadingPixelsOnlyTheDescriptionIsFilled) {
    const std::vector<BYTE> file = ReadFixture("palette8_bottom.tga");
    DecodedImage image;
    ASSERT_EQ(Decode(image, file, FALSE), S_OK);
    EXPECT_EQ(image.format, D3DFMT_P8);
    EXPECT_EQ(image.width, FIXTURE_WIDTH);
    EXPECT_EQ(image.rowPitch, FIXTURE_WIDTH);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_FALSE(image.ownsPixels);
}

TEST(DecodeTga, RightToLeftRowsAreReversed) {
    // The same picture with descriptor bit 4 set, top-down and bottom-up.
    for (const char* name : {"rgba32_top.tga", "rgba32_bottom.tga", "rgba32_rle_bottom.tga"}) {
        SCOPED_TRACE(name);
        std::vector<BYTE> file = ReadFixture(name);
        // Byte 17 is the descriptor. Setting bit 4 makes the stored rows run right to left, so
        // decoded x holds stored x = 4 - x.
        file[17] |= 0x10;
        DecodedImage image;
        ASSERT_EQ(Decode(image, file), S_OK);
        // Even the top-down uncompressed file now needs a reordered buffer, so nothing is read in
        // place.
        EXPECT_TRUE(image.ownsPixels);
        for (UINT y = 0; y < FIXTURE_HEIGHT; ++y) {
            for (UINT x = 0; x < FIXTURE_WIDTH; ++x) {
                const BYTE* actual = image.pixels + y * image.rowPitch + x * 4;
                EXPECT_EQ(std::vector<BYTE>(actual, actual + 4),
                          ExpectedPixel(D3DFMT_A8R8G8B8, FIXTURE_WIDTH - 1 - x, y));
            }
        }
    }
}

// The body is two little-endian pixels, 0x801F and 0x03E0, so the image is 2 x 1 with a 4-byte
// row. Depth 16 is expected as A1R5G5B5 and depth 15 as X1R5G5B5, with the bytes copied unchanged.
TEST(DecodeTga, SixteenAndFifteenBitPixelsKeepTheirBits) {
    // Attribute bits 0 do not turn bit 15 into anything but alpha.
    struct Case {
        BYTE depth;
        D3DFORMAT format;
    };
    for (const Case c : {Case{16, D3DFMT_A1R5G5B5}, Case{15, D3DFMT_X1R5G5B5}}) {
        TgaHeaderFields fields;
        fields.width = 2;
        fields.pixelDepth = c.depth;
        fields.descriptor = 0x20;
        const std::vector<BYTE> file = MakeTga(fields, {0x1F, 0x80, 0xE0, 0x03});
        DecodedImage image;
        ASSERT_EQ(Decode(image, file), S_OK);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.rowPitch, 4u);
        // Byte-for-byte equality with the file shows that bit 15 of the first pixel survives in
        // both formats.
        EXPECT_EQ(std::memcmp(image.pixels, file.data() + 18, 4), 0);
    }
}

TEST(DecodeTga, ColorMapsFillTheirEntriesAndLeaveTheRestWhite) {
    struct Case {
        BYTE entryBits;
        std::vector<BYTE> entry;  // the bytes of one entry in the file
        PALETTEENTRY expected;
    };
    // The 16-bit entries differ only in bit 15: 0x7C22 has it clear and gives alpha 0, while
    // 0xFC22 sets it and gives 255. The 15-bit entry ignores that bit and is always opaque.
    const Case cases[] = {
        {24, {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10, 255}},
        {32, {0x10, 0x20, 0x30, 0x40}, {0x30, 0x20, 0x10, 0x40}},
        // red 31, green 1, blue 2: 5 bits widen to (v << 3) | (v >> 2)
        {15, {0x22, 0x7C}, {255, 8, 16, 255}},
        {16, {0x22, 0x7C}, {255, 8, 16, 0}},
        {16, {0x22, 0xFC}, {255, 8, 16, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.entryBits));
        TgaHeaderFields fields;
        fields.colorMapType = 1;
        fields.imageType = 1;
        fields.colorMapFirst = 2;
        fields.colorMapLength = 4;
        fields.colorMapEntryBits = c.entryBits;
        fields.width = 4;
        fields.pixelDepth = 8;
        std::vector<BYTE> body;
        // Four copies of the entry fill map slots 2 to 5, because colorMapFirst is 2. The four
        // index bytes 2, 3, 4, 5 follow as the single row of pixels.
        for (int i = 0; i < 4; ++i) body.insert(body.end(), c.entry.begin(), c.entry.end());
        body.insert(body.end(), {2, 3, 4, 5});
        const std::vector<BYTE> file = MakeTga(fields, body);  // the pixels stay in the file
        DecodedImage image;
        ASSERT_EQ(Decode(image, file), S_OK);
        ASSERT_NE(image.palette, nullptr);
        for (UINT i = 0; i < 256; ++i) {
            const PALETTEENTRY expected = i >= 2 && i <= 5 ? c.expected : PALETTEENTRY{255, 255, 255, 255};
            ASSERT_EQ(std::memcmp(&image.palette[i], &expected, 4), 0) << "entry " << i;
        }
        // Indices are kept as stored, so pixel 0 reads 2 and pixel 3 reads 5.
        EXPECT_EQ(image.pixels[0], 2);
        EXPECT_EQ(image.pixels[3], 5);
    }
}

// The body is a 3-byte image ID, then a colour map of 2 entries of 24 bits (6 bytes), then one
// 32-bit pixel. A true-colour image skips the map and builds no palette.
TEST(DecodeTga, ColorMapsOfTrueColorImagesAreSkipped) {
    TgaHeaderFields fields;
    fields.idLength = 3;
    fields.colorMapType = 1;
    fields.colorMapLength = 2;
    fields.colorMapEntryBits = 24;
    fields.pixelDepth = 32;
    const std::vector<BYTE> file = MakeTga(fields, {'i', 'd', '!', 1, 2, 3, 4, 5, 6, 0xAA, 0xBB, 0xCC, 0xDD});
    DecodedImage image;
    ASSERT_EQ(Decode(image, file), S_OK);
    // The pixels start after header, ID and map: 18 + 3 + 6 = 27.
    EXPECT_EQ(image.pixels, file.data() + 18 + 3 + 6);
    EXPECT_EQ(image.palette, nullptr);

    // A colour map the header describes but says is absent is skipped all the same.
    fields.colorMapType = 0;
    const std::vector<BYTE> absent = MakeTga(fields, {'i', 'd', '!', 1, 2, 3, 4, 5, 6, 0xAA, 0xBB, 0xCC, 0xDD});
    DecodedImage skipped;
    ASSERT_EQ(Decode(skipped, absent), S_OK);
    EXPECT_EQ(skipped.pixels, absent.data() + 18 + 3 + 6);
}

TEST(DecodeTga, RefusesMalformedAndUnsupportedHeaders) {
    struct Case {
        const char* what;
        TgaHeaderFields fields;
        std::vector<BYTE> body;
    };
    // Each case starts from the default 1 x 1, 32-bit, top-down true-colour header and changes
    // only what its lambda sets.
    auto with = [](auto change) {
        TgaHeaderFields fields;
        fields.width = 1;
        fields.height = 1;
        change(fields);
        return fields;
    };
    const std::vector<BYTE> pixel = {1, 2, 3, 4};
    // Each body is sized so that only the named fault remains. For example, entry 250 with 10
    // entries would reach entry 259 of a 256-entry palette, and its 31 bytes hold the 30 map bytes
    // plus one pixel. The "past the end" cases need 5 ID bytes and 12 map bytes but get 4 and 11.
    const Case cases[] = {
        {"colour-map type 2", with([](TgaHeaderFields& f) { f.colorMapType = 2; }), pixel},
        {"image type 0", with([](TgaHeaderFields& f) { f.imageType = 0; }), pixel},
        {"image type 8", with([](TgaHeaderFields& f) { f.imageType = 8; }), pixel},
        {"image type 4", with([](TgaHeaderFields& f) { f.imageType = 4; }), pixel},
        {"image type 32", with([](TgaHeaderFields& f) { f.imageType = 32; }), pixel},
        {"width 0", with([](TgaHeaderFields& f) { f.width = 0; }), pixel},
        {"height 0", with([](TgaHeaderFields& f) { f.height = 0; }), pixel},
        {"true colour of 8 bits", with([](TgaHeaderFields& f) { f.pixelDepth = 8; }), pixel},
        {"greyscale of 16 bits", with([](TgaHeaderFields& f) { f.imageType = 3; f.pixelDepth = 16; }), pixel},
        {"colour-mapped without a colour map", with([](TgaHeaderFields& f) { f.imageType = 1; f.pixelDepth = 8; }),
         pixel},
        {"colour-mapped of 16 bits",
         with([](TgaHeaderFields& f) {
             f.imageType = 1;
             f.colorMapType = 1;
             f.colorMapLength = 1;
             f.colorMapEntryBits = 24;
             f.pixelDepth = 16;
         }),
         {1, 2, 3, 0, 0}},
        {"colour-map entries of 8 bits on a true-colour image",
         with([](TgaHeaderFields& f) {
             f.colorMapType = 1;
             f.colorMapLength = 1;
             f.colorMapEntryBits = 8;
         }),
         {9, 1, 2, 3, 4}},
        {"colour map from entry 250 with 10 entries",
         with([](TgaHeaderFields& f) {
             f.imageType = 1;
             f.colorMapType = 1;
             f.colorMapFirst = 250;
             f.colorMapLength = 10;
             f.colorMapEntryBits = 24;
             f.pixelDepth = 8;
         }),
         std::vector<BYTE>(31, 0)},
        {"image ID past the end", with([](TgaHeaderFields& f) { f.idLength = 5; }), pixel},
        {"colour map past the end",
         with([](TgaHeaderFields& f) {
             f.colorMapType = 1;
             f.colorMapLength = 3;
             f.colorMapEntryBits = 32;
         }),
         std::vector<BYTE>(11, 0)},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        EXPECT_EQ(Decode(image, MakeTga(c.fields, c.body)), E_FAIL) << c.what;
    }
    // The 18-byte header is passed as 17 bytes, one short of a full header.
    const std::vector<BYTE> header = MakeTga(TgaHeaderFields{}, {});
    DecodedImage tooShort;
    EXPECT_EQ(tooShort.DecodeTga(header.data(), 17), E_FAIL);
    DecodedImage greyscale16;
    // The fixture is a 16-bit greyscale picture, which the decoder refuses.
    EXPECT_EQ(Decode(greyscale16, ReadFixture("grey16_bottom.tga")), E_FAIL);
}

// A packet byte with bit 7 set is a run of one pixel repeated, and a clear bit 7 means that many
// raw pixels follow. The low 7 bits hold the count minus one.
TEST(DecodeTga, RunPacketsRepeatTheirPixelAndCarryIntoTheNextRow) {
    TgaHeaderFields fields;
    fields.imageType = 10;
    fields.width = 4;
    fields.height = 1;
    const std::vector<BYTE> four = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    {
        DecodedImage image;
        // 0x83 repeats pixel {1, 2, 3, 4} four times, which fills the 4-pixel row exactly.
        ASSERT_EQ(Decode(image, MakeTga(fields, {0x83, 1, 2, 3, 4})), S_OK);
        EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + 16), four);
    }
    // 3 x 2 grey, bottom-up: a run of 4 crosses from the first stored row (the bottom
    // row) into the second, then a raw packet of 2 finishes it.
    fields.imageType = 11;
    fields.width = 3;
    fields.height = 2;
    fields.pixelDepth = 8;
    fields.descriptor = 0;
    {
        DecodedImage image;
        // The run of 4 sevens fills the 3 pixels of the bottom row and then the first pixel of the
        // top row. The raw packet 0x01 supplies 8 and 9 for the rest, and reading out top row
        // first gives 7 8 9 then 7 7 7.
        ASSERT_EQ(Decode(image, MakeTga(fields, {0x83, 7, 0x01, 8, 9})), S_OK);
        EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + 6), (std::vector<BYTE>{7, 8, 9, 7, 7, 7}));
    }
    // A raw packet crossing rows, right to left.
    fields.descriptor = 0x30;
    {
        DecodedImage image;
        // Descriptor 0x30 means top-down and right to left. The raw packet of five fills row 0
        // from x 2 down to 0 with 1, 2, 3, and row 1 with 4 at x 2 and 5 at x 1. The one-pixel run
        // 0x80 puts 6 at x 0, which gives 3 2 1 / 6 5 4.
        ASSERT_EQ(Decode(image, MakeTga(fields, {0x04, 1, 2, 3, 4, 5, 0x80, 6})), S_OK);
        EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + 6), (std::vector<BYTE>{3, 2, 1, 6, 5, 4}));
    }
    // A packet running past the last pixel writes nothing outside the image.
    fields.descriptor = 0x20;
    {
        DecodedImage image;
        // The run of 128 stops after the 6 pixels of the image. The raw packet of 128 decodes with
        // only 9 pixels present, because the decoder needs no bytes past the last pixel.
        ASSERT_EQ(Decode(image, MakeTga(fields, {0xFF, 5})), S_OK);
        EXPECT_EQ(std::vector<BYTE>(image.pixels, image.pixels + 6), std::vector<BYTE>(6, 5));
        DecodedImage raw;
        ASSERT_EQ(Decode(raw, MakeTga(fields, {0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9})), S_OK);
        EXPECT_EQ(std::vector<BYTE>(raw.pixels, raw.pixels + 6), (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    }
}

// Images of several megabytes get their reordered pixels in a buffer of their own size class
// (huge-page aligned); the rows land in order, and the record frees the buffer.
TEST(DecodeTga, LargeBottomUpAndRunLengthImagesAreReordered) {
    TgaHeaderFields fields;
    fields.width = 1024;
    // 1024 x 640 x 4 bytes is 2,621,440. Descriptor 0x08 leaves bit 5 clear, so the rows are
    // stored bottom-up with attribute bits 8.
    fields.height = 640;  // 2.5 MiB of pixels
    fields.descriptor = 0x08;
    // The pixel value holds y above bit 10 and x below it, so a row or column landing in the wrong
    // place changes the value read back.
    auto pixel = [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | (y << 10) | x; };
    std::vector<BYTE> raw, runs;
    for (std::uint32_t row = 0; row < 640; ++row) {
        const std::uint32_t y = 639 - row;  // stored bottom row first
        for (std::uint32_t x = 0; x < 1024; ++x) {
            const std::uint32_t p = pixel(x, y);
            raw.insert(raw.end(), {BYTE(p), BYTE(p >> 8), BYTE(p >> 16), BYTE(p >> 24)});
        }
        // Eight run packets of 128 equal pixels per row.
        for (std::uint32_t packet = 0; packet < 8; ++packet) {
            const std::uint32_t p = pixel(packet, y);
            // Each run packet covers 128 pixels and takes its colour from the packet number, so
            // decoded x should equal pixel(x / 128, y). For example, x 1023 comes from packet 7.
            runs.insert(runs.end(), {0xFF, BYTE(p), BYTE(p >> 8), BYTE(p >> 16), BYTE(p >> 24)});
        }
    }
    DecodedImage image;
    ASSERT_EQ(Decode(image, MakeTga(fields, raw)), S_OK);
    fields.imageType = 10;
    DecodedImage runImage;
    ASSERT_EQ(Decode(runImage, MakeTga(fields, runs)), S_OK);
    for (std::uint32_t y : {0u, 1u, 320u, 639u}) {
        for (std::uint32_t x : {0u, 5u, 1023u}) {
            std::uint32_t decoded, run;
            std::memcpy(&decoded, image.pixels + std::size_t(y) * image.rowPitch + x * 4, 4);
            std::memcpy(&run, runImage.pixels + std::size_t(y) * runImage.rowPitch + x * 4, 4);
            EXPECT_EQ(decoded, pixel(x, y)) << x << ", " << y;
            EXPECT_EQ(run, pixel(x / 128, y)) << x << ", " << y;
        }
    }
}

TEST(DecodeTga, EveryTruncationOfThePixelDataIsRefused) {
    // Each prefix is decoded from a buffer of exactly its length, so that a read past the
    // end shows up under the address sanitizer.
    for (const FixtureCase& fixture : FIXTURES) {
        SCOPED_TRACE(fixture.name);
        const std::vector<BYTE> file = ReadFixture(fixture.name);
        // The decoder needs the bytes up to the footer and no further, so that point is where
        // decoding starts to succeed.
        const std::size_t dataEnd = file.size() - PILLOW_FOOTER;
        for (std::size_t length = 0; length <= dataEnd; ++length) {
            std::unique_ptr<BYTE[]> prefix(new BYTE[length == 0 ? 1 : length]);
            std::memcpy(prefix.get(), file.data(), length);
            DecodedImage image;
            image.loadPixels = TRUE;
            const HRESULT hr = image.DecodeTga(prefix.get(), static_cast<UINT>(length));
            // Every length short of the full data, including 0 and the bare header, must fail.
            if (length < dataEnd) {
                EXPECT_EQ(hr, E_FAIL) << "length " << length;
            } else {
                EXPECT_EQ(hr, S_OK);
            }
        }
    }
}

// 8192 x 8192 at 4 bytes needs 256 MiB of pixels, but the body holds only two run packets or ten
// raw bytes. The loop covers raw and run-length data in both row orders.
TEST(DecodeTga, ImagesTooLargeForTheirDataAreRefusedBeforeAllocating) {
    TgaHeaderFields fields;
    fields.width = 8192;  // the largest square within MAX_IMAGE_PIXELS
    fields.height = 8192;
    fields.pixelDepth = 32;
    for (BYTE type : {BYTE{2}, BYTE{10}}) {
        for (BYTE descriptor : {BYTE{0}, BYTE{0x20}}) {
            fields.imageType = type;
            fields.descriptor = descriptor;
            DecodedImage image;
            EXPECT_EQ(Decode(image, MakeTga(fields, {0xFF, 1, 2, 3, 4, 0xFF, 1, 2, 3, 4})), E_FAIL);
            DecodedImage described;
            // Without loading pixels the same header is accepted, and its description gives the
            // full 32768-byte row and 8192 rows.
            ASSERT_EQ(Decode(described, MakeTga(fields, {0xFF, 1, 2, 3, 4}), FALSE), S_OK);
            EXPECT_EQ(described.rowPitch, 8192u * 4u);
            EXPECT_EQ(described.height, 8192u);
        }
    }
}

}  // namespace
