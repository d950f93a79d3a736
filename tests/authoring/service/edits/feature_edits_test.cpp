// Roads, regions and scatter rules: the shared helpers, the upserts with their
// defaults and fallbacks, the guarded removals, the views and lists, and the
// generator operations run as jobs and undone.

#include "authoring/service/edits/feature_edits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "authoring/generators/report.h"
#include "authoring/service/core/asset_table.h"
#include "authoring/service/edits/feature_helpers.h"
#include "core/scene/scene_format.h"
#include "tests/authoring/service/edits_fixture.h"

namespace quorin::authoring::test {
namespace {

using core::Json;
using namespace std::chrono_literals;

// Compact JSON text lets one string comparison pin the members, their order and the way numbers
// are written. A member added, dropped or moved in a result breaks the tests that compare whole
// objects.
std::string Text(const Json& value) { return core::WriteJson(value); }

// The grid's values, for comparing grids that may or may not share storage.
template <class T>
std::vector<T> Values(const core::SharedGrid<T>& grid) {
    return std::vector<T>(grid.data(), grid.data() + grid.size());
}

// Fixture for the tests that need a world and a service. Direct and Tabled work on a draft and
// leave the world's scene as it was; Run, Based and Job go through the service and can change it.
// Several tests use that split, trying an edit on a draft first and then reading Scene() as the
// untouched baseline.
class FeatureEditsTest : public EditsTest {
protected:
    FeatureEditsTest() { UseScene(FlatScene(2.0f)); }
    // The edit alone on a draft of the document, with the world's asset table.
    Outcome Tabled(const std::string& op, const std::string& args, core::Scene& draft) {
        // The draft starts as a fresh copy of the document, so whatever an earlier call left in it
        // is dropped.
        draft = world.document.scene;
        std::map<std::string, std::int32_t> refs;
        // The context takes the address of this table and is also handed refs, so both are locals
        // that live until the edit returns.
        const AssetTable table = AssetTableOf(world);
        EditContext context{
            world, service->history, world.document.scene, draft, true, Revision(), refs, &table};
        return FindEdit(op)(context, Parse(args));
    }
    // Starts a job request with the current base and frames until it ends.
    Outcome Job(const std::string& op, const std::string& args) {
        const Outcome started = Based(op, args);
        // A refused request has nothing to wait for, and job 0 means the request was answered
        // without a job. In both cases the first outcome is the final one.
        if (!started.ok || started.job == 0) return started;
        Outcome out;
        // JobOutcome is asked before the frame runs, so a job that has already ended costs no
        // extra frame. The limit of 5000 turns with a 1 ms sleep gives a job at least about five
        // seconds and keeps a stuck one from hanging the test run.
        for (int i = 0; i < 5000 && !service->JobOutcome(started.job, out); ++i) {
            service->Frame();
            std::this_thread::sleep_for(1ms);
        }
        return out;
    }
    Outcome Undo() { return Run("history.undo", "{}"); }
    // Creates a bent road with three nodes and returns its id. The extra text is spliced in right
    // after the nodes array, inside the road object, so it must begin with a comma, as in
    // `,"layer":"1"`.
    int NewRoad(const std::string& extra = "") {
        const Outcome o =
            Run("roads.upsert", R"({"road":{"nodes":[{"x":-30,"z":0,"width":4},)"
                                R"({"x":0,"z":5,"width":4},{"x":30,"z":0,"width":4}])" +
                                    extra + "}}");
        // EXPECT and not ASSERT, because the fatal form needs a function that returns void. After
        // a failure the id falls back to 0 and the caller goes on.
        EXPECT_TRUE(o.ok) << Text(o.error);
        return static_cast<int>(o.result.At("road").At("id").IntOr(0));
    }
};

// ---- helpers ----

TEST(FeatureHelpers, LookupMatchesWholeNamesOnly) {
    // Names of both families, features and buildings, are reached through the one general lookup.
    for (const char* name :
         {"roads.upsert", "roads.bake", "regions.apply", "scatter.delete", "buildings.create",
          "buildings.update", "buildings.delete", "doors.configure", "world.configure"}) {
        EXPECT_NE(FindEdit(name), nullptr) << name;
    }
    // Near misses: another case, a trailing space, a bare prefix, an empty name, an operation that
    // is not an edit of this lookup, and a known name with one letter too many. A lookup by prefix
    // or without regard to case would let some of these through.
    for (const char* name :
         {"Objects.create", "objects.create ", "objects", "", "batch.apply", "doors.list",
          "roads.list", "terrain.heightmap_export", "buildingX.create", "buildings.remove",
          "doors.configures", "buildings.kit_install"}) {
        EXPECT_EQ(FindEdit(name), nullptr) << name;
    }
    // The two family lookups do not overlap: a building name is unknown to the feature lookup, and
    // a road name to the building one.
    EXPECT_EQ(FindFeatureEdit("buildings.create"), nullptr);
    EXPECT_EQ(FindBuildingEdit("roads.upsert"), nullptr);
}

TEST(FeatureHelpers, PointsMissingAndLayerNames) {
    // An object, a null value and an empty array give the same empty list, so callers that must
    // tell a missing list from an empty one have to look at the JSON themselves.
    EXPECT_TRUE(ReadPoints(Parse(R"({"x":1})")).empty());
    EXPECT_TRUE(ReadPoints(Json()).empty());
    EXPECT_TRUE(ReadPoints(Parse("[]")).empty());
    // Elements are not skipped when they are malformed. The text "3" is not converted and reads as
    // 0, the bare 7 becomes the point 0,0, and a missing z is 0, so three elements give three
    // points.
    const auto points = ReadPoints(Parse(R"([{"x":"3","z":4},7,{"x":0.1}])"));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].x, 0.0f);
    EXPECT_EQ(points[0].z, 4.0f);
    EXPECT_EQ(points[1].z, 0.0f);
    EXPECT_EQ(Text(Points({})), "[]");
    // The float widened exactly: 0.1f is not 0.1.
    EXPECT_EQ(Points(points)[2].At("x").number, static_cast<double>(0.1f));

