// roads_bake of a 40-node road on a 1025 x 1025 painted terrain as an
// authoring job, from the request to the final outcome (start on the main
// thread, the bake and the difference on a worker, the merge at the next
// frame), against generators::BakeRoad alone on a copy of the same scene.
// Both run in the same process on the same terrain; each job is undone
// outside the timing so every run bakes the same relief. The printed ratio is
// the median and least over the repetitions, beside the target (at most 1.5),
// with the stages and the machine load.
//
// Two more peers show where the rest of the job's time goes. The lone bake
// drops its result at once, so each of its copies of the 21 MB of grids goes
// to the storage the previous one just wrote, still in the caches; the job's
// result stays with the document until the next job's merge, as every bake's
// does in the editor, so its copy goes to storage written two jobs before.
// BakeRoad with its result kept the same way is the bake the job wraps in
// the job's own conditions; BakeRoad handed to another thread (a thread that
// waits for it, as the job's worker does) adds what moving the work off the
// calling core costs, which the job cannot avoid. The job once more with its
// outcome looked for at once, not every 200 microseconds, shows what the
// benchmark's frame interval adds to the job's figure.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "authoring/generators/roads.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/service/core/scene_delta.h"
#include "bench/bench_support.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "tests/authoring/service/fixed_host.h"

namespace {

using quorin::core::Json;
using Clock = std::chrono::steady_clock;

constexpr int Side = 1025;
constexpr float Size = 2048.0f;
constexpr int Nodes = 40;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Processor milliseconds of every thread of the process so far.
double ProcessCpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

struct Fixture {
    quorin::core::World world{quorin::core::ProjectPaths{}};
    quorin::authoring::test::FixedHost host;
    std::unique_ptr<quorin::authoring::AuthoringService> service;
    int road = 0;
    // Main-thread milliseconds of each job run (its start and its merge), the
    // whole run, request to outcome, and the processor time of every thread
    // of the process over that run (on a loaded machine the wall time also
    // holds the waits for a processor at each hand-over between threads).
    std::vector<double> main_thread, whole, process_cpu;
    // The whole runs of the job whose outcome is looked for at once.
    std::vector<double> whole_at_once;
    // The undo that resets each run, outside the timing: main-thread time a
    // person pays to take a bake back.
    std::vector<double> undo;

    Fixture() {
        quorin::core::Scene scene;
        quorin::core::Terrain& t = scene.terrain;
        t.legacyField = false;
        t.width = t.depth = Size;
        t.samples = Side;
        t.minHeight = -100.0f;
        t.maxHeight = 300.0f;
        t.Fill([](float x, float z) { return 20.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f); });
        const std::size_t n = static_cast<std::size_t>(Side) * static_cast<std::size_t>(Side);
        quorin::core::GridVector<std::array<float, 4>> weights(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float a = static_cast<float>(i % 97) / 96.0f;
            weights[i] = {a, 1.0f - a, 0.0f, 0.0f};
        }
        t.weights.assign(std::move(weights));
        world.document.Reset(std::move(scene));
        service = std::make_unique<quorin::authoring::AuthoringService>(world, host);
        service->Frame();
        // A winding road across the map, 40 nodes about 40 m apart.
        Json nodes = Json::Array();
        for (int i = 0; i < Nodes; ++i) {
            Json node = Json::Object();
            node.Set("x", Json::Number(-800.0 + 41.0 * i));
            node.Set("z", Json::Number(120.0 * std::sin(i * 0.35)));
            node.Set("width", Json::Number(8.0));
            nodes.Add(std::move(node));
        }
        Json road_args = Json::Object();
        road_args.Set("nodes", std::move(nodes));
        road_args.Set("profile", Json::Text("crowned"));
        road_args.Set("layer", Json::Text("1"));
        Json args = Json::Object();
        args.Set("road", std::move(road_args));
        const auto made =
            service->Execute("roads.upsert", args, quorin::authoring::CallContext{"ia", ""});
        road = static_cast<int>(made.result.At("road").At("id").IntOr(0));
    }

    Json BakeArguments() const {
        Json args = Json::Object();
        args.Set("id", Json::Int(road));
        args.Set("base_revision", Json::Int(static_cast<std::int64_t>(world.document.revision)));
        return args;
    }
};

Fixture* g_fixture = nullptr;

