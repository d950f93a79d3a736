/*
 * Checks a store of static triangles sorted into square x/z cells, and the questions a moving body
 * asks of it: which triangles are near, how high the ground is and whether a spot is blocked. Add
 * drops degenerate triangles, keeps the bounds of the rest and registers each in the cells its
 * bounds cover, or in an overflow list when there are too many. Queries gather candidates by cell,
 * filter them by bounds and report each once in a fixed order. An optional height function adds
 * terrain to the ground and blocking tests. Cylinder overlap and the building of boxes and
 * cylinders from triangles are tested at the end.
 */
#include "core/physics/collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace quorin::core::physics;

namespace {

// What GroundBelow returns when there is no ground at or under the given top.
float const kMinusInfinity = -std::numeric_limits<float>::infinity();

// Compares bytes, so a query has to hand back the corners unchanged and in the order they were
// added. Even 0 and -0 would count as different.
bool Same(Triangle const& a, Triangle const& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A small flat triangle at height y covering the x/z square from (x, z) to
// (x + 0.5, z + 0.5) below its diagonal.
Triangle Flat(float x, float z, float y = 0.0f) {
    // With a side of 0.5 the triangle stays inside one cell of size 1 as long as the fractions of
    // x and z are below 0.5: 3.1 reaches to 3.6.
    return {{x, y, z}, {x + 0.5f, y, z}, {x, y, z + 0.5f}};
}

// Two triangles making a floor square from (x0, z0) to (x1, z1) at height y.
void AddFloor(CollisionWorld& world, float x0, float z0, float x1, float z1, float y) {
    world.Add({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}});
    world.Add({{x0, y, z0}, {x1, y, z1}, {x0, y, z1}});
}

// A vertical wall in the plane x = x0 from z0 to z1 and from y0 to y1.
void AddWallX(CollisionWorld& world, float x0, float z0, float z1, float y0, float y1) {
    world.Add({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}});
    world.Add({{x0, y0, z0}, {x0, y1, z1}, {x0, y1, z0}});
}

}  // namespace

TEST(CollisionWorld, CellSizeHasAFloor) {
    struct Case {
        float asked;
        float kept;
    };
    // Sizes under 0.5 are raised to 0.5, negative ones included. NaN must end there too; since it
    // fails every comparison, the order of operands in the clamp matters.
    for (Case c : {Case{0.3f, 0.5f}, Case{4.0f, 4.0f}, Case{0.5f, 0.5f}, Case{-2.0f, 0.5f},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0.5f}}) {
        CollisionWorld world(c.asked);
        EXPECT_EQ(world.CellSize(), c.kept) << c.asked;
        EXPECT_EQ(world.terrainStep, 1.0f);
        EXPECT_FALSE(world.height);
    }
}

