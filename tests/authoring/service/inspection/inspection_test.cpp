// inspect.probe and inspect.validate on a flat map with boxes.

#include "authoring/service/inspection/inspection.h"

#include <gtest/gtest.h>

#include <set>

#include "authoring/generators/building_kit.h"
#include "authoring/generators/buildings.h"
#include "tests/authoring/service/inspection/placing_fixture.h"

namespace quorin::authoring::test {
namespace {

using core::Json;

// Exercises probing (rays, points, measures) and world validation by placing boxes of known size
// on flat ground at height 0 and comparing the returned JSON with distances, codes and counts
// worked out by hand. Probes go through the service by tool name, while most validations call
// ValidateWorld directly so that a cell window can be handed in. Scene edits not made by a tool or
// a placing helper copy the scene, change the copy and apply it back to the document. Ids returned
// while placing are what later assertions look for, so the order of placing matters.
class InspectionTest : public PlacingTest {
protected:
    // A failed call is recorded with its error text but does not stop the test, since EXPECT is
    // non-fatal. The result is returned regardless, and the assertions after it may then fail as
    // well.
    Json Probed(const std::string& args) {
        const Outcome o = Run("inspect.probe", args);
        EXPECT_TRUE(o.ok) << core::WriteJson(o.error);
        return o.result;
    }
    // A null cells pointer stands for a single map: the report then lists "celulas" under
    // not_checked instead of checked.
    Json Validated(const std::string& args = "{}", const CellsCheck* cells = nullptr) {
        const Outcome o = ValidateWorld(world, Parse(args), cells);
        EXPECT_TRUE(o.ok);
        return o.result;
    }
    // Adds a lake with no outline, so points anywhere on the map can report its water and
    // validation answers with water_without_outline. ASSERT_TRUE needs a void function and leaves
    // only this helper on failure; the calling test carries on.
    void MapWideLake(float level) {
        core::Scene copy = world.document.scene;
        core::WaterBody lake;
        lake.id = copy.nextId++;
        lake.name = "Mar";
        lake.level = level;
        copy.terrain.bodies.push_back(lake);
        ASSERT_TRUE(world.document.Apply(copy));
    }
    // Keeps the order of the report, so comparing the result with a vector checks the ranking of
    // the findings as well as their presence.
    static std::vector<std::string> Codes(const Json& report) {
        std::vector<std::string> codes;
        for (const Json& issue : report.At("issues").items)
            codes.push_back(issue.At("code").TextOr(""));
        return codes;
    }
    // With a null key the items are plain strings, as in "checked"; with a key they are objects,
    // as in "not_checked", and that member is read from each one.
    static std::vector<std::string> Texts(const Json& list, const char* key = nullptr) {
        std::vector<std::string> texts;
        for (const Json& item : list.items) {
            texts.push_back(key == nullptr ? item.TextOr("") : item.At(key).TextOr(""));
        }
        return texts;
    }
};

TEST_F(InspectionTest, ProbeRefusesNothingToProbeAndANullRay) {
    // A missing list and an empty one must give the same refusal, message and hint.
    for (const char* args : {"{}", R"({"rays":[]})"}) {
        const Outcome o = Run("inspect.probe", args);
        EXPECT_EQ(Message(o), "Nada a sondar: passe rays, points ou measure.");
        EXPECT_EQ(o.error.At("hint").TextOr(""), "Veja o inputSchema de inspect_probe.");
    }
    // The first ray is valid and the second has zero length, which cannot be normalised. One such
    // ray refuses the whole call instead of giving a partial answer.
    const Outcome o =
        Run("inspect.probe",
            R"({"rays":[{"origin":{"x":0,"y":5,"z":0},"direction":{"x":0,"y":-1,"z":0}},)"
            R"({"origin":{"x":0,"y":5,"z":0},"direction":{"x":0,"y":0,"z":0}}]})");
    EXPECT_EQ(Code(o), "invalid_argument");
    EXPECT_EQ(Message(o), "Um raio tem direcao nula.");
}

TEST_F(InspectionTest, RaysHitTerrainCollidersAndBoxes) {
    const int box = Place(6, 0, 1, 2, 1);
    // The ghost uses an asset absent from the library, so a ray can meet it only by its bounds.
    // Making it non-solid below lets the solid_only probe tell it apart from the first box.
    const int ghost = Place(-6, 0, 1, 2, 1, 0.0f, "sem_asset");
    core::Scene copy = world.document.scene;
    for (core::SceneObject& o : copy.objects) {
        if (o.id == ghost) o.solid = false;
    }
    ASSERT_TRUE(world.document.Apply(copy));
    const Json r = Probed(
        R"({"rays":[)"
        R"({"origin":{"x":0,"y":10,"z":0},"direction":{"x":0,"y":5,"z":0}},)"
        R"({"origin":{"x":0,"y":10,"z":0},"direction":{"x":0,"y":-1,"z":0}},)"
        R"({"origin":{"x":1,"y":-1,"z":1},"direction":{"x":1,"y":0,"z":0}},)"
        R"({"origin":{"x":0,"y":1,"z":0},"direction":{"x":1,"y":0,"z":0}},)"
        R"({"origin":{"x":0,"y":1,"z":0},"direction":{"x":-1,"y":0,"z":0}},)"
        R"({"origin":{"x":-6,"y":1,"z":0},"direction":{"x":0,"y":1,"z":0},"max_distance":5}]})");
    const auto& rays = r.At("rays").items;
    ASSERT_EQ(rays.size(), 6u);
    EXPECT_FALSE(rays[0].At("hit").BoolOr(true));  // straight up, normalised
    EXPECT_EQ(rays[1].At("kind").TextOr(""), "terrain");
    EXPECT_NEAR(rays[1].At("distance").number, 10.0, 1e-3);
    EXPECT_TRUE(rays[1].At("inside_terrain").BoolOr(false));
    EXPECT_FALSE(rays[1].Has("start_below_ground"));
    // An origin 1 m under the ground counts as an immediate hit at distance 0 and is flagged, even
    // though this ray runs level and would not cross the surface.
    EXPECT_EQ(rays[2].At("distance").number, 0.0);
    EXPECT_TRUE(rays[2].At("start_below_ground").BoolOr(false));
    EXPECT_EQ(rays[3].At("kind").TextOr(""), "object");
    EXPECT_EQ(rays[3].At("object_id").IntOr(0), box);
    EXPECT_EQ(rays[3].At("by").TextOr(""), "collider");
    // The box is 1 m wide and centred on x = 6, so its near face is at 6 - 0.5 = 5.5. The normal
    // faces back towards the ray, hence -1 on x.
    EXPECT_NEAR(rays[3].At("distance").number, 5.5, 1e-3);
    EXPECT_NEAR(rays[3].At("normal").At("x").number, -1.0, 1e-3);
    EXPECT_EQ(rays[3].At("asset").TextOr(""), "caixa");
    EXPECT_EQ(rays[4].At("by").TextOr(""), "bounds");  // its asset is not in the library
    EXPECT_EQ(rays[4].At("object_id").IntOr(0), ghost);
    EXPECT_EQ(rays[4].At("normal").At("x").number, 1.0);
    // For a ray starting within the bounds the normal points along the upward ray, not against it
    // as for a hit from outside.
    EXPECT_EQ(core::WriteJson(rays[5].At("normal")), R"({"x":0,"y":1,"z":0})");  // inside the box

    const Json solid = Probed(
        R"({"solid_only":true,"rays":[{"origin":{"x":0,"y":1,"z":0},"direction":{"x":-1,"y":0,"z":0},"max_distance":20}]})");
    // With non-solid objects skipped, the level ray at y = 1 has only flat ground beneath it and
    // ends after 20 m without a hit.
    EXPECT_FALSE(solid.At("rays")[0].At("hit").BoolOr(true));
}

TEST_F(InspectionTest, PointsTellGroundSurfaceWaterAndFooting) {
    Place(6, 0, 2, 1, 2);
    MapWideLake(2.0f);
    // The same spot is asked twice: first with no from_y, which finds the top of the 1 m box, then
    // from 0.5, which is under that top and so finds the ground at 0. The third point starts below
    // the terrain.
    const Json r = Probed(
        R"({"points":[{"x":6,"z":0},{"x":6,"z":0,"from_y":0.5},{"x":0,"z":0,"from_y":-5}]})");
    const auto& p = r.At("points").items;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].At("terrain_height").number, 0.0);
    EXPECT_EQ(p[0].At("slope_degrees").number, 0.0);
    EXPECT_NEAR(p[0].At("surface_height").number, 1.0, 1e-4);
    EXPECT_TRUE(p[0].At("on_object").BoolOr(false));
    EXPECT_EQ(p[1].At("surface_height").number, 0.0);
    EXPECT_FALSE(p[1].At("on_object").BoolOr(true));
    EXPECT_TRUE(p[1].At("blocked").BoolOr(false));  // standing inside the box
    // Searching down from -5 finds no surface, so the height is null, and on_object and blocked
    // are left out rather than reported as false.
    EXPECT_EQ(p[2].At("surface_height").type, Json::TypeNull);
    EXPECT_FALSE(p[2].Has("on_object"));
    EXPECT_FALSE(p[2].Has("blocked"));
    EXPECT_EQ(p[2].At("water").At("level").number, 2.0);
    // Depth is measured from the terrain, not from from_y: level 2 minus ground 0 gives 2,
    // although the search began at -5.
    EXPECT_EQ(p[2].At("water").At("depth").number, 2.0);
    EXPECT_TRUE(p[2].Has("standable"));
    // The long decimals are the floats 0.3, 1.8 and 0.35 widened to double. The text is compared
    // exactly, so a change of type or of member order breaks this as much as a change of value.
    EXPECT_EQ(
        core::WriteJson(r.At("body")),
        R"({"radius":0.30000001192092896,"height":1.7999999523162842,"step":0.34999999403953552})");
}

