// Windows bitmap and bare DIB decoding: tool-written files and hand-built headers.
#include <cstring>

#include <gtest/gtest.h>

#include "decoder_fixtures.h"

using namespace fixtures;

namespace {

// A bare DIB: the info header, the masks of a short bit-field header, the colour table and
// the pixel bytes.
struct DibShape {
    // BuildDib cuts its 40 written bytes to a smaller size; from 108 up the four masks sit inside
    // the header, and below that only bit-field compression adds three masks after it.
    std::uint32_t headerSize = 40;
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::uint32_t planes = 1;
    std::uint32_t bitCount = 8;
    // 1 and 2 are the run-length codes of 8 and 4 bits and 3 the bit fields; 4 and 5 are the
    // embedded JPEG and PNG cases of RejectedHeaders.
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    Bytes table;                            // blue, green, red, reserved per entry
    Bytes pixels;
};

// Lays out the 40-byte info header little-endian, resizes it to headerSize, then appends the
// masks, table and pixels with no gaps. Example: headerSize 40 with compression 3 and no table
// gives 40 header bytes and 12 mask bytes, so the pixels start at 52, as
// EveryBitFieldRowWithShortAndLongHeaders expects.
Bytes BuildDib(const DibShape& shape) {
    Bytes out;
    PutLe32(out, shape.headerSize);
    PutLe32(out, std::uint32_t(shape.width));
    PutLe32(out, std::uint32_t(shape.height));
    PutLe16(out, shape.planes);
    PutLe16(out, shape.bitCount);
    PutLe32(out, shape.compression);
    for (int i = 0; i < 3; ++i) PutLe32(out, 0);  // image size, resolution
    PutLe32(out, shape.colorsUsed);
    PutLe32(out, 0);  // colours important
    // A long header holds the masks at offsets 40 to 55, inside the 108 bytes kept by the resize
    // below.
    if (shape.headerSize >= 108) {
        for (std::uint32_t mask : shape.masks) PutLe32(out, mask);
    }
    // Pads a long header with zeros to its size, and cuts the 40 written bytes for a shorter size
    // such as the 39 of RejectedHeaders.
    out.resize(shape.headerSize, 0);
    // The short header keeps its three colour masks, with no alpha, just after it and before the
    // colour table.
    if (shape.compression == 3 && shape.headerSize < 108) {
        for (int i = 0; i < 3; ++i) PutLe32(out, shape.masks[i]);
    }
    out.insert(out.end(), shape.table.begin(), shape.table.end());
    out.insert(out.end(), shape.pixels.begin(), shape.pixels.end());
    return out;
}

// Prefixes the 14-byte file header: the type 'BM', a size that counts this header and the DIB, and
// two zero 32-bit words. Example: a DIB of 1072 bytes gets the size 1086.
Bytes WithFileHeader(const Bytes& dib) {
    Bytes out = {'B', 'M'};
    PutLe32(out, std::uint32_t(dib.size() + 14));
    PutLe32(out, 0);
    PutLe32(out, 0);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

// Decodes a bare DIB after Prepare; with loadPixels FALSE only the description is asked for.
HRESULT Dib(DecodedImage& image, const Bytes& bytes, BOOL loadPixels = TRUE) {
    Prepare(image, loadPixels);
    return image.DecodeDib(bytes.data(), UINT(bytes.size()));
}

// As Dib, but the bytes begin with the 14-byte file header.
HRESULT Bmp(DecodedImage& image, const Bytes& bytes, BOOL loadPixels = TRUE) {
    Prepare(image, loadPixels);
    return image.DecodeBmp(bytes.data(), UINT(bytes.size()));
}

// The colour of the P8 index at (x, y), looked up in the image's palette; the image must hold both
// pixels and a palette.
Rgb PaletteColour(const DecodedImage& image, unsigned x, unsigned y) {
    const PALETTEENTRY& e = image.palette[Row(image, y)[x]];
    return {e.peRed, e.peGreen, e.peBlue};
}

void ExpectRgb(Rgb want, Rgb got, unsigned x, unsigned y) {
    EXPECT_EQ(want.r, got.r) << "at " << x << "," << y;
    EXPECT_EQ(want.g, got.g) << "at " << x << "," << y;
    EXPECT_EQ(want.b, got.b) << "at " << x << "," << y;
}

// Entries from first to 255 must be opaque white. ASSERT_TRUE returns from this helper at the
// first bad entry, so a broken palette reports one failure instead of up to 256.
void ExpectOpaqueWhiteFrom(const DecodedImage& image, unsigned first) {
    for (unsigned i = first; i < 256; ++i) {
        const PALETTEENTRY& e = image.palette[i];
        ASSERT_TRUE(e.peRed == 255 && e.peGreen == 255 && e.peBlue == 255 && e.peFlags == 255) << "entry " << i;
    }
}

}  // namespace

TEST(BmpDecoder, PalettisedFilesBecomeP8WithTheirColours) {
    struct Case {
        const char* file;
        unsigned tableEntries;
    };
    // tableEntries is how many palette entries come from the file; the RLE8 file's table gives all
    // 256, so it has no white entries to check.
    for (const Case& c : {Case{"bmp_pal4.bmp", 16}, Case{"bmp_pal8_16colours.bmp", 16}, Case{"bmp_rle8.bmp", 256}}) {
        SCOPED_TRACE(c.file);
        const Bytes file = ReadFixture(c.file);
        DecodedImage image;
        ASSERT_EQ(S_OK, Bmp(image, file));
        EXPECT_EQ(D3DFMT_P8, image.format);
        EXPECT_EQ(9u, image.width);
        EXPECT_EQ(3u, image.height);
        EXPECT_EQ(1u, image.depth);
        // Nine one-byte indices padded to a multiple of 4 make 12 bytes, for the 4-bit and
        // run-length files as well, since all of them become P8.
        EXPECT_EQ(12u, image.rowPitch);
        EXPECT_EQ(0u, image.slicePitch);
        EXPECT_TRUE(image.ownsPixels);
        ASSERT_TRUE(image.palette && image.ownsPalette);
        for (unsigned y = 0; y < 3; ++y)
            for (unsigned x = 0; x < 9; ++x) ExpectRgb(Sixteen(SixteenIndex(x, y)), PaletteColour(image, x, y), x, y);
        // The file's entries come with peFlags 255, opaque, like the white fill after them.
        for (unsigned i = 0; i < c.tableEntries; ++i) EXPECT_EQ(255, image.palette[i].peFlags);
        ExpectOpaqueWhiteFrom(image, c.tableEntries);
    }
}

TEST(BmpDecoder, SixteenColoursUsedFillTheRestOfThePaletteWithOpaqueWhite) {
    const Bytes file = ReadFixture("bmp_pal8_16colours.bmp");
    DecodedImage image;
    ASSERT_EQ(S_OK, Bmp(image, file));
    for (unsigned i = 0; i < 16; ++i) ExpectRgb(Sixteen(i), {image.palette[i].peRed, image.palette[i].peGreen, image.palette[i].peBlue}, i, 0);
    ExpectOpaqueWhiteFrom(image, 16);
}

TEST(BmpDecoder, OneBitFileGivesIndicesZeroAndOne) {
    const Bytes file = ReadFixture("bmp_pal1.bmp");
    DecodedImage image;
    ASSERT_EQ(S_OK, Bmp(image, file));
    EXPECT_EQ(D3DFMT_P8, image.format);
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 9; ++x) {
            // A 1-bit file gives two entries, so any index above 1 would read the white fill.
            const BYTE index = Row(image, y)[x];
            ASSERT_LE(index, 1);
            // The fixture's pattern is red 255 where (x + y) % 3 is 0, for example at (0, 0), (2,
            // 1) and (1, 2), and 0 elsewhere.
            const BYTE want = (x + y) % 3 == 0 ? 255 : 0;
            EXPECT_EQ(want, image.palette[index].peRed) << x << "," << y;
        }
    EXPECT_EQ(0, image.palette[0].peRed);
    EXPECT_EQ(255, image.palette[1].peRed);
    ExpectOpaqueWhiteFrom(image, 2);
}

