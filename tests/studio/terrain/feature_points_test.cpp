// Point edits of roads, regions and scatter areas: handle positions, junction
// and bridge renumbering, limits, and the whole rollback on any refusal.

#include "studio/terrain/feature_points.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/scene/features.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;
namespace fp = feature_points;
using Kind = FeaturesPanelState::Kind;
using Change = FeaturesPanelState::Change;

// A straight road along z = 0 with a 4 m wide node at each x given, in that order, and no
// junctions or bridges.
qc::SceneRoad Road(int id, std::vector<float> xs) {
    qc::SceneRoad road;
    road.id = id;
    road.name = "Estrada " + std::to_string(id);
    for (float x : xs) {
        qc::RoadNode n;
        n.x = x;
        n.z = 0.0f;
        n.width = 4.0f;
        road.nodes.push_back(n);
    }
    return road;
}

// 88 m map with heights, two roads, a region and two scatter rules.
qc::Scene Layout() {
    qc::Scene scene;
    // The ground rises 0.05 m per metre eastwards, so a handle's height tells which x it was
    // sampled at.
    scene.terrain.Fill([](float x, float) { return 0.05f * x; });
    scene.roads.push_back(Road(1, {-20.0f, -10.0f, 0.0f, 10.0f}));
    scene.roads.push_back(Road(2, {-20.0f, 20.0f}));
    qc::SceneRegion region;
    region.id = 3;
    region.name = "Região 1";
    region.polygon = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {0.0f, 5.0f}};
    scene.regions.push_back(region);
    qc::SceneScatter own;
    own.id = 4;
    own.name = "Distribuição 1";
    own.polygon = {{-8.0f, -8.0f}, {8.0f, -8.0f}, {8.0f, 8.0f}, {-8.0f, 8.0f}};
    own.assets = {{"pedra", 1.0f}};
    scene.scatters.push_back(own);
    qc::SceneScatter inRegion = own;
    inRegion.id = 5;
    inRegion.region = 3;
    // This rule takes its area from region 3, so it has no outline of its own to edit.
    inRegion.polygon.clear();
    scene.scatters.push_back(inRegion);
    scene.nextId = 6;
    return scene;
}

// The refusal tests need this: an edit is also refused for a problem elsewhere in the scene, so a
// faulty layout would make each of them pass for the wrong reason.
TEST(FeaturePointsTest, TheLayoutFixtureIsValid) { EXPECT_EQ(qc::FeatureProblem(Layout()), ""); }

TEST(FeaturePointsTest, HandlesStandOnTheGroundAndMidpointsFollowTheirPoint) {
    qc::Scene scene = Layout();
    struct Case {
        Kind kind;
        int id;
        std::size_t points, midpoints;
    };
    // A road is open, so four nodes have three midpoints. An outline is closed and has as many
    // midpoints as points. Scatter 5 gives none because it follows its region, and an unknown id
    // gives an empty list. Kind::Building with id 4 reaches the scatter of that id, while region 3
    // is not found that way.
    const Case cases[] = {
        {Kind::Road, 1, 4, 3},     {Kind::Road, 2, 2, 1},    {Kind::Region, 3, 3, 3},
        {Kind::Scatter, 4, 4, 4},  {Kind::Scatter, 5, 0, 0}, {Kind::Building, 4, 4, 4},
        {Kind::Building, 3, 0, 0}, {Kind::Road, 9, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fp::Controls(scene, c.kind, c.id, false).size(), c.points) << c.id;
        EXPECT_EQ(fp::Controls(scene, c.kind, c.id, true).size(), c.midpoints) << c.id;
    }
    const std::vector<Vector3> mids = fp::Controls(scene, Kind::Region, 3, true);
    // The third sits on the closing segment, from the last point to the first.
    EXPECT_FLOAT_EQ(mids[2].x, -2.5f);
    EXPECT_FLOAT_EQ(mids[2].z, 0.0f);
    // The handle stands 0.15 m above the ground under it: -0.125 + 0.15 = 0.025 m.
    EXPECT_NEAR(mids[2].y, 0.05f * -2.5f + 0.15f, 1e-4f);
    // A road of one node has no midpoint.
    scene.roads[1].nodes.pop_back();
    EXPECT_TRUE(fp::Controls(scene, Kind::Road, 2, true).empty());
    // Without height samples the handles stand at 0.15 m; outside the map the
    // ground is clamped to its edge.
    qc::Scene flat = Layout();
    flat.terrain.heights.clear();
    EXPECT_FLOAT_EQ(fp::Controls(flat, Kind::Road, 1, false)[0].y, 0.15f);
    // x = 100 is held to the map's edge at 44, where the slope is 2.2 m high.
    EXPECT_NEAR(fp::Ground(scene.terrain, 100.0f, 0.0f), 0.05f * 44.0f, 1e-4f);
    std::vector<qc::FeaturePoint> points;
    bool closed = false;
    EXPECT_TRUE(fp::Points(scene, Kind::Road, 1, points, closed));
    EXPECT_FALSE(closed);
    EXPECT_FALSE(fp::Points(scene, Kind::Scatter, 5, points, closed));
}

