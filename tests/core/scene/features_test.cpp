/*
 * Checks that FeatureProblem gives the exact Portuguese message for a broken feature and an empty
 * string for a scene whose values sit on the accepted limits. Each refusal case starts from a
 * fresh Base() scene, lets its build function alter it and compares the whole text, so the ids in
 * the messages follow from the order in which the case draws them from nextId. The remaining tests
 * cover float-exact equality of roads and RemoveDanglingFeatures, which edits the scene in place.
 */
#include "core/scene/features.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "core/scene/scene.h"

namespace quorin::core {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A 100 x 100 m map with one root object (id 1) and ids free from 2 on.
Scene Base() {
    Scene s;
    s.terrain.legacyField = false;
    // On the x axis 100 m puts the border 50 m from the origin: the tests below accept a node at
    // 50 and refuse one at 50.01.
    s.terrain.width = 100.0f;
    s.terrain.depth = 100.0f;
    SceneObject root;
    root.id = s.nextId++;
    root.asset = "marco";
    s.objects.push_back(root);
    return s;
}

// Takes an id from the scene but does not add the road, so that a test can still spoil it before
// pushing it. Two nodes are the fewest the 2 to 256 rule accepts.
SceneRoad Road(Scene& s) {
    SceneRoad r;
    r.id = s.nextId++;
    r.nodes = {RoadNode{-10, 0, 6, false, 0}, RoadNode{10, 0, 6, false, 0}};
    return r;
}

TEST(Features, EmptySceneHasNoProblem) { EXPECT_EQ(FeatureProblem(Base()), ""); }

TEST(Features, ProblemMessages) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> build;
        std::string message;
    };
    const Case cases[] = {
        {"door",
         [](Scene& s) {
             s.objects[0].door = SceneDoor();
             // Only the kind leaves its default here; AcceptedEdges shows that a door of default
             // kind passes even with an open_angle of -90.
             s.objects[0].door->kind = 1;
         },
         "a porta do objeto 1 tem parametros fora da faixa"},
        {"road repeats object id",
         [](Scene& s) {
             SceneRoad r = Road(s);
             // Road() has already drawn id 2; writing 1 over it collides with the root object,
             // since objects and roads share one set of ids. The message names the repeated id.
             r.id = 1;
             s.roads.push_back(r);
         },
         "a estrada 1 tem id repetido ou fora da faixa"},
        {"region repeats road id",
         [](Scene& s) {
             SceneRoad r = Road(s);
             s.roads.push_back(r);
             SceneRegion g;
             // The road keeps id 2 and the region borrows it, so uniqueness holds across roads and
             // regions too. The feature blamed is the region.
             g.id = r.id;
             s.regions.push_back(g);
         },
         "a regiao 2 tem id repetido ou fora da faixa"},
        {"257 nodes",
         [](Scene& s) {
             SceneRoad r = Road(s);
             // One past the limit of 256. The new nodes copy node 0, which lies on the terrain, so
             // the count alone is wrong.
             r.nodes.resize(257, r.nodes[0]);
             s.roads.push_back(r);
         },
         "a estrada 2 precisa de 2 a 256 nos"},
        {"NaN width is off the terrain",
         [](Scene& s) {
             SceneRoad r = Road(s);
             // Comparisons with NaN are false, so a range check has to be written to fail on it;
             // here it counts as a node off the terrain.
             r.nodes[1].width = kNaN;
             s.roads.push_back(r);
         },
         "a estrada 2 tem no fora do relevo"},
        {"node beyond the border",
         [](Scene& s) {
             SceneRoad r = Road(s);
             r.nodes[1].x = 50.01f;
             s.roads.push_back(r);
         },
         "a estrada 2 tem no fora do relevo"},
        {"deck above the range",
         [](Scene& s) {
             SceneRoad r = Road(s);
             // A hundredth above the 94.0 that AcceptedEdges takes with maxHeight at 30; this
             // scene keeps the default height range.
             r.bridges.push_back(RoadBridge{0, 1, "", 94.01f});
             s.roads.push_back(r);
         },
         "a estrada 2 tem tabuleiro fora da faixa"},
        {"junction to its own road",
         [](Scene& s) {
             SceneRoad r = Road(s);
             // Both the road and its node 1 exist, so it is the link of the road to itself that is
             // refused, with the same message as a link to a missing road.
             r.junctions.push_back(RoadJunction{0, r.id, 1});
             s.roads.push_back(r);
         },
         "a estrada 2 tem juncao com uma estrada ou no que nao existe"},
        {"collinear polygon",
         [](Scene& s) {
             SceneRegion g;
             g.id = s.nextId++;
             // Three points meet the minimum count but lie on one line: the cross product 1*2 -
             // 1*2 is 0, so they enclose no area.
             g.polygon = {{0, 0}, {1, 1}, {2, 2}};
             s.regions.push_back(g);
         },
         "a regiao 2 precisa de um poligono de 3 a 64 pontos dentro do relevo"},
        {"scatter with missing region",
         [](Scene& s) {
             SceneScatter r;
             r.id = s.nextId++;
             // No region has id 77. The rule also carries a polygon, which the next case forbids
             // beside a region, so the message shows that the missing region is reported first.
             r.region = 77;
             r.polygon = {{0, 0}, {5, 0}, {0, 5}};
             s.scatters.push_back(r);
         },
         "a regra de distribuicao 2 usa uma regiao que nao existe"},
        {"scatter with region and polygon",
         [](Scene& s) {
             SceneRegion g;
             g.id = s.nextId++;
             g.polygon = {{0, 0}, {5, 0}, {0, 5}};
             s.regions.push_back(g);
             SceneScatter r;
             r.id = s.nextId++;
             // The region takes id 2 and the rule id 3, hence the 3 in the message. The region
             // exists this time, which leaves the doubled area as the fault.
             r.region = g.id;
             r.polygon = g.polygon;
             s.scatters.push_back(r);
         },
         "a regra de distribuicao 3 tem regiao e poligono ao mesmo tempo"},
        {"two free instances on one object",
         [](Scene& s) {
             SceneScatter r;
             r.id = s.nextId++;
             r.polygon = {{0, 0}, {5, 0}, {0, 5}};
             r.assets.push_back(ScatterAsset{"pedra", 1.0f});
             s.scatters.push_back(r);
             SceneScattered a;
             a.rule = r.id;
             a.object = 1;
             a.asset = "pedra";
             SceneScattered b = a;
             // A different candidate keeps the two entries apart, so what they wrongly share is
             // object 1.
             b.candidate = 1;
             s.scattered = {a, b};
         },
         "duas instancias distribuidas apontam para o objeto 1"},
        {"stairs in a one-storey building",
         [](Scene& s) {
             SceneBuilding b;
             b.id = s.nextId++;
             b.root = 1;
             // The storey count stays at its default, which is too low for stairs, so enabling
             // them is enough to break the rule.
             b.stairs.enabled = true;
             s.buildings.push_back(b);
         },
         "a construcao 2 tem escada invalida (so com 2 andares ou mais, largura de 0,9 a 3 m, "
         "dentro da pegada)"},
        {"opening too wide",
         [](Scene& s) {
             SceneBuilding b;
             b.id = s.nextId++;
             b.root = 1;
             BuildingOpening o;
             o.width = 8.0f;
             b.openings.push_back(o);
             s.buildings.push_back(b);
         },
         "a construcao 2 tem vao que nao cabe na parede"},
        {"two buildings on one root",
         [](Scene& s) {
             SceneBuilding b;
             b.id = s.nextId++;
             b.root = 1;
             s.buildings.push_back(b);
             // push_back stored a copy, so b can be reused with a new id. The first building holds
             // root 1 rightfully and the second, id 3, is the one blamed.
             b.id = s.nextId++;
             s.buildings.push_back(b);
         },
         "a construcao 3 precisa de uma raiz que exista e seja so dela"},
    };
    for (const Case& c : cases) {
        Scene s = Base();
        c.build(s);
        EXPECT_EQ(FeatureProblem(s), c.message) << c.what;
    }
}

