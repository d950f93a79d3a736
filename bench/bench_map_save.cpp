// Saving the open map through the editor against the durable write of the
// same bytes: a 600-object map on a 513-sample terrain, without backups and
// when each save also keeps the previous file as a backup copy. Both sides
// write the same text, durably, into the same folder; the backup side makes
// exactly one copy per save (checked), as a person's repeated saves with
// changes do, and trims the folder to ten copies as they would. Prints, per
// side, the median and range over the repetitions of the ratio of totals
// (wall time and thread CPU time), and the machine's load.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/durable_write.h"
#include "core/platform/project_paths.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/documents/backups.h"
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
    long copiesNamed = 0;  // copy names asked of the clock: one per copy made

    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = folder;
        return paths;
    }
    Fixture() {
        // One second per copy: copies are numbered at most 100 per second.
        quorin::editor::UseBackupClock([this, clock = std::time_t{1800000000}]() mutable {
            ++copiesNamed;
            return clock++;
        });
        fs::create_directories(folder / "maps");
        editor.mapPath = folder / "maps" / "mapa.scene";
        world.document.Reset(scenes[0]);
        editor.Save(world);
    }
    ~Fixture() {
        quorin::editor::UseBackupClock(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Alternates two maps, so every save changes the file.
    void Change() {
        next ^= 1;
        world.document.Reset(scenes[next]);
        world.document.Text();  // the text is the document's, made before either side writes
    }
};

Fixture* g = nullptr;

double Seconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and thread CPU seconds of one call.
struct Spent {
    double real = 0.0;
    double cpu = 0.0;
};
template <typename Work>
Spent Time(Work&& work) {
    const double real = Seconds(CLOCK_MONOTONIC);
    const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID);
    work();
    return {Seconds(CLOCK_MONOTONIC) - real, Seconds(CLOCK_THREAD_CPUTIME_ID) - cpu};
}

// Every iteration saves the next text through the editor and writes the same
// text durably to a file of its own in the map's folder, in turns of order,
// so that a busy neighbour and the file system's journal weigh on both alike.
// The iteration time is the editor's save; the counters hold the ratios of
// the repetition's totals.
void SaveAgainstPeer(benchmark::State& state, bool backups) {
    Fixture& f = *g;
    f.editor.session.enabled = backups;
    const fs::path peer = f.editor.mapPath.parent_path() / "par.scene";
    // One save first, untimed: afterwards the newest copy never holds what the
    // map holds, so every timed save with backups makes one copy.
    f.Change();
    f.editor.Save(f.world);
    const long before = f.copiesNamed;
    long saves = 0;
    Spent save, durable;
    for (auto _ : state) {
        f.Change();
        const std::string& text = f.world.document.Text();
        Spent mine, theirs;
        auto editorSave = [&] {
            mine = Time([&] {
                if (!f.editor.Save(f.world)) state.SkipWithError(f.editor.status.c_str());
            });
        };
        auto peerWrite = [&] {
            theirs = Time([&] {
                if (qc::WriteFileDurably(peer, text, qc::FileEncoding::Binary).code != 0) {
                    state.SkipWithError("a gravacao duravel falhou");
                }
            });
        };
        if (saves % 2 == 0) {
            editorSave();
            peerWrite();
        } else {
            peerWrite();
            editorSave();
        }
        ++saves;
        state.SetIterationTime(mine.real);
        save.real += mine.real;
        save.cpu += mine.cpu;
        durable.real += theirs.real;
        durable.cpu += theirs.cpu;
    }
    if (backups && f.copiesNamed - before != saves) {
        state.SkipWithError("nem toda gravacao fez exatamente uma copia");
    }
    if (durable.real > 0.0 && durable.cpu > 0.0) {
        state.counters["par_ms"] = 1e3 * durable.real / static_cast<double>(saves);
        state.counters["razao"] = save.real / durable.real;
        state.counters["razao_cpu"] = save.cpu / durable.cpu;
    }
}

void BM_SaveWithoutBackups(benchmark::State& state) { SaveAgainstPeer(state, false); }
void BM_SaveWithBackup(benchmark::State& state) { SaveAgainstPeer(state, true); }

BENCHMARK(BM_SaveWithoutBackups)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWithBackup)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps each repetition's ratio counters by benchmark function.
class RatioReporter : public quorin::bench::TimingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto real = run.counters.find("razao");
            const auto cpu = run.counters.find("razao_cpu");
            if (real == run.counters.end() || cpu == run.counters.end()) continue;
            ratios[run.run_name.function_name].push_back(real->second.value);
            cpuRatios[run.run_name.function_name].push_back(cpu->second.value);
        }
        TimingReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> ratios, cpuRatios;
};

void Print(const RatioReporter& reporter, const char* label, const char* function, double target) {
    for (const bool cpu : {false, true}) {
        const auto& table = cpu ? reporter.cpuRatios : reporter.ratios;
        const auto found = table.find(function);
        if (found == table.end() || found->second.empty()) continue;
        std::vector<double> ratios = found->second;
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        std::printf("razao %s/WriteFileDurably (%s): mediana %.2f, de %.2f a %.2f (%zu repeticoes)",
                    label, cpu ? "tempo de CPU" : "tempo real", median, ratios.front(),
                    ratios.back(), ratios.size());
        if (!cpu) std::printf("; alvo <= %.1f: %s", target, median <= target ? "dentro" : "FORA");
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const std::string loadBefore = quorin::bench::MachineLoad();
    {
        Fixture fixture;
        g = &fixture;
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        Print(reporter, "MapEditor::Save sem copias", "BM_SaveWithoutBackups", 1.3);
        Print(reporter, "MapEditor::Save com copia", "BM_SaveWithBackup", 2.3);
        g = nullptr;
    }
    std::printf("carga da maquina (1, 5, 15 min): antes %s, depois %s\n", loadBefore.c_str(),
                quorin::bench::MachineLoad().c_str());
    return 0;
}
