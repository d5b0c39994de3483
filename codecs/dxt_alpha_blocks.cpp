// The alpha halves of DXT2 to DXT5: explicit 4-bit alphas (DXT2, DXT3) and interpolated
// alphas between two 8-bit endpoints (DXT4, DXT5). DXT2 and DXT4 are DXT3 and DXT5 with
// colours premultiplied by alpha.
#include "codecs/dxt_arithmetic.h"
#include "codecs/dxt_blocks.h"

using namespace dxt;

namespace {

// The eight alphas an interpolated block can hold: a0 and a1, then six steps from a0 to
// a1 when alpha0 > alpha1, else four steps and the exact 0 and 1.
[[gnu::always_inline]] inline void AlphaPalette(std::uint32_t alpha0, std::uint32_t alpha1, bool eightValues, float values[8]) {
    const float a0 = static_cast<float>(alpha0) * ONE_OVER_255;
    const float a1 = static_cast<float>(alpha1) * ONE_OVER_255;
    values[0] = a0;
    values[1] = a1;
    if (eightValues) {
        for (int k = 1; k <= 6; ++k) {
            values[k + 1] = (static_cast<float>(7 - k) * a0 + static_cast<float>(k) * a1) * ONE_SEVENTH;
        }
    } else {
        for (int k = 1; k <= 4; ++k) {
            values[k + 1] = (static_cast<float>(5 - k) * a0 + static_cast<float>(k) * a1) * 0.2f;
        }
        values[6] = 0.0f;
        values[7] = 1.0f;
    }
}

// Bytes 2-7 of an interpolated alpha block: two 24-bit groups of eight 3-bit indices.
void StoreAlphaIndices(BYTE* block, const std::uint32_t indices[16]) {
    for (int group = 0; group < 2; ++group) {
        std::uint32_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= indices[8 * group + i] << (3 * i);
        for (int byte = 0; byte < 3; ++byte) block[2 + 3 * group + byte] = static_cast<BYTE>(bits >> (8 * byte));
    }
}

void StoreFlatAlpha(BYTE* block, std::uint32_t alpha) {
    block[0] = static_cast<BYTE>(alpha);
    block[1] = static_cast<BYTE>(alpha);
    for (int i = 2; i < 8; ++i) block[i] = 0;
}

}  // namespace

void Unpremultiply(ColorF pixels[16]) {
    for (int i = 0; i < 16; ++i) {
        ColorF& p = pixels[i];
        if (p.a == 0.0f) {
            p.r = p.g = p.b = 0.0f;
        } else if (p.a < 1.0f) {
            const float inverse = 1.0f / p.a;
            p.r = p.r < p.a ? p.r * inverse : 1.0f;
            p.g = p.g < p.a ? p.g * inverse : 1.0f;
            p.b = p.b < p.a ? p.b * inverse : 1.0f;
        }
    }
}

void Premultiply(ColorF out[16], const ColorF in[16]) {
    for (int i = 0; i < 16; ++i) out[i] = ColorF{in[i].r * in[i].a, in[i].g * in[i].a, in[i].b * in[i].a, in[i].a};
}

HRESULT UnpackDxt3Block(ColorF out[16], const BYTE* block) {
    ColorF palette[4];
    const std::uint32_t indices = DecodeColorPalette(block + 8, palette);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t word = LoadLittleEndian32(block + 4 * (i / 8));
        const ColorF& color = palette[(indices >> (2 * i)) & 3];
        out[i] = ColorF{color.r, color.g, color.b, static_cast<float>((word >> (4 * (i % 8))) & 15) * ONE_OVER_15};
    }
    return S_OK;
}

HRESULT UnpackDxt5Block(ColorF out[16], const BYTE* block) {
    ColorF palette[4];
    const std::uint32_t indices = DecodeColorPalette(block + 8, palette);
    float values[8];
    AlphaPalette(block[0], block[1], block[0] > block[1], values);
    // The sixteen 3-bit indices as one 48-bit value: pixel i in bits 3i..3i+2.
    std::uint64_t alphaIndices = 0;
    for (int byte = 0; byte < 6; ++byte) alphaIndices |= static_cast<std::uint64_t>(block[2 + byte]) << (8 * byte);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        out[i] = palette[(indices >> (2 * i)) & 3];
        out[i].a = values[(alphaIndices >> (3 * i)) & 7];
    }
    return S_OK;
}

HRESULT UnpackDxt2Block(ColorF out[16], const BYTE* block) {
    UnpackDxt3Block(out, block);
    Unpremultiply(out);
    return S_OK;
}

