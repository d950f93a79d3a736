// Headless checks of the renderer's shared draw rules: sub-pass sections,
// the per-object draw distance with its hysteresis, the smallest projected
// size worth drawing and the object cook options; and the per-frame GPU
// objects the renderer keeps (shadow atlas, reflection map). Sections flush
// the shared batch, so these run on a hidden context; the rest is plain
// arithmetic.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/gpu_assets/geometry_cook.h"
#include "core/render/panorama.h"
#include "core/render/render_pass.h"
#include "core/render/renderer.h"
#include "core/render/sky_lighting.h"
#include "core/rhi/api.h"
#include "core/scene/scene.h"
#include "tests/core/render/gl_support.h"

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

BoundingBox Box(Vector3 centre, float half) {
    return {{centre.x - half, centre.y - half, centre.z - half},
            {centre.x + half, centre.y + half, centre.z + half}};
}

TEST(RendererSections, CountSceneWorkBetweenTheCallsOnlyDuringTheScenePass) {
    REQUIRE_CONTEXT();
    qc::Renderer renderer;
    auto& scene = renderer.passMetrics[static_cast<int>(qc::RenderPass::Scene)];
    auto& objects = renderer.passMetrics[static_cast<int>(qc::RenderPass::SceneObjects)];
    scene.draws = 5;
    scene.culled = 2;
    scene.triangles = 1000;
    scene.stateChanges = 7;

    renderer.currentPass = qc::RenderPass::Scene;
    renderer.SectionBegin(qc::RenderPass::SceneObjects);
    scene.draws += 3;
    scene.queued += 4;
    scene.culled += 1;
    scene.reducedDetail += 2;
    scene.occluded += 6;
    scene.triangles += 300;
    scene.submittedTriangles += 500;
    scene.programChanges += 1;
    scene.textureBinds += 9;
    scene.vertexArrayBinds += 8;
    scene.stateChanges += 10;
    scene.queueDraws += 11;
    renderer.SectionEnd(qc::RenderPass::SceneObjects);
    EXPECT_EQ(objects.draws, 3);
    EXPECT_EQ(objects.queued, 4);
    EXPECT_EQ(objects.culled, 1);
    EXPECT_EQ(objects.reducedDetail, 2);
    EXPECT_EQ(objects.occluded, 6);
    EXPECT_EQ(objects.triangles, 300u);
    EXPECT_EQ(objects.submittedTriangles, 500u);
    EXPECT_EQ(objects.programChanges, 1u);
    EXPECT_EQ(objects.textureBinds, 9u);
    EXPECT_EQ(objects.vertexArrayBinds, 8u);
    EXPECT_EQ(objects.stateChanges, 10u);
    EXPECT_EQ(objects.queueDraws, 11u);
    EXPECT_GE(objects.cpuMs, 0.0);
    EXPECT_LT(objects.cpuMs, 1000.0);
    EXPECT_EQ(scene.draws, 8) << "the scene pass keeps its own counts";

    // A section that draws nothing gets zero counters.
    auto& plants = renderer.passMetrics[static_cast<int>(qc::RenderPass::ScenePlants)];
    renderer.SectionBegin(qc::RenderPass::ScenePlants);
    renderer.SectionEnd(qc::RenderPass::ScenePlants);
    EXPECT_EQ(plants.draws, 0);
    EXPECT_EQ(plants.triangles, 0u);
    EXPECT_GE(plants.cpuMs, 0.0);
    EXPECT_LT(plants.cpuMs, 1000.0);

    // Outside the scene pass nothing changes, not even the time.
    for (const qc::RenderPass pass : {qc::RenderPass::Shadow, qc::RenderPass::Reflection}) {
        renderer.currentPass = pass;
        auto& terrain = renderer.passMetrics[static_cast<int>(qc::RenderPass::SceneTerrain)];
        terrain.cpuMs = 42.0;
        terrain.draws = 1;
        renderer.SectionBegin(qc::RenderPass::SceneTerrain);
        scene.draws += 5;
        renderer.SectionEnd(qc::RenderPass::SceneTerrain);
        EXPECT_EQ(terrain.cpuMs, 42.0);
        EXPECT_EQ(terrain.draws, 1);
    }
}

