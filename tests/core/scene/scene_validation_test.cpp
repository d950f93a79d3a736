/*
 * Checks the rules that decide whether a scene is valid, from object counts, ids and shapes to
 * water, joints and terrain samples. Tests usually build something valid, break one value and
 * expect a refusal, often with the exact sentence shown to the user. Helpers that drop dangling
 * links are judged by whether the scene passes again. The last tests cover a shortcut for edited
 * terrains: once a base has passed on the current thread, a terrain that differs only inside a box
 * can be judged from that box, and must get the answer a full check would give.
 */
#include "core/scene/scene_validation.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <thread>

namespace quorin::core {
namespace {

// The play area is centred on the origin, so the default size reaches from -50 to 50 on each axis.
Scene OpenScene(float size = 100.0f) {
    Scene s;
    s.terrain.legacyField = false;
    s.terrain.width = size;
    s.terrain.depth = size;
    return s;
}

// Takes the next free id from the scene but does not add the object to it. With a parent given,
// the position is read in that parent's space; without one, y is the height above the ground.
SceneObject Object(Scene& s, float x = 0, float y = 0, float z = 0, int parent = 0) {
    SceneObject o;
    o.id = s.nextId++;
    o.asset = "caixa";
    o.x = x;
    o.y = y;
    o.z = z;
    o.parent = parent;
    return o;
}

TEST(SceneValidation, DefaultSceneIsValid) { EXPECT_TRUE(Valid(Scene())); }

// The stored limit is not used as it stands. 0 counts as 1, and 10000 holds only while there are
// no height samples; with them it is cut to 4800.
TEST(SceneValidation, EffectiveObjectLimit) {
    Scene s = OpenScene();
    s.objectLimit = 0;
    EXPECT_EQ(EffectiveObjectLimit(s), 1);
    s.objectLimit = 10000;
    EXPECT_EQ(EffectiveObjectLimit(s), 10000);
    s.terrain.heights.assign(std::vector<float>(177 * 177, 0.0f));
    EXPECT_EQ(EffectiveObjectLimit(s), 4800);

    Scene limited = OpenScene();
    // One more than the default limit of 600. The objects share one spot, which is allowed, so
    // only their number can make the scene invalid.
    for (int i = 0; i < 601; ++i) limited.objects.push_back(Object(limited));
    EXPECT_FALSE(Valid(limited));
    limited.objects.pop_back();
    EXPECT_TRUE(Valid(limited));
    limited.objectLimit = 0;
    EXPECT_FALSE(Valid(limited));
}

TEST(SceneValidation, IdsAreUniqueAcrossKindsAndBelowNextId) {
    Scene s = OpenScene();
    SceneObject o = Object(s);
    // Gives the object a body so that the joint further down can hold on to it.
    o.body = 1;
    s.objects.push_back(o);
    EXPECT_TRUE(Valid(s));

    // Each kind is tried on its own copy of the valid scene, so one clash cannot hide another.
    Scene water = s;
    WaterBody w;
    w.id = o.id;
    water.terrain.bodies.push_back(w);
    EXPECT_FALSE(Valid(water));

    Scene fall = s;
    Waterfall f;
    f.id = o.id;
    fall.waterfalls.push_back(f);
    EXPECT_FALSE(Valid(fall));

    Scene joint = s;
    SceneJoint j;
    j.id = o.id;
    j.a = o.id;
    joint.joints.push_back(j);
    EXPECT_FALSE(Valid(joint));
    // With a fresh id the same joint passes, which proves that the shared id was the only thing
    // wrong with it.
    joint.joints[0].id = joint.nextId++;
    EXPECT_TRUE(Valid(joint));

    Scene atNext = s;
    // An id equal to nextId would be handed out a second time to the next thing created, so ids
    // must stay strictly below it.
    atNext.objects[0].id = atNext.nextId;
    EXPECT_FALSE(Valid(atNext));
}

// ObjectShapeProblem looks at one object without its scene. It returns a null pointer when nothing
// is wrong and otherwise a fixed sentence, compared here word for word.
TEST(SceneValidation, ObjectShapeMessages) {
    struct Case {
        const char* what;
        void (*change)(SceneObject&);
        const char* message;
    };
    // Each row goes only a little past a limit. Angles are stored in radians while the sentence
    // speaks of degrees: 17.5 radians are about 1003 degrees, just over the 1000 allowed.
    const Case cases[] = {
        {"asset", [](SceneObject& o) { o.asset = "Caixa"; },
         "o asset precisa ser um id de 1 a 64 caracteres entre a-z, 0-9 e _"},
        {"long name", [](SceneObject& o) { o.name.assign(65, 'a'); }, "o nome passa de 64 bytes"},
        {"control", [](SceneObject& o) { o.name = "a\tb"; }, "o nome tem caractere de controle"},
        {"nan", [](SceneObject& o) { o.x = std::numeric_limits<float>::quiet_NaN(); },
         "posicao, angulo ou escala nao e um numero finito"},
        {"angle", [](SceneObject& o) { o.yaw = 17.5f; }, "um angulo passa de 1000 graus"},
        {"scale", [](SceneObject& o) { o.scaleY = 4.5f; }, "a escala de cada eixo vai de 0,1 a 4"},
        {"parent", [](SceneObject& o) { o.parent = -1; }, "o id do pai e negativo"},
        {"body", [](SceneObject& o) { o.body = 3; }, "o tipo de corpo e desconhecido"},
        {"mass", [](SceneObject& o) { o.mass = 0.0f; }, "a massa vai de 0,001 a 100000 kg"},
        {"friction", [](SceneObject& o) { o.friction = 1.5f; }, "atrito e quique vao de 0 a 1"},
        {"colour variation", [](SceneObject& o) { o.color_variation = -0.5f; },
         "a variacao de cor vai de 0 a 0,5 (-1: a do asset)"},
        {"walk animation", [](SceneObject& o) { o.walkAnimation = "a\x7f"; },
         "o nome da animacao de caminhada tem caractere de controle"},
        {"root high", [](SceneObject& o) { o.y = 15.01f; },
         "a raiz fica de -0,5 a 15 m acima do chao (o y de uma raiz e a altura sobre o chao); "
         "uma peca mais funda, como um alicerce, entra como filha de uma raiz"},
        {"child far",
         [](SceneObject& o) {
             // Having a parent switches from the height rule of a root to the distance rule of a
             // child; 1024.5 is half a metre too far.
             o.parent = 1;
             o.x = -1024.5f;
         },
         "um filho fica a ate 1024 m do pai em cada eixo (x, y e z sao no espaco do pai)"},
    };
    for (const Case& c : cases) {
        // A new object for each row, so that changes do not pile up.
        SceneObject o;
        o.asset = "caixa";
        c.change(o);
        const char* problem = ObjectShapeProblem(o);
        ASSERT_NE(problem, nullptr) << c.what;
        EXPECT_STREQ(problem, c.message) << c.what;
    }
    // The limits themselves are allowed: a root at exactly 15 m and, further down, a child at
    // exactly 1024 m. A colour variation of -1 is a marker that leaves the choice to the asset,
    // not a value out of range.
    SceneObject ok;
    ok.asset = "caixa";
    ok.y = 15.0f;
    ok.color_variation = -1.0f;
    EXPECT_EQ(ObjectShapeProblem(ok), nullptr);
    ok.parent = 1;
    ok.x = 1024.0f;
    EXPECT_EQ(ObjectShapeProblem(ok), nullptr);
}

TEST(SceneValidation, PlayArea) {
    Scene legacy;
    // The point is 30 m out on each axis, well inside the 44 m half of the legacy field, and is
    // still refused: the legacy play area is smaller than its field.
    SceneObject o = Object(legacy, 30, 0, 30);
    EXPECT_FALSE(ValidObject(o, legacy.terrain));
    Scene open = OpenScene();
    // The edge belongs to the area, so 50 passes and one centimetre more does not.
    EXPECT_TRUE(ValidObject(Object(open, 50, 0, -50), open.terrain));
    EXPECT_FALSE(ValidObject(Object(open, 50.01f, 0, 0), open.terrain));
}

TEST(SceneValidation, ObjectProblemSentences) {
    Scene s = OpenScene();
    // Raised by hand so that ids 7 and 9 lie below it; otherwise the id rule could answer before
    // the parent rule.
    s.nextId = 10;
    SceneObject self;
    self.id = 7;
    self.asset = "caixa";
    self.parent = 7;
    s.objects.push_back(self);
    EXPECT_EQ(ObjectProblem(s, s.objects[0]), "o objeto 7 nao pode ser pai de si mesmo");

    // Once the object has a name, the sentence adds it in brackets after the id.
    s.objects[0].name = "Casa";
    s.objects[0].parent = 9;
    EXPECT_EQ(ObjectProblem(s, s.objects[0]), "o objeto 7 (Casa): o pai 9 nao existe");

    // A parent scaled by 4 near the edge pushes its child out of the play area.
    Scene edge = OpenScene();
    SceneObject parent = Object(edge, 45, 0, 0);
    // The parent's scale multiplies the child's offset: 45 + 2 * 4 = 53, which is past the edge at
    // 50. Without the scale the child would stand at 47 and fit.
    parent.scaleX = 4.0f;
    edge.objects.push_back(parent);
    SceneObject child = Object(edge, 2, 0, 0, parent.id);
    edge.objects.push_back(child);
    // The child's own numbers are fine, so the shape check passes. Only the check that follows the
    // chain of parents sees where it ends up.
    EXPECT_TRUE(ValidObjectShape(child));
    EXPECT_FALSE(ValidPlacement(edge, edge.objects[1]));
    EXPECT_EQ(ObjectProblem(edge, edge.objects[1]),
              "o objeto " + std::to_string(child.id) +
                  ": pela pose dos pais (a escala e o giro de cada pai multiplicam a posicao do "
                  "filho), ele cai fora da area jogavel");
    EXPECT_FALSE(Valid(edge));
    // An empty string means no problem. The parent is not blamed for where its child lands.
    EXPECT_EQ(ObjectProblem(edge, edge.objects[0]), "");
}

TEST(SceneValidation, LightingAndGroundBounce) {
    Environment e;
    EXPECT_TRUE(e.Valid());
    // A channel of -1 next to two ordinary ones is refused, while 0 and 1 are both accepted as
    // ends of the range.
    e.ground_bounce = {-1.0f, 0.5f, 0.5f};
    EXPECT_FALSE(e.Valid());
    e.ground_bounce = {0.0f, 0.5f, 1.0f};
    EXPECT_TRUE(e.Valid());
    // A skybox that climbs to a parent folder is not accepted as a name.
    e.skybox = "../ceu.hdr";
    EXPECT_FALSE(e.Valid());
}

TEST(SceneValidation, WaterfallLinks) {
    Scene s = OpenScene();
    WaterBody lake;
    lake.id = s.nextId++;
    s.terrain.bodies.push_back(lake);
    Waterfall f;
    f.id = s.nextId++;
    // A waterfall without links is valid; the rules about its ends apply once they are set.
    s.waterfalls.push_back(f);
    EXPECT_TRUE(Valid(s));
    s.waterfalls[0].from = lake.id;
    // Water cannot fall from a body into itself.
    s.waterfalls[0].to = lake.id;
    EXPECT_FALSE(Valid(s));
    s.waterfalls[0].to = 99;
    EXPECT_FALSE(Valid(s));
    // Body 99 does not exist. The clean-up reports one link dealt with, and the scene is valid
    // again without further help.
    EXPECT_EQ(RemoveDanglingWaterLinks(s), 1);
    EXPECT_TRUE(Valid(s));
}

TEST(SceneValidation, WaterBodies) {
    Scene s = OpenScene();
    WaterBody lake;
    lake.id = s.nextId++;
    // Too high for a lake, but the same number passes once the body becomes a sea, so the limit
    // depends on the kind.
    lake.swellHeight = 0.81f;
    s.terrain.bodies.push_back(lake);
    EXPECT_FALSE(Valid(s));
    s.terrain.bodies[0].kind = WaterBody::Sea;
    EXPECT_TRUE(Valid(s));

    // Both bodies are left without an outline, and a scene cannot hold two of that sort.
    Scene two = OpenScene();
    for (int k = 0; k < 2; ++k) {
        WaterBody w;
        w.id = two.nextId++;
        two.terrain.bodies.push_back(w);
    }
    EXPECT_FALSE(Valid(two));

    Scene outlined = OpenScene();
    WaterBody pond;
    pond.id = outlined.nextId++;
    pond.outline = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    outlined.terrain.bodies.push_back(pond);
    EXPECT_TRUE(Valid(outlined));
    // The same four corners in another order: the edge from (0, 0) to (10, 10) crosses the one
    // from (10, 0) to (0, 10) at (5, 5).
    outlined.terrain.bodies[0].outline = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};  // crossing
    EXPECT_FALSE(Valid(outlined));

