// The grid segments the view leaves out draw nothing. Each case draws, under
// a real OpenGL context and with the camera's own matrices, only the
// segments GridView leaves out, opaque white over black: every pixel must
// stay black. The segments it keeps must draw something, so a camera that
// sees nothing cannot pass for one that culls well, and the cases that reach
// past the sides of the view must leave segments out, so a view that keeps
// everything does not pass either.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/render/overlay.h"
#include "core/scene/scene_file.h"
#include "studio/viewport/overlay_grid.h"
#include "tests/core/render/gl_support.h"

namespace quorin::editor {
namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

namespace qc = quorin::core;

constexpr int kWidth = 320, kHeight = 180;

// An 88 m map of 177 samples a side with a gentle swell, as the grid's
// cache suite uses.
qc::Terrain SwellTerrain() {
    qc::Scene scene = qc::BlankScene("Ondas", 88.0f, 88.0f, false);
    qc::Terrain t = scene.terrain;
    t.legacyField = false;
    t.samples = 177;
    t.Fill([](float x, float z) { return 2.0f * std::sin(0.15f * x) * std::cos(0.11f * z); });
    return t;
}

Camera3D Orbit(Vector3 target, float distance, float yaw, float pitch, int projection) {
    Camera3D c;
    c.target = target;
    c.position = {target.x + distance * std::cos(pitch) * std::sin(yaw),
                  target.y + distance * std::sin(pitch),
                  target.z + distance * std::cos(pitch) * std::cos(yaw)};
    c.up = {0.0f, 1.0f, 0.0f};
    c.fovy = projection == CAMERA_ORTHOGRAPHIC ? distance : 45.0f;
    c.projection = projection;
    return c;
}

struct Drawn {
    long lit = 0;  // pixels that are not the black they were cleared to
    long segments = 0;
};

// Draws the segments whose Shows answer is `shown`, opaque white, into a
// fresh black target through the camera, as the overlay draws the grid.
Drawn Draw(const Camera3D& camera, const std::vector<GridSegment>& segments, bool shown) {
    render_test::Canvas canvas(kWidth, kHeight);
    qc::rhi::BeginCamera(camera);
    const GridView view(qc::rhi::ViewMatrix(), qc::rhi::ProjectionMatrix(), camera, kHeight);
    Drawn drawn;
    {
        const qc::OverlayLines lines(camera, kHeight);
        const Color white{255, 255, 255, 255};
        for (const GridSegment& s : segments) {
            if (view.Shows(s) != shown) continue;
            ++drawn.segments;
            lines.Line(s.a, s.b, s.width, white, white);
        }
        qc::rhi::FlushBatch();
    }
    qc::rhi::EndCamera();
    // The overlay's caller restores what the line drawer turned off.
    qc::rhi::SetDepthWrite(true);
    qc::rhi::SetCulling(true);
    canvas.Read();
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Color c = canvas.At(x, y);
            if (c.r != 0 || c.g != 0 || c.b != 0) ++drawn.lit;
        }
    }
    return drawn;
}

// Lines along each side of a perspective view looking down -z, at a depth of
// 10 m, for each of the grid's three widths, their solid core's edge from a
// pixel and a half inside the border to eight pixels past it. The feathers
// reach half a pixel beyond the core: the ones just outside still touch the
// view, the ones far out do not.
std::vector<GridSegment> BorderHuggers(const Camera3D& camera, float& farOut) {
    const float depth = 10.0f;
    const float halfHeight = depth * std::tan(camera.fovy * 0.017453292f * 0.5f);
    const float halfWidth = halfHeight * static_cast<float>(kWidth) / kHeight;
    const float pixel = 2.0f * halfHeight / kHeight;
    std::vector<GridSegment> out;
    farOut = 0;
    for (const float width : {1.0f, 1.25f, 1.6f}) {
        for (const float gap : {-1.5f, -0.5f, 0.0f, 0.2f, 0.5f, 1.0f, 2.0f, 3.0f, 8.0f}) {
            // The core spans half the width less half a pixel from the centre.
            const float dx = halfWidth + (gap + 0.5f * width - 0.5f) * pixel;
            const float dy = halfHeight + (gap + 0.5f * width - 0.5f) * pixel;
            const float z = -depth;
            const Color c{255, 255, 255, 255};
            // Right, left, top and bottom, each running along its border.
            out.push_back({{dx, -0.5f * halfHeight, z}, {dx, 0.5f * halfHeight, z}, width, c, c});
            out.push_back({{-dx, -0.5f * halfHeight, z}, {-dx, 0.5f * halfHeight, z}, width, c, c});
            out.push_back({{-0.5f * halfWidth, dy, z}, {0.5f * halfWidth, dy, z}, width, c, c});
            out.push_back({{-0.5f * halfWidth, -dy, z}, {0.5f * halfWidth, -dy, z}, width, c, c});
            if (gap >= 8.0f) farOut += 4;
        }
    }
    return out;
}

