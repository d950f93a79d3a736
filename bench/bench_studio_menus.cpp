// The world editor's heaviest menu, the parent picker, on a map of 5 000
// objects in chains four deep: every candidate's world position through its
// parents, the horizontal distances and the 12 nearest as rows, built anew
// on every call. Against a plain loop computing the same world positions
// through WorldProxy and sorting all the distances with std::sort: target
// within 1.5 times. Prints microseconds per build, the ratio of the medians
// and of the least times over the repetitions, and the machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "core/platform/project_paths.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_tools.h"

namespace {

namespace qc = quorin::core;
using quorin::editor::MapEditor;

struct Picker {
    std::unique_ptr<qc::World> world;
    MapEditor editor;

    Picker() {
        qc::ProjectPaths paths;
        paths.root = std::filesystem::temp_directory_path();
        world = std::make_unique<qc::World>(paths);
        qc::Scene scene = qc::BlankScene("Bancada", 1024.0f, 1024.0f, false);
        std::uint32_t seed = 777;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        int id = 1;
        for (int chain = 0; chain < 1250; ++chain) {
            int parent = 0;
            for (int depth = 0; depth < 4; ++depth) {
                qc::SceneObject o;
                o.id = id++;
                o.asset = "caixa";
                o.parent = parent;
                o.x = parent == 0 ? next() * 1000.0f - 500.0f : next() * 4.0f - 2.0f;
                o.z = parent == 0 ? next() * 1000.0f - 500.0f : next() * 4.0f - 2.0f;
                o.yaw = next() * 6.2831853f;
                scene.objects.push_back(o);
                parent = o.id;
            }
        }
        scene.nextId = id;
        world->document.Reset(std::move(scene));
        editor.selection.ids = {2};  // the second link of the first chain
    }
};

Picker& Shared() {
    static Picker picker;
    return picker;
}

void BM_ParentPicker(benchmark::State& state) {
    Picker& p = Shared();
    quorin::editor::EditorContext& ctx = p.editor.Context(*p.world);
    for (auto _ : state) {
        std::vector<quorin::editor::MenuItem> rows = p.editor.MenuItems(ctx, 19);
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_PlainLoopAndSort(benchmark::State& state) {
    Picker& p = Shared();
    const qc::World& world = *p.world;
    const qc::Scene& scene = world.document.scene;
    const qc::GroundHeight ground = [&world](float x, float z) { return world.Height(x, z); };
    for (auto _ : state) {
        const qc::ObjectIndex index(scene);
        const qc::SceneObject me =
            quorin::editor::WorldProxy(scene, *index.Find(2), ground, &index);
        std::vector<float> distances;
        distances.reserve(scene.objects.size());
        for (const qc::SceneObject& object : scene.objects) {
            if (object.id == 2 || object.id == 3 || object.id == 4) continue;
            const qc::SceneObject w = quorin::editor::WorldProxy(scene, object, ground, &index);
            distances.push_back(std::hypot(w.x - me.x, w.z - me.z));
        }
        std::sort(distances.begin(), distances.end());
        benchmark::DoNotOptimize(distances.data());
    }
}

BENCHMARK(BM_ParentPicker)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopAndSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_ParentPicker", "BM_PlainLoopAndSort"})
        quorin::bench::PrintMicroseconds(reporter, name, "montagem");
    quorin::bench::PrintRatioOf(reporter, "menu_pai_5000", "MenuItems(19)/WorldProxy+std::sort",
                                "BM_ParentPicker", "BM_PlainLoopAndSort");
    std::printf("carga da maquina: %s\n", quorin::bench::MachineLoad().c_str());
    benchmark::Shutdown();
    return 0;
}
