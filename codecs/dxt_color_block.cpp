// The colour block of every DXT format: 5:6:5 endpoints and 2-bit indices. Encoding puts
// the pixels on the 5:6:5 grid with error diffusion, refines two endpoints in the weighted
// colour space, and assigns the indices with error diffusion again.
#include "codecs/dxt_arithmetic.h"
#include "codecs/dxt_blocks.h"

using namespace dxt;

namespace {

float Dot(const ColorPoint& p, const ColorPoint& q) { return p.r * q.r + p.g * q.g + p.b * q.b; }

ColorPoint Weighted(const ColorF& c) { return {c.r * WEIGHT_R, c.g * WEIGHT_G, c.b * WEIGHT_B}; }
ColorF Unweighted(const ColorPoint& p) { return {p.r * UNWEIGHT_R, p.g * UNWEIGHT_G, p.b * UNWEIGHT_B, 1.0f}; }

[[gnu::always_inline]] inline ColorF Mix(const ColorF& c0, const ColorF& c1, float k) {
    return {c0.r + (c1.r - c0.r) * k, c0.g + (c1.g - c0.g) * k, c0.b + (c1.b - c0.b) * k, c0.a + (c1.a - c0.a) * k};
}

float Clamp01(float v) {
    v = v > 0.0f ? v : 0.0f;  // a NaN becomes 0
    return v < 1.0f ? v : 1.0f;
}

[[gnu::always_inline]] inline ColorF Rgb565Color(std::uint32_t word) {
    return {static_cast<float>(word >> 11) * ONE_OVER_31, static_cast<float>((word >> 5) & 63) * ONE_OVER_63,
            static_cast<float>(word & 31) * ONE_OVER_31, 1.0f};
}

void StoreColorBlock(BYTE* block, std::uint32_t color0, std::uint32_t color1, std::uint32_t indices) {
    StoreLittleEndian16(block, color0);
    StoreLittleEndian16(block + 2, color1);
    StoreLittleEndian32(block + 4, indices);
}

}  // namespace

ColorF UnpackRgb565(std::uint16_t word) { return Rgb565Color(word); }

std::uint16_t PackRgb565(const ColorF& color) {
    const std::int32_t r = Truncate(Clamp01(color.r) * 31.0f + 0.5f);
    const std::int32_t g = Truncate(Clamp01(color.g) * 63.0f + 0.5f);
    const std::int32_t b = Truncate(Clamp01(color.b) * 31.0f + 0.5f);
    return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
}

std::uint32_t dxt::DecodeColorPalette(const BYTE* colorBlock, ColorF palette[4]) {
    const std::uint32_t color0 = LoadLittleEndian16(colorBlock);
    const std::uint32_t color1 = LoadLittleEndian16(colorBlock + 2);
    palette[0] = Rgb565Color(color0);
    palette[1] = Rgb565Color(color1);
    if (color0 > color1) {
        palette[2] = Mix(palette[0], palette[1], ONE_THIRD);
        palette[3] = Mix(palette[0], palette[1], TWO_THIRDS);
    } else {
        // Three colours and transparent black.
        palette[2] = Mix(palette[0], palette[1], 0.5f);
        palette[3] = ColorF{0.0f, 0.0f, 0.0f, 0.0f};
    }
    return LoadLittleEndian32(colorBlock + 4);
}

HRESULT UnpackDxt1Block(ColorF out[16], const BYTE* block) {
    ColorF palette[4];
    const std::uint32_t indices = DecodeColorPalette(block, palette);
    for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
    return S_OK;
}

HRESULT PackDxt1Block(BYTE* block, const ColorF in[16]) { return PackColorBlock(block, in, 1); }

