// Overlay lines: the quads they leave in the shared batch (positions, colours,
// what is dropped) and, drawn into a small target under a real OpenGL
// context, their width in pixels at any depth.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/render/overlay.h"
#include "core/render/render2d.h"
#include "core/rhi/immediate.h"
#include "tests/core/render/batch_record.h"
#include "tests/core/render/gl_support.h"

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

using quorin::core::OverlayLines;
using quorin::core::overlaySegmentsDrawn;
using quorin::core::rhi::Immediate;

using render_test::Recorded;
using render_test::Take;

Camera3D LookingDownZ(int projection, float fovy) {
    return Camera3D{{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, fovy, projection};
}

class OverlayLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        quorin::core::rhi::FlushBatch();
    }
    void TearDown() override {
        if (render_test::context == nullptr) return;
        Take();
        quorin::core::rhi::SetDepthWrite(true);
        quorin::core::rhi::SetCulling(true);
    }
};

// Orthographic, height 20 over 1000 pixels: a 2-pixel line is 0.04 wide at
// any depth, its core 0.02 and its feathers reach 0.06.
TEST_F(OverlayLinesTest, QuadsAreACoreBetweenTwoFadingFeathers) {
    OverlayLines lines(LookingDownZ(CAMERA_ORTHOGRAPHIC, 20.0f), 1000);
    const Color red{200, 10, 20, 180}, blue{5, 6, 250, 90};
    for (float depth : {5.0f, 60.0f}) {
        const std::uint64_t before = overlaySegmentsDrawn;
        const float depthBefore = quorin::core::render2d::BatchDepth();
        lines.Line({0, 0, -depth}, {3, 0, -depth}, 2.0f, red, blue);
        EXPECT_EQ(overlaySegmentsDrawn, before + 1);
        EXPECT_FLOAT_EQ(quorin::core::render2d::BatchDepth(),
                        depthBefore + quorin::core::render2d::kDepthStep);
        const std::vector<Recorded> v = Take();
        ASSERT_EQ(v.size(), 12u);
        // Level k offsets across the line (world y here).
        const float level[4] = {-0.03f, -0.01f, 0.01f, 0.03f};
        for (int quad = 0; quad < 3; ++quad) {
            const int at[4] = {quad, quad, quad + 1, quad + 1};
            const bool atB[4] = {false, true, true, false};
            for (int k = 0; k < 4; ++k) {
                const Recorded& r = v[static_cast<std::size_t>(quad * 4 + k)];
                EXPECT_EQ(r.mode, Immediate::kQuads);
                EXPECT_NEAR(r.p.x, atB[k] ? 3.0f : 0.0f, 1e-6f);
                EXPECT_NEAR(r.p.y, level[at[k]], 1e-6f) << "quad " << quad << " vertex " << k;
                EXPECT_NEAR(r.p.z, -depth, 1e-6f);
                const Color want = atB[k] ? blue : red;
                EXPECT_EQ(r.c.r, want.r);
                EXPECT_EQ(r.c.b, want.b);
                EXPECT_EQ(r.c.a, (at[k] == 0 || at[k] == 3) ? 0 : want.a);
            }
        }
    }
}

// Perspective: offsets grow with each end's own depth, and a 1-pixel line
// keeps a core of 0.1 pixel on each side.
TEST_F(OverlayLinesTest, PerspectiveWidthFollowsEachEndsDepth) {
    const int height = 600;
    OverlayLines lines(LookingDownZ(CAMERA_PERSPECTIVE, 60.0f), height);
    const float pixel = 2.0f * std::tan(60.0f * 0.017453292f / 2.0f) / height;
    lines.Line({-1, 0, -2}, {1, 0, -30}, 1.0f, {255, 255, 255, 255}, {255, 255, 255, 255});
    const std::vector<Recorded> v = Take();
    ASSERT_EQ(v.size(), 12u);
    // Quad 1 is the core: levels 1 and 2 at a (depth 2) and b (depth 30).
    EXPECT_NEAR(std::fabs(v[4].p.y), 0.1f * pixel * 2.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(v[5].p.y), 0.1f * pixel * 30.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[0].p.y), 1.0f * pixel * 2.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(v[1].p.y), 1.0f * pixel * 30.0f, 1e-5f);
}

TEST_F(OverlayLinesTest, DoubtfulSegmentsDrawNothingAndCountNothing) {
    OverlayLines lines(LookingDownZ(CAMERA_PERSPECTIVE, 45.0f), 400);
    const Color white{255, 255, 255, 255}, clear{255, 255, 255, 0};
    struct Case {
        const char* what;
        Vector3 a, b;
        Color ca, cb;
    } cases[] = {
        {"an end 0.05 in front", {0, 0, -0.05f}, {1, 0, -5}, white, white},
        {"crossing the near distance", {0, 0, 1}, {1, 0, -5}, white, white},
        {"behind the camera", {0, 0, 3}, {1, 0, 4}, white, white},
        {"seen end-on", {0, 0, -2}, {0, 0, -9}, white, white},
        {"both colours transparent", {0, 0, -2}, {1, 0, -5}, clear, clear},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = overlaySegmentsDrawn;
        lines.Line(c.a, c.b, 3.0f, c.ca, c.cb);
        EXPECT_EQ(overlaySegmentsDrawn, before) << c.what;
        EXPECT_TRUE(Take().empty()) << c.what;
    }
    lines.Line({0, 0, -2}, {1, 0, -5}, 3.0f, clear, white);  // one visible end is enough
    EXPECT_EQ(Take().size(), 12u);
}

// Ink across one column of a horizontal line, in pixels: the feathers add
// half a pixel each to the core, so the total is the width asked for.
float InkAcross(float width, float depth) {
    render_test::Canvas canvas(64, 64);
    const Camera3D camera = LookingDownZ(CAMERA_PERSPECTIVE, 45.0f);
    quorin::core::rhi::BeginCamera(camera);
    OverlayLines lines(camera, 64);
    lines.Line({-depth, 0, -depth}, {depth, 0, -depth}, width, {255, 255, 255, 255},
               {255, 255, 255, 255});
    quorin::core::rhi::FlushBatch();
    quorin::core::rhi::EndCamera();
    // The overlay's caller restores what the overlay turned off.
    quorin::core::rhi::SetDepthWrite(true);
    quorin::core::rhi::SetCulling(true);
    canvas.Read();
    float ink = 0.0f;
    for (int y = 0; y < 64; ++y) ink += static_cast<float>(canvas.At(32, y).r) / 255.0f;
    // Nothing far from the line.
    for (int y = 0; y < 64; ++y)
        if (std::abs(y - 32) > static_cast<int>(width / 2) + 3) {
            EXPECT_EQ(canvas.At(32, y).r, 0) << "row " << y;
        }
    return ink;
}

TEST_F(OverlayLinesTest, WidthInPixelsHoldsAtEveryDepth) {
    EXPECT_NEAR(InkAcross(8.0f, 4.0f), 8.0f, 0.6f);
    EXPECT_NEAR(InkAcross(8.0f, 40.0f), 8.0f, 0.6f);
    EXPECT_NEAR(InkAcross(3.0f, 12.0f), 3.0f, 0.6f);
    EXPECT_NEAR(InkAcross(3.0f, 4.0f), 3.0f, 0.6f);
    EXPECT_NEAR(InkAcross(8.0f, 12.0f), 8.0f, 0.6f);
}

}  // namespace
