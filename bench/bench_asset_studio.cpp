// The asset studio's compile through its import session (a job on the
// scheduler, progress under the session's mutex, the result polled back)
// against CompileAsset alone on the same request: a 40 000-triangle OBJ with
// its texture, replaced in place each time. Target: within 1.05 times.
// Also prints the work the idle editor loop does per second (Update, the
// redraw decision and the settled test, 60 turns a second as when focused)
// and the machine's load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "asset_pipeline/compile_asset.h"
#include "asset_studio/asset_editor.h"
#include "asset_studio/import_session.h"
#include "bench/bench_support.h"
#include "core/foundation/jobs.h"

namespace {

namespace fs = std::filesystem;
constexpr int kSide = 142;  // 141 x 141 quads: 39 762 triangles

const fs::path& Folder() {
    static const fs::path folder = [] {
        const fs::path f = fs::temp_directory_path() / "quorin-bench-estudio";
        fs::remove_all(f);
        fs::create_directories(f / "fonte");
        fs::create_directories(f / "Projeto" / "assets" / "biblioteca");
        std::ofstream obj(f / "fonte" / "relevo.obj");
        obj << "mtllib relevo.mtl\nusemtl chao\n";
        for (int z = 0; z < kSide; ++z) {
            for (int x = 0; x < kSide; ++x) {
                obj << "v " << x * 0.1 << " " << 0.3 * std::sin(x * 0.1) * std::cos(z * 0.13) << " "
                    << z * 0.1 << "\nvt " << x / double(kSide) << " " << z / double(kSide) << "\n";
            }
        }
        for (int z = 0; z + 1 < kSide; ++z) {
            for (int x = 0; x + 1 < kSide; ++x) {
                const int a = z * kSide + x + 1, b = a + 1, c = a + kSide, d = c + 1;
                obj << "f " << a << "/" << a << " " << c << "/" << c << " " << b << "/" << b
                    << "\nf " << b << "/" << b << " " << c << "/" << c << " " << d << "/" << d
                    << "\n";
            }
        }
        std::ofstream(f / "fonte" / "relevo.mtl") << "newmtl chao\nKd 0.6 0.5 0.4\n";
        return f;
    }();
    return folder;
}

quorin::core::CompileRequest Request(const std::string& id) {
    quorin::core::CompileRequest r;
    r.sources = {Folder() / "fonte" / "relevo.obj"};
    r.name = "Relevo";
    r.id = id;
    r.replace = true;
    r.libraryFolder = Folder() / "biblioteca";
    return r;
}

void BM_CompileThroughSession(benchmark::State& state) {
    quorin::editor::ImportSession session(quorin::core::jobs::SharedScheduler());
    for (auto _ : state) {
        if (!session.Compile(Request("relevo_sessao"))) {
            state.SkipWithError("the session refused the compile");
            return;
        }
        quorin::editor::ImportSession::Event event;
        do {
            // The studio polls once a frame; a short sleep keeps this thread
            // off the cores the compile uses.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            event = session.Poll();
        } while (event.kind == quorin::editor::ImportSession::EventKind::None);
        if (event.kind != quorin::editor::ImportSession::EventKind::Compiled) {
            state.SkipWithError(event.message.c_str());
            return;
        }
    }
}

void BM_CompileAsset(benchmark::State& state) {
    for (auto _ : state) {
        quorin::core::CompileResult result;
        std::string error;
        if (!quorin::core::CompileAsset(Request("relevo_direto"), result, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(result.id.data());
    }
}

BENCHMARK(BM_CompileThroughSession)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompileAsset)->Unit(benchmark::kMillisecond)->UseRealTime();

// Work of the idle loop per second, in milliseconds, once per repetition: the
// editor opened on a library of one package, nothing changing.
std::vector<double> IdleWorkPerSecond() {
    quorin::editor::AssetEditor editor;
    editor.paths.root = Folder() / "Projeto";
    {
        quorin::core::CompileRequest r = Request("");
        r.replace = false;
        r.libraryFolder = editor.paths.root / "assets" / "biblioteca";
        quorin::core::CompileResult result;
        std::string error;
        quorin::core::CompileAsset(r, result, error);
    }
    editor.Init({});
    quorin::editor::UI ui;
    quorin::editor::AssetEditor::Input none;
    editor.Resize(ui);
    std::vector<double> perSecond;
    for (int round = 0; round < quorin::bench::kRepetitions; ++round) {
        constexpr int kTurns = 600;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTurns; ++i) {
            editor.Update(ui, &none);
            benchmark::DoNotOptimize(editor.WantsFrame(ui, 0.0));
            benchmark::DoNotOptimize(editor.Settled());
            editor.needsFrame = false;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        perSecond.push_back(ms / kTurns * 60.0);
    }
    return perSecond;
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    Folder();
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "compilar_pela_sessao", "sessao/CompileAsset",
                                "BM_CompileThroughSession", "BM_CompileAsset");
    quorin::bench::PrintSpread("laco_ocioso_trabalho_ms_por_s", IdleWorkPerSecond(), 3);
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    std::printf("carga da maquina (media de 1 min): %.2f em %u nucleos\n", load,
                std::thread::hardware_concurrency());
    quorin::core::jobs::SharedScheduler().Shutdown();
    fs::remove_all(Folder());
    return 0;
}
