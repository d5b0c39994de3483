// JPEG and PNG files to a managed texture with its box-filtered mip chain, beside the same
// files decoded by stb_image (Debian's libstb-dev) in the same program and put into the same
// texture with the same chain:
// - Load/orbique: LoadTextureMemoryEx with the file's size, its format, a full chain and the
//   default filters (level 0 copied as it is, the lower levels boxed);
// - Load/stb_image: stbi_load_from_memory into the texture's bytes per pixel, a texture of
//   the format and size that our load made, level 0 filled with memcpy (the bytes as stb_image
//   orders them: the peer is spared the swap to our channel order), and GenerateMipLevels
//   with the box filter;
// - Decode/orbique and Decode/stb_image: the decoding alone, into memory.
// The files are real photographs (found as bench_photos.h says; their cases skip without
// them) and the decoder tests' fixtures. The summary after the table gives each of ours as a
// multiple of stb_image's; compare ratios of one run, with interleaved rounds:
//   bench_image_files --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_photos.h"
#include "bench/bench_ratios.h"
#include "platform/d3d8.h"
#include "platform/runtime/offscreen_device.h"
#include "texture/decoded_image.h"
#include "texture/texture_loader.h"
#include "transfer/copy.h"
#include "transfer/filters.h"

// The peer decoder, from Debian's libstb-dev; warnings of its code are not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

struct ImageFile {
    const char* name;
    bool photo;  // a photograph, else a decoder test fixture
};

// Baseline 4:4:4 (rocket, hubble_deep_field) and 4:2:0 (retina) photographs; RGB photographs
// in PNG; and the fixtures: baseline and progressive 4:2:0, RGB and RGBA PNG.
const ImageFile FILES[] = {
    {"rocket.jpg", true},         {"hubble_deep_field.jpg", true}, {"retina.jpg", true},
    {"astronaut.png", true},      {"coffee.png", true},            {"motorcycle_left.png", true},
    {"jpeg_colour.jpg", false},   {"jpeg_progressive.jpg", false}, {"png_rgb8.png", false},
    {"png_rgba8.png", false},
};
constexpr int FILE_COUNT = static_cast<int>(std::size(FILES));

std::string PathOf(const ImageFile& file) {
    return file.photo ? PhotoPath(file.name)
                      : std::string(ORBIQUE_SOURCE_DIR) + "/tests/texture/decoders/fixtures/" + file.name;
}

// One device for the whole run.
IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        IDirect3DDevice8* created = nullptr;
        return SUCCEEDED(CreateOffscreenDevice(nullptr, &created)) ? created : nullptr;
    }();
    return device;
}

HRESULT LoadOurs(const std::vector<BYTE>& bytes, IDirect3DTexture8** texture) {
    return LoadTextureMemoryEx(Device(), bytes.data(), static_cast<UINT>(bytes.size()), 0, 0, 0, 0, D3DFMT_UNKNOWN,
                               D3DPOOL_MANAGED, ~0u, ~0u, 0, nullptr, nullptr, texture);
}

// A file's bytes and the texture that our load makes of it, which the peer makes too.
struct Subject {
    std::vector<BYTE> bytes;
    D3DSURFACE_DESC top = {};
    UINT levels = 0;
    int bytesPerPixel = 0;
    std::string problem;  // why the file cannot be measured
};

const Subject& SubjectOf(int index) {
    static std::vector<Subject> subjects = [] {
        std::vector<Subject> all(FILE_COUNT);
        for (int i = 0; i < FILE_COUNT; ++i) {
            Subject& s = all[i];
            const std::string path = PathOf(FILES[i]);
            std::ifstream in(path, std::ios::binary);
            s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (s.bytes.empty()) {
                s.problem = FILES[i].photo ? MissingPhotoMessage(path) : "cannot read " + path;
                continue;
            }
            IDirect3DTexture8* texture = nullptr;
            if (!Device() || FAILED(LoadOurs(s.bytes, &texture))) {
                s.problem = "LoadTextureMemoryEx failed on " + path;
                continue;
            }
            texture->GetLevelDesc(0, &s.top);
            s.levels = texture->GetLevelCount();
            texture->Release();
            switch (s.top.Format) {
            case D3DFMT_X8R8G8B8:
            case D3DFMT_A8R8G8B8: s.bytesPerPixel = 4; break;
            case D3DFMT_A8L8: s.bytesPerPixel = 2; break;
            case D3DFMT_L8: s.bytesPerPixel = 1; break;
            default: s.problem = "no stb_image layout for the texture format of " + path;
            }
        }
        return all;
    }();
    return subjects[index];
}

