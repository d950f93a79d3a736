// Scatter rules: repeat runs, seed changes, what the person adjusted or
// deleted, the filters, key order, limits, refusals, and the same bits from
// every thread.

#include "authoring/generators/scatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "generator_fixture.h"

namespace quorin {
namespace {

using authoring::AssetTable;
using authoring::generators::AdjustedByPerson;
using authoring::generators::Report;
using authoring::generators::RunScatter;
using authoring::generators::ScatterCandidate;
using authoring::generators::ScatterCandidates;

// The tests put one scatter rule on a small map, run it through RunScatter or list its candidates
// with ScatterCandidates, and check the placed objects, the counts and the refusals. Each placed
// object has a record in the scene's scattered list, tied to a candidate by its key, and later
// runs use these records to tell what to keep, update, remove or leave to the person. The order of
// runs within a test therefore matters: a second run works on what the first one left. Rule and
// RuleScene give a valid starting point that the tests then alter, and the table here holds the
// two assets that rule may place.
const AssetTable Assets = {
    {"pedra", test::Box(-0.5f, 0.5f, 0.0f, 1.0f, -0.5f, 0.5f)},
    {"arbusto", test::Box(-1.0f, 1.0f, 0.0f, 2.0f, -1.0f, 1.0f)},
};

// A square of twice the half side, centred on the origin. Density counts candidates per 100 m2, so
// 4 gives each a cell of 5 m by 5 m, and the default 60 m square holds 12 x 12 = 144 cells. The
// weights ask for three of the second asset to one of the first.
core::SceneScatter Rule(float half = 30.0f) {
    core::SceneScatter rule;
    rule.id = 5;
    rule.polygon = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    rule.assets = {{"pedra", 1.0f}, {"arbusto", 3.0f}};
    rule.density = 4.0f;
    rule.min_distance = 2.0f;
    rule.yaw_min = 0.0f;
    rule.yaw_max = 360.0f;
    rule.scale_min = 0.8f;
    rule.scale_max = 1.2f;
    return rule;
}

// The object limit lies far above the 600 instances allowed to a rule, so only a test that lowers
// it can run into it.
core::Scene RuleScene(const core::SceneScatter& rule) {
    core::Scene scene = test::FlatScene(128.0f, 129);
    scene.objectLimit = 4800;
    scene.scatters.push_back(rule);
    return scene;
}

// Lists the candidates of the first rule, which is the only one in these scenes. It uses EXPECT
// because ASSERT returns without a value and can't be used in a function that returns one.
std::vector<ScatterCandidate> Candidates(const core::Scene& scene) {
    std::string error;
    std::vector<ScatterCandidate> candidates = ScatterCandidates(scene, scene.scatters[0], error);
    EXPECT_EQ(error, "");
    return candidates;
}

// Running an unchanged rule again must change nothing. Each instance is recognised through its
// record and counted as kept, and the digest shows that ids, poses and records stayed as they
// were.
TEST(RunScatter, SecondRunFindsEveryInstanceAgain) {
    core::Scene scene = RuleScene(Rule());
    const Report first = RunScatter(scene, 5, Assets);
    ASSERT_TRUE(first.ok) << first.message;
    // A loose lower bound: the rule has 144 cells, and the minimum distance may drop some of them.
    EXPECT_GT(first.created, 50);
    EXPECT_EQ(first.updated + first.removed + first.kept, 0);
    EXPECT_EQ(scene.objects.size(), static_cast<std::size_t>(first.created));
    EXPECT_EQ(scene.scattered.size(), scene.objects.size());
    const std::string digest = test::SceneDigest(scene);
    const Report second = RunScatter(scene, 5, Assets);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.created, 0);
    EXPECT_EQ(second.updated, 0);
    EXPECT_EQ(second.removed, 0);
    EXPECT_EQ(second.kept, first.created);
    EXPECT_EQ(second.details, first.details);
    EXPECT_EQ(test::SceneDigest(scene), digest);
}

// Another seed moves the candidates. Old instances are reused where a match is found, the rest are
// removed, and new ones are created.
TEST(RunScatter, NewSeedUpdatesInPlaceRemovesAndCreates) {
    core::Scene scene = RuleScene(Rule());
    const Report first = RunScatter(scene, 5, Assets);
    ASSERT_TRUE(first.ok);
    std::set<int> before;
    for (const core::SceneObject& o : scene.objects) before.insert(o.id);
    scene.scatters[0].seed = 99;
    const Report second = RunScatter(scene, 5, Assets);
    ASSERT_TRUE(second.ok) << second.message;
    EXPECT_GT(second.updated, 0);
    EXPECT_GT(second.removed, 0);
    EXPECT_GT(second.created, 0);
    // Each instance of the first run ends in exactly one of these three groups.
    EXPECT_EQ(second.updated + second.kept + second.removed, first.created);
    int carried = 0;
    for (const core::SceneObject& o : scene.objects) carried += before.count(o.id) ? 1 : 0;
    // An updated object keeps its id, so the ids found again must equal the updated and kept ones
    // together. References to those objects stay valid.
    EXPECT_EQ(carried, second.updated + second.kept);
}

// The tolerance grows with the value: at x = 100 a shift of 5 mm passes as rounding, while 2 cm
// counts as a person's change. Height, pitch, roll and vertical scale don't count, so changing
// them alone leaves the object in the rule's hands.
TEST(AdjustedByPerson, RelativeTolerancePoseAndParent) {
    core::SceneScattered instance;
    instance.asset = "pedra";
    instance.x = 100.0f;
    instance.z = -4.0f;
    instance.yaw = 1.0f;
    instance.scale = 1.1f;
    core::SceneObject placed;
    placed.asset = "pedra";
    placed.x = 100.0f;
    placed.z = -4.0f;
    placed.yaw = 1.0f;
    placed.scaleX = placed.scaleY = placed.scaleZ = 1.1f;
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(core::SceneObject&);
        bool adjusted;
    };
    // The NaN case matters because comparisons with NaN are false, so a bare test for a difference
    // above the tolerance would call the object unchanged. The last case shows that giving the
    // object a parent counts as an adjustment even if its pose is the same.
    const Case cases[] = {
        {"unchanged", [](core::SceneObject&) {}, false},
        {"2 cm in x", [](core::SceneObject& o) { o.x = 100.02f; }, true},
        {"5 mm in x", [](core::SceneObject& o) { o.x = 100.005f; }, false},
        {"raised", [](core::SceneObject& o) { o.y = 3.0f; }, false},
        {"tilted", [](core::SceneObject& o) { o.pitch = 0.4f, o.roll = 0.2f; }, false},
        {"other asset", [](core::SceneObject& o) { o.asset = "arbusto"; }, true},
        {"turned", [](core::SceneObject& o) { o.yaw = 1.01f; }, true},
        {"rescaled", [](core::SceneObject& o) { o.scaleX = 1.2f; }, true},
        {"taller only", [](core::SceneObject& o) { o.scaleY = 3.0f; }, false},
        {"not a number",
         [](core::SceneObject& o) { o.z = std::numeric_limits<float>::quiet_NaN(); }, true},
        {"parented", [](core::SceneObject& o) { o.parent = 3; }, true},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so no change carries over into the next.
        core::SceneObject object = placed;
        c.change(object);
        EXPECT_EQ(AdjustedByPerson(instance, object), c.adjusted) << c.what;
    }
}

