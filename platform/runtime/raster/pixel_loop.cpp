/*
 * Builds the scalar pixel loop and picks one rasterizer per draw. `RasterizeTriangle` is
 * instantiated for every depth mode, shading kind and target format, so these choices are made
 * once, not per pixel. Each row's covered span is walked left to right: a depth test, then shading
 * of perspective-divided attributes, optional blending, then packing and writing the colour and,
 * if the mode asks, the depth. `FindTriangleRasterizer` gives either form's loop.
 * `ChooseTriangleRasterizer` tries the SSE2 form first and falls back to the scalar one.
 */
#include "platform/runtime/raster/pixel_loop.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/raster/stage_blending.h"

namespace {

// ---- Writing the render target -----------------------------------------------------------

struct Argb32 {
    // Goes through memcpy, so a row need not be 4-byte aligned; the bytes land in the machine's
    // own order.
    static void Write(BYTE* row, int x, std::uint32_t argb) { std::memcpy(row + 4 * x, &argb, 4); }
    static std::uint32_t Read(const BYTE* row, int x) {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
};

struct Xrgb32 {
    // The top byte is forced to 0xFF on write and on read, so blending always sees the destination
    // alpha as 1.
    static void Write(BYTE* row, int x, std::uint32_t argb) { Argb32::Write(row, x, argb | 0xFF000000u); }
    static std::uint32_t Read(const BYTE* row, int x) { return Argb32::Read(row, x) | 0xFF000000u; }
};

// Expands an n-bit channel to 8 bits by repeating its high bits.
inline std::uint32_t Expand(std::uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); }

struct Rgb565 {
    static void Write(BYTE* row, int x, std::uint32_t argb) {
        // Keeps the top 5, 6 and 5 bits of red, green and blue; e.g. 0xFFFF8000 gives 0xF800 |
        // 0x0400 | 0 = 0xFC00.
        std::uint16_t v = static_cast<std::uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
        std::memcpy(row + 2 * x, &v, 2);
    }
    static std::uint32_t Read(const BYTE* row, int x) {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        // Expanding repeats the high bits, so full channels map to 255: a 5-bit 31 gives (31 << 3)
        // | (31 >> 2) = 248 | 7 = 255.
        return 0xFF000000u | (Expand(v >> 11, 5) << 16) | (Expand((v >> 5) & 0x3F, 6) << 8) | Expand(v & 0x1F, 5);
    }
};

template <bool hasAlpha>
struct Rgb1555 {
    static void Write(BYTE* row, int x, std::uint32_t argb) {
        // The alpha bit is bit 31 of the source, so an alpha byte of 128 or more sets it; without
        // alpha the bit is always set.
        std::uint16_t a = hasAlpha ? ((argb >> 16) & 0x8000) : 0x8000;
        std::uint16_t v = static_cast<std::uint16_t>(a | ((argb >> 9) & 0x7C00) | ((argb >> 6) & 0x03E0) | ((argb >> 3) & 0x001F));
        std::memcpy(row + 2 * x, &v, 2);
    }
    static std::uint32_t Read(const BYTE* row, int x) {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        // Alpha reads back as only 0 or 255.
        std::uint32_t a = (!hasAlpha || (v & 0x8000)) ? 0xFF000000u : 0;
        return a | (Expand((v >> 10) & 0x1F, 5) << 16) | (Expand((v >> 5) & 0x1F, 5) << 8) | Expand(v & 0x1F, 5);
    }
};

inline std::uint32_t ToByte(float v) {
    // The negated test sends NaN as well as values not above 0 to 0; e.g. 0.5 gives 127.5 + 0.5,
    // truncated to 128.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint32_t>(v * 255.0f + 0.5f);
}

inline std::uint32_t PackArgb(const float c[4]) {
    return (ToByte(c[3]) << 24) | (ToByte(c[0]) << 16) | (ToByte(c[1]) << 8) | ToByte(c[2]);
}

// Same rounding and clamping as ToByte, onto the 16-bit depth range.
inline std::uint32_t QuantizeDepth(float z) {
    if (!(z > 0.0f)) return 0;
    if (z >= 1.0f) return 65535;
    return static_cast<std::uint32_t>(z * 65535.0f + 0.5f);
}

constexpr float BYTE_TO_UNIT = 1.0f / 255.0f;

// ---- Shading ------------------------------------------------------------------------------
// Each shading kind interpolates what it reads, starting at one pixel of a span and
// stepping one pixel to the right.

struct DiffuseShading {
    static constexpr bool GENERAL = false;
    float a[5], step[5];  // 1 / w, then diffuse / w
    const PixelContext& pc;

