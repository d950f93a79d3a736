// Library pictures made by PumpThumbnails, per asset: from photo files against
// decoding the same PNG with stb_image (LoadImageFile), averaging its mip
// chain on the CPU in a plain loop and uploading every level (target: within
// 1.2 times); shot afresh against drawing the
// same model once into a 384 x 288 target with the surface preview and
// reading it back (target: within 1.5 times). Under a display (Xvfb in CI).
//
// The asset studio's compile through its import session (a job on the
// scheduler, progress under the session's mutex, the result polled back)
// against CompileAsset alone on this thread, on the same request: a
// 40 000-triangle OBJ with its texture, replaced in place each time, both
// packages made once before any timing so every timed compile is a
// replacement of an id of the same length in the same library folder.
// Target: within 1.05 times, read from the paired rounds' median ratio of
// the process's CPU time ("pareada (CPU do processo)", every thread: the
// compile runs on a worker on one side and on this thread on the other).
// Each compile writes its package durably, and the fsyncs make wall time
// swing by a third from run to run on a shared disk, so the wall ratios
// (the paired one and the benchmarks' own) are printed beside it as a check,
// not as the target. The session is polled every millisecond: the studio
// polls once a frame, and a tighter poll would bill the waiting thread's
// wake-ups (a few per cent of CPU at 200 us) to the session. Each side's
// page faults per compile are printed too. Like the studio, this program sets
// its heap, first thing in main, to keep freed memory for reuse
// (KeepFreedMemoryForReuse), so the figures are those of the studio's own
// memory policy: without it a worker's heap, emptied when its compile ends,
// hands its pages back to the system and faults them in again on the next
// compile, where this thread's fuller heap reuses its own.
// Also prints the work the idle editor loop does per second (Update, the
// redraw decision and the settled test, 60 turns a second as when focused)
// and the machine's load.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
#include "core/platform/memory_policy.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"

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

// The two sides' ids: of one length, so the package paths, lock names and
// manifests the two write are alike.
constexpr const char* kSessionId = "relevo_sessao";
constexpr const char* kDirectId = "relevo_direto";

// Sleeping this long between polls keeps the waiting thread's own CPU time
// near one per cent of a compile and adds half a millisecond to its wall time
// on average (under one per cent).
constexpr auto kPollInterval = std::chrono::milliseconds(1);

// One compile through the session, polled as the studio does; the failure
// text, or empty once the package is compiled.
std::string CompileOnceThroughSession(quorin::editor::ImportSession& session) {
    if (!session.Compile(Request(kSessionId))) return "A sessão recusou a compilação.";
    quorin::editor::ImportSession::Event event;
    do {
        std::this_thread::sleep_for(kPollInterval);
        event = session.Poll();
    } while (event.kind == quorin::editor::ImportSession::EventKind::None);
    if (event.kind == quorin::editor::ImportSession::EventKind::Compiled) return {};
    return event.message.empty() ? "A compilação falhou sem dizer por quê." : event.message;
}

// One compile on this thread; the failure text, or empty.
std::string CompileOnceDirectly() {
    quorin::core::CompileResult result;
    std::string error;
    if (!quorin::core::CompileAsset(Request(kDirectId), result, error)) return error;
    benchmark::DoNotOptimize(result.id.data());
    return {};
}

