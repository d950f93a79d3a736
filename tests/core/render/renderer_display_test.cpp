// The renderer on a real context (Mesa under Xvfb): Init with every gate,
// without water files and twice, and boxes enqueued and flushed into a small
// target whose pixels are checked by where each box must land.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/geometry_pool.h"
#include "tests/core/render/gl_support.h"

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

// Init asks the gate before steps 2 to 11 and 14 to 17 and once more inside
// the shadow map's step.
constexpr int kInitGates = 15;

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

class RendererDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_CONTEXT();
        scope = std::make_unique<qc::DeviceScope>(qc::Device::Graphics);
    }
    void TearDown() override {
        qc::InjectInitFailure(-1);
        if (scope) scope->Close();
    }
    std::unique_ptr<qc::DeviceScope> scope;
};

TEST_F(RendererDisplay, InitStopsAtEachGateAndCompletesOtherwise) {
    qc::Renderer renderer;
    for (int gate = 0; gate < kInitGates; ++gate) {
        qc::InjectInitFailure(gate);
        renderer.Init();
        EXPECT_FALSE(renderer.ready) << "gate " << gate;
    }
    // The failed runs left partial state; a full Init rebuilds from nothing,
    // and the water files are not beside the test program: six warnings.
    qc::InjectInitFailure(-1);
    testing::internal::CaptureStdout();
    renderer.Init();
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(renderer.ready) << log;
    EXPECT_EQ(Count(log, "AGUA: assets/agua/"), 6) << log;
    EXPECT_EQ(Count(log, "nao encontrado; a agua usa uma textura neutra"), 6);
    EXPECT_NE(log.find("AGUA: assets/agua/caustics_atlas_noalpha.png nao encontrado"),
              std::string::npos);
    for (const Texture& texture : renderer.waterTextures) {
        EXPECT_NE(texture.id, 0u);
        EXPECT_EQ(texture.width, 1);
    }
    EXPECT_NE(renderer.flatNormal.id, 0u);
    EXPECT_NE(renderer.shadowMap.depth.id, 0u);
    EXPECT_EQ(renderer.shadowMap.depth.width, 2048);
    EXPECT_EQ(renderer.lightCamera.projection, CAMERA_ORTHOGRAPHIC);
    EXPECT_EQ(renderer.session, qc::GpuSession());
    // The material slots point at the engine's sampler and parameter names.
    EXPECT_EQ(renderer.sceneProgram.locs[rhi::LocColorSpecular],
              rhi::UniformLocation(renderer.sceneProgram, "materialParams"));

    // An empty program (a failed compile) or the default one is not ready.
    EXPECT_TRUE(renderer.ProgramsUsable());
    for (Shader* program : {&renderer.finalProgram, &renderer.shadowProgram, &renderer.waterProgram,
                            &renderer.sceneProgram}) {
        const Shader kept = *program;
        program->id = 0;
        EXPECT_FALSE(renderer.ProgramsUsable());
        *program = rhi::DefaultProgram();
        EXPECT_FALSE(renderer.ProgramsUsable());
        *program = kept;
    }
    EXPECT_TRUE(renderer.ProgramsUsable());

    // A gate past the last one changes nothing.
    qc::InjectInitFailure(kInitGates);
    renderer.Init();
    EXPECT_TRUE(renderer.ready);

    // Twice in a row: the second Init releases the first set and makes a new one.
    qc::InjectInitFailure(-1);
    renderer.Init();
    EXPECT_TRUE(renderer.ready);
    renderer.Release();
    EXPECT_FALSE(renderer.ready);
    EXPECT_EQ(renderer.session, 0u);
    EXPECT_EQ(renderer.sceneProgram.id, 0u);
    EXPECT_EQ(renderer.waterTextures[0].id, 0u);
}

