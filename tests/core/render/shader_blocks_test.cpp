// The shared shader blocks computed on the GPU: a tiny fragment program takes
// one block, evaluates one of its functions for a table of inputs (one pixel
// per input) into a float target, and the results are compared with the same
// formula on the CPU.
#include "core/render/shader_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/render/render2d.h"
#include "core/render/sky_lighting.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/scene/sea_shore.h"
#include "gl_support.h"

namespace {

using namespace quorin::core;

// Registered during static initialization, before the tests start. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

// Must stay equal to the array size written as text in Probe's shader source. It is also the
// largest number of inputs one Run may be given, since the packed array is sized from it.
constexpr int kMaxInputs = 32;

// The zero defaults let the input tables below name only the components that the expression under
// test reads.
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// A program made of the given blocks and a main that writes `expression` for
// input i = probeInput[pixel] (alpha is always 1, so blending leaves it alone).
class Probe {
public:
    // Joins the source in the order GLSL needs: version line, blocks, input array, the test's own
    // functions (which may call the blocks), then main. The expression must yield exactly three
    // floats, because main adds the alpha. The pixel centre of input i lies at x = i + 0.5, which
    // int() cuts down to i.
    Probe(const std::vector<const char*>& blocks, const std::string& functions,
          const std::string& expression) {
        std::string text = Versioned("");
        std::string body;
        for (const char* block : blocks) body += block;
        body +=
            "uniform vec4 probeInput[32];\nout vec4 finalColor;\n" + functions +
            "void main() {\n    vec4 a = probeInput[int(gl_FragCoord.x)];\n    finalColor = vec4(" +
            expression + ", 1.0);\n}\n";
        text += body;
        shader_ = rhi::CreateProgram(nullptr, text.c_str());
    }
    ~Probe() {
        // A failed build leaves a shader that is not owned, so there is nothing to release.
        // Built() asks the same question.
        if (OwnsShader(shader_)) ReleaseShader(shader_, GpuSession());
    }
    bool Built() const { return OwnsShader(shader_); }
    const Shader& shader() const { return shader_; }

    // The count is in elements of the given type, not floats: 64 with Vec3 sends 192 floats.
    void Set(const char* name, const void* value, rhi::UniformType type, int count = 1) const {
        rhi::SetUniform(shader_, rhi::UniformLocation(shader_, name), value, type, count);
    }
    void SetInt(const char* name, int value) const { Set(name, &value, rhi::UniformType::Int); }
    void SetFloat(const char* name, float value) const {
        Set(name, &value, rhi::UniformType::Float);
    }
    void SetVec2(const char* name, float x, float y) const {
        const float v[2] = {x, y};
        Set(name, v, rhi::UniformType::Vec2);
    }
    void SetVec4(const char* name, float x, float y, float z, float w) const {
        const float v[4] = {x, y, z, w};
        Set(name, v, rhi::UniformType::Vec4);
    }
    // Binds a texture to a unit above 0 (the batch keeps unit 0) for the next runs.
    void Bind(const char* sampler, int unit, unsigned texture) {
        // A sampler uniform holds the unit number, not the texture id. The texture itself is bound
        // later, inside Run.
        SetInt(sampler, unit);
        // Only the id is kept. The caller still owns the texture and must destroy it after the
        // last Run that reads it.
        bound_.push_back({unit, texture});
    }