    // A negative id is reported as it came, both in the message and in the details.
    const Outcome missing = Missing("regiao", -2);
    EXPECT_EQ(
        Text(missing.error),
        R"({"code":"not_found","message":"Nenhuma regiao com id -2.","hint":"Veja a lista correspondente.","details":{"id":-2}})");

    core::Terrain terrain;
    // Both sides of the valid range are tried: -1 and the layer count give null, while count - 1
    // gives the last layer's name. This relies on a default terrain having at least one layer,
    // since back() on an empty list is undefined.
    const int count = static_cast<int>(terrain.layers.size());
    EXPECT_EQ(LayerName(terrain, -1).type, Json::TypeNull);
    EXPECT_EQ(LayerName(terrain, count).type, Json::TypeNull);
    EXPECT_EQ(LayerName(terrain, count - 1).TextOr(""), terrain.layers.back().name);
}

TEST(FeatureHelpers, FromReportKeepsTheCountsOrPassesTheFailure) {
    generators::Report report;
    report.samples = 5, report.created = 2, report.updated = 1, report.removed = 3, report.kept = 4;
    // With no details set, the result has no details member at all; the check further down sets
    // the text and finds it. The number passed in becomes the suffix of the generator's name.
    EXPECT_EQ(
        Text(FromReport(report, "roads", 1).result),
        R"({"generator":"roads-1","samples":5,"created":2,"updated":1,"removed":3,"kept":4})");
    report.details = "3 regioes";
    EXPECT_EQ(FromReport(report, "regions", 1).result.At("details").TextOr(""), "3 regioes");
    // A failure without a code still needs one for the client, so the empty code becomes
    // invalid_argument; a code that is set passes through unchanged.
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {{"", "invalid_argument"}, {"unsupported", "unsupported"}};
    for (const Case& c : cases) {
        generators::Report failed;
        failed.Fail(c.code, "Falhou.");
        const Outcome o = FromReport(failed, "scatter", 1);
        EXPECT_FALSE(o.ok);
        // Comparing the whole error also shows that no hint or details are added to a generator's
        // failure.
        EXPECT_EQ(Text(o.error),
                  std::string(R"({"code":")") + c.expected + R"(","message":"Falhou."})");
    }
}

TEST(FeatureHelpers, RemoveGeneratedGuardsDirectChildrenOnly) {
    // Objects 1, 2 and 3 form a chain, with 2 attached to 1 and 3 to 2, while 4 stands alone. The
    // joint points at object 99, which does not exist.
    core::Scene scene;
    for (int id = 1; id <= 4; ++id) {
        core::SceneObject object;
        object.id = id;
        object.asset = "caixa";
        scene.objects.push_back(object);
    }
    scene.objects[1].parent = 1;  // 2 hangs on 1
    scene.objects[2].parent = 2;  // 3 hangs on 2
    scene.nextId = 5;
    core::SceneJoint dangling;
    dangling.a = 1;
    dangling.b = 99;
    scene.joints.push_back(dangling);

    // The -1 tells a count that was written as 0 from one that was not written at all.
    int removed = -1;
    core::Scene copy = scene;
    // Even with nothing to remove, the joint with a missing end is swept out.
    ASSERT_TRUE(RemoveGenerated(copy, {}, removed).ok);
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(copy.joints.empty());

    copy = scene;
    removed = -1;
    // Removing 1 would leave 2 without its parent, so the call refuses and names the pair. The
    // objects are still four and the count still -1, so the refusal comes before any change.
    const Outcome conflict = RemoveGenerated(copy, {1}, removed);
    EXPECT_EQ(
        Text(conflict.error),
        R"({"code":"conflict","message":"O objeto 2 esta preso ao objeto gerado 1; solte-o antes.","details":{"object_id":2,"parent":1}})");
    EXPECT_EQ(copy.objects.size(), 4u);
    EXPECT_EQ(removed, -1);

    // Both in the set: 3 hangs on 2, which goes too, so it blocks.
    copy = scene;
    EXPECT_EQ(RemoveGenerated(copy, {1, 2}, removed).error.At("details").At("object_id").IntOr(0),
              3);
    copy = scene;
    // With 3 in the set as well, no outside object hangs on a removed one. Id 77 matches nothing
    // and is passed over, so the count is 3 and not 4.
    ASSERT_TRUE(RemoveGenerated(copy, {1, 2, 3, 77}, removed).ok);
    EXPECT_EQ(removed, 3);
    ASSERT_EQ(copy.objects.size(), 1u);
    EXPECT_EQ(copy.objects[0].id, 4);
}

// ---- roads ----

TEST_F(FeatureEditsTest, RoadCreationTakesTheDefaultsAndTheNextId) {
    // Two roads already exist and the next id is 40, which keeps the two sources apart: the
    // default name counts roads (2 + 1 gives "Estrada 3"), while the id comes from nextId, which
    // then moves on to 41.
    core::Scene scene = Scene();
    scene.roads.resize(2);
    scene.roads[0].id = 1, scene.roads[1].id = 2;
    scene.nextId = 40;
    UseScene(scene);
    core::Scene draft;
    const Outcome o =
        Direct("roads.upsert", R"({"road":{"nodes":[{"x":1,"z":2},{"x":4,"z":6,"height":3}]}})",
               draft, false);
    ASSERT_TRUE(o.ok) << Text(o.error);
    EXPECT_EQ(draft.nextId, 41);
    // The nodes lie 3 apart in x and 4 in z, so the length is sqrt(9 + 16) = 5. A node without a
    // width gets 6, and one without a height shows null instead of 0, which would read as a real
    // height.
    EXPECT_EQ(
        Text(o.result),
        R"({"road":{"id":40,"name":"Estrada 3","nodes":[{"x":1,"z":2,"width":6,"height":null},)"
        R"({"x":4,"z":6,"width":6,"height":3}],"length":5,"profile":"flat","fit":"follow",)"
        R"("shoulder":1,"embankment":4,"max_grade":12,"layer":null,"clear_plants":true,)"
        R"("junctions":[],"bridges":[],"pieces":[],"seed":1,"generator":1},"created":true,)"
        R"("hint":"O traçado mudou so os parametros: roads_bake aplica ao relevo."})");
}

TEST_F(FeatureEditsTest, RoadCreationChecksNodesBeforeTheLimit) {
    core::Scene scene = Scene();
    // Fills the map up to its limit of 64 roads, so both refusals are possible and their order can
    // be seen.
    for (int i = 0; i < 64; ++i) {
        core::SceneRoad road;
        road.id = scene.nextId++;
        scene.roads.push_back(road);
    }
    UseScene(scene);
    core::Scene draft;
    // The map is full, yet the missing nodes are reported first, whether the road object lacks
    // them or is absent itself.
    EXPECT_EQ(Field(Direct("roads.upsert", R"({"road":{"name":"x"}})", draft)), "road.nodes");
    EXPECT_EQ(Field(Direct("roads.upsert", "{}", draft)), "road.nodes");
    // An empty nodes array counts as given, so this request passes the nodes check and reaches the
    // limit.
    const Outcome full = Direct("roads.upsert", R"({"road":{"nodes":[]}})", draft);
    EXPECT_EQ(Text(full.error),
              R"({"code":"limit_exceeded","message":"O mapa ja tem 64 estradas."})");
}

TEST_F(FeatureEditsTest, RoadUpdateChangesOnlyWhatIsGiven) {
    // The seed is the largest 32-bit unsigned value, 2^32 - 1. It must come through the JSON
    // number, the stored field and the view without turning negative or being rounded.
    const int id = NewRoad(R"(,"layer":"1","seed":4294967295,"profile":"crowned")");
    const core::SceneRoad before = Scene().roads[0];
    EXPECT_EQ(before.seed, 4294967295u);
    const std::string update = R"({"road":{"id":)" + std::to_string(id) + R"(,"shoulder":2.5}})";
    EXPECT_EQ(Code(Run("roads.upsert", update)), "invalid_argument");  // no base revision
    const Outcome o = Based("roads.upsert", update);
    ASSERT_TRUE(o.ok) << Text(o.error);
    EXPECT_FALSE(o.result.At("created").BoolOr(true));
    EXPECT_EQ(o.result.At("road").At("seed").number, 4294967295.0);
    // Comparing the whole road against a copy with one field changed catches an update that resets
    // the others to their creation defaults, such as the layer, seed and profile set above.
    core::SceneRoad expected = before;
    expected.shoulder = 2.5f;
    EXPECT_TRUE(Scene().roads[0] == expected);
    const Outcome missing = Based("roads.upsert", R"({"road":{"id":999}})");
    EXPECT_EQ(Message(missing), "Nenhuma estrada com id 999.");
}

TEST_F(FeatureEditsTest, RoadLayerByNameBeforeDigits) {
    core::Scene scene = Scene();
    // The second layer is named "0", so the text "0" could mean either the name of layer 1 or the
    // index 0.
    scene.terrain.layers.resize(2);
    scene.terrain.layers[0].name = "terra";
    scene.terrain.layers[1].name = "0";
    UseScene(scene);
    // A name wins over a number, so "0" gives 1; "1" and "01" match no name and are read as index
    // 1. Empty text, null and a JSON number mean no layer, stored as -1. Refused are an index past
    // the two layers, digits too long for an integer, a sign, and a name in another case.
    struct Case {
        const char* layer;
        int index;  // -2: refused
    } cases[] = {{R"("terra")", 0}, {R"("0")", 1},     {R"("1")", 1},
                 {R"("01")", 1},    {R"("")", -1},     {"null", -1},
                 {"3", -1},         {R"("7")", -2},    {R"("99999999999999999999999")", -2},
                 {R"("+1")", -2},   {R"("Terra")", -2}};
    for (const Case& c : cases) {
        core::Scene draft;
        const Outcome o = Direct(
            "roads.upsert", std::string(R"({"road":{"nodes":[],"layer":)") + c.layer + "}}", draft);
        if (c.index == -2) {
            EXPECT_EQ(Field(o), "road.layer") << c.layer;
            EXPECT_EQ(Hint(o), "Veja as camadas em world_info ou crie com surface_layers.");
            continue;
        }
        ASSERT_TRUE(o.ok) << c.layer;
        // A new road goes to the end of the list, so back() is the one just created.
        EXPECT_EQ(draft.roads.back().layer, c.index) << c.layer;
    }
    core::Scene draft;
    EXPECT_EQ(Message(Direct("roads.upsert", R"({"road":{"nodes":[],"layer":"7"}})", draft)),
              "O mapa nao tem a camada '7'.");
}

TEST_F(FeatureEditsTest, RemoveRoadsChecksEveryIdBeforeChangingAnything) {
    core::Scene scene = Scene();
    // Road 1 owns piece 3, and object 4 hangs on that piece. Road 2 has a junction that refers to
    // road 1. This gives a blocked removal and a reference to clean up in one scene.
    for (int i = 0; i < 2; ++i) {
        core::SceneRoad road;
        road.id = scene.nextId++;  // 1 and 2
        road.nodes = {{-10, 0, 4, false, 0}, {10, 0, 4, false, 0}};
        scene.roads.push_back(road);
    }
    core::SceneObject piece;
    piece.id = scene.nextId++;  // 3
    piece.asset = "caixa";
    scene.objects.push_back(piece);
    core::SceneObject child = piece;
    child.id = scene.nextId++;  // 4
    child.parent = 3;
    scene.objects.push_back(child);
    scene.roads[0].pieces = {3};
    scene.roads[1].junctions = {{0, 1, 1}};
    const core::Scene original = scene;

    // Id 1 exists and 5 does not. The whole request is refused, and the text comparison below
    // shows that road 1 was not taken out on the way.
    const Outcome missing = RemoveRoads(scene, {1, 5}, true);
    EXPECT_EQ(Message(missing), "Nenhuma estrada com id 5.");
    const Outcome conflict = RemoveRoads(scene, {1}, true);
    EXPECT_EQ(Code(conflict), "conflict");
    EXPECT_EQ(Text(conflict.error.At("details")), R"({"object_id":4,"parent":3})");
    EXPECT_TRUE(core::SceneText(scene) == core::SceneText(original));

    // When the pieces are kept, object 3 stays and object 4 does not lose its parent, so what was
    // a conflict a moment ago now succeeds. Both objects remain.
    const Outcome kept = RemoveRoads(scene, {1}, false);
    EXPECT_EQ(Text(kept.result), R"({"deleted":[1],"pieces_removed":0})");
    EXPECT_EQ(scene.objects.size(), 2u);
    ASSERT_EQ(scene.roads.size(), 1u);
    // Road 2's junction with the deleted road goes too, or it would point at a road that is no
    // longer there.
    EXPECT_TRUE(scene.roads[0].junctions.empty());

    // Through the service: a repeated id deletes once.
    UseScene(original);
    scene = original;
    // Drops object 4, the child that blocked the removal, so that piece 3 can go with its road.
    scene.objects.pop_back();
    UseScene(scene);
    const Outcome o = Based("roads.delete", R"({"ids":[2,1,2]})");
    ASSERT_TRUE(o.ok) << Text(o.error);
    // The ids come back sorted and without repeats: [2,1,2] gives [1,2].
    EXPECT_EQ(Text(o.result.At("deleted")), "[1,2]");
    EXPECT_EQ(o.result.At("pieces_removed").IntOr(0), 1);
    EXPECT_TRUE(Scene().roads.empty());
    EXPECT_TRUE(Scene().objects.empty());
}

TEST_F(FeatureEditsTest, RoadListAndLengthInSinglePrecision) {
    EXPECT_EQ(Text(Run("roads.list", "{}").result), R"({"roads":[],"max":64})");
    core::SceneRoad road;
    road.id = 1;
    road.nodes = {{0.1f, 0.2f, 4, false, 0}, {1.3f, 2.9f, 4, false, 0}, {5.5f, 0.7f, 4, false, 0}};
    // The default scene has no layer 9, so the view must show null instead of reading past the
    // list.
    road.layer = 9;
    // Adds up in float and in node order. The comparison is exact, so a sum taken in double and
    // rounded at the end could differ in the last bits and fail.
    float length = 0.0f;
    for (std::size_t i = 1; i < road.nodes.size(); ++i) {
        const float dx = road.nodes[i].x - road.nodes[i - 1].x;
        const float dz = road.nodes[i].z - road.nodes[i - 1].z;
        length += std::sqrt(dx * dx + dz * dz);
    }
    core::Scene scene;
    const Json view = RoadJson(scene, road);
    EXPECT_EQ(view.At("length").number, static_cast<double>(length));
    EXPECT_EQ(view.At("layer").type, Json::TypeNull);
}

TEST_F(FeatureEditsTest, BakeRunsAsAJobAndUndoesExactly) {
    core::Scene hills;
    // A slope gives the bake something to change. Along z = 0 the height goes from -1 at x = -30
    // to 5 at x = 30.
    hills.terrain.Fill([](float x, float z) { return 2.0f + 0.1f * x + 0.05f * z; });
    UseScene(hills);
    const int id = NewRoad();
    // The missing base revision is caught when the request arrives, so no job is started; the
    // empty job list below confirms it.
    const Outcome unbased = Run("roads.bake", R"({"id":)" + std::to_string(id) + "}");
    EXPECT_EQ(
        Text(unbased.error),
        R"({"code":"invalid_argument","message":"base_revision e obrigatoria para roads_bake.","hint":"Leia com world_info e passe a revision que recebeu.","details":{"field":"base_revision"}})");
    EXPECT_EQ(Text(Run("jobs.list", "{}").result.At("jobs")), "[]");

    core::Scene draft;
    EXPECT_EQ(Message(Direct("roads.bake", R"({"id":1})", draft)),
              "O catalogo de assets nao chegou ao gerador.");
    // Tabled hands over the asset table, and the answer moves on from the missing catalogue to the
    // unknown road.
    EXPECT_EQ(Message(Tabled("roads.bake", R"({"id":999})", draft)), "Nenhuma estrada com id 999.");

    const core::Scene before = Scene();
    const Outcome baked = Job("roads.bake", R"({"id":)" + std::to_string(id) + "}");
    ASSERT_TRUE(baked.ok) << Text(baked.error);
    EXPECT_EQ(baked.result.At("generator").TextOr(""), "roads-1");
    EXPECT_GT(baked.result.At("samples").IntOr(0), 0);
    EXPECT_TRUE(baked.result.At("changed").BoolOr(false));
    // Guards the undo check: if the bake had changed nothing, the undo would look exact without
    // doing anything.
    EXPECT_FALSE(core::SceneText(Scene()) == core::SceneText(before));
    ASSERT_TRUE(Undo().ok);
    EXPECT_TRUE(core::SceneText(Scene()) == core::SceneText(before));
    EXPECT_TRUE(Values(Scene().terrain.heights) == Values(before.terrain.heights));
    // Baked again, then its own transaction reverted.
    const Outcome again = Job("roads.bake", R"({"id":)" + std::to_string(id) + "}");
    ASSERT_TRUE(again.ok) << Text(again.error);
    const Outcome reverted =
        Run("history.revert",
            R"({"transaction":)" + std::to_string(again.result.At("transaction").IntOr(0)) + "}");
    ASSERT_TRUE(reverted.ok) << Text(reverted.error);
    EXPECT_EQ(core::SceneText(Scene()), core::SceneText(before));
}

// ---- regions ----

TEST_F(FeatureEditsTest, RegionCreationAndPartialUpdates) {
    core::Scene draft;
    // No region, a polygon that is not a list and a region with just a name end in the same
    // refusal.
    for (const char* args :
         {"{}", R"({"region":{"polygon":{"x":1}}})", R"({"region":{"name":"a"}})"}) {
        const Outcome o = Direct("regions.upsert", args, draft);
        EXPECT_EQ(Field(o), "region.polygon") << args;
        EXPECT_EQ(Message(o), "Uma regiao nova precisa do poligono (3 a 64 pontos).");
    }
    const int next = Scene().nextId;
    const std::string triangle =
        R"({"region":{"polygon":[{"x":-10,"z":-10},{"x":10,"z":-10},{"x":0,"z":10}]}})";
    const Outcome created = Direct("regions.upsert", triangle, draft);
    ASSERT_TRUE(created.ok) << Text(created.error);
    EXPECT_EQ(draft.nextId, next + 1);
    EXPECT_EQ(
        Text(created.result),
        "{\"region\":{\"id\":" + std::to_string(next) +
            R"(,"name":"Regiao 1","polygon":[{"x":-10,"z":-10},{"x":10,"z":-10},{"x":0,"z":10}],)"
            R"("priority":0,"transition":8,"materials":[],"plants":[],)"
            R"("relief":{"amplitude":0,"scale":64,"seed":1,"offset":0},"generator":1},"created":true,)"
            R"("hint":"So os parametros mudaram: regions_apply aplica ao relevo, material e plantas."})");
    // The creation above went to a draft, so the world still has no region and the same nextId.
    // Sent through the service, the triangle therefore gets the id `next` that the rest of the
    // test uses.
    ASSERT_TRUE(Run("regions.upsert", triangle).ok);

    const std::string id = std::to_string(next);
    const core::SceneRegion before = Scene().regions[0];
    // Sending the id and one field is enough; the polygon demanded at creation may be left out
    // here, and the comparison below shows that it stays.
    ASSERT_TRUE(Based("regions.upsert", R"({"region":{"id":)" + id + R"(,"priority":5}})").ok);
    core::SceneRegion expected = before;
    expected.priority = 5;
    EXPECT_TRUE(Scene().regions[0] == expected);
    // A relief that is not an object, or an empty one, changes nothing.
    ASSERT_TRUE(
        Direct("regions.upsert", R"({"region":{"id":)" + id + R"(,"relief":3}})", draft).ok);
    EXPECT_TRUE(draft.regions[0] == expected);
    ASSERT_TRUE(
        Direct("regions.upsert", R"({"region":{"id":)" + id + R"(,"relief":{}}})", draft).ok);
    EXPECT_TRUE(draft.regions[0] == expected);
    EXPECT_EQ(Message(Based("regions.upsert", R"({"region":{"id":3}})")),
              "Nenhuma regiao com id 3.");
}

TEST_F(FeatureEditsTest, RegionReferencesByNameBeforeIndex) {
    core::Scene scene = Scene();
    // Layer 2 is named "1", so a lookup by index first would give 1 where the name gives 2. No
    // species is named "1", so there the same text falls through to the index.
    scene.terrain.layers.resize(3);
    scene.terrain.layers[2].name = "1";
    scene.terrain.species.resize(2);
    scene.terrain.species[0].name = "capim";
    scene.terrain.species[1].name = "pinho";
    core::SceneRegion region;
    region.id = scene.nextId++;
    region.polygon = {{-5, -5}, {5, -5}, {0, 5}};
    scene.regions.push_back(region);
    UseScene(scene);
    // An open piece of JSON: each case adds one member and closes it with two braces.
    const std::string head = R"({"region":{"id":)" + std::to_string(region.id) + ",";
    // "02" is not a name and is read as index 2, while "3" is past the three layers. "1.0" and "
    // 1" are neither names nor plain digits, so they are refused. One unknown entry refuses the
    // whole list, even after a good one.
    struct Case {
        const char* member;
        const char* field;  // empty: accepted
        int index;
    } cases[] = {
        {R"("materials":[{"layer":"1"}])", "", 2},
        {R"("materials":[{"layer":"0","weight":0.5}])", "", 0},
        {R"("materials":[{"layer":"02"}])", "", 2},
        {R"("materials":[{"layer":"3"}])", "region.materials", 0},
        {R"("materials":[{"layer":"1.0"}])", "region.materials", 0},
        {R"("materials":[{"layer":" 1"}])", "region.materials", 0},
        {R"("materials":[{"layer":"0"},{"layer":"x"}])", "region.materials", 0},
        {R"("plants":[{"species":"pinho"}])", "", 1},
        {R"("plants":[{"species":"1"}])", "", 1},
        {R"("plants":[{"species":"abeto"}])", "region.plants", 0},
    };
    for (const Case& c : cases) {
        core::Scene draft;
        const Outcome o = Direct("regions.upsert", head + c.member + "}}", draft);
        // A first character of zero means an empty string, which marks a case that should be
        // accepted.
        if (*c.field != 0) {
            EXPECT_EQ(Field(o), c.field) << c.member;
            continue;
        }
        ASSERT_TRUE(o.ok) << c.member << Text(o.error);
        const core::SceneRegion& r = draft.regions[0];
        // The region starts with both lists empty and a case fills just one, so the list that is
        // not empty tells which index to compare.
        EXPECT_EQ(r.materials.empty() ? r.plants[0].species : r.materials[0].layer, c.index)
            << c.member;
    }
    core::Scene draft;
    const Outcome plant =
        Direct("regions.upsert", head + R"("plants":[{"species":"abeto"}]}})", draft);
    EXPECT_EQ(Message(plant), "O mapa nao tem a especie 'abeto'.");
    EXPECT_EQ(Hint(plant), "Crie com vegetation_species.");
    ASSERT_TRUE(Direct("regions.upsert", head + R"("materials":[{"layer":"0"}]}})", draft).ok);
    // An entry without a weight gets 1.
    EXPECT_EQ(draft.regions[0].materials[0].weight, 1.0f);
    // A layer index past the layers shows as null.
    draft.regions[0].materials[0].layer = 7;
    EXPECT_EQ(Text(RegionJson(draft, draft.regions[0]).At("materials")),
              R"([{"layer":null,"weight":1}])");
}

TEST_F(FeatureEditsTest, RemoveRegionsRefusesARegionThatARuleUses) {
    // Of the three regions, rule 9 uses 8, while 3 and 5 are free to go.
    core::Scene scene = Scene();
    for (int id : {3, 5, 8}) {
        core::SceneRegion region;
        region.id = id;
        region.polygon = {{-5, -5}, {5, -5}, {0, 5}};
        scene.regions.push_back(region);
    }
    core::SceneScatter rule;
    rule.id = 9;
    rule.region = 8;
    rule.assets = {{"caixa", 1.0f}};
    scene.scatters.push_back(rule);
    scene.nextId = 10;
    core::Scene copy = scene;
    // Region 5 could be deleted alone, but it comes with 8, which the rule needs. The refusal
    // covers the whole request, and the three regions stay.
    const Outcome used = RemoveRegions(copy, {5, 8});
    EXPECT_EQ(
        Text(used.error),
        R"({"code":"invalid_argument","message":"A regra de distribuicao 9 usa a regiao 8.","hint":"Troque a area da regra (scatter_upsert com polygon) ou exclua a regra antes.","details":{"region":8,"scatter_rule":9}})");
    EXPECT_EQ(copy.regions.size(), 3u);
    EXPECT_EQ(Message(RemoveRegions(copy, {3, 4})), "Nenhuma regiao com id 4.");
    UseScene(scene);
    const Outcome o = Based("regions.delete", R"({"ids":[5,5,3]})");
    ASSERT_TRUE(o.ok) << Text(o.error);
    // Sorted and without the repeat: [5,5,3] gives [3,5].
    EXPECT_EQ(Text(o.result.At("deleted")), "[3,5]");
    ASSERT_EQ(Scene().regions.size(), 1u);
    EXPECT_EQ(Scene().regions[0].id, 8);
    EXPECT_EQ(Text(ListRegions(core::Scene()).result), R"({"regions":[],"max":64})");
}

TEST_F(FeatureEditsTest, ApplyWithoutReliefLeavesEveryHeight) {
    core::Scene scene = Scene();
    scene.terrain.species.resize(1);
    // The region below names this species, and its upsert would be refused if the map did not have
    // it.
    scene.terrain.species[0].name = "capim";
    UseScene(scene);
    // The relief amplitude of 3 is there on purpose: with none, the heights would stay equal
    // whether or not the apply request's switch worked.
    ASSERT_TRUE(Run("regions.upsert",
                    R"({"region":{"polygon":[{"x":-20,"z":-20},{"x":20,"z":-20},{"x":0,"z":20}],)"
                    R"("materials":[{"layer":"0"}],"plants":[{"species":"capim","cover":0.5}],)"
                    R"("relief":{"amplitude":3}}})")
                    .ok);
    const core::Scene before = Scene();
    const Outcome applied = Job("regions.apply", R"({"relief":false})");
    ASSERT_TRUE(applied.ok) << Text(applied.error);
    EXPECT_EQ(applied.result.At("generator").TextOr(""), "regions-1");
    // The weights must differ while the heights do not. Without the second check, an apply that
    // did nothing at all would pass.
    EXPECT_TRUE(Values(Scene().terrain.heights) == Values(before.terrain.heights));
    EXPECT_FALSE(Values(Scene().terrain.weights) == Values(before.terrain.weights));
    ASSERT_TRUE(Undo().ok);
    EXPECT_TRUE(core::SceneText(Scene()) == core::SceneText(before));
    EXPECT_EQ(Message(Job("regions.apply", R"({"ids":[4242]})")), "Nenhuma regiao com id 4242.");
}

// ---- scatter rules ----

TEST_F(FeatureEditsTest, ScatterUpsertDefaultsAreasAndFallbacks) {
    core::Scene draft;
    // The order of the checks: the assets come first, and an empty list is enough to satisfy them,
    // so the next request gets as far as the missing area.
    EXPECT_EQ(Field(Direct("scatter.upsert", "{}", draft)), "rule.assets");
    EXPECT_EQ(Field(Direct("scatter.upsert", R"({"rule":{"assets":[]}})", draft)), "rule.polygon");
    // The first asset is in the library and the second is not, so the list is checked past its
    // first entry and the message names the one that failed.
    const Outcome missing =
        Direct("scatter.upsert",
               R"({"rule":{"assets":[{"asset":"caixa"},{"asset":"sumiu"}],"region":7}})", draft);
    EXPECT_EQ(Message(missing), "O asset 'sumiu' nao esta na biblioteca.");
    EXPECT_EQ(Hint(missing), "Veja assets_list.");

    // A region the map lacks passes the edit and fails the validity.
    const Outcome noRegion =
        Run("scatter.upsert", R"({"rule":{"assets":[{"asset":"pedra"}],"region":7}})");
    EXPECT_EQ(Code(noRegion), "invalid_argument");
    // Read after the refusal: nothing was applied, so nextId still holds the id that the refused
    // rule had been given.
    const int ruleId = Scene().nextId;
    EXPECT_EQ(Message(noRegion), "A alteracao deixaria o mapa invalido: a regra de distribuicao " +
                                     std::to_string(ruleId) +
                                     " usa uma regiao que nao existe. Nada foi aplicado.");
    EXPECT_TRUE(Scene().scatters.empty());
    // An exclusion that is not a point list becomes an empty zone.
    ASSERT_TRUE(Direct("scatter.upsert",
                       R"({"rule":{"assets":[],"region":1,"exclusions":[[{"x":1,"z":2}],5]}})",
                       draft)
                    .ok);
    ASSERT_EQ(draft.scatters[0].exclusions.size(), 2u);
    EXPECT_EQ(draft.scatters[0].exclusions[0].size(), 1u);
    EXPECT_TRUE(draft.scatters[0].exclusions[1].empty());

    // Given both, the polygon wins and the region is cleared. That is why region 7, which the map
    // lacks, no longer makes the map invalid.
    const Outcome both =
        Run("scatter.upsert", R"({"rule":{"assets":[{"asset":"pedra"}],"region":7,)"
                              R"("polygon":[{"x":-10,"z":-10},{"x":10,"z":-10},{"x":0,"z":10}]}})");
    ASSERT_TRUE(both.ok) << Text(both.error);
    const Json& rule = both.result.At("rule");
    EXPECT_EQ(rule.At("name").TextOr(""), "Distribuicao 1");
    EXPECT_EQ(rule.At("region").type, Json::TypeNull);
    EXPECT_EQ(Text(rule.At("instances")), R"({"free":0,"adjusted":0,"removed":0})");
    EXPECT_EQ(Text(rule.At("yaw")), R"({"min":0,"max":360})");

    const std::string head = R"({"rule":{"id":)" + std::to_string(rule.At("id").IntOr(0)) + ",";
    // The rule's asset has since left the library: an update without assets
    // does not ask.
    runtime->Runtime().library.entries.clear();
    // Values of the wrong type leave the fields as they were: density 1, seed 1 and a yaw up to
    // 360. The scale gives just a minimum, so the maximum stays at 1; the edit on a draft accepts
    // a minimum of 2 above it.
    ASSERT_TRUE(Direct("scatter.upsert",
                       head + R"("density":"x","seed":"y","yaw":5,"scale":{"min":2}}})", draft)
                    .ok);
    const core::SceneScatter& changed = draft.scatters[0];
    EXPECT_EQ(changed.density, 1.0f);
    EXPECT_EQ(changed.seed, 1u);
    EXPECT_EQ(changed.yaw_max, 360.0f);
    EXPECT_EQ(changed.scale_min, 2.0f);
    EXPECT_EQ(changed.scale_max, 1.0f);
    // Region 0 does not count as an area, so the rule keeps its polygon of three points.
    ASSERT_TRUE(Direct("scatter.upsert", head + R"("region":0}})", draft).ok);
    EXPECT_EQ(draft.scatters[0].polygon.size(), 3u);
    // A region above 0 replaces the polygon, so a rule holds one kind of area at a time. On a
    // draft it need not exist in the map.
    ASSERT_TRUE(Direct("scatter.upsert", head + R"("region":5}})", draft).ok);
    EXPECT_TRUE(draft.scatters[0].polygon.empty());
    EXPECT_EQ(draft.scatters[0].region, 5);
}

TEST_F(FeatureEditsTest, ScatterRunsTwiceAndDeleteKeepsWhatThePersonMoved) {
    const Outcome created =
        Run("scatter.upsert",
            R"({"rule":{"assets":[{"asset":"pedra"}],"density":20,"min_distance":1,)"
            R"("polygon":[{"x":-8,"z":-8},{"x":8,"z":-8},{"x":8,"z":8},{"x":-8,"z":8}]}})");
    ASSERT_TRUE(created.ok) << Text(created.error);
    const std::string id = std::to_string(created.result.At("rule").At("id").IntOr(0));
    const Outcome first = Job("scatter.run", R"({"id":)" + id + "}");
    ASSERT_TRUE(first.ok) << Text(first.error);
    EXPECT_EQ(first.result.At("generator").TextOr(""), "scatter-1");
    const std::int64_t placed = first.result.At("created").IntOr(0);
    // At least two instances are needed: one for the person to move and another that the deletion
    // can remove.
    ASSERT_GT(placed, 1);
    const Outcome second = Job("scatter.run", R"({"id":)" + id + "}");
    ASSERT_TRUE(second.ok) << Text(second.error);
    // Nothing changed between the runs, so the second finds its instances in place and creates
    // none. Creating them again would pile up duplicates.
    EXPECT_EQ(second.result.At("created").IntOr(-1), 0);

    // The person moves one instance's object.
    core::Scene moved = Scene();
    // The instance record links to its object by id; the loop below moves that object and leaves
    // the record alone, as a hand edit would.
    const int movedId = moved.scattered[0].object;
    for (core::SceneObject& object : moved.objects) {
        if (object.id == movedId) object.x += 0.5f;
    }
    core::HistoryMeta person;
    person.label = "pessoa";
    // Applied straight to the document under its own label, so the change does not come from the
    // generator or the service.
    ASSERT_TRUE(world.document.Apply(std::move(moved), person));

    // One unknown id refuses the request, so the rule named beside it is still there for the next
    // deletion.
    EXPECT_EQ(Message(Based("scatter.delete", R"({"ids":[)" + id + ",99999]}")),
              "Nenhuma regra de distribuicao com id 99999.");
    const Outcome deleted = Based("scatter.delete", R"({"ids":[)" + id + "]}");
    ASSERT_TRUE(deleted.ok) << Text(deleted.error);
    // The moved object is the one left out of the count. It stays in the map as an ordinary
    // object, while its instance record and the rule are gone.
    EXPECT_EQ(deleted.result.At("instances_removed").IntOr(0), placed - 1);
    ASSERT_EQ(Scene().objects.size(), 1u);
    EXPECT_EQ(Scene().objects[0].id, movedId);
    EXPECT_TRUE(Scene().scattered.empty());
    EXPECT_TRUE(Scene().scatters.empty());
}

TEST_F(FeatureEditsTest, ScatterDeleteWithoutInstancesKeepsEveryObject) {
    core::Scene scene = Scene();
    core::SceneScatter rule;
    rule.id = scene.nextId++;
    rule.assets = {{"pedra", 1.0f}};
    scene.scatters.push_back(rule);
    // Two free instances, one adjusted and one removed, as the counts below show. Each has its own
    // object here, even the removed one, so the object counts at the end show exactly which states
    // a deletion touches.
    for (std::uint8_t state : {0, 0, 1, 2}) {
        core::SceneObject object;
        object.id = scene.nextId++;
        object.asset = "pedra";
        scene.objects.push_back(object);
        core::SceneScattered instance;
        instance.rule = rule.id;
        instance.object = object.id;
        instance.asset = "pedra";
        instance.state = state;
        scene.scattered.push_back(instance);
    }
    EXPECT_EQ(Text(ScatterJson(scene, scene.scatters[0]).At("instances")),
              R"({"free":2,"adjusted":1,"removed":1})");
    // With false, the rule and its instance records go but the four objects stay, so the count is
    // 0.
    core::Scene kept = scene;
    EXPECT_EQ(Text(RemoveScatterRules(kept, {rule.id}, false).result),
              "{\"deleted\":[" + std::to_string(rule.id) + "],\"instances_removed\":0}");
    EXPECT_EQ(kept.objects.size(), 4u);
    EXPECT_TRUE(kept.scattered.empty());
    core::Scene gone = scene;
    // With true, just the objects of the two free instances go. Those of the adjusted and the
    // removed one stay, which leaves 4 - 2 = 2.
    EXPECT_EQ(RemoveScatterRules(gone, {rule.id}, true).result.At("instances_removed").IntOr(0), 2);
    EXPECT_EQ(gone.objects.size(), 2u);
    EXPECT_EQ(Text(ListScatter(core::Scene()).result), R"({"rules":[],"max":64})");
}

}  // namespace
}  // namespace quorin::authoring::test
