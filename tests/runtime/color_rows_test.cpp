// The colour formats the device clears and presents from, as the codecs' layouts describe
// them: which formats they are, what Clear's one-pixel fill stores and what the reference
// conversion to X8R8G8B8 yields (known values), the SSE2 row converters against that
// reference bit for bit, and Present end to end on every back-buffer format.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "platform/runtime/pixel_layout.h"
#include "platform/win32/window_test.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

const D3DFORMAT COLOR_FORMATS[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_R5G6B5,
                                   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4,
                                   D3DFMT_R3G3B2,   D3DFMT_A8R3G3B2, D3DFMT_A2B10G10R10};
const D3DFORMAT BACK_BUFFER_FORMATS[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                         D3DFMT_A1R5G5B5};

UINT BytesOf(D3DFORMAT format) { return FindColorLayout(format)->bitsPerPixel / 8; }

TEST(ColorLayouts, AreTheArgbFormatsOfTheCodecTable) {
    for (D3DFORMAT format : COLOR_FORMATS) EXPECT_TRUE(CanEncodeColor(format)) << format;
    // Formats with a packed layout that is not an ARGB colour, and formats without one.
    const D3DFORMAT others[] = {D3DFMT_G16R16,         D3DFMT_A8,           D3DFMT_L8,   D3DFMT_A8L8,
                                D3DFMT_V8U8,           D3DFMT_Q8W8V8U8,     D3DFMT_D16_LOCKABLE, D3DFMT_D16,
                                D3DFMT_R16_PRIVATE,    D3DFMT_AR16_PRIVATE, D3DFMT_P8,   D3DFMT_DXT1,
                                D3DFMT_UYVY,           D3DFMT_UNKNOWN};
    for (D3DFORMAT format : others) EXPECT_FALSE(CanEncodeColor(format)) << format;
}

// One pixel of each colour format: what Clear's fill stores for a colour, and what the
// reference conversion makes of that pixel (channels widened by repeating their bits).
struct KnownPixel {
    D3DFORMAT format;
    D3DCOLOR color;
    DWORD stored;     // the pixel as a little-endian integer of the format's size
    DWORD converted;  // X8R8G8B8
};
const KnownPixel KNOWN_PIXELS[] = {
    {D3DFMT_A8R8G8B8, 0x80123456, 0x80123456, 0xFF123456},
    {D3DFMT_X8R8G8B8, 0x80123456, 0x00123456, 0xFF123456},
    {D3DFMT_R8G8B8, 0x80123456, 0x123456, 0xFF123456},
    // 128 rounds to 16 of 31 and 32 of 63; 16 widens to 0x84, 32 to 0x82.
    {D3DFMT_R5G6B5, 0xFF808080, 0x8410, 0xFF848284},
    {D3DFMT_X1R5G5B5, 0xFFFF0000, 0x7C00, 0xFFFF0000},
    {D3DFMT_A1R5G5B5, 0x7F00FF00, 0x03E0, 0xFF00FF00},
    {D3DFMT_A1R5G5B5, 0x80000008, 0x8001, 0xFF000008},
    {D3DFMT_A4R4G4B4, 0x80FF0080, 0x8F08, 0xFFFF0088},
    {D3DFMT_X4R4G4B4, 0x80FF0080, 0x0F08, 0xFFFF0088},
    // 32, 64, 96 round to 1 and 2 of 7 and 1 of 3, which widen to 0x24, 0x49 and 0x55.
    {D3DFMT_R3G3B2, 0x00204060, 0x29, 0xFF244955},
    {D3DFMT_A8R3G3B2, 0x80204060, 0x8029, 0xFF244955},
    // Alpha 192 rounds to 2 of 3, green 128 to 514 of 1023; 10-bit fields keep their top 8 bits.
    {D3DFMT_A2B10G10R10, 0xC0FF8000, 0x80080BFF, 0xFFFF8000},
};

