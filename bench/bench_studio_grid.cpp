// A drawn frame of the sample map in the world editor's view while the
// camera orbits, with the ground grid shown, against the same frame with the
// grid hidden (target: at most 1.1 times). The sample project is made by its
// generator into a folder of its own, its map loaded into a World with its
// runtime and baked as the editor opens it; each frame turns the orbit a
// little and draws the world and the editor's overlay into a 1280 x 720
// target, as the editor draws its viewport, then reads the target back so the
// frame is finished before the clock stops. Both sides orbit alike, so every
// grid frame is a camera change the grid must follow, and every repetition of
// either side starts from the same heading and clock: the two draw the same
// frames of the same view, and the ratios pair like with like. Prints the median,
// least and greatest of the per-repetition ratios, of the frame's wall time
// and of the main thread's CPU time, the grid's own cost on the main thread
// in the editor's overlay drawn alone, its build time per orbit frame, and
// the machine's load.
// Without a display it says so and measures nothing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/scene/scene_file.h"
#include "studio/map_editor.h"
#include "studio/sample/sample_description.h"
#include "studio/sample/sample_project.h"
#include "tests/core/world/world_gallery.h"

namespace {

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;
namespace gallery = quorin::test::gallery;
namespace sample = quorin::editor::sample;
using quorin::editor::EditorContext;
using quorin::editor::MapEditor;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// A software rasteriser takes a fifth of a second or more a frame on a loaded
// machine: a few frames per repetition keep the run short, and enough of them
// that one slow frame does not decide a repetition's ratio.
constexpr int kFramesPerRepetition = 8;

struct Stage {
    gallery::MapBed* bed = nullptr;
    qc::Renderer* renderer = nullptr;
    MapEditor* editor = nullptr;
    EditorContext* ctx = nullptr;
    RenderTexture target{};
    float time = 1.0f;
    // Where every repetition starts: the heading and clock of the settled view.
    float startYaw = 0.0f;
    float startTime = 1.0f;
};

Stage* g = nullptr;

void DrawFrame() {
    // About a sixth of a degree a frame: a slow drag of the orbit.
    g->editor->camera.yaw += 0.003f;
    g->renderer->Draw(g->bed->runtime.RenderView(), g->editor->Camera(), g->time, &g->target,
                      [] { g->editor->Overlay(*g->ctx); });
    g->time += 1.0f / 60.0f;
    Image pixels = rhi::ReadTexture(g->target.texture);
    qc::FreeImage(pixels);
}

// Back to the heading and clock every repetition starts from.
void Rewind() {
    g->editor->camera.yaw = g->startYaw;
    g->time = g->startTime;
}

void OrbitFrames(benchmark::State& state, bool grid) {
    g->editor->showGrid = grid;
    Rewind();
    for (auto _ : state) DrawFrame();
}

void BM_OrbitWithGrid(benchmark::State& s) { OrbitFrames(s, true); }
void BM_OrbitWithoutGrid(benchmark::State& s) { OrbitFrames(s, false); }

// The editor's overlay alone, drawn over the last frame into the same target
// and finished, for the same orbit: its CPU time with the grid less without
// it is the grid's own cost on the main thread, build and drawing, away from
// the world's frame and its noise.
void OverlayFrames(benchmark::State& state, bool grid) {
    g->editor->showGrid = grid;
    Rewind();
    for (auto _ : state) {
        g->editor->camera.yaw += 0.003f;
        rhi::BeginTarget(g->target);
        g->editor->Overlay(*g->ctx);
        rhi::EndTarget();
        Image pixels = rhi::ReadTexture(g->target.texture);
        qc::FreeImage(pixels);
    }
    Rewind();
}

void BM_OverlayWithGrid(benchmark::State& s) { OverlayFrames(s, true); }
void BM_OverlayWithoutGrid(benchmark::State& s) { OverlayFrames(s, false); }

// The grid's own build for the same orbit, without drawing: printed beside
// the ratio to tell the build from the drawing of its lines.
void BM_GridBuildWhileOrbiting(benchmark::State& state) {
    MapEditor& editor = *g->editor;
    const qc::World& world = g->bed->world;
    std::size_t segments = 0;
    // Built over the last grid's storage, as the editor's cache builds it.
    std::vector<quorin::editor::GridSegment> built;
    Rewind();
    for (auto _ : state) {
        editor.camera.yaw += 0.003f;
        quorin::editor::GridParameters grid;
        grid.target = editor.camera.target;
        grid.orbitDistance = editor.camera.distance;
        grid.camera = editor.Camera();
        grid.viewHeight = kHeight;
        grid.simplify = editor.thinGrid;
        quorin::editor::BuildGrid(
            grid, world.document.scene.terrain,
            [&world](float x, float z) { return world.Height(x, z); }, built);
        segments = built.size();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segmentos"] = static_cast<double>(segments);
    // Its hundreds of turns must not leave the frames of the other two elsewhere.
    Rewind();
}

BENCHMARK(BM_OrbitWithGrid)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kFramesPerRepetition);
BENCHMARK(BM_OrbitWithoutGrid)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kFramesPerRepetition);
BENCHMARK(BM_OverlayWithGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);
BENCHMARK(BM_OverlayWithoutGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);
BENCHMARK(BM_GridBuildWhileOrbiting)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// Median, least and greatest of the per-repetition ratios of one clock.
void PrintRatio(const char* clock, const std::vector<double>& with,
                const std::vector<double>& without, double target) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < with.size() && i < without.size(); ++i) {
        if (without[i] > 0.0) ratios.push_back(with[i] / without[i]);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf(
        "razao com grade/sem grade (%s): mediana %.3f (%.2f ms/%.2f ms), menor %.3f, maior %.3f "
        "(%zu repeticoes; alvo <= %.1f: %s)\n",
        clock, median, quorin::bench::Median(with), quorin::bench::Median(without), ratios.front(),
        ratios.back(), ratios.size(), target, median <= target ? "dentro" : "FORA");
}

