// Waterfalls on a real context: the program builds on Mesa, a fall lands on
// the target as a curtain and its particles, a fall without foam or mist is
// one draw call, a failed initialisation draws nothing and is not retried, and
// the impacts reach the water program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/gpu_assets/device_session.h"
#include "core/render/engine_shaders.h"
#include "core/render/waterfalls.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "tests/core/render/gl_support.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\n";
}

namespace quorin::core {
namespace {

namespace rhi = quorin::core::rhi;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

Scene FallScene(float foam, float mist) {
    Scene scene;
    WaterBody lake;
    lake.id = 1;
    lake.level = 0.0f;
    lake.style = 3;
    scene.terrain.bodies.push_back(lake);
    Waterfall fall;
    fall.id = 2;
    fall.x = 0.0f;
    fall.y = 6.0f;
    fall.z = 0.0f;
    fall.width = 3.0f;
    fall.foam = foam;
    fall.mist = mist;
    scene.waterfalls.push_back(fall);
    return scene;
}

Camera3D Camera() {
    Camera3D c;
    c.position = {0.0f, 3.0f, 14.0f};
    c.target = {0.0f, 3.0f, 0.0f};
    c.up = {0.0f, 1.0f, 0.0f};
    c.fovy = 45.0f;
    return c;
}

Waterfalls::View ViewOf(const Camera3D& c) {
    Waterfalls::View v;
    v.position = c.position;
    v.target = c.target;
    v.up = c.up;
    v.cullOrigin = c.position;
    v.clockTime = 1.25f;
    v.sunDirection = {0.3f, 0.8f, 0.5f};
    return v;
}

// Draws the scene's falls into a cleared 96 x 96 target; counts the pixels
// that are no longer the clear colour.
int DrawFalls(Waterfalls& falls, const Scene& scene, Waterfalls::DrawStats& stats) {
    render_test::Canvas canvas(96, 96, Color{0, 0, 0, 255});
    const Camera3D camera = Camera();
    rhi::BeginCamera(camera);
    rhi::BeginBlend(rhi::Blend::Alpha);
    stats = falls.Draw(scene, ViewOf(camera));
    rhi::EndBlend();
    rhi::EndCamera();
    canvas.Read();
    int drawn = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const Color c = canvas.At(x, y);
            if (c.r > 8 || c.g > 8 || c.b > 8) ++drawn;
        }
    }
    return drawn;
}

TEST(WaterfallsDisplay, CurtainAndParticlesLandOnTheTarget) {
    REQUIRE_CONTEXT();
    Waterfalls falls;
    Waterfalls::DrawStats stats;
    const int drawn = DrawFalls(falls, FallScene(0.8f, 0.5f), stats);
    ASSERT_TRUE(falls.initialised);
    ASSERT_TRUE(OwnsShader(falls.shader));
    EXPECT_EQ(stats.drawCalls, 2);
    EXPECT_EQ(stats.triangles, 18432 / 3 + 144 * 2);
    EXPECT_EQ(stats.culled, 0);
    EXPECT_GT(drawn, 200);

    // Without foam or mist only the curtain is drawn.
    const int bare = DrawFalls(falls, FallScene(0.0f, 0.0f), stats);
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.triangles, 18432 / 3);
    EXPECT_GT(bare, 100);

    // Released, the next draw builds everything again.
    falls.Release();
    EXPECT_FALSE(falls.initialised);
    EXPECT_FALSE(OwnsShader(falls.shader));
    DrawFalls(falls, FallScene(0.8f, 0.5f), stats);
    EXPECT_EQ(stats.drawCalls, 2);
    falls.Release();
}

TEST(WaterfallsDisplay, FailedInitialisationDrawsNothingAndIsNotRetried) {
    REQUIRE_CONTEXT();
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        Waterfalls falls;
        InjectInitFailure(step);
        Waterfalls::DrawStats stats;
        const int drawn = DrawFalls(falls, FallScene(0.8f, 0.5f), stats);
        InjectInitFailure(-1);
        EXPECT_EQ(stats.drawCalls, 0);
        EXPECT_EQ(drawn, 0);
        EXPECT_TRUE(falls.initialised);
        // Not retried: a program made before the failing step still counts.
        EXPECT_EQ(falls.Init(), step > 0);
        falls.Release();
    }
}

TEST(WaterfallsDisplay, ImpactsReachTheWaterProgram) {
    REQUIRE_CONTEXT();
    const std::string vertex = WaterVertexSource();
    const std::string fragment = WaterFragmentSource();
    Shader water = rhi::CreateProgram(vertex.c_str(), fragment.c_str());
    ASSERT_TRUE(OwnsShader(water));
    Scene scene = FallScene(0.8f, 0.5f);
    for (int i = 0; i < 20; ++i) {
        Waterfall more = scene.waterfalls.front();
        more.id = 10 + i;
        more.x = static_cast<float>(i);
        scene.waterfalls.push_back(more);
    }
    ASSERT_EQ(Waterfalls::ImpactSources(scene).size(), 16u);
    for (const char* name : {"waterfallCount", "waterfallSources", "waterfallSpeeds",
                             "waterfallBodies", "waterfallLevels"}) {
        EXPECT_GE(rhi::UniformLocation(water, name), 0) << name;
    }
    Waterfalls::BindImpacts(water, scene);
    scene.waterfalls.clear();
    Waterfalls::BindImpacts(water, scene);
    ReleaseShader(water, GpuSession());
}

}  // namespace
}  // namespace quorin::core
