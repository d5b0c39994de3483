// The DXT block functions: decoding hand-made blocks, and the encoders' choices of mode,
// endpoint order and indices in each of their branches.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "codec_test_support.h"
#include "codecs/dxt_blocks.h"

using namespace codec_test;

namespace {

using Block = std::array<BYTE, 16>;
using Pixels = std::array<ColorF, 16>;

// Any format other than DXT1 to DXT4 falls to the DXT5 decoder, so a case given some other format
// is checked as DXT5 rather than rejected.
DecodeBlockFn DecoderOf(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_DXT1: return UnpackDxt1Block;
    case D3DFMT_DXT2: return UnpackDxt2Block;
    case D3DFMT_DXT3: return UnpackDxt3Block;
    case D3DFMT_DXT4: return UnpackDxt4Block;
    default: return UnpackDxt5Block;
    }
}

// Reads a little-endian 16-bit word, as the blocks store their 5:6:5 endpoints. For example, the
// bytes 0x00, 0xF8 give 0xF800, which PackRgb565 makes of pure red.
std::uint32_t Word16(const BYTE* p) { return p[0] | (p[1] << 8); }
// The top byte is widened before the shift by 24. Otherwise it would be shifted as an int, and a
// byte of 0x80 or more would push into the sign bit.
std::uint32_t Word32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
// Two bits per pixel in the colour block's bytes 4 to 7, with pixel 0 in the lowest bits. For
// example, an index byte 0xE4 (binary 11 10 01 00) gives pixels 0 to 3 the indices 0, 1, 2 and 3.
std::uint32_t ColorIndex(const BYTE* colorBlock, int i) { return (Word32(colorBlock + 4) >> (2 * i)) & 3; }
// The 48 bits of DXT5 alpha indices after the two endpoint bytes are read as two 24-bit groups of
// eight 3-bit indices. Pixel i lies in group i / 8 at bit 3 x (i % 8). With bytes 0x88, 0x0E the
// group holds 0xE88, and pixel 3 gives (0xE88 >> 9) & 7 = 7.
std::uint32_t AlphaIndex(const Block& block, int i) {
    const BYTE* group = block.data() + 2 + 3 * (i / 8);
    return ((group[0] | (group[1] << 8) | (group[2] << 16)) >> (3 * (i % 8))) & 7;
}

// A uniform block, with all sixteen pixels equal, so the encoders see a single colour.
Pixels Filled(const ColorF& color) {
    Pixels pixels;
    pixels.fill(color);
    return pixels;
}

// Each decoded value below is worked out by hand in single precision: 5:6:5 fields times
// 1/31 or 1/63, mixes c0 + (c1 - c0) x 1/3, 2/3 or 1/2, alphas times 1/15 or 1/255.
struct DecodeCase {
    const char* name;
    D3DFORMAT format;
    Block bytes;
    // Which of the sixteen decoded pixels, in the decoder's output order, is compared. Each case
    // checks only that one.
    int pixel;
    ColorF expected;
};

