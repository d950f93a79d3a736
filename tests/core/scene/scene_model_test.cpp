/*
 * Checks the scene model in memory, without reading or writing any text. The first tests fix the
 * defaults of a new scene and the way copies behave: a copied terrain shares its grid storage
 * until one side writes, and shares its revision clock for good. The next ones cover changing the
 * grid resolution, resampling and reading heights between samples. The last test advances copies
 * of one terrain from several threads, which relies on that shared clock.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::core {
namespace {

// These values also reach maps read from old texts wherever a version leaves a member out, so
// changing one here can change how such maps open.
TEST(SceneModel, DefaultSceneHasTheDocumentedDefaults) {
    Scene s;
    EXPECT_EQ(s.nextId, 1);
    EXPECT_TRUE(s.objects.empty());
    EXPECT_EQ(s.name, "Mapa");
    EXPECT_FALSE(s.night);
    EXPECT_EQ(s.objectLimit, 600);
    EXPECT_EQ(s.determinismLevel, 4);
    EXPECT_EQ(s.terrain.width, 88.0f);
    EXPECT_EQ(s.terrain.depth, 88.0f);
    EXPECT_TRUE(s.terrain.legacyField);
    EXPECT_EQ(s.terrain.samples, 177);
    EXPECT_TRUE(s.terrain.heights.empty());
    ASSERT_EQ(s.terrain.layers.size(), 4u);
    EXPECT_EQ(s.terrain.layers[0].name, "Grama");
    EXPECT_EQ(s.terrain.layers[0].role, 1);
    EXPECT_EQ(s.terrain.layers[2].role, 2);
    EXPECT_EQ(s.terrain.layers[3].role, 3);
    EXPECT_EQ(s.terrain.layers[3].r, 194);
    EXPECT_TRUE(s.terrain.species.empty());
    EXPECT_TRUE(s.terrain.bodies.empty());
    EXPECT_EQ(s.terrain.seed, 4217u);
    EXPECT_EQ(s.terrain.revision, 0u);
    EXPECT_EQ(WaterBody().name, "\xc3\x81gua");
    EXPECT_EQ(TerrainVegetation::PlantSpecies().sizeVariation, 15.0f / 31.0f);
}

TEST(SceneModel, ClassicLayersWithoutAutomaticRolesHaveRoleZero) {
    const auto layers = TerrainSurface::ClassicLayers(false);
    ASSERT_EQ(layers.size(), 4u);
    for (const auto& layer : layers) {
        EXPECT_EQ(layer.role, 0);
        EXPECT_EQ(layer.scale, 1.5f);
    }
}

// One clock serves the whole family of copies. The copy advances first and the original second, so
// the original ends with the higher number although each advanced only once. With separate clocks
// both would be equal, and two different contents could carry the same revision.
TEST(SceneModel, RevisionClockIsSharedByCopiesAndNewPerTerrain) {
    Terrain a;
    Terrain b;
    EXPECT_NE(a.clock.Owner(), b.clock.Owner());
    Terrain copy = a;
    EXPECT_EQ(copy.clock.Owner(), a.clock.Owner());
    copy.AdvanceRevision();
    a.AdvanceRevision();
    EXPECT_GT(a.revision, copy.revision);

    Terrain moved = std::move(copy);
    EXPECT_EQ(moved.clock.Owner(), a.clock.Owner());
    // A move hands the clock over, so the source is left without one.
    EXPECT_FALSE(copy.clock.Engaged());  // NOLINT(bugprone-use-after-move)
}

TEST(SceneModel, GridsShareStorageUntilOneCopyWrites) {
    Scene s;
    s.terrain.heights.assign(std::vector<float>(177 * 177, 1.0f));
    Scene copy = s;
    EXPECT_TRUE(copy.terrain.heights.SharesStorageWith(s.terrain.heights));
    // Asking for write access is what splits the storage, which keeps the original at 1.
    copy.terrain.heights.Edit()[5] = 2.0f;
    EXPECT_FALSE(copy.terrain.heights.SharesStorageWith(s.terrain.heights));
    EXPECT_EQ(s.terrain.heights[5], 1.0f);
    EXPECT_EQ(copy.terrain.heights[5], 2.0f);
    EXPECT_FALSE(copy.terrain.heights == s.terrain.heights);
    copy.terrain.heights.Set(5, 1.0f);
    // The two grids are equal again by value, although they were stored apart by the write above.
    EXPECT_TRUE(copy.terrain.heights == s.terrain.heights);
}

// Asking for the current side succeeds and changes nothing. Sides of 1 and 2049 are refused and
// leave the terrain as it was, while 2 is accepted.
TEST(SceneModel, SetResolutionRangeAndNoOp) {
    Terrain t;
    EXPECT_TRUE(t.SetResolution(177));
    EXPECT_EQ(t.samples, 177);
    EXPECT_FALSE(t.SetResolution(1));
    EXPECT_FALSE(t.SetResolution(2049));
    EXPECT_EQ(t.samples, 177);

    t.weights.assign(std::vector<std::array<float, 4>>(177 * 177, {0.5f, 0.5f, 0, 0}));
    t.species.emplace_back();
    EXPECT_TRUE(t.SetResolution(2));
    EXPECT_EQ(t.samples, 2);
    // Empty grids stay empty while filled ones are resampled: the weights go from 31329 samples to
    // 2 * 2 = 4.
    EXPECT_TRUE(t.heights.empty());
    EXPECT_EQ(t.weights.size(), 4u);
    EXPECT_TRUE(t.species[0].coverage.empty());
    EXPECT_EQ(t.revision, 0u);
}

// Ten heights do not fill a 177 x 177 grid, so there is no valid source to resample, and the call
// must refuse before it touches the side or the data.
TEST(SceneModel, SetResolutionRefusesGridsThatDoNotFitTheSide) {
    Terrain t;
    t.heights.assign(std::vector<float>(10, 0.0f));
    EXPECT_FALSE(t.SetResolution(9));
    EXPECT_EQ(t.samples, 177);
    EXPECT_EQ(t.heights.size(), 10u);
}

TEST(SceneModel, ResampleKeepsCornersAndCentre) {
    const std::vector<float> three = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Going from 3 to 5 points halves the spacing, so new index 12, row 2 and column 2, falls on
    // old row 1 and column 1, which holds 5.
    const auto five = Terrain::ResampleSquare(three, 3, 5);
    ASSERT_EQ(five.size(), 25u);
    EXPECT_EQ(five[0], 1.0f);
    EXPECT_EQ(five[4], 3.0f);
    EXPECT_EQ(five[20], 7.0f);
    EXPECT_EQ(five[24], 9.0f);
    EXPECT_EQ(five[12], 5.0f);

    std::vector<float> grid(25);
    for (int i = 0; i < 25; ++i) grid[i] = static_cast<float>(i * i);
    // Only the corners remain, at indices 0, 4, 20 and 24, whose squares are 0, 16, 400 and 576.
    const auto two = Terrain::ResampleSquare(grid, 5, 2);
    EXPECT_EQ(two, (std::vector<float>{0.0f, 16.0f, 400.0f, 576.0f}));

    EXPECT_TRUE(Terrain::ResampleSquare(std::vector<float>{}, 3, 5).empty());
    std::vector<std::array<float, 4>> w(9, {0.25f, 0.5f, 0.0f, 1.0f});
    const auto w5 = Terrain::ResampleSquare(w, 3, 5);
    ASSERT_EQ(w5.size(), 25u);
    EXPECT_EQ(w5[12][1], 0.5f);
    EXPECT_EQ(w5[24][3], 1.0f);
}

TEST(SceneModel, RenderValueDefaultsUseExactComparison) {
    SceneObject o;
    EXPECT_TRUE(o.RenderValuesAtDefaults());
    // NaN is unequal to any number, so exact comparison reports it as changed. A test for a
    // difference above some tolerance would be false for NaN and take it for the default.
    o.coverage = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(o.RenderValuesAtDefaults());
    EXPECT_TRUE(o.ExtendedRenderValuesOff());
    SceneObject far;
    far.draw_distance = 50.0f;
    EXPECT_FALSE(far.RenderValuesAtDefaults());
    EXPECT_FALSE(far.ExtendedRenderValuesOff());
}

}  // namespace
}  // namespace quorin::core

namespace quorin::core {
namespace {

// Three samples over 20 units stand 10 apart, at -10, 0 and 10 on each axis. Halfway between the
// centre, 0, and the sample at x = 10, which is 10, the height must be 5.
TEST(TerrainHeight, FillThenSampleOnTheDiagonalSplit) {
    TerrainHeightfield h;
    h.samples = 3;
    h.width = 20.0f;
    h.depth = 20.0f;
    h.Fill([](float x, float z) { return x + 2.0f * z; });  // clamped to -12..30
    ASSERT_EQ(h.heights.size(), 9u);
    EXPECT_EQ(h.heights[0], -12.0f);  // (-10, -10) gives -30, clamped
    EXPECT_EQ(h.heights[8], 30.0f);
    EXPECT_EQ(h.heights[4], 0.0f);
    EXPECT_GT(h.revision, 0u);
    EXPECT_EQ(h.Height(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(h.Height(-1000.0f, -1000.0f), -12.0f);  // nearest edge outside
    EXPECT_EQ(h.Height(1000.0f, 1000.0f), 30.0f);
    EXPECT_FLOAT_EQ(h.Height(5.0f, 0.0f), 5.0f);
}

}  // namespace
}  // namespace quorin::core

namespace quorin::core {
namespace {

TEST(RevisionClock, ConcurrentAdvancesOnOneLineageNeverRepeat) {
    Terrain shared;
    constexpr int kThreads = 4;
    constexpr int kSteps = 2000;
    // Sized before the threads start, so each thread appends to its own inner list without a lock.
    std::vector<std::vector<std::uint64_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Terrain copy = shared;  // each thread edits its own copy of the lineage
            for (int k = 0; k < kSteps; ++k) {
                copy.AdvanceRevision();
                seen[t].push_back(copy.revision);
            }
        });
    }
    // All threads must have finished before their lists are read.
    for (auto& th : threads) th.join();
    std::set<std::uint64_t> all;
    for (const auto& list : seen) all.insert(list.begin(), list.end());
    // The set drops repeats, so 4 * 2000 = 8000 entries prove that no number was given out twice.
    // A clock per copy would leave only 2000.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kSteps));
    EXPECT_EQ(*all.rbegin(), static_cast<std::uint64_t>(kThreads * kSteps));
}

}  // namespace
}  // namespace quorin::core
