// The plant scatter of about 200,000 candidate cells (one card species at full
// coverage on a flat 400 m terrain) against a plain grid-accelerated
// Poisson-disc sampler (Bridson's algorithm, 30 tries per active point) that
// makes as many points over the same rectangle. The ratio is per point.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "core/world/scatter.h"

namespace {

using quorin::core::PlantCard;
using quorin::core::Terrain;

// Builds the same terrain for the timed scatter and for Target, so the count the sampler aims at
// comes from identical input.
Terrain Field() {
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = 400.0f;
    t.samples = 257;
    // A slight tilt, 0.8 m over 400 m along x and 0.4 m along z, so heights vary without real
    // relief.
    t.Fill([](float x, float z) { return 0.002f * x + 0.001f * z; });
    quorin::core::TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    // One weight per terrain sample, 257 x 257, so the size has to change together with samples
    // above.
    grass.coverage.assign(std::vector<float>(257 * 257, 1.0f));
    t.species = {grass};
    return t;
}

// One inner list for the single species of Field; its two cards split the unit square into halves.
const std::vector<std::vector<PlantCard>> kCards{
    {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 1.0f, 1.0f}}};

int g_placed = 0;  // plants of one scatter; the sampler's target
double g_candidates = 0;

void BM_Scatter200k(benchmark::State& state) {
    const Terrain t = Field();
    const auto grid = t.PlantCandidates();
    // The cast comes first, so the product is formed in double and cannot overflow an integer.
    g_candidates = static_cast<double>(grid.countX) * grid.countZ;
    // Captures the terrain by reference, so t has to outlive each scatter below.
    const quorin::core::PlantHeight height = [&t](float x, float z) { return t.Height(x, z); };
    for (auto _ : state) {
        // The result lives inside the loop, so freeing its buffers is timed along with building
        // them.
        auto s = quorin::core::ScatterPlantCards(t, height, {}, kCards, nullptr, 1.0f);
        g_placed = s.placed;
        benchmark::DoNotOptimize(s.cards[0].vertices.data());
    }
    state.counters["plantas"] = g_placed;
    state.counters["candidatas"] = g_candidates;
}
BENCHMARK(BM_Scatter200k)->Unit(benchmark::kMillisecond);

// Bridson's sampler over [0, side)^2 with radius r, stopping at `target` points.
std::size_t PoissonDisc(float side, float r, std::size_t target, std::vector<float>& points,
                        std::mt19937& rng) {
    // A cell's diagonal equals r, so two accepted points cannot share a cell and one index per
    // cell is enough.
    const float cell = r / std::sqrt(2.0f);
    const int n = static_cast<int>(std::ceil(side / cell));
    std::vector<std::int32_t> grid(static_cast<std::size_t>(n) * n, -1);
    std::vector<std::int32_t> active;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Only the caller's buffer carries over between runs; the grid and the active list are
    // allocated anew in each call.
    points.clear();
    // Records a point in all three structures at once. There is no bounds check, so callers keep x
    // and z within [0, side).
    auto add = [&](float x, float z) {
        const auto index = static_cast<std::int32_t>(points.size() / 2);
        points.push_back(x);
        points.push_back(z);
        grid[static_cast<std::size_t>(static_cast<int>(z / cell)) * n +
             static_cast<int>(x / cell)] = index;
        active.push_back(index);
    };
    add(side * 0.5f, side * 0.5f);
    // Ends at the target, or earlier when no active point has room left, so the returned count can
    // fall short of the target.
    while (!active.empty() && points.size() / 2 < target) {
        // Rounding in float can bring the product up to active.size(); the modulo turns that into
        // 0 instead of an index past the end.
        const std::size_t pick =
            static_cast<std::size_t>(unit(rng) * static_cast<float>(active.size())) % active.size();
        const std::int32_t p = active[pick];
        // Copied by value, because add() may reallocate points.
        const float px = points[2 * static_cast<std::size_t>(p)];
        const float pz = points[2 * static_cast<std::size_t>(p) + 1];
        bool found = false;
        for (int k = 0; k < 30 && !found; ++k) {
            const float angle = unit(rng) * 6.2831853f;
            // Candidates lie between r and 2r from the active point; anything nearer would be
            // rejected by that point itself.
            const float distance = r * (1.0f + unit(rng));
            const float x = px + distance * std::cos(angle);
            const float z = pz + distance * std::sin(angle);
            // Tested before the grid lookup, as a point outside has no cell. The skipped candidate
            // still uses up one of the 30 tries.
            if (!(x >= 0.0f && x < side && z >= 0.0f && z < side)) continue;
            const int cx = static_cast<int>(x / cell);
            const int cz = static_cast<int>(z / cell);
            bool clear = true;
            // A point nearer than r, about 1.41 cells, is at most two cells away on each axis, so
            // a 5 x 5 block clipped to the grid covers all conflicts.
            for (int gz = std::max(0, cz - 2); gz <= std::min(n - 1, cz + 2) && clear; ++gz) {
                for (int gx = std::max(0, cx - 2); gx <= std::min(n - 1, cx + 2); ++gx) {
                    const std::int32_t q = grid[static_cast<std::size_t>(gz) * n + gx];
                    if (q < 0) continue;
                    const float dx = points[2 * static_cast<std::size_t>(q)] - x;
                    const float dz = points[2 * static_cast<std::size_t>(q) + 1] - z;
                    // Compares squares to avoid a root; a distance of exactly r is accepted.
                    if (dx * dx + dz * dz < r * r) {
                        clear = false;
                        break;
                    }
                }
            }
            if (clear) {
                add(x, z);
                found = true;
            }
        }
        if (!found) {
            // Removes in constant time by moving the last entry here; order is irrelevant since
            // picks are random.
            active[pick] = active.back();
            active.pop_back();
        }
    }
    return points.size() / 2;
}

