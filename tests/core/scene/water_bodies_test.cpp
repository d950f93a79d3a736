// River curves, strips, the point-on-river test and the water surface query.

#include <gtest/gtest.h>

#include "core/scene/scene.h"
#include "core/scene/water_bodies.h"

namespace quorin::core {
namespace {

// Rivers are sampled from a few nodes into strips, and the tests check the samples first, then the
// point queries built on them and last the validity rules. Node values are x, z, width and level
// in that order, so expected levels can be worked out by hand. Queries go through RiverAt for one
// river and through Terrain::WaterAt for all bodies of a terrain, where level decides before id.
WaterBody River(int id, std::vector<WaterBody::Node> nodes) {
    WaterBody b;
    b.id = id;
    b.kind = WaterBody::River;
    b.nodes = std::move(nodes);
    b.flow = 2.0f;
    return b;
}

// An empty outline stands for water without a border: such a body is found at any point, as the
// sea and tie cases below use it.
WaterBody Lake(int id, float level, std::vector<WaterPoint> outline, WaterBody::Kind kind = 0) {
    WaterBody b;
    b.id = id;
    b.kind = kind;
    b.level = level;
    b.outline = std::move(outline);
    return b;
}

TEST(RiverCurve, TwoNodesMakeAStraightLinearStrip) {
    const WaterBody r = River(1, {{0, 0, 2, 10}, {16, 0, 4, 6}});
    const auto samples = SampleRiver(r);
    // One span between nodes gives 16 steps and so 17 samples. Over 16 m that is one sample per
    // metre, with width growing by 2 / 16 = 0.125 and level falling by 4 / 16 = 0.25 at each step.
    ASSERT_EQ(samples.size(), 17u);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        EXPECT_NEAR(samples[k].x, static_cast<float>(k), 1e-4f);
        EXPECT_EQ(samples[k].z, 0.0f);
        EXPECT_NEAR(samples[k].width, 2.0f + 0.125f * static_cast<float>(k), 1e-4f);
        EXPECT_NEAR(samples[k].level, 10.0f - 0.25f * static_cast<float>(k), 1e-4f);
    }
    EXPECT_NEAR(samples.back().distance, 16.0f, 1e-4f);
    const RiverCache cache(r);
    ASSERT_EQ(cache.strips.size(), 1u);
    // Each of the 16 steps contributes two triangles.
    EXPECT_EQ(cache.strips[0].size(), 32u);
    EXPECT_NEAR(cache.strips[0][0].flowX, 2.0f, 1e-5f);
    const SpanRect box = cache.spanBoxes[0];
    // Control points span -16 .. 32 in x; pad 0.15 * 48 + 2 + 0.001.
    EXPECT_NEAR(box[0], -16.0f - 9.201f, 1e-3f);
    EXPECT_NEAR(box[3], 9.201f, 1e-3f);