    // The rgb results for each input, in order.
    std::vector<Vec4> Run(const std::vector<Vec4>& inputs) const {
        const int n = static_cast<int>(inputs.size());
        // Padded with zeros to the full array, because the upload below sends all 32 entries
        // however few inputs there are.
        std::vector<float> packed(kMaxInputs * 4, 0.0f);
        for (int i = 0; i < n; ++i) {
            packed[i * 4 + 0] = inputs[static_cast<std::size_t>(i)].x;
            packed[i * 4 + 1] = inputs[static_cast<std::size_t>(i)].y;
            packed[i * 4 + 2] = inputs[static_cast<std::size_t>(i)].z;
            packed[i * 4 + 3] = inputs[static_cast<std::size_t>(i)].w;
        }
        Set("probeInput", packed.data(), rhi::UniformType::Vec4, kMaxInputs);
        // The target is n pixels wide and one high, so each input owns one pixel and the row order
        // of the read-back does not matter.
        const unsigned colour = rhi::CreateTextureStorage(nullptr, n, 1, 10, 1);
        RenderTexture target;
        target.id = rhi::CreateFramebuffer();
        target.texture = Texture{colour, n, 1, 1, 10};
        rhi::AttachTexture(target.id, colour, rhi::Attachment::Color0,
                           rhi::AttachmentKind::Texture2D, 0);
        // Holds n zero vectors from the start. If the framebuffer is incomplete or the read-back
        // gives no pixels, callers can still index every result and their comparisons fail on the
        // values.
        std::vector<Vec4> out(static_cast<std::size_t>(n));
        if (rhi::FramebufferComplete(target.id)) {
            rhi::BeginTarget(target);
            // A pixel whose fragment is discarded keeps this zero, alpha included. The alpha test
            // case relies on that to tell discarded pixels from kept ones.
            rhi::ClearTarget(Color{0, 0, 0, 0});
            for (const auto& [unit, texture] : bound_) rhi::BindTexture(unit, texture);
            // Goes back to the batch's own slot after the higher units have been bound.
            rhi::SelectTextureSlot(0);
            rhi::BeginBatchProgram(shader_);
            // The rectangle covers the target exactly, so main runs once per input. The image
            // drawn does not matter, as main never samples it.
            render2d::DrawImage(Texture{rhi::DefaultTextureId(), 1, 1, 1, 7}, Rectangle{0, 0, 1, 1},
                                Rectangle{0, 0, static_cast<float>(n), 1.0f}, Vector2{0, 0}, 0,
                                Color{255, 255, 255, 255});
            // The quad may still be queued in the batch, so it is flushed while the probe's
            // program and target are current. After EndBatchProgram it would no longer be drawn
            // with this shader.
            rhi::FlushBatch();
            rhi::EndBatchProgram();
            rhi::EndTarget();
            Image pixels = rhi::ReadTexture(target.texture);
            const float* p = static_cast<const float*>(pixels.data);
            for (int i = 0; p != nullptr && i < n; ++i) {
                out[static_cast<std::size_t>(i)] =
                    Vec4{p[i * 4], p[i * 4 + 1], p[i * 4 + 2], p[i * 4 + 3]};
            }
            FreeImage(pixels);
        }
        rhi::DestroyFramebuffer(target.id);
        rhi::DestroyTexture(colour);
        return out;
    }

private:
    Shader shader_;
    std::vector<std::pair<int, unsigned>> bound_;
};

// A float texture of four channels per texel, rows from v = 0.
unsigned FloatTexture(int w, int h, const std::vector<float>& texels, rhi::Filter filter) {
    // The texture belongs to the caller, who destroys it at the end of the test. Clamping makes
    // lookups past the border return the edge texel instead of wrapping to the far side.
    const unsigned id = rhi::CreateTextureStorage(texels.data(), w, h, 10, 1);
    rhi::SetFilter(Texture{id, w, h, 1, 10}, filter);
    rhi::SetWrap(Texture{id, w, h, 1, 10}, rhi::Wrap::Clamp);
    return id;
}

// The CPU twin of GLSL smoothstep; e0 and e1 must differ. Smooth(90, 100, 95) has t = 0.5 and
// gives 0.25 * 2 = 0.5.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

TEST(ShaderBlocks, OctahedralMapMatchesTheReflectionMapLayout) {
    REQUIRE_CONTEXT();
    Probe probe({LightingBlock()}, "", "vec3(OctahedralUv(a.xyz), 0.0)");
    // Without a program the results below would say nothing about the formula, so the test ends
    // here.
    ASSERT_TRUE(probe.Built());
    // The six axes come first, then slanted directions from both the upper and lower half. They
    // are not all of unit length, but both sides get the same vector.
    const std::vector<Vec4> dirs = {{0, 1, 0},
                                    {0, -1, 0},
                                    {1, 0, 0},
                                    {-1, 0, 0},
                                    {0, 0, 1},
                                    {0, 0, -1},
                                    {0.3f, 0.5f, -0.8f},
                                    {-0.6f, -0.2f, 0.4f},
                                    {0.7f, -0.7f, -0.1f},
                                    {-0.2f, 0.9f, 0.1f}};
    const std::vector<Vec4> got = probe.Run(dirs);
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const Vector2 want = OctahedralUv(dirs[i].x, dirs[i].y, dirs[i].z);
        EXPECT_NEAR(got[i].x, want.x, 1e-5f) << i;
        EXPECT_NEAR(got[i].y, want.y, 1e-5f) << i;
    }
    // Fixed numbers for straight up, the middle of the map. The loop above only shows that the GPU
    // and CPU agree with each other.
    EXPECT_NEAR(got[0].x, 0.5f, 1e-6f);
    EXPECT_NEAR(got[0].y, 0.5f, 1e-6f);
}

// The horizon table read bilinearly, as the lighting block states it.
Vector3 HazeSkyCpu(const std::vector<float>& table, float x, float y, float z) {
    // The azimuth in turns, moved from -0.5..0.5 to 0..1. The direction (0, 0, -1) gives -0.25,
    // then 0.75, which is column 12 of 16.
    float a = std::atan2(z, x) / 6.28318531f;
    if (a < 0.0f) a += 1.0f;
    const float fa = 16.0f * a;
    // The modulo also catches fa = 16, which rounding can produce when a tiny negative angle has 1
    // added to it.
    const int a0 = static_cast<int>(std::floor(fa)) % 16;
    const float ta = fa - std::floor(fa);
    // The columns form a ring, so column 15 blends into column 0.
    const int a1 = (a0 + 1) % 16;
    // The elevation in degrees, so y must come from a unit vector. The clamp keeps asin defined
    // when rounding pushes y just past 1.
    const float e = std::asin(std::clamp(y, -1.0f, 1.0f)) * 57.2957795f;
    float fe;
    // The rows stand at -2, 2, 8 and 20 degrees, unevenly spaced, so each gap has its own scale. 5
    // degrees gives fe = 1.5, halfway between rows 1 and 2, and 14 degrees gives 2.5. Elevations
    // outside the table stay on the first or last row.
    if (e < 2.0f) {
        fe = std::clamp((e + 2.0f) * 0.25f, 0.0f, 1.0f);
    } else if (e < 8.0f) {
        fe = 1.0f + (e - 2.0f) / 6.0f;
    } else {
        fe = 2.0f + std::clamp((e - 8.0f) / 12.0f, 0.0f, 1.0f);
    }
    // Capped at 2 so that row e0 + 1 exists. From 20 degrees up fe is 3, which gives e0 = 2 and te
    // = 1, so only row 3 counts.
    const int e0 = std::min(static_cast<int>(std::floor(fe)), 2);
    const float te = fe - static_cast<float>(e0);
    const auto at = [&](int row, int col, int c) {
        return table[static_cast<std::size_t>((row * 16 + col) * 3 + c)];
    };
    float out[3];
    for (int c = 0; c < 3; ++c) {
        // Blends along the azimuth within each of the two rows first, then between the rows by
        // elevation.
        const float low = at(e0, a0, c) + (at(e0, a1, c) - at(e0, a0, c)) * ta;
        const float high = at(e0 + 1, a0, c) + (at(e0 + 1, a1, c) - at(e0 + 1, a0, c)) * ta;
        out[c] = low + (high - low) * te;
    }
    return Vector3{out[0], out[1], out[2]};
}

