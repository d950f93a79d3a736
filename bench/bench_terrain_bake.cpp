// The full bake of a 2048^2 terrain with a lake and one card species against
// a plain loop writing as many Vertex records from the height grid (the floor
// of any mesher: one record per output vertex, read straight off the grid).
// The bake runs on the shared scheduler's workers and the calling thread; the
// loop runs on one thread and, split in blocks, on those same threads. Every
// figure is wall time with the whole process's CPU time beside it. Beside the
// ratios: the time per vertex, each stage of the bake on its own, and a
// synchronous one-stroke patch of the same terrain.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/render/sector_mesh.h"
#include "core/world/scatter.h"
#include "core/world/sea_rings.h"
#include "core/world/terrain_bake.h"
#include "core/world/terrain_cells.h"
#include "core/world/terrain_shading.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace {

using namespace quorin::core;

constexpr int kSamples = 2048;
constexpr float kSide = 2048.0f;

Scene BakeScene() {
    Scene scene;
    Terrain& t = scene.terrain;
    t.legacyField = false;
    t.samples = kSamples;
    t.width = t.depth = kSide;
    t.minHeight = -50.0f;
    t.maxHeight = 200.0f;
    const float scale = 48.0f / kSide;
    t.Fill([&](float x, float z) {
        return (Terrain::Noise(x * scale, z * scale, 11) - 0.4f) * 60.0f +
               Terrain::Noise(x * scale * 8.0f, z * scale * 8.0f, 12) * 4.0f;
    });
    WaterBody lake;
    lake.id = 1;
    lake.level = 2.0f;
    lake.outline = {{-400, -300}, {100, -350}, {250, 50}, {-100, 300}, {-450, 100}};
    t.bodies = {lake};
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.sheet = "folhas.png";
    grass.coverage = SharedGrid<float>(static_cast<std::size_t>(kSamples) * kSamples, 0.5f);
    t.species = {grass};
    scene.nextId = 2;
    return scene;
}

const std::vector<std::vector<PlantCard>> kCards = {{PlantCard{0, 0, 1, 1}}};

World& BakeWorld() {
    static World* world = [] {
        auto* w = new World(ProjectPaths{});
        w->document.Replace(BakeScene());
        return w;
    }();
    return *world;
}

double g_vertices = 0;

void BM_Bake2048(benchmark::State& state) {
    const World& world = BakeWorld();
    const Terrain& t = world.document.scene.terrain;
    for (auto _ : state) {
        BakedTerrain baked = BakeTerrain(world, t, {}, kCards, {}, std::nullopt, std::nullopt, 1.0f,
                                         &jobs::SharedScheduler());
        g_vertices = static_cast<double>(baked.geometry.ground.vertices.size() +
                                         baked.geometry.water.vertices.size() +
                                         baked.geometry.plantGeometry[0].vertices.size());
        benchmark::DoNotOptimize(baked.geometry.ground.vertices.data());
    }
    state.counters["vertices"] = g_vertices;
}
BENCHMARK(BM_Bake2048)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The bake's vertex count, for the loops that run before any bake did.
void CountVertices() {
    if (g_vertices != 0) return;
    const Terrain& t = BakeWorld().document.scene.terrain;
    BakedTerrain baked =
        BakeTerrain(BakeWorld(), t, {}, kCards, {}, std::nullopt, std::nullopt, 1.0f);
    g_vertices = static_cast<double>(baked.geometry.ground.vertices.size() +
                                     baked.geometry.water.vertices.size() +
                                     baked.geometry.plantGeometry[0].vertices.size());
}

