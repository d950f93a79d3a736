// The OpenGL backend on a real context: a hidden SDL window with an OpenGL
// 3.3 core context (Mesa's software renderer under Xvfb in CI). Everything is
// drawn into small render targets and read back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/geometry_pool.h"
#include "core/rhi/immediate.h"
#include "core/rhi/opengl/gl_loader.h"
#include "tests/core/rhi/depth_texture_scene.h"
#include "tests/support/test_support.h"

using namespace quorin::core::rhi;
using quorin::core::FreeImage;

namespace {

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Only an X display counts: other video drivers SDL might fall back to
        // are not what these tests are about.
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') return;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("rhi", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) return;
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) return;
        SDL_GL_MakeCurrent(window, context);
        SetSurfaceSizeSource([](int& w, int& h) { SDL_GL_GetDrawableSize(window, &w, &h); });
        PrepareContext(64, 64);
        PrepareDefaults();
    }
    void TearDown() override {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        // No SDL_Quit: closing the bus connection orphans buffers the leak
        // checker cannot attribute.
    }
};

// SDL's desktop-bus connection keeps buffers until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

#define REQUIRE_CONTEXT()                                            \
    do {                                                             \
        if (context == nullptr) GTEST_SKIP() << "no OpenGL display"; \
    } while (0)

// Pixel of a read-back colour texture, y counted from the top like the 2D layer.
Color At(const Image& image, int x, int yFromTop) {
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(image.height - 1 - yFromTop) * image.width + x) * 4;
    return Color{p[0], p[1], p[2], p[3]};
}

void ExpectColor(Color c, int r, int g, int b, const char* where) {
    EXPECT_NEAR(c.r, r, 2) << where;
    EXPECT_NEAR(c.g, g, 2) << where;
    EXPECT_NEAR(c.b, b, 2) << where;
}

void Quad(Immediate& batch, float x, float y, float w, float h, Color color, float z = 0.0f) {
    batch.Begin(Immediate::kQuads);
    batch.color[0] = color.r;
    batch.color[1] = color.g;
    batch.color[2] = color.b;
    batch.color[3] = color.a;
    batch.texcoord[0] = 0;
    batch.texcoord[1] = 0;
    batch.Vertex(x, y, z);
    batch.texcoord[0] = 0;
    batch.texcoord[1] = 1;
    batch.Vertex(x, y + h, z);
    batch.texcoord[0] = 1;
    batch.texcoord[1] = 1;
    batch.Vertex(x + w, y + h, z);
    batch.texcoord[0] = 1;
    batch.texcoord[1] = 0;
    batch.Vertex(x + w, y, z);
}

Image ReadTarget(const RenderTexture& target) {
    FlushBatch();
    return ReadTexture(target.texture);
}

}  // namespace

TEST(GlLoader, TablesAndTexts) {
    REQUIRE_CONTEXT();
    const quorin::core::gl::CoreTable& first = quorin::core::gl::Core();
    EXPECT_EQ(&first, &quorin::core::gl::Core());
    EXPECT_TRUE(first.framebuffers);
    EXPECT_TRUE(TargetsSupported());
    EXPECT_FALSE(DriverVersion().empty());
    EXPECT_FALSE(AdapterName().empty());
    EXPECT_NE(GraphicsContext(), 0u);
    EXPECT_EQ(DeviceGeneration(), GraphicsContext());
    EXPECT_TRUE(FrameRetired(FrameMark()));
    std::uint64_t a = 1, b = 2;
    EXPECT_FALSE(VideoMemoryUsage(a, b));
    EXPECT_EQ(a, 1u);
    // Base-instance draws count only when the extension is listed.
    EXPECT_EQ(BaseInstanceSupported(),
              quorin::core::gl::calls.glDrawElementsInstancedBaseVertexBaseInstance != nullptr);
}