TEST(RendererSections, BoxVisibilityAgainstPlanesAndDistance) {
    qc::Renderer renderer;
    renderer.currentPass = qc::RenderPass::Scene;
    qc::Visibility view;
    // A box view of x in [-10, 10] only (the other planes let all through).
    view.planes[0] = {1.0f, 0.0f, 0.0f, 10.0f};
    view.planes[1] = {-1.0f, 0.0f, 0.0f, 10.0f};
    for (std::size_t i = 2; i < 6; ++i) view.planes[i] = {0.0f, 1.0f, 0.0f, 1e6f};
    view.eye = {0.0f, 0.0f, 0.0f};
    view.range = 50.0f;
    struct Case {
        BoundingBox box;
        bool visible;
    };
    const Case cases[] = {
        {Box({0.0f, 0.0f, 0.0f}, 1.0f), true},
        {Box({10.5f, 0.0f, 0.0f}, 1.0f), true},    // straddles the plane
        {Box({11.001f, 0.0f, 0.0f}, 1.0f), true},  // within the tolerance
        {Box({11.01f, 0.0f, 0.0f}, 1.0f), false},  // just past it
        {Box({-13.0f, 0.0f, 0.0f}, 1.0f), false},
        {Box({0.0f, 0.0f, 50.9f}, 1.0f), true},   // nearest point at 49.9 m
        {Box({0.0f, 0.0f, 51.1f}, 1.0f), false},  // beyond the draw distance
    };
    int culled = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(renderer.BoxVisible(c.box, view), c.visible) << c.box.min.x << " " << c.box.min.z;
        culled += c.visible ? 0 : 1;
    }
    EXPECT_EQ(renderer.passMetrics[static_cast<int>(qc::RenderPass::Scene)].culled, culled);
    // No draw distance: only the planes.
    view.range = 0.0f;
    EXPECT_TRUE(renderer.BoxVisible(Box({0.0f, 0.0f, 5000.0f}, 1.0f), view));
    // Without frustum culling nothing is culled.
    renderer.options.frustumCulling = false;
    EXPECT_TRUE(renderer.BoxVisible(Box({-13.0f, 0.0f, 0.0f}, 1.0f), view));
    EXPECT_EQ(renderer.passMetrics[static_cast<int>(qc::RenderPass::Scene)].culled, culled);

    // A world box holds all eight turned corners.
    Matrix turn;  // a quarter turn about y, then a move
    turn.m2 = 1.0f;
    turn.m5 = 1.0f;
    turn.m8 = -1.0f;
    turn.m15 = 1.0f;
    turn.m3 = 5.0f;
    const BoundingBox world =
        qc::Renderer::WorldBox({{0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 4.0f}}, turn);
    EXPECT_FLOAT_EQ(world.min.x, 5.0f);
    EXPECT_FLOAT_EQ(world.max.x, 9.0f);
    EXPECT_FLOAT_EQ(world.min.z, -2.0f);
    EXPECT_FLOAT_EQ(world.max.z, 0.0f);
    EXPECT_FLOAT_EQ(world.max.y, 1.0f);
}