    Scene river = OpenScene();
    WaterBody r;
    r.id = river.nextId++;
    r.kind = WaterBody::River;
    r.flow = 1.0f;
    r.nodes = {{-20, 0, 4, 0}, {0, 5, 4, 0}, {20, 0, 4, 0}};
    river.terrain.bodies.push_back(r);
    EXPECT_TRUE(Valid(river));
    // Together with the next line this puts the second node 1 cm from the first.
    river.terrain.bodies[0].nodes[1].x = -19.99f;  // nodes closer than 5 cm
    river.terrain.bodies[0].nodes[1].z = 0.0f;
    EXPECT_FALSE(Valid(river));
}

TEST(SceneValidation, SpeciesModelFollowsTheFileNameRule) {
    Scene s = OpenScene();
    TerrainVegetation::PlantSpecies plant;
    plant.name = "Capim";
    plant.model = "capim.qrnasset";
    s.terrain.species.push_back(plant);
    EXPECT_TRUE(Valid(s));
    // A step to a parent folder, an absolute path, and a name with a capital letter and another
    // ending: none has the form of the accepted capim.qrnasset.
    for (const char* bad : {"../../segredo", "/etc/passwd", "Capim.glb"}) {
        s.terrain.species[0].model = bad;
        EXPECT_FALSE(Valid(s)) << bad;
    }
}

TEST(SceneValidation, JointShapeAndCleanUp) {
    SceneJoint j;
    EXPECT_TRUE(j.ValidShape());
    // With this the axis has no direction left. Type 0 does not need one, so the same joint passes
    // after the change of type.
    j.axisY = 0.0f;
    EXPECT_FALSE(j.ValidShape());
    j.type = 0;
    EXPECT_TRUE(j.ValidShape());
    j.limited = true;
    // One degree past the lowest limit allowed. The range is checked for type 0 as well.
    j.lower = -181.0f;
    EXPECT_FALSE(j.ValidShape());

    Scene s = OpenScene();
    SceneObject a = Object(s);
    a.body = 1;
    s.objects.push_back(a);
    SceneJoint hinge;
    hinge.id = s.nextId++;
    hinge.a = a.id;
    s.joints.push_back(hinge);
    EXPECT_TRUE(Valid(s));
    // An object with body 0 cannot hold a joint, so the scene is refused although both the object
    // and the joint still exist.
    s.objects[0].body = 0;
    EXPECT_FALSE(Valid(s));
    EXPECT_EQ(RemoveDanglingJoints(s), 1);
    EXPECT_TRUE(s.joints.empty());
}

TEST(SceneValidation, RemapJointsCopiesAndStopsAtTheLimit) {
    Scene s = OpenScene();
    SceneObject a = Object(s);
    a.body = 1;
    SceneObject b = Object(s);
    b.body = 2;
    s.objects = {a, b};
    SceneJoint j;
    j.id = s.nextId++;
    j.a = a.id;
    j.b = b.id;
    s.joints.push_back(j);
    SceneObject a2 = a;
    a2.id = s.nextId++;
    s.objects.push_back(a2);
    // A joint is found when one of its ends is in the list; b is not listed and the joint still
    // counts.
    const auto joints = JointsOf(s, {a});
    ASSERT_EQ(joints.size(), 1u);
    // The new joint copies the old one and swaps the ids found in the map. a becomes a2, while b
    // is not in the map and stays, so the copy hangs from the same second object. It needs its own
    // id, or the scene would not be valid below.
    const auto added = RemapJoints(s, joints, {{a.id, a2.id}});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].a, a2.id);
    EXPECT_EQ(added[0].b, b.id);
    EXPECT_EQ(s.joints.size(), 2u);
    EXPECT_TRUE(Valid(s));

    Scene full = s;
    // Fills the list up to 256 joints, after which nothing more is added and the result is empty.
    // The repeated ids do no harm here, as this scene is never validated.
    full.joints.resize(256, j);
    EXPECT_TRUE(RemapJoints(full, joints, {{a.id, a2.id}}).empty());
}