TEST(GlTargets, ClearNestAndReturnToTheWindow) {
    REQUIRE_CONTEXT();
    RenderTexture outer = CreateRenderTarget(32, 16);
    RenderTexture inner = CreateRenderTarget(8, 8);
    ASSERT_NE(outer.id, 0u);
    EXPECT_EQ(outer.texture.format, 7);
    EXPECT_EQ(outer.depth.format, 19);
    EXPECT_TRUE(FramebufferComplete(outer.id));

    BeginTarget(outer);
    ClearTarget(Color{255, 0, 0, 255});
    BeginTarget(inner);
    EXPECT_EQ(CurrentTargetHeight(), 8);
    ClearTarget(Color{0, 0, 255, 255});
    EndTarget();
    // Back in the outer target with its own size and projection.
    EXPECT_EQ(CurrentTargetHeight(), 16);
    EXPECT_FLOAT_EQ(ProjectionMatrix().m0, 2.0f / 32.0f);
    Quad(Shapes(), 0, 0, 4, 4, Color{0, 255, 0, 255});
    EndTarget();
    EXPECT_FALSE(detail::drawState.targetActive);
    EXPECT_EQ(CurrentTargetHeight(), 64);
    EXPECT_EQ(FramebufferHeight(), 16);  // kept from the last target begun

    Image outerPixels = ReadTexture(outer.texture);
    ASSERT_NE(outerPixels.data, nullptr);
    ExpectColor(At(outerPixels, 1, 1), 0, 255, 0, "quad in the outer target");
    ExpectColor(At(outerPixels, 20, 10), 255, 0, 0, "outer clear");
    FreeImage(outerPixels);
    Image innerPixels = ReadTexture(inner.texture);
    ExpectColor(At(innerPixels, 4, 4), 0, 0, 255, "inner clear");
    FreeImage(innerPixels);

    // An end with nothing open still returns drawing to the window.
    EndTarget();
    EXPECT_FALSE(detail::drawState.targetActive);
    DestroyFramebuffer(outer.id);
    DestroyFramebuffer(inner.id);
    DestroyTexture(outer.texture.id);
    DestroyTexture(inner.texture.id);
}

TEST(GlImmediate, RunsOfEveryModeAndTexturedQuads) {
    REQUIRE_CONTEXT();
    RenderTexture target = CreateRenderTarget(32, 32);
    // A 2 x 2 texture: red, green on the top row, blue, white below.
    const unsigned char texels[16] = {255, 0, 0,   255, 0,   255, 0,   255,
                                      0,   0, 255, 255, 255, 255, 255, 255};
    Image image{std::malloc(16), 2, 2, 1, 7};
    std::memcpy(image.data, texels, 16);
    Texture texture = CreateTexture(image);
    FreeImage(image);
    ASSERT_NE(texture.id, 0u);

    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    Immediate& batch = Shapes();
    // Lines (2 vertices), then triangles, then a plain quad, then a textured quad.
    batch.Begin(Immediate::kLines);
    batch.color[0] = 255;
    batch.color[1] = 255;
    batch.color[2] = 0;
    batch.color[3] = 255;
    batch.Vertex(0.0f, 0.5f, 0.0f);
    batch.Vertex(32.0f, 0.5f, 0.0f);
    batch.Begin(Immediate::kTriangles);
    batch.color[0] = 0;
    batch.color[1] = 255;
    batch.color[2] = 255;
    batch.Vertex(0, 8, 0);
    batch.Vertex(0, 16, 0);
    batch.Vertex(8, 8, 0);
    Quad(batch, 16, 8, 8, 8, Color{255, 0, 255, 255});
    batch.SetTexture(texture.id);
    Quad(batch, 0, 20, 12, 12, Color{255, 255, 255, 255});
    EXPECT_EQ(batch.runCounter, 4);
    Image pixels = ReadTarget(target);
    EndTarget();
    ExpectColor(At(pixels, 16, 0), 255, 255, 0, "line");
    ExpectColor(At(pixels, 1, 9), 0, 255, 255, "triangle");
    ExpectColor(At(pixels, 7, 15), 0, 0, 0, "outside the triangle");
    ExpectColor(At(pixels, 20, 12), 255, 0, 255, "plain quad");
    ExpectColor(At(pixels, 2, 22), 255, 0, 0, "texel 0,0");
    ExpectColor(At(pixels, 9, 22), 0, 255, 0, "texel 1,0");
    ExpectColor(At(pixels, 2, 29), 0, 0, 255, "texel 0,1");
    ExpectColor(At(pixels, 9, 29), 255, 255, 255, "texel 1,1");
    FreeImage(pixels);
    EXPECT_EQ(batch.vertexCounter, 0);
    EXPECT_EQ(batch.runCounter, 1);
    DestroyTexture(texture.id);
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
}

