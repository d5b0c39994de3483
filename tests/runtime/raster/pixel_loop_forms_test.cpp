// The SSE2 form of the pixel loop against the scalar one: on random triangles, depth
// buffers and textures, for every state the SSE2 form covers, both must write the same
// bytes into colour and depth.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/runtime/raster/pixel_loop.h"

namespace {

constexpr int WIDTH = 61;  // odd, so that spans end at every position of a four-pixel step
constexpr int HEIGHT = 47;

struct TextureCase {
    int width, height;
};
// Every size here is a power of two, including the 1 x 1 and 2 x 256 edge shapes. A size that is
// not a power of two is tested separately, below.
const TextureCase TEXTURES[] = {{1, 1}, {4, 8}, {64, 64}, {2, 256}};

// Both buffers are unpadded, one pixel per element, and their pitches are set to WIDTH * 4 and
// WIDTH * 2 to match.
struct Buffers {
    std::vector<std::uint32_t> color = std::vector<std::uint32_t>(WIDTH * HEIGHT);
    std::vector<std::uint16_t> depth = std::vector<std::uint16_t>(WIDTH * HEIGHT);
};

// Because the buffers are unpadded, an index i maps to pixel (i % WIDTH, i / WIDTH). For example,
// index 130 is pixel (8, 2).
template <class T>
::testing::AssertionResult SameValues(const std::vector<T>& scalar, const std::vector<T>& sse2) {
    for (size_t i = 0; i < scalar.size(); ++i)
        if (scalar[i] != sse2[i])
            return ::testing::AssertionFailure() << "first difference at pixel (" << i % WIDTH << ", " << i / WIDTH
                                                 << "): scalar " << std::hex << scalar[i] << ", SSE2 " << sse2[i];
    return ::testing::AssertionSuccess();
}

// A random vertex; every fourth triangle gets coordinates far outside its texture, and
// some colours and depths outside 0..1, so that the clamps are exercised.
ScreenVertex RandomVertex(std::mt19937& random, bool far) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    ScreenVertex v{};
    // Positions reach ten pixels past each edge, so many triangles cross the target and the
    // scissor must clip them.
    v.x = -10.0f + unit(random) * (WIDTH + 20);
    v.y = -10.0f + unit(random) * (HEIGHT + 20);
    v.attr[ATTR_Z] = -0.2f + 1.4f * unit(random);
    // Colours and texture coordinates are stored already multiplied by invW, which lies in
    // 0.05..4.05. Diffuse in -0.2..1.2 and depth in -0.2..1.2 give values outside 0..1 for the
    // clamps.
    const float invW = 0.05f + 4.0f * unit(random);
    v.attr[ATTR_INVW] = invW;
    for (int c = 0; c < 4; ++c) v.attr[ATTR_DIFFUSE + c] = (-0.2f + 1.4f * unit(random)) * invW;
    for (int c = 0; c < 3; ++c) v.attr[ATTR_SPECULAR + c] = unit(random) * invW;
    const float span = far ? 3.0e9f : 3.0f;
    for (int i = 0; i < 2 * static_cast<int>(TEXCOORD_SET_COUNT); ++i)
        v.attr[ATTR_TEXCOORD + i] = (-span + 2.0f * span * unit(random)) * invW;
    return v;
}

