// Decoded texels kept from draw to draw: decoded once per content version of a level,
// never stale, through the format's codec, and bounded; the content versions of the
// runtime's level storage; and through the runtime's device, that every way of changing a
// texture reaches the next draw.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/runtime/machine_profile.h"
#include "platform/runtime/raster/texel_cache.h"
#include "platform/runtime/resources.h"
#include "scene_frame.h"

namespace {

// A level of X8R8G8B8 pixels in plain memory, with the version its view reports.
struct Level {
    UINT width, height;
    std::vector<std::uint32_t> pixels;
    std::uint64_t version;

    Level(UINT w, UINT h, std::uint32_t fill, std::uint64_t v) : width(w), height(h), pixels(w * h, fill), version(v) {}
    StorageView View() {
        return StorageView{reinterpret_cast<BYTE*>(pixels.data()), width * 4, D3DFMT_X8R8G8B8, width, height, version};
    }
};

TEST(TexelCache, DecodesALevelOncePerContentVersion) {
    TexelCache cache;
    Level level(4, 2, 0x00123456, 7);
    cache.BeginDraw();
    const std::uint32_t* texels = cache.Texels(level.View());
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(texels[5], 0xFF123456u);  // X8R8G8B8 decodes with opaque alpha
    EXPECT_EQ(cache.DecodeCount(), 1u);

    // Later draws with the same version find the texels decoded.
    cache.BeginDraw();
    EXPECT_EQ(cache.Texels(level.View())[0], 0xFF123456u);
    EXPECT_EQ(cache.DecodeCount(), 1u);

    // A new version is decoded again and shows the new content.
    level.pixels[3] = 0x00ABCDEF;
    level.version = 8;
    cache.BeginDraw();
    EXPECT_EQ(cache.Texels(level.View())[3], 0xFFABCDEFu);
    EXPECT_EQ(cache.DecodeCount(), 2u);

    // Without a version the level is decoded on every use.
    level.version = 0;
    cache.BeginDraw();
    cache.Texels(level.View());
    level.pixels[3] = 0x00000001;
    EXPECT_EQ(cache.Texels(level.View())[3], 0xFF000001u);
    EXPECT_EQ(cache.DecodeCount(), 4u);
}

TEST(TexelCache, DecodesThroughTheFormatsCodec) {
    TexelCache cache;
    cache.BeginDraw();
    const std::uint16_t rgb565[4] = {0xF800, 0x07E0, 0x001F, 0x8410};
    StorageView view{reinterpret_cast<BYTE*>(const_cast<std::uint16_t*>(rgb565)), 8, D3DFMT_R5G6B5, 4, 1, 3};
    const std::uint32_t* texels = cache.Texels(view);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[1], 0xFF00FF00u);
    EXPECT_EQ(texels[2], 0xFF0000FFu);
    EXPECT_EQ(texels[3], 0xFF848284u);  // 16/31, 32/63, 16/31 rounded to bytes

    // A block format: one DXT1 block, colour 0 red and colour 1 blue, the left half of
    // each row index 0 and the right half index 1.
    const BYTE dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0x50, 0x50, 0x50, 0x50};
    const StorageView block{const_cast<BYTE*>(dxt1), 8, D3DFMT_DXT1, 4, 4, 5};
    texels = cache.Texels(block);
    ASSERT_NE(texels, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texels[i], i % 4 < 2 ? 0xFFFF0000u : 0xFF0000FFu) << i;

    view.format = D3DFMT_UNKNOWN;  // no codec: nothing to sample
    view.version = 4;
    EXPECT_EQ(cache.Texels(view), nullptr);
}

TEST(TexelCache, KeepsTheCurrentDrawsLevelsAndDropsTheLeastRecentlyUsed) {
    TexelCache cache;
    const size_t count = TexelCache::MAX_LEVELS + 8;
    std::vector<Level> levels;
    for (size_t i = 0; i < count; ++i) levels.emplace_back(2, 2, static_cast<std::uint32_t>(i), 100 + i);

    // One draw may use more levels than are kept: all of them stay valid for the draw.
    cache.BeginDraw();
    std::vector<const std::uint32_t*> texels;
    for (Level& level : levels) texels.push_back(cache.Texels(level.View()));
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(texels[i][3], 0xFF000000u | static_cast<std::uint32_t>(i)) << i;

    // The next draw's first new level drops the oldest ones down to the limit.
    cache.BeginDraw();
    Level extra(2, 2, 0x42, 1);
    cache.Texels(extra.View());
    const std::uint64_t decodes = cache.DecodeCount();
    cache.Texels(levels.back().View());
    EXPECT_EQ(cache.DecodeCount(), decodes) << "a recent level is kept";
    cache.Texels(levels.front().View());
    EXPECT_EQ(cache.DecodeCount(), decodes + 1) << "the oldest level was dropped";
}

// The versions the cache relies on: reading keeps a level's version, every hand-out for
// writing renews it, no two levels share one, and a locked level has none.
TEST(LevelStorageVersion, ReadingKeepsTheVersionAndWritingRenewsIt) {
    runtime::ImageDesc desc;
    desc.format = D3DFMT_X8R8G8B8;
    desc.width = desc.height = 4;
    desc.lockable = true;
    runtime::LevelStorage level(desc), other(desc);
    const std::uint64_t first = level.ReadView().version;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(level.ReadView().version, first);
    EXPECT_NE(other.ReadView().version, first);

    level.Bits();
    const std::uint64_t written = level.ReadView().version;
    EXPECT_NE(written, first);
    EXPECT_EQ(level.View().version, 0u) << "a view for writing has no version";
    EXPECT_NE(level.ReadView().version, written);

    std::size_t offset = 0;
    ASSERT_EQ(level.Lock(nullptr, 0, &offset), S_OK);
    EXPECT_EQ(level.ReadView().version, 0u);
    ASSERT_EQ(level.Unlock(), S_OK);
    EXPECT_NE(level.ReadView().version, 0u);
}