void Print(const quorin::bench::TimingReporter& reporter) {
    const auto a = reporter.functions.find("BM_OrbitWithGrid");
    const auto b = reporter.functions.find("BM_OrbitWithoutGrid");
    if (a == reporter.functions.end() || b == reporter.functions.end()) return;
    PrintRatio("tempo real do quadro", a->second.real, b->second.real, 1.1);
    // The rasteriser's own threads draw the frame; the editor's main thread
    // builds it, and that is where the grid is built.
    PrintRatio("CPU da linha principal", a->second.cpu, b->second.cpu, 1.1);
    const auto c = reporter.functions.find("BM_OverlayWithGrid");
    const auto d = reporter.functions.find("BM_OverlayWithoutGrid");
    if (c != reporter.functions.end() && d != reporter.functions.end()) {
        std::printf(
            "grade na camada do editor por quadro em orbita: CPU %.2f ms (%.2f ms com, %.2f ms "
            "sem), tempo real %.2f ms\n",
            quorin::bench::Median(c->second.cpu) - quorin::bench::Median(d->second.cpu),
            quorin::bench::Median(c->second.cpu), quorin::bench::Median(d->second.cpu),
            quorin::bench::Median(c->second.real) - quorin::bench::Median(d->second.real));
    }
    const auto build = reporter.functions.find("BM_GridBuildWhileOrbiting");
    if (build != reporter.functions.end() && !build->second.real.empty()) {
        std::printf("construcao da grade por quadro em orbita: mediana %.2f ms\n",
                    quorin::bench::Median(build->second.real));
    }
    std::printf("carga %s\n", quorin::bench::MachineLoad().c_str());
}

