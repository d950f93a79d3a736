// Automatic surface material and the plant candidate lattice.

#include <gtest/gtest.h>

#include <cmath>

#include "core/scene/scene.h"

namespace quorin::core {
namespace {

// 65 samples over 64 m, corner at (0, 0), heights from `height`.
template <class F>
Terrain Ground(F height) {
    Terrain t;
    t.legacyField = false;
    t.samples = 65;
    t.width = t.depth = 64.0f;
    t.originX = t.originZ = 32.0f;
    t.minHeight = -50.0f;
    t.maxHeight = 100.0f;
    t.Fill(height);
    t.layers.resize(4);
    // Roles are cleared first so that only the three set below take part; layer 3 keeps role 0 and
    // gets no weight.
    for (auto& layer : t.layers) layer.role = 0;
    t.layers[0].role = 1;  // base
    t.layers[1].role = 2;  // slope
    t.layers[2].role = 3;  // shore
    return t;
}

TEST(AutoMaterial, TableOfSlopesAndShores) {
    Terrain flat = Ground([](float, float) { return 2.0f; });
    const auto dry = flat.AutoMaterial(20.0f, 20.0f);
    EXPECT_EQ(dry, (std::array<float, 4>{1, 0, 0, 0}));

    Terrain slope = Ground([](float x, float) { return x; });
    const auto s = slope.AutoMaterial(20.0f, 20.0f);
    // The slope weight is linear in the gradient: (1 - 0.45) / 1.1 = 0.5, and the base layer takes
    // what is left.
    EXPECT_NEAR(s[1], 0.5f, 1e-6f);
    EXPECT_NEAR(s[0], 0.5f, 1e-6f);
    // At the edge the slope is measured over the half metre inside: gradient 0.5.
    EXPECT_NEAR(slope.AutoMaterial(0.0f, 20.0f)[1], (0.5f - 0.45f) / 1.1f, 1e-6f);

    Terrain lake = Ground([](float, float) { return 2.0f; });
    WaterBody water;
    water.id = 5;
    water.level = 2.0f;
    lake.bodies.push_back(water);
    const auto l = lake.AutoMaterial(20.0f, 20.0f);
    // Ground exactly at the water level is not yet all shore: the shore gets 0.4 / 0.7, about
    // 0.571, and the base the remaining 0.429.
    EXPECT_NEAR(l[2], 0.4f / 0.7f, 1e-6f);
    EXPECT_NEAR(l[0], 1.0f - 0.4f / 0.7f, 1e-6f);

    Terrain sea = Ground([](float, float) { return 0.5f; });
    water.kind = WaterBody::Sea;
    water.level = 0.0f;
    water.swellHeight = 1.0f;
    sea.bodies.push_back(water);
    // Half a metre above a sea with 1 m swell is still wholly shore, while the lake gave only
    // 0.571 right at its level.
    EXPECT_EQ(sea.AutoMaterial(20.0f, 20.0f), (std::array<float, 4>{0, 0, 1, 0}));
}

TEST(AutoMaterial, ChannelIsTheLayerIndexAndOnlyTheFirstRoleCounts) {
    Terrain t = Ground([](float x, float) { return x; });
    t.layers[0].role = 2;  // slope first
    t.layers[1].role = 2;  // second slope gets nothing
    t.layers[2].role = 0;
    t.layers[3].role = 1;  // base last
    const auto m = t.AutoMaterial(20.0f, 20.0f);
    EXPECT_NEAR(m[0], 0.5f, 1e-6f);
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_NEAR(m[3], 0.5f, 1e-6f);
}

TEST(PlantLattice, SizesOfSingleLegacyAndPartitionedMaps) {
    Terrain small = Ground([](float, float) { return 0.0f; });
    small.plantDensity = 4.0f;
    const PlantLattice a = small.PlantCandidates();
    // The spacing 0.56 / sqrt(4) = 0.28 m needs 64 / 0.28 = 228.6 columns, rounded up to 229. The
    // step is then refitted to the width: 64 / 229 = 0.2795.
    EXPECT_EQ(a.countX, 229);
    EXPECT_NEAR(a.stepX, 0.2795f, 1e-4f);
    EXPECT_EQ(a.originX, 0.0f);

    Terrain large;
    large.legacyField = false;
    large.width = large.depth = 2048.0f;
    const PlantLattice b = large.PlantCandidates();
    // The count stops at 447 per side, so on a large map the step widens instead: 2048 / 447 =
    // 4.58 m.
    EXPECT_EQ(b.countX, 447);
    EXPECT_EQ(b.countZ, 447);
    EXPECT_NEAR(b.stepX, 4.58f, 0.01f);

    Terrain legacy;
    const PlantLattice c = legacy.PlantCandidates();
    EXPECT_EQ(c.countX, 148);  // 82.88 / 0.56
    EXPECT_EQ(c.originX, -41.5f);
    legacy.plantDensity = 1000.0f;
    EXPECT_EQ(legacy.PlantCandidates().countX, 447);

    Terrain w1;
    w1.legacyField = false;
    w1.plantCellSize = 256.0f;
    w1.width = w1.depth = 768.0f;
    // The origin is the window's centre: w1 covers x from -256 to 512 and w2, centred on 384,
    // covers 0 to 768.
    w1.originX = 128.0f;
    Terrain w2 = w1;
    w2.originX = 384.0f;
    const PlantLattice p = w1.PlantCandidates(), q = w2.PlantCandidates();
    EXPECT_EQ(p.stepX, q.stepX);
    // A partitioned map anchors its lattice at world 0, not at the window's corner of -256. With
    // equal steps, overlapping windows then number the same columns alike.
    EXPECT_EQ(p.originX, 0.0f);
    // World x = 300 lies in both windows and in the same lattice column.
    const int colP = static_cast<int>(std::floor(300.0f / p.stepX));
    EXPECT_GE(colP, p.firstX);
    EXPECT_LT(colP, p.firstX + p.countX);
    EXPECT_GE(colP, q.firstX);
    EXPECT_LT(colP, q.firstX + q.countX);
    // 512 is the right edge of w1, and the columns run from firstX up to that edge, rounded up.
    EXPECT_EQ(p.countX, static_cast<int>(std::ceil(512.0f / p.stepX)) - p.firstX);
}

}  // namespace
}  // namespace quorin::core
