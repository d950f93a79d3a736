// The viewport overlay drawn into an image as the editor draws it: each
// gizmo plain and hovered, a turn under way, selection boxes, both placement
// previews, the grid at three zooms, the terrain brush's footprints and a
// ramp, saved into the gallery (build tree,
// tests/studio/gallery). The handles must show their colours exactly at the
// points where the hit tests grab them.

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
#include "tests/support/test_support.h"
#include "ui/palette.h"

namespace quorin::editor {
namespace {

// Takes one MapEditor through a series of overlay states by writing its public fields, draws each
// into a single off-screen target, and reads the pixels back to save and, for some, probe them.
// Gizmo checks ask the editor for a handle's grab point and look at that same point in the
// picture; brush and ramp checks project ground points through the editor's camera. Editor, camera
// and target are shared throughout, so a stage has to reset or overwrite what the one before left.
[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;

// Truncates to whole pixels and clamps to the image, so a point outside reads the nearest border
// pixel instead of memory past the buffer.
Color PixelAt(const Image& image, Vector2 p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, image.width - 1);
    const int y = std::clamp(static_cast<int>(p.y), 0, image.height - 1);
    // Assumes four bytes a pixel and no row padding: in a 640-wide image, (10, 2) starts at byte
    // (2 * 640 + 10) * 4 = 5160.
    const auto* d = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(y) * image.width + x) * 4;
    return Color{d[0], d[1], d[2], d[3]};
}

// Near in colour: the line's solid core is the given colour.
bool Near(Color a, Color b) {
    // Each channel may differ by up to 24, so 125 matches 149 but not 150; alpha is ignored.
    return std::abs(a.r - b.r) <= 24 && std::abs(a.g - b.g) <= 24 && std::abs(a.b - b.b) <= 24;
}

qc::SceneObject Box(int id, float x, float z) {
    qc::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.x = x;
    o.z = z;
    o.yaw = 0.4f;
    return o;
}

TEST(StudioGizmoGallery, GizmosBoxesPreviewsAndGrid) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    ASSERT_TRUE(qc::platform::OpenAppWindow(kWidth, kHeight, "gizmos"));
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    test::TempDir dir;
    qc::ProjectPaths paths;
    paths.root = dir.Path();
    qc::World world(paths);
    qc::Scene scene = qc::BlankScene("Galeria", 64.0f, 64.0f, false);
    scene.objects = {Box(1, 0, 0), Box(2, 4, 2), Box(3, -5, 3)};
    scene.nextId = 4;
    world.document.Reset(scene);
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        MapEditor editor;
        EditorContext& ctx = editor.Context(world);
        // Equal rectangles at the origin make one viewport unit one pixel of the target, so handle
        // points index the picture without scaling.
        editor.viewportRect = editor.viewportPixels =
            Rectangle{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
        editor.camera.target = {0, 0, 0};
        editor.camera.distance = 14.0f;
        editor.camera.pitch = 0.6f;
        editor.camera.yaw = 0.5f;
        editor.selection.ids = {1};
        RenderTexture target = qc::rhi::CreateRenderTarget(kWidth, kHeight);
        ASSERT_NE(target.id, 0u);
        // The caller owns the returned image and must free it. The checks are EXPECT because
        // gtest's ASSERT macros need a function returning void.
        auto draw = [&](const std::string& file) {
            qc::rhi::BeginTarget(target);
            qc::render2d::ClearScreen(tk::Canvas);
            editor.Overlay(ctx);
            // Batched shapes have to be issued while the target is still bound; flushed after
            // EndTarget they would miss the picture.
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
            Image image = qc::rhi::ReadTexture(target.texture);
            EXPECT_NE(image.data, nullptr);
            // The texture reads back bottom row first; flipping puts row 0 at the top, the way
            // screen points count y.
            qc::FlipImageVertically(&image);
            EXPECT_TRUE(qc::SaveImageFile(image, (gallery / file).string().c_str()));
            return image;
        };
        struct Pose {
            int mode;
            GizmoHandle handle;
            Color plain;
            const char* name;
        } poses[] = {{1, GizmoHandle::MoveX, tk::AxisX, "mover"},
                     {2, GizmoHandle::TurnY, tk::AxisY, "girar"},
                     {3, GizmoHandle::StretchZ, tk::AxisZ, "escalar"}};
        for (const Pose& p : poses) {
            editor.transformTool = p.mode;
            // Asked only once transformTool is set, since the handle belongs to that mode. A
            // negative x counts as no point, and stops the test before PixelAt would clamp it to
            // column 0.
            const Vector2 grab = editor.TestGizmoHandle(ctx, p.handle);
            ASSERT_GE(grab.x, 0.0f) << p.name;
            editor.gesture.hovered = GizmoHandle::None;
            Image plain = draw(std::string("gizmo-") + p.name + ".png");
            EXPECT_TRUE(Near(PixelAt(plain, grab), p.plain)) << p.name;
            qc::FreeImage(plain);
            editor.gesture.hovered = p.handle;
            Image lit = draw(std::string("gizmo-") + p.name + "-realce.png");
            EXPECT_TRUE(Near(PixelAt(lit, grab), tk::Warning)) << p.name;
            qc::FreeImage(lit);
        }
        editor.gesture.hovered = GizmoHandle::None;
        // A turn under way: only the grabbed ring, with its two angle lines.
        editor.transformTool = 2;
        ASSERT_TRUE(editor.PressGizmo(ctx, editor.TestGizmoHandle(ctx, GizmoHandle::TurnY)));
        // Stands in for dragging the pointer, and must follow the press that begins the gesture:
        // moving previousAngle alone opens 1.2 between the two angle lines.
        editor.gesture.previousAngle = editor.gesture.startAngle + 1.2f;
        Image turning = draw("gizmo-girando.png");
        qc::FreeImage(turning);
        editor.CancelGesture(ctx);
        // Selection boxes of a group, the active one brighter.
        editor.transformTool = 0;
        editor.selection.ids = {2, 3, 1};
        Image boxes = draw("selecao-caixas.png");
        qc::FreeImage(boxes);
        // Both previews: fitting and refused.
        editor.selection.ids.clear();
        editor.BeginPlacement({Box(7, 0, 0), Box(8, 2, 1)}, {});
        // No pointer moves here, so the hit, position and fit are written by hand; between the two
        // pictures only placeFits changes.
        editor.gesture.placeHit = true;
        editor.gesture.placeX = 3.0f;
        editor.gesture.placeFits = true;
        Image fits = draw("previa-cabe.png");
        qc::FreeImage(fits);
        editor.gesture.placeFits = false;
        Image refused = draw("previa-fora.png");
        qc::FreeImage(refused);
        editor.Cancel();
        // The grid at three zooms.
        for (float distance : {6.0f, 40.0f, 160.0f}) {
            editor.camera.distance = distance;
            Image grid = draw("grade-" + std::to_string(static_cast<int>(distance)) + ".png");
            qc::FreeImage(grid);
        }
        // The terrain brush's footprint in the shape the panel holds, and a
        // ramp being dragged at the brush's width, over no grid.
        editor.showGrid = false;
        editor.camera.distance = 40.0f;
        editor.terrainMode = true;
        editor.terrainTool = 0;
        editor.terrain.tool = static_cast<int>(ReliefTool::Raise);
        editor.terrain.radius = 6.0f;
        editor.brushHover = true;
        editor.brushPoint = {0.0f, 0.0f, 0.0f};
        // Whether any pixel within 2 of the ground point shows the colour.
        auto shows = [&](const Image& image, Vector3 ground, Color colour) {
            // The size has to be the target's own, or the projected point lands on another pixel.
            const Vector2 p = qc::rhi::WorldToScreen(ground, editor.Camera(), kWidth, kHeight);
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    if (Near(PixelAt(image, {p.x + dx, p.y + dy}), colour)) return true;
                }
            }
            return false;
        };
        // Written out rather than taken from the palette, so it must follow the outline colour the
        // overlay draws.
        const Color brush{125, 190, 255, 255};
        // With radius 6 the corner lies 6 * sqrt(2), about 8.49, from the brush's centre at the
        // origin.
        const Vector3 corner{6.0f, 0.055f, 6.0f};  // a square's corner, outside the circle
        // On the circle at 45 degrees: 6 / sqrt(2) = 4.2426, whose square taken twice gives 36.
        const Vector3 diagonal{4.2426f, 0.055f, 4.2426f};
        editor.terrain.profile.shape = 0;
        Image circle = draw("pincel-circulo.png");
        EXPECT_TRUE(shows(circle, diagonal, brush));
        EXPECT_FALSE(shows(circle, corner, brush));
        qc::FreeImage(circle);
        editor.terrain.profile.shape = 1;
        Image square = draw("pincel-quadrado.png");
        EXPECT_TRUE(shows(square, corner, brush));
        qc::FreeImage(square);
        editor.terrain.tool = static_cast<int>(ReliefTool::PlaceWater);
        Image level = draw("pincel-nivel-da-agua.png");
        // The shape is still 1 from the square above, so this shows that the water tool does not
        // draw the square footprint.
        EXPECT_FALSE(shows(level, corner, brush));
        qc::FreeImage(level);
        editor.brushHover = false;
        editor.terrain.tool = static_cast<int>(ReliefTool::Ramp);
        editor.terrain.rampActive = true;
        // The ramp runs along x at z = -8 with a half width of 6, so one edge is at z = -2, and z
        // = 0 lies 2 outside it.
        editor.terrain.rampStart = {-8.0f, 0.0f, -8.0f};
        editor.terrain.rampEnd = {8.0f, 0.0f, -8.0f};
        Image ramp = draw("rampa.png");
        EXPECT_TRUE(shows(ramp, {0.0f, 0.0f, -8.0f}, tk::Accent));  // the middle line
        EXPECT_TRUE(shows(ramp, {0.0f, 0.0f, -2.0f}, tk::Accent));  // one brush radius out
        EXPECT_FALSE(shows(ramp, {0.0f, 0.0f, 0.0f}, tk::Accent));
        qc::FreeImage(ramp);
        editor.terrain.rampActive = false;
        editor.terrainMode = false;
        qc::rhi::DestroyFramebuffer(target.id);
        qc::rhi::DestroyTexture(target.texture.id);
        // Closed while the window still exists; the block then ends, so the editor is destroyed
        // before CloseAppWindow too.
        scope.Close();
    }
    qc::platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::editor
