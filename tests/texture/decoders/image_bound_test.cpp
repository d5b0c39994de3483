// Hostile files (fixtures/hostile/, written by fixtures/make_hostile_files.py): headers that
// claim huge images, long runs, repeated scans and inflating text chunks. Each is refused
// before anything large is allocated, or decoded within the memory its image needs.
#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "allocation_watch.h"
#include "decoder_fixtures.h"

using namespace fixtures;

namespace {

// What a decode may allocate beyond what its image needs: libpng's and libjpeg's structures,
// a palette, a pool header.
constexpr std::size_t SMALL = std::size_t{1} << 20;
// Refused files need nothing.
constexpr std::size_t NOTHING = 0;
// An 8192 x 8192 P8 or L8 image: one byte a pixel.
constexpr std::size_t BOUND_IMAGE_OF_BYTES = MAX_IMAGE_PIXELS;
// libjpeg's coefficients of an 8192 x 8192 progressive greyscale frame: 2 bytes a pixel.
constexpr std::size_t BOUND_GREY_COEFFICIENTS = 2 * MAX_IMAGE_PIXELS;

struct HostileCase {
    const char* file;
    HRESULT loaded;      // DecodeImageFile with pixels
    HRESULT described;   // DecodeImageFile without pixels
    std::size_t needs;   // the largest single allocation either may make, less SMALL
};

const HostileCase HOSTILE_FILES[] = {
    {"bmp_rle8_65535x65535_end.bmp", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"bmp_rle4_65535x65535_end.bmp", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"bmp_rle8_33554431x64_end.bmp", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"bmp_rle8_8193x8192_end.bmp", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"bmp_rle8_8192x8192_end.bmp", S_OK, S_OK, BOUND_IMAGE_OF_BYTES},
    {"bmp_rle8_8192x8192_long_runs.bmp", S_OK, S_OK, BOUND_IMAGE_OF_BYTES},
    {"bmp_rgb24_65535x65535_header.bmp", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"dds_65535x65535_dxt5_header.dds", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"dds_cube_one_face.dds", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"dds_mip_count_4294967295.dds", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"dds_volume_4294967295_sides.dds", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"jpeg_grey_65500x65500.jpg", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"jpeg_grey_8192x8192_cut.jpg", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"jpeg_progressive_16384x16384.jpg", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"jpeg_progressive_65500x65500.jpg", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"jpeg_progressive_8192x8192_repeated_scan.jpg", S_OK, S_OK, BOUND_GREY_COEFFICIENTS},
    {"jpeg_progressive_8192x8192_late_scan.jpg", S_OK, S_OK, BOUND_GREY_COEFFICIENTS},
    {"png_65535x65535_one_row.png", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    // The description needs no image data; loading refuses rows the data cannot fill.
    {"png_8192x8192_rgba_one_row.png", ERR_INVALID_DATA, S_OK, NOTHING},
    {"png_text_bombs.png", S_OK, S_OK, NOTHING},
    {"ppm_65535x65535_header.ppm", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"tga_65535x65535_header.tga", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
    {"tga_rle_8193x8192.tga", ERR_INVALID_DATA, ERR_INVALID_DATA, NOTHING},
};

}  // namespace

TEST(HostileFiles, AreRefusedOrDecodedWithinTheirImagesMemory) {
    for (const HostileCase& c : HOSTILE_FILES) {
        SCOPED_TRACE(c.file);
        const Bytes file = ReadFixture(std::string("hostile/") + c.file);
        for (BOOL loadPixels : {TRUE, FALSE}) {
            SCOPED_TRACE(loadPixels ? "loaded" : "described");
            DecodedImage image;
            ImageInfo info = {};
            allocation_watch::Reset();
            const HRESULT hr = image.DecodeImageFile(file.data(), UINT(file.size()), &info, loadPixels);
            const std::size_t largest = allocation_watch::Largest();
            EXPECT_EQ(loadPixels ? c.loaded : c.described, hr);
            EXPECT_LE(largest, c.needs + SMALL);
            if (loadPixels && hr == S_OK) {
                EXPECT_GE(largest, c.needs);  // the watch sees the image's own allocation
            }
            if (hr == S_OK) {
                EXPECT_TRUE(WithinImageBound(info.width, info.height, info.depth));
            }
        }
    }
}

TEST(HostileFiles, EveryFileHasItsCase) {
    std::set<std::string> named;
    for (const HostileCase& c : HOSTILE_FILES) named.insert(c.file);
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(FixturePath("hostile"))) {
        present.insert(entry.path().filename().string());
    }
    EXPECT_EQ(named, present);
}

TEST(HostileFiles, TheBoundIsTheAreaOfAn8192By8192Image) {
    EXPECT_TRUE(WithinImageBound(8192, 8192));
    EXPECT_TRUE(WithinImageBound(65536, 1024));
    EXPECT_TRUE(WithinImageBound(256, 256, 1024));
    EXPECT_FALSE(WithinImageBound(8193, 8192));
    EXPECT_FALSE(WithinImageBound(256, 256, 1025));
    EXPECT_FALSE(WithinImageBound(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));
}
