// The maps dialog drawn as the editor shows it, on the open map and on a new
// one, saved into the gallery (build tree, tests/studio/gallery); the control
// anchors it records and the clicks on its tabs, fields and rows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/support/test_support.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Draws the maps dialog into an offscreen target, saves a picture of each tab, and works the
// dialog by clicking on the anchors it records. Each draw clears the anchors and lets DrawMaps
// record them again, so Find looks only at the latest frame. A click is two such frames, one with
// the button down and one with it up at the same point. The path goes from the open map's form to
// the new map's, back through the map's row in the list, and ends at the close button, with
// nothing applied to the document.
[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

constexpr int kWidth = 1100, kHeight = 640;

// An index of -1 is used for controls that appear once, such as "Mapas/Fechar"; tabs, fields and
// options count from 0. The result is null when the last frame had no such control, and it must
// not be kept past the next draw, which clears the anchors.
const ControlAnchor* Find(const MapEditor& editor, const std::string& name, int index) {
    return quorin::test::FindAnchor(editor.anchors, name, index);
}

TEST(StudioMapsDialogGallery, BothTabsTheirAnchorsAndClicks) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    ASSERT_TRUE(qc::platform::OpenAppWindow(kWidth, kHeight, "mapas"));
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    test::TempDir dir;
    qc::ProjectPaths paths;
    paths.root = dir.Path();
    const fs::path map = dir / "maps" / "ilha.scene";
    // By path the three maps sort as deserto, ilha, vale, which puts the open map at index 1 of
    // the list used below.
    ASSERT_TRUE(qc::SaveScene(map, qc::BlankScene("Ilha do Farol", 256.0f, 192.0f, false)));
    ASSERT_TRUE(qc::SaveScene(dir / "maps" / "vale.scene", qc::BlankScene("Vale", 64, 64, true)));
    ASSERT_TRUE(
        qc::SaveScene(dir / "maps" / "deserto.scene",
                      qc::BlankScene("Deserto de Areia Vermelha e Longa", 512, 512, false)));
    qc::World world(paths);
    qc::Scene scene;
    // The document is loaded from the saved file, and mapPath later names that same file, so the
    // dialog's row and the open map are one.
    ASSERT_TRUE(qc::LoadScene(map, scene));
    world.document.Reset(scene);
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        UI ui;
        ui.locator = qc::LocatorBesideExecutable();
        ui.Init(true);
        // The canvas is as large as the window and the target, so anchor positions and injected
        // clicks use the same coordinates.
        ui.shared->canvasSize = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
        MapEditor editor;
        editor.mapPath = map;
        EditorContext& ctx = editor.Context(world);
        RenderTexture target = qc::rhi::CreateRenderTarget(kWidth, kHeight);
        ASSERT_NE(target.id, 0u);
        // One drawn frame; with a file name the picture goes to the gallery.
        auto draw = [&](const UI& frame, const char* file) {
            // Clearing first keeps a control that is no longer drawn from being found, which the
            // "create mode only" check relies on. With measuring on, DrawMaps records the new
            // anchors.
            editor.anchors.clear();
            editor.measuring = true;
            qc::rhi::BeginTarget(target);
            qc::render2d::ClearScreen(tk::Canvas);
            tk::BeginFrame(frame);
            editor.DrawMaps(ctx, frame);
            tk::EndFrame(frame);
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
            // Frames drawn just to move the dialog on skip the read back and the file.
            if (file == nullptr) return;
            Image image = qc::rhi::ReadTexture(target.texture);
            // A failure here leaves only the lambda; the test itself goes on.
            ASSERT_NE(image.data, nullptr);
            qc::FlipImageVertically(&image);
            EXPECT_TRUE(qc::SaveImageFile(image, (gallery / file).string().c_str()));
            qc::FreeImage(image);
        };
        // A frame whose left button goes down at a screen point.
        auto click = [&](Vector2 at) {
            // The injected mouse is set on copies, so later frames drawn with ui itself carry no
            // pointer or button from this click.
            UI press = ui;
            press.injectedMouse = at;
            press.injectedMouseSet = true;
            press.injectedLeft = true;
            draw(press, nullptr);
            // The second frame lets the button up where it went down; without it the next click
            // would follow a button still held.
            UI lift = ui;
            lift.injectedMouse = at;
            lift.injectedMouseSet = true;
            draw(lift, nullptr);
        };
        // Gives a point by value, so a click's target outlives the anchor it came from when the
        // press frame clears the list.
        auto centre = [](const ControlAnchor& a) {
            return Vector2{a.rect.x + a.rect.width / 2.0f, a.rect.y + a.rect.height / 2.0f};
        };

        // False opens the form on the current map; the second tab is the one for a new map.
        editor.OpenMaps(ctx, false);
        editor.mapsDialog.mapsFocus = 1;
        editor.status = "Configurações aplicadas. Ctrl Z desfaz; Ctrl S salva.";
        // Only the second frame is saved, after the freshly opened dialog has been drawn once.
        draw(ui, nullptr);
        draw(ui, "mapas-atual.png");
        for (const char* name :
             {"Mapas/Fechar X", "Mapas/Heightmap", "Mapas/Limpar", "Mapas/Fechar"}) {
            EXPECT_NE(Find(editor, name, -1), nullptr) << name;
        }
        for (int i = 0; i < 5; ++i) EXPECT_NE(Find(editor, "Mapas/Campo", i), nullptr) << i;
        EXPECT_NE(Find(editor, "Mapas/Iluminação", 1), nullptr);
        EXPECT_NE(Find(editor, "Mapas/Água do mapa", 0), nullptr);
        EXPECT_EQ(Find(editor, "Mapas/Camadas de material", 0), nullptr) << "create mode only";
        // The tab is dereferenced further down, so a missing one has to stop the test here.
        ASSERT_NE(Find(editor, "Mapas/Aba", 1), nullptr);

        // A click on a field focuses it with its whole text selected.
        click(centre(*Find(editor, "Mapas/Campo", 3)));
        EXPECT_EQ(editor.mapsDialog.mapsFocus, 3);
        EXPECT_TRUE(editor.mapsDialog.mapsReplaceOnType);
        // "Noite" chosen by a click.
        click(centre(*Find(editor, "Mapas/Iluminação", 1)));
        EXPECT_TRUE(editor.mapsDialog.mapsNight);

        // The other tab reopens the form in create mode.
        draw(ui, nullptr);
        // Switching tabs refills the fields: the first now holds the default name, not the open
        // map's.
        click(centre(*Find(editor, "Mapas/Aba", 1)));
        EXPECT_TRUE(editor.mapsDialog.mapsNewMap);
        EXPECT_EQ(editor.mapsDialog.mapsFields[0], "Novo mapa");
        // Nothing is created at this path; the long name is only there to be drawn in the picture.
        editor.mapsDialog.mapsHeightmap =
            dir / "relevos" / "um-heightmap-de-nome-muito-comprido.png";
        draw(ui, nullptr);
        draw(ui, "mapas-novo.png");
        EXPECT_NE(Find(editor, "Mapas/Camadas de material", 1), nullptr);

        // The open map's row switches back to the open map's values.
        const Vector2 row = editor.TestMapRow(ui, 1);
        // A row that was not found must not be clicked.
        ASSERT_GT(row.x, 0.0f);
        // Confirms that row 1 is the open map, which the values expected after the click depend
        // on.
        ASSERT_EQ(editor.mapsList[1].path, map);
        click(row);
        EXPECT_FALSE(editor.mapsDialog.mapsNewMap);
        EXPECT_EQ(editor.mapsDialog.mapsFields[0], "Ilha do Farol");
        // Choosing the open map's own row changes the form but leaves the dialog open.
        EXPECT_TRUE(editor.mapsDialog.mapsOpen);

        // Fechar closes without applying.
        draw(ui, nullptr);
        click(centre(*Find(editor, "Mapas/Fechar", -1)));
        EXPECT_FALSE(editor.mapsDialog.mapsOpen);
        // "Noite" was chosen earlier in the form, yet the document has no undo step: the dialog's
        // choices stayed out of the scene.
        EXPECT_TRUE(world.document.undoScenes.empty());

        // The target goes first, then the UI, then the device scope, and the window closes last,
        // after the block.
        qc::rhi::DestroyFramebuffer(target.id);
        qc::rhi::DestroyTexture(target.texture.id);
        ui.Release();
        scope.Close();
    }
    qc::platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::editor