TEST(GlImmediate, FullBatchesFlushAndKeepTheirRun) {
    REQUIRE_CONTEXT();
    RenderTexture target = CreateRenderTarget(16, 16);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    Immediate& batch = Shapes();
    // 255 runs fill the table; the 256th flushes the first 255.
    for (int i = 0; i < 255; ++i) {
        batch.SetTexture(i % 2 == 0 ? DefaultTextureId() : 100000u + static_cast<unsigned>(i));
        Quad(batch, 0, 0, 1, 1, Color{255, 255, 255, 255});
    }
    EXPECT_EQ(batch.runCounter, 255);
    batch.SetTexture(5);
    EXPECT_EQ(batch.runCounter, 1);
    EXPECT_EQ(batch.vertexCounter, 0);
    FlushBatch();

    // Quads up to the vertex limit: the next quad flushes first and the new
    // batch keeps the quad mode and texture in its first run.
    batch.SetTexture(DefaultTextureId());
    for (int i = 0; i < 8192; ++i) Quad(batch, 15, 15, 1, 1, Color{255, 255, 255, 255});
    EXPECT_EQ(batch.vertexCounter, 32768);
    Quad(batch, 0, 0, 8, 8, Color{0, 255, 0, 255});
    EXPECT_EQ(batch.vertexCounter, 4);
    EXPECT_EQ(batch.runs[0].mode, Immediate::kQuads);
    EXPECT_EQ(batch.runs[0].texture, DefaultTextureId());
    Image pixels = ReadTarget(target);
    EndTarget();
    ExpectColor(At(pixels, 2, 2), 0, 255, 0, "quad after the full batch");
    ExpectColor(At(pixels, 15, 15), 255, 255, 255, "quads of the full batch");
    FreeImage(pixels);
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
}

// Flushes hand the device their work once every couple of thousand vertices
// drawn, not sooner, counting again after a hand-over and after the frame's
// end; what was drawn before a hand-over stays drawn.
TEST(GlImmediate, DrawnWorkIsHandedOverEveryFewThousandVertices) {
    REQUIRE_CONTEXT();
    RenderTexture target = CreateRenderTarget(20, 16);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    Immediate& batch = Shapes();
    batch.FrameEnded();
    const auto flushOf = [&](int quads, float x, Color colour) {
        batch.SetTexture(DefaultTextureId());
        for (int i = 0; i < quads; ++i) Quad(batch, x, 0, 4, 4, colour);
        FlushBatch();
    };
    const std::uint64_t before = batch.submissions;
    FlushBatch();
    EXPECT_EQ(batch.submissions, before) << "a flush that drew nothing handed over";
    flushOf(1, 16, Color{255, 0, 255, 255});
    EXPECT_EQ(batch.submissions, before + 1) << "the frame's first drawn work waited";
    const int quads = Immediate::kSubmitEvery / 4 / 3 + 1;  // a third and a little more
    flushOf(quads, 0, Color{0, 255, 0, 255});
    flushOf(quads, 0, Color{0, 255, 0, 255});
    EXPECT_EQ(batch.submissions, before + 1) << "two thirds handed over";
    flushOf(quads, 4, Color{255, 0, 0, 255});
    EXPECT_EQ(batch.submissions, before + 2);
    flushOf(quads, 8, Color{0, 0, 255, 255});
    flushOf(quads, 8, Color{0, 0, 255, 255});
    EXPECT_EQ(batch.submissions, before + 2) << "the count did not start again";
    batch.FrameEnded();
    flushOf(1, 12, Color{255, 255, 0, 255});
    EXPECT_EQ(batch.submissions, before + 3) << "the next frame's first drawn work waited";
    flushOf(quads, 12, Color{255, 255, 0, 255});
    EXPECT_EQ(batch.submissions, before + 3) << "the frame's end did not start the count again";
    Image pixels = ReadTarget(target);
    EndTarget();
    ExpectColor(At(pixels, 17, 1), 255, 0, 255, "drawn first in the frame");
    ExpectColor(At(pixels, 1, 1), 0, 255, 0, "drawn before the hand-over");
    ExpectColor(At(pixels, 5, 1), 255, 0, 0, "drawn just before the hand-over");
    ExpectColor(At(pixels, 9, 1), 0, 0, 255, "drawn after it");
    ExpectColor(At(pixels, 13, 1), 255, 255, 0, "drawn after the frame's end");
    FreeImage(pixels);
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
}

