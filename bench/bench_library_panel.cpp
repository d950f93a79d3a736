// The asset studio's library list. RebuildLibraryRows over a catalogue of
// 10 000 packages in 40 folders after its key changed (the catalogue's
// revision rose) against std::sort of the same indices with the same
// comparison (LibraryOrder: folded folder, folded name, index) over texts
// folded beforehand: target within 1.3 times. The rebuild gives the same
// order while comparing each folder by its rank. Also prints the cost of a
// call whose key did not change.
//
// A drawn frame of the library panel (search field, rows, scroll area) with
// 10 000 rows against one with 20, into a 360 x 720 target under a display
// (Xvfb in CI): target within 1.2 times, since only the rows in view are built.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "bench/bench_support.h"
#include "core/foundation/jobs.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "ui/kit.h"

namespace {

using quorin::editor::AssetEditor;

// An editor whose catalogue lists `count` packages, names and folders in a
// scrambled order and mixed case.
std::unique_ptr<AssetEditor> Catalogue(int count) {
    auto editor = std::make_unique<AssetEditor>();
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < count; ++i) {
        quorin::core::SceneAsset e;
        const std::uint32_t r = next();
        e.id = "pacote_" + std::to_string(r % 1000000) + "_" + std::to_string(i);
        e.name = (r & 1 ? "Casa " : "casa ") + std::to_string(r % 99991);
        e.category = (r & 2 ? "Obras/Bloco " : "obras/bloco ") + std::to_string(r % 20);
        e.manifestPath = "biblioteca/" + e.id + "/asset.quorin";
        editor->library.entries.push_back(std::move(e));
    }
    editor->library.revision = 1;
    return editor;
}

AssetEditor& Big() {
    static std::unique_ptr<AssetEditor> editor = Catalogue(10000);
    return *editor;
}

void BM_RebuildLibraryRows(benchmark::State& state) {
    AssetEditor& editor = Big();
    for (auto _ : state) {
        ++editor.library.revision;  // the catalogue changed: the key with it
        editor.RebuildLibraryRows();
        benchmark::DoNotOptimize(editor.libraryRows.data());
    }
}

void BM_StdSortSameComparison(benchmark::State& state) {
    AssetEditor& editor = Big();
    quorin::editor::LibraryOrder order;
    for (const quorin::core::SceneAsset& e : editor.library.entries) {
        order.folders.push_back(quorin::editor::Lower(e.category));
        order.names.push_back(quorin::editor::Lower(e.name));
    }
    std::vector<int> catalogue(editor.library.entries.size());
    for (std::size_t i = 0; i < catalogue.size(); ++i) catalogue[i] = static_cast<int>(i);
    std::vector<int> indices;
    for (auto _ : state) {
        indices = catalogue;
        std::sort(indices.begin(), indices.end(),
                  [&order](int a, int b) { return order(a, b); });
        benchmark::DoNotOptimize(indices.data());
    }
}

void BM_RebuildUnchangedKey(benchmark::State& state) {
    AssetEditor& editor = Big();
    editor.RebuildLibraryRows();
    for (auto _ : state) {
        editor.RebuildLibraryRows();
        benchmark::DoNotOptimize(editor.libraryRows.data());
    }
}

// The drawn panel: one UI, one target, an editor per size.
struct Drawing {
    quorin::editor::UI ui;
    RenderTexture target{};
    std::unique_ptr<AssetEditor> many = Catalogue(10000);
    std::unique_ptr<AssetEditor> few = Catalogue(20);

    Drawing() {
        ui.scale = 1.0f;
        ui.Init(true);
        ui.inputEnabled = false;
        target = quorin::core::rhi::CreateRenderTarget(360, 720);
    }
    void Frame(AssetEditor& editor) {
        namespace rhi = quorin::core::rhi;
        rhi::BeginTarget(target);
        quorin::core::render2d::ClearScreen(quorin::editor::tk::Canvas);
        quorin::editor::tk::BeginFrame(ui);
        editor.libraryRowRects.clear();
        editor.libraryRowEntries.clear();
        editor.DrawLibrary(ui, Rectangle{0.0f, 0.0f, 360.0f, 720.0f});
        quorin::editor::tk::EndFrame(ui);
        rhi::FlushBatch();
        rhi::EndTarget();
    }
    void Release() {
        namespace rhi = quorin::core::rhi;
        rhi::DestroyFramebuffer(target.id);
        rhi::DestroyTexture(target.texture.id);
        many.reset();
        few.reset();
        ui.Release();
    }
};

Drawing& Panel() {
    static Drawing d;
    return d;
}

void BM_LibraryFrame10000(benchmark::State& state) {
    Drawing& d = Panel();
    for (auto _ : state) d.Frame(*d.many);
}

void BM_LibraryFrame20(benchmark::State& state) {
    Drawing& d = Panel();
    for (auto _ : state) d.Frame(*d.few);
}

}  // namespace

BENCHMARK(BM_RebuildLibraryRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortSameComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildUnchangedKey)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    namespace platform = quorin::core::platform;
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    const bool window = platform::OpenAppWindow(360, 720, "quorin-bench-biblioteca");
    if (window) {
        quorin::core::rhi::PrepareDefaults();
        Panel();
        benchmark::RegisterBenchmark("BM_LibraryFrame10000", BM_LibraryFrame10000)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_LibraryFrame20", BM_LibraryFrame20)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    } else {
        std::printf("sem janela: o quadro do painel fica de fora\n");
    }
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "refazer_linhas_10000", "RebuildLibraryRows/std::sort",
                                "BM_RebuildLibraryRows", "BM_StdSortSameComparison");
    std::printf("refazer_linhas_chave_igual: mediana %.3f us por chamada\n",
                quorin::bench::MedianRealTime(reporter, "BM_RebuildUnchangedKey"));
    if (window) {
        quorin::bench::PrintRatioOf(reporter, "quadro_biblioteca", "10000 linhas/20 linhas",
                                    "BM_LibraryFrame10000", "BM_LibraryFrame20");
    }
    std::printf("carga da maquina (1, 5 e 15 min): %s em %u nucleos\n",
                quorin::bench::MachineLoad().c_str(), std::thread::hardware_concurrency());
    if (window) {
        Panel().Release();
        platform::CloseAppWindow();
    }
    quorin::core::jobs::SharedScheduler().Shutdown();
    return 0;
}
