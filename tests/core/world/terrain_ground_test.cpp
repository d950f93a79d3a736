/*
 * Checks what the ground answers at a point: height, normal, material and whether one can stand
 * there. The tests put a Terrain into the world's document, or lay another over it for one thread
 * with BuildingTerrainScope, and then query by x and z. Where samples or painted weights do not
 * settle the answer, it comes from the nearest edge, the automatic material or the TerrainRules
 * set on the world, depending on the terrain.
 */
#include "core/world/terrain_ground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/runtime/game_module.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

// Differs at each x, so a result shows that the baseline was asked and at which place: 115 at x =
// 15, 102 at x = 2.
class SlopedBaseline : public TerrainRules {
public:
    float BaselineHeight(float x, float) const override { return 100.0f + x; }
};

// Wipes the weights after they are worked out, leaving no strongest material to report.
class ZeroMaterial : public TerrainRules {
public:
    void AdjustMaterial(float, float, float (&w)[4]) const override {
        w[0] = w[1] = w[2] = w[3] = 0.0f;
    }
};

// A 10 x 10 m terrain of 11 samples whose height is 2 * x + z.
Terrain Ramp(bool legacy) {
    Terrain t;
    t.legacyField = legacy;
    t.width = t.depth = 10.0f;
    t.samples = 11;
    t.Fill([](float x, float z) { return 2.0f * x + z; });
    return t;
}

TEST(TerrainGround, OneRuleInsideOutsideAndWithoutSamples) {
    World world(ProjectPaths{});
    world.document.scene.terrain = Ramp(false);
    // A non-legacy terrain continues its nearest edge: 10 m east of the east edge.
    EXPECT_FLOAT_EQ(TerrainHeight(world, 15.0f, 1.0f), TerrainHeight(world, 5.0f, 1.0f));
    // Inside the square the samples decide: 2 * 2 + 1 = 5.
    EXPECT_FLOAT_EQ(TerrainHeight(world, 2.0f, 1.0f), 5.0f);

    world.document.scene.terrain = Ramp(true);
    EXPECT_EQ(TerrainHeight(world, 15.0f, 1.0f), 0.0f) << "legacy terrain outside: no rules, 0";
    SlopedBaseline rules;
    world.SetTerrainRules(&rules);
    EXPECT_EQ(TerrainHeight(world, 15.0f, 1.0f), 115.0f);
    EXPECT_FLOAT_EQ(TerrainHeight(world, 2.0f, 1.0f), 5.0f);

    // With no samples left the baseline answers inside the square too, and TerrainGround reports
    // status 2, an upward normal and no material.
    world.document.scene.terrain.heights.clear();
    EXPECT_EQ(TerrainHeight(world, 2.0f, 1.0f), 102.0f);
    const SpatialHit none = TerrainGround(world, 2.0f, 1.0f);
    EXPECT_EQ(none.status, 2u);
    EXPECT_EQ(none.normal[1], 1.0f);
    EXPECT_EQ(none.material, -1);
    // The world keeps a plain pointer to rules, which is declared later and therefore destroyed
    // first, so the pointer is taken back here.
    world.SetTerrainRules(nullptr);
}

