/*
 * Checks the open sea drawn past a map's edge and the ground skirt that falls away under it,
 * against figures worked out by hand. The first tests pin the pure rules: ring distances, skirt
 * height and reach, and the strip of triangles between two lines. The later ones run the builders
 * that use them and read the results back from the vertices. Flat maps centred on the origin keep
 * the sums short: a 100 m map ends at 50 m, so a ring at distance d lies at x = 50 + d.
 */
#include "core/world/sea_rings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/world/terrain_geometry.h"
#include "core/world/terrain_shading.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

Terrain Flat(int samples, float side, float height) {
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = side;
    t.samples = samples;
    t.Fill([height](float, float) { return height; });
    return t;
}

WaterBody Sea(int id, float level) {
    WaterBody b;
    b.id = id;
    b.kind = WaterBody::Sea;
    b.level = level;
    return b;
}

TEST(SeaRings, RingDistancesAndSkirtRules) {
    const Terrain t = Flat(101, 100.0f, 10.0f);
    // Each step is four times the last, 8, 32, 128, 512 and 2048 m, and the list ends with the
    // first ring at or past the limit: 680 falls short of 1000, so 2728 is added.
    EXPECT_EQ(RingDistances(t, 1000.0f), (std::vector<float>{8, 40, 168, 680, 2728}));
    EXPECT_EQ(RingDistances(t, 1.0f), (std::vector<float>{8})) << "at least one ring";

    World world(ProjectPaths{});
    EXPECT_FLOAT_EQ(SkirtGround(world, t, 70.0f, 0.0f), 5.0f);  // 20 m east of the edge at 10 m
    Terrain window = t;
    window.skirt = true;
    window.skirtHeight = 0.0f;
    // A window's skirt eases down to skirtHeight over 64 m instead of falling 1 m in 4. Here u =
    // 0.3125, the eased share is about 0.232 and the ground stands near 7.68 m.
    const float u = 20.0f / 64.0f;
    EXPECT_NEAR(SkirtGround(world, window, 70.0f, 0.0f), 10.0f * (1.0f - u * u * (3.0f - 2.0f * u)),
                1e-5f);

    Terrain high = Flat(11, 10.0f, 30.0f);
    // The reach is 4 * (30 - (0 - 2)) = 128 m, cut to the limit in the next case. Ground at 5 m
    // gives only 28 m, so the 40 m minimum applies.
    EXPECT_EQ(SkirtReachFor(high, 0.0f, 1000.0f), 128.0f);
    EXPECT_EQ(SkirtReachFor(high, 0.0f, 100.0f), 100.0f);
    EXPECT_EQ(SkirtReachFor(Flat(11, 10.0f, 5.0f), 0.0f, 1000.0f), 40.0f);
    EXPECT_EQ(SkirtReachFor(window, 0.0f, 1000.0f), 64.0f);
    Terrain bare;
    EXPECT_EQ(SkirtReachFor(bare, 0.0f, 1000.0f), 40.0f);

    WaterBody sea = Sea(1, 0.0f);
    sea.swellHeight = 3.0f;
    // A sea's skirt is 0.6 of its swell, 0.6 * 3 = 1.8 m, and never under 0.5 m: a swell of 0.2
    // would give 0.12. A lake ignores its swell.
    EXPECT_FLOAT_EQ(WaterSkirt(sea), 1.8f);
    sea.swellHeight = 0.2f;
    EXPECT_FLOAT_EQ(WaterSkirt(sea), 0.5f);
    WaterBody lake;
    lake.swellHeight = 3.0f;
    EXPECT_EQ(WaterSkirt(lake), 0.5f);
}

