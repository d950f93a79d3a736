// Lakes and rivers made and reshaped under the terrain's validators: where a
// new body lands, its name, and refused edits that leave the body untouched.

#include "studio/terrain/lakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// The default 88 m map, centred at the origin, heights -12 to 30.
qc::Scene MapOf88() {
    qc::Scene scene;
    // An id that differs from a new body's likely defaults, so the tests can see that it was taken
    // from the scene and the counter moved on.
    scene.nextId = 10;
    return scene;
}

// Tells whether a refused edit left a body alone. Points and nodes are compared as bytes, which
// also catches changes that float equality hides, such as 0 turning into -0.
bool SameBody(const qc::WaterBody& a, const qc::WaterBody& b) {
    // The sizes must agree first, since the loops below index both bodies by the counts of the
    // first.
    if (a.outline.size() != b.outline.size() || a.nodes.size() != b.nodes.size()) return false;
    for (std::size_t i = 0; i < a.outline.size(); ++i) {
        if (std::memcmp(&a.outline[i], &b.outline[i], sizeof(qc::WaterPoint)) != 0) return false;
    }
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        if (std::memcmp(&a.nodes[i], &b.nodes[i], sizeof(qc::WaterBody::Node)) != 0) return false;
    }
    return a.id == b.id && a.name == b.name && a.kind == b.kind && a.level == b.level &&
           a.flow == b.flow;
}

qc::WaterBody Square(float half) {
    qc::WaterBody lake;
    // The order matters to the tests that pick vertices by index: 0 is (-half, -half), 1 is (half,
    // -half), then (half, half) and (-half, half). Edge 3 closes the outline back to vertex 0.
    lake.outline = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    lake.level = 1.0f;
    return lake;
}

TEST(LakesTest, NewLakeIsASquareMovedInsideTheMapAtAClampedLevel) {
    struct Case {
        float x, z, ground;
        float left, right, near, far, level;
    };
    // The square has 11 m sides. A centre at x = 100 is moved as a whole until its right side
    // meets the edge at 44, which leaves the left side at 33 instead of cutting the lake narrower.
    // The level is the ground plus 0.5 m held to the terrain's heights: 2 gives 2.5, 40 gives 30
    // and -20 gives -12.
    const Case cases[] = {
        {100.0f, 0.0f, 2.0f, 33.0f, 44.0f, -5.5f, 5.5f, 2.5f},
        {100.0f, 0.0f, 40.0f, 33.0f, 44.0f, -5.5f, 5.5f, 30.0f},
        {0.0f, -90.0f, -20.0f, -5.5f, 5.5f, -44.0f, -33.0f, -12.0f},
        {1.0f, 2.0f, 0.0f, -4.5f, 6.5f, -3.5f, 7.5f, 0.5f},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case, so that id 10 and the name with number 1 come up each time.
        qc::Scene scene = MapOf88();
        int id = 0;
        ASSERT_TRUE(lakes::Create(scene, c.x, c.z, c.ground, id));
        ASSERT_EQ(scene.terrain.bodies.size(), 1u);
        const qc::WaterBody& lake = scene.terrain.bodies[0];
        EXPECT_EQ(id, 10);
        EXPECT_EQ(lake.id, 10);
        EXPECT_EQ(scene.nextId, 11);
        EXPECT_EQ(lake.name, "Lago 1");
        EXPECT_EQ(lake.kind, qc::WaterBody::Lake);
        ASSERT_EQ(lake.outline.size(), 4u);
        EXPECT_FLOAT_EQ(lake.outline[0].x, c.left);
        EXPECT_FLOAT_EQ(lake.outline[0].z, c.near);
        EXPECT_FLOAT_EQ(lake.outline[1].x, c.right);
        EXPECT_FLOAT_EQ(lake.outline[1].z, c.near);
        EXPECT_FLOAT_EQ(lake.outline[2].x, c.right);
        EXPECT_FLOAT_EQ(lake.outline[2].z, c.far);
        EXPECT_FLOAT_EQ(lake.outline[3].x, c.left);
        EXPECT_FLOAT_EQ(lake.outline[3].z, c.far);
        EXPECT_FLOAT_EQ(lake.level, c.level);
        EXPECT_EQ(lake.flow, 0.0f);
        EXPECT_FLOAT_EQ(lake.swellHeight, 0.8f);
        EXPECT_FLOAT_EQ(lake.clarity, 1.4f);
    }
}