// Makes the sample, opens its map and measures; false when a step failed.
bool Measure(const qc::ProjectPaths& paths, qc::jobs::Scheduler& scheduler,
             quorin::bench::TimingReporter& reporter) {
    std::ifstream in(QUORIN_SAMPLE_DESCRIPTION, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sample::SampleDescription description;
    std::string error;
    sample::SampleReport made;
    if (!sample::ReadSampleDescription(text, description, error) ||
        !sample::MakeSampleProject(description, paths.root, {}, {}, made, error)) {
        std::printf("bench_studio_grid: a amostra nao foi feita: %s\n", error.c_str());
        return false;
    }
    qc::Scene scene;
    if (!qc::LoadScene(paths.Maps() / "mundo.scene", scene)) {
        std::printf("bench_studio_grid: o mapa da amostra nao foi lido.\n");
        return false;
    }
    gallery::MapBed bed(paths, scene, scheduler);
    bed.runtime.library.reader = nullptr;  // the models themselves, as the editor loads them
    bed.runtime.library.Refresh();
    // The village, where the view of a freshly opened sample lies.
    const float x = -42.0f, z = 35.0f;
    if (!bed.Bake(x, z)) {
        std::printf("bench_studio_grid: o mapa da amostra nao foi preparado.\n");
        return false;
    }
    qc::Renderer renderer;
    renderer.Init();
    if (!renderer.ready) {
        std::printf("bench_studio_grid: o renderizador nao iniciou.\n");
        return false;
    }
    renderer.asyncCook = false;
    renderer.editing = true;
    renderer.showPlayer = false;
    bool ok = true;
    {
        MapEditor editor;
        EditorContext& ctx = editor.Context(bed.world);
        editor.viewportRect = editor.viewportPixels =
            Rectangle{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
        editor.camera.target = {x, bed.world.Height(x, z), z};
        editor.camera.distance = 60.0f;
        editor.camera.pitch = 0.6f;
        Stage stage;
        stage.bed = &bed;
        stage.renderer = &renderer;
        stage.editor = &editor;
        stage.ctx = &ctx;
        stage.target = rhi::CreateRenderTarget(kWidth, kHeight);
        g = &stage;
        // Until every sector and the water are on the GPU, as a settled view is.
        for (int i = 0; i < 64; ++i) {
            DrawFrame();
            bed.runtime.Pump(8);
            if (i >= 2 && renderer.waitingSectors == 0 && !renderer.waterSurfacePending) break;
        }
        stage.startYaw = editor.camera.yaw;
        stage.startTime = stage.time;
        // The measured frames once each way untimed, so whatever either side
        // prepares the first time it draws them is ready before the clock runs.
        for (const bool grid : {true, false}) {
            editor.showGrid = grid;
            Rewind();
            for (int i = 0; i < kFramesPerRepetition; ++i) DrawFrame();
        }
        ok = stage.target.id != 0;
        if (ok) benchmark::RunSpecifiedBenchmarks(&reporter);
        g = nullptr;
        rhi::DestroyFramebuffer(stage.target.id);
        rhi::DestroyTexture(stage.target.texture.id);
    }
    renderer.ReleaseWater();
    renderer.Release();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("bench_studio_grid: sem tela disponivel; nada foi medido.\n");
        return 0;
    }
    // The loaders make textures only while the application window is open.
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    if (!qc::platform::OpenAppWindow(64, 64, "grade")) {
        std::printf("bench_studio_grid: a janela nao abriu; nada foi medido.\n");
        return 1;
    }
    quorin::bench::TimingReporter reporter;
    bool ok = false;
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        gallery::ProjectFolder project;
        qc::jobs::Scheduler scheduler(qc::jobs::SchedulerLimits{1, 2, 256, 1024});
        ok = Measure(project.paths, scheduler, reporter);
        scope.Close();
    }
    qc::platform::CloseAppWindow();
    benchmark::Shutdown();
    if (ok) Print(reporter);
    return ok ? 0 : 1;
}
