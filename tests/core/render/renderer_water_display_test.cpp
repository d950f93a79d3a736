// The water pass and the transparent pass on a real context (Mesa under
// Xvfb): translucent quads blended far to near, a lake drawn over ground and
// checked pixel by pixel, its water groups, and the interactive fluid that
// follows the camera, steps with the clock and is stirred by a wader and a
// waterfall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/render/renderer.h"
#include "core/render/world_render_state.h"
#include "core/render/world_view.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/scene/scene.h"
#include "tests/core/render/gl_support.h"

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

class WaterDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        scope = std::make_unique<qc::DeviceScope>(qc::Device::Graphics);
    }
    void TearDown() override {
        if (scope) scope->Close();
    }
    std::unique_ptr<qc::DeviceScope> scope;
};

constexpr const char* kFlatVertex = R"(#version 330
in vec3 vertexPosition;
uniform mat4 mvp;
void main() { gl_Position = MUL(mvp, vec4(vertexPosition, 1.0)); }
)";
constexpr const char* kFlatFragment = R"(#version 330
uniform vec4 colDiffuse;
out vec4 finalColor;
void main() { finalColor = colDiffuse; }
)";

Matrix Translation(float x, float y, float z) {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    m.m3 = x;
    m.m7 = y;
    m.m11 = z;
    return m;
}

bool Near(Color c, int r, int g, int b, int tolerance = 10) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance &&
           std::abs(c.b - b) <= tolerance;
}