HRESULT UnpackDxt4Block(ColorF out[16], const BYTE* block) {
    UnpackDxt5Block(out, block);
    Unpremultiply(out);
    return S_OK;
}

HRESULT PackDxt3Block(BYTE* block, const ColorF in[16]) {
    // Alphas into 4 bits with error diffusion. Alphas above 1 store 15 rather than
    // wrapping round to a transparent nibble.
    float error[16] = {};
    std::uint32_t words[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
        const float a = in[i].a + error[i];
        std::int32_t q = Truncate(a * 15.0f + 0.5f);
        q = q < 0 ? 0 : (q > 15 ? 15 : q);
        words[i / 8] |= static_cast<std::uint32_t>(q) << (4 * (i % 8));
        Diffuse(error, i, a - static_cast<float>(q) * ONE_OVER_15);
    }
    StoreLittleEndian32(block, words[0]);
    StoreLittleEndian32(block + 4, words[1]);
    return PackColorBlock(block + 8, in, 0);
}

HRESULT PackDxt5Block(BYTE* block, const ColorF in[16]) {
    // 1. Alphas on the 8-bit grid with error diffusion, and their range.
    float q[16];
    float error[16] = {};
    float lo = in[0].a;
    float hi = in[0].a;
    for (int i = 0; i < 16; ++i) {
        const float a = in[i].a + error[i];
        q[i] = static_cast<float>(Truncate(a * 255.0f + 0.5f)) * ONE_OVER_255;
        Diffuse(error, i, a - q[i]);
        if (q[i] < lo) {
            lo = q[i];
        } else if (q[i] > hi) {
            hi = q[i];
        }
    }

    // 2.
    PackColorBlock(block + 8, in, 0);

    // 3. Opaque blocks.
    if (lo == 1.0f) {
        StoreFlatAlpha(block, 255);
        return S_OK;
    }

    // 4. Blocks that reach 0 or 1 keep those exactly in the six-value mode.
    const int steps = (lo == 0.0f || hi == 1.0f) ? 6 : 8;

    // 5.
    const AlphaEndpoints ends = RefineAlphaEndpoints(q, steps);
    const std::uint32_t b0 = static_cast<std::uint32_t>(Truncate(ends.a * 255.0f + 0.5f));
    const std::uint32_t b1 = static_cast<std::uint32_t>(Truncate(ends.b * 255.0f + 0.5f));

    // 6. The order of the endpoints tells the decoder the mode.
    std::uint32_t alpha0 = b0;
    std::uint32_t alpha1 = b1;
    if (steps == 8) {
        if (b0 == b1) {
            StoreFlatAlpha(block, b0);
            return S_OK;
        }
        alpha0 = b1;
        alpha1 = b0;
    }
    block[0] = static_cast<BYTE>(alpha0);
    block[1] = static_cast<BYTE>(alpha1);

    // 7. The values the decoder will give each index.
    float values[8];
    AlphaPalette(alpha0, alpha1, steps == 8, values);
    const float s0 = values[0];
    const float s1 = values[1];
    const float last = static_cast<float>(steps - 1);
    const float scale = s0 == s1 ? 0.0f : last / (s1 - s0);

    // 8. Indices with error diffusion. In the six-value mode the exact 0 and 1 serve the
    // alphas nearer to them than to the endpoints, also when both endpoints are one byte.
    const StepTable& table = AlphaSteps(steps);
    std::uint32_t indices[16];
    float spread[16] = {};
    for (int i = 0; i < 16; ++i) {
        const float a = in[i].a + spread[i];
        const float t = (a - s0) * scale;
        std::uint32_t index;
        if (t > 0.0f && t < last) {
            index = table.indexOfStep[Truncate(t + 0.5f)];
        } else if (t >= last) {
            index = (steps == 6 && a >= (s1 + 1.0f) * 0.5f) ? 7 : 1;
        } else if (steps == 6 && a <= s0 * 0.5f) {
            index = 6;
        } else if (steps == 6 && s0 == s1 && a >= (s1 + 1.0f) * 0.5f) {
            index = 7;  // both endpoints one byte: every t is 0
        } else {
            index = 0;
        }
        indices[i] = index;
        Diffuse(spread, i, a - values[index]);
    }
    StoreAlphaIndices(block, indices);
    return S_OK;
}

HRESULT PackDxt2Block(BYTE* block, const ColorF in[16]) {
    ColorF premultiplied[16];
    Premultiply(premultiplied, in);
    return PackDxt3Block(block, premultiplied);
}

HRESULT PackDxt4Block(BYTE* block, const ColorF in[16]) {
    ColorF premultiplied[16];
    Premultiply(premultiplied, in);
    return PackDxt5Block(block, premultiplied);
}