TEST_F(InspectionTest, MeasuresGiveGradesAndLineOfSight) {
    const int wall = Place(5, 0, 0.5f, 3, 4);
    const Json r = Probed(R"({"measure":[{"from":{"x":1,"y":1,"z":1},"to":{"x":1,"y":1,"z":1}},)"
                          R"({"from":{"x":0,"y":1,"z":0},"to":{"x":3,"y":5,"z":0}},)"
                          R"({"from":{"x":0,"y":1,"z":0},"to":{"x":9,"y":1,"z":0}}]})");
    const auto& m = r.At("measure").items;
    EXPECT_EQ(m[0].At("distance").number, 0.0);
    // With both ends equal there is no horizontal run to divide by, so the grade is null while the
    // angle is 0. Line of sight is omitted as well.
    EXPECT_EQ(m[0].At("grade_percent").type, Json::TypeNull);
    EXPECT_EQ(m[0].At("angle_degrees").number, 0.0);
    EXPECT_FALSE(m[0].Has("line_of_sight"));
    // 3 m across and 4 m up make a distance of 5 and a grade of 4 / 3 * 100, about 133.3 %.
    EXPECT_NEAR(m[1].At("distance").number, 5.0, 1e-5);
    EXPECT_NEAR(m[1].At("grade_percent").number, 400.0 / 3.0, 1e-3);
    EXPECT_TRUE(m[1].At("line_of_sight").BoolOr(false));
    // The wall spans x from 4.75 to 5.25 and is 3 m high, so it cuts the level line at y = 1
    // running from x = 0 to 9.
    EXPECT_FALSE(m[2].At("line_of_sight").BoolOr(true));
    EXPECT_EQ(m[2].At("blocked_by").At("object_id").IntOr(0), wall);
}

