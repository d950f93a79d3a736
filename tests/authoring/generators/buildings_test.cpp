// Stair flights, the building generator's checks, regeneration and levelling,
// and the piece layout: tiles, openings, door leaves, steps, roof, names and
// limits, with the same bits from every thread.

#include "authoring/generators/buildings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "authoring/generators/building_kit.h"
#include "core/foundation/utf8.h"
#include "generator_fixture.h"

namespace quorin {
namespace {

using authoring::AssetTable;
using authoring::generators::BuildBuilding;
using authoring::generators::Report;
using authoring::generators::StairFlight;
using authoring::generators::StairFlights;

// Checks stair planning and the whole-building generator by running them on small scenes and
// reading back pieces, terrain and report. BuildingScene lays down a root marker and one building
// record, Record adjusts that record, and BuildBuilding then turns it into child objects of the
// root and levels the ground beneath. The asset table comes from the kit's own piece boxes, keyed
// by kit name and piece id, so the layout sees the kit's real sizes. Refusals are compared by
// code, message and scene digest, and the last test pins the digest of a full map across threads.
AssetTable KitAssets(const std::string& kit = "quorin_kit") {
    AssetTable assets;
    for (const authoring::BuildingKitPiece& piece : authoring::BuildingKit()) {
        assets[kit + "_" + piece.id] =
            test::Box(piece.box_min[0], piece.box_max[0], piece.box_min[1], piece.box_max[1],
                      piece.box_min[2], piece.box_max[2]);
    }
    return assets;
}

// A building of the given size on a root marker at (x, z).
core::Scene BuildingScene(float width, float depth, float x = 0.0f, float z = 0.0f) {
    // 128 m with 129 samples puts height samples one metre apart, on whole-metre coordinates.
    core::Scene scene = test::FlatScene(128.0f, 129);
    core::SceneObject root;
    // Ids are handed out in this order, so the root gets 1 and the building 2. Tests pass the
    // literal 2 to BuildBuilding and expect messages that name root 1, so another id taken before
    // these would break them.
    root.id = scene.nextId++;
    root.asset = "quorin_kit_marco";
    root.x = x;
    root.z = z;
    scene.objects.push_back(root);
    core::SceneBuilding building;
    building.id = scene.nextId++;
    building.root = root.id;
    building.width = width;
    building.depth = depth;
    building.floors = 1;
    building.floor_height = 3.0f;
    building.wall = 0.2f;
    building.roof = 0;
    scene.buildings.push_back(building);
    return scene;
}

// Relies on BuildingScene having pushed one record. The reference points into the vector, so
// adding another building may invalidate it.
core::SceneBuilding& Record(core::Scene& scene) { return scene.buildings[0]; }

// The pointers lead into scene.objects and go stale once objects are added or erased, so callers
// collect them after the build. Scene order is kept, which is what lets tests speak of the first
// door or the last step.
std::vector<const core::SceneObject*> PiecesOf(const core::Scene& scene, const std::string& asset) {
    std::vector<const core::SceneObject*> found;
    for (const core::SceneObject& o : scene.objects) {
        if (o.asset == asset) found.push_back(&o);
    }
    return found;
}

// Walls count 0 north, 1 east, 2 south, and the offset runs along the wall from its middle. The
// floor keeps its default, so an upper-storey opening needs it set afterwards.
core::BuildingOpening Opening(int wall, float offset, float width, float height, float sill,
                              bool window) {
    core::BuildingOpening o;
    o.wall = wall;
    o.offset = offset;
    o.width = width;
    o.height = height;
    o.sill = sill;
    o.kind = window ? 1 : 0;
    return o;
}

TEST(StairFlights, StepsRiseAndRunPerStoreyHeight) {
    struct Case {
        float floor_height;
        int steps;
        float rise;
        float length;
    };
    const Case cases[] = {
        {3.0f, 15, 0.2f, 4.2f},
        {2.5f, 13, 2.5f / 13.0f, 3.64f},
        {2.4f, 12, 0.2f, 3.36f},
        {3.5f, 18, 3.5f / 18.0f, 5.04f},
    };
    for (const Case& c : cases) {
        core::SceneBuilding building;
        building.floors = 2;
        building.floor_height = c.floor_height;
        building.stairs.enabled = true;
        building.stairs.x = 1.0f;
        building.stairs.z = 2.0f;
        const std::vector<StairFlight> flights = StairFlights(building);
        // An assertion rather than an expectation, because the lines below index the first flight.
        ASSERT_EQ(flights.size(), 1u);
        EXPECT_EQ(flights[0].steps, c.steps) << c.floor_height;
        EXPECT_FLOAT_EQ(flights[0].rise, c.rise);
        EXPECT_FLOAT_EQ(flights[0].length, c.length);
        EXPECT_EQ(flights[0].x, 1.0f);
        EXPECT_EQ(flights[0].z, 2.0f);
        // The direction is left at its default, which climbs towards -z from the foot at (1, 2).
        EXPECT_EQ(flights[0].direction_z, -1.0f);
    }
}

// The shift between stacked flights is the stair width plus 0.1 m, so a 1 m stair moves the next
// flight 1.1 m sideways and leaves its start along the climb unchanged. Three floors need two
// flights, one fewer than the floors.
TEST(StairFlights, StackedFlightsShiftToTheRightOfTheClimb) {
    core::SceneBuilding building;
    building.floors = 3;
    building.stairs.enabled = true;
    building.stairs.width = 1.0f;
    building.stairs.direction = 0;  // north: the next flight lies towards +x
    std::vector<StairFlight> flights = StairFlights(building);
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_EQ(flights[1].floor, 1);
    EXPECT_FLOAT_EQ(flights[1].x, 1.1f);
    EXPECT_EQ(flights[1].z, 0.0f);
    building.stairs.direction = 1;  // east: towards +z
    flights = StairFlights(building);
    EXPECT_EQ(flights[1].x, 0.0f);
    EXPECT_FLOAT_EQ(flights[1].z, 1.1f);

    // Either condition alone gives no flights: stairs switched off with three floors, or stairs on
    // with a single floor that has nothing above to reach.
    building.stairs.enabled = false;
    EXPECT_TRUE(StairFlights(building).empty());
    building.stairs.enabled = true;
    building.floors = 1;
    EXPECT_TRUE(StairFlights(building).empty());
}

TEST(BuildBuilding, OneStoreyFlatRoofInTiles) {
    core::Scene scene = BuildingScene(8.0f, 6.0f);
    const Report report = BuildBuilding(scene, Record(scene).id, KitAssets());
    ASSERT_TRUE(report.ok) << report.message;
    // 8 m runs take three tiles, 6 m and 5.6 m two: 2 x (3 x 2) slabs, 2 x 3 + 2 x 2 walls.
    EXPECT_EQ(report.details,
              "22 pecas: 10 de parede, 12 de laje, 0 degraus (sem escada), 0 portas, 0 de telhado");
    // The root marker existed before the build and is not counted, neither here nor in the
    // record's piece list.
    EXPECT_EQ(report.created, 22);
    EXPECT_EQ(Record(scene).pieces.size(), 22u);
    EXPECT_GT(report.samples, 0);
    for (const core::SceneObject& o : scene.objects) {
        if (o.id == Record(scene).root) continue;
        EXPECT_EQ(o.parent, Record(scene).root);
        // Finding the prefix at position 0 is a starts-with test. The two escaped bytes are the
        // UTF-8 middle dot that separates the building's name from the piece's.
        EXPECT_EQ(o.name.rfind("Casa \xc2\xb7 ", 0), 0u) << o.name;
        // Long runs are split into tiles so that a piece is not stretched beyond four times its
        // kit width.
        EXPECT_LE(o.scaleX, 4.0f);
    }
    // The north wall is laid first. Its centre line lies half a wall thickness inside the 6 m
    // footprint, at -3.0 + 0.1, and its height is the 3.0 m storey less the 0.1 m slab it stands
    // on.
    const auto north = PiecesOf(scene, "quorin_kit_parede");
    ASSERT_FALSE(north.empty());
    EXPECT_FLOAT_EQ(north[0]->z, 0.1f - 3.0f);
    EXPECT_FLOAT_EQ(north[0]->scaleX, 8.0f / 3.0f);
    EXPECT_FLOAT_EQ(north[0]->scaleY, 2.9f);
}

// Every case spoils one thing in a valid scene and expects a refusal that leaves the scene as it
// was. The lambdas capture nothing, which is what lets them convert to the plain function pointer
// in the table.
TEST(BuildBuilding, RefusalsBeforeAnythingChanges) {
    struct Case {
        const char* what;
        void (*prepare)(core::Scene&);
        const char* code;
        std::string message;
    };
    const Case cases[] = {
        {"version", [](core::Scene& s) { Record(s).generator = 2; }, "unsupported",
         "A construcao usa o gerador 2; este editor so tem o 1."},
        {"root", [](core::Scene& s) { s.objects.clear(); }, "not_found",
         "A raiz 1 da construcao nao existe."},
        {"door sill",
         [](core::Scene& s) { Record(s).openings = {Opening(0, 0.0f, 0.9f, 2.1f, 0.05f, false)}; },
         "invalid_argument",
         "O vao de porta 0 precisa de peitoril 0 e pelo menos 0.80 x 2.00 m para quem anda "
         "(raio 0,3 m, altura 1,8 m) passar."},
        {"windows 1.25 apart",
         [](core::Scene& s) {
             // The windows do not touch: their facing edges are at 0.6 and 0.65 m. The 0.05 m of
             // wall left between them is too little, so they count as overlapping.
             Record(s).openings = {Opening(2, 0.0f, 1.2f, 1.0f, 1.0f, true),
                                   Opening(2, 1.25f, 1.2f, 1.0f, 1.0f, true)};
         },
         "invalid_argument", "Os vaos 0 e 1 se sobrepoem na mesma parede."},
        {"windows 1.3 apart in single precision",
         [](core::Scene& s) {
             // On paper the gap is 1.3 - 1.2 = 0.1 m, but 1.3f is stored slightly below 1.3 and
             // 1.2f slightly above 1.2, so the real gap falls just short. The opening on another
             // wall comes first to show that the message numbers openings across the whole list,
             // not per wall.
             Record(s).openings = {Opening(1, 0.0f, 0.5f, 1.0f, 1.0f, true),
                                   Opening(2, 0.0f, 1.2f, 1.0f, 1.0f, true),
                                   Opening(2, 1.3f, 1.2f, 1.0f, 1.0f, true)};
         },
         "invalid_argument", "Os vaos 1 e 2 se sobrepoem na mesma parede."},
        {"stairs out of the walls",
         [](core::Scene& s) {
             // The inner face is at 3.0 - 0.2 = 2.8 m, so the foot at 2.9 is already in the wall.
             // The far end, 2.9 - 4.2 = -1.3, would fit; both ends have to be checked.
             Record(s).width = 6.0f;
             Record(s).floors = 2;
             Record(s).stairs.enabled = true;
             Record(s).stairs.z = 2.9f;
         },
         "invalid_argument",
         "A escada do andar 0 nao cabe: um lance de 4.20 m (15 degraus de 0.20 x 0.28 m) sai "
         "das paredes. Mude o pe da escada, a direcao ou a pegada."},
    };
    for (const Case& c : cases) {
        core::Scene scene = BuildingScene(8.0f, 6.0f);
        c.prepare(scene);
        // Taken after the case has spoiled the scene, so a difference can come only from
        // BuildBuilding. The digest includes raw terrain bits, which would reveal levelling done
        // before the refusal.
        const std::string before = test::SceneDigest(scene);
        const Report report = BuildBuilding(scene, 2, KitAssets());
        EXPECT_EQ(report.code, c.code) << c.what;
        EXPECT_EQ(report.message, c.message) << c.what;
        EXPECT_EQ(test::SceneDigest(scene), before) << c.what;
    }
    core::Scene scene = BuildingScene(8.0f, 6.0f);
    EXPECT_EQ(BuildBuilding(scene, 9, KitAssets()).message, "Nenhuma construcao com id 9.");
}

// The accepting side of the limits above: a door with no sill and more than the least size, stairs
// that stay between the walls, and two north windows 1.4 m apart, which leaves 0.2 m of wall
// between them.
TEST(BuildBuilding, OpeningsThatPass) {
    core::Scene scene = BuildingScene(6.0f, 6.0f);
    Record(scene).floors = 2;
    Record(scene).stairs.enabled = true;
    Record(scene).stairs.z = 2.1f;  // the run reaches z = -2.1, inside +-2.8
    Record(scene).openings = {Opening(2, -1.8f, 0.9f, 2.1f, 0.0f, false),
                              Opening(0, 0.0f, 1.2f, 1.0f, 1.0f, true),
                              Opening(0, 1.4f, 1.2f, 1.0f, 1.0f, true)};
    const Report report = BuildBuilding(scene, 2, KitAssets());
    ASSERT_TRUE(report.ok) << report.message;
    EXPECT_NE(report.details.find("15 degraus (15 por lance, espelho 0.20 m), 1 portas"),
              std::string::npos)
        << report.details;
}

// A rebuild removes the pieces the record lists and lays new ones, so hand edits to pieces are
// lost while the root stays, with its height and scale reset. It is refused when a foreign object
// hangs from a piece.
TEST(BuildBuilding, RegeneratesOverMovedAndDeletedPiecesAndKeepsTheRoot) {
    core::Scene scene = BuildingScene(8.0f, 6.0f);
    ASSERT_TRUE(BuildBuilding(scene, 2, KitAssets()).ok);
    // A copy, since the rebuild replaces the record's list and the old ids are needed for
    // comparison.
    const std::vector<int> first = Record(scene).pieces;
    scene.objects[3].x = scene.objects[3].x + 2.0f;
    // The erased piece's id stays in the record, so the rebuild meets an id with no object. It
    // must skip it, hence one fewer removed than was first built.
    scene.objects.erase(scene.objects.begin() + 5);
    Record(scene).pieces.push_back(Record(scene).root);  // an old record listing its root
    scene.objects[0].y = 0.7f;
    scene.objects[0].scaleX = 2.0f;
    const Report report = BuildBuilding(scene, 2, KitAssets());
    ASSERT_TRUE(report.ok) << report.message;
    EXPECT_EQ(report.removed, static_cast<int>(first.size()) - 1);
    EXPECT_EQ(report.created, static_cast<int>(first.size()));
    EXPECT_EQ(scene.objects.size(), first.size() + 1);
    // The root was put in the piece list above, so removing every listed id without an exception
    // would delete it and orphan the new pieces.
    EXPECT_EQ(scene.objects[0].id, Record(scene).root);
    EXPECT_EQ(scene.objects[0].y, 0.0f);
    EXPECT_EQ(scene.objects[0].scaleX, 1.0f);
    // New pieces take fresh ids above all the old ones instead of reusing them.
    EXPECT_GT(Record(scene).pieces.front(), first.back());

    core::SceneObject lamp;
    lamp.id = scene.nextId++;
    lamp.asset = "lampiao";
    // Rebuilding would delete this parent and leave the lamp attached to nothing, so the generator
    // reports a conflict and names both ids.
    lamp.parent = Record(scene).pieces[4];
    scene.objects.push_back(lamp);
    const Report blocked = BuildBuilding(scene, 2, KitAssets());
    EXPECT_EQ(blocked.code, "conflict");
    EXPECT_EQ(blocked.message, "O objeto " + std::to_string(lamp.id) + " esta preso a peca " +
                                   std::to_string(lamp.parent) +
                                   " da construcao; solte-o antes de regerar.");
}

// The ground within the footprint plus 0.5 m takes the height found at the root, and beyond a
// further 2 m it is untouched. A shifted, turned building on bumpy ground checks that the
// rectangle follows the root's position and yaw.
TEST(BuildBuilding, LevelsTheFootprintAndBlendsOverTwoMetres) {
    const auto bumps = [](float x, float z) {
        return 2.0f * core::TerrainHeightfield::Noise(x / 5.0f, z / 5.0f, 7u);
    };
    core::Scene scene = BuildingScene(8.0f, 6.0f, 10.0f, -5.0f);
    scene.terrain.Fill(bumps);
    scene.objects[0].yaw = 0.5f;
    const core::Scene before = scene;
    // Read before the build, because the build itself changes the terrain around the root.
    const float h0 = scene.terrain.Height(10.0f, -5.0f);
    ASSERT_TRUE(BuildBuilding(scene, 2, KitAssets()).ok);
    const core::Terrain& t = scene.terrain;
    const float cell = t.width / static_cast<float>(t.samples - 1);
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    int inside = 0;
    for (int k = 0; k < t.samples; ++k) {
        for (int i = 0; i < t.samples; ++i) {
            // Sample i lies at -64 + i metres, half the 128 m map to the left of the origin;
            // taking away the root's position gives the offset from the building.
            const float dx = -64.0f + static_cast<float>(i) * cell - 10.0f;
            const float dz = -64.0f + static_cast<float>(k) * cell + 5.0f;
            // Turns the world offset back by the root's yaw, so the rectangle can be tested along
            // its own axes.
            const float lx = dx * c - dz * s;
            const float lz = dx * s + dz * c;
            // Negative inside the 9 x 7 m rectangle, which is the 8 x 6 m footprint with 0.5 m
            // added on each side. Past a corner it is smaller than the true distance, so a value
            // above 2 m still means the sample is beyond the blend.
            const float d = std::max(std::fabs(lz) - 3.5f, std::fabs(lx) - 4.5f);
            const std::size_t at = static_cast<std::size_t>(k * t.samples + i);
            // The centimetre of slack here and at the outer limit skips samples whose side would
            // hang on rounding. The band between the two is left unchecked.
            if (d < -0.01f) {
                ASSERT_EQ(t.heights[at], h0);
                ++inside;
            } else if (d > 2.01f) {
                ASSERT_EQ(t.heights[at], before.terrain.heights[at]);
            }
        }
    }
    // Guards against the loop passing because no sample fell inside; a 9 x 7 m area at one-metre
    // spacing holds about 63.
    EXPECT_GT(inside, 20);

    core::Scene bare = BuildingScene(8.0f, 6.0f);
    // Without heights there is nothing to level, yet the building is still laid and the root stays
    // at height 0.
    bare.terrain.heights.clear();
    const Report report = BuildBuilding(bare, 2, KitAssets());
    ASSERT_TRUE(report.ok);
    EXPECT_EQ(report.samples, 0);
    EXPECT_EQ(bare.objects[0].y, 0.0f);
}

TEST(BuildBuilding, WindowSillLintelAndDoorLeaves) {
    core::Scene scene = BuildingScene(8.0f, 6.0f);
    Record(scene).floor_height = 3.0f;
    Record(scene).openings = {Opening(1, 0.0f, 1.0f, 1.2f, 1.0f, true),
                              Opening(0, -2.0f, 0.9f, 2.1f, 0.0f, false),
                              Opening(2, 1.0f, 3.8f, 2.2f, 0.0f, false)};
    ASSERT_TRUE(BuildBuilding(scene, 2, KitAssets()).ok);
    bool sill = false;
    bool lintel = false;
    for (const core::SceneObject* wall : PiecesOf(scene, "quorin_kit_parede")) {
        // Keeps the pieces on the east wall's centre line, 4.0 - 0.1, whose middle lies within the
        // window's half width, so the stretches beside the window drop out.
        if (wall->x != 4.0f - 0.1f || std::fabs(wall->z) > 0.5f) continue;
        sill = sill || (wall->y == 0.1f && wall->scaleY == 1.0f);
        // The window ends 1.0 + 1.2 = 2.2 m above the 0.1 m slab, and the lintel fills the
        // remaining 2.9 - 2.2 = 0.7 m of wall.
        lintel = lintel || (wall->y == 0.1f + 2.2f && std::fabs(wall->scaleY - 0.7f) < 1e-5f);
    }
    EXPECT_TRUE(sill);
    EXPECT_TRUE(lintel);

    const auto doors = PiecesOf(scene, "quorin_kit_porta");
    // The window gets no leaf. The two door leaves come in the order of the openings list, north
    // before south.
    ASSERT_EQ(doors.size(), 2u);
    const core::SceneObject& north = *doors[0];
    EXPECT_FLOAT_EQ(north.z, -3.0f + 0.1f);
    EXPECT_FLOAT_EQ(north.x, -2.0f);
    ASSERT_TRUE(north.door.has_value());
    EXPECT_EQ(north.door->open_angle, -90.0f);
    // The leaf is 0.04 m narrower than its opening, 0.9 - 0.04 = 0.86, and the hinge sits 0.01 in
    // from its edge: 0.01 - 0.43 = -0.42.
    EXPECT_FLOAT_EQ(north.door->pivot_x, 0.01f - 0.86f * 0.5f);
    EXPECT_TRUE(north.door->Valid());
    // 3.76 m of leaf is held at four kit leaves (3.6 m); its hinge follows the leaf.
    const core::SceneObject& south = *doors[1];
    EXPECT_EQ(south.door->open_angle, 90.0f);
    EXPECT_EQ(south.scaleX, 4.0f);
    EXPECT_FLOAT_EQ(south.door->pivot_x, 0.01f - 1.8f);
    EXPECT_TRUE(south.door->Valid());
}

TEST(BuildBuilding, StepsRoofAndNames) {
    core::Scene scene = BuildingScene(8.0f, 6.0f);
    // The accented letter takes bytes 40 and 41, so shortening the name to 40 bytes would cut it
    // in half. The expected piece name keeps the 39 letters before it and drops the whole
    // character.
    Record(scene).name = std::string(39, 'b') + "\xc3\xa9 e mais";
    Record(scene).floors = 2;
    Record(scene).stairs.enabled = true;
    Record(scene).stairs.z = 2.0f;
    Record(scene).roof = 1;
    Record(scene).roof_height = 1.5f;
    const Report report = BuildBuilding(scene, 2, KitAssets());
    ASSERT_TRUE(report.ok) << report.message;
    const auto steps = PiecesOf(scene, "quorin_kit_degrau");
    ASSERT_EQ(steps.size(), 15u);
    EXPECT_EQ(steps[0]->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(steps[0]->scaleZ, 0.28f);
    // The last step is as tall as the storey, 15 x 0.2 = 3.0, not one rise: it fills the space
    // down to the floor.
    EXPECT_FLOAT_EQ(steps[14]->scaleY, 3.0f);
    // The first step's centre is half a 0.28 m tread from the foot at z = 2.0, towards -z.
    EXPECT_FLOAT_EQ(steps[0]->z, 2.0f - 0.14f);
    // 8.6 m of ridge in three tiles, one tile up each 3.65 m slope.
    const auto roof = PiecesOf(scene, "quorin_kit_telhado");
    ASSERT_EQ(roof.size(), 6u);
    // Each slope rises 1.5 m over half the 6 m depth. The first tiles belong to the north slope,
    // which tilts by the negative angle, and the last to the south.
    EXPECT_FLOAT_EQ(roof[0]->pitch, -std::atan2(1.5f, 3.0f));
    EXPECT_LT(roof[0]->z, 0.0f);
    EXPECT_GT(roof[5]->z, 0.0f);
    EXPECT_NE(report.details.find(", 6 de telhado"), std::string::npos);
    EXPECT_EQ(steps[0]->name, std::string(39, 'b') + " \xc2\xb7 degrau");
    for (const core::SceneObject& o : scene.objects) EXPECT_TRUE(core::ValidUtf8(o.name));
}

TEST(BuildBuilding, LayoutLimits) {
    core::Scene missing = BuildingScene(8.0f, 6.0f);
    Report report = BuildBuilding(missing, 2, {});
    EXPECT_EQ(report.code, "not_found");
    EXPECT_EQ(report.message, "A peca 'quorin_kit_piso' do kit nao esta na biblioteca.");

    core::Scene other = BuildingScene(8.0f, 6.0f);
    // Pieces are looked up under the record's kit name, so a table holding the same pieces under
    // the default name does not serve.
    Record(other).kit = "casas";
    EXPECT_FALSE(BuildBuilding(other, 2, KitAssets()).ok);
    EXPECT_TRUE(BuildBuilding(other, 2, KitAssets("casas")).ok);

    core::Scene full = BuildingScene(8.0f, 6.0f);
    // The root already fills the limit of one, so the pieces to come must be counted before any is
    // added.
    full.objectLimit = 1;
    report = BuildBuilding(full, 2, KitAssets());
    EXPECT_EQ(report.code, "limit_exceeded");
    EXPECT_EQ(report.message, "A construcao passaria do limite de 1 objetos do mapa.");
}

// One map that uses most of the layout at once: sloping noisy ground, a turned root, two storeys,
// stairs, a gable roof, openings on three walls and a partition. Changing any value here changes
// the pinned digest below.
core::Scene FixtureMap() {
    core::Scene scene = BuildingScene(9.0f, 7.0f, -12.0f, 8.0f);
    scene.terrain.Fill([](float x, float z) {
        return 1.5f * core::TerrainHeightfield::Noise(x / 9.0f, z / 9.0f, 5u) + 0.02f * z;
    });
    scene.objects[0].yaw = -0.8f;
    core::SceneBuilding& b = Record(scene);
    b.name = "Casa do moinho";
    b.floors = 2;
    b.floor_height = 2.8f;
    b.wall = 0.25f;
    b.roof = 1;
    b.roof_height = 2.0f;
    b.stairs.enabled = true;
    b.stairs.x = 3.0f;
    b.stairs.z = -1.5f;
    // Climbs towards +z: 2.8 m takes 14 steps, so the run goes from -1.5 to -1.5 + 3.92 = 2.42,
    // within the inner face at 3.25.
    b.stairs.direction = 2;
    b.stairs.width = 1.1f;
    b.openings = {Opening(2, -2.5f, 1.0f, 2.1f, 0.0f, false),
                  Opening(0, 1.0f, 1.4f, 1.1f, 0.9f, true),
                  Opening(1, 0.0f, 1.0f, 1.0f, 1.0f, true)};
    b.openings[2].floor = 1;
    core::BuildingPartition wall;
    wall.axis = 0;
    wall.at = 1.0f;
    // Runs from inner face to inner face across the depth: 7.0 / 2 - 0.25 = 3.25.
    wall.from = -3.25f;
    wall.to = 3.25f;
    wall.door_at = 0.0f;
    wall.door_width = 0.9f;
    b.partitions = {wall};
    return scene;
}

TEST(BuildBuilding, SameBitsOnEveryThreadAndRun) {
    const AssetTable assets = KitAssets();
    core::Scene reference = FixtureMap();
    const Report report = BuildBuilding(reference, 2, assets);
    ASSERT_TRUE(report.ok) << report.message;
    const std::string digest = test::SceneDigest(reference);
    const auto run = [&](core::Scene& scene) { BuildBuilding(scene, 2, assets); };
    // Each thread builds its own scene from FixtureMap and shares just the constant asset table,
    // so a differing digest points to hidden shared state or an order that varies between runs.
    for (const std::string& d : test::DigestsOnThreads(FixtureMap, run)) EXPECT_EQ(d, digest);
    EXPECT_EQ(report.details,
              "79 pecas: 28 de parede, 24 de laje, 14 degraus (14 por lance, espelho 0.20 m), 1 "
              "portas, 12 de telhado");
    // The same map in both builds.
    EXPECT_EQ(digest, "fab37b90b222a661babfddaa624881580fd18dc24a1f7b1f7d670febab525102");
}

}  // namespace
}  // namespace quorin
