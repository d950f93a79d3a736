// The scene walk and the frame of a world view on a real context (Mesa under
// Xvfb): small worlds built by hand (a box object through the view's
// callbacks, model plants in one cell) drawn into small targets whose pixels
// and pass records are checked by rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/gpu_assets/model.h"
#include "core/render/renderer.h"
#include "core/render/sector_mesh.h"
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

// 64 x 64 pixels over 10 x 10 units: unit x is pixel 32 + 6.4 x.
const Camera3D kFront{{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 10.0f, CAMERA_ORTHOGRAPHIC};
constexpr Color kClear{200, 0, 200, 255};

int PixelOf(float units) { return static_cast<int>(32.0f + 6.4f * units); }

bool Same(Color a, Color b) {
    return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

Matrix At(float x, float y) {
    Matrix m;
    m.m0 = m.m5 = m.m10 = m.m15 = 1.0f;
    m.m3 = x;
    m.m7 = y;
    return m;
}

// The front camera's view: every box inside, 6.4 pixels a unit.
qc::Visibility FrontVisibility() {
    qc::Visibility view;
    view.eye = kFront.position;
    view.pixelScale = 6.4f;
    view.orthographic = true;
    return view;
}

// A closed box of triangles centred on the origin, white, facing out.
qc::Geometry BoxGeometry(float half) {
    qc::Geometry g;
    const Vector3 normals[6] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (const Vector3& n : normals) {
        // Two axes across the face, ordered so that the corners turn
        // counter-clockwise seen from outside.
        const Vector3 u = std::fabs(n.x) > 0 ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
        const Vector3 v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
        auto corner = [&](float a, float b) {
            qc::Vertex vertex;
            vertex.position = {(n.x + a * u.x + b * v.x) * half, (n.y + a * u.y + b * v.y) * half,
                               (n.z + a * u.z + b * v.z) * half};
            vertex.normal = n;
            vertex.color = Color{255, 255, 255, 255};
            return vertex;
        };
        for (const auto& [a, b] : {std::pair{-1.f, -1.f},
                                   {1.f, -1.f},
                                   {1.f, 1.f},
                                   {-1.f, -1.f},
                                   {1.f, 1.f},
                                   {-1.f, 1.f}})
            g.vertices.push_back(corner(a, b));
    }
    return g;
}

class RendererFrameDisplay : public ::testing::Test {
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

// One box model of the default program, drawn through the walk as objects.
struct BoxAsset {
    Mesh mesh = rhi::CubeMesh(2.0f, 2.0f, 2.0f);
    Material material = rhi::DefaultMaterial();
    int meshMaterial = 0;
    Model model;

    BoxAsset() {
        model.meshCount = 1;
        model.materialCount = 1;
        model.meshes = &mesh;
        model.materials = &material;
        model.meshMaterial = &meshMaterial;
    }
    ~BoxAsset() {
        rhi::DestroyMesh(mesh);
        std::free(material.maps);
    }
};

TEST_F(RendererFrameDisplay, SceneWalkDrawsObjectsByTheirRules) {
    qc::Renderer renderer;
    renderer.Init();
    ASSERT_TRUE(renderer.ready);
    renderer.asyncCook = false;  // cook on first sight, so the first walk draws
    BoxAsset box;

    qc::Scene scene;
    qc::WorldRenderState state;
    std::vector<qc::SceneObject> objects(4);
    for (int i = 0; i < 4; ++i) {
        objects[static_cast<std::size_t>(i)].id = i + 1;
        objects[static_cast<std::size_t>(i)].name = "Caixa";
    }
    objects[0].x = -3.0f;             // drawn everywhere
    objects[1].x = 3.0f;              // casts no shadow
    objects[1].cast_shadow = false;   //
    objects[2].y = 3.0f;              // beyond its own draw distance
    objects[2].draw_distance = 5.0f;  //
    objects[3].y = -3.0f;             // its asset is not loaded: a magenta box
    renderer.beyondDrawDistance = {3};

    qc::RenderWorldView view;
    view.scene = &scene;
    view.renderState = &state;
    view.eachObjectModel = [&](const qc::RenderWorldView::ObjectModelVisit& visit) {
        for (const qc::SceneObject& object : objects) {
            const bool loaded = object.id != 4;
            visit(loaded ? &box.model : nullptr, object, loaded ? (1ull << 32) | 1u : 0, nullptr);
        }
    };
    view.placementOf = [](const qc::SceneObject& object) { return At(object.x, object.y); };
    view.boundsOf = [](const qc::SceneObject& object) {
        return BoundingBox{{object.x - 1, object.y - 1, -1}, {object.x + 1, object.y + 1, 1}};
    };

    renderer.visibility = FrontVisibility();
    renderer.cameraVisibility = FrontVisibility();
    renderer.currentPass = qc::RenderPass::Scene;
    render_test::Canvas canvas(64, 64, kClear);
    rhi::BeginCamera(kFront);
    rhi::SetDepthTest(true);
    renderer.DrawScene(view, 0.0f, false);
    rhi::EndCamera();
    canvas.Read();

    EXPECT_FALSE(Same(canvas.At(PixelOf(-3.0f), 32), kClear));
    EXPECT_FALSE(Same(canvas.At(PixelOf(3.0f), 32), kClear));
    EXPECT_TRUE(Same(canvas.At(32, PixelOf(-3.0f)), kClear)) << "beyond its draw distance";
    EXPECT_TRUE(Same(canvas.At(32, PixelOf(3.0f)), Color{255, 0, 255, 255})) << "missing model";
    EXPECT_TRUE(Same(canvas.At(32, 32), kClear));
    // The objects sub-pass saw both drawn boxes, one cluster each.
    EXPECT_EQ(renderer.passMetrics[static_cast<int>(qc::RenderPass::SceneObjects)].queued, 2);
    EXPECT_EQ(renderer.passMetrics[static_cast<int>(qc::RenderPass::SceneObjects)].draws >= 1,
              true);
    EXPECT_EQ(renderer.tint.x, 1.0f);
    EXPECT_EQ(renderer.objectKey, 0u);
    EXPECT_EQ(renderer.defaultMaterial.shader.id, renderer.sceneProgram.id);

    // The shadow walk leaves out the object that casts no shadow, unless
    // every object must appear; it never draws missing-model boxes.
    for (bool all : {false, true}) {
        renderer.currentPass = qc::RenderPass::Shadow;
        renderer.allShadowCasters = all;
        renderer.passMetrics[0] = {};
        render_test::Canvas depth(64, 64, kClear);
        rhi::BeginCamera(kFront);
        renderer.DrawScene(view, 0.0f, true);
        rhi::EndCamera();
        depth.Read();
        EXPECT_EQ(renderer.passMetrics[0].queued, all ? 2 : 1) << all;
        EXPECT_FALSE(Same(depth.At(32, PixelOf(3.0f)), Color{255, 0, 255, 255}));
    }
    renderer.allShadowCasters = false;
    renderer.currentPass = qc::RenderPass::Scene;
    renderer.Release();
}

TEST_F(RendererFrameDisplay, ModelPlantsOfACellDrawInOneInstancedDraw) {
    qc::Renderer renderer;
    renderer.Init();
    ASSERT_TRUE(renderer.ready);
    qc::Scene scene;
    qc::WorldRenderState state;
    const qc::Geometry shape = BoxGeometry(0.5f);
    state.plantMeshes.resize(2);
    state.plantTextures.resize(2);
    state.plantTextures[0] = Texture{rhi::DefaultTextureId(), 1, 1, 1, 7};
    // The second species has no card texture: it draws nothing at all.
    state.plantModels.resize(2);
    state.plantPrototypes.resize(2);
    state.instancedPlants.resize(2);
    for (std::size_t i = 0; i < 2; ++i) {
        state.plantModels[i].geometry = shape;
        state.plantModels[i].height = 1.0f;
        state.plantPrototypes[i].Update(shape, false);
        qc::PlantInstance plant;
        plant.position = {i == 0 ? 2.0f : -2.0f, 0.0f, 0.0f};
        plant.scale = 2.0f;
        state.instancedPlants[i].Update({plant}, 16.0f, 1.0f);
    }
    qc::RenderWorldView view;
    view.scene = &scene;
    view.renderState = &state;

    renderer.options.plantDistance = 100.0f;
    const unsigned firstMap = renderer.defaultMaterial.maps[0].texture.id;
    renderer.visibility = FrontVisibility();
    renderer.cameraVisibility = FrontVisibility();
    renderer.currentPass = qc::RenderPass::Scene;
    render_test::Canvas canvas(64, 64, kClear);
    rhi::BeginCamera(kFront);
    rhi::SetDepthTest(true);
    renderer.DrawScene(view, 0.0f, false);
    rhi::EndCamera();
    canvas.Read();

    EXPECT_FALSE(Same(canvas.At(PixelOf(2.0f), 32), kClear)) << "the plant of the first species";
    EXPECT_TRUE(Same(canvas.At(PixelOf(-2.0f), 32), kClear)) << "no card texture: nothing";
    const qc::PassMetrics& plants =
        renderer.passMetrics[static_cast<int>(qc::RenderPass::ScenePlants)];
    EXPECT_EQ(plants.draws, 1);
    EXPECT_EQ(plants.queued, 1);
    EXPECT_EQ(plants.triangles, 12u);
    EXPECT_EQ(renderer.plantInstances.size(), 1u);
    // The first map and the view's range are given back.
    EXPECT_EQ(renderer.visibility.range, 0.0f);
    EXPECT_EQ(renderer.defaultMaterial.maps[0].texture.id, firstMap);
    state.plantTextures[0] = Texture{};  // the default texture is not the state's to free
    renderer.Release();
}

TEST_F(RendererFrameDisplay, GhostDrawsCookedGeometryInItsColourAndLeavesTheModelAlone) {
    qc::Renderer renderer;
    renderer.asyncCook = false;
    BoxAsset box;
    box.material.maps[0].color = Color{255, 255, 255, 255};
    const std::uint64_t key = (7ull << 32) | 1u;
    renderer.cameraVisibility = FrontVisibility();

    // Nothing of the asset is cooked yet: the ghost shows nothing.
    {
        render_test::Canvas canvas(64, 64, kClear);
        rhi::BeginCamera(kFront);
        renderer.GhostDraw(box.model, At(0, 0), Color{255, 0, 0, 255}, key);
        rhi::EndCamera();
        canvas.Read();
        EXPECT_TRUE(Same(canvas.At(32, 32), kClear));
    }

    qc::Renderer::CachedMesh* entry = renderer.Cache(box.mesh, key, 0);
    renderer.Cook(*entry, box.mesh, renderer.ObjectBuild(false), entry->bounds);
    ASSERT_TRUE(entry->geometry);
    render_test::Canvas canvas(64, 64, kClear);
    rhi::BeginCamera(kFront);
    renderer.GhostDraw(box.model, At(0, 0), Color{255, 0, 0, 255}, key);
    rhi::EndCamera();
    canvas.Read();
    EXPECT_TRUE(Same(canvas.At(32, 32), Color{255, 0, 0, 255}));
    EXPECT_TRUE(Same(canvas.At(PixelOf(3.0f), 32), kClear));
    // Every other copy of the asset keeps its own colour.
    EXPECT_EQ(box.material.maps[0].color.r, 255);
    EXPECT_EQ(box.material.maps[0].color.g, 255);
    EXPECT_EQ(box.material.maps[0].color.b, 255);
}

// A flat square of ground of that half size at height 0, facing up.
qc::Geometry GroundGeometry(float half) {
    qc::Geometry g;
    auto at = [](float x, float z) {
        qc::Vertex v;
        v.position = {x, 0.0f, z};
        v.normal = {0.0f, 1.0f, 0.0f};
        v.color = Color{255, 255, 255, 255};
        return v;
    };
    for (float x = -half; x < half; x += 4.0f) {
        for (float z = -half; z < half; z += 4.0f) {
            for (const qc::Vertex& v : {at(x, z), at(x, z + 4), at(x + 4, z + 4), at(x, z),
                                        at(x + 4, z + 4), at(x + 4, z)})
                g.vertices.push_back(v);
        }
    }
    return g;
}

Color PixelAt(const Image& image, int x, int yFromTop) {
    const auto* p = static_cast<const unsigned char*>(image.data) +
                    (static_cast<std::size_t>(image.height - 1 - yFromTop) * image.width +
                     static_cast<std::size_t>(x)) *
                        4;
    return Color{p[0], p[1], p[2], p[3]};
}

// The view of a scene and render state whose objects are all drawn with the
// box model, each at its own x and y.
qc::RenderWorldView BoxesView(qc::Scene& scene, qc::WorldRenderState& state, BoxAsset& box,
                              const std::vector<qc::SceneObject>& objects) {
    qc::RenderWorldView view;
    view.scene = &scene;
    view.renderState = &state;
    view.eachObjectModel = [&box, &objects](const qc::RenderWorldView::ObjectModelVisit& visit) {
        for (const qc::SceneObject& object : objects)
            visit(&box.model, object, (1ull << 32) | 1u, nullptr);
    };
    view.placementOf = [](const qc::SceneObject& object) { return At(object.x, object.y); };
    view.boundsOf = [](const qc::SceneObject& object) {
        return BoundingBox{{object.x - 1, object.y - 1, -1}, {object.x + 1, object.y + 1, 1}};
    };
    return view;
}

// Above and in front of the tiny world, looking down at the box.
const Camera3D kTinyWorldCamera{
    {0.0f, 6.0f, 14.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 45.0f, CAMERA_PERSPECTIVE};

// A renderer made ready and a tiny world: a layered terrain of four 16 m
// sectors, still on the CPU (the first frame commits them), and one box
// standing on it.
struct TinyWorld {
    qc::Renderer renderer;
    BoxAsset box;
    qc::Scene scene;
    qc::WorldRenderState state;
    std::vector<qc::SceneObject> objects = std::vector<qc::SceneObject>(1);
    qc::RenderWorldView view;

    TinyWorld() {
        renderer.Init();
        renderer.asyncCook = false;
        state.groundMesh.Update(GroundGeometry(8.0f), 16.0f, true, 3);
        objects[0].id = 1;
        objects[0].name = "Caixa";
        objects[0].y = 1.0f;
        view = BoxesView(scene, state, box, objects);
    }
};

TEST_F(RendererFrameDisplay, WholeFrameOfATinyWorldKeepsEveryPassRecord) {
    TinyWorld world;
    qc::Renderer& renderer = world.renderer;
    ASSERT_TRUE(renderer.ready);
    qc::Scene& scene = world.scene;
    qc::WorldRenderState& state = world.state;
    const qc::RenderWorldView& view = world.view;
    const Camera3D camera = kTinyWorldCamera;
    RenderTexture target = rhi::CreateRenderTarget(64, 64);
    ASSERT_NE(target.id, 0u);

    // Shading view 2: the wireframe scene over a plain background, no shadows.
    renderer.shadingView = 2;
    renderer.Draw(view, camera, 1.0f, &target, {});
    Image picture = rhi::ReadTexture(target.texture);
    ASSERT_NE(picture.data, nullptr);
    EXPECT_TRUE(Same(PixelAt(picture, 1, 1), Color{17, 22, 29, 255}))
        << int(PixelAt(picture, 1, 1).r) << " " << int(PixelAt(picture, 1, 1).g) << " "
        << int(PixelAt(picture, 1, 1).b);
    qc::FreeImage(picture);
    auto record = [&](qc::RenderPass pass) -> const qc::PassMetrics& {
        return renderer.passMetrics[static_cast<int>(pass)];
    };
    EXPECT_GT(record(qc::RenderPass::Prepare).cpuMs, 0.0);
    EXPECT_EQ(record(qc::RenderPass::Shadow).queued, 0);
    EXPECT_EQ(record(qc::RenderPass::Sky).draws, 0);
    EXPECT_GE(record(qc::RenderPass::SceneTerrain).queued, 1);
    EXPECT_GE(record(qc::RenderPass::SceneObjects).queued, 1);
    EXPECT_GT(record(qc::RenderPass::Scene).cpuMs, 0.0);
    EXPECT_EQ(record(qc::RenderPass::Resolve).draws, 1);
    // No overlay and no depth pre-pass: their records stay empty.
    EXPECT_EQ(record(qc::RenderPass::Overlay).gpuMs, -1.0);
    EXPECT_EQ(record(qc::RenderPass::Prepass).queued, 0);
    EXPECT_EQ(record(qc::RenderPass::Prepass).gpuMs, -1.0);
    EXPECT_GT(renderer.frameMs, 0.0);
    EXPECT_EQ(renderer.waitingSectors, 0);
    // The ground spans four sectors of 16 m; each was committed to the stream.
    ASSERT_EQ(state.groundMesh.sectors.size(), 4u);
    for (const auto& [key, sector] : state.groundMesh.sectors) {
        EXPECT_TRUE(sector.stream);
        EXPECT_TRUE(sector.pending.vertices.empty());
    }

    // The lit view draws the sky and the shadow cascades; an overlay gets its record.
    renderer.shadingView = 0;
    int overlays = 0;
    renderer.Draw(view, camera, 1.0f, &target, [&] { ++overlays; });
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(record(qc::RenderPass::Sky).draws, 1);
    EXPECT_GE(record(qc::RenderPass::Shadow).queued, 1);
    EXPECT_GT(record(qc::RenderPass::Overlay).cpuMs, 0.0);
    picture = rhi::ReadTexture(target.texture);
    const Color sky = PixelAt(picture, 1, 1);
    const Color boxPixel = PixelAt(picture, 32, 36);
    EXPECT_FALSE(Same(sky, boxPixel)) << "the box stands out from the sky";
    qc::FreeImage(picture);

    // Without water nothing is captured for refraction.
    EXPECT_FALSE(renderer.captureReady);
    EXPECT_EQ(renderer.captureCoverage, 0.0f);

    // The depth pre-pass takes the depth-only walk's counters into its own
    // record and hands depth writes back to the plants.
    renderer.depthPrepass = true;
    renderer.Draw(view, camera, 1.5f, &target, {});
    EXPECT_GE(record(qc::RenderPass::Prepass).queued, 2);
    EXPECT_GE(record(qc::RenderPass::SceneObjects).queued, 1);
    EXPECT_FALSE(renderer.depthPrepassDone);
    renderer.depthPrepass = false;

    // A view without a render state draws nothing and keeps the last statistics.
    const double lastFrame = renderer.frameMs;
    qc::RenderWorldView empty;
    empty.scene = &scene;
    renderer.Draw(empty, camera, 2.0f, &target, {});
    EXPECT_EQ(renderer.frameMs, lastFrame);
    EXPECT_EQ(record(qc::RenderPass::Resolve).draws, 1);

    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    renderer.Release();
}

// The largest difference of one channel between two pictures of a size, and
// how many channels differ at all.
int LargestDifference(const Image& a, const Image& b, int& differing) {
    const auto* x = static_cast<const unsigned char*>(a.data);
    const auto* y = static_cast<const unsigned char*>(b.data);
    differing = 0;
    int largest = 0;
    for (int i = 0; i < a.width * a.height * 4; ++i) {
        const int d = std::abs(x[i] - y[i]);
        differing += d > 0 ? 1 : 0;
        largest = std::max(largest, d);
    }
    return largest;
}

// The frame's cases for the variants: classic light, then physical light
// under rain; the box's shadow falls on the ground and the plant in both.
struct VariantCase {
    const char* what;
    int lighting;
    float wetness;
};
constexpr VariantCase kVariantCases[] = {{"classic light", 0, 0.0f},
                                         {"physical light under rain", 1, 0.6f}};

// The ground drawn through the variant its frame chose draws what the
// general ground program draws from the same frame.
TEST_F(RendererFrameDisplay, TheGroundsVariantDrawsWhatTheGeneralProgramDraws) {
    TinyWorld world;
    qc::Renderer& renderer = world.renderer;
    ASSERT_TRUE(renderer.ready);
    qc::Scene& scene = world.scene;
    const qc::RenderWorldView& view = world.view;
    const Camera3D camera = kTinyWorldCamera;
    RenderTexture target = rhi::CreateRenderTarget(64, 64);
    ASSERT_NE(target.id, 0u);
    auto draw = [&] {
        renderer.Draw(view, camera, 1.0f, &target, {});
        return rhi::ReadTexture(target.texture);
    };
    for (const VariantCase& c : kVariantCases) {
        scene.environment.lighting_model = c.lighting;
        renderer.rain.state.wetness = c.wetness;
        renderer.rain.state.puddles = c.wetness;
        Image warm = draw();  // the sectors' commits and the cascades settle
        qc::FreeImage(warm);
        Image fixed = draw();
        ASSERT_NE(fixed.data, nullptr) << c.what;
        EXPECT_NE(renderer.groundProgramId, renderer.terrainProgram.id) << c.what;
        EXPECT_EQ(renderer.sceneSwitches.physicalLight, c.lighting == 1) << c.what;
        EXPECT_EQ(renderer.sceneSwitches.rain, c.wetness > 0.0f) << c.what;
        EXPECT_TRUE(renderer.sceneSwitches.sunShadows) << c.what;
        // Every variant marked as failed: the general program draws instead.
        for (Shader& v : renderer.groundVariants) {
            qc::ReleaseShader(v, renderer.session);
            v.id = rhi::DefaultProgramId();
        }
        Image general = draw();
        ASSERT_NE(general.data, nullptr) << c.what;
        EXPECT_EQ(renderer.groundProgramId, renderer.terrainProgram.id) << c.what;
        int differing = 0;
        EXPECT_LE(LargestDifference(fixed, general, differing), 1)
            << c.what << ": " << differing << " channels differ";
        // The ground shows, lit, and not the clear colour.
        EXPECT_FALSE(Same(PixelAt(fixed, 8, 60), kClear)) << c.what;
        qc::FreeImage(fixed);
        qc::FreeImage(general);
        for (Shader& v : renderer.groundVariants) v = Shader{};
    }
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    renderer.Release();
}

// A clear lake over the whole tiny world, half a metre above its ground, of
// each style, its caustics' frames all white: the ground's variant takes the
// caustics of the frame's bodies and draws what the general program draws;
// styles 1 to 3 light the submerged ground and style 0 leaves it as it is.
TEST_F(RendererFrameDisplay, TheGroundsVariantKeepsTheCausticsOfTheFramesBodies) {
    TinyWorld world;
    qc::Renderer& renderer = world.renderer;
    ASSERT_TRUE(renderer.ready);
    qc::Scene& scene = world.scene;
    scene.terrain.bodies.resize(1);  // no outline: the whole map
    scene.terrain.bodies[0].level = 0.5f;
    scene.terrain.bodies[0].clarity = 50.0f;
    scene.terrain.bodies[0].waves = 1.0f;
    const Texture keptCaustics = renderer.waterTextures[5];
    renderer.waterTextures[5] = Texture{rhi::DefaultTextureId(), 1, 1, 1, 7};
    world.state.uniformWaterOnly = true;
    world.state.uniformWaterLevel = 0.5f;
    world.state.uniformWaterIndex = 0.0f;
    const Camera3D camera = kTinyWorldCamera;
    // Large enough that the frames' caustics do not fade with the footprint.
    RenderTexture target = rhi::CreateRenderTarget(384, 384);
    ASSERT_NE(target.id, 0u);
    auto draw = [&] {
        renderer.Draw(world.view, camera, 1.0f, &target, {});
        return rhi::ReadTexture(target.texture);
    };
    Image still{};
    for (int style = 0; style <= 3; ++style) {
        const std::string what = "style " + std::to_string(style);
        scene.terrain.bodies[0].style = style;
        Image warm = draw();
        qc::FreeImage(warm);
        Image fixed = draw();
        ASSERT_NE(fixed.data, nullptr) << what;
        EXPECT_NE(renderer.groundProgramId, renderer.terrainProgram.id) << what;
        EXPECT_EQ(renderer.sceneSwitches.causticFrames, style == 3) << what;
        EXPECT_EQ(renderer.sceneSwitches.causticLines, style == 1 || style == 2) << what;
        for (Shader& v : renderer.groundVariants) {
            qc::ReleaseShader(v, renderer.session);
            v.id = rhi::DefaultProgramId();
        }
        Image general = draw();
        ASSERT_NE(general.data, nullptr) << what;
        EXPECT_EQ(renderer.groundProgramId, renderer.terrainProgram.id) << what;
        int differing = 0;
        EXPECT_LE(LargestDifference(fixed, general, differing), 1)
            << what << ": " << differing << " channels differ";
        if (style == 0) {
            still = fixed;
        } else {
            EXPECT_GT(LargestDifference(fixed, still, differing), 4)
                << what << ": the caustics do not show";
            qc::FreeImage(fixed);
        }
        qc::FreeImage(general);
        for (Shader& v : renderer.groundVariants) v = Shader{};
    }
    qc::FreeImage(still);
    renderer.waterTextures[5] = keptCaustics;  // the default texture is not the renderer's to free
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    renderer.Release();
}

// A plant drawn through the plants' variant draws what the scene program
// draws from the same frame: a modelled plant, a box of 1 m scaled by 2,
// beside the tiny world's box and in its shadow's reach.
TEST_F(RendererFrameDisplay, ThePlantsVariantDrawsWhatTheSceneProgramDraws) {
    TinyWorld world;
    qc::Renderer& renderer = world.renderer;
    ASSERT_TRUE(renderer.ready);
    qc::WorldRenderState& state = world.state;
    const qc::Geometry shape = BoxGeometry(0.5f);
    state.plantMeshes.resize(1);
    state.plantTextures = {Texture{rhi::DefaultTextureId(), 1, 1, 1, 7}};
    state.plantModels.resize(1);
    state.plantModels[0].geometry = shape;
    state.plantModels[0].height = 1.0f;
    state.plantPrototypes.resize(1);
    state.plantPrototypes[0].Update(shape, false);
    state.instancedPlants.resize(1);
    qc::PlantInstance plant;
    plant.position = {-2.5f, 1.0f, 2.0f};
    plant.scale = 2.0f;
    state.instancedPlants[0].Update({plant}, 16.0f, 1.0f);
    renderer.options.plantDistance = 100.0f;

    qc::Scene& scene = world.scene;
    const Camera3D camera = kTinyWorldCamera;
    RenderTexture target = rhi::CreateRenderTarget(64, 64);
    ASSERT_NE(target.id, 0u);
    auto draw = [&] {
        renderer.Draw(world.view, camera, 1.0f, &target, {});
        return rhi::ReadTexture(target.texture);
    };
    for (const VariantCase& c : kVariantCases) {
        scene.environment.lighting_model = c.lighting;
        renderer.rain.state.wetness = c.wetness;
        renderer.rain.state.puddles = c.wetness;
        Image warm = draw();
        qc::FreeImage(warm);
        Image fixed = draw();
        ASSERT_NE(fixed.data, nullptr) << c.what;
        qc::PlantVariant variant;
        variant.rain = c.wetness > 0.0f;
        variant.physicalLight = c.lighting == 1;
        variant.haze = renderer.sceneSwitches.haze;
        variant.sunShadows = true;
        EXPECT_TRUE(qc::OwnsShader(renderer.plantVariants[variant.Index()])) << c.what;
        for (Shader& v : renderer.plantVariants) {
            qc::ReleaseShader(v, renderer.session);
            v.id = rhi::DefaultProgramId();
        }
        Image general = draw();
        ASSERT_NE(general.data, nullptr) << c.what;
        int differing = 0;
        EXPECT_LE(LargestDifference(fixed, general, differing), 1)
            << c.what << ": " << differing << " channels differ";
        qc::FreeImage(fixed);
        qc::FreeImage(general);
        for (Shader& v : renderer.plantVariants) v = Shader{};
    }
    // Without its plant the frame differs where the plant stood.
    Image withPlant = draw();
    state.instancedPlants[0].Update({}, 16.0f, 1.0f);
    Image without = draw();
    int differing = 0;
    EXPECT_GT(LargestDifference(withPlant, without, differing), 8) << "the plant shows";
    qc::FreeImage(withPlant);
    qc::FreeImage(without);
    state.plantTextures[0] = Texture{};  // the default texture is not the state's to free
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    renderer.Release();
}

TEST_F(RendererFrameDisplay, SectorCommitsOverTheCookBudgetKeepOnlyTheNearFloor) {
    qc::Renderer renderer;
    qc::Scene scene;
    qc::WorldRenderState state;
    // One triangle 5 m from the camera and one 20 m away, in sectors of 4 m.
    qc::Geometry ground;
    for (float x : {5.0f, 20.0f}) {
        for (const Vector3& p : {Vector3{x, 0, 0}, Vector3{x, 0, 1}, Vector3{x + 1, 0, 1}}) {
            qc::Vertex v;
            v.position = p;
            v.normal = {0, 1, 0};
            ground.vertices.push_back(v);
        }
    }
    state.groundMesh.Update(ground, 4.0f, true, 3);
    ASSERT_EQ(state.groundMesh.sectors.size(), 2u);
    qc::RenderWorldView view;
    view.scene = &scene;
    view.renderState = &state;

    // A budget spent by the first commit: the near sector still goes, the far one waits.
    renderer.cookBudgetMs = 1e-6f;
    renderer.CommitSectors(view, {0.0f, 0.0f, 0.0f});
    const qc::MeshSector& near = state.groundMesh.sectors.begin()->second;
    const qc::MeshSector& far = std::next(state.groundMesh.sectors.begin())->second;
    EXPECT_TRUE(near.stream);
    EXPECT_TRUE(near.pending.vertices.empty());
    EXPECT_FALSE(far.stream);
    EXPECT_FALSE(far.pending.vertices.empty());
    EXPECT_EQ(renderer.waitingSectors, 1);

    // Without a budget every sector is committed.
    renderer.cookBudgetMs = 0.0f;
    renderer.waitingSectors = 0;
    renderer.CommitSectors(view, {0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(far.stream);
    EXPECT_EQ(renderer.waitingSectors, 0);
}

// The ground's squares again as lake water of body 0 at `level`: the body in
// the colour's red (255 minus the index), the depth in the first texture
// coordinate.
qc::Geometry LakeGeometry(float half, float level) {
    qc::Geometry g = GroundGeometry(half);
    for (qc::Vertex& v : g.vertices) {
        v.position.y = level;
        v.color = Color{255, 0, 0, 255};
        v.texcoord = {level, 0.0f};
    }
    return g;
}

// A flat white ground of 32 x 32 m under a lake at 2 m that covers all of it,
// drawn into a 64 x 64 target.
struct LakeFrame {
    qc::Scene scene;
    qc::WorldRenderState state;
    qc::RenderWorldView view;
    RenderTexture target = rhi::CreateRenderTarget(64, 64);

    LakeFrame() {
        scene.terrain.width = 32.0f;
        scene.terrain.depth = 32.0f;
        scene.terrain.samples = 33;
        qc::WaterBody lake;
        lake.id = 1;
        lake.level = 2.0f;
        lake.waves = 0.0f;
        scene.terrain.bodies = {lake};
        state.groundMesh.Update(GroundGeometry(16.0f), 16.0f, true, 3);
        state.waterMesh.Update(LakeGeometry(16.0f, 2.0f), 16.0f, false, 3);
        state.waterSets.resize(1);
        view.scene = &scene;
        view.renderState = &state;
        view.world = reinterpret_cast<const qc::World*>(this);
    }
    ~LakeFrame() {
        rhi::DestroyFramebuffer(target.id);
        rhi::DestroyTexture(target.texture.id);
        state.Release();
    }
    // The centre pixel of a frame seen from `camera`, with the lake on or off.
    Color Centre(qc::Renderer& renderer, const Camera3D& camera, bool lake) {
        scene.terrain.bodies[0].enabled = lake;
        renderer.Draw(view, camera, 1.0f, &target, {});
        Image picture = rhi::ReadTexture(target.texture);
        const Color c = PixelAt(picture, 32, 32);
        qc::FreeImage(picture);
        return c;
    }
};

int Difference(Color a, Color b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST_F(RendererFrameDisplay, TheLakeSurfaceShowsWithAndWithoutMultisampling) {
    qc::Renderer renderer;
    renderer.Init();
    ASSERT_TRUE(renderer.ready);
    renderer.asyncCook = false;
    LakeFrame world;
    ASSERT_NE(world.target.id, 0u);
    const Camera3D above{
        {0.0f, 6.0f, 8.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 45.0f, CAMERA_PERSPECTIVE};

    // The water is drawn after the refraction capture; with four samples it
    // must land where the resolve takes the picture from.
    for (int antialiasing : {2, 0}) {
        SCOPED_TRACE(antialiasing);
        renderer.options.antialiasing = antialiasing;
        const Color dry = world.Centre(renderer, above, false);
        const Color surface = world.Centre(renderer, above, true);
        EXPECT_GT(renderer.passMetrics[static_cast<int>(qc::RenderPass::SceneWater)].queued, 0);
        EXPECT_GT(renderer.captureCoverage, 0.0f);
        EXPECT_GT(Difference(surface, dry), 30)
            << int(surface.r) << " " << int(surface.g) << " " << int(surface.b) << " against "
            << int(dry.r) << " " << int(dry.g) << " " << int(dry.b);
        EXPECT_GT(int(surface.b), int(surface.r)) << "the lake's colour, not the white ground";
    }
    EXPECT_NE(renderer.fluidTexture.id, 0u);

    // Release frees the fluid and forgets the water's locations and surface.
    renderer.Release();
    EXPECT_EQ(renderer.fluidTexture.id, 0u);
    EXPECT_EQ(renderer.fluidWorld, nullptr);
    EXPECT_TRUE(renderer.fluidCells.cells.empty());
    for (const auto& entry : renderer.waterLocations) EXPECT_EQ(entry.program, 0u);
    EXPECT_TRUE(renderer.waterSurface.current.mesh.sectors.empty());
}

TEST_F(RendererFrameDisplay, ACameraUnderTheLakeSeesTheWaterTint) {
    qc::Renderer renderer;
    renderer.Init();
    ASSERT_TRUE(renderer.ready);
    renderer.asyncCook = false;
    LakeFrame world;
    ASSERT_NE(world.target.id, 0u);
    // 1 m above the ground and 1 m under the surface, towards the ground 8 m away.
    const Camera3D under{
        {0.0f, 1.0f, 8.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 45.0f, CAMERA_PERSPECTIVE};
    for (int antialiasing : {2, 0}) {
        SCOPED_TRACE(antialiasing);
        renderer.options.antialiasing = antialiasing;
        const Color dry = world.Centre(renderer, under, false);
        const Color wet = world.Centre(renderer, under, true);
        EXPECT_EQ(renderer.captureCoverage, 1.0f) << "under water the whole view is captured";
        // Eight metres of water take the red out of the ground's light.
        EXPECT_LT(int(wet.r) + 40, int(dry.r))
            << int(wet.r) << " " << int(wet.g) << " " << int(wet.b) << " against " << int(dry.r)
            << " " << int(dry.g) << " " << int(dry.b);
        EXPECT_GT(int(wet.g), int(wet.r));
        EXPECT_GT(int(wet.b), int(wet.r));
    }
}

}  // namespace