TEST(ShaderBlocks, HazeReadsTheHorizonTableAndThinsThroughTheAir) {
    REQUIRE_CONTEXT();
    // Every entry distinct: row r, column j -> (r, j / 16, r + j).
    std::vector<float> table(64 * 3);
    for (int r = 0; r < 4; ++r) {
        for (int j = 0; j < 16; ++j) {
            // With red equal to the row number, the blended red is the row position fe itself.
            // Green does the same for the column, so a wrong axis shows up in its own channel.
            table[static_cast<std::size_t>((r * 16 + j) * 3 + 0)] = static_cast<float>(r);
            table[static_cast<std::size_t>((r * 16 + j) * 3 + 1)] = static_cast<float>(j) / 16.0f;
            table[static_cast<std::size_t>((r * 16 + j) * 3 + 2)] =
                static_cast<float>(r + j) * 0.1f;
        }
    }
    Probe sky({LightingBlock()}, "", "HazeSky(normalize(a.xyz))");
    ASSERT_TRUE(sky.Built());
    sky.Set("hazeSky", table.data(), rhi::UniformType::Vec3, 64);
    std::vector<Vec4> dirs = {{0, 1, 0},
                              {1, -0.0349f, 0},
                              {0.3f, 0.02f, 0.9f},
                              {-0.8f, 0.1f, -0.3f},
                              {0.2f, 0.25f, -0.7f},
                              {-0.5f, -0.6f, 0.6f},
                              {0.9f, 0.07f, 0.2f}};
    // HazeSkyCpu takes y as the sine of the elevation, which holds only for unit vectors. The
    // shader normalizes again, which does no harm.
    for (Vec4& d : dirs) {
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = Vec4{d.x / len, d.y / len, d.z / len, 0};
    }
    const std::vector<Vec4> got = sky.Run(dirs);
    // Straight up has no azimuth; the others blend four entries.
    for (std::size_t i = 1; i < dirs.size(); ++i) {
        const Vector3 want = HazeSkyCpu(table, dirs[i].x, dirs[i].y, dirs[i].z);
        EXPECT_NEAR(got[i].x, want.x, 1e-3f) << i;
        EXPECT_NEAR(got[i].y, want.y, 1e-3f) << i;
        EXPECT_NEAR(got[i].z, want.z, 1e-3f) << i;
    }
    // Straight up reads only the 20 degree row, 2 degrees below only the -2 degree row.
    EXPECT_NEAR(got[0].x, 3.0f, 1e-5f);
    // The slope -0.0349 is about -1.9988 degrees, so the row position is about 0.0003 and not
    // exactly zero. That is why the tolerance is wider than for straight up.
    EXPECT_NEAR(got[1].x, 0.0f, 1e-3f);

    // The air over a path: c T + inscatter (1 - T) with the closed form of the layer.
    Probe air({LightingBlock()}, "",
              "ApplyAtmosphere(vec3(0.2, 0.4, 0.6), vec3(a.x, a.y, a.z), vec3(0.0, a.w, 0.0), "
              "vec3(0.0, -1.0, 0.0))");
    ASSERT_TRUE(air.Built());
    // The CPU side below uses 0.002 as the density and 0.5 as the share of the blue tint. These
    // literals and the ones in the loop must change together.
    air.SetVec4("hazeSettings", 0.002f, 0.5f, 0.0f, 1.0f);
    air.SetVec4("hazeFixed", 0.7f, 0.75f, 0.8f, 1.0f);
    // The height at which the density has its full value, then the height over which it falls by a
    // factor of e.
    air.SetVec2("hazeHeight", 10.0f, 400.0f);
    // x, y, z is the far end of the path and w is the height of the viewpoint, which stands at x =
    // z = 0. The last path has no length, so its colour must come back unchanged.
    const std::vector<Vec4> paths = {
        {300, 0, 0, 2}, {0, 50, 800, 10}, {-100, 5, 40, 120}, {0.0f, 1.0f, 0.0f, 1.0f}};
    const std::vector<Vec4> hazed = air.Run(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const float rx = paths[i].x, ry = paths[i].y - paths[i].w, rz = paths[i].z;
        const float d = std::sqrt(rx * rx + ry * ry + rz * rz);
        const float h0 = (paths[i].w - 10.0f) / 400.0f;
        const float dy = ry / 400.0f;
        // The mean of exp(-t * dy) for t from 0 to 1, relative to the density at the viewpoint.
        // Near a level path the quotient tends to 0 / 0, so its first-order series 1 - dy / 2
        // takes over. Only the last path, with dy = 0, uses that branch.
        const float k = std::fabs(dy) > 0.001f ? (1.0f - std::exp(-dy)) / dy : 1.0f - 0.5f * dy;
        const float tau = 0.002f * std::exp(-h0) * d * k;
        const float blue[3] = {0.81f, 0.90f, 1.0f};  // mix(1, (0.62, 0.80, 1.0), 0.5)
        const float c[3] = {0.2f, 0.4f, 0.6f};
        const float fixedAir[3] = {0.7f, 0.75f, 0.8f};
        const float got3[3] = {hazed[i].x, hazed[i].y, hazed[i].z};
        for (int ch = 0; ch < 3; ++ch) {
            // Each channel has its own transmittance. Red has the smallest factor, so it gets
            // through the same air best.
            const float T = std::exp(-tau * blue[ch]);
            EXPECT_NEAR(got3[ch], c[ch] * T + fixedAir[ch] * (1.0f - T), 2e-4f) << i << " " << ch;
        }
    }
}

