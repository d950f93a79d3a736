// Wave formulas and the sea shore field.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "core/scene/sea_shore.h"

namespace quorin::core {
namespace {

// 64 m square terrain over [0, 64], a sea over all of it; heights from `f`.
template <class F>
Terrain Coast(F f, float level = 0.0f) {
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = 64.0f;
    // Half the width puts the terrain's corner at (0, 0), and 65 samples over 64 m stand 1 m
    // apart.
    t.originX = t.originZ = 32.0f;
    t.samples = 65;
    t.minHeight = -40.0f;
    t.maxHeight = 40.0f;
    t.Fill(f);
    WaterBody sea;
    sea.id = 3;
    sea.kind = WaterBody::Sea;
    sea.level = level;
    sea.swellHeight = 1.0f;
    sea.swellPeriod = 6.0f;
    sea.swellDirection = 0.0f;
    t.bodies.push_back(sea);
    return t;
}

float Value(const ShoreField& f, int i, int j, int ch) {
    // Cells lie row by row, four floats each: channel 0 is the signed distance to the shore
    // (positive in the sea), 1 the water depth, 2 the wave phase, 3 the swell factor.
    return f.values[static_cast<std::size_t>(4 * (j * f.size + i) + ch)];
}

TEST(SeaWave, DeepShallowAndRunUpLimits) {
    const float omega = 6.2831855f / 4.0f;
    const float k0 = omega * omega / 9.81f;
    // For a 4 s wave k0 is about 0.252 per metre; at 500 m tanh(k0 * depth) is 1 in float, so the
    // deep-water number must come out.
    EXPECT_NEAR(SeaWave::Number(omega, 500.0f), k0, k0 * 1e-5f);
    EXPECT_NEAR(SeaWave::Shoaling(omega, 500.0f), 1.0f, 1e-4f);
    // Depths below 0.02 m, even negative ones, count as 0.02 m; shoaling would otherwise grow
    // without bound towards the waterline.
    EXPECT_EQ(SeaWave::Number(omega, -1.0f), SeaWave::Number(omega, 0.02f));
    EXPECT_EQ(SeaWave::Shoaling(omega, 0.0f), SeaWave::Shoaling(omega, 0.02f));
    EXPECT_GT(SeaWave::Number(omega, 1.0f), k0);  // shallow water slows the waves
    EXPECT_EQ(SeaWave::RunUp(2.0f, 8.0f, 0.5f), SeaWave::RunUp(2.0f, 8.0f, 0.2f));
    EXPECT_EQ(SeaWave::RunUp(2.0f, 8.0f, -1.0f), SeaWave::RunUp(2.0f, 8.0f, 0.0f));
    EXPECT_GT(SeaWave::RunUp(2.0f, 8.0f, 0.1f), 0.0f);
}

TEST(ShoreFieldSize, TableOfExtents) {
    struct Case { float w, d; int n; };
    // The longer side decides, at about one cell per metre rounded up (100.2 gives 101), held
    // between 64 and 512.
    for (const Case c : {Case{88, 88, 88}, Case{100.2f, 40, 101}, Case{30, 20, 64},
                         Case{2000, 10, 512}}) {
        Terrain t;
        t.width = c.w;
        t.depth = c.d;
        EXPECT_EQ(ShoreFieldSize(t), c.n) << c.w;
    }
}

TEST(ShoreField, StraightCoastDistancesAndDeterminism) {
    // Ground rises along x: sea below x = 32, land above.
    Terrain t = Coast([](float x, float) { return (x - 32.0f) * 0.25f; });
    const ShoreField a = BuildShoreField(t, t.bodies[0], 64, nullptr);
    const ShoreField b = BuildShoreField(t, t.bodies[0], 64, nullptr);
    ASSERT_EQ(a.size, 64);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.slopes, b.slopes);
    EXPECT_GT(Value(a, 20, 10, 0), 0.0f);
    EXPECT_LT(Value(a, 40, 10, 0), 0.0f);
    // Cells are 1 m wide, so the distance falls by 1 per cell on both sides. The loops leave out
    // the cells next to the coast at x = 32.
    for (int i = 10; i < 28; ++i) {
        EXPECT_NEAR(Value(a, i, 30, 0) - Value(a, i + 1, 30, 0), 1.0f, 1e-4f) << i;
    }
    for (int i = 36; i < 60; ++i) {
        EXPECT_NEAR(Value(a, i, 30, 0) - Value(a, i + 1, 30, 0), 1.0f, 1e-4f) << i;
    }
    // Cell 10 is sampled at its centre, x = 10.5, where the ground is at -5.375 m and the depth
    // therefore 5.375 m.
    EXPECT_NEAR(Value(a, 10, 30, 1), -(10.5f - 32.0f) * 0.25f, 1e-4f);
    // Column 0 is where the swell enters: fully exposed.
    EXPECT_NEAR(Value(a, 0, 30, 3), SeaWave::Shoaling(6.2831855f / 6.0f, Value(a, 0, 30, 1)),
                1e-5f);
    // Land takes the factor of its nearest sea cell, which is exposed.
    EXPECT_GT(Value(a, 40, 30, 3), 0.12f);
    // Phase grows along the swell's travel.
    EXPECT_GT(Value(a, 20, 30, 2), Value(a, 10, 30, 2));
    EXPECT_GT(a.slopes[static_cast<std::size_t>(4 * (30 * 64 + 20))], 0.0f);
}

TEST(ShoreField, IslandShadowsAndHigherLakeIsLand) {
    // An island of 8 m on a flat sea bed 5 m deep.
    Terrain t = Coast([](float x, float z) {
        return (std::fabs(x - 16.0f) < 4.0f && std::fabs(z - 32.0f) < 4.0f) ? 3.0f : -5.0f;
    });
    WaterBody lake;
    lake.id = 9;
    lake.level = 1.0f;
    lake.outline = {{50, 50}, {60, 50}, {60, 60}, {50, 60}};
    t.bodies.push_back(lake);
    const ShoreField f = BuildShoreField(t, t.bodies[0], 64, nullptr);
    // The swell travels along +x, so a cell before the island must match the open row exactly.
    EXPECT_EQ(Value(f, 5, 32, 3), Value(f, 5, 10, 3));
    EXPECT_LT(Value(f, 24, 32, 3), Value(f, 24, 10, 3));  // directly behind the island
    // Its ground is at -5 m, below the sea's level, so only the lake's outline can make this cell
    // land.
    EXPECT_LT(Value(f, 55, 55, 0), 0.0f);                 // the lake's cells are land here
    EXPECT_GT(Value(f, 45, 55, 0), 0.0f);
}

TEST(ShoreField, NoSamplesSmallGridsAndCancel) {
    Terrain t;
    t.legacyField = false;
    WaterBody sea;
    sea.kind = WaterBody::Sea;
    sea.id = 1;
    sea.level = 0.0f;
    t.bodies.push_back(sea);
    // A requested size of 1 is raised to 2, giving 2 * 2 cells of four floats.
    const ShoreField dry = BuildShoreField(t, t.bodies[0], 1, nullptr);
    ASSERT_EQ(dry.size, 2);
    ASSERT_EQ(dry.values.size(), 16u);
    for (int c = 0; c < 4; ++c) {
        // Without samples the ground is 0 m, level with the sea, so no cell is wet. With no shore
        // to measure to, the distance stays at -1e9.
        EXPECT_EQ(dry.values[static_cast<std::size_t>(4 * c)], -1e9f);
        EXPECT_EQ(dry.values[static_cast<std::size_t>(4 * c + 3)], 0.0f);
    }
    t.bodies[0].level = 3.0f;
    const ShoreField wet = BuildShoreField(t, t.bodies[0], 8, nullptr);
    for (int c = 0; c < 64; ++c) EXPECT_EQ(wet.values[static_cast<std::size_t>(4 * c + 1)], 3.0f);
    // The flag is set before the call, so the build must return an empty field, not a partly
    // filled one.
    std::atomic<bool> cancel{true};
    const ShoreField none = BuildShoreField(t, t.bodies[0], 8, &cancel);
    EXPECT_EQ(none.size, 0);
    EXPECT_TRUE(none.values.empty());
    EXPECT_TRUE(none.slopes.empty());
}

}  // namespace
}  // namespace quorin::core
