// Partitioned worlds. Composing and splitting the default 3 x 3 window
// (769 x 769 samples, with weights and one plant species) is measured against
// a plain copy of the same samples, the least any composition must cost; and
// the heap a streamer holds at its peak while following a focus is measured
// against its memory budget.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "authoring/process_utilities.h"
#include "bench/bench_support.h"
#include "core/partition/cell_window.h"
#include "core/partition/shell_files.h"
#include "core/partition/streamer.h"
#include "core/partition/window_split.h"
#include "core/partition/world_store.h"

// --- Counting allocator ---------------------------------------------------
// Every operator new of this program counts the bytes the C library hands out
// (usable size, not the size asked for), so the streamer's peak is what it
// really held on the heap, from every thread, and not its own estimate.

namespace {

std::atomic<std::int64_t> g_liveBytes{0};
std::atomic<std::int64_t> g_peakBytes{0};

void CountAllocated(void* p) {
    const auto bytes = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t live = g_liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
    while (live > peak &&
           !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void* Allocate(std::size_t n, std::size_t alignment) {
    if (n == 0) n = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(n);
    } else if (::posix_memalign(&p, alignment, n) != 0) {
        p = nullptr;
    }
    if (p != nullptr) CountAllocated(p);
    return p;
}

void Release(void* p) noexcept {
    if (p == nullptr) return;
    g_liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                          std::memory_order_relaxed);
    std::free(p);
}

// Forgets the peak reached so far: the next peak starts from what is live now.
std::int64_t RestartPeak() {
    const std::int64_t live = g_liveBytes.load(std::memory_order_relaxed);
    g_peakBytes.store(live, std::memory_order_relaxed);
    return live;
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = Allocate(n, 0);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    void* p = Allocate(n, static_cast<std::size_t>(a));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return Allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

namespace {

using namespace quorin::core;
using namespace quorin::core::partition;

// --- Windows: compose and split -------------------------------------------

struct WindowWorld {
    WorldManifest manifest;
    WorldFeatures features;
    std::vector<CellData> cells;  // 3 x 3, rows of z
    WindowSpec window{-1, -1, 3};
    Scene composed;

    WindowWorld() {
        manifest.id = "0123456789abcdef";
        manifest.name = "Bancada";
        manifest.extent = {-8, -8, 7, 7};
        manifest.minHeight = -50.0f;
        manifest.maxHeight = 200.0f;
        manifest.nextId = 100000;
        Scene source;
        source.terrain.minHeight = manifest.minHeight;
        source.terrain.maxHeight = manifest.maxHeight;
        TerrainVegetation::PlantSpecies grass;
        grass.name = "capim";
        source.terrain.species = {grass};
        features.shell = ShellOf(source);
        int id = 1;
        for (int z = -1; z <= 1; ++z) {
            for (int x = -1; x <= 1; ++x) {
                CellData cell = FlatCell(CellKey{x, z}, features.shell, 0.0f, manifest.minHeight,
                                         manifest.maxHeight, manifest.nextId);
                Terrain& t = cell.scene.terrain;
                GridVector<float>& h = t.heights.Edit();
                GridVector<std::array<float, 4>> weights;
                weights.resize(h.size());
                GridVector<float> cover;
                cover.resize(h.size());
                for (int r = 0; r < CellSamples; ++r) {
                    for (int c = 0; c < CellSamples; ++c) {
                        const float wx = static_cast<float>(x * 256 + c);
                        const float wz = static_cast<float>(z * 256 + r);
                        const std::size_t k = static_cast<std::size_t>(r) * CellSamples + c;
                        h[k] = 0.03f * wx + 0.02f * wz;
                        weights[k] = {0.5f, 0.25f, 0.25f, 0.0f};
                        cover[k] = 0.5f;
                    }
                }
                t.weights.assign(std::move(weights));
                t.species[0].coverage.assign(std::move(cover));
                for (int k = 0; k < 40; ++k) {
                    SceneObject object;
                    object.id = id++;
                    object.asset = "caixa";
                    object.x = static_cast<float>(k * 5 - 100);
                    object.z = static_cast<float>(k * 3 - 60);
                    cell.scene.objects.push_back(object);
                }
                cells.push_back(std::move(cell));
            }
        }
        ComposeReport report;
        composed = Compose(report);
    }

    Scene Compose(ComposeReport& report) const {
        const CellSource source = [this](CellKey key) -> const CellData* {
            for (const CellData& cell : cells) {
                if (cell.key == key) return &cell;
            }
            return nullptr;
        };
        return ComposeWindow(manifest, features, source, window, report);
    }
};

const WindowWorld& Window() {
    static const WindowWorld world;
    return world;
}

// The floor: the window's heights, weights and densities copied into new storage.
void BM_WindowPlainCopy(benchmark::State& state) {
    const Terrain& t = Window().composed.terrain;
    for (auto _ : state) {
        std::vector<float> heights(t.heights.begin(), t.heights.end());
        std::vector<std::array<float, 4>> weights(t.weights.begin(), t.weights.end());
        std::vector<float> cover(t.species[0].coverage.begin(), t.species[0].coverage.end());
        benchmark::DoNotOptimize(heights.data());
        benchmark::DoNotOptimize(weights.data());
        benchmark::DoNotOptimize(cover.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WindowPlainCopy)->Unit(benchmark::kMillisecond);

void BM_ComposeWindow3x3(benchmark::State& state) {
    const WindowWorld& world = Window();
    for (auto _ : state) {
        ComposeReport report;
        Scene scene = world.Compose(report);
        benchmark::DoNotOptimize(scene.terrain.heights.data());
    }
}
BENCHMARK(BM_ComposeWindow3x3)->Unit(benchmark::kMillisecond);

// A split after an edit that changed nothing: every sample is compared.
void BM_SplitWindow3x3Unchanged(benchmark::State& state) {
    const WindowWorld& world = Window();
    Scene edited = world.composed;
    edited.terrain.heights.Edit();
    edited.terrain.weights.Edit();
    edited.terrain.species[0].coverage.Edit();
    for (auto _ : state) {
        SplitResult result =
            SplitWindow(world.composed, edited, world.window, world.manifest, world.features);
        benchmark::DoNotOptimize(result.newCells.data());
    }
}
BENCHMARK(BM_SplitWindow3x3Unchanged)->Unit(benchmark::kMillisecond);

// A brush stroke in the middle cell: one cell is rebuilt and checked.
void BM_SplitWindow3x3OneCell(benchmark::State& state) {
    const WindowWorld& world = Window();
    Scene edited = world.composed;
    edited.terrain.heights.Edit()[384u * 769u + 384u] += 1.0f;
    edited.terrain.weights.Edit();
    edited.terrain.species[0].coverage.Edit();
    for (auto _ : state) {
        SplitResult result =
            SplitWindow(world.composed, edited, world.window, world.manifest, world.features);
        benchmark::DoNotOptimize(result.newCells.data());
    }
}
BENCHMARK(BM_SplitWindow3x3OneCell)->Unit(benchmark::kMillisecond);

void ReportWindowRatios(const quorin::bench::TimingReporter& reporter) {
    const struct {
        const char* benchmark;
        const char* label;
    } rows[] = {
        {"BM_ComposeWindow3x3", "compose_window_3x3"},
        {"BM_SplitWindow3x3Unchanged", "split_window_3x3_sem_mudanca"},
        {"BM_SplitWindow3x3OneCell", "split_window_3x3_uma_celula"},
    };
    for (const auto& row : rows) {
        quorin::bench::PrintRatioOf(reporter, row.label, "quorin/copia_simples", row.benchmark,
                                    "BM_WindowPlainCopy");
    }
}

// --- Streamer: peak heap while following a focus --------------------------
// A 16 x 16-cell world on disk; the focus walks it row by row and the owner
// keeps the window it shows, as an editor does, taking each new one it is
// handed. The heap bytes allocated at the peak of each walk, above what was
// live when the streamer opened (the cells, the windows composed and shown,
// the reads in flight), are compared with the streamer's memory budget. The
// streamer's own estimate of its resident cells is printed beside it.

constexpr int StreamWorldHalf = 8;  // cells -8 .. 7 on both axes
constexpr std::uint64_t StreamCellBudget = 20;

struct StreamWorld {
    std::filesystem::path folder;
    std::uint64_t budget = 0;
    std::vector<double> allocatedPeaks;  // bytes, one per walk
    std::vector<double> estimatePeaks;   // the streamer's own figure, one per walk
    std::uint64_t windows = 0;           // of the last walk
    std::uint64_t loads = 0;             // of the last walk
    bool ready = false;

    StreamWorld() {
        std::string error;
        const std::filesystem::path root = PrivateRuntimeFolder(error);
        if (root.empty()) {
            std::fprintf(stderr, "streamer: %s\n", error.c_str());
            return;
        }
        std::random_device random;
        folder = root / ("bench-streamer-" + std::to_string(random()));
        NewWorld spec;
        spec.minX = spec.minZ = -StreamWorldHalf;
        spec.maxX = spec.maxZ = StreamWorldHalf - 1;
        WorldStore store;
        if (!CreateWorld(folder, spec, store).Ok()) return;
        // One journaled save per row keeps the texts of a few cells in memory at a time.
        for (int z = -StreamWorldHalf; z < StreamWorldHalf; ++z) {
            std::vector<CellData> row;
            for (int x = -StreamWorldHalf; x < StreamWorldHalf; ++x) {
                CellData cell = FlatCell(CellKey{x, z}, store.features.shell,
                                         static_cast<float>(x + z), store.manifest.minHeight,
                                         store.manifest.maxHeight, store.manifest.nextId);
                row.push_back(std::move(cell));
            }
            std::vector<const CellData*> pointers;
            for (const CellData& cell : row) pointers.push_back(&cell);
            const Error e = SaveWorld(store, pointers, false, store.manifest.nextId,
                                      static_cast<std::uint64_t>(z + StreamWorldHalf + 1));
            if (!e.Ok()) {
                std::fprintf(stderr, "streamer: %s\n", e.message.c_str());
                return;
            }
            // Twenty cells and a half: the half shows how close the peak comes.
            const std::uint64_t cell = WorldStreamer::EstimateBytes(row.front());
            if (z == 0) budget = StreamCellBudget * cell + cell / 2;
        }
        ready = true;
    }
    ~StreamWorld() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};

StreamWorld& Streamed() {
    static StreamWorld world;
    return world;
}

void BM_StreamerFollowFocus16x16(benchmark::State& state) {
    StreamWorld& world = Streamed();
    if (!world.ready) {
        state.SkipWithError("o mundo de teste nao pode ser criado");
        return;
    }
    jobs::Scheduler scheduler;
    for (auto _ : state) {
        std::uint64_t estimatePeak = 0;
        std::uint64_t windows = 0;
        const std::int64_t baseline = RestartPeak();
        {
            WorldStreamer streamer(scheduler);
            streamer.settings.residentCells = 1000;  // the memory budget is the one that binds
            streamer.settings.memoryBudget = world.budget;
            RecoveryReport report;
            if (!streamer.Open(world.folder, report).Ok()) {
                state.SkipWithError("o mundo de teste nao abre");
                return;
            }
            WorldStreamer::Published shown;
            // Rows of cells -6, -2, 2 and 6, walked back and forth in 64 m steps.
            for (int row = 0; row < 4; ++row) {
                const float z = 256.0f * static_cast<float>(-6 + 4 * row);
                for (int step = 0; step <= 60; ++step) {
                    const float along = -1920.0f + 64.0f * static_cast<float>(step);
                    streamer.Focus(row % 2 == 0 ? along : -along, z);
                    // Follow until the window around the focus is shown.
                    for (int frame = 0; frame < 100000; ++frame) {
                        streamer.Update();
                        estimatePeak =
                            std::max(estimatePeak, streamer.GetDiagnostics().residentBytes);
                        WorldStreamer::Published published;
                        if (streamer.TakeWindow(published)) {
                            streamer.SetShownWindow(published.window);
                            shown = std::move(published);
                            ++windows;
                        }
                        if (streamer.ShownValid() &&
                            streamer.ShownWindow() == streamer.WantedWindow() &&
                            !streamer.HasPendingWindow()) {
                            break;
                        }
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                }
            }
            const WorldStreamer::Diagnostics d = streamer.GetDiagnostics();
            if (d.failed > 0) {
                state.SkipWithError("celulas do mundo de teste nao carregaram");
                return;
            }
            world.loads = d.loads;
        }
        const std::int64_t peak = g_peakBytes.load(std::memory_order_relaxed) - baseline;
        world.allocatedPeaks.push_back(static_cast<double>(peak));
        world.estimatePeaks.push_back(static_cast<double>(estimatePeak));
        world.windows = windows;
    }
}
BENCHMARK(BM_StreamerFollowFocus16x16)->Iterations(1)->Unit(benchmark::kMillisecond);

void ReportStreamerPeak() {
    const StreamWorld& world = Streamed();
    if (!world.ready || world.budget == 0 || world.allocatedPeaks.empty()) return;
    std::printf("streamer: orcamento %llu bytes, %llu janelas e %llu leituras por volta\n",
                static_cast<unsigned long long>(world.budget),
                static_cast<unsigned long long>(world.windows),
                static_cast<unsigned long long>(world.loads));
    quorin::bench::PrintSpread("streamer: pico alocado (bytes)", world.allocatedPeaks, 0);
    quorin::bench::PrintSpread("streamer: pico da propria estimativa (bytes)", world.estimatePeaks,
                               0);
    std::vector<double> ratios;
    for (double peak : world.allocatedPeaks)
        ratios.push_back(peak / static_cast<double>(world.budget));
    quorin::bench::PrintSpread("razao streamer_pico alocado/orcamento", ratios, 3);
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ReportWindowRatios(reporter);
    ReportStreamerPeak();
    return 0;
}