// 64 x 64 pixels over 10 x 10 units, looking down -z: unit x is pixel 32 + 6.4 x.
const Camera3D kFront{{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 10.0f, CAMERA_ORTHOGRAPHIC};

TEST_F(WaterDisplay, TransparentsBlendFarToNearAndEqualDistancesInTheirOrder) {
    qc::Renderer renderer;
    renderer.Init();
    ASSERT_TRUE(renderer.ready);
    Shader flat = rhi::CreateProgram(kFlatVertex, kFlatFragment);
    ASSERT_NE(flat.id, 0u);
    Mesh quad = rhi::CubeMesh(4.0f, 4.0f, 0.1f);
    MaterialMap redMaps[kMaterialMaps] = {};
    MaterialMap blueMaps[kMaterialMaps] = {};
    redMaps[0].color = Color{255, 0, 0, 128};
    blueMaps[0].color = Color{0, 0, 255, 128};
    const Material red{flat, redMaps, {}};
    const Material blue{flat, blueMaps, {}};

    renderer.currentPass = qc::RenderPass::Scene;
    renderer.viewPosition = kFront.position;
    render_test::Canvas canvas(64, 64);
    rhi::BeginCamera(kFront);
    // Left: the near blue quad deferred before the far red one.
    renderer.Defer(quad, blue, Translation(-2.5f, 0.0f, 1.0f));
    renderer.Defer(quad, red, Translation(-2.5f, 0.0f, -1.0f));
    // Right: two quads at one distance, red deferred first.
    renderer.Defer(quad, red, Translation(2.5f, 0.0f, 0.0f));
    renderer.Defer(quad, blue, Translation(2.5f, 0.0f, 0.0f));
    renderer.DrawTransparent();
    rhi::EndCamera();
    canvas.Read();

    // Blue last on both sides: half blue over half red over black.
    EXPECT_TRUE(Near(canvas.At(16, 32), 64, 0, 128)) << int(canvas.At(16, 32).r);
    EXPECT_TRUE(Near(canvas.At(48, 32), 64, 0, 128)) << int(canvas.At(48, 32).r);
    EXPECT_TRUE(renderer.transparents.empty());
    EXPECT_EQ(renderer.passMetrics[2].draws, 4);
    EXPECT_TRUE(renderer.skinnedPrograms.empty());  // no skinned draw among them

    // Depth writes are on again: an opaque quad now hides what lies behind it.
    render_test::Canvas second(64, 64);
    rhi::BeginCamera(kFront);
    rhi::DrawMeshWith(quad, Material{flat, blueMaps, {}}, Translation(0.0f, 0.0f, 1.0f));
    MaterialMap opaqueRed[kMaterialMaps] = {};
    opaqueRed[0].color = Color{255, 0, 0, 255};
    rhi::DrawMeshWith(quad, Material{flat, opaqueRed, {}}, Translation(0.0f, 0.0f, -1.0f));
    renderer.DrawTransparent();  // an empty list draws nothing
    rhi::EndCamera();
    second.Read();
    EXPECT_TRUE(Near(second.At(32, 32), 0, 0, 128)) << int(second.At(32, 32).r);

    // A skinned record is drawn with the skinned variant of its program.
    MaterialMap sceneMaps[kMaterialMaps] = {};
    sceneMaps[0].texture.id = rhi::DefaultTextureId();
    sceneMaps[0].color = Color{255, 255, 255, 128};
    render_test::Canvas third(64, 64);
    rhi::BeginCamera(kFront);
    renderer.skinnedDraw = true;
    renderer.Defer(quad, Material{renderer.sceneProgram, sceneMaps, {}}, Translation(0, 0, 0));
    renderer.skinnedDraw = false;
    renderer.DrawTransparent();
    rhi::EndCamera();
    third.Read();
    ASSERT_EQ(renderer.skinnedPrograms.size(), 1u);
    EXPECT_EQ(renderer.skinnedPrograms[0], renderer.skinnedSceneProgram.id);

    rhi::DestroyMesh(quad);
    rhi::DestroyProgram(flat.id);
    std::free(flat.locs);
    renderer.Release();
}

// A square of water at `level` from -half to +half in x and z, as the world
// builds it: body index in the colour's red (255 minus the index), depth in
// the first texture coordinate, current in the normal.
void AddWaterSector(qc::SectorMesh& mesh, float x, float half, float level, int body, float depth) {
    const float corners[6][2] = {{x - half, -half}, {x + half, -half}, {x + half, half},
                                 {x - half, -half}, {x + half, half},  {x - half, half}};
    Mesh m;
    m.vertexCount = 6;
    m.triangleCount = 2;
    m.vertices = static_cast<float*>(std::calloc(18, sizeof(float)));
    m.normals = static_cast<float*>(std::calloc(18, sizeof(float)));
    m.texcoords = static_cast<float*>(std::calloc(12, sizeof(float)));
    m.colors = static_cast<unsigned char*>(std::calloc(24, 1));
    for (int v = 0; v < 6; ++v) {
        m.vertices[v * 3] = corners[v][0];
        m.vertices[v * 3 + 1] = level;
        m.vertices[v * 3 + 2] = corners[v][1];
        m.texcoords[v * 2] = depth;
        m.colors[v * 4] = static_cast<unsigned char>(255 - body);
        m.colors[v * 4 + 3] = 255;
    }
    rhi::CreateMeshBuffers(m, false);
    qc::MeshSector& sector = mesh.sectors[{static_cast<std::int32_t>(mesh.sectors.size()), 0}];
    sector.mesh = m;
    sector.gpuSession = qc::GpuSession();
    sector.bounds = {{x - half, level, -half}, {x + half, level, half}};
    sector.vertexCount = 6;
}

// A flat world of 40 x 40 m with a lake at 0.5 m over the square |x|, |z| <= 5
// and a second, disabled lake east of it (6 to 9 m), in one water group,
// shown by a water mesh of both squares.
struct LakeWorld {
    qc::Scene scene;
    qc::WorldRenderState state;
    qc::RenderWorldView view;
    bool wading = false;
    Vector2 wader{0.0f, 0.0f};

    LakeWorld() {
        scene.terrain.width = 40.0f;
        scene.terrain.depth = 40.0f;
        scene.terrain.samples = 41;
        qc::WaterBody lake;
        lake.id = 1;
        lake.level = 0.5f;
        lake.waves = 0.0f;
        lake.outline = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {5.0f, 5.0f}, {-5.0f, 5.0f}};
        qc::WaterBody off = lake;
        off.id = 2;
        off.enabled = false;
        off.outline = {{6.0f, -1.5f}, {9.0f, -1.5f}, {9.0f, 1.5f}, {6.0f, 1.5f}};
        scene.terrain.bodies = {lake, off};
        AddWaterSector(state.waterMesh, 0.0f, 5.0f, 0.5f, 0, 0.5f);
        AddWaterSector(state.waterMesh, 7.5f, 1.5f, 0.5f, 1, 0.5f);
        state.waterSets.resize(1);
        state.waterSetOf = {};
        view.scene = &scene;
        view.world = reinterpret_cast<const qc::World*>(this);
        view.revision = 1;
        view.renderState = &state;
        view.waterWader = [this](Vector2& at, float& strength) {
            if (!wading) return false;
            at = wader;
            strength = 0.5f;
            return true;
        };
    }
};