TEST_F(InspectionTest, ValidationGradesFindingsErrorsFirst) {
    const Json clean = Validated();
    EXPECT_TRUE(clean.At("playable").BoolOr(false));
    EXPECT_EQ(Texts(clean.At("checked")),
              (std::vector<std::string>{"documento", "limites", "assets", "extensao", "enterrados",
                                        "flutuando", "sobreposicao_solida", "agua", "portas",
                                        "escadas"}));
    EXPECT_EQ(Texts(clean.At("not_checked"), "check"), (std::vector<std::string>{"celulas"}));

    Place(0, 10, 1, 1, 1, 2.0f);       // floating 2 m up
    Place(0, -10, 1, 0.2f, 1, -0.5f);  // its top 0.3 m under the ground
    const int a = Place(10, 0, 2, 2, 2);
    const int b = Place(10, 0, 1, 1, 1);  // inside a: 100 %
    const int lost = Place(-10, 0, 1, 1, 1, 0.0f, "sem_asset");
    MapWideLake(-1.0f);
    const Json r = Validated();
    EXPECT_FALSE(r.At("playable").BoolOr(true));
    // One error comes first, then two warnings, then two infos. This differs from the order of
    // placing: the floating box was placed first yet comes fourth.
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"missing_asset", "buried", "solid_overlap",
                                                  "floating", "water_without_outline"}));
    const Json& overlap = r.At("issues")[2];
    // The share is taken of the smaller volume: b has 1 m³, all of it within the 8 m³ of a, so 100
    // % and not 12.5 %.
    EXPECT_EQ(overlap.At("message").TextOr(""), "Os objetos solidos " + std::to_string(a) + " e " +
                                                    std::to_string(b) +
                                                    " se atravessam (100% do menor).");
    EXPECT_EQ(overlap.At("other_id").IntOr(0), b);
    EXPECT_EQ(r.At("issues")[0].At("object_id").IntOr(0), lost);
    // Finding the phrase at exactly the length of "Objeto 2 " pins where it begins. The number
    // relies on the buried box being the second object placed in this test.
    EXPECT_EQ(r.At("issues")[1].At("message").TextOr("").find(
                  "esta inteiro abaixo do chao (0.300000 m)."),
              std::string("Objeto 2 ").size());
    EXPECT_EQ(r.At("counts").At("objects_examined").IntOr(0), 5);

    const Json one = Validated(R"({"max_issues":1})");
    EXPECT_EQ(Codes(one), (std::vector<std::string>{"missing_asset"}));
    // Five findings less the one kept leave 4 truncated. The counts by severity still cover all
    // five, so max_issues shortens the list without changing the totals.
    EXPECT_EQ(one.At("truncated").IntOr(0), 4);
    EXPECT_EQ(one.At("counts").At("errors").IntOr(0), 1);
    EXPECT_EQ(one.At("counts").At("warnings").IntOr(0), 2);
    EXPECT_EQ(one.At("counts").At("info").IntOr(0), 2);

    // Only a and b, at x = 10, lie within these bounds. The lake has no outline and is still
    // reported.
    const Json part = Validated(R"({"bounds":{"min_x":5,"min_z":-5,"max_x":15,"max_z":5}})");
    EXPECT_EQ(part.At("counts").At("objects_examined").IntOr(0), 2);
    EXPECT_EQ(Codes(part), (std::vector<std::string>{"solid_overlap", "water_without_outline"}));
}

