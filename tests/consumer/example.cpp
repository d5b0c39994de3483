// Converts an image file to a DXT1 texture with its whole mip chain and writes it as a DDS
// file, on an off-screen device of the software runtime.
#include <cstdio>

#include "platform/runtime/offscreen_device.h"
#include "texture/dds_writer.h"
#include "texture/result_text.h"
#include "texture/texture_loader.h"
#include "transfer/filters.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE OUTPUT.dds\n", argv[0]);
        return 2;
    }
    IDirect3DDevice8* device = nullptr;
    HRESULT hr = CreateOffscreenDevice(nullptr, &device);

    IDirect3DTexture8* texture = nullptr;
    ImageInfo source = {};
    if (SUCCEEDED(hr)) {
        // 0 for width, height and levels: the file's size, and the whole chain.
        hr = LoadTextureFileEx(device, argv[1], 0, 0, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, FILTER_DEFAULT,
                               FILTER_DEFAULT, 0, &source, nullptr, &texture);
    }
    if (SUCCEEDED(hr)) {
        std::printf("%s: %u x %u, %u levels\n", argv[1], source.width, source.height, texture->GetLevelCount());
        hr = SaveTextureToDdsFile(argv[2], texture, nullptr);
    }
    if (FAILED(hr)) {
        char text[256];
        std::fprintf(stderr, "%s\n", FormatResult(hr, text, sizeof(text)));
    }
    if (texture) texture->Release();
    if (device) device->Release();
    return FAILED(hr) ? 1 : 0;
}