// Looking straight down on the origin: 20 m across 64 pixels.
Camera3D Above(float x, float z) {
    return Camera3D{{x, 20.0f, z}, {x, 0.0f, z}, {0.0f, 0.0f, -1.0f}, 20.0f, CAMERA_ORTHOGRAPHIC};
}

int SetShadingView(qc::Renderer& renderer, int view) {
    const int location = rhi::UniformLocation(renderer.waterProgram, "shadingView");
    rhi::SetUniform(renderer.waterProgram, location, &view, rhi::UniformType::Int, 1);
    return location;
}

// A renderer made ready over the lake world, and the world's ground as a
// brown slab under the water, drawn by a flat program.
struct LakeOverGround {
    qc::Renderer renderer;
    LakeWorld world;
    Shader flat;
    Mesh ground;
    MaterialMap brown[kMaterialMaps] = {};

    LakeOverGround() {
        renderer.Init();
        flat = rhi::CreateProgram(kFlatVertex, kFlatFragment);
        ground = rhi::CubeMesh(40.0f, 0.1f, 40.0f);
        brown[0].color = Color{160, 110, 60, 255};
    }
    ~LakeOverGround() {
        rhi::DestroyMesh(ground);
        rhi::DestroyProgram(flat.id);
        std::free(flat.locs);
        world.state.Release();
        renderer.Release();
    }
    bool Ready() const { return renderer.ready && flat.id != 0; }
    void DrawGround() {
        rhi::DrawMeshWith(ground, Material{flat, brown, {}}, Translation(0.0f, -0.05f, 0.0f));
    }
};

TEST_F(WaterDisplay, ALakeIsDrawnOverTheGroundWhereItsWaterIs) {
    LakeOverGround lake;
    ASSERT_TRUE(lake.Ready());
    qc::Renderer& renderer = lake.renderer;
    LakeWorld& world = lake.world;
    const Camera3D camera = Above(0.0f, 0.0f);

    for (int shading : {2, 0}) {
        SCOPED_TRACE(shading);
        renderer.water = qc::Renderer::PrepareWater(world.scene.terrain, camera, 1.0f);
        ASSERT_TRUE(renderer.water.present);
        render_test::Canvas canvas(64, 64);
        rhi::BeginCamera(camera);
        lake.DrawGround();
        renderer.currentPass = qc::RenderPass::Scene;
        renderer.BindWater(renderer.waterProgram, world.view);
        SetShadingView(renderer, shading);
        renderer.Water(world.view, camera, 2.0f);
        rhi::EndCamera();
        canvas.Read();

        const Color centre = canvas.At(32, 32);
        const Color corner = canvas.At(3, 3);
        EXPECT_TRUE(Near(corner, 160, 110, 60)) << "ground shows outside the lake";
        if (shading == 2)
            EXPECT_TRUE(Near(centre, 115, 199, 255)) << int(centre.r) << " " << int(centre.g);
        else
            EXPECT_GT(int(centre.b), int(centre.r) + 10) << "the lake's water colour";
        // The square's edge is 5 m from the centre: 16 pixels.
        EXPECT_FALSE(Near(canvas.At(32 + 14, 32), 160, 110, 60));
        EXPECT_TRUE(Near(canvas.At(32 + 18, 32), 160, 110, 60));
        // The disabled lake's water is left out of every group.
        EXPECT_TRUE(Near(canvas.At(32 + 24, 32), 160, 110, 60));
        EXPECT_EQ(renderer.waterSectorsDrawn, shading == 2 ? 2 : 4);
        EXPECT_FALSE(renderer.waterSurfaceUsed);
        EXPECT_EQ(renderer.displacementMargin.x, 0.0f);  // only inside the pass
        EXPECT_EQ(renderer.defaultMaterial.shader.id, renderer.waterProgram.id);
    }

    // A water group no body belongs to draws nothing: the ground shows.
    world.state.waterSetOf[0] = 3;
    render_test::Canvas canvas(64, 64);
    rhi::BeginCamera(camera);
    lake.DrawGround();
    renderer.BindWater(renderer.waterProgram, world.view);
    renderer.Water(world.view, camera, 3.0f);
    rhi::EndCamera();
    canvas.Read();
    EXPECT_TRUE(Near(canvas.At(32, 32), 160, 110, 60));
    SetShadingView(renderer, 0);
}

