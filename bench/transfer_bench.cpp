// Mip generation, texture filling, row conversion and resampling against real textures of
// our runtime, beside their peers in the same program: a memcpy of the same bytes, and
// stb_image_resize's triangle filter on the same pixels. The summary after the table gives
// each case as a multiple of its peer; compare ratios of one run, with interleaved rounds:
//   bench_transfer --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                  --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "codecs/format_traits.h"
#include "platform/d3d8.h"
#include "tests/support/device_setup.h"
#include "transfer/box_routines.h"
#include "transfer/copy.h"

// The peer resampler, from Debian's libstb-dev; warnings of its code are not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

// One device for the whole run, on the default machine.
IDirect3DDevice8* Device() {
    static IDirect3DDevice8* device = [] {
        IDirect3DDevice8* created = nullptr;
        return SUCCEEDED(test_support::CreateTestDevice(DefaultMachineProfile(), &created)) ? created : nullptr;
    }();
    return device;
}

std::vector<BYTE> Pixels(UINT width, UINT height) {
    std::vector<BYTE> bytes(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = BYTE(i * 2654435761u >> 13);
    return bytes;
}

// A managed texture with a full chain whose top level holds `pixels`.
IDirect3DTexture8* FilledTexture(UINT size, D3DFORMAT format, const std::vector<BYTE>& pixels) {
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(Device()->CreateTexture(size, size, 0, 0, format, D3DPOOL_MANAGED, &texture))) return nullptr;
    IDirect3DSurface8* top = nullptr;
    texture->GetSurfaceLevel(0, &top);
    const RECT rect = {0, 0, LONG(size), LONG(size)};
    CopyMemoryToSurface(top, nullptr, nullptr, pixels.data(), D3DFMT_A8R8G8B8, size * 4, nullptr, &rect, FILTER_POINT, 0);
    top->Release();
    return texture;
}

// Bytes the chain reads: every level but the last.
std::int64_t ChainSourceBytes(UINT size, UINT bytesPerPixel) {
    std::int64_t bytes = 0;
    for (UINT s = size; s > 1; s /= 2) bytes += std::int64_t(s) * s * bytesPerPixel;
    return bytes;
}

// A memcpy of edge x edge 32-bit pixels.
void Memcpy(benchmark::State& state) {
    const std::size_t edge = std::size_t(state.range(0));
    const std::size_t bytes = edge * edge * 4;
    std::vector<BYTE> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}
BENCHMARK(Memcpy)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

enum class Routines { Selected, Portable, Mmx };

void BoxChain(benchmark::State& state, D3DFORMAT format, UINT bytesPerPixel, std::uint32_t filter, Routines routines) {
    const UINT size = 2048;
    const std::vector<BYTE> pixels = Pixels(size, size);
    IDirect3DTexture8* texture = FilledTexture(size, format, pixels);
    if (!texture) {
        state.SkipWithError("no texture");
        return;
    }
    if (routines == Routines::Portable) {
        BoxRoutineTable[0] = BoxHalveA8R8G8B8;
        BoxRoutineTable[1] = BoxHalveX8R8G8B8;
    }
#if defined(ORBIQUE_HAS_MMX_BOX_ROUTINE)
    if (routines == Routines::Mmx) BoxRoutineTable[0] = BoxRoutineTable[1] = BoxHalveMmx32;
#else
    if (routines == Routines::Mmx) {
        state.SkipWithError("no MMX on this processor");
        texture->Release();
        return;
    }
#endif
    for (auto _ : state) {
        if (FAILED(GenerateMipLevels(texture, nullptr, 0, filter))) state.SkipWithError("GenerateMipLevels failed");
    }
    ResetBoxRoutineTable();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * ChainSourceBytes(size, bytesPerPixel));
    texture->Release();
}
BENCHMARK_CAPTURE(BoxChain, A8R8G8B8_fast_mmx, D3DFMT_A8R8G8B8, 4, FILTER_BOX, Routines::Mmx)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxChain, A8R8G8B8_fast_portable, D3DFMT_A8R8G8B8, 4, FILTER_BOX, Routines::Portable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxChain, A8R8G8B8_float_path, D3DFMT_A8R8G8B8, 4, FILTER_BOX | FILTER_DITHER, Routines::Selected)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxChain, R5G6B5_fast, D3DFMT_R5G6B5, 2, FILTER_BOX, Routines::Selected)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BoxChain, R5G6B5_float_path, D3DFMT_R5G6B5, 2, FILTER_BOX | FILTER_DITHER, Routines::Selected)->Unit(benchmark::kMillisecond);

// 1024 x 1024 pixels of `sourceFormat` from memory into a surface of `size` and `format`;
// pixels per second of the source.
void FromMemory(benchmark::State& state, UINT size, D3DFORMAT format, std::uint32_t filter,
                D3DFORMAT sourceFormat = D3DFMT_A8R8G8B8) {
    const UINT source = 1024;
    const UINT sourceBytes = sourceFormat == D3DFMT_R8G8B8 ? 3 : 4;
    const std::vector<BYTE> pixels = Pixels(source, source);
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(Device()->CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED, &texture))) {
        state.SkipWithError("no texture");
        return;
    }
    IDirect3DSurface8* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    const RECT rect = {0, 0, LONG(source), LONG(source)};
    for (auto _ : state) {
        if (FAILED(CopyMemoryToSurface(level, nullptr, nullptr, pixels.data(), sourceFormat, source * sourceBytes,
                                       nullptr, &rect, filter, 0)))
            state.SkipWithError("CopyMemoryToSurface failed");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * source * source);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * source * source * 4);
    level->Release();
    texture->Release();
}
// Equal sizes: row conversions, whatever the filter. Each 32-bit colour format into each 32-bit
// texture format and into R5G6B5, as they are and dithered; and two more sizes of pixel. The
// device makes no textures of A2B10G10R10 or G16R16: those are sources only.
struct RowConversionCase {
    std::string name;
    D3DFORMAT source, dest;
    std::uint32_t filter;
};

