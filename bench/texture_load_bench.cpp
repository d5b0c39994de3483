// Loading a 32-bit Targa into a managed texture with its full mip chain, at 1024 x 1024 and
// 4096 x 4096, in this process (warm) and in a fresh process per load, beside a memcpy of
// the file's pixel bytes; and, at 1024 x 1024, the steps of that load timed alone (decoding,
// the level-0 conversion, mip generation). The files are written to a temporary folder at
// start. The device takes textures up to 4096 x 4096, so that both sizes load whole.
//
// The summary after the table gives each load as a multiple of the memcpy of its pixels (in
// real and in CPU time): warm, both in this process; fresh, the load in a fresh process
// against the least a fresh process must do, its pixels copied from the mapped file into new
// memory; and the fresh load against the warm memcpy. Then the cost per pixel at 4096 against
// 1024, and the page faults of a fresh load. Compare ratios of one run, with interleaved rounds on this shared machine:
//   bench_texture_load --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/d3d8.h"
#include "platform/runtime/machine_profile.h"
#include "texture/decoded_image.h"
#include "texture/mapped_file.h"
#include "texture/texture_loader.h"
#include "tests/support/device_setup.h"
#include "transfer/copy.h"
#include "transfer/filters.h"

namespace {

constexpr UINT SMALL_EDGE = 1024;
constexpr UINT LARGE_EDGE = 4096;
constexpr UINT EDGES[] = {SMALL_EDGE, LARGE_EDGE};
// A fresh process per load: a few loads per round are enough, each costs a process start.
constexpr benchmark::IterationCount FRESH_LOADS = 4;
const char* const FRESH_LOAD_SWITCH = "--fresh-load=";
const char* const FRESH_COPY_SWITCH = "--fresh-copy=";

enum Layout { TOP_DOWN = 0, BOTTOM_UP = 1, RUN_LENGTH = 2 };
const char* const LAYOUT_NAMES[] = {"top-down", "bottom-up", "run-length"};

std::size_t PixelBytes(UINT edge) { return std::size_t(edge) * edge * 4; }
int EdgeIndex(UINT edge) { return edge == SMALL_EDGE ? 0 : 1; }

// A picture with flat stretches of 8 pixels, so that run-length packets and raw packets mix.
DWORD PictureTexel(UINT x, UINT y) {
    const UINT block = x / 8;
    if ((block + y / 16) % 3 == 0) return 0xFF000000u | (x * 7 + y * 3) % 256 << 16 | (y % 256) << 8 | x % 256;
    return 0xFF000000u | (block * 13 % 256) << 16 | ((y / 16) * 29 % 256) << 8 | 0x40;
}

std::vector<BYTE> MakeTarga(UINT edge, Layout layout) {
    std::vector<BYTE> file = {0, 0, BYTE(layout == RUN_LENGTH ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              BYTE(edge & 0xFF), BYTE(edge >> 8), BYTE(edge & 0xFF), BYTE(edge >> 8), 32,
                              BYTE(layout == BOTTOM_UP ? 0x08 : 0x28)};
    file.reserve(file.size() + PixelBytes(edge) + edge * 8);
    std::vector<DWORD> line(edge);
    auto append = [&file](DWORD texel) {
        for (int shift = 0; shift < 32; shift += 8) file.push_back(BYTE(texel >> shift));
    };
    for (UINT row = 0; row < edge; ++row) {
        const UINT y = layout == BOTTOM_UP ? edge - 1 - row : row;
        for (UINT x = 0; x < edge; ++x) line[x] = PictureTexel(x, y);
        if (layout != RUN_LENGTH) {
            for (DWORD texel : line) append(texel);
            continue;
        }
        for (UINT x = 0; x < edge;) {
            UINT run = 1;
            while (x + run < edge && run < 128 && line[x + run] == line[x]) ++run;
            if (run > 1) {
                file.push_back(BYTE(0x80 | (run - 1)));
                append(line[x]);
                x += run;
                continue;
            }
            UINT raw = 1;
            while (x + raw < edge && raw < 128 && line[x + raw] != line[x + raw - 1]) ++raw;
            file.push_back(BYTE(raw - 1));
            for (UINT i = 0; i < raw; ++i) append(line[x + i]);
            x += raw;
        }
    }
    return file;
}

// A device that takes 4096 x 4096 textures: the default machine with that texture size.
struct BenchDevice {
    IDirect3DDevice8* device = nullptr;

    bool Create() {
        MachineProfile profile = DefaultMachineProfile();
        profile.caps.MaxTextureWidth = LARGE_EDGE;
        profile.caps.MaxTextureHeight = LARGE_EDGE;
        return SUCCEEDED(test_support::CreateTestDevice(profile, &device));
    }

    void Release() {
        if (device != nullptr) device->Release();
        device = nullptr;
    }
};

struct BenchState {
    std::string program;
    std::string folder;
    std::string paths[2][3];
    std::vector<BYTE> files[2][3];
    BenchDevice device;

    bool Start(const char* argv0) {
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        program = length > 0 ? std::string(self, std::size_t(length)) : std::string(argv0);
        char pattern[] = "/tmp/texture_load_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return false;
        folder = pattern;
        for (UINT edge : EDGES) {
            for (int layout = 0; layout < 3; ++layout) {
                std::vector<BYTE>& file = files[EdgeIndex(edge)][layout];
                file = MakeTarga(edge, static_cast<Layout>(layout));
                std::string& path = paths[EdgeIndex(edge)][layout];
                path = folder + "/" + std::to_string(edge) + "-" + LAYOUT_NAMES[layout] + ".tga";
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
                if (!out) return false;
            }
        }
        return device.Create();
    }

    void Stop() {
        device.Release();
        for (auto& edgePaths : paths) {
            for (const std::string& path : edgePaths) std::remove(path.c_str());
        }
        rmdir(folder.c_str());
    }
};

BenchState* bench = nullptr;

double Seconds(clockid_t clock) {
    timespec now = {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

long MinorFaults() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Times `work` in this process and prints real seconds, CPU seconds and page faults.
template <typename Work>
int TimeOnce(Work work) {
    const long faults = MinorFaults();
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double real = Seconds(CLOCK_MONOTONIC);
    const bool done = work();
    const double realSpent = Seconds(CLOCK_MONOTONIC) - real;
    const double cpuSpent = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    const long faultsTaken = MinorFaults() - faults;
    if (!done) return 1;
    std::printf("%.9f %.9f %ld\n", realSpent, cpuSpent, faultsTaken);
    return 0;
}

// The child of BM_LoadTextureFileFreshProcess: one load of `path` in this fresh process.
int LoadOnceInThisProcess(const char* path) {
    BenchDevice device;
    if (!device.Create()) return 1;
    IDirect3DTexture8* texture = nullptr;
    const int status = TimeOnce([&] { return SUCCEEDED(LoadTextureFile(device.device, path, &texture)); });
    if (texture) texture->Release();
    device.Release();
    return status;
}

// The child of BM_MemcpyPixelsFreshProcess: the least a load must do in a fresh process, the
// file mapped as the loader maps it and its pixel bytes copied into new memory.
int CopyOnceInThisProcess(const char* path) {
    BenchDevice device;  // the same process state as a load's
    if (!device.Create()) return 1;
    const int status = TimeOnce([&] {
        MappedFile file;
        if (FAILED(file.Open(path, FALSE)) || file.Size() < 18) return false;
        const std::size_t bytes = file.Size() - 18;
        BYTE* copy = static_cast<BYTE*>(std::malloc(bytes));
        if (!copy) return false;
        std::memcpy(copy, file.View() + 18, bytes);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
        return true;
    });
    device.Release();
    return status;
}

void BM_LoadTextureFile(benchmark::State& state) {
    const UINT edge = static_cast<UINT>(state.range(0));
    const int layout = static_cast<int>(state.range(1));
    state.SetLabel(LAYOUT_NAMES[layout]);
    const std::string& path = bench->paths[EdgeIndex(edge)][layout];
    for (auto _ : state) {
        IDirect3DTexture8* texture = nullptr;
        if (FAILED(LoadTextureFile(bench->device.device, path.c_str(), &texture))) {
            state.SkipWithError("LoadTextureFile failed");
            break;
        }
        texture->Release();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * edge * edge);
}

// `command` run once per iteration, each time a fresh process that times its work itself;
// real time is the work's.
void RunFreshProcesses(benchmark::State& state, const std::string& command) {
    double cpuSeconds = 0;
    double faults = 0;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double real = 0, cpu = 0;
        long taken = 0;
        const bool read = child != nullptr && std::fscanf(child, "%lf %lf %ld", &real, &cpu, &taken) == 3;
        const bool succeeded = child != nullptr && pclose(child) == 0;
        if (!read || !succeeded) {
            state.SkipWithError("the fresh process did not load the file");
            break;
        }
        state.SetIterationTime(real);
        cpuSeconds += cpu;
        faults += double(taken);
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

std::string ChildCommand(const char* flag, const std::string& path) {
    return "'" + bench->program + "' " + flag + "'" + path + "'";
}

// Each load in a process of its own.
void BM_LoadTextureFileFreshProcess(benchmark::State& state) {
    const UINT edge = static_cast<UINT>(state.range(0));
    const int layout = static_cast<int>(state.range(1));
    state.SetLabel(LAYOUT_NAMES[layout]);
    RunFreshProcesses(state, ChildCommand(FRESH_LOAD_SWITCH, bench->paths[EdgeIndex(edge)][layout]));
}

// The yardstick of a fresh process: the file's pixels copied into new memory.
void BM_MemcpyPixelsFreshProcess(benchmark::State& state) {
    const UINT edge = static_cast<UINT>(state.range(0));
    RunFreshProcesses(state, ChildCommand(FRESH_COPY_SWITCH, bench->paths[EdgeIndex(edge)][TOP_DOWN]));
}

// Mapping and decoding the file alone.
void BM_Decode(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    state.SetLabel(LAYOUT_NAMES[layout]);
    for (auto _ : state) {
        MappedFile file;
        DecodedImage image;
        if (FAILED(file.Open(bench->paths[0][layout].c_str(), FALSE)) ||
            FAILED(image.DecodeImageFile(file.View(), file.Size(), nullptr, TRUE))) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels);
    }
}

// The conversion of the decoded pixels into level 0, as the loader makes it.
void BM_Level0Conversion(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    state.SetLabel(LAYOUT_NAMES[layout]);
    const std::vector<BYTE>& bytes = bench->files[0][layout];
    DecodedImage image;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* level = nullptr;
    if (FAILED(image.DecodeImageFile(bytes.data(), static_cast<UINT>(bytes.size()), nullptr, TRUE)) ||
        FAILED(bench->device.device->CreateTexture(SMALL_EDGE, SMALL_EDGE, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                   &texture)) ||
        FAILED(texture->GetSurfaceLevel(0, &level))) {
        state.SkipWithError("set-up failed");
        if (texture != nullptr) texture->Release();
        return;
    }
    const RECT whole = {0, 0, LONG(SMALL_EDGE), LONG(SMALL_EDGE)};
    for (auto _ : state) {
        if (FAILED(CopyMemoryToSurface(level, nullptr, nullptr, image.pixels, image.format, image.rowPitch, nullptr,
                                       &whole, FILTER_TRIANGLE | FILTER_DITHER, 0))) {
            state.SkipWithError("CopyMemoryToSurface failed");
            break;
        }
    }
    level->Release();
    texture->Release();
}

void BM_MipGeneration(benchmark::State& state) {
    IDirect3DTexture8* texture = nullptr;
    if (FAILED(bench->device.device->CreateTexture(SMALL_EDGE, SMALL_EDGE, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                   &texture))) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        if (FAILED(GenerateMipLevels(texture, nullptr, 0, FILTER_BOX))) {
            state.SkipWithError("GenerateMipLevels failed");
            break;
        }
    }
    texture->Release();
}

// The yardstick: the file's pixel bytes copied into memory of the process.
void BM_MemcpyPixels(benchmark::State& state) {
    const UINT edge = static_cast<UINT>(state.range(0));
    const std::vector<BYTE>& file = bench->files[EdgeIndex(edge)][TOP_DOWN];
    std::vector<BYTE> destination(PixelBytes(edge));
    for (auto _ : state) {
        std::memcpy(destination.data(), file.data() + 18, PixelBytes(edge));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * std::int64_t(PixelBytes(edge)));
}

void LoadArguments(benchmark::internal::Benchmark* b) {
    for (UINT edge : EDGES) {
        for (int layout = 0; layout < 3; ++layout) b->Args({edge, layout});
    }
}

BENCHMARK(BM_LoadTextureFile)->Apply(LoadArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTextureFileFreshProcess)
    ->Apply(LoadArguments)
    ->Iterations(FRESH_LOADS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPixels)->Arg(SMALL_EDGE)->Arg(LARGE_EDGE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPixelsFreshProcess)
    ->Arg(SMALL_EDGE)
    ->Arg(LARGE_EDGE)
    ->Iterations(FRESH_LOADS)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Level0Conversion)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipGeneration)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each load's ratio to the memcpy of its pixels.
class LoadRatioReporter : public RatioReporter {
public:
    void Finalize() override {
        RatioReporter::Finalize();
        std::printf("\nload / memcpy of its pixels (real, CPU): warm, both in this process; fresh, each in a fresh\n"
                    "process (the memcpy into new memory), and the fresh load against the warm memcpy\n");
        std::printf("%-11s %5s  %-15s %-15s %-15s %-8s %s\n", "layout", "edge", "warm", "fresh", "fresh / warm",
                    "faults", "per pixel, 4096 / 1024 (warm real, CPU)");
        for (int layout = 0; layout < 3; ++layout) {
            for (UINT edge : EDGES) {
                const std::string args = "/" + std::to_string(edge) + "/" + std::to_string(layout);
                const CaseFigures copy = Find("BM_MemcpyPixels/" + std::to_string(edge));
                CaseFigures freshCopy = Find("BM_MemcpyPixelsFreshProcess/" + std::to_string(edge));
                freshCopy.cpu = freshCopy.counters["cpu_ms"];
                const CaseFigures warm = Find("BM_LoadTextureFile" + args);
                CaseFigures fresh = Find("BM_LoadTextureFileFreshProcess" + args);
                fresh.cpu = fresh.counters["cpu_ms"];
                std::printf("%-11s %5u  %6.2f %6.2f   %6.2f %6.2f   %6.2f %6.2f   %6.0f", LAYOUT_NAMES[layout], edge,
                            Ratio(warm.real, copy.real), Ratio(warm.cpu, copy.cpu), Ratio(fresh.real, freshCopy.real),
                            Ratio(fresh.cpu, freshCopy.cpu), Ratio(fresh.real, copy.real), Ratio(fresh.cpu, copy.cpu),
                            fresh.counters["faults"]);
                if (edge == LARGE_EDGE) {
                    const CaseFigures small = Find("BM_LoadTextureFile/" + std::to_string(SMALL_EDGE) + "/" +
                                                   std::to_string(layout));
                    const double pixels = double(LARGE_EDGE / SMALL_EDGE) * double(LARGE_EDGE / SMALL_EDGE);
                    std::printf("          %6.2f %6.2f", Ratio(warm.real / pixels, small.real),
                                Ratio(warm.cpu / pixels, small.cpu));
                }
                std::printf("\n");
            }
        }
        const CaseFigures copy = Find("BM_MemcpyPixels/" + std::to_string(SMALL_EDGE));
        const CaseFigures largeCopy = Find("BM_MemcpyPixels/" + std::to_string(LARGE_EDGE));
        const double pixels = double(LARGE_EDGE / SMALL_EDGE) * double(LARGE_EDGE / SMALL_EDGE);
        std::printf("the memcpy's own cost per byte, 4096 / 1024 (real, CPU): %.2f %.2f\n",
                    Ratio(largeCopy.real / pixels, copy.real), Ratio(largeCopy.cpu / pixels, copy.cpu));
        const CaseFigures load = Find("BM_LoadTextureFile/" + std::to_string(SMALL_EDGE) + "/0");
        if (load.real > 0) {
            std::printf("\nshares of the 1024 top-down load (real): decode %.1f%%, level 0 %.1f%%, mips %.1f%%; "
                        "memcpy %.3f ms\n",
                        100.0 * Find("BM_Decode/0").real / load.real,
                        100.0 * Find("BM_Level0Conversion/0").real / load.real,
                        100.0 * Find("BM_MipGeneration").real / load.real, copy.real);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], FRESH_LOAD_SWITCH, std::strlen(FRESH_LOAD_SWITCH)) == 0)
            return LoadOnceInThisProcess(argv[i] + std::strlen(FRESH_LOAD_SWITCH));
        if (std::strncmp(argv[i], FRESH_COPY_SWITCH, std::strlen(FRESH_COPY_SWITCH)) == 0)
            return CopyOnceInThisProcess(argv[i] + std::strlen(FRESH_COPY_SWITCH));
    }
    benchmark::Initialize(&argc, argv);
    BenchState state;
    bench = &state;
    if (!state.Start(argv[0])) {
        std::fprintf(stderr, "could not set up the device or the files\n");
        state.Stop();
        return 1;
    }
    LoadRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    state.Stop();
    benchmark::Shutdown();
    return 0;
}
