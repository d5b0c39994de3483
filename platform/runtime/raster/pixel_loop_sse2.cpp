// SSE2 form of the pixel loop for the Diffuse and TextureModulate shading of 32-bit
// targets, four pixels per step: one division for 1 / w, the wrap of power-of-two
// textures as a mask, a vector depth test, and packed, masked stores.
//
// It writes exactly what the scalar loop (pixel_loop.cpp) writes: every value comes from
// the same single-precision operations in the same order. In particular the attributes
// are stepped pixel by pixel as the scalar loop steps them (one addition per pixel, so
// the rounding of each sum is the same), with the attributes side by side in two vectors
// that are then transposed into one vector per attribute with a pixel in each lane. The
// tests compare the two forms bit for bit.
#include "platform/runtime/raster/pixel_loop.h"

#if defined(__SSE2__)

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

namespace {

constexpr float BYTE_TO_UNIT = 1.0f / 255.0f;

// The scalar loop's conversion of a 0..1 value to 0..scale: NaN and values not above 0 give
// 0, values from 1 up give scale, the rest v * scale + 0.5 truncated. The clamps keep NaN
// out: MAXPS returns its second operand when the first is NaN.
inline __m128i ToFixed(__m128 v, float scale) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(scale)), _mm_set1_ps(0.5f)));
}

// TexelIndex of texture_stages.h: floor(t * size), held to +-2^30 (NaN to -2^30).
inline __m128i TexelIndices(__m128 t, __m128 size) {
    __m128 s = _mm_mul_ps(t, size);
    s = _mm_max_ps(s, _mm_set1_ps(-1073741824.0f));
    s = _mm_min_ps(s, _mm_set1_ps(1073741824.0f));
    const __m128i i = _mm_cvttps_epi32(s);
    // Truncation rounds negative values up: one less where that happened.
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), s)));
}

// Lane masks of the first n pixels of a step: 4 - n ints into this table.
alignas(16) constexpr std::int32_t COVERAGE[8] = {-1, -1, -1, -1, 0, 0, 0, 0};

inline std::uint32_t Lane(__m128i v, int lane) {
    switch (lane) {
    case 0: return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    case 1: return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 0x55)));
    case 2: return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 0xAA)));
    default: return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(v, 0xFF)));
    }
}

// The values of four attributes (side by side in `current`) at four pixels in a row,
// stepped one pixel at a time as the scalar loop steps them, then transposed into one
// vector per attribute with a pixel in each lane; `current` moves on by four pixels.
inline void StepFour(__m128* current, __m128 step, __m128* a0, __m128* a1, __m128* a2, __m128* a3) {
    __m128 p0 = *current;
    __m128 p1 = _mm_add_ps(p0, step);
    __m128 p2 = _mm_add_ps(p1, step);
    __m128 p3 = _mm_add_ps(p2, step);
    *current = _mm_add_ps(p3, step);
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    *a0 = p0;
    *a1 = p1;
    *a2 = p2;
    *a3 = p3;
}

// Copies the one to three pixels at the end of a span, by fixed-size moves.
template <class Pixel>
inline void CopyTail(Pixel* to, const Pixel* from, int count) {
    switch (count) {
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2: to[1] = from[1]; [[fallthrough]];
    default: to[0] = from[0];
    }
}

// The state of one triangle's spans. Two vectors carry the interpolated attributes of the
// current pixel: `first` holds z, 1/w, r/w, g/w and `second` b/w, a/w, u/w, v/w.
template <DepthMode depthMode, bool textured, bool writeAlpha>
class SpanWalker {
public:
    SpanWalker(const TriangleSetup& t, const PixelContext& pc) : t_(t), pc_(pc) {
        const int u = ATTR_TEXCOORD + 2 * pc.texcoordSet;
        auto second = [&](const float* values) {
            return _mm_setr_ps(values[ATTR_DIFFUSE + 2], values[ATTR_DIFFUSE + 3], textured ? values[u] : 0.0f,
                               textured ? values[u + 1] : 0.0f);
        };
        firstStart_ = _mm_loadu_ps(&t.attr[ATTR_Z]);
        firstStepX_ = _mm_loadu_ps(&t.attrStepX[ATTR_Z]);
        firstStepY_ = _mm_loadu_ps(&t.attrStepY[ATTR_Z]);
        secondStart_ = second(t.attr);
        secondStepX_ = second(t.attrStepX);
        secondStepY_ = second(t.attrStepY);

        const unsigned pass = pc.depthPass;
        passLess_ = _mm_set1_epi32((pass & 1u) ? -1 : 0);
        passEqual_ = _mm_set1_epi32((pass & 2u) ? -1 : 0);
        passGreater_ = _mm_set1_epi32((pass & 4u) ? -1 : 0);

        if constexpr (textured) {
            texels_ = pc.texture.texels;
            int shift = 0;
            while ((1 << shift) < pc.texture.width) ++shift;
            widthShift_ = _mm_cvtsi32_si128(shift);
            width_ = _mm_set1_ps(static_cast<float>(pc.texture.width));
            height_ = _mm_set1_ps(static_cast<float>(pc.texture.height));
            widthMask_ = _mm_set1_epi32(pc.texture.width - 1);
            heightMask_ = _mm_set1_epi32(pc.texture.height - 1);
            // Alpha = (ta if from the texture else 1) x (da if from diffuse else 1), computed
            // as the scalar loop does, through weights of 1 or 0.
            const float textureWeight = pc.alphaFromTexture ? 1.0f : 0.0f;
            const float diffuseWeight = pc.alphaFromDiffuse ? 1.0f : 0.0f;
            textureAlphaWeight_ = _mm_set1_ps(textureWeight);
            textureAlphaRest_ = _mm_set1_ps(1.0f - textureWeight);
            diffuseAlphaWeight_ = _mm_set1_ps(diffuseWeight);
            diffuseAlphaRest_ = _mm_set1_ps(1.0f - diffuseWeight);
        }
    }

