// Waterfalls as the editor makes them: the receiving level, the source and
// target cycles, a new fall under the camera and its outlet on the ground.

#include "studio/terrain/waterfalls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/scene/scene_validation.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

qc::WaterBody Body(int id, const char* name, qc::WaterBody::Kind kind, float level) {
    qc::WaterBody b;
    b.id = id;
    b.name = name;
    b.kind = kind;
    b.level = level;
    if (kind != qc::WaterBody::River) b.outline = {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}};
    return b;
}

TEST(WaterfallsTest, LinkCyclesSkipTheOtherLink) {
    qc::Scene scene;
    scene.terrain.bodies = {Body(5, "A", qc::WaterBody::Lake, 0.0f),
                            Body(7, "B", qc::WaterBody::Lake, 0.0f)};
    struct Case {
        int other;
        std::vector<int> order;
    };
    const Case cases[] = {{7, {0, 5, 0}}, {0, {0, 5, 7, 0}}, {5, {0, 7, 0}}};
    for (const Case& c : cases) {
        int value = 0;
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            value = waterfalls::NextLink(scene, value, c.other);
            EXPECT_EQ(value, c.order[i]) << "other " << c.other << " step " << i;
        }
    }
    // A value that names no body starts over at 0.
    EXPECT_EQ(waterfalls::NextLink(scene, 99, 0), 0);
    qc::Scene empty;
    EXPECT_EQ(waterfalls::NextLink(empty, 0, 0), 0);
}

TEST(WaterfallsTest, NewFallSitsFourMetresAboveWhatReceivesItAndFacesTheCamera) {
    qc::Scene scene;
    scene.terrain.Fill([](float, float) { return 2.0f; });
    scene.nextId = 20;
    int id = 0;
    ASSERT_EQ(waterfalls::Add(scene, 100.0f, -3.0f, 7.0f, id), waterfalls::AddRefusal::None);
    EXPECT_EQ(id, 20);
    // The map water was missing: it is created after the fall's id, switched on.
    ASSERT_EQ(scene.terrain.bodies.size(), 1u);
    EXPECT_EQ(scene.terrain.bodies[0].id, 21);
    EXPECT_TRUE(scene.terrain.bodies[0].enabled);
    EXPECT_EQ(scene.nextId, 22);
    const qc::Waterfall& fall = scene.waterfalls.at(0);
    EXPECT_FLOAT_EQ(fall.x, 44.0f);
    EXPECT_FLOAT_EQ(fall.z, -3.0f);
    // The map water, switched on, covers every point, but under the camera's
    // target it lies under ground 2 m high, so the ground receives the trial
    // fall. The fall itself, turned to the camera at the map's edge, throws
    // beyond the terrain, where nothing covers the map water.
    EXPECT_FLOAT_EQ(fall.y, 2.0f + 4.0f);
    EXPECT_FLOAT_EQ(LakeLevel(scene, fall), -0.17f);
    EXPECT_NEAR(fall.yaw, 7.0f - 6.2831853f, 1e-5f);
    EXPECT_FLOAT_EQ(fall.width, 2.0f);
    EXPECT_FLOAT_EQ(fall.foam, 0.8f);
    EXPECT_FLOAT_EQ(fall.mist, 0.5f);
    EXPECT_TRUE(qc::Valid(scene));

    // Over ground below the water's surface, the map water receives it.
    qc::Scene low;
    low.terrain.Fill([](float, float) { return -3.0f; });
    ASSERT_EQ(waterfalls::Add(low, 100.0f, -3.0f, 7.0f, id), waterfalls::AddRefusal::None);
    EXPECT_FLOAT_EQ(low.waterfalls.at(0).y, -0.17f + 4.0f);
    EXPECT_FLOAT_EQ(LakeLevel(low, low.waterfalls.at(0)), -0.17f);
}

