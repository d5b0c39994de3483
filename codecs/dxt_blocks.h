// The block functions of the DXT1 to DXT5 formats: one decoder and one encoder per format,
// each converting one 4 x 4 block to or from 16 pixels (row-major, straight alpha), and the
// helpers they share. Block layouts, little-endian, pixel i = 4 x row + column:
//   DXT1        8 bytes: color0, color1 (R5G6B5), a 32-bit word of 2-bit indices (pixel i
//               in bits 2i..2i+1).
//   DXT2, DXT3  16 bytes: 4-bit alphas (pixel i in bits 4(i mod 8) of 32-bit word i / 8),
//               then a colour block as DXT1.
//   DXT4, DXT5  16 bytes: alpha0, alpha1, 3-bit indices of pixels 0-7 and of 8-15 as two
//               24-bit values, then a colour block as DXT1.
// DXT2 and DXT4 store colours premultiplied by alpha; their block functions convert.
#pragma once

#include <cstdint>

#include "codecs/pixel_codec.h"

// A colour in the perceptually weighted space where endpoints are searched.
struct ColorPoint {
    float r;
    float g;
    float b;
};

struct ColorEndpoints {
    ColorPoint x;
    ColorPoint y;
};

struct AlphaEndpoints {
    float a;
    float b;
};

using DecodeBlockFn = HRESULT (*)(ColorF out[16], const BYTE* block);
using EncodeBlockFn = HRESULT (*)(BYTE* block, const ColorF in[16]);

HRESULT UnpackDxt1Block(ColorF out[16], const BYTE* block);
HRESULT UnpackDxt2Block(ColorF out[16], const BYTE* block);
HRESULT UnpackDxt3Block(ColorF out[16], const BYTE* block);
HRESULT UnpackDxt4Block(ColorF out[16], const BYTE* block);
HRESULT UnpackDxt5Block(ColorF out[16], const BYTE* block);

HRESULT PackDxt1Block(BYTE* block, const ColorF in[16]);
HRESULT PackDxt2Block(BYTE* block, const ColorF in[16]);
HRESULT PackDxt3Block(BYTE* block, const ColorF in[16]);
HRESULT PackDxt4Block(BYTE* block, const ColorF in[16]);
HRESULT PackDxt5Block(BYTE* block, const ColorF in[16]);

// (R / 31, G / 63, B / 31, 1) of a 5:6:5 word.
ColorF UnpackRgb565(std::uint16_t word);
// Clamps r, g and b to 0..1 and rounds each to its field.
std::uint16_t PackRgb565(const ColorF& color);
// Straight colours from premultiplied ones, in place.
void Unpremultiply(ColorF pixels[16]);
// r, g and b of `in` multiplied by their alpha, into `out`.
void Premultiply(ColorF out[16], const ColorF in[16]);

// The 8-byte colour block of 16 pixels. With allowTransparent, pixels of alpha below 0.5
// are written as the transparent index of the three-colour mode.
HRESULT PackColorBlock(BYTE* block, const ColorF in[16], int allowTransparent);
// Least-squares endpoints of 16 weighted points for 3 or 4 steps.
ColorEndpoints RefineColorEndpoints(const ColorPoint points[16], int steps);
// Least-squares endpoints of 16 alphas for 6 or 8 steps, clamped to 0..1.
AlphaEndpoints RefineAlphaEndpoints(const float alphas[16], int steps);

// DXT1 blocks of `count` blocks at once: block k from in[16k .. 16k + 15] into
// blocks + 8k. The same bytes as PackDxt1Block on each block, several blocks per step
// where the processor allows.
void PackDxt1Blocks(BYTE* blocks, const ColorF* in, std::uint32_t count);
using PackDxt1BlocksFn = void (*)(BYTE* blocks, const ColorF* in, std::uint32_t count);
// The SSE2 form that PackDxt1Blocks uses, four blocks per step; null where the build has
// no SSE2.
PackDxt1BlocksFn FindPackDxt1BlocksSse2();