// Three instances are treated in different ways: the first is moved, the second only raised, and
// the third deleted. The next run must leave the first, put the second back on the ground, and not
// bring back the third.
TEST(RunScatter, KeepsWhatThePersonChangedAndNeverRecreatesADeletion) {
    core::Scene scene = RuleScene(Rule());
    ASSERT_TRUE(RunScatter(scene, 5, Assets).ok);
    const std::size_t count = scene.objects.size();
    core::SceneObject& moved = scene.objects[0];
    // The id and the new position are copied out because the run may rearrange the object list.
    const int moved_id = moved.id;
    moved.x = moved.x + 1.5f;
    const float moved_x = moved.x;
    scene.objects[1].y = 2.0f;  // raised only: put back
    const float pitch = scene.objects[1].pitch;
    const int deleted = scene.objects[2].id;
    scene.objects.erase(scene.objects.begin() + 2);

    const Report report = RunScatter(scene, 5, Assets);
    ASSERT_TRUE(report.ok) << report.message;
    // Putting the raised object back on the ground isn't counted as an update.
    EXPECT_EQ(report.updated, 0);
    // Neighbours the two no longer crowd may be created; the deleted
    // candidate itself is never taken again.
    std::uint64_t deleted_key = 0;
    int on_key = 0;
    // The record of the deleted object stays in the list with its old id, which is how the
    // candidate's key is found.
    for (const core::SceneScattered& s : scene.scattered) {
        if (s.object == deleted) deleted_key = s.candidate;
    }
    for (const core::SceneScattered& s : scene.scattered) on_key += s.candidate == deleted_key;
    // Exactly one record may hold that key: the one that remembers the deletion. A second would
    // mean that the candidate had been placed again.
    EXPECT_EQ(on_key, 1);
    for (const core::SceneObject& o : scene.objects) {
        if (o.id == moved_id) {
            EXPECT_EQ(o.x, moved_x);
        }
        ASSERT_NE(o.id, deleted);
    }
    EXPECT_EQ(scene.objects[1].y, 0.0f);
    // The run corrects the height and leaves the pitch it had given before.
    EXPECT_EQ(scene.objects[1].pitch, pitch);
    // Counts the records by state. State 1 marks an instance the person adjusted and state 2 one
    // that was deleted, so there must be one of each.
    std::vector<int> states(3, 0);
    for (const core::SceneScattered& s : scene.scattered) ++states[s.state];
    EXPECT_EQ(states[1], 1);
    EXPECT_EQ(states[2], 1);
    // The moved object may crowd out free neighbours; the rest are kept.
    EXPECT_EQ(report.kept + report.removed, static_cast<int>(count) - 1);
    // An adjusted object blocks every candidate within the minimum distance.
    for (const core::SceneObject& o : scene.objects) {
        if (o.id == moved_id) continue;
        const float dx = o.x - moved_x;
        // Only x was moved, and the adjusted object is still first in the list, so its z can be
        // read from there.
        const float dz = o.z - scene.objects[0].z;
        // The minimum distance is 2 m, compared here as its square.
        EXPECT_GE(dx * dx + dz * dz, 4.0f);
    }
}

