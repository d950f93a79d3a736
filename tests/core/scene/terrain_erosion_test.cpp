// Thermal and hydraulic erosion brushes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/scene/terrain_erosion.h"

namespace quorin::core {
namespace {

// The tests run each erosion brush on small generated terrains and compare the full height lists,
// so a stray change to any sample shows. Grids put samples one unit apart with the origin offset
// by half the width, so brush position (4, 4) falls on sample 4 * 9 + 4. Heights are bounded to
// -100 .. 100, which the clamping test relies on, and the revision counter tells whether a call
// counted as an edit.
Terrain Grid(int c) {
    Terrain t;
    t.legacyField = false;
    t.samples = c;
    t.width = t.depth = static_cast<float>(c - 1);
    t.originX = t.originZ = 0.5f * t.width;
    t.minHeight = -100.0f;
    t.maxHeight = 100.0f;
    t.Fill([](float, float) { return 0.0f; });
    return t;
}

std::vector<float> Heights(const Terrain& t) { return t.heights.ToVector(); }

// A rough hill so droplets have somewhere to go.
Terrain Hill(int c) {
    Terrain t = Grid(c);
    t.Fill([](float x, float z) {
        return 8.0f - 0.1f * std::sqrt((x - 16) * (x - 16) + (z - 16) * (z - 16)) * 3.0f +
               TerrainHeightfield::Noise(x * 0.4f, z * 0.4f, 5) * 2.0f;
    });
    return t;
}

TEST(ThermalErosion, FlatGroundOnlyAdvancesTheRevision) {
    Terrain t = Grid(9);
    const auto before = t.revision;
    ThermalErosion(t, 4, 4, 3, 30, 1, {});
    EXPECT_NE(t.revision, before);
    EXPECT_EQ(Heights(t), Heights(Grid(9)));
    const auto rev = t.revision;
    ThermalErosion(t, 400, 4, 3, 30, 1, {});  // rectangle misses the grid
    EXPECT_EQ(t.revision, rev);
}

TEST(ThermalErosion, SingleSpikeSpillsAQuarterOfItsExcess) {
    Terrain t = Grid(9);
    t.heights.Set(4 * 9 + 4, 2.0f);
    // tan 45° is 1, so the spike of 2 exceeds the allowed step by 1; each of four neighbours gains
    // 0.25 and the centre drops to 1.
    ThermalErosion(t, 4, 4, 0.5f, 45, 1, {3, 0});
    const float tanA = 1.0f;
    for (const int k : {4 * 9 + 3, 4 * 9 + 5, 3 * 9 + 4, 5 * 9 + 4}) {
        EXPECT_NEAR(t.heights[static_cast<std::size_t>(k)], (2.0f - tanA) * 0.25f, 1e-5f);
    }
    EXPECT_NEAR(t.heights[4 * 9 + 4], 1.0f, 1e-5f);
}

TEST(ThermalErosion, AngleAndStrengthAreHeldToTheirRanges) {
    struct Case { float angleA, angleB, strengthA, strengthB; };
    // Each case pairs an out-of-range value with the limit it must act like: 0.2° as 1°, 95° as
    // 89°, strength 7 as 1.
    for (const Case c : {Case{0.2f, 1, 1, 1}, Case{95, 89, 1, 1}, Case{30, 30, 7, 1}}) {
        Terrain a = Hill(33), b = Hill(33);
        ThermalErosion(a, 16, 16, 10, c.angleA, c.strengthA, {});
        ThermalErosion(b, 16, 16, 10, c.angleB, c.strengthB, {});
        EXPECT_EQ(Heights(a), Heights(b));
    }
}

TEST(HydraulicErosion, SameSeedSameBytesOtherSeedOtherPaths) {
    Terrain a = Hill(33), b = Hill(33), c = Hill(33);
    HydraulicErosion(a, 16, 16, 12, 1, 42, {});
    HydraulicErosion(b, 16, 16, 12, 1, 42, {});
    HydraulicErosion(c, 16, 16, 12, 1, 43, {});
    EXPECT_EQ(Heights(a), Heights(b));
    EXPECT_NE(Heights(a), Heights(c));
    // Without this check, a brush that moved nothing would still satisfy the same-seed comparison.
    EXPECT_NE(Heights(a), Heights(Hill(33)));
}

TEST(HydraulicErosion, FlatGroundMovesNothingButFarSamplesAreClamped) {
    Terrain t = Grid(17);
    t.heights.Set(0, 500.0f);  // far from the brush and out of range
    const auto before = t.revision;
    HydraulicErosion(t, 12, 12, 3, 1, 9, {});
    EXPECT_NE(t.revision, before);
    std::vector<float> expected(17 * 17, 0.0f);
    expected[0] = 100.0f;
    EXPECT_EQ(Heights(t), expected);
}

}  // namespace
}  // namespace quorin::core
