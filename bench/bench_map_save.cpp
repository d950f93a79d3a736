// Saving the open map through the editor against the durable write of the
// same bytes: a 600-object map on a 513-sample terrain, without backups and
// when each save also copies the previous file into the backups. Prints the
// median ratio of each against the durable write alone.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/backups.h"
#include "studio/map_editor.h"

namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;
using quorin::editor::MapEditor;

qc::Scene BenchScene(const std::string& name) {
    qc::Scene scene = qc::BlankScene(name, 256.0f, 256.0f, false);
    scene.terrain.samples = 513;
    scene.terrain.Fill([](float x, float z) { return 0.01f * x + 0.02f * z; });
    for (int i = 0; i < 600; ++i) {
        qc::SceneObject o;
        o.id = scene.nextId++;
        o.asset = "caixa";
        o.name = "Caixa " + std::to_string(i);
        o.x = static_cast<float>(i % 30) * 4.0f - 60.0f;
        o.z = static_cast<float>(i / 30) * 4.0f - 40.0f;
        scene.objects.push_back(o);
    }
    return scene;
}

struct Fixture {
    fs::path folder =
        fs::temp_directory_path() / ("quorin-bench-save-" + std::to_string(::getpid()));
    qc::World world{Paths()};
    MapEditor editor;
    qc::Scene scenes[2] = {BenchScene("Um"), BenchScene("Dois")};
    int next = 0;

    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = folder;
        return paths;
    }
    Fixture() {
        // One second per save: copies are numbered at most 100 per second.
        quorin::editor::UseBackupClock(
            [clock = std::time_t{1800000000}]() mutable { return clock++; });
        fs::create_directories(folder / "maps");
        editor.mapPath = folder / "maps" / "mapa.scene";
        world.document.Reset(scenes[0]);
        editor.Save(world);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Alternates two maps, so every save changes the file.
    void Change() {
        next ^= 1;
        world.document.Reset(scenes[next]);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_DurableWrite(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        f.Change();
        const std::string& text = f.world.document.Text();
        state.ResumeTiming();
        qc::WriteFileDurably(f.editor.mapPath, text, qc::FileEncoding::Binary);
    }
}

void BM_EditorSave(benchmark::State& state) {
    Fixture& f = Shared();
    f.editor.session.enabled = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.Change();
        f.world.document.Text();
        state.ResumeTiming();
        if (!f.editor.Save(f.world)) state.SkipWithError(f.editor.status.c_str());
    }
}

BENCHMARK(BM_DurableWrite)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_EditorSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(7);

}  // namespace

BENCHMARK_MAIN();