TEST(ShaderBlocks, CascadesPickTheirBandAndFadeAtTheShadowDistance) {
    REQUIRE_CONTEXT();
    // The fade starts at -1, a value no case expects, so a path through ShadowCascade that forgets
    // to write it fails the test. In the input, x is the depth and y, z stand in for the pixel
    // position that drives the dither.
    Probe wrapped({ShadowBlock()},
                  "vec2 Pick(vec4 a) { float fade = -1.0; int c = ShadowCascade(vec3(0.0, 0.0, "
                  "a.x), vec3(0.0), "
                  "a.yz, fade); return vec2(float(c), fade); }\n",
                  "vec3(Pick(a), 0.0)");
    ASSERT_TRUE(wrapped.Built());
    // Looking along +z from the origin makes the depth equal to a.x.
    const float forward[3] = {0, 0, 1};
    wrapped.Set("cascadeForward", forward, rhi::UniformType::Vec3);
    wrapped.SetFloat("shadowDistance", 100.0f);
    wrapped.SetVec4("cascadeSplit", 10.0f, 30.0f, 100.0f, 100.0f);

    // One cascade: always 0 with fade 1, whatever the distance.
    wrapped.SetInt("cascadeCount", 1);
    // 500 lies far past the shadow distance of 100, yet a single cascade must still answer 0.
    const std::vector<Vec4> one = wrapped.Run({{5, 0, 0, 0}, {500, 0, 0, 0}});
    for (const Vec4& r : one) {
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 1.0f);
    }

    // Three cascades, away from the dithered last tenth of each band.
    wrapped.SetInt("cascadeCount", 3);
    struct Case {
        float depth;
        float cascade;
    };
    // The bands end at 10, 30 and 100. 95 is in the last tenth of the last band, but there is no
    // further cascade to hand over to, so it stays at 2. 100 itself is already outside and gives
    // -1.
    const std::vector<Case> cases = {{2, 0},  {8.5f, 0}, {12, 1},   {27.5f, 1},
                                     {40, 2}, {95, 2},   {100, -1}, {250, -1}};
    std::vector<Vec4> inputs;
    for (const Case& c : cases) inputs.push_back(Vec4{c.depth, 3.5f, 7.5f, 0});
    const std::vector<Vec4> got = wrapped.Run(inputs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(got[i].x, cases[i].cascade) << cases[i].depth;
        if (cases[i].cascade >= 0) {
            // At depth 95 the fade is 1 - 0.5 = 0.5; up to 90 it is 1. Where no cascade is chosen,
            // the fade is not checked.
            EXPECT_NEAR(got[i].y, 1.0f - Smooth(90.0f, 100.0f, cases[i].depth), 1e-5f)
                << cases[i].depth;
        }
    }
    // In the last tenth of a band the hand-over is dithered: some pixels move on.
    std::vector<Vec4> band;
    // 9.5 lies between 9 and 10, inside the hand-over zone of the first band. The inputs are 32
    // neighbouring pixel centres on one row, so only the dither can make them differ.
    for (int i = 0; i < 32; ++i) band.push_back(Vec4{9.5f, static_cast<float>(i) + 0.5f, 0.5f, 0});
    int moved = 0;
    for (const Vec4& r : wrapped.Run(band)) moved += r.x == 1.0f ? 1 : 0;
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 32);
}

