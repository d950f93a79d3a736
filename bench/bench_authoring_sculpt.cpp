// terrain_sculpt of one stroke with a 64-point path on a 2048 x 2048 terrain,
// the whole request (draft, brush stamps, the copy-on-write of the height
// grid, diff, validity, document apply, history record), against one copy of
// that height grid: what copy-on-write costs every stroke. Both run in the
// same process on the same terrain; the printed ratio is the median and least
// over the repetitions, beside the target (at most 6 copies). The stages of
// one stroke are printed too, each as a multiple of the copy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "authoring/service/core/authoring_service.h"
#include "authoring/service/edits/world_edits.h"
#include "bench/bench_support.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "tests/authoring/service/fixed_host.h"

namespace {

using quorin::core::Json;

constexpr int Side = 2048;

struct Fixture {
    quorin::core::World world{quorin::core::ProjectPaths{}};
    quorin::authoring::test::FixedHost host;
    std::unique_ptr<quorin::authoring::AuthoringService> service;
    bool lower = false;

    Fixture() {
        quorin::core::Scene scene;
        quorin::core::Terrain& t = scene.terrain;
        t.legacyField = false;
        t.width = t.depth = static_cast<float>(Side);
        t.samples = Side;
        t.minHeight = -100.0f;
        t.maxHeight = 300.0f;
        t.Fill([](float x, float z) { return 20.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f); });
        world.document.Reset(std::move(scene));
        service = std::make_unique<quorin::authoring::AuthoringService>(world, host);
        service->Frame();
    }

    // One stroke of radius 16 along a winding path of 64 points 8 m apart:
    // 129 stamps. Raising and lowering by turns keeps the heights in range.
    Json Stroke() {
        lower = !lower;
        Json path = Json::Array();
        for (int i = 1; i <= 64; ++i) {
            Json p = Json::Object();
            p.Set("x", Json::Number(-250.0 + 8.0 * i));
            p.Set("z", Json::Number(40.0 * std::sin(i * 0.2)));
            path.Add(std::move(p));
        }
        Json stroke = Json::Object();
        stroke.Set("x", Json::Number(-250.0));
        stroke.Set("z", Json::Number(0.0));
        stroke.Set("radius", Json::Number(16.0));
        stroke.Set("mode", Json::Text(lower ? "lower" : "raise"));
        stroke.Set("strength", Json::Number(0.25));
        stroke.Set("path", std::move(path));
        Json strokes = Json::Array();
        strokes.Add(std::move(stroke));
        Json args = Json::Object();
        args.Set("strokes", std::move(strokes));
        args.Set("base_revision", Json::Int(static_cast<std::int64_t>(world.document.revision)));
        return args;
    }
};

Fixture* g_fixture = nullptr;

// The document keeps the scenes of its last 64 steps for undo, each with the
// grid its stroke wrote, so every stroke's copy lands in memory never touched
// before; the copies here are kept the same way.
void BM_HeightGridCopy(benchmark::State& state) {
    const auto& heights = g_fixture->world.document.scene.terrain.heights;
    std::deque<quorin::core::GridVector<float>> kept;
    for (auto _ : state) {
        kept.emplace_back(heights.begin(), heights.end());
        benchmark::DoNotOptimize(kept.back().data());
        if (kept.size() > 64) kept.pop_front();
    }
}

void BM_TerrainSculpt(benchmark::State& state) {
    for (auto _ : state) {
        const Json args = g_fixture->Stroke();
        const auto outcome = g_fixture->service->Execute("terrain.sculpt", args,
                                                         quorin::authoring::CallContext{"ia", ""});
        if (!outcome.ok || !outcome.result.At("changed").BoolOr(false)) {
            state.SkipWithError("terrain.sculpt nao mudou o documento");
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
}

// The same copy into one buffer used again and again: no page is new, so
// this is the copy alone, without what the system charges for fresh memory.
void BM_HeightGridCopyWarm(benchmark::State& state) {
    const auto& heights = g_fixture->world.document.scene.terrain.heights;
    quorin::core::GridVector<float> copy(heights.size());
    for (auto _ : state) {
        std::copy(heights.begin(), heights.end(), copy.begin());
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(BM_HeightGridCopy)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_HeightGridCopyWarm)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TerrainSculpt)->Unit(benchmark::kMillisecond)->MinTime(0.5);

double MedianMillis(const std::function<void()>& work) {
    return quorin::bench::MedianMicroseconds(work, 21) / 1000.0;
}

// The request's stages one by one, on the same terrain, as multiples of the
// warm copy (their memory is reused, so no stage pays for fresh pages here).
void PrintStages(Fixture& f, double request) {
    using namespace quorin;
    auto& doc = f.world.document;
    const auto& heights = doc.scene.terrain.heights;
    core::GridVector<float> grid(heights.size());
    const double copy = MedianMillis([&] {
        std::copy(heights.begin(), heights.end(), grid.begin());
        benchmark::DoNotOptimize(grid.data());
    });
    const authoring::Edit sculpt = authoring::FindEdit("terrain.sculpt");
    core::Scene drafts[2];
    const Json strokes[2] = {f.Stroke(), f.Stroke()};
    int turn = 0;
    const double edit = MedianMillis([&] {
        turn ^= 1;
        drafts[turn] = doc.scene;
        std::map<std::string, std::int32_t> refs;
        authoring::EditContext context{
            f.world, f.service->history, doc.scene, drafts[turn], true, 0, refs, nullptr};
        benchmark::DoNotOptimize(sculpt(context, strokes[turn]));
    });
    const double diff = MedianMillis([&] {
        auto d = authoring::Diff(doc.scene, drafts[0]);
        benchmark::DoNotOptimize(d);
    });
    // Two drafts by turns: validity remembers only the last grid it swept.
    const double valid = MedianMillis([&] {
        turn ^= 1;
        benchmark::DoNotOptimize(core::Valid(drafts[turn]));
    });
    std::printf(
        "etapas (mediana, ms; vezes a copia morna): copia morna da grade %.2f; rascunho e "
        "pinceladas com a copia na escrita %.2f (%.2f); diferenca %.2f (%.2f); validade %.2f "
        "(%.2f); o resto do pedido (Apply, historico, memoria nova) %.2f (%.2f)\n",
        copy, edit, edit / copy, diff, diff / copy, valid, valid / copy,
        request - edit - diff - valid, (request - edit - diff - valid) / copy);
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    Fixture fixture;
    g_fixture = &fixture;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double request = quorin::bench::MedianRealTime(reporter, "BM_TerrainSculpt");
    PrintStages(fixture, request);
    quorin::bench::PrintRatioOf(reporter, "terrain_sculpt", "servico/copia da grade",
                                "BM_TerrainSculpt", "BM_HeightGridCopy");
    quorin::bench::PrintRatioOf(reporter, "terrain_sculpt", "servico/copia morna",
                                "BM_TerrainSculpt", "BM_HeightGridCopyWarm");
    const double median = request / quorin::bench::MedianRealTime(reporter, "BM_HeightGridCopy");
    std::printf("terrain_sculpt %.1f copias da grade (alvo <= 6): %s\n", median,
                median <= 6.0 ? "dentro" : "FORA");
    return 0;
}