// Quads of three textures, blended and opaque, some over each other and most
// apart: drawn as one batch, whose runs the flush regroups, they give the
// very bytes they give when each quad is flushed on its own. Some white
// quads are copies in the batch (laid through the copy program) and plain
// quads in the reference: the same bytes again, and a copy run joined to a
// coloured one would lose the colour.
TEST(GlImmediate, RegroupedRunsDrawTheSamePixels) {
    REQUIRE_CONTEXT();
    const unsigned char texels[16] = {255, 0, 0,   255, 0,  255, 0,  128,
                                      0,   0, 255, 200, 90, 160, 30, 255};
    Image image{std::malloc(16), 2, 2, 1, 7};
    std::memcpy(image.data, texels, 16);
    Texture checker = CreateTexture(image);
    std::memcpy(image.data, texels + 4, 12);
    std::memcpy(static_cast<unsigned char*>(image.data) + 12, texels, 4);
    Texture other = CreateTexture(image);
    FreeImage(image);
    ASSERT_NE(checker.id, 0u);
    ASSERT_NE(other.id, 0u);
    const unsigned textures[3] = {DefaultTextureId(), checker.id, other.id};

    const auto draw = [&](bool eachAlone) {
        RenderTexture target = CreateRenderTarget(64, 64);
        BeginTarget(target);
        ClearTarget(Color{20, 30, 40, 255});
        Immediate& batch = Shapes();
        unsigned state = 12345u;
        const auto next = [&state](unsigned range) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % range;
        };
        bool joined = false;
        int copies = 0;
        for (int i = 0; i < 120; ++i) {
            // Cells of a grid, apart, and every seventh quad across several.
            const bool wide = i % 7 == 0;
            const float x = wide ? static_cast<float>(next(40)) + 0.37f
                                 : static_cast<float>((i % 8) * 8) + 0.5f;
            const float y = wide ? static_cast<float>(next(40)) + 0.61f
                                 : static_cast<float>((i / 8 % 8) * 8) + 0.5f;
            const float w = wide ? static_cast<float>(8 + next(20)) : 6.25f;
            const bool opaque = !wide && next(3) == 0;
            const bool copy = !wide && i % 5 == 2;
            batch.opaqueWanted = opaque;
            batch.copyWanted = copy && !eachAlone;
            batch.SetTexture(textures[next(3)]);
            Color colour{static_cast<unsigned char>(next(256)),
                         static_cast<unsigned char>(next(256)),
                         static_cast<unsigned char>(next(256)),
                         static_cast<unsigned char>(opaque ? 255 : 60 + next(190))};
            if (copy) colour = Color{255, 255, 255, 255};
            // Each shape at its own depth, as the 2D layer lays them.
            Quad(batch, x, y, w, w, colour, -1.0f + 1e-4f * static_cast<float>(i));
            if (batch.copyWanted) copies += batch.CurrentRun().copy ? 1 : 0;
            batch.opaqueWanted = false;
            batch.copyWanted = false;
            if (eachAlone) FlushBatch();
        }
        if (!eachAlone) {
            EXPECT_EQ(copies, 20) << "the white grid quads in runs of their own";
            joined = batch.Regroup(
                ops::Multiply(detail::drawState.modelView, detail::drawState.projection));
        }
        Image pixels = ReadTarget(target);
        if (!eachAlone) EXPECT_NE(batch.copyProgram.id, 0u) << "the copy program was not made";
        EndTarget();
        DestroyFramebuffer(target.id);
        DestroyTexture(target.texture.id);
        return std::make_pair(joined, pixels);
    };
    auto [joined, together] = draw(false);
    auto [none, alone] = draw(true);
    EXPECT_TRUE(joined);
    EXPECT_FALSE(none);
    ASSERT_EQ(together.width, alone.width);
    ASSERT_EQ(together.height, alone.height);
    const std::size_t bytes = static_cast<std::size_t>(together.width) * together.height * 4;
    EXPECT_EQ(std::memcmp(together.data, alone.data, bytes), 0);
    FreeImage(together);
    FreeImage(alone);
    DestroyTexture(checker.id);
    DestroyTexture(other.id);
}