// The sRGB curve to linear light. Negative input becomes 0, and above 1 the power curve simply
// goes on.
float DecodeCpu(float c) {
    c = std::max(c, 0.0f);
    return c < 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The inverse of DecodeCpu for input from 0 up. The joints belong together: 12.92 * 0.0031308 is
// about 0.04045.
float EncodeCpu(float c) {
    c = std::max(c, 0.0f);
    return c < 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

TEST(ShaderBlocks, SrgbCurvesHaveNoCeiling) {
    REQUIRE_CONTEXT();
    Probe probe({SurfaceBlock()}, "",
                "vec3(SurfaceDecode(a.xxx).x, SurfaceEncode(a.xxx).x, "
                "SurfaceEncode(SurfaceDecode(a.xxx)).x)");
    ASSERT_TRUE(probe.Built());
    // Covers a negative value, the straight part of both curves, the joint of the decode curve,
    // and values above 1.
    const std::vector<float> values = {-0.5f, 0.0f, 0.002f, 0.02f, 0.04045f, 0.1f, 0.5f,
                                       0.99f, 1.0f, 1.5f,   2.0f,  4.0f,     10.0f};
    std::vector<Vec4> inputs;
    for (float v : values) inputs.push_back(Vec4{v, 0, 0, 0});
    const std::vector<Vec4> got = probe.Run(inputs);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        // The tolerance grows with the result above 1, as float error does: 10 decodes to about
        // 224, which allows about 0.002.
        EXPECT_NEAR(got[i].x, DecodeCpu(v), 1e-5f * std::max(1.0f, DecodeCpu(v))) << v;
        EXPECT_NEAR(got[i].y, EncodeCpu(v), 1e-5f * std::max(1.0f, EncodeCpu(v))) << v;
        // Inverse above 1 too.
        EXPECT_NEAR(got[i].z, std::max(v, 0.0f), 2e-5f * std::max(1.0f, v)) << v;
    }
}

TEST(ShaderBlocks, WaterAtReadsTheMapInsideAndTheOutsideWaterElsewhere) {
    REQUIRE_CONTEXT();
    Probe probe({WaterMapBlock()}, "", "vec3(waterAt(a.xy), 0.0)");
    ASSERT_TRUE(probe.Built());
    // A 2 x 2 map over x 0..20, z 0..10: levels 1, 2 / 3, 4 with bodies 5, 6 / 7, 8.
    const std::vector<float> texels = {1, 5, 0, 1, 2, 6, 0, 1, 3, 7, 0, 1, 4, 8, 0, 1};
    // Point filtering returns a texel's level and body number unmixed, so the checks can ask for
    // exact equality.
    const unsigned map = FloatTexture(2, 2, texels, rhi::Filter::Point);
    probe.Bind("waterMap", 3, map);
    probe.SetVec4("waterMapArea", 0.0f, 0.0f, 20.0f, 10.0f);
    probe.SetVec2("waterOutside", 9.5f, 2.0f);
    // The first four points are the texel centres, in the order of the texels. The last three
    // leave the map to the west, to the east and past its far z side.
    const std::vector<Vec4> points = {{5, 2.5f}, {15, 2.5f}, {5, 7.5f}, {15, 7.5f},
                                      {-1, 5},   {25, 5},    {10, 11}};
    const std::vector<Vec4> want = {{1, 5},    {2, 6},    {3, 7},   {4, 8},
                                    {9.5f, 2}, {9.5f, 2}, {9.5f, 2}};

    // The uniform works as a three-way switch: 1 reads the map, 0 means no water, 2 uses the
    // outside water everywhere. The runs below go through all three with the same points.
    probe.SetFloat("waterMapReady", 1.0f);
    std::vector<Vec4> got = probe.Run(points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(got[i].x, want[i].x) << i;
        EXPECT_EQ(got[i].y, want[i].y) << i;
    }
    // No water anywhere.
    probe.SetFloat("waterMapReady", 0.0f);
    for (const Vec4& r : probe.Run(points)) {
        // The no-water answer: a level far below any ground, with body 0.
        EXPECT_EQ(r.x, -1000.0f);
        EXPECT_EQ(r.y, 0.0f);
    }
    // The same water everywhere, even inside the map.
    probe.SetFloat("waterMapReady", 2.0f);
    for (const Vec4& r : probe.Run(points)) {
        EXPECT_EQ(r.x, 9.5f);
        EXPECT_EQ(r.y, 2.0f);
    }
    rhi::DestroyTexture(map);
}

TEST(ShaderBlocks, RainExposureIsZeroUnderARoofAndOneInTheOpen) {
    REQUIRE_CONTEXT();
    Probe probe({RainBlock()}, "", "vec3(rainExposure(a.xyz), rainHeight(a.xz), 0.0)");
    ASSERT_TRUE(probe.Built());
    // A 4 x 4 capture of 40 m centred at (100, 200), top at 50 m, range 100 m: depth 0.5
    // everywhere (ground at 0 m) except a roof of depth 0.4 (10 m) over the texel at column 2,
    // row 2.
    std::vector<float> texels(16 * 4, 0.5f);
    // Four floats per texel, so row 2, column 2 starts at index 40. Only the first channel, the
    // depth, is changed.
    texels[(2 * 4 + 2) * 4] = 0.4f;
    const unsigned map = FloatTexture(4, 4, texels, rhi::Filter::Point);
    probe.Bind("rainSurfaceMap", 4, map);
    // The centre in x and z, half the side length, and the height of the top. A surface height is
    // top - depth * range, so 50 - 0.4 * 100 = 10 m for the roof.
    probe.SetVec4("rainSurfaceArea", 100.0f, 200.0f, 20.0f, 50.0f);
    probe.SetFloat("rainSurfaceRange", 100.0f);
    // The roof texel covers u, v in [0.5, 0.75]: x in [100, 110], z in [190, 195] ... v runs
    // against z.
    const float roofX = 105.0f, roofZ = 200.0f - (0.625f - 0.5f) * 40.0f;
    const std::vector<Vec4> points = {
        {95.0f, 0.0f, 205.0f},  // open ground near the centre
        {roofX, 0.0f, roofZ},   // under the roof, 10 m below it
        {roofX, 9.78f, roofZ},  // 0.22 m under the roof: sheltered
        {roofX, 9.9f, roofZ},   // 0.10 m under: partly
        {80.5f, 0.0f, 200.0f},  // 0.5 m from the capture's side: fading
        {79.0f, 0.0f, 200.0f},  // outside the capture
    };
    const std::vector<Vec4> got = probe.Run(points);
    EXPECT_FLOAT_EQ(got[0].x, 1.0f);
    EXPECT_NEAR(got[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(got[1].y, 10.0f, 1e-4f);
    EXPECT_EQ(got[1].x, 0.0f);
    EXPECT_NEAR(got[2].x, 0.0f, 1e-4f);
    // Shelter sets in between 0.06 and 0.22 m below the surface. At 0.10 m t is 0.25 and Smooth is
    // about 0.156, so the exposure is about 0.844.
    EXPECT_NEAR(got[3].x, 1.0f - Smooth(0.06f, 0.22f, 0.1f), 1e-3f);
    // The distance to the side as a share of the 40 m width: 0.5 / 40 = 0.0125. The fade runs over
    // the first 0.12, so only about 0.03 is left here.
    const float edge = 0.5f / 40.0f;
    EXPECT_NEAR(got[4].x, Smooth(0.0f, 0.12f, edge), 1e-4f);
    // Outside the capture nothing is known about the sky above, and the answer is 0, not 1.
    EXPECT_EQ(got[5].x, 0.0f);
    rhi::DestroyTexture(map);
}

TEST(ShaderBlocks, FluidFadesInOverTwoPercentOfTheMapFromItsBorder) {
    REQUIRE_CONTEXT();
    Probe probe({FluidBlock()}, "", "fluidAt(a.xy).rga");
    ASSERT_TRUE(probe.Built());
    const std::vector<float> texels(8 * 8 * 4, 0.0f);
    std::vector<float> filled(texels.size());
    for (std::size_t i = 0; i < filled.size(); i += 4) {
        filled[i] = 0.8f;
        filled[i + 1] = -0.3f;
        filled[i + 2] = 0.2f;
        filled[i + 3] = 0.6f;
    }
    // Each texel holds the same values, so filtering cannot change them and any drop in the result
    // comes from the border fade alone.
    const unsigned map = FloatTexture(8, 8, filled, rhi::Filter::Bilinear);
    probe.Bind("fluidMap", 5, map);
    // The origin and then the size: x from -24 to 24, z from 10 to 58. Two percent of 48 m is 0.96
    // m, the step used in the points below.
    probe.SetVec4("fluidArea", -24.0f, 10.0f, 48.0f, 48.0f);
    // Edges: on the border, 1 % in, 2 % in, the centre, outside.
    const std::vector<Vec4> points = {{-24.0f, 30.0f},         {-24.0f + 0.48f, 30.0f},
                                      {-24.0f + 0.96f, 30.0f}, {0.0f, 34.0f},
                                      {0.0f, 58.0f},           {25.0f, 34.0f}};
    const std::vector<float> strength = {0.0f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f};
    probe.SetFloat("fluidReady", 1.0f);
    const std::vector<Vec4> got = probe.Run(points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(got[i].x, 0.8f * strength[i], 1e-4f) << i;
        EXPECT_NEAR(got[i].y, -0.3f * strength[i], 1e-4f) << i;
        EXPECT_NEAR(got[i].z, 0.6f * strength[i], 1e-4f) << i;
    }
    probe.SetFloat("fluidReady", 0.0f);
    for (const Vec4& r : probe.Run(points)) EXPECT_EQ(r.x, 0.0f);
    rhi::DestroyTexture(map);
}

TEST(ShaderBlocks, SeaRunUpIsTheCpuRunUp) {
    REQUIRE_CONTEXT();
    Probe probe({SeaBlock()}, "", "vec3(seaRunUp(a.x), 0.0, 0.0)");
    ASSERT_TRUE(probe.Built());
    struct Swell {
        float height;
        float omega;
    };
    // Includes a swell of no height, where the period is still finite because omega is not zero.
    for (const Swell s :
         {Swell{1.2f, 0.6f}, Swell{0.4f, 1.1f}, Swell{2.5f, 0.45f}, Swell{0.0f, 0.8f}}) {
        probe.SetVec4("seaSwell", s.height, s.omega, 1.0f, 0.0f);
        // Slopes from falling away through flat to steep, so the limits at both ends of the
        // formula are compared too.
        const std::vector<float> beaches = {-0.1f, 0.0f, 0.01f, 0.05f, 0.12f, 0.2f, 0.5f};
        std::vector<Vec4> inputs;
        for (float b : beaches) inputs.push_back(Vec4{b, 0, 0, 0});
        const std::vector<Vec4> got = probe.Run(inputs);
        for (std::size_t i = 0; i < beaches.size(); ++i) {
            // The CPU function takes the period and the shader takes omega, hence 2 pi / omega:
            // 0.6 gives about 10.5 s.
            const float want = SeaWave::RunUp(s.height, 6.2831853f / s.omega, beaches[i]);
            EXPECT_NEAR(got[i].x, want, 1e-4f * std::max(1.0f, want))
                << s.height << " " << beaches[i];
        }
    }
}

// A 4 x 4 shore field over x, z in 0..40 m whose phase is the plane wave g x
// (its slope stored beside it), at one depth everywhere.
unsigned PlaneWaveField(float g, float depth) {
    // 8 texels wide for a field of 4 columns: the left half holds the field values and the right
    // half holds the slopes of the same cells.
    std::vector<float> texels(8 * 4 * 4, 0.0f);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float* field = &texels[static_cast<std::size_t>((row * 8 + column) * 4)];
            field[0] = 100.0f;  // distance to the shore
            field[1] = depth;   // depth
            // Texels are 10 m apart with the first centre at 5 m. Column 2 lies at 25 m, so with g
            // = 0.2 its phase is 5.
            field[2] =
                g * (10.0f * static_cast<float>(column) + 5.0f);  // phase at the texel centre
            field[3] = 1.0f;                                      // shoaling, open sea
            // The partner of the field texel, four columns to the right in the same row.
            float* slopes = &texels[static_cast<std::size_t>((row * 8 + column + 4) * 4)];
            slopes[0] = g;
            slopes[1] = 0.0f;
            // The beach slope. The swash test passes the same 0.01 to SeaWave::RunUp, so the two
            // must stay equal.
            slopes[2] = 0.01f;
            slopes[3] = 0.0f;
        }
    }
    return FloatTexture(8, 4, texels, rhi::Filter::Bilinear);
}

// Call it once per probe, since Bind adds an entry each time. The area must match the 40 m that
// PlaneWaveField assumes.
void SetSea(Probe& probe, unsigned field, float height, float omega) {
    probe.Bind("seaShore", 6, field);
    probe.SetVec4("seaArea", 0.0f, 0.0f, 40.0f, 40.0f);
    probe.SetVec4("seaSwell", height, omega, 1.0f, 0.0f);
    probe.SetVec4("seaTexel", 10.0f, 10.0f, 1.0f, 4.0f);
    const float outside[3] = {10.0f, 0.0f, 0.0f};
    probe.Set("seaOutside", outside, rhi::UniformType::Vec3);
}

TEST(ShaderBlocks, SeaPhaseRunsOnPastTheFieldAndDryGroundBreaksWithoutSwing) {
    REQUIRE_CONTEXT();
    const std::string sea =
        "vec3 Sea(vec4 a) { SeaPoint s = seaAt(a.xy, 0.0, 0.5, false);"
        " return vec3(s.phase, s.breaking, length(s.offset)); }\n";
    const float g = 0.2f;
    {
        Probe probe({SeaBlock()}, sea, "Sea(a)");
        ASSERT_TRUE(probe.Built());
        const unsigned deep = PlaneWaveField(g, 10.0f);
        SetSea(probe, deep, 1.0f, 0.7f);
        // Across the west edge, between texel centres and past the east edge.
        std::vector<Vec4> points;
        // 4.9 and 5.1 straddle the first texel centre, 34 and 36 the last one at 35. Past those
        // centres a clamped lookup stands still: at x = -20 it would give 0.2 * 5 = 1, while the
        // expected phase, carried on by the slope, is -4.
        for (float x : {-20.0f, -2.0f, 4.9f, 5.1f, 12.5f, 20.0f, 34.0f, 36.0f, 41.0f, 60.0f}) {
            points.push_back(Vec4{x, 20.0f, 0, 0});
        }
        const std::vector<Vec4> got = probe.Run(points);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(got[i].x, g * points[i].x, 2e-4f) << points[i].x;
            EXPECT_LT(got[i].y, 0.01f) << points[i].x;  // deep water does not break
        }
        rhi::DestroyTexture(deep);
    }
    {
        Probe probe({SeaBlock()}, sea, "Sea(a)");
        // A negative depth puts the ground half a metre above the water.
        const unsigned dry = PlaneWaveField(g, -0.5f);
        SetSea(probe, dry, 1.0f, 0.7f);
        const std::vector<Vec4> got = probe.Run({{12.0f, 18.0f}, {27.0f, 31.0f}});
        for (const Vec4& r : got) {
            // Exact values are expected here: full breaking and no offset at all, not merely a
            // small one.
            EXPECT_EQ(r.y, 1.0f);
            EXPECT_EQ(r.z, 0.0f);
        }
        rhi::DestroyTexture(dry);
    }
}

