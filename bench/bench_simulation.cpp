// The cost of the game's simulation tick around the rigid-body step, and of
// writing the canonical state, each against its bare peer in the same run.
//
// Scene: 1,000 falling dynamic boxes over 10,000 static solid crates.
// - "tick": one tick of the runtime host (simulation host, world runtime,
//   stamps of the static world, doors and bodies checked, bodies stepped)
//   against DynamicWorld::Step of the same bodies over the same static world,
//   both from the same state, the same number of steps. Target: at most 1.1.
// - "estado": SerializeDeterministicState of that scene against HashSha256 of
//   as many bytes. Target: at most 5.
// Prints "razao" lines: our time divided by the peer's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/foundation/sha256.h"
#include "core/runtime/simulation_host.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"

namespace {

using namespace quorin::core;

constexpr int kBodies = 1000;
constexpr int kStatics = 10000;
constexpr int kSteps = 60;  // per repetition, from the same starting state on both sides

Scene BenchScene() {
    Scene scene;
    scene.objectLimit = kBodies + kStatics + 1;
    scene.terrain.width = 400.0f;
    scene.terrain.depth = 400.0f;
    scene.terrain.legacyField = false;
    int id = 1;
    for (int i = 0; i < kStatics; ++i, ++id) {
        SceneObject o;
        o.id = id;
        o.asset = "caixa";
        o.x = -190.0f + 3.8f * static_cast<float>(i % 100);
        o.z = -190.0f + 3.8f * static_cast<float>(i / 100);
        scene.objects.push_back(o);
    }
    for (int i = 0; i < kBodies; ++i, ++id) {
        SceneObject o;
        o.id = id;
        o.asset = "caixa";
        o.body = SceneObject::BodyDynamic;
        // Just above the crates' tops: they land within a few steps and the
        // rest of the run steps resting contacts.
        o.x = -188.0f + 11.9f * static_cast<float>(i % 32) + 0.3f * static_cast<float>(i % 3);
        o.z = -188.0f + 11.9f * static_cast<float>(i / 32);
        o.y = 1.05f + 0.15f * static_cast<float>(i % 5);
        o.yaw = 0.1f * static_cast<float>(i % 11);
        scene.objects.push_back(o);
    }
    scene.nextId = id;
    return scene;
}

// One world with its host, stepped once so every stamp is current.
struct Match {
    World world{ProjectPaths{}};
    std::unique_ptr<RuntimeHost> host;

    Match() {
        world.document.Reset(BenchScene());
        RuntimeHostOptions options;
        options.scheduler = &jobs::SharedScheduler();
        host = std::make_unique<RuntimeHost>(world, options);
        host->StepTick(ActionMap{});
    }
};

void BM_SimulationTick(benchmark::State& state) {
    Match match;
    for (auto _ : state) match.host->StepTick(ActionMap{});
}

void BM_BareDynamicStep(benchmark::State& state) {
    Match match;
    WorldRuntime& runtime = match.host->Runtime();
    const physics::CollisionWorld& collision = runtime.Collision();
    jobs::Scheduler& scheduler = jobs::SharedScheduler();
    const physics::ParallelForHook parallel =
        [&scheduler](std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
            scheduler.ParallelFor(count, body);
        };
    const float step = match.host->Step();
    for (auto _ : state) runtime.dynamics->world.Step(collision, step, &parallel);
}

void BM_SerializeState(benchmark::State& state) {
    Match match;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const DeterministicState written = match.host->SerializeDeterministicState(false);
        bytes = written.bytes.size();
        benchmark::DoNotOptimize(written.digest);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

std::uint64_t StateBytes() {
    static const std::uint64_t size = [] {
        Match match;
        return static_cast<std::uint64_t>(
            match.host->SerializeDeterministicState(false).bytes.size());
    }();
    return size;
}

void BM_Sha256SameBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> data(StateBytes(), 0x5a);
    for (auto _ : state) {
        Sha256Digest digest = HashSha256(data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
}

BENCHMARK(BM_SimulationTick)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSteps)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_BareDynamicStep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSteps)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_SerializeState)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_Sha256SameBytes)->Unit(benchmark::kMillisecond)->MinTime(0.2);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Wall time waits for the scheduler's workers, which neighbours on a busy
    // machine delay; the processor time of the whole process is the steadier figure.
    quorin::bench::PrintRatioOf(reporter, "tick", "quorin/dynamic_world", "BM_SimulationTick",
                                "BM_BareDynamicStep");
    quorin::bench::PrintRatioOf(reporter, "tick_cpu", "quorin/dynamic_world", "BM_SimulationTick",
                                "BM_BareDynamicStep", quorin::bench::Clock::Cpu);
    quorin::bench::PrintRatioOf(reporter, "estado", "serializar/sha256", "BM_SerializeState",
                                "BM_Sha256SameBytes");
    std::printf("estado: %llu bytes\n", static_cast<unsigned long long>(StateBytes()));
    return 0;
}
