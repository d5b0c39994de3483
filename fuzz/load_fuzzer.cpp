// The loader's path, as the viewer takes it: a file image into a managed texture of the
// software runtime, with the default size, level count, format and filters.
#include <cstdint>

#include "fuzz_support.h"
#include "software_device.h"
#include "texture/texture_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr UINT DEFAULT = 0xFFFFFFFFu;
    if (!fuzz_support::SmallEnoughToLoad(data, size)) return 0;
    IDirect3DTexture8* texture = nullptr;
    LoadTextureMemoryEx(software_device::Device(), data, static_cast<UINT>(size), DEFAULT, DEFAULT, DEFAULT, 0,
                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, DEFAULT, DEFAULT, 0, nullptr, nullptr, &texture);
    if (texture != nullptr) texture->Release();
    return 0;
}