TEST(ShaderBlocks, SwashLeavesNoTimeUnderTheSheetAndTwelvePeriodsPastItsReach) {
    REQUIRE_CONTEXT();
    Probe probe({SeaBlock()},
                "vec3 Swash(vec4 a) { SeaSwash w = seaSwashAt(a.xy, a.w, a.z);"
                " return vec3(w.since, w.full, w.covered); }\n",
                "Swash(a)");
    ASSERT_TRUE(probe.Built());
    const unsigned field = PlaneWaveField(0.2f, 1.0f);
    const float omega = 0.7f;
    const float period = 6.2831853f / omega;
    SetSea(probe, field, 1.5f, omega);
    // Far under the sheet at any time; far above the reach at any time.
    std::vector<Vec4> under;
    std::vector<Vec4> above;
    // Eight moments 1.3 s apart reach 9.1 s, just over one period of about 8.98 s, so the whole
    // cycle of the wave is covered. In the input, z is the height and w the time.
    for (int i = 0; i < 8; ++i) {
        under.push_back(Vec4{12.0f, 20.0f, -1.0f, static_cast<float>(i) * 1.3f});
        above.push_back(Vec4{12.0f, 20.0f, 20.0f, static_cast<float>(i) * 1.3f});
    }
    for (const Vec4& r : probe.Run(under)) {
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.z, 1.0f);
    }
    const float full = SeaWave::RunUp(1.5f, period, 0.01f);
    for (const Vec4& r : probe.Run(above)) {
        EXPECT_NEAR(r.y, full, 1e-3f * full);
        // The time since the last cover still varies within the period, so past the reach it lies
        // between 12 and 13 periods and is not one fixed number.
        EXPECT_GE(r.x / period, 12.0f - 1e-3f);
        EXPECT_LE(r.x / period, 13.0f + 1e-3f);
    }
    rhi::DestroyTexture(field);
}