TEST(GlCamera, DepthTestAndCameraMatrices) {
    REQUIRE_CONTEXT();
    RenderTexture target = CreateRenderTarget(32, 16);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    const Matrix before = ProjectionMatrix();
    Camera3D camera;
    camera.position = {0.0f, 0.0f, 10.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 45.0f;
    BeginCamera(camera);
    // The target's aspect (2) decides the projection, whatever the window is.
    EXPECT_NEAR(ProjectionMatrix().m0 * 2.0f, ProjectionMatrix().m5, 1e-5);
    Immediate& batch = Shapes();
    batch.SetTexture(DefaultTextureId());
    // A near green square drawn first, then a far red one that is larger: the
    // depth test keeps green in the middle.
    batch.Begin(Immediate::kQuads);
    batch.color[0] = 0;
    batch.color[1] = 255;
    batch.color[2] = 0;
    batch.color[3] = 255;
    batch.Vertex(-1, -1, 2);
    batch.Vertex(1, -1, 2);
    batch.Vertex(1, 1, 2);
    batch.Vertex(-1, 1, 2);
    batch.color[0] = 255;
    batch.color[1] = 0;
    batch.Vertex(-3, -3, -2);
    batch.Vertex(3, -3, -2);
    batch.Vertex(3, 3, -2);
    batch.Vertex(-3, 3, -2);
    EndCamera();
    const Matrix after = ProjectionMatrix();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(Matrix)), 0);
    Image pixels = ReadTexture(target.texture);
    EndTarget();
    ExpectColor(At(pixels, 16, 8), 0, 255, 0, "near square wins");
    ExpectColor(At(pixels, 16 + 4, 8), 255, 0, 0, "far square around it");
    FreeImage(pixels);
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
}

TEST(GlPrograms, DefaultsCustomAndFailures) {
    REQUIRE_CONTEXT();
    Shader fallback = CreateProgram(nullptr, nullptr);
    EXPECT_EQ(fallback.id, DefaultProgramId());
    ASSERT_NE(fallback.locs, nullptr);
    EXPECT_NE(fallback.locs, DefaultProgram().locs);
    EXPECT_GE(fallback.locs[LocMatrixMvp], 0);
    std::free(fallback.locs);

    // No "#version" line: MUL goes first, and the shader still compiles as 1.10
    // would not; a broken vertex stage gives id 0 even with a sound fragment.
    Shader broken =
        CreateProgram("#version 330\nvoid main() { gl_Position = MUL(nope, 1.0); }\n", nullptr);
    EXPECT_EQ(broken.id, 0u);
    EXPECT_EQ(broken.locs, nullptr);

    const char* fragment =
        "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\nuniform "
        "vec4 tint;\n"
        "uniform float weights[4];\nvoid main() { finalColor = tint * (weights[0] + weights[3]); }";
    Shader custom = CreateProgram(nullptr, fragment);
    ASSERT_NE(custom.id, 0u);
    ASSERT_NE(custom.id, DefaultProgramId());
    const int tint = UniformLocation(custom, "tint");
    ASSERT_GE(tint, 0);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    SetUniform(custom, tint, orange, UniformType::Vec4, 1);
    const float weights[4] = {0.25f, 0.0f, 0.0f, 0.75f};
    SetUniform(custom, UniformLocation(custom, "weights"), weights, UniformType::Float, 4);
    // Copy the values into a second program with the same uniforms.
    Shader copy = CreateProgram(nullptr, fragment);
    CopyUniforms(custom, copy);
    CopyUniforms(custom, copy);
    StopProgram();

    RenderTexture target = CreateRenderTarget(8, 8);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    BeginBatchProgram(copy);
    Quad(Shapes(), 0, 0, 8, 8, Color{255, 255, 255, 255});
    EndBatchProgram();
    Image pixels = ReadTexture(target.texture);
    EndTarget();
    ExpectColor(At(pixels, 4, 4), 255, 128, 0, "copied uniforms");
    FreeImage(pixels);
    DestroyProgram(custom.id);
    DestroyProgram(copy.id);
    std::free(custom.locs);
    std::free(copy.locs);
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
}

