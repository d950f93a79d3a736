// The weather programs on one real context (hidden SDL window, Mesa under
// Xvfb): under the physical light the sky program paints ProceduralSkyRadiance
// encoded, as the CPU twin computes it, and stars appear only at night and
// above the horizon; the rain builds its program, mesh and roof capture, draws
// as one call when it rains or drips, and nothing reaches under a roof.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/gpu_assets/device_session.h"
#include "core/render/engine_shaders.h"
#include "core/render/rain.h"
#include "core/render/render2d.h"
#include "core/render/sky_lighting.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "tests/core/render/gl_support.h"

using namespace quorin::core;
namespace rhi = quorin::core::rhi;

namespace {

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

struct View {
    Vector3 forward, right, up;
    float scaleX, scaleY;
};

Vector3 Normalized(Vector3 v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3{v.x / l, v.y / l, v.z / l};
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A camera looking along `forward` with the world's y up.
View Looking(Vector3 forward, float scaleX, float scaleY) {
    View v;
    v.forward = Normalized(forward);
    v.right = Normalized(Cross(v.forward, Vector3{0, 1, 0}));
    v.up = Cross(v.right, v.forward);
    v.scaleX = scaleX;
    v.scaleY = scaleY;
    return v;
}

// The ray of the pixel centre (x, y from the top) of a w x h picture.
Vector3 PixelRay(const View& v, int x, int y, int w, int h) {
    const float nx = 2.0f * (static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 1.0f;
    const float ny = 1.0f - 2.0f * (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
    return Normalized(Vector3{v.forward.x + v.right.x * nx * v.scaleX + v.up.x * ny * v.scaleY,
                              v.forward.y + v.right.y * nx * v.scaleX + v.up.y * ny * v.scaleY,
                              v.forward.z + v.right.z * nx * v.scaleX + v.up.z * ny * v.scaleY});
}

float Encode(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

void Set(const Shader& s, const char* name, const void* value, rhi::UniformType type) {
    rhi::SetUniform(s, rhi::UniformLocation(s, name), value, type, 1);
}

// Paints the sky program over a w x h canvas; the sun disc and the moon are
// kept out of view and the sun irradiance is 0 unless given.
void PaintSky(render_test::Canvas& canvas, const Shader& shader, const View& v,
              const ProceduralSky& sky, int lightingModel, int w, int h, float clock = 0.0f) {
    const float forward[3] = {v.forward.x, v.forward.y, v.forward.z};
    const float right[3] = {v.right.x, v.right.y, v.right.z};
    const float up[3] = {v.up.x, v.up.y, v.up.z};
    const float scale[2] = {v.scaleX, v.scaleY};
    const float sun[3] = {sky.sunDirection.x, sky.sunDirection.y, sky.sunDirection.z};
    const float moon[3] = {0.0f, -1.0f, 0.0f};
    const float settings[4] = {sky.sunStrength, sky.night, sky.dusk, sky.atmosphere};
    const float zero3[3] = {0, 0, 0};
    const float zero4[4] = {0, 0, 0, 0};
    const float zero = 0.0f;
    Set(shader, "camForward", forward, rhi::UniformType::Vec3);
    Set(shader, "camRight", right, rhi::UniformType::Vec3);
    Set(shader, "camUp", up, rhi::UniformType::Vec3);
    Set(shader, "viewScale", scale, rhi::UniformType::Vec2);
    Set(shader, "sunDir", sun, rhi::UniformType::Vec3);
    Set(shader, "sunColor", zero3, rhi::UniformType::Vec3);
    Set(shader, "moonDir", moon, rhi::UniformType::Vec3);
    Set(shader, "sunSettings", settings, rhi::UniformType::Vec4);
    Set(shader, "fogDensity", &zero, rhi::UniformType::Float);
    Set(shader, "clockTime", &clock, rhi::UniformType::Float);
    Set(shader, "skyboxSettings", zero4, rhi::UniformType::Vec4);
    Set(shader, "sunIrradiance", zero3, rhi::UniformType::Vec3);
    Set(shader, "lightingModel", &lightingModel, rhi::UniformType::Int);
    rhi::BeginBatchProgram(shader);
    render2d::DrawImage(Texture{rhi::DefaultTextureId(), 1, 1, 1, 7}, Rectangle{0, 0, 1, 1},
                        Rectangle{0, 0, static_cast<float>(w), static_cast<float>(h)},
                        Vector2{0, 0}, 0, Color{255, 255, 255, 255});
    rhi::FlushBatch();
    rhi::EndBatchProgram();
    canvas.Read();
}

class SkyProgram : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        const std::string fragment = SkyFragmentSource();
        shader_ = rhi::CreateProgram(nullptr, fragment.c_str());
        ASSERT_TRUE(OwnsShader(shader_));
    }
    void TearDown() override { ReleaseShader(shader_, GpuSession()); }
    Shader shader_;
};

TEST_F(SkyProgram, PhysicalSkyIsTheProceduralRadianceEncoded) {
    const int w = 48, h = 32;
    ProceduralSky noon;
    noon.sunDirection = Normalized(Vector3{-0.4f, 0.8f, -0.45f});
    noon.atmosphere = 0.2f;
    ProceduralSky dusk;
    dusk.sunDirection = Normalized(Vector3{0.2f, 0.05f, 1.0f});
    dusk.dusk = 0.8f;
    dusk.atmosphere = 0.5f;
    dusk.sunStrength = 0.6f;
    const View view = Looking(Vector3{1.0f, 0.45f, 0.3f}, 0.9f, 0.6f);
    for (const ProceduralSky& sky : {noon, dusk}) {
        render_test::Canvas canvas(w, h);
        PaintSky(canvas, shader_, view, sky, 1, w, h);
        int compared = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Vector3 d = PixelRay(view, x, y, w, h);
                if (d.y < 0.03f) continue;  // the fade to the air starts at the horizon
                const Vector3 l = ProceduralSkyRadiance(sky, d.x, d.y, d.z);
                const Color got = canvas.At(x, y);
                ASSERT_NEAR(got.r, Encode(l.x) * 255.0f, 2.0f) << x << "," << y;
                ASSERT_NEAR(got.g, Encode(l.y) * 255.0f, 2.0f) << x << "," << y;
                ASSERT_NEAR(got.b, Encode(l.z) * 255.0f, 2.0f) << x << "," << y;
                ++compared;
            }
        }
        EXPECT_GT(compared, w * h / 2);
    }
}

// Stars twinkle with the clock and nothing else in the sky moves, so the
// pixels that change between two clock values are the stars.
TEST_F(SkyProgram, StarsOnlyAtNightAndAboveTheHorizon) {
    const int w = 256, h = 256;
    // A narrow view across the horizon, so that star dots span pixels.
    const View view = Looking(Vector3{0.3f, 0.12f, 1.0f}, 0.32f, 0.32f);
    ProceduralSky night;
    night.sunDirection = Vector3{0.0f, -1.0f, 0.0f};
    night.night = 1.0f;
    night.sunStrength = 0.0f;
    ProceduralSky day = night;
    day.night = 0.0f;
    for (const ProceduralSky* sky : {&night, &day}) {
        render_test::Canvas early(w, h);
        PaintSky(early, shader_, view, *sky, 0, w, h, 0.0f);
        render_test::Canvas late(w, h);
        PaintSky(late, shader_, view, *sky, 0, w, h, 1.3f);
        int changed = 0;
        int below = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Color a = early.At(x, y);
                const Color b = late.At(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 3) continue;
                ++changed;
                if (PixelRay(view, x, y, w, h).y <= 0.0f) ++below;
            }
        }
        if (sky == &night) {
            EXPECT_GT(changed, 0) << "no stars at night";
        } else {
            EXPECT_EQ(changed, 0) << "stars by day";
        }
        EXPECT_EQ(below, 0) << "stars below the horizon";
    }
}

