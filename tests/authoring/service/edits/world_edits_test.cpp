// Deleting and duplicating subtrees, water bodies and waterfalls, and the
// world's settings, through the service as a client calls them.

#include <gtest/gtest.h>

#include <bit>

#include "tests/authoring/service/edits_fixture.h"

namespace quorin::authoring {
namespace {

using core::Json;
using test::EditsTest;

// Gives a child y = 1 and a root y = 0, so a test can tell whether a copy kept its own place.
// `dynamic` adds the body that objects used as joint ends carry here.
core::SceneObject Object(int id, int parent, bool dynamic = false, float x = 0.0f) {
    core::SceneObject o;
    o.id = id;
    o.asset = "caixa";
    o.parent = parent;
    o.x = x;
    o.y = parent != 0 ? 1.0f : 0.0f;
    if (dynamic) o.body = core::SceneObject::BodyDynamic;
    return o;
}

// `b` may be 0, which ties `a` to the world instead of to a second object.
core::SceneJoint Joint(int id, int a, int b) {
    core::SceneJoint j;
    j.id = id;
    j.a = a;
    j.b = b;
    return j;
}

// Keeps the scene's order, so comparing against a list checks the order of the objects as well as
// which ones remain.
std::vector<int> Ids(const core::Scene& scene) {
    std::vector<int> ids;
    for (const auto& o : scene.objects) ids.push_back(o.id);
    return ids;
}

// 1 root with child 2 and grandchild 3; 4 a root; joints 5 (2 to 4) and 6
// (4 to the world); a road that lists 3 among its pieces.
core::Scene Family() {
    core::Scene scene;
    scene.objects = {Object(1, 0, true), Object(2, 1, true), Object(3, 2), Object(4, 0, true, 5)};
    scene.joints = {Joint(5, 2, 4), Joint(6, 4, 0)};
    core::SceneRoad road;
    road.id = 7;
    road.nodes = {core::RoadNode{-10, 10, 4, false, 0}, core::RoadNode{10, 10, 4, false, 0}};
    road.pieces = {3, 4};
    scene.roads.push_back(road);
    // Objects, joints and the road share one run of ids, 1 to 7 here, so the next free one is 8.
    scene.nextId = 8;
    return scene;
}

TEST_F(EditsTest, DeleteTakesWholeSubtreesWithTheirJointsAndFeatureReferences) {
    UseScene(Family());
    const Outcome unbased = Run("objects.delete", R"({"ids":[2]})");
    EXPECT_EQ(Message(unbased), "base_revision e obrigatoria para excluir objetos.");
    EXPECT_EQ(Field(unbased), "base_revision");
    // One unknown id refuses the request even though 2 exists, and the error names the id that was
    // not found.
    const Outcome missing = Based("objects.delete", R"({"ids":[2,99]})");
    EXPECT_EQ(core::WriteJson(missing.error),
              R"({"code":"not_found","message":"O objeto 99 nao existe.","hint":)"
              R"("Releia com objects_query.","details":{"id":99}})");

    core::Scene locked = Family();
    // Index 2 holds object 3, the grandchild. The request below names its root, 1, so the refusal
    // shows that locks are looked for down the whole subtree.
    locked.objects[2].locked = true;
    UseScene(locked);
    // Read after UseScene, which replaces the document; the comparison below then covers the
    // refused delete alone.
    const std::uint64_t before = Revision();
    const Outcome refused = Based("objects.delete", R"({"ids":[1]})");
    EXPECT_EQ(core::WriteJson(refused.error),
              R"({"code":"locked","message":"O objeto 3 esta travado (ou e descendente de um que )"
              R"(sera excluido).","hint":"So a pessoa destrava um objeto.","details":{"id":3}})");
    EXPECT_EQ(Revision(), before);
    EXPECT_EQ(Ids(Scene()), (std::vector<int>{1, 2, 3, 4}));