TEST(ColorLayouts, FillAndConversionStoreTheKnownValues) {
    for (const KnownPixel& known : KNOWN_PIXELS) {
        SCOPED_TRACE(testing::Message() << "format " << known.format << ", colour " << std::hex << known.color);
        const UINT bytes = BytesOf(known.format);
        // Three pixels, then a byte the fill must leave alone.
        std::vector<BYTE> pixels(3 * bytes + 1, 0xA5);
        FillColor(pixels.data(), known.format, 3, known.color);
        for (UINT i = 0; i < 3; ++i) {
            DWORD stored = 0;
            std::memcpy(&stored, &pixels[i * bytes], bytes);
            EXPECT_EQ(stored, known.stored) << "pixel " << i;
        }
        EXPECT_EQ(pixels.back(), 0xA5);
        DWORD converted[3] = {};
        ConvertToX8R8G8B8(pixels.data(), known.format, 3, converted);
        EXPECT_EQ(converted[0], known.converted);
        EXPECT_EQ(converted[2], known.converted);
    }
    // A pixel with every bit set converts to opaque white in every format.
    for (D3DFORMAT format : COLOR_FORMATS) {
        const BYTE ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        DWORD converted = 0;
        ConvertToX8R8G8B8(ones, format, 1, &converted);
        EXPECT_EQ(converted, 0xFFFFFFFFu) << format;
    }
    // Formats that are not colours convert to zeros.
    const BYTE pixel[4] = {1, 2, 3, 4};
    DWORD converted[1] = {0x12345678};
    ConvertToX8R8G8B8(pixel, D3DFMT_L8, 1, converted);
    EXPECT_EQ(converted[0], 0u);
}

// Pixels of the format to convert: for 16-bit formats every value once, in a shuffled
// order; for 32-bit formats random values with the edges of every channel among them.
std::vector<BYTE> TestPixels(UINT bytes, std::mt19937& random) {
    std::vector<DWORD> values;
    if (bytes == 2) {
        values.resize(65536);
        std::iota(values.begin(), values.end(), 0u);
    } else {
        values = {0x00000000u, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u, 0x3FF003FFu, 0xC00FFC00u, 0x80808080u};
        for (int i = 0; i < 20000; ++i) values.push_back(static_cast<DWORD>(random()));
    }
    std::shuffle(values.begin(), values.end(), random);
    std::vector<BYTE> pixels(values.size() * bytes);
    for (std::size_t i = 0; i < values.size(); ++i) std::memcpy(&pixels[i * bytes], &values[i], bytes);
    return pixels;
}

TEST(ColorLayouts, Sse2RowsMatchTheReferenceBitForBit) {
#if defined(__SSE2__)
    for (D3DFORMAT format : BACK_BUFFER_FORMATS)
        EXPECT_NE(FindX8R8G8B8RowConverterSse2(format), nullptr) << "no SSE2 converter for back buffers of " << format;
#endif
    std::mt19937 random(77);
    int converters = 0;
    for (D3DFORMAT format : COLOR_FORMATS) {
        const X8R8G8B8RowConverter sse2 = FindX8R8G8B8RowConverterSse2(format);
        if (!sse2) continue;
        ++converters;
        SCOPED_TRACE(testing::Message() << "format " << format);
        const UINT bytes = BytesOf(format);
        const std::vector<BYTE> pixels = TestPixels(bytes, random);
        const UINT total = static_cast<UINT>(pixels.size() / bytes);

        // One long row: every value through full steps.
        std::vector<DWORD> expected(total), actual(total);
        ConvertToX8R8G8B8(pixels.data(), format, total, expected.data());
        sse2(pixels.data(), total, actual.data());
        ASSERT_EQ(actual, expected);

        // Short rows of every length up to three steps, at every byte alignment, in blocks
        // that end with the row, so that the sanitizer build sees any read past its end;
        // the pixels before and after the converted ones must keep their values.
        for (UINT count = 0; count <= 24; ++count) {
            for (UINT offset = 0; offset < 4; ++offset) {
                const UINT first = (count * 37 + offset * 101) % (total - count);
                std::vector<BYTE> block(offset + count * bytes);
                std::copy(pixels.begin() + first * bytes, pixels.begin() + (first + count) * bytes, block.begin() + offset);
                std::vector<DWORD> want(count + 2, 0xDEADBEEF), got(count + 2, 0xDEADBEEF);
                ConvertToX8R8G8B8(block.data() + offset, format, count, want.data() + 1);
                sse2(block.data() + offset, count, got.data() + 1);
                ASSERT_EQ(got, want) << count << " pixels at byte offset " << offset;
            }
        }
    }
#if defined(__SSE2__)
    EXPECT_GE(converters, 5);
#endif
}

