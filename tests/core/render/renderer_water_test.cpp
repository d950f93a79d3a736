// Headless checks of the frame's water record: presence, displacement slack,
// per-body values and the reflection heights chosen from lakes, seas and the
// nearest river, including the vote of the view's rays between two levels.
#include <gtest/gtest.h>

#include <vector>

#include "core/render/renderer.h"
#include "core/render/water_frame.h"
#include "core/scene/scene.h"

namespace qc = quorin::core;

namespace {

qc::WaterBody Lake(int id, float level, std::vector<qc::WaterPoint> outline = {}) {
    qc::WaterBody body;
    body.id = id;
    body.kind = qc::WaterBody::Lake;
    body.level = level;
    body.outline = std::move(outline);
    return body;
}

// A rectangle of water from (x0, z0) to (x1, z1).
std::vector<qc::WaterPoint> Box(float x0, float z0, float x1, float z1) {
    return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
}

// A straight river along z at x, 6 m wide, level 11.
qc::WaterBody River(int id, float x) {
    qc::WaterBody body;
    body.id = id;
    body.kind = qc::WaterBody::River;
    body.level = 11.0f;
    body.flow = 1.0f;
    body.nodes = {{x, 0.0f, 6.0f, 11.0f}, {x, 30.0f, 6.0f, 11.0f}, {x, 60.0f, 6.0f, 11.0f}};
    return body;
}

Camera3D LookAt(Vector3 position, Vector3 target) {
    Camera3D camera;
    camera.position = position;
    camera.target = target;
    camera.up = {0.0f, 1.0f, 0.0f};
    camera.fovy = 45.0f;
    camera.projection = CAMERA_PERSPECTIVE;
    return camera;
}

const Camera3D kAnyCamera = LookAt({0.0f, 30.0f, -30.0f}, {0.0f, 0.0f, 0.0f});

}  // namespace

TEST(PrepareWater, NoBodiesMeansNoWaterAndNoLevel) {
    qc::Terrain terrain;
    const qc::WaterFrame w = qc::Renderer::PrepareWater(terrain, kAnyCamera, 1.5f);
    EXPECT_FALSE(w.present);
    EXPECT_FALSE(w.surfaceWanted);
    EXPECT_FALSE(w.primaryValid);
    EXPECT_FALSE(w.secondaryValid);
    EXPECT_EQ(w.primaryLevel, -1000.0f);
    EXPECT_EQ(w.secondaryLevel, -1000.0f);
    EXPECT_EQ(w.seaVertical, 0.0f);
}

TEST(PrepareWater, OneLakeIsTheOnlyReflectionLevel) {
    qc::Terrain terrain;
    terrain.bodies = {Lake(1, 12.0f)};
    terrain.bodies[0].waves = 0.0f;
    const qc::WaterFrame w = qc::Renderer::PrepareWater(terrain, kAnyCamera, 1.5f);
    EXPECT_TRUE(w.present);
    EXPECT_FALSE(w.surfaceWanted);
    EXPECT_TRUE(w.primaryValid);
    EXPECT_EQ(w.primaryLevel, 12.0f);
    EXPECT_FALSE(w.secondaryValid);
    EXPECT_EQ(w.secondaryLevel, -1000.0f);
    EXPECT_EQ(w.bodyReflected[0], 1.0f);
    EXPECT_EQ(w.seaVertical, 0.18f);  // the floor of any water
}

TEST(PrepareWater, SeaSwellGivesTheDisplacementSlack) {
    qc::Terrain terrain;
    qc::WaterBody sea = Lake(1, 0.0f);
    sea.kind = qc::WaterBody::Sea;
    sea.swellHeight = 2.0f;
    sea.style = 3;
    terrain.bodies = {sea};
    qc::WaterFrame w = qc::Renderer::PrepareWater(terrain, kAnyCamera, 1.5f);
    EXPECT_NEAR(w.seaVertical, 4.34f, 1e-5f);
    EXPECT_NEAR(w.seaHorizontal, 4.84f, 1e-5f);
    EXPECT_TRUE(w.styled);
    EXPECT_EQ(w.bodyFetch[0], 10000.0f);

    terrain.bodies[0].swellHeight = 0.0f;
    terrain.bodies[0].waves = 0.0f;
    terrain.bodies[0].style = 0;
    w = qc::Renderer::PrepareWater(terrain, kAnyCamera, 1.5f);
    EXPECT_NEAR(w.seaVertical, 0.18f, 1e-6f);
    EXPECT_NEAR(w.seaHorizontal, 0.3f, 1e-6f);
    EXPECT_TRUE(w.surfaceWanted);
    EXPECT_FALSE(w.styled);
}