    float level = -1.0f, mean = -1.0f;
    EXPECT_TRUE(RiverAt(r, 8.0f, 0.5f, level, mean));
    EXPECT_NEAR(level, 8.0f, 1e-3f);
    EXPECT_FALSE(RiverAt(r, 8.0f, 2.0f, level, mean));  // half width there is 1.5
    EXPECT_FALSE(RiverAt(Lake(2, 0, {}), 8.0f, 0.0f, level, mean));
    EXPECT_TRUE(RiverCache(Lake(2, 0, {})).strips.empty());
}

TEST(RiverCurve, MonotoneLevelsNeverOvershoot) {
    const WaterBody r = River(1, {{0, 0, 2, 10}, {10, 0, 2, 10}, {20, 0, 2, 12}});
    const auto slopes = river_detail::MonotoneSlopes(r.nodes, river_detail::NodeValue::Level);
    // The first span is level, so the slope at the shared node must be zero; any other value would
    // make the curve dip or bulge before the rise to 12.
    EXPECT_EQ(slopes[1], 0.0f);
    const auto samples = SampleRiver(r);
    ASSERT_EQ(samples.size(), 33u);
    for (std::size_t k = 0; k <= 16; ++k) EXPECT_EQ(samples[k].level, 10.0f);
    for (std::size_t k = 17; k < 33; ++k) {
        EXPECT_GE(samples[k].level, samples[k - 1].level);
        EXPECT_LE(samples[k].level, 12.0f);
    }
    const WaterBody thin = River(1, {{0, 0, 0.01f, 0}, {10, 0, 0.01f, 0}});
    // Widths below 0.05 are raised to that minimum, so a very thin river still has a strip with
    // some area.
    EXPECT_EQ(SampleRiver(thin)[5].width, 0.05f);
}

TEST(WaterAt, PrecedenceByLevelThenSmallerId) {
    Terrain t;
    const std::vector<WaterPoint> square{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    t.bodies.push_back(Lake(9, 0.0f, {}, WaterBody::Sea));
    t.bodies.push_back(Lake(4, 5.0f, square));
    EXPECT_EQ(t.WaterAt(0, 0).body->id, 4);
    EXPECT_EQ(t.WaterAt(0, 0).level, 5.0f);
    EXPECT_EQ(t.WaterAt(5, 2).body->id, 4);  // on the outline counts as inside
    EXPECT_EQ(t.WaterAt(6, 0).body->id, 9);
    // With the lake switched off, the query falls through to the sea beneath it.
    t.bodies[1].enabled = false;
    EXPECT_EQ(t.WaterAt(0, 0).body->id, 9);

    Terrain tie;
    tie.bodies.push_back(Lake(7, 1.0f, square));
    // At equal levels the smaller id wins although this lake was added later, so the result does
    // not depend on insertion order.
    tie.bodies.push_back(Lake(3, 1.0f, {}));
    EXPECT_EQ(tie.WaterAt(0, 0).body->id, 3);
    EXPECT_EQ(Terrain{}.WaterAt(0, 0).body, nullptr);
    Terrain none;
    none.bodies.push_back(Lake(7, 1.0f, square));
    EXPECT_EQ(none.WaterAt(50, 0).body, nullptr);
    EXPECT_EQ(none.WaterAt(50, 0).level, 0.0f);
}

TEST(WaterAt, CrossingRiversCompareMeanLevelsThenIds) {
    Terrain t;
    t.bodies.push_back(River(8, {{-10, 0, 4, 3}, {10, 0, 4, 3}}));
    // The level rises from 2 to 4 across 20 m, or 0.125 per step, and is exactly 3 at the
    // crossing. A triangle touching that point averages about 0.04 or 0.08 above or below 3, so
    // the expected winner is worked out from the mean that RiverAt reports.
    t.bodies.push_back(River(6, {{0, -10, 4, 2}, {0, 10, 4, 4}}));
    // Under (0, 0) the second river's triangle has a mean level near 3.
    const WaterHit hit = t.WaterAt(0.0f, 0.0f);
    ASSERT_NE(hit.body, nullptr);
    float level = 0.0f, mean = 0.0f;
    ASSERT_TRUE(RiverAt(t.bodies[1], 0.0f, 0.0f, level, mean));
    EXPECT_EQ(hit.body->id, mean > 3.0f ? 6 : 8);
    // Levelling the river makes both means 3, so the smaller id decides. The nodes change after an
    // earlier query, so the next one must use the new levels.
    t.bodies[1].nodes[0].level = 3.0f;
    t.bodies[1].nodes[1].level = 3.0f;
    EXPECT_EQ(t.WaterAt(0.0f, 0.0f).body->id, 6);
}

TEST(WaterValidity, RiversAndOutlines) {
    Terrain t;
    t.legacyField = false;
    t.width = t.depth = 100.0f;
    t.minHeight = -10.0f;
    t.maxHeight = 10.0f;
    WaterBody r = River(1, {{0, 0, 2, 0}, {10, 0, 2, 0}});
    r.flow = 10.0f;
    EXPECT_TRUE(t.ValidRiver(r));
    r.flow = 10.5f;
    EXPECT_FALSE(t.ValidRiver(r));
    // Flow goes back to a valid value so that only the nodes, now 0.04 apart, can cause the
    // rejection.
    r.flow = 1.0f;
    r.nodes[1] = {0.04f, 0, 2, 0};
    EXPECT_FALSE(t.ValidRiver(r));
    // A hairpin narrower than the strip folds its banks.
    EXPECT_FALSE(t.ValidRiver(River(1, {{0, 0, 6, 0}, {10, 0, 6, 0}, {10, 2, 6, 0}, {0, 2, 6, 0}})));
    // The edges (0, 0)-(4, 4) and (4, 0)-(0, 4) cross at (2, 2). The cases after it repeat the
    // first point at the end, which is refused because outlines close by themselves, and squeeze a
    // triangle to an area of 0.002.
    WaterBody bow = Lake(2, 0, {{0, 0}, {4, 4}, {4, 0}, {0, 4}});
    EXPECT_FALSE(t.ValidLakeOutline(bow));
    EXPECT_FALSE(t.ValidLakeOutline(Lake(2, 0, {{0, 0}, {4, 0}, {4, 4}, {0, 0}})));
    EXPECT_TRUE(t.ValidLakeOutline(Lake(2, 0, {{0, 0}, {4, 0}, {4, 4}})));
    EXPECT_FALSE(t.ValidLakeOutline(Lake(2, 0, {{0, 0}, {4, 0}, {4, 0.001f}})));
}

}  // namespace
}  // namespace quorin::core
