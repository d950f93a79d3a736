// The renderer's full-screen steps: the arithmetic of the bloom chain, the
// final image, the sky's rays and the mirrored camera (no window needed), and
// on a real context (Mesa under Xvfb) bloom spreading a bright pixel only
// from a float scene, the edge filter softening a slanted edge, the sky drawn
// over its clear colour and the asset preview drawing a model centred in its
// target, streamed or direct, leaving the renderer as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/render/engine_shaders.h"
#include "core/render/render2d.h"
#include "core/render/renderer.h"
#include "core/render/renderer_post.h"
#include "core/render/shader_blocks.h"
#include "core/render/world_render_state.h"
#include "core/render/world_view.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "core/scene/scene.h"
#include "tests/core/render/gl_support.h"

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

// ---- arithmetic

TEST(PostArithmetic, BloomChainHalvesDownToOne) {
    struct Case {
        int width, height;
        qc::LevelSize sizes[qc::kBloomLevels];
    };
    const Case cases[] = {
        {5, 5, {{2, 2}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
        {64, 48, {{32, 24}, {16, 12}, {8, 6}, {4, 3}, {2, 1}}},
        {1920, 1080, {{960, 540}, {480, 270}, {240, 135}, {120, 67}, {60, 33}}},
        {0, 3, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const auto sizes = qc::BloomChainSizes(c.width, c.height);
        for (int k = 0; k < qc::kBloomLevels; ++k) {
            EXPECT_EQ(sizes[k].width, c.sizes[k].width) << c.width << " level " << k;
            EXPECT_EQ(sizes[k].height, c.sizes[k].height) << c.height << " level " << k;
        }
    }
}

TEST(PostArithmetic, BloomStrengthExposureAndTint) {
    EXPECT_EQ(qc::BloomStrength(2, false), 0.0f);
    EXPECT_FLOAT_EQ(qc::BloomStrength(1, true), 0.04f);
    EXPECT_FLOAT_EQ(qc::BloomStrength(2, true), 0.08f);
    EXPECT_FLOAT_EQ(qc::BloomStrength(9, true), 0.16f);
    EXPECT_EQ(qc::BloomStrength(-1, true), 0.0f);

    // Physical lighting adds the environment's EV to the option's.
    EXPECT_FLOAT_EQ(qc::FinalExposure(-0.5f, true, 1.0f), std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(qc::FinalExposure(-0.5f, false, 1.0f), 1.0f / std::sqrt(2.0f));
    EXPECT_EQ(qc::FinalExposure(0.0f, false, 3.0f), 1.0f);

    struct Case {
        int style;
        float night;
        Vector3 tint;
    };
    const Case cases[] = {
        {0, 0.0f, {0.06f, 0.2f, 0.18f}},  {1, 0.0f, {0.035f, 0.13f, 0.17f}},
        {2, 0.0f, {0.08f, 0.22f, 0.26f}}, {3, 0.0f, {0.025f, 0.11f, 0.16f}},
        {7, 0.0f, {0.06f, 0.2f, 0.18f}},  {1, 1.0f, {0.035f * 0.35f, 0.13f * 0.35f, 0.17f * 0.35f}},
    };
    for (const Case& c : cases) {
        const Vector3 tint = qc::UnderwaterTint(c.style, c.night);
        EXPECT_FLOAT_EQ(tint.x, c.tint.x) << c.style;
        EXPECT_FLOAT_EQ(tint.y, c.tint.y) << c.style;
        EXPECT_FLOAT_EQ(tint.z, c.tint.z) << c.style;
    }
}

TEST(PostArithmetic, SkyRaysFollowTheCamera) {
    Camera3D camera{};
    camera.position = {1.0f, 2.0f, 3.0f};
    camera.target = {1.0f, 2.0f, -7.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 90.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    const qc::SkyRays rays = qc::SkyRaysOf(camera, 200, 100);
    EXPECT_FLOAT_EQ(rays.forward.z, -1.0f);
    EXPECT_FLOAT_EQ(rays.right.x, 1.0f);
    EXPECT_FLOAT_EQ(rays.up.y, 1.0f);
    EXPECT_NEAR(rays.viewScale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(rays.viewScale.y, 1.0f, 1e-5f);

    camera.projection = CAMERA_ORTHOGRAPHIC;
    EXPECT_EQ(qc::SkyRaysOf(camera, 200, 100).viewScale.y, 0.0f);

    // Looking straight up along the up vector: the right vector has no
    // length and stays zero instead of becoming NaN.
    camera.projection = CAMERA_PERSPECTIVE;
    camera.target = {1.0f, 12.0f, 3.0f};
    const qc::SkyRays up = qc::SkyRaysOf(camera, 10, 0);
    EXPECT_EQ(up.right.x, 0.0f);
    EXPECT_EQ(up.right.y, 0.0f);
    EXPECT_EQ(up.right.z, 0.0f);
    EXPECT_FALSE(std::isnan(up.viewScale.x));
}

// Clip position of a point through a camera's view and projection.
Vector4 Project(const Camera3D& camera, Vector3 p, float aspect) {
    const Matrix view = rhi::ops::LookAt(camera);
    const float t = std::tan(camera.fovy * 0.5f * 0.017453292f);
    Matrix projection{};
    projection.m0 = 1.0f / (t * aspect);
    projection.m5 = 1.0f / t;
    projection.m10 = -(1000.0f + 0.05f) / (1000.0f - 0.05f);
    projection.m11 = -2.0f * 1000.0f * 0.05f / (1000.0f - 0.05f);
    projection.m14 = -1.0f;
    const Matrix m = rhi::ops::Multiply(view, projection);
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11,
            m.m12 * p.x + m.m13 * p.y + m.m14 * p.z + m.m15};
}

TEST(PostArithmetic, MirroredCameraSeesThePointWhereItsReflectionMeetsTheWater) {
    Camera3D camera{};
    camera.position = {3.0f, 9.0f, 20.0f};
    camera.target = {0.0f, 1.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 60.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    const float level = 2.0f;
    const Camera3D mirrored = qc::MirroredCamera(camera, level);
    EXPECT_EQ(mirrored.position.y, -5.0f);
    EXPECT_EQ(mirrored.target.y, 3.0f);
    EXPECT_EQ(mirrored.up.y, -1.0f);
    EXPECT_EQ(mirrored.position.x, 3.0f);
    EXPECT_EQ(mirrored.target.z, 0.0f);
    EXPECT_EQ(mirrored.fovy, camera.fovy);

    // The main camera sees the point's mirror image on the water at W; the
    // reflection target must hold the point itself at W's place.
    const Vector3 point{-2.0f, 6.0f, -3.0f};
    const Vector3 image{point.x, 2.0f * level - point.y, point.z};
    const float s = (level - camera.position.y) / (image.y - camera.position.y);
    const Vector3 water{camera.position.x + (image.x - camera.position.x) * s, level,
                        camera.position.z + (image.z - camera.position.z) * s};
    const Vector4 a = Project(mirrored, point, 1.5f);
    const Vector4 b = Project(mirrored, water, 1.5f);
    EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-4f);
    EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-4f);
}

TEST(PostArithmetic, ReflectionLevelsAndSizes) {
    qc::ReflectionChoice base;
    base.lit = true;
    base.divisor = 2;
    base.visible = true;
    base.firstValid = true;
    base.firstLevel = 10.0f;
    base.secondValid = true;
    base.secondLevel = 4.0f;
    base.cameraY = 12.0f;
    struct Case {
        const char* what;
        void (*change)(qc::ReflectionChoice&);
        int levels;
    };
    const Case cases[] = {
        {"both levels", [](qc::ReflectionChoice&) {}, 2},
        {"divisor 4 draws only the first", [](qc::ReflectionChoice& c) { c.divisor = 4; }, 1},
        {"divisor 1", [](qc::ReflectionChoice& c) { c.divisor = 1; }, 1},
        {"reflections off", [](qc::ReflectionChoice& c) { c.divisor = 0; }, 0},
        {"unlit view", [](qc::ReflectionChoice& c) { c.lit = false; }, 0},
        {"water out of sight", [](qc::ReflectionChoice& c) { c.visible = false; }, 0},
        {"no first level", [](qc::ReflectionChoice& c) { c.firstValid = false; }, 0},
        {"no second level", [](qc::ReflectionChoice& c) { c.secondValid = false; }, 1},
        {"0.03 above the first", [](qc::ReflectionChoice& c) { c.cameraY = 10.03f; }, 0},
        {"0.031 above the first", [](qc::ReflectionChoice& c) { c.cameraY = 10.031f; }, 2},
        {"below the first", [](qc::ReflectionChoice& c) { c.cameraY = 8.0f; }, 0},
        {"first above the second's camera",
         [](qc::ReflectionChoice& c) {
             c.firstLevel = 1.0f;
             c.secondLevel = 20.0f;
         },
         1},
    };
    for (const Case& c : cases) {
        qc::ReflectionChoice choice = base;
        c.change(choice);
        EXPECT_EQ(qc::ReflectionLevels(choice), c.levels) << c.what;
    }

    EXPECT_EQ(qc::ReflectionSize(101, 50, 4).width, 25);
    EXPECT_EQ(qc::ReflectionSize(101, 50, 4).height, 12);
    EXPECT_EQ(qc::ReflectionSize(3, 3, 4).width, 1);
    EXPECT_EQ(qc::ReflectionSize(3, 3, 4).height, 1);
    EXPECT_EQ(qc::ReflectionSize(64, 32, 2).width, 32);
}

TEST(PostArithmetic, ViewVisibilityFramesTheCamera) {
    Camera3D camera{};
    camera.position = {0.0f, 0.0f, 10.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 60.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    const Matrix view = rhi::ops::LookAt(camera);
    const float t = std::tan(30.0f * 0.017453292f);
    Matrix projection{};
    projection.m0 = 1.0f / t;
    projection.m5 = 1.0f / t;
    projection.m10 = -(100.0f + 0.1f) / (100.0f - 0.1f);
    projection.m11 = -2.0f * 100.0f * 0.1f / (100.0f - 0.1f);
    projection.m14 = -1.0f;

    const qc::Visibility open = qc::ViewVisibility(view, projection, camera, 100, 0.0f);
    EXPECT_NEAR(open.pixelScale, 100.0f / (2.0f * t), 1e-3f);
    EXPECT_EQ(open.eye.z, 10.0f);
    EXPECT_FALSE(open.orthographic);
    for (const Vector4& plane : open.planes)
        EXPECT_NEAR(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z, 1.0f, 1e-5f);

    struct Case {
        const char* what;
        BoundingBox box;
        float range;
        bool inside;
    };
    const Case cases[] = {
        {"at the target", {{-1, -1, -1}, {1, 1, 1}}, 0.0f, true},
        {"behind the camera", {{-1, -1, 11}, {1, 1, 12}}, 0.0f, false},
        {"off to the side", {{20, -1, -1}, {21, 1, 1}}, 0.0f, false},
        {"straddling the left edge", {{-7, -1, -1}, {-5, 1, 1}}, 0.0f, true},
        {"beyond the far plane", {{-1, -1, -120}, {1, 1, -100}}, 0.0f, false},
        {"within the draw distance", {{-1, -1, -1}, {1, 1, 1}}, 9.5f, true},
        {"past the draw distance", {{-1, -1, -1}, {1, 1, 1}}, 8.5f, false},
    };
    for (const Case& c : cases) {
        const qc::Visibility v = qc::ViewVisibility(view, projection, camera, 100, c.range);
        EXPECT_EQ(qc::BoxInView(c.box, v), c.inside) << c.what;
    }

    camera.projection = CAMERA_ORTHOGRAPHIC;
    camera.fovy = 20.0f;
    const qc::Visibility flat = qc::ViewVisibility(view, projection, camera, 100, 0.0f);
    EXPECT_TRUE(flat.orthographic);
    EXPECT_FLOAT_EQ(flat.pixelScale, 5.0f);
}

// ---- on a real context

// A program that paints every fragment far brighter than white, as the sun
// or a lamp does in a float scene.
constexpr const char* kBright = R"(
out vec4 finalColor;
void main() { finalColor = vec4(8.0, 8.0, 8.0, 1.0); }
)";

// Compiling the engine's programs is the slow part under a software
// rasteriser: each is made once for the whole suite and lent to the
// renderers of the tests, which give it back before they are released.
std::vector<std::pair<std::string (*)(), Shader>>& SharedPrograms() {
    static std::vector<std::pair<std::string (*)(), Shader>> made;
    return made;
}

const Shader& Shared(std::string (*source)()) {
    for (const auto& [from, shader] : SharedPrograms())
        if (from == source) return shader;
    SharedPrograms().emplace_back(source, rhi::CreateProgram(nullptr, source().c_str()));
    return SharedPrograms().back().second;
}

// Torn down before the context closes (environments end in reverse order).
class SharedProgramsEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        qc::DeviceScope scope(qc::Device::Graphics);
        for (auto& entry : SharedPrograms()) qc::ReleaseShader(entry.second, qc::GpuSession());
        SharedPrograms().clear();
        scope.Close();
    }
};
const auto* const programs = ::testing::AddGlobalTestEnvironment(new SharedProgramsEnvironment);

class PostDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        scope = std::make_unique<qc::DeviceScope>(qc::Device::Graphics);
        renderer = std::make_unique<qc::Renderer>();
        qc::Renderer& r = *renderer;
        r.session = qc::GpuSession();
        ASSERT_TRUE(r.target.Init());
        Image flat = qc::SolidImage(1, 1, Color{128, 128, 217, 255});
        r.flatNormal = rhi::CreateTexture(flat);
        qc::FreeImage(flat);
        r.options.antialiasing = 0;
        r.options.exposure = 0.0f;
        r.options.toneOperator = 0;
    }
    void TearDown() override {
        if (renderer) {
            for (Shader* lent :
                 {&renderer->finalProgram, &renderer->bloomProgram, &renderer->skyProgram})
                *lent = Shader{};
            renderer->Release();
        }
        renderer.reset();
        if (scope) scope->Close();
    }

    // Lends the suite's program made from `source`; false when it did not build.
    bool Lend(Shader& slot, std::string (*source)()) {
        slot = Shared(source);
        return qc::OwnsShader(slot);
    }

    // Sizes the scene target and leaves it current, cleared to black.
    bool BeginScene(int size, bool floatingPoint) {
        if (!renderer->target.Resize(size, size, false, floatingPoint)) return false;
        renderer->hdr = renderer->target.FloatingPoint();
        rhi::BeginTarget(renderer->target.Target());
        rhi::ClearTarget(Color{0, 0, 0, 255});
        return true;
    }

    std::unique_ptr<qc::DeviceScope> scope;
    std::unique_ptr<qc::Renderer> renderer;
};

