// Road baking: stations, levelling with anchors, ramp and decks, crown,
// paint and plant clearing, bridge pieces and their replacement, refusals,
// and the same bits from every thread.

#include "authoring/generators/roads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/utf8.h"
#include "generator_fixture.h"

namespace quorin {
namespace {

using authoring::AssetTable;
using authoring::generators::BakeRoad;
using authoring::generators::DetachRoadGrids;
using authoring::generators::Report;
using authoring::generators::RoadSampleReach;
using authoring::generators::SampleRect;

// The tests build small scenes in memory, give them roads through the two helpers below, run
// BakeRoad on a road id and then read the terrain grids, the objects and the returned Report. The
// bake changes the scene it is given, so a test that compares before and after has to take its
// copy or digest first. RoadSampleReach tells beforehand which samples a bake may change, and
// DetachRoadGrids takes that answer to unshare the grids ahead of it; the last tests hold these
// two against a real bake. FixtureMap supplies one map with many road features at once for those
// tests and for the thread test.
core::SceneRoad Road(int id, std::vector<core::RoadNode> nodes) {
    core::SceneRoad road;
    road.id = id;
    road.nodes = std::move(nodes);
    return road;
}

// The default width of 4 m carries the worked distances in the tests: the carriageway ends 2 m
// from the centre line and the levelling window is 12 m long. A test that wants a fixed height
// sets it on the returned node.
core::RoadNode Node(float x, float z, float width = 4.0f) {
    core::RoadNode node;
    node.x = x;
    node.z = z;
    node.width = width;
    return node;
}

// Reads the steepest grade, in percent, back out of the report's text. The label is 18 characters
// long, so the number starts 18 past the match, and strtof stops at the percent sign. The label
// has to be in the text, because the result of find is used as it is.
float GradeOf(const Report& report) {
    const auto at = report.details.find("inclinacao maxima ");
    return std::strtof(report.details.c_str() + at + 18, nullptr);
}

// The map is 128 m across 256 intervals, so samples lie 0.5 m apart. The 10 m road gets a station
// every 0.25 m, half a cell: 40 steps and therefore 41 stations.
TEST(BakeRoad, StationsFollowTheCellAndAPlaneKeepsItsHeight) {
    core::Scene scene = test::FlatScene(128.0f, 257, 2.0f);
    scene.roads.push_back(Road(7, {Node(-5.0f, 0.0f), Node(5.0f, 0.0f)}));
    const Report report = BakeRoad(scene, 7, {});
    ASSERT_TRUE(report.ok) << report.message;
    EXPECT_EQ(report.details, "comprimento 10.0 m, 41 estacoes, inclinacao maxima 0.0%");
    // The count is above zero even though levelling a plane changes no height, so it can't be read
    // as the number of changed values.
    EXPECT_GT(report.samples, 0);
    EXPECT_EQ(report.created + report.removed + report.updated + report.kept, 0);
    // The comparison is exact: levelling equal heights must not bring in rounding. ASSERT stops at
    // the first bad sample instead of printing up to 66049 failures.
    for (float h : scene.terrain.heights) ASSERT_EQ(h, 2.0f);
}

// Only the first node is anchored, 5 m above flat ground at 0. The other end has no height of its
// own, so what is read there shows how far the anchor's pull extends.
TEST(BakeRoad, FixedHeightIsMetAndFadesWithinOneWindow) {
    core::Scene scene = test::FlatScene(128.0f, 257);
    core::RoadNode start = Node(-10.0f, 0.0f);
    start.fixed = true;
    start.height = 5.0f;
    scene.roads.push_back(Road(1, {start, Node(10.0f, 0.0f)}));
    const std::uint64_t before = scene.terrain.revision;
    ASSERT_TRUE(BakeRoad(scene, 1, {}).ok);
    EXPECT_EQ(test::SampleAt(scene, -10.0f, 0.0f), 5.0f);
    // The window is 12 m (three widths): 20 m on, the ground is untouched.
    EXPECT_EQ(test::SampleAt(scene, 10.0f, 0.0f), 0.0f);
    // This point is 5 m from the anchor, well inside the 12 m window, so part of the lift must
    // still be there.
    EXPECT_GT(test::SampleAt(scene, -5.0f, 0.0f), 0.0f);
    // Only a difference is asked for, so the test doesn't depend on how far one bake advances the
    // revision.
    EXPECT_NE(scene.terrain.revision, before);
}

// The ground climbs 0.5 m per metre, a 50% grade, so following it has to report far more than the
// 12% limit. Over the road's 40 m the ground rises 20 m, while a 12% ramp can rise no more than
// 4.8 m.
TEST(BakeRoad, RampHoldsTheGradeThatFollowingExceeds) {
    const auto slope = [](float x, float) { return 0.5f * x; };
    for (const int fit : {0, 1}) {
        // Each fit gets a new scene, since the first bake would otherwise leave its own levelled
        // ground for the second.
        core::Scene scene = test::TerrainScene(128.0f, 257, slope);
        core::SceneRoad road = Road(1, {Node(-20.0f, 0.0f), Node(20.0f, 0.0f)});
        road.fit = static_cast<std::uint8_t>(fit);
        road.max_grade = 12.0f;
        scene.roads.push_back(road);
        const Report report = BakeRoad(scene, 1, {});
        ASSERT_TRUE(report.ok) << report.message;
        if (fit == 1) {
            EXPECT_LE(GradeOf(report), 12.0f) << report.details;
        } else {
            // The bound is 40 and not 50, which leaves room for the levelling to soften the slope
            // a little.
            EXPECT_GT(GradeOf(report), 40.0f) << report.details;
        }
    }
}

// One deck height to try, with the ground height expected where the span begins. In both cases
// used here the two are equal: the approach is brought to the deck's level.
struct DeckCase {
    float deck;
    float approach;  // height at the first node of the span
};

TEST(BakeRoad, BridgeDeckLeavesTheGroundBelowAndMakesPieces) {
    // The box is 4 m wide, 0.5 m tall and 4 m long. The piece scales checked below are the road's
    // measures divided by these.
    const AssetTable assets = {{"ponte", test::Box(-2.0f, 2.0f, 0.0f, 0.5f, -2.0f, 2.0f)}};
    for (const DeckCase c : {DeckCase{8.0f, 8.0f}, DeckCase{0.0f, 0.0f}}) {
        core::Scene scene = test::FlatScene(128.0f, 257);
        core::SceneRoad road =
            Road(3, {Node(-20.0f, 0.0f), Node(-10.0f, 0.0f), Node(10.0f, 0.0f), Node(20.0f, 0.0f)});
        road.name = "Via";
        // The first two numbers are node indices, so the span runs from the node at x = -10 to the
        // one at x = 10, with 10 m of ordinary road on either side.
        road.bridges.push_back({1, 2, "ponte", c.deck});
        scene.roads.push_back(road);
        // A dip in the middle makes untouched ground recognisable. Without it the case with the
        // deck at 0 would read 0 under the bridge whether or not the bake had levelled there.
        scene.terrain.heights.Set(test::SampleIndex(scene, 0.0f, 0.0f), -3.0f);
        const Report first = BakeRoad(scene, 3, assets);
        ASSERT_TRUE(first.ok) << first.message;
        EXPECT_EQ(test::SampleAt(scene, 0.0f, 0.0f), -3.0f);  // under the deck
        EXPECT_EQ(test::SampleAt(scene, -10.0f, 0.0f), c.approach);
        // 20 m over pieces 4 m long, never stretched to a full 4 x: two pieces.
        ASSERT_EQ(first.created, 2);
        ASSERT_EQ(scene.roads[0].pieces.size(), 2u);
        const core::SceneObject& piece = scene.objects[0];
        EXPECT_EQ(piece.asset, "ponte");
        EXPECT_EQ(piece.name, "Via ponte");
        // Two pieces share the 20 m span, 10 m each, so the first covers x from -10 to 0 and is
        // centred at -5.
        EXPECT_FLOAT_EQ(piece.x, -5.0f);
        // Each piece covers 10 m with a 4 m model, which gives 2.5. A single piece would have
        // needed a factor of 5.
        EXPECT_FLOAT_EQ(piece.scaleZ, 2.5f);
        // The road and the model are both 4 m wide, so there is nothing to stretch across the
        // road.
        EXPECT_FLOAT_EQ(piece.scaleX, 1.0f);

        // The ids are copied because the next bake replaces the list held by the road.
        const std::vector<int> old = scene.roads[0].pieces;
        const Report second = BakeRoad(scene, 3, assets);
        ASSERT_TRUE(second.ok) << second.message;
        EXPECT_EQ(second.removed, 2);
        EXPECT_EQ(second.created, 2);
        // Still two objects: the old pieces are gone from the scene and not merely dropped from
        // the road's list.
        EXPECT_EQ(scene.objects.size(), 2u);
        // The new pieces take ids beyond the old ones. An id held from before the second bake
        // therefore doesn't come to mean a different piece.
        EXPECT_GT(scene.roads[0].pieces[0], old[1]);
    }
}

// The road is 6 m wide, so its edge lies 3 m from the centre line. The expected drop of 0.06 m
// there is 2% of that half width, while the centre keeps the ground's height.
TEST(BakeRoad, CrownDropsTheEdgeAndLayerPaintsTheCarriageway) {
    core::Scene scene = test::FlatScene(128.0f, 257);
    core::SceneRoad road = Road(1, {Node(-10.0f, 0.0f, 6.0f), Node(10.0f, 0.0f, 6.0f)});
    road.profile = 1;
    // The layer is an index into the four weights of a sample: 2 gives full weight to the third
    // entry and takes it from the others.
    road.layer = 2;
    scene.roads.push_back(road);
    // The map starts without a weight grid, so this bake has to create a whole one and not just
    // the samples under the road.
    ASSERT_TRUE(scene.terrain.weights.empty());
    ASSERT_TRUE(BakeRoad(scene, 1, {}).ok);
    EXPECT_EQ(test::SampleAt(scene, 0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(test::SampleAt(scene, 0.0f, 3.0f), -0.06f);
    ASSERT_EQ(scene.terrain.weights.size(), scene.terrain.heights.size());
    const std::array<float, 4> centre = scene.terrain.weights[test::SampleIndex(scene, 0.0f, 0.0f)];
    EXPECT_EQ(centre, (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.0f}));
    // Far from the road the new grid must hold the terrain's automatic material, so that creating
    // it doesn't change the surface elsewhere on the map.
    EXPECT_EQ(scene.terrain.weights[test::SampleIndex(scene, 50.0f, 50.0f)],
              scene.terrain.AutoMaterial(50.0f, 50.0f));

    // A road that is given no layer paints nothing and must not create the grid as a side effect.
    core::Scene plain = test::FlatScene(128.0f, 257);
    plain.roads.push_back(Road(1, {Node(-10.0f, 0.0f), Node(10.0f, 0.0f)}));
    ASSERT_TRUE(BakeRoad(plain, 1, {}).ok);
    EXPECT_TRUE(plain.terrain.weights.empty());
}

// Samples lie 0.5 m apart, so one falls exactly in the middle of the fade, 3.5 m from the centre
// line. The second pass runs the same road without clearing and expects full coverage at the same
// points.
TEST(BakeRoad, ClearsPlantsOnlyWhenAskedAndFadesOverOneMetre) {
    for (const bool clear : {true, false}) {
        core::Scene scene = test::FlatScene(128.0f, 257);
        core::TerrainVegetation::PlantSpecies grass;
        grass.name = "capim";
        grass.coverage.assign(std::vector<float>(scene.terrain.heights.size(), 1.0f));
        scene.terrain.species.push_back(grass);
        core::SceneRoad road = Road(1, {Node(-10.0f, 0.0f), Node(10.0f, 0.0f)});
        road.clear_plants = clear;
        scene.roads.push_back(road);
        ASSERT_TRUE(BakeRoad(scene, 1, {}).ok);
        // The reference is taken after the bake, so it reads the grid the bake has left in the
        // scene.
        const auto& coverage = scene.terrain.species[0].coverage;
        // Half width 2, shoulder 1: cleared to 3 m, half at 3.5 m, untouched from 4 m.
        EXPECT_EQ(coverage[test::SampleIndex(scene, 0.0f, 0.0f)], clear ? 0.0f : 1.0f);
        EXPECT_EQ(coverage[test::SampleIndex(scene, 0.0f, 3.0f)], clear ? 0.0f : 1.0f);
        EXPECT_EQ(coverage[test::SampleIndex(scene, 0.0f, 3.5f)], clear ? 0.5f : 1.0f);
        EXPECT_EQ(coverage[test::SampleIndex(scene, 0.0f, 4.0f)], 1.0f);
    }
}

// A new bake removes the old pieces before it makes others, which would leave the lamp hanging on
// an object that no longer exists. It must refuse and name both ids, so that the person can find
// the lamp and release it.
TEST(BakeRoad, ChildOfAPieceBlocksTheNextBake) {
    const AssetTable assets = {{"ponte", test::Box(-2.0f, 2.0f, 0.0f, 0.5f, -2.0f, 2.0f)}};
    core::Scene scene = test::FlatScene(128.0f, 257);
    core::SceneRoad road = Road(1, {Node(-10.0f, 0.0f), Node(10.0f, 0.0f)});
    // The bridge runs from the first node to the last, so the whole road is a span and its pieces
    // exist after the first bake.
    road.bridges.push_back({0, 1, "ponte", 3.0f});
    scene.roads.push_back(road);
    ASSERT_TRUE(BakeRoad(scene, 1, assets).ok);
    core::SceneObject lamp;
    // The id comes from the scene's own counter, which keeps it apart from the ids given to the
    // pieces.
    lamp.id = scene.nextId++;
    lamp.asset = "lampiao";
    lamp.parent = scene.roads[0].pieces[0];
    scene.objects.push_back(lamp);
    const Report report = BakeRoad(scene, 1, assets);
    EXPECT_EQ(report.code, "conflict");
    EXPECT_EQ(report.message, "O objeto " + std::to_string(lamp.id) +
                                  " esta preso a peca de ponte " + std::to_string(lamp.parent) +
                                  "; solte-o antes de assar de novo.");
}

// The expected names fit in 64 bytes, of which the ending ' ponte' takes 6, leaving 58 for the
// road's name.
TEST(BakeRoad, PieceNamesAreCutAtACharacterBoundary) {
    const AssetTable assets = {{"ponte", test::Box(-2.0f, 2.0f, 0.0f, 0.5f, -2.0f, 2.0f)}};
    struct Case {
        std::string name;
        std::string piece;
    };
    const std::string a57(57, 'a');
    // In the first case a cut after 58 bytes would split the accented letter, so the name falls
    // back to 57 bytes. In the second the 58th byte is a whole letter and stays, and only the 59th
    // is lost. A road without a name gives a piece called by the plain word with a capital.
    const Case cases[] = {
        {a57 + "\xc3\xa9xyz", a57 + " ponte"},  // the 58th byte starts a two-byte letter
        {a57 + "bc", a57 + "b ponte"},
        {"", "Ponte"},
    };
    for (const Case& c : cases) {
        core::Scene scene = test::FlatScene(128.0f, 257);
        core::SceneRoad road = Road(1, {Node(-10.0f, 0.0f), Node(10.0f, 0.0f)});
        road.name = c.name;
        road.bridges.push_back({0, 1, "ponte", 3.0f});
        scene.roads.push_back(road);
        ASSERT_TRUE(BakeRoad(scene, 1, assets).ok);
        EXPECT_EQ(scene.objects[0].name, c.piece);
        EXPECT_TRUE(core::ValidUtf8(scene.objects[0].name));
    }
}

// Each row breaks one condition and leaves the others good, so the code and message that come back
// belong to that condition alone.
TEST(BakeRoad, RefusesInOrderAndLeavesTheSceneWhenItHasNotStarted) {
    // The name is in the table but its entry is a default AssetInfo. The bake has to treat that
    // just like a name that isn't listed.
    const AssetTable absent = {{"ponte", authoring::generators::AssetInfo{}}};
    struct Case {
        int id;
        int generator;
        bool relief;
        float deck;
        // The rows point at the tables above, so those have to be declared first and outlive the
        // loop.
        const AssetTable* assets;
        const char* code;
        std::string message;
        // True for refusals that must leave the scene's digest as it was. For the other rows the
        // test makes no demand on the scene.
        bool unchanged;
    };
    const AssetTable none;
    const AssetTable tall = {{"ponte", test::Box(-2.0f, 2.0f, 0.0f, 0.5f, -2.0f, 2.0f)}};
    // In the last row the deck is at 20 m and the model is 0.5 m tall with its top at deck level,
    // so the piece would stand 19.5 m above the flat ground, over the 15 m limit.
    const Case cases[] = {
        {9, 1, true, 3.0f, &tall, "not_found", "Nenhuma estrada com id 9.", true},
        {1, 2, true, 3.0f, &tall, "unsupported",
         "A estrada usa o gerador 2; este editor so tem o 1.", true},
        {1, 0, true, 3.0f, &tall, "unsupported",
         "A estrada usa o gerador 0; este editor so tem o 1.", true},
        {1, 1, false, 3.0f, &tall, "invalid_argument", "O mapa ainda nao tem relevo.", true},
        {1, 1, true, 3.0f, &none, "not_found", "O asset de ponte 'ponte' nao esta na biblioteca.",
         false},
        {1, 1, true, 3.0f, &absent, "not_found", "O asset de ponte 'ponte' nao esta na biblioteca.",
         false},
        {1, 1, true, 20.0f, &tall, "invalid_argument",
         "Uma peca da ponte ficaria a 19.5 m do chao; um objeto raiz fica de -0,5 a 15 m. "
         "Baixe o tabuleiro (deck) ou divida a ponte.",
         false},
    };
    for (const Case& c : cases) {
        core::Scene scene = c.relief ? test::FlatScene(64.0f, 129) : core::Scene();
        scene.terrain.legacyField = false;
        core::SceneRoad road = Road(1, {Node(-10.0f, 0.0f), Node(10.0f, 0.0f)});
        road.generator = c.generator;
        road.bridges.push_back({0, 1, "ponte", c.deck});
        scene.roads.push_back(road);
        // The digest is taken after the road has been added, so that any difference comes from the
        // bake.
        const std::string before = test::SceneDigest(scene);
        const Report report = BakeRoad(scene, c.id, *c.assets);
        EXPECT_FALSE(report.ok);
        EXPECT_EQ(report.code, c.code);
        EXPECT_EQ(report.message, c.message);
        if (c.unchanged) {
            EXPECT_EQ(test::SceneDigest(scene), before) << c.message;
        }
    }
}

// The two scenes differ only in a junction that names road 99, which isn't in the map. The bake
// must neither fail nor let the dangling entry affect a single height.
TEST(BakeRoad, IgnoresJunctionsToMissingRoads) {
    const auto hills = [](float x, float z) { return 0.1f * x + 0.05f * z; };
    core::Scene plain = test::TerrainScene(128.0f, 257, hills);
    plain.roads.push_back(Road(1, {Node(-10.0f, 0.0f), Node(10.0f, 5.0f)}));
    // The copy is made before either bake, so both start from the same ground.
    core::Scene joined = plain;
    joined.roads[0].junctions.push_back({0, 99, 0});
    ASSERT_TRUE(BakeRoad(plain, 1, {}).ok);
    ASSERT_TRUE(BakeRoad(joined, 1, {}).ok);
    EXPECT_EQ(plain.terrain.heights.size(), joined.terrain.heights.size());
    for (std::size_t i = 0; i < plain.terrain.heights.size(); ++i) {
        ASSERT_EQ(plain.terrain.heights[i], joined.terrain.heights[i]);
    }
}

// A map where many features meet in one road: crown, painted layer, grade limit, fixed node,
// bridge and junction. It is built from constants and seeded noise, so each call gives the same
// scene. Changing any value here also changes the digest, length, station count and piece count
// expected below.
core::Scene FixtureMap() {
    core::Scene scene = test::TerrainScene(128.0f, 257, [](float x, float z) {
        return 3.0f * core::TerrainHeightfield::Noise(x / 16.0f, z / 16.0f, 11u) + 0.05f * x;
    });
    core::TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    // A cover of 0.75 is neither bare nor full, so clearing the plants shows up as a change.
    grass.coverage.assign(std::vector<float>(scene.terrain.heights.size(), 0.75f));
    scene.terrain.species.push_back(grass);
    core::SceneRoad main = Road(1, {Node(-40.0f, -30.0f, 5.0f), Node(-10.0f, -5.0f, 6.0f),
                                    Node(15.0f, 10.0f, 6.0f), Node(40.0f, 35.0f, 4.0f)});
    main.name = "Estrada do vale";
    main.profile = 1;
    main.layer = 1;
    main.fit = 1;
    main.max_grade = 8.0f;
    // This fixed node is also the far end of the bridge, so the anchor and the deck have to be
    // settled at the same place.
    main.nodes[2].fixed = true;
    main.nodes[2].height = 4.0f;
    main.bridges.push_back({1, 2, "ponte", 0.0f});
    // Node 3 of this road meets node 0 of road 2; both lie at (40, 35).
    main.junctions.push_back({3, 2, 0});
    scene.roads.push_back(main);
    scene.roads.push_back(Road(2, {Node(40.0f, 35.0f), Node(50.0f, -20.0f)}));
    return scene;
}

// The bake must not depend on thread state, leftover memory or the order of runs. One result made
// here is the reference, and every digest made on the threads is compared with it.
TEST(BakeRoad, SameBitsOnEveryThreadAndRun) {
    const AssetTable assets = {{"ponte", test::Box(-2.0f, 2.0f, 0.0f, 0.4f, -3.0f, 3.0f)}};
    core::Scene reference = FixtureMap();
    const Report report = BakeRoad(reference, 1, assets);
    ASSERT_TRUE(report.ok) << report.message;
    const std::string digest = test::SceneDigest(reference);
    const auto run = [&](core::Scene& scene) { BakeRoad(scene, 1, assets); };
    // FixtureMap is handed over as a function, not as a scene, so that the runs can start from
    // maps of their own.
    for (const std::string& d : test::DigestsOnThreads(FixtureMap, run)) EXPECT_EQ(d, digest);
    // The segments are about 39.05, 29.15 and 35.36 m long. At no more than 0.25 m a step they
    // take 157, 117 and 142 steps, and the starting station makes 417. The grade sits exactly at
    // the road's 8% limit.
    EXPECT_EQ(report.details, "comprimento 103.6 m, 417 estacoes, inclinacao maxima 8.0%");
    // The span is about 29.15 m and the model 6 m long. One piece would be stretched more than
    // four times, so there are two.
    EXPECT_EQ(report.created, 2);
    // The same map in both builds.
    EXPECT_EQ(digest, "ed7f7a04ae073a25bec2265108cbcafdea8a1e8a983d022853cf36c1e3a4dcf7");
}

// Every sample the bake changes, in heights, weights (painted over an
// existing grid) and plant coverage, lies inside the road's reach, which is
// not much larger than the changed samples' own rectangle, and inside the
// runs of columns the reach lists for its row.
TEST(RoadSampleReach, HoldsEverySampleTheBakeChanges) {
    const AssetTable assets = {{"ponte", test::Box(-2.0f, 2.0f, 0.0f, 0.4f, -3.0f, 3.0f)}};
    core::Scene before = FixtureMap();
    // The grid is filled beforehand because a bake that has to create it writes weights for the
    // whole map, and the comparison below needs both scenes to have one of the same size.
    before.terrain.weights.assign(std::vector<std::array<float, 4>>(
        before.terrain.heights.size(), std::array<float, 4>{0.5f, 0.25f, 0.0f, 0.0f}));
    core::SampleRows rows;
    const SampleRect reach = RoadSampleReach(before, 1, &rows);
    ASSERT_FALSE(reach.Empty());
    // Asking for the rows is optional and must not alter the rectangle.
    const SampleRect alone = RoadSampleReach(before, 1);
    EXPECT_EQ(std::vector<int>({alone.x0, alone.z0, alone.x1, alone.z1}),
              std::vector<int>({reach.x0, reach.z0, reach.x1, reach.z1}));
    EXPECT_EQ(rows.z0, reach.z0);
    // Both ends of the rectangle are included, hence the added one: the list has one mask for each
    // row.
    EXPECT_EQ(rows.stretches.size(), static_cast<std::size_t>(reach.z1 - reach.z0 + 1));
    // The bake runs on a copy, so that the scene the reach was computed from stays available for
    // comparison.
    core::Scene after = before;
    ASSERT_TRUE(BakeRoad(after, 1, assets).ok);
    const int n = before.terrain.samples;
    SampleRect changed;
    // Grows the rectangle of changed samples by one index. Samples are stored row by row: with 257
    // to a row, index 600 is x = 86 in row z = 2. The first sample sets all four sides, since an
    // empty rectangle has no corners to compare with.
    const auto widen = [&](std::size_t i) {
        const int x = static_cast<int>(i % static_cast<std::size_t>(n));
        const int z = static_cast<int>(i / static_cast<std::size_t>(n));
        changed = changed.Empty() ? SampleRect{x, z, x, z}
                                  : SampleRect{std::min(changed.x0, x), std::min(changed.z0, z),
                                               std::max(changed.x1, x), std::max(changed.z1, z)};
    };
    const core::Terrain& a = before.terrain;
    const core::Terrain& b = after.terrain;
    for (std::size_t i = 0; i < a.heights.size(); ++i) {
        // The bytes are compared, not the values, so even a change from 0 to -0 counts as a write.
        if (std::memcmp(&a.heights[i], &b.heights[i], sizeof(float)) != 0 ||
            std::memcmp(&a.weights[i], &b.weights[i], sizeof(a.weights[i])) != 0 ||
            std::memcmp(&a.species[0].coverage[i], &b.species[0].coverage[i], sizeof(float)) != 0) {
            widen(i);
            // And inside one of the reach's stretches of its row, and inside
            // one of the runs of columns listed for that row.
            const int x = static_cast<int>(i % static_cast<std::size_t>(n));
            const int z = static_cast<int>(i / static_cast<std::size_t>(n));
            // Each bit of a row's mask stands for Stretch neighbouring columns, so the column is
            // divided by Stretch to find its bit.
            EXPECT_NE((rows.Row(z) >> (x / core::SampleRows::Stretch)) & 1u, 0u)
                << "amostra " << x << ", " << z;
            bool inRun = false;
            // The range asked for is this one column, so the callback runs only if a listed run
            // holds it.
            rows.ForEachPart(z, x, x, [&](std::int32_t, std::int32_t) { inRun = true; });
            EXPECT_TRUE(inRun) << "amostra " << x << ", " << z;
        }
    }
    // The runs of each row ascend with columns between them, each inside the
    // row's listed stretches, and every listed stretch holds one.
    ASSERT_EQ(rows.starts.size(), rows.stretches.size() + 1);
    // The totals gathered here show how much narrower the runs are than the stretches that contain
    // them.
    std::size_t inRuns = 0, inStretches = 0;
    for (std::size_t r = 0; r < rows.stretches.size(); ++r) {
        std::uint32_t covered = 0;
        // Starting at -2 lets a first run begin at column 0, since the check below asks for more
        // than previous + 1.
        std::int32_t previous = -2;
        // The runs of row r lie from starts[r] up to but not including starts[r + 1]. The extra
        // last entry closes the final row.
        for (std::size_t k = rows.starts[r]; k < rows.starts[r + 1]; ++k) {
            const core::SampleRows::Span& span = rows.spans[k];
            EXPECT_LE(span.first, span.last);
            // At least one column must lie between two runs: after a run ending at 9 the next may
            // begin at 11, while one beginning at 10 should have been joined to it.
            EXPECT_GT(span.first, previous + 1) << "linha " << r;
            previous = span.last;
            for (std::int32_t x = span.first; x <= span.last; ++x) {
                EXPECT_NE((rows.stretches[r] >> (x / core::SampleRows::Stretch)) & 1u, 0u);
                covered |= 1u << (x / core::SampleRows::Stretch);
            }
            inRuns += static_cast<std::size_t>(span.last - span.first + 1);
        }
        // Equality covers both directions: no run lies outside the listed stretches, and no
        // stretch is listed without a run in it.
        EXPECT_EQ(covered, rows.stretches[r]) << "linha " << r;
        // Only columns inside the rectangle are counted, so a stretch that sticks out past its
        // side doesn't inflate the total.
        for (int x = reach.x0; x <= reach.x1; ++x) {
            inStretches += (rows.stretches[r] >> (x / core::SampleRows::Stretch)) & 1u;
        }
    }
    // Closer than the stretches: a corridor crosses a stretch in part of its
    // columns (here about three fifths, the road being wide and diagonal).
    EXPECT_LT(4 * inRuns, 3 * inStretches);
    // If the bake had changed nothing, the containment checks that follow would compare against an
    // empty rectangle and prove nothing.
    ASSERT_FALSE(changed.Empty());
    EXPECT_LE(reach.x0, changed.x0);
    EXPECT_LE(reach.z0, changed.z0);
    EXPECT_GE(reach.x1, changed.x1);
    EXPECT_GE(reach.z1, changed.z1);
    // The rows leave out stretches of the rectangle the road does not pass.
    std::size_t listed = 0, whole = 0;
    for (int z = reach.z0; z <= reach.z1; ++z) {
        for (int x = reach.x0; x <= reach.x1; ++x) {
            ++whole;
            listed += (rows.Row(z) >> (x / core::SampleRows::Stretch)) & 1u;
        }
    }
    EXPECT_LT(listed, whole);
    // The reach adds at most the corridor's fading edge and a cell of rounding.
    EXPECT_LE(changed.x0 - reach.x0 + reach.x1 - changed.x1, 8);
    // The 8 samples are for both sides together, 4 m on this map.
    EXPECT_LE(changed.z0 - reach.z0 + reach.z1 - changed.z1, 8);
}

// The three cases are an unknown road, a generator this code doesn't run, and a map without
// heights.
TEST(RoadSampleReach, EmptyWhenTheBakeWritesNothing) {
    core::Scene scene = FixtureMap();
    EXPECT_TRUE(RoadSampleReach(scene, 9).Empty());
    scene.roads[0].generator = 2;
    EXPECT_TRUE(RoadSampleReach(scene, 1).Empty());
    // This asks for road 2 because road 1 already gives an empty reach through its generator and
    // would hide the effect of the missing heights.
    scene.terrain.heights.clear();
    EXPECT_TRUE(RoadSampleReach(scene, 2).Empty());
}

// Detached ahead of a bake, each grid the bake writes is the scene's own (the
// heights always, the surface when the road paints it, the plant cover when
// it clears it) while the grids it leaves alone stay shared; the scene keeps
// every bit, and the bake then writes the detached grids in place and gives
// the very scene it gives without the detach. Nothing is detached for a bake
// that would write no sample or refuse first.
TEST(DetachRoadGrids, DetachesWhatTheBakeWritesAndNothingElse) {
    const AssetTable assets = {{"ponte", test::Box(-2.0f, 2.0f, 0.0f, 0.4f, -3.0f, 3.0f)}};
    // A negative layer means the road doesn't paint. Layer 0 is a real layer, so one case uses it
    // to guard that boundary.
    struct Case {
        const char* name;
        int layer;
        bool clear;
    };
    for (const Case c : {Case{"paints and clears", 1, true}, Case{"paints only", 0, false},
                         Case{"clears only", -1, true}, Case{"neither", -1, false}}) {
        // Warmed by the reach's rows, as a job detaches, and by its rectangle.
        for (const bool byRows : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (byRows ? ", by rows" : ", by rectangle"));
            core::Scene original = FixtureMap();
            // The weights need content, so that there is a grid for the scenes to share and for
            // the detach to copy.
            original.terrain.weights.assign(std::vector<std::array<float, 4>>(
                original.terrain.heights.size(), std::array<float, 4>{0.5f, 0.25f, 0.0f, 0.0f}));
            original.roads[0].layer = c.layer;
            original.roads[0].clear_plants = c.clear;
            const core::Terrain& kept = original.terrain;
            // Copying a scene leaves its grids sharing storage with the original until one side
            // writes. The checks below tell from this sharing which grids were detached.
            core::Scene detached = original;
            core::SampleRows rows;
            const SampleRect reach = RoadSampleReach(original, 1, &rows);
            DetachRoadGrids(detached, 1, reach, byRows ? &rows : nullptr);
            const core::Terrain& own = detached.terrain;
            EXPECT_FALSE(own.heights.SharesStorageWith(kept.heights));
            EXPECT_EQ(own.weights.SharesStorageWith(kept.weights), c.layer < 0);
            EXPECT_EQ(own.species[0].coverage.SharesStorageWith(kept.species[0].coverage),
                      !c.clear);
            // Detaching changes who owns the storage and must not change a value.
            EXPECT_EQ(test::SceneDigest(detached), test::SceneDigest(original));
            // The addresses are taken after the detach and before the bake. If they are still the
            // same afterwards, the bake wrote in place and made no second copy.
            const float* heights = own.heights.data();
            const std::array<float, 4>* weights = own.weights.data();
            core::Scene plain = original;
            ASSERT_TRUE(BakeRoad(plain, 1, assets).ok);
            ASSERT_TRUE(BakeRoad(detached, 1, assets).ok);
            EXPECT_EQ(own.heights.data(), heights);
            if (c.layer >= 0) EXPECT_EQ(own.weights.data(), weights);
            EXPECT_EQ(test::SceneDigest(detached), test::SceneDigest(plain));
            // The bake did change the scene, so the equal digests above aren't merely those of two
            // scenes left alone.
            EXPECT_NE(test::SceneDigest(detached), test::SceneDigest(original));
        }
    }
    // The reach used here comes from a road that can be baked. With an unknown id or another
    // generator, it is therefore DetachRoadGrids itself that must decide to do nothing.
    const core::Scene scene = FixtureMap();
    const SampleRect reach = RoadSampleReach(scene, 1);
    core::Scene unknown = scene;
    DetachRoadGrids(unknown, 9, reach);
    EXPECT_TRUE(unknown.terrain.heights.SharesStorageWith(scene.terrain.heights));
    core::Scene nowhere = scene;
    // An empty rectangle means no sample would be written, so copying the grids would be wasted
    // work.
    DetachRoadGrids(nowhere, 1, SampleRect{});
    EXPECT_TRUE(nowhere.terrain.heights.SharesStorageWith(scene.terrain.heights));
    core::Scene newer = scene;
    newer.roads[0].generator = 2;
    DetachRoadGrids(newer, 1, reach);
    EXPECT_TRUE(newer.terrain.heights.SharesStorageWith(scene.terrain.heights));
}

}  // namespace
}  // namespace quorin
