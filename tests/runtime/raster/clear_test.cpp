// The device's Clear stores whole blocks and rows at once: every pixel inside the cleared
// rectangles (within the viewport) must hold exactly what the format's one-pixel fill
// writes, and every other pixel must keep its value, for 16- and 32-bit targets, at odd
// and even positions, for patterns of like and unlike bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/runtime/machine_profile.h"
#include "platform/runtime/pixel_layout.h"
#include "scene_frame.h"

namespace {

constexpr UINT WIDTH = 37;
constexpr UINT HEIGHT = 9;

// The bytes of a lockable surface, row after row without padding.
std::vector<BYTE> ReadSurface(IDirect3DSurface8* surface, UINT bytesPerPixel) {
    std::vector<BYTE> bytes(WIDTH * HEIGHT * bytesPerPixel);
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return {};
    for (UINT y = 0; y < HEIGHT; ++y)
        std::memcpy(&bytes[y * WIDTH * bytesPerPixel], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch,
                    WIDTH * bytesPerPixel);
    surface->UnlockRect();
    return bytes;
}

// What Clear must leave: the one-pixel fill in every pixel of the rectangles within the
// viewport.
struct Model {
    D3DFORMAT format;
    UINT bytes;
    std::vector<BYTE> color, depth;

    void Clear(const std::vector<D3DRECT>& rects, const D3DVIEWPORT8& viewport, D3DCOLOR value, float z) {
        for (const D3DRECT& r : rects) {
            const LONG x1 = std::max<LONG>(r.x1, viewport.X), y1 = std::max<LONG>(r.y1, viewport.Y);
            const LONG x2 = std::min<LONG>(r.x2, viewport.X + viewport.Width);
            const LONG y2 = std::min<LONG>(r.y2, viewport.Y + viewport.Height);
            for (LONG y = y1; y < y2; ++y)
                for (LONG x = x1; x < x2; ++x) {
                    FillColor(&color[(y * WIDTH + x) * bytes], format, 1, value);
                    FillDepth(&depth[(y * WIDTH + x) * 2], D3DFMT_D16_LOCKABLE, 1, z);
                }
        }
    }
};

::testing::AssertionResult SameBytes(const std::vector<BYTE>& expected, const std::vector<BYTE>& actual, UINT bytes) {
    if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "surface not read";
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return ::testing::AssertionFailure() << "pixel (" << i / bytes % WIDTH << ", " << i / bytes / WIDTH
                                                 << ") byte " << i % bytes << ": expected " << int(expected[i])
                                                 << ", found " << int(actual[i]);
    return ::testing::AssertionSuccess();
}

TEST(Clear, StoresTheOnePixelFillInsideTheRectanglesAndNothingOutside) {
    ResetMachineProfile();
    scene::SceneDevice sceneDevice(WIDTH, HEIGHT);
    ASSERT_EQ(sceneDevice.created(), S_OK);
    IDirect3DDevice8* device = sceneDevice.get();

    struct Step {
        std::vector<D3DRECT> rects;  // empty: the whole viewport
        D3DCOLOR color;
        float z;
        D3DVIEWPORT8 viewport;
    };
    const D3DVIEWPORT8 whole{0, 0, WIDTH, HEIGHT, 0.0f, 1.0f};
    const Step steps[] = {
        {{}, 0xFFFFFFFF, 1.0f, whole},  // alike bytes, whole unpadded rows
        {{{1, 1, 2, 2}, {3, 2, 8, 3}, {4, 3, 10, 5}, {9, 4, 12, 8}}, 0xFF123456, 0.3f, whole},  // odd and even starts
        {{{0, 6, WIDTH, 8}}, 0x80654321, 0.7f, whole},                                          // whole rows
        {{{30, 0, 50, 3}, {-5, 7, 3, 20}}, 0x00000000, 0.0f, whole},  // partly outside the target
        {{}, 0xFF00FF00, 0.5f, {5, 2, 20, 5, 0.0f, 1.0f}},           // the viewport alone
        {{{0, 0, WIDTH, HEIGHT}}, 0xFFA0B0C0, 0.25f, {6, 1, 11, 3, 0.0f, 1.0f}},
    };
    const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    for (D3DFORMAT format : formats) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        IDirect3DSurface8 *target = nullptr, *depth = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(WIDTH, HEIGHT, format, D3DMULTISAMPLE_NONE, TRUE, &target), S_OK);
        ASSERT_EQ(device->CreateDepthStencilSurface(WIDTH, HEIGHT, D3DFMT_D16_LOCKABLE, D3DMULTISAMPLE_NONE, &depth),
                  S_OK);
        ASSERT_EQ(device->SetRenderTarget(target, depth), S_OK);
        const UINT bytes = format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ? 2 : 4;
        Model model{format, bytes, ReadSurface(target, bytes), ReadSurface(depth, 2)};
        for (size_t s = 0; s < std::size(steps); ++s) {
            const Step& step = steps[s];
            ASSERT_EQ(device->SetViewport(&step.viewport), S_OK);
            const DWORD count = static_cast<DWORD>(step.rects.size());
            ASSERT_EQ(device->Clear(count, count ? step.rects.data() : nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                                    step.color, step.z, 0),
                      S_OK);
            model.Clear(count ? step.rects : std::vector<D3DRECT>{{0, 0, WIDTH, HEIGHT}}, step.viewport, step.color,
                        step.z);
            EXPECT_TRUE(SameBytes(model.color, ReadSurface(target, bytes), bytes)) << "step " << s;
            EXPECT_TRUE(SameBytes(model.depth, ReadSurface(depth, 2), 2)) << "step " << s;
        }
        target->Release();
        depth->Release();
    }
    EXPECT_EQ(sceneDevice.Release(), 0u);
}

}  // namespace