TEST(LakesTest, NewRiverRunsWestToEastWithLevelsAboveTheGround) {
    qc::Scene scene = MapOf88();
    int id = 0;
    // Sloping ground shows that each node samples its own spot: the levels are the ground plus 0.3
    // m, so -0.8, 0.3 and 1.4.
    auto ground = [](float x, float) { return 0.1f * x; };
    ASSERT_TRUE(lakes::CreateRiver(scene, 0.0f, 0.0f, ground, id));
    const qc::WaterBody& river = scene.terrain.bodies.at(0);
    EXPECT_EQ(id, 10);
    EXPECT_EQ(river.name, "Rio 1");
    EXPECT_EQ(river.kind, qc::WaterBody::River);
    EXPECT_FLOAT_EQ(river.flow, 1.0f);
    ASSERT_EQ(river.nodes.size(), 3u);
    // The river is centred on the point given and spans 22 m, a quarter of the 88 m map.
    const float xs[] = {-11.0f, 0.0f, 11.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(river.nodes[i].x, xs[i]);
        EXPECT_FLOAT_EQ(river.nodes[i].z, 0.0f);
        EXPECT_FLOAT_EQ(river.nodes[i].width, 2.75f);
        EXPECT_FLOAT_EQ(river.nodes[i].level, 0.1f * xs[i] + 0.3f);
    }
    EXPECT_TRUE(scene.terrain.ValidRiver(river));
}

TEST(LakesTest, SixteenBodiesRefuseAnotherAndARefusedRiverTakesNoId) {
    qc::Scene scene = MapOf88();
    int id = 0;
    // All of these lakes lie on the same spot, so overlapping bodies are accepted and the count is
    // the limit under test.
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(lakes::Create(scene, 0.0f, 0.0f, 0.0f, id));
    qc::Scene full = scene;
    // Without a ground function the river is still made. It is the sixteenth body, so lakes and
    // rivers share one limit.
    ASSERT_TRUE(lakes::CreateRiver(full, 0.0f, 0.0f, nullptr, id));
    EXPECT_EQ(full.terrain.bodies.size(), 16u);
    // Kept to show that a refused body uses up no id.
    const int next = full.nextId;
    EXPECT_FALSE(lakes::Create(full, 0.0f, 0.0f, 0.0f, id));
    EXPECT_FALSE(lakes::CreateRiver(full, 0.0f, 0.0f, nullptr, id));
    EXPECT_EQ(full.terrain.bodies.size(), 16u);
    EXPECT_EQ(full.nextId, next);

    // A bounded terrain whose bounds leave the river out refuses it whole.
    qc::Scene bounded = MapOf88();
    // The river's end nodes would stand at x = -11 and 11, outside these bounds of 5 m either way.
    // No shortened river is made, the list stays empty and the id counter stays at 10.
    bounded.terrain.bounded = true;
    bounded.terrain.boundsMinX = -5.0f;
    bounded.terrain.boundsMaxX = 5.0f;
    bounded.terrain.boundsMinZ = -5.0f;
    bounded.terrain.boundsMaxZ = 5.0f;
    EXPECT_FALSE(lakes::CreateRiver(bounded, 0.0f, 0.0f, nullptr, id));
    EXPECT_TRUE(bounded.terrain.bodies.empty());
    EXPECT_EQ(bounded.nextId, 10);
}

TEST(LakesTest, FreeNameTakesTheSmallestUnusedNumberAcrossKinds) {
    std::vector<qc::WaterBody> bodies(2);
    bodies[0].name = "Lago 1";
    bodies[1].name = "Lago 3";
    // The gap between 1 and 3 is filled before counting on past the highest number.
    EXPECT_EQ(lakes::FreeName(bodies, "Lago"), "Lago 2");
    qc::WaterBody river;
    river.kind = qc::WaterBody::River;
    // A river carrying a lake's name still takes that number, so the next free one is 4. The other
    // prefix is counted apart and starts at 1.
    river.name = "Lago 2";
    bodies.push_back(river);
    EXPECT_EQ(lakes::FreeName(bodies, "Lago"), "Lago 4");
    EXPECT_EQ(lakes::FreeName(bodies, "Rio"), "Rio 1");
    EXPECT_EQ(lakes::FreeName({}, "Lago"), "Lago 1");
}