TEST(RendererSections, DrawDistanceHysteresis) {
    qc::Renderer renderer;
    renderer.viewPosition = {0.0f, 0.0f, 0.0f};
    // Boxes of half size 1 on the x axis: the nearest point is at x - 1.
    auto reach = [](int id, float drawDistance, float x) {
        return qc::Renderer::ObjectReach{id, drawDistance, Box({x, 0.0f, 0.0f}, 1.0f)};
    };
    struct Case {
        float nearest;  // distance from the eye to the box
        bool hiddenBefore;
        bool hiddenAfter;
    };
    const Case cases[] = {
        {49.0f, false, false}, {49.0f, true, false},  // within: shown whatever came before
        {51.0f, false, false}, {51.0f, true, true},   // within the margin: unchanged
        {52.0f, false, false}, {52.5f, false, true},  // past the margin: hidden
        {52.5f, true, true},   {50.0f, true, false},  // back at the distance itself
    };
    for (const Case& c : cases) {
        renderer.beyondDrawDistance.clear();
        if (c.hiddenBefore) renderer.beyondDrawDistance.insert(7);
        const std::vector<qc::Renderer::ObjectReach> objects = {reach(7, 50.0f, c.nearest + 1.0f)};
        renderer.UpdateDrawDistance(objects);
        EXPECT_EQ(renderer.beyondDrawDistance.count(7) != 0, c.hiddenAfter)
            << "at " << c.nearest << " m, hidden before " << c.hiddenBefore;
    }

    // No draw distance: never hidden; the eye inside a box is distance 0; the
    // set only keeps this frame's objects.
    renderer.beyondDrawDistance = {3, 99};
    const std::vector<qc::Renderer::ObjectReach> objects = {
        reach(1, 0.0f, 5000.0f), reach(2, 10.0f, 0.5f), reach(3, 10.0f, 500.0f),
        reach(4, -1.0f, 5000.0f)};
    renderer.UpdateDrawDistance(objects);
    EXPECT_EQ(renderer.beyondDrawDistance, (std::set<int>{3}));

    // A view without objects empties the set.
    renderer.UpdateDrawDistance({});
    EXPECT_TRUE(renderer.beyondDrawDistance.empty());
}

TEST(RendererSections, TooSmallFollowsTheProjectedSize) {
    qc::Renderer renderer;
    renderer.currentPass = qc::RenderPass::Scene;
    renderer.visibility.eye = {0.0f, 0.0f, 0.0f};
    renderer.visibility.pixelScale = 600.0f;
    renderer.visibility.orthographic = false;
    struct Case {
        BoundingBox box;
        bool tooSmall;
    };
    const Case perspective[] = {
        // 0.2 m wide, 41 m away: 0.2 * 600 / 41 = 2.93 px, under 3.
        {Box({41.1f, 0.0f, 0.0f}, 0.1f), true},
        // The same at 39 m: 3.08 px.
        {Box({39.1f, 0.0f, 0.0f}, 0.1f), false},
        // A long thin box counts by its largest side.
        {{{40.0f, 0.0f, 0.0f}, {40.01f, 0.01f, 5.0f}}, false},
        // The eye inside the box: the distance floor keeps it large.
        {Box({0.0f, 0.0f, 0.0f}, 0.001f), false},
    };
    for (const Case& c : perspective) EXPECT_EQ(renderer.TooSmall(c.box), c.tooSmall);

    // Orthographic: distance plays no part.
    renderer.visibility.orthographic = true;
    renderer.visibility.pixelScale = 10.0f;
    EXPECT_TRUE(renderer.TooSmall(Box({1.0f, 0.0f, 0.0f}, 0.1f)));      // 2 px
    EXPECT_FALSE(renderer.TooSmall(Box({5000.0f, 0.0f, 0.0f}, 0.2f)));  // 4 px
    // Never during the shadow pass, never when the minimum is 0.
    renderer.currentPass = qc::RenderPass::Shadow;
    EXPECT_FALSE(renderer.TooSmall(Box({1.0f, 0.0f, 0.0f}, 0.001f)));
    renderer.currentPass = qc::RenderPass::Scene;
    renderer.minPixelSize = 0.0f;
    EXPECT_FALSE(renderer.TooSmall(Box({1.0f, 0.0f, 0.0f}, 0.001f)));
}