TEST(GlTextures, LevelsSwizzleFiltersAndScreen) {
    REQUIRE_CONTEXT();
    // Three levels of a 5 x 3 RGBA texture: 5x3, 2x1, 1x1.
    std::vector<unsigned char> levels((15 + 2 + 1) * 4, 200);
    const unsigned id = CreateTextureStorage(levels.data(), 5, 3, 7, 3);
    ASSERT_NE(id, 0u);
    Texture texture{id, 5, 3, 3, 7};
    SetFilter(texture, Filter::Trilinear);
    SetSamplerParameter(id, SamplerParameter::MipBias, 150);
    SetFilter(texture, Filter::Anisotropic16);
    EXPECT_GE(SamplerAnisotropy(id), 1.0f);
    EXPECT_EQ(SamplerAnisotropy(0), 1.0f);
    Image back = ReadTexture(texture);
    ASSERT_NE(back.data, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(back.data)[0], 200);
    FreeImage(back);
    DestroyTexture(id);

    // A grey texture samples as grey with alpha one.
    unsigned char grey = 100;
    Image greyImage{std::malloc(1), 1, 1, 1, 1};
    std::memcpy(greyImage.data, &grey, 1);
    Texture greyTexture = CreateTexture(greyImage);
    FreeImage(greyImage);
    RenderTexture target = CreateRenderTarget(4, 4);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 0});
    Shapes().SetTexture(greyTexture.id);
    Quad(Shapes(), 0, 0, 4, 4, Color{255, 255, 255, 255});
    Image pixels = ReadTarget(target);
    EndTarget();
    const Color c = At(pixels, 1, 1);
    ExpectColor(c, 100, 100, 100, "grey swizzle");
    EXPECT_EQ(c.a, 255);
    FreeImage(pixels);
    DestroyTexture(greyTexture.id);

    // Compressed formats the context lacks are refused before any object is made.
    if (!quorin::core::gl::Core().framebuffers) return;
    const std::vector<unsigned char> block(8, 0);
    EXPECT_EQ(CreateTextureStorage(block.data(), 4, 4, 18, 1), 0u);
    EXPECT_EQ(CreateCompressedTexture(0x83F0, 4, 4, TextureLevels{}), 0u);
    EXPECT_FALSE(ReplaceCompressedTexture(0, 0x83F0, 4, 4, TextureLevels{block}));

    // The window read back top row first, alpha 255.
    UnbindFramebuffer();
    ClearTarget(Color{10, 20, 30, 0});
    Image screen = ReadScreen(2, 2);
    ASSERT_NE(screen.data, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(screen.data)[0], 10);
    EXPECT_EQ(static_cast<unsigned char*>(screen.data)[3], 255);
    FreeImage(screen);
    quorin::test::TempDir dir;
    EXPECT_TRUE(SaveScreen(4, 4, (dir / "screenshot000.png").string().c_str()));
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
}

TEST(GlMeshes, UploadedCubePooledMeshAndInstances) {
    REQUIRE_CONTEXT();
    Material material = DefaultMaterial();
    EXPECT_EQ(material.maps[0].texture.id, DefaultTextureId());

    // A pooled quad mesh drawn with its pool offsets.
    auto* v = static_cast<float*>(std::malloc(4 * 3 * sizeof(float)));
    const float corners[12] = {0, 0, 0, 0, 8, 0, 8, 8, 0, 8, 0, 0};
    std::memcpy(v, corners, sizeof corners);
    Mesh quad;
    quad.vertexCount = 4;
    quad.triangleCount = 2;
    quad.vertices = v;
    quad.texcoords = static_cast<float*>(std::calloc(8, sizeof(float)));
    quad.texcoords2 = static_cast<float*>(std::calloc(8, sizeof(float)));
    quad.normals = static_cast<float*>(std::calloc(12, sizeof(float)));
    quad.colors = static_cast<unsigned char*>(std::malloc(16));
    std::memset(quad.colors, 255, 16);
    quad.colors[1] = quad.colors[5] = quad.colors[9] = quad.colors[13] = 0;  // magenta
    quad.indices = static_cast<unsigned short*>(std::malloc(6 * sizeof(unsigned short)));
    const unsigned short idx[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(quad.indices, idx, sizeof idx);
    ASSERT_TRUE(CreatePooledMesh(quad));
    EXPECT_EQ(quad.pool, 1);
    EXPECT_EQ(quad.vboId, nullptr);

    RenderTexture target = CreateRenderTarget(16, 16);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 255});
    SetCulling(false);
    Matrix shift = ops::Identity();
    shift.m3 = 8.0f;
    DrawMeshWith(quad, material, shift);
    // The plain cube, uploaded with its own buffers, drawn twice as instances
    // needs a program reading the instance matrix; here it is drawn once.
    Mesh cube = CubeMesh(4.0f, 4.0f, 0.2f);
    EXPECT_NE(cube.vaoId, 0u);
    CreateMeshBuffers(cube, false);  // a second upload only warns
    Matrix place = ops::Identity();
    place.m3 = 2.0f;
    place.m7 = 2.0f;
    place.m11 = -0.3f;  // inside the 2D depth range
    DrawMeshWith(cube, material, place);
    SetCulling(true);
    Image pixels = ReadTexture(target.texture);
    EndTarget();
    ExpectColor(At(pixels, 12, 4), 255, 0, 255, "pooled mesh");
    ExpectColor(At(pixels, 1, 1), 255, 255, 255, "cube");
    ExpectColor(At(pixels, 12, 12), 0, 0, 0, "nothing drawn");
    FreeImage(pixels);
    DestroyMesh(quad);
    DestroyMesh(cube);
    std::free(material.maps);
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
}

