// The inspection and the world session against plain work on the same data,
// each beside its peer in one run:
// - inspect.walk of 200 m across a walled 256 m square against a plain
//   4-connected breadth-first search at 0.25 m over the same collision (the
//   walker's body tested at every cell it reaches); target: no slower.
// - inspect.validate of a 3 x 3 window's 5,000 objects, without doors,
//   against a plain pass that computes each object's world box and ground
//   height and compares the boxes pair by pair; target: at most 1.5 x. The
//   time of one door walk is printed apart.
// - the world session's Observe of a moved object and of a terrain stroke
//   against SplitWindow alone on the same two windows; target: at most 1.3 x.
// The machine's load averages are printed first, since the machine is shared;
// the session's ratios compare process CPU time, steadier there than wall time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/inspection/inspection.h"
#include "authoring/service/inspection/walk_check.h"
#include "authoring/service/inspection/world_session.h"
#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/partition/window_split.h"
#include "core/partition/world_store.h"
#include "core/physics/collision.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace {

using namespace quorin;
using core::Json;

core::Geometry UnitBox() {
    core::Geometry g;
    for (Vector3 p : {Vector3{-0.5f, 0, -0.5f}, Vector3{0.5f, 0, -0.5f}, Vector3{0.5f, 1, 0.5f}}) {
        core::Vertex v;
        v.position = p;
        g.vertices.push_back(v);
    }
    return g;
}

core::SceneObject Box(int id, float x, float z, float sx, float sy, float sz) {
    core::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.x = x;
    o.z = z;
    o.scaleX = sx;
    o.scaleY = sy;
    o.scaleZ = sz;
    return o;
}

// A flat square map of `side` metres with a library holding the 1 m box.
struct Map {
    core::World world{core::ProjectPaths{}};
    std::unique_ptr<core::RuntimeHost> runtime;

    Map(float side, std::vector<core::SceneObject> objects, int limit) {
        core::Scene scene;
        scene.terrain.legacyField = false;
        scene.terrain.width = side;
        scene.terrain.depth = side;
        scene.terrain.samples = 257;
        scene.objectLimit = limit;
        scene.objects = std::move(objects);
        scene.nextId = static_cast<int>(scene.objects.size()) + 1;
        world.document.Reset(std::move(scene));
        runtime = std::make_unique<core::RuntimeHost>(world);
        runtime->Runtime().library.AddNative("caixa", "Caixa", "blocos", UnitBox());
        world.Collision();
    }
};

// Walls of 4 m boxes around a 256 m square.
std::vector<core::SceneObject> WalledSquare() {
    std::vector<core::SceneObject> objects;
    int id = 1;
    for (float t = -126.0f; t <= 126.0f; t += 4.0f) {
        objects.push_back(Box(id++, t, -127.0f, 4, 3, 0.5f));
        objects.push_back(Box(id++, t, 127.0f, 4, 3, 0.5f));
        objects.push_back(Box(id++, -127.0f, t, 0.5f, 3, 4));
        objects.push_back(Box(id++, 127.0f, t, 0.5f, 3, 4));
    }
    return objects;
}

Map* g_walled = nullptr;
Map* g_crowded = nullptr;

void BM_Walk(benchmark::State& state) {
    Json args;
    std::string error;
    core::ParseJson(R"({"from":{"x":-100,"z":0},"waypoints":[{"x":100,"z":0}],"max_seconds":300})",
                    args, error);
    for (auto _ : state) {
        const authoring::Outcome o = authoring::WalkCheck(g_walled->world, args);
        if (!o.result.At("reached").BoolOr(false)) {
            state.SkipWithError("o caminhante nao chegou");
            return;
        }
        benchmark::DoNotOptimize(o);
    }
}

// Breadth-first search on a 0.25 m lattice over the square, 4-connected, the
// walker's body tested with Blocked at every cell reached, from start to goal.
void BM_GridSearch(benchmark::State& state) {
    const core::physics::CollisionWorld& collision = g_walled->world.Collision();
    const core::physics::Body body = authoring::InspectionBody;
    constexpr int N = 1024;  // 256 m / 0.25 m
    auto cellOf = [](float m) { return static_cast<int>((m + 128.0f) / 0.25f); };
    const int start = cellOf(0.0f) * N + cellOf(-100.0f);
    const int goal = cellOf(0.0f) * N + cellOf(100.0f);
    std::vector<unsigned char> seen;
    std::deque<int> open;
    for (auto _ : state) {
        seen.assign(static_cast<std::size_t>(N) * N, 0);
        open.clear();
        open.push_back(start);
        seen[static_cast<std::size_t>(start)] = 1;
        bool found = false;
        while (!open.empty() && !found) {
            const int at = open.front();
            open.pop_front();
            const int cx = at % N, cz = at / N;
            const int next[4][2] = {{cx + 1, cz}, {cx - 1, cz}, {cx, cz + 1}, {cx, cz - 1}};
            for (const auto& n : next) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= N || n[1] >= N) continue;
                const int id = n[1] * N + n[0];
                if (seen[static_cast<std::size_t>(id)] != 0) continue;
                seen[static_cast<std::size_t>(id)] = 1;
                const float x = -128.0f + 0.25f * static_cast<float>(n[0]);
                const float z = -128.0f + 0.25f * static_cast<float>(n[1]);
                const float y = collision.GroundBelow(x, z, 1.0f);
                if (collision.Blocked({x, y, z}, body)) continue;
                if (id == goal) found = true;
                open.push_back(id);
            }
        }
        if (!found) {
            state.SkipWithError("a busca nao chegou");
            return;
        }
        benchmark::DoNotOptimize(seen.data());
    }
}