TEST(FeaturePointsTest, RoadInsertionRenumbersJunctionsAndGrowsBridges) {
    qc::Scene scene = Layout();
    qc::SceneRoad& road = scene.roads[0];
    // Node 1 gets values unlike node 2's to show what an inserted node takes over: the width is
    // the mean of 6 and 4, the height is node 1's 2.0, and the fixed flag is not carried along.
    road.nodes[1].width = 6.0f;
    road.nodes[1].fixed = true;
    road.nodes[1].height = 2.0f;
    // The first number of each is the node on this road. Inserting after node 1 pushes 2 to 3 and
    // leaves 0 alone.
    road.junctions = {{2, 2, 0}, {0, 2, 1}};
    // The new node falls between the bridge's ends, so the bridge grows from 1-2 to 1-3 and still
    // spans the same stretch.
    road.bridges = {{1, 2, "", 0.0f}};
    std::uint64_t inserted = 0;
    // Index 1 means after node 1. The 0, 0 passed here does not place the node, which lands at x =
    // -5, halfway between -10 and 0.
    ASSERT_TRUE(fp::Edit(scene, Kind::Road, 1, Change::Insert, 1, 0.0f, 0.0f, inserted));
    EXPECT_EQ(inserted, 2u);
    const qc::SceneRoad& after = scene.roads[0];
    ASSERT_EQ(after.nodes.size(), 5u);
    EXPECT_FLOAT_EQ(after.nodes[2].x, -5.0f);
    EXPECT_FLOAT_EQ(after.nodes[2].width, 5.0f);
    EXPECT_FALSE(after.nodes[2].fixed);
    EXPECT_FLOAT_EQ(after.nodes[2].height, 2.0f);
    EXPECT_EQ(after.junctions[0].node, 3);
    EXPECT_EQ(after.junctions[1].node, 0);
    EXPECT_EQ(after.bridges[0].from, 1);
    EXPECT_EQ(after.bridges[0].to, 3);
}

TEST(FeaturePointsTest, RoadRemovalDropsWhatStoodOnTheNode) {
    qc::Scene scene = Layout();
    qc::SceneRoad& road = scene.roads[0];
    road.junctions = {{1, 2, 0}, {3, 2, 1}};
    road.bridges = {{1, 2, "", 0.0f}, {0, 3, "", 0.0f}};
    std::uint64_t inserted = 0;
    // Node 1 carries a junction and one end of the first bridge, and both go with it. What stood
    // on later nodes moves down by one: the junction from 3 to 2, and the second bridge from 0-3
    // to 0-2.
    ASSERT_TRUE(fp::Edit(scene, Kind::Road, 1, Change::Remove, 1, 0.0f, 0.0f, inserted));
    const qc::SceneRoad& after = scene.roads[0];
    EXPECT_EQ(after.nodes.size(), 3u);
    ASSERT_EQ(after.junctions.size(), 1u);
    EXPECT_EQ(after.junctions[0].node, 2);
    ASSERT_EQ(after.bridges.size(), 1u);
    EXPECT_EQ(after.bridges[0].from, 0);
    EXPECT_EQ(after.bridges[0].to, 2);
}

