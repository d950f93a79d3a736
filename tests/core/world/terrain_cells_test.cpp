/*
 * Checks how a terrain is cut into ground and water triangles and how the ground is shaded
 * afterwards. The tests make a Terrain with Square, hand it to BuildTerrainCells with a rectangle
 * of sample indices and, where normals or material colours matter, run ShadeTerrain over the built
 * ground. That order counts, because shading rewrites vertices the builder has already placed.
 * Builds that must agree are compared byte by byte, which also fixes the order of their vertices.
 */
#include "core/world/terrain_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <utility>

#include "core/world/terrain_geometry.h"
#include "core/world/terrain_ground.h"
#include "core/world/terrain_shading.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

// The size and sample count are set before Fill, which gets only the height function and has to
// take the grid from the terrain itself. The limits of 1000 lie far beyond the heights used here:
// Hills reaches about 136 at the corner of a 1024 m square.
Terrain Square(int samples, float side, float (*height)(float, float)) {
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = side;
    t.maxHeight = 1000.0f;
    t.minHeight = -1000.0f;
    t.samples = samples;
    t.Fill(height);
    return t;
}

// Curved along both axes, so a sample generally lies off the straight line between its two
// neighbours. The seam test needs that to tell a straightened edge from the raw heights.
float Hills(float x, float z) {
    return std::sin(x * 0.37f) * 3.0f + std::cos(z * 0.21f) * 2.0f + 0.0005f * x * z;
}

TEST(TerrainCells, SizesAndSteps) {
    struct Step {
        int samples;
        int step;
    };
    // The cases sit on both sides of each limit: 513 samples make 512 cells and keep step 1, 514
    // make 513 cells and need step 2, and likewise 1025 and 1026 around 1024 cells.
    for (const Step& s :
         {Step{177, 1}, Step{513, 1}, Step{514, 2}, Step{1025, 2}, Step{1026, 3}, Step{1537, 3}}) {
        EXPECT_EQ(MeshStep(s.samples), s.step) << s.samples;
    }
    Terrain t;
    // The expected sizes fit a sixteenth of the longer side with a floor of 8 m: 88 / 16 = 5.5
    // gives 8, 1024 / 16 gives 64 and 200 / 16 gives 12.5.
    EXPECT_EQ(SectorSize(t), 8.0f);  // 88 m
    t.width = t.depth = 1024.0f;
    EXPECT_EQ(SectorSize(t), 64.0f);
    t.width = 200.0f;
    t.depth = 100.0f;
    EXPECT_EQ(SectorSize(t), 12.5f);
    // Seen from above, these three points lie on one line and span no plane over x and z, so the
    // first point's height is the answer.
    EXPECT_EQ(PlaneHeight({Vector3{1, 7, 1}, {2, 8, 2}, {3, 9, 3}}, 0, 0), 7.0f);
    // The plane here is 1 + 2x, so x = 0.5 gives 2 whatever z is.
    EXPECT_FLOAT_EQ(PlaneHeight({Vector3{0, 1, 0}, {0, 1, 1}, {1, 3, 0}}, 0.5f, 0.25f), 2.0f);
}

TEST(TerrainCells, RectanglesAreClampedAndMeshedPerSampleCell) {
    World world(ProjectPaths{});
    const Terrain t = Square(177, 88.0f, Hills);
    Geometry ground, water;
    BuildTerrainCells(world, t, 0, 0, 176, 176, ground, water, std::nullopt);
    // 177 samples leave 176 cells a side at step 1. Each cell is two triangles with three vertices
    // of their own, as nothing is shared through indices.
    EXPECT_EQ(ground.vertices.size(), 176u * 176u * 2u * 3u);
    EXPECT_TRUE(water.vertices.empty()) << "no enabled water, no water geometry";
    EXPECT_EQ(ground.vertices[0].color.r, 255);

    Geometry past, w2;
    // Indices beyond the grid are cut back to 0..176, so this has to equal the full build above.
    // The sizes are asserted first because memcmp reads as many bytes as the first build holds.
    BuildTerrainCells(world, t, -5, -5, 900, 900, past, w2, std::nullopt);
    ASSERT_EQ(past.vertices.size(), ground.vertices.size());
    EXPECT_EQ(std::memcmp(past.vertices.data(), ground.vertices.data(),
                          ground.vertices.size() * sizeof(Vertex)),
              0);

    Geometry none, one, w3;
    BuildTerrainCells(world, t, 10, 10, 10, 10, none, w3, std::nullopt);
    EXPECT_TRUE(none.vertices.empty());
    BuildTerrainCells(world, t, 0, 0, 1, 1, one, w3, std::nullopt);
    // Entry 2 belongs to the first triangle and entry 4 to the second; their being the same corner
    // shows which diagonal the two share.
    EXPECT_EQ(one.vertices.size(), 6u);
    // The diagonal runs from (x, z) to (x + 1, z + 1) like the heightfield's.
    EXPECT_EQ(one.vertices[2].position.x, one.vertices[4].position.x);
    EXPECT_EQ(one.vertices[2].position.z, one.vertices[4].position.z);
}