// One roads_bake job per run, undone outside the timing. With `at_once` the
// main thread looks for the outcome again as soon as it has looked (giving
// its processor away in between) instead of every 200 microseconds: the
// job's figure then holds its own work and hand-overs without the half of a
// frame interval it otherwise waits on average.
void RunBakeJobs(benchmark::State& state, bool at_once) {
    Fixture& f = *g_fixture;
    if (f.road == 0) {
        state.SkipWithError("a estrada nao foi criada");
        return;
    }
    const quorin::authoring::CallContext ia{"ia", ""};
    for (auto _ : state) {
        const Json args = f.BakeArguments();
        const double cpu0 = ProcessCpuMillis();
        const auto t0 = Clock::now();
        const auto started = f.service->Execute("roads.bake", args, ia);
        double main = Millis(Clock::now() - t0);
        if (!started.ok || started.job == 0) {
            state.SkipWithError("roads.bake nao virou job");
            return;
        }
        quorin::authoring::Outcome final;
        for (;;) {
            const auto f0 = Clock::now();
            f.service->Frame();
            const bool ended = f.service->JobOutcome(started.job, final);
            if (ended) {
                main += Millis(Clock::now() - f0);
                break;
            }
            // Frames are far apart in the editor; a short sleep leaves the
            // worker its processor as the editor does between frames.
            if (at_once) {
                std::this_thread::yield();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        const double whole = Millis(Clock::now() - t0);
        const double cpu = ProcessCpuMillis() - cpu0;
        if (!final.ok || !final.result.At("changed").BoolOr(false)) {
            state.SkipWithError("o job nao mudou o documento");
            return;
        }
        if (at_once) {
            f.whole_at_once.push_back(whole);
        } else {
            f.whole.push_back(whole);
            f.process_cpu.push_back(cpu);
            f.main_thread.push_back(main);
        }
        state.PauseTiming();
        const auto u0 = Clock::now();
        f.service->Execute("history.undo", Json::Object(), ia);
        f.undo.push_back(Millis(Clock::now() - u0));
        state.ResumeTiming();
    }
}

void BM_RoadsBakeJob(benchmark::State& state) { RunBakeJobs(state, false); }
void BM_RoadsBakeJobAtOnce(benchmark::State& state) { RunBakeJobs(state, true); }

void BM_BakeRoadAlone(benchmark::State& state) {
    Fixture& f = *g_fixture;
    const quorin::authoring::AssetTable table;
    for (auto _ : state) {
        state.PauseTiming();
        quorin::core::Scene copy = f.world.document.scene;
        state.ResumeTiming();
        const auto report = quorin::authoring::generators::BakeRoad(copy, f.road, table);
        if (!report.ok || report.samples == 0) {
            state.SkipWithError("BakeRoad falhou");
            return;
        }
        benchmark::DoNotOptimize(copy.terrain.heights.data());
    }
}

// The lone bake with each result kept until the next one is made: as the
// job's result stays in the document until the next job's merge, the copy
// of each bake goes to the storage released one bake before, not to the
// storage it has just written.
void BM_BakeRoadKept(benchmark::State& state) {
    Fixture& f = *g_fixture;
    const quorin::authoring::AssetTable table;
    std::vector<quorin::core::Scene> kept(2);
    std::size_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        quorin::core::Scene& copy = kept[turn++ % kept.size()];
        copy = f.world.document.scene;
        state.ResumeTiming();
        const auto report = quorin::authoring::generators::BakeRoad(copy, f.road, table);
        if (!report.ok || report.samples == 0) {
            state.SkipWithError("BakeRoad falhou");
            return;
        }
        benchmark::DoNotOptimize(copy.terrain.heights.data());
    }
}

// The same lone bake handed to a thread that waits for it and back, as the
// job's worker gets it: what the bake costs once its samples are read and
// written by another core than the one that read them last. On this
// benchmark's machines that move alone is a good part of the job's excess.
void BM_BakeRoadOnWorker(benchmark::State& state) {
    Fixture& f = *g_fixture;
    const quorin::authoring::AssetTable table;
    std::mutex mutex;
    std::condition_variable wake;
    quorin::core::Scene* handed = nullptr;
    bool done = false, quit = false, failed = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return handed != nullptr || quit; });
            if (quit) return;
            quorin::core::Scene* scene = std::exchange(handed, nullptr);
            lock.unlock();
            const auto report = quorin::authoring::generators::BakeRoad(*scene, f.road, table);
            lock.lock();
            failed = failed || !report.ok || report.samples == 0;
            done = true;
            wake.notify_all();
        }
    });
    // Each result is kept until the next one is made, as BM_BakeRoadKept
    // keeps them and the document the job's.
    std::vector<quorin::core::Scene> kept(2);
    std::size_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        quorin::core::Scene& copy = kept[turn++ % kept.size()];
        copy = f.world.document.scene;
        state.ResumeTiming();
        std::unique_lock<std::mutex> lock(mutex);
        done = false;
        handed = &copy;
        wake.notify_all();
        wake.wait(lock, [&] { return done; });
        lock.unlock();
        benchmark::DoNotOptimize(copy.terrain.heights.data());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    wake.notify_all();
    worker.join();
    if (failed) state.SkipWithError("BakeRoad falhou");
}