// Comparing bits differs from == in two ways: 0 and -0 are not identical, while a NaN is identical
// to a NaN with the same bits.
TEST(SceneValidation, IdenticalObjectsComparesBits) {
    SceneObject a;
    SceneObject b;
    EXPECT_TRUE(IdenticalObjects(a, b));
    b.x = -0.0f;
    EXPECT_FALSE(IdenticalObjects(a, b));
    a.x = b.x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IdenticalObjects(a, b));
    // Having a door is a difference in itself, even when the door holds only default values.
    b.door = SceneDoor();
    EXPECT_FALSE(IdenticalObjects(a, b));
}

TEST(SceneValidation, TerrainChecks) {
    Terrain t;
    EXPECT_TRUE(t.Valid());
    t.width = 100.0f;
    EXPECT_FALSE(t.Valid());  // the legacy field is exactly 88 m
    t.legacyField = false;
    EXPECT_TRUE(t.Valid());
    t.weights.assign(std::vector<std::array<float, 4>>(177 * 177, {1, 0, 0, 0}));
    EXPECT_FALSE(t.Valid());  // weights need height samples
    t.heights.assign(std::vector<float>(177 * 177, 0.0f));
    EXPECT_TRUE(t.Valid());
    // Still fine at this point, since the weights use only the first channel. The edit below puts
    // 0.5 in the second channel and keeps the sum at 1, so the sum cannot be the reason for the
    // refusal.
    t.layers.resize(1);
    t.weights.Set(3, {0.5f, 0.5f, 0, 0});
    EXPECT_FALSE(t.Valid());  // a channel past the layers must be 0
}