TEST(PrepareWater, PerBodyValuesCoverDisabledBodiesAndOnlyTheFirstSixteen) {
    qc::Terrain terrain;
    terrain.width = 60.0f;
    terrain.depth = 50.0f;
    qc::WaterBody outlined = Lake(1, 3.0f, Box(0.0f, 0.0f, 10.0f, 40.0f));
    outlined.clarity = 2.0f;
    outlined.waves = 0.25f;
    outlined.speed = 0.5f;
    outlined.foam = 0.125f;
    outlined.style = 2;
    outlined.textureScale = 4.0f;
    outlined.enabled = false;
    qc::WaterBody river = River(2, 500.0f);
    river.nodes[1].width = 9.0f;
    qc::WaterBody bare = River(3, 600.0f);
    bare.nodes.clear();
    terrain.bodies = {outlined, river, bare, Lake(4, 1.0f)};
    for (int i = 0; i < 14; ++i) terrain.bodies.push_back(Lake(10 + i, 1.0f));

    const qc::WaterFrame w = qc::Renderer::PrepareWater(terrain, kAnyCamera, 1.5f);
    EXPECT_EQ(w.bodySettings[0].x, 2.0f);
    EXPECT_EQ(w.bodySettings[0].y, 0.25f);
    EXPECT_EQ(w.bodySettings[0].z, 0.5f);
    EXPECT_EQ(w.bodySettings[0].w, 0.125f);
    EXPECT_EQ(w.bodyStyle[0], 2);
    EXPECT_EQ(w.bodyTextureScale[0], 4.0f);
    EXPECT_FLOAT_EQ(w.bodyFetch[0], 20.0f);  // the square root of 400 m²
    EXPECT_FALSE(w.styled);                  // the styled lake is disabled
    EXPECT_EQ(w.bodyKind[1], 1);
    EXPECT_EQ(w.bodyFetch[1], 36.0f);  // 4 x the widest node
    EXPECT_EQ(w.bodyFetch[2], 2.0f);   // a river without nodes
    EXPECT_EQ(w.bodyFetch[3], 50.0f);  // the whole map: the smaller side
    EXPECT_EQ(w.bodyKind[3], 0);
    // Bodies 16 and 17 have no entries; body 15 has.
    EXPECT_EQ(w.bodyReflected[15], 1.0f);
    EXPECT_EQ(w.bodyReflected[0], 0.0f);
}

TEST(PrepareWater, TheHighestSurfaceChoosesTheMargin) {
    qc::Terrain terrain;
    qc::WaterBody calm = Lake(1, 1.0f);
    calm.waves = 0.5f;
    calm.style = 0;
    qc::WaterBody rough = Lake(2, 1.0f);
    rough.waves = 1.5f;
    rough.style = 3;
    qc::WaterBody lower = Lake(3, 1.0f);
    lower.waves = 1.0f;
    lower.style = 1;
    terrain.bodies = {calm, rough, lower};
    const qc::WaterFrame w = qc::Renderer::PrepareWater(terrain, kAnyCamera, 1.5f);
    EXPECT_EQ(w.marginStyle, 3);
    EXPECT_EQ(w.marginWaves, 1.5f);
    EXPECT_TRUE(w.surfaceWanted);
}

