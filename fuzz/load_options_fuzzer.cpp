// The loader with options drawn from the input: its last 16 bytes choose the size, level
// count, usage, format, pool, filters, colour key and whether a palette and a description
// are asked for, and the whole input is the file image (decoders ignore bytes after a file,
// so the fixtures stay useful seeds). Sizes stay small: a caller asking for a huge texture
// is not what is fuzzed here.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "software_device.h"
#include "texture/texture_loader.h"

namespace {

constexpr UINT DEFAULT = 0xFFFFFFFFu;
constexpr std::size_t OPTION_BYTES = 16;

// The formats a caller may name: unknown (the file's), and a spread of every kind.
constexpr D3DFORMAT FORMATS[] = {
    D3DFMT_UNKNOWN,  D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
    D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,   D3DFMT_A8,       D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4,
    D3DFMT_A2B10G10R10, D3DFMT_G16R16, D3DFMT_A8P8,   D3DFMT_P8,       D3DFMT_L8,       D3DFMT_A8L8,
    D3DFMT_A4L4,     D3DFMT_V8U8,     D3DFMT_L6V5U5,   D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16,
    D3DFMT_W11V11U10, D3DFMT_A2W10V10U10, D3DFMT_UYVY, D3DFMT_YUY2,    D3DFMT_DXT1,     D3DFMT_DXT2,
    D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5,     D3DFMT_D16_LOCKABLE,
};

// A side: the file's (0 or -1) or 1 to 256.
UINT Side(std::uint8_t value) {
    if (value == 0) return 0;
    if (value == 0xFF) return DEFAULT;
    return value;
}

// A filter value: the default, a valid filter with or without flags, or any 32-bit value.
std::uint32_t Filter(std::uint8_t choice, std::uint8_t flags) {
    if (choice == 0) return DEFAULT;
    if (choice < 200) return static_cast<std::uint32_t>(choice % 5 + 1) | static_cast<std::uint32_t>(flags & 0xF) << 16;
    return std::uint32_t{choice} << 24 | flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < OPTION_BYTES || !fuzz_support::SmallEnoughToLoad(data, size)) return 0;
    const std::uint8_t* o = data + size - OPTION_BYTES;
    const UINT width = Side(o[0]);
    const UINT height = Side(o[1]);
    const UINT mipLevels = o[2] % 12 == 11 ? DEFAULT : o[2] % 12;
    const DWORD usage = (o[3] & 1 ? D3DUSAGE_RENDERTARGET : 0) | (o[3] & 2 ? D3DUSAGE_DEPTHSTENCIL : 0) |
                        (o[3] & 4 ? D3DUSAGE_WRITEONLY : 0) | (o[3] & 8 ? D3DUSAGE_DYNAMIC : 0) |
                        (o[3] & 0x80 ? 0x10 : 0);  // now and then a bit no usage has
    const D3DFORMAT format = FORMATS[o[4] % (sizeof FORMATS / sizeof FORMATS[0])];
    const D3DPOOL pool = static_cast<D3DPOOL>(o[5] % 5);  // 4 is no pool
    const std::uint32_t filter = Filter(o[6], o[7]);
    const std::uint32_t mipFilter = Filter(o[8], o[9]);
    D3DCOLOR colorKey;
    std::memcpy(&colorKey, o + 10, sizeof colorKey);
    const bool wantPalette = o[14] & 1;
    const bool wantInfo = o[14] & 2;

    PALETTEENTRY palette[256];
    ImageInfo info;
    IDirect3DTexture8* texture = nullptr;
    LoadTextureMemoryEx(software_device::Device(), data, static_cast<UINT>(size), width, height, mipLevels, usage, format,
                        pool, filter, mipFilter, colorKey, wantInfo ? &info : nullptr, wantPalette ? palette : nullptr,
                        &texture);
    if (texture != nullptr) texture->Release();
    return 0;
}
