// The launcher's own costs against their peers:
// - start to the first presented frame, the launcher's start-up (services,
//   window, fonts, textures, the home page) in a fresh process of the driver
//   against the same OpenGL window presenting one cleared frame, 20 runs each,
//   interleaved (target: at most 2x);
// - the projects page at the recent list's maximum of 8 entries with every
//   picture loaded, against an empty frame, both to glFinish (target: at most
//   1.5x), with the cost per card and each frame split into what the main
//   thread submits and the wait for glFinish (a software driver bins the
//   draws on the main thread and rasterises them on its own threads at the
//   flush, so the wait is the rasteriser's share); and the same two frames
//   alternated frame by frame, so that both meet the same state of the
//   machine (a shared one drifts between the two benchmarks' runs), with
//   the CPU time the whole process spent on each (the driver's raster
//   threads too: the work the frame asked for, whatever the wall waited).

#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/application_input.h"
#include "core/platform/program_launch.h"
#include "core/platform/project_thumbnail.h"
#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/immediate.h"
#include "core/rhi/opengl/gl_loader.h"
#include "launcher/launcher_app.h"
#include "ui/kit.h"
#include "ui/palette.h"

namespace fs = std::filesystem;
namespace platform = quorin::core::platform;
namespace rhi = quorin::core::rhi;
using namespace quorin::editor;
using namespace quorin::editor::launcher;

namespace {

PFNGLFINISHPROC finish = nullptr;
UI* gui = nullptr;
LauncherApp* gapp = nullptr;

double NowMicroseconds() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU time of every thread of the process so far.
double ProcessCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Timed frames split in two, in microseconds: from the frame's start to the
// batch's last flush, then the wait in glFinish.

struct FrameParts {
    std::vector<double> submit;
    std::vector<double> wait;
    std::vector<double> cpu;  // every thread of the process, the driver's too

    // Draws a frame through `draw`, flushes the batch and waits for it.
    template <typename Draw>
    void Time(Draw&& draw) {
        const double cpuStart = ProcessCpuMicroseconds();
        const double start = NowMicroseconds();
        draw();
        rhi::FlushBatch();
        const double submitted = NowMicroseconds();
        finish();
        submit.push_back(submitted - start);
        wait.push_back(NowMicroseconds() - submitted);
        cpu.push_back(ProcessCpuMicroseconds() - cpuStart);
        // As the window's frame end does after presenting.
        rhi::Shapes().FrameEnded();
    }

    std::vector<double> Totals() const {
        std::vector<double> total;
        for (std::size_t i = 0; i < submit.size(); ++i) total.push_back(submit[i] + wait[i]);
        return total;
    }
};
FrameParts pageParts;
FrameParts emptyParts;

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

void WritePicture(const fs::path& file, int seed) {
    fs::create_directories(file.parent_path());
    const int w = 640, h = 360;
    Image image;
    image.width = w;
    image.height = h;
    image.mipmaps = 1;
    image.format = 7;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<unsigned char>(x * 255 / w);
            p[1] = static_cast<unsigned char>((y + seed * 40) % 256);
            p[2] = static_cast<unsigned char>(seed * 30);
            p[3] = 255;
        }
    image.data = pixels.data();
    quorin::core::SaveImageFile(image, file.string().c_str());
}

// The machine's load over the last minute, as the kernel reports it.
std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string first;
    in >> first;
    return first.empty() ? "desconhecida" : first;
}

// One frame of the launcher's current page, as its main loop draws it.
void DrawPage() {
    FrameRequests requests;
    gui->shared->router.Feed(nullptr);
    gapp->Frame(*gui, requests);
}

void BM_ProjectsPage(benchmark::State& state) {
    for (auto _ : state) pageParts.Time(DrawPage);
}

// The same page after the pictures are gone: every card shows the emblem.
void BM_ProjectsPageEmblems(benchmark::State& state) {
    setenv("LOCALAPPDATA", "/nonexistent-quorin-cache", 1);
    gapp->ForgetThumbnails();
    for (int i = 0; i < 16; ++i) {
        FrameRequests requests;
        gapp->Frame(*gui, requests);
        rhi::FlushBatch();
    }
    for (auto _ : state) {
        DrawPage();
        rhi::FlushBatch();
        finish();
    }
}