BENCHMARK(BM_BakeRoadAlone)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_BakeRoadKept)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_RoadsBakeJob)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_RoadsBakeJobAtOnce)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
BENCHMARK(BM_BakeRoadOnWorker)->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();

std::string MachineLoad() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const std::string before = MachineLoad();
    Fixture fixture;
    g_fixture = &fixture;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "roads_bake", "job/BakeRoad sozinho (alvo <= 1.5)",
                                "BM_RoadsBakeJob", "BM_BakeRoadAlone");
    quorin::bench::PrintRatioOf(reporter, "roads_bake",
                                "job com o resultado visto logo/BakeRoad sozinho",
                                "BM_RoadsBakeJobAtOnce", "BM_BakeRoadAlone");
    quorin::bench::PrintRatioOf(reporter, "roads_bake", "job/BakeRoad com o resultado guardado",
                                "BM_RoadsBakeJob", "BM_BakeRoadKept");
    quorin::bench::PrintRatioOf(reporter, "roads_bake", "job/BakeRoad entregue a outra thread",
                                "BM_RoadsBakeJob", "BM_BakeRoadOnWorker");
    const double alone = quorin::bench::MedianRealTime(reporter, "BM_BakeRoadAlone");
    if (alone > 0.0 && !fixture.main_thread.empty()) {
        // The worker's difference, the stage the job adds off the main thread
        // beside the bake: over the columns of each row the road can reach,
        // as the job reads them.
        const quorin::core::Scene& scene = fixture.world.document.scene;
        quorin::core::Scene baked = scene;
        quorin::authoring::generators::BakeRoad(baked, fixture.road, {});
        quorin::core::SampleRows rows;
        const auto reach =
            quorin::authoring::generators::RoadSampleReach(scene, fixture.road, &rows);
        const quorin::core::SampleBox written{reach.x0, reach.z0, reach.x1, reach.z1};
        const double diff =
            quorin::bench::MedianMicroseconds(
                [&] {
                    bool exact = false;
                    auto d = quorin::authoring::Diff(scene, baked, &written, exact, &rows);
                    benchmark::DoNotOptimize(d);
                },
                5) /
            1000.0;
        const double job = quorin::bench::Median(fixture.whole);
        std::printf(
            "etapas (mediana, ms): BakeRoad sozinho %.1f; job do pedido ao resultado %.1f; "
            "inicio e fusao na thread principal %.1f; diferenca no trabalhador %.1f; "
            "processador do job em todas as threads %.1f (%.2f vezes BakeRoad sozinho)\n",
            alone, job, quorin::bench::Median(fixture.main_thread), diff,
            quorin::bench::Median(fixture.process_cpu),
            quorin::bench::Median(fixture.process_cpu) / alone);
        if (!fixture.whole_at_once.empty()) {
            const double at_once = quorin::bench::Median(fixture.whole_at_once);
            std::printf(
                "job com o resultado visto logo %.1f ms (%.2f vezes BakeRoad sozinho; a espera "
                "pelo quadro de 200 us custa %.2f ms)\n",
                at_once, at_once / alone, job - at_once);
        }
        const double kept = quorin::bench::MedianRealTime(reporter, "BM_BakeRoadKept");
        if (kept > 0.0) {
            std::printf(
                "BakeRoad com o resultado guardado %.1f ms (%.2f vezes o que o descarta); "
                "job %.2f vezes esse\n",
                kept, kept / alone, job / kept);
        }
        const double worker = quorin::bench::MedianRealTime(reporter, "BM_BakeRoadOnWorker");
        if (worker > 0.0) {
            std::printf(
                "BakeRoad entregue a outra thread %.1f ms (%.2f vezes na thread que chama); "
                "job %.2f vezes esse\n",
                worker, worker / alone, job / worker);
        }
        std::printf("desfazer o job (fora da medida, thread principal): mediana %.2f ms\n",
                    quorin::bench::Median(fixture.undo));
        std::printf("roads_bake job %.2f vezes BakeRoad sozinho (alvo <= 1.5): %s\n", job / alone,
                    job / alone <= 1.5 ? "dentro" : "FORA");
    }
    std::printf("carga da maquina (1, 5, 15 min): antes %s, depois %s\n", before.c_str(),
                MachineLoad().c_str());
    return 0;
}