int Luma(Color c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

// Draws the scene target through the final image into a new 8-bit target
// and reads it back (rows from the bottom).
Image FinalInto(qc::Renderer& renderer, int size, qc::Renderer::FinalView view = {}) {
    rhi::FlushBatch();
    rhi::EndTarget();
    renderer.target.Resolve();
    RenderTexture out = rhi::CreateRenderTarget(size, size);
    view.target = &out;
    view.width = size;
    view.height = size;
    renderer.FinalImage(view);
    Image pixels = rhi::ReadTexture(out.texture);
    qc::ReleaseRenderTexture(out, renderer.session);
    return pixels;
}

// A 2 x 2 block eight times brighter than white in the middle of the scene:
// only a float scene keeps that light and only the bloom chain spreads it.
TEST_F(PostDisplay, BloomSpreadsABrightPixelOnlyFromAFloatScene) {
    ASSERT_TRUE(Lend(renderer->finalProgram, qc::FinalFragmentSource));
    ASSERT_TRUE(Lend(renderer->bloomProgram, qc::BloomFragmentSource));
    const int size = 32;
    Shader bright = rhi::CreateProgram(nullptr, qc::Versioned(kBright).c_str());
    ASSERT_TRUE(qc::OwnsShader(bright));
    struct Case {
        bool floatingPoint;
        int bloom;
        bool spreads;
    };
    // (Each texture format the final program samples costs Mesa a new
    // compile of it, so the cases are the two that tell the rule apart.)
    const Case cases[] = {{true, 3, true}, {false, 3, false}};
    for (const Case& c : cases) {
        renderer->options.bloom = c.bloom;
        ASSERT_TRUE(BeginScene(size, c.floatingPoint));
        if (c.floatingPoint && !renderer->target.FloatingPoint())
            GTEST_SKIP() << "no float targets on this device";
        rhi::BeginBatchProgram(bright);
        qc::render2d::FillRect(15, 15, 2, 2, Color{255, 255, 255, 255});
        rhi::EndBatchProgram();
        Image pixels = FinalInto(*renderer, size);
        ASSERT_NE(pixels.data, nullptr);
        const auto* p = static_cast<const unsigned char*>(pixels.data);
        auto luma = [&](int x, int y) {
            const unsigned char* q = p + (static_cast<std::size_t>(y) * size + x) * 4;
            return Luma(Color{q[0], q[1], q[2], 255});
        };
        int peakX = 0, peakY = 0, peak = -1;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (luma(x, y) > peak) {
                    peak = luma(x, y);
                    peakX = x;
                    peakY = y;
                }
        const int beside = luma(std::min(size - 1, peakX + 4), peakY);
        const int corner = luma(0, 0);
        qc::FreeImage(pixels);

        const std::string what = std::string(c.floatingPoint ? "float" : "8-bit") +
                                 " scene, bloom " + std::to_string(c.bloom);
        EXPECT_EQ(renderer->bloomDrawn, c.spreads) << what;
        EXPECT_GE(peak, 250) << what;
        if (c.spreads) {
            // The glow reaches four pixels away and fades further out.
            EXPECT_GT(beside, 8) << what;
            EXPECT_GT(beside, corner + 4) << what;
        } else {
            EXPECT_LE(beside, 1) << what << ": nothing spreads without the chain";
            EXPECT_LE(corner, 1) << what;
        }
    }
    // The chain kept the sizes of the float scene: half of it, down to 1 x 1.
    EXPECT_EQ(renderer->bloomChain[0].texture.width, size / 2);
    EXPECT_EQ(renderer->bloomChain[4].texture.width, 1);
    qc::ReleaseShader(bright, renderer->session);
}

TEST_F(PostDisplay, EdgeFilterSoftensASlantedEdge) {
    ASSERT_TRUE(Lend(renderer->finalProgram, qc::FinalFragmentSource));
    const int size = 24;
    struct Result {
        int between = 0;  // pixels neither black nor white
        Color inside;
        Color outside;
    };
    auto draw = [&](int antialiasing) {
        renderer->options.antialiasing = antialiasing;
        renderer->options.bloom = 0;
        Result result;
        if (!BeginScene(size, false)) return result;
        qc::render2d::FillTriangle(Vector2{0.0f, 0.0f}, Vector2{0.0f, 24.0f}, Vector2{17.0f, 24.0f},
                                   Color{255, 255, 255, 255});
        Image pixels = FinalInto(*renderer, size);
        const auto* p = static_cast<const unsigned char*>(pixels.data);
        for (int i = 0; i < size * size; ++i)
            if (p[i * 4] > 16 && p[i * 4] < 239) ++result.between;
        auto at = [&](int x, int y) {
            const unsigned char* q = p + (static_cast<std::size_t>(y) * size + x) * 4;
            return Color{q[0], q[1], q[2], q[3]};
        };
        result.inside = at(1, 12);
        result.outside = at(22, 12);
        qc::FreeImage(pixels);
        return result;
    };
    const Result sharp = draw(0);
    const Result smooth = draw(1);
    EXPECT_EQ(sharp.between, 0) << "without the filter the scene comes through unchanged";
    EXPECT_GE(smooth.between, 8) << "the filter blends along the slanted edge";
    // Away from the edge the filter changes nothing.
    for (const Result* r : {&sharp, &smooth}) {
        EXPECT_EQ(r->inside.r, 255);
        EXPECT_EQ(r->outside.r, 0);
        EXPECT_EQ(r->outside.a, 255);
    }
}

TEST_F(PostDisplay, SkyPaintsOverItsClearColourAndDarkensAtNight) {
    ASSERT_TRUE(Lend(renderer->skyProgram, qc::SkyFragmentSource));
    const int size = 16;
    Camera3D camera{};
    camera.position = {0.0f, 2.0f, 0.0f};
    camera.target = {0.0f, 12.0f, -1.0f};  // nearly straight up
    camera.up = {0.0f, 0.0f, -1.0f};
    camera.fovy = 60.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    auto draw = [&](bool night) {
        qc::Renderer::SkyView sky;
        sky.nightScene = night;
        sky.sun = night ? Vector3{0.0f, -0.8f, 0.6f} : Vector3{0.3f, 0.9f, 0.3f};
        sky.moon = {0.0f, 0.7f, -0.7f};
        sky.sunStrength = night ? 0.0f : 1.0f;
        sky.night = night ? 1.0f : 0.0f;
        sky.atmosphere = 0.5f;
        render_test::Canvas canvas(size, size, Color{255, 0, 255, 255});
        renderer->DrawSky(size, size, camera, sky);
        canvas.Read();
        return canvas.At(size / 2, size / 2);
    };
    const Color day = draw(false);
    const Color night = draw(true);
    // The program wrote the sky, not the clear colour (168, 194, 187).
    EXPECT_GT(std::abs(day.r - 168) + std::abs(day.g - 194) + std::abs(day.b - 187), 20)
        << int(day.r) << " " << int(day.g) << " " << int(day.b);
    EXPECT_GT(day.b, day.r) << "a clear day sky overhead is blue";
    EXPECT_LT(Luma(night) + 80, Luma(day));
}

// Looking far through water: the captured depth is the far plane, so the
// whole view fades into the body's tint; without the capture or above the
// water the scene comes through unchanged.
TEST_F(PostDisplay, UnderwaterFogNeedsTheCapturedDepthAndTakesTheBodysTint) {
    ASSERT_TRUE(Lend(renderer->finalProgram, qc::FinalFragmentSource));
    const int size = 16;
    struct Case {
        const char* what;
        bool underwater;
        bool sceneReady;
        int style;
        float night;
        Color expected;
    };
    const Case cases[] = {
        {"above the water", false, true, 0, 0.0f, {255, 255, 255, 255}},
        {"no capture this frame", true, false, 0, 0.0f, {255, 255, 255, 255}},
        {"style 0", true, true, 0, 0.0f, {15, 51, 46, 255}},
        {"style 2 at night", true, true, 2, 1.0f, {7, 20, 23, 255}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(BeginScene(size, false));
        rhi::ClearTarget(Color{255, 255, 255, 255});
        ASSERT_TRUE(renderer->capture.Resize(size, size, false));
        renderer->capture.Capture(renderer->target.Target());
        qc::Renderer::FinalView view;
        view.inverseViewProjection = rhi::ops::Identity();
        view.eye = {0.0f, 0.0f, -100.0f};  // every pixel 80 m or more of water away
        view.underwater = c.underwater;
        view.sceneReady = c.sceneReady;
        view.waterLevel = 1000.0f;
        view.clarity = 1.0f;
        view.style = c.style;
        view.night = c.night;
        Image pixels = FinalInto(*renderer, size, view);
        ASSERT_NE(pixels.data, nullptr);
        const auto* p = static_cast<const unsigned char*>(pixels.data) +
                        (static_cast<std::size_t>(size / 2) * size + size / 2) * 4;
        EXPECT_NEAR(p[0], c.expected.r, 2) << c.what;
        EXPECT_NEAR(p[1], c.expected.g, 2) << c.what;
        EXPECT_NEAR(p[2], c.expected.b, 2) << c.what;
        qc::FreeImage(pixels);
    }
}

// Each frame's variant of the final image draws what the general program
// draws from the same scene and uniforms: the switches choose code, never a
// picture. The scene holds black, a grey below the tone curve's knee, a
// slanted white edge and light eight times brighter than white.
TEST_F(PostDisplay, FinalVariantsDrawWhatTheGeneralProgramDraws) {
    ASSERT_TRUE(Lend(renderer->finalProgram, qc::FinalFragmentSource));
    ASSERT_TRUE(Lend(renderer->bloomProgram, qc::BloomFragmentSource));
    Shader bright = rhi::CreateProgram(nullptr, qc::Versioned(kBright).c_str());
    ASSERT_TRUE(qc::OwnsShader(bright));
    const int size = 16;
    struct Case {
        bool floatingPoint;
        int antialiasing;
        int tone;
        float exposure;
        int bloom;
        bool underwater;
    };
    const Case cases[] = {
        {false, 0, 0, 0.0f, 0, false}, {false, 1, 1, 0.5f, 0, true}, {true, 0, 0, 0.0f, 0, false},
        {true, 1, 0, 0.0f, 1, false},  {true, 1, 1, 1.0f, 0, true},  {true, 0, 2, -1.0f, 0, false},
        {true, 1, 2, 0.0f, 1, true},   {true, 0, 7, 0.5f, 0, false},
    };
    auto draw = [&](const Case& c) {
        Image none{};
        if (!BeginScene(size, c.floatingPoint)) return none;
        rhi::ClearTarget(Color{90, 90, 90, 255});
        qc::render2d::FillTriangle(Vector2{0.0f, 0.0f}, Vector2{0.0f, 16.0f}, Vector2{11.0f, 16.0f},
                                   Color{255, 255, 255, 255});
        rhi::BeginBatchProgram(bright);
        qc::render2d::FillRect(10, 2, 4, 4, Color{255, 255, 255, 255});
        rhi::EndBatchProgram();
        qc::render2d::FillRect(2, 10, 3, 3, Color{0, 0, 0, 255});
        qc::Renderer::FinalView view;
        if (c.underwater) {
            rhi::FlushBatch();
            if (!renderer->capture.Resize(size, size, false)) return none;
            renderer->capture.Capture(renderer->target.Target());
            view.inverseViewProjection = rhi::ops::Identity();
            view.eye = {0.0f, 0.0f, -3.0f};
            view.underwater = true;
            view.sceneReady = true;
            view.waterLevel = 1000.0f;
            view.clarity = 8.0f;
        }
        return FinalInto(*renderer, size, view);
    };
    for (const Case& c : cases) {
        renderer->options.antialiasing = c.antialiasing;
        renderer->options.toneOperator = c.tone;
        renderer->options.exposure = c.exposure;
        renderer->options.bloom = c.bloom;
        const std::string what = std::string(c.floatingPoint ? "float" : "8-bit") +
                                 " scene, edge " + std::to_string(c.antialiasing) + ", tone " +
                                 std::to_string(c.tone) + (c.underwater ? ", under water" : "");
        Image fixed = draw(c);
        ASSERT_NE(fixed.data, nullptr) << what;
        if (c.floatingPoint && !renderer->hdr) GTEST_SKIP() << "no float targets on this device";
        // The variant built and drew, rather than the general program standing in.
        qc::FinalVariant variant;
        variant.edgeFilter = c.antialiasing == 1;
        variant.toneMapping = c.floatingPoint;
        variant.toneOperator = c.tone;
        variant.underwater = c.underwater;
        EXPECT_TRUE(qc::OwnsShader(renderer->finalVariants[variant.Index()])) << what;
        // Every variant marked as failed: the general program draws instead.
        for (Shader& v : renderer->finalVariants) {
            qc::ReleaseShader(v, renderer->session);
            v.id = rhi::DefaultProgramId();
        }
        Image general = draw(c);
        ASSERT_NE(general.data, nullptr) << what;
        const auto* a = static_cast<const unsigned char*>(fixed.data);
        const auto* b = static_cast<const unsigned char*>(general.data);
        int differing = 0;
        int largest = 0;
        std::set<int> shades;
        for (int i = 0; i < size * size * 4; ++i) {
            const int d = std::abs(a[i] - b[i]);
            differing += d > 0 ? 1 : 0;
            largest = std::max(largest, d);
            if (i % 4 == 0) shades.insert(a[i]);
        }
        EXPECT_LE(largest, 1) << what << ": " << differing << " channels differ";
        std::string seen;
        for (int v : shades) seen += " " + std::to_string(v);
        EXPECT_GE(shades.size(), 3u) << what << ": the scene did not come through:" << seen;
        qc::FreeImage(fixed);
        qc::FreeImage(general);
        for (Shader& v : renderer->finalVariants) v = Shader{};
    }
    qc::ReleaseShader(bright, renderer->session);
}

// Each sky variant draws what the general sky program draws from the same
// uniforms: classic and physical light, day and night, with and without fog,
// and over a panorama.
TEST_F(PostDisplay, SkyVariantsDrawWhatTheGeneralProgramDraws) {
    ASSERT_TRUE(Lend(renderer->skyProgram, qc::SkyFragmentSource));
    const int size = 16;
    Camera3D camera{};
    camera.position = {0.0f, 2.0f, 0.0f};
    camera.target = {0.0f, 2.3f, -1.0f};  // the horizon across the middle
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 80.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    Image gradient = qc::SolidImage(8, 4, Color{40, 90, 200, 255});
    auto* texels = static_cast<unsigned char*>(gradient.data);
    for (int i = 0; i < 8 * 4; ++i) texels[i * 4] = static_cast<unsigned char>(i * 8);
    const Texture panorama = rhi::CreateTexture(gradient);
    qc::FreeImage(gradient);
    struct Case {
        const char* what;
        bool physical;
        bool night;
        float fog;
        bool image;
    };
    const Case cases[] = {
        {"classic day in fog", false, false, 0.02f, false},
        {"classic night", false, true, 0.0f, false},
        {"classic night in fog", false, true, 0.02f, false},
        {"physical day in fog", true, false, 0.02f, false},
        {"physical night", true, true, 0.0f, false},
        {"panorama by day", false, false, 0.0f, true},
        {"physical panorama at night", true, true, 0.01f, true},
    };
    const int model[2] = {0, 1};
    for (const Case& c : cases) {
        rhi::SetUniform(renderer->skyProgram,
                        rhi::UniformLocation(renderer->skyProgram, "lightingModel"),
                        &model[c.physical ? 1 : 0], rhi::UniformType::Int, 1);
        renderer->sceneSwitches.physicalLight = c.physical;
        qc::Renderer::SkyView sky;
        sky.nightScene = c.night;
        sky.sun = c.night ? Vector3{0.0f, -0.8f, 0.6f} : Vector3{0.3f, 0.4f, -0.8f};
        sky.moon = {0.0f, 0.3f, -0.95f};
        sky.sunStrength = c.night ? 0.0f : 1.0f;
        sky.night = c.night ? 1.0f : 0.0f;
        sky.atmosphere = 0.5f;
        sky.fogDensity = c.fog;
        if (c.image) sky.panorama = panorama;
        auto draw = [&] {
            auto canvas =
                std::make_unique<render_test::Canvas>(size, size, Color{255, 0, 255, 255});
            renderer->DrawSky(size, size, camera, sky);
            canvas->Read();
            return canvas;
        };
        const auto fixed = draw();
        qc::SkyVariant variant;
        variant.physicalLight = c.physical;
        variant.panorama = c.image;
        variant.nightStars = c.night;
        variant.fog = c.fog > 0.0f;
        EXPECT_TRUE(qc::OwnsShader(renderer->skyVariants[variant.Index()])) << c.what;
        // Every variant marked as failed: the general program draws instead.
        for (Shader& v : renderer->skyVariants) {
            qc::ReleaseShader(v, renderer->session);
            v.id = rhi::DefaultProgramId();
        }
        const auto general = draw();
        int largest = 0;
        std::set<int> shades;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Color a = fixed->At(x, y);
                const Color b = general->At(x, y);
                largest = std::max(
                    {largest, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                shades.insert(a.r * 65536 + a.g * 256 + a.b);
            }
        }
        EXPECT_LE(largest, 1) << c.what;
        EXPECT_GE(shades.size(), 2u) << c.what << ": the sky did not come through";
        EXPECT_EQ(shades.count(255 * 65536 + 255), 0u) << c.what << ": the clear colour shows";
        for (Shader& v : renderer->skyVariants) v = Shader{};
    }
    rhi::DestroyTexture(panorama.id);
}

std::string DiscardingSource() {
    return qc::Versioned("out vec4 finalColor;\nvoid main() { discard; }\n");
}

// Where the sky program writes nothing the clear colour shows: day and night.
TEST_F(PostDisplay, SkyClearsToTheDayOrNightColour) {
    ASSERT_TRUE(Lend(renderer->skyProgram, DiscardingSource));
    // The variants are built from the engine's sky text: marked as failed,
    // they leave the lent program to draw.
    for (Shader& v : renderer->skyVariants) v.id = rhi::DefaultProgramId();
    Camera3D camera{};
    camera.position = {0.0f, 2.0f, 0.0f};
    camera.target = {0.0f, 2.0f, -1.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 60.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    for (const bool night : {false, true}) {
        qc::Renderer::SkyView sky;
        sky.nightScene = night;
        render_test::Canvas canvas(8, 8, Color{255, 0, 255, 255});
        renderer->DrawSky(8, 8, camera, sky);
        canvas.Read();
        const Color c = canvas.At(4, 4);
        const Color expected = night ? Color{9, 16, 30, 255} : Color{168, 194, 187, 255};
        EXPECT_EQ(c.r, expected.r) << night;
        EXPECT_EQ(c.g, expected.g) << night;
        EXPECT_EQ(c.b, expected.b) << night;
    }
}

// A model of one unit cube with a flat red material, its mesh only on the
// CPU, as a freshly read model is before anything drew it.
Model RedCube(bool skinned) {
    Model model{};
    model.transform = rhi::ops::Identity();
    model.meshCount = 1;
    model.materialCount = 1;
    model.meshes = static_cast<Mesh*>(std::calloc(1, sizeof(Mesh)));
    model.materials = static_cast<Material*>(std::calloc(1, sizeof(Material)));
    model.meshMaterial = static_cast<int*>(std::calloc(1, sizeof(int)));
    model.meshes[0] = rhi::detail::CubeMeshData(2.0f, 2.0f, 2.0f);
    if (skinned) model.meshes[0].boneCount = 1;
    model.materials[0] = rhi::DefaultMaterial();
    model.materials[0].maps[0].color = Color{230, 20, 20, 255};
    return model;
}

// The canvas pixels that are the cube's red: count and centre.
struct Coverage {
    int count = 0;
    float x = 0.0f;
    float y = 0.0f;
};
Coverage RedPixels(const render_test::Canvas& canvas) {
    Coverage c;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const Color p = canvas.At(x, y);
            if (p.r > 150 && p.g < 80 && p.b < 80) {
                ++c.count;
                c.x += static_cast<float>(x);
                c.y += static_cast<float>(y);
            }
        }
    if (c.count > 0) {
        c.x /= static_cast<float>(c.count);
        c.y /= static_cast<float>(c.count);
    }
    return c;
}

TEST_F(PostDisplay, PreviewDrawsTheModelCentredAndPutsTheRendererBack) {
    const int size = 32;
    Camera3D camera{};
    camera.position = {0.0f, 0.0f, 6.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 45.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    qc::Renderer& r = *renderer;

    // What the preview must leave as it found it.
    r.currentPass = qc::RenderPass::Shadow;
    r.objectPass = true;
    r.visibility.range = 123.0f;
    r.visibility.eye = {1.0f, 2.0f, 3.0f};
    r.passMetrics[static_cast<int>(qc::RenderPass::Scene)].draws = 7;
    r.passMetrics[static_cast<int>(qc::RenderPass::Scene)].cpuMs = 2.5;

    struct Case {
        const char* what;
        bool direct;
        bool skinned;
        bool cached;  // a mesh-cache entry is made
    };
    const Case cases[] = {
        {"direct", true, false, false},
        {"skinned, asked to stream", false, true, false},
        {"streamed", false, false, true},
    };
    for (const Case& c : cases) {
        Model model = RedCube(c.skinned);
        r.meshCache.clear();
        render_test::Canvas canvas(size, size, Color{0, 0, 40, 255});
        rhi::BeginCamera(camera);
        r.DrawPreview(model, rhi::ops::Identity(), camera, size, c.direct);
        rhi::EndCamera();
        canvas.Read();

        const Coverage red = RedPixels(canvas);
        EXPECT_GT(red.count, 40) << c.what;
        EXPECT_NEAR(red.x, (size - 1) / 2.0f, 1.0f) << c.what;
        EXPECT_NEAR(red.y, (size - 1) / 2.0f, 1.0f) << c.what;
        EXPECT_EQ(canvas.At(0, 0).b, 40) << c.what << ": the corners keep the caller's clear";
        EXPECT_EQ(r.meshCache.size(), c.cached ? 1u : 0u) << c.what;
        if (c.cached) {
            // Cooked into the stream and drawn from there, keyed by the mesh's vertices.
            EXPECT_TRUE(r.meshCache.begin()->second.geometry) << c.what;
            EXPECT_EQ(model.meshes[0].vaoId, 0u) << c.what;
        } else {
            EXPECT_NE(model.meshes[0].vaoId, 0u) << c.what << ": the direct draw made the buffers";
        }

        EXPECT_EQ(r.currentPass, qc::RenderPass::Shadow) << c.what;
        EXPECT_TRUE(r.objectPass) << c.what;
        EXPECT_EQ(r.visibility.range, 123.0f) << c.what;
        EXPECT_EQ(r.visibility.eye.y, 2.0f) << c.what;
        EXPECT_EQ(r.passMetrics[static_cast<int>(qc::RenderPass::Scene)].draws, 7) << c.what;
        EXPECT_EQ(r.passMetrics[static_cast<int>(qc::RenderPass::Scene)].cpuMs, 2.5) << c.what;
        EXPECT_TRUE(r.queue.items.empty()) << c.what;
        qc::ReleaseModel(model, r.session);
    }

    // A material index past the model's table draws with its first material
    // instead of reading beyond it; a model without meshes draws nothing.
    Model stray = RedCube(false);
    stray.meshMaterial[0] = 7;
    {
        render_test::Canvas canvas(size, size, Color{0, 0, 40, 255});
        rhi::BeginCamera(camera);
        r.DrawPreview(stray, rhi::ops::Identity(), camera, size, true);
        rhi::EndCamera();
        canvas.Read();
        EXPECT_GT(RedPixels(canvas).count, 40);
    }
    qc::ReleaseModel(stray, r.session);
    Model hollow{};
    hollow.meshCount = 3;
    r.DrawPreview(hollow, rhi::ops::Identity(), camera, size, false);
    EXPECT_EQ(r.currentPass, qc::RenderPass::Shadow);
}

// Pixel centre of a world point in a square target of `size` seen through the
// current camera (rows from the bottom, as the texture is read back).
Vector2 PixelOf(Vector3 p, int size) {
    const Matrix m = rhi::ops::Multiply(rhi::ViewMatrix(), rhi::ProjectionMatrix());
    const float x = m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3;
    const float y = m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7;
    const float w = m.m12 * p.x + m.m13 * p.y + m.m14 * p.z + m.m15;
    return {(x / w * 0.5f + 0.5f) * static_cast<float>(size) - 0.5f,
            (y / w * 0.5f + 0.5f) * static_cast<float>(size) - 0.5f};
}

// The whole renderer over a lake at height 0 with a red box standing above
// it, drawn by the world's effects callback.
TEST(ReflectionDisplay, TheLakeMirrorsARedBoxAndKeepsItsTargetWhileBelow) {
    REQUIRE_CONTEXT();
    qc::DeviceScope scope(qc::Device::Graphics);
    {
        qc::Renderer r;
        r.Init();
        ASSERT_TRUE(r.ready);
        qc::Scene scene;
        qc::WorldRenderState state;
        state.waterMesh.sectors[{0, 0}].bounds = {{-20.0f, -0.1f, -20.0f}, {20.0f, 0.1f, 20.0f}};
        Mesh cube = rhi::CubeMesh(2.0f, 2.0f, 2.0f);
        Material red = rhi::DefaultMaterial();
        red.maps[0].color = Color{230, 20, 20, 255};
        const Vector3 boxCentre{0.0f, 1.5f, 0.0f};
        Matrix place = rhi::ops::Identity();
        place.m3 = boxCentre.x;
        place.m7 = boxCentre.y;
        place.m11 = boxCentre.z;
        qc::RenderWorldView view;
        view.scene = &scene;
        view.renderState = &state;
        int effects = 0;
        view.drawEffects = [&](qc::RenderSubmission&, float) {
            ++effects;
            rhi::DrawMeshWith(cube, red, place);
        };

        r.water.present = true;
        r.water.primaryValid = true;
        r.water.primaryLevel = 0.0f;
        r.water.secondaryValid = true;
        r.water.secondaryLevel = -1.0f;
        r.options.reflectionDivisor = 2;
        const int size = 64;
        qc::Renderer::MirrorFrame frame;
        frame.view = &view;
        frame.camera.position = {0.0f, 6.0f, 12.0f};
        frame.camera.target = {0.0f, 0.0f, 0.0f};
        frame.camera.up = {0.0f, 1.0f, 0.0f};
        frame.camera.fovy = 50.0f;
        frame.camera.projection = CAMERA_PERSPECTIVE;
        frame.width = size;
        frame.height = size;
        frame.viewDistance = 500.0f;
        frame.sky.sun = {0.3f, 0.9f, 0.3f};
        frame.sky.sunStrength = 1.0f;
        // The frame's active view is the main camera's.
        auto aim = [&](const Camera3D& camera) {
            render_test::Canvas canvas(size, size);
            rhi::BeginCamera(camera);
            r.visibility = qc::ViewVisibility(rhi::ViewMatrix(), rhi::ProjectionMatrix(), camera,
                                              size, frame.viewDistance);
            rhi::EndCamera();
            canvas.Read();
        };

        aim(frame.camera);
        EXPECT_TRUE(r.WaterVisible(view));
        EXPECT_EQ(r.Reflections(frame), 2);
        EXPECT_TRUE(r.reflecting);
        EXPECT_TRUE(r.water.reflected);
        EXPECT_TRUE(r.water.reflected2);
        EXPECT_EQ(effects, 2) << "each level draws the world once";
        ASSERT_NE(r.reflection.id, 0u);
        ASSERT_NE(r.reflection2.id, 0u);
        EXPECT_EQ(r.reflection.texture.width, size / 2);
        EXPECT_GE(r.passMetrics[static_cast<int>(qc::RenderPass::Reflection)].cpuMs, 0.0);
        EXPECT_EQ(r.currentPass, qc::RenderPass::Reflection);

        // The box, seen from the camera mirrored in the water, lands where
        // the mirrored view-projection the water samples with puts it.
        Image pixels = rhi::ReadTexture(r.reflection.texture);
        ASSERT_NE(pixels.data, nullptr);
        const int rs = pixels.width;
        const auto* p = static_cast<const unsigned char*>(pixels.data);
        int count = 0;
        float cx = 0.0f, cy = 0.0f;
        for (int y = 0; y < rs; ++y)
            for (int x = 0; x < rs; ++x) {
                const unsigned char* q = p + (static_cast<std::size_t>(y) * rs + x) * 4;
                if (q[0] > 150 && q[1] < 80 && q[2] < 80) {
                    ++count;
                    cx += static_cast<float>(x);
                    cy += static_cast<float>(y);
                }
            }
        qc::FreeImage(pixels);
        ASSERT_GT(count, 10) << "the mirrored box shows in the reflection";
        cx /= static_cast<float>(count);
        cy /= static_cast<float>(count);
        Vector2 expected;
        {
            render_test::Canvas canvas(rs, rs);
            rhi::BeginCamera(qc::MirroredCamera(frame.camera, 0.0f));
            expected = PixelOf(boxCentre, rs);
            rhi::EndCamera();
            canvas.Read();
        }
        EXPECT_NEAR(cx, expected.x, 1.5f);
        EXPECT_NEAR(cy, expected.y, 1.5f);

        // Below the water: nothing is drawn, but the first target is kept for
        // when the camera comes back up; the second is let go.
        const unsigned kept = r.reflection.id;
        frame.camera.position.y = -3.0f;
        aim(frame.camera);
        EXPECT_EQ(r.Reflections(frame), 0);
        EXPECT_FALSE(r.reflecting);
        EXPECT_EQ(r.reflection.id, kept);
        EXPECT_EQ(r.reflection2.id, 0u);
        EXPECT_EQ(effects, 2);

        // Reflections switched off give the first target back too.
        r.options.reflectionDivisor = 0;
        EXPECT_EQ(r.Reflections(frame), 0);
        EXPECT_EQ(r.reflection.id, 0u);

        qc::ReleaseMesh(cube, r.session);
        qc::ReleaseMaterial(red, r.session);
        r.Release();
    }
    scope.Close();
}

}  // namespace
