// The generators against the plain loops they must stay close to, in one run:
// RunScatter over 250,000 candidate cells against a jittered-grid loop making
// the same points with the same height, slope and spacing tests (target
// <= 1.5 x), and BakeRoad of a 2 km road on a 2049 x 2049 terrain against a
// loop levelling the same corridor boxes (target <= 2 x). Each side works on a
// fresh copy of the same scene, so both pay for detaching the height grid.
// Prints the median and least ratio over the repetitions and the machine load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "authoring/generators/roads.h"
#include "authoring/generators/scatter.h"
#include "bench/bench_support.h"
#include "core/foundation/libm.h"

namespace {

using namespace quorin;

constexpr float ScatterSide = 500.0f;  // 500 x 500 cells of 1 m

// Builds the one scatter rule both sides run, on ground rising 1 cm per metre along x. The numbers
// depend on each other: the density sets the cell size and the height band picks the cells that
// survive, so changing one changes the work being compared.
core::Scene ScatterScene() {
    core::Scene scene;
    core::Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = t.depth = 512.0f;
    // The origin is the centre of the map, so 256 with a width of 512 puts the low corner at (0,
    // 0), where the polygon and the peer's cells begin.
    t.originX = t.originZ = 256.0f;
    t.samples = 513;
    t.minHeight = -10.0f;
    t.maxHeight = 50.0f;
    // A gentle ramp: the height band lets one column of cells through, so the
    // run stays under its 600 instances while every cell is tested.
    t.Fill([](float x, float) { return 0.01f * x; });
    core::SceneScatter rule;
    rule.id = 1;
    rule.polygon = {{0.0f, 0.0f},
                    {ScatterSide - 0.5f, 0.0f},
                    {ScatterSide - 0.5f, ScatterSide - 0.5f},
                    {0.0f, ScatterSide - 0.5f}};
    rule.assets = {{"pedra", 1.0f}};
    // A density of 100 gives the peer cells of sqrt(100 / 100) = 1 m. The spacing below is wider
    // than a cell, so neighbours in the surviving column can crowd each other out.
    rule.density = 100.0f;
    rule.min_distance = 1.5f;
    rule.max_slope = 30.0f;
    // On the 0.01 ramp this band is x from 200 to about 200.9, the column ix = 200, so about 500
    // candidates at most reach the spacing test.
    rule.min_height = 2.0f;
    rule.max_height = 2.009f;
    scene.scatters.push_back(rule);
    scene.objectLimit = 4800;
    return scene;
}

// Built on the first call and shared afterwards. The key must equal the asset name in
// ScatterScene's rule.
const authoring::AssetTable& ScatterAssets() {
    static const authoring::AssetTable table = [] {
        authoring::AssetTable t;
        t["pedra"].present = true;
        return t;
    }();
    return table;
}

// The peer: the same cell streams and tests in one plain loop, spacing on an
// unordered hash grid, no instances or objects kept.
std::size_t PlainJitteredGrid(const core::Scene& scene) {
    const core::Terrain& t = scene.terrain;
    const core::SceneScatter& rule = scene.scatters[0];
    const float h = std::sqrt(100.0f / rule.density);
    const float e = 0.5f;
    const float limit = rule.max_slope * 3.1415927f / 180.0f;
    // Buckets at least as wide as the spacing let the search look at the point's own bucket and
    // its eight neighbours only. The minimum of 0.5 avoids a division by zero when a rule has no
    // spacing.
    const float cell = std::max(0.5f, rule.min_distance);
    std::unordered_map<std::int64_t, std::vector<std::pair<float, float>>> grid;
    std::size_t placed = 0;
    const int cells = static_cast<int>(ScatterSide / h);
    for (int ix = 0; ix < cells; ++ix) {
        for (int iz = 0; iz < cells; ++iz) {
            // Both indices share one 64-bit number, ix in the high half, so no two cells start
            // alike; the steps after it spread that difference over the whole word. Each cell then
            // has its own stream, whatever cells were visited before.
            std::uint64_t z =
                (static_cast<std::uint64_t>(ix) << 32 | static_cast<std::uint32_t>(iz)) +
                rule.seed + 0x9e3779b97f4a7c15ull;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            z = z ^ (z >> 31);
            std::uint64_t state = (5 + z) * 6364136223846793005ull + 5;
            const auto draw = [&state] {
                const std::uint64_t old = state;
                const auto x = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
                const auto r = static_cast<std::uint32_t>(old >> 59);
                state = old * 6364136223846793005ull + 5;
                // The & 31 matters when r is 0: a shift by 32 would be undefined, while this gives
                // x | x. Dropping 8 bits leaves 24, which a float holds exactly, so the draw stays
                // below 1.
                return static_cast<float>(((x >> r) | (x << ((32u - r) & 31u))) >> 8) *
                       (1.0f / 16777216.0f);
            };
            const float x = (static_cast<float>(ix) + draw()) * h;
            const float zz = (static_cast<float>(iz) + draw()) * h;
            const float ground = t.Height(x, zz);
            // Tested first because it needs one height and drops nearly every cell; the slope
            // costs four more.
            if (ground < rule.min_height || ground > rule.max_height) continue;
            const float dx = t.Height(x + e, zz) - t.Height(x - e, zz);
            const float dz = t.Height(x, zz + e) - t.Height(x, zz - e);
            // The upward part of the unit normal, from differences over 2e = 1 m. On the ramp dx
            // is 0.01 and dz 0, so ny is about 0.99995 and the angle 0.01 rad, well under the
            // limit of 0.524 rad.
            const float ny = 2.0f * e / std::sqrt(4.0f * e * e + dx * dx + dz * dz);
            if (quorin_libm_acosf(ny) > limit) continue;
            const auto cx = static_cast<std::int64_t>(std::floor(x / cell));
            const auto cz = static_cast<std::int64_t>(std::floor(zz / cell));
            bool crowded = false;
            for (std::int64_t i = -1; i <= 1 && !crowded; ++i) {
                for (std::int64_t j = -1; j <= 1 && !crowded; ++j) {
                    const auto found = grid.find((cx + i) * 1000003 + (cz + j));
                    if (found == grid.end()) continue;
                    for (const auto& [px, pz] : found->second) {
                        crowded = crowded || (px - x) * (px - x) + (pz - zz) * (pz - zz) <
                                                 rule.min_distance * rule.min_distance;
                    }
                }
            }
            if (crowded) continue;
            // Only accepted points enter the grid, so the earlier cell wins a conflict and the
            // outcome depends on the loop order.
            grid[cx * 1000003 + cz].push_back({x, zz});
            ++placed;
        }
    }
    return placed;
}

void BM_RunScatter(benchmark::State& state) {
    const core::Scene base = ScatterScene();
    for (auto _ : state) {
        core::Scene scene = base;
        const authoring::generators::Report report =
            authoring::generators::RunScatter(scene, 1, ScatterAssets());
        if (!report.ok) state.SkipWithError(report.message.c_str());
        benchmark::DoNotOptimize(scene.objects.size());
    }
}
BENCHMARK(BM_RunScatter)->Unit(benchmark::kMillisecond);

void BM_PlainJitteredGrid(benchmark::State& state) {
    const core::Scene base = ScatterScene();
    for (auto _ : state) {
        core::Scene scene = base;
        benchmark::DoNotOptimize(PlainJitteredGrid(scene));
    }
}
BENCHMARK(BM_PlainJitteredGrid)->Unit(benchmark::kMillisecond);

core::Scene RoadScene() {
    core::Scene scene;
    core::Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = t.depth = 2048.0f;
    t.samples = 2049;
    t.minHeight = -100.0f;
    t.maxHeight = 200.0f;
    t.Fill([](float x, float z) { return 15.0f * std::sin(x * 0.004f) * std::cos(z * 0.005f); });
    core::SceneRoad road;
    road.id = 1;
    // Nine nodes, 250 m apart: 2 km of road.
    for (int i = 0; i <= 8; ++i) {
        // The direction (0.8, 0.6) has length 1, so s is the distance along a straight line, and
        // the 30 m offsets bend the road around it. The first nodes are (-800, -570) and (-600,
        // -480), and the segments are alternately about 219 m and 290 m long.
        const float s = static_cast<float>(i) * 250.0f - 1000.0f;
        road.nodes.push_back({s * 0.8f, 0.6f * s + (i % 2 == 0 ? 30.0f : -30.0f), 8.0f});
    }
    road.shoulder = 1.5f;
    road.embankment = 6.0f;
    scene.roads.push_back(road);
    return scene;
}

// The peer: the corridor box of each pair of neighbouring stations 0.5 m
// apart, every sample in it within reach set to the road's ground height.
void PlainCorridor(core::Scene& scene) {
    core::Terrain& t = scene.terrain;
    const core::SceneRoad& road = scene.roads[0];
    const int n = t.samples;
    const float cell = t.width / static_cast<float>(n - 1);
    const float left = t.originX - t.width / 2.0f;
    const float top = t.originZ - t.depth / 2.0f;
    // Half the node width given in RoadScene plus shoulder and embankment: 4 + 1.5 + 6 = 11.5 m.
    const float reach = 0.5f * 8.0f + road.shoulder + road.embankment;
    float* heights = t.heights.Edit().data();
    for (std::size_t p = 0; p + 1 < road.nodes.size(); ++p) {
        const core::RoadNode& a = road.nodes[p];
        const core::RoadNode& b = road.nodes[p + 1];
        const float length = std::hypot(b.x - a.x, b.z - a.z);
        // Rounding up keeps stations at most 0.5 m apart: 219.3 m gives 439 steps. Two nodes at
        // the same place give 0 steps, so the division by steps is not reached.
        const int steps = static_cast<int>(std::ceil(length / 0.5f));
        for (int k = 0; k < steps; ++k) {
            const float t0 = static_cast<float>(k) / static_cast<float>(steps);
            const float x = a.x + t0 * (b.x - a.x);
            const float z = a.z + t0 * (b.z - a.z);
            const float y = t.Height(x, z);
            // The box is rounded outwards and clamped to the grid. With 1 m samples, a station 224
            // m from the left edge covers columns 212 to 236.
            const int x0 = std::max(0, static_cast<int>(std::floor((x - reach - left) / cell)));
            const int x1 = std::min(n - 1, static_cast<int>(std::ceil((x + reach - left) / cell)));
            const int z0 = std::max(0, static_cast<int>(std::floor((z - reach - top) / cell)));
            const int z1 = std::min(n - 1, static_cast<int>(std::ceil((z + reach - top) / cell)));
            for (int iz = z0; iz <= z1; ++iz) {
                for (int ix = x0; ix <= x1; ++ix) {
                    const float dx = left + static_cast<float>(ix) * cell - x;
                    const float dz = top + static_cast<float>(iz) * cell - z;
                    if (dx * dx + dz * dz <= reach * reach) {
                        // Samples are stored row by row along z. Neighbouring circles overlap
                        // almost entirely, so a sample is written many times and the last station
                        // within reach decides its height.
                        heights[static_cast<std::size_t>(iz) * static_cast<std::size_t>(n) +
                                static_cast<std::size_t>(ix)] = y;
                    }
                }
            }
        }
    }
    // The heights were changed through a raw pointer, so the terrain's revision has to be advanced
    // here by hand.
    t.AdvanceRevision();
}

// One constant scene serves both road benchmarks. Each iteration levels a copy, so no run starts
// from ground that an earlier one has flattened.
const core::Scene& RoadBase() {
    static const core::Scene scene = RoadScene();
    return scene;
}

void BM_BakeRoad(benchmark::State& state) {
    for (auto _ : state) {
        core::Scene scene = RoadBase();
        const authoring::generators::Report report = authoring::generators::BakeRoad(scene, 1, {});
        if (!report.ok) state.SkipWithError(report.message.c_str());
        benchmark::DoNotOptimize(scene.terrain.revision);
    }
}
BENCHMARK(BM_BakeRoad)->Unit(benchmark::kMillisecond);

void BM_PlainCorridor(benchmark::State& state) {
    for (auto _ : state) {
        core::Scene scene = RoadBase();
        PlainCorridor(scene);
        benchmark::DoNotOptimize(scene.terrain.revision);
    }
}
BENCHMARK(BM_PlainCorridor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const std::string before = quorin::bench::MachineLoad();
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "RunScatter", "gerador/grade simples (alvo <= 1.5)",
                                "BM_RunScatter", "BM_PlainJitteredGrid");
    quorin::bench::PrintRatioOf(reporter, "BakeRoad", "gerador/corredor simples (alvo <= 2)",
                                "BM_BakeRoad", "BM_PlainCorridor");
    std::printf("carga da maquina (1, 5, 15 min): antes %s, depois %s\n", before.c_str(),
                quorin::bench::MachineLoad().c_str());
    return 0;
}
