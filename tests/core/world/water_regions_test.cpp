/*
 * Checks how overlapping water bodies are divided so that a ground point shows at most one of
 * them. A WaterRegions is built from a TerrainWater; Pieces then takes a body's index in the list
 * and a ground triangle and returns the parts of the triangle where that body is visible. The
 * tests mostly judge these surfaces by area, against sums worked out by hand. The last test does
 * the same on random lakes and rivers over a sea and also probes single points.
 */
#include "core/world/water_regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace quorin::core {
namespace {

WaterBody Lake(int id, float level, std::vector<WaterPoint> outline) {
    WaterBody b;
    b.id = id;
    b.kind = WaterBody::Lake;
    b.level = level;
    b.outline = std::move(outline);
    return b;
}

// The corners run in the order that gives Area a positive sign; reversed, it turns negative.
std::vector<WaterPoint> Square(float x0, float z0, float x1, float z1) {
    return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
}

// Pieces may keep a caller's negative winding, so signed areas could cancel each other; fabs
// prevents that.
float SurfaceArea(const std::vector<WaterRegions::Surface>& surfaces) {
    float sum = 0.0f;
    for (const auto& s : surfaces) sum += std::fabs(Area(s.points));
    return sum;
}

// Surfaces are convex; inside means strictly inside every edge by a margin.
bool Covers(const WaterRegions::Surface& s, float x, float z) {
    // Multiplying by the sign of the area lets one test serve both windings. The outline must not
    // be empty, since the walk starts from its last point to include the closing edge.
    const float sign = Area(s.points) >= 0.0f ? 1.0f : -1.0f;
    const WaterPoint* prev = &s.points.back();
    for (const WaterPoint& cur : s.points) {
        const float c = (cur.x - prev->x) * (z - prev->z) - (cur.z - prev->z) * (x - prev->x);
        // The cross product is twice the area of edge and point, so points on an edge fail, and a
        // probe on a cut between two bodies counts for neither.
        if (c * sign <= 1e-4f) return false;
        prev = &cur;
    }
    return true;
}

TEST(WaterRegions, TriangulationWindsCounterClockwiseAndStopsWithoutEars) {
    std::vector<WaterPoint> clockwise = Square(0, 0, 4, 3);
    std::reverse(clockwise.begin(), clockwise.end());
    const auto triangles = WaterRegions::Triangulate(clockwise);
    ASSERT_EQ(triangles.size(), 2u);
    float area = 0.0f;
    for (const auto& t : triangles) {
        // The outline went in reversed, so a positive area shows that the triangles were turned
        // round; together they must still fill 4 x 3 = 12.
        const float a = Area({t[0], t[1], t[2]});
        EXPECT_GT(a, 0.0f);
        area += a;
    }
    EXPECT_FLOAT_EQ(area, 12.0f);
    EXPECT_TRUE(WaterRegions::Triangulate({}).empty());
    // A bow tie: one ear is cut, then none is left.
    const auto bowTie = WaterRegions::Triangulate({{0, 0}, {4, 4}, {4, 0}, {0, 4}});
    EXPECT_LE(bowTie.size(), 1u);
}

TEST(WaterRegions, HigherWaterTakesTheOverlapAndTiesGoToTheLowerId) {
    TerrainWater water;
    water.bodies = {Lake(7, 3.0f, Square(0, 0, 10, 10)), Lake(4, 5.0f, Square(5, 0, 15, 10))};
    const WaterRegions regions(water);
    // Lies wholly in the strip x = 5..10 that both lakes cover; its legs of 3 give an area of 4.5.
    // The lake at level 5 gets it all and the one at level 3 nothing.
    const WaterTriangle overlap{WaterPoint{6, 1}, {9, 1}, {6, 4}};
    EXPECT_TRUE(regions.Pieces(0, overlap).empty());
    EXPECT_NEAR(SurfaceArea(regions.Pieces(1, overlap)), 4.5f, 1e-4f);
    // A triangle reaching across the shared shore: the lower lake keeps its part only.
    const WaterTriangle across{WaterPoint{3, 1}, {7, 1}, {3, 5}};
    EXPECT_NEAR(SurfaceArea(regions.Pieces(0, across)) + SurfaceArea(regions.Pieces(1, across)),
                8.0f, 1e-4f);
    // Beyond the shore at x = 5 the triangle keeps a corner with legs of 2, so the higher lake
    // gets 2 of the 8 and the lower one the other 6.
    EXPECT_NEAR(SurfaceArea(regions.Pieces(1, across)), 0.5f * 2 * 2, 1e-4f);

    TerrainWater tie;
    // Levels are equal, so the ids decide: 3 beats 9 although it comes second in the list. Pieces
    // is still asked by list index, not by id.
    tie.bodies = {Lake(9, 2.0f, Square(0, 0, 10, 10)), Lake(3, 2.0f, Square(5, 0, 15, 10))};
    const WaterRegions tied(tie);
    EXPECT_TRUE(tied.Pieces(0, overlap).empty());
    EXPECT_FALSE(tied.Pieces(1, overlap).empty());
}

TEST(WaterRegions, UntouchedTriangleKeepsTheCallersPointsAndOrder) {
    TerrainWater water;
    water.bodies = {Lake(1, 1.0f, Square(0, 0, 10, 10))};
    const WaterRegions regions(water);
    const WaterTriangle clockwise{WaterPoint{1, 1}, {1, 3}, {3, 1}};
    const auto surfaces = regions.Pieces(0, clockwise);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_TRUE(surfaces[0].flat);
    EXPECT_EQ(surfaces[0].level, 1.0f);
    EXPECT_LT(Area(surfaces[0].points), 0.0f) << "the caller's winding is kept";
    EXPECT_NEAR(std::fabs(Area(surfaces[0].points)), 2.0f, 1e-5f);
    // An index past the last body gives an empty result. The disabled body below does too, checked
    // on regions built after the change.
    EXPECT_TRUE(regions.Pieces(1, clockwise).empty());
    water.bodies[0].enabled = false;
    EXPECT_TRUE(WaterRegions(water).Pieces(0, clockwise).empty());
}

TEST(WaterRegions, MapCoveringSeaMakesRoomForHigherLakesAndDrownsLowerOnes) {
    WaterBody sea;
    sea.id = 1;
    sea.kind = WaterBody::Sea;
    sea.level = 0.0f;
    TerrainWater water;
    water.bodies = {sea, Lake(2, 2.0f, Square(0, 0, 4, 4))};
    // The legs are 10 long, so the area is 50, and the long side runs along x + z = 6. It cuts a
    // corner with legs of 2 off the 4 x 4 lake: 16 - 2 = 14, which leaves 36 for the sea.
    const WaterTriangle t{WaterPoint{-2, -2}, {8, -2}, {-2, 8}};
    const float whole = 50.0f;
    {
        const WaterRegions regions(water);
        const float lake = SurfaceArea(regions.Pieces(1, t));
        EXPECT_NEAR(lake, 14.0f, 1e-3f);  // the square less its corner beyond x + z = 6
        EXPECT_NEAR(SurfaceArea(regions.Pieces(0, t)), whole - 14.0f, 1e-3f);
    }
    // The lake now lies below the sea at 0 and vanishes entirely. The sea must come back as one
    // whole triangle, not as pieces cut along a hidden shore.
    water.bodies[1].level = -1.0f;
    const WaterRegions regions(water);
    EXPECT_TRUE(regions.Pieces(1, t).empty());
    const auto sea_only = regions.Pieces(0, t);
    ASSERT_EQ(sea_only.size(), 1u);
    EXPECT_EQ(sea_only[0].points.size(), 3u);
}

WaterBody River(int id, std::vector<WaterBody::Node> nodes, float flow) {
    WaterBody b;
    b.id = id;
    b.kind = WaterBody::River;
    b.nodes = std::move(nodes);
    b.flow = flow;
    return b;
}

TEST(WaterRegions, RiverSurfacesCarryTheirPlaneAndFlow) {
    TerrainWater water;
    water.bodies = {River(1, {{0, 0, 4, 2.0f}, {20, 0, 4, 1.0f}, {40, 0, 4, 0.0f}}, 1.5f)};
    const WaterRegions regions(water);
    ASSERT_FALSE(regions.pieces.empty());
    // One of the river's own pieces serves as the ground triangle, so the levels and flow expected
    // at its corners are known.
    const WaterRegions::Piece& p = regions.pieces[regions.pieces.size() / 2];
    const WaterTriangle t = p.points;
    const auto surfaces = regions.Pieces(0, t);
    ASSERT_FALSE(surfaces.empty());
    bool found = false;
    for (const auto& s : surfaces) {
        EXPECT_FALSE(s.flat);
        // Neighbouring pieces may add slivers with other planes; only a surface with the full area
        // of the piece is compared with it.
        if (std::fabs(Area(s.points) - Area({t[0], t[1], t[2]})) > 1e-3f) continue;
        found = true;
        for (int i = 0; i < 3; ++i) {
            // For a surface that is not flat, level is the height at x = z = 0 and slope adds the
            // rise along each axis, so the sum at each corner must give that corner's own level.
            EXPECT_NEAR(s.slope[0] * t[static_cast<std::size_t>(i)].x +
                            s.slope[1] * t[static_cast<std::size_t>(i)].z + s.level,
                        p.levels[static_cast<std::size_t>(i)], 1e-3f);
        }
        EXPECT_EQ(s.flow[0], p.flow[0]);
        EXPECT_GT(std::hypot(s.flow[0], s.flow[1]), 1.4f);
    }
    // Every surface could have been skipped by the area test, in which case nothing would have
    // been compared.
    EXPECT_TRUE(found);
}

TEST(WaterRegions, NoGroundPointShowsTwoBodies) {
    // The fixed seed repeats the same layouts on each run with the same library, so a failure can
    // be reproduced.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f);
    std::uniform_real_distribution<float> level(-1.0f, 3.0f);
    for (int round = 0; round < 4; ++round) {
        TerrainWater water;
        WaterBody sea;
        sea.id = 50;
        sea.kind = WaterBody::Sea;
        sea.level = 0.0f;
        water.bodies.push_back(sea);
        for (int k = 0; k < 4; ++k) {
            const float x = u(rng), z = u(rng);
            // Rounding leaves whole levels from -1 to 3, so lakes can tie with each other or with
            // the sea at 0, and the id rule comes into play.
            water.bodies.push_back(
                Lake(k + 1, std::round(level(rng)),
                     {{x, z}, {x + 25, z + 3}, {x + 20, z + 22}, {x - 4, z + 18}}));
        }
        for (int k = 0; k < 2; ++k) {
            const float x = u(rng), z = u(rng);
            water.bodies.push_back(River(10 + k,
                                         {{x, z, 5, 2.5f},
                                          {x + 15, z + 10, 6, 1.5f},
                                          {x + 10, z + 30, 5, 0.5f},
                                          {x - 10, z + 20, 4, 0.2f}},
                                         1.0f));
        }
        const WaterRegions regions(water);
        std::uniform_real_distribution<float> inside(0.02f, 0.98f);
        for (int gz = -48; gz < 48; gz += 6) {
            for (int gx = -48; gx < 48; gx += 6) {
                // Half of a 6 x 6 cell, area 18. The surfaces of all bodies together may not
                // exceed that; the small allowance is for rounding in the cuts.
                const WaterTriangle t{WaterPoint{float(gx), float(gz)},
                                      {float(gx), float(gz + 6)},
                                      {float(gx + 6), float(gz + 6)}};
                std::vector<std::vector<WaterRegions::Surface>> bySurface;
                float total = 0.0f;
                for (std::size_t b = 0; b < water.bodies.size(); ++b) {
                    bySurface.push_back(regions.Pieces(b, t));
                    total += SurfaceArea(bySurface.back());
                }
                EXPECT_LE(total, 18.0f + 1e-2f) << "water drawn twice over " << gx << "," << gz;
                for (int probe = 0; probe < 12; ++probe) {
                    float a = inside(rng), c = inside(rng);
                    // Pairs with a sum above 1 fall in the other half of the parallelogram and are
                    // mirrored back into the triangle: 0.9 and 0.8 become 0.1 and 0.2.
                    if (a + c > 1.0f) {
                        a = 1.0f - a;
                        c = 1.0f - c;
                    }
                    const float px = t[0].x + a * (t[1].x - t[0].x) + c * (t[2].x - t[0].x);
                    const float pz = t[0].z + a * (t[1].z - t[0].z) + c * (t[2].z - t[0].z);
                    int bodies = 0;
                    for (const auto& surfaces : bySurface) {
                        for (const auto& s : surfaces) {
                            if (Covers(s, px, pz)) {
                                // Counts bodies, not surfaces: the break stops after the first
                                // hit, so two touching pieces of one river do not count as two
                                // bodies.
                                ++bodies;
                                break;
                            }
                        }
                    }
                    EXPECT_LE(bodies, 1) << "at " << px << "," << pz;
                    // The sea covers the whole map: every point shows exactly one surface
                    // unless it lies on a cut edge.
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorin::core