// The test covers 2 shadings, 3 depth modes, 2 targets and 4 textures, which is 48 states, with 40
// random triangles each.
TEST(PixelLoopForms, Sse2WritesExactlyWhatTheScalarLoopWrites) {
    const ShadingKind shadings[] = {ShadingKind::Diffuse, ShadingKind::TextureModulate};
    const DepthMode depths[] = {DepthMode::None, DepthMode::Test, DepthMode::TestWrite};
    const TargetKind targets[] = {TargetKind::Argb32, TargetKind::Xrgb32};
    // A fixed seed makes every run draw the same triangles, so a failure repeats.
    std::mt19937 random(1234);
    int comparedPixels = 0;
    for (ShadingKind shading : shadings)
        for (DepthMode depthMode : depths)
            for (TargetKind target : targets)
                for (const TextureCase& size : TEXTURES) {
                    std::vector<std::uint32_t> texels(static_cast<size_t>(size.width) * size.height);
                    for (auto& texel : texels) texel = random();
                    PixelContext pixels;
                    pixels.colorPitch = WIDTH * 4;
                    pixels.depthPitch = WIDTH * 2;
                    pixels.texture.texels = texels.data();
                    pixels.texture.width = size.width;
                    pixels.texture.height = size.height;
                    pixels.texcoordSet = static_cast<int>(random() % TEXCOORD_SET_COUNT);
                    const TriangleRasterizer sse2 =
                        FindTriangleRasterizer(PixelLoopForm::Sse2, shading, depthMode, target, pixels);
                    const TriangleRasterizer scalar =
                        FindTriangleRasterizer(PixelLoopForm::Scalar, shading, depthMode, target, pixels);
                    ASSERT_NE(scalar, nullptr);
                    // Without SSE2 the whole test is skipped at the first state.
                    if (!sse2) GTEST_SKIP() << "built without SSE2";

                    for (int n = 0; n < 40; ++n) {
                        // Both forms see the same random depthPass and alpha flags, because the
                        // two calls share this one context.
                        pixels.depthPass = static_cast<unsigned>(random() % 8);
                        pixels.alphaFromTexture = random() % 2;
                        pixels.alphaFromDiffuse = random() % 2;
                        const bool far = n % 4 == 3;
                        const ScreenVertex v0 = RandomVertex(random, far), v1 = RandomVertex(random, far),
                                           v2 = RandomVertex(random, far);
                        TriangleSetup triangle;
                        const ScissorRect scissor{2, 1, WIDTH - 1, HEIGHT - 2};
                        // When setup rejects a triangle, neither form draws it and it is not
                        // counted.
                        if (!SetupTriangle(v0, v1, v2, D3DCULL_NONE, scissor, ATTR_COUNT, false, &triangle)) continue;

                        // Both forms start from the same random colour and depth. Pixels they must
                        // not touch are compared as well, and depth tests run against varied
                        // stored values.
                        Buffers expected, actual;
                        for (auto& c : expected.color) c = random();
                        for (auto& d : expected.depth) d = static_cast<std::uint16_t>(random());
                        actual = expected;
                        pixels.color = reinterpret_cast<BYTE*>(expected.color.data());
                        pixels.depth = reinterpret_cast<BYTE*>(expected.depth.data());
                        // Only the colour and depth pointers change between the two calls, so the
                        // rest of the state is identical.
                        scalar(triangle, pixels);
                        pixels.color = reinterpret_cast<BYTE*>(actual.color.data());
                        pixels.depth = reinterpret_cast<BYTE*>(actual.depth.data());
                        sse2(triangle, pixels);
                        SCOPED_TRACE(testing::Message()
                                     << "shading " << int(shading) << ", depth mode " << int(depthMode) << ", target "
                                     << int(target) << ", texture " << size.width << "x" << size.height << ", triangle "
                                     << n);
                        ASSERT_TRUE(SameValues(expected.color, actual.color));
                        ASSERT_TRUE(SameValues(expected.depth, actual.depth));
                        // This counts the triangle's bounding box, not the pixels it drew. A box
                        // over x 2..59 and y 1..44 adds 58 * 44 = 2552.
                        comparedPixels += (triangle.maxX - triangle.minX + 1) * (triangle.maxY - triangle.minY + 1);
                    }
                }
    // The triangles must have covered ground for the comparison to mean anything.
    EXPECT_GT(comparedPixels, 500000);
}

// The SSE2 lookup returns nullptr for states it does not cover. Those cases are a texture whose
// size is not a power of two, a 565 target and General shading. For the first of them,
// ChooseTriangleRasterizer must still return a rasterizer.
TEST(PixelLoopForms, Sse2LeavesWhatItDoesNotCoverToTheScalarLoop) {
    PixelContext pixels;
    std::vector<std::uint32_t> texels(3 * 4);
    pixels.texture.texels = texels.data();
    pixels.texture.width = 3;  // not a power of two: its wrap needs a division
    pixels.texture.height = 4;
    EXPECT_EQ(FindTriangleRasterizer(PixelLoopForm::Sse2, ShadingKind::TextureModulate, DepthMode::TestWrite,
                                     TargetKind::Xrgb32, pixels),
              nullptr);
    EXPECT_EQ(FindTriangleRasterizer(PixelLoopForm::Sse2, ShadingKind::Diffuse, DepthMode::Test, TargetKind::Rgb565,
                                     pixels),
              nullptr);
    EXPECT_EQ(FindTriangleRasterizer(PixelLoopForm::Sse2, ShadingKind::General, DepthMode::Test, TargetKind::Argb32,
                                     pixels),
              nullptr);
    EXPECT_NE(ChooseTriangleRasterizer(ShadingKind::TextureModulate, DepthMode::TestWrite, TargetKind::Xrgb32, pixels),
              nullptr);
}

}  // namespace
