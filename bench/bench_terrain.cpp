// Hydraulic erosion of a 1024^2 terrain and the shore field of a 2048 m sea
// map, each against a plain pass over the same grid (the memory floor).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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

void BM_HydraulicErosion1024(benchmark::State& state) {
    Terrain t = Relief(1024, 1024.0f);
    std::uint32_t seed = 1;
    for (auto _ : state) {
        quorin::core::HydraulicErosion(t, 0.0f, 0.0f, 500.0f, 1.0f, seed++, {});
        benchmark::DoNotOptimize(t.heights.data());
    }
    state.counters["amostras"] = 1024.0 * 1024.0;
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
    benchmark::Initialize(&argc, argv);
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double erosion = quorin::bench::TimeOf(reporter, "BM_HydraulicErosion1024");
    const double pass = quorin::bench::TimeOf(reporter, "BM_PlainPass1024");
    const double shore = quorin::bench::TimeOf(reporter, "BM_ShoreField2048m");
    const double shorePass = quorin::bench::TimeOf(reporter, "BM_PlainPassShore");
    // Times are in milliseconds; per sample in nanoseconds.
    if (erosion > 0 && pass > 0) {
        std::printf("erosao hidraulica 1024^2: %.3f ns por amostra\n", erosion * 1e6 / 1048576.0);
        std::printf("razao hydraulic_erosion quorin/passagem_simples: %.2f\n", erosion / pass);
    }
    if (shore > 0 && shorePass > 0) {
        std::printf("campo de costa 512^2: %.1f ns por celula\n", shore * 1e6 / 262144.0);
        std::printf("razao shore_field quorin/passagem_simples: %.2f\n", shore / shorePass);
    }
    return 0;
}