// A terrain that differs from a known valid one inside a window is checked
// there only, and gets the answer of a whole check either way: an invalid
// sample in the window is still refused, by every rule of a height and of a
// weight (in 0..1, so neither NaN nor infinite; at most 1 together; nothing
// in a channel past the layers).
TEST(SceneValidation, WindowOfAKnownTerrainDecidesItsValidity) {
    // Columns 10 to 30 and rows 20 to 25, both ends included. The edited sample is at row 22,
    // column 15: 22 * 177 + 15 = 3909.
    const SampleBox box{10, 20, 30, 25};
    const std::size_t inside = 22 * 177 + 15;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float height;
        std::array<float, 4> weight;
        bool valid;
        // The number of usable weight channels; the rows that lower it test weights in channels
        // past the last layer.
        std::size_t layers = 4;
    };
    // The sum has a little tolerance: 0.5 + 0.504 = 1.004 passes, while 0.7 + 0.7 = 1.4 does not.
    // A weight of -0 counts as 0, but -0.1 is refused. A height of 31 is above the upper bound of
    // 30.
    for (const Case c :
         {Case{5.0f, {0, 1, 0, 0}, true}, Case{31.0f, {1, 0, 0, 0}, false},
          Case{nan, {1, 0, 0, 0}, false}, Case{inf, {1, 0, 0, 0}, false},
          Case{5.0f, {0.7f, 0.7f, 0, 0}, false}, Case{5.0f, {0.5f, 0.504f, 0, 0}, true},
          Case{5.0f, {0.25f, 0.25f, 0.25f, 0.25f}, true}, Case{5.0f, {nan, 0, 0, 0}, false},
          Case{5.0f, {0, 0, inf, 0}, false}, Case{5.0f, {0, 0, 0, -inf}, false},
          Case{5.0f, {-0.1f, 1, 0, 0}, false}, Case{5.0f, {0, 0, 1.01f, 0}, false},
          Case{5.0f, {-0.0f, 1, 0, 0}, true}, Case{5.0f, {0, 1, 0, 0}, true, 2},
          Case{5.0f, {0, 0, 0.1f, 0}, false, 2}, Case{5.0f, {0, 0, 0, 0.5f}, false, 3}}) {
        Terrain base;
        base.legacyField = false;
        base.layers.resize(c.layers);
        base.heights.assign(std::vector<float>(177 * 177, 1.0f));
        base.weights.assign(std::vector<std::array<float, 4>>(177 * 177, {1, 0, 0, 0}));
        ASSERT_TRUE(base.Valid());
        // Makes this thread remember the base's grids as passing; a window is judged against that
        // memory.
        ASSERT_TRUE(SamplesPass(base));
        Terrain changed = base;
        changed.heights.Set(inside, c.height);
        changed.weights.Set(inside, c.weight);
        RememberSampleWindow(changed, base, box);
        const std::string label = std::to_string(c.height) + " " + std::to_string(c.weight[0]) +
                                  " " + std::to_string(c.weight[1]) + " " +
                                  std::to_string(c.weight[2]) + " " + std::to_string(c.weight[3]) +
                                  " com " + std::to_string(c.layers) + " camadas";
        EXPECT_EQ(changed.Valid(), c.valid) << label;
        EXPECT_EQ(SamplesPass(changed), c.valid) << label;
        // The same grids without a remembered window give the same answer.
        Terrain fresh = changed;
        // Edit changes no sample, but afterwards the window remembered for these grids no longer
        // applies, so the grids are checked in full.
        fresh.heights.Edit();
        fresh.weights.Edit();
        EXPECT_EQ(SamplesPass(fresh), c.valid) << label;

        // The window swept ahead on another thread, as an authoring job's
        // worker sweeps its draft: its answers decide the same way.
        Terrain ahead = base;
        ahead.heights.Set(inside, c.height);
        ahead.weights.Set(inside, c.weight);
        SampleWindowSweep swept;
        std::thread worker([&] { swept = SweepSampleWindow(ahead, box); });
        // The thread writes to swept through a reference, so it must have ended before the result
        // is used.
        worker.join();
        // The base's pass is what lets a window decide; the checks above
        // made the thread remember other grids since.
        ASSERT_TRUE(SamplesPass(base));
        RememberSampleWindow(ahead, base, box, swept);
        EXPECT_EQ(SamplesPass(ahead), c.valid) << label << " (varrida antes)";

        // Swept over the stretches that can differ alone, as a road's job
        // sweeps those its bake can write; a row past the list is swept whole.
        const std::int32_t column = static_cast<std::int32_t>(inside % 177);
        const std::int32_t row = static_cast<std::int32_t>(inside / 177);
        SampleRows only{box.z0, {}};
        // One mask for each of the six rows of the box. Only the row of the edit, 22 - 20 = 2,
        // gets a bit; a zero mask says that nothing in that row can differ from the base.
        only.stretches.assign(static_cast<std::size_t>(box.z1 - box.z0 + 1), 0);
        only.stretches[static_cast<std::size_t>(row - box.z0)] = 1u
                                                                 << (column / SampleRows::Stretch);
        // This list begins at row 26, below the box, so no row of the box is in it.
        SampleRows unlisted{box.z1 + 1, {0}};
        for (const SampleRows* rows : {&only, &unlisted}) {
            Terrain listed = ahead;
            listed.heights.Edit();
            listed.weights.Edit();
            const SampleWindowSweep byRows = SweepSampleRows(listed, box, *rows);
            ASSERT_TRUE(SamplesPass(base));
            RememberSampleWindow(listed, base, box, byRows);
            EXPECT_EQ(SamplesPass(listed), c.valid)
                << label << (rows == &only ? " (trechos listados)" : " (linha fora da lista)");
        }

        // An answer swept on other grids, or over another box, is not taken:
        // a passing window elsewhere never vouches for these samples.
        Terrain other = base;
        // These grids hold valid samples, so their sweep passes. Taking that answer for the other
        // terrain would accept an invalid sample.
        other.heights.Set(inside, 5.0f);
        other.weights.Set(inside, {0, 1, 0, 0});
        for (const SampleBox& where : {box, SampleBox{0, 0, 5, 5}}) {
            Terrain again = ahead;
            again.heights.Edit();
            again.weights.Edit();
            // Over the box, the copy's grids; over another box, these very grids.
            const SampleWindowSweep wrong =
                SweepSampleWindow(where.x1 == box.x1 ? other : again, where);
            ASSERT_TRUE(SamplesPass(base));
            RememberSampleWindow(again, base, box, wrong);
            EXPECT_EQ(SamplesPass(again), c.valid) << label << " (resposta de outra grade)";
        }
    }
}

