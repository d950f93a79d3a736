// terrain_generate on a 2048 x 2048 terrain as an authoring job, from the
// request to the final outcome (start on the main thread, the edit and the
// difference on a worker, the merge at the next frame), against the Generate
// edit alone on a copy of the same scene. Both run in the same process on the
// same terrain; the printed ratio is the median and least over the
// repetitions, beside the target (at most 1.3). The main thread's part of the
// job (start and merge) is printed beside it, as a multiple of the edit alone
// (target at most 0.25).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "authoring/service/core/authoring_service.h"
#include "authoring/service/core/scene_delta.h"
#include "authoring/service/edits/world_edits.h"
#include "bench/bench_support.h"
#include "core/world/world.h"
#include "tests/authoring/service/fixed_host.h"

namespace {

using quorin::core::Json;
using Clock = std::chrono::steady_clock;

constexpr int Side = 2048;

struct Fixture {
    quorin::core::World world{quorin::core::ProjectPaths{}};
    quorin::authoring::test::FixedHost host;
    std::unique_ptr<quorin::authoring::AuthoringService> service;
    std::uint32_t seed = 0;
    // Main-thread milliseconds of each job run: its start and its merge.
    std::vector<double> main_thread;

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

    // A new seed every call, so every generation changes every sample.
    Json Arguments() {
        Json args = Json::Object();
        args.Set("seed", Json::Int(++seed));
        args.Set("amplitude", Json::Number(30.0));
        args.Set("mode", Json::Text("replace"));
        args.Set("base_revision", Json::Int(static_cast<std::int64_t>(world.document.revision)));
        return args;
    }
};

Fixture* g_fixture = nullptr;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_TerrainGenerateJob(benchmark::State& state) {
    Fixture& f = *g_fixture;
    for (auto _ : state) {
        const Json args = f.Arguments();
        const auto t0 = Clock::now();
        const auto started =
            f.service->Execute("terrain.generate", args, quorin::authoring::CallContext{"ia", ""});
        double main = Millis(Clock::now() - t0);
        if (!started.ok || started.job == 0) {
            state.SkipWithError("terrain.generate nao virou job");
            return;
        }
        quorin::authoring::Outcome final;
        for (;;) {
            // The editor's frame: only the one that merges does work here.
            const auto f0 = Clock::now();
            f.service->Frame();
            const bool ended = f.service->JobOutcome(started.job, final);
            if (ended) {
                main += Millis(Clock::now() - f0);
                break;
            }
            // Frames are far apart in the editor; a short sleep leaves the
            // worker its processor as the editor does between frames.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (!final.ok || !final.result.At("changed").BoolOr(false)) {
            state.SkipWithError("o job nao mudou o documento");
            return;
        }
        f.main_thread.push_back(main);
    }
}

void BM_GenerateEditAlone(benchmark::State& state) {
    Fixture& f = *g_fixture;
    const quorin::authoring::Edit generate = quorin::authoring::FindEdit("terrain.generate");
    const quorin::core::Scene& scene = f.world.document.scene;
    for (auto _ : state) {
        const Json args = f.Arguments();
        quorin::core::Scene draft = scene;
        std::map<std::string, std::int32_t> refs;
        quorin::authoring::EditContext context{
            f.world, f.service->history, scene, draft, true, 0, refs, nullptr};
        const auto outcome = generate(context, args);
        if (!outcome.ok) {
            state.SkipWithError("Generate falhou");
            return;
        }
        benchmark::DoNotOptimize(draft.terrain.heights.data());
    }
}

BENCHMARK(BM_GenerateEditAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_TerrainGenerateJob)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    Fixture fixture;
    g_fixture = &fixture;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "terrain_generate", "job/edicao sozinha",
                                "BM_TerrainGenerateJob", "BM_GenerateEditAlone");
    const double alone = quorin::bench::MedianRealTime(reporter, "BM_GenerateEditAlone");
    const double job = quorin::bench::MedianRealTime(reporter, "BM_TerrainGenerateJob");
    if (alone > 0.0 && job > 0.0) {
        std::printf("terrain_generate job %.2f vezes a edicao sozinha (alvo <= 1.3): %s\n",
                    job / alone, job / alone <= 1.3 ? "dentro" : "FORA");
        std::vector<double> shares;
        for (const double main : fixture.main_thread) shares.push_back(main / alone);
        quorin::bench::PrintSpread(
            "terrain_generate parte na thread principal (inicio e fusao), "
            "vezes a edicao sozinha (alvo <= 0.25)",
            shares);
        // The worker's difference, the one stage the job adds off the main thread.
        const quorin::authoring::Edit generate = quorin::authoring::FindEdit("terrain.generate");
        const quorin::core::Scene& scene = fixture.world.document.scene;
        quorin::core::Scene draft = scene;
        std::map<std::string, std::int32_t> refs;
        quorin::authoring::EditContext context{
            fixture.world, fixture.service->history, scene, draft, true, 0, refs, nullptr};
        generate(context, fixture.Arguments());
        const double diff = quorin::bench::MedianMicroseconds(
                                [&] {
                                    auto d = quorin::authoring::Diff(scene, draft);
                                    benchmark::DoNotOptimize(d);
                                },
                                5) /
                            1000.0;
        std::printf(
            "etapas (mediana, ms): edicao sozinha %.1f; diferenca no trabalhador %.1f "
            "(%.2f); inicio e fusao na thread principal %.1f\n",
            alone, diff, diff / alone, quorin::bench::Median(fixture.main_thread));
        const double median = quorin::bench::Median(shares);
        std::printf("terrain_generate parte na thread principal %.3f (alvo <= 0.25): %s\n", median,
                    median <= 0.25 ? "dentro" : "FORA");
    }
    return 0;
}