// A frame of the launcher's toolkit that only fills the canvas.
void DrawEmpty() {
    gui->shared->router.Feed(nullptr);
    tk::BeginFrame(*gui);
    const Vector2 canvas = tk::CanvasSize(*gui);
    gui->Box(0.0f, 0.0f, canvas.x, canvas.y, tk::Canvas);
    tk::EndFrame(*gui);
}

void BM_EmptyFrame(benchmark::State& state) {
    for (auto _ : state) emptyParts.Time(DrawEmpty);
}

// The page and the empty frame one after the other, `pairs` times, each pair
// in the other order than the last.
void PrintAlternatedFrames(int pairs) {
    FrameParts page, empty;
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            page.Time(DrawPage);
            empty.Time(DrawEmpty);
        } else {
            empty.Time(DrawEmpty);
            page.Time(DrawPage);
        }
    }
    using quorin::bench::Median;
    const double a = Median(page.Totals());
    const double b = Median(empty.Totals());
    std::printf(
        "pagina e quadro vazio alternados (%d pares, medianas): pagina_projetos %.0f us, "
        "quadro_vazio %.0f us; razao %.2f (alvo: no maximo 1.5)\n",
        pairs, a, b, b > 0.0 ? a / b : 0.0);
    const double ca = Median(page.cpu);
    const double cb = Median(empty.cpu);
    std::printf(
        "os mesmos pares, CPU do processo (todas as threads, medianas): pagina_projetos %.0f us, "
        "quadro_vazio %.0f us; razao %.2f\n",
        ca, cb, cb > 0.0 ? ca / cb : 0.0);
}

