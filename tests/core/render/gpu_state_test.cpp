// The GL state cache, the surface overlay switch and the GPU pass timers on a
// real context: a hidden SDL window with an OpenGL 3.3 core context (Mesa's
// software renderer under Xvfb in CI). The tests wait frames for the GPU; the
// code under test never does.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/render/draw_state.h"
#include "core/render/gl_state_cache.h"
#include "core/render/gpu_timer.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/opengl/gl_loader.h"
#include "tests/core/render/gl_support.h"

using quorin::core::GlStateCache;
using quorin::core::GpuTimer;
using quorin::core::PassMetrics;
using quorin::core::RenderPass;
namespace rhi = quorin::core::rhi;
namespace gl = quorin::core::gl;

namespace {

// SDL's desktop-bus connection keeps buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

int GlInteger(GLenum name) {
    GLint value = -1;
    gl::calls.glGetIntegerv(name, &value);
    return value;
}

class GpuState : public ::testing::Test {
protected:
    void SetUp() override {
        if (render_test::context == nullptr) GTEST_SKIP() << "no OpenGL context (no display)";
    }
};

}  // namespace

TEST_F(GpuState, CacheSkipsRepeatsAndCountsChanges) {
    const unsigned program = rhi::DefaultProgramId();
    const unsigned texture = rhi::DefaultTextureId();
    const unsigned vao = rhi::CreateVertexArray();
    PassMetrics metrics;
    GlStateCache cache;
    rhi::SetCulling(true);
    cache.Begin(metrics, true);

    EXPECT_TRUE(cache.Program(program));
    EXPECT_FALSE(cache.Program(program));
    EXPECT_EQ(metrics.programChanges, 1u);
    EXPECT_EQ(GlInteger(GL_CURRENT_PROGRAM), static_cast<int>(program));

    cache.Texture(2, 0);  // an unknown slot is not unbound
    EXPECT_EQ(metrics.textureBinds, 0u);
    cache.Texture(3, texture);
    cache.Texture(3, texture);
    EXPECT_EQ(metrics.textureBinds, 1u);
    EXPECT_EQ(GlInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 3);
    EXPECT_EQ(GlInteger(GL_TEXTURE_BINDING_2D), static_cast<int>(texture));
    cache.Texture(3, 0);  // bound, not counted
    EXPECT_EQ(metrics.textureBinds, 1u);
    EXPECT_EQ(GlInteger(GL_TEXTURE_BINDING_2D), 0);
    cache.Texture(3, texture);
    EXPECT_EQ(metrics.textureBinds, 2u);

    cache.Vao(vao);
    cache.Vao(vao);
    EXPECT_EQ(metrics.vertexArrayBinds, 1u);
    EXPECT_EQ(GlInteger(GL_VERTEX_ARRAY_BINDING), static_cast<int>(vao));

    cache.Cull(false);
    EXPECT_EQ(GlInteger(GL_CULL_FACE), 0);
    cache.Coverage(true);
    EXPECT_EQ(GlInteger(GL_SAMPLE_ALPHA_TO_COVERAGE), 1);

    cache.End();
    EXPECT_EQ(metrics.programChanges, 2u);  // the final stop counts
    EXPECT_EQ(GlInteger(GL_CULL_FACE), 1);
    EXPECT_EQ(GlInteger(GL_SAMPLE_ALPHA_TO_COVERAGE), 0);
    EXPECT_EQ(GlInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    rhi::SelectTextureSlot(3);
    EXPECT_EQ(GlInteger(GL_TEXTURE_BINDING_2D), 0);
    rhi::SelectTextureSlot(0);
    EXPECT_EQ(GlInteger(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(GlInteger(GL_VERTEX_ARRAY_BINDING), 0);

    // A pass without Cull leaves culling as it found it; a second pass starts
    // from nothing known, so the same program binds and counts again.
    PassMetrics second;
    rhi::SetCulling(false);
    cache.Begin(second, false);
    EXPECT_TRUE(cache.Program(program));
    cache.End();
    EXPECT_EQ(GlInteger(GL_CULL_FACE), 0);
    EXPECT_EQ(second.programChanges, 2u);
    EXPECT_EQ(metrics.programChanges, 2u);
    rhi::DestroyVertexArray(vao);
}

TEST_F(GpuState, SurfaceOverlayRestoresTheProjectionBitForBit) {
    Matrix projection = rhi::ops::Identity();
    projection.m10 = -1.0002f;
    projection.m11 = -0.20002f;
    rhi::SetProjectionMatrix(projection);
    quorin::core::BeginSurfaceOverlay();
    const Matrix pulled = rhi::ProjectionMatrix();
    EXPECT_EQ(pulled.m10, -1.0002f * 0.99999237f);
    EXPECT_EQ(pulled.m11, projection.m11);
    EXPECT_EQ(GlInteger(GL_DEPTH_WRITEMASK), 0);
    EXPECT_EQ(GlInteger(GL_CULL_FACE), 0);
    quorin::core::EndSurfaceOverlay();
    const Matrix back = rhi::ProjectionMatrix();
    EXPECT_EQ(std::memcmp(&back, &projection, sizeof back), 0);
    EXPECT_EQ(GlInteger(GL_DEPTH_WRITEMASK), 1);
    EXPECT_EQ(GlInteger(GL_CULL_FACE), 1);
}

TEST(GpuTimerIdle, WithoutInitEveryMemberDoesNothing) {
    // Supported stays false until Init: no query is touched, so no context is needed.
    GpuTimer timer;
    timer.Begin(RenderPass::Scene);
    timer.End(RenderPass::Scene);
    timer.Release();
    EXPECT_FALSE(timer.Supported());
    for (int p = 0; p < quorin::core::kRenderPassCount; ++p) {
        EXPECT_EQ(timer.Milliseconds(static_cast<RenderPass>(p)), -1.0);
    }
}

TEST_F(GpuState, TimersReportWithoutWaiting) {
    if (!rhi::TimersSupported()) GTEST_SKIP() << "no timestamp queries on this driver";
    GpuTimer timer;
    ASSERT_TRUE(timer.Init());
    EXPECT_EQ(timer.Milliseconds(RenderPass::Scene), -1.0);

    // A result shows at a later Begin of the same pass once the GPU is done;
    // the test gives it frames and time, the timer itself never waits.
    bool measured = false;
    for (int frame = 0; frame < 200 && !measured; ++frame) {
        timer.Begin(RenderPass::Scene);
        measured = timer.Milliseconds(RenderPass::Scene) >= 0.0;
        rhi::ClearTarget(Color{10, 20, 30, 255});
        timer.End(RenderPass::Scene);
        timer.End(RenderPass::Overlay);  // never begun: nothing happens
        SDL_GL_SwapWindow(render_test::window);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(measured);
    EXPECT_LT(timer.Milliseconds(RenderPass::Scene), 1000.0);
    EXPECT_EQ(timer.Milliseconds(RenderPass::Shadow), -1.0);
    EXPECT_EQ(timer.Milliseconds(RenderPass::Overlay), -1.0);

    timer.Release();
    EXPECT_FALSE(timer.Supported());
    for (int p = 0; p < quorin::core::kRenderPassCount; ++p) {
        EXPECT_EQ(timer.Milliseconds(static_cast<RenderPass>(p)), -1.0);
    }
    timer.Begin(RenderPass::Scene);  // released: does nothing
    timer.End(RenderPass::Scene);
    EXPECT_EQ(timer.Milliseconds(RenderPass::Scene), -1.0);
    // A released timer starts again.
    EXPECT_TRUE(timer.Init());
    timer.Release();
}