TEST(ShaderBlocks, WindWavesGrowWithTheFetch) {
    REQUIRE_CONTEXT();
    Probe probe({SeaBlock(), WaveBlock()}, "",
                "vec3(waterUltraHeight(a.x), waterUltraLength(a.x), 0.0)");
    ASSERT_TRUE(probe.Built());
    const std::vector<float> fetches = {0.0f, 10.0f, 15.0f, 30.0f, 60.0f, 500.0f, 2000.0f, 8000.0f};
    std::vector<Vec4> inputs;
    for (float f : fetches) inputs.push_back(Vec4{f, 0, 0, 0});
    const std::vector<Vec4> got = probe.Run(inputs);
    for (std::size_t i = 0; i < fetches.size(); ++i) {
        const float f = fetches[i];
        // At 30 m the root is about 0.122 and the fade about 0.259, which leaves a height of about
        // 0.032. The fade reaches 1 at 60 m, and from there on only the root counts.
        const float height = std::clamp(std::sqrt(std::max(f, 0.0f) / 2000.0f), 0.0f, 1.0f) *
                             Smooth(15.0f, 60.0f, f);
        // The inner max keeps the power away from zero at no fetch, and the lower limit keeps the
        // length at 0.35 or more. At 60 m the power gives about 0.31, so the limit applies.
        const float length = std::clamp(std::pow(std::max(f, 1.0f) / 2000.0f, 0.33f), 0.35f, 1.0f);
        EXPECT_NEAR(got[i].x, height, 1e-5f) << f;
        EXPECT_NEAR(got[i].y, length, 1e-4f) << f;
    }
    EXPECT_EQ(got[2].x, 0.0f);  // no wave left below 15 m
    EXPECT_EQ(got[6].x, 1.0f);  // full from 2 km
}