TEST(TerrainCells, DetailBlocksCloseTheirSeamsOnCoarseEdges) {
    World world(ProjectPaths{});
    // 1025 samples over 1024 m: one sample a metre, coarse blocks of 2 x 2 samples.
    // Only the corner the rectangle below reaches needs relief.
    Terrain t = Square(2, 1024.0f, Hills);
    // Square fills a grid of only 2 samples a side; the count is raised here and the matching
    // heights follow by hand. Until they are assigned, samples and heights disagree, so nothing
    // may read the terrain in between.
    t.samples = 1025;
    std::vector<float> heights(1025 * 1025, 0.0f);
    for (int row = 0; row <= 80; ++row) {
        for (int column = 0; column <= 80; ++column) {
            heights[static_cast<std::size_t>(row) * 1025 + static_cast<std::size_t>(column)] =
                Hills(static_cast<float>(column) - 512.0f, static_cast<float>(row) - 512.0f);
        }
    }
    t.heights.assign(heights);
    // Blocks start at even indices x with centre x - 511; these centres fall in [-500, -480).
    const TerrainDetail detail{-500.0f, -500.0f, -480.0f, -480.0f};
    Geometry ground, water;
    BuildTerrainCells(world, t, 0, 0, 64, 64, ground, water, detail);
    // A start x passes when x - 511 lies in [-500, -480), so x runs over 12, 14, ... 30: ten a
    // side, 100 detail blocks. The rectangle holds 32 x 32 blocks; a coarse one makes 2 triangles,
    // a detail one 2 x 2 cells and so 8.
    const std::size_t coarse = 32 * 32 - 100;
    EXPECT_EQ(ground.vertices.size(), (coarse * 2 + 100 * 8) * 3);

    auto raw = [&](int column, int row) {
        return t.heights[static_cast<std::size_t>(row) * 1025 + static_cast<std::size_t>(column)];
    };
    int seams = 0, inner = 0;
    for (const Vertex& v : ground.vertices) {
        const int a = static_cast<int>(std::lround(v.position.x + 512.0f));
        const int b = static_cast<int>(std::lround(v.position.z + 512.0f));
        // Rounding would hide a vertex that has drifted off its sample, so the exact position is
        // checked before the indices are used.
        ASSERT_EQ(v.position.x, static_cast<float>(a) - 512.0f);
        const bool oddA = a % 2 != 0, oddB = b % 2 != 0;
        if (!oddA && !oddB) continue;           // coarse samples
        const bool seamX = a == 12 || a == 32;  // detail region spans columns 12..32
        const bool seamZ = b == 12 || b == 32;
        // An odd row on this seam lies halfway between two coarse samples. At a = 12, b = 13 the
        // height must be the mean of rows 12 and 14, or a crack opens against the coarse triangle
        // next door.
        if (seamX && oddB) {
            // On the left or right seam: the straight edge the coarse neighbour draws.
            EXPECT_NEAR(v.position.y, 0.5f * (raw(a, b - 1) + raw(a, b + 1)), 1e-4f)
                << a << "," << b;
            ++seams;
        } else if (seamZ && oddA) {
            EXPECT_NEAR(v.position.y, 0.5f * (raw(a - 1, b) + raw(a + 1, b)), 1e-4f)
                << a << "," << b;
            ++seams;
        } else {
            EXPECT_EQ(v.position.y, raw(a, b)) << "inside the detail area every sample is used";
            ++inner;
        }
    }
    // Without these two checks the loop would also pass if no detail vertices had been built at
    // all.
    EXPECT_GT(seams, 0);
    EXPECT_GT(inner, 0);

    // After shading, every vertex at a coarse sample carries bit-identical data.
    ShadeTerrain(world, t, ground);
    std::map<std::pair<int, int>, Vertex> atSample;
    for (const Vertex& v : ground.vertices) {
        const int a = static_cast<int>(std::lround(v.position.x + 512.0f));
        const int b = static_cast<int>(std::lround(v.position.z + 512.0f));
        if (a % 2 == 0 && b % 2 == 0) {
            EXPECT_EQ(v.position.y, raw(a, b));
            // emplace keeps the first vertex seen at a sample and returns it again for later ones,
            // so each further triangle corner there is compared with that first one.
            const auto first = atSample.emplace(std::make_pair(a, b), v).first;
            EXPECT_EQ(std::memcmp(&first->second, &v, sizeof(Vertex)), 0) << a << "," << b;
        }
    }
}

