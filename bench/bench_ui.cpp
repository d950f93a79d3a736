// Cost of the UI toolkit per widget: one frame with a panel of 200 mixed
// widgets against an empty frame (the named peer: the frame bracket alone).
// The UI calls are timed with the shared 2D batch filling as in a program and
// the batch dropped undrawn; the flush of that batch to the GPU is timed apart.
// Prints the cost per widget in microseconds (target: at most 5). Needs a
// display for the glyph atlases (Xvfb is fine).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/platform/application_input.h"
#include "core/platform/paths.h"
#include "core/platform/virtual_input_device.h"
#include "core/platform/window.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/immediate.h"
#include "ui/kit.h"
#include "ui/menus.h"
#include "ui/scroll.h"
#include "ui/small_controls.h"
#include "ui/ui.h"

namespace {

using namespace quorin::editor;
namespace platform = quorin::core::platform;
namespace rhi = quorin::core::rhi;

constexpr int kWidgets = 200;

UI* gui = nullptr;
platform::VirtualInputDevice* ginput = nullptr;

// Empties the batch without drawing, as a flush would.
void DropBatch() {
    rhi::Immediate& b = rhi::Shapes();
    b.vertexCounter = 0;
    for (int r = 0; r < b.runCounter; ++r) {
        b.runs[r].vertexCount = 0;
        b.runs[r].mode = rhi::Immediate::kQuads;
        b.runs[r].texture = b.defaultTexture;
    }
    b.runCounter = 1;
}

struct PanelValues {
    bool checks[kWidgets] = {};
    bool toggles[kWidgets] = {};
    int segments[kWidgets] = {};
    int combos[kWidgets] = {};
    bool groups[kWidgets] = {};
};

PanelValues values;
const std::vector<std::string> kSegments = {"Mover", "Girar", "Escala"};
const std::vector<std::string> kChoices = {"Alta", "Média", "Baixa"};

// Ten kinds of widget in turn, 20 of each, laid out in four columns of rows.
void Panel(const UI& ui) {
    tk::PanelHeader(ui, "Propriedades", 0.0f, 0.0f, 1200.0f, 12, "200 controles");
    for (int i = 0; i < kWidgets; ++i) {
        const float x = 8.0f + static_cast<float>(i % 4) * 300.0f;
        const float y = 32.0f + static_cast<float>(i / 4) * 28.0f;
        const std::string label = "Controle " + std::to_string(i);
        switch (i % 10) {
            case 0:
                tk::Button(ui, label, x, y, 140.0f, 24.0f);
                break;
            case 1:
                tk::Checkbox(ui, label, values.checks[i], x, y, 200.0f);
                break;
            case 2:
                tk::Toggle(ui, HashId(i, ui.idScope), values.toggles[i], x, y);
                break;
            case 3:
                tk::Segmented(ui, kSegments, values.segments[i], x, y, 200.0f, 24.0f);
                break;
            case 4:
                tk::ComboBox(ui, HashId(label, ui.idScope), kChoices, values.combos[i], x, y,
                             160.0f, 24.0f, -1, true, label);
                break;
            case 5:
                tk::PropertyLabel(ui, label, x, y, 120.0f, 24.0f, "Uma dica", true);
                break;
            case 6:
                tk::Row(ui, HashId(i, ui.idScope), x, y, 280.0f, 24.0f, i % 3 == 0, true);
                ui.Text(label, x + 8.0f, y + 5.0f, 13.0f, tk::Text);
                break;
            case 7:
                tk::Progress(ui, x, y + 8.0f, 200.0f, 8.0f, static_cast<float>(i) / kWidgets);
                break;
            case 8:
                tk::Group(ui, label, x, y, 280.0f, values.groups[i], "3", 12);
                break;
            default:
                tk::IconButton(ui, i % 60, x, y, 24.0f, 24.0f, label);
                break;
        }
    }
}

void Frame(bool withPanel) {
    ginput->NextFrame();
    ginput->MoveMouse(Vector2{310.0f, 120.0f});
    gui->shared->router.Feed(nullptr);
    tk::BeginFrame(*gui);
    if (withPanel) Panel(*gui);
    tk::DrawPopups(*gui);
    tk::DrawTooltip(*gui);
    tk::EndFrame(*gui);
}

void BM_EmptyFrame(benchmark::State& state) {
    for (auto _ : state) {
        Frame(false);
        DropBatch();
    }
}

void BM_Panel200(benchmark::State& state) {
    for (auto _ : state) {
        Frame(true);
        benchmark::DoNotOptimize(rhi::Shapes().positions.data());
        DropBatch();
    }
    state.SetItemsProcessed(state.iterations() * kWidgets);
}

// The panel's batch drawn to the hidden window; the UI calls are not timed.
void BM_Panel200Flush(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Frame(true);
        state.ResumeTiming();
        rhi::FlushBatch();
    }
}

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Panel200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Panel200Flush)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("bench_ui: sem tela disponivel; nada foi medido.\n");
        return 0;
    }
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    if (!platform::OpenAppWindow(1280, 1500, "bench_ui")) {
        std::printf("bench_ui: a janela nao abriu; nada foi medido.\n");
        return 0;
    }
    platform::VirtualInputDevice input;
    platform::InstallApplicationInput(&input);
    ginput = &input;
    {
        UI ui;
        ui.locator = quorin::core::LocatorBesideExecutable();
        ui.Init(true);
        gui = &ui;
        // Atlases and measure entries are built once, as in a running program.
        Frame(true);
        DropBatch();

        quorin::bench::TimingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        quorin::bench::PrintRatioOf(reporter, "ui_quadro", "painel_200/quadro_vazio", "BM_Panel200",
                                    "BM_EmptyFrame");
        const double panel = quorin::bench::MedianRealTime(reporter, "BM_Panel200");
        const double empty = quorin::bench::MedianRealTime(reporter, "BM_EmptyFrame");
        const double flush = quorin::bench::MedianRealTime(reporter, "BM_Panel200Flush");
        if (panel > 0.0) {
            std::printf("custo por controle: %.3f us (alvo: no maximo 5 us)\n",
                        (panel - empty) / kWidgets);
            std::printf("descarga do lote do painel: %.1f us por quadro\n", flush);
        }
        gui = nullptr;
    }
    platform::InstallApplicationInput(nullptr);
    platform::CloseAppWindow();
    return 0;
}