// A listed stretch is read to its last column, alone or in a run of
// neighbouring stretches: a bad sample at either edge of a stretch is found.
TEST(SceneValidation, ListedStretchesAreSweptToTheirEdges) {
    const SampleBox box{0, 20, 176, 25};
    // Columns on both sides of a stretch border, plus the first and the last column of the grid.
    for (const std::int32_t column : {0, 63, 64, 127, 128, 176}) {
        for (const bool run : {false, true}) {
            Terrain base;
            base.legacyField = false;
            base.heights.assign(std::vector<float>(177 * 177, 1.0f));
            ASSERT_TRUE(SamplesPass(base));
            Terrain changed = base;
            changed.heights.Set(22 * 177 + static_cast<std::size_t>(column), 31.0f);
            SampleRows rows{box.z0, std::vector<std::uint32_t>(6, 0)};
            const std::uint32_t own = 1u << (column / SampleRows::Stretch);
            // The run adds the stretch on each side. For the first stretch the right shift drops
            // the bit; for the last, the added bit names columns past the grid, which the sweep
            // has to bear.
            rows.stretches[2] = run ? (own | (own << 1) | (own >> 1)) : own;
            const SampleWindowSweep swept = SweepSampleRows(changed, box, rows);
            RememberSampleWindow(changed, base, box, swept);
            EXPECT_FALSE(SamplesPass(changed)) << "coluna " << column << (run ? " em fila" : "");
        }
    }
}