// Milliseconds from spawning the driver to its first presented frame.
double FirstFrame(const char* mode) {
    const long long before =
        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
    const quorin::core::ProgramRun run =
        quorin::core::RunProgram(QUORIN_LAUNCHER_FIRST_FRAME, {mode}, 4096);
    const std::size_t at = run.output.find("quadro ");
    if (!run.started || run.exitCode != 0 || at == std::string::npos) return -1.0;
    const long long frame = std::atoll(run.output.c_str() + at + 7);
    return static_cast<double>(frame - before) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("bench_launcher: sem tela disponivel; nada foi medido.\n");
        return 0;
    }
    const fs::path scratch =
        fs::temp_directory_path() / ("quorin-bench-launcher-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    setenv("LOCALAPPDATA", (scratch / "cache").c_str(), 1);
    setenv("HOME", (scratch / "usuario").c_str(), 1);
    fs::create_directories(scratch / "usuario");
    const fs::path work = scratch / "trabalho";
    fs::create_directories(work / "assets");
    std::string settings = "lembrar 0\n";
    for (int i = 0; i < 8; ++i) {
        const fs::path root = scratch / "projetos" / ("Projeto " + std::to_string(i + 1));
        WriteFile(root / "projeto.quorin", "nome Projeto " + std::to_string(i + 1) + "\n");
        WritePicture(quorin::core::ProjectThumbnailFile(root), i);
        settings +=
            "projeto " + root.string() + "\nuso " + std::to_string(1765000000 - i * 90000) + "\n";
    }
    WriteFile(work / "maps" / "launcher.settings", settings);
    const fs::path before = fs::current_path();
    fs::current_path(work);

    // Start to the first frame, each side in fresh processes, interleaved.
    std::vector<double> launcher, peer, ratios;
    for (int i = 0; i < 20; ++i) {
        const double a = FirstFrame("launcher");
        const double b = FirstFrame("sdl");
        if (a <= 0.0 || b <= 0.0) continue;
        launcher.push_back(a);
        peer.push_back(b);
        ratios.push_back(a / b);
    }
    quorin::bench::PrintSpread("inicio ate o primeiro quadro, launcher (ms)", launcher, 1);
    quorin::bench::PrintSpread("inicio ate o primeiro quadro, quadro limpo (ms)", peer, 1);
    if (!launcher.empty())
        std::printf(
            "razao primeiro_quadro launcher/quadro_limpo: mediana %.2f, menor %.2f "
            "(%zu pares; alvo: no maximo 2)\n",
            quorin::bench::Median(launcher) / quorin::bench::Median(peer),
            quorin::bench::Least(ratios), ratios.size());

    // The projects page in-process.
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    // The buffers the launcher's own window has; the empty frame shares them.
    platform::RequestColourOnlyBuffers(true);
    if (!platform::OpenAppWindow(1280, 760, "bench_launcher")) {
        std::printf("bench_launcher: a janela nao abriu; a pagina nao foi medida.\n");
        return 0;
    }
    rhi::PrepareDefaults();
    {
        quorin::core::DeviceScope device(quorin::core::Device::Graphics);
        platform::InstallApplicationInput(platform::WindowInputDevice());
        finish = reinterpret_cast<PFNGLFINISHPROC>(quorin::core::gl::Address("glFinish"));
        const fs::path program = quorin::core::ApplicationDirectory();
        ProjectService projects({work, program}, program);
        projects.Load();
        UpdateService updates(quorin::core::kLauncherVersion, scratch / "baixados",
                              quorin::core::jobs::SharedScheduler());
        ProjectCreation creation(quorin::core::jobs::SharedScheduler());
        UI ui;
        ui.locator = quorin::core::LocatorBesideExecutable();
        ui.Init(true);
        LauncherApp::Env env;
        env.projects = &projects;
        env.updates = &updates;
        env.creation = &creation;
        env.programFolder = program;
        auto app = std::make_unique<LauncherApp>(env);
        app->Go(Page::Projects);
        gui = &ui;
        gapp = app.get();
        // Every picture loads, one a frame, before the timing starts.
        for (int i = 0; i < 16; ++i) {
            FrameRequests requests;
            ui.shared->router.Feed(nullptr);
            app->Frame(ui, requests);
            rhi::FlushBatch();
        }
        std::printf("imagens carregadas: %d de 8\n", app->thumbnailReads);
        benchmark::RegisterBenchmark("BM_ProjectsPage", BM_ProjectsPage)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_EmptyFrame", BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
        quorin::bench::TimingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        PrintAlternatedFrames(2000);
        // The pictures' places kept at their drawn size (the drawing cache).
        std::printf("imagens guardadas no tamanho desenhado: %d\n", app->pictureCopies.Kept());
        // Without the pictures, last, since it drops them.
        benchmark::RegisterBenchmark("BM_ProjectsPageEmblems", BM_ProjectsPageEmblems)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(quorin::bench::kRepetitions);
        benchmark::RunSpecifiedBenchmarks(&reporter, std::string("BM_ProjectsPageEmblems"));
        benchmark::Shutdown();
        quorin::bench::PrintRatioOf(reporter, "pagina_projetos", "oito_cartoes/quadro_vazio",
                                    "BM_ProjectsPage", "BM_EmptyFrame");
        quorin::bench::PrintRatioOf(reporter, "pagina_projetos_sem_imagens",
                                    "oito_emblemas/quadro_vazio", "BM_ProjectsPageEmblems",
                                    "BM_EmptyFrame");
        std::printf("renderizador OpenGL: %s\n", quorin::core::gl::Text(0x1F01).c_str());
        const double page = quorin::bench::MedianRealTime(reporter, "BM_ProjectsPage");
        const double empty = quorin::bench::MedianRealTime(reporter, "BM_EmptyFrame");
        if (page > 0.0) std::printf("custo por cartao: %.1f us\n", (page - empty) / 8.0);
        if (!pageParts.wait.empty() && !emptyParts.wait.empty()) {
            using quorin::bench::Median;
            std::printf(
                "quadro em duas partes (medianas, us): pagina_projetos envio %.0f, espera do "
                "glFinish %.0f; quadro_vazio envio %.0f, espera %.0f; razao das esperas %.2f\n",
                Median(pageParts.submit), Median(pageParts.wait), Median(emptyParts.submit),
                Median(emptyParts.wait), Median(pageParts.wait) / Median(emptyParts.wait));
        }
        std::printf("carga da maquina (1 min): %s\n", Load().c_str());
        gui = nullptr;
        gapp = nullptr;
        app->ReleaseThumbnails();
        app.reset();
        ui.Release();
        creation.Close();
        device.Close();
    }
    platform::InstallApplicationInput(nullptr);
    platform::CloseAppWindow();
    fs::current_path(before);
    fs::remove_all(scratch);
    return 0;
}
