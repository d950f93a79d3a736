// The terrain panel drawn as the editor shows it, one picture per tab and per
// relief tool with its own rows (the ramp, terraces, erosion, placing water),
// with the view modes and brush shapes chosen, saved into the gallery (build
// tree, tests/studio/gallery).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/foundation/jobs.h"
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
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/terrain/lakes.h"
#include "tests/support/test_support.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Runs as a static initialiser, ahead of the test that reads DISPLAY and opens a window. Only the
// call's effect matters, so the value is never read.
[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

// The panel's dock takes the same width, so it fills the picture from side to side.
constexpr int kWidth = 320, kHeight = 1100;

// How many different colours a picture holds: an empty panel has one or two.
std::size_t Colours(const Image& image) {
    std::set<std::uint32_t> seen;
    const auto* p = static_cast<const unsigned char*>(image.data);
    // Looks at every seventh pixel, about 50,000 of the 352,000 in a picture, which is enough to
    // tell a drawn panel from an empty one.
    for (int i = 0; i < image.width * image.height; i += 7) {
        // Expects four bytes per pixel and packs red, green and blue into one number, for example
        // 255, 128, 0 into 0xFF8000. Alpha is left out, so it cannot make equal colours count
        // twice.
        seen.insert(static_cast<std::uint32_t>(p[4 * i]) << 16 | p[4 * i + 1] << 8 | p[4 * i + 2]);
    }
    return seen.size();
}

TEST(StudioTerrainGallery, EveryTabAndTheReliefTools) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    // The flags must be requested before the window is opened, since they apply to its creation.
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    ASSERT_TRUE(qc::platform::OpenAppWindow(kWidth, kHeight, "terreno"));
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    test::TempDir dir;
    qc::ProjectPaths paths;
    paths.root = dir.Path();
    qc::World world(paths);
    qc::Scene scene = qc::BlankScene("Novo mundo", 88.0f, 88.0f, false);
    scene.terrain.layers = qc::TerrainSurface::ClassicLayers(true);
    for (const char* name : {"Grama alta", "Samambaia", "Arbusto"}) {
        qc::TerrainVegetation::PlantSpecies s;
        s.name = name;
        // Only "Arbusto" starts with A, so the list shows plants both with and without a model
        // name.
        s.model = name[0] == 'A' ? "planta_1.glb" : "";
        scene.terrain.species.push_back(s);
    }
    world.document.Reset(scene);
    // The layout tab lists the library's assets through the runtime.
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::WorldRuntime runtime(world, scheduler);
    {
        // The UI and the render target live inside this block, so they are released before the
        // scope closes and while the window still exists.
        qc::DeviceScope scope(qc::Device::Graphics);
        UI ui;
        ui.locator = qc::LocatorBesideExecutable();
        ui.Init(true);
        MapEditor editor;
        editor.dock.leftWidth = static_cast<float>(kWidth);
        EditorContext& ctx = editor.Context(world);
        RenderTexture target = qc::rhi::CreateRenderTarget(kWidth, kHeight);
        ASSERT_NE(target.id, 0u);
        // Draws one whole panel frame off screen and saves it. It uses whatever tab, tool and
        // selection the editor holds at that moment, so callers set these first.
        auto draw = [&](const char* file) {
            qc::rhi::BeginTarget(target);
            qc::render2d::ClearScreen(tk::PanelBg);
            tk::BeginFrame(ui);
            editor.DrawTerrainPanel(ctx, ui);
            tk::EndFrame(ui);
            // Batched shapes must be sent while the target is still bound, or they would be
            // missing from the picture.
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
            Image image = qc::rhi::ReadTexture(target.texture);
            EXPECT_NE(image.data, nullptr);
            // The rows of the render target read back from the bottom up, while image files start
            // at the top.
            qc::FlipImageVertically(&image);
            EXPECT_TRUE(qc::SaveImageFile(image, (gallery / file).string().c_str()));
            EXPECT_GT(Colours(image), 8u) << file;
            // The pixels read back belong to this function and are freed after each picture.
            qc::FreeImage(image);
        };
        struct Shot {
            const char* file;
            int tab, tool, shape, view;
        } shots[] = {
            {"terreno-relevo.png", 0, 0, 0, 0},  {"terreno-rampa.png", 0, 6, 0, 0},
            {"terreno-tercos.png", 0, 7, 3, 1},  {"terreno-erosao.png", 0, 8, 1, 2},
            {"terreno-agua.png", 0, 9, 0, 0},    {"terreno-materiais.png", 1, 0, 2, 3},
            {"terreno-plantas.png", 2, 0, 0, 0},
        };
        for (const Shot& s : shots) {
            editor.terrainMode = true;
            editor.terrainTool = s.tab;
            editor.terrain.tool = s.tool;
            editor.terrain.profile.shape = s.shape;
            editor.terrain.debugView.mode = s.view;
            // Both advanced sections are opened so that their rows appear in the pictures and
            // count towards the content height.
            editor.terrain.reliefAdvancedOpen = true;
            editor.terrain.paintAdvancedOpen = true;
            draw(s.file);
            // The height is measured while the panel is drawn, so it can only be checked after the
            // draw call.
            EXPECT_GT(editor.toolContentHeight, 300.0f) << s.file;
        }
        // The water tab on a sea with a river and a waterfall, one picture
        // with the river selected (its node rows) and one with the map water
        // and the selected waterfall; the layout tab with a road selected.
        {
            // The scene is built on a copy and handed over with one Reset, so the document never
            // holds a half-made map.
            qc::Scene shaped = world.document.scene;
            qc::WaterBody sea;
            // Every new object takes its id from the scene's counter, which keeps ids distinct
            // across water, waterfalls and roads.
            sea.id = shaped.nextId++;
            sea.name = "Água";
            sea.kind = qc::WaterBody::Sea;
            sea.enabled = true;
            shaped.terrain.bodies.push_back(sea);
            int river = 0;
            // Writes the new river's id into the last argument; the waterfall and the panel
            // selection below refer to the river by it.
            ASSERT_TRUE(lakes::CreateRiver(shaped, 0.0f, 0.0f, nullptr, river));
            qc::Waterfall fall;
            fall.id = shaped.nextId++;
            fall.to = river;
            shaped.waterfalls.push_back(fall);
            qc::SceneRoad road;
            road.id = shaped.nextId++;
            road.name = "Estrada 1";
            road.nodes = {{-20.0f, 0.0f, 6.0f, false, 0.0f},
                          {0.0f, 5.0f, 6.0f, false, 0.0f},
                          {20.0f, 0.0f, 6.0f, false, 0.0f}};
            shaped.roads.push_back(road);
            world.document.Reset(shaped);
            editor.terrainTool = 3;
            editor.terrain.selectedWater = river;
            draw("terreno-agua-rio.png");
            // Control positions are recorded during drawing. A control that was not drawn gives
            // -1, so a positive x proves that the row is there.
            EXPECT_GT(editor.TestWaterPlus(ui, 0).x, 0.0f);
            // With no river selected the tab shows the map water, whose wave rows are checked
            // after the next picture.
            editor.terrain.selectedWater = 0;
            editor.waterfallPanel.selectedWaterfall = fall.id;
            draw("terreno-agua-mar.png");
            EXPECT_GT(editor.TestWaterPlus(ui, 5).x, 0.0f);  // the sea's wave rows
            editor.terrainTool = 4;
            editor.features.kind = FeaturesPanelState::Kind::Road;
            editor.features.selected = road.id;
            draw("terreno-tracado.png");
        }
        // GPU objects go first, then the UI, and only then is the scope closed.
        qc::rhi::DestroyFramebuffer(target.id);
        qc::rhi::DestroyTexture(target.texture.id);
        ui.Release();
        scope.Close();
    }
    // The runtime is released before the window is closed.
    runtime.Release();
    qc::platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::editor