// Runs of columns listed inside the stretches narrow the sweep further: a bad
// sample at either edge of a run, alone in its row or beside another run, is
// found; one in a column of the stretch that no run lists is not read, since
// the caller promised it holds the base's value.
TEST(SceneValidation, ListedRunsAreSweptToTheirEdgesAndNoFurther) {
    const SampleBox box{0, 20, 176, 25};
    struct Case {
        std::int32_t column;
        std::vector<SampleRows::Span> runs;
        // Whether the sweep should meet the bad height. In the last row column 40 lies between the
        // runs 20 to 30 and 50 to 60, so it is not read and the terrain passes.
        bool found;
    };
    const std::vector<Case> cases = {
        {0, {{0, 5}}, true},
        {63, {{60, 63}}, true},
        {64, {{64, 70}, {90, 95}}, true},
        {100, {{20, 30}, {90, 100}}, true},
        {176, {{150, 176}}, true},
        {40, {{20, 30}, {50, 60}}, false},
    };
    for (const Case& c : cases) {
        Terrain base;
        base.legacyField = false;
        base.heights.assign(std::vector<float>(177 * 177, 1.0f));
        ASSERT_TRUE(SamplesPass(base));
        Terrain changed = base;
        changed.heights.Set(22 * 177 + static_cast<std::size_t>(c.column), 31.0f);
        SampleRows rows{box.z0, std::vector<std::uint32_t>(6, 0)};
        // Seven offsets for six rows: the runs of row r go from starts[r] up to, but not
        // including, starts[r + 1].
        rows.starts.assign(7, 0);
        for (const SampleRows::Span& run : c.runs) {
            for (std::int32_t x = run.first; x <= run.last; ++x) {
                // The masks must agree with the runs, so each stretch a run touches gets its bit,
                // including when a run crosses a border.
                rows.stretches[2] |= 1u << (x / SampleRows::Stretch);
            }
            rows.spans.push_back(run);
        }
        // Gives all the runs to row 2. With two runs the offsets become 0, 0, 0, 2, 2, 2, 2, which
        // leaves the other rows empty.
        for (std::size_t r = 3; r < rows.starts.size(); ++r) {
            rows.starts[r] = static_cast<std::uint32_t>(rows.spans.size());
        }
        const SampleWindowSweep swept = SweepSampleRows(changed, box, rows);
        RememberSampleWindow(changed, base, box, swept);
        EXPECT_EQ(SamplesPass(changed), !c.found) << "coluna " << c.column;
    }
}

}  // namespace
}  // namespace quorin::core