TEST_F(RendererDisplay, LocationCachesByNameAddress) {
    qc::Renderer renderer;
    Shader program = rhi::DefaultProgram();
    static const char first[] = "colDiffuse";
    static const char second[] = "colDiffuse";
    const int a = renderer.Location(program, first);
    const int b = renderer.Location(program, second);
    EXPECT_GE(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(renderer.uniformLocations.size(), 2u);
    EXPECT_EQ(renderer.Location(program, "noSuchUniform"), -1);
    EXPECT_EQ(renderer.uniformLocations.size(), 3u);
}

// A flat-colour program that takes poses per instance like the engine's.
constexpr const char* kInstancedVertex = R"(#version 330
in vec3 vertexPosition;
layout(location = 8) in mat4 instanceTransform;
layout(location = 12) in mat4 instanceMvp;
uniform mat4 mvp;
uniform float instancePass;
void main() {
    if (instancePass > 1.5) {
        gl_Position = MUL(instanceMvp, vec4(vertexPosition, 1.0));
    } else if (instancePass > 0.5) {
        mat4 model = instanceTransform;
        model[0][3] = 0.0;
        model[1][3] = 0.0;
        model[2][3] = 0.0;
        model[3][3] = 1.0;
        gl_Position = MUL(mvp, MUL(model, vec4(vertexPosition, 1.0)));
    } else {
        gl_Position = MUL(mvp, vec4(vertexPosition, 1.0));
    }
}
)";
constexpr const char* kFlatFragment = R"(#version 330
uniform vec4 colDiffuse;
out vec4 finalColor;
void main() { finalColor = colDiffuse; }
)";

Matrix At(float x, float y) {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    m.m3 = x;
    m.m7 = y;
    return m;
}