// Three pixels of 3 bytes make 9, padded to 12 in both the file and the buffer; the buffer's row 0
// is the file's last stored row.
TEST(BmpDecoder, TwentyFourBitBottomUpRowsArePaddedToTwelveBytesAndReversed) {
    const Bytes file = ReadFixture("bmp_rgb24_w3.bmp");
    DecodedImage image;
    ASSERT_EQ(S_OK, Bmp(image, file));
    EXPECT_EQ(D3DFMT_R8G8B8, image.format);
    EXPECT_EQ(12u, image.rowPitch);
    ASSERT_EQ(4u, image.height);
    EXPECT_TRUE(image.ownsPixels);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 3; ++x) {
            const BYTE* p = Row(image, y) + 3 * x;
            // Pixels are stored blue, green, red, so p[2] is red.
            ExpectRgb(SourceRgb(x, y), {p[2], p[1], p[0]}, x, y);
        }
    // The first file row (at the pixel-data offset) is the bottom row of the image.
    EXPECT_EQ(0, std::memcmp(file.data() + 54, Row(image, 3), 12));
}

// Five 4-byte pixels make 20 bytes, already a multiple of 4; the fourth byte of each pixel is not
// checked.
TEST(BmpDecoder, ThirtyTwoBitFileKeepsItsBytesAsX8R8G8B8) {
    const Bytes file = ReadFixture("bmp_rgb32.bmp");
    DecodedImage image;
    ASSERT_EQ(S_OK, Bmp(image, file));
    EXPECT_EQ(D3DFMT_X8R8G8B8, image.format);
    EXPECT_EQ(20u, image.rowPitch);
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 5; ++x) {
            const BYTE* p = Row(image, y) + 4 * x;
            ExpectRgb(SourceRgb(x, y), {p[2], p[1], p[0]}, x, y);
        }
}