TEST(SeaRings, ZipperFacesUpAndCoversTheBand) {
    const std::vector<Vector3> inner{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const std::vector<Vector3> outer{{-5, 0, -5}, {8, 0, -5}};
    std::vector<Vector3> tris;
    Zipper(inner, outer, tris);
    ASSERT_EQ(tris.size() % 3, 0u);
    float area = 0.0f;
    for (std::size_t i = 0; i < tris.size(); i += 3) {
        // This is the y part of the face normal with its sign turned, so zero or less means facing
        // up. Zero lets degenerate triangles pass.
        const float c = (tris[i + 1].x - tris[i].x) * (tris[i + 2].z - tris[i].z) -
                        (tris[i + 1].z - tris[i].z) * (tris[i + 2].x - tris[i].x);
        EXPECT_LE(c, 0.0f) << "faces up like the ground";
        area += -0.5f * c;
    }
    EXPECT_FLOAT_EQ(area, 0.5f * (3.0f + 13.0f) * 5.0f);  // the trapezoid between the lines
}

TEST(SeaRings, OpenSeaForEveryMapCoveringSeaAndOneSkirt) {
    World world(ProjectPaths{});
    Terrain t = Flat(101, 100.0f, 10.0f);
    t.bodies = {Sea(1, 0.0f), Sea(2, -1.0f)};
    Geometry ground, water, extras;
    BuildTerrainExtras(world, t, ground, water, extras);
    ASSERT_FALSE(water.vertices.empty());
    float reach = 0.0f;
    int first = 0, second = 0;
    for (const Vertex& v : water.vertices) {
        // Red tells the bodies apart: 255 for the first in the list, 254 for the second.
        if (v.color.r == 255) {
            ++first;
            EXPECT_EQ(v.position.y, 0.0f);
        } else {
            EXPECT_EQ(v.color.r, 254);
            EXPECT_EQ(v.position.y, -1.0f);
            ++second;
        }
        reach = std::max(reach, v.position.x);
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(reach, 50.0f + 2728.0f);
    // One skirt, with the first sea's level: reach max(40, 4 * (10 - (0 - 2))) = 48 m,
    // so the rings at 8, 40 and 168 m.
    ASSERT_FALSE(ground.vertices.empty());
    float skirtReach = 0.0f;
    for (const Vertex& v : ground.vertices) {
        skirtReach = std::max(skirtReach, v.position.x);
        EXPECT_EQ(v.texcoord.y, 1.0f);
        EXPECT_NEAR(v.position.y, SkirtGround(world, t, v.position.x, v.position.z), 1e-4f);
    }
    EXPECT_EQ(skirtReach, 50.0f + 168.0f);
    EXPECT_TRUE(extras.vertices.empty());

    // The skirt keeps its look through shading; lakes get nothing here.
    Geometry shaded = ground;
    ShadeTerrain(world, t, shaded);
    for (std::size_t i = 0; i < ground.vertices.size(); ++i) {
        const Vertex& v = ground.vertices[i];
        // Vertices exactly on the edge at 50 m are left out of the comparison; those beyond it
        // must keep every byte.
        if (std::fabs(v.position.x) > 50.0f || std::fabs(v.position.z) > 50.0f) {
            EXPECT_EQ(std::memcmp(&v, &shaded.vertices[i], sizeof(Vertex)), 0);
        }
    }
    WaterBody lake;
    lake.outline = {{0, 0}, {5, 0}, {5, 5}};
    t.bodies = {lake};
    Geometry g2, w2, e2;
    BuildTerrainExtras(world, t, g2, w2, e2);
    EXPECT_TRUE(g2.vertices.empty() && w2.vertices.empty());
}

TEST(SeaRings, WholeTerrainGeometryJoinsCellsExtrasAndShading) {
    World world(ProjectPaths{});
    Terrain t = Flat(33, 64.0f, 1.0f);
    t.bodies = {Sea(1, 0.0f)};
    const TerrainGeometry g = BuildTerrainGeometry(world, t);
    EXPECT_EQ(g.sectorSize, 8.0f);
    // The 32 x 32 cells alone make 6144 vertices at two triangles each, so a larger count shows
    // that the skirt was joined on.
    EXPECT_GT(g.ground.vertices.size(), 32u * 32u * 6u);
    // Flat ground 1 m above a calm sea: water reaches under the shore by 0.5 m only,
    // so the cells have none; the open sea rings are all the water.
    for (const Vertex& v : g.water.vertices) {
        EXPECT_TRUE(std::fabs(v.position.x) >= 32.0f || std::fabs(v.position.z) >= 32.0f);
    }
    EXPECT_FALSE(g.water.vertices.empty());
}

}  // namespace
}  // namespace quorin::core