// ---- Through the device ---------------------------------------------------------------------

constexpr UINT TARGET = 16;

struct TexturedVertex {
    float x, y, z, rhw;
    float u, v;
};
constexpr DWORD TEXTURED_FVF = D3DFVF_XYZRHW | D3DFVF_TEX1;

class DeviceTexels : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMachineProfile();
        sceneDevice_.emplace(TARGET, TARGET);
        ASSERT_EQ(sceneDevice_->created(), S_OK);
        device_ = sceneDevice_->get();
        device_->SetRenderState(D3DRS_LIGHTING, FALSE);
        device_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetVertexShader(TEXTURED_FVF);
    }
    void TearDown() override {
        if (device_) {
            device_->SetTexture(0, nullptr);
            EXPECT_EQ(sceneDevice_->Release(), 0u);
        }
        device_ = nullptr;
        sceneDevice_.reset();
    }

    // Draws the whole target with `texture` and returns the colour of its centre pixel.
    std::uint32_t DrawWith(IDirect3DBaseTexture8* texture) {
        const float edge = static_cast<float>(TARGET);
        const TexturedVertex quad[4] = {
            {0, 0, 0.5f, 1, 0, 0}, {edge, 0, 0.5f, 1, 1, 0}, {0, edge, 0.5f, 1, 0, 1}, {edge, edge, 0.5f, 1, 1, 1}};
        EXPECT_EQ(device_->SetTexture(0, texture), S_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedVertex)), S_OK);
        std::uint32_t pixel = 0;
        IDirect3DSurface8* back = nullptr;
        if (SUCCEEDED(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                std::memcpy(&pixel, static_cast<BYTE*>(locked.pBits) + (TARGET / 2) * locked.Pitch + 4 * (TARGET / 2), 4);
                back->UnlockRect();
            }
            back->Release();
        }
        return pixel & 0xFFFFFF;
    }

    static void Fill(IDirect3DSurface8* surface, std::uint32_t color) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        for (UINT y = 0; y < desc.Height; ++y)
            for (UINT x = 0; x < desc.Width; ++x)
                std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + 4 * x, &color, 4);
        surface->UnlockRect();
    }

    static IDirect3DSurface8* Level0(IDirect3DTexture8* texture) {
        IDirect3DSurface8* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        return surface;
    }

    std::optional<scene::SceneDevice> sceneDevice_;
    IDirect3DDevice8* device_ = nullptr;
};

TEST_F(DeviceTexels, EveryChangeOfATextureReachesTheNextDraw) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    IDirect3DSurface8* level = Level0(texture);
    Fill(level, 0xFF0000);
    EXPECT_EQ(DrawWith(texture), 0xFF0000u);
    EXPECT_EQ(DrawWith(texture), 0xFF0000u);

    // A lock.
    Fill(level, 0x00FF00);
    EXPECT_EQ(DrawWith(texture), 0x00FF00u);

    // A copy into the level.
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_X8R8G8B8, &image), S_OK);
    Fill(image, 0x0000FF);
    ASSERT_EQ(device_->CopyRects(image, nullptr, 0, level, nullptr), S_OK);
    EXPECT_EQ(DrawWith(texture), 0x0000FFu);
    image->Release();
    level->Release();

    // A new texture in the memory of a released one.
    texture->Release();
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
    level = Level0(texture);
    Fill(level, 0x123456);
    EXPECT_EQ(DrawWith(texture), 0x123456u);
    level->Release();
    texture->Release();

    // UpdateTexture from system memory.
    IDirect3DTexture8 *system = nullptr, *video = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &system), S_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &video), S_OK);
    level = Level0(system);
    Fill(level, 0xFF00FF);
    ASSERT_EQ(device_->UpdateTexture(system, video), S_OK);
    EXPECT_EQ(DrawWith(video), 0xFF00FFu);
    Fill(level, 0x00FFFF);
    ASSERT_EQ(device_->UpdateTexture(system, video), S_OK);
    EXPECT_EQ(DrawWith(video), 0x00FFFFu);
    level->Release();
    system->Release();
    video->Release();

    // Rendering into the texture: a clear, then a draw.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), S_OK);
    IDirect3DTexture8* source = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &source), S_OK);
    level = Level0(source);
    Fill(level, 0x808080);
    level->Release();
    EXPECT_EQ(DrawWith(target), 0u);
    IDirect3DSurface8 *back = nullptr, *depth = nullptr, *targetLevel = Level0(target);
    device_->GetRenderTarget(&back);
    device_->GetDepthStencilSurface(&depth);
    ASSERT_EQ(device_->SetRenderTarget(targetLevel, nullptr), S_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0), S_OK);
    device_->SetRenderTarget(back, depth);
    EXPECT_EQ(DrawWith(target), 0xFFFF00u);
    ASSERT_EQ(device_->SetRenderTarget(targetLevel, nullptr), S_OK);
    DrawWith(source);
    device_->SetRenderTarget(back, depth);
    EXPECT_EQ(DrawWith(target), 0x808080u);

    // A draw into the texture while it is bound: the texels it samples are not kept.
    ASSERT_EQ(device_->SetRenderTarget(targetLevel, nullptr), S_OK);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF204060);
    DrawWith(target);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetRenderTarget(back, depth);
    EXPECT_EQ(DrawWith(target), 0x204060u);
    targetLevel->Release();
    back->Release();
    depth->Release();
    target->Release();
    source->Release();
}

}  // namespace