TEST(BmpDecoder, ToolWrittenR5G6B5BitFieldsInAV5Header) {
    const Bytes file = ReadFixture("bmp_rgb565_v5.bmp");
    DecodedImage image;
    ASSERT_EQ(S_OK, Bmp(image, file));
    EXPECT_EQ(D3DFMT_R5G6B5, image.format);
    EXPECT_EQ(12u, image.rowPitch);  // 5 pixels of 2 bytes, padded to 4
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 5; ++x) {
            const BYTE* p = Row(image, y) + 2 * x;
            // A little-endian 16-bit pixel: red in bits 11 to 15, green in 5 to 10, blue in 0 to
            // 4. Example: a source red of 255 scales to 31.0, the largest 5-bit value.
            const unsigned v = p[0] | p[1] << 8;
            const Rgb s = SourceRgb(x, y);
            // The writer may round to the nearest step; allow one step either way.
            EXPECT_NEAR(s.r * 31.0 / 255, (v >> 11) & 31, 1.0) << x << "," << y;
            EXPECT_NEAR(s.g * 63.0 / 255, (v >> 5) & 63, 1.0) << x << "," << y;
            EXPECT_NEAR(s.b * 31.0 / 255, v & 31, 1.0) << x << "," << y;
        }
}

TEST(BmpDecoder, EveryBitFieldRowWithShortAndLongHeaders) {
    struct MaskRow {
        std::uint32_t bitCount, red, green, blue, alpha;
        D3DFORMAT format;
    };
    // Each row gives a bit count, the red, green, blue and alpha masks, and the format they must
    // yield; A8L8 repeats the same 0xFF mask in all three colour slots.
    const MaskRow rows[] = {
        {16, 0xFF, 0xFF, 0xFF, 0xFF00, D3DFMT_A8L8},
        {16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
        {16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
        {16, 0xF00, 0xF0, 0xF, 0, D3DFMT_X4R4G4B4},
        {16, 0xE0, 0x1C, 0x3, 0xFF00, D3DFMT_A8R3G3B2},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
        {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, D3DFMT_A2B10G10R10},
        {32, 0xFFFF, 0xFFFF0000, 0, 0, D3DFMT_G16R16},
    };
    for (const MaskRow& row : rows) {
        // Each row is tried with the short 40-byte header and with the 108-byte one that carries
        // the alpha mask.
        for (std::uint32_t headerSize : {40u, 108u}) {
            SCOPED_TRACE(testing::Message() << "format " << row.format << ", header " << headerSize);
            DibShape shape;
            shape.headerSize = headerSize;
            shape.width = 3;
            shape.height = 2;
            shape.bitCount = row.bitCount;
            shape.compression = 3;
            shape.masks[0] = row.red;
            shape.masks[1] = row.green;
            shape.masks[2] = row.blue;
            shape.masks[3] = row.alpha;
            // Three pixels a row, rounded up to 4 bytes: 16 bits give 6 and then 8, 24 bits give 9
            // and then 12, and 32 bits give 12.
            const unsigned stride = (row.bitCount / 8 * 3 + 3) & ~3u;
            // i * 7 + 1 makes every byte of the two rows differ, so a swapped or shifted row
            // shows.
            for (unsigned i = 0; i < stride * 2; ++i) shape.pixels.push_back(BYTE(i * 7 + 1));
            const Bytes dib = BuildDib(shape);
            DecodedImage image;
            const HRESULT hr = Dib(image, dib);
            // A 40-byte header carries no alpha mask: the masks then read as the row with the
            // same colour masks and no alpha, if there is one.
            D3DFORMAT want = row.format;
            // Example: A1R5G5B5 read without its alpha mask expects X1R5G5B5, while A8L8, A8R3G3B2
            // and A2B10G10R10 have no alpha-free twin, stay UNKNOWN and must fail.
            if (headerSize == 40 && row.alpha != 0) {
                want = D3DFMT_UNKNOWN;
                for (const MaskRow& other : rows) {
                    if (other.bitCount == row.bitCount && other.red == row.red && other.green == row.green &&
                        other.blue == row.blue && other.alpha == 0) {
                        want = other.format;
                    }
                }
            }
            if (want == D3DFMT_UNKNOWN) {
                EXPECT_EQ(E_FAIL, hr);
                continue;
            }
            ASSERT_EQ(S_OK, hr);
            EXPECT_EQ(want, image.format);
            EXPECT_EQ(stride, image.rowPitch);
            // Bottom-up: the bottom buffer row holds the first stored row, which begins right
            // after the header (and after the three masks of the short header).
            const std::size_t pixelsAt = headerSize + (headerSize < 108 ? 12 : 0);
            // Only the pixel bytes of each row are compared, not its padding.
            EXPECT_EQ(0, std::memcmp(dib.data() + pixelsAt, Row(image, 1), row.bitCount / 8 * 3));
            EXPECT_EQ(0, std::memcmp(dib.data() + pixelsAt + stride, Row(image, 0), row.bitCount / 8 * 3));
        }
    }
    // Masks of no row, and a bit count that does not belong to the masks.
    for (std::uint32_t bitCount : {16u, 32u}) {
        DibShape shape;
        shape.headerSize = 108;
        shape.bitCount = bitCount;
        shape.compression = 3;
        shape.masks[0] = 0xFF0000;
        shape.masks[1] = 0xFF00;
        shape.masks[2] = 0xFF;
        // At 16 bits the 24-bit colour masks cannot fit the pixel; at 32 bits the alpha mask 0xFF
        // overlaps blue. Both must fail.
        shape.masks[3] = bitCount == 16 ? 0 : 0xFF;
        // 64 zero bytes cover the default 4 x 2 image at either bit count.
        shape.pixels.assign(64, 0);
        DecodedImage image;
        EXPECT_EQ(E_FAIL, Dib(image, BuildDib(shape))) << bitCount;
    }
}

TEST(BmpDecoder, SixteenBitUncompressedIsX1R5G5B5) {
    DibShape shape;
    shape.bitCount = 16;
    shape.width = 3;
    shape.height = 1;
    // Three little-endian pixels, 0x7C1F, 0x03E0 and 0x001F, then two padding bytes that make up
    // the 8-byte row.
    shape.pixels = {0x1F, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0};
    const Bytes dib = BuildDib(shape);
    DecodedImage image;
    ASSERT_EQ(S_OK, Dib(image, dib));
    EXPECT_EQ(D3DFMT_X1R5G5B5, image.format);
    EXPECT_EQ(8u, image.rowPitch);
    // With a single row the row order does not matter, so the first 6 bytes compare directly.
    EXPECT_EQ(0, std::memcmp(shape.pixels.data(), image.pixels, 6));
}

TEST(BmpDecoder, TopDownRowsOfWholeBytesAreUsedInPlace) {
    DibShape shape;
    shape.bitCount = 24;
    shape.width = 3;
    // A negative height marks the rows as top-down; the image's height is its magnitude.
    shape.height = -2;
    for (unsigned i = 0; i < 24; ++i) shape.pixels.push_back(BYTE(i));
    const Bytes dib = BuildDib(shape);
    DecodedImage image;
    ASSERT_EQ(S_OK, Dib(image, dib));
    EXPECT_EQ(2u, image.height);
    // With no colour table the rows start right after the 40-byte header, and this top-down 24-bit
    // image is not copied: pixels points into dib and the image does not own them.
    EXPECT_EQ(dib.data() + 40, image.pixels);
    EXPECT_FALSE(image.ownsPixels);
    EXPECT_EQ(12u, image.rowPitch);
}

TEST(BmpDecoder, TopDownOneAndFourBitRowsAreExpandedTopRowFirst) {
    DibShape one;
    one.bitCount = 1;
    one.width = 10;
    one.height = -2;
    one.table = {0, 0, 0, 0, 255, 255, 255, 0};
    // Each stored row is 4 bytes; 0xA0 0x40, read most significant bit first, give 1 0 1 0 0 0 0 0
    // 0 1 for the ten pixels.
    one.pixels = {0xA0, 0x40, 0, 0, 0x01, 0x80, 0, 0};
    DecodedImage image;
    ASSERT_EQ(S_OK, Dib(image, BuildDib(one)));
    const BYTE want1[2][10] = {{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0}};
    // Expanded to one byte per pixel, the ten indices pad to 12.
    EXPECT_EQ(12u, image.rowPitch);
    for (unsigned y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(want1[y], Row(image, y), 10)) << y;

    DibShape four;
    four.bitCount = 4;
    four.width = 3;
    four.height = -2;
    four.colorsUsed = 6;
    four.table.assign(24, 0);
    // High nibble first: 0x12 0x30 give 1, 2, 3, and 0x45 0x50 give 4, 5, 5.
    four.pixels = {0x12, 0x30, 0, 0, 0x45, 0x50, 0, 0};
    DecodedImage image4;
    ASSERT_EQ(S_OK, Dib(image4, BuildDib(four)));
    const BYTE want4[2][3] = {{1, 2, 3}, {4, 5, 5}};
    for (unsigned y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(want4[y], Row(image4, y), 3)) << y;
    // colorsUsed 6 with a 24-byte table, so entries 6 onward are the white fill.
    ExpectOpaqueWhiteFrom(image4, 6);
}

TEST(BmpDecoder, RunLengthEightBitCodes) {
    // 03 41: three pixels of 0x41 on the bottom row; 00 00: end of line; 00 01: end of bitmap.
    DibShape shape;
    shape.compression = 1;
    shape.width = 4;
    shape.height = 2;
    shape.colorsUsed = 1;
    shape.table = {1, 2, 3, 0};
    // The trailing 05 77 comes after the end-of-bitmap code and must not be drawn, so the top row
    // stays at index 0.
    shape.pixels = {0x03, 0x41, 0x00, 0x00, 0x00, 0x01, 0x05, 0x77};
    DecodedImage image;
    ASSERT_EQ(S_OK, Dib(image, BuildDib(shape)));
    const BYTE bottom[4] = {0x41, 0x41, 0x41, 0};
    const BYTE top[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bottom, Row(image, 1), 4));
    EXPECT_EQ(0, std::memcmp(top, Row(image, 0), 4));
}

TEST(BmpDecoder, RunLengthFourBitAbsoluteRunOfFiveTakesFourBytes) {
    // 00 05 then 3 data bytes and 1 padding byte; then an encoded run 02 67 and the end.
    DibShape shape;
    shape.compression = 2;
    shape.bitCount = 4;
    shape.width = 8;
    shape.height = 1;
    shape.colorsUsed = 1;
    shape.table = {1, 2, 3, 0};
    // The absolute run's 5 nibbles take 3 bytes, padded to an even count by the 0x00; the run 02
    // 67 then alternates 6 and 7 over two pixels, which leaves the last pixel at 0.
    shape.pixels = {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x02, 0x67, 0x00, 0x01};
    DecodedImage image;
    ASSERT_EQ(S_OK, Dib(image, BuildDib(shape)));
    const BYTE want[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    EXPECT_EQ(0, std::memcmp(want, Row(image, 0), 8));
}

TEST(BmpDecoder, RunLengthDeltasAndAbsoluteRunsAcrossRows) {
    // RLE8 on 4 x 3: a delta (1, 1) from the bottom-left, an absolute run of 3 (padded), the
    // end of line, and a run on the top row.
    DibShape shape;
    shape.compression = 1;
    shape.width = 4;
    shape.height = 3;
    shape.colorsUsed = 1;
    shape.table = {1, 2, 3, 0};
    shape.pixels = {0x00, 0x02, 0x01, 0x01, 0x00, 0x03, 0x0A, 0x0B, 0x0C, 0x00,
                   0x00, 0x00, 0x02, 0x0D, 0x00, 0x01};
    DecodedImage image;
    ASSERT_EQ(S_OK, Dib(image, BuildDib(shape)));
    // Buffer row 0 is the top: the delta moves right 1 and up 1 into the middle row, and the end
    // of line then starts the top row.
    const BYTE want[3][4] = {{0x0D, 0x0D, 0, 0}, {0, 0x0A, 0x0B, 0x0C}, {0, 0, 0, 0}};
    for (unsigned y = 0; y < 3; ++y) EXPECT_EQ(0, std::memcmp(want[y], Row(image, y), 4)) << y;
}

TEST(BmpDecoder, RunLengthDataThatLeavesItsRowEndsDecoding) {
    // A row is the image's width and the file row's padding to 4 bytes: runs into the padding
    // (some writers fill it) drop those pixels and go on; anything past it ends decoding.
    struct Case {
        const char* name;
        std::uint32_t compression;
        std::int32_t width;
        Bytes codes;
        BYTE bottom[4];
        BYTE top[4];
    };
    // Example: at width 3 a row spans 4 bytes, so the run of 4 fills three pixels, drops one, and
    // decoding still reaches the top row; at width 4 the run of 6 passes the row's 4 bytes, and
    // the top row stays empty.
    const Case cases[] = {
        {"run longer than the row", 1, 4, {0x06, 0x11, 0x00, 0x00, 0x02, 0x22, 0x00, 0x01}, {0x11, 0x11, 0x11, 0x11}, {}},
        {"run into the row's padding", 1, 3, {0x04, 0x11, 0x00, 0x00, 0x02, 0x22, 0x00, 0x01}, {0x11, 0x11, 0x11}, {0x22, 0x22}},
        {"absolute run longer than the row", 1, 4, {0x00, 0x06, 1, 2, 3, 4, 5, 6, 0x00, 0x00, 0x02, 0x09}, {1, 2, 3, 4}, {}},
        {"delta past the row's end", 1, 4, {0x02, 0x05, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x02, 0x07}, {5, 5}, {}},
        {"delta into the row's padding", 1, 3, {0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x02, 0x07}, {}, {7, 7}},
        {"delta above the top row", 1, 4, {0x01, 0x07, 0x00, 0x02, 0x00, 0xFF, 0x04, 0x08}, {7}, {}},
        {"end of line past the top row", 1, 4, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03}, {}, {}},
        {"absolute run cut short by the end of the data", 1, 4, {0x01, 0x02, 0x00, 0x09, 1, 2}, {2}, {}},
        {"delta cut short by the end of the data", 1, 4, {0x01, 0x03, 0x00, 0x02, 0x01}, {3}, {}},
        {"no end-of-bitmap code", 1, 4, {0x02, 0x04, 0x00}, {4, 4}, {}},
        // A 4-pixel RLE4 row is stored in 4 bytes: 8 positions.
        {"four-bit run into the row's padding", 2, 4, {0x08, 0x12, 0x00, 0x00, 0x04, 0x34}, {1, 2, 1, 2}, {3, 4, 3, 4}},
        {"four-bit run past the row", 2, 4, {0x09, 0x12, 0x00, 0x00, 0x00, 0x04, 0x34, 0x56}, {1, 2, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibShape shape;
        shape.compression = c.compression;
        shape.bitCount = c.compression == 2 ? 4 : 8;
        shape.width = c.width;
        shape.height = 2;
        shape.colorsUsed = 16;
        shape.table.assign(64, 0);
        shape.pixels = c.codes;
        DecodedImage image;
        ASSERT_EQ(S_OK, Dib(image, BuildDib(shape)));
        // The missing initial values in bottom and top are zero, and only width bytes of each row
        // are compared.
        EXPECT_EQ(0, std::memcmp(c.bottom, Row(image, 1), c.width));
        EXPECT_EQ(0, std::memcmp(c.top, Row(image, 0), c.width));
    }
}

TEST(BmpDecoder, RejectedHeaders) {
    struct Case {
        const char* name;
        void (*change)(DibShape&);
        HRESULT want;
    };
    // Each case changes one thing in a shape that decodes as it stands, as FileHeaderChecks shows:
    // 4 x 2 at 8 bits, a 256-entry table and two 4-byte rows.
    const Case cases[] = {
        {"header size below 40", [](DibShape& s) { s.headerSize = 39; }, E_FAIL},
        {"two planes", [](DibShape& s) { s.planes = 2; }, E_FAIL},
        {"colour table beyond the data", [](DibShape& s) { s.colorsUsed = 300; }, E_FAIL},
        {"negative height with RLE8", [](DibShape& s) { s.compression = 1; s.height = -2; }, E_FAIL},
        {"negative height with RLE4",
         [](DibShape& s) { s.compression = 2; s.bitCount = 4; s.height = -2; s.table.resize(64); }, E_FAIL},
        {"embedded JPEG", [](DibShape& s) { s.compression = 4; }, E_NOTIMPL},
        {"embedded PNG", [](DibShape& s) { s.compression = 5; }, E_NOTIMPL},
        {"two bits per pixel", [](DibShape& s) { s.bitCount = 2; }, E_FAIL},
        {"RLE8 codes in a 4-bit bitmap", [](DibShape& s) { s.compression = 1; s.bitCount = 4; s.table.resize(64); }, E_FAIL},
        {"bit fields at 8 bits", [](DibShape& s) { s.compression = 3; s.bitCount = 8; }, E_FAIL},
        {"width 0", [](DibShape& s) { s.width = 0; }, E_FAIL},
        {"height 0", [](DibShape& s) { s.height = 0; }, E_FAIL},
        {"pixel rows cut short", [](DibShape& s) { s.pixels.resize(7); }, E_FAIL},
        {"size beyond 32 bits",
         [](DibShape& s) { s.bitCount = 32; s.table.clear(); s.width = 0x7FFFFFFF; s.height = 0x7FFFFFFF; }, E_FAIL},
        {"top-down rows the data cannot hold",
         [](DibShape& s) { s.bitCount = 24; s.table.clear(); s.width = 20000; s.height = -20000; }, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibShape shape;
        shape.width = 4;
        shape.height = 2;
        // 256 entries of 4 bytes; the 4-bit cases cut the table to 64 bytes, 16 entries, so the
        // table is not what fails them.
        shape.table.assign(1024, 0);
        // Two rows of four one-byte pixels need exactly 8 bytes, so the cut to 7 lacks the last
        // byte.
        shape.pixels.assign(8, 0);
        // Example: 0x7FFFFFFF pixels of 4 bytes make rows near 2^33 bytes, and 20000 rows of 60000
        // bytes come to 1.2 billion bytes against 8 bytes of data.
        c.change(shape);
        DecodedImage image;
        EXPECT_EQ(c.want, Dib(image, BuildDib(shape)));
    }
    DecodedImage image;
    // 39 zero bytes are too few to hold even the smallest header.
    const Bytes short39(39, 0);
    EXPECT_EQ(E_FAIL, Dib(image, short39));
}

TEST(BmpDecoder, FileHeaderChecks) {
    DibShape shape;
    shape.table.assign(1024, 0);
    shape.pixels.assign(8, 0);
    // The same shape as the base of RejectedHeaders, which decodes, now behind a file header.
    Bytes file = WithFileHeader(BuildDib(shape));
    {
        DecodedImage image;
        EXPECT_EQ(S_OK, Bmp(image, file));
    }
    Bytes wrongType = file;
    wrongType[1] = 'A';
    Bytes sizeBeyond = file;
    // Adds 1 to the size's low byte: 1086 becomes 1087, one byte past the data.
    sizeBeyond[2] += 1;
    for (const Bytes& bad : {wrongType, sizeBeyond, Prefix(file, 13)}) {
        DecodedImage image;
        EXPECT_EQ(E_FAIL, Bmp(image, bad));
    }
}

TEST(BmpDecoder, CompressionFourIsNotImplementedAndSoInvalidData) {
    DibShape shape;
    shape.compression = 4;
    shape.table.assign(1024, 0);
    shape.pixels.assign(8, 0);
    const Bytes file = WithFileHeader(BuildDib(shape));
    DecodedImage image;
    EXPECT_EQ(E_NOTIMPL, Bmp(image, file));
    // DecodeBmp reports the embedded JPEG as E_NOTIMPL, while DecodeImageFile reports the same
    // file as ERR_INVALID_DATA.
    DecodedImage dispatched;
    EXPECT_EQ(ERR_INVALID_DATA, dispatched.DecodeImageFile(file.data(), UINT(file.size()), nullptr, TRUE));
}

TEST(BmpDecoder, WithoutLoadPixelsOnlyTheDescriptionIsFilled) {
    const Bytes file = ReadFixture("bmp_pal8_16colours.bmp");
    DecodedImage image;
    ASSERT_EQ(S_OK, Bmp(image, file, FALSE));
    EXPECT_EQ(D3DFMT_P8, image.format);
    EXPECT_EQ(9u, image.width);
    EXPECT_EQ(12u, image.rowPitch);
    // pixels and palette stay null, though rowPitch is still worked out.
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_EQ(nullptr, image.palette);
}

TEST(BmpDecoder, ACutDibIsDescribedButNotLoaded) {
    // The DIB of a bitmap file, cut after its colour table and one byte of pixels: a
    // description needs no row.
    const Bytes file = ReadFixture("bmp_pal8_16colours.bmp");
    // From offset 14, past the file header: 40 header bytes, 16 entries of 4 bytes and a single
    // pixel byte, 105 bytes in all.
    const Bytes cut(file.begin() + 14, file.begin() + 14 + 40 + 16 * 4 + 1);
    DecodedImage image;
    ASSERT_EQ(S_OK, Dib(image, cut, FALSE));
    EXPECT_EQ(D3DFMT_P8, image.format);
    EXPECT_EQ(9u, image.width);
    EXPECT_EQ(3u, image.height);
    EXPECT_EQ(12u, image.rowPitch);
    EXPECT_EQ(nullptr, image.pixels);

    DecodedImage described;
    ImageInfo info;
    ASSERT_EQ(S_OK, described.DecodeImageFile(cut.data(), UINT(cut.size()), &info, FALSE));
    EXPECT_EQ(std::uint32_t(IMAGE_FILE_DIB), info.fileKind);
    EXPECT_EQ(3u, info.height);

    // Loading the same bytes needs all three 12-byte rows and fails; the dispatcher reports that
    // as ERR_INVALID_DATA.
    DecodedImage loaded;
    EXPECT_EQ(E_FAIL, Dib(loaded, cut));
    DecodedImage dispatched;
    EXPECT_EQ(ERR_INVALID_DATA, dispatched.DecodeImageFile(cut.data(), UINT(cut.size()), &info, TRUE));
}

TEST(BmpDecoder, DispatcherNamesBitmapsAndBareDibs) {
    const Bytes file = ReadFixture("bmp_rgb24_w3.bmp");
    DecodedImage image;
    ImageInfo info;
    ASSERT_EQ(S_OK, image.DecodeImageFile(file.data(), UINT(file.size()), &info, TRUE));
    EXPECT_EQ(std::uint32_t(IMAGE_FILE_BMP), info.fileKind);
    EXPECT_EQ(std::uint32_t(D3DFMT_R8G8B8), info.format);

    // Dropping the 14-byte file header leaves a bare DIB, which the dispatcher names
    // IMAGE_FILE_DIB with the same size.
    const Bytes dib(file.begin() + 14, file.end());
    DecodedImage bare;
    ASSERT_EQ(S_OK, bare.DecodeImageFile(dib.data(), UINT(dib.size()), &info, TRUE));
    EXPECT_EQ(std::uint32_t(IMAGE_FILE_DIB), info.fileKind);
    EXPECT_EQ(3u, info.width);
    EXPECT_EQ(4u, info.height);
}
