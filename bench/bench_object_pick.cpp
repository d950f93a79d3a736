// The viewport's pick: MapEditor::ObjectUnder among 10 000 objects on an
// unchanged scene, against a plain loop of slab tests over the same world
// boxes computed once; both give the same ids on 1 000 random rays (checked
// before timing). Target: within 2 times per pick. The first pick after an
// edit, which has to build the boxes again, is printed apart. Prints
// microseconds per pick (median and range of the repetitions), the ratio
// and the machine's load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu_assets/ray_pick.h"
#include "core/platform/project_paths.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"

namespace {

namespace qc = quorin::core;
using quorin::editor::MapEditor;

// Compares two ways of finding the object under a ray and refuses to time them unless they agree.
// Picking builds a repeatable scene, the boxes of its pickable objects and a list of rays, and one
// shared instance serves the check in main and the benchmarks. The editor's picks go through
// ObjectUnder with a context taken from that world; BruteForce walks the stored boxes instead.
// Those boxes are computed once in the constructor, so they hold only as long as the scene's
// objects stay unchanged.
struct Picking {
    std::unique_ptr<qc::World> world;
    MapEditor editor;
    std::vector<int> ids;
    std::vector<BoundingBox> boxes;
    std::vector<Ray> rays;

    Picking() {
        qc::ProjectPaths paths;
        paths.root = std::filesystem::temp_directory_path();
        world = std::make_unique<qc::World>(paths);
        qc::Scene scene = qc::BlankScene("Bancada", 1024.0f, 1024.0f, false);
        scene.objectLimit = 20000;
        std::uint32_t seed = 4242;
        const auto next = [&seed] {
            // The 32-bit state wraps on overflow, which unsigned arithmetic defines. Its upper 24
            // bits fit a float exactly, so dividing by 2^24 gives a value from 0 up to but not
            // including 1; the fixed seed makes every run see the same scene and rays.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
        };
        int id = 1;
        for (int i = 0; i < 10000; ++i) {
            qc::SceneObject o;
            o.id = id++;
            o.asset = "caixa";
            // One in four hangs below the object before it.
            o.parent = (i % 4 != 0) ? o.id - 1 : 0;
            // Ids form chains of four: 1 is a root, 2 has parent 1, 3 has 2, 4 has 3, and 5 starts
            // the next chain. A root gets x and z from -500 to 500, a child only from -2 to 2.
            o.x = o.parent == 0 ? next() * 1000.0f - 500.0f : next() * 4.0f - 2.0f;
            o.z = o.parent == 0 ? next() * 1000.0f - 500.0f : next() * 4.0f - 2.0f;
            o.y = next() * 3.0f;
            o.yaw = next() * 6.2831853f;
            o.locked = i % 37 == 0;
            scene.objects.push_back(o);
        }
        scene.nextId = id;
        world->document.Reset(std::move(scene));
        const qc::Scene& s = world->document.scene;
        for (const qc::SceneObject& o : s.objects) {
            // ids and boxes grow together, so one index serves both. An object the editor would
            // not pick must stay out, or BruteForce could return it where ObjectUnder does not.
            if (!editor.Pickable(s, o)) continue;
            ids.push_back(o.id);
            boxes.push_back(world->ObjectBounds(o, nullptr));
        }
        for (int i = 0; i < 1000; ++i) {
            // From above the map towards a random ground point, some grazing.
            const Vector3 from{next() * 1000.0f - 500.0f, 20.0f + next() * 200.0f,
                               next() * 1000.0f - 500.0f};
            const Vector3 to{next() * 1000.0f - 500.0f, 0.0f, next() * 1000.0f - 500.0f};
            Vector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The start is at least 20 above the target, so the length is never zero and the
            // division is defined.
            rays.push_back(Ray{from, {d.x / l, d.y / l, d.z / l}});
        }
    }

    int BruteForce(const Ray& ray) const {
        float best = std::numeric_limits<float>::max();
        int result = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const BoundingBox& b = boxes[i];
            const qc::RayHit hit = qc::RayBoxHit(ray, b);
            if (!hit.hit) continue;
            const Vector3 o = ray.position;
            const bool inside = o.x >= b.min.x && o.x <= b.max.x && o.y >= b.min.y &&
                                o.y <= b.max.y && o.z >= b.min.z && o.z <= b.max.z;
            // A box that contains the ray's start gets a distance of at most zero, so it ranks
            // before a box that lies ahead: a distance of 3 from inside scores -3 and beats one of
            // 2 in front. The strict comparison keeps the earlier box on a tie, and 0 comes back
            // when nothing is hit, as ids start at 1.
            const float d = inside ? -std::fabs(hit.distance) : hit.distance;
            if (d < best) {
                best = d;
                result = ids[i];
            }
        }
        return result;
    }
};

Picking& Shared() {
    static Picking picking;
    return picking;
}

void BM_ObjectUnder(benchmark::State& state) {
    Picking& p = Shared();
    quorin::editor::EditorContext& ctx = p.editor.Context(*p.world);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.editor.ObjectUnder(ctx, p.rays[i++ % p.rays.size()]));
    }
}

void BM_BruteForceSlabs(benchmark::State& state) {
    Picking& p = Shared();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(p.BruteForce(p.rays[i++ % p.rays.size()]));
}

void BM_FirstPickAfterEdit(benchmark::State& state) {
    Picking& p = Shared();
    quorin::editor::EditorContext& ctx = p.editor.Context(*p.world);
    std::size_t i = 0;
    for (auto _ : state) {
        // Raised on every iteration, so each pick is the first of a new generation and none can
        // profit from the one before.
        ++p.editor.sceneGeneration;  // what the frame does after a live edit
        benchmark::DoNotOptimize(p.editor.ObjectUnder(ctx, p.rays[i++ % p.rays.size()]));
    }
}

BENCHMARK(BM_ObjectUnder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BruteForceSlabs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPickAfterEdit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    Picking& p = Shared();
    quorin::editor::EditorContext& ctx = p.editor.Context(*p.world);
    int hits = 0;
    for (const Ray& ray : p.rays) {
        const int mine = p.editor.ObjectUnder(ctx, ray), plain = p.BruteForce(ray);
        if (mine != plain) {
            std::printf("ids diferentes: ObjectUnder %d, laco simples %d\n", mine, plain);
            return 1;
        }
        hits += mine != 0 ? 1 : 0;
    }
    std::printf("1000 raios, mesmos ids (%d acertam um objeto)\n", hits);
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"BM_ObjectUnder", "BM_BruteForceSlabs", "BM_FirstPickAfterEdit"})
        quorin::bench::PrintMicroseconds(reporter, name, "escolha");
    quorin::bench::PrintRatioOf(reporter, "escolha_10000", "ObjectUnder/caixas+RayBoxHit",
                                "BM_ObjectUnder", "BM_BruteForceSlabs");
    std::printf("carga da maquina: %s\n", quorin::bench::MachineLoad().c_str());
    benchmark::Shutdown();
    return 0;
}