TEST(CollisionWorld, CellsRoundDownAndSaturate) {
    CollisionWorld world(2.0f);
    struct Case {
        float x;
        std::int32_t cell;
    };
    // The cell is x divided by the size, rounded down and not toward zero: -0.01 / 2 lands in cell
    // -1. Values beyond the int32 range stop at its ends and NaN becomes 0, because converting
    // such a float to an integer directly is undefined behaviour.
    for (Case c : {Case{0.0f, 0}, Case{1.99f, 0}, Case{2.0f, 1}, Case{-0.01f, -1}, Case{-2.0f, -1},
                   Case{-2.01f, -2}, Case{3e7f, 15000000}, Case{1e30f, 2147483647},
                   Case{-1e30f, std::numeric_limits<std::int32_t>::min()},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        EXPECT_EQ(world.Cell(c.x, 0.0f).first, c.cell) << c.x;
        EXPECT_EQ(world.Cell(0.0f, c.x).second, c.cell) << c.x;
    }
}

TEST(CollisionWorld, DegenerateTrianglesAreDropped) {
    CollisionWorld world(1.0f);
    // Three ways to have no usable area: corners on one line, two equal corners, and a NaN
    // coordinate. Each is dropped before anything is recorded, so neither a triangle nor a cell is
    // left behind.
    world.Add({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    world.Add({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    world.Add({{0, std::numeric_limits<float>::quiet_NaN(), 0}, {1, 0, 0}, {0, 0, 1}});
    EXPECT_TRUE(world.Triangles().empty());
    EXPECT_TRUE(world.Cells().empty());
    EXPECT_TRUE(world.TrianglesNear(-10, 10, -10, 10).empty());
}

TEST(CollisionWorld, AddKeepsBoundsAndRegistersEveryCellTouched) {
    CollisionWorld world(1.0f);
    // Registration goes by the bounding rectangle, not the exact shape. At x = 2 the slanted edge
    // has already come down to z = 0.475, so the triangle never enters cell (2, 1), yet that cell
    // is among the six.
    world.Add({{0.5f, 2.0f, 0.2f}, {2.5f, -1.0f, 0.2f}, {0.5f, 0.0f, 1.3f}});
    ASSERT_EQ(world.Triangles().size(), 1u);
    CollisionWorld::Stored const& s = world.Triangles()[0];
    EXPECT_EQ(s.minY, -1.0f);
    EXPECT_EQ(s.maxY, 2.0f);
    EXPECT_EQ(s.minX, 0.5f);
    EXPECT_EQ(s.maxX, 2.5f);
    EXPECT_EQ(s.minZ, 0.2f);
    EXPECT_EQ(s.maxZ, 1.3f);
    // Cells x 0..2 by z 0..1.
    EXPECT_EQ(world.Cells().size(), 6u);
    // Clear empties triangles and cells but keeps the cell size, so the world can be filled again.
    world.Clear();
    EXPECT_TRUE(world.Triangles().empty());
    EXPECT_TRUE(world.Cells().empty());
    EXPECT_EQ(world.CellSize(), 1.0f);
}

TEST(CollisionWorld, HeightRangeSpansEveryStoredTriangleAndNoDroppedOne) {
    float const inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<Triangle> triangles;
    };
    const Case cases[] = {
        {"none", {}},
        {"one", {{{0.5f, 2.0f, 0.2f}, {2.5f, -1.0f, 0.2f}, {0.5f, 0.0f, 1.3f}}}},
        {"a floor and a ramp",
         {{{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}}, {{0, 0, 0}, {2, 3.5f, 0}, {0, 0, 2}}}},
        // The degenerate ones reach far higher and lower but are never stored.
        {"with degenerate ones",
         {{{0, 9, 0}, {1, 10, 1}, {2, 11, 2}},
          {{0, 1, 0}, {1, -0.5f, 0}, {0, 0.25f, 1}},
          {{0, -20, 0}, {0, -20, 0}, {1, -20, 0}}}},
    };
    // The range kept by the world is compared with a fresh scan of the stored triangles. An empty
    // world gives plus infinity as lowest and minus infinity as highest, the neutral start for
    // taking minimum and maximum, and Clear has to return to it. In the last case the range is
    // -0.5 to 1, although dropped triangles reach 11 and -20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionWorld world(1.0f);
        for (const Triangle& t : c.triangles) world.Add(t);
        float low = inf, high = -inf;
        for (const CollisionWorld::Stored& st : world.Triangles()) {
            low = std::min(low, st.minY);
            high = std::max(high, st.maxY);
        }
        EXPECT_EQ(world.LowestY(), low);
        EXPECT_EQ(world.HighestY(), high);
        if (world.Triangles().empty()) {
            EXPECT_EQ(world.LowestY(), inf);
            EXPECT_EQ(world.HighestY(), -inf);
        }
        world.Clear();
        EXPECT_EQ(world.LowestY(), inf);
        EXPECT_EQ(world.HighestY(), -inf);
    }
}

TEST(CollisionWorld, TrianglesNearReportsEachTriangleOnceInCellOrder) {
    CollisionWorld world(1.0f);
    Triangle const wide{{0.5f, 0, 0.2f}, {2.5f, 0, 0.2f}, {0.5f, 0, 0.6f}};  // cells x 0..2
    world.Add(wide);
    // The triangle is registered in three cells that the query visits, but must be reported once.
    EXPECT_EQ(world.TrianglesNear(0, 3, 0, 1).size(), 1u);
    // The vector starts with a leftover triangle, to show that a query replaces the contents and
    // doesn't append.
    std::vector<Triangle> out{Flat(9, 9)};
    world.TrianglesNear(2.1f, 2.9f, 0.0f, 0.9f, out);  // only the last cell
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(Same(out[0], wide));
    // Still cell 2, but the triangle ends at x = 2.5, so the bounds filter rejects what the cell
    // lookup finds.
    world.TrianglesNear(2.6f, 2.9f, 0.0f, 0.9f, out);  // beyond its bounds
    EXPECT_TRUE(out.empty());

    // Added out of order: the answer goes by cell x, then z, then addition.
    CollisionWorld grid(1.0f);
    // Their cells are (3, 0), (1, 2), (1, 0) and (1, 0). The last two share a cell and keep the
    // order in which they were added.
    Triangle const t0 = Flat(3.1f, 0.1f);
    Triangle const t1 = Flat(1.1f, 2.1f);
    Triangle const t2 = Flat(1.1f, 0.1f);
    Triangle const t3 = Flat(1.2f, 0.2f);
    for (Triangle const& t : {t0, t1, t2, t3}) {
        grid.Add(t);
    }
    std::vector<Triangle> const near = grid.TrianglesNear(0, 4, 0, 4);
    ASSERT_EQ(near.size(), 4u);
    EXPECT_TRUE(Same(near[0], t2));
    EXPECT_TRUE(Same(near[1], t3));
    EXPECT_TRUE(Same(near[2], t1));
    EXPECT_TRUE(Same(near[3], t0));

    // A reversed rectangle covers nothing; a rectangle touching a bound
    // counts (inclusive overlap).
    EXPECT_TRUE(grid.TrianglesNear(4, 0, 0, 4).empty());
    EXPECT_TRUE(grid.TrianglesNear(0, 4, 4, 0).empty());
    // The rectangle starts where t0 ends, at x = 3.6, and has no depth in z, yet both count as
    // overlap.
    EXPECT_EQ(grid.TrianglesNear(3.6f, 3.7f, 0.1f, 0.1f).size(), 1u);
}

TEST(CollisionWorld, HugeRectanglesGiveTheSameAnswerAsTightOnes) {
    CollisionWorld world(0.5f);
    for (int i = 0; i < 20; ++i) {
        // The x positions jump about between -6 and 6, so order of adding differs from cell order
        // and a wrong sort would show.
        world.Add(Flat(static_cast<float>(i * 7 % 13) - 6.0f, static_cast<float>(i % 5) * 1.5f));
    }
    std::vector<Triangle> const tight = world.TrianglesNear(-7, 8, -1, 8);
    // The cell range saturates at the int32 limits here, so visiting every index in it would never
    // finish. The answer must nevertheless match the tight query in content and order.
    std::vector<Triangle> const huge = world.TrianglesNear(-1e30f, 1e30f, -1e30f, 1e30f);
    ASSERT_EQ(tight.size(), 20u);
    ASSERT_EQ(huge.size(), tight.size());
    for (std::size_t i = 0; i < tight.size(); ++i) {
        EXPECT_TRUE(Same(tight[i], huge[i])) << i;
    }
}

TEST(CollisionWorld, TrianglesSpanningTooManyCellsStayBoundedAndAnswerInPlace) {
    CollisionWorld world(1.0f);
    Triangle const a = Flat(2.1f, 2.1f);
    // Its 10201 cells are over the limit, so it goes to the overflow list. The small ones need
    // only cells (2, 2), (2, 3) and (3, 2).
    Triangle const big{{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};  // 101 x 101 cells
    Triangle const b = Flat(2.2f, 2.2f);
    Triangle const c = Flat(2.1f, 3.1f);
    Triangle const d = Flat(3.1f, 2.1f);
    for (Triangle const& t : {a, big, b, c, d}) {
        world.Add(t);
    }
    EXPECT_EQ(world.Overflow().size(), 1u);
    EXPECT_LE(world.Cells().size(), 4u);
    // As if registered per cell: the big one is reported in cell (2, 2),
    // after a and before b, exactly once.
    std::vector<Triangle> const near = world.TrianglesNear(2, 6, 2, 6);
    // An overflow triangle has to be merged in at the first queried cell it covers, ranked there
    // by order of adding. It was added second, after a and before b, so that is its place in cell
    // (2, 2).
    ASSERT_EQ(near.size(), 5u);
    EXPECT_TRUE(Same(near[0], a));
    EXPECT_TRUE(Same(near[1], big));
    EXPECT_TRUE(Same(near[2], b));
    EXPECT_TRUE(Same(near[3], c));
    EXPECT_TRUE(Same(near[4], d));
    // TrianglesNear looks at bounds only; the exact shape doesn't matter to it.
    EXPECT_EQ(world.TrianglesNear(50, 51, 20, 21).size(), 1u);
    EXPECT_TRUE(world.TrianglesNear(101, 102, 20, 21).empty());  // outside its bounds

    // GroundBelow does test the shape. 40 + 30 is under 100, inside the slanted edge; 80 + 80 is
    // beyond it, though still within the bounds.
    EXPECT_EQ(world.GroundBelow(40, 30, 1), 0.0f);
    EXPECT_EQ(world.GroundBelow(80, 80, 1), kMinusInfinity);

    // Walls of kilometres, and a triangle of astronomical size, cost one
    // entry each.
    CollisionWorld walls(0.5f);
    // Two triangles for the wall and one for each Add below make four overflow entries.
    AddWallX(walls, 5.0f, -2500.0f, 2500.0f, 0.0f, 3.0f);
    walls.Add({{0, 0, -1e6f}, {0, 0, 1e6f}, {0, 3, 0}});
    walls.Add({{-1e30f, 0, -1e30f}, {1e30f, 0, -1e30f}, {0, 0, 1e30f}});
    EXPECT_EQ(walls.Overflow().size(), 4u);
    EXPECT_TRUE(walls.Cells().empty());
    Body const body{0.3f, 1.8f, 0.3f, 0.0f};
    // With radius 0.3 a body at x = 4.8 reaches 5.1 and hits the wall at 5, while one at 4.6
    // reaches only 4.9. The giant flat triangle lies at foot height, below the step, and so blocks
    // nothing.
    EXPECT_TRUE(walls.Blocked({4.8f, 0, 123}, body));
    EXPECT_FALSE(walls.Blocked({4.6f, 0, 123}, body));
    EXPECT_TRUE(walls.Blocked({0.1f, 0, 1000}, body));
    EXPECT_FALSE(walls.Blocked({0.4f, 0, 1000}, body));
}

TEST(CollisionWorld, GroundBelowTakesTheHighestGroundUnderTheTop) {
    CollisionWorld world(1.0f);
    AddFloor(world, 0, 0, 1, 1, 2.0f);
    EXPECT_EQ(world.GroundBelow(0.4f, 0.3f, 2.0f), 2.0f);
    // The bounds test has no tolerance: the floor's minY is above the top.
    EXPECT_EQ(world.GroundBelow(0.4f, 0.3f, 1.9999f), kMinusInfinity);
    EXPECT_EQ(world.GroundBelow(1.5f, 0.3f, 5.0f), kMinusInfinity);

    // A slope whose height at the point is 2.00005 (minY 1) is found from
    // top 2, within the 0.0001 tolerance.
    CollisionWorld slope(1.0f);
    // The height rises by 2.0001 over two units of x, so at x = 1 it is 1 + 1.00005. From top
    // 1.99985 the gap is 0.0002, more than the tolerance allows.
    slope.Add({{0, 1, 0}, {0, 1, 2}, {2, 3.0001f, 0}});
    float const h = slope.GroundBelow(1.0f, 0.5f, 2.0f);
    EXPECT_GT(h, 2.0f);
    EXPECT_NEAR(h, 2.00005f, 2e-6f);
    EXPECT_EQ(slope.GroundBelow(1.0f, 0.5f, 1.99985f), kMinusInfinity);

    // A point on the shared x/z edge of a low and a high triangle is inside
    // both: the higher wins while it is under the top.
    CollisionWorld step(1.0f);
    step.Add({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    step.Add({{1, 1, 0}, {0, 1, 1}, {1, 1, 1}});
    EXPECT_EQ(step.GroundBelow(0.5f, 0.5f, 5.0f), 1.0f);
    // With the top at 0.5 the upper triangle is out of reach, so the answer falls back to the
    // lower one.
    EXPECT_EQ(step.GroundBelow(0.5f, 0.5f, 0.5f), 0.0f);

    // Vertical triangles give no ground.
    CollisionWorld wall(1.0f);
    // Seen from above, a vertical triangle is a line without area, so no height can be
    // interpolated on it.
    AddWallX(wall, 0.5f, 0.0f, 1.0f, 0.0f, 2.0f);
    EXPECT_EQ(wall.GroundBelow(0.5f, 0.5f, 5.0f), kMinusInfinity);
}

TEST(CollisionWorld, GroundBelowCombinesTerrainAndTriangles) {
    CollisionWorld world(1.0f);
    // NaN from the height function means there is no terrain at that point; it must not spread
    // into the result.
    world.height = [](float x, float) { return x < 0.0f ? std::nanf("") : 0.0f; };
    AddFloor(world, 0, 0, 1, 1, 1.0f);
    // The higher of terrain and triangles wins, as long as it is not above the top: 1 from top 2,
    // but the terrain's 0 from top 0.5.
    EXPECT_EQ(world.GroundBelow(0.5f, 0.2f, 2.0f), 1.0f);
    EXPECT_EQ(world.GroundBelow(0.5f, 0.2f, 0.5f), 0.0f);
    // Terrain gets the 0.0001 tolerance directly, as it has no bounds test before it: 0 is found
    // from -0.00005 but not from -0.001.
    EXPECT_EQ(world.GroundBelow(3.0f, 3.0f, -0.00005f), 0.0f);
    EXPECT_EQ(world.GroundBelow(3.0f, 3.0f, -0.001f), kMinusInfinity);
    EXPECT_EQ(world.GroundBelow(-3.0f, 3.0f, 10.0f), kMinusInfinity);  // NaN terrain
}

TEST(CollisionWorld, BlockedOnlyByGeometryBetweenStepAndHead) {
    Body const body{0.3f, 1.8f, 0.3f, 0.0f};
    struct Case {
        char const* what;
        float y0;
        float y1;
        float x;
        bool blocked;
    };
    // A wall in the plane x = 1 spanning z -5..5; feet at (0.8, 0, 0).
    for (Case c : {Case{"full wall", 0.0f, 3.0f, 1.0f, true},
                   Case{"kerb up to the step", -1.0f, 0.3f, 1.0f, false},
                   Case{"kerb just above the step", -1.0f, 0.31f, 1.0f, true},
                   Case{"ceiling from the head up", 1.8f, 3.0f, 1.0f, false},
                   Case{"beam just under the head", 1.79f, 3.0f, 1.0f, true},
                   Case{"wall out of reach", 0.0f, 3.0f, 1.11f, false}}) {
        // Only geometry strictly between feet plus step and feet plus height blocks, here between
        // 0.3 and 1.8. A wall ending at 0.3 can be stepped on and one starting at 1.8 clears the
        // head. Sideways the body reaches 0.8 + 0.3 = 1.1, just short of 1.11.
        CollisionWorld world(1.0f);
        AddWallX(world, c.x, -5.0f, 5.0f, c.y0, c.y1);
        EXPECT_EQ(world.Blocked({0.8f, 0.0f, 0.0f}, body), c.blocked) << c.what;
    }
    CollisionWorld empty(1.0f);
    EXPECT_FALSE(empty.Blocked({0, 0, 0}, body));
}

TEST(CollisionWorld, BlockedSamplesTheTerrainUnderTheRim) {
    Body const body{0.5f, 1.8f, 0.3f, 0.0f};
    CollisionWorld world(1.0f);
    world.height = [](float, float) { return 0.0f; };
    EXPECT_FALSE(world.Blocked({2, 0, 2}, body));
    // Raised only around the rim sample at +z.
    world.height = [](float x, float z) {
        // The sample lies at (2, 2.5). Its height of 0.31 is over the step limit of 0.3; raising
        // the feet by 0.02 lifts the limit to 0.32.
        return std::fabs(x - 2.0f) < 0.01f && z > 2.45f ? 0.31f : 0.0f;
    };
    EXPECT_TRUE(world.Blocked({2, 0, 2}, body));
    EXPECT_FALSE(world.Blocked({2, 0.02f, 2}, body));  // the step now clears it
    // Between two rim samples nothing is seen: only nine samples are taken.
    world.height = [](float x, float z) {
        // This spike crosses the rim a little to the side of the +z sample, so no sample lands on
        // it. Terrain features narrower than the gap between samples can go unnoticed.
        return x > 2.15f && x < 2.25f && z > 2.4f ? 5.0f : 0.0f;
    };
    EXPECT_FALSE(world.Blocked({2, 0, 2}, body));
}

TEST(CollisionWorld, CylinderTouchesTriangles) {
    struct Case {
        char const* what;
        Triangle t;
        bool touches;
    };
    Point const p{0, 0};
    float const r = 0.5f;
    // Only the part of a triangle between the bottom at 0 and the top at 2 counts. The second
    // slanted case starts near the axis but at y = -1; by the time it rises to 0 it is at x =
    // 0.75, outside the radius. The first floor has no corner or edge within the radius, so the
    // axis being inside the triangle has to be tested as well. Lying exactly on the rim is not
    // touching.
    for (Case c : {
             Case{"floor around the axis, inside the height",
                  {{-2, 1, -2}, {2, 1, -2}, {0, 1, 3}},
                  true},
             Case{"floor around the axis, below", {{-2, -1, -2}, {2, -1, -2}, {0, -1, 3}}, false},
             Case{"floor around the axis, above", {{-2, 3, -2}, {2, 3, -2}, {0, 3, 3}}, false},
             Case{"wall within the radius", {{0.4f, -1, -2}, {0.4f, -1, 2}, {0.4f, 3, 0}}, true},
             Case{"wall beyond the radius", {{0.6f, -1, -2}, {0.6f, -1, 2}, {0.6f, 3, 0}}, false},
             Case{"slanted, only its low part near", {{0.3f, 0, 0}, {3, 5, 0}, {3, 5, 1}}, true},
             Case{"slanted, near part below the bottom",
                  {{0.3f, -1, 0}, {3, 5, 0}, {3, 5, 1}},
                  false},
             Case{"edge on the rim exactly", {{0.5f, 1, -1}, {0.5f, 1, 1}, {2, 1, 0}}, false},
             Case{"corner poking in", {{0.45f, 1, 0}, {2, 1, -1}, {2, 1, 1}}, true},
         }) {
        EXPECT_EQ(CylinderTouches(c.t, p, r, 0.0f, 2.0f), c.touches) << c.what;
    }
}

TEST(CollisionWorld, BoxesAndCylindersAreBuiltInTheirFrames) {
    Frame frame;
    frame.origin = {10, 1, -3};
    // An axis of length 2 doubles the half size of 0.5 along x, so the box runs from 9 to 11.
    frame.axisX = {2, 0, 0};  // scale is carried by the axes
    std::vector<Triangle> box;
    AppendBox(box, frame, {0.5f, 1.0f, 0.25f});
    ASSERT_EQ(box.size(), 12u);
    // The first face is z = -half, corners 0, 1, 3, 2.
    EXPECT_TRUE(Same(box[0], Triangle{{9, 0, -3.25f}, {11, 0, -3.25f}, {11, 2, -3.25f}}));
    EXPECT_TRUE(Same(box[1], Triangle{{9, 0, -3.25f}, {11, 2, -3.25f}, {9, 2, -3.25f}}));
    for (Triangle const& t : box) {
        for (Vec3 v : {t.a, t.b, t.c}) {
            EXPECT_TRUE(v.x == 9 || v.x == 11);
            EXPECT_TRUE(v.y == 0 || v.y == 2);
            EXPECT_TRUE(v.z == -3.25f || v.z == -2.75f);
        }
    }

    std::vector<Triangle> cylinder;
    // Three sides are asked for but six are built: each side gives four triangles, two for the
    // wall and one for each cap, and 24 / 4 = 6.
    AppendCylinder(cylinder, Frame{}, 1.0f, 0.5f, 3);
    EXPECT_EQ(cylinder.size(), 24u);
    // The Append functions add to the vector, so it must be emptied before the next count.
    cylinder.clear();
    AppendCylinder(cylinder, frame, 1.0f, 0.5f, 16);
    ASSERT_EQ(cylinder.size(), 64u);
    // In each group of four the last two are the caps, whose first corner is the centre: 1 + 0.5
    // on top and 1 - 0.5 below.
    EXPECT_EQ(cylinder[2].a.y, 1.5f);  // top centre
    EXPECT_EQ(cylinder[3].a.y, 0.5f);  // bottom centre
    for (Triangle const& t : cylinder) {
        Vec3 const rim = t.b;  // every triangle's second corner lies on a rim
        // Dividing by 2 undoes the scale of the x axis, so the rim can be checked as a circle of
        // radius 1.
        float const dx = (rim.x - 10.0f) / 2.0f;
        float const dz = rim.z + 3.0f;
        EXPECT_NEAR(dx * dx + dz * dz, 1.0f, 1e-5f);
    }

    CollisionWorld world(1.0f);
    AddBox(world, Frame{{0, 1, 0}}, {1, 1, 1});
    AddCylinder(world, Frame{{5, 1, 0}}, 1.0f, 1.0f, 12);
    EXPECT_EQ(world.Triangles().size(), 12u + 48u);
    // The box ends at x = 1 and the cylinder begins near 4. With radius 0.3 the body overlaps the
    // box from 1.2 but not from 1.4, and the cylinder from 3.8 but not from 3.6.
    Body const body{0.3f, 1.8f, 0.1f, 0.0f};
    EXPECT_TRUE(world.Blocked({1.2f, 0, 0}, body));
    EXPECT_FALSE(world.Blocked({1.4f, 0, 0}, body));
    EXPECT_TRUE(world.Blocked({3.8f, 0, 0}, body));
    EXPECT_FALSE(world.Blocked({3.6f, 0, 0}, body));
    EXPECT_EQ(world.GroundBelow(0.2f, 0.3f, 2.5f), 2.0f);
    EXPECT_NEAR(world.GroundBelow(5.2f, 0.3f, 2.5f), 2.0f, 1e-6f);
}
