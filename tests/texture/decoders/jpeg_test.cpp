// JPEG decoding through libjpeg, on files written by cjpeg and compared with djpeg's output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "decoder_fixtures.h"
#include "math/processor_features.h"
#include "platform/test_seams.h"
#include "texture/decoders/decoder_test_controls.h"

using namespace fixtures;

namespace {

HRESULT Jpeg(DecodedImage& image, const Bytes& bytes, BOOL loadPixels = TRUE) {
    Prepare(image, loadPixels);
    image.fileKind = IMAGE_FILE_JPG;
    return image.DecodeJpeg(bytes.data(), UINT(bytes.size()));
}

// True when every X8R8G8B8 pixel equals djpeg's RGB triple and has a top byte of 0.
::testing::AssertionResult SameAsDjpeg(const DecodedImage& image, const Pnm& reference) {
    if (image.width != reference.width || image.height != reference.height)
        return ::testing::AssertionFailure() << "size " << image.width << "x" << image.height;
    for (unsigned y = 0; y < image.height; ++y)
        for (unsigned x = 0; x < image.width; ++x) {
            const BYTE* s = &reference.samples[(std::size_t{y} * reference.width + x) * 3];
            const std::uint32_t want = std::uint32_t(s[0]) << 16 | std::uint32_t(s[1]) << 8 | s[2];
            const std::uint32_t got = Pixel32(image, x, y);
            if (got != want)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << ": " << std::hex << got << " != " << want;
        }
    return ::testing::AssertionSuccess();
}

// A picture with edges and gradients in every channel, so that every sampling and
// transform step has something to round.
BYTE Sample(unsigned x, unsigned y, unsigned channel) {
    const unsigned edge = ((x / 5 + y / 3) % 2) * 90;
    return BYTE((x * (7 + 4 * channel) + y * (3 + 9 * channel) + (x * y) % (11 + channel) * 13 + edge) & 255);
}

struct Encoding {
    const char* name;
    unsigned width, height;
    int components;        // 1 grey, 3 colour
    int lumaH, lumaV;      // sampling factors of the luma; chroma has 1 x 1
    bool progressive;
    unsigned restartRows;  // restart interval in MCU rows, 0 for none
    bool cut;              // only the first 3/4 of the file, so libjpeg ends a short image
};

// The picture as a JPEG file written by libjpeg.
Bytes Encode(const Encoding& e) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = e.width;
    cinfo.image_height = e.height;
    cinfo.input_components = e.components;
    cinfo.in_color_space = e.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.comp_info[0].h_samp_factor = e.lumaH;
    cinfo.comp_info[0].v_samp_factor = e.lumaV;
    if (e.progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = static_cast<int>(e.restartRows);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(std::size_t{e.width} * e.components);
    for (unsigned y = 0; y < e.height; ++y) {
        for (unsigned x = 0; x < e.width; ++x)
            for (int c = 0; c < e.components; ++c) row[std::size_t{x} * e.components + c] = Sample(x, y, c);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

// The decoder's pixels as libjpeg's plain output gives them, one row and one pixel at a
// time: grey bytes as they are, RGB triples packed into X8R8G8B8 with a top byte of 0. The
// transform is the one the decoder chose.
Bytes PixelByPixel(const Bytes& file, J_DCT_METHOD transform) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    errors.output_message = [](j_common_ptr) {};  // a cut file's warning
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = transform;
    jpeg_start_decompress(&cinfo);
    const unsigned components = static_cast<unsigned>(cinfo.output_components);
    Bytes samples(std::size_t{cinfo.output_width} * components);
    Bytes pixels;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {samples.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (unsigned x = 0; x < cinfo.output_width; ++x) {
            const BYTE* s = &samples[std::size_t{x} * components];
            if (components == 1) {
                pixels.push_back(s[0]);
            } else {
                PutLe32(pixels, std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2]);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

}  // namespace

TEST(JpegDecoder, RowsFromLibjpegEqualItsPlainOutputPackedPixelByPixel) {
    // Every sampling libjpeg writes, widths that are no multiple of 4 or of the MCU, heights
    // that end inside a row group, progressive scans, restart markers and cut files.
    const Encoding cases[] = {
        {"4:4:4", 67, 45, 3, 1, 1, false, 0, false},
        {"4:2:2", 130, 9, 3, 2, 1, false, 0, false},
        {"4:2:0", 67, 45, 3, 2, 2, false, 0, false},
        {"4:2:0 progressive", 301, 37, 3, 2, 2, true, 1, false},
        {"4:4:0", 33, 17, 3, 1, 2, false, 0, false},
        {"4:1:1", 61, 20, 3, 4, 1, false, 2, false},
        {"4:2:0 one pixel", 1, 1, 3, 2, 2, false, 0, false},
        {"4:2:0 cut", 67, 45, 3, 2, 2, false, 0, true},
        {"4:2:0 progressive cut", 301, 37, 3, 2, 2, true, 0, true},
        {"grey", 67, 45, 1, 1, 1, false, 0, false},
        {"grey progressive", 31, 19, 1, 1, 1, true, 0, false},
        {"grey cut", 67, 45, 1, 1, 1, false, 0, true},
    };
    for (const Encoding& e : cases) {
        SCOPED_TRACE(e.name);
        const Bytes whole = Encode(e);
        const Bytes file = e.cut ? Prefix(whole, whole.size() * 3 / 4) : whole;
        DecodedImage image;
        ASSERT_EQ(S_OK, Jpeg(image, file));
        EXPECT_EQ(e.components == 3 ? D3DFMT_X8R8G8B8 : D3DFMT_L8, image.format);
        ASSERT_EQ(e.width * (e.components == 3 ? 4 : 1), image.rowPitch);
        ASSERT_EQ(e.height, image.height);
        const Bytes expected = PixelByPixel(file, J_DCT_METHOD(decoder_test::LastJpegDctMethod()));
        ASSERT_EQ(std::size_t{image.rowPitch} * image.height, expected.size());
        EXPECT_TRUE(Bytes(image.pixels, image.pixels + expected.size()) == expected);
    }
}

TEST(JpegDecoder, GreyscaleRowsAreNotPadded) {
    const Bytes file = ReadFixture("jpeg_grey_w5.jpg");
    const Pnm reference = ReadPnm("jpeg_grey_w5.pgm");
    DecodedImage image;
    ASSERT_EQ(S_OK, Jpeg(image, file));
    EXPECT_EQ(D3DFMT_L8, image.format);
    EXPECT_EQ(5u, image.width);
    EXPECT_EQ(4u, image.height);
    EXPECT_EQ(5u, image.rowPitch);
    EXPECT_EQ(0u, image.slicePitch);
    EXPECT_EQ(1u, image.depth);
    ASSERT_EQ(20u, reference.samples.size());
    EXPECT_EQ(reference.samples, Bytes(image.pixels, image.pixels + 20));
}

TEST(JpegDecoder, ColourBaselineAndProgressiveMatchDjpegWithTopBytesZero) {
    struct Case {
        const char* file;
        const char* reference;
    };
    for (const Case& c : {Case{"jpeg_colour.jpg", "jpeg_colour_islow.ppm"},
                          Case{"jpeg_progressive.jpg", "jpeg_progressive.ppm"}}) {
        SCOPED_TRACE(c.file);
        const Bytes file = ReadFixture(c.file);
        DecodedImage image;
        ASSERT_EQ(S_OK, Jpeg(image, file));
        EXPECT_EQ(D3DFMT_X8R8G8B8, image.format);
        EXPECT_EQ(37u * 4, image.rowPitch);
        ASSERT_EQ(1, IsMmxEnabled()) << "MMX is on where the processor has it";
        EXPECT_EQ(JDCT_ISLOW, decoder_test::LastJpegDctMethod());
        EXPECT_TRUE(SameAsDjpeg(image, ReadPnm(c.reference)));
    }
}

TEST(JpegDecoder, AdobeCmykIsRefusedAndTheOtherDecodersRun) {
    const Bytes file = ReadFixture("jpeg_cmyk_adobe.jpg");
    DecodedImage image;
    EXPECT_EQ(E_FAIL, Jpeg(image, file));
    DecodedImage dispatched;
    EXPECT_EQ(ERR_INVALID_DATA, dispatched.DecodeImageFile(file.data(), UINT(file.size()), nullptr, TRUE));
}

TEST(JpegDecoder, DisableMmxSelectsTheFastIntegerTransform) {
    const Pnm fast = ReadPnm("jpeg_colour_ifast.ppm");
    ASSERT_NE(ReadPnm("jpeg_colour_islow.ppm").samples, fast.samples) << "the references must differ";
    // The switch turns MMX off for the rest of the process, so the decode runs in a child.
    EXPECT_EXIT(
        {
            const std::string path = testing::TempDir() + "decoders_disable_mmx.reg";
            std::ofstream(path) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Velquist\\Direct3D]\n"
                                   "\"DisableMMX\"=dword:00000001\n";
            platform_test::SetRegistryFile(path);
            const Bytes file = ReadFixture("jpeg_colour.jpg");
            DecodedImage image;
            const bool ok = Jpeg(image, file) == S_OK && decoder_test::LastJpegDctMethod() == JDCT_IFAST &&
                            SameAsDjpeg(image, fast);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(JpegDecoder, TruncatedFilesNeverReadPastTheData) {
    const Bytes file = ReadFixture("jpeg_colour.jpg");
    const Bytes progressive = ReadFixture("jpeg_progressive.jpg");
    // Cut inside the scan: libjpeg meets the end-of-image marker the source supplies and
    // finishes a short image with a warning.
    for (const Bytes* whole : {&file, &progressive}) {
        const Bytes cut = Prefix(*whole, whole->size() * 3 / 4);
        DecodedImage image;
        EXPECT_EQ(S_OK, Jpeg(image, cut));
        EXPECT_EQ(37u, image.width);
    }
    // Cut inside the headers: no image, so an error.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{40}, std::size_t{150}}) {
        DecodedImage image;
        EXPECT_EQ(E_FAIL, Jpeg(image, Prefix(file, size))) << size;
    }
}

TEST(JpegDecoder, ScansPastTheBlockBudgetAreLeftUnread) {
    // A grey 0x80 frame of 1024 x 1024 blocks whose 17th scan would make it 0x40: the budget
    // allows 16 walks of such a frame, so that scan is treated as the unread rest of a cut
    // file.
    const Bytes late = ReadFixture("hostile/jpeg_progressive_8192x8192_late_scan.jpg");
    const auto allPixels = [](const DecodedImage& image, BYTE value) {
        const BYTE* begin = image.pixels;
        const BYTE* end = begin + std::size_t{image.rowPitch} * image.height;
        return std::all_of(begin, end, [value](BYTE p) { return p == value; });
    };
    {
        DecodedImage image;
        ASSERT_EQ(S_OK, Jpeg(image, late));
        ASSERT_EQ(8192u, image.height);
        EXPECT_TRUE(allPixels(image, 0x80));
    }
    // Without one of the empty scans before it, the darker scan is the 16th and is read. Its
    // tables (the last DHT segment) follow the empty scans' 10-byte headers.
    const BYTE tables[] = {0xFF, 0xC4};
    const auto at = std::find_end(late.begin(), late.end(), std::begin(tables), std::end(tables));
    Bytes earlier = late;
    earlier.erase(earlier.begin() + (at - late.begin()) - 10, earlier.begin() + (at - late.begin()));
    DecodedImage image;
    ASSERT_EQ(S_OK, Jpeg(image, earlier));
    EXPECT_TRUE(allPixels(image, 0x40));
}

TEST(JpegDecoder, SkipPastTheEndIsTheEnd) {
    // Start of image, then an APP1 segment whose length runs far beyond the data.
    const Bytes bytes = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xF0, 'E', 'x', 'i', 'f'};
    DecodedImage image;
    EXPECT_EQ(E_FAIL, Jpeg(image, bytes));
}

TEST(JpegDecoder, NotAJpegFailsInTheHeader) {
    const Bytes png = ReadFixture("png_rgb8.png");
    DecodedImage image;
    EXPECT_EQ(E_FAIL, Jpeg(image, png));
}

TEST(JpegDecoder, WithoutLoadPixelsOnlyTheDescriptionIsFilled) {
    const Bytes file = ReadFixture("jpeg_colour.jpg");
    DecodedImage image;
    ASSERT_EQ(S_OK, Jpeg(image, file, FALSE));
    EXPECT_EQ(D3DFMT_X8R8G8B8, image.format);
    EXPECT_EQ(37u, image.width);
    EXPECT_EQ(21u, image.height);
    EXPECT_EQ(148u, image.rowPitch);
    EXPECT_EQ(nullptr, image.pixels);
}