TEST(Features, AcceptedEdges) {
    Scene s = Base();
    SceneRoad r = Road(s);
    // Exactly the upper limit; one node more is refused in ProblemMessages.
    r.nodes.resize(256, r.nodes[0]);
    r.nodes[1].x = 50.0f;  // exactly on the border
    r.bridges.push_back(RoadBridge{0, 1, "", 0.0f});
    s.terrain.minHeight = 1.0f;  // a deck of 0 links the ends whatever the range
    s.terrain.maxHeight = 30.0f;
    // The deck may stand above the terrain's own range: 94 is 64 more than the maxHeight of 30 and
    // still passes.
    r.bridges.push_back(RoadBridge{0, 2, "", 94.0f});
    s.roads.push_back(r);
    // This reference stays valid only because nothing is added to s.objects afterwards; a
    // push_back could move the elements.
    SceneObject& o = s.objects[0];
    o.door = SceneDoor();
    o.door->open_angle = -90.0f;
    SceneBuilding b;
    b.id = s.nextId++;
    b.root = o.id;
    b.stairs.width = 0.0f;  // disabled stairs of width 0 pass
    s.buildings.push_back(b);
    SceneScatter rule;
    rule.id = s.nextId++;
    rule.polygon = {{0, 0}, {5, 0}, {0, 5}};
    rule.assets.push_back(ScatterAsset{"pedra", 1.0f});
    s.scatters.push_back(rule);
    SceneScattered gone;
    gone.rule = rule.id;
    gone.state = 2;
    // The asset has to be given even for a removed instance to match the one listed in its rule;
    // object keeps its default.
    gone.asset = "pedra";
    SceneScattered gone2 = gone;
    gone2.candidate = 5;
    s.scattered = {gone, gone2};  // removed instances may both point at object 0
    EXPECT_EQ(FeatureProblem(s), "");
}

