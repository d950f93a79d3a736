// Height queries, value noise and the sculpting and painting brushes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/scene/scene.h"
#include "core/scene/terrain_brushes.h"

namespace quorin::core {
namespace {

// A square terrain of c samples per side with spacing 1 m, corner at (0, 0).
Terrain Grid(int c, float value = 0.0f) {
    Terrain t;
    t.legacyField = false;
    t.samples = c;
    t.width = t.depth = static_cast<float>(c - 1);
    // The origin is the centre, so half the width puts sample (i, j) at world (i, j); tests below
    // use sample indices as metres.
    t.originX = t.originZ = 0.5f * t.width;
    t.minHeight = -100.0f;
    t.maxHeight = 100.0f;
    t.Fill([&](float, float) { return value; });
    return t;
}

float At(const TerrainHeightfield& t, int i, int j) {
    return t.heights[static_cast<std::size_t>(j * t.samples + i)];
}

TEST(TerrainHeight, FollowsTheSplitDiagonalAndClampsToEdges) {
    Terrain t = Grid(2);
    t.heights.assign(std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f});  // h00 h10 h01 h11
    // The cell is split from h00 to h11. This point lies in the triangle with h10: 0 + 0.5 * (1 -
    // 0) + 0.25 * (0 - 1) = 0.25.
    EXPECT_FLOAT_EQ(t.Height(0.5f, 0.25f), 0.25f);  // bilinear would be 0.375
    EXPECT_FLOAT_EQ(t.Height(1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(t.Height(5.0f, -3.0f), t.Height(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(t.Height(0.25f, 0.5f), 0.0f);  // upper triangle, no h10
}

TEST(TerrainHeight, WithoutSamplesIsFlatGround) {
    Terrain t;
    ASSERT_TRUE(t.heights.empty());
    EXPECT_EQ(t.Height(3.0f, -7.0f), 0.0f);
    // The automatic material reaches Height on the default scene.
    t.layers.resize(3);
    t.layers[0].role = 1;
    t.layers[1].role = 2;
    t.layers[2].role = 3;
    const auto m = t.AutoMaterial(1.0f, 1.0f);
    // The slope is taken from heights, so an empty grid must still yield a full set of weights.
    EXPECT_FLOAT_EQ(m[0] + m[1] + m[2], 1.0f);
}

TEST(TerrainSample, EmptyGridGivesFallbackAndFullGridIsBilinear) {
    Terrain t = Grid(2);
    SharedGrid<std::array<float, 4>> grid;
    const std::array<float, 4> fallback{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(t.Sample(grid, 0.5f, 0.5f, fallback), fallback);
    grid.assign(std::vector<std::array<float, 4>>{
        {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 4}});
    const auto v = t.Sample(grid, 0.5f, 0.25f, fallback);
    // Unlike Height, Sample blends all four corners with no diagonal: 1 * 0.5 * 0.75 = 0.375 here,
    // and 4 * 0.5 * 0.25 = 0.5 for the last channel.
    EXPECT_FLOAT_EQ(v[0], 0.375f);
    EXPECT_FLOAT_EQ(v[3], 0.5f);
    EXPECT_EQ(t.Sample(grid, 9.0f, 9.0f, fallback)[3], 4.0f);
}

TEST(TerrainNoise, CornerValuesRangeAndContinuity) {
    const std::uint32_t seed = 77;
    for (int k = -3; k < 3; ++k) {
        // The lattice hash is repeated here in 32-bit unsigned arithmetic, where negative
        // coordinates wrap around. Changing a constant in Noise changes existing noise patterns
        // and fails this check.
        std::uint32_t n = seed * 144269u + static_cast<std::uint32_t>(k) * 374761393u +
                          static_cast<std::uint32_t>(2 * k) * 668265263u;
        const std::uint32_t m = (n ^ (n >> 13)) * 1274126177u;
        // The factor is 2^-32. The largest hashes round up to exactly 1.0 as floats, so the
        // comparison caps them at the largest float below 1.
        const float corner = static_cast<float>(m ^ (m >> 16)) * 2.3283064e-10f;
        EXPECT_EQ(TerrainHeightfield::Noise(static_cast<float>(k), static_cast<float>(2 * k), seed),
                  std::min(corner, 0.99999994f));
        // Points just either side of a lattice line come from different cells and must nearly
        // agree, or the noise would show seams.
        const float left = TerrainHeightfield::Noise(static_cast<float>(k) - 1e-4f, 0.3f, seed);
        const float right = TerrainHeightfield::Noise(static_cast<float>(k) + 1e-4f, 0.3f, seed);
        EXPECT_NEAR(left, right, 1e-3f);
    }
    for (float x = -5.0f; x < 5.0f; x += 0.37f) {
        const float v = TerrainHeightfield::Noise(x, x * 0.7f, 3);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST(TerrainBrush, SmallCircleTouchesOneSampleAndRingPeaksAtSixTenths) {
    Terrain t = Grid(9);
    // The neighbours are 1 m away, outside the 0.5 m radius, so only sample (4, 4) changes.
    // Falloff 3 is constant, giving it the full amount.
    t.Raise(4.0f, 4.0f, 0.5f, 1.0f, {3, 0});
    int changed = 0;
    for (int k = 0; k < 81; ++k) changed += t.heights[static_cast<std::size_t>(k)] != 0.0f;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(At(t, 4, 4), 1.0f);

    for (int falloff = 0; falloff < 4; ++falloff) {
        Terrain r = Grid(11);
        r.Raise(0.0f, 5.0f, 5.0f, 1.0f, {falloff, 3});  // radius 5, sample at x 3 is 0.6 of it
        EXPECT_FLOAT_EQ(At(r, 3, 5), 1.0f) << falloff;
        // At the centre the distance from the ring is |0 - 0.6| / 0.4 = 1.5, beyond its band, so
        // every falloff gives 0.
        EXPECT_FLOAT_EQ(At(r, 0, 5), 0.0f) << falloff;
    }
    Terrain r = Grid(11);
    r.Raise(0.0f, 5.0f, 5.0f, 1.0f, {3, 3});
    EXPECT_FLOAT_EQ(At(r, 2, 5), 1.0f);  // |0.4 - 0.6| / 0.4 = 0.5
    EXPECT_FLOAT_EQ(At(r, 1, 5), 0.0f);  // |0.2 - 0.6| / 0.4 = 1, not below 0.98
}

TEST(TerrainBrush, ConstantEdgeKeepsHeightButClampsIt) {
    Terrain t = Grid(11);
    // Writing through Edit skips the height range, so 500 stays above maxHeight until a brush
    // visits the sample.
    auto& h = t.heights.Edit();
    for (float& v : h) v = 500.0f;  // out of range, as an old file may carry
    // Sample (9, 5) lies at t = 0.9 ... (10, 5) at 1.0 is outside the circle.
    t.Raise(0.0f, 5.0f, 9.1f, 1.0f, {3, 0});
    EXPECT_EQ(At(t, 9, 5), 100.0f);   // t = 0.989: weight 0, clamped
    EXPECT_EQ(At(t, 10, 5), 500.0f);  // outside, untouched
}

TEST(TerrainBrush, LegacyFieldFadesBetweenFortyAndFortyTwoMetres) {
    Terrain t;  // the old round map: 88 m, 177 samples, spacing 0.5 m, corner at -44
    t.Fill([](float, float) { return 0.0f; });
    // The radius reaches past the map and the falloff is constant, so any drop below 2 comes from
    // the fade at the map's rim.
    t.Raise(0.0f, 0.0f, 60.0f, 2.0f, {3, 0});
    auto h = [&](int i, int j) { return At(t, i, j); };
    // Column 170 is at -44 + 170 * 0.5 = 41 m, where the fade is (42 - 41) / 2 = 0.5.
    EXPECT_FLOAT_EQ(h(88 + 82, 88), 1.0f);  // x = 41 m: half the amount
    EXPECT_EQ(h(88 + 84, 88), 0.0f);        // x = 42 m
    EXPECT_EQ(h(88, 88 - 86), 0.0f);        // z = -43 m
    EXPECT_FLOAT_EQ(h(88, 88), 2.0f);
}

TEST(TerrainBrush, RevisionAdvancesOnlyWhenTheRectangleMeetsTheGrid) {
    Terrain t = Grid(9);
    const std::uint64_t before = t.revision;
    t.Raise(100.0f, 100.0f, 2.0f, 1.0f, {});
    EXPECT_EQ(t.revision, before);
    // Overlaps the grid near a corner but no sample lies inside the circle.
    t.Raise(-0.9f, -0.9f, 1.0f, 1.0f, {});
    EXPECT_NE(t.revision, before);
    for (int k = 0; k < 81; ++k) EXPECT_EQ(t.heights[static_cast<std::size_t>(k)], 0.0f);
}

TEST(TerrainBrush, SmoothInCornerAveragesItsTwoNeighbours) {
    Terrain t = Grid(3);
    t.heights.assign(std::vector<float>{9, 2, 0, 4, 0, 0, 0, 0, 0});
    t.Smooth(0.0f, 0.0f, 0.5f, 1.0f, {3, 0});
    // Only the direct neighbours inside the grid count: (2 + 4) / 2 = 3. The sample's own 9 and
    // the diagonal 0 are left out.
    EXPECT_FLOAT_EQ(At(t, 0, 0), 3.0f);
    EXPECT_FLOAT_EQ(At(t, 1, 0), 2.0f);
}

TEST(TerrainBrush, TerraceCutsStepsFromTheBase) {
    struct Case { float base, target; };
    // With 2 m steps whose lower half is flat, 4.6 is 0.3 into its step and drops to 4. 5.5 is
    // 0.75 in, halfway up the ramp, giving 5. 5.0 sits at the end of the flat part, and 3.9 gives
    // 2 + 2 * 0.9 = 3.8.
    for (const Case c : {Case{4.6f, 4.0f}, Case{5.5f, 5.0f}, Case{5.0f, 4.0f}, Case{3.9f, 3.8f}}) {
        Terrain t = Grid(2);
        std::vector<float> base(4, c.base);
        // The terrain's own heights are 0, so the results can only come from base, which holds one
        // height per sample.
        t.Terrace(0.5f, 0.5f, 10.0f, 2.0f, 0.5f, 1.0f, base, {3, 1});
        EXPECT_NEAR(At(t, 0, 0), c.target, 1e-5f) << c.base;
    }
}

TEST(TerrainBrush, FlattenAndNoiseStayInRange) {
    Terrain t = Grid(9, 50.0f);
    t.Flatten(4.0f, 4.0f, 3.0f, 10.0f, 0.5f, {3, 1});
    // Strength 0.5 moves the height halfway from 50 to the target 10.
    EXPECT_FLOAT_EQ(At(t, 4, 4), 30.0f);
    t.maxHeight = 60.0f;
    Terrain a = t, b = t;
    // An amount of 500 far exceeds the range of -100 to 60, so the result relies on clamping. Two
    // equal terrains must also get identical noise.
    a.NoiseBrush(4.0f, 4.0f, 4.0f, 500.0f, {});
    b.NoiseBrush(4.0f, 4.0f, 4.0f, 500.0f, {});
    for (int k = 0; k < 81; ++k) {
        const float v = a.heights[static_cast<std::size_t>(k)];
        EXPECT_EQ(v, b.heights[static_cast<std::size_t>(k)]);
        EXPECT_GE(v, a.minHeight);
        EXPECT_LE(v, a.maxHeight);
    }
}

TEST(TerrainPaint, FillsWithAutomaticMaterialThenEraseRestoresIt) {
    Terrain t = Grid(9);
    t.layers.resize(4);
    for (int k = 0; k < 4; ++k) t.layers[static_cast<std::size_t>(k)].role = 0;
    t.layers[0].role = 1;
    t.layers[2].role = 2;
    // Empty weights make Paint first fill the whole grid with the automatic material, which on
    // flat ground is all base layer.
    t.weights = {};
    t.Paint(4.0f, 4.0f, 1.5f, 3, 1.0f, false, {3, 0});
    ASSERT_EQ(t.weights.size(), 81u);
    const std::array<float, 4> base{1, 0, 0, 0}, painted{0, 0, 0, 1};
    EXPECT_EQ(t.weights[0], base);
    EXPECT_EQ(t.weights[4 * 9 + 4], painted);
    t.Paint(4.0f, 4.0f, 1.5f, 3, 0.25f, true, {3, 0});
    // Erasing blends towards the automatic material instead of just lowering the layer: a quarter
    // of the weight returns to the base and the sum stays 1.
    EXPECT_FLOAT_EQ(t.weights[4 * 9 + 4][3], 0.75f);
    EXPECT_FLOAT_EQ(t.weights[4 * 9 + 4][0], 0.25f);
    // Index out of range: nothing happens, not even a revision.
    const auto rev = t.revision;
    t.Paint(4.0f, 4.0f, 1.5f, 4, 1.0f, false, {});
    EXPECT_EQ(t.revision, rev);
}

TEST(TerrainPaint, SpeciesDensityRisesAndErasesToZero) {
    Terrain t = Grid(9);
    t.species.resize(1);
    t.PaintSpecies(4.0f, 4.0f, 1.5f, 0, 0.5f, false, {3, 0});
    ASSERT_EQ(t.species[0].coverage.size(), 81u);
    // Index 40 is sample (4, 4). The coverage starts empty, so the first stroke also creates it,
    // with 0 outside the circle.
    EXPECT_FLOAT_EQ(t.species[0].coverage[40], 0.5f);
    EXPECT_EQ(t.species[0].coverage[0], 0.0f);
    t.PaintSpecies(4.0f, 4.0f, 1.5f, 0, 1.0f, true, {3, 0});
    EXPECT_EQ(t.species[0].coverage[40], 0.0f);
}

}  // namespace
}  // namespace quorin::core