// The upper half of a key holds the cell's column as a signed number, but keys are sorted
// unsigned. Column -1 becomes the largest upper half and comes after all the columns from 0 up.
TEST(ScatterCandidates, UnsignedKeyOrderAndFilters) {
    core::SceneScatter rule = Rule();
    // A distance of 0 still keeps candidates off the road itself: it is 6 m wide along z = -10, so
    // anything within 3 m of that line is left out.
    rule.road_distance = 0.0f;
    // The second exclusion has no points and must exclude nothing.
    rule.exclusions = {{{0.0f, 0.0f}, {20.0f, 0.0f}, {20.0f, 20.0f}, {0.0f, 20.0f}}, {}};
    core::Scene scene = RuleScene(rule);
    core::SceneRoad road;
    road.id = 9;
    road.nodes = {core::RoadNode{-40.0f, -10.0f, 6.0f}, core::RoadNode{40.0f, -10.0f, 6.0f}};
    scene.roads.push_back(road);
    const std::vector<ScatterCandidate> candidates = Candidates(scene);
    // With hardly any candidates left, the checks in the loop would pass without showing anything.
    ASSERT_GT(candidates.size(), 20u);
    bool negative_seen = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const ScatterCandidate& c = candidates[i];
        if (i > 0) {
            // Strictly ascending also means that no key occurs twice.
            EXPECT_LT(candidates[i - 1].key, c.key);
        }
        const auto ix = static_cast<std::int32_t>(c.key >> 32);
        if (ix < 0) negative_seen = true;
        EXPECT_FALSE(negative_seen && ix >= 0) << "ix = -1 sorts after every ix >= 0";
        EXPECT_FALSE(c.x >= 0.0f && c.x <= 20.0f && c.z >= 0.0f && c.z <= 20.0f);
        EXPECT_GE(std::fabs(c.z + 10.0f), 3.0f) << "on the road";
        EXPECT_GE(c.scale, 0.8f);
        EXPECT_LE(c.scale, 1.2f);
    }
    // Without a negative column the order check above would never have been put to the test.
    EXPECT_TRUE(negative_seen);
}

