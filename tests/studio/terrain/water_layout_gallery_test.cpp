// The map view with the water and layout tabs' shapes, drawn by the real
// renderer with the editor's overlay on top as the editor draws its
// viewport, saved into the gallery (build tree, tests/studio/gallery): a
// river and a lake with their handles, a waterfall placed on a cliff, the
// map's sea, a road, a region and a scatter area with their points, and a
// house. Every shape is made by pressing the panels' own buttons (the water
// tab's "Novo rio", the layout tab's "Nova estrada" and so on) under a
// camera over the spot, so the pictures show what those buttons make. Each
// picture is checked where the handle probes say the handles are.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "authoring/generators/building_kit.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/window.h"
#include "core/render/render2d.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/scene/scene.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/terrain/lakes.h"
#include "studio/terrain/waterfalls.h"
#include "tests/core/world/world_gallery.h"
#include "tests/support/test_support.h"
#include "ui/kit.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;
namespace gallery = quorin::test::gallery;

constexpr int kWidth = 960, kHeight = 600;
constexpr int kPanelWidth = 320, kPanelHeight = 1600;

Color PixelAt(const Image& image, Vector2 p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, image.width - 1);
    const int y = std::clamp(static_cast<int>(p.y), 0, image.height - 1);
    const auto* d = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(y) * image.width + x) * 4;
    return Color{d[0], d[1], d[2], d[3]};
}

