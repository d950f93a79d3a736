// The surface preview on a real context: imported materials are drawn with
// the preview program, blended ones after all the others, and meshes without
// a record with their own material.
#include "core/render/surface_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/gpu_assets/device_session.h"
#include "core/render/surface_registry.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "gl_support.h"

namespace {

using namespace quorin::core;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

// A white quad that fills the target in clip space.
Mesh Quad() {
    Mesh quad;
    quad.vertexCount = 6;
    quad.triangleCount = 2;
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    quad.vertices = static_cast<float*>(std::calloc(18, sizeof(float)));
    quad.normals = static_cast<float*>(std::calloc(18, sizeof(float)));
    quad.texcoords = static_cast<float*>(std::calloc(12, sizeof(float)));
    quad.colors = static_cast<unsigned char*>(std::malloc(24));
    std::memset(quad.colors, 255, 24);
    for (int i = 0; i < 6; ++i) {
        quad.vertices[i * 3] = corners[i][0];
        quad.vertices[i * 3 + 1] = corners[i][1];
        quad.normals[i * 3 + 2] = 1.0f;
    }
    rhi::CreateMeshBuffers(quad, false);
    return quad;
}

// An unlit imported surface of one colour.
SurfaceDraw Unlit(float r, float g, float b, float a, std::uint8_t alphaMode) {
    SurfaceDraw draw;
    draw.material.baseColor[0] = r;
    draw.material.baseColor[1] = g;
    draw.material.baseColor[2] = b;
    draw.material.baseColor[3] = a;
    draw.material.alphaMode = alphaMode;
    draw.material.unlit = true;
    return draw;
}

TEST(SurfacePreview, BlendedMeshesComeAfterTheOthersAndPlainOnesKeepTheirMaterial) {
    REQUIRE_CONTEXT();
    SurfacePreview preview;
    ASSERT_TRUE(preview.Init());
    EXPECT_GE(preview.locations.baseColor, 0);
    EXPECT_GE(preview.viewPosLocation, 0);

    Mesh meshes[2] = {Quad(), Quad()};
    Material materials[2] = {rhi::DefaultMaterial(), rhi::DefaultMaterial()};
    int meshMaterial[2] = {0, 1};
    Model model;
    model.meshCount = 2;
    model.materialCount = 2;
    model.meshes = meshes;
    model.materials = materials;
    model.meshMaterial = meshMaterial;

    // Listed first but blended: it must land over the opaque blue one.
    AttachSurface(materials[0], Unlit(1, 0, 0, 0.5f, 2));
    AttachSurface(materials[1], Unlit(0, 0, 1, 1, 0));
    const auto drawn = [&] {
        render_test::Canvas canvas(8, 8);
        const Matrix projection = rhi::ProjectionMatrix();
        rhi::SetProjectionMatrix(rhi::ops::Identity());
        preview.Draw(model, rhi::ops::Identity(), Vector3{0, 0, 5});
        rhi::SetProjectionMatrix(projection);
        canvas.Read();
        return canvas.At(4, 4);
    };
    // Full red and blue pass the soft shoulder (peak 1 becomes 0.95), then the sRGB curve;
    // the blended half lies over the opaque one.
    const float shown = (1.055f * std::pow(0.95f, 1.0f / 2.4f) - 0.055f) * 255.0f;
    Color c = drawn();
    EXPECT_NEAR(c.r, shown * 0.5f, 1.5f);
    EXPECT_EQ(c.g, 0);
    EXPECT_NEAR(c.b, std::round(shown) * 0.5f, 1.5f);

    // Without records both draw with their own (white) material, in order.
    DetachSurface(materials[0]);
    DetachSurface(materials[1]);
    c = drawn();
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);

    // A model without meshes draws nothing.
    Model empty;
    render_test::Canvas canvas(8, 8);
    preview.Draw(empty, rhi::ops::Identity(), Vector3{0, 0, 5});
    canvas.Read();
    EXPECT_EQ(canvas.At(4, 4).r, 0);

    preview.Release();
    EXPECT_EQ(preview.program.id, 0u);
    EXPECT_EQ(preview.locations.material, -1);
    for (Mesh& m : meshes) rhi::DestroyMesh(m);
    for (Material& m : materials) std::free(m.maps);
}

}  // namespace