TEST(RendererFrameObjects, ShadowAtlasFollowsTheOptions) {
    REQUIRE_CONTEXT();
    qc::Renderer renderer;
    struct Case {
        int cascades;
        int size;
        int width;
        int height;
    };
    const Case cases[] = {
        {1, 128, 128, 128}, {2, 128, 256, 128}, {3, 64, 128, 128}, {4, 64, 128, 128}, {4, 0, 2, 2}};
    for (const Case& c : cases) {
        renderer.options.shadowCascades = c.cascades;
        renderer.options.shadowSize = c.size;
        for (auto& cascade : renderer.cascades) cascade.valid = true;
        renderer.ShadowTarget();
        EXPECT_NE(renderer.shadowMap.id, 0u);
        EXPECT_NE(renderer.shadowMap.depth.id, 0u);
        EXPECT_EQ(renderer.shadowMap.texture.width, c.width);
        EXPECT_EQ(renderer.shadowMap.texture.height, c.height);
        EXPECT_TRUE(renderer.shadowComplete);
        const bool remade = !renderer.cascades[0].valid;
        // The same options again keep the atlas and its drawings.
        const unsigned id = renderer.shadowMap.id;
        for (auto& cascade : renderer.cascades) cascade.valid = true;
        renderer.ShadowTarget();
        EXPECT_EQ(renderer.shadowMap.id, id);
        EXPECT_TRUE(renderer.cascades[3].valid);
        if (c.cascades != 4 || c.size != 64) EXPECT_TRUE(remade) << c.cascades << " " << c.size;
    }
}

TEST(RendererFrameObjects, ShadowPassDrawsTheMarkedCascadesIntoTheirTiles) {
    REQUIRE_CONTEXT();
    qc::Renderer renderer;
    renderer.options.shadowCascades = 4;
    renderer.options.shadowSize = 64;
    renderer.options.shadowDistance = 80.0f;
    renderer.ShadowTarget();
    Camera3D camera;
    camera.position = {0.0f, 5.0f, 0.0f};
    camera.target = {10.0f, 2.0f, 10.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 60.0f;
    const Vector3 light{0.0f, 0.8f, 0.6f};

    auto inside = [](const qc::Visibility& visibility, Vector3 p) {
        for (const Vector4& plane : visibility.planes)
            if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w < 0.0f) return false;
        return true;
    };
    std::vector<int> drawn;
    auto walk = [&] {
        // The scene walk sees the cascade's own view: its centre inside, a
        // point two radii off to the side outside.
        const int k = static_cast<int>(drawn.size());
        drawn.push_back(k);
        const auto& visibility = renderer.visibility;
        EXPECT_TRUE(visibility.orthographic);
        EXPECT_EQ(visibility.range, 0.0f);
        EXPECT_EQ(renderer.currentPass, qc::RenderPass::Shadow);
        EXPECT_EQ(renderer.viewPosition.y, visibility.eye.y);
        EXPECT_GT(visibility.pixelScale, 0.0f);
        const qc::Renderer::ShadowCascade* cascade = nullptr;
        for (const auto& c : renderer.cascades)
            if (c.redraw && c.camera.position.x == visibility.eye.x &&
                c.camera.position.z == visibility.eye.z)
                cascade = &c;
        ASSERT_NE(cascade, nullptr);
        const Vector3 centre = cascade->camera.target;
        EXPECT_TRUE(inside(visibility, centre));
        const float off = cascade->camera.fovy * 2.0f;
        EXPECT_FALSE(inside(visibility, {centre.x + off, centre.y, centre.z}));
    };

    renderer.ShadowCascadeSetup(camera, 1.0f, light, {}, 10.0f, 500.0f, false);
    renderer.DrawShadowCascades(walk);
    EXPECT_EQ(drawn.size(), 4u);
    for (const auto& cascade : renderer.cascades) {
        EXPECT_TRUE(cascade.valid);
        EXPECT_FALSE(cascade.redraw);
    }
    const double firstMs = renderer.passMetrics[0].cpuMs;
    EXPECT_GT(firstMs, 0.0);

    drawn.clear();
    renderer.ShadowCascadeSetup(camera, 1.0f, light, {}, 10.0f, 500.0f, false);
    renderer.DrawShadowCascades(walk);
    EXPECT_EQ(drawn.size(), 3u) << "one far cascade waits for the next frame";
    EXPECT_GT(renderer.passMetrics[0].cpuMs, firstMs);
}