// Every case must return false with all roads, regions and scatters equal to the starting scene,
// so a caller needs no copy of its own to undo a refused edit.
TEST(FeaturePointsTest, RefusedEditsLeaveTheSceneAsItWas) {
    auto bridgeOnLast = [] {
        qc::Scene s = Layout();
        // Unlike the bridge on node 1 in the removal test, this one ends on the last node, and
        // removing that node is refused instead of dropping the bridge.
        s.roads[0].bridges = {{2, 3, "", 0.0f}};
        return s;
    };
    auto maxRoad = [] {
        qc::Scene s = Layout();
        std::vector<float> xs;
        // 256 nodes 0.3 m apart run from -40 to 36.5, inside the map's 44 m, so the node limit is
        // what stops the insertion and not the position.
        for (int i = 0; i < 256; ++i) xs.push_back(-40.0f + 0.3f * static_cast<float>(i));
        s.roads[0] = Road(1, xs);
        return s;
    };
    auto fullOutline = [] {
        qc::Scene s = Layout();
        s.regions[0].polygon.clear();
        // A circle of 64 points, the most an outline may have. It has no crossing edges that could
        // cause the refusal instead.
        for (int i = 0; i < 64; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / 64.0f;
            s.regions[0].polygon.push_back({10.0f * std::cos(a), 10.0f * std::sin(a)});
        }
        return s;
    };
    auto brokenElsewhere = [] {
        qc::Scene s = Layout();
        // The fault is on road 2 while the edit moves a node of road 1 to a place inside the map:
        // the whole scene is checked after an edit, not just the feature that changed.
        s.roads[1].nodes[0].width = 50.0f;
        return s;
    };
    struct Case {
        const char* name;
        qc::Scene scene;
        Kind kind;
        int id;
        Change change;
        std::uint64_t index;
        float x, z;
    };
    // The indices sit on the limits: 3 is the last node of a four-node road, and 4 is one past a
    // four-point outline. Moving vertex 2 of the region to (0, -5) puts all three points on z = -5
    // and leaves no area.
    const Case cases[] = {
        {"insert after a road's last node", Layout(), Kind::Road, 1, Change::Insert, 3, 0, 0},
        {"remove from a two-node road", Layout(), Kind::Road, 2, Change::Remove, 0, 0, 0},
        {"remove the last node under a bridge end", bridgeOnLast(), Kind::Road, 1, Change::Remove,
         3, 0, 0},
        {"insert into a 256-node road", maxRoad(), Kind::Road, 1, Change::Insert, 0, 0, 0},
        {"insert into a 64-point outline", fullOutline(), Kind::Region, 3, Change::Insert, 0, 0, 0},
        {"remove from a triangle", Layout(), Kind::Region, 3, Change::Remove, 0, 0, 0},
        {"move a node off the map", Layout(), Kind::Road, 1, Change::Move, 0, 50.0f, 0},
        {"move a vertex onto the line of the others", Layout(), Kind::Region, 3, Change::Move, 2,
         0.0f, -5.0f},
        {"move past the end", Layout(), Kind::Scatter, 4, Change::Move, 4, 0, 0},
        {"a rule that takes a region", Layout(), Kind::Scatter, 5, Change::Move, 0, 0, 0},
        {"a building has no points", Layout(), Kind::Building, 3, Change::Move, 0, 0, 0},
        {"an unknown change", Layout(), Kind::Road, 1, static_cast<Change>(7), 0, 0, 0},
        {"a problem elsewhere in the scene", brokenElsewhere(), Kind::Road, 1, Change::Move, 0,
         -21.0f, 1.0f},
    };
    for (const Case& c : cases) {
        qc::Scene scene = c.scene;
        // A marker no edit here would produce, so a refused insertion that wrote its index would
        // show.
        std::uint64_t inserted = 77;
        EXPECT_FALSE(fp::Edit(scene, c.kind, c.id, c.change, c.index, c.x, c.z, inserted))
            << c.name;
        EXPECT_EQ(inserted, 77u) << c.name;
        EXPECT_TRUE(scene.roads == c.scene.roads) << c.name;
        EXPECT_TRUE(scene.regions == c.scene.regions) << c.name;
        EXPECT_TRUE(scene.scatters == c.scene.scatters) << c.name;
    }
}

TEST(FeaturePointsTest, OutlineInsertOnTheClosingSegmentAndMove) {
    qc::Scene scene = Layout();
    std::uint64_t inserted = 0;
    // Segment 3 closes the outline from (-8, 8) back to (-8, -8). Its middle (-8, 0) goes to the
    // end as point 4, so the first point keeps its index.
    ASSERT_TRUE(fp::Edit(scene, Kind::Scatter, 4, Change::Insert, 3, 0, 0, inserted));
    EXPECT_EQ(inserted, 4u);
    ASSERT_EQ(scene.scatters[0].polygon.size(), 5u);
    EXPECT_FLOAT_EQ(scene.scatters[0].polygon[4].x, -8.0f);
    EXPECT_FLOAT_EQ(scene.scatters[0].polygon[4].z, 0.0f);
    ASSERT_TRUE(fp::Edit(scene, Kind::Region, 3, Change::Move, 2, 1.0f, 6.0f, inserted));
    EXPECT_FLOAT_EQ(scene.regions[0].polygon[2].x, 1.0f);
    EXPECT_FLOAT_EQ(scene.regions[0].polygon[2].z, 6.0f);
}

}  // namespace
}  // namespace quorin::editor