// The lake drawn, with waves, in each style through the variant its frame
// chose and through the general water program: the same pixels, the variant
// chosen by the bodies' styles, and the material left on the general program.
TEST_F(WaterDisplay, TheWatersVariantDrawsWhatTheGeneralProgramDraws) {
    LakeOverGround lake;
    ASSERT_TRUE(lake.Ready());
    qc::Renderer& renderer = lake.renderer;
    LakeWorld& world = lake.world;
    // Low over the lake, looking across it.
    const Camera3D camera{{0.0f, 2.0f, 7.0f}, {0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}, 50.0f,
                          CAMERA_PERSPECTIVE};
    const auto draw = [&](std::vector<unsigned char>& pixels) {
        renderer.water = qc::Renderer::PrepareWater(world.scene.terrain, camera, 1.0f);
        render_test::Canvas canvas(64, 64);
        rhi::BeginCamera(camera);
        lake.DrawGround();
        renderer.currentPass = qc::RenderPass::Scene;
        renderer.BindWater(renderer.waterProgram, world.view);
        renderer.Water(world.view, camera, 2.0f);
        rhi::EndCamera();
        canvas.Read();
        pixels.clear();
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Color c = canvas.At(x, y);
                pixels.insert(pixels.end(), {c.r, c.g, c.b});
            }
        }
        EXPECT_EQ(renderer.defaultMaterial.shader.id, renderer.waterProgram.id);
    };
    std::vector<unsigned char> first;
    for (int style = 0; style <= 3; ++style) {
        SCOPED_TRACE(style);
        for (qc::WaterBody& body : world.scene.terrain.bodies) {
            body.style = style;
            body.waves = 1.0f;
        }
        std::vector<unsigned char> fixed;
        draw(fixed);
        EXPECT_EQ(renderer.sceneSwitches.waterUltra, style == 3);
        EXPECT_EQ(renderer.sceneSwitches.waterRealistic, style == 1);
        EXPECT_EQ(renderer.sceneSwitches.waterFantasy, style == 2);
        EXPECT_FALSE(renderer.sceneSwitches.waterSea);
        qc::WaterVariant variant;
        variant.ultra = style == 3;
        variant.realistic = style == 1;
        variant.fantasy = style == 2;
        EXPECT_TRUE(qc::OwnsShader(renderer.waterVariants[variant.Index()]));
        // Every variant marked as failed: the general program draws instead.
        for (Shader& v : renderer.waterVariants) {
            qc::ReleaseShader(v, renderer.session);
            v.id = rhi::DefaultProgramId();
        }
        std::vector<unsigned char> general;
        draw(general);
        int largest = 0;
        for (std::size_t i = 0; i < fixed.size(); ++i)
            largest = std::max(largest, std::abs(fixed[i] - general[i]));
        EXPECT_LE(largest, 1);
        for (Shader& v : renderer.waterVariants) v = Shader{};
        // The styles draw the lake apart, so each case tests its own path.
        if (style == 0) {
            first = fixed;
        } else {
            EXPECT_NE(fixed, first);
        }
    }
}

// The fluid's texel of the cell that holds (x, z).
const float* FluidTexel(const qc::Renderer& renderer, float x, float z) {
    const int c = static_cast<int>(std::floor((x - renderer.fluid.origin.x) / 0.375f));
    const int r = static_cast<int>(std::floor((z - renderer.fluid.origin.y) / 0.375f));
    return renderer.fluid.Data().data() + (static_cast<std::size_t>(r) * 128 + c) * 4;
}

