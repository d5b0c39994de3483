// The SSE2 DXT1 encoder writes exactly the scalar encoder's bytes, block for block, on
// random blocks of every kind the encoder branches on and on the viewer's own textures.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "codecs/dxt_blocks.h"

namespace {

// Pixels of many blocks, 16 per block, of one kind each.
std::vector<ColorF> RandomBlocks(int count) {
    // The fixed seed 13 makes the same blocks on every run, so a failing block index reported
    // below always points at the same pixels.
    std::mt19937 random(13);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<ColorF> pixels;
    for (int k = 0; k < count; ++k) {
        // The kind cycles with k, so each of the eight cases gets every eighth block; 20003 = 8 ×
        // 2500 + 3 gives kinds 0 to 2 one block more than the rest.
        const int kind = k % 8;
        const ColorF a{unit(random), unit(random), unit(random), 1};
        const ColorF b{unit(random), unit(random), unit(random), 1};
        // The cast keeps the low 16 bits of the generator's 32, so any 565 value can come up, and
        // its unpacked colour is one the encoder's endpoints hold exactly.
        const ColorF grid = UnpackRgb565(static_cast<std::uint16_t>(random()));
        for (int i = 0; i < 16; ++i) {
            ColorF p;
            // t is drawn for every pixel whatever the kind; cases 1, 4 and 7 use it.
            const float t = unit(random);
            switch (kind) {
            case 0: p = {unit(random), unit(random), unit(random), 1}; break;               // noise
            case 1: p = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1}; break;  // a line
            // i % 3 is zero for pixels 0, 3, 6, 9, 12 and 15, which take b; the other ten take a.
            case 2: p = i % 3 ? a : b; break;                                               // two colours
            case 3: p = grid; break;                                                        // one stored colour
            // Red rises and blue falls by at most 0.01, about two and a half steps of 255, so the
            // block is almost one colour.
            case 4: p = {a.r + 0.01f * t, a.g, a.b - 0.01f * t, 1}; break;                  // nearly flat
            case 5: p = {unit(random), unit(random), unit(random), unit(random)}; break;   // some transparent
            // Only pixels 5 and 9 are partly transparent (0.5 and 0.1); the other fourteen are
            // opaque.
            case 6: p = {a.r, a.g, a.b, i == 5 ? 0.5f : (i == 9 ? 0.1f : 1.0f)}; break;   // one transparent
            // About nine pixels in ten get alpha 0, since t is uniform on [0, 1).
            default: p = {a.r, a.g * t, a.b, t < 0.9f ? 0.0f : 1.0f}; break;               // mostly transparent
            }
            pixels.push_back(p);
        }
    }
    return pixels;
}

// The blocks of an uncompressed 24-bit Targa file, bottom-up rows as stored.
std::vector<ColorF> TargaBlocks(const std::string& path) {
    std::vector<ColorF> pixels;
    FILE* file = std::fopen(path.c_str(), "rb");
    // An unreadable file gives an empty vector, which the caller's size assertion then reports.
    if (!file) return pixels;
    // At most 1 << 20 bytes are read; a 256 x 256 image at 3 bytes needs 196608 bytes after the
    // header, well within.
    std::vector<unsigned char> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // Byte 2 of the header is the image type (2 is uncompressed true colour) and byte 16 the bits
    // per pixel.
    if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 24) return pixels;
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    // Pixel data follows the 18-byte header and the ID field, whose length is byte 0.
    const std::size_t start = 18 + bytes[0];
    if (bytes.size() < start + std::size_t(width) * height * 3) return pixels;
    // Only whole 4 x 4 blocks are taken; rows or columns past the last multiple of 4 are dropped.
    for (int by = 0; by + 4 <= height; by += 4) {
        for (int bx = 0; bx + 4 <= width; bx += 4) {
            for (int i = 0; i < 16; ++i) {
                // Pixel i of a block lies at row by + i / 4 and column bx + i % 4; for i = 6 that
                // is row by + 1, column bx + 2.
                const unsigned char* p = &bytes[start + 3 * (std::size_t(by + i / 4) * width + bx + i % 4)];
                // Targa stores blue, green, red, so p[2] is red.
                pixels.push_back(ColorF{p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f});
            }
        }
    }
    return pixels;
}

void ExpectSameAsScalar(const std::vector<ColorF>& pixels, const char* what) {
    const PackDxt1BlocksFn sse2 = FindPackDxt1BlocksSse2();
    // Pixels past the last whole group of 16 are not encoded.
    const std::uint32_t count = static_cast<std::uint32_t>(pixels.size() / 16);
    std::vector<BYTE> simd(8 * count);
    std::vector<BYTE> scalar(8 * count);
    // One SSE2 call covers all blocks, while the scalar encoder below takes them one at a time, 8
    // bytes each.
    sse2(simd.data(), pixels.data(), count);
    for (std::uint32_t k = 0; k < count; ++k) PackDxt1Block(&scalar[8 * k], &pixels[16 * k]);
    int differing = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // The && means differing counts only blocks that differ, and only the first five get their
        // own failure line.
        if (!std::equal(&simd[8 * k], &simd[8 * k + 8], &scalar[8 * k]) && ++differing <= 5) {
            ADD_FAILURE() << what << ": block " << k << " differs";
        }
    }
    EXPECT_EQ(differing, 0) << what << ", of " << count;
}

TEST(DxtSse2, RandomBlocksEncodeAsTheScalarForm) {
    if (!FindPackDxt1BlocksSse2()) GTEST_SKIP() << "built without SSE2";
    // 20003 leaves 3 blocks past the last multiple of 4, so the encoder's tail is tested too.
    ExpectSameAsScalar(RandomBlocks(20003), "random blocks");  // a count not a multiple of 4
}

TEST(DxtSse2, TextureBlocksEncodeAsTheScalarForm) {
    if (!FindPackDxt1BlocksSse2()) GTEST_SKIP() << "built without SSE2";
    for (const char* name : {"env1.tga", "env3.tga"}) {
        const std::vector<ColorF> pixels = TargaBlocks(std::string(ORBIQUE_SOURCE_DIR) + "/assets/" + name);
        // A 256 x 256 texture gives 4096 blocks of 16 pixels.
        ASSERT_EQ(pixels.size(), 256u * 256u) << name;
        ExpectSameAsScalar(pixels, name);
    }
}

}  // namespace
