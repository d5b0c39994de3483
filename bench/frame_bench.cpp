// The viewer's frame (clear, the scene's draw calls, EndScene) at 1024 x 768: through the
// runtime without and with Present, and through Mesa's llvmpipe (OSMesa, one rasterizer
// thread); beside it the runtime's Clear of the frame's colour and depth buffers and its
// peer, memset of the same bytes.
//
// Times are wall clock ("Time") and the whole process's CPU time ("CPU"): llvmpipe draws
// on a thread of its own, which the benchmark thread's CPU time would miss, and on a
// shared machine the process's CPU time is the steadier figure. The summary prints the
// ratios of the medians; run with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// so that the cases take turns on the machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tests/runtime/raster/osmesa_frame.h"

namespace {

constexpr UINT WIDTH = 1024;
constexpr UINT HEIGHT = 768;

size_t shadedPixels = 0;

size_t CountCubePixels(const std::uint32_t* pixels, UINT pitchPixels) {
    size_t count = 0;
    for (UINT y = 0; y < HEIGHT; ++y)
        for (UINT x = 0; x < WIDTH; ++x) count += (pixels[y * pitchPixels + x] & 0xFFFFFF) != 0x0000FF;
    return count;
}

// The scene's device of the runtime with the scene's state and resources.
struct RuntimeScene {
    scene::SceneDevice sceneDevice{WIDTH, HEIGHT};
    IDirect3DDevice8* device = sceneDevice.get();
    scene::Resources resources;
    bool ready = false;

    RuntimeScene() {
        if (!device) return;
        scene::SetFixedState(device);
        ready = SUCCEEDED(scene::CreateResources(device, &resources));
    }
    ~RuntimeScene() { resources.Release(); }
    size_t CubePixels() {
        size_t count = 0;
        IDirect3DSurface8* back = nullptr;
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
            if (SUCCEEDED(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                count = CountCubePixels(static_cast<const std::uint32_t*>(locked.pBits), locked.Pitch / 4);
                back->UnlockRect();
            }
            back->Release();
        }
        return count;
    }
};

// The scene's frames while the state runs; the first one, which decodes textures and
// compiles llvmpipe's shaders, before the clock starts.
template <class Body>
void RunFrames(benchmark::State& state, Body&& body) {
    body();
    for (auto _ : state) body();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RuntimeFrame(benchmark::State& state, bool present) {
    RuntimeScene scene;
    if (!scene.ready) {
        state.SkipWithError("no device");
        return;
    }
    float angle = 0.0f;
    RunFrames(state, [&] {
        scene::DrawFrame(scene.device, scene.resources, angle, 0.5f);
        if (present) scene.device->Present(nullptr, nullptr, nullptr, nullptr);
        angle += 0.001f;
    });
    if (!present) {
        shadedPixels = scene.CubePixels();
        state.counters["shaded_pixels"] = static_cast<double>(shadedPixels);
    }
}

void BM_RuntimeFrameWithoutPresent(benchmark::State& state) { RuntimeFrame(state, false); }
void BM_RuntimeFrameWithPresent(benchmark::State& state) { RuntimeFrame(state, true); }

void BM_LlvmpipeFrame(benchmark::State& state) {
    scene::OsmesaFrame frame(WIDTH, HEIGHT);
    if (!frame.Ready()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    float angle = 0.0f;
    RunFrames(state, [&] {
        frame.Draw(angle, 0.5f);
        angle += 0.001f;
    });
}

// Clear of the frame's X8R8G8B8 back buffer and D16 depth buffer, as the frame clears them.
void BM_RuntimeClear(benchmark::State& state) {
    RuntimeScene scene;
    if (!scene.ready) {
        state.SkipWithError("no device");
        return;
    }
    RunFrames(state, [&] {
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        benchmark::ClobberMemory();
    });
}

// The peer of Clear: memset over buffers of the same sizes, the least a clear can cost.
void BM_MemsetClearBytes(benchmark::State& state) {
    std::vector<std::uint32_t> color(WIDTH * HEIGHT);
    std::vector<std::uint16_t> depth(WIDTH * HEIGHT);
    RunFrames(state, [&] {
        std::memset(color.data(), 0x7F, color.size() * sizeof color[0]);
        std::memset(depth.data(), 0xFF, depth.size() * sizeof depth[0]);
        benchmark::DoNotOptimize(color.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::ClobberMemory();
    });
}

#define FRAME_CASE(function, seconds) \
    BENCHMARK(function)->Unit(benchmark::kMillisecond)->MinTime(seconds)->UseRealTime()->MeasureProcessCPUTime()
FRAME_CASE(BM_RuntimeFrameWithoutPresent, 1.0);
FRAME_CASE(BM_RuntimeFrameWithPresent, 1.0);
FRAME_CASE(BM_LlvmpipeFrame, 1.0);
FRAME_CASE(BM_RuntimeClear, 0.5);
FRAME_CASE(BM_MemsetClearBytes, 0.5);

// Passes everything to the console and keeps each case's median (or its only run).
class SummaryReporter final : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(OO_Tabular) {}

    struct Times {
        double wall = 0, cpu = 0;
    };
    std::map<std::string, Times> times;

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool only = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (median || only) times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }

    void PrintRatio(const char* what, const char* slower, const char* faster) const {
        auto s = times.find(slower), f = times.find(faster);
        if (s == times.end() || f == times.end() || f->second.wall <= 0 || f->second.cpu <= 0) return;
        std::printf("%s: %.2f by wall clock, %.2f by process CPU time\n", what, s->second.wall / f->second.wall,
                    s->second.cpu / f->second.cpu);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // llvmpipe reads its thread count when its first context starts.
    setenv("LP_NUM_THREADS", "1", 1);
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nratios of the medians of the repetitions (without repetitions, of the single runs):\n");
    reporter.PrintRatio("llvmpipe (1 thread) / runtime without Present (target at least 2.5)", "BM_LlvmpipeFrame",
                        "BM_RuntimeFrameWithoutPresent");
    reporter.PrintRatio("llvmpipe (1 thread) / runtime with Present", "BM_LlvmpipeFrame", "BM_RuntimeFrameWithPresent");
    reporter.PrintRatio("Clear / memset of the same bytes", "BM_RuntimeClear", "BM_MemsetClearBytes");
    auto ours = reporter.times.find("BM_RuntimeFrameWithoutPresent");
    if (ours != reporter.times.end() && shadedPixels > 0)
        std::printf("nanoseconds per cube pixel (process CPU time of the whole frame over %zu cube pixels): %.1f\n",
                    shadedPixels, 1e6 * ours->second.cpu / static_cast<double>(shadedPixels));
    return 0;
}