// Each case is one refused edit on a copy of a body. The edit must return false, leave the body as
// it was and not write the index it would have inserted at.
TEST(LakesTest, RefusedEditsLeaveTheBodyByteEqual) {
    const qc::Terrain terrain;
    qc::WaterBody big;
    for (int i = 0; i < 64; ++i) {
        // 64 vertices on a 10 m circle, the most an outline may have, so one more is refused for
        // the count alone.
        const float a = 6.2831853f * static_cast<float>(i) / 64.0f;
        big.outline.push_back({10.0f * std::cos(a), 10.0f * std::sin(a)});
    }
    qc::WaterBody twoNodes;
    twoNodes.kind = qc::WaterBody::River;
    twoNodes.flow = 1.0f;
    twoNodes.nodes = {{-5.0f, 0.0f, 2.0f, 0.0f}, {5.0f, 0.0f, 2.0f, 0.0f}};
    qc::WaterBody close = twoNodes;
    // A node halfway between two of these would stand 0.04 m from each, which is too close,
    // although 0.08 m is still accepted.
    close.nodes = {{0.0f, 0.0f, 0.5f, 0.0f}, {0.08f, 0.0f, 0.5f, 0.0f}, {0.16f, 0.0f, 0.5f, 0.0f}};
    // Confirms that the starting river is valid, so the refusal comes from the inserted node and
    // not from the spacing it had before.
    ASSERT_TRUE(terrain.ValidRiver(close));
    qc::WaterBody triangle = Square(2.0f);
    triangle.outline.pop_back();

    struct Case {
        const char* name;
        qc::WaterBody body;
        std::function<bool(qc::WaterBody&)> edit;
    };
    // The insert cases hold this by reference, so a refused insertion that wrote its index would
    // change the 99.
    std::size_t out = 99;
    // Several moves go just past a limit. Vertex 0 at (3, 0) makes the edge to its neighbour cut
    // the side at x = 2, 45 is one metre beyond the map's edge, and a node at -5.01 lands behind
    // node 0 at -5, which turns the river back on itself.
    const Case cases[] = {
        {"insert at 64 vertices", big,
         [&](qc::WaterBody& b) { return lakes::InsertVertex(terrain, b, 3, out); }},
        {"remove from a triangle", triangle,
         [&](qc::WaterBody& b) { return lakes::RemoveVertex(terrain, b, 0); }},
        {"remove from a two-node river", twoNodes,
         [&](qc::WaterBody& b) { return lakes::RemoveNode(terrain, b, 0); }},
        {"insert after the last node", twoNodes,
         [&](qc::WaterBody& b) { return lakes::InsertNode(terrain, b, 1, out); }},
        {"insert between nodes 0.08 m apart", close,
         [&](qc::WaterBody& b) { return lakes::InsertNode(terrain, b, 0, out); }},
        {"vertex across the outline", Square(2.0f),
         [&](qc::WaterBody& b) { return lakes::MoveVertex(terrain, b, 0, 3.0f, 0.0f); }},
        {"vertex onto its neighbour", Square(2.0f),
         [&](qc::WaterBody& b) { return lakes::MoveVertex(terrain, b, 0, 2.0f, -2.0f); }},
        {"vertex out of the map", Square(2.0f),
         [&](qc::WaterBody& b) { return lakes::MoveVertex(terrain, b, 1, 45.0f, -2.0f); }},
        {"vertex index past the end", Square(2.0f),
         [&](qc::WaterBody& b) { return lakes::MoveVertex(terrain, b, 4, 0.0f, 0.0f); }},
        {"node out of the map", twoNodes,
         [&](qc::WaterBody& b) { return lakes::MoveNode(terrain, b, 1, 50.0f, 0.0f); }},
        {"node folding the banks back", twoNodes,
         [&](qc::WaterBody& b) { return lakes::MoveNode(terrain, b, 1, -5.01f, 0.0f); }},
    };
    for (const Case& c : cases) {
        qc::WaterBody body = c.body;
        const qc::WaterBody before = body;
        EXPECT_FALSE(c.edit(body)) << c.name;
        EXPECT_TRUE(SameBody(body, before)) << c.name;
        EXPECT_EQ(out, 99u) << c.name;
    }
}

