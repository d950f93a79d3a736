// The library and sources panels drawn on a real device, one picture of each
// state into the gallery ("painel_<state>.png"): packages with their pictures
// and a selection, armed rows, a collapsed folder, a search without result,
// an empty library, the loading header in both modes, and the sources panel
// without a folder, with real files, armed, empty and stopped at its limit.
// Colours are probed at pixels the layout fixes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "asset_studio/asset_editor.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "tests/asset_studio/hidden_window.h"
#include "tests/asset_studio/studio_fixtures.h"
#include "tests/support/test_support.h"
#include "ui/kit.h"

namespace quorin::editor {
namespace {

[[maybe_unused]] const bool kOwnDisplay = quorin::test::UsePrivateDisplay();

namespace fs = std::filesystem;
namespace platform = core::platform;
namespace rhi = core::rhi;

constexpr int kW = 360, kH = 520;

test::HiddenWindow* const window = test::AddHiddenWindow(kW, kH, "quorin-paineis");

fs::path Compile(const fs::path& library, const fs::path& sources, const std::string& name) {
    core::CompileRequest r;
    r.sources = {test::WriteBox(sources / name, name)};
    r.name = name;
    r.libraryFolder = library;
    core::CompileResult result;
    std::string error;
    EXPECT_TRUE(core::CompileAsset(r, result, error)) << error;
    return result.manifestPath.parent_path();
}

bool Same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::string Text(Color c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class Panels : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path project;
    std::unique_ptr<AssetEditor> editor;
    UI ui;
    RenderTexture target{};
    Image last{};
    AssetEditor::Input none;

    void SetUp() override {
        if (!window->opened) GTEST_SKIP() << "no display";
        project = test::MakeProject(dir.Path() / "Projeto");
        ui.scale = 1.0f;
        ui.Init(true);
        ui.inputEnabled = false;  // nothing hovers: rows show what they hold, not the pointer
        target = rhi::CreateRenderTarget(kW, kH);
    }
    void TearDown() override {
        core::FreeImage(last);
        if (editor) editor->Release();
        if (target.id != 0) {
            rhi::DestroyFramebuffer(target.id);
            rhi::DestroyTexture(target.texture.id);
            if (target.depth.id != 0) rhi::DestroyRenderbuffer(target.depth.id);
        }
        ui.Release();
    }

    void Open() {
        editor = std::make_unique<AssetEditor>();
        editor->paths.root = project;
        editor->Init({});
    }

    // One frame of a panel into the target, read back as `last`.
    void Frame(bool sources) {
        editor->renderer.thumbnails.frame += 1;
        rhi::BeginTarget(target);
        core::render2d::ClearScreen(tk::Canvas);
        tk::BeginFrame(ui);
        ui.Box(0.0f, 0.0f, kW, kH, tk::PanelBg);
        editor->libraryRowRects.clear();
        editor->libraryRowEntries.clear();
        if (sources) {
            editor->DrawSources(ui, Rectangle{0.0f, 0.0f, kW, kH});
        } else {
            editor->DrawLibrary(ui, Rectangle{0.0f, 0.0f, kW, kH});
        }
        tk::EndFrame(ui);
        rhi::FlushBatch();
        rhi::EndTarget();
        core::FreeImage(last);
        last = rhi::ReadTexture(target.texture);
        core::FlipImageVertically(&last);
    }

    void Save(const std::string& state) {
        const fs::path gallery = QUORIN_ASSET_STUDIO_PICTURES;
        fs::create_directories(gallery);
        EXPECT_TRUE(
            core::SaveImageFile(last, (gallery / ("painel_" + state + ".png")).string().c_str()));
    }

    Color At(int x, int y) const {
        const auto* p = static_cast<const unsigned char*>(last.data);
        const int channels = last.format == core::PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4;
        const unsigned char* px = p + (static_cast<std::size_t>(y) * last.width + x) * channels;
        return Color{px[0], px[1], px[2], 255};
    }

    // The top of the row of a kind and index in the last list, in pixels.
    int RowTop(int kind, int index, float listTop) const {
        for (const auto& r : editor->libraryRows) {
            if (r.kind == kind && r.index == index) return static_cast<int>(listTop + r.y);
        }
        ADD_FAILURE() << "no row " << kind << ":" << index;
        return 0;
    }
};

TEST_F(Panels, LibraryStates) {
    const fs::path library = project / "assets" / "biblioteca";
    const fs::path casa = Compile(library / "obras", dir.Path() / "f", "Casa");
    Compile(library / "obras", dir.Path() / "f", "Ponte");
    Compile(library, dir.Path() / "f", "Poste");
    // An image becomes a texture package, which the catalogue does not list.
    {
        core::CompileRequest r;
        test::WriteFileBytes(dir.Path() / "f" / "pedra.png", test::SolidPng(8, 8, 90, 90, 90, 255));
        r.sources = {dir.Path() / "f" / "pedra.png"};
        r.name = "Pedra";
        r.libraryFolder = library;
        core::CompileResult result;
        std::string error;
        ASSERT_TRUE(core::CompileAsset(r, result, error)) << error;
    }
    Open();
    ASSERT_EQ(editor->controller.loose_packages.size(), 1u);
    // Frames until the three pictures are in their slots.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            Frame(false);
            editor->Update(ui, &none);
            editor->PrepareFrame(ui);
            return editor->renderer.thumbnails.Ready() >= 3;
        },
        120));
    Frame(false);
    Save("biblioteca");
    // Rows: "biblioteca" (Poste), "obras" (Casa, Ponte), outside (Pedra).
    ASSERT_EQ(editor->libraryRows.size(), 7u);
    const int selectedEntry = editor->selected;
    ASSERT_GE(selectedEntry, 0);
    const int sel = RowTop(2, selectedEntry, 40.0f);
    EXPECT_TRUE(Same(At(60, sel + 42), tk::Primary)) << Text(At(60, sel + 42));
    // A package that is not selected shows its kind word in the success green.
    const int casaIndex = editor->controller.EntryInFolder(casa);
    ASSERT_GE(casaIndex, 0);
    EXPECT_EQ(editor->TestLibraryRow(casaIndex).y,
              static_cast<float>(RowTop(2, casaIndex, 40.0f)) + 22.0f);
    bool green = false;
    const int casaTop = RowTop(2, casaIndex, 40.0f);
    for (int x = kW - 90; x < kW - 14 && !green; ++x) {
        for (int y = casaTop + 6; y < casaTop + 20 && !green; ++y) green = Same(At(x, y), tk::Success);
    }
    EXPECT_TRUE(green || casaIndex == selectedEntry);

    // The package row armed: its trash button drawn active.
    editor->controller.removal_armed_at = platform::WallSeconds();
    editor->controller.removal_armed_path = casa;
    Frame(false);
    Save("biblioteca_pacote_armado");
    EXPECT_TRUE(Same(At(kW - 38 + 3, casaTop + 8 + 14), tk::Primary))
        << Text(At(kW - 38 + 3, casaTop + 8 + 14));
    // The loose row armed.
    editor->controller.removal_armed_path = editor->controller.loose_packages[0].folder;
    Frame(false);
    Save("biblioteca_solto_armado");
    const int looseTop = RowTop(4, 0, 40.0f);
    EXPECT_TRUE(Same(At(kW - 38 + 3, looseTop + 8 + 14), tk::Primary));
    EXPECT_FALSE(Same(At(kW - 38 + 3, casaTop + 8 + 14), tk::Primary));
    editor->controller.Disarm();

    // "obras" collapsed: its header stays with its count, its rows go.
    editor->collapsedFolders.insert("obras");
    Frame(false);
    Save("biblioteca_recolhida");
    EXPECT_EQ(editor->libraryRows.size(), 5u);
    // A search opens it again; one that finds nothing says so.
    editor->librarySearch = "casa";
    Frame(false);
    Save("biblioteca_busca");
    EXPECT_EQ(editor->libraryRows.size(), 2u);
    editor->librarySearch = "Zzz";
    Frame(false);
    Save("biblioteca_nada_encontrado");
    ASSERT_EQ(editor->libraryRows.size(), 1u);
    EXPECT_EQ(editor->libraryRows[0].kind, 6);
    editor->librarySearch.clear();
    editor->collapsedFolders.clear();

    // The loading header, counted: 7 of 10 fills 70 % of the bar.
    editor->controller.background_loading = true;
    editor->library.listFromIndex = false;
    editor->controller.load_peak = 10;
    for (int i = 0; i < 3; ++i) editor->library.requests.emplace_back("falso" + std::to_string(i), "");
    Frame(false);
    Save("biblioteca_carregando");
    const int barY = 61;
    EXPECT_TRUE(Same(At(12 + static_cast<int>(0.6f * (kW - 24)), barY), tk::Accent))
        << Text(At(12 + static_cast<int>(0.6f * (kW - 24)), barY));
    EXPECT_TRUE(Same(At(12 + static_cast<int>(0.8f * (kW - 24)), barY), tk::Recessed));
    // More requests than the load expected: nothing done, never a negative count.
    for (int i = 3; i < 15; ++i) editor->library.requests.emplace_back("falso" + std::to_string(i), "");
    Frame(false);
    Save("biblioteca_carregando_alem");
    EXPECT_TRUE(Same(At(12 + 20, barY), tk::Recessed)) << Text(At(12 + 20, barY));
    // From the photos: the count of models and a sweeping bar.
    editor->library.listFromIndex = true;
    Frame(false);
    Save("biblioteca_carregando_fotos");
    editor->library.requests.clear();
    editor->controller.background_loading = false;
}

