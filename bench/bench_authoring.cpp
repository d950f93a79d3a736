// objects_update of one object with a base revision, the whole authoring
// transaction (draft copy, edit, diff, conflict test, validity, document
// apply, history record, the reply's object view), against one copy of the
// same scene: a 600-object map on a 513 x 513 painted terrain with 200
// library assets. Both sides run in the same process on the same scene; the
// printed ratio is the median and least over the repetitions, beside the
// target (at most 50 copies). The stages of one update are printed too, each
// as a multiple of the copy, so a slow one shows itself.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/edits/element_views.h"
#include "bench/bench_support.h"
#include "core/scene/scene_validation.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "tests/authoring/service/fixed_host.h"
#include "tests/authoring/service/host_world.h"

namespace {

using quorin::core::Json;

using Host = quorin::authoring::test::FixedHost;

// The scene, runtime and service shared by the benchmarks and PrintStages. The runtime and service
// are built on world, so world is declared first: members are destroyed in reverse order and it
// outlives both.
struct Fixture {
    quorin::core::World world{quorin::core::ProjectPaths{}};
    std::unique_ptr<quorin::core::RuntimeHost> runtime;
    Host host;
    std::unique_ptr<quorin::authoring::AuthoringService> service;
    bool flip = false;

    Fixture() {
        quorin::authoring::test::HostWorldOptions options;
        options.packages = 200;
        options.objects = 600;
        options.samples = 513;
        world.document.Reset(quorin::authoring::test::HostScene(options));
        runtime = std::make_unique<quorin::core::RuntimeHost>(world);
        // Three vertices are enough, as the benchmark needs many library entries rather than heavy
        // meshes.
        quorin::core::Geometry cube;
        cube.vertices.resize(3);
        cube.vertices[1].position = {1, 0, 0};
        cube.vertices[2].position = {0, 1, 0};
        for (int i = 0; i < 200; ++i) {
            runtime->Runtime().library.AddNative("peca_" + std::to_string(i), "Peca", "blocos",
                                                 cube);
        }
        service = std::make_unique<quorin::authoring::AuthoringService>(world, host);
        // One frame runs before any timing, so its work is not charged to the first update.
        service->Frame();
    }

    // Builds a request that moves object 300 between x 1 and x 2, so two requests in a row never
    // ask for the same position. The base revision is read on each call because every applied
    // update moves the document on; a request kept from an earlier call would carry an old one.
    Json Update() {
        flip = !flip;
        Json item = Json::Object();
        item.Set("id", Json::Int(300));
        item.Set("x", Json::Number(flip ? 1.0 : 2.0));
        Json updates = Json::Array();
        updates.Add(std::move(item));
        Json args = Json::Object();
        args.Set("updates", std::move(updates));
        args.Set("base_revision", Json::Int(static_cast<std::int64_t>(world.document.revision)));
        return args;
    }
};

// Benchmark functions receive only their state, so the fixture reaches them through this pointer.
// main sets it before running them and owns the object.
Fixture* g_fixture = nullptr;

// The copy dies at the end of each iteration, so the time covers freeing it as well as making it.
// This is the unit the other figures are divided by.
void BM_SceneCopy(benchmark::State& state) {
    for (auto _ : state) {
        quorin::core::Scene copy = g_fixture->world.document.scene;
        benchmark::DoNotOptimize(copy);
    }
}

// Building the arguments is part of the measured time, along with the call to the service.
void BM_ObjectsUpdate(benchmark::State& state) {
    for (auto _ : state) {
        const Json args = g_fixture->Update();
        const auto outcome = g_fixture->service->Execute("objects.update", args,
                                                         quorin::authoring::CallContext{"ia", ""});
        // A refused or empty update would be quick and make the ratio look good, so the run ends
        // with an error instead. A reply with no "changed" value counts as unchanged.
        if (!outcome.ok || !outcome.result.At("changed").BoolOr(false)) {
            state.SkipWithError("objects.update nao mudou o documento");
            return;
        }
        benchmark::DoNotOptimize(outcome);
    }
}

BENCHMARK(BM_SceneCopy)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_ObjectsUpdate)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

double MedianMicros(const std::function<void()>& work) {
    return quorin::bench::MedianMicroseconds(work, 101);
}

// The transaction's stages one by one, on the same scene.
void PrintStages(Fixture& f) {
    using namespace quorin;
    // A reference to the live document: the stages that call Apply really change it, and later
    // stages work on the result.
    auto& doc = f.world.document;
    const double copy = MedianMicros([&] {
        core::Scene s = doc.scene;
        benchmark::DoNotOptimize(s);
    });
    // A draft that differs from the document in one coordinate of one object, the same size of
    // change as an update. Diff and Valid only read it, so it is made once, outside their timings.
    core::Scene draft = doc.scene;
    draft.objects[299].x += 1.0f;
    const double diff = MedianMicros([&] {
        auto d = authoring::Diff(doc.scene, draft);
        benchmark::DoNotOptimize(d);
    });
    const double valid = MedianMicros([&] { benchmark::DoNotOptimize(core::Valid(draft)); });
    // Apply takes the scene by move, so each pass needs a fresh copy and the figure includes
    // making it. Switching x between 1 and 2 gives every pass a real change to apply.
    const double apply = MedianMicros([&] {
        core::Scene next = doc.scene;
        next.objects[299].x = next.objects[299].x == 1.0f ? 2.0f : 1.0f;
        benchmark::DoNotOptimize(doc.Apply(std::move(next), core::HistoryMeta()));
    });
    const double observe = MedianMicros([&] {
                               core::Scene next = doc.scene;
                               next.objects[299].x = next.objects[299].x == 1.0f ? 2.0f : 1.0f;
                               doc.Apply(std::move(next), core::HistoryMeta());
                               f.service->history.Observe(doc);
                           }) -
                           apply - copy;
    // Builds the view of a single object, so its cost is set against a copy of the whole scene.
    const double view = MedianMicros([&] {
        benchmark::DoNotOptimize(authoring::ObjectJson(f.world, doc.scene.objects[299], false, 1));
    });
    std::printf(
        "etapas (mediana, us; vezes a copia): copia %.1f; diferenca %.1f (%.2f); validade "
        "%.1f (%.2f); Apply com a copia do documento %.1f (%.2f); historico %.1f (%.2f); "
        "visao do objeto %.1f (%.2f)\n",
        copy, diff, diff / copy, valid, valid / copy, apply, apply / copy, observe, observe / copy,
        view, view / copy);
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // Built after the arguments are accepted, so a bad command line does not pay for the scene.
    Fixture fixture;
    g_fixture = &fixture;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Runs after the benchmarks because it changes the document directly. The ratios below come
    // from times already stored in the reporter, so it cannot affect them.
    PrintStages(fixture);
    quorin::bench::PrintRatioOf(reporter, "objects_update", "servico/copia", "BM_ObjectsUpdate",
                                "BM_SceneCopy");
    // Median over median: an update of 1800 us against a copy of 40 us gives 45, which is within
    // the target. Exactly 50 also passes.
    const double median = quorin::bench::MedianRealTime(reporter, "BM_ObjectsUpdate") /
                          quorin::bench::MedianRealTime(reporter, "BM_SceneCopy");
    std::printf("objects_update %.1f copias (alvo <= 50): %s\n", median,
                median <= 50.0 ? "dentro" : "FORA");
    // Missing the target only changes the printed word; the exit status is still 0, so a script
    // has to read the text.
    return 0;
}
