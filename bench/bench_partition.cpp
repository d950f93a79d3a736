// Partitioned worlds. Composing and splitting the default 3 x 3 window
// (769 x 769 samples, with weights and one plant species) is measured against
// a plain copy of the same samples, the least any composition must cost.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/partition/cell_window.h"
#include "core/partition/shell_files.h"
#include "core/partition/window_split.h"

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
    const double floor = quorin::bench::TimeOf(reporter, "BM_WindowPlainCopy");
    if (floor <= 0) return;
    const struct {
        const char* benchmark;
        const char* label;
    } rows[] = {
        {"BM_ComposeWindow3x3", "compose_window_3x3"},
        {"BM_SplitWindow3x3Unchanged", "split_window_3x3_sem_mudanca"},
        {"BM_SplitWindow3x3OneCell", "split_window_3x3_uma_celula"},
    };
    for (const auto& row : rows) {
        const double time = quorin::bench::TimeOf(reporter, row.benchmark);
        if (time > 0) std::printf("razao %s quorin/copia_simples: %.2f\n", row.label, time / floor);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ReportWindowRatios(reporter);
    return 0;
}