    // The five attributes from ATTR_INVW on are read as consecutive indices, evaluated at the
    // offset (dx, dy) from the triangle's minimum corner.
    DiffuseShading(const PixelContext& context, const TriangleSetup& t, float dx, float dy) : pc(context) {
        for (int i = 0; i < 5; ++i) {
            a[i] = AttributeAt(t, ATTR_INVW + i, dx, dy);
            step[i] = t.attrStepX[ATTR_INVW + i];
        }
    }
    void Step() {
        for (int i = 0; i < 5; ++i) a[i] += step[i];
    }
    bool Shade(float out[4]) const {
        // The interpolated attribute / w values are divided back by 1 / w to undo the perspective
        // division.
        const float w = 1.0f / a[0];
        out[0] = a[1] * w;
        out[1] = a[2] * w;
        out[2] = a[3] * w;
        out[3] = pc.alphaFromDiffuse ? a[4] * w : 1.0f;
        return true;
    }
};

struct TextureModulateShading {
    static constexpr bool GENERAL = false;
    float a[7], step[7];  // 1 / w, diffuse / w, u / w, v / w
    const PixelContext& pc;
    const std::uint32_t* texels;
    int width, height;
    float textureAlphaWeight, diffuseAlphaWeight;

    TextureModulateShading(const PixelContext& context, const TriangleSetup& t, float dx, float dy)
        : pc(context), texels(context.texture.texels), width(context.texture.width), height(context.texture.height) {
        for (int i = 0; i < 5; ++i) {
            a[i] = AttributeAt(t, ATTR_INVW + i, dx, dy);
            step[i] = t.attrStepX[ATTR_INVW + i];
        }
        // Each texture-coordinate set takes two consecutive attributes, u then v.
        const int u = ATTR_TEXCOORD + 2 * context.texcoordSet;
        for (int i = 0; i < 2; ++i) {
            a[5 + i] = AttributeAt(t, u + i, dx, dy);
            step[5 + i] = t.attrStepX[u + i];
        }
        textureAlphaWeight = context.alphaFromTexture ? 1.0f : 0.0f;
        diffuseAlphaWeight = context.alphaFromDiffuse ? 1.0f : 0.0f;
    }
    void Step() {
        for (int i = 0; i < 7; ++i) a[i] += step[i];
    }
    bool Shade(float out[4]) const {
        const float w = 1.0f / a[0];
        // The texture is point-sampled with wrap addressing, whatever the texture's own addressing
        // state is.
        int x = AddressTexel(TexelIndex(a[5] * w, width), width, D3DTADDRESS_WRAP);
        int y = AddressTexel(TexelIndex(a[6] * w, height), height, D3DTADDRESS_WRAP);
        std::uint32_t texel = texels[y * width + x];
        // The division by w and the 1 / 255 scaling are folded into one factor; the SSE2 form
        // multiplies in this same order to match bit for bit.
        const float scale = w * BYTE_TO_UNIT;
        out[0] = static_cast<float>((texel >> 16) & 0xFF) * a[1] * scale;
        out[1] = static_cast<float>((texel >> 8) & 0xFF) * a[2] * scale;
        out[2] = static_cast<float>(texel & 0xFF) * a[3] * scale;
        float textureAlpha = static_cast<float>(texel >> 24) * BYTE_TO_UNIT;
        float diffuseAlpha = a[4] * w;
        // With a weight of 0 a factor becomes 1 (for finite values); with 1 it is the alpha
        // itself, so no branch is needed.
        out[3] = (textureAlpha * textureAlphaWeight + (1.0f - textureAlphaWeight)) *
                 (diffuseAlpha * diffuseAlphaWeight + (1.0f - diffuseAlphaWeight));
        return true;
    }
};

struct GeneralShading {
    static constexpr bool GENERAL = true;
    float a[ATTR_COUNT], step[ATTR_COUNT];
    const PixelContext& pc;