TEST_F(InspectionTest, DoorsAreWalkedFromBothSides) {
    Doorway(false);
    Json r = Validated();
    EXPECT_EQ(r.At("counts").At("doors_walked").IntOr(0), 1);
    EXPECT_EQ(Codes(r), std::vector<std::string>{});

    // A block behind the door: nobody passes either way.
    Place(3.8f, 0, 1, 3, 3);
    // The two blocks span x from 3.3 to 4.3 and from 1.7 to 2.7, leaving 0.6 m between them,
    // exactly twice the walker's 0.3 radius. They do not touch each other, and the single expected
    // code also rules out any overlap finding.
    Place(2.2f, 0, 1, 3, 3);
    r = Validated();
    ASSERT_EQ(Codes(r), (std::vector<std::string>{"door_impassable"}));
    EXPECT_NE(r.At("issues")[0].At("message").TextOr("").find(
                  "nao deixa passar quem a abre: de um lado "),
              std::string::npos);
}

TEST_F(InspectionTest, ALockedDoorIsNamedAndNotWalked) {
    const int leaf = Doorway(true);
    const Json r = Validated();
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"door_locked"}));
    EXPECT_EQ(r.At("issues")[0].At("message").TextOr(""),
              "A porta " + std::to_string(leaf) +
                  " esta trancada: quem anda nao a abre (o script pode destrancar).");
    // The default of -1 makes a missing counter fail here; a default of 0 would hide it.
    EXPECT_EQ(r.At("counts").At("doors_walked").IntOr(-1), 0);
}