// As many Vertex records as the bake makes, each written from the grid: the
// floor a mesher cannot go below.
void BM_PlainVertexLoop(benchmark::State& state) {
    const Terrain& t = BakeWorld().document.scene.terrain;
    CountVertices();
    const auto count = static_cast<std::size_t>(g_vertices);
    const std::size_t n = static_cast<std::size_t>(t.samples);
    const float step = t.width / static_cast<float>(n - 1);
    const float* heights = t.heights.data();
    // The buffer is made once: the floor is the writing, not the page faults
    // of a fresh 120 MB allocation.
    std::vector<Vertex> out(count);
    for (auto _ : state) {
        std::size_t k = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Vertex& v = out[i];
            v.position = {static_cast<float>(k % n) * step, heights[k],
                          static_cast<float>(k / n) * step};
            v.normal = {0, 1, 0};
            v.color = {255, 255, 255, 255};
            v.texcoord = {0, 0};
            v.sway = 0;
            k = k + 1 == n * n ? 0 : k + 1;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainVertexLoop)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same loop over the same buffer in blocks of 64 Ki records on the
// scheduler the bake uses, so the floor has the bake's threads too.
void BM_PlainVertexLoopThreads(benchmark::State& state) {
    const Terrain& t = BakeWorld().document.scene.terrain;
    CountVertices();
    const auto count = static_cast<std::size_t>(g_vertices);
    const std::size_t n = static_cast<std::size_t>(t.samples);
    const float step = t.width / static_cast<float>(n - 1);
    const float* heights = t.heights.data();
    std::vector<Vertex> out(count);
    constexpr std::size_t kBlock = 65536;
    for (auto _ : state) {
        jobs::SharedScheduler().ParallelFor((count + kBlock - 1) / kBlock, [&](std::uint64_t b) {
            const std::size_t first = static_cast<std::size_t>(b) * kBlock;
            const std::size_t end = std::min(first + kBlock, count);
            std::size_t k = first % (n * n);
            for (std::size_t i = first; i < end; ++i) {
                Vertex& v = out[i];
                v.position = {static_cast<float>(k % n) * step, heights[k],
                              static_cast<float>(k / n) * step};
                v.normal = {0, 1, 0};
                v.color = {255, 255, 255, 255};
                v.texcoord = {0, 0};
                v.sway = 0;
                k = k + 1 == n * n ? 0 : k + 1;
            }
        });
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainVertexLoopThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same loop into a fresh list each time, as the bake's lists are: on a
// machine where first touches of memory are dear this is the fairer floor.
void BM_PlainVertexLoopFresh(benchmark::State& state) {
    const Terrain& t = BakeWorld().document.scene.terrain;
    CountVertices();
    const auto count = static_cast<std::size_t>(g_vertices);
    const std::size_t n = static_cast<std::size_t>(t.samples);
    const float step = t.width / static_cast<float>(n - 1);
    const float* heights = t.heights.data();
    for (auto _ : state) {
        std::vector<Vertex> out;
        out.reserve(count);
        std::size_t k = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Vertex v;
            v.position = {static_cast<float>(k % n) * step, heights[k],
                          static_cast<float>(k / n) * step};
            v.normal = {0, 1, 0};
            out.push_back(v);
            k = k + 1 == n * n ? 0 : k + 1;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainVertexLoopFresh)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

std::map<std::string, std::vector<double>> g_stages;  // milliseconds, every run

// Each stage on its own, one after the other. The bake itself runs the shaded
// cells and the plants side by side on the same parallel-fors, so its time is
// less than the sum.
void BM_BakeStages(benchmark::State& state) {
    const World& world = BakeWorld();
    const Terrain& t = world.document.scene.terrain;
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    for (auto _ : state) {
        TerrainGeometry g;
        g.sectorSize = SectorSize(t);
        const auto t0 = Clock::now();
        Geometry groundExtras;
        Geometry waterExtras;
        BuildTerrainExtras(world, t, groundExtras, waterExtras, g.extras);
        const auto t1 = Clock::now();
        // Cells and shading are one pass over the grid, as in the bake.
        BuildShadedGround(world, t, groundExtras, g.ground, g.water, std::nullopt,
                          &jobs::SharedScheduler());
        Append(g.water, waterExtras);
        const auto t2 = Clock::now();
        g = ScatterTerrainPlants(world, std::move(g), t, {}, kCards, {}, std::nullopt, 1.0f,
                                 &jobs::SharedScheduler());
        const auto t4 = Clock::now();
        const auto pieces = SectorMesh::Group(g.water, g.sectorSize, 3);
        std::uint64_t prints = 0;
        for (const auto& [key, piece] : pieces) prints ^= GeometryFingerprint(piece);
        benchmark::DoNotOptimize(prints);
        const auto t5 = Clock::now();
        // On a scheduler's parallel-for, as the rebuild job does.
        PrepareBake(g, &jobs::SharedScheduler());
        const auto t6 = Clock::now();
        const std::pair<const char*, double> times[] = {{"1_extras", ms(t0, t1)},
                                                        {"2_celulas_sombreadas", ms(t1, t2)},
                                                        {"3_plantas", ms(t2, t4)},
                                                        {"4_agua_por_setor", ms(t4, t5)},
                                                        {"5_setores_do_job", ms(t5, t6)}};
        for (const auto& [stage, time] : times) g_stages[stage].push_back(time);
    }
}
BENCHMARK(BM_BakeStages)->Unit(benchmark::kMillisecond)->Iterations(1);

// One raise stroke of 12 m, patched at once against the remembered bake.
void BM_OneStrokePatch(benchmark::State& state) {
    World world(ProjectPaths{});
    WorldRuntime runtime(world, jobs::SharedScheduler());
    world.document.Replace(BakeScene());
    runtime.RebuildTerrain();
    const std::uint64_t before = runtime.statistics.patchesApplied;
    float x = -600.0f;
    for (auto _ : state) {
        state.PauseTiming();
        Scene next = world.document.scene;
        next.terrain.Raise(x, 500.0f, 12.0f, 0.5f, {});
        x += 40.0f;
        world.document.Apply(next);
        state.ResumeTiming();
        runtime.UpdateTerrain();
    }
    if (runtime.statistics.patchesApplied == before) {
        state.SkipWithError("o traco nao foi remendado");
    }
    state.counters["setores"] = static_cast<double>(runtime.statistics.sectorsPatched);
}
BENCHMARK(BM_OneStrokePatch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Milliseconds, the benchmarks' unit.
    const double bake = quorin::bench::MedianRealTime(reporter, "BM_Bake2048");
    const double plain = quorin::bench::MedianRealTime(reporter, "BM_PlainVertexLoop");
    const double patch = quorin::bench::MedianRealTime(reporter, "BM_OneStrokePatch");
    if (bake > 0 && plain > 0 && g_vertices > 0) {
        std::printf("cozimento 2048^2: %.0f vertices, %.1f ms, %.1f ns por vertice (mediana)\n",
                    g_vertices, bake, bake * 1e6 / g_vertices);
        std::printf("laco simples: %.1f ms, %.1f ns por vertice\n", plain,
                    plain * 1e6 / g_vertices);
        std::printf("threads do cozimento e do laco em blocos: %u (com a chamadora)\n",
                    jobs::SharedScheduler().CpuThreads() + 1);
        quorin::bench::PrintRatioOf(reporter, "cozimento_por_vertice", "quorin/laco_simples",
                                    "BM_Bake2048", "BM_PlainVertexLoop");
        quorin::bench::PrintRatioOf(reporter, "cozimento_por_vertice_mesmas_threads",
                                    "quorin/laco_em_blocos", "BM_Bake2048",
                                    "BM_PlainVertexLoopThreads");
        // CPU of the whole process on both sides: the bake's workers count too.
        quorin::bench::PrintRatioOf(reporter, "cozimento_por_vertice_cpu_do_processo",
                                    "quorin/laco_simples", "BM_Bake2048", "BM_PlainVertexLoop",
                                    quorin::bench::Clock::Cpu);
        quorin::bench::PrintRatioOf(reporter, "cozimento_por_vertice_cpu_do_processo_em_blocos",
                                    "quorin/laco_em_blocos", "BM_Bake2048",
                                    "BM_PlainVertexLoopThreads", quorin::bench::Clock::Cpu);
        quorin::bench::PrintRatioOf(reporter, "cozimento_por_vertice_lista_nova",
                                    "quorin/laco_simples_lista_nova", "BM_Bake2048",
                                    "BM_PlainVertexLoopFresh");
        for (auto& [stage, times] : g_stages) {
            std::sort(times.begin(), times.end());
            std::printf("etapa %s: menor %.1f ms, mediana %.1f ms (%zu vezes)\n", stage.c_str(),
                        times.front(), times[times.size() / 2], times.size());
        }
        if (patch > 0) std::printf("remendo de um traco: %.2f ms\n", patch);
    }
    return 0;
}