void BM_Validate(benchmark::State& state) {
    const Json args = Json::Object();
    for (auto _ : state) {
        const authoring::Outcome o = authoring::ValidateWorld(g_crowded->world, args, nullptr);
        benchmark::DoNotOptimize(o);
    }
}

void BM_PlainPass(benchmark::State& state) {
    core::World& world = g_crowded->world;
    std::vector<BoundingBox> boxes;
    for (auto _ : state) {
        boxes.clear();
        float ground = 0.0f;
        for (const core::SceneObject& o : world.document.scene.objects) {
            const Matrix pose = world.ObjectPose(o, nullptr);
            ground += world.Height(pose.m3, pose.m11);
            boxes.push_back(world.ObjectBounds(o, nullptr));
        }
        int overlaps = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const BoundingBox& a = boxes[i];
                const BoundingBox& b = boxes[j];
                const float ox = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
                const float oy = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
                const float oz = std::min(a.max.z, b.max.z) - std::max(a.min.z, b.min.z);
                if (ox > 0.0f && oy > 0.0f && oz > 0.0f) ++overlaps;
            }
        }
        benchmark::DoNotOptimize(ground);
        benchmark::DoNotOptimize(overlaps);
    }
}

// A world of 5 x 5 cells on disk with a session attached to its 3 x 3 window.
struct Session {
    std::filesystem::path folder;
    core::jobs::Scheduler scheduler;
    core::SceneDocument doc;
    authoring::WorldSession session{scheduler};
    core::Scene moved, stroked;
    bool flip = false;