TEST_F(InspectionTest, AWindowReportsItsCells) {
    CellsCheck cells;
    // The window covers cells -1 to 1 on both axes, so the failed cell (1, 0) lies inside it.
    cells.origin = {-1, -1};
    cells.size = 3;
    cells.border_mismatches = 4;
    cells.failed_cells.push_back({{1, 0}, "arquivo danificado"});
    const Json r = Validated("{}", &cells);
    // Four border mismatches are gathered into one finding, listed after the failed cell.
    EXPECT_EQ(Codes(r), (std::vector<std::string>{"cell_failed", "cell_border_mismatch"}));
    const Json& failed = r.At("issues")[0];
    EXPECT_EQ(failed.At("message").TextOr(""),
              "A celula 1_0 nao carregou (arquivo danificado): a janela mostra relevo plano e "
              "nenhum objeto no lugar dela.");
    // Cell 1 along x is placed at 1 * 256.
    EXPECT_EQ(failed.At("x").number, 256.0);
    EXPECT_EQ(Texts(r.At("checked")).back(), "celulas");
    // With a window, "celulas" moves to the checked list and what lies outside the window becomes
    // the unchecked part.
    EXPECT_EQ(Texts(r.At("not_checked"), "check"), (std::vector<std::string>{"fora_da_janela"}));

    // Through the service of a single map.
    const Outcome o = Run("inspect.validate", "{}");
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(Texts(o.result.At("checked")).back(), "escadas");
    EXPECT_EQ(Texts(o.result.At("not_checked"), "check"), (std::vector<std::string>{"celulas"}));
}

// Houses made by buildings.create from the kit's real boxes.
class HouseTest : public InspectionTest {
protected:
    // Registers each kit piece before any house is created. This runs before SetUp, so the runtime
    // must already exist once the base class is constructed.
    HouseTest() {
        auto& library = runtime->Runtime().library;
        for (const BuildingKitPiece& piece : BuildingKit()) {
            core::Geometry g;
            const auto& a = piece.box_min;
            const auto& b = piece.box_max;
            // The three points include both opposite corners of the box, so their extent equals
            // the piece's box on all axes.
            for (Vector3 p : {Vector3{a[0], a[1], a[2]}, Vector3{b[0], a[1], a[2]},
                              Vector3{b[0], b[1], b[2]}}) {
                core::Vertex v;
                v.position = p;
                g.vertices.push_back(v);
            }
            library.AddNative(std::string("quorin_kit_") + piece.id, piece.title, "quorin_kit", g);
        }
    }
    // A two-storey 8 x 8 m house at (x, 0) whose stair climbs north from z = 2.
    int House(float x, int floors = 2) {
        const Outcome o =
            Run("buildings.create",
                R"({"x":)" + std::to_string(x) + R"(,"z":0,"width":8,"depth":8,"floors":)" +
                    std::to_string(floors) +
                    R"(,"stairs":{"x":0,"z":2,"direction":"north","width":1}})");
        EXPECT_TRUE(o.ok) << core::WriteJson(o.error);
        return static_cast<int>(o.result.At("building").At("id").IntOr(0));
    }
};

TEST_F(HouseTest, AGeneratedHousesStairsAreWalkedUpAndDown) {
    House(0, 3);
    const core::SceneBuilding& building = world.document.scene.buildings.back();
    // Three floors need two flights, one between each pair of neighbouring floors.
    ASSERT_EQ(generators::StairFlights(building).size(), 2u);
    const Json r = Validated();
    EXPECT_EQ(r.At("counts").At("stair_flights_walked").IntOr(0), 2);
    EXPECT_EQ(Codes(r), std::vector<std::string>{}) << core::WriteJson(r);
    EXPECT_EQ(Texts(r.At("checked")).back(), "escadas");

    // Outside the bounds the house is not walked.
    const Json away = Validated(R"({"bounds":{"min_x":20,"min_z":20,"max_x":30,"max_z":30}})");
    EXPECT_EQ(away.At("counts").At("stair_flights_walked").IntOr(-1), 0);
}