TEST(TerrainCells, WaterReachesUnderTheShoreByItsSkirt) {
    World world(ProjectPaths{});
    Terrain t = Square(5, 4.0f, [](float, float) { return 1.0f; });
    WaterBody lake;
    lake.id = 3;
    // The outline reaches past the 4 m square on every side, so no shoreline cuts the cells and
    // only the level decides whether water appears.
    lake.outline = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    struct Case {
        float level;
        bool water;
    };
    // The ground is flat at 1. Water 0.4 below it is still built, water 0.6 below is not, so the
    // skirt's reach ends somewhere between.
    for (const Case& c : {Case{0.6f, true}, Case{0.4f, false}}) {
        t.bodies = {lake};
        t.bodies[0].level = c.level;
        Geometry ground, water;
        BuildTerrainCells(world, t, 0, 0, 1, 1, ground, water, std::nullopt);
        EXPECT_EQ(!water.vertices.empty(), c.water) << c.level;
    }
    // The third body of the list marks its vertices with red 253.
    WaterBody off = lake;
    off.enabled = false;
    // Disabled bodies still hold their place in the list: the lake is at index 2, and 255 - 2 =
    // 253.
    t.bodies = {off, off, lake};
    t.bodies[2].level = 2.0f;
    Geometry ground, water;
    BuildTerrainCells(world, t, 0, 0, 4, 4, ground, water, std::nullopt);
    // Ground triangles crossing the lake's own diagonal carry one piece per lake triangle.
    ASSERT_GE(water.vertices.size(), 16u * 2u * 3u);
    float area = 0.0f;
    for (std::size_t i = 0; i < water.vertices.size(); i += 3) {
        const Vertex* v = &water.vertices[i];
        // Half the cross product of two edges, seen from above; fabs makes the winding irrelevant.
        // An overlap would push the sum over 4 x 4 = 16 and a gap would leave it short.
        area +=
            0.5f *
            std::fabs((v[1].position.x - v[0].position.x) * (v[2].position.z - v[0].position.z) -
                      (v[1].position.z - v[0].position.z) * (v[2].position.x - v[0].position.x));
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(v[k].color.r, 253);
            EXPECT_EQ(v[k].position.y, 2.0f);
            // Level 2 over ground at 1 gives a depth of 1.
            EXPECT_FLOAT_EQ(v[k].texcoord.x, 1.0f) << "depth below the surface";
        }
    }
    EXPECT_NEAR(area, 16.0f, 1e-3f) << "the water covers the square once";
}