TEST_F(Panels, EmptyLibraryStates) {
    Open();
    Frame(false);
    Save("biblioteca_vazia");
    ASSERT_EQ(editor->libraryRows.size(), 1u);
    EXPECT_EQ(editor->libraryContentHeight, 72.0f);
    // While a bulk load brings the packages.
    editor->controller.background_loading = true;
    editor->library.requests.emplace_back("falso", "");
    editor->controller.load_peak = 1;
    Frame(false);
    Save("biblioteca_chegando");
    editor->library.requests.clear();
    editor->controller.background_loading = false;
}

TEST_F(Panels, SourcesStates) {
    Open();
    Frame(true);
    Save("fontes_sem_pasta");
    // Only the two buttons and the hint: the refresh button is drawn disabled.
    const fs::path work = dir.Path() / "trabalho";
    test::WriteBox(work / "modelos", "cadeira");
    test::WriteFileBytes(work / "grande.png", std::string(1048576, 'x'));
    test::WriteFileBytes(work / "leia.txt", "não importável");
    std::string error;
    ASSERT_TRUE(editor->controller.SetSourceFolder(work, error)) << error;
    // grande.png, modelos/cadeira.obj, modelos/cadeira.png (sorted by text).
    ASSERT_EQ(editor->controller.source_files.size(), 3u);
    editor->folderFile = 0;
    editor->sourceOpen = true;
    Frame(true);
    Save("fontes_arquivos");
    // The current file's row, selected (the open source came from it): row 0 at 92.
    EXPECT_TRUE(Same(At(kW - 60, 92 + 38), tk::Primary)) << Text(At(kW - 60, 92 + 38));
    EXPECT_FALSE(Same(At(kW - 60, 92 + 40 + 38), tk::Primary));
    // The second row armed.
    editor->controller.removal_armed_at = platform::WallSeconds();
    editor->controller.removal_armed_path = editor->controller.source_files[1].path;
    Frame(true);
    Save("fontes_armada");
    EXPECT_TRUE(Same(At(kW - 38 + 3, 92 + 40 + 6 + 14), tk::Primary));
    editor->controller.Disarm();
    // Filtered.
    editor->sourcesSearch = "PNG";
    Frame(true);
    Save("fontes_filtro");
    EXPECT_EQ(editor->sourceRows, (std::vector<int>{0, 2}));
    editor->sourcesSearch.clear();
    // Stopped at its limit: the notice, then the list 8 below it.
    editor->controller.source_limit = 2;
    editor->controller.RefreshFolder();
    Frame(true);
    Save("fontes_limite");
    EXPECT_TRUE(editor->controller.source_truncated);
    // A folder with nothing importable, even while filtering.
    const fs::path empty = dir.Path() / "vazia";
    test::WriteFileBytes(empty / "leia.txt", "x");
    ASSERT_TRUE(editor->controller.SetSourceFolder(empty, error)) << error;
    editor->sourcesSearch = "x";
    Frame(true);
    Save("fontes_nada");
}

}  // namespace
}  // namespace quorin::editor
