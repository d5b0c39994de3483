// Every hostile file of the decoder tests (tests/texture/decoders/fixtures/hostile/), decoded
// alone and loaded into a managed texture of the software runtime as LoadTextureFile would
// load it. Each case reports its time, its result code (in the label) and the peak of the
// process's resident memory during the call, above what was resident before it (peak_MiB).
//
//     build/bench/bench_hostile_files --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/software_device.h"
#include "platform/d3d8.h"
#include "texture/decoded_image.h"
#include "texture/texture_loader.h"

namespace {

namespace fs = std::filesystem;

fs::path HostileFolder() { return fs::path(ORBIQUE_SOURCE_DIR) / "tests/texture/decoders/fixtures/hostile"; }

// A field of /proc/self/status, in KiB.
long StatusKib(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    long kib = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0) kib = std::atol(line + length);
    }
    std::fclose(status);
    return kib;
}

// Starts a new peak of resident memory (Linux resets VmHWM to the current resident size when
// 5 is written to clear_refs) and returns the resident size it starts from.
long StartPeak() {
    if (std::FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    return StatusKib("VmRSS:");
}

HRESULT Decode(const std::vector<BYTE>& file) {
    DecodedImage image;
    return image.DecodeImageFile(file.data(), static_cast<UINT>(file.size()), nullptr, TRUE);
}

HRESULT Load(const std::vector<BYTE>& file) {
    IDirect3DTexture8* texture = nullptr;
    constexpr UINT DEFAULT = 0xFFFFFFFF;
    const HRESULT hr = LoadTextureMemoryEx(software_device::Device(), file.data(), static_cast<UINT>(file.size()),
                                           DEFAULT, DEFAULT, DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, DEFAULT,
                                           DEFAULT, 0, nullptr, nullptr, &texture);
    if (texture != nullptr) texture->Release();
    return hr;
}

void RunCase(benchmark::State& state, HRESULT (*call)(const std::vector<BYTE>&), const std::vector<BYTE>* file) {
    HRESULT hr = S_OK;
    long peakKib = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const long before = StartPeak();
        state.ResumeTiming();
        hr = call(*file);
        state.PauseTiming();
        peakKib = std::max(peakKib, StatusKib("VmHWM:") - before);
        state.ResumeTiming();
    }
    char label[16];
    std::snprintf(label, sizeof label, "%08X", static_cast<unsigned>(hr));
    state.SetLabel(label);
    state.counters["peak_MiB"] = static_cast<double>(peakKib) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    software_device::Device();  // made before any case measures its memory
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(HostileFolder())) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::fprintf(stderr, "no hostile files in %s\n", HostileFolder().c_str());
        return 1;
    }
    std::vector<std::vector<BYTE>> files;
    files.reserve(paths.size());
    for (const fs::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string name = paths[i].filename().string();
        benchmark::RegisterBenchmark(("BM_Decode/" + name).c_str(), RunCase, Decode, &files[i])
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.1);
        benchmark::RegisterBenchmark(("BM_Load/" + name).c_str(), RunCase, Load, &files[i])
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