    void Row(int y) {
        int first, last;
        if (!CoveredSpan(t_, y, &first, &last)) return;
        const __m128 dx = _mm_set1_ps(static_cast<float>(first - t_.minX));
        const __m128 dy = _mm_set1_ps(static_cast<float>(y - t_.minY));
        first_ = _mm_add_ps(_mm_add_ps(firstStart_, _mm_mul_ps(firstStepX_, dx)), _mm_mul_ps(firstStepY_, dy));
        second_ = _mm_add_ps(_mm_add_ps(secondStart_, _mm_mul_ps(secondStepX_, dx)), _mm_mul_ps(secondStepY_, dy));

        std::uint32_t* color = reinterpret_cast<std::uint32_t*>(pc_.color + static_cast<size_t>(y) * pc_.colorPitch);
        std::uint16_t* depth = depthMode == DepthMode::None
                                   ? nullptr
                                   : reinterpret_cast<std::uint16_t*>(pc_.depth + static_cast<size_t>(y) * pc_.depthPitch);
        int x = first;
        for (; x + 3 <= last; x += 4) Step(color + x, depth ? depth + x : nullptr, 4);
        if (x <= last) {
            // The last one to three pixels go through a copy, so that nothing past the span
            // is read or written.
            const int count = last - x + 1;
            std::uint32_t colors[4] = {};
            std::uint16_t depths[4] = {};
            CopyTail(colors, color + x, count);
            if (depth) CopyTail(depths, depth + x, count);
            Step(colors, depths, count);
            CopyTail(color + x, colors, count);
            if (depth) CopyTail(depth + x, depths, count);
        }
    }

private:
    // Four pixels from `color` and `depth` on, of which the first `count` are covered.
    // Inlined into the span loop so that its constants and the stepped attributes stay in
    // registers from step to step.
    __attribute__((always_inline)) void Step(std::uint32_t* color, std::uint16_t* depth, int count) {
        // z, 1/w, r/w, g/w and b/w, a/w, u/w, v/w of the four pixels.
        __m128 z, invW, r, g, b, a, u, v;
        StepFour(&first_, firstStepX_, &z, &invW, &r, &g);
        StepFour(&second_, secondStepX_, &b, &a, &u, &v);

        // The covered pixels that pass the depth test.
        __m128i write = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&COVERAGE[4 - count]));
        __m128i newDepth = _mm_setzero_si128(), stored = _mm_setzero_si128();
        if constexpr (depthMode != DepthMode::None) {
            newDepth = ToFixed(z, 65535.0f);
            stored = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(depth)), _mm_setzero_si128());
            const __m128i pass =
                _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(newDepth, stored), passLess_),
                                          _mm_and_si128(_mm_cmpeq_epi32(newDepth, stored), passEqual_)),
                             _mm_and_si128(_mm_cmpgt_epi32(newDepth, stored), passGreater_));
            write = _mm_and_si128(write, pass);
        }
        const int written = _mm_movemask_epi8(write);
        if (written == 0) return;

        const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), invW);
        __m128 red, green, blue, alpha = _mm_set1_ps(1.0f);
        if constexpr (textured) {
            const __m128i column = _mm_and_si128(TexelIndices(_mm_mul_ps(u, w), width_), widthMask_);
            const __m128i row = _mm_and_si128(TexelIndices(_mm_mul_ps(v, w), height_), heightMask_);
            const __m128i index = _mm_or_si128(_mm_sll_epi32(row, widthShift_), column);
            const __m128i texel = _mm_setr_epi32(
                static_cast<int>(texels_[Lane(index, 0)]), static_cast<int>(texels_[Lane(index, 1)]),
                static_cast<int>(texels_[Lane(index, 2)]), static_cast<int>(texels_[Lane(index, 3)]));
            const __m128i byte = _mm_set1_epi32(0xFF);
            const __m128 scale = _mm_mul_ps(w, _mm_set1_ps(BYTE_TO_UNIT));
            auto modulate = [&](int shift, __m128 diffuse) {
                const __m128 t = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(texel, shift), byte));
                return _mm_mul_ps(_mm_mul_ps(t, diffuse), scale);
            };
            red = modulate(16, r);
            green = modulate(8, g);
            blue = modulate(0, b);
            if constexpr (writeAlpha) {
                const __m128 textureAlpha = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(texel, 24)), _mm_set1_ps(BYTE_TO_UNIT));
                const __m128 diffuseAlpha = _mm_mul_ps(a, w);
                alpha = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(textureAlpha, textureAlphaWeight_), textureAlphaRest_),
                                   _mm_add_ps(_mm_mul_ps(diffuseAlpha, diffuseAlphaWeight_), diffuseAlphaRest_));
            }
        } else {
            red = _mm_mul_ps(r, w);
            green = _mm_mul_ps(g, w);
            blue = _mm_mul_ps(b, w);
            if constexpr (writeAlpha) {
                if (pc_.alphaFromDiffuse) alpha = _mm_mul_ps(a, w);
            }
        }
        __m128i argb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(ToFixed(red, 255.0f), 16),
                                                 _mm_slli_epi32(ToFixed(green, 255.0f), 8)),
                                    ToFixed(blue, 255.0f));
        if constexpr (writeAlpha)
            argb = _mm_or_si128(argb, _mm_slli_epi32(ToFixed(alpha, 255.0f), 24));
        else
            argb = _mm_or_si128(argb, _mm_set1_epi32(static_cast<int>(0xFF000000u)));

        __m128i* colorVector = reinterpret_cast<__m128i*>(color);
        if (written == 0xFFFF) {
            _mm_storeu_si128(colorVector, argb);
        } else {
            const __m128i old = _mm_loadu_si128(colorVector);
            _mm_storeu_si128(colorVector, _mm_or_si128(_mm_and_si128(write, argb), _mm_andnot_si128(write, old)));
        }
        if constexpr (depthMode == DepthMode::TestWrite) {
            __m128i merged = _mm_or_si128(_mm_and_si128(write, newDepth), _mm_andnot_si128(write, stored));
            // Sign-extend the low 16 bits so that the saturating pack keeps them unchanged.
            merged = _mm_srai_epi32(_mm_slli_epi32(merged, 16), 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(depth), _mm_packs_epi32(merged, merged));
        }
    }

    const TriangleSetup& t_;
    const PixelContext& pc_;
    __m128 firstStart_, firstStepX_, firstStepY_, secondStart_, secondStepX_, secondStepY_;
    __m128 first_ = _mm_setzero_ps(), second_ = _mm_setzero_ps();
    __m128i passLess_, passEqual_, passGreater_;
    const std::uint32_t* texels_ = nullptr;
    __m128i widthShift_ = _mm_setzero_si128(), widthMask_ = _mm_setzero_si128(), heightMask_ = _mm_setzero_si128();
    __m128 width_ = _mm_setzero_ps(), height_ = _mm_setzero_ps();
    __m128 textureAlphaWeight_ = _mm_setzero_ps(), textureAlphaRest_ = _mm_setzero_ps();
    __m128 diffuseAlphaWeight_ = _mm_setzero_ps(), diffuseAlphaRest_ = _mm_setzero_ps();
};