// Equality compares floats as the language does, so a road holding NaN differs even from itself,
// while 0 and -0 count as equal. The scene text, in contrast, tells 0 from -0.
TEST(Features, EqualityIsExact) {
    Scene s = Base();
    SceneRoad a = Road(s);
    SceneRoad b = a;
    EXPECT_TRUE(a == b);
    b.nodes[0].width = kNaN;
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == b);
    a.nodes[0].x = -0.0f;
    SceneRoad c = a;
    c.nodes[0].x = 0.0f;
    EXPECT_TRUE(a == c);
}

// Runs the cleanup twice: first with some references broken, then with no objects left, which also
// takes away the building's root.
TEST(Features, RemoveDanglingFeatures) {
    Scene s = Base();
    SceneObject piece;
    piece.id = s.nextId++;
    piece.asset = "telha";
    s.objects.push_back(piece);
    SceneRoad r = Road(s);
    r.junctions.push_back(RoadJunction{0, r.id, 1});      // own road
    // The ids run root 1, piece 2, road 3, so r.id + 1 is 4, the id the second road draws a few
    // lines below. The target exists, and the cleanup looks at that, not at whether the road's own
    // node 9 does.
    r.junctions.push_back(RoadJunction{9, r.id + 1, 0});  // bad own node survives
    r.pieces = {piece.id, 999};
    s.roads.push_back(r);
    SceneRoad other = Road(s);
    s.roads.push_back(other);
    SceneScattered orphan;
    // No rule has id 123, so the whole entry goes, not just the reference.
    orphan.rule = 123;
    s.scattered.push_back(orphan);
    SceneBuilding b;
    b.id = s.nextId++;
    b.root = 1;
    b.pieces = {piece.id, 888};
    s.buildings.push_back(b);

    RemoveDanglingFeatures(s);
    ASSERT_EQ(s.roads[0].junctions.size(), 1u);
    EXPECT_EQ(s.roads[0].junctions[0].node, 9);
    EXPECT_EQ(s.roads[0].pieces, std::vector<int>{piece.id});
    EXPECT_TRUE(s.scattered.empty());
    EXPECT_EQ(s.buildings[0].pieces, std::vector<int>{piece.id});

    // A building cannot outlive its root and is dropped whole, whereas a road stands by itself and
    // only loses its list of pieces.
    s.objects.clear();
    RemoveDanglingFeatures(s);
    EXPECT_TRUE(s.buildings.empty());
    EXPECT_TRUE(s.roads[0].pieces.empty());
}

}  // namespace
}  // namespace quorin::core
