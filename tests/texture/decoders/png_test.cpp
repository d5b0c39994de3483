// PNG decoding through libpng, on files written by netpbm's pnmtopng and pamtopng.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include <zlib.h>

#include <gtest/gtest.h>

#include "decoder_fixtures.h"
#include "texture/decoders/decoder_test_controls.h"

using namespace fixtures;

namespace {

// Resets the record through Prepare, marks it as a PNG and calls DecodePng directly rather than
// going through DecodeImageFile. With loadPixels FALSE the tests expect only the description to be
// filled.
HRESULT Png(DecodedImage& image, const Bytes& bytes, BOOL loadPixels = TRUE) {
    Prepare(image, loadPixels);
    image.fileKind = IMAGE_FILE_PNG;
    return image.DecodePng(bytes.data(), UINT(bytes.size()));
}

// Little-endian: the low byte goes first, so 0x1234 becomes 34 12. That is the byte order the
// 16-bit expectations below compare against.
void Put16(Bytes& out, unsigned v) {
    out.push_back(BYTE(v));
    out.push_back(BYTE(v >> 8));
}

// The bytes the decoder must produce for pixel (x, y) of a 5 x 3 fixture.
using Expected = std::function<Bytes(unsigned x, unsigned y)>;

// Expands a grey of `bits` depth to 8 bits as raw * 255 / m. For example, bits 2 gives m = 3, and
// raw 2 becomes 170. With `transparent`, alpha is 0 for every pixel whose masked grey equals pixel
// (0, 0)'s masked grey, and 255 otherwise.
Expected Grey(unsigned bits, bool transparent) {
    return [=](unsigned x, unsigned y) {
        const unsigned m = (1u << bits) - 1;
        const unsigned raw = SourceGrey(x, y) & m;
        Bytes out = {BYTE(raw * 255 / m)};
        if (transparent) out.push_back(raw == (SourceGrey(0, 0) & m) ? 0 : 255);
        return out;
    };
}

// Compares whole 16-bit values for transparency. A pixel is clear only when its widened grey
// equals that of pixel (0, 0).
Expected Grey16(bool transparent) {
    return [=](unsigned x, unsigned y) {
        Bytes out;
        const unsigned v = Wide(SourceGrey(x, y), x, y);
        Put16(out, v);
        if (transparent) Put16(out, v == Wide(SourceGrey(0, 0), 0, 0) ? 0 : 0xFFFF);
        return out;
    };
}

// Bytes come in B, G, R, A order. With tRNS (kind 1), only pixel (0, 0) is expected clear, so no
// other pixel may share its colour.
Expected Rgb8(int alphaKind) {  // 0 filler 0xFF, 1 tRNS of pixel (0, 0), 2 alpha channel
    return [=](unsigned x, unsigned y) {
        const Rgb c = SourceRgb(x, y);
        const bool clear = x == 0 && y == 0;
        const BYTE alpha = alphaKind == 0 ? 255 : alphaKind == 1 ? (clear ? 0 : 255) : SourceAlpha(x, y);
        return Bytes{c.b, c.g, c.r, alpha};
    };
}

// Six bytes a pixel without alpha, eight with it. The tRNS alpha is 0 or 0xFFFF rather than a
// widened sample.
Expected Rgb16(int alphaKind) {  // 0 none, 1 tRNS of pixel (0, 0), 2 alpha channel
    return [=](unsigned x, unsigned y) {
        const Rgb c = SourceRgb(x, y);
        Bytes out;
        Put16(out, Wide(c.b, x, y));
        Put16(out, Wide(c.g, x, y));
        Put16(out, Wide(c.r, x, y));
        if (alphaKind == 1) Put16(out, x == 0 && y == 0 ? 0 : 0xFFFF);
        if (alphaKind == 2) Put16(out, Wide(SourceAlpha(x, y), x, y));
        return out;
    };
}

Expected GreyAlpha8() {
    return [](unsigned x, unsigned y) { return Bytes{SourceGrey(x, y), SourceAlpha(x, y)}; };
}

Expected GreyAlpha16() {
    return [](unsigned x, unsigned y) {
        Bytes out;
        Put16(out, Wide(SourceGrey(x, y), x, y));
        Put16(out, Wide(SourceAlpha(x, y), y, x));
        return out;
    };
}

// Palette entry of value v through the decoder's gamma table for file gamma g.
BYTE Corrected(BYTE v, double g) {
    // The exponent is 1 / (g * 2.2). For g = 0.45455 it is about 1, so values barely change. For g
    // = 1.0 it is about 0.4545: 128 / 255 = 0.502, raised to 0.4545 gives 0.731, times 255 gives
    // 186.
    const double e = 1.0 / (g * 2.2);
    // Adding 0.5 before the conversion truncates to the nearest integer instead of rounding down.
    return BYTE(std::pow(v * (1.0 / 255), e) * 255 + 0.5);
}

// Big-endian, the byte order PNG uses for chunk lengths, IHDR fields and CRCs.
void PutBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(BYTE(v >> shift));
}