// A perspective camera at the origin looking down -z.
Camera3D LookingDownMinusZ(float fovy) {
    Camera3D camera;
    camera.position = {0.0f, 0.0f, 0.0f};
    camera.target = {0.0f, 0.0f, -1.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = fovy;
    camera.projection = CAMERA_PERSPECTIVE;
    return camera;
}

TEST(GridViewTest, WhatItLeavesOutDrawsNothingAndWhatItKeepsDraws) {
    REQUIRE_CONTEXT();
    const qc::Terrain terrain = SwellTerrain();
    const auto height = [&terrain](float x, float z) { return terrain.Height(x, z); };
    struct Case {
        const char* what;
        Vector3 target;
        float distance, yaw, pitch;
        int projection;
        bool leavesOut;  // the grid reaches past the sides of this view
    } cases[] = {
        {"orbita baixa", {0.0f, 0.0f, 0.0f}, 30.0f, 0.45f, 0.3f, CAMERA_PERSPECTIVE, true},
        {"orbita virada", {6.0f, 0.0f, -4.0f}, 30.0f, 2.3f, 0.5f, CAMERA_PERSPECTIVE, true},
        {"rente ao chao", {0.0f, 0.0f, 0.0f}, 12.0f, 4.0f, 0.08f, CAMERA_PERSPECTIVE, true},
        {"de cima e de longe", {0.0f, 0.0f, 0.0f}, 120.0f, 1.0f, 1.5f, CAMERA_PERSPECTIVE, false},
        {"na borda do mapa", {40.0f, 0.0f, 38.0f}, 25.0f, 5.5f, 0.6f, CAMERA_PERSPECTIVE, true},
        {"ortografica", {0.0f, 0.0f, 0.0f}, 20.0f, 0.7f, 0.9f, CAMERA_ORTHOGRAPHIC, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridParameters grid;
        grid.target = c.target;
        grid.orbitDistance = c.distance;
        grid.camera = Orbit(c.target, c.distance, c.yaw, c.pitch, c.projection);
        grid.viewHeight = kHeight;
        const std::vector<GridSegment> segments = BuildGrid(grid, terrain, height);
        ASSERT_FALSE(segments.empty());
        const Drawn left = Draw(grid.camera, segments, false);
        EXPECT_EQ(left.lit, 0) << left.segments << " segmentos deixados de fora";
        if (c.leavesOut) EXPECT_GT(left.segments, 0);
        const Drawn kept = Draw(grid.camera, segments, true);
        EXPECT_GT(kept.lit, 0);
    }

    // Hand-placed lines along the four borders.
    const Camera3D camera = LookingDownMinusZ(50.0f);
    float farOut = 0;
    const std::vector<GridSegment> huggers = BorderHuggers(camera, farOut);
    const Drawn left = Draw(camera, huggers, false);
    EXPECT_EQ(left.lit, 0) << left.segments << " linhas deixadas de fora";
    EXPECT_GE(static_cast<float>(left.segments), farOut);
    // The ones reaching inside are kept and show.
    const Drawn kept = Draw(camera, huggers, true);
    EXPECT_GT(kept.lit, 0);
}

// Ends at or behind the eye, or that are not numbers, are the drawer's to
// judge: the view never leaves them out, even far to a side.
TEST(GridViewTest, LeavesEndsBehindTheEyeAndNonNumbersToTheDrawer) {
    REQUIRE_CONTEXT();
    const Camera3D camera = LookingDownMinusZ(45.0f);
    render_test::Canvas canvas(kWidth, kHeight);
    qc::rhi::BeginCamera(camera);
    const GridView view(qc::rhi::ViewMatrix(), qc::rhi::ProjectionMatrix(), camera, kHeight);
    qc::rhi::EndCamera();
    canvas.Read();
    const Color c{255, 255, 255, 255};
    const float nan = std::nanf("");
    const GridSegment far{{500.0f, 0.0f, -10.0f}, {520.0f, 0.0f, -10.0f}, 1.0f, c, c};
    EXPECT_FALSE(view.Shows(far));
    const GridSegment cases[] = {
        {{500.0f, 0.0f, 10.0f}, {520.0f, 0.0f, -10.0f}, 1.0f, c, c},
        {{500.0f, 0.0f, -10.0f}, {520.0f, 0.0f, 0.0f}, 1.0f, c, c},
        {{nan, 0.0f, -10.0f}, {520.0f, 0.0f, -10.0f}, 1.0f, c, c},
        {{500.0f, 0.0f, -10.0f}, {520.0f, nan, -10.0f}, 1.0f, c, c},
    };
    for (const GridSegment& s : cases) EXPECT_TRUE(view.Shows(s));
}

}  // namespace
}  // namespace quorin::editor