// Each case adds one condition to flat ground at height 0. A case either leaves no candidate at
// all or gives a test that each remaining one must pass.
TEST(ScatterCandidates, WaterSlopeHeightAndTheRoundMap) {
    struct Case {
        const char* what;
        void (*prepare)(core::Scene&);
        bool (*allowed)(const ScatterCandidate&);
        bool none;
    };
    const Case cases[] = {
        {"map-wide water above the ground",
         [](core::Scene& s) {
             // A body of water without an outline covers the whole map, so its level alone
             // decides: above the ground everything is flooded, below it nothing is.
             core::WaterBody sea;
             sea.id = 2;
             sea.level = 0.5f;
             s.terrain.bodies.push_back(sea);
         },
         nullptr, true},
        {"map-wide water below the ground",
         [](core::Scene& s) {
             core::WaterBody sea;
             sea.level = -0.5f;
             s.terrain.bodies.push_back(sea);
         },
         [](const ScatterCandidate&) { return true; }, false},
        {"a pond and its 4 m ring",
         [](core::Scene& s) {
             core::WaterBody pond;
             pond.level = 1.0f;
             pond.outline = {{-10.0f, -10.0f}, {10.0f, -10.0f}, {10.0f, 10.0f}, {-10.0f, 10.0f}};
             s.terrain.bodies.push_back(pond);
             // Around a corner the 4 m ring is round. A point on the diagonal is clear of it from
             // 10 + 2.83 = 12.83 m on each axis, so the check asks only for more than 12 m on one
             // of them.
             s.scatters[0].water_distance = 4.0f;
         },
         [](const ScatterCandidate& c) { return std::fabs(c.x) > 12.0f || std::fabs(c.z) > 12.0f; },
         false},
        {"the height range", [](core::Scene& s) { s.scatters[0].min_height = 1.0f; }, nullptr,
         true},
        {"the round map",
         [](core::Scene& s) {
             // On the round map the rule's area reaches beyond the usable ground, and candidates
             // must stay within 38 m of the centre.
             s.terrain.legacyField = true;
             s.scatters[0].polygon = {
                 {-60.0f, -60.0f}, {60.0f, -60.0f}, {60.0f, 60.0f}, {-60.0f, 60.0f}};
         },
         [](const ScatterCandidate& c) { return std::hypot(c.x, c.z) <= 38.0f; }, false},
    };
    for (const Case& c : cases) {
        core::Scene scene = RuleScene(Rule());
        c.prepare(scene);
        const std::vector<ScatterCandidate> candidates = Candidates(scene);
        if (c.none) {
            EXPECT_TRUE(candidates.empty()) << c.what;
            continue;
        }
        EXPECT_FALSE(candidates.empty()) << c.what;
        for (const ScatterCandidate& k : candidates) EXPECT_TRUE(c.allowed(k)) << c.what;
    }

    // The ground rises 1 m per metre, a slope of 45 degrees. Limits of 44 and 46 lie on either
    // side of it, so the first refuses everything and the second lets candidates through.
    core::Scene steep = test::TerrainScene(128.0f, 129, [](float x, float) { return x; });
    steep.terrain.minHeight = -100.0f;
    steep.scatters.push_back(Rule());
    steep.scatters[0].max_slope = 44.0f;
    EXPECT_TRUE(Candidates(steep).empty());
    steep.scatters[0].max_slope = 46.0f;
    EXPECT_FALSE(Candidates(steep).empty());
}

// Each case starts from a rule that works and spoils one thing, so the refusal can be put down to
// that change.
TEST(RunScatter, RefusalsAndLimits) {
    struct Case {
        const char* what;
        void (*prepare)(core::Scene&);
        int id;
        const char* code;
        std::string message;
    };
    // The region case keeps its valid polygon and is still refused: a region that can't be found
    // isn't replaced by the polygon. The case with two points fails because they enclose no area.
    const Case cases[] = {
        {"no rule", [](core::Scene&) {}, 6, "not_found", "Nenhuma regra de distribuicao com id 6."},
        {"version", [](core::Scene& s) { s.scatters[0].generator = 0; }, 5, "unsupported",
         "A regra usa o gerador 0; este editor so tem o 1."},
        {"asset",
         [](core::Scene& s) {
             s.scatters[0].assets.push_back({"tronco", 1.0f});
         },
         5, "not_found", "O asset 'tronco' da regra nao esta na biblioteca."},
        {"relief", [](core::Scene& s) { s.terrain.heights.clear(); }, 5, "invalid_argument",
         "O mapa ainda nao tem relevo."},
        {"region", [](core::Scene& s) { s.scatters[0].region = 77; }, 5, "invalid_argument",
         "A regra nao tem area (regiao ou poligono)."},
        {"two points", [](core::Scene& s) { s.scatters[0].polygon.resize(2); }, 5,
         "invalid_argument", "A regra nao tem area (regiao ou poligono)."},
        {"2001 x 2000 cells",
         [](core::Scene& s) {
             // Density 100 makes the cells 1 m wide. The area of 2000.5 m by 1999.5 m rounds up to
             // 2001 x 2000 cells, a little over four million.
             s.scatters[0].density = 100.0f;
             s.scatters[0].polygon = {
                 {0.0f, 0.0f}, {2000.5f, 0.0f}, {2000.5f, 1999.5f}, {0.0f, 1999.5f}};
         },
         5, "invalid_argument",
         "A area tem candidatos demais para esta densidade; diminua a densidade ou a area."},
        {"600 per rule",
         [](core::Scene& s) {
             // At density 40 the 3600 m2 hold about 1440 candidates. With no minimum distance to
             // thin them out, they pass the 600 allowed.
             s.scatters[0].density = 40.0f;
             s.scatters[0].min_distance = 0.0f;
         },
         5, "limit_exceeded", "A regra passaria de 600 instancias; diminua a densidade ou a area."},
        {"object limit", [](core::Scene& s) { s.objectLimit = 10; }, 5, "limit_exceeded",
         "A distribuicao passaria do limite de 10 objetos do mapa ("},
        {"4096 in the scene",
         [](core::Scene& s) {
             // The list is filled with deleted instances of another rule. They have no objects,
             // yet they take up room in the scene's limit.
             s.scattered.resize(4096);
             for (std::size_t i = 0; i < s.scattered.size(); ++i) {
                 s.scattered[i].rule = 1;
                 s.scattered[i].state = 2;
                 // Each record gets its own key, so the list holds no duplicates.
                 s.scattered[i].candidate = i;
             }
         },
         5, "limit_exceeded", "Instancias distribuidas demais no mapa."},
    };
    for (const Case& c : cases) {
        core::Scene scene = RuleScene(Rule());
        c.prepare(scene);
        const Report report = RunScatter(scene, c.id, Assets);
        EXPECT_FALSE(report.ok) << c.what;
        EXPECT_EQ(report.code, c.code) << c.what;
        // Only the beginning is compared, because the message about the object limit goes on with
        // further text after the bracket.
        EXPECT_EQ(report.message.substr(0, c.message.size()), c.message) << c.what;
    }
}