// Writes a chunk's length, then its type and data, then a CRC-32. The CRC covers the type and data
// but not the length.
void PutChunk(Bytes& file, const char* type, const Bytes& data) {
    PutBe32(file, std::uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    file.insert(file.end(), typed.begin(), typed.end());
    PutBe32(file, std::uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// An 8-bit, non-interlaced image of random samples, its rows filtered with every filter type
// in turn: its stored rows (filter byte and samples), and those deflated.
struct StoredImage {
    unsigned width, height;
    BYTE colourType;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    // Each row is one filter-type byte followed by width * channels samples.
    Bytes rows;
};

StoredImage RandomImage(unsigned width, unsigned height, BYTE colourType, std::mt19937& random) {
    // Palette (3) and grey (0) images have one sample a pixel.
    const unsigned channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    StoredImage image{width, height, colourType, {}};
    for (unsigned y = 0; y < height; ++y) {
        // The filter byte cycles 0 to 4 from row to row, so an image of five or more rows uses
        // every filter type. The samples are random, so the filters only decide how the decoder
        // rebuilds them, and the rebuilt bytes are compared against libpng's.
        image.rows.push_back(BYTE(y % 5));
        // Runs of one value now and then, so the rows deflate to matches as well as literals.
        const BYTE run = BYTE(random());
        // In every 16 samples, the first six repeat the row's run value. For a palette image, any
        // sample is a valid index because PngFile writes 256 entries.
        for (unsigned i = 0; i < width * channels; ++i) image.rows.push_back(i % 16 < 6 ? run : BYTE(random()));
    }
    return image;
}

Bytes Deflate(const Bytes& bytes) {
    // compressBound gives the largest possible output. compress2 then shrinks `size` to the
    // stream's real length, and the resize keeps only that many bytes.
    uLongf size = compressBound(uLong(bytes.size()));
    Bytes out(size);
    compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 6);
    out.resize(size);
    return out;
}

// The PNG file: the stream in IDAT chunks of at most `chunkBytes`, `between` (whole chunks)
// after the first of them, and an sRGB chunk where `srgb` says.
Bytes PngFile(const StoredImage& image, const Bytes& stream, std::size_t chunkBytes, const Bytes& between = {},
              bool srgb = false) {
    // The eight-byte PNG signature.
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBe32(header, image.width);
    PutBe32(header, image.height);
    // Bit depth 8, then the colour type, then compression 0, filter method 0 and interlace 0
    // (none).
    header.insert(header.end(), {8, image.colourType, 0, 0, 0});
    PutChunk(file, "IHDR", header);
    if (srgb) PutChunk(file, "sRGB", {0});
    if (image.colourType == 3) {
        Bytes palette;
        // A full 256-entry palette in which entry i is (i, 255 - i, i * 7 taken modulo 256).
        for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {BYTE(i), BYTE(255 - i), BYTE(i * 7)});
        PutChunk(file, "PLTE", palette);
    }
    // Splits the stream into IDAT chunks of chunkBytes each, with a shorter last chunk. An empty
    // stream gives no IDAT chunk at all.
    for (std::size_t at = 0; at < stream.size(); at += chunkBytes) {
        PutChunk(file, "IDAT", Bytes(stream.begin() + at, stream.begin() + std::min(stream.size(), at + chunkBytes)));
        // `between` goes in once, right after the first IDAT chunk. When the stream fits in one
        // chunk, it therefore lies after all the image data.
        if (at == 0) file.insert(file.end(), between.begin(), between.end());
    }
    PutChunk(file, "IEND", {});
    return file;
}

// Where each IDAT chunk's CRC lies in a file.
std::vector<std::size_t> ImageDataCrcs(const Bytes& file) {
    std::vector<std::size_t> crcs;
    // Starts past the signature. Each chunk has 12 bytes of framing (length, type, CRC) plus its
    // data, and the loop stops when fewer than 12 bytes remain. For example, IHDR at 8 with length
    // 13 puts the next chunk at 33.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::size_t length = std::size_t{file[at]} << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
        // The CRC follows the 4-byte length, the 4-byte type and the data.
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) crcs.push_back(at + 8 + length);
        at += 12 + length;
    }
    return crcs;
}