TEST(PrepareWater, ANearRiverJoinsASingleLakeLevel) {
    qc::Terrain terrain;
    terrain.bodies = {Lake(1, 10.0f, Box(100.0f, 0.0f, 140.0f, 40.0f)), River(2, 0.0f)};
    struct Case {
        float targetX;
        bool second;
        float primary;
        float riverSlot;
        float lakeSlot;
    };
    // On the river; 80 m from it over dry ground; 95 m away, beyond 90 m.
    const Case cases[] = {{0.0f, true, 11.0f, 1.0f, 2.0f},
                          {80.0f, true, 10.0f, 2.0f, 1.0f},
                          {95.0f, false, 10.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetX);
        const Camera3D camera = LookAt({c.targetX, 20.0f, 0.0f}, {c.targetX, 0.0f, 30.0f});
        const qc::WaterFrame w = qc::Renderer::PrepareWater(terrain, camera, 1.5f);
        EXPECT_TRUE(w.primaryValid);
        EXPECT_NEAR(w.primaryLevel, c.primary, 1e-4f);
        EXPECT_EQ(w.secondaryValid, c.second);
        if (c.second) EXPECT_NEAR(w.secondaryLevel, c.primary == 10.0f ? 11.0f : 10.0f, 1e-4f);
        EXPECT_EQ(w.bodyReflected[1], c.riverSlot);
        EXPECT_EQ(w.bodyReflected[0], c.lakeSlot);
    }
}

TEST(PrepareWater, ARiverAloneGivesItsNearestLevel) {
    qc::Terrain terrain;
    terrain.bodies = {River(1, 0.0f)};
    const qc::WaterFrame w =
        qc::Renderer::PrepareWater(terrain, LookAt({5.0f, 20.0f, 0.0f}, {5.0f, 0.0f, 30.0f}), 1.5f);
    EXPECT_TRUE(w.primaryValid);
    EXPECT_NEAR(w.primaryLevel, 11.0f, 1e-4f);
    EXPECT_FALSE(w.secondaryValid);
    EXPECT_EQ(w.bodyReflected[0], 1.0f);
}

TEST(PrepareWater, TheViewsRaysVoteBetweenLakeLevels) {
    constexpr float kFar = 10000.0f;
    qc::Terrain terrain;
    // Lake 20 west of x = 0, lake 10 east of it; both reach far along z.
    terrain.bodies = {Lake(1, 10.0f, Box(0.0f, -kFar, kFar, kFar)),
                      Lake(2, 20.0f, Box(-kFar, -kFar, 0.0f, kFar)),
                      Lake(3, 10.0f, Box(0.0f, -kFar, kFar, kFar))};

    // Looking straight down the border: half the rays see each lake; equal
    // counts go to the higher level, the other becomes the second.
    qc::WaterFrame w = qc::Renderer::PrepareWater(
        terrain, LookAt({0.0f, 60.0f, -30.0f}, {0.0f, 0.0f, 20.0f}), 1.5f);
    EXPECT_TRUE(w.primaryValid);
    EXPECT_EQ(w.primaryLevel, 20.0f);
    EXPECT_TRUE(w.secondaryValid);
    EXPECT_EQ(w.secondaryLevel, 10.0f);
    EXPECT_EQ(w.bodyReflected[1], 1.0f);
    EXPECT_EQ(w.bodyReflected[0], 2.0f);
    EXPECT_EQ(w.bodyReflected[2], 2.0f);  // equal levels share a slot

    // Looking only at the lower lake: the upper one gets no votes and no slot.
    w = qc::Renderer::PrepareWater(terrain, LookAt({500.0f, 60.0f, -30.0f}, {500.0f, 0.0f, 20.0f}),
                                   1.5f);
    EXPECT_EQ(w.primaryLevel, 10.0f);
    EXPECT_FALSE(w.secondaryValid);
    EXPECT_EQ(w.secondaryLevel, -1000.0f);
    EXPECT_EQ(w.bodyReflected[0], 1.0f);
    EXPECT_EQ(w.bodyReflected[2], 1.0f);
    EXPECT_EQ(w.bodyReflected[1], 0.0f);

    // Looking up: no ray votes, the highest level is the first.
    w = qc::Renderer::PrepareWater(terrain, LookAt({500.0f, 5.0f, 0.0f}, {500.0f, 50.0f, 5.0f}),
                                   1.5f);
    EXPECT_EQ(w.primaryLevel, 20.0f);
    EXPECT_FALSE(w.secondaryValid);

    // An orthographic camera votes with parallel rays from its image plane.
    Camera3D top = LookAt({500.0f, 60.0f, 0.0f}, {500.0f, 0.0f, 0.1f});
    top.projection = CAMERA_ORTHOGRAPHIC;
    top.fovy = 40.0f;
    w = qc::Renderer::PrepareWater(terrain, top, 1.0f);
    EXPECT_EQ(w.primaryLevel, 10.0f);
    EXPECT_FALSE(w.secondaryValid);
}