// Present on each back-buffer format: the window and the front buffer show what the
// reference conversion makes of the back buffer, at an odd size whose rows end within a
// step and, for 16-bit formats, are padded.
class PresentRowsTest : public RuntimeTest {
protected:
    static constexpr UINT WIDTH = 61;
    static constexpr UINT HEIGHT = 13;

    void TearDown() override {
        if (target) DestroyWindow(target);
        if (other) DestroyWindow(other);
        if (large) DestroyWindow(large);
        RuntimeTest::TearDown();
    }

    HWND MakeWindow(UINT scale = 1) {
        return test_support::CreateTestWindow(static_cast<int>(WIDTH * scale), static_cast<int>(HEIGHT * scale));
    }

    // A device whose lockable back buffer of the format is WIDTH x HEIGHT, presenting into
    // a window of that size.
    void MakeBackBuffer(D3DFORMAT format, D3DSWAPEFFECT swapEffect = D3DSWAPEFFECT_DISCARD) {
        D3DPRESENT_PARAMETERS params = ViewerParams();
        params.SwapEffect = swapEffect;
        params.BackBufferFormat = format;
        params.BackBufferWidth = WIDTH;
        params.BackBufferHeight = HEIGHT;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(MakeDevice(D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, params), D3D_OK);
        target = MakeWindow();
        ASSERT_NE(target, nullptr);
    }

    // Writes random bytes into the back buffer; returns the X8R8G8B8 image they make.
    std::vector<DWORD> FillBackBuffer(D3DFORMAT format, std::mt19937& random) {
        std::vector<DWORD> image(WIDTH * HEIGHT);
        IDirect3DSurface8* back = nullptr;
        if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) return {};
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(back->LockRect(&locked, nullptr, 0))) {
            for (UINT y = 0; y < HEIGHT; ++y) {
                BYTE* row = static_cast<BYTE*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch;
                for (UINT i = 0; i < WIDTH * BytesOf(format); ++i) row[i] = static_cast<BYTE>(random());
                ConvertToX8R8G8B8(row, format, WIDTH, &image[y * WIDTH]);
            }
            back->UnlockRect();
        } else {
            image.clear();
        }
        back->Release();
        return image;
    }

    std::vector<DWORD> Shown(HWND window) {
        platform_test::PresentedImage image{};
        if (!platform_test::ReadPresentedImage(window, &image)) return {};
        return image.pixels;
    }

    std::vector<DWORD> FrontBuffer() {
        std::vector<DWORD> image;
        IDirect3DSurface8* front = nullptr;
        if (FAILED(device->CreateImageSurface(WIDTH, HEIGHT, D3DFMT_A8R8G8B8, &front))) return image;
        if (SUCCEEDED(device->GetFrontBuffer(front))) {
            const std::vector<BYTE> bytes = ReadRows(front, WIDTH * 4, HEIGHT);
            image.resize(bytes.size() / 4);
            std::memcpy(image.data(), bytes.data(), bytes.size());
        }
        front->Release();
        return image;
    }

    HWND target = nullptr;
    HWND other = nullptr;
    HWND large = nullptr;  // twice the back buffer's size: it shows a scaled copy
};

// A discarding swap chain of 32-bit pixels hands its back buffer itself to the window;
// a copying one keeps its back buffer as it was.
TEST_F(PresentRowsTest, EveryBackBufferFormatIsShownAsTheReferenceConvertsIt) {
    std::mt19937 random(5);
    for (D3DSWAPEFFECT swapEffect : {D3DSWAPEFFECT_DISCARD, D3DSWAPEFFECT_COPY}) {
        for (D3DFORMAT format : BACK_BUFFER_FORMATS) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", swap effect " << swapEffect);
            MakeBackBuffer(format, swapEffect);
            const std::vector<DWORD> expected = FillBackBuffer(format, random);
            ASSERT_EQ(expected.size(), std::size_t{WIDTH * HEIGHT});
            IDirect3DSurface8* back = nullptr;
            ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
            const std::vector<BYTE> drawn = ReadRows(back, WIDTH * BytesOf(format), HEIGHT);
            ASSERT_EQ(device->Present(nullptr, nullptr, target, nullptr), D3D_OK);
            EXPECT_EQ(Shown(target), expected);
            EXPECT_EQ(FrontBuffer(), expected);
            if (swapEffect == D3DSWAPEFFECT_COPY) {
                EXPECT_EQ(ReadRows(back, WIDTH * BytesOf(format), HEIGHT), drawn);
            }
            back->Release();
            EXPECT_EQ(device->Release(), 0u);
            device = nullptr;
            DestroyWindow(target);
            target = nullptr;
        }
    }
}

