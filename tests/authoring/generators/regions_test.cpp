// Region application: the weight across the border band, stacking by
// priority and id per channel, targets that repeat and relief that adds up,
// refusals, and the same bits from every thread.

#include "authoring/generators/regions.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "generator_fixture.h"

namespace quorin {
namespace {

using authoring::generators::ApplyRegions;
using authoring::generators::RegionChannels;
using authoring::generators::RegionWeight;
using authoring::generators::Report;

// Checks how strongly a region acts at a point and how ApplyRegions combines overlapping regions
// into the terrain's heights, material weights and plant coverage. Most tests put axis-aligned
// squares on a flat map with one-metre samples, apply them, and read single samples back against
// values worked out by hand. An empty id list selects every region, and the channel flags choose
// which of the three outputs are written. Refusals and repeat runs are compared by scene digest,
// and the last test pins the bits of a mixed map.
core::SceneRegion Square(int id, float x0, float z0, float x1, float z1, float transition = 0.0f) {
    core::SceneRegion region;
    region.id = id;
    region.polygon = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    region.transition = transition;
    return region;
}

// Reads the sample nearest to the point. The weight grid is empty until materials have been
// applied, so call this only after such a run.
std::array<float, 4> WeightsAt(const core::Scene& scene, float x, float z) {
    return scene.terrain.weights[test::SampleIndex(scene, x, z)];
}

// The band lies inside the border: with an edge at 20 and a transition of 10 it spans 10 to 20, so
// 15 gives 0.5 and 25 gives 0. Without a transition the weight drops from 1 to 0 at the edge
// itself.
TEST(RegionWeight, SharpWithoutTransitionAndHalfWayAcrossTheBand) {
    const core::SceneRegion sharp = Square(1, -20.0f, -20.0f, 20.0f, 20.0f);
    const core::SceneRegion soft = Square(1, -20.0f, -20.0f, 20.0f, 20.0f, 10.0f);
    struct Case {
        const core::SceneRegion* region;
        float x, z, weight;
    };
    const Case cases[] = {
        {&sharp, 19.9f, 0.0f, 1.0f}, {&sharp, 20.5f, 0.0f, 0.0f}, {&soft, 15.0f, 0.0f, 0.5f},
        {&soft, 0.0f, 0.0f, 1.0f},   {&soft, 25.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(RegionWeight(*c.region, c.x, c.z), c.weight) << c.x;
    // A region with no polygon covers nothing and must give 0 instead of failing.
    core::SceneRegion empty;
    EXPECT_EQ(RegionWeight(empty, 0.0f, 0.0f), 0.0f);
}

// The regions are listed with id 5 ahead of id 3, so a win for id 3 where they overlap shows that
// the id decides, not the place in the list.
TEST(ApplyRegions, EqualPriorityGoesToTheSmallerIdAndMixesAreTargets) {
    core::Scene scene = test::FlatScene(128.0f, 129);
    core::SceneRegion later = Square(5, -20.0f, -20.0f, 20.0f, 20.0f);
    later.materials = {{0, 1.0f}};
    core::SceneRegion earlier = Square(3, -10.0f, -10.0f, 30.0f, 30.0f);
    earlier.materials = {{1, 1.0f}, {2, 1.0f}};  // sums to 2: scaled to 1
    core::SceneRegion half = Square(8, -50.0f, -50.0f, -30.0f, -30.0f);
    half.materials = {{3, 0.5f}};
    scene.regions = {later, earlier, half};
    const Report report = ApplyRegions(scene, {}, {});
    ASSERT_TRUE(report.ok) << report.message;
    EXPECT_EQ(WeightsAt(scene, 0.0f, 0.0f), (std::array<float, 4>{0.0f, 0.5f, 0.5f, 0.0f}));
    // Here id 3 does not reach, so id 5 paints its own layer in full.
    EXPECT_EQ(WeightsAt(scene, -15.0f, -15.0f), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
    const std::array<float, 4> h = WeightsAt(scene, -40.0f, -40.0f);
    // A material total below 1 is kept as a target of 0.5; only totals above 1 are scaled.
    EXPECT_EQ(h[0] + h[1] + h[2] + h[3], 0.5f);
    EXPECT_EQ(report.details,
              "3 regiao(oes) aplicada(s) sobre " + std::to_string(report.samples) + " amostras");
}

// Priority is settled separately for each channel. A region without materials lets the lower one
// paint, but its relief, even a zero offset, still shuts out the lower region's 5 m.
TEST(ApplyRegions, HigherRegionWithoutMaterialsPaintsThroughButHoldsTheRelief) {
    core::Scene scene = test::FlatScene(128.0f, 129);
    core::SceneRegion top = Square(1, -20.0f, -20.0f, 20.0f, 20.0f);
    top.priority = 10;
    core::SceneRegion low = Square(2, -30.0f, -30.0f, 30.0f, 30.0f);
    low.materials = {{2, 1.0f}};
    low.offset = 5.0f;
    scene.regions = {top, low};
    ASSERT_TRUE(ApplyRegions(scene, {}, {}).ok);
    EXPECT_EQ(WeightsAt(scene, 0.0f, 0.0f), (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(test::SampleAt(scene, 0.0f, 0.0f), 0.0f);
    // Outside the upper square the lower region acts alone, so its offset arrives whole.
    EXPECT_EQ(test::SampleAt(scene, 25.0f, 25.0f), 5.0f);
}

TEST(ApplyRegions, StackingDoesNotDependOnCreationOrder) {
    core::SceneRegion a = Square(4, -30.0f, -30.0f, 10.0f, 10.0f, 6.0f);
    a.materials = {{1, 0.7f}};
    a.amplitude = 3.0f;
    a.scale = 16.0f;
    core::SceneRegion b = Square(9, -10.0f, -10.0f, 30.0f, 30.0f, 6.0f);
    b.materials = {{3, 1.0f}};
    b.offset = -1.0f;
    core::Scene one = test::FlatScene(128.0f, 129);
    one.regions = {a, b};
    core::Scene two = test::FlatScene(128.0f, 129);
    two.regions = {b, a};
    ASSERT_TRUE(ApplyRegions(one, {}, {}).ok);
    ASSERT_TRUE(ApplyRegions(two, {}, {}).ok);
    // The digest includes the scene text, which lists the regions in order. Copying the list
    // leaves the terrain as the one thing that can differ.
    two.regions = one.regions;
    EXPECT_EQ(test::SceneDigest(one), test::SceneDigest(two));
}

// Relief is added to the present height, so a second run moves the ground again, 2 m to 4 m.
// Material and plant values are targets, so running them twice gives the same bits as once.
TEST(ApplyRegions, ReliefAddsUpWhileMaterialAndPlantsRepeat) {
    core::Scene scene = test::FlatScene(128.0f, 129);
    core::TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    scene.terrain.species.push_back(grass);
    core::SceneRegion region = Square(1, -20.0f, -20.0f, 20.0f, 20.0f);
    region.offset = 2.0f;
    region.materials = {{1, 1.0f}};
    region.plants = {{0, 0.8f}};
    scene.regions = {region};
    // The third flag is relief; the first two are materials and plants. With those off the weight
    // grid is not even created.
    const RegionChannels relief_only{false, false, true};
    ASSERT_TRUE(ApplyRegions(scene, {}, relief_only).ok);
    EXPECT_EQ(test::SampleAt(scene, 0.0f, 0.0f), 2.0f);
    EXPECT_TRUE(scene.terrain.weights.empty());
    ASSERT_TRUE(ApplyRegions(scene, {}, relief_only).ok);
    EXPECT_EQ(test::SampleAt(scene, 0.0f, 0.0f), 4.0f);

    const RegionChannels no_relief{true, true, false};
    ASSERT_TRUE(ApplyRegions(scene, {1}, no_relief).ok);
    const std::string once = test::SceneDigest(scene);
    EXPECT_EQ(scene.terrain.species[0].coverage[test::SampleIndex(scene, 0.0f, 0.0f)], 0.8f);
    EXPECT_EQ(scene.terrain.species[0].coverage[test::SampleIndex(scene, 40.0f, 0.0f)], 0.0f);
    ASSERT_TRUE(ApplyRegions(scene, {1}, no_relief).ok);
    EXPECT_EQ(test::SceneDigest(scene), once);
    // The two runs without relief left the height where the relief runs had put it.
    EXPECT_EQ(test::SampleAt(scene, 0.0f, 0.0f), 4.0f);
}

// The selected wedge's bounding box covers (15, -15), but its triangle does not. That point
// belongs to region 2, which was not selected, so it must take neither 7 nor 1 and stay at 0.
TEST(ApplyRegions, SamplesOfUnselectedRegionsInTheBoxStayAlone) {
    core::Scene scene = test::FlatScene(128.0f, 129);
    core::SceneRegion wedge;  // its box reaches (15, -15), the polygon does not
    wedge.id = 1;
    wedge.polygon = {{-20.0f, -20.0f}, {20.0f, 20.0f}, {-20.0f, 20.0f}};
    wedge.transition = 0.0f;
    wedge.offset = 1.0f;
    core::SceneRegion other = Square(2, 10.0f, -20.0f, 20.0f, -10.0f);
    other.offset = 7.0f;
    scene.regions = {wedge, other};
    ASSERT_TRUE(ApplyRegions(scene, {1}, {}).ok);
    EXPECT_EQ(test::SampleAt(scene, -10.0f, 10.0f), 1.0f);
    EXPECT_EQ(test::SampleAt(scene, 15.0f, -15.0f), 0.0f);
}

// Region 4 exists in the id case, so the message must name 12, the first id that is missing, and
// not 4 or 13. The digest shows that a valid region in the list is not applied before the refusal.
TEST(ApplyRegions, RefusesBeforeChangingAnything) {
    struct Case {
        std::vector<int> ids;
        int generator;
        bool regions;
        bool relief;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {{}, 1, true, false, "invalid_argument", "O mapa ainda nao tem relevo."},
        {{4, 12, 13}, 1, true, true, "not_found", "Nenhuma regiao com id 12."},
        {{}, 1, false, true, "not_found", "O mapa nao tem regioes."},
        {{4}, 2, true, true, "unsupported", "A regiao 4 usa o gerador 2; este editor so tem o 1."},
    };
    for (const Case& c : cases) {
        // A default scene has no height grid, which is what the first case needs.
        core::Scene scene = c.relief ? test::FlatScene(64.0f, 65) : core::Scene();
        if (c.regions) {
            core::SceneRegion region = Square(4, -10.0f, -10.0f, 10.0f, 10.0f);
            region.generator = c.generator;
            region.offset = 3.0f;
            scene.regions.push_back(region);
        }
        const std::string before = test::SceneDigest(scene);
        const Report report = ApplyRegions(scene, c.ids, {});
        EXPECT_EQ(report.code, c.code);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(test::SceneDigest(scene), before);
    }
}

// Overlaps a noisy, painted region with a higher-priority meadow that has plants and an offset but
// no materials, so the channels stack differently on the same samples. Both have soft borders,
// which brings partial weights into the digest.
core::Scene FixtureMap() {
    core::Scene scene = test::FlatScene(128.0f, 129, 1.0f);
    core::TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    scene.terrain.species.push_back(grass);
    core::SceneRegion hills = Square(1, -50.0f, -40.0f, 30.0f, 45.0f, 12.0f);
    hills.amplitude = 6.0f;
    hills.scale = 24.0f;
    // Close to the top of the 32-bit range: adding 16 or more wraps round to small values, which
    // unsigned arithmetic defines and every build must do alike.
    hills.seed = 0xfffffff0u;
    hills.materials = {{1, 0.6f}, {2, 0.3f}};
    hills.plants = {{0, 0.9f}};
    core::SceneRegion meadow;
    meadow.id = 2;
    meadow.priority = 5;
    meadow.polygon = {{-10.0f, -10.0f}, {40.0f, 0.0f}, {20.0f, 50.0f}, {-30.0f, 20.0f}};
    meadow.transition = 5.0f;
    meadow.plants = {{0, 0.2f}};
    meadow.offset = -0.5f;
    scene.regions = {hills, meadow};
    return scene;
}

TEST(ApplyRegions, SameBitsOnEveryThreadAndRun) {
    core::Scene reference = FixtureMap();
    const Report report = ApplyRegions(reference, {}, {});
    ASSERT_TRUE(report.ok) << report.message;
    const std::string digest = test::SceneDigest(reference);
    const auto run = [&](core::Scene& scene) { ApplyRegions(scene, {}, {}); };
    // Each thread applies the regions to a scene of its own, so equal digests show that the result
    // does not hang on timing or on state shared between calls.
    for (const std::string& d : test::DigestsOnThreads(FixtureMap, run)) EXPECT_EQ(d, digest);
    EXPECT_EQ(report.details, "2 regiao(oes) aplicada(s) sobre 6826 amostras");
    // The same map in both builds.
    EXPECT_EQ(digest, "c3752c18ce28509fd1ef0b0d098c94b7f6dd86fd6ef3f500e463605030aac1d9");
}

}  // namespace
}  // namespace quorin