HRESULT PackColorBlock(BYTE* block, const ColorF in[16], int allowTransparent) {
    // 1. Mode: three colours and transparent black when some pixels are transparent.
    int steps = 4;
    if (allowTransparent) {
        int transparent = 0;
        for (int i = 0; i < 16; ++i) transparent += in[i].a < 0.5f ? 1 : 0;
        if (transparent == 16) {
            StoreColorBlock(block, 0x0000, 0xFFFF, 0xFFFFFFFFu);
            return S_OK;
        }
        if (transparent != 0) steps = 3;
    }

    // 2. The pixels on the 5:6:5 grid with error diffusion, as weighted points. Transparent
    // pixels take part like the others.
    ColorPoint points[16];
    ColorPoint error[16] = {};
    for (int i = 0; i < 16; ++i) {
        const ColorPoint c = ColorPoint{in[i].r, in[i].g, in[i].b} + error[i];
        const ColorPoint q = {static_cast<float>(Truncate(c.r * 31.0f + 0.5f)) * ONE_OVER_31,
                              static_cast<float>(Truncate(c.g * 63.0f + 0.5f)) * ONE_OVER_63,
                              static_cast<float>(Truncate(c.b * 31.0f + 0.5f)) * ONE_OVER_31};
        Diffuse(error, i, c - q);
        points[i] = {q.r * WEIGHT_R, q.g * WEIGHT_G, q.b * WEIGHT_B};
    }

    // 3. Endpoints, back in plain colours and on the 5:6:5 grid.
    const ColorEndpoints ends = RefineColorEndpoints(points, steps);
    const std::uint32_t w0 = PackRgb565(Unweighted(ends.x));
    const std::uint32_t w1 = PackRgb565(Unweighted(ends.y));

    // 4. One colour for the whole block.
    if (steps == 4 && w0 == w1) {
        StoreColorBlock(block, w0, w0, 0);
        return S_OK;
    }

    // 5. The decoder tells the modes apart by the order of the endpoints.
    const std::uint32_t larger = w0 > w1 ? w0 : w1;
    const std::uint32_t smaller = w0 > w1 ? w1 : w0;
    const std::uint32_t color0 = steps == 4 ? larger : smaller;
    const std::uint32_t color1 = steps == 4 ? smaller : larger;
    ColorPoint palette[4];
    palette[0] = Weighted(UnpackRgb565(static_cast<std::uint16_t>(color0)));
    palette[1] = Weighted(UnpackRgb565(static_cast<std::uint16_t>(color1)));
    const ColorPoint span = palette[1] - palette[0];
    if (steps == 4) {
        palette[2] = palette[0] + span * ONE_THIRD;
        palette[3] = palette[0] + span * TWO_THIRDS;
    } else {
        palette[2] = palette[0] + span * 0.5f;
    }

    // 6. The direction along which a point's position counts steps.
    ColorPoint direction = {0.0f, 0.0f, 0.0f};
    const float last = static_cast<float>(steps - 1);
    if (w0 != w1) {
        const float length = Dot(span, span);
        direction = {span.r * last / length, span.g * last / length, span.b * last / length};
    }

    // 7. Indices with error diffusion in the weighted space.
    const StepTable& table = ColorSteps(steps);
    ColorPoint spread[16] = {};
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        std::uint32_t index;
        if (steps == 3 && in[i].a < 0.5f) {
            index = 3;
        } else {
            const ColorPoint c = Weighted(in[i]) + spread[i];
            const float t = Dot(c - palette[0], direction);
            if (t > 0.0f && t < last) {
                index = table.indexOfStep[Truncate(t + 0.5f)];
            } else {
                index = t >= last ? 1 : 0;  // a NaN takes the first endpoint
            }
            Diffuse(spread, i, c - palette[index]);
        }
        indices |= index << (2 * i);
    }

    // 8.
    StoreColorBlock(block, color0, color1, indices);
    return S_OK;
}

void PackDxt1Blocks(BYTE* blocks, const ColorF* in, std::uint32_t count) {
    static const PackDxt1BlocksFn sse2 = FindPackDxt1BlocksSse2();
    std::uint32_t done = 0;
    if (sse2) {
        done = count & ~3u;
        sse2(blocks, in, done);
    }
    for (std::uint32_t k = done; k < count; ++k) PackDxt1Block(blocks + 8 * k, in + 16 * k);
}