TEST_F(HouseTest, ABlockedStairIsNamedWithWhereTheWalkerStopped) {
    const int id = House(0);
    // At 1.6 m the box is wider than the 1 m flight, leaving no way round it.
    Place(0, 0.5f, 1.6f, 2.5f, 0.6f);  // a cupboard across the middle of the flight
    const Json r = Validated();
    EXPECT_EQ(r.At("counts").At("stair_flights_walked").IntOr(0), 1);
    // Only the stair findings are collected, so others that the cupboard may cause do not affect
    // this test.
    std::vector<std::string> stairs;
    for (const Json& issue : r.At("issues").items) {
        if (issue.At("code").TextOr("") == "stairs_unwalkable") {
            stairs.push_back(issue.At("message").TextOr(""));
            EXPECT_EQ(issue.At("severity").TextOr(""), "warning");
        }
    }
    ASSERT_EQ(stairs.size(), 1u) << core::WriteJson(r);
    const std::string head = "A escada da construcao " + std::to_string(id) +
                             " (Casa 1) nao leva do andar 0 ao 1: parou em (";
    // Only the text up to the opening bracket is compared; the coordinates where the walker
    // stopped are left free.
    EXPECT_EQ(stairs[0].substr(0, head.size()), head);
}

TEST_F(HouseTest, ThirtyTwoThreeStoreyBuildingsHaveAllSixtyFourFlightsWalked) {
    // The most a map holds: 32 buildings of three storeys. Records without
    // pieces: their flights are planned and walked all the same (and fail,
    // having no steps).
    core::Scene copy = world.document.scene;
    // Each root and each building takes its own id from the same counter, and the building refers
    // to its root by that id. Roots stand 0.5 m apart, from x = -8 to 7.5.
    for (int i = 0; i < 32; ++i) {
        core::SceneObject root;
        root.id = copy.nextId++;
        root.asset = "quorin_kit_marco";
        root.x = -8.0f + 0.5f * static_cast<float>(i);
        root.z = 8.0f;
        core::SceneBuilding b;
        b.id = copy.nextId++;
        b.root = root.id;
        b.width = b.depth = 6.0f;
        b.floors = 3;
        b.stairs.enabled = true;
        b.stairs.width = 1.0f;
        b.stairs.z = 2.0f;
        copy.objects.push_back(root);
        copy.buildings.push_back(b);
    }
    ASSERT_TRUE(world.document.Apply(copy)) << Explain(copy);
    // The limit of 500 leaves room for all 64 expected warnings.
    const Json r = Validated(R"({"max_issues":500})");
    // 32 buildings with two flights each give 64. The equal number of warnings means one per
    // failed flight and none from the root objects, and the unchanged not_checked list shows that
    // no flights were reported as skipped.
    EXPECT_EQ(r.At("counts").At("stair_flights_walked").IntOr(0), 64);
    EXPECT_EQ(r.At("counts").At("warnings").IntOr(0), 64);
    EXPECT_EQ(Texts(r.At("not_checked"), "check"), (std::vector<std::string>{"celulas"}));
}

// Uses a bare world instead of the fixture, so no runtime is attached. Validation must still
// succeed and name what it left out, in this order.
TEST(InspectionWorld, WithoutRuntimeFloatingDoorsAndStairsAreNotChecked) {
    core::World world{core::ProjectPaths{}};
    world.document.Reset(core::Scene());
    const Outcome o = ValidateWorld(world, Parse("{}"), nullptr);
    ASSERT_TRUE(o.ok);
    std::vector<std::string> checks;
    for (const Json& item : o.result.At("not_checked").items)
        checks.push_back(item.At("check").TextOr(""));
    EXPECT_EQ(checks, (std::vector<std::string>{"flutuando", "portas", "escadas", "celulas"}));
    const Outcome probe = Probe(world, Parse(R"({"points":[{"x":1,"z":1}]})"));
    ASSERT_TRUE(probe.ok);
    // Without a runtime the point probe also succeeds, but gives a null surface height.
    EXPECT_EQ(probe.result.At("points")[0].At("surface_height").type, Json::TypeNull);
}

}  // namespace
}  // namespace quorin::authoring::test