bool Near(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// Whether a pixel within `reach` of the point shows the colour.
bool Shows(const Image& image, Vector2 p, Color colour, int reach = 1, int tolerance = 24) {
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            if (Near(PixelAt(image, {p.x + static_cast<float>(dx), p.y + static_cast<float>(dy)}),
                     colour, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// The share of the box's pixels that pass the test.
template <class Test>
double Share(const Image& image, Rectangle r, Test&& test) {
    int total = 0, passed = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
            ++total;
            const Color c = PixelAt(image, {static_cast<float>(x), static_cast<float>(y)});
            if (test(std::array<int, 3>{c.r, c.g, c.b})) ++passed;
        }
    }
    return total > 0 ? static_cast<double>(passed) / total : 0.0;
}

// The kit's untextured pieces, lit or shaded: pale, green hardly above blue.
bool Pale(std::array<int, 3> c) { return c[2] > 120 && c[1] - c[2] < 40; }
// Ground seen through water (the textures of the water are neutral here):
// the grass's green dulled towards the blue. Grass keeps green far above
// blue, and its dark patches have little blue.
bool Underwater(std::array<int, 3> c) { return c[1] - c[2] < 45 && c[2] > 55; }

// A shore in the west under the sea's level with a steep headland standing
// out of the water, a low plain, and a plateau in the east behind a rise.
float Relief(float x, float z) {
    const float headland = std::hypot(x + 20.0f, z + 8.0f);
    return 0.05f * x + 0.6f + 4.0f / (1.0f + std::exp(-(x - 16.0f) / 1.2f)) + 0.01f * z +
           4.5f / (1.0f + std::exp((headland - 4.0f) / 0.35f));
}

TEST(StudioWaterLayoutGallery, RiverLakeWaterfallSeaRoadRegionScatterAndHouse) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    ASSERT_TRUE(qc::platform::OpenAppWindow(kWidth, kHeight, "agua e tracado"));
    const fs::path pictures = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(pictures);
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        test::TempDir dir;
        qc::ProjectPaths paths;
        paths.root = dir.Path() / "vale";
        fs::create_directories(paths.Terrain());
        // The house is made of the building kit's pieces from the library.
        std::vector<std::string> kit;
        std::string error;
        ASSERT_TRUE(authoring::InstallBuildingKit(paths.Assets() / "biblioteca", "quorin_kit",
                                                  paths.root / "quorin-kit-fontes", kit, error))
            << error;
        qc::jobs::Scheduler scheduler(qc::jobs::SchedulerLimits{1, 2, 256, 1024});
        qc::Scene map = gallery::MapOf(96.0f, 97, Relief);
        map.name = "Vale da cachoeira";
        auto bed = std::make_unique<gallery::MapBed>(paths, map, scheduler);
        // The models themselves, as the editor loads them.
        bed->runtime.library.reader = nullptr;
        bed->runtime.library.Refresh();
        ASSERT_TRUE(bed->Bake(0.0f, 0.0f));
        qc::World& world = bed->world;

        qc::Renderer renderer;
        renderer.Init();
        ASSERT_TRUE(renderer.ready);
        renderer.asyncCook = false;
        renderer.editing = true;
        renderer.showPlayer = false;
        UI ui;
        ui.locator = qc::LocatorBesideExecutable();
        ui.Init(true);
        std::vector<UIShared::ControlNote> notes;
        {
            MapEditor editor;
            editor.dock.leftWidth = static_cast<float>(kPanelWidth);
            EditorContext& ctx = editor.Context(world);
            editor.viewportRect = editor.viewportPixels =
                Rectangle{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
            editor.showGrid = false;  // the shapes alone over the ground
            editor.terrainMode = true;
            // The scatter area takes the asset last chosen in the library.
            editor.library.recent = {"quorin_kit_degrau"};
            RenderTexture view = qc::rhi::CreateRenderTarget(kWidth, kHeight);
            RenderTexture panel = qc::rhi::CreateRenderTarget(kPanelWidth, kPanelHeight);
            ASSERT_NE(view.id, 0u);
            ASSERT_NE(panel.id, 0u);
            const UI probe;  // the viewport's pixels are the view target's

            // One frame of the tool panel; with `at`, a click there.
            auto drawPanel = [&](const Vector2* at) {
                notes.clear();
                UI frame = ui;
                frame.shared->controlNotes = &notes;
                if (at != nullptr) {
                    frame.injectedMouse = *at;
                    frame.injectedMouseSet = true;
                    frame.injectedLeft = true;
                }
                qc::rhi::BeginTarget(panel);
                qc::render2d::ClearScreen(tk::PanelBg);
                tk::BeginFrame(frame);
                editor.DrawTerrainPanel(ctx, frame);
                tk::EndFrame(frame);
                qc::rhi::FlushBatch();
                qc::rhi::EndTarget();
                frame.shared->controlNotes = nullptr;
            };
            // Presses the panel's button of that name on the tab, with the
            // camera over the spot, and lets the world follow the new map.
            auto press = [&](int tab, const std::string& label, float x, float z) {
                editor.terrainTool = tab;
                editor.camera.target = {x, Relief(x, z), z};
                drawPanel(nullptr);
                Rectangle button{};
                for (const UIShared::ControlNote& n : notes) {
                    if (n.name == label) button = n.rect;
                }
                if (button.width <= 0.0f) return false;
                const Vector2 centre{button.x + 0.5f * button.width,
                                     button.y + 0.5f * button.height};
                const std::uint64_t revision = world.document.revision;
                drawPanel(&centre);
                drawPanel(nullptr);
                world.Synchronize();
                for (int i = 0; i < 2000 && bed->runtime.TerrainJobPending(); ++i) {
                    bed->runtime.Pump(8);
                }
                bed->runtime.Pump(8);
                return world.document.revision != revision;
            };
            auto look = [&](float x, float z, float distance, float pitch, float yaw) {
                editor.camera.target = {x, Relief(x, z), z};
                editor.camera.distance = distance;
                editor.camera.pitch = pitch;
                editor.camera.yaw = yaw;
            };
            float time = 1.0f;
            // Draws until every sector and the water are on the GPU, the
            // editor's overlay over each frame, and saves the last.
            auto shoot = [&](const std::string& name) {
                for (int i = 0; i < 16; ++i) {
                    renderer.Draw(bed->runtime.RenderView(), editor.Camera(), time, &view,
                                  [&] { editor.Overlay(ctx); });
                    time += 0.1f;
                    bed->runtime.Pump(8);
                    if (i >= 2 && renderer.waitingSectors == 0 && !renderer.waterSurfacePending) {
                        break;
                    }
                }
                Image image = qc::rhi::ReadTexture(view.texture);
                EXPECT_NE(image.data, nullptr) << name;
                qc::FlipImageVertically(&image);
                EXPECT_TRUE(qc::SaveImageFile(image, (pictures / (name + ".png")).string().c_str()))
                    << name;
                return image;
            };
            auto screen = [&](Vector3 p) {
                return qc::rhi::WorldToScreen(p, editor.Camera(), kWidth, kHeight);
            };
            const qc::Scene& scene = world.document.scene;
            constexpr int kWater = 3, kLayout = 4;

            // ---- The water tab. ----
            // A river on the plain: its three nodes, the first one chosen.
            ASSERT_TRUE(press(kWater, "Novo rio", -2.0f, -30.0f));
            ASSERT_EQ(scene.terrain.bodies.size(), 1u);
            const qc::WaterBody river = scene.terrain.bodies.back();
            ASSERT_EQ(river.kind, qc::WaterBody::River);
            EXPECT_EQ(editor.terrain.selectedWater, river.id);
            look(-2.0f, -30.0f, 34.0f, 0.8f, 0.3f);
            {
                Image image = shoot("vista-rio");
                for (std::size_t i = 0; i < river.nodes.size(); ++i) {
                    const Vector2 at = editor.TestLakeHandle(ctx, probe, i, false);
                    ASSERT_GE(at.x, 0.0f) << "node " << i;
                    // The chosen node is lit; the others show the accent.
                    const Color colour = i == 0 ? tk::Focus : tk::Accent;
                    EXPECT_TRUE(Shows(image, at, colour)) << "node " << i;
                }
                for (std::size_t i = 0; i + 1 < river.nodes.size(); ++i) {
                    const Vector2 at = editor.TestLakeHandle(ctx, probe, i, true);
                    ASSERT_GE(at.x, 0.0f) << "middle " << i;
                    // Half-transparent accent: blue well over red.
                    const Color c = PixelAt(image, at);
                    EXPECT_GT(c.b, c.r + 60) << "middle " << i;
                }
                EXPECT_LT(editor.TestLakeHandle(ctx, probe, river.nodes.size(), false).x, 0.0f);
                // The river's water between its banks, off the middle line.
                const qc::WaterBody::Node& a = river.nodes[0];
                const qc::WaterBody::Node& b = river.nodes[1];
                const Vector2 water = screen({0.5f * (a.x + b.x), 0.5f * (a.level + b.level),
                                              0.5f * (a.z + b.z) + 0.25f * a.width});
                const Rectangle box{water.x - 3.0f, water.y - 2.0f, 6.0f, 4.0f};
                EXPECT_GT(Share(image, box, Underwater), 0.6) << "no river water drawn";
                // Beside the bank the grass is plain.
                const Vector2 dry = screen({0.5f * (a.x + b.x), Relief(a.x, a.z),
                                            0.5f * (a.z + b.z) + 2.0f * a.width});
                const Rectangle grass{dry.x - 3.0f, dry.y - 2.0f, 6.0f, 4.0f};
                EXPECT_LT(Share(image, grass, Underwater), 0.3) << "water beside the river";
                qc::FreeImage(image);
            }

            // A lake on the plain in the north: its four corners.
            ASSERT_TRUE(press(kWater, "Novo lago", -4.0f, 24.0f));
            ASSERT_EQ(scene.terrain.bodies.size(), 2u);
            const qc::WaterBody lake = scene.terrain.bodies.back();
            ASSERT_EQ(lake.kind, qc::WaterBody::Lake);
            ASSERT_GE(lake.outline.size(), 3u);
            EXPECT_EQ(editor.terrain.selectedWater, lake.id);
            look(-4.0f, 24.0f, 30.0f, 0.8f, 0.3f);
            {
                Image image = shoot("vista-lago");
                for (std::size_t i = 0; i < lake.outline.size(); ++i) {
                    const Vector2 at = editor.TestLakeHandle(ctx, probe, i, false);
                    ASSERT_GE(at.x, 0.0f) << "corner " << i;
                    EXPECT_TRUE(Shows(image, at, tk::Accent)) << "corner " << i;
                }
                // The lake's middle is water.
                float cx = 0.0f, cz = 0.0f;
                for (const qc::WaterPoint& p : lake.outline) {
                    cx += p.x / static_cast<float>(lake.outline.size());
                    cz += p.z / static_cast<float>(lake.outline.size());
                }
                const Vector2 middle = screen({cx, lake.level, cz});
                const Rectangle box{middle.x - 8.0f, middle.y - 8.0f, 16.0f, 16.0f};
                EXPECT_GT(Share(image, box, Underwater), 0.6) << "no lake water drawn";
                qc::FreeImage(image);
            }

            // A waterfall: added under the camera, its outlet then placed on
            // the headland's western edge as a click there does, falling
            // into the sea towards the camera.
            look(-20.0f, -8.0f, 26.0f, 0.35f, -1.2f);
            ASSERT_TRUE(press(kWater, "Adicionar cachoeira", -20.0f, -8.0f));
            ASSERT_EQ(scene.waterfalls.size(), 1u);
            const int fallId = editor.waterfallPanel.selectedWaterfall;
            ASSERT_NE(fallId, 0);
            EXPECT_TRUE(editor.waterfallPanel.placingWaterfall);
            // Near enough the foot that the water clears it and lands on the sea.
            const Vector3 edge{-20.0f - 4.0f * std::sin(1.2f), 0.0f, -8.0f + 4.0f * std::cos(1.2f)};
            editor.pointerGround = {edge.x, Relief(edge.x, edge.z), edge.z};
            editor.PlaceWaterfall(ctx);
            EXPECT_FALSE(editor.waterfallPanel.placingWaterfall);
            world.Synchronize();
            bed->runtime.Pump(8);
            look(-20.0f, -8.0f, 26.0f, 0.35f, -1.2f);
            {
                Image image = shoot("vista-cachoeira");
                const qc::Waterfall* placed = waterfalls::Find(scene, fallId);
                ASSERT_NE(placed, nullptr);
                const qc::Waterfall w = waterfalls::Resolved(scene, *placed);
                EXPECT_NEAR(w.x, edge.x, 0.01f);
                EXPECT_NEAR(w.z, edge.z, 0.01f);
                EXPECT_GT(w.y, Relief(edge.x, edge.z)) << "the outlet is not on the headland";
                // The lip's line through the outlet and the ring where the
                // water lands on the sea.
                EXPECT_TRUE(Shows(image, screen({w.x, w.y, w.z}), tk::Accent, 2))
                    << "no lip at the outlet";
                const float level = LakeLevel(scene, w);
                const float d = waterfalls::Throw(w, w.y, level);
                const float s = std::sin(w.yaw), c = std::cos(w.yaw);
                const Vector3 landing{w.x + s * d, level + 0.03f, w.z + c * d};
                EXPECT_LT(lakes::GroundOf(scene.terrain, landing.x, landing.z), level)
                    << "the fall lands on the headland's foot, not on the sea";
                const float radius = std::max(0.5f, 0.65f * w.width);
                // The ring's half away from the headland lies on open water;
                // the other half may pass under the headland's foot.
                int front = 0, shown = 0;
                for (int k = 0; k < 8; ++k) {
                    const float a = static_cast<float>(k) * 0.785398f + 0.1309f;
                    if (std::sin(a) * s + std::cos(a) * c < 0.0f) continue;
                    const Vector3 p{landing.x + std::sin(a) * radius, landing.y,
                                    landing.z + std::cos(a) * radius};
                    ++front;
                    if (Shows(image, screen(p), tk::Accent, 2)) ++shown;
                }
                EXPECT_GE(front, 3);
                EXPECT_EQ(shown, front) << "the landing ring is not where the water lands";
                qc::FreeImage(image);
            }

            // The map's sea the waterfall switched on: the shore in the west
            // under water, the plain above it dry; no handles for map water.
            const qc::WaterBody* sea = nullptr;
            for (const qc::WaterBody& b : scene.terrain.bodies) {
                if (b.kind != qc::WaterBody::River && b.outline.empty()) sea = &b;
            }
            ASSERT_NE(sea, nullptr) << "the waterfall did not switch the map water on";
            editor.terrain.selectedWater = sea->id;
            editor.waterfallPanel.selectedWaterfall = 0;
            look(-16.0f, 0.0f, 40.0f, 0.7f, 0.0f);
            {
                Image image = shoot("vista-mar");
                EXPECT_LT(editor.TestLakeHandle(ctx, probe, 0, false).x, 0.0f);
                const Vector2 deep = screen({-36.0f, sea->level, 0.0f});
                const Vector2 dry = screen({-2.0f, Relief(-2.0f, 0.0f), 0.0f});
                const Rectangle wet{deep.x - 20.0f, deep.y - 10.0f, 40.0f, 20.0f};
                const Rectangle land{dry.x - 20.0f, dry.y - 10.0f, 40.0f, 20.0f};
                EXPECT_GT(Share(image, wet, gallery::Watery), 0.6) << "no sea over the shore";
                EXPECT_GT(Share(image, land, gallery::Green), 0.6) << "the plain is not grass";
                qc::FreeImage(image);
            }
            editor.terrain.selectedWater = 0;

            // ---- The layout tab. ----
            using Kind = FeaturesPanelState::Kind;
            // A road across the plain: its three nodes, the first one chosen.
            ASSERT_TRUE(press(kLayout, "Nova estrada", -2.0f, 8.0f));
            ASSERT_EQ(scene.roads.size(), 1u);
            EXPECT_EQ(editor.features.kind, Kind::Road);
            look(-2.0f, 8.0f, 34.0f, 0.8f, 0.3f);
            {
                Image image = shoot("vista-estrada");
                for (std::uint64_t i = 0; i < 3; ++i) {
                    const Vector2 at = editor.TestFeatureHandle(ctx, probe, i, false);
                    ASSERT_GE(at.x, 0.0f) << "node " << i;
                    EXPECT_TRUE(Shows(image, at, i == 0 ? tk::Text : tk::Focus)) << "node " << i;
                }
                for (std::uint64_t i = 0; i < 2; ++i) {
                    const Vector2 at = editor.TestFeatureHandle(ctx, probe, i, true);
                    ASSERT_GE(at.x, 0.0f) << "middle " << i;
                    const Color c = PixelAt(image, at);
                    EXPECT_GT(c.b, c.r + 60) << "middle " << i;
                }
                EXPECT_LT(editor.TestFeatureHandle(ctx, probe, 3, false).x, 0.0f);
                qc::FreeImage(image);
            }

            // A region on the plateau and a scatter area on its south: four
            // corners each, in the colour of the chosen shape's points.
            struct Area {
                const char* button;
                const char* picture;
                Kind kind;
                float x, z;
            } areas[] = {{"Nova região", "vista-regiao", Kind::Region, 30.0f, 26.0f},
                         {"Nova distribuição", "vista-distribuicao", Kind::Scatter, 30.0f, -24.0f}};
            for (const Area& area : areas) {
                ASSERT_TRUE(press(kLayout, area.button, area.x, area.z)) << area.button;
                EXPECT_EQ(editor.features.kind, area.kind) << area.button;
                look(area.x, area.z, 42.0f, 0.8f, 0.3f);
                Image image = shoot(area.picture);
                for (std::uint64_t i = 0; i < 4; ++i) {
                    const Vector2 at = editor.TestFeatureHandle(ctx, probe, i, false);
                    ASSERT_GE(at.x, 0.0f) << area.picture << " corner " << i;
                    EXPECT_TRUE(Shows(image, at, tk::Focus)) << area.picture << " corner " << i;
                }
                EXPECT_LT(editor.TestFeatureHandle(ctx, probe, 4, false).x, 0.0f);
                qc::FreeImage(image);
            }
            EXPECT_EQ(scene.regions.size(), 1u);
            EXPECT_EQ(scene.scatters.size(), 1u);

            // A house on the plain, made of the kit's pieces; a house has no
            // handles of its own.
            ASSERT_TRUE(press(kLayout, "Nova casa", -4.0f, -10.0f));
            ASSERT_EQ(scene.buildings.size(), 1u);
            EXPECT_EQ(editor.features.kind, Kind::Building);
            look(-4.0f, -10.0f, 24.0f, 0.45f, 0.6f);
            {
                Image image = shoot("vista-casa");
                EXPECT_LT(editor.TestFeatureHandle(ctx, probe, 0, false).x, 0.0f);
                const Vector2 middle = screen({-4.0f, Relief(-4.0f, -10.0f) + 1.5f, -10.0f});
                const Rectangle box{middle.x - 30.0f, middle.y - 30.0f, 60.0f, 60.0f};
                EXPECT_GT(Share(image, box, Pale), 0.5) << "no house walls where it was made";
                qc::FreeImage(image);
            }

            qc::rhi::DestroyFramebuffer(view.id);
            qc::rhi::DestroyTexture(view.texture.id);
            qc::rhi::DestroyFramebuffer(panel.id);
            qc::rhi::DestroyTexture(panel.texture.id);
        }
        ui.Release();
        bed.reset();
        renderer.ReleaseWater();
        renderer.Release();
        scope.Close();
    }
    qc::platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::editor