    Session() {
        folder = std::filesystem::temp_directory_path() /
                 ("quorin_bench_sessao_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        core::partition::NewWorld spec;
        spec.minX = spec.minZ = -2;
        spec.maxX = spec.maxZ = 2;
        core::partition::WorldStore store;
        core::partition::CreateWorld(folder, spec, store);
        std::string notes, error;
        session.Open(folder, notes);
        session.Attach(doc, 0, 0, error);
        core::Scene with = doc.scene;
        for (int i = 0; i < 200; ++i) {
            core::SceneObject o = Box(with.nextId++, static_cast<float>(i % 20) * 10 - 95,
                                      static_cast<float>(i / 20) * 10 - 45, 1, 1, 1);
            with.objects.push_back(o);
        }
        doc.Apply(with, core::HistoryMeta());
        session.Observe(doc);
        moved = doc.scene;
        moved.objects[100].x += 3.0f;
        stroked = doc.scene;
        auto& h = stroked.terrain.heights.Edit();
        const int s = stroked.terrain.samples;
        for (int r = -10; r <= 10; ++r) {
            for (int c = -10; c <= 10; ++c) {
                if (r * r + c * c > 100) continue;
                h[static_cast<std::size_t>(384 + r) * s + 384 + c] += 0.5f;
            }
        }
        stroked.terrain.AdvanceRevision();
    }
    ~Session() {
        session.Detach(doc);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Session* g_session = nullptr;

// Applies the edit, or takes it back, every other call; returns the scene
// the document held before. Called outside the timing.
const core::Scene& FlipEdit(Session& s, const core::Scene& changed, const core::Scene& original) {
    s.flip = !s.flip;
    s.doc.Apply(s.flip ? changed : original, core::HistoryMeta());
    return s.flip ? original : changed;
}

// Leaves the document at `original` and the session in step with it.
void EndFlips(Session& s, const core::Scene& original) {
    if (s.flip) {
        s.doc.Apply(original, core::HistoryMeta());
        s.flip = false;
    }
    s.session.Observe(s.doc);
}

// Each iteration applies the edit (or takes it back) outside the timing and
// times what dividing it costs.
void ObserveOf(benchmark::State& state, const core::Scene& changed) {
    Session& s = *g_session;
    const core::Scene original = s.doc.scene;
    for (auto _ : state) {
        state.PauseTiming();
        FlipEdit(s, changed, original);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.session.Observe(s.doc));
    }
    EndFlips(s, original);
}

// The peer runs in Observe's own loop: the same edit applied (or taken back)
// outside the timing before each split, of the document's scene against the
// one before it. The application sweeps the whole grid and writes the
// scene's outline, and a split timed straight after it meets the caches as
// Observe's does; split again and again on one pair, it ran from warm caches
// and its ratio counted that difference against Observe.
void SplitOf(benchmark::State& state, const core::Scene& changed) {
    Session& s = *g_session;
    const auto& store = s.session.streamer.Store();
    const core::Scene original = s.doc.scene;
    for (auto _ : state) {
        state.PauseTiming();
        const core::Scene& before = FlipEdit(s, changed, original);
        state.ResumeTiming();
        auto split = core::partition::SplitWindow(before, s.doc.scene, s.session.window,
                                                  store.manifest, store.features);
        benchmark::DoNotOptimize(split);
    }
    EndFlips(s, original);
}

void BM_ObserveMove(benchmark::State& state) { ObserveOf(state, g_session->moved); }
void BM_SplitMove(benchmark::State& state) { SplitOf(state, g_session->moved); }
void BM_ObserveStroke(benchmark::State& state) { ObserveOf(state, g_session->stroked); }
void BM_SplitStroke(benchmark::State& state) { SplitOf(state, g_session->stroked); }

BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_GridSearch)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ObserveMove)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SplitMove)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ObserveStroke)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SplitStroke)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The time of one door walk: validation of a few passable doors, less the
// same map without them, per door.
void PrintDoorWalk() {
    std::vector<core::SceneObject> objects;
    int id = 1;
    constexpr int Doors = 8;
    for (int d = 0; d < Doors; ++d) {
        const float z = -80.0f + 20.0f * static_cast<float>(d);
        objects.push_back(Box(id++, 0, z - 2.6f, 0.1f, 3, 4));
        objects.push_back(Box(id++, 0, z + 2.6f, 0.1f, 3, 4));
        core::SceneObject leaf = Box(id++, 0, z, 0.1f, 2.2f, 1);
        core::SceneDoor door;
        door.pivot_z = -0.5f;
        leaf.door = door;
        objects.push_back(leaf);
    }
    std::vector<core::SceneObject> walls;
    for (const core::SceneObject& o : objects) {
        if (!o.door) walls.push_back(o);
    }
    Map withDoors(256.0f, objects, 600);
    Map without(256.0f, walls, 600);
    const Json args = Json::Object();
    const double a = bench::MedianMicroseconds(
        [&] { benchmark::DoNotOptimize(authoring::ValidateWorld(withDoors.world, args, nullptr)); },
        5);
    const double b = bench::MedianMicroseconds(
        [&] { benchmark::DoNotOptimize(authoring::ValidateWorld(without.world, args, nullptr)); },
        5);
    const authoring::Outcome o = authoring::ValidateWorld(withDoors.world, args, nullptr);
    const std::int64_t walked = o.result.At("counts").At("doors_walked").IntOr(0);
    if (walked > 0) {
        std::printf("inspect.validate: %lld portas andadas, %.2f ms por porta (mediana de 5)\n",
                    static_cast<long long>(walked), (a - b) / 1000.0 / static_cast<double>(walked));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::Initialize(&argc, argv)) return 1;
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3) {
        std::printf("carga da maquina: %.2f %.2f %.2f (1, 5 e 15 min)\n", load[0], load[1],
                    load[2]);
    }
    Map walled(256.0f, WalledSquare(), 600);
    g_walled = &walled;
    std::vector<core::SceneObject> crowd;
    for (int i = 0; i < 5000; ++i) {
        crowd.push_back(Box(i + 1, static_cast<float>(i % 100) * 7.5f - 370.0f,
                            static_cast<float>(i / 100) * 15.0f - 370.0f, 1, 1, 1));
    }
    Map crowded(768.0f, crowd, 5409);
    g_crowded = &crowded;
    Session session;
    g_session = &session;
    bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::PrintRatioOf(reporter, "inspect.walk", "caminhada/busca (alvo <= 1)", "BM_Walk",
                        "BM_GridSearch");
    bench::PrintRatioOf(reporter, "inspect.validate", "validacao/passagem simples (alvo <= 1.5)",
                        "BM_Validate", "BM_PlainPass");
    bench::PrintRatioOf(reporter, "Observe objeto movido", "Observe/SplitWindow (alvo <= 1.3)",
                        "BM_ObserveMove", "BM_SplitMove", bench::Clock::Cpu);
    bench::PrintRatioOf(reporter, "Observe traco no relevo", "Observe/SplitWindow (alvo <= 1.3)",
                        "BM_ObserveStroke", "BM_SplitStroke", bench::Clock::Cpu);
    PrintDoorWalk();
    return 0;
}
