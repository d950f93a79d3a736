// The physics mode drawn into images as the editor draws it: the joint
// markers and the selected joint's gizmo over an empty view, and the
// laboratory's stage with its bodies, saved into the gallery (build tree,
// tests/studio/gallery). The arrows show their colours where the hit test
// grabs them, and the stage shows the lab's bodies over its floor.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "studio/lab/physics_lab.h"
#include "studio/map_editor.h"
#include "studio/viewport/object_gizmo.h"
#include "tests/support/test_support.h"
#include "ui/palette.h"

namespace quorin::editor {
namespace {

// Compares what was drawn with what the code says is there: a small scene goes through the
// editor's overlay into an off-screen target, and the pixels read back are held against the
// projected points used for hit testing. A stepped PhysicsLab then renders its own target, whose
// accent-coloured pixels are counted. Both paths go through Read, which turns the image over,
// saves it and hands it to the caller to free. Order matters: display, window, device scope,
// drawing, then release in reverse. The constant here is initialised before main, so before the
// test looks at DISPLAY.
[[maybe_unused]] const bool kOwnDisplay = test::UsePrivateDisplay();
namespace qc = quorin::core;
namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;

// Clamps to the border, so a point outside the image reads the nearest edge pixel, and fractions
// are cut: x 12.9 reads column 12. Needs a non-empty image with four bytes per pixel and no
// padding between rows.
Color PixelAt(const Image& image, Vector2 p) {
    const int x = std::clamp(static_cast<int>(p.x), 0, image.width - 1);
    const int y = std::clamp(static_cast<int>(p.y), 0, image.height - 1);
    // Rows lie one after another: at width 640, pixel (2, 1) starts at byte (640 + 2) * 4 = 2568.
    const auto* d = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(y) * image.width + x) * 4;
    return Color{d[0], d[1], d[2], d[3]};
}

// Compares channel by channel and ignores alpha. A difference of 24 passes and 25 fails, which
// leaves room for blending at a line's edge.
bool Near(Color a, Color b) {
    return std::abs(a.r - b.r) <= 24 && std::abs(a.g - b.g) <= 24 && std::abs(a.b - b.b) <= 24;
}

// The flip comes before saving, so the file and the returned pixels have the same row order and a
// screen point indexes them directly. The caller owns the image and must free it. The checks are
// EXPECT because a fatal assertion cannot be used in a function that returns a value.
Image Read(RenderTexture target, const fs::path& file) {
    Image image = qc::rhi::ReadTexture(target.texture);
    EXPECT_NE(image.data, nullptr);
    qc::FlipImageVertically(&image);
    EXPECT_TRUE(qc::SaveImageFile(image, file.string().c_str()));
    return image;
}

TEST(StudioPhysicsGallery, JointGizmoAndLaboratoryStage) {
    const char* display = std::getenv("DISPLAY");
    // An unset and an empty DISPLAY both count as none; the skip returns before any window or GPU
    // call.
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    // The flag has to be requested before the window opens.
    qc::platform::RequestWindowFlags(qc::platform::window_flag::Hidden);
    ASSERT_TRUE(qc::platform::OpenAppWindow(kWidth, kHeight, "fisica"));
    const fs::path gallery = fs::path(QUORIN_STUDIO_PICTURES);
    fs::create_directories(gallery);
    test::TempDir dir;
    qc::ProjectPaths paths;
    paths.root = dir.Path();
    qc::World world(paths);
    qc::Scene scene = qc::BlankScene("Galeria", 64.0f, 64.0f, false);
    qc::SceneObject door, shelf;
    door.id = 1;
    door.asset = "caixa";
    door.body = qc::SceneObject::BodyDynamic;
    shelf.id = 2;
    shelf.asset = "caixa";
    shelf.x = 4.0f;
    shelf.body = qc::SceneObject::BodyKinematic;
    scene.objects = {door, shelf};
    qc::SceneJoint hinge, weld;
    hinge.id = 3;
    hinge.a = 1;
    hinge.y = 1.0f;
    weld.id = 4;
    weld.type = 0;
    weld.a = 1;
    weld.b = 2;
    weld.x = 0.5f;
    scene.joints = {hinge, weld};
    // Objects and joints draw their ids from one sequence here: 1 to 4 are taken, so the next is
    // 5.
    scene.nextId = 5;
    world.document.Reset(scene);
    {
        qc::DeviceScope scope(qc::Device::Graphics);
        MapEditor editor;
        EditorContext& ctx = editor.Context(world);
        // Both rectangles start at 0 and match the target's size, so a projected screen point is
        // also a pixel position in the image.
        editor.viewportRect = editor.viewportPixels =
            Rectangle{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
        editor.camera.target = {0, 0, 0};
        editor.camera.distance = 10.0f;
        editor.camera.pitch = 0.6f;
        editor.camera.yaw = 0.5f;
        editor.physicsMode = true;
        editor.physicsPanel.selectedJoint = 3;
        RenderTexture target = qc::rhi::CreateRenderTarget(kWidth, kHeight);
        ASSERT_NE(target.id, 0u);
        // Both pictures share one target, so the clear keeps the first gizmo out of the second.
        // The flush comes before EndTarget so that batched drawing still lands in this target.
        auto overlay = [&](const std::string& file) {
            qc::rhi::BeginTarget(target);
            qc::render2d::ClearScreen(tk::Canvas);
            editor.Overlay(ctx);
            qc::rhi::FlushBatch();
            qc::rhi::EndTarget();
            return Read(target, gallery / file);
        };
        // Each arrow in its axis colour at the point the hit test grabs.
        Vector3 anchor;
        std::array<Vector3, 3> axes;
        ASSERT_TRUE(editor.JointFrame(ctx, anchor, axes));
        const GizmoView view{editor.Camera(), editor.viewportPixels};
        Image plain = overlay("junta-gizmo.png");
        // The order must match the axes and the handle numbers: 0 is X, 1 is Y, 2 is Z.
        static const Color colours[3] = {tk::AxisX, tk::AxisY, tk::AxisZ};
        for (int i = 0; i < 3; ++i) {
            Vector3 from, to;
            JointSegment(view, anchor, axes[static_cast<std::size_t>(i)], from, to);
            const Vector2 a = view.Screen(from), b = view.Screen(to);
            const Vector2 mid{0.5f * (a.x + b.x), 0.5f * (a.y + b.y)};
            // Both checks use the same midpoint, which ties the visible arrow to the area that can
            // be grabbed.
            EXPECT_EQ(editor.HitJointHandle(ctx, mid), i);
            EXPECT_TRUE(Near(PixelAt(plain, mid), colours[i])) << i;
        }
        qc::FreeImage(plain);
        // No joint selected: only the markers.
        editor.physicsPanel.selectedJoint = 0;
        // No pixels are compared here; the picture is checked just for being read and saved.
        Image markers = overlay("junta-marcadores.png");
        qc::FreeImage(markers);
        qc::rhi::DestroyFramebuffer(target.id);
        qc::rhi::DestroyTexture(target.texture.id);

        // The laboratory's stage: the falling crates over the floor, seen
        // from the default orbit, drawn in the accent colour.
        PhysicsLab lab;
        lab.Open(world.document.scene.physics);
        // Steps are called directly, with no frame time involved, so the crates have fallen the
        // same number of steps on each run.
        for (int i = 0; i < 30; ++i) lab.Step();
        lab.wantedWidth = kWidth;
        lab.wantedHeight = kHeight;
        lab.RenderWanted();
        ASSERT_NE(lab.target.id, 0u);
        Image stage = Read(lab.target, gallery / "laboratorio-palco.png");
        int accent = 0;
        // Every second pixel in both directions is sampled: 76,800 samples at 640 by 480, of which
        // more than 200 must match.
        for (int y = 0; y < stage.height; y += 2) {
            for (int x = 0; x < stage.width; x += 2) {
                accent += Near(PixelAt(stage, {static_cast<float>(x), static_cast<float>(y)}),
                               tk::Accent);
            }
        }
        EXPECT_GT(accent, 200) << "the lab's bodies";
        qc::FreeImage(stage);
        // The same size again keeps the target.
        const unsigned kept = lab.target.id;
        lab.RenderWanted();
        EXPECT_EQ(lab.target.id, kept);
        lab.Close();
        EXPECT_EQ(lab.target.id, 0u);
        // The lab, its target and the images are released before the scope closes, and the window
        // goes last.
        scope.Close();
    }
    qc::platform::CloseAppWindow();
}

}  // namespace
}  // namespace quorin::editor