struct Outcome {
    HRESULT result;
    bool readByDecoder;
    Bytes pixels;
};

// Switches the row reading to libpng or to the decoder's own reading, and records which one read
// the rows. It then switches back to the decoder's own reading so later decodes are unaffected.
// Pixels (rowPitch * height bytes) are kept only on success, so failures compare as empty.
Outcome Decode(const Bytes& file, bool throughLibpng) {
    decoder_test::SetPngRowsThroughLibpng(throughLibpng);
    DecodedImage image;
    Outcome outcome{Png(image, file), decoder_test::LastPngRowsReadByDecoder(), {}};
    decoder_test::SetPngRowsThroughLibpng(false);
    if (outcome.result == S_OK) outcome.pixels.assign(image.pixels, image.pixels + image.rowPitch * image.height);
    return outcome;
}

}  // namespace

TEST(PngDecoder, EveryRowOfTheFormatTable) {
    struct Case {
        const char* file;
        D3DFORMAT format;
        unsigned bytesPerPixel;
        Expected expected;
    };
    const Case cases[] = {
        {"png_grey1.png", D3DFMT_L8, 1, Grey(1, false)},
        {"png_grey2.png", D3DFMT_L8, 1, Grey(2, false)},
        {"png_grey4.png", D3DFMT_L8, 1, Grey(4, false)},
        {"png_grey8.png", D3DFMT_L8, 1, Grey(8, false)},
        {"png_grey1_trns.png", D3DFMT_A8L8, 2, Grey(1, true)},
        {"png_grey2_trns.png", D3DFMT_A8L8, 2, Grey(2, true)},
        {"png_grey4_trns.png", D3DFMT_A8L8, 2, Grey(4, true)},
        {"png_grey8_trns.png", D3DFMT_A8L8, 2, Grey(8, true)},
        {"png_grey16.png", D3DFMT_L16_PRIVATE, 2, Grey16(false)},
        {"png_grey16_trns.png", D3DFMT_AL16_PRIVATE, 4, Grey16(true)},
        {"png_rgb8.png", D3DFMT_X8R8G8B8, 4, Rgb8(0)},
        {"png_rgb8_interlaced.png", D3DFMT_X8R8G8B8, 4, Rgb8(0)},
        {"png_rgb8_trns.png", D3DFMT_A8R8G8B8, 4, Rgb8(1)},
        {"png_rgb16.png", D3DFMT_R16_PRIVATE, 6, Rgb16(0)},
        {"png_rgb16_trns.png", D3DFMT_AR16_PRIVATE, 8, Rgb16(1)},
        {"png_ga8.png", D3DFMT_A8L8, 2, GreyAlpha8()},
        {"png_ga16.png", D3DFMT_AL16_PRIVATE, 4, GreyAlpha16()},
        {"png_rgba8.png", D3DFMT_A8R8G8B8, 4, Rgb8(2)},
        {"png_rgba16.png", D3DFMT_AR16_PRIVATE, 8, Rgb16(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = ReadFixture(c.file);
        DecodedImage image;
        ASSERT_EQ(S_OK, Png(image, file));
        EXPECT_EQ(c.format, image.format);
        EXPECT_EQ(5u, image.width);
        EXPECT_EQ(3u, image.height);
        EXPECT_EQ(1u, image.depth);
        // Rows are packed, with no padding beyond 5 pixels of bytesPerPixel each.
        EXPECT_EQ(5 * c.bytesPerPixel, image.rowPitch);
        EXPECT_EQ(0u, image.slicePitch);
        EXPECT_EQ(nullptr, image.palette);
        ASSERT_TRUE(image.ownsPixels);
        for (unsigned y = 0; y < 3; ++y)
            for (unsigned x = 0; x < 5; ++x) {
                const Bytes want = c.expected(x, y);
                // Checks that the expectation's size matches the table's bytes a pixel, so a
                // mismatched table row fails here rather than comparing slices of different
                // lengths.
                ASSERT_EQ(c.bytesPerPixel, want.size());
                const Bytes got(Row(image, y) + x * c.bytesPerPixel, Row(image, y) + (x + 1) * c.bytesPerPixel);
                EXPECT_EQ(want, got) << "pixel " << x << "," << y;
            }
    }
}

// The record keeps the 16-bit storage format in image.format, while ImageInfo reports an 8-bit
// format of the same channels.
TEST(PngDecoder, SixteenBitFormatsAreReportedAsTheirStorageFormats) {
    struct Case {
        const char* file;
        D3DFORMAT record;
        D3DFORMAT reported;
    };
    const Case cases[] = {
        {"png_grey16.png", D3DFMT_L16_PRIVATE, D3DFMT_L8},
        {"png_ga16.png", D3DFMT_AL16_PRIVATE, D3DFMT_A8L8},
        {"png_rgb16.png", D3DFMT_R16_PRIVATE, D3DFMT_R8G8B8},
        {"png_rgba16.png", D3DFMT_AR16_PRIVATE, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = ReadFixture(c.file);
        DecodedImage image;
        ImageInfo info;
        ASSERT_EQ(S_OK, image.DecodeImageFile(file.data(), UINT(file.size()), &info, TRUE));
        EXPECT_EQ(c.record, image.format);
        EXPECT_EQ(std::uint32_t(c.reported), info.format);
        EXPECT_EQ(std::uint32_t(IMAGE_FILE_PNG), info.fileKind);
        EXPECT_EQ(1u, info.mipLevels);
    }
}

TEST(PngDecoder, PaletteTakesItsTransparencyAndEndsInOpaqueWhite) {
    const Bytes file = ReadFixture("png_pal2_trns.png");
    DecodedImage image;
    ASSERT_EQ(S_OK, Png(image, file));
    // Only 5 pixels of one byte each in a row, so the palette indices are stored one a byte.
    EXPECT_EQ(D3DFMT_P8, image.format);
    EXPECT_EQ(5u, image.rowPitch);
    ASSERT_TRUE(image.palette && image.ownsPalette);
    const Rgb four[4] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {250, 250, 250}};
    // No gamma chunk: the colours are the file's; entry 0 is the one tRNS entry.
    const PALETTEENTRY& clear = image.palette[0];
    EXPECT_TRUE(clear.peRed == 10 && clear.peGreen == 20 && clear.peBlue == 30 && clear.peFlags == 0);
    // tRNS holds a single entry, so entries 1 to 3 are opaque.
    for (unsigned i = 1; i < 4; ++i) EXPECT_EQ(255, image.palette[i].peFlags) << i;
    // Entries past the file's four are filled with opaque white.
    for (unsigned i = 4; i < 256; ++i) {
        const PALETTEENTRY& e = image.palette[i];
        ASSERT_TRUE(e.peRed == 255 && e.peGreen == 255 && e.peBlue == 255 && e.peFlags == 255) << i;
    }
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 5; ++x) {
            const PALETTEENTRY& e = image.palette[Row(image, y)[x]];
            // The fixture's indices follow (x + y) % 4.
            const Rgb want = four[(x + y) % 4];
            EXPECT_TRUE(e.peRed == want.r && e.peGreen == want.g && e.peBlue == want.b) << x << "," << y;
        }
}

TEST(PngDecoder, PaletteGammaIsAppliedOnceByTheDecodersTable) {
    struct Case {
        const char* file;
        // A fileGamma of 0 marks the sRGB file, whose palette must come out unchanged.
        double fileGamma;  // 0: identity expected
    };
    const Case cases[] = {
        {"png_pal4_gama045.png", 0.45455},
        {"png_pal4_gama1.png", 1.0},
        {"png_pal4_srgb.png", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = ReadFixture(c.file);
        DecodedImage image;
        ASSERT_EQ(S_OK, Png(image, file));
        ASSERT_EQ(D3DFMT_P8, image.format);
        for (unsigned y = 0; y < 3; ++y)
            for (unsigned x = 0; x < 9; ++x) {
                const PALETTEENTRY& e = image.palette[Row(image, y)[x]];
                const Rgb s = Sixteen(SixteenIndex(x, y));
                const Rgb want = c.fileGamma == 0 ? s
                                                  : Rgb{Corrected(s.r, c.fileGamma), Corrected(s.g, c.fileGamma),
                                                        Corrected(s.b, c.fileGamma)};
                EXPECT_EQ(want.r, e.peRed) << x << "," << y;
                EXPECT_EQ(want.g, e.peGreen) << x << "," << y;
                EXPECT_EQ(want.b, e.peBlue) << x << "," << y;
                EXPECT_EQ(255, e.peFlags);
            }
    }
    // With gAMA 0.45455 the table is nearly the identity; with gAMA 1.0 it brightens.
    EXPECT_EQ(128, Corrected(128, 0.45455));
    EXPECT_GT(Corrected(128, 1.0), 180);
}

TEST(PngDecoder, FileCutShortFailsAndGivesLibpngsMemoryBack) {
    const Bytes file = ReadFixture("png_rgb8.png");
    // The cuts are: the signature only, inside IHDR, just past IHDR, inside the image data, and
    // one that drops the 12-byte IEND plus one byte more.
    for (std::size_t size : {std::size_t{8}, std::size_t{20}, std::size_t{40}, file.size() - 20, file.size() - 13}) {
        SCOPED_TRACE(size);
        const auto before = decoder_test::PngAllocations();
        DecodedImage image;
        EXPECT_EQ(E_FAIL, Png(image, Prefix(file, size)));
        const auto after = decoder_test::PngAllocations();
        // libpng did allocate (made grew), yet all of its allocations were freed (live is
        // unchanged).
        EXPECT_GT(after.made, before.made);
        EXPECT_EQ(before.live, after.live);
    }
    // The image data ends early, and the record's pixel buffer stays for the dispatcher.
    DecodedImage image;
    EXPECT_EQ(E_FAIL, Png(image, Prefix(file, file.size() - 20)));
    // After the failure the record still owns its pixel buffer. DecodeImageFile turns the same
    // failure into ERR_INVALID_DATA.
    EXPECT_TRUE(image.ownsPixels);
    DecodedImage dispatched;
    const Bytes cut = Prefix(file, file.size() - 20);
    EXPECT_EQ(ERR_INVALID_DATA, dispatched.DecodeImageFile(cut.data(), UINT(cut.size()), nullptr, TRUE));
}

TEST(PngDecoder, WrongSignatureIsRefusedBeforeLibpngAllocates) {
    Bytes notPng = ReadFixture("png_rgb8.png");
    // Breaks the 'P' of the signature.
    notPng[1] = 'Q';
    const auto before = decoder_test::PngAllocations();
    for (const Bytes& bytes : {notPng, Bytes{}, Bytes{0x89, 'P', 'N', 'X'}}) {
        DecodedImage image;
        EXPECT_EQ(E_FAIL, Png(image, bytes));
    }
    // No allocation was made for any of the three: the damaged signature, the empty buffer, or the
    // four bytes with a wrong fourth one.
    EXPECT_EQ(before.made, decoder_test::PngAllocations().made);

    // A signature prefix passes the comparison, then libpng finds the data too short.
    DecodedImage image;
    // Four bytes that match the signature's start get past the check and reach libpng. The check
    // on live allocations shows that what libpng allocated was freed again.
    EXPECT_EQ(E_FAIL, Png(image, Bytes{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(before.live, decoder_test::PngAllocations().live);
}

TEST(PngDecoder, WithoutLoadPixelsOnlyTheDescriptionIsFilled) {
    const Bytes file = ReadFixture("png_pal2_trns.png");
    DecodedImage image;
    ASSERT_EQ(S_OK, Png(image, file, FALSE));
    EXPECT_EQ(D3DFMT_P8, image.format);
    EXPECT_EQ(5u, image.width);
    EXPECT_EQ(5u, image.rowPitch);
    // Even a palette image gets no palette without loadPixels, though rowPitch is still set.
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_EQ(nullptr, image.palette);
}

TEST(PngDecoder, ImageDataReadByTheDecoderGivesLibpngsPixels) {
    // Every 8-bit layout the decoder reads itself, at widths of one pixel and of odd sizes,
    // with the stream in one chunk, in chunks of a few bytes and in one-byte chunks, with and
    // without an sRGB chunk (which asks for no correction); and images of several groups of
    // rows as the decoder inflates them.
    std::mt19937 random(15);
    for (BYTE colourType : {0, 2, 3, 4, 6})
        for (unsigned width : {1u, 5u, 33u, 700u})
            for (std::size_t chunkBytes : {std::size_t{1} << 20, std::size_t{7}, std::size_t{1}}) {
                // The one combination skipped is a 700-wide image in one-byte chunks.
                if (width == 700 && chunkBytes == 1) continue;
                // At width 700, 60 rows make an image of several groups of rows.
                const unsigned height = width == 700 ? 60 : 11;
                // The sRGB chunk is written only in the runs with 7-byte chunks.
                const bool srgb = chunkBytes == 7;
                SCOPED_TRACE(testing::Message() << "colour type " << int(colourType) << ", width " << width
                                                << ", chunks of " << chunkBytes << (srgb ? ", sRGB" : ""));
                const StoredImage image = RandomImage(width, height, colourType, random);
                const Bytes file = PngFile(image, Deflate(image.rows), chunkBytes, {}, srgb);
                const Outcome libpng = Decode(file, true);
                const Outcome ours = Decode(file, false);
                ASSERT_EQ(S_OK, libpng.result);
                ASSERT_EQ(S_OK, ours.result);
                EXPECT_FALSE(libpng.readByDecoder);
                EXPECT_TRUE(ours.readByDecoder);
                EXPECT_TRUE(ours.pixels == libpng.pixels);
            }
}

TEST(PngDecoder, DamagedImageDataEndsAsLibpngEndsIt) {
    // Each damage to the image data of an RGB file: the decoder gives the result and pixels
    // that libpng gives, and leaves the damaged ones to libpng.
    std::mt19937 random(16);
    // 9 RGB pixels make 27 samples plus a filter byte, so each stored row is 28 bytes. Hence 3 *
    // 28 is row 3's filter byte, and 28 extra bytes repeat row 0 as one row too many.
    const StoredImage image = RandomImage(9, 6, 2, random);
    const Bytes stream = Deflate(image.rows);
    const auto withByte = [](Bytes bytes, std::size_t at, BYTE value) {
        bytes[at] = value;
        return bytes;
    };
    const auto flipCrc = [](Bytes file, bool last) {
        const std::vector<std::size_t> crcs = ImageDataCrcs(file);
        file[last ? crcs.back() : crcs.front()] ^= 1;
        return file;
    };
    Bytes trailing = stream;
    // Three bytes after the zlib stream's end, within the last IDAT chunk.
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes extraRow = image.rows;
    extraRow.insert(extraRow.end(), image.rows.begin(), image.rows.begin() + 28);
    Bytes empty;
    PutChunk(empty, "IDAT", {});
    Bytes comment;
    // The keyword "Comment", a NUL separator and the text "between", 15 bytes in all. The explicit
    // length keeps the embedded NUL in the string.
    PutChunk(comment, "tEXt", FromText(std::string("Comment\0between", 15)));
    struct Case {
        const char* name;
        Bytes file;
        HRESULT result;      // libpng's
        bool readByDecoder;  // whether the decoder still reads it itself
    };
    // Filter type 5 is outside the range 0 to 4. The check-value cases flip every bit of the
    // stream's last byte or drop its 4-byte Adler-32.
    const Case cases[] = {
        {"well formed", PngFile(image, stream, 16), S_OK, true},
        {"an empty chunk among them", PngFile(image, stream, 16, empty), S_OK, true},
        {"bytes after the stream's end", PngFile(image, trailing, 1 << 20), S_OK, true},
        {"wrong CRC in the first chunk", flipCrc(PngFile(image, stream, 16), false), E_FAIL, false},
        {"wrong CRC in the last chunk", flipCrc(PngFile(image, stream, 16), true), E_FAIL, false},
        {"wrong CRC of a single chunk", flipCrc(PngFile(image, stream, 1 << 20), true), E_FAIL, false},
        {"unknown filter", PngFile(image, Deflate(withByte(image.rows, 3 * 28, 5)), 16), E_FAIL, false},
        {"wrong check value", PngFile(image, withByte(stream, stream.size() - 1, BYTE(~stream.back())), 16), E_FAIL, false},
        {"stream without its check value", PngFile(image, Prefix(stream, stream.size() - 4), 16), E_FAIL, false},
        {"stream cut inside the rows", PngFile(image, Prefix(stream, stream.size() / 2), 16), E_FAIL, false},
        {"a row too many", PngFile(image, Deflate(extraRow), 16), S_OK, false},
        {"another chunk between image data chunks", PngFile(image, stream, 16, comment), E_FAIL, false},
        {"file cut inside the image data", Prefix(PngFile(image, stream, 16), 120), E_FAIL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome libpng = Decode(c.file, true);
        const Outcome ours = Decode(c.file, false);
        EXPECT_EQ(c.result, libpng.result);
        // The decoder must end each case exactly as libpng does. readByDecoder tells whether it
        // read the rows itself or handed them to libpng.
        EXPECT_EQ(libpng.result, ours.result);
        EXPECT_EQ(c.readByDecoder, ours.readByDecoder);
        EXPECT_TRUE(ours.pixels == libpng.pixels);
    }
}
