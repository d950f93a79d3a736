// Waterfalls without a GPU: where each one lands, which ones fall at all,
// their boxes and impacts, and the static meshes the waterfall program shapes.

#include "core/render/waterfalls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/foundation/libm.h"
#include "core/scene/scene.h"
#include "core/scene/water_bodies.h"

namespace quorin::core {
namespace {

// An empty outline means a lake over the whole map. The remainder keeps the style within 0 to 3
// for any id that is not negative.
WaterBody Lake(int id, float level, std::vector<WaterPoint> outline = {}) {
    WaterBody b;
    b.id = id;
    b.kind = WaterBody::Lake;
    b.level = level;
    b.outline = std::move(outline);
    b.style = id % 4;
    return b;
}

// Corners in order around the rectangle. The first one is not repeated at the end.
std::vector<WaterPoint> Rect(float x0, float z0, float x1, float z1) {
    return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
}

// With yaw 0 the landing point is (x, z + reach). A test that needs a source or a chosen target
// sets from or to itself.
Waterfall Fall(int id, float x, float y, float z) {
    Waterfall w;
    w.id = id;
    w.x = x;
    w.y = y;
    w.z = z;
    w.yaw = 0.0f;  // falls towards +z
    w.width = 2.0f;
    w.flow = 1.0f;
    return w;
}

// Ground at height 0 everywhere, for cases where only the water matters.
float Flat(float, float) { return 0.0f; }

TEST(Waterfalls, ReachIsCappedAtFourMetres) {
    Waterfall w = Fall(1, 0, 100, 0);
    EXPECT_EQ(Waterfalls::Reach(w, 0.0f), 4.0f);  // min(4, 0.45 x 10 + 0.35)
    // A drop of 4 has the root 2, so the reach is 0.9 + 0.35 = 1.25.
    w.y = 4.0f;
    EXPECT_FLOAT_EQ(Waterfalls::Reach(w, 0.0f), 0.45f * 2.0f + 0.35f);
    // Without flow the part that grows with the drop is halved, but the fixed 0.35 stays: 0.45 +
    // 0.35 = 0.8.
    w.flow = 0.0f;
    EXPECT_FLOAT_EQ(Waterfalls::Reach(w, 0.0f), 0.5f * 0.45f * 2.0f + 0.35f);
    EXPECT_FLOAT_EQ(Waterfalls::Reach(w, 9.0f), 0.35f);  // landing above the outlet
    // A quarter turn sends the fall towards +x. Landing returns a Vector2 whose y is the world's
    // z, hence the 0 expected there; the tolerance covers the rounded angle.
    w.yaw = 1.5707964f;
    const Vector2 at = Waterfalls::Landing(w, 0.0f);
    EXPECT_NEAR(at.x, 0.5f * 0.45f * 2.0f + 0.35f, 1e-6f);
    EXPECT_NEAR(at.y, 0.0f, 1e-6f);
}

// Each case is a list of bodies and one fall, with the body expected to catch it. From height 5
// down to level 0 the reach is 0.45 x 2.236 + 0.35, about 1.36, so the fall lands near (0, 1.36);
// that decides which rectangles it hits.
TEST(Waterfalls, ResolveFallFindsTheWaterOnTop) {
    struct Case {
        const char* what;
        std::vector<WaterBody> bodies;
        Waterfall fall;
        int target;  // body id, 0 for none
        float level;
        bool ground, submerged;
    };
    // This outlet at height 5 lies inside its source, whose level is 5.5. Were the source not left
    // out, the fall would count as submerged.
    Waterfall fromOne = Fall(9, 0, 5, 0);
    fromOne.from = 1;
    // A disabled target is passed over and the search goes on among the other bodies.
    Waterfall toDisabled = Fall(9, 0, 5, 0);
    toDisabled.to = 3;
    // An enabled target wins even where its outline is far from the landing point.
    Waterfall toChosen = Fall(9, 0, 5, 0);
    toChosen.to = 2;
    WaterBody disabled = Lake(3, 4.0f);
    disabled.enabled = false;
    const std::vector<Case> cases = {
        {"a whole-map lake below", {Lake(1, 0.0f)}, Fall(9, 0, 5, 0), 1, 0.0f, false, false},
        {"outlet 0.05 above a lake", {Lake(1, 4.95f)}, Fall(9, 0, 5, 0), 1, 4.95f, false, true},
        {"outlet in its own source lake",
         {Lake(1, 5.5f, Rect(-2, -2, 2, 0.2f)), Lake(2, 1.0f)},
         fromOne,
         2,
         1.0f,
         false,
         false},
        {"the higher of two lakes where it lands",
         {Lake(1, 0.0f), Lake(2, 2.0f, Rect(-3, 1, 3, 5))},
         Fall(9, 0, 5, 0),
         2,
         2.0f,
         false,
         false},
        {"a high lake it misses",
         {Lake(1, 0.0f), Lake(2, 2.0f, Rect(-3, 20, 3, 25))},
         Fall(9, 0, 5, 0),
         1,
         0.0f,
         false,
         false},
        {"the outlet exactly on a lake's border",
         {Lake(1, 6.0f, Rect(0, -2, 4, 2)), Lake(2, 0.0f)},
         Fall(9, 0, 5, 0),
         1,
         6.0f,
         false,
         true},
        {"a chosen but disabled target",
         {Lake(1, 0.5f), disabled},
         toDisabled,
         1,
         0.5f,
         false,
         false},
        {"a chosen target wherever it is",
         {Lake(1, 0.5f), Lake(2, 1.0f, Rect(50, 50, 60, 60))},
         toChosen,
         2,
         1.0f,
         false,
         false},
        {"no water at all", {}, Fall(9, 0, 5, 0), 0, 0.0f, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene scene;
        scene.terrain.bodies = k.bodies;
        const FallTarget t = ResolveFall(scene, k.fall, Flat);
        // Ids in this table start at 1, so 0 is free to mean that no body was hit.
        EXPECT_EQ(t.target ? t.target->id : 0, k.target);
        if (t.target) {
            // The target has to point into the scene's own list, not at a copy, so it is good only
            // while that list stays as it is.
            EXPECT_GE(t.target, scene.terrain.bodies.data());
            EXPECT_LT(t.target, scene.terrain.bodies.data() + scene.terrain.bodies.size());
        }
        EXPECT_FLOAT_EQ(t.level, k.level);
        EXPECT_EQ(t.ground, k.ground);
        EXPECT_EQ(t.submerged, k.submerged);
    }
}

TEST(Waterfalls, WaterUnderTheGroundDoesNotCatchTheFall) {
    struct Case {
        const char* what;
        float ground;
        int target;
        float level;
    };
    // The sea is at level 0 in all three cases; only the height of the ground changes.
    const Case cases[] = {
        {"a plateau above the sea lands on its ground", 5.0f, 0, 5.0f},
        {"a cliff over the sea lands in it", -3.0f, 1, 0.0f},
        {"a beach within the surface's slack still lands in the sea", 0.05f, 1, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Scene scene;
        scene.terrain.bodies = {Lake(1, 0.0f)};
        const float height = k.ground;
        const auto ground = [height](float, float) { return height; };
        // The third argument gives the ground a fall can land on, the fourth the ground that can
        // bury water. Passing the same function for both makes the two agree.
        const FallTarget t = ResolveFall(scene, Fall(9, 0, 10, 0), ground, ground);
        // Without the real ground beside it, nothing buries the sea.
        EXPECT_EQ(ResolveFall(scene, Fall(9, 0, 10, 0), ground).target, &scene.terrain.bodies[0]);
        EXPECT_EQ(t.target ? t.target->id : 0, k.target);
        EXPECT_FLOAT_EQ(t.level, k.level);
        // Ground and target exclude each other: the flag is set just when no body catches the
        // fall.
        EXPECT_EQ(t.ground, k.target == 0);
    }
    // A lake whose surface lies under the ground where the fall lands (its
    // bed never dug) does not catch it either, and the water under the lake
    // is not on top there: the fall lands on the ground.
    Scene scene;
    // Lake 2 at level 2 would catch the fall near z = 1.13, but the ground there is at 3. Lake 1
    // at -4 lies under that ground as well.
    scene.terrain.bodies = {Lake(1, -4.0f), Lake(2, 2.0f, Rect(-3, 1, 3, 5))};
    const auto buried = [](float, float z) {
        return z > 0.5f ? 3.0f : -5.0f;  // the lake's rectangle is buried
    };
    const FallTarget t = ResolveFall(scene, Fall(9, 0, 5, 0), buried, buried);
    EXPECT_EQ(t.target, nullptr);
    EXPECT_TRUE(t.ground);
    EXPECT_FLOAT_EQ(t.level, 3.0f);
}

// Where a fall lands depends on the ground's height, and that height on where it lands, so the
// result comes from repeated estimates. The test repeats the same four rounds and asks for exact
// equality.
TEST(Waterfalls, GroundLandingFollowsTheSlopeFourTimes) {
    Scene scene;
    Waterfall w = Fall(1, 0, 10, 0);
    // Ground falling away along +z: each landing estimate moves the point.
    const auto slope = [](float, float z) { return 2.0f - 0.5f * z; };
    const FallTarget t = ResolveFall(scene, w, slope);
    // The first guess is the ground right under the outlet, height 2. The rounds then give about
    // 1.189, 1.157, 1.156 and 1.156; a fifth would still move the value by some millionths, which
    // the exact comparison would notice.
    float h = slope(0, 0);
    for (int i = 0; i < 4; ++i) h = slope(0, Waterfalls::Landing(w, h).y);
    EXPECT_TRUE(t.ground);
    EXPECT_EQ(t.target, nullptr);
    EXPECT_EQ(t.level, h);
    EXPECT_LT(t.level, 2.0f - 0.5f * 1.6f);  // lands beyond the first estimate

    // Through the scene's terrain: flat 0 outside its extent.
    scene.terrain.width = scene.terrain.depth = 10.0f;
    // Three samples a side make the nine heights set below, all 1.5, so any landing inside the
    // extent must read 1.5.
    scene.terrain.samples = 3;
    scene.terrain.heights = SharedGrid<float>(9, 1.5f);
    EXPECT_FLOAT_EQ(Waterfalls::Receiving(scene, w).level, 1.5f);
    // At x = 40 the fall is far outside the 10 m terrain.
    w.x = 40.0f;
    EXPECT_EQ(Waterfalls::Receiving(scene, w).level, 0.0f);
}

TEST(Waterfalls, OnlyFallingWaterfallsCountAndTheFirst16Impacts) {
    Scene scene;
    // Both lakes have outlines on purpose: a whole-map lake would also catch the fall at (300,
    // 300) that is meant to hit the ground.
    scene.terrain.bodies = {Lake(1, 0.0f, Rect(-100, -100, 100, 100)),
                            Lake(2, 3.0f, Rect(200, 0, 210, 10))};
    for (int i = 0; i < 20; ++i) {
        Waterfall w = Fall(100 + i, -90.0f + 8.0f * static_cast<float>(i), 6.0f, 0.0f);
        // Foam runs 0, 0.1, 0.2, 0.3, 0.4 and starts over, so an impact taken from the wrong
        // neighbour shows up. A foam of 0 still makes an impact.
        w.foam = 0.1f * static_cast<float>(i % 5);
        scene.waterfalls.push_back(w);
    }
    Waterfall ground = Fall(200, 300, 6, 300);  // no water there
    Waterfall low = Fall(201, 0, 0.1f, 50);     // 0.1 above the lake: not falling
    Waterfall off = Fall(202, 10, 6, 10);
    off.enabled = false;
    Waterfall second = Fall(203, 205, 8, 2);  // into lake 2
    // These three go in front and must not use up any of the 16 places. The twenty falls over lake
    // 1 therefore start at index 3.
    scene.waterfalls.insert(scene.waterfalls.begin(), {ground, low, off});
    scene.waterfalls.push_back(second);

    const auto impacts = Waterfalls::ImpactSources(scene);
    ASSERT_EQ(impacts.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const Waterfall& w = scene.waterfalls[3 + i];
        const Vector2 at = Waterfalls::Landing(w, 0.0f);
        EXPECT_EQ(impacts[i].x, at.x);
        EXPECT_EQ(impacts[i].z, at.y);
        EXPECT_FLOAT_EQ(impacts[i].radius, 1.3f);
        EXPECT_EQ(impacts[i].foam, w.foam);
        // The body is an index into the scene's list, not an id: lake 1 is at index 0.
        EXPECT_EQ(impacts[i].body, 0);
        EXPECT_EQ(impacts[i].level, 0.0f);
    }

    // Boxes for all that fall, the ground landing included.
    const auto boxes = Waterfalls::ActiveBounds(scene);
    // Twenty falls into lake 1, one onto the ground and one into lake 2. The box list is not cut
    // at 16 as the impacts are.
    ASSERT_EQ(boxes.size(), 22u);
    const BoundingBox first = Waterfalls::Bounds(ground, 0.0f);
    EXPECT_EQ(boxes[0].min.x, first.min.x);
    EXPECT_EQ(boxes[0].max.z, first.max.z);

    // Lake 2 is the second body of the list.
    scene.waterfalls.erase(scene.waterfalls.begin() + 3, scene.waterfalls.begin() + 23);
    const auto onlySecond = Waterfalls::ImpactSources(scene);
    ASSERT_EQ(onlySecond.size(), 1u);
    EXPECT_EQ(onlySecond[0].body, 1);
    EXPECT_EQ(onlySecond[0].level, 3.0f);
    // The outlet is at 0.1. A drop of exactly 0.1 does not count as falling, while one of 0.1001
    // does.
    EXPECT_FALSE(Waterfalls::Falling(low, FallTarget{nullptr, 0.0f, false, false}));
    EXPECT_TRUE(Waterfalls::Falling(low, FallTarget{nullptr, -0.0001f, true, false}));
}

TEST(Waterfalls, BoundsCoverOutletAndLanding) {
    Waterfall w = Fall(1, 10, 8, -4);
    w.width = 5.0f;
    const float reach = Waterfalls::Reach(w, 2.0f);
    const BoundingBox b = Waterfalls::Bounds(w, 2.0f);
    // Margin around the fall on the ground plane: 2.8 + 4 = 6.8, so x runs from 3.2 to 16.8. In
    // height the box goes from 0.5 under the level to 4 over the outlet.
    const float m = 0.56f * 5.0f + 4.0f;
    EXPECT_FLOAT_EQ(b.min.x, 10.0f - m);
    EXPECT_FLOAT_EQ(b.max.x, 10.0f + m);
    EXPECT_FLOAT_EQ(b.min.y, 1.5f);
    EXPECT_FLOAT_EQ(b.max.y, 12.0f);
    EXPECT_FLOAT_EQ(b.min.z, -4.0f - m);
    EXPECT_FLOAT_EQ(b.max.z, -4.0f + reach + m);
    // A level that is not a number leaves the outlet's own height.
    const BoundingBox n = Waterfalls::Bounds(w, std::nanf(""));
    // The outlet's height 8 takes the place of the level, so the bottom is 8 - 0.5 and the box
    // stays finite.
    EXPECT_EQ(n.min.y, 7.5f);
    EXPECT_EQ(n.max.y, 12.0f);
}

TEST(Waterfalls, EffectiveOutletComesFromTheSourceBody) {
    Scene scene;
    WaterBody river;
    river.id = 4;
    river.kind = WaterBody::River;
    river.level = 3.0f;
    river.nodes = {{0, 0, 3, 5}, {10, 2, 40, 4.5f}, {20, 10, 6, 4}};
    scene.terrain.bodies = {river, Lake(7, 2.25f, Rect(50, 50, 60, 60))};
    // Placed far from both bodies, so a value taken from the source cannot be mistaken for the
    // fall's own.
    Waterfall w = Fall(1, 100, 100, 100);
    w.from = 4;
    const std::vector<RiverSample> samples = SampleRiver(scene.terrain.bodies[0]);
    ASSERT_FALSE(samples.empty());
    const Waterfall e = Waterfalls::Effective(scene, w);
    // A river pours out at its end, so the last sample gives position, height, direction and
    // width.
    EXPECT_EQ(e.x, samples.back().x);
    EXPECT_EQ(e.y, samples.back().level);
    EXPECT_EQ(e.z, samples.back().z);
    // Yaw 0 points to +z, which is why x comes first. The test calls the engine's own atan2f
    // because the comparison is exact.
    EXPECT_EQ(e.yaw, quorin_libm_atan2f(samples.back().directionX, samples.back().directionZ));
    EXPECT_EQ(e.width, std::clamp(samples.back().width, 0.25f, 24.0f));

    w.from = 7;
    const Waterfall lake = Waterfalls::Effective(scene, w);
    // A lake source only sets the height; the position stays as given.
    EXPECT_EQ(lake.x, 100.0f);
    EXPECT_EQ(lake.y, 2.25f);
    w.from = 99;  // no such body: the waterfall as given
    EXPECT_EQ(Waterfalls::Effective(scene, w).y, 100.0f);
}

TEST(Waterfalls, MeshesHaveThreeLevels) {
    // Six vertices per cell: 32 x 96 cells, then 16 x 48, then 8 x 24. Each level halves both
    // counts and so keeps a quarter of the vertices.
    const std::size_t curtains[3] = {18432, 4608, 1152};
    // Sum of the three particle kinds: 48 + 64 + 32 = 144, halved at each level.
    const std::size_t quads[3] = {144, 72, 36};
    // Runs one step past both ends: level -1 must give the mesh of level 0, and level 3 that of
    // level 2.
    for (int level = -1; level <= 3; ++level) {
        const int k = std::clamp(level, 0, 2);
        const Geometry c = Waterfalls::CurtainGeometry(level);
        const Geometry p = Waterfalls::ParticleGeometry(level);
        ASSERT_EQ(c.vertices.size(), curtains[k]) << level;
        ASSERT_EQ(p.vertices.size(), quads[k] * 6) << level;
        // The ring closes on itself: the last column ends at angle 0.
        const int columns = 32 >> k;
        // Second vertex of the first row's last cell, index 31 x 6 + 1 = 187 at full detail. It
        // must equal angle 0 bit for bit, or a gap could open in the ring.
        const Vertex& closing = c.vertices[static_cast<std::size_t>(columns - 1) * 6 + 1];
        EXPECT_EQ(closing.position.x, quorin_libm_cosf(0.0f));
        EXPECT_EQ(closing.position.z, quorin_libm_sinf(0.0f));
        EXPECT_EQ(closing.texcoord.x, 0.5f * closing.position.x + 0.5f);
        EXPECT_EQ(c.vertices.back().position.y, 1.0f);
        // Kinds in order with their seeds.
        const std::size_t mist = static_cast<std::size_t>(48 >> k);
        const std::size_t splash = static_cast<std::size_t>(64 >> k);
        // The seed of a kind's first particle is 197 times the kind's number: 197, 394, 591. The
        // kind itself travels in the normal's x.
        EXPECT_EQ(p.vertices[0].position.z, 197.0f);
        EXPECT_EQ(p.vertices[0].normal.x, 1.0f);
        EXPECT_EQ(p.vertices[mist * 6].position.z, 394.0f);
        EXPECT_EQ(p.vertices[mist * 6].normal.x, 2.0f);
        EXPECT_EQ(p.vertices[(mist + splash) * 6].position.z, 591.0f);
        EXPECT_EQ(p.vertices.back().normal.x, 3.0f);
        EXPECT_EQ(p.vertices[2].texcoord.x, 1.0f);
        EXPECT_EQ(p.vertices[5].position.x, -1.0f);
        EXPECT_EQ(p.vertices[5].position.y, 1.0f);
    }
}

// Culling has to come before any GPU setup: with nothing visible, Draw must return without
// initialising, which is also what lets this test run without a device.
TEST(Waterfalls, DrawWithoutVisibleWaterfallsCountsTheCulledOnly) {
    Scene scene;
    scene.terrain.bodies = {Lake(1, 0.0f)};
    scene.waterfalls = {Fall(1, 0, 6, 0), Fall(2, 50, 6, 0), Fall(3, 0, 0.05f, 0)};
    Waterfalls falls;
    Waterfalls::View view;
    view.cull = true;
    for (Vector4& plane : view.planes) plane = {0.0f, 1.0f, 0.0f, 100.0f};
    view.planes[0] = {1.0f, 0.0f, 0.0f, 1000.0f};
    // A point is inside where the plane's sum is not negative. The boxes reach down to y = -0.5,
    // so their best value is 0.5 - 50 = -49.5, and both are outside.
    view.planes[5] = {0.0f, -1.0f, 0.0f, -50.0f};  // everything below y = 50 is outside
    Waterfalls::DrawStats stats = falls.Draw(scene, view);
    EXPECT_EQ(stats.culled, 2);  // the submerged one is not even a candidate
    EXPECT_EQ(stats.drawCalls, 0);
    EXPECT_FALSE(falls.initialised);

    // Inside the planes but beyond the maximum distance.
    view.planes[5] = {0.0f, 1.0f, 0.0f, 100.0f};
    view.maxDistance = 10.0f;
    // The boxes start near z = -5, about 195 from this origin and far beyond the limit of 10.
    view.cullOrigin = {0.0f, 2.0f, -200.0f};
    stats = falls.Draw(scene, view);
    EXPECT_EQ(stats.culled, 2);
    EXPECT_FALSE(falls.initialised);
}

}  // namespace
}  // namespace quorin::core