// The accepted side of the edits refused above: each insertion is followed by a move and a removal
// of the new point, which brings the body back to its first count.
TEST(LakesTest, AcceptedEditsInsertAtTheMiddleAndMoveWithinTheMap) {
    const qc::Terrain terrain;
    qc::WaterBody lake = Square(2.0f);
    std::size_t at = 0;
    // The closing edge's middle goes to the end of the outline.
    ASSERT_TRUE(lakes::InsertVertex(terrain, lake, 3, at));
    EXPECT_EQ(at, 4u);
    ASSERT_EQ(lake.outline.size(), 5u);
    // The middle of the closing edge between (-2, 2) and (-2, -2).
    EXPECT_FLOAT_EQ(lake.outline[4].x, -2.0f);
    EXPECT_FLOAT_EQ(lake.outline[4].z, 0.0f);
    EXPECT_TRUE(lakes::MoveVertex(terrain, lake, 4, -3.0f, 0.0f));
    EXPECT_FLOAT_EQ(lake.outline[4].x, -3.0f);
    EXPECT_TRUE(lakes::RemoveVertex(terrain, lake, 4));
    EXPECT_EQ(lake.outline.size(), 4u);

    qc::WaterBody river;
    river.kind = qc::WaterBody::River;
    river.flow = 1.0f;
    river.nodes = {{-6.0f, 0.0f, 2.0f, 1.0f}, {6.0f, 0.0f, 4.0f, 3.0f}};
    // The new node takes the mean of its neighbours in each value: x = 0 from -6 and 6, width 3
    // from 2 and 4, level 2 from 1 and 3.
    ASSERT_TRUE(lakes::InsertNode(terrain, river, 0, at));
    EXPECT_EQ(at, 1u);
    ASSERT_EQ(river.nodes.size(), 3u);
    EXPECT_FLOAT_EQ(river.nodes[1].x, 0.0f);
    EXPECT_FLOAT_EQ(river.nodes[1].width, 3.0f);
    EXPECT_FLOAT_EQ(river.nodes[1].level, 2.0f);
    EXPECT_TRUE(lakes::MoveNode(terrain, river, 1, 0.0f, 2.0f));
    EXPECT_FLOAT_EQ(river.nodes[1].z, 2.0f);
    // Moving a node changes its place and leaves its width alone.
    EXPECT_FLOAT_EQ(river.nodes[1].width, 3.0f);
    EXPECT_TRUE(lakes::RemoveNode(terrain, river, 1));
    EXPECT_EQ(river.nodes.size(), 2u);
}

TEST(LakesTest, HangingShoreMeasuresTheOutlineOverLowGround) {
    qc::WaterBody triangle;
    triangle.level = 2.0f;
    // Sides of 4, 5 and 3 m, 12 m in all, so a share of the outline is easy to work out by hand.
    triangle.outline = {{0.0f, 0.0f}, {4.0f, 0.0f}, {0.0f, 3.0f}};
    // The ground is 1 m below the water everywhere, so the whole outline hangs and the share is 1.
    EXPECT_FLOAT_EQ(lakes::HangingShore(triangle, [](float, float) { return 1.0f; }), 1.0f);
    // Ground 0.05 m below the water does not count as hanging, so a shore that is a little low
    // still gives 0.
    EXPECT_FLOAT_EQ(
        lakes::HangingShore(triangle, [&](float, float) { return triangle.level - 0.05f; }), 0.0f);
    // Low ground only along the first edge: 4 m of a 12 m outline.
    const float share =
        lakes::HangingShore(triangle, [](float, float z) { return z == 0.0f ? 0.0f : 5.0f; });
    // The other two edges touch z = 0 just at their ends and add nothing to the share.
    EXPECT_NEAR(share, 4.0f / 12.0f, 1e-6f);
    qc::WaterBody two = triangle;
    two.outline.pop_back();
    // Two points enclose no water, so the answer is 0 however low the ground lies.
    EXPECT_EQ(lakes::HangingShore(two, [](float, float) { return -9.0f; }), 0.0f);
}

}  // namespace
}  // namespace quorin::editor