    GeneralShading(const PixelContext& context, const TriangleSetup& t, float dx, float dy) : pc(context) {
        for (int i = ATTR_INVW; i < ATTR_COUNT; ++i) {
            a[i] = AttributeAt(t, i, dx, dy);
            step[i] = t.attrStepX[i];
        }
    }
    void Step() {
        for (int i = ATTR_INVW; i < ATTR_COUNT; ++i) a[i] += step[i];
    }
    bool Shade(float out[4]) const {
        // Unpacks every interpolated attribute into stage inputs, runs the texture stages, adds
        // clamped specular, then applies the alpha test.
        const float w = 1.0f / a[ATTR_INVW];
        StageInputs in;
        for (int c = 0; c < 4; ++c) in.diffuse[c] = a[ATTR_DIFFUSE + c] * w;
        for (int c = 0; c < 3; ++c) in.specular[c] = a[ATTR_SPECULAR + c] * w;
        in.specular[3] = 1.0f;
        float texcoords[TEXCOORD_SET_COUNT][2];
        for (UINT s = 0; s < TEXCOORD_SET_COUNT; ++s) {
            texcoords[s][0] = a[ATTR_TEXCOORD + 2 * s] * w;
            texcoords[s][1] = a[ATTR_TEXCOORD + 2 * s + 1] * w;
        }
        RunStages(pc, in, texcoords, out);
        if (pc.addSpecular)
            for (int c = 0; c < 3; ++c) out[c] = std::min(1.0f, out[c] + in.specular[c]);
        // False means the alpha test failed; the loop then writes neither colour nor depth.
        return !pc.alphaTest || PassesAlphaTest(pc, out[3]);
    }
};

// ---- The loop -----------------------------------------------------------------------------

template <DepthMode depthMode, class Shading, class Target>
void RasterizeTriangle(const TriangleSetup& t, const PixelContext& pc) {
    // Rows with no covered span are skipped; each other row re-evaluates the plane equations at
    // its first pixel, so stepping error never carries from row to row.
    for (int y = t.minY; y <= t.maxY; ++y) {
        int first, last;
        if (!CoveredSpan(t, y, &first, &last)) continue;
        const float dx = static_cast<float>(first - t.minX), dy = static_cast<float>(y - t.minY);
        float z = AttributeAt(t, ATTR_Z, dx, dy);
        const float zStep = t.attrStepX[ATTR_Z];
        Shading shading(pc, t, dx, dy);
        BYTE* colorRow = pc.color + static_cast<size_t>(y) * pc.colorPitch;
        // Null when depth is off; the depth code below is compiled out in that mode, so the row is
        // never dereferenced.
        std::uint16_t* depthRow = depthMode == DepthMode::None
                                      ? nullptr
                                      : reinterpret_cast<std::uint16_t*>(pc.depth + static_cast<size_t>(y) * pc.depthPitch);
        for (int x = first; x <= last; ++x, z += zStep, shading.Step()) {
            std::uint32_t depth = 0;
            if constexpr (depthMode != DepthMode::None) {
                depth = QuantizeDepth(z);
                const std::uint32_t stored = depthRow[x];
                // The relation is 0 for less, 1 for equal and 2 for greater, and selects that bit
                // of depthPass; e.g. a depthPass of 3 passes a new 100 against a stored 100.
                const unsigned relation = depth < stored ? 0u : (depth == stored ? 1u : 2u);
                // A `continue` still runs the for-increment, so z and the shading stay in step
                // with x.
                if (!((pc.depthPass >> relation) & 1u)) continue;
            }
            float color[4];
            if (!shading.Shade(color)) continue;
            if constexpr (Shading::GENERAL) {
                // Only general shading blends; the target's current pixel is read back as ARGB
                // first.
                if (pc.alphaBlend) BlendWithTarget(pc, Target::Read(colorRow, x), color);
            }
            Target::Write(colorRow, x, PackArgb(color));
            // Depth is stored only after the colour is written and only in TestWrite; Test leaves
            // the buffer unchanged.
            if constexpr (depthMode == DepthMode::TestWrite) depthRow[x] = static_cast<std::uint16_t>(depth);
        }
    }
}

template <DepthMode depthMode, class Shading>
TriangleRasterizer ForTarget(TargetKind target) {
    switch (target) {
    case TargetKind::Argb32: return &RasterizeTriangle<depthMode, Shading, Argb32>;
    case TargetKind::Xrgb32: return &RasterizeTriangle<depthMode, Shading, Xrgb32>;
    case TargetKind::Rgb565: return &RasterizeTriangle<depthMode, Shading, Rgb565>;
    case TargetKind::Xrgb1555: return &RasterizeTriangle<depthMode, Shading, Rgb1555<false>>;
    case TargetKind::Argb1555: return &RasterizeTriangle<depthMode, Shading, Rgb1555<true>>;
    }
    // Reached only for a target value outside the enumeration.
    return nullptr;
}

template <DepthMode depthMode>
TriangleRasterizer ForShading(ShadingKind shading, TargetKind target) {
    switch (shading) {
    case ShadingKind::Diffuse: return ForTarget<depthMode, DiffuseShading>(target);
    case ShadingKind::TextureModulate: return ForTarget<depthMode, TextureModulateShading>(target);
    case ShadingKind::General: return ForTarget<depthMode, GeneralShading>(target);
    }
    return nullptr;
}

}  // namespace