// The bird hangs on an instance that the changed rule no longer wants. Removing that instance
// would leave the bird without its parent, so the run must refuse and name both.
TEST(RunScatter, ChildOfAnInstanceToBeRemovedIsAConflict) {
    core::Scene scene = RuleScene(Rule());
    ASSERT_TRUE(RunScatter(scene, 5, Assets).ok);
    // The area shrinks to a square of 2 m, so instances placed outside it are now due for removal.
    scene.scatters[0].polygon = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    core::SceneObject bird;
    bird.id = scene.nextId++;
    bird.asset = "passaro";
    bird.parent = scene.objects[3].id;
    scene.objects.push_back(bird);
    const Report report = RunScatter(scene, 5, Assets);
    EXPECT_EQ(report.code, "conflict");
    EXPECT_EQ(report.message, "O objeto " + std::to_string(bird.id) + " esta preso a instancia " +
                                  std::to_string(bird.parent) +
                                  ", que a regra tiraria; solte-o antes.");
}

// A map that brings uneven ground, a slope limit, tilting to the ground and a lake into one rule.
// The values are constants, so each call builds the same scene, and changing one of them calls for
// new expected results below.
core::Scene FixtureMap() {
    core::Scene scene = test::TerrainScene(128.0f, 129, [](float x, float z) {
        return 4.0f * core::TerrainHeightfield::Noise(x / 12.0f, z / 12.0f, 3u);
    });
    core::SceneScatter rule = Rule(45.0f);
    // The seed has its highest bit set, so code that handled it as a signed number could give
    // other results.
    rule.seed = 0xdeadbeefu;
    rule.align_normal = 0.7f;
    rule.max_slope = 25.0f;
    rule.yaw_min = -90.0f;
    rule.yaw_max = 90.0f;
    scene.scatters.push_back(rule);
    core::WaterBody lake;
    lake.id = 3;
    lake.level = 1.2f;
    lake.outline = {{-30.0f, 10.0f}, {-5.0f, 12.0f}, {-12.0f, 35.0f}};
    scene.terrain.bodies.push_back(lake);
    return scene;
}

// One run made here is the reference for the digests made on the threads, which receive FixtureMap
// as a function so that they can build maps of their own.
TEST(RunScatter, SameBitsOnEveryThreadAndRun) {
    core::Scene reference = FixtureMap();
    const Report report = RunScatter(reference, 5, Assets);
    ASSERT_TRUE(report.ok) << report.message;
    const std::string digest = test::SceneDigest(reference);
    const auto run = [&](core::Scene& scene) { RunScatter(scene, 5, Assets); };
    for (const std::string& d : test::DigestsOnThreads(FixtureMap, run)) EXPECT_EQ(d, digest);
    // The area is 90 m square, which at 25 m2 a cell gives 18 x 18 = 324 candidates. Of these, 299
    // pass the filters and the minimum distance.
    EXPECT_EQ(report.details, "324 candidatos, 299 aceitos");
    // The same map in both builds.
    EXPECT_EQ(digest, "282a2cfa0afc4bdbdf046d56418194f527836cb91dbfea8ce053381c8b1c1529");
}

}  // namespace
}  // namespace quorin
