// The runner's "a cada tick" over 1,000 behaviour instances, against 1,000
// direct machine calls of the same hook function with the same records in
// the same run: what the runner adds per instance (argument list, switch-off
// check, call depth, result drop) on top of the machine itself.

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "asset_pipeline/asset_descriptor.h"
#include "bench/bench_support.h"
#include "core/physics/collision.h"
#include "core/runtime/door_system.h"
#include "core/runtime/object_dynamics.h"
#include "core/scene/scene_document.h"
#include "core/script/world_api.h"
#include "core/script_host/script_runner.h"

namespace {

namespace qc = quorin::core;
namespace qs = quorin::core::script;

// Both benchmarks work on one shared Setup, which compiles a small counting behaviour and loads a
// stub world of objects that all use it. BM_RunnerTick lets the runner reach every instance
// through Tick, while BM_DirectCalls looks up the hook's function index and calls the machine
// itself with the records the runner made. One iteration on either side is therefore one hook call
// per instance. The records keep their state between the benchmarks, so the second to run carries
// on from the counts the first left.
constexpr int kInstances = 1000;

// The hook needs nothing from the host, so the time is script work alone. n rises before the test,
// so the branch is first taken on the 7th call: at a step of 1/60, soma is then 7 * 2/60 - 1,
// about -0.767.
const char* const kSource =
    "modulo Banco\n"
    "comportamento Contador\nestado\nn: inteiro = 0\nsoma: real = 0.0\nfim\n"
    "a cada tick (passo: real)\nn = n + 1\nsoma = soma + passo * 2.0\n"
    "se n % 7 == 0\nsoma = soma - 1.0\nfim\nfim\nfim\n";

// Supplies the world's function table but fails any call made through it, so a script that did
// reach for the world would show up as a fault.
class NoHost : public qs::ScriptHost {
public:
    const qs::Api& Table() const override { return qc::WorldApi(); }
    bool Invoke(qs::HostCall& call) override {
        call.vm->Fail("sem mundo");
        return false;
    }
};

class BenchWorld : public qc::ScriptWorld {
public:
    BenchWorld() : collision(4.0f) {
        descriptor.id = "contador";
        descriptor.behaviour = "Contador";
        // Ids run from 1 to 1,000, and every object names the one asset whose descriptor carries
        // the behaviour.
        for (int i = 1; i <= kInstances; ++i) {
            qc::SceneObject object;
            object.id = i;
            object.asset = "contador";
            document.scene.objects.push_back(object);
        }
    }
    qc::SceneDocument& Document() override { return document; }
    float Height(float, float) const override { return 0.0f; }
    qc::SpatialHit Ground(float, float) const override { return {}; }
    const qc::physics::CollisionWorld& Collision() override { return collision; }
    qc::ObjectDynamics& Dynamics() override { return dynamics; }
    qc::DoorSystem& Doors() override { return doors; }
    std::uint64_t Tick() const override { return 0; }
    const qc::ScriptActionStates& TickInput(int) const override { return input; }
    bool HasAsset(const std::string& id) override { return id == descriptor.id; }
    const qc::AssetDescriptor* Asset(const std::string& id) override {
        return id == descriptor.id ? &descriptor : nullptr;
    }
    std::filesystem::path ProjectRoot() const override { return {}; }

    qc::SceneDocument document;
    qc::physics::CollisionWorld collision;
    qc::ObjectDynamics dynamics;
    qc::DoorSystem doors;
    qc::ScriptActionStates input;
    qc::AssetDescriptor descriptor;
};

struct Setup {
    Setup()
        : runner(
              [](const std::string& name, qs::SourceFile& out) {
                  if (name != "principal") return false;
                  out = qs::SourceFile("principal.qsl", kSource);
                  return true;
              },
              "principal", host) {
        runner.Start(1);
        runner.WorldLoaded(world);
    }
    // The runner is built with the host and then given the world, so both are declared before it:
    // they exist first and are destroyed after it.
    NoHost host;
    BenchWorld world;
    qc::ScriptRunner runner;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

void BM_RunnerTick(benchmark::State& state) {
    Setup& s = Shared();
    // Fewer instances would make the tick look cheaper than the direct calls. Faults are looked at
    // once after the loop, outside the timing.
    if (s.runner.instances.size() != kInstances) state.SkipWithError("instancias faltando");
    for (auto _ : state) s.runner.Tick(s.world, 1.0f / 60.0f);
    if (!s.runner.Faults().empty()) state.SkipWithError(s.runner.Faults().front().c_str());
}
BENCHMARK(BM_RunnerTick);

void BM_DirectCalls(benchmark::State& state) {
    Setup& s = Shared();
    qs::Vm& vm = *s.runner.machine;
    // kSource declares a single behaviour, so index 0 is Contador; the lookup stays outside the
    // timed loop.
    const int function =
        s.runner.program->behaviours[0].hooks[static_cast<std::size_t>(qs::HookKind::CadaTick)];
    for (auto _ : state) {
        for (const qc::ScriptInstance& instance : s.runner.instances) {
            // The hook takes the instance's record first and the step second, the same 1/60 that
            // BM_RunnerTick passes.
            qs::Value args[2] = {instance.record, qs::Value::RealOf(1.0f / 60.0f)};
            qs::Value result;
            if (!vm.RunFunction(function, args, 2, result)) state.SkipWithError("falhou");
            vm.heap.Drop(result);
        }
    }
}
BENCHMARK(BM_DirectCalls);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both times cover 1,000 calls: 60 us against 50 us would print 1.2, which is 10 ns added per
    // instance.
    quorin::bench::PrintRatioOf(reporter, "script_runner_tick", "quorin/chamadas_diretas",
                                "BM_RunnerTick", "BM_DirectCalls");
    return 0;
}