TriangleRasterizer FindTriangleRasterizer(PixelLoopForm form, ShadingKind shading, DepthMode depth, TargetKind target,
                                          const PixelContext& pixels) {
    if (form == PixelLoopForm::Sse2) {
        // The SSE2 form wraps texels with a mask, so a TextureModulate draw with non-power-of-two
        // (or zero) sizes gets no SSE2 loop.
        auto powerOfTwo = [](int size) { return size > 0 && (size & (size - 1)) == 0; };
        if (shading == ShadingKind::TextureModulate &&
            !(powerOfTwo(pixels.texture.width) && powerOfTwo(pixels.texture.height)))
            return nullptr;
        // May still return null, for General shading, 16-bit targets or a build without SSE2.
        return FindSse2TriangleRasterizer(shading, depth, target);
    }
    switch (depth) {
    case DepthMode::None: return ForShading<DepthMode::None>(shading, target);
    case DepthMode::Test: return ForShading<DepthMode::Test>(shading, target);
    case DepthMode::TestWrite: return ForShading<DepthMode::TestWrite>(shading, target);
    }
    return nullptr;
}

TriangleRasterizer ChooseTriangleRasterizer(ShadingKind shading, DepthMode depth, TargetKind target,
                                            const PixelContext& pixels) {
    // Null here means no SSE2 loop exists, so the scalar form is tried.
    if (TriangleRasterizer sse2 = FindTriangleRasterizer(PixelLoopForm::Sse2, shading, depth, target, pixels))
        return sse2;
    return FindTriangleRasterizer(PixelLoopForm::Scalar, shading, depth, target, pixels);
}

// The count of leading attributes the kind reads: Diffuse stops after the four diffuse channels,
// TextureModulate after `texcoordSets` coordinate pairs, and any other kind reads all of them.
int AttributesUsed(ShadingKind shading, int texcoordSets) {
    switch (shading) {
    case ShadingKind::Diffuse: return ATTR_DIFFUSE + 4;
    case ShadingKind::TextureModulate: return ATTR_TEXCOORD + 2 * texcoordSets;
    default: return ATTR_COUNT;
    }
}
