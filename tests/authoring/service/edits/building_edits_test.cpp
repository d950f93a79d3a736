// Buildings and doors: the building request with its defaults and fallbacks,
// create, update and delete through the service on a kit in the library, the
// building view's floor levels, and door parts with the live door state.

#include "authoring/service/edits/building_edits.h"

#include <gtest/gtest.h>

#include "authoring/generators/building_kit.h"
#include "core/scene/scene_format.h"
#include "core/world/world_runtime.h"
#include "tests/authoring/service/edits_fixture.h"

namespace quorin::authoring::test {
namespace {

using core::Json;

// Comparing the written JSON as one string pins member names, values and member order at once, so
// a reordered or extra field fails the test too.
std::string Text(const Json& value) { return core::WriteJson(value); }

class BuildingEditsTest : public EditsTest {
protected:
    // Registers one cube asset per kit piece, named "quorin_kit_" plus the piece id. Creation
    // looks the kit up in the library by such names, so without this loop it would be refused. The
    // flat height of 10 is the base of the levels checked below.
    BuildingEditsTest() {
        UseScene(FlatScene(10.0f));
        auto& library = runtime->Runtime().library;
        for (const BuildingKitPiece& piece : BuildingKit()) {
            library.AddNative(std::string("quorin_kit_") + piece.id, piece.title, "quorin_kit",
                              Cube());
        }
    }
    Outcome Create(const std::string& args = R"({"x":0,"z":0})") {
        return Run("buildings.create", args);
    }
    // Searches the current scene afresh on each call. A null result means the id is gone, which
    // the tests use to tell replaced pieces from kept objects.
    const core::SceneObject* Object(int id) const {
        for (const core::SceneObject& object : Scene().objects) {
            if (object.id == id) return &object;
        }
        return nullptr;
    }
    // Adds the person's box hanging on `parent` as one undo step of theirs.
    int PersonHangs(int parent) {
        // Edits a copy and applies it whole. Taking the id from nextId also advances the counter,
        // so later objects cannot reuse it.
        core::Scene next = Scene();
        core::SceneObject box;
        box.id = next.nextId++;
        box.asset = "caixa";
        box.parent = parent;
        next.objects.push_back(box);
        core::HistoryMeta person;
        person.label = "pessoa";
        // A fatal ASSERT needs a function returning void, so this helper uses EXPECT. The box was
        // copied into the scene, so its id is still readable after the move.
        EXPECT_TRUE(world.document.Apply(std::move(next), person));
        return box.id;
    }
};

TEST(ReadSpec, DefaultsPerOpeningKindAndStairs) {
    core::SceneBuilding building;
    // Mixes absent, unknown and wrongly typed fields in one request. None of them is an error;
    // each falls back to a usable value.
    ASSERT_TRUE(
        ReadSpec(Parse(R"({"openings":[{"floor":0,"wall":"east","kind":"window"},)"
                       R"({"floor":1.9,"wall":"west"},{"floor":0,"wall":"north","kind":"porta"}],)"
                       R"("floors":2.9,"roof":"telhado","kit":7,"stairs":{"width":1.5}})"),
                 building)
            .ok);
    ASSERT_EQ(building.openings.size(), 3u);
    const core::BuildingOpening& window = building.openings[0];
    EXPECT_EQ(window.kind, 1);
    EXPECT_EQ(window.wall, 1);
    EXPECT_EQ(window.width, 1.2f);
    EXPECT_EQ(window.height, 1.0f);
    EXPECT_EQ(window.sill, 1.0f);
    // One of these openings has no kind and the other has the unknown kind "porta". Both become
    // doors, with the door's size and no sill.
    for (int i : {1, 2}) {
        const core::BuildingOpening& door = building.openings[static_cast<std::size_t>(i)];
        EXPECT_EQ(door.kind, 0);
        EXPECT_EQ(door.width, 1.0f);
        EXPECT_EQ(door.height, 2.1f);
        EXPECT_EQ(door.sill, 0.0f);
    }
    // Fractions are dropped, not rounded: floor 1.9 becomes 1 and floors 2.9 becomes 2.
    EXPECT_EQ(building.openings[1].floor, 1);
    EXPECT_EQ(building.floors, 2);
    EXPECT_EQ(building.roof, 1);
    EXPECT_EQ(building.kit, "quorin_kit");
    // A stair object without "enabled" turns the stair on.
    EXPECT_TRUE(building.stairs.enabled);
    EXPECT_EQ(building.stairs.width, 1.5f);

    // The spec is laid over the building passed in, so absent fields keep their values. Stairs
    // given as null or as a plain true count as absent.
    const core::SceneBuilding before = building;
    for (const char* spec : {R"({"stairs":null})", R"({"stairs":true})", "{}"}) {
        ASSERT_TRUE(ReadSpec(Parse(spec), building).ok);
        EXPECT_TRUE(building == before) << spec;
    }
    // A present field of the wrong type is different from an absent one: "tres" gives 1 floor, not
    // the 2 held before. An empty openings array clears the three openings.
    ASSERT_TRUE(ReadSpec(Parse(R"({"floors":"tres","roof":"flat","openings":[]})"), building).ok);
    EXPECT_EQ(building.floors, 1);
    EXPECT_EQ(building.roof, 0);
    EXPECT_TRUE(building.openings.empty());

    // Reading stops at the first bad value and leaves the output half filled: the valid south
    // opening is in, the partitions are never reached. A caller must not use the building after a
    // failure.
    core::SceneBuilding stopped;
    const Outcome wall =
        ReadSpec(Parse(R"({"openings":[{"floor":0,"wall":"south"},{"floor":0,"wall":"up"}],)"
                       R"("partitions":[{"floor":0,"axis":"z","at":1,"from":0,"to":2}]})"),
                 stopped);
    EXPECT_EQ(
        Text(wall.error),
        R"({"code":"invalid_argument","message":"wall e north, east, south ou west.","details":{"field":"openings.wall"}})");
    EXPECT_EQ(stopped.openings.size(), 1u);
    EXPECT_TRUE(stopped.partitions.empty());
    EXPECT_EQ(ReadSpec(Parse(R"({"stairs":{"direction":"cima"}})"), stopped)
                  .error.At("details")
                  .At("field")
                  .TextOr(""),
              "stairs.direction");
}

TEST_F(BuildingEditsTest, CreatePlacesTheRootAndTheFloorLevels) {
    // The building record takes the next free id and its root object the one after it. Other tests
    // rely on this when they compute the root as id + 1.
    const int next = Scene().nextId;
    const Outcome o = Create(R"({"x":4,"z":-3,"yaw":90,"floors":3})");
    ASSERT_TRUE(o.ok) << Text(o.error);
    // The fallbacks differ from the expected values, so a missing member fails the check instead
    // of passing by default.
    EXPECT_TRUE(o.result.At("created").BoolOr(false));
    EXPECT_EQ(o.result.At("generator").TextOr(""), "buildings-1");
    EXPECT_GT(o.result.At("pieces").IntOr(0), 0);
    EXPECT_EQ(o.result.At("replaced").IntOr(-1), 0);
    const Json& view = o.result.At("building");
    EXPECT_EQ(view.At("id").IntOr(0), next);
    EXPECT_EQ(view.At("root").IntOr(0), next + 1);
    EXPECT_EQ(view.At("name").TextOr(""), "Casa 1");
    const core::SceneObject* root = Object(next + 1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->asset, "quorin_kit_marco");
    // The comparison is exact, so the degrees must be multiplied before dividing, in float, just
    // as here; another order could differ in the last bit.
    EXPECT_EQ(root->yaw, 90.0f * 3.1415927f / 180.0f);
    EXPECT_EQ(view.At("yaw").number, static_cast<double>(180.0f * root->yaw / 3.1415927f));
    EXPECT_EQ(view.At("y").number, 10.0);
    // Each level is the floor index times 2.8, plus the ground height 10, plus 0.1, so the third
    // is 5.6 + 10 + 0.1 = 15.7. The sum stays in float and is widened only when written, which
    // explains the long decimals in the literal.
    const float y = 10.0f, h = 2.8f;
    Json levels = Json::Array();
    for (float i : {0.0f, 1.0f, 2.0f}) levels.Add(Json::Number(i * h + y + 0.1f));
    EXPECT_EQ(Text(view.At("floor_levels")), Text(levels));
    EXPECT_EQ(Text(levels), "[10.100000381469727,12.90000057220459,15.700000762939453]");
    EXPECT_EQ(view.At("floor_height").number, static_cast<double>(2.8f));
    EXPECT_EQ(view.At("stairs").type, Json::TypeNull);
    EXPECT_EQ(Text(view.At("pieces")),
              Text(ListBuildings(Scene()).result.At("buildings")[0].At("pieces")));
    // A single undo must take back the whole creation, since root, pieces and record belong to one
    // history step.
    ASSERT_TRUE(Run("history.undo", "{}").ok);
    EXPECT_TRUE(Scene().buildings.empty());
    EXPECT_EQ(Text(Run("buildings.list", "{}").result), R"({"buildings":[],"max":32})");
}

TEST_F(BuildingEditsTest, CreateChecksTheLimitThenTheSpecThenTheKit) {
    core::Scene draft;
    // A kit counts as present when its "_marco" asset is in the library, hence the name
    // outro_marco in the message.
    const Outcome kit = Direct("buildings.create", R"({"x":0,"z":0,"kit":"outro"})", draft);
    EXPECT_EQ(
        Text(kit.error),
        R"({"code":"not_found","message":"O kit 'outro' nao esta na biblioteca (falta outro_marco).","hint":"Instale o kit com buildings_kit_install."})");
    // Both the wall and the kit are bad here. The wall is reported, which shows that the spec is
    // read before the library is consulted.
    EXPECT_EQ(
        Message(Direct("buildings.create", R"({"kit":"outro","openings":[{"wall":"x"}]})", draft)),
        "wall e north, east, south ou west.");
    // Without the generators' table.
    EXPECT_EQ(Message(Direct("buildings.create", "{}", draft)),
              "O catalogo de assets nao chegou ao gerador.");
    // Empty records are enough to reach the limit, because it counts buildings and not their
    // objects.
    core::Scene full = Scene();
    for (int i = 0; i < 32; ++i) {
        core::SceneBuilding building;
        building.id = full.nextId++;
        full.buildings.push_back(building);
    }
    UseScene(full);
    // The same bad wall as above no longer surfaces, so the limit is checked before the spec is
    // read.
    EXPECT_EQ(Text(Direct("buildings.create", R"({"openings":[{"wall":"x"}]})", draft).error),
              R"({"code":"limit_exceeded","message":"O mapa ja tem 32 construcoes."})");
}

TEST_F(BuildingEditsTest, UpdateRegeneratesEveryPieceAndKeepsThePlace) {
    const Outcome created = Create(R"({"x":2,"z":2,"name":"Loja"})");
    ASSERT_TRUE(created.ok) << Text(created.error);
    const int id = static_cast<int>(created.result.At("building").At("id").IntOr(0));
    const int root = id + 1;
    const std::int64_t pieces = created.result.At("pieces").IntOr(0);
    const int piece = static_cast<int>(created.result.At("building").At("pieces")[0].IntOr(0));
    // The same arguments succeed through Based further down; a plain Run, without what Based adds,
    // is refused.
    EXPECT_EQ(Code(Run("buildings.update", R"({"id":)" + std::to_string(id) + R"(,"floors":2})")),
              "invalid_argument");
    // The root is an object in the scene, but its id does not name a building, so the lookup
    // fails.
    const Outcome notBuilding = Based("buildings.update", R"({"id":)" + std::to_string(root) + "}");
    EXPECT_EQ(
        Text(notBuilding.error),
        "{\"code\":\"not_found\",\"message\":\"Nenhuma construcao com id " + std::to_string(root) +
            ".\",\"hint\":\"Veja buildings_list.\",\"details\":{\"id\":" + std::to_string(root) +
            "}}");

    // An update keeps the root, so something hung on it neither blocks the change nor gets lost.
    const int onRoot = PersonHangs(root);
    const Outcome updated =
        Based("buildings.update", R"({"id":)" + std::to_string(id) + R"(,"floors":2})");
    ASSERT_TRUE(updated.ok) << Text(updated.error);
    EXPECT_FALSE(updated.result.At("created").BoolOr(true));
    EXPECT_EQ(updated.result.At("replaced").IntOr(0), pieces);
    const Json& view = updated.result.At("building");
    EXPECT_EQ(view.At("name").TextOr(""), "Loja");
    EXPECT_EQ(view.At("x").number, 2.0);
    EXPECT_EQ(view.At("floors").IntOr(0), 2);
    EXPECT_NE(Object(onRoot), nullptr);

    // Regeneration gives the pieces new ids. A piece id read before an update is stale and has to
    // be fetched again from the view.
    const int newPiece = static_cast<int>(view.At("pieces")[0].IntOr(0));
    EXPECT_EQ(Object(piece), nullptr);
    // A generated piece would be removed by the next update and leave this box without its parent,
    // so the update is refused.
    PersonHangs(newPiece);
    const Outcome conflict =
        Based("buildings.update", R"({"id":)" + std::to_string(id) + R"(,"roof":"flat"})");
    EXPECT_EQ(Code(conflict), "conflict");
    EXPECT_EQ(conflict.error.At("hint").type, Json::TypeNull);
}

TEST_F(BuildingEditsTest, DefaultNamesCountTheBuildings) {
    // The x positions come out as -15, 0 and 15, which spaces the houses apart.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Create(R"({"x":)" + std::to_string(i * 15 - 15) + R"(,"z":0})").ok);
    const int second = Scene().buildings[1].id;
    ASSERT_TRUE(Based("buildings.delete", R"({"ids":[)" + std::to_string(second) + "]}").ok);
    // The default number is the current count plus one. With two of three houses left it is 3
    // again, the same as the surviving third house, so names are not unique and only ids identify
    // a building.
    const Outcome o = Create(R"({"x":0,"z":20})");
    ASSERT_TRUE(o.ok) << Text(o.error);
    EXPECT_EQ(o.result.At("building").At("name").TextOr(""), "Casa 3");
}

TEST_F(BuildingEditsTest, DeleteWithAndWithoutTheRoot) {
    ASSERT_TRUE(Create().ok);
    const core::SceneBuilding house = Scene().buildings[0];
    const std::string id = std::to_string(house.id);
    const core::Scene before = Scene();

    // The second mention of the id finds nothing and the whole request is refused. The first
    // mention takes no effect either, as the house is still there for the next steps.
    EXPECT_EQ(Text(Based("buildings.delete", "{\"ids\":[" + id + "," + id + "]}").error),
              "{\"code\":\"not_found\",\"message\":\"Nenhuma construcao com id " + id +
                  ".\",\"details\":{\"id\":" + id + "}}");
    // Unlike an update, a full delete removes the root as well, so a child on the root is enough
    // to block it.
    const int child = PersonHangs(house.root);
    const core::Scene hung = Scene();
    const Outcome blocked = Based("buildings.delete", "{\"ids\":[" + id + "]}");
    EXPECT_EQ(Text(blocked.error),
              "{\"code\":\"conflict\",\"message\":\"O objeto " + std::to_string(child) +
                  " esta preso a construcao; solte-o antes.\",\"details\":{\"object_id\":" +
                  std::to_string(child) + "}}");

    // With remove_pieces false the record and the generated pieces still go, but the root stays.
    // That leaves two objects, the root and the box, and the box keeps its parent, so there is no
    // conflict.
    const Outcome kept =
        Based("buildings.delete", "{\"ids\":[" + id + "],\"remove_pieces\":false}");
    ASSERT_TRUE(kept.ok) << Text(kept.error);
    EXPECT_EQ(Text(kept.result.At("deleted")), "[" + id + "]");
    EXPECT_TRUE(Scene().buildings.empty());
    ASSERT_EQ(Scene().objects.size(), 2u);
    EXPECT_NE(Object(house.root), nullptr);
    EXPECT_NE(Object(child), nullptr);
    EXPECT_EQ(core::SceneText(Scene()).find("quorin_kit_parede"), std::string::npos);
    // The reference scene was saved after creation, so this shows that deleting leaves the terrain
    // as it stood with the house in place.
    const std::vector<float> heights(
        Scene().terrain.heights.data(),
        Scene().terrain.heights.data() + Scene().terrain.heights.size());
    EXPECT_EQ(heights,
              std::vector<float>(before.terrain.heights.data(),
                                 before.terrain.heights.data() + before.terrain.heights.size()));
    // The undo is compared with the scene that already held the box, because the box was a
    // separate, earlier step.
    ASSERT_TRUE(Run("history.undo", "{}").ok);
    EXPECT_TRUE(core::SceneText(Scene()) == core::SceneText(hung));
}

TEST_F(BuildingEditsTest, ViewWithoutRootOrHeights) {
    core::Scene scene;  // no height samples
    core::SceneBuilding building;
    building.id = 1;
    building.root = 2;
    building.stairs.x = 3;  // disabled all the same
    scene.buildings.push_back(building);
    // The root id 2 matches no object yet. The view then leaves out the position and levels
    // instead of failing or reporting zeros.
    const Json missing = BuildingJson(scene, building);
    EXPECT_FALSE(missing.Has("x"));
    EXPECT_FALSE(missing.Has("floor_levels"));
    EXPECT_EQ(missing.At("stairs").type, Json::TypeNull);
    core::SceneObject root;
    root.id = 2;
    root.y = 1.5f;
    scene.objects.push_back(root);
    const Json view = BuildingJson(scene, building);
    EXPECT_EQ(view.At("y").number, 1.5);
    building.stairs.enabled = true;
    // A direction number outside the known range is still written as a word, "west".
    building.stairs.direction = 9;
    EXPECT_EQ(Text(BuildingJson(scene, building).At("stairs")),
              R"({"x":3,"z":0,"direction":"west","width":1})");
}

TEST_F(BuildingEditsTest, DoorsConfigureFromTheNewDoorValues) {
    // The qualifier is needed because this fixture's own Create hides the inherited one, which
    // places an object and returns its id.
    const int box = ServiceTest::Create(1, 1);
    // The outer object is left open on purpose, so each use ends with one extra closing brace.
    const std::string head = R"({"object_id":)" + std::to_string(box) + R"(,"door":)";
    const Outcome fresh = Based("doors.configure", head + "{}}");
    ASSERT_TRUE(fresh.ok) << Text(fresh.error);
    const std::string values =
        R"("pivot_x":0,"pivot_z":0,"open_angle":90,"speed":120,"start_open":false,"radius":1.5,"auto_close":0)";
    EXPECT_EQ(Text(fresh.result.At("door")), "{\"object_id\":" + std::to_string(box) +
                                                 R"(,"name":"","asset":"caixa",)" + values +
                                                 R"(,"locked":false})");
    // Calls on an existing door merge: setting only the lock keeps the speed of 200 and the angle
    // of -45 from the call before.
    ASSERT_TRUE(Based("doors.configure", head + R"({"speed":200,"open_angle":-45}})").ok);
    ASSERT_TRUE(Based("doors.configure", head + R"({"locked":true}})").ok);
    EXPECT_EQ(Scene().objects[0].door->speed, 200.0f);
    EXPECT_EQ(Scene().objects[0].door->open_angle, -45.0f);
    EXPECT_TRUE(Scene().objects[0].door->locked);

    const Outcome removed = Based("doors.configure", head + R"({"remove":true}})");
    EXPECT_EQ(Text(removed.result.At("door")), "null");
    EXPECT_FALSE(Scene().objects[0].door.has_value());
    // Removal forgets the earlier settings. The new door starts from the defaults, with angle 90
    // and no lock, and takes only the speed from this call.
    ASSERT_TRUE(Based("doors.configure", head + R"({"speed":30}})").ok);
    EXPECT_EQ(Scene().objects[0].door->open_angle, 90.0f);
    EXPECT_FALSE(Scene().objects[0].door->locked);

    // Direct leaves its edited scene in the draft. Text for a number and a number for a flag are
    // ignored, not converted: "1" does not become 1, nor does 1 become true.
    core::Scene draft;
    ASSERT_TRUE(Direct("doors.configure", head + R"({"pivot_x":"1","start_open":1}})", draft).ok);
    EXPECT_EQ(draft.objects[0].door->pivot_x, 0.0f);
    EXPECT_FALSE(draft.objects[0].door->start_open);

    // An angle of zero has the right type but is rejected outright, and the stored door stays as
    // it was.
    const Outcome zero = Based("doors.configure", head + R"({"open_angle":0}})");
    EXPECT_EQ(Code(zero), "invalid_argument");
    EXPECT_EQ(Scene().objects[0].door->open_angle, 90.0f);
    EXPECT_EQ(Text(Based("doors.configure", R"({"object_id":777,"door":{}})").error),
              R"({"code":"not_found","message":"O objeto 777 nao existe.","details":{"id":777}})");
    EXPECT_EQ(Code(Run("doors.configure", head + "{}}")), "invalid_argument");

    core::Scene locked = Scene();
    // This is the object's own lock, separate from the door's. A locked door could be removed
    // above, but a locked object refuses even that.
    locked.objects[0].locked = true;
    UseScene(locked);
    EXPECT_EQ(Text(Based("doors.configure", head + R"({"remove":true}})").error),
              "{\"code\":\"locked\",\"message\":\"O objeto " + std::to_string(box) +
                  " esta travado.\",\"hint\":\"So a pessoa destrava um objeto.\"}");
}

TEST_F(BuildingEditsTest, DoorsListFollowsObjectOrderWithTheLiveState) {
    core::Scene scene = Scene();
    // The ids are deliberately out of order, so that following the object list (5, 3, 4) cannot be
    // mistaken for sorting by id. Object 4 starts without a door and must not be listed yet.
    for (int id : {5, 3, 4}) {
        core::SceneObject object;
        object.id = id;
        object.asset = "caixa";
        if (id != 4) object.door = core::SceneDoor{};
        scene.objects.push_back(object);
    }
    // The ids were set by hand, so the counter has to be moved past the highest one, 5.
    scene.nextId = 6;
    UseScene(scene);
    // Only the document of this world is filled, so its doors are listed from the scene alone,
    // without a "runtime" member.
    core::World bare{core::ProjectPaths{}};
    bare.document.Reset(scene);
    EXPECT_EQ(
        Text(ListDoors(bare).result.At("doors")[0]),
        R"({"object_id":5,"name":"","asset":"caixa","pivot_x":0,"pivot_z":0,"open_angle":90,"speed":120,"start_open":false,"radius":1.5,"auto_close":0,"locked":false})");
    EXPECT_EQ(ListDoors(bare).result.At("doors").items.size(), 2u);

    // The sync must come before object 4 gets its door. Doors 5 and 3 then have live state, while
    // door 4 is listed from the scene but has none.
    world.runtime->SyncDoors();
    ASSERT_TRUE(Based("doors.configure", R"({"object_id":4,"door":{"locked":true}})").ok);
    const Json doors = Run("doors.list", "{}").result.At("doors");
    ASSERT_EQ(doors.items.size(), 3u);
    EXPECT_EQ(doors[0].At("object_id").IntOr(0), 5);
    EXPECT_EQ(Text(doors[0].At("runtime")), R"({"angle":0,"open":false,"locked":false})");
    EXPECT_EQ(doors[1].At("object_id").IntOr(0), 3);
    EXPECT_FALSE(doors[2].Has("runtime"));
}

}  // namespace
}  // namespace quorin::authoring::test