std::vector<RowConversionCase> RowConversionCases() {
    const D3DFORMAT sources[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2B10G10R10, D3DFMT_G16R16};
    const D3DFORMAT dests[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
    std::vector<RowConversionCase> cases;
    for (D3DFORMAT s : sources) {
        for (D3DFORMAT d : dests) {
            if (s == d) continue;  // a plain copy
            const std::string name = std::string(PixelFormatName(s)) + "_to_" + PixelFormatName(d);
            cases.push_back({name, s, d, FILTER_POINT});
            cases.push_back({name + "_dithered", s, d, FILTER_POINT | FILTER_DITHER});
        }
    }
    cases.push_back({"A8R8G8B8_to_A1R5G5B5_dithered", D3DFMT_A8R8G8B8, D3DFMT_A1R5G5B5, FILTER_POINT | FILTER_DITHER});
    cases.push_back({"R8G8B8_to_X8R8G8B8_dithered", D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, FILTER_POINT | FILTER_DITHER});
    return cases;
}

const bool ROW_CONVERSIONS_REGISTERED = [] {
    for (const RowConversionCase& c : RowConversionCases()) {
        benchmark::RegisterBenchmark(("FromMemory/" + c.name).c_str(), FromMemory, 1024, c.dest, c.filter, c.source)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// Resampling.
BENCHMARK_CAPTURE(FromMemory, triangle_to_768, 768, D3DFMT_A8R8G8B8, FILTER_TRIANGLE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FromMemory, triangle_to_2048, 2048, D3DFMT_A8R8G8B8, FILTER_TRIANGLE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FromMemory, linear_to_768, 768, D3DFMT_A8R8G8B8, FILTER_LINEAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FromMemory, linear_to_2048, 2048, D3DFMT_A8R8G8B8, FILTER_LINEAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FromMemory, point_to_768, 768, D3DFMT_A8R8G8B8, FILTER_POINT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FromMemory, point_to_2048, 2048, D3DFMT_A8R8G8B8, FILTER_POINT)->Unit(benchmark::kMillisecond);

// The peer of triangle_to_768: stb_image_resize's triangle filter on the same 1024 x 1024
// pixels, four 8-bit channels, wrapping at the edges as ours does without mirror flags.
void StbTriangle(benchmark::State& state, UINT size) {
    const UINT source = 1024;
    const std::vector<BYTE> pixels = Pixels(source, source);
    std::vector<BYTE> out(std::size_t(size) * size * 4);
    for (auto _ : state) {
        if (!stbir_resize_uint8_generic(pixels.data(), int(source), int(source), int(source * 4), out.data(), int(size),
                                        int(size), int(size * 4), 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_WRAP,
                                        STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr))
            state.SkipWithError("stbir_resize_uint8_generic failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * source * source);
}
BENCHMARK_CAPTURE(StbTriangle, to_768, 768)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StbTriangle, to_2048, 2048)->Unit(benchmark::kMillisecond);

class TransferRatioReporter : public RatioReporter {
public:
    void Finalize() override {
        RatioReporter::Finalize();
        std::printf("\nrow conversions of 1024 x 1024 pixels / memcpy of 1024 x 1024 x 4 bytes (real, CPU)\n");
        const CaseFigures copy = Find("Memcpy/1024");
        for (const RowConversionCase& c : RowConversionCases()) {
            const CaseFigures f = Find("FromMemory/" + c.name);
            std::printf("  %-36s %6.2f %6.2f\n", c.name.c_str(), Ratio(f.real, copy.real), Ratio(f.cpu, copy.cpu));
        }
        std::printf("triangle resampling, ours / stb_image_resize (real, CPU)\n");
        for (const char* size : {"768", "2048"}) {
            const CaseFigures ours = Find(std::string("FromMemory/triangle_to_") + size);
            const CaseFigures stb = Find(std::string("StbTriangle/to_") + size);
            std::printf("  1024 to %-5s %6.2f %6.2f\n", size, Ratio(ours.real, stb.real), Ratio(ours.cpu, stb.cpu));
        }
        std::printf("box chain of 2048 x 2048 / memcpy of 2048 x 2048 x 4 bytes (real, CPU)\n");
        const CaseFigures bigCopy = Find("Memcpy/2048");
        for (const char* name : {"A8R8G8B8_fast_mmx", "A8R8G8B8_fast_portable", "A8R8G8B8_float_path", "R5G6B5_fast",
                                 "R5G6B5_float_path"}) {
            const CaseFigures c = Find(std::string("BoxChain/") + name);
            std::printf("  %-32s %6.2f %6.2f\n", name, Ratio(c.real, bigCopy.real), Ratio(c.cpu, bigCopy.cpu));
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TransferRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