    UseScene(Family());
    // A child given with its ancestor, and twice, goes once.
    const Outcome done = Based("objects.delete", R"({"ids":[2,1,2]})");
    ASSERT_TRUE(done.ok) << core::WriteJson(done.error);
    // 1 brings 2 and 3 with it, so the three ids sent (2, 1, 2) come back as 1, 2, 3, each once.
    EXPECT_EQ(core::WriteJson(done.result.At("deleted")), "[1,2,3]");
    EXPECT_EQ(Ids(Scene()), (std::vector<int>{4}));
    // Joint 5 goes because its end 2 is deleted. Joint 6 stays, since it ties 4 to the world and
    // neither end was in the subtree.
    ASSERT_EQ(Scene().joints.size(), 1u);
    EXPECT_EQ(Scene().joints[0].id, 6);
    EXPECT_EQ(Scene().roads[0].pieces, (std::vector<std::int32_t>{4}));
}

TEST_F(EditsTest, DuplicateCopiesSubtreesAndRemapsJoints) {
    core::Scene scene = Family();
    // A lock on the source does not stop the copying, and the copy of 2 is expected to come out
    // unlocked.
    scene.objects[1].locked = true;
    scene.roads.clear();
    // 4 is joined to 1 as well, so copying 4 alone keeps a joint to 1.
    scene.joints.push_back(Joint(7, 4, 1));
    // Starting at 10 makes the new ids predictable: 10, 11 and 12 for the three objects, then 13
    // for the copied joint.
    scene.nextId = 10;
    UseScene(scene);

    // The child is listed before its ancestor, yet 2 is copied once, as part of 1's subtree, and
    // the copies are reported from the parent down.
    const Outcome both = Run("objects.duplicate", R"({"ids":[2,1]})");
    ASSERT_TRUE(both.ok) << core::WriteJson(both.error);
    EXPECT_EQ(core::WriteJson(both.result.At("copies")),
              R"([{"from":1,"id":10},{"from":2,"id":11},{"from":3,"id":12}])");
    const core::Scene& a = Scene();
    // Indexes 0 to 3 are the originals; 4, 5 and 6 are the copies of 1, 2 and 3, appended in that
    // order.
    ASSERT_EQ(a.objects.size(), 7u);
    // No offset was sent and the source stands at x = 0, so 2 is the default shift.
    EXPECT_EQ(a.objects[4].x, 2.0f);  // the top of the copied subtree moves
    EXPECT_EQ(a.objects[5].parent, 10);
    EXPECT_EQ(a.objects[5].x, 0.0f);  // the rest keeps its place under the copy
    EXPECT_FALSE(a.objects[5].locked);
    EXPECT_EQ(a.objects[6].parent, 11);
    // Joint 5 (2 to 4) follows 2's copy to the same 4; joint 6 starts at 4.
    ASSERT_EQ(a.joints.size(), 4u);
    // The copies follow the three originals, so index 3 is the new joint. Joint 7 runs from 4 to 1
    // and gets no copy although 1 was copied: a joint is copied along with its `a` end, and `b` is
    // remapped just when it was copied too.
    EXPECT_EQ(a.joints[3].id, 13);
    EXPECT_EQ(a.joints[3].a, 11);
    EXPECT_EQ(a.joints[3].b, 4);

    // An empty offset means no shift, unlike a missing one, which moves the copy by 2 in x.
    const Outcome child = Run("objects.duplicate", R"({"ids":[2],"offset":{}})");
    ASSERT_TRUE(child.ok);
    // Seven objects stood before this call, so index 7 is the copy of 2. The reference is read
    // before the next request, which appends to the same list and could move its elements.
    const core::SceneObject& copy = Scene().objects[7];
    // When the parent is not part of the copy, the new object stays under the original parent.
    EXPECT_EQ(copy.parent, 1);
    EXPECT_EQ(copy.y, 1.0f);
    EXPECT_EQ(copy.x, 0.0f);

    const Outcome alone = Run("objects.duplicate", R"({"ids":[4],"offset":{"z":3}})");
    ASSERT_TRUE(alone.ok);
    // Joints are copied in list order, so the last one comes from joint 7, not from joint 6.
    const core::SceneJoint& last = Scene().joints.back();
    // Taken from the reply, because the earlier copies of objects and joints have already used up
    // ids from the same counter.
    const int copyOf4 = static_cast<int>(alone.result.At("copies")[0].At("id").IntOr(0));
    EXPECT_EQ(Scene().objects.back().z, 3.0f);
    // Joint 6 (to the world) and joint 7 (to 1, which still has its body).
    EXPECT_EQ(last.a, copyOf4);
    EXPECT_EQ(last.b, 1);

    EXPECT_EQ(core::WriteJson(Run("objects.duplicate", R"({"ids":[42]})").error),
              R"({"code":"not_found","message":"O objeto 42 nao existe.","details":{"id":42}})");
}

TEST_F(EditsTest, DuplicateStopsAtTheObjectLimitAndAtAParentCycle) {
    core::Scene scene;
    // The roots are spread 0.05 apart, so the last stands at x = 596 * 0.05 = 29.8 instead of all
    // sharing one spot.
    for (int id = 1; id <= 596; ++id) scene.objects.push_back(Object(id, 0, false, 0.05f * id));
    // 597 hangs from 1 and 598 from 597, so copying 1 adds three objects and copying 597 adds two.
    scene.objects.push_back(Object(597, 1));
    scene.objects.push_back(Object(598, 597));
    scene.nextId = 600;
    UseScene(scene);
    // 598 objects: two more fill the map, three pass it.
    const Outcome over = Run("objects.duplicate", R"({"ids":[1]})");
    EXPECT_EQ(core::WriteJson(over.error),
              R"({"code":"limit_exceeded","message":"As copias passariam de 600 objetos."})");
    // The limit refuses the whole request: 598 + 3 = 601 is over 600, and not even the two copies
    // that would fit are kept.
    EXPECT_EQ(Scene().objects.size(), 598u);
    const Outcome fits = Run("objects.duplicate", R"({"ids":[597],"offset":{"x":0.5}})");
    EXPECT_TRUE(fits.ok) << core::WriteJson(fits.error);
    EXPECT_EQ(Scene().objects.size(), 600u);

    // An update earlier in the batch can leave a cycle; the walk still ends
    // and validity refuses the draft.
    UseScene(Family());
    // Putting 1 under 3 closes the loop 1, 3, 2, 1, and the duplicate then walks it from 1. Inside
    // a batch the tools are named with an underscore, where a direct request uses a dot.
    const Outcome cycle =
        Run("batch.apply", R"({"ops":[)"
                           R"({"tool":"objects_update","args":{"updates":[{"id":1,"parent":3}]}},)"
                           R"({"tool":"objects_duplicate","args":{"ids":[1]}}],)"
                           R"("base_revision":)" +
                               std::to_string(Revision()) + "}");
    EXPECT_EQ(Code(cycle), "invalid_argument");
    // `rfind` with position 0 can match just at the start, so this tests the prefix and leaves the
    // detail after it open.
    EXPECT_EQ(Message(cycle).rfind("A alteracao deixaria o mapa invalido: ", 0), 0u);
}

TEST_F(EditsTest, WaterBodiesAreCreatedChangedAndRemoved) {
    UseScene(FlatScene());
    // Sending both and sending neither get the same refusal, reported on `body`.
    for (const char* args : {R"({"body":{"kind":"lake"},"waterfall":{}})", "{}"}) {
        const Outcome o = Run("water.upsert", args);
        EXPECT_EQ(Message(o), "Passe body ou waterfall (um dos dois).") << args;
        EXPECT_EQ(Field(o), "body");
    }
    // Without an id this is a new body, and a new body must state its kind; a name is not enough.
    EXPECT_EQ(Field(Run("water.upsert", R"({"body":{"name":"x"}})")), "body.kind");

    // A kind alone is enough for a lake: the name, level and covering of the map checked below are
    // defaults.
    const Outcome lake = Run("water.upsert", R"({"body":{"kind":"lake"}})");
    ASSERT_TRUE(lake.ok) << core::WriteJson(lake.error);
    const Json& view = lake.result.At("body");
    // The accented letter is written as its two UTF-8 bytes. The second escape ends at `g`, which
    // is not a hex digit.
    EXPECT_EQ(view.At("name").TextOr(""), "\xc3\x81gua");
    EXPECT_TRUE(view.At("covers_map").BoolOr(false));
    EXPECT_FLOAT_EQ(static_cast<float>(view.At("level").number), -0.17f);
    const auto lakeId = view.At("id").IntOr(0);

    const Outcome river =
        Run("water.upsert",
            R"({"body":{"kind":"river","flow":2,"swell":{"height":3},)"
            R"("nodes":[{"x":0,"z":0,"width":4,"level":0},{"x":10,"z":0,"width":4,"level":0}]}})");
    ASSERT_TRUE(river.ok) << core::WriteJson(river.error);
    const auto riverId = river.result.At("body").At("id").IntOr(0);
    // The refused requests before these two used up no id between them, and bodies take
    // consecutive ids.
    EXPECT_EQ(riverId, lakeId + 1);
    const core::WaterBody& r = Scene().terrain.bodies[1];
    EXPECT_EQ(r.nodes.size(), 2u);
    EXPECT_EQ(r.flow, 2.0f);
    // The swell asked for is 3; it is brought down to 0.8 and the request still succeeds.
    EXPECT_EQ(r.swellHeight, 0.8f);

    // A river turned into a lake drops its nodes and flow; "map" empties the
    // outline before the outline given is read.
    const Outcome turned = Based(
        "water.upsert",
        R"({"body":{"id":)" + std::to_string(riverId) +
            R"(,"kind":"map","flow":3,"outline":[{"x":0,"z":0},{"x":5,"z":0},{"x":0,"z":5}]}})");
    ASSERT_TRUE(turned.ok) << core::WriteJson(turned.error);
    const core::WaterBody& now = Scene().terrain.bodies[1];
    // The kind "map" is stored as a Lake. The flow of 3 sent with it is dropped, while the three
    // outline points are kept.
    EXPECT_EQ(now.kind, core::WaterBody::Lake);
    EXPECT_TRUE(now.nodes.empty());
    EXPECT_EQ(now.flow, 0.0f);
    EXPECT_EQ(now.outline.size(), 3u);

    // An id that is present but null is looked up as 0.
    core::Scene draft;
    // Called directly because the schema would refuse a null id before the edit saw it.
    EXPECT_EQ(Message(Direct("water.upsert", R"({"body":{"id":null}})", draft)),
              "O corpo d'agua 0 nao existe.");
    const Outcome unbased = Run("water.upsert", R"({"body":{"id":1}})");
    EXPECT_EQ(Message(unbased), "base_revision e obrigatoria para alterar um corpo d'agua.");
    EXPECT_EQ(
        core::WriteJson(Based("water.upsert", R"({"body":{"id":77}})").error),
        R"({"code":"not_found","message":"O corpo d'agua 77 nao existe.","hint":"Veja water_list."})");

    const Outcome fall = Run("water.upsert", R"({"waterfall":{"yaw":90,"from":)" +
                                                 std::to_string(lakeId) + R"(,"y":2}})");
    ASSERT_TRUE(fall.ok) << core::WriteJson(fall.error);
    // Requests and replies give yaw in degrees while the scene stores radians, so 90 is held as
    // about 1.5708 and must read back as exactly 90.
    EXPECT_EQ(Scene().waterfalls[0].yaw, 90.0f * 3.1415927f / 180.0f);
    EXPECT_EQ(fall.result.At("waterfall").At("yaw").number, 90.0);
    const auto fallId = fall.result.At("waterfall").At("id").IntOr(0);
    EXPECT_EQ(Message(Run("water.upsert", R"({"waterfall":{"id":5}})")),
              "base_revision e obrigatoria para alterar uma cachoeira.");

    // Removing a body resets the waterfall links to it.
    const Outcome twice = Based("water.delete", "{\"ids\":[" + std::to_string(lakeId) + "," +
                                                    std::to_string(lakeId) + "]}");
    EXPECT_EQ(Message(twice),
              "Nenhum corpo d'agua nem cachoeira com id " + std::to_string(lakeId) + ".");
    EXPECT_EQ(Scene().terrain.bodies.size(), 2u);
    const Outcome gone = Based("water.delete", "{\"ids\":[" + std::to_string(lakeId) + "]}");
    ASSERT_TRUE(gone.ok) << core::WriteJson(gone.error);
    EXPECT_EQ(Scene().waterfalls[0].from, 0);
    // The same operation removes waterfalls, since its ids are looked up among bodies and
    // waterfalls alike.
    EXPECT_TRUE(Based("water.delete", "{\"ids\":[" + std::to_string(fallId) + "]}").ok);
    EXPECT_TRUE(Scene().waterfalls.empty());
}

TEST_F(EditsTest, WaterStopsAtSixteenBodiesAndSixteenWaterfalls) {
    core::Scene scene = FlatScene();
    for (int i = 0; i < 16; ++i) {
        core::WaterBody body;
        body.id = scene.nextId++;
        // Each outline is a triangle 1 m wide, and they start 3 m apart, so no two bodies overlap.
        body.outline = {{-30.0f + 3 * i, 0}, {-29.0f + 3 * i, 0}, {-29.0f + 3 * i, 1}};
        scene.terrain.bodies.push_back(body);
        core::Waterfall fall;
        fall.id = scene.nextId++;
        scene.waterfalls.push_back(fall);
    }
    UseScene(scene);
    EXPECT_EQ(core::WriteJson(Run("water.upsert", R"({"body":{"kind":"sea"}})").error),
              R"({"code":"limit_exceeded","message":"O mapa ja tem 16 corpos d'agua."})");
    // Bodies and waterfalls are counted apart, each against its own limit of 16.
    EXPECT_EQ(core::WriteJson(Run("water.upsert", R"({"waterfall":{}})").error),
              R"({"code":"limit_exceeded","message":"O mapa ja tem 16 cachoeiras."})");
}

TEST_F(EditsTest, ConfigureChangesOnlyWhatIsGiven) {
    core::Scene scene = FlatScene(0.0f);
    // One sample lies below and one above the ranges tried later, so both ends of the clamping
    // show.
    scene.terrain.heights.Edit()[0] = -10.0f;
    scene.terrain.heights.Edit()[1] = 25.0f;
    UseScene(scene);
    EXPECT_EQ(Message(Run("world.configure", "{}")),
              "base_revision e obrigatoria para configurar o mundo.");
    const Outcome nothing = Based("world.configure", "{}");
    EXPECT_EQ(core::WriteJson(nothing.result), R"({"changed":false})");

    // Direct copies the document's scene into `draft` on each call, so no case builds on the one
    // before.
    core::Scene draft;
    // 10 to 13 spans 3 m, under the minimum of 4, and an empty range is refused with the same
    // message.
    for (const char* range :
         {R"({"height_range":{"min":10,"max":13}})", R"({"height_range":{}})"}) {
        const Outcome o = Direct("world.configure", range, draft);
        EXPECT_EQ(Message(o), "A faixa precisa de pelo menos 4.000000 m.") << range;
        EXPECT_EQ(Field(o), "height_range");
    }
    const struct {
        const char* range;
        float low, high;
    } clamps[] = {
        {R"({"height_range":{"min":-5000,"max":9000}})", -4000.0f, 8000.0f},
        {R"({"height_range":{"min":7999,"max":8004}})", 7996.0f, 8000.0f},
        {R"({"height_range":{"min":0,"max":20}})", 0.0f, 20.0f},
    };
    for (const auto& c : clamps) {
        ASSERT_TRUE(Direct("world.configure", c.range, draft).ok) << c.range;
        EXPECT_EQ(draft.terrain.minHeight, c.low) << c.range;
        EXPECT_EQ(draft.terrain.maxHeight, c.high) << c.range;
    }
    // These see the last case, 0 to 20: the sample at -10 rises to 0 and the one at 25 drops to
    // 20.
    EXPECT_EQ(draft.terrain.heights[0], 0.0f);
    EXPECT_EQ(draft.terrain.heights[1], 20.0f);
    // Clamping samples must give the terrain a new revision, so the change can be told from the
    // document's own terrain.
    EXPECT_NE(draft.terrain.revision, Scene().terrain.revision);

    ASSERT_TRUE(
        Direct("world.configure",
               R"({"environment":{"hour":"x","tone":"aces","lighting_model":"fisico",)"
               R"("ground_bounce":[0.2,0.3],"haze":{"fixed_color":[0.5],"sky_color":true}},)"
               R"("physics":{"gravity":"x","velocity_iterations":12.7}})",
               draft)
            .ok);
    const core::Environment& e = draft.environment;
    // Text in place of a number is treated differently by field: the hour keeps the scene's value,
    // while gravity becomes 0.
    EXPECT_EQ(e.hour, Scene().environment.hour);
    EXPECT_EQ(e.tone, 1);
    EXPECT_EQ(e.lighting_model, 1);
    // A missing third component is filled with 0, whereas a short `fixed_color` keeps the scene's
    // values for the components not sent.
    EXPECT_EQ(e.ground_bounce, (std::array<float, 3>{0.2f, 0.3f, 0.0f}));
    EXPECT_FALSE(e.haze.legacy);
    EXPECT_EQ(e.haze.fixed_color[0], 0.5f);
    EXPECT_EQ(e.haze.fixed_color[1], Scene().environment.haze.fixed_color[1]);
    EXPECT_EQ(e.haze.colorSource, 0);
    EXPECT_EQ(draft.physics.gravity, 0.0f);
    // The fraction is cut off, not rounded: 12.7 becomes 12.
    EXPECT_EQ(draft.physics.velocityIterations, 12);

    ASSERT_TRUE(
        Direct("world.configure",
               R"({"environment":{"tone":"neutro","ground_bounce":[0.2,-1,0.5],"haze":{}}})", draft)
            .ok);
    EXPECT_EQ(draft.environment.tone, 0);
    // One negative component sets all three to -1, so the 0.2 and 0.5 sent beside it are not kept.
    EXPECT_EQ(draft.environment.ground_bounce, (std::array<float, 3>{-1.0f, -1.0f, -1.0f}));
    // Sending `haze` at all, even empty, is enough to clear the legacy flag.
    EXPECT_FALSE(draft.environment.haze.legacy);
    EXPECT_EQ(draft.environment.haze.colorSource, 0);

    // Through the service: a range that clamps samples is one undo step, and
    // the settings that validity refuses are explained.
    const Outcome range =
        Based("world.configure", R"({"name":"Vale","height_range":{"min":-5,"max":20}})");
    ASSERT_TRUE(range.ok) << core::WriteJson(range.error);
    EXPECT_EQ(Scene().name, "Vale");
    EXPECT_EQ(Scene().terrain.heights[0], -5.0f);
    EXPECT_EQ(Scene().terrain.heights[1], 20.0f);
    // A single undo must bring back both the clamped sample, 20 to 25, and the upper limit, 20 to
    // 30.
    ASSERT_TRUE(Run("history.undo", "{}").ok);
    EXPECT_EQ(Scene().terrain.heights[1], 25.0f);
    EXPECT_EQ(Scene().terrain.maxHeight, 30.0f);
    const Outcome sky = Based("world.configure", R"({"environment":{"skybox":"Ceu.png"}})");
    EXPECT_EQ(Code(sky), "invalid_argument");
    // Searches for a fragment, since the message carries other text around the reason.
    EXPECT_NE(Message(sky).find("o ambiente ficaria fora das faixas"), std::string::npos);
}

}  // namespace
}  // namespace quorin::authoring