void BM_CompileThroughSession(benchmark::State& state) {
    quorin::editor::ImportSession session(quorin::core::jobs::SharedScheduler());
    for (auto _ : state) {
        const std::string failure = CompileOnceThroughSession(session);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
}

void BM_CompileAsset(benchmark::State& state) {
    for (auto _ : state) {
        const std::string failure = CompileOnceDirectly();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
}

// --- library pictures

constexpr int kAssets = 12;

// An editor on a library of kAssets packages whose photos are on disk.
quorin::editor::AssetEditor& Pictures() {
    static quorin::editor::AssetEditor* editor = [] {
        const fs::path project = Folder() / "Fotos";
        fs::create_directories(project / "assets" / "biblioteca");
        for (int i = 0; i < kAssets; ++i) {
            quorin::core::CompileRequest r = Request("");
            r.replace = false;
            r.name = "Relevo " + std::to_string(i);
            r.libraryFolder = project / "assets" / "biblioteca";
            quorin::core::CompileResult result;
            std::string error;
            quorin::core::CompileAsset(r, result, error);
        }
        auto* e = new quorin::editor::AssetEditor();
        e->paths.root = project;
        e->controller.index_file = Folder() / "indice.txt";
        e->openFromIndex = false;  // every package loaded, for the fresh shots
        e->Init({});
        e->renderer.photos.folder = Folder() / "fotos";
        for (int i = 0; i < kAssets; ++i) {
            Image photo = e->renderer.TakePhoto(e->library, i);
            quorin::core::FreeImage(photo);
        }
        return e;
    }();
    return *editor;
}

// Asks for every package once and pumps until all are made; the pictures made.
int MakeAll(quorin::editor::AssetEditor& e, bool fresh) {
    auto& cache = e.renderer.thumbnails;
    cache.Clear();
    ++cache.frame;
    for (int i = 0; i < kAssets; ++i) {
        quorin::editor::ThumbnailKey key = e.ThumbKey(i, 48, 36);
        if (fresh) key.generation = 1;  // shoot, do not read the file
        cache.Request(key, false);
    }
    const int made = e.renderer.PumpThumbnails(
        e.library, [](const quorin::editor::ThumbnailKey&) { return true; }, 1e9);
    quorin::core::rhi::FlushBatch();
    return made;
}

void BM_PumpThumbnailsFromPhotos(benchmark::State& state) {
    auto& e = Pictures();
    for (auto _ : state) {
        if (MakeAll(e, false) != kAssets) {
            state.SkipWithError("not every picture was made");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

// The peer's own mip chain: each level the 2 x 2 average of the one above,
// packed after the first in one block, as a texture upload takes them. The
// pictures are the photos' 8-bit RGB or RGBA; the studio builds its chain
// the same way, on the CPU, so both sides make one upload of every level.
void PlainMipChain(Image& image, int channels) {
    std::vector<unsigned char> block(static_cast<unsigned char*>(image.data),
                                     static_cast<unsigned char*>(image.data) +
                                         static_cast<std::size_t>(image.width) * image.height *
                                             channels);
    int w = image.width, h = image.height, levels = 1;
    std::size_t in = 0;
    while (w > 1 || h > 1) {
        const int ow = std::max(1, w / 2), oh = std::max(1, h / 2);
        const std::size_t out = block.size();
        block.resize(out + static_cast<std::size_t>(ow) * oh * channels);
        for (int y = 0; y < oh; ++y) {
            const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (int x = 0; x < ow; ++x) {
                const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                for (int c = 0; c < channels; ++c) {
                    const auto at = [&](int px, int py) {
                        return static_cast<int>(
                            block[in + (static_cast<std::size_t>(py) * w + px) * channels + c]);
                    };
                    block[out + (static_cast<std::size_t>(y) * ow + x) * channels + c] =
                        static_cast<unsigned char>(
                            (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        }
        in = out;
        w = ow;
        h = oh;
        ++levels;
    }
    quorin::core::FreeImage(image);
    image.data = std::malloc(block.size());
    std::memcpy(image.data, block.data(), block.size());
    image.mipmaps = levels;
}

void BM_StbDecodeAndUpload(benchmark::State& state) {
    auto& e = Pictures();
    std::vector<std::string> files;
    for (int i = 0; i < kAssets; ++i) {
        files.push_back(e.renderer.photos.File(e.renderer.photos.Key(e.library, i)).string());
    }
    std::vector<Texture> textures(kAssets);
    for (auto _ : state) {
        for (int i = 0; i < kAssets; ++i) {
            Image image = quorin::core::LoadImageFile(files[i].c_str());
            const int width = image.width, height = image.height;
            const int channels =
                image.format == quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
            PlainMipChain(image, channels);
            Texture& t = textures[i];
            if (t.id != 0 && t.width == width && t.height == height) {
                quorin::core::rhi::WriteTextureLevels(t, image.data, image.mipmaps);
            } else {
                if (t.id != 0) quorin::core::rhi::DestroyTexture(t.id);
                t = quorin::core::rhi::CreateTexture(image);
            }
            quorin::core::rhi::SetFilter(t, quorin::core::rhi::Filter::Trilinear);
            quorin::core::FreeImage(image);
        }
        quorin::core::rhi::FlushBatch();
    }
    for (Texture& t : textures) quorin::core::rhi::DestroyTexture(t.id);
    state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_PumpThumbnailsFreshShots(benchmark::State& state) {
    auto& e = Pictures();
    for (auto _ : state) {
        if (MakeAll(e, true) != kAssets) {
            state.SkipWithError("not every picture was shot");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_DrawOnceAndReadBack(benchmark::State& state) {
    auto& e = Pictures();
    quorin::core::SurfacePreview preview;
    preview.Init();
    RenderTexture target = quorin::core::rhi::CreateRenderTarget(384, 288);
    for (auto _ : state) {
        for (int i = 0; i < kAssets; ++i) {
            const quorin::core::SceneAsset& entry = e.library.entries[static_cast<std::size_t>(i)];
            const BoundingBox& box = entry.bounds;
            const float size = std::max(box.max.x - box.min.x, box.max.z - box.min.z);
            Camera3D camera;
            camera.position = Vector3{1.05f * size, 0.68f * size, 1.28f * size};
            camera.target = Vector3{0.0f, 0.0f, 0.0f};
            camera.up = Vector3{0.0f, 1.0f, 0.0f};
            camera.fovy = 42.0f;
            quorin::core::rhi::BeginTarget(target);
            quorin::core::rhi::ClearTarget(Color{38, 38, 42, 255});
            quorin::core::rhi::BeginCamera(camera);
            preview.Draw(entry.model, entry.transform, camera.position);
            quorin::core::rhi::EndCamera();
            quorin::core::rhi::EndTarget();
            Image image = quorin::core::rhi::ReadTexture(target.texture);
            benchmark::DoNotOptimize(image.data);
            quorin::core::FreeImage(image);
        }
    }
    quorin::core::rhi::DestroyFramebuffer(target.id);
    quorin::core::rhi::DestroyTexture(target.texture.id);
    preview.Release();
    state.SetItemsProcessed(state.iterations() * kAssets);
}

BENCHMARK(BM_PumpThumbnailsFromPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StbDecodeAndUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PumpThumbnailsFreshShots)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawOnceAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

// Process CPU time in the CPU column: the session's compile runs on a worker,
// which the calling thread's own clock would not see.
BENCHMARK(BM_CompileThroughSession)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_CompileAsset)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Minor page faults of the whole process so far: memory the allocator handed
// back to the system and touched afresh, which the compile on a worker
// thread meets far more often than the one on this thread.
long ProcessMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double ProcessCpuMillis() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The two compiles side by side, round after round, the order swapped each
// round, so a machine whose load drifts weighs on both alike. Per round the
// ratio session/direct of wall time and of the process's CPU time (every
// thread: the compile runs on the scheduler's workers on one side and on this
// thread on the other). The first round warms both sides and is not kept.
struct PairedRatios {
    std::vector<double> wall, cpu;
    std::vector<double> faults[2];  // per compile: through the session, then direct
};
PairedRatios PairedCompiles() {
    quorin::editor::ImportSession session(quorin::core::jobs::SharedScheduler());
    PairedRatios out;
    constexpr int kRounds = 16;
    for (int round = 0; round <= kRounds; ++round) {
        double wall[2] = {}, cpu[2] = {};
        for (int turn = 0; turn < 2; ++turn) {
            const bool throughSession = (turn == 0) == (round % 2 == 0);
            const long f0 = ProcessMinorFaults();
            const double c0 = ProcessCpuMillis();
            const auto t0 = std::chrono::steady_clock::now();
            const std::string failure =
                throughSession ? CompileOnceThroughSession(session) : CompileOnceDirectly();
            if (!failure.empty()) {
                std::printf("A compilação pareada falhou: %s\n", failure.c_str());
                return {};
            }
            const int side = throughSession ? 0 : 1;
            wall[side] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            cpu[side] = ProcessCpuMillis() - c0;
            if (round > 0) out.faults[side].push_back(double(ProcessMinorFaults() - f0));
        }
        if (round == 0) continue;
        if (wall[1] > 0.0) out.wall.push_back(wall[0] / wall[1]);
        if (cpu[1] > 0.0) out.cpu.push_back(cpu[0] / cpu[1]);
    }
    return out;
}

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
    // The studio's memory policy, set as its main sets it: before any thread.
    quorin::core::platform::KeepFreedMemoryForReuse();
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    Folder();
    {
        // Both packages exist before any timing, so no timed compile is the
        // one that creates its folder instead of replacing it.
        quorin::editor::ImportSession session(quorin::core::jobs::SharedScheduler());
        const std::string failures = CompileOnceThroughSession(session) + CompileOnceDirectly();
        if (!failures.empty()) {
            std::printf("A compilação inicial falhou: %s\n", failures.c_str());
            return 1;
        }
    }
    namespace platform = quorin::core::platform;
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    const bool window = platform::OpenAppWindow(320, 240, "quorin-bench-estudio");
    if (window) {
        quorin::core::rhi::PrepareDefaults();
        Pictures();
    } else {
        std::printf("sem janela: as miniaturas ficam de fora\n");
        benchmark::ClearRegisteredBenchmarks();
        benchmark::RegisterBenchmark("BM_CompileThroughSession", BM_CompileThroughSession)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark("BM_CompileAsset", BM_CompileAsset)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime();
    }
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "miniaturas_de_fotos", "PumpThumbnails/stb+envio",
                                "BM_PumpThumbnailsFromPhotos", "BM_StbDecodeAndUpload");
    quorin::bench::PrintRatioOf(reporter, "miniaturas_novas", "PumpThumbnails/desenho+leitura",
                                "BM_PumpThumbnailsFreshShots", "BM_DrawOnceAndReadBack");
    quorin::bench::PrintRatioOf(reporter, "compilar_pela_sessao", "sessao/CompileAsset",
                                "BM_CompileThroughSession", "BM_CompileAsset");
    quorin::bench::PrintRatioOf(reporter, "compilar_pela_sessao_cpu", "sessao/CompileAsset",
                                "BM_CompileThroughSession", "BM_CompileAsset",
                                quorin::bench::Clock::Cpu);
    const PairedRatios paired = PairedCompiles();
    const auto printPaired = [](const char* what, std::vector<double> values) {
        if (values.empty()) return;
        std::sort(values.begin(), values.end());
        std::printf(
            "razao compilar_pela_sessao pareada (%s): mediana %.2f, de %.2f a %.2f (%zu "
            "rodadas)\n",
            what, values[values.size() / 2], values.front(), values.back(), values.size());
    };
    printPaired("tempo de relogio", paired.wall);
    printPaired("CPU do processo", paired.cpu);
    if (!paired.faults[0].empty() && !paired.faults[1].empty()) {
        std::printf("falhas de pagina por compilacao (medianas): %.0f pela sessao, %.0f direto\n",
                    quorin::bench::Median(paired.faults[0]),
                    quorin::bench::Median(paired.faults[1]));
    }
    quorin::bench::PrintSpread("laco_ocioso_trabalho_ms_por_s", IdleWorkPerSecond(), 3);
    double load = 0.0;
    std::ifstream("/proc/loadavg") >> load;
    std::printf("carga da maquina (media de 1 min): %.2f em %u nucleos\n", load,
                std::thread::hardware_concurrency());
    if (window) {
        Pictures().Release();
        platform::CloseAppWindow();
    }
    quorin::core::jobs::SharedScheduler().Shutdown();
    fs::remove_all(Folder());
    return 0;
}