// 64 x 64 pixels over 10 x 10 units: unit x is pixel 32 + 6.4 x.
const Camera3D kFront{{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 10.0f, CAMERA_ORTHOGRAPHIC};

int PixelOf(float units) { return static_cast<int>(32.0f + 6.4f * units); }

bool IsColour(Color c, int r, int g, int b) {
    return std::abs(c.r - r) < 8 && std::abs(c.g - g) < 8 && std::abs(c.b - b) < 8;
}

TEST_F(RendererDisplay, QueuedBoxesLandWhereTheirTransformsPutThem) {
    qc::Renderer renderer;
    Shader instanced = rhi::CreateProgram(kInstancedVertex, kFlatFragment);
    ASSERT_NE(instanced.id, 0u);
    Mesh box = rhi::CubeMesh(1.0f, 1.0f, 1.0f);
    MaterialMap redMaps[kMaterialMaps] = {};
    MaterialMap greenMaps[kMaterialMaps] = {};
    MaterialMap blueMaps[kMaterialMaps] = {};
    redMaps[0].color = Color{255, 0, 0, 255};
    greenMaps[0].color = Color{0, 255, 0, 255};
    blueMaps[0].color = Color{0, 0, 255, 255};
    Material red{instanced, redMaps, {}};
    Material green{instanced, greenMaps, {}};
    // The default program has no per-instance pose: its boxes must stay single.
    Material blue{rhi::DefaultProgram(), blueMaps, {}};
    blueMaps[0].texture.id = rhi::DefaultTextureId();

    for (bool lean : {true, false}) {
        SCOPED_TRACE(lean ? "lean path" : "plain path");
        renderer.leanPath = lean;
        renderer.objectPass = true;
        renderer.currentPass = qc::RenderPass::Scene;
        renderer.passMetrics[2] = {};
        render_test::Canvas canvas(64, 64);
        rhi::BeginCamera(kFront);
        rhi::SetDepthTest(true);
        renderer.Submit(box, red, At(-3.0f, 3.0f));
        for (float x : {-3.0f, 0.0f, 3.0f}) renderer.Submit(box, green, At(x, 0.0f));
        for (float x : {-3.0f, 0.0f, 3.0f}) renderer.Submit(box, blue, At(x, -3.0f));
        renderer.Flush();
        rhi::EndCamera();
        canvas.Read();

        EXPECT_TRUE(renderer.queue.items.empty());
        EXPECT_TRUE(IsColour(canvas.At(PixelOf(-3.0f), PixelOf(-3.0f)), 255, 0, 0));
        for (float x : {-3.0f, 0.0f, 3.0f}) {
            EXPECT_TRUE(IsColour(canvas.At(PixelOf(x), 32), 0, 255, 0)) << "green at " << x;
            EXPECT_TRUE(IsColour(canvas.At(PixelOf(x), PixelOf(3.0f)), 0, 0, 255))
                << "blue at " << x;
        }
        // Between the boxes the clear colour shows.
        EXPECT_TRUE(IsColour(canvas.At(PixelOf(-1.5f), 32), 0, 0, 0));
        EXPECT_TRUE(IsColour(canvas.At(PixelOf(3.0f), PixelOf(-3.0f)), 0, 0, 0));
        // Red single, one green batch, three single blue boxes.
        EXPECT_EQ(renderer.passMetrics[2].draws, 5);
        EXPECT_EQ(renderer.passMetrics[2].queued, 7);
    }
    rhi::DestroyMesh(box);
    rhi::DestroyProgram(instanced.id);
    std::free(instanced.locs);
    renderer.Release();
}

// A pooled box of the given size: the pool wants every attribute stream.
Mesh PooledBox(float size) {
    Mesh mesh = rhi::detail::CubeMeshData(size, size, size);
    const auto n = static_cast<std::size_t>(mesh.vertexCount);
    if (mesh.colors == nullptr) {
        mesh.colors = static_cast<unsigned char*>(std::malloc(n * 4));
        std::memset(mesh.colors, 255, n * 4);
    }
    if (mesh.texcoords2 == nullptr)
        mesh.texcoords2 = static_cast<float*>(std::calloc(n * 2, sizeof(float)));
    if (mesh.texcoords == nullptr)
        mesh.texcoords = static_cast<float*>(std::calloc(n * 2, sizeof(float)));
    if (!rhi::CreatePooledMesh(mesh)) {
        qc::FreeMeshArrays(mesh);
        return Mesh{};
    }
    return mesh;
}

TEST_F(RendererDisplay, PooledRunsDrawTheSameWithAndWithoutGpuCulling) {
    if (!rhi::BaseInstanceSupported()) GTEST_SKIP() << "no base instance";
    qc::Renderer renderer;
    Shader instanced = rhi::CreateProgram(kInstancedVertex, kFlatFragment);
    ASSERT_NE(instanced.id, 0u);
    // 35 distinct pooled meshes of one material: 35 items after grouping, one
    // multi-draw, and a culled run when GPU culling is on (32 or more with boxes).
    std::vector<Mesh> boxes;
    for (int i = 0; i < 35; ++i) {
        boxes.push_back(PooledBox(0.8f + 0.002f * static_cast<float>(i)));
        if (boxes.back().pool == 0) GTEST_SKIP() << "pooling is off";
    }
    MaterialMap maps[kMaterialMaps] = {};
    maps[0].color = Color{0, 255, 0, 255};
    Material green{instanced, maps, {}};
    auto centre = [](int i) { return Vector2{-4.5f + 1.5f * (i % 7), -3.0f + 1.5f * (i / 7)}; };

    std::vector<std::vector<Color>> pictures;
    for (bool culling : {false, true}) {
        SCOPED_TRACE(culling ? "GPU culling" : "no culling");
        renderer.objectPass = true;
        renderer.currentPass = qc::RenderPass::Scene;
        renderer.gpuCulling = culling;
        renderer.passMetrics[2] = {};
        render_test::Canvas canvas(64, 64);
        rhi::BeginCamera(kFront);
        rhi::SetDepthTest(true);
        const unsigned material = renderer.MaterialOf(green);
        for (int i = 0; i < 35; ++i) {
            const Vector2 c = centre(i);
            const BoundingBox bounds{{c.x - 0.5f, c.y - 0.5f, -0.5f},
                                     {c.x + 0.5f, c.y + 0.5f, 0.5f}};
            renderer.Enqueue(boxes[static_cast<std::size_t>(i)], material, At(c.x, c.y), &bounds);
        }
        renderer.Flush();
        rhi::EndCamera();
        canvas.Read();
        for (int i = 0; i < 35; ++i) {
            const Vector2 c = centre(i);
            EXPECT_TRUE(IsColour(canvas.At(PixelOf(c.x), PixelOf(-c.y)), 0, 255, 0)) << "box " << i;
        }
        EXPECT_TRUE(IsColour(canvas.At(PixelOf(-3.75f), PixelOf(0.0f)), 0, 0, 0));
        EXPECT_EQ(renderer.passMetrics[2].draws, 35);
        // Drawn as instance records (mode 2), not as plain batches.
        EXPECT_NE(renderer.instanceBuffer.id, 0u);
        pictures.push_back(qc::ImageColors(canvas.pixels()));
    }
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    EXPECT_EQ(
        std::memcmp(pictures[0].data(), pictures[1].data(), pictures[0].size() * sizeof(Color)), 0);
    for (Mesh& mesh : boxes) rhi::ReleasePooledMesh(mesh);
    rhi::DestroyProgram(instanced.id);
    std::free(instanced.locs);
    renderer.Release();
}

}  // namespace