TEST_F(WaterDisplay, TheFluidFollowsTheCameraAndIsStirredByAWaderAndAWaterfall) {
    qc::Renderer renderer;
    renderer.Init();
    ASSERT_TRUE(renderer.ready);
    LakeWorld world;
    const Vector2 still{0.0f, 0.0f};

    // The first call places the grid on the camera and uploads the map.
    renderer.UpdateFluid(world.view, Above(0.2f, 0.0f), 1.0f, false, still, 0.0f, still);
    ASSERT_NE(renderer.fluidTexture.id, 0u);
    EXPECT_EQ(renderer.fluidTexture.width, 128);
    EXPECT_FLOAT_EQ(renderer.fluid.origin.x, -24.0f);
    EXPECT_FLOAT_EQ(renderer.fluid.origin.y, -24.0f);
    const auto cellAt = [&](float x, float z) {
        const int c = static_cast<int>(std::floor((x - renderer.fluidCells.origin.x) / 0.375f));
        const int r = static_cast<int>(std::floor((z - renderer.fluidCells.origin.y) / 0.375f));
        return renderer.fluidCells.cells[static_cast<std::size_t>(r) * 128 + c];
    };
    EXPECT_FLOAT_EQ(cellAt(0.1f, 0.1f).depth, 0.5f);
    EXPECT_EQ(cellAt(0.1f, 0.1f).body, 0);
    EXPECT_EQ(cellAt(8.0f, 0.1f).body, -1);  // dry ground
    EXPECT_EQ(cellAt(7.5f, 0.1f).body, -1);  // the disabled lake

    // Measured on the snapped origin, 3.9 m keeps the grid (3.75 m of whole
    // cells); 4 m moves it (4.125 m), copying what overlaps.
    renderer.UpdateFluid(world.view, Above(4.1f, 0.0f), 1.1f, false, still, 0.0f, still);
    EXPECT_FLOAT_EQ(renderer.fluid.origin.x, -24.0f);
    renderer.UpdateFluid(world.view, Above(4.2f, 0.0f), 1.2f, false, still, 0.0f, still);
    EXPECT_FLOAT_EQ(renderer.fluid.origin.x, -19.875f);
    EXPECT_FLOAT_EQ(cellAt(0.1f, 0.1f).depth, 0.5f);
    EXPECT_EQ(cellAt(-3.0f, 4.0f).body, 0);
    EXPECT_EQ(renderer.fluidTime, 1.2f);

    // A wader walking through the lake leaves ripples, a wake and foam.
    world.wading = true;
    const Camera3D camera = Above(0.0f, 0.0f);
    float foam = 0.0f, lift = 0.0f;
    for (int frame = 0; frame < 12; ++frame) {
        world.wader = {-2.0f + 0.25f * static_cast<float>(frame), 0.0f};
        renderer.water = qc::Renderer::PrepareWater(world.scene.terrain, camera, 1.0f);
        renderer.Water(world.view, camera, 2.0f + 0.2f * static_cast<float>(frame));
        const float* texel = FluidTexel(renderer, world.wader.x, world.wader.y);
        foam = std::max(foam, texel[3]);
        lift = std::max(lift, std::fabs(texel[0]));
    }
    EXPECT_GT(foam, 0.05f);
    EXPECT_GT(lift, 0.001f);
    // The first frame only records where the wader stands.
    EXPECT_EQ(renderer.ripples.next, 11);
    EXPECT_EQ(renderer.ripples.sources[0].w, 1.0f);  // min(1, 3 x 0.5)
    EXPECT_EQ(renderer.ripples.sources[0].x, -1.75f);
    // A new document revision empties the ring.
    world.view.revision = 2;
    world.wading = false;
    renderer.Water(world.view, camera, 5.0f);
    EXPECT_EQ(renderer.ripples.sources[0].w, 0.0f);

    // A waterfall 9 m above the lake churns foam where it lands: 2.375 m
    // along +z from its outlet.
    qc::Waterfall fall;
    fall.id = 7;
    fall.x = -3.0f;
    fall.z = -3.0f;
    fall.y = 9.5f;
    fall.yaw = 0.0f;
    fall.flow = 2.0f;
    fall.to = 1;
    world.scene.waterfalls = {fall};
    // A changed waterfall list starts the fluid from rest.
    renderer.UpdateFluid(world.view, camera, 6.0f, false, still, 0.0f, still);
    EXPECT_FLOAT_EQ(FluidTexel(renderer, 0.0f, 0.0f)[3], 0.0f);
    for (int frame = 1; frame <= 10; ++frame)
        renderer.UpdateFluid(world.view, camera, 6.0f + static_cast<float>(frame) / 60.0f, false,
                             still, 0.0f, still);
    EXPECT_GT(FluidTexel(renderer, -3.0f, -3.0f + 2.375f)[3], 0.05f);
    EXPECT_FLOAT_EQ(FluidTexel(renderer, 3.5f, 3.5f)[3], 0.0f);

    // A clock that runs back reconfigures from rest.
    renderer.UpdateFluid(world.view, camera, 1.0f, false, still, 0.0f, still);
    EXPECT_FLOAT_EQ(FluidTexel(renderer, -3.0f, -3.0f + 2.375f)[3], 0.0f);

    world.state.Release();
    renderer.ReleaseWater();
    EXPECT_EQ(renderer.fluidTexture.id, 0u);
    EXPECT_EQ(renderer.fluidWorld, nullptr);
    renderer.Release();
}

}  // namespace