bool Ready(benchmark::State& state, int index) {
    const Subject& subject = SubjectOf(index);
    if (subject.problem.empty()) return true;
    state.SkipWithError(subject.problem.c_str());
    return false;
}

void BM_LoadOurs(benchmark::State& state, int index) {
    if (!Ready(state, index)) return;
    const Subject& subject = SubjectOf(index);
    for (auto _ : state) {
        IDirect3DTexture8* texture = nullptr;
        if (FAILED(LoadOurs(subject.bytes, &texture))) {
            state.SkipWithError("LoadTextureMemoryEx failed");
            break;
        }
        texture->Release();
    }
}

void BM_LoadStb(benchmark::State& state, int index) {
    if (!Ready(state, index)) return;
    const Subject& subject = SubjectOf(index);
    const D3DSURFACE_DESC& top = subject.top;
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(subject.bytes.data(), static_cast<int>(subject.bytes.size()), &width,
                                                &height, &channels, subject.bytesPerPixel);
        IDirect3DTexture8* texture = nullptr;
        D3DLOCKED_RECT locked = {};
        bool done = pixels && UINT(width) == top.Width && UINT(height) == top.Height &&
                    SUCCEEDED(Device()->CreateTexture(top.Width, top.Height, subject.levels, 0, top.Format,
                                                      D3DPOOL_MANAGED, &texture)) &&
                    SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0));
        if (done) {
            const std::size_t rowBytes = std::size_t(width) * subject.bytesPerPixel;
            for (int y = 0; y < height; ++y) {
                std::memcpy(static_cast<BYTE*>(locked.pBits) + std::size_t(locked.Pitch) * y,
                            pixels + rowBytes * y, rowBytes);
            }
            texture->UnlockRect(0);
            done = SUCCEEDED(GenerateMipLevels(texture, nullptr, 0, FILTER_BOX));
        }
        if (texture) texture->Release();
        stbi_image_free(pixels);
        if (!done) {
            state.SkipWithError("stb_image's load failed");
            break;
        }
    }
}

void BM_DecodeOurs(benchmark::State& state, int index) {
    if (!Ready(state, index)) return;
    const Subject& subject = SubjectOf(index);
    for (auto _ : state) {
        DecodedImage image;
        if (FAILED(image.DecodeImageFile(subject.bytes.data(), static_cast<UINT>(subject.bytes.size()), nullptr,
                                         TRUE))) {
            state.SkipWithError("DecodeImageFile failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels);
    }
}

void BM_DecodeStb(benchmark::State& state, int index) {
    if (!Ready(state, index)) return;
    const Subject& subject = SubjectOf(index);
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(subject.bytes.data(), static_cast<int>(subject.bytes.size()), &width,
                                                &height, &channels, subject.bytesPerPixel);
        if (!pixels) {
            state.SkipWithError("stbi_load_from_memory failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

void RegisterAll() {
    for (int i = 0; i < FILE_COUNT; ++i) {
        const std::string name = FILES[i].name;
        benchmark::RegisterBenchmark(("Load/orbique/" + name).c_str(), BM_LoadOurs, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Load/stb_image/" + name).c_str(), BM_LoadStb, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Decode/orbique/" + name).c_str(), BM_DecodeOurs, i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Decode/stb_image/" + name).c_str(), BM_DecodeStb, i)
            ->Unit(benchmark::kMillisecond);
    }
}

// Prints the usual table, then each of ours as a multiple of stb_image's.
class ImageRatioReporter : public RatioReporter {
public:
    void Finalize() override {
        RatioReporter::Finalize();
        std::printf("\nours / stb_image's (real, CPU); the target is at most 1.0 for the load\n");
        std::printf("%-22s %-11s %-8s  %-15s %-15s\n", "file", "size", "B/pixel", "load", "decode");
        for (int i = 0; i < FILE_COUNT; ++i) {
            const std::string name = FILES[i].name;
            const Subject& subject = SubjectOf(i);
            const CaseFigures load = Find("Load/orbique/" + name);
            const CaseFigures peerLoad = Find("Load/stb_image/" + name);
            const CaseFigures decode = Find("Decode/orbique/" + name);
            const CaseFigures peerDecode = Find("Decode/stb_image/" + name);
            if (load.real == 0 && decode.real == 0) continue;  // not run
            const std::string size = std::to_string(subject.top.Width) + "x" + std::to_string(subject.top.Height);
            std::printf("%-22s %-11s %-8d  %6.3f %6.3f   %6.3f %6.3f\n", name.c_str(), size.c_str(),
                        subject.bytesPerPixel, Ratio(load.real, peerLoad.real),
                        Ratio(load.cpu, peerLoad.cpu), Ratio(decode.real, peerDecode.real),
                        Ratio(decode.cpu, peerDecode.cpu));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ImageRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