// Brace lists shorter than 16 bytes leave the rest of the block zero. DXT1 cases give only the
// eight bytes that UnpackDxt1Block reads. In the first cases the index bytes after 0xE4 are zero,
// so pixels 4 to 15 take index 0.
const DecodeCase DECODE_CASES[] = {
    // color0 = red > color1 = blue: four colours. Indices of pixels 0 to 3: 0, 1, 2, 3.
    {"four colours, c0", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4}, 0, {1, 0, 0, 1}},
    {"four colours, c1", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4}, 1, {0, 0, 1, 1}},
    {"four colours, third", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4}, 2, {0.666666627f, 0, 0.333333343f, 1}},
    {"four colours, two thirds", D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4}, 3, {0.333333313f, 0, 0.666666687f, 1}},
    // color0 = blue <= color1 = red: three colours and transparent black.
    {"three colours, half", D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4}, 2, {0.5f, 0, 0.5f, 1}},
    {"three colours, transparent", D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4}, 3, {0, 0, 0, 0}},
    {"transparent block", D3DFMT_DXT1, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 9, {0, 0, 0, 0}},
    // 5:6:5 fields 16, 32, 16 in both endpoints.
    {"grey", D3DFMT_DXT1, {0x10, 0x84, 0x10, 0x84}, 15, {0.516129017f, 0.507936537f, 0.516129017f, 1}},
    // Explicit alpha: nibbles F, 8 at pixels 0, 1 and 1 at pixel 9; the colour block is
    // three-colour with every index 3, so black with the block's alpha.
    {"explicit alpha 15", D3DFMT_DXT3,
     {0x8F, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0,
     {0, 0, 0, 1}},
    {"explicit alpha 8", D3DFMT_DXT3,
     {0x8F, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1,
     {0, 0, 0, 0.533333361f}},
    {"explicit alpha 1", D3DFMT_DXT3,
     {0x8F, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 9,
     {0, 0, 0, 0.0666666701f}},
    // Eight alphas between 200 and 100: indices 0, 1, 2, 7 for pixels 0-3 (bits 0-11 =
    // 0xE88) and 5 for pixel 8.
    {"eight values, a0", D3DFMT_DXT5, {200, 100, 0x88, 0x0E, 0x00, 0x05, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8}, 0,
     {1, 0, 0, 0.784313798f}},
    {"eight values, a1", D3DFMT_DXT5, {200, 100, 0x88, 0x0E, 0x00, 0x05, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8}, 1,
     {1, 0, 0, 0.392156899f}},
    {"eight values, index 2", D3DFMT_DXT5, {200, 100, 0x88, 0x0E, 0x00, 0x05, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8},
     2, {1, 0, 0, 0.728291452f}},
    {"eight values, index 7", D3DFMT_DXT5, {200, 100, 0x88, 0x0E, 0x00, 0x05, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8},
     3, {1, 0, 0, 0.448179334f}},
    {"eight values, second group", D3DFMT_DXT5,
     {200, 100, 0x88, 0x0E, 0x00, 0x05, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8}, 8, {1, 0, 0, 0.560224175f}},
    // Six alphas between 50 and 150, then 0 and 1: indices 2, 5, 6, 7 for pixels 0-3
    // (bits 0-11 = 0xFAA).
    {"six values, index 2", D3DFMT_DXT5, {50, 150, 0xAA, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8}, 0,
     {1, 0, 0, 0.274509817f}},
    {"six values, index 5", D3DFMT_DXT5, {50, 150, 0xAA, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8}, 1,
     {1, 0, 0, 0.509803951f}},
    {"six values, exact 0", D3DFMT_DXT5, {50, 150, 0xAA, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8}, 2,
     {1, 0, 0, 0}},
    {"six values, exact 1", D3DFMT_DXT5, {50, 150, 0xAA, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8}, 3,
     {1, 0, 0, 1}},
    {"six values, a0", D3DFMT_DXT5, {50, 150, 0xAA, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00, 0xF8}, 4,
     {1, 0, 0, 0.196078449f}},
    // Three-colour DXT5 colour block: index 3 is black with the block's alpha.
    {"three colours under alpha", D3DFMT_DXT5, {255, 255, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0x03}, 0,
     {0, 0, 0, 1}},
    // Premultiplied grey 16/31, 32/63, 16/31 under alpha 8/15 (pixel 0), alpha 15 (pixel 1)
    // and alpha 0 (pixel 2); white under alpha 8/15 clamps to 1 (pixel 0 of the next case).
    {"premultiplied, divided", D3DFMT_DXT2,
     {0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x84, 0x10, 0x84}, 0,
     {0.967741847f, 0.952380955f, 0.967741847f, 0.533333361f}},
    {"premultiplied, opaque", D3DFMT_DXT2,
     {0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x84, 0x10, 0x84}, 1,
     {0.516129017f, 0.507936537f, 0.516129017f, 1}},
    {"premultiplied, transparent", D3DFMT_DXT2,
     {0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x84, 0x10, 0x84}, 2, {0, 0, 0, 0}},
    {"premultiplied, clamped", D3DFMT_DXT4, {50, 150, 0xAA, 0x0F, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 0,
     {1, 1, 1, 0.274509817f}},
    {"premultiplied, exact 0", D3DFMT_DXT4, {50, 150, 0xAA, 0x0F, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, 2,
     {0, 0, 0, 0}},
};

// The output is first filled with -9. A decoder that skips a pixel then cannot pass by leaving a
// zero that happens to match.
TEST(DxtBlocks, HandMadeBlocksDecodeToTheirWorkedOutValues) {
    for (const DecodeCase& c : DECODE_CASES) {
        Pixels out;
        out.fill(ColorF{-9, -9, -9, -9});
        DecoderOf(c.format)(out.data(), c.bytes.data());
        const ColorF& p = out[c.pixel];
        EXPECT_TRUE(Same(p, c.expected)) << c.name << ": got " << p.r << ", " << p.g << ", " << p.b << ", " << p.a;
    }
}

TEST(DxtBlocks, Rgb565HelpersClampAndRound) {
    EXPECT_EQ(PackRgb565(ColorF{1, 0, 0, 1}), 0xF800);
    EXPECT_EQ(PackRgb565(ColorF{2, -1, 0.5f, 0}), 0xF810);  // clamped; 0.5 x 31 + 0.5 -> 16
    // 0.5 x 63 + 0.5 gives 32 in the green field, bits 5 to 10.
    EXPECT_EQ(PackRgb565(ColorF{0, 0.5f, 0, 1}), 32 << 5);
    const ColorF grey = UnpackRgb565(0x8410);
    EXPECT_TRUE(Same(grey, ColorF{0.516129017f, 0.507936537f, 0.516129017f, 1}));
    // Unpacking must land exactly on values that pack back to the same word. Otherwise a round
    // trip through float would drift by one step.
    for (std::uint32_t word : {0x0000u, 0x1234u, 0x8410u, 0xFFFFu}) {
        EXPECT_EQ(PackRgb565(UnpackRgb565(static_cast<std::uint16_t>(word))), word);
    }
}

// Output and input are separate arrays. The second check shows the input still holds the unscaled
// colour after the call.
TEST(DxtBlocks, PremultiplyLeavesItsInputAlone) {
    const Pixels in = Filled(ColorF{0.8f, 0.4f, 0.2f, 0.5f});
    Pixels out;
    Premultiply(out.data(), in.data());
    EXPECT_TRUE(Same(out[7], ColorF{0.4f, 0.2f, 0.1f, 0.5f}));
    EXPECT_TRUE(Same(in[7], ColorF{0.8f, 0.4f, 0.2f, 0.5f}));
}

// Both endpoints come out as red's 0xF800 and every index is 0, so each pixel decodes to color0.
TEST(DxtColorEncoder, OneColourGivesEqualEndpointsAndIndexZero) {
    Block block{};
    PackDxt1Block(block.data(), Filled(ColorF{1, 0, 0, 1}).data());
    EXPECT_EQ((std::vector<BYTE>(block.begin(), block.begin() + 8)),
              (std::vector<BYTE>{0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}));
}

// Alpha 0.49 already counts as transparent, so every pixel does. The block becomes endpoints 0 and
// 0xFFFF with every index 3. Since color0 <= color1, that decodes to transparent black throughout.
TEST(DxtColorEncoder, AllTransparentIsTheTransparentBlock) {
    Pixels in = Filled(ColorF{0.7f, 0.2f, 0.9f, 0.49f});
    in[3].a = 0.0f;
    Block block{};
    PackDxt1Block(block.data(), in.data());
    EXPECT_EQ((std::vector<BYTE>(block.begin(), block.begin() + 8)),
              (std::vector<BYTE>{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A two-colour gradient with a few transparent pixels; alpha exactly 0.5 counts as opaque.
TEST(DxtColorEncoder, SomeTransparentPixelsUseTheThreeColourMode) {
    Pixels in;
    for (int i = 0; i < 16; ++i) in[i] = ColorF{0.3f + i / 40.0f, 0.5f, 0.7f - i / 40.0f, 1.0f};
    in[3].a = 0.2f;
    in[12].a = 0.0f;
    in[5].a = 0.5f;
    Block block{};
    PackDxt1Block(block.data(), in.data());
    // color0 <= color1 selects the three-colour mode, the only one in which index 3 means
    // transparent.
    EXPECT_LE(Word16(block.data()), Word16(block.data() + 2));
    Pixels decoded;
    UnpackDxt1Block(decoded.data(), block.data());
    for (int i = 0; i < 16; ++i) {
        const bool transparent = (i == 3 || i == 12);
        // Exactly the two pixels below alpha 0.5 take index 3. Pixel 5, at 0.5, must not.
        EXPECT_EQ(ColorIndex(block.data(), i) == 3, transparent) << i;
        if (!transparent) {
            // The gradient spans about 0.38 per channel across the block, and 0.15 leaves room for
            // the three-colour mode's coarser steps.
            EXPECT_NEAR(decoded[i].r, in[i].r, 0.15f) << i;
            EXPECT_NEAR(decoded[i].b, in[i].b, 0.15f) << i;
        }
    }
}

// The colour halves of DXT3 and DXT5 are always four-colour, even under transparent
// alphas: color0 > color1, or equal endpoints with index word 0.
TEST(DxtColorEncoder, AlphaFormatsAlwaysUseFourColours) {
    // A linear congruential generator. The top 24 bits divided by 2^24 give a float in [0, 1).
    std::uint32_t seed = 7;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    int equal = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Pixels in;
        // Every tenth trial, 20 of the 200, is a flat block.
        const bool flat = trial % 10 == 0;
        // The base colour comes from a 5:6:5 word, so it lies exactly on the grid and a flat block
        // can be stored without error.
        ColorF base = UnpackRgb565(static_cast<std::uint16_t>(next() * 65536.0f));  // on the grid
        // Alpha 0.1 would make DXT1 switch to transparent mode. Here the colour half must stay
        // four-colour anyway.
        base.a = 0.1f;
        for (ColorF& p : in) p = flat ? base : ColorF{next(), next(), next(), 0.1f};
        for (EncodeBlockFn encode : {PackDxt3Block, PackDxt5Block}) {
            Block block{};
            encode(block.data(), in.data());
            const std::uint32_t c0 = Word16(block.data() + 8);
            const std::uint32_t c1 = Word16(block.data() + 10);
            // Equal endpoints are accepted only with an index word of 0. Then every pixel reads
            // color0, whichever mode a decoder assumes.
            if (c0 == c1) {
                EXPECT_EQ(Word32(block.data() + 12), 0u);
                ++equal;
            } else {
                EXPECT_GT(c0, c1);
            }
        }
    }
    EXPECT_GE(equal, 2);  // the flat blocks, at least
}

// The colour is a fixed mid grey, so only the alpha half of the block depends on the argument.
Block EncodeDxt5Alphas(const std::array<float, 16>& alphas) {
    Pixels in;
    for (int i = 0; i < 16; ++i) in[i] = ColorF{0.5f, 0.5f, 0.5f, alphas[i]};
    Block block{};
    PackDxt5Block(block.data(), in.data());
    return block;
}

std::array<float, 16> DecodedAlphas(const Block& block) {
    Pixels out;
    UnpackDxt5Block(out.data(), block.data());
    std::array<float, 16> alphas;
    for (int i = 0; i < 16; ++i) alphas[i] = out[i].a;
    return alphas;
}

// Equal endpoints (a0 <= a1) select the six-value mode, where index 0 is a0 = 255. So every pixel
// decodes to exact 1.
TEST(DxtAlphaEncoder, OpaqueBlockIsFlat255) {
    std::array<float, 16> alphas;
    alphas.fill(1.0f);
    const Block block = EncodeDxt5Alphas(alphas);
    EXPECT_EQ((std::vector<BYTE>(block.begin(), block.begin() + 8)),
              (std::vector<BYTE>{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
}

TEST(DxtAlphaEncoder, ZeroOrOneBesideOtherValuesUsesSixValues) {
    std::array<float, 16> alphas;
    // The inner alphas run from 0.32 to 0.58. Only pixels 0 and 15 are set to the exact ends.
    for (int i = 0; i < 16; ++i) alphas[i] = 0.3f + 0.02f * i;
    alphas[0] = 0.0f;
    alphas[15] = 1.0f;
    const Block block = EncodeDxt5Alphas(alphas);
    // a0 <= a1 selects the six-value mode. The endpoints must also differ, or the inner alphas
    // would all collapse to one value.
    EXPECT_LE(block[0], block[1]);
    EXPECT_NE(block[0], block[1]);
    const std::array<float, 16> decoded = DecodedAlphas(block);
    EXPECT_EQ(decoded[0], 0.0f);
    EXPECT_EQ(decoded[15], 1.0f);
    // In the six-value mode index 6 decodes to exact 0 and index 7 to exact 1, as in the hand-made
    // "exact 0" and "exact 1" cases.
    EXPECT_EQ(AlphaIndex(block, 0), 6u);
    EXPECT_EQ(AlphaIndex(block, 15), 7u);
    for (int i = 1; i < 15; ++i) EXPECT_NEAR(decoded[i], alphas[i], 0.05f) << i;
}

TEST(DxtAlphaEncoder, NeitherZeroNorOneUsesEightValues) {
    std::array<float, 16> alphas;
    // The alphas run from 0.2 to 0.8, with no 0 or 1, so the eight-value mode (a0 > a1) spends all
    // its steps between the endpoints.
    for (int i = 0; i < 16; ++i) alphas[i] = 0.2f + 0.04f * i;
    const Block block = EncodeDxt5Alphas(alphas);
    EXPECT_GT(block[0], block[1]);
    const std::array<float, 16> decoded = DecodedAlphas(block);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(decoded[i], alphas[i], 0.05f) << i;
}

TEST(DxtAlphaEncoder, EightValueEndpointsOnOneByteAreFlat) {
    std::array<float, 16> alphas;
    // Every alpha quantises to the byte 128, the 0.2 byte of pixel 6's error included.
    alphas.fill(128.0f / 255.0f);
    alphas[6] = 128.2f / 255.0f;
    const Block block = EncodeDxt5Alphas(alphas);
    // Equal endpoints would otherwise read as the six-value mode. With every index 0, each pixel
    // still decodes to a0 = 128.
    EXPECT_EQ((std::vector<BYTE>(block.begin(), block.begin() + 8)), (std::vector<BYTE>{128, 128, 0, 0, 0, 0, 0, 0}));
}

TEST(DxtAlphaEncoder, OnlyZeroAndOneGive255And0WithIndicesZeroAndOne) {
    std::array<float, 16> alphas;
    // Pixels 0, 3, 6, 9, 12 and 15 get 1 and the rest 0. With 255 > 0 this is the eight-value
    // mode, whose indices 0 and 1 are a0 and a1 themselves.
    for (int i = 0; i < 16; ++i) alphas[i] = (i * 7) % 3 == 0 ? 1.0f : 0.0f;
    const Block block = EncodeDxt5Alphas(alphas);
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 0);
    const std::array<float, 16> decoded = DecodedAlphas(block);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(AlphaIndex(block, i), alphas[i] == 1.0f ? 0u : 1u) << i;
        EXPECT_EQ(decoded[i], alphas[i]) << i;
    }
}

// Six values whose two endpoints round to one byte: the exact 0 and 1 still serve the
// alphas nearer to them, so opaque pixels stay opaque.
TEST(DxtAlphaEncoder, SixValuesOnOneByteKeepExactZeroAndOne) {
    std::array<float, 16> alphas;
    // Pixels 0 to 3 are 0, pixels 4 to 7 are 1, and the rest are 128 / 255.
    for (int i = 0; i < 16; ++i) alphas[i] = i < 4 ? 0.0f : (i < 8 ? 1.0f : 128.0f / 255.0f);
    const Block block = EncodeDxt5Alphas(alphas);
    EXPECT_EQ(block[0], 128);
    EXPECT_EQ(block[1], 128);
    const std::array<float, 16> decoded = DecodedAlphas(block);
    // 0.003 is less than one byte step (1 / 255), so each alpha must decode to exactly its own
    // byte.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(decoded[i], alphas[i], 0.003f) << i;
}

TEST(DxtAlphaEncoder, ExplicitAlphasDiffuseTheirError) {
    // 0.5 x 15 + 0.5 truncates to 8; the error then spreads the pixels over 7 and 8.
    Block block{};
    PackDxt2Block(block.data(), Filled(ColorF{0.8f, 0.4f, 0.2f, 0.5f}).data());
    int sevens = 0;
    for (int i = 0; i < 16; ++i) {
        // Explicit alpha stores 4 bits per pixel, eight pixels per 32-bit word, with pixel 0 in
        // the lowest nibble. Pixel 9 is nibble 1 of the word at byte 4.
        const std::uint32_t nibble = (Word32(block.data() + 4 * (i / 8)) >> (4 * (i % 8))) & 15;
        if (i == 0) {
            EXPECT_EQ(nibble, 8u);
        }
        EXPECT_TRUE(nibble == 7 || nibble == 8) << i;
        sevens += nibble == 7;
    }
    // A truncating encoder would store only 8s. The bounds show that the error reaches a fair
    // share of the pixels without requiring one exact pattern.
    EXPECT_GE(sevens, 4);
    EXPECT_LE(sevens, 12);
    // The colour half codes the premultiplied colour.
    Block premultiplied{};
    PackColorBlock(premultiplied.data(), Filled(ColorF{0.4f, 0.2f, 0.1f, 0.5f}).data(), 0);
    // The block's colour half, bytes 8 to 15, must equal the first eight bytes PackColorBlock
    // writes for the colour already scaled by alpha 0.5.
    EXPECT_TRUE(std::equal(block.begin() + 8, block.end(), premultiplied.begin()));
    // Alphas above 1 store 15, not a wrapped-round 0.
    PackDxt3Block(block.data(), Filled(ColorF{1, 1, 1, 1.5f}).data());
    EXPECT_EQ(Word32(block.data()), 0xFFFFFFFFu);
    EXPECT_EQ(Word32(block.data() + 4), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// Exact encoder output on one block per branch. The expected bytes come from a separate
// single-precision model of the encoders written from their description, not from this
// code. Colours and alphas are bytes / 255 unless said otherwise.
Pixels LineColors() {
    // The channels step by +10, -8 and +5 bytes per pixel, so all sixteen colours lie on one
    // straight line that a single endpoint pair can span.
    Pixels pixels;
    for (int i = 0; i < 16; ++i) {
        pixels[i] = ColorF{(40 + 10 * i) / 255.0f, (200 - 8 * i) / 255.0f, (30 + 5 * i) / 255.0f, 1.0f};
    }
    return pixels;
}

// A linear congruential generator modulo 2^31. Bits 16 to 23 of each state are taken as a byte, so
// the colours follow no line.
Pixels NoiseColors() {
    Pixels pixels;
    std::uint64_t seed = 1;
    for (ColorF& p : pixels) {
        float c[3];
        for (float& v : c) {
            seed = (seed * 1103515245u + 12345u) % 2147483648u;
            v = static_cast<float>((seed >> 16) & 255) / 255.0f;
        }
        p = ColorF{c[0], c[1], c[2], 1.0f};
    }
    return pixels;
}

// Takes the pixels by value, so the caller's array keeps its alphas.
Pixels WithAlphas(Pixels pixels, float (*alpha)(int i)) {
    for (int i = 0; i < 16; ++i) pixels[i].a = alpha(i);
    return pixels;
}

struct EncodeCase {
    const char* name;
    EncodeBlockFn encode;
    Pixels pixels;
    // Eight bytes for DXT1 cases and sixteen for the alpha formats.
    std::vector<BYTE> expected;
};

TEST(DxtEncoders, BlocksOfEveryBranchEncodeToTheirModelledBytes) {
    const Pixels line = LineColors();
    // The DXT3 and DXT5 cases expect this same colour half whatever their alphas. Their colour
    // halves do not depend on alpha, unlike DXT2 and DXT4.
    const std::vector<BYTE> lineColorBlock = {0xAC, 0xB2, 0xC5, 0x3D, 0x55, 0xFD, 0xAE, 0x02};
    // Puts the alpha half first and the colour half second, in the order the 16-byte blocks hold
    // them.
    auto with = [](std::vector<BYTE> alpha, const std::vector<BYTE>& color) {
        alpha.insert(alpha.end(), color.begin(), color.end());
        return alpha;
    };
    const EncodeCase cases[] = {
        {"four colours", PackDxt1Block, line, lineColorBlock},
        {"three colours: pixels 2, 9, 15 transparent, pixel 6 at alpha 0.5", PackDxt1Block,
         WithAlphas(line, [](int i) { return i == 2 || i == 9 || i == 15 ? 0.0f : (i == 6 ? 0.5f : 1.0f); }),
         {0xC5, 0x3D, 0x0C, 0xAB, 0x30, 0xA8, 0x6E, 0xD5}},
        {"noise", PackDxt1Block, NoiseColors(), {0x30, 0xAF, 0x92, 0x70, 0x0E, 0x45, 0x7B, 0xF6}},
        {"explicit alphas", PackDxt3Block, WithAlphas(line, [](int i) { return (50 + 10 * i) / 255.0f; }),
         with({0x43, 0x54, 0x65, 0x76, 0x88, 0x99, 0xBA, 0xCB}, lineColorBlock)},
        {"eight alphas", PackDxt5Block, WithAlphas(line, [](int i) { return (50 + 10 * i) / 255.0f; }),
         with({0xC5, 0x35, 0xC9, 0x6F, 0xB7, 0xE4, 0x26, 0x01}, lineColorBlock)},
        {"six alphas besides 0 and 1", PackDxt5Block,
         WithAlphas(line, [](int i) { return i == 0 ? 0.0f : (i == 15 ? 1.0f : (40 + 12 * i) / 255.0f); }),
         with({0x36, 0xCE, 0x06, 0xA4, 0x6D, 0x24, 0xDB, 0xE4}, lineColorBlock)},
        {"only 0 and 1", PackDxt5Block, WithAlphas(line, [](int i) { return (i * 7) % 3 == 0 ? 1.0f : 0.0f; }),
         with({0xFF, 0x00, 0x48, 0x90, 0x20, 0x41, 0x82, 0x04}, lineColorBlock)},
        {"six alphas, endpoints on one byte", PackDxt5Block,
         WithAlphas(line, [](int i) { return i < 4 ? 0.0f : (i < 8 ? 1.0f : 128 / 255.0f); }),
         with({0x80, 0x80, 0xB6, 0xFD, 0xFF, 0x00, 0x00, 0x00}, lineColorBlock)},
        {"eight alphas, endpoints on one byte", PackDxt5Block,
         WithAlphas(line, [](int i) { return i == 6 ? 128.2f / 255.0f : 128 / 255.0f; }),
         with({0x80, 0x80, 0, 0, 0, 0, 0, 0}, lineColorBlock)},
    };
    for (const EncodeCase& c : cases) {
        Block block{};
        c.encode(block.data(), c.pixels.data());
        // Only the expected length is compared. For DXT1 cases that is the first eight bytes of
        // the zero-initialised 16-byte buffer.
        EXPECT_EQ(std::vector<BYTE>(block.begin(), block.begin() + c.expected.size()), c.expected) << c.name;
    }
}

}  // namespace