TEST(ShaderBlocks, AlphaTestFollowsTheSurfaceAlphaMode) {
    REQUIRE_CONTEXT();
    Probe probe({SurfaceBlock()}, "", "vec3(SurfaceAlphaTest(a.x), 0.0, 0.0)");
    ASSERT_TRUE(probe.Built());
    const std::vector<float> alphas = {0.0f, 0.2f, 0.49f, 0.5f, 0.8f, 1.0f};
    std::vector<Vec4> inputs;
    for (float a : alphas) inputs.push_back(Vec4{a, 0, 0, 0});
    // Opaque: 1 whatever the texel says.
    probe.SetVec4("surfaceAlpha", 0.0f, 0.5f, 0.0f, 0.0f);
    for (const Vec4& r : probe.Run(inputs)) {
        EXPECT_EQ(r.x, 1.0f);
        // An alpha of 1 shows that the fragment was written and not discarded, even for a texel
        // alpha of 0.
        EXPECT_EQ(r.w, 1.0f);
    }
    // Mask without coverage: exactly the texels below the cut-off are discarded.
    probe.SetVec4("surfaceAlpha", 1.0f, 0.5f, 0.0f, 0.0f);
    std::vector<Vec4> got = probe.Run(inputs);
    for (std::size_t i = 0; i < alphas.size(); ++i) {
        // The cut-off itself is kept: 0.5 passes and 0.49 does not.
        const bool kept = alphas[i] >= 0.5f;
        // Run cleared the target to 0 and main writes 1, so the alpha channel records which
        // fragments survived.
        EXPECT_EQ(got[i].w, kept ? 1.0f : 0.0f) << alphas[i];
        // A kept mask texel counts as fully solid: 0.8 comes back as 1.
        if (kept) EXPECT_EQ(got[i].x, 1.0f);
    }
    // Blend: the alpha as it is.
    probe.SetVec4("surfaceAlpha", 2.0f, 0.5f, 0.0f, 0.0f);
    got = probe.Run(inputs);
    for (std::size_t i = 0; i < alphas.size(); ++i) EXPECT_FLOAT_EQ(got[i].x, alphas[i]);
}

}  // namespace
