// A hydraulic erosion brush stroke (radius 500 m at full strength, so the
// most droplets) on a 1024^2 terrain, and the shore field of a 2048 m sea
// map, each against a plain pass over the same grid (the memory floor; a
// stroke ends by holding every sample to the height range, which is that
// pass). The droplets touch only the samples along their paths, so the
// stroke's figure is per stroke, and the samples one stroke changes are
// counted to show it does its work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/scene/sea_shore.h"
#include "core/scene/terrain_erosion.h"

namespace {

using quorin::core::Terrain;

Terrain Relief(int samples, float side) {
    Terrain t;
    t.legacyField = false;
    t.samples = samples;
    t.width = t.depth = side;
    t.minHeight = -200.0f;
    t.maxHeight = 400.0f;
    const float scale = 64.0f / side;
    t.Fill([&](float x, float z) {
        return (Terrain::Noise(x * scale, z * scale, 11) - 0.45f) * 120.0f +
               Terrain::Noise(x * scale * 8.0f, z * scale * 8.0f, 12) * 6.0f;
    });
    return t;
}

int g_changedByStroke = 0;  // samples the first stroke of a run changed

void BM_HydraulicErosion1024(benchmark::State& state) {
    Terrain t = Relief(1024, 1024.0f);
    const std::vector<float> before(t.heights.begin(), t.heights.end());
    quorin::core::HydraulicErosion(t, 0.0f, 0.0f, 500.0f, 1.0f, 0, {});
    int changed = 0;
    for (std::size_t k = 0; k < before.size(); ++k) changed += t.heights[k] != before[k];
    g_changedByStroke = changed;
    if (changed == 0) {
        state.SkipWithError("o traco de erosao nao mudou nenhuma amostra");
        return;
    }
    std::uint32_t seed = 1;
    for (auto _ : state) {
        quorin::core::HydraulicErosion(t, 0.0f, 0.0f, 500.0f, 1.0f, seed++, {});
        benchmark::DoNotOptimize(t.heights.data());
        benchmark::ClobberMemory();
    }
    state.counters["amostras_mudadas"] = changed;
}
BENCHMARK(BM_HydraulicErosion1024)->Unit(benchmark::kMillisecond);

void BM_PlainPass1024(benchmark::State& state) {
    Terrain t = Relief(1024, 1024.0f);
    for (auto _ : state) {
        auto& h = t.heights.Edit();
        for (float& v : h) v = std::min(std::max(v, t.minHeight), t.maxHeight);
        benchmark::DoNotOptimize(h.data());
    }
}
BENCHMARK(BM_PlainPass1024)->Unit(benchmark::kMillisecond);

Terrain SeaMap() {
    Terrain t = Relief(1025, 2048.0f);
    quorin::core::WaterBody sea;
    sea.id = 1;
    sea.kind = quorin::core::WaterBody::Sea;
    sea.level = 0.0f;
    t.bodies.push_back(sea);
    return t;
}

void BM_ShoreField2048m(benchmark::State& state) {
    const Terrain t = SeaMap();
    const int n = quorin::core::ShoreFieldSize(t);
    for (auto _ : state) {
        auto field = quorin::core::BuildShoreField(t, t.bodies[0], n, nullptr);
        benchmark::DoNotOptimize(field.values.data());
    }
    state.counters["celulas"] = static_cast<double>(n) * n;
}
BENCHMARK(BM_ShoreField2048m)->Unit(benchmark::kMillisecond);

void BM_PlainPassShore(benchmark::State& state) {
    const Terrain t = SeaMap();
    const int n = quorin::core::ShoreFieldSize(t);
    for (auto _ : state) {
        std::vector<float> values(static_cast<std::size_t>(8) * n * n);
        for (std::size_t c = 0; c < values.size(); ++c) values[c] = static_cast<float>(c & 7);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_PlainPassShore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double erosion = quorin::bench::MedianRealTime(reporter, "BM_HydraulicErosion1024");
    const double shore = quorin::bench::MedianRealTime(reporter, "BM_ShoreField2048m");
    const int cells = quorin::core::ShoreFieldSize(SeaMap());
    // Times are in milliseconds; per sample in nanoseconds.
    if (erosion > 0) {
        std::printf(
            "erosao hidraulica 1024^2 (mediana): %.3f ms por traco, %d amostras mudadas "
            "por traco\n",
            erosion, g_changedByStroke);
    }
    if (shore > 0 && cells > 0) {
        std::printf("campo de costa %d^2 (mediana): %.1f ns por celula\n", cells,
                    shore * 1e6 / (static_cast<double>(cells) * cells));
    }
    quorin::bench::PrintRatioOf(reporter, "hydraulic_erosion_traco", "quorin/passagem_simples",
                                "BM_HydraulicErosion1024", "BM_PlainPass1024");
    quorin::bench::PrintRatioOf(reporter, "shore_field", "quorin/passagem_simples",
                                "BM_ShoreField2048m", "BM_PlainPassShore");
    return 0;
}