template <DepthMode depthMode, bool textured, bool writeAlpha>
void RasterizeTriangleSse2(const TriangleSetup& t, const PixelContext& pc) {
    SpanWalker<depthMode, textured, writeAlpha> walker(t, pc);
    for (int y = t.minY; y <= t.maxY; ++y) walker.Row(y);
}

template <DepthMode depthMode, bool textured>
TriangleRasterizer ForTarget(TargetKind target) {
    switch (target) {
    case TargetKind::Argb32: return &RasterizeTriangleSse2<depthMode, textured, true>;
    case TargetKind::Xrgb32: return &RasterizeTriangleSse2<depthMode, textured, false>;
    default: return nullptr;  // 16-bit targets take the scalar loop
    }
}

template <DepthMode depthMode>
TriangleRasterizer ForShading(ShadingKind shading, TargetKind target) {
    switch (shading) {
    case ShadingKind::Diffuse: return ForTarget<depthMode, false>(target);
    case ShadingKind::TextureModulate: return ForTarget<depthMode, true>(target);
    default: return nullptr;
    }
}

}  // namespace

TriangleRasterizer FindSse2TriangleRasterizer(ShadingKind shading, DepthMode depth, TargetKind target) {
    switch (depth) {
    case DepthMode::None: return ForShading<DepthMode::None>(shading, target);
    case DepthMode::Test: return ForShading<DepthMode::Test>(shading, target);
    case DepthMode::TestWrite: return ForShading<DepthMode::TestWrite>(shading, target);
    }
    return nullptr;
}

#else

TriangleRasterizer FindSse2TriangleRasterizer(ShadingKind, DepthMode, TargetKind) { return nullptr; }

#endif
