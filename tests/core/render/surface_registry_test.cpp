// The surface registry (marks, reuse of freed entries, stale marks) and the
// surface uniforms on a real program (hidden SDL window, Mesa under Xvfb).
#include "core/render/surface_registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/render/render2d.h"
#include "core/rhi/api.h"
#include "tests/core/render/gl_support.h"

using namespace quorin::core;

namespace {

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\n";
}

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

SurfaceDraw DrawWithRoughness(float roughness) {
    SurfaceDraw draw;
    draw.material.roughness = roughness;
    return draw;
}

TEST(SurfaceRegistry, FreedEntriesAreReused) {
    Material m[4];
    for (int i = 0; i < 3; ++i) AttachSurface(m[i], DrawWithRoughness(0.1f * (i + 1)));
    const float first = m[0].params[1];
    EXPECT_EQ(m[0].params[0], kSurfaceMark);
    EXPECT_EQ(m[1].params[1], first + 1);
    EXPECT_EQ(m[2].params[1], first + 2);
    DetachSurface(m[1]);
    EXPECT_EQ(m[1].params[0], 0.0f);
    EXPECT_EQ(m[1].params[1], 0.0f);
    EXPECT_EQ(SurfaceOf(m[1]), nullptr);
    AttachSurface(m[3], DrawWithRoughness(0.9f));
    EXPECT_EQ(m[3].params[1], first + 1);
    ASSERT_NE(SurfaceOf(m[3]), nullptr);
    EXPECT_FLOAT_EQ(SurfaceOf(m[3])->material.roughness, 0.9f);
    ASSERT_NE(SurfaceOf(m[2]), nullptr);
    EXPECT_FLOAT_EQ(SurfaceOf(m[2])->material.roughness, 0.3f);
    for (Material& each : m) DetachSurface(each);
}

TEST(SurfaceRegistry, ForeignMarksHaveNoRecord) {
    Material owner;
    AttachSurface(owner, DrawWithRoughness(0.5f));
    const float values[] = {2.5f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 3e9f,
                            std::numeric_limits<float>::infinity()};
    for (float v : values) {
        Material m;
        m.params[0] = kSurfaceMark;
        m.params[1] = v;
        EXPECT_EQ(SurfaceOf(m), nullptr) << v;
        DetachSurface(m);  // an invalid mark is left as it is
        EXPECT_EQ(m.params[0], kSurfaceMark);
    }
    // A whole index past the registry is a mark without a record: nothing to
    // free, and the mark is cleared.
    Material past;
    past.params[0] = kSurfaceMark;
    past.params[1] = 1e6f;
    EXPECT_EQ(SurfaceOf(past), nullptr);
    DetachSurface(past);
    EXPECT_EQ(past.params[0], 0.0f);
    // The right index without the mark is not a record either.
    Material unmarked;
    unmarked.params[0] = 1.0f;
    unmarked.params[1] = owner.params[1];
    EXPECT_EQ(SurfaceOf(unmarked), nullptr);
    DetachSurface(unmarked);
    EXPECT_EQ(unmarked.params[0], 1.0f);
    EXPECT_NE(SurfaceOf(owner), nullptr);
    DetachSurface(owner);
}

TEST(SurfaceUniforms, WrittenAndDrawn) {
    REQUIRE_CONTEXT();
    // Only two of the eight uniforms declared: two written.
    Shader two = rhi::CreateProgram(
        nullptr,
        "#version 330\nout vec4 finalColor;\nuniform int surfaceMaterial;\nuniform vec4 "
        "surfaceBaseColor;\nvoid main() { finalColor = surfaceBaseColor * float(surfaceMaterial); "
        "}");
    ASSERT_NE(two.id, 0u);
    const SurfaceLocations twoLocations = SurfaceLocations::Of(two);
    EXPECT_GE(twoLocations.material, 0);
    EXPECT_EQ(twoLocations.factors, -1);
    rhi::UseProgram(two.id);
    EXPECT_EQ(UploadSurfaceUniforms(twoLocations, SurfaceDraw{}, false), 2);
    rhi::StopProgram();

    // A program that shows the factors, an alpha value, a UV set and a
    // transform entry: the normal scale reads 0 without a normal texture.
    Shader shown = rhi::CreateProgram(
        nullptr,
        "#version 330\nout vec4 finalColor;\nuniform int surfaceMaterial;\nuniform vec4 "
        "surfaceFactors;\nuniform vec4 surfaceAlpha;\nuniform int surfaceUvSet[5];\nuniform vec3 "
        "surfaceTransform[10];\nvoid main() { finalColor = vec4(vec3(surfaceFactors.x, "
        "surfaceFactors.z, surfaceAlpha.w * 0.25 + float(surfaceUvSet[3]) * 0.25 + "
        "surfaceTransform[7].z * 0.5) * float(surfaceMaterial), 1.0); }");
    ASSERT_NE(shown.id, 0u);
    const SurfaceLocations locations = SurfaceLocations::Of(shown);
    SurfaceDraw draw;
    draw.material.metallic = 1.0f;
    draw.material.normalScale = 1.0f;
    draw.material.doubleSided = true;
    draw.material.slots[3].uvSet = 1;
    draw.material.slots[3].transform = {1, 0, 0, 0, 1, 0.5f};  // entry 7 = slot 3's second row

    const auto drawnColour = [&](bool clear) {
        render_test::Canvas canvas(8, 8);
        if (clear) {
            ClearSurfaceUniforms(shown, locations);
        } else {
            SetSurfaceUniforms(shown, locations, draw, false);
        }
        rhi::BeginBatchProgram(shown);
        render2d::FillRect(0, 0, 8, 8, Color{255, 255, 255, 255});
        rhi::EndBatchProgram();
        canvas.Read();
        return canvas.At(4, 4);
    };
    Color c = drawnColour(false);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);  // no normal texture: scale 0
    EXPECT_NEAR(c.b, 191, 1);
    draw.hasTexture[SlotNormal] = true;
    c = drawnColour(false);
    EXPECT_EQ(c.g, 255);
    c = drawnColour(true);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 0);

    rhi::DestroyProgram(two.id);
    rhi::DestroyProgram(shown.id);
    std::free(two.locs);
    std::free(shown.locs);
}

}  // namespace