TEST(TerrainGround, NormalsAndMaterials) {
    World world(ProjectPaths{});
    Terrain& t = world.document.scene.terrain;
    t.legacyField = false;
    t.width = t.depth = 10.0f;
    t.samples = 11;
    t.Fill([](float, float) { return 0.0f; });
    SpatialHit flat = TerrainGround(world, 1.0f, 1.0f);
    EXPECT_EQ(flat.status, 0u);
    EXPECT_EQ(flat.normal[0], 0.0f);
    EXPECT_EQ(flat.normal[1], 1.0f);
    t.Fill([](float x, float) { return x; });
    const SpatialHit slope = TerrainGround(world, 1.0f, 1.0f);
    // Height rises by 1 per metre of x, so the normal is (-1, 1, 0) scaled to length one.
    EXPECT_NEAR(slope.normal[0], -1.0f / std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(slope.normal[1], 1.0f / std::sqrt(2.0f), 1e-6f);
    EXPECT_EQ(slope.position[1], 1.0f);

    // Unpainted remainder falls back to the automatic material.
    const std::array<float, 4> automatic = t.AutoMaterial(1.0f, 1.0f);
    // The painted weights sum to 0.5; the missing 0.5 is filled with the automatic mix in its own
    // proportions.
    t.weights.assign(std::vector<std::array<float, 4>>(121, {0.5f, 0.0f, 0.0f, 0.0f}));
    const std::array<float, 4> w = TerrainMaterial(world, 1.0f, 1.0f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(w[static_cast<std::size_t>(c)],
                        (c == 0 ? 0.5f : 0.0f) + 0.5f * automatic[static_cast<std::size_t>(c)]);
    }
    struct Case {
        std::array<float, 4> weights;
        int material;
    };
    // The largest weight names the material; in the first case 0.4 stands twice and the lower
    // index wins.
    for (const Case& c : {Case{{0.4f, 0.4f, 0.2f, 0.0f}, 0}, Case{{0.2f, 0.5f, 0.3f, 0.0f}, 1}}) {
        t.weights.assign(std::vector<std::array<float, 4>>(121, c.weights));
        EXPECT_EQ(TerrainGround(world, 1.0f, 1.0f).material, c.material);
    }
    ZeroMaterial zero;
    world.SetTerrainRules(&zero);
    EXPECT_EQ(TerrainGround(world, 1.0f, 1.0f).material, -1);
    world.SetTerrainRules(nullptr);

    // Already painted: nothing changes. Unpainted: every sample gets its automatic material.
    InitializeTerrainMaterials(world);
    // The weights still hold the last case above, whose second entry is 0.5.
    EXPECT_EQ(t.weights[0][1], 0.5f);
    t.weights.clear();
    InitializeTerrainMaterials(world);
    ASSERT_EQ(t.weights.size(), 121u);
    // Row 5, column 3 of an 11 x 11 grid with 1 m spacing centred on the origin is x = 3 - 5 = -2,
    // z = 0.
    EXPECT_EQ(t.weights[5 * 11 + 3], t.AutoMaterial(-2.0f, 0.0f));
}

TEST(TerrainGround, WaterUpToHalfTheBodyIsWadeable) {
    World world(ProjectPaths{});
    Terrain& t = world.document.scene.terrain;
    t.legacyField = false;
    t.width = t.depth = 10.0f;
    t.samples = 11;
    t.Fill([](float, float) { return 0.0f; });
    WaterBody lake;
    lake.outline = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    lake.level = 0.9f;
    t.bodies = {lake};
    // Half of 1.85 is 0.925: a depth of 0.9 stays below it, while 1.0 goes over.
    EXPECT_TRUE(StandableGround(world, 0.0f, 0.0f, 1.85f));
    t.bodies[0].level = 1.0f;
    EXPECT_FALSE(StandableGround(world, 0.0f, 0.0f, 1.85f));
    EXPECT_TRUE(StandableGround(world, 4.0f, 4.0f, 1.85f));
    EXPECT_FALSE(StandableGround(world, 6.0f, 0.0f, 1.85f))
        << "outside the square even on dry land";
}

TEST(TerrainGround, BuildingTerrainIsPerThreadAndRestored) {
    World world(ProjectPaths{});
    world.document.scene.terrain = Ramp(false);
    Terrain copy = Ramp(false);
    copy.Fill([](float, float) { return -7.0f; });
    float mainSeen = 0.0f;
    {
        BuildingTerrainScope outer(&copy, nullptr);
        EXPECT_EQ(TerrainHeight(world, 1.0f, 1.0f), -7.0f);
        // Started and joined while the outer scope is open, so the thread reads at a moment when
        // this one sees -7. It must get the document's 2 * 1 + 1 = 3.
        std::thread other([&] { mainSeen = TerrainHeight(world, 1.0f, 1.0f); });
        other.join();
        try {
            // The inner scope sets null over an outer one that is not null, so leaving it must
            // bring back the previous value and not merely clear it.
            BuildingTerrainScope inner(nullptr, nullptr);
            throw 1;
        } catch (int) {
        }
        EXPECT_EQ(BuildingField(), &copy) << "restored when an exception leaves";
    }
    EXPECT_EQ(BuildingField(), nullptr);
    EXPECT_FLOAT_EQ(mainSeen, 3.0f) << "another thread reads the document's terrain";
    EXPECT_FLOAT_EQ(TerrainHeightOf(world, copy, 1.0f, 1.0f), -7.0f);
}

}  // namespace
}  // namespace quorin::core
