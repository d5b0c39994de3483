// Constants and small steps shared by the DXT block functions and their SIMD forms, so
// that every form computes with the same single-precision values in the same order.
#pragma once

#include <cstdint>

#include "codecs/dxt_blocks.h"

// Channel by channel, in single precision.
inline ColorPoint operator+(const ColorPoint& p, const ColorPoint& q) { return {p.r + q.r, p.g + q.g, p.b + q.b}; }
inline ColorPoint operator-(const ColorPoint& p, const ColorPoint& q) { return {p.r - q.r, p.g - q.g, p.b - q.b}; }
inline ColorPoint operator*(const ColorPoint& p, float s) { return {p.r * s, p.g * s, p.b * s}; }

namespace dxt {

// Reciprocals of the field maxima, the single-precision values every division by 31, 63,
// 15 or 255 multiplies with.
constexpr float ONE_OVER_31 = 1.0f / 31.0f;
constexpr float ONE_OVER_63 = 1.0f / 63.0f;
constexpr float ONE_OVER_15 = 1.0f / 15.0f;
constexpr float ONE_OVER_255 = 1.0f / 255.0f;
static_assert(ONE_OVER_31 == 0.032258064f && ONE_OVER_63 == 0.015873017f);
static_assert(ONE_OVER_15 == 0.06666667f && ONE_OVER_255 == 0.003921569f);

constexpr float ONE_THIRD = 1.0f / 3.0f;
constexpr float TWO_THIRDS = 2.0f / 3.0f;
constexpr float ONE_SEVENTH = 1.0f / 7.0f;
static_assert(ONE_THIRD == 0.33333334f && TWO_THIRDS == 0.6666667f && ONE_SEVENTH == 0.14285715f);

// The weighted colour space: green counts most, blue least. Leaving it multiplies by the
// stored reciprocals.
constexpr float WEIGHT_R = 0.29703665f;
constexpr float WEIGHT_G = 1.0f;
constexpr float WEIGHT_B = 0.10078278f;
constexpr float UNWEIGHT_R = 3.3665881f;
constexpr float UNWEIGHT_G = 1.0f;
constexpr float UNWEIGHT_B = 9.9223299f;

// The smallest normal single-precision value.
constexpr float SMALLEST_NORMAL = 1.17549435e-38f;

// Error diffusion inside a block (Floyd-Steinberg weights in raster order); nothing
// crosses the block's edges. Exact in single precision: a product with these weights
// equals the product with the numerator divided by 16.
constexpr float DIFFUSE_RIGHT = 7.0f / 16.0f;
constexpr float DIFFUSE_DOWN_LEFT = 3.0f / 16.0f;
constexpr float DIFFUSE_DOWN = 5.0f / 16.0f;
constexpr float DIFFUSE_DOWN_RIGHT = 1.0f / 16.0f;

// Spreads the error of pixel i over its neighbours still to come. T is a float, a colour
// point or a SIMD lane set; it needs + and * float.
template <class T>
[[gnu::always_inline]] inline void Diffuse(T* e, int i, const T& error) {
    const int column = i & 3;
    if (column != 3) e[i + 1] = e[i + 1] + error * DIFFUSE_RIGHT;
    if (i < 12) {
        if (column != 0) e[i + 3] = e[i + 3] + error * DIFFUSE_DOWN_LEFT;
        e[i + 4] = e[i + 4] + error * DIFFUSE_DOWN;
        if (column != 3) e[i + 5] = e[i + 5] + error * DIFFUSE_DOWN_RIGHT;
    }
}

// Largest magnitude a value may have before truncation: any float converts defined, and
// every value the block functions meet converts unchanged.
constexpr float TRUNCATE_LIMIT = 16777216.0f;

// Truncation toward zero of a single-precision value. Clamped first (a NaN gives the upper
// limit) so that no input converts out of range; the SIMD forms clamp the same way.
inline std::int32_t Truncate(float f) {
    f = f < TRUNCATE_LIMIT ? f : TRUNCATE_LIMIT;
    f = f > -TRUNCATE_LIMIT ? f : -TRUNCATE_LIMIT;
    return static_cast<std::int32_t>(f);
}

// Step weights, step k = X x wx[k] + Y x wy[k], and the order that maps steps to indices.
struct StepTable {
    int steps;
    float wx[8];
    float wy[8];
    std::uint8_t indexOfStep[8];
};

constexpr StepTable COLOR_FOUR_STEPS = {4, {1.0f, TWO_THIRDS, ONE_THIRD, 0.0f}, {0.0f, ONE_THIRD, TWO_THIRDS, 1.0f},
                                        {0, 2, 3, 1}};
constexpr StepTable COLOR_THREE_STEPS = {3, {1.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 1.0f}, {0, 2, 1}};
constexpr StepTable ALPHA_SIX_STEPS = {6, {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f}, {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f},
                                       {0, 2, 3, 4, 5, 1}};
constexpr StepTable ALPHA_EIGHT_STEPS = {8,
                                         {1.0f, 6.0f / 7.0f, 5.0f / 7.0f, 4.0f / 7.0f, 3.0f / 7.0f, 2.0f / 7.0f,
                                          1.0f / 7.0f, 0.0f},
                                         {0.0f, 1.0f / 7.0f, 2.0f / 7.0f, 3.0f / 7.0f, 4.0f / 7.0f, 5.0f / 7.0f,
                                          6.0f / 7.0f, 1.0f},
                                         {0, 2, 3, 4, 5, 6, 7, 1}};

inline const StepTable& ColorSteps(int steps) { return steps == 3 ? COLOR_THREE_STEPS : COLOR_FOUR_STEPS; }
inline const StepTable& AlphaSteps(int steps) { return steps == 6 ? ALPHA_SIX_STEPS : ALPHA_EIGHT_STEPS; }

// The four colours a colour block's indices choose from (the fourth transparent black in
// the three-colour mode), and its index word.
std::uint32_t DecodeColorPalette(const BYTE* colorBlock, ColorF palette[4]);

inline void StoreLittleEndian16(BYTE* p, std::uint32_t value) {
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
}

inline void StoreLittleEndian32(BYTE* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
}

inline std::uint32_t LoadLittleEndian16(const BYTE* p) { return p[0] | (static_cast<std::uint32_t>(p[1]) << 8); }

inline std::uint32_t LoadLittleEndian32(const BYTE* p) {
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
           (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace dxt
