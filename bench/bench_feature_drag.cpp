// One frame of a road-node drag in the layout tab (feature_points::Edit: the
// node moved and the whole scene's features checked, the scene put back when
// refused) on a 2048 x 2048 map of 1 m spacing with 64 roads, 64 regions and
// 32 plant species painted over it, against the feature check alone
// (FeatureProblem) on the same scene: target at most 1.5 times. The edit keeps
// a copy of the dragged road only, so the terrain grids are never copied. The
// ratio of CPU times (both sides stay on one thread, and CPU time is steadier
// on a shared machine) is printed as median, least and greatest over the
// paired repetitions, with the load; the wall-time ratio follows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/scene/features.h"
#include "core/scene/scene.h"
#include "studio/terrain/feature_points.h"

namespace {

namespace qc = quorin::core;
namespace fp = quorin::editor::feature_points;

constexpr int Side = 2048;
constexpr int Roads = 64;
constexpr int Regions = 64;
constexpr int Species = 32;

qc::Scene BigScene() {
    qc::Scene scene;
    qc::Terrain& t = scene.terrain;
    t.legacyField = false;
    t.width = t.depth = static_cast<float>(Side - 1);
    t.samples = Side;
    t.minHeight = -100.0f;
    t.maxHeight = 300.0f;
    t.Fill([](float x, float z) { return 20.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f); });
    for (int s = 0; s < Species; ++s) {
        qc::TerrainVegetation::PlantSpecies species;
        species.name = "Planta " + std::to_string(s + 1);
        t.species.push_back(species);
    }
    // Each species painted in its own band of the map.
    for (int s = 0; s < Species; ++s) {
        const float z = -900.0f + 56.0f * static_cast<float>(s);
        for (float x = -900.0f; x <= 900.0f; x += 150.0f)
            t.PaintSpecies(x, z, 40.0f, s, 1.0f, false, qc::BrushProfile{});
    }
    // Roads of six nodes in rows, regions as squares in a grid; none crossing.
    for (int r = 0; r < Roads; ++r) {
        qc::SceneRoad road;
        road.id = scene.nextId++;
        road.name = "Estrada " + std::to_string(r + 1);
        const float z = -960.0f + 30.0f * static_cast<float>(r);
        for (int n = 0; n < 6; ++n) {
            qc::RoadNode node;
            node.x = -900.0f + 60.0f * static_cast<float>(n);
            node.z = z;
            node.width = 6.0f;
            road.nodes.push_back(node);
        }
        scene.roads.push_back(road);
    }
    for (int r = 0; r < Regions; ++r) {
        qc::SceneRegion region;
        region.id = scene.nextId++;
        region.name = "Região " + std::to_string(r + 1);
        const float x = 200.0f + 90.0f * static_cast<float>(r % 8);
        const float z = -700.0f + 90.0f * static_cast<float>(r / 8);
        region.polygon = {{x, z}, {x + 60.0f, z}, {x + 60.0f, z + 60.0f}, {x, z + 60.0f}};
        region.materials = {{0, 1.0f}};
        scene.regions.push_back(region);
    }
    return scene;
}

qc::Scene* g = nullptr;

void BM_RoadNodeDragFrame(benchmark::State& state) {
    const int id = g->roads[static_cast<std::size_t>(Roads / 2)].id;
    const float z = g->roads[static_cast<std::size_t>(Roads / 2)].nodes[2].z;
    std::uint64_t inserted = 0;
    bool right = false;
    for (auto _ : state) {
        right = !right;
        const float x = right ? -775.0f : -785.0f;
        if (!fp::Edit(*g, fp::Kind::Road, id, fp::Change::Move, 2, x, z, inserted))
            state.SkipWithError("a mudança foi recusada");
        benchmark::DoNotOptimize(g->roads.data());
    }
}

void BM_FeatureProblem(benchmark::State& state) {
    for (auto _ : state) {
        std::string problem = qc::FeatureProblem(*g);
        benchmark::DoNotOptimize(problem);
    }
}

BENCHMARK(BM_RoadNodeDragFrame)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_FeatureProblem)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    qc::Scene scene = BigScene();
    const std::string problem = qc::FeatureProblem(scene);
    if (!problem.empty()) {
        std::fprintf(stderr, "a cena do teste de desempenho é inválida: %s\n", problem.c_str());
        return 1;
    }
    g = &scene;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto a = reporter.functions.find("BM_RoadNodeDragFrame");
    const auto b = reporter.functions.find("BM_FeatureProblem");
    if (a == reporter.functions.end() || b == reporter.functions.end()) return 0;
    std::vector<double> ratios;
    const std::size_t n = std::min(a->second.cpu.size(), b->second.cpu.size());
    for (std::size_t i = 0; i < n; ++i)
        if (b->second.cpu[i] > 0.0) ratios.push_back(a->second.cpu[i] / b->second.cpu[i]);
    if (ratios.empty()) return 0;
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf(
        "razao quadro de arraste de no/FeatureProblem (CPU): mediana %.2f, menor %.2f, maior %.2f "
        "(%zu "
        "repeticoes; alvo <= 1.5: %s); carga %s\n",
        median, ratios.front(), ratios.back(), ratios.size(), median <= 1.5 ? "dentro" : "FORA",
        quorin::bench::MachineLoad().c_str());
    quorin::bench::PrintRatioOf(reporter, "quadro de arraste de no/FeatureProblem", "(parede)",
                                "BM_RoadNodeDragFrame", "BM_FeatureProblem");
    quorin::bench::PrintMicroseconds(reporter, "BM_RoadNodeDragFrame", "quadro");
    quorin::bench::PrintMicroseconds(reporter, "BM_FeatureProblem", "verificacao");
    return 0;
}