TEST(RendererFrameObjects, LightAndCascadeUniformsExistInTheEnginePrograms) {
    REQUIRE_CONTEXT();
    qc::Renderer renderer;
    testing::internal::CaptureStdout();
    renderer.Init();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(renderer.ready);
    // Names the frame writes: a misspelt one would silently never arrive.
    for (const char* name :
         {"cascadeVP", "cascadeRect", "cascadeSplit", "cascadeTexel", "cascadeCount", "sunDir",
          "fogDensity", "viewDistance", "nightAmount", "shadowTexel", "skySH", "hazeSettings",
          "hazeHeight", "lightingModel", "sunIrradiance"}) {
        EXPECT_GE(rhi::UniformLocation(renderer.sceneProgram, name), 0) << name;
    }
    for (const char* name : {"cascadeVP", "sunDir", "fogDensity", "skyAtmosphere"})
        EXPECT_GE(rhi::UniformLocation(renderer.waterProgram, name), 0) << name;
    for (const char* name : {"hazeSky", "sunColor"})
        EXPECT_GE(rhi::UniformLocation(renderer.skyProgram, name), 0) << name;

    qc::Scene scene;
    scene.environment.haze.legacy = false;
    Camera3D camera;
    camera.position = {0.0f, 5.0f, 0.0f};
    camera.target = {10.0f, 2.0f, 10.0f};
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 60.0f;
    const qc::FrameLighting frame = renderer.Lighting(scene, camera, true, {}, {});
    renderer.LightingUniforms(frame, scene.environment, 1.5f, true);
    renderer.ShadowCascadeSetup(camera, 1.0f, frame.light, {}, 10.0f, 500.0f, true);
    renderer.ShadowUniforms(camera);
    rhi::UseProgram(0);
}

TEST(RendererFrameObjects, ReflectionMapHasEightLevelsAndIsMadeOnce) {
    REQUIRE_CONTEXT();
    qc::Renderer renderer;
    qc::SkyPanorama panorama;
    panorama.width = 16;
    panorama.height = 8;
    panorama.texels.assign(16 * 8 * 3, 0.7f);
    qc::Renderer::SkySource sky;
    sky.panorama = &panorama;
    sky.identity = 1;
    sky.specular = &panorama;
    sky.specularIdentity = 1;
    qc::SkyLightingInput input;
    renderer.skyLighting.groundRadiance = {0.1f, 0.1f, 0.1f};
    ASSERT_TRUE(renderer.UpdateEnvSpecular(sky, input));
    EXPECT_NE(renderer.envSpecular.id, 0u);
    EXPECT_EQ(renderer.envSpecular.width, 128);
    EXPECT_EQ(renderer.envSpecular.mipmaps, 8);
    const unsigned id = renderer.envSpecular.id;
    EXPECT_FALSE(renderer.UpdateEnvSpecular(sky, input));
    EXPECT_EQ(renderer.envSpecular.id, id);
    // A brighter ground below the horizon makes it again.
    renderer.skyLighting.groundRadiance = {0.5f, 0.1f, 0.1f};
    EXPECT_TRUE(renderer.UpdateEnvSpecular(sky, input));
    EXPECT_NE(renderer.envSpecular.id, 0u);
}

TEST(RendererSections, ObjectBuildCarriesTheObjectSettings) {
    qc::Renderer renderer;
    qc::StreamBuild build = renderer.ObjectBuild(true);
    EXPECT_EQ(build.lods, 1);
    EXPECT_EQ(build.keepFullDetail, 0);
    EXPECT_EQ(build.tangents, 1);
    EXPECT_EQ(build.prune, 1);
    EXPECT_EQ(build.groupSize, 3);
    EXPECT_EQ(build.clusterTriangles, 8192);
    renderer.objectPrune = false;
    renderer.objectClusterTriangles = 512;
    build = renderer.ObjectBuild(false);
    EXPECT_EQ(build.tangents, 0);
    EXPECT_EQ(build.prune, 0);
    EXPECT_EQ(build.clusterTriangles, 512);
}

}  // namespace