namespace {
Mesh PoolMesh(int vertices, int triangles, bool tangents) {
    Mesh mesh;
    mesh.vertexCount = vertices;
    mesh.triangleCount = triangles;
    mesh.vertices =
        static_cast<float*>(std::calloc(static_cast<std::size_t>(vertices) * 3, sizeof(float)));
    mesh.texcoords =
        static_cast<float*>(std::calloc(static_cast<std::size_t>(vertices) * 2, sizeof(float)));
    mesh.texcoords2 =
        static_cast<float*>(std::calloc(static_cast<std::size_t>(vertices) * 2, sizeof(float)));
    mesh.normals =
        static_cast<float*>(std::calloc(static_cast<std::size_t>(vertices) * 3, sizeof(float)));
    mesh.colors =
        static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(vertices) * 4, 1));
    if (tangents)
        mesh.tangents =
            static_cast<float*>(std::calloc(static_cast<std::size_t>(vertices) * 4, sizeof(float)));
    mesh.indices = static_cast<unsigned short*>(
        std::calloc(static_cast<std::size_t>(triangles) * 3, sizeof(unsigned short)));
    return mesh;
}
}  // namespace

TEST(GlMeshPool, KindsOddIndexCountsAndReuse) {
    REQUIRE_CONTEXT();
    Mesh plain = PoolMesh(10, 5, false);
    ASSERT_TRUE(CreatePooledMesh(plain));
    Mesh tangent = PoolMesh(10, 5, true);
    ASSERT_TRUE(CreatePooledMesh(tangent));
    EXPECT_NE(plain.pool, tangent.pool);  // pools hold one kind of mesh each
    // Five triangles take 16 indices (15 rounded up to even).
    Mesh next = PoolMesh(3, 1, false);
    ASSERT_TRUE(CreatePooledMesh(next));
    EXPECT_EQ(next.pool, plain.pool);
    EXPECT_EQ(next.poolFirstIndex, plain.poolFirstIndex + 16);
    EXPECT_EQ(next.poolFirstVertex, plain.poolFirstVertex + 10);
    // On OpenGL a released range is free again at the next packing.
    const int firstVertex = plain.poolFirstVertex;
    const int firstIndex = plain.poolFirstIndex;
    DestroyMesh(plain);
    Mesh again = PoolMesh(10, 5, false);
    ASSERT_TRUE(CreatePooledMesh(again));
    EXPECT_EQ(again.poolFirstVertex, firstVertex);
    EXPECT_EQ(again.poolFirstIndex, firstIndex);
    // A mesh already uploaded is not packed again.
    EXPECT_FALSE(CreatePooledMesh(again));
    DestroyMesh(tangent);
    DestroyMesh(next);
    DestroyMesh(again);
}

// The depths the Direct3D 12 suite expects of a sampled depth texture are the
// ones OpenGL gives: (z + 1) / 2 of clip space, and 1 where nothing was drawn.
TEST(GlTextures, ADepthTextureIsSampledWithTheDepthsWritten) {
    REQUIRE_CONTEXT();
    namespace scene = depth_texture_scene;
    scene::Scene s = scene::Draw();
    ASSERT_TRUE(s.complete);
    scene::Show(s, s.depth);
    Image pixels = ReadTarget(s.shown);
    EndTarget();
    ExpectColor(At(pixels, 4, 8), 64, 0, 0, "a quarter deep, where the quad was");
    ExpectColor(At(pixels, 12, 8), 255, 0, 0, "the far plane, where it was not");
    FreeImage(pixels);
    scene::Release(s);
}