// Windows keep showing the frame last presented into them while the device presents
// elsewhere and writes new frames, also after the device is gone.
TEST_F(PresentRowsTest, AWindowKeepsItsFrameWhileTheDevicePresentsElsewhere) {
    std::mt19937 random(9);
    MakeBackBuffer(D3DFMT_X8R8G8B8);
    other = MakeWindow();
    ASSERT_NE(other, nullptr);
    const std::vector<DWORD> first = FillBackBuffer(D3DFMT_X8R8G8B8, random);
    ASSERT_EQ(device->Present(nullptr, nullptr, target, nullptr), D3D_OK);
    std::vector<DWORD> last;
    for (int frame = 0; frame < 3; ++frame) {
        last = FillBackBuffer(D3DFMT_X8R8G8B8, random);
        ASSERT_EQ(device->Present(nullptr, nullptr, other, nullptr), D3D_OK);
        EXPECT_EQ(Shown(other), last) << "frame " << frame;
        EXPECT_EQ(Shown(target), first) << "frame " << frame;
        EXPECT_EQ(FrontBuffer(), last) << "frame " << frame;
    }
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(Shown(target), first);
    EXPECT_EQ(Shown(other), last);
}

// Windows presented into in turn each keep their own last frame, whether they share it
// (the back buffer's size) or scale it (twice that size), while the device reuses the
// frames they let go of; also after one of them is destroyed and after Reset.
TEST_F(PresentRowsTest, WindowsPresentedInTurnEachShowTheirLastFrame) {
    std::mt19937 random(13);
    MakeBackBuffer(D3DFMT_X8R8G8B8);
    other = MakeWindow();
    large = MakeWindow(2);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(large, nullptr);
    struct Shows {
        HWND window;
        std::vector<DWORD> frame;  // the back buffer's image last presented into it
    };
    std::vector<Shows> windows = {{target, {}}, {other, {}}, {large, {}}};
    auto check = [&](const char* stage) {
        for (const Shows& shows : windows) {
            if (shows.frame.empty()) continue;
            std::vector<DWORD> expected = shows.frame;
            if (shows.window == large) {
                expected.assign(4 * WIDTH * HEIGHT, 0);
                for (UINT y = 0; y < 2 * HEIGHT; ++y)
                    for (UINT x = 0; x < 2 * WIDTH; ++x)
                        expected[y * 2 * WIDTH + x] = shows.frame[(y / 2) * WIDTH + x / 2];
            }
            EXPECT_EQ(Shown(shows.window), expected) << stage << ", window " << (&shows - windows.data());
        }
    };
    auto present = [&](Shows& shows, D3DFORMAT format) {
        shows.frame = FillBackBuffer(format, random);
        ASSERT_EQ(device->Present(nullptr, nullptr, shows.window, nullptr), D3D_OK);
        EXPECT_EQ(FrontBuffer(), shows.frame);
    };
    for (int round = 0; round < 3; ++round) {
        for (Shows& shows : windows) {
            present(shows, D3DFMT_X8R8G8B8);
            check("in turn");
        }
    }
    // The first window's frame is still held by the device when the window goes.
    ASSERT_TRUE(DestroyWindow(target));
    target = nullptr;
    windows.erase(windows.begin());
    for (int round = 0; round < 2; ++round) {
        for (Shows& shows : windows) {
            present(shows, D3DFMT_X8R8G8B8);
            check("after a window is destroyed");
        }
    }
    // Reset replaces the device's frames; the windows keep theirs.
    D3DPRESENT_PARAMETERS params = ViewerParams();
    params.BackBufferFormat = D3DFMT_R5G6B5;
    params.BackBufferWidth = WIDTH;
    params.BackBufferHeight = HEIGHT;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    check("after Reset");
    EXPECT_EQ(FrontBuffer(), std::vector<DWORD>(WIDTH * HEIGHT, 0xFF000000u));
    for (Shows& shows : windows) {
        present(shows, D3DFMT_R5G6B5);
        check("after Reset");
    }
}

}  // namespace