std::size_t g_sampled = 0;

// The plants one scatter places, counted once outside any timing, since the
// repetitions of the two sides run in random order.
std::size_t Target() {
    static const std::size_t target = [] {
        const Terrain t = Field();
        const quorin::core::PlantHeight height = [&t](float x, float z) { return t.Height(x, z); };
        return static_cast<std::size_t>(
            quorin::core::ScatterPlantCards(t, height, {}, kCards, nullptr, 1.0f).placed);
    }();
    return target;
}

void BM_PoissonDiscSameCount(benchmark::State& state) {
    const std::size_t target = Target();
    // Maximal Poisson-disc sets hold about 0.7 / r^2 points per unit area; a
    // slightly smaller radius makes sure the target is reached.
    const float r = std::sqrt(0.6f * 400.0f * 400.0f / static_cast<float>(target));
    std::vector<float> points;
    // Seeded outside the loop: iterations draw different point sets, yet each call of the
    // benchmark replays the same sequence.
    std::mt19937 rng(7);
    for (auto _ : state) {
        g_sampled = PoissonDisc(400.0f, r, target, points, rng);
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["pontos"] = static_cast<double>(g_sampled);
}
BENCHMARK(BM_PoissonDiscSameCount)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double scatter = quorin::bench::MedianRealTime(reporter, "BM_Scatter200k");
    const double poisson = quorin::bench::MedianRealTime(reporter, "BM_PoissonDiscSameCount");
    // A benchmark that did not run leaves its count at 0, which skips the report and avoids
    // dividing by zero.
    if (scatter > 0 && poisson > 0 && g_placed > 0 && g_sampled > 0) {
        // Milliseconds times 1e6 are nanoseconds, matching the Unit of both registrations: 30 ms
        // for 150,000 plants is 200 ns each.
        const double ours = scatter * 1e6 / g_placed;
        const double peer = poisson * 1e6 / static_cast<double>(g_sampled);
        std::printf("dispersao: %.0f candidatas, %d plantas, %.1f ns por planta (mediana)\n",
                    g_candidates, g_placed, ours);
        std::printf("poisson-disc: %zu pontos, %.1f ns por ponto (mediana)\n", g_sampled, peer);
        quorin::bench::PrintRatio("dispersao_por_ponto", "quorin/poisson_disc", ours, peer);
    }
    return 0;
}