TEST(WaterfallsTest, TheSeventeenthFallAndAMapWaterWithoutRoomAreRefused) {
    qc::Scene scene;
    int id = 0;
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(waterfalls::Add(scene, 0.0f, 0.0f, 0.0f, id), waterfalls::AddRefusal::None);
    }
    const int next = scene.nextId;
    EXPECT_EQ(waterfalls::Add(scene, 0.0f, 0.0f, 0.0f, id), waterfalls::AddRefusal::Limit);
    EXPECT_EQ(scene.nextId, next);

    qc::Scene lakes;
    for (int i = 0; i < 16; ++i) {
        qc::WaterBody b = Body(i + 1, "L", qc::WaterBody::Lake, 0.0f);
        lakes.terrain.bodies.push_back(b);
    }
    lakes.nextId = 17;
    EXPECT_EQ(waterfalls::Add(lakes, 0.0f, 0.0f, 0.0f, id), waterfalls::AddRefusal::MapWater);
    EXPECT_TRUE(lakes.waterfalls.empty());
    EXPECT_EQ(lakes.terrain.bodies.size(), 16u);
    EXPECT_EQ(lakes.nextId, 17);
}

TEST(WaterfallsTest, PlacementRaisesTheOutletOnlyOverHighGround) {
    qc::Scene scene;
    scene.terrain.bodies = {Body(1, "Água", qc::WaterBody::Lake, 1.0f)};
    scene.terrain.bodies[0].outline.clear();
    qc::Waterfall fall;
    fall.id = 2;
    fall.y = 5.0f;
    scene.waterfalls.push_back(fall);
    scene.nextId = 3;
    struct Case {
        float groundY;
        float outletY;
    };
    const Case cases[] = {{1.1f, 5.0f}, {1.2f, 5.0f}, {3.0f, 3.04f}};
    for (const Case& c : cases) {
        qc::Scene s = scene;
        ASSERT_TRUE(waterfalls::PlaceOutlet(s, 2, {6.0f, c.groundY, -2.0f}));
        EXPECT_FLOAT_EQ(s.waterfalls[0].x, 6.0f);
        EXPECT_FLOAT_EQ(s.waterfalls[0].z, -2.0f);
        EXPECT_FLOAT_EQ(s.waterfalls[0].y, c.outletY) << c.groundY;
    }
    EXPECT_FALSE(waterfalls::PlaceOutlet(scene, 9, {0, 0, 0}));
}

TEST(WaterfallsTest, AFallLeavingARiverLandsFromItsLastNode) {
    qc::Scene scene;
    qc::WaterBody river = Body(1, "Rio 1", qc::WaterBody::River, 0.0f);
    river.flow = 1.0f;
    river.nodes = {{-10.0f, 0.0f, 40.0f, 3.0f}, {10.0f, 0.0f, 40.0f, 3.0f}};
    scene.terrain.bodies = {river};
    qc::Waterfall fall;
    fall.id = 2;
    fall.from = 1;
    fall.x = -30.0f;
    fall.y = 9.0f;
    const qc::Waterfall resolved = waterfalls::Resolved(scene, fall);
    EXPECT_FLOAT_EQ(resolved.x, 10.0f);
    EXPECT_FLOAT_EQ(resolved.y, 3.0f);
    EXPECT_FLOAT_EQ(resolved.width, 24.0f);
    EXPECT_NEAR(resolved.yaw, 1.5707963f, 1e-4f);
    // Nothing below the river's mouth but flat ground at 0.
    EXPECT_FLOAT_EQ(LakeLevel(scene, fall), 0.0f);
    EXPECT_NEAR(waterfalls::Throw(resolved, 3.0f, 0.0f), 0.45f * std::sqrt(3.0f) + 0.35f, 1e-5f);
    EXPECT_FLOAT_EQ(waterfalls::Throw(resolved, 500.0f, 0.0f), 4.0f);
}

}  // namespace
}  // namespace quorin::editor