// Clears the roof capture to depth 1: every point's surface lies `range`
// below the capture's top plane.
void ClearCapture(const Rain& rain) {
    rhi::BindFramebuffer(rain.capture.id);
    rhi::ClearTarget(Color{0, 0, 0, 0});
    rhi::UnbindFramebuffer();
}

// Pixels of a 160 x 120 view from eye height that rain changed.
int RainPixels(const Rain& rain, float amount) {
    const int w = 160, h = 120;
    render_test::Canvas canvas(w, h, Color{0, 0, 0, 255});
    const Camera3D camera{
        {0.3f, 1.7f, 0.2f}, {0.3f, 1.5f, 6.0f}, {0, 1, 0}, 60.0f, CAMERA_PERSPECTIVE};
    rhi::BeginCamera(camera);
    rhi::BeginBlend(rhi::Blend::Alpha);
    const int drawn = rain.Draw(camera, h, 12.5f, amount, 0.0f, Vector3{0, 1, 0}, 1.0f, 0.4f, 0.0f);
    rhi::EndBlend();
    rhi::EndCamera();
    canvas.Read();
    EXPECT_EQ(drawn, Rain::kTriangles);
    int lit = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color c = canvas.At(x, y);
            if (c.r + c.g + c.b > 6) ++lit;
        }
    return lit;
}

TEST(RainProgram, DrawsWhenItRainsOrDripsAndNeverUnderARoof) {
    REQUIRE_CONTEXT();
    Rain rain;
    ASSERT_TRUE(rain.Init());
    EXPECT_TRUE(rain.ready);
    EXPECT_NE(rain.mesh.vaoId, 0u);
    EXPECT_EQ(rain.mesh.triangleCount, Rain::kTriangles);
    EXPECT_EQ(rain.captureTime, -100.0f);
    EXPECT_EQ(rain.capture.depth.width, Rain::kCaptureSize);
    const Camera3D camera{{0, 1.7f, 0}, {0, 1.7f, 5}, {0, 1, 0}, 60.0f, CAMERA_PERSPECTIVE};
    // Dry and without runoff: nothing to draw.
    EXPECT_EQ(rain.Draw(camera, 100, 0.0f, 0.0f, 0.0f, Vector3{0, 1, 0}, 1.0f, 0, 0), 0);
    rain.state.runoff = 0.5f;
    EXPECT_EQ(rain.Draw(camera, 100, 0.0f, 0.0f, 0.0f, Vector3{0, 1, 0}, 1.0f, 0, 0),
              Rain::kTriangles);
    rain.state.runoff = 0.0f;

    ClearCapture(rain);
    // Open sky: the ground 10 m under the top plane, at height 0.
    rain.captureArea = Vector4{0.0f, 0.0f, 32.0f, 10.0f};
    rain.captureRange = 10.0f;
    const int open = RainPixels(rain, 1.0f);
    EXPECT_GT(open, 50);
    // The same capture read as a roof 30 m up, over every drop.
    rain.captureArea.w = 40.0f;
    EXPECT_EQ(RainPixels(rain, 1.0f), 0);

    // Init again starts over: dry state, no capture yet.
    rain.state.wetness = 0.7f;
    rain.captureTime = 3.0f;
    ASSERT_TRUE(rain.Init());
    EXPECT_EQ(rain.state.wetness, 0.0f);
    EXPECT_EQ(rain.captureTime, -100.0f);
}

}  // namespace
