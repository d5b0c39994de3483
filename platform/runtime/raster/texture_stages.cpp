/*
 * Holds the per-stage texture state table with its defaults, and turns a bound texture into a
 * SampledTexture for a draw. PrepareSampledTexture reads the stage's addressing, border and filter
 * states from TextureStageStates and gets level 0's texels from the TexelCache, so the cache's
 * BeginDraw must already have run for that draw.
 */
#include "platform/runtime/raster/texture_stages.h"

TextureStageStates::TextureStageStates() {
    for (DWORD stage = 0; stage < TEXTURE_STAGE_COUNT; ++stage) {
        DWORD* v = values_[stage];
        for (DWORD type = 0; type < TEXTURE_STAGE_STATE_COUNT; ++type) v[type] = 0;
        // Only stage 0 is enabled by default: it modulates the texture by the current colour and
        // takes alpha from the texture, while stages 1 and up are disabled.
        v[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        v[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        v[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        v[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        v[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        v[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture coordinate set with its own number by default.
        v[D3DTSS_TEXCOORDINDEX] = stage;
        v[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
        v[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        v[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        v[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
        v[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        v[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        v[D3DTSS_MAXANISOTROPY] = 1;
        v[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        v[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        v[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        v[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
}

bool TextureStageStates::Get(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const {
    // Get and Set refuse exactly the same types, so every value Set accepts can be read back.
    if (!value || stage >= TEXTURE_STAGE_COUNT || type == 0 || type == 12 || type >= TEXTURE_STAGE_STATE_COUNT)
        return false;
    *value = values_[stage][type];
    return true;
}

bool TextureStageStates::Set(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= TEXTURE_STAGE_COUNT || type == 0 || type == 12 || type >= TEXTURE_STAGE_STATE_COUNT) return false;
    values_[stage][type] = value;
    return true;
}

bool PrepareSampledTexture(DeviceContext& context, IDirect3DBaseTexture8* texture, const TextureStageStates& states,
                           DWORD stage, const BYTE* colorTarget, const BYTE* depthTarget, TexelCache* cache,
                           SampledTexture* sampled) {
    *sampled = SampledTexture{};
    // The result was reset just above, so every false return leaves the stage with no texels.
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE) return false;
    StorageView view;
    // Only level 0 is used; an empty level or one without bits counts as no texture.
    if (!context.TextureLevel(texture, 0, &view) || !view.bits || view.width == 0 || view.height == 0) return false;
    // A level that is the draw's colour or depth target gets version 0, so the cache decodes it
    // for this draw only and drops it at the next BeginDraw.
    if (view.bits == colorTarget || view.bits == depthTarget) view.version = 0;
    const std::uint32_t* texels = cache->Texels(view);
    if (!texels) return false;

    sampled->texels = texels;
    sampled->width = static_cast<int>(view.width);
    sampled->height = static_cast<int>(view.height);
    sampled->addressU = states(stage, D3DTSS_ADDRESSU);
    sampled->addressV = states(stage, D3DTSS_ADDRESSV);
    sampled->borderColor = states(stage, D3DTSS_BORDERCOLOR);
    // Without level-of-detail selection one filter serves both magnification and
    // minification: linear when either asks for it.
    auto linear = [](DWORD filter) { return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC; };
    sampled->linear = linear(states(stage, D3DTSS_MAGFILTER)) || linear(states(stage, D3DTSS_MINFILTER));
    return true;
}