TEST(TerrainCells, BuildsAreByteIdenticalOnOneAndFourWorkers) {
    World world(ProjectPaths{});
    world.document.scene.terrain = Square(65, 64.0f, [](float, float) { return 0.0f; });
    Terrain t = Square(129, 128.0f, Hills);
    WaterBody lake;
    lake.id = 1;
    lake.level = 1.0f;
    lake.outline = {{-30, -20}, {25, -35}, {35, 15}, {-10, 30}};
    t.bodies = {lake};
    // Neighbouring rectangles share the border sample 64 but no cell, so together they mesh 128 x
    // 128 cells exactly once.
    const std::vector<SampleRect> rects{
        {0, 0, 64, 64}, {64, 0, 128, 64}, {0, 64, 64, 128}, {64, 64, 128, 128}};
    std::vector<Geometry> grounds, waters;
    BuildTerrainCells(world, t, rects, grounds, waters, std::nullopt);
    std::vector<Geometry> threaded(4), threadedWater(4);
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < 4; ++k) {
        // k is captured by value because the loop goes on changing it. Each worker writes only its
        // own slot, and both vectors have their full size beforehand, so no slot moves while
        // threads run.
        workers.emplace_back([&, k] {
            BuildTerrainCells(world, t, rects[k][0], rects[k][1], rects[k][2], rects[k][3],
                              threaded[k], threadedWater[k], std::nullopt);
        });
    }
    for (std::thread& w : workers) w.join();
    Geometry one, four;
    int wet = 0;
    // Joining by index and not by finishing order keeps the bytes comparable however the threads
    // were scheduled.
    for (std::size_t k = 0; k < 4; ++k) {
        Append(one, grounds[k]);
        Append(four, threaded[k]);
        ASSERT_EQ(waters[k].vertices.size(), threadedWater[k].vertices.size());
        if (waters[k].vertices.empty()) continue;
        EXPECT_EQ(std::memcmp(waters[k].vertices.data(), threadedWater[k].vertices.data(),
                              waters[k].vertices.size() * sizeof(Vertex)),
                  0);
        ++wet;
    }
    ShadeTerrain(world, t, one);
    ShadeTerrain(world, t, four);
    ASSERT_EQ(one.vertices.size(), 128u * 128u * 6u);
    EXPECT_EQ(std::memcmp(one.vertices.data(), four.vertices.data(),
                          one.vertices.size() * sizeof(Vertex)),
              0);
    EXPECT_EQ(wet, 4) << "the lake reaches every rectangle";
}

TEST(TerrainShading, NormalsAndWeightBytes) {
    World world(ProjectPaths{});
    Terrain t = Square(9, 8.0f, [](float, float) { return 0.0f; });
    struct Case {
        std::array<float, 4> weights;
        Color bytes;
    };
    // Weights become bytes by cutting off the fraction: 0.5 * 255 = 127.5 is stored as 127.
    for (const Case& c :
         {Case{{1, 0, 0, 0}, {255, 0, 0, 0}}, Case{{0.5f, 0.5f, 0, 0}, {127, 127, 0, 0}}}) {
        t.weights.assign(std::vector<std::array<float, 4>>(81, c.weights));
        Geometry ground, water;
        BuildTerrainCells(world, t, 0, 0, 8, 8, ground, water, std::nullopt);
        ShadeTerrain(world, t, ground);
        for (const Vertex& v : ground.vertices) {
            ASSERT_EQ(v.normal.y, 1.0f);
            ASSERT_EQ(v.color.r, c.bytes.r);
            ASSERT_EQ(v.color.g, c.bytes.g);
            ASSERT_EQ(v.color.b, 0);
        }
    }
    // A vertex inside the square off its sample moves onto it; outside, texcoord v = 1 keeps its
    // look.
    Geometry g;
    Vertex off;
    off.position = {0.2f, 5.0f, -0.1f};
    Vertex skirt;
    skirt.position = {20.0f, 0.0f, 0.0f};
    skirt.texcoord = {0.0f, 1.0f};
    skirt.normal = {1.0f, 0.0f, 0.0f};
    skirt.color = {1, 2, 3, 4};
    // Same place and look as skirt but without the texcoord mark, so shading gives it a new normal
    // and colour. At x = 20 both lie well outside the square, which ends at 4.
    Vertex beyond = skirt;
    beyond.texcoord = {0.0f, 0.0f};
    g.vertices = {off, skirt, beyond};
    ShadeTerrain(world, t, g);
    EXPECT_EQ(g.vertices[0].position.x, 0.0f);
    EXPECT_EQ(g.vertices[0].position.y, 0.0f);
    EXPECT_EQ(g.vertices[1].normal.x, 1.0f);
    EXPECT_EQ(g.vertices[1].color.r, 1);
    // Outside the square the automatic material applies, not the painted weights.
    const std::array<float, 4> automatic = t.AutoMaterial(20.0f, 0.0f);
    EXPECT_EQ(g.vertices[2].normal.y, 1.0f);
    EXPECT_EQ(g.vertices[2].color.r, static_cast<int>(automatic[0] * 255.0f));
    EXPECT_EQ(g.vertices[2].color.g, static_cast<int>(automatic[1] * 255.0f));
}

}  // namespace
}  // namespace quorin::core
