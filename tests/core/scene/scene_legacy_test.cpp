// Maps saved by earlier releases (scene text versions 1 to 34) open upgraded
// to the current model and save again as a current text that reads back the same.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/scene/scene_format.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

// The first test reads every entry of this folder, so a file put here must be a readable scene, or
// that test stops at it.
const std::filesystem::path kLegacy = std::filesystem::path(QUORIN_TEST_DATA_DIR) / "legacy";

// An empty or unreadable fixture is reported by name, and the empty text still goes back to the
// caller, because a fatal assertion cannot be used in a function that returns a value.
std::string Fixture(const std::string& name) {
    const std::string text = test::ReadFileBytes(kLegacy / name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// A refused text fails the test but still returns a scene at its defaults. For this reason callers
// check container sizes with ASSERT_EQ before they index into them.
Scene Read(const std::string& name) {
    Scene scene;
    EXPECT_TRUE(ReadScene(Fixture(name), scene)) << name;
    return scene;
}

// Changes the first match only, so `from` must be long enough to hit the intended place. A missing
// `from` fails the test, as otherwise a fixture that had changed would go on unmodified. The
// second check keeps npos away from std::string::replace, which would throw.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A version-2 text whose 89 x 89 heights come from height(row, column).
template <class Height>
std::string Version2Text(Height height) {
    // 7921 is 89 * 89 and must agree with the loops below. In the line "1 0" the first number is
    // the next free id, and the map water will take it.
    std::string text = "QUORIN_SCENE_2\n1 0\nTERRAIN 7921 0\n";
    for (int r = 0; r < 89; ++r) {
        for (int c = 0; c < 89; ++c) {
            text += std::to_string(height(r, c));
            text += c == 88 ? '\n' : ' ';
        }
    }
    return text;
}

// Samples are stored row by row, so the last one, row 176 and column 176, is at 176 * 177 + 176 =
// 31328. The caller must have a grid of 177 x 177, since nothing here checks the size.
float At177(const Scene& s, int row, int column) {
    return s.terrain
        .heights[static_cast<std::size_t>(row) * 177 + static_cast<std::size_t>(column)];
}

// Each fixture is read, saved, read again and saved again. The two saved texts must be equal, so
// the upgrade happens once and a current text is a fixed point of reading and saving.
TEST(SceneLegacy, EveryFixtureReadsAndSavesAsACurrentTextThatReadsBackTheSame) {
    int fixtures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kLegacy)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::string text = test::ReadFileBytes(entry.path());
        Scene first;
        ASSERT_TRUE(ReadScene(text, first));
        const std::string written = SceneText(first);
        // Maps copied through other systems come with CR LF line ends.
        std::string crlf;
        // Each line feed becomes two characters and the others are copied as they are. The scene
        // read from this text must save to the same bytes as the one read from the original.
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        Scene fromCrlf;
        ASSERT_TRUE(ReadScene(crlf, fromCrlf));
        EXPECT_EQ(SceneText(fromCrlf), written);
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test: it gives 0 for the current header and npos for another one.
        EXPECT_EQ(written.rfind("QUORIN_SCENE_35\n", 0), 0u);
        Scene again;
        ASSERT_TRUE(ReadScene(written, again));
        EXPECT_EQ(SceneText(again), written);
        // Equal texts alone would not show a value that the writer drops both times, so the first
        // and second scenes are also compared directly.
        EXPECT_TRUE(SameSamples(first, again));
        EXPECT_EQ(again.terrain.bodies.size(), first.terrain.bodies.size());
        ++fixtures;
    }
    // With an empty folder the loop body would not run and the test would pass without checking a
    // single map.
    EXPECT_GT(fixtures, 0);
}

// Goes through four stages of the object line, in versions 1, 19, 23 and 34. Float values are
// compared exactly, which works because the literal and the number read from the text should round
// to the same float.
TEST(SceneLegacy, ObjectFormsFillTheMembersTheyCarryAndKeepDefaultsForTheRest) {
    const Scene a = Read("v01_objects.scene");
    ASSERT_EQ(a.objects.size(), 2u);
    const SceneObject& pine = a.objects[0];
    EXPECT_EQ(pine.id, 3);
    EXPECT_EQ(pine.asset, "arvore_pinho");
    EXPECT_EQ(pine.name, "");
    EXPECT_EQ(pine.x, 1.5f);
    EXPECT_EQ(pine.z, -2.0f);
    EXPECT_EQ(pine.yaw, 0.5f);
    EXPECT_EQ(pine.pitch, 0.0f);
    EXPECT_EQ(pine.roll, 0.0f);
    // A version 1 object comes out with one size on all three axes and is turned by yaw alone,
    // with pitch and roll left at 0.
    EXPECT_EQ(pine.scaleX, 1.25f);
    EXPECT_EQ(pine.scaleY, 1.25f);
    EXPECT_EQ(pine.scaleZ, 1.25f);
    EXPECT_TRUE(pine.solid);
    EXPECT_FALSE(a.objects[1].solid);
    EXPECT_EQ(a.objects[1].scaleY, 0.8f);

    const Scene b = Read("v19_object_names.scene");
    ASSERT_EQ(b.objects.size(), 2u);
    // The quotes belong to the name, so the reader has to take escaped quotes inside a quoted
    // string without ending it there.
    EXPECT_EQ(b.objects[0].name, "Casa \"grande\"");
    EXPECT_EQ(b.objects[0].pitch, 0.1f);
    EXPECT_EQ(b.objects[0].roll, 0.3f);
    EXPECT_EQ(b.objects[0].scaleZ, 1.5f);
    EXPECT_FALSE(b.objects[1].visible);
    EXPECT_TRUE(b.objects[1].locked);
    EXPECT_EQ(b.objects[1].parent, 1);
    // Body data is first expected from version 23, so an object of version 19 has to stay without
    // a body.
    EXPECT_EQ(b.objects[1].body, SceneObject::BodyNone);

    const Scene c = Read("v23_bodies.scene");
    ASSERT_EQ(c.objects.size(), 1u);
    EXPECT_EQ(c.objects[0].body, SceneObject::BodyDynamic);
    EXPECT_EQ(c.objects[0].mass, 12.5f);
    EXPECT_EQ(c.objects[0].friction, 0.7f);
    EXPECT_EQ(c.objects[0].restitution, 0.1f);
    EXPECT_FALSE(c.objects[0].character);

    const Scene d = Read("v34_characters.scene");
    ASSERT_EQ(d.objects.size(), 1u);
    const SceneObject& villager = d.objects[0];
    EXPECT_EQ(villager.body, SceneObject::BodyKinematic);
    EXPECT_TRUE(villager.character);
    EXPECT_TRUE(villager.hasLife);
    EXPECT_EQ(villager.life, 80.0f);
    EXPECT_EQ(villager.initialAnimation, "parado");
    EXPECT_EQ(villager.animationSpeed, 1.25f);
    EXPECT_EQ(villager.walkAnimation, "");
    EXPECT_EQ(villager.walkSpeed, 1.0f);
}

// The map water takes the next free id of the file and moves the sequence on by one: here it gets
// 7 and nextId becomes 8. Without that step the next new object would share its id with the water.
TEST(SceneLegacy, VersionOneGetsTheMapWaterWithTheNextIdAndEverythingElseAtDefaults) {
    const Scene s = Read("v01_objects.scene");
    EXPECT_EQ(s.nextId, 8);
    EXPECT_TRUE(s.terrain.heights.empty());
    EXPECT_TRUE(s.terrain.legacyField);
    EXPECT_EQ(s.name, "Mapa");
    // A new Scene starts at level 4, but a map from before the level was stored has to come out at
    // 0, so the reader cannot leave the member at its default.
    EXPECT_EQ(s.determinismLevel, 0);
    EXPECT_EQ(s.terrain.layers.size(), 4u);
    ASSERT_EQ(s.terrain.bodies.size(), 1u);
    const WaterBody& w = s.terrain.bodies[0];
    EXPECT_EQ(w.id, 7);
    // The name is compared as UTF-8 bytes. The second hex escape ends before the g, because g is
    // not a hex digit.
    EXPECT_EQ(w.name, "\xc3\x81gua");
    EXPECT_EQ(w.kind, WaterBody::Lake);
    EXPECT_TRUE(w.enabled);
    EXPECT_TRUE(w.outline.empty());
    EXPECT_EQ(w.level, -0.17f);
    EXPECT_EQ(w.textureScale, 2.0f);
    EXPECT_EQ(w.clarity, 1.4f);
    EXPECT_EQ(w.foam, 0.6f);
    EXPECT_EQ(w.style, 0);
}

// Compares the map water built from five old versions with the values each of them could hold.
// Members that a version did not store must equal those of the version 1 water.
TEST(SceneLegacy, MapWaterTakesItsValuesFromTheOldTerrainWaterAndMapLines) {
    struct Case {
        const char* fixture;
        int id;
        bool enabled;
        float level, clarity, waves, speed, foam, textureScale;
        int style;
        const char* firstMap;
    };
    // The rows show the values arriving in steps. Version 2 changes only the level, version 3 also
    // clarity, waves, speed and foam, version 8 can switch the water off, version 9 brings texture
    // scale and maps, and version 17 a style.
    const Case cases[] = {
        {"v02_terrain.scene", 4, true, 1.25f, 1.4f, 0.5f, 1.0f, 0.6f, 2.0f, 0, ""},
        {"v03_surface.scene", 3, true, -0.5f, 1.1f, 0.4f, 0.9f, 0.3f, 2.0f, 0, ""},
        {"v08_map_flags.scene", 2, false, -0.17f, 1.4f, 0.5f, 1.0f, 0.6f, 2.0f, 0, ""},
        {"v09_water_material.scene", 1, true, 0.5f, 1.2f, 0.6f, 1.1f, 0.7f, 3.0f, 0,
         "agua_cor.png"},
        {"v17_water_style.scene", 1, true, -1.0f, 0.5f, 0.2f, 0.3f, 0.1f, 4.0f, 2, "lodo.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Scene s = Read(c.fixture);
        ASSERT_EQ(s.terrain.bodies.size(), 1u);
        const WaterBody& w = s.terrain.bodies[0];
        EXPECT_EQ(w.id, c.id);
        // The water is the last thing to draw from the id sequence, so nextId is one above its id.
        EXPECT_EQ(s.nextId, c.id + 1);
        EXPECT_EQ(w.enabled, c.enabled);
        EXPECT_EQ(w.level, c.level);
        EXPECT_EQ(w.clarity, c.clarity);
        EXPECT_EQ(w.waves, c.waves);
        EXPECT_EQ(w.speed, c.speed);
        EXPECT_EQ(w.foam, c.foam);
        EXPECT_EQ(w.textureScale, c.textureScale);
        EXPECT_EQ(w.style, c.style);
        EXPECT_EQ(w.maps[0], c.firstMap);
        // None of these versions carries a swell, so it stays at 0.8. The version 28 sea is the
        // fixture that sets another value, 1.5.
        EXPECT_EQ(w.swellHeight, 0.8f);
    }
    // From version 26 the water section replaces the map water.
    const Scene lakes = Read("v26_water_bodies.scene");
    // Exactly two bodies means that no map water was added beside those of the section.
    ASSERT_EQ(lakes.terrain.bodies.size(), 2u);
    EXPECT_EQ(lakes.terrain.bodies[0].name, "Lago norte");
    EXPECT_EQ(lakes.terrain.bodies[0].outline.size(), 4u);
    EXPECT_FALSE(lakes.terrain.bodies[1].enabled);
    EXPECT_EQ(lakes.nextId, 4);
}

// 89 points a side become 2 * 89 - 1 = 177, which gives 177 * 177 = 31329 samples. Old point (r,
// c) lands on new point (2r, 2c), and the odd rows and columns in between are interpolated.
TEST(SceneLegacy, VersionTwoGridIsUpsampledOnTheTrianglesOfEachOldCell) {
    Scene flat;
    ASSERT_TRUE(ReadScene(Version2Text([](int, int) { return 5; }), flat));
    ASSERT_EQ(flat.terrain.heights.size(), 31329u);
    EXPECT_EQ(flat.terrain.samples, 177);
    // Reading heights has to advance the revision, since 0 is the value of a terrain that was
    // never changed.
    EXPECT_NE(flat.terrain.revision, 0u);
    // ASSERT_EQ stops at the first wrong sample, where EXPECT_EQ could print 31329 failures.
    for (float h : flat.terrain.heights) ASSERT_EQ(h, 5.0f);

    // Heights rising by 0.25 per old column rise by 0.125 per new column.
    std::string text = "QUORIN_SCENE_2\n1 0\nTERRAIN 7921 0\n";
    for (int r = 0; r < 89; ++r) {
        // Multiples of 0.25 survive the six decimals of std::to_string exactly. Only spaces
        // separate the numbers here, with no line end after a row, so the reader must accept both
        // layouts.
        for (int c = 0; c < 89; ++c) text += std::to_string(-10.0 + 0.25 * c) + " ";
    }
    Scene ramp;
    ASSERT_TRUE(ReadScene(text, ramp));
    // The first and last two rows and one in the middle cover both copied and interpolated rows.
    // Steps of 0.125 are exact in a float, so equality holds: column 3 lies between -9.75 and -9.5
    // and must be -9.625.
    for (int j : {0, 1, 88, 175, 176}) {
        for (int i = 0; i < 177; ++i) ASSERT_EQ(At177(ramp, j, i), -10.0f + 0.125f * i) << j;
    }

    // A checkerboard tells the diagonal split from a bilinear blend: a cell's
    // centre is the mean of its (y0, x0)-(y0 + 1, x0 + 1) diagonal, not of its
    // four corners.
    Scene board;
    ASSERT_TRUE(ReadScene(Version2Text([](int r, int c) { return ((r + c) % 2) * 8; }), board));
    struct Point {
        int row, column;
        float height;
    };
    // New point (1, 1) is the centre of the first old cell and has 0 at both ends of its diagonal,
    // so it must be 0, where a bilinear blend gives 4. At (1, 3) both ends are 8. The points at
    // 174 to 176 check the far border, where there is no further cell to read from.
    const Point points[] = {
        {0, 0, 0.0f},     {0, 2, 8.0f},     {2, 2, 0.0f},     {0, 1, 4.0f},
        {1, 0, 4.0f},     {1, 1, 0.0f},     {1, 3, 8.0f},     {3, 1, 8.0f},
        {3, 3, 0.0f},     {176, 176, 0.0f}, {176, 174, 8.0f}, {176, 175, 4.0f},
        {175, 176, 4.0f}, {175, 175, 0.0f}, {174, 176, 8.0f}, {175, 173, 8.0f},
    };
    for (const Point& p : points) {
        EXPECT_EQ(At177(board, p.row, p.column), p.height) << p.row << ", " << p.column;
    }

    // An uneven cell: corners h00 = 0, h01 = 2, h10 = 6, h11 = 4.
    Scene cell;
    ASSERT_TRUE(ReadScene(Version2Text([](int r, int c) {
                              // Keeps the index inside the 2 x 2 table; the rest of the grid is
                              // flat at 0.
                              if (r > 1 || c > 1) return 0;
                              const int corner[2][2] = {{0, 2}, {6, 4}};
                              return corner[r][c];
                          }),
                          cell));
    EXPECT_EQ(At177(cell, 0, 1), 1.0f);  // along the top edge
    EXPECT_EQ(At177(cell, 1, 0), 3.0f);  // along the left edge
    // (0 + 4) / 2 = 2. The other diagonal would give (2 + 6) / 2 = 4 and a bilinear blend 3, so
    // this one value tells the three methods apart.
    EXPECT_EQ(At177(cell, 1, 1), 2.0f);  // the diagonal's middle
    EXPECT_EQ(At177(cell, 2, 1), 5.0f);  // along the bottom edge
    EXPECT_EQ(At177(cell, 1, 2), 3.0f);  // along the right edge
}

// Reads sky lines from successive versions and checks the new values together with some that the
// version could not store, which must stay at their defaults.
TEST(SceneLegacy, SkyFormsSetOnlyTheValuesTheyCarry) {
    const Scene v11 = Read("v11_sky.scene");
    EXPECT_EQ(v11.environment.fog, 0.7f);
    EXPECT_EQ(v11.environment.sunIntensity, 1.0f);
    EXPECT_EQ(v11.environment.sunDirection, 0.0f);
    EXPECT_EQ(v11.environment.atmosphere, 0.5f);

    const Scene v12 = Read("v12_sky.scene");
    const Environment& e12 = v12.environment;
    EXPECT_EQ(e12.sunIntensity, 0.9f);
    EXPECT_EQ(e12.sunDirection, 30.0f);
    EXPECT_EQ(e12.atmosphere, 0.6f);
    EXPECT_EQ(e12.fog, 0.8f);
    EXPECT_EQ(e12.fogHeight, 150.0f);
    EXPECT_EQ(e12.rain, 0.2f);
    EXPECT_EQ(e12.moonPhase, 0.5f);

    const Scene v13 = Read("v13_skybox.scene");
    EXPECT_EQ(v13.environment.hour, 7.0f);
    EXPECT_EQ(v13.environment.skybox, "ceu_limpo.hdr");
    EXPECT_EQ(v13.environment.skyboxRotation, 45.0f);
    EXPECT_EQ(v13.environment.skyboxExposure, 1.5f);

    const Scene v14 = Read("v14_sky.scene");
    const Environment& e14 = v14.environment;
    EXPECT_EQ(e14.hour, 9.5f);
    EXPECT_EQ(e14.sunDirection, 45.0f);
    EXPECT_EQ(e14.fog, 0.9f);
    EXPECT_EQ(e14.fogHeight, 180.0f);
    EXPECT_EQ(e14.rain, 0.1f);
    // The moon phase is still 0.5 here, as in version 12; the version 15 fixture below is the
    // first one checked with another value.
    EXPECT_EQ(e14.moonPhase, 0.5f);

    EXPECT_EQ(Read("v15_sky.scene").environment.moonPhase, 0.25f);
    EXPECT_TRUE(Read("v16_weather.scene").environment.thunder);
    EXPECT_EQ(Read("v16_weather.scene").environment.windStrength, 1.0f);
    const Scene v21 = Read("v21_light.scene");
    EXPECT_EQ(v21.environment.windStrength, 1.5f);
    EXPECT_EQ(v21.environment.windDirection, -30.0f);
    EXPECT_EQ(v21.environment.sunTemperature, 5200.0f);
    EXPECT_EQ(v21.environment.ambientLight, 0.8f);
    // Gravity is 20 without a physics section, while the version 24 fixture brings its own 15.
    EXPECT_EQ(v21.physics.gravity, 20.0f);
    const Scene v24 = Read("v24_physics.scene");
    EXPECT_EQ(v24.physics.gravity, 15.0f);
    EXPECT_EQ(v24.physics.positionIterations, 4u);
    EXPECT_EQ(v24.physics.restitutionMix, 2);
}

// Up to version 11 the hour is derived from the night flag, 23 for night and 12 for day. From
// version 12 the sky line holds an hour, which wins even when it disagrees with the flag.
TEST(SceneLegacy, NightFlagMovesTheHourOnlyBeforeTheSkyStoredIt) {
    struct Case {
        const char* fixture;
        bool night;
        float hour;
    };
    // The version 11 and 12 rows sit on both sides of the change: both maps are flagged as night,
    // but one gets 23 and the other keeps its stored 15.
    const Case cases[] = {
        {"v01_objects.scene", false, 12.0f},  // no MAP line: day
        {"v08_map_flags.scene", true, 23.0f},
        {"v11_sky.scene", true, 23.0f},
        {"v10_layers.scene", false, 12.0f},
        {"v12_sky.scene", true, 15.0f},  // taken as read from version 12
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Scene s = Read(c.fixture);
        EXPECT_EQ(s.night, c.night);
        EXPECT_EQ(s.environment.hour, c.hour);
    }
}

// Layers go from a fixed set of four with one common scale, through a free list that still shares
// the scale, to a list in which each layer has its own.
TEST(SceneLegacy, OldLayerEntriesBecomeTheClassicLayersWithTheSharedScale) {
    const Scene v3 = Read("v03_surface.scene");
    const auto& l3 = v3.terrain.layers;
    ASSERT_EQ(l3.size(), 4u);
    EXPECT_EQ(l3[0].name, "Grama");
    EXPECT_EQ(l3[0].role, 1);
    EXPECT_EQ(l3[3].role, 3);
    EXPECT_EQ(l3[0].maps[0], "grama.png");
    EXPECT_EQ(l3[0].maps[1], "");
    EXPECT_EQ(l3[2].maps[0], "");
    EXPECT_EQ(l3[3].maps[0], "areia.png");
    // The old surface had one scale for the whole ground, so the upgrade copies it into each of
    // the four layers.
    for (const auto& layer : l3) EXPECT_EQ(layer.scale, 2.5f);
    EXPECT_EQ(v3.terrain.plantDensity, 0.8f);
    EXPECT_EQ(v3.terrain.plantScale, 1.2f);
    EXPECT_EQ(v3.terrain.plantSlope, 0.7f);
    EXPECT_EQ(v3.terrain.seed, 99u);
    // Plant density, scale and slope are kept even when no species results from the map.
    EXPECT_TRUE(v3.terrain.species.empty());

    const auto l4 = Read("v04_layer_maps.scene").terrain.layers;
    ASSERT_EQ(l4.size(), 4u);
    EXPECT_EQ(l4[0].maps[1], "g_normal.png");
    EXPECT_EQ(l4[2].maps[3], "r_oclusao.png");
    EXPECT_EQ(l4[1].maps[0], "t_cor.png");

    // The old surface with nothing painted and no names has no layers; with a
    // name it keeps the classic four, without automatic roles.
    EXPECT_TRUE(Read("v08_map_flags.scene").terrain.layers.empty());
    const auto l9 = Read("v09_water_material.scene").terrain.layers;
    ASSERT_EQ(l9.size(), 4u);
    for (const auto& layer : l9) EXPECT_EQ(layer.role, 0);
    EXPECT_EQ(l9[2].maps[0], "rocha.png");

    const auto l10 = Read("v10_layers.scene").terrain.layers;
    // The number of layers now comes from the file, here two, with name, role and colour of their
    // own. Both still receive the common scale of 3.
    ASSERT_EQ(l10.size(), 2u);
    EXPECT_EQ(l10[1].name, "Pedra");
    EXPECT_EQ(l10[1].role, 2);
    EXPECT_EQ(l10[1].r, 120);
    EXPECT_EQ(l10[0].scale, 3.0f);
    EXPECT_EQ(l10[1].scale, 3.0f);

    const auto l20 = Read("v20_layer_scale.scene").terrain.layers;
    ASSERT_EQ(l20.size(), 1u);
    // This scale stands at the end of the layer's own line. The test of refused texts removes it
    // and expects the map to be rejected.
    EXPECT_EQ(l20[0].scale, 2.25f);
}

// The old format had four fixed plants. One becomes a species if it has a sheet or covers some
// ground, and the others are dropped, so positions in the species list do not match the old plant
// numbers.
TEST(SceneLegacy, BuiltInPlantsBecomeSpeciesWhenTheyCoverGroundOrHaveASheet) {
    const Scene v5 = Read("v05_plant_sheets.scene");
    ASSERT_EQ(v5.terrain.species.size(), 2u);
    EXPECT_EQ(v5.terrain.species[0].name, "Capim");
    EXPECT_EQ(v5.terrain.species[0].sheet, "capim.png");
    EXPECT_EQ(v5.terrain.species[0].size, 1.0f);
    EXPECT_FALSE(v5.terrain.species[0].margin);
    EXPECT_EQ(v5.terrain.species[1].name, "Juncos de margem");
    EXPECT_EQ(v5.terrain.species[1].size, 3.0f);
    EXPECT_TRUE(v5.terrain.species[1].margin);
    // Choices came with version 6, so a version 5 plant gets choice 0.
    EXPECT_EQ(v5.terrain.species[1].choice, 0);

    const Scene v6 = Read("v06_plant_choices.scene");
    ASSERT_EQ(v6.terrain.species.size(), 1u);
    const auto& flowers = v6.terrain.species[0];
    EXPECT_EQ(flowers.name, "Flores silvestres");
    EXPECT_EQ(flowers.sheet, "flores.png");
    EXPECT_EQ(flowers.choice, 2);
    EXPECT_EQ(flowers.size, 1.35f);
    // This fixture has no plant samples. The flowers exist because of their sheet alone, and their
    // coverage stays empty instead of being filled with zeros.
    EXPECT_TRUE(flowers.coverage.empty());
    EXPECT_EQ(flowers.spin, 360.0f);
    EXPECT_EQ(flowers.density, 1.0f);

    // Coverage from the PLANTS samples: grass on one sample, ferns everywhere,
    // flowers and rushes nowhere and without a sheet.
    std::string text = "QUORIN_SCENE_4\n1 0\nTERRAIN 31329 -0.17\n";
    for (int k = 0; k < 31329; ++k) text += "0\n";
    text += "SURFACE 1.5 1 1 0.9 4217\n";
    for (int k = 0; k < 4; ++k) text += "\"\" \"\" \"\" \"\"\n";
    text += "WATER 1.4 0.5 1 0.6\nMATERIALS 0\nPLANTS 31329\n";
    // Each line holds one sample with a column per plant, grass first and ferns third. Sample 5 is
    // the only one with grass, so a shift by one sample or a mix-up of columns shows in the checks
    // below.
    for (int k = 0; k < 31329; ++k) text += k == 5 ? "0.5 0 1 0\n" : "0 0 1 0\n";
    Scene plants;
    ASSERT_TRUE(ReadScene(text, plants));
    // Flowers, the second plant, are left out, so ferns move up to index 1.
    ASSERT_EQ(plants.terrain.species.size(), 2u);
    const auto& grass = plants.terrain.species[0];
    EXPECT_EQ(grass.name, "Capim");
    ASSERT_EQ(grass.coverage.size(), 31329u);
    EXPECT_EQ(grass.coverage[5], 0.5f);
    EXPECT_EQ(grass.coverage[4], 0.0f);
    const auto& ferns = plants.terrain.species[1];
    EXPECT_EQ(ferns.name, "Samambaias");
    EXPECT_EQ(ferns.size, 1.7f);
    ASSERT_EQ(ferns.coverage.size(), 31329u);
    EXPECT_EQ(ferns.coverage[31328], 1.0f);
}

// A member that the species line of a version lacks must get the default of a new species, such as
// a spin of 360 in version 7 or a density of 1 in version 31.
TEST(SceneLegacy, SpeciesLinesGainTheirMembersVersionByVersion) {
    const auto v7 = Read("v07_species.scene").terrain.species;
    ASSERT_EQ(v7.size(), 1u);
    EXPECT_EQ(v7[0].name, "Trevo");
    EXPECT_EQ(v7[0].choice, 1);
    EXPECT_EQ(v7[0].size, 0.75f);
    EXPECT_EQ(v7[0].spin, 360.0f);
    EXPECT_EQ(v7[0].sizeVariation, 15.0f / 31.0f);

    const auto v20 = Read("v20_layer_scale.scene").terrain.species;
    ASSERT_EQ(v20.size(), 1u);
    EXPECT_EQ(v20[0].spin, 180.0f);
    EXPECT_EQ(v20[0].sizeVariation, 0.25f);
    EXPECT_EQ(v20[0].brightnessVariation, 0.1f);
    EXPECT_EQ(v20[0].hueVariation, 0.05f);
    EXPECT_EQ(v20[0].model, "");

    const auto v31 = Read("v31_species_model.scene").terrain.species;
    ASSERT_EQ(v31.size(), 1u);
    EXPECT_EQ(v31[0].model, "arbusto.glb");
    EXPECT_EQ(v31[0].density, 1.0f);
    const auto v32 = Read("v32_species_density.scene").terrain.species;
    ASSERT_EQ(v32.size(), 1u);
    EXPECT_EQ(v32[0].density, 0.4f);
}

TEST(SceneLegacy, LaterSectionsArriveWithTheirVersions) {
    const Scene v18 = Read("v18_waterfalls.scene");
    ASSERT_EQ(v18.waterfalls.size(), 1u);
    EXPECT_EQ(v18.waterfalls[0].id, 4);
    EXPECT_EQ(v18.waterfalls[0].width, 3.0f);
    EXPECT_EQ(v18.waterfalls[0].from, 0);
    // The waterfall has id 4 and the map water gets 5, because all kinds of things in a scene draw
    // from one id sequence.
    EXPECT_EQ(v18.terrain.bodies[0].id, 5);
    EXPECT_EQ(v18.determinismLevel, 0);

    EXPECT_EQ(Read("v22_determinism.scene").determinismLevel, 3);

    const Scene v25 = Read("v25_joints.scene");
    ASSERT_EQ(v25.joints.size(), 1u);
    EXPECT_EQ(v25.joints[0].a, 2);
    EXPECT_TRUE(v25.joints[0].limited);
    EXPECT_EQ(v25.joints[0].upper, 90.0f);
    EXPECT_EQ(v25.terrain.bodies.back().id, 4);
    // The joint line starts with id 3, the map water takes 4, and 5 is left as the next free id.
    EXPECT_EQ(v25.nextId, 5);

    const Scene v27 = Read("v27_waterfall_links.scene");
    ASSERT_EQ(v27.waterfalls.size(), 1u);
    EXPECT_EQ(v27.waterfalls[0].from, 1);
    EXPECT_EQ(v27.waterfalls[0].to, 2);

    const Scene v28 = Read("v28_sea.scene");
    ASSERT_EQ(v28.terrain.bodies.size(), 1u);
    EXPECT_EQ(v28.terrain.bodies[0].kind, WaterBody::Sea);
    EXPECT_EQ(v28.terrain.bodies[0].swellHeight, 1.5f);
    EXPECT_EQ(v28.terrain.bodies[0].swellDirection, 90.0f);

    const Scene v29 = Read("v29_small_grid.scene");
    // The side follows from the number of heights: 9 samples make a 3 x 3 grid, and index 4 is its
    // centre.
    EXPECT_EQ(v29.terrain.samples, 3);
    ASSERT_EQ(v29.terrain.heights.size(), 9u);
    EXPECT_EQ(v29.terrain.heights[4], 4.0f);
    EXPECT_EQ(v29.terrain.minHeight, -12.0f);
    EXPECT_EQ(v29.objectLimit, 600);

    const Scene v30 = Read("v30_height_range.scene");
    EXPECT_EQ(v30.terrain.samples, 2);
    EXPECT_EQ(v30.terrain.minHeight, -100.0f);
    EXPECT_EQ(v30.terrain.maxHeight, 250.0f);
    // 200 lies above the usual range of -12 to 30, so it survives only if the range of the file is
    // taken over before heights are limited.
    EXPECT_EQ(v30.terrain.heights[1], 200.0f);
    ASSERT_EQ(v30.terrain.weights.size(), 4u);
    EXPECT_EQ(v30.terrain.weights[2][0], 0.5f);
    ASSERT_EQ(v30.terrain.species.size(), 1u);
    EXPECT_EQ(v30.terrain.species[0].coverage[3], 1.0f);

    // A map without samples outside the old round field holds as many objects
    // as any region.
    EXPECT_EQ(Read("v33_features.scene").objectLimit, MaxRegionObjects);
}

// Each text is a valid fixture with one edit, so that edit is the only reason for the refusal. The
// same fixtures are read successfully by the tests above.
TEST(SceneLegacy, TextsThatBreakTheirVersionsFormAreRefusedWhole) {
    const std::string v2 = Fixture("v02_terrain.scene");
    const std::string v8 = Fixture("v08_map_flags.scene");
    const std::string v18 = Fixture("v18_waterfalls.scene");
    const std::string v20 = Fixture("v20_layer_scale.scene");
    const std::string v23 = Fixture("v23_bodies.scene");
    const std::string v24 = Fixture("v24_physics.scene");
    const std::string v25 = Fixture("v25_joints.scene");
    const std::string v26 = Fixture("v26_water_bodies.scene");
    const std::string v28 = Fixture("v28_sea.scene");
    const std::string v29 = Fixture("v29_small_grid.scene");
    const std::string v30 = Fixture("v30_height_range.scene");
    const std::string v6 = Fixture("v06_plant_choices.scene");
    struct Case {
        const char* what;
        std::string text;
    };
    // An empty section counts too: "JOINTS 0" is refused in version 24 although it holds no joint.
    // Several cases change only the header number, which shows that the same body is judged by the
    // rules of the stated version.
    const Case cases[] = {
        {"layer line without its scale in version 20",
         Replace(v20, "\"\" \"\" \"\" \"\" 2.25", "\"\" \"\" \"\" \"\"")},
        {"version 25 without joints",
         Replace(v25, "JOINTS 1\n3 1 2 0 0.5 1 0 0 1 0 1 -90 90 0 0 0 0\n", "")},
        {"version 24 with joints", Replace(v24, "DETERMINISM", "JOINTS 0\nDETERMINISM")},
        {"version 26 with a water material line",
         Replace(v26, "MATERIALS 0", "WATERMATERIAL 2 \"\" \"\" \"\" \"\"\nMATERIALS 0")},
        {"version 2 with a full grid", Replace(v2, "TERRAIN 0", "TERRAIN 31329")},
        {"version 28 with a square grid other than 177",
         Replace(v29, "QUORIN_SCENE_29", "QUORIN_SCENE_28")},
        {"version 29 with a height range", Replace(v29, "TERRAIN 9", "TERRAIN 9 -12 30")},
        {"version 30 without a height range", Replace(v30, "TERRAIN 4 -100 250", "TERRAIN 4")},
        {"sea in version 27", Replace(v28, "QUORIN_SCENE_28", "QUORIN_SCENE_27")},
        {"map-water flag 2", Replace(v8, "88 88 1 1 0 1", "88 88 1 1 2 1")},
        {"missing old-surface flag", Replace(v8, "88 88 1 1 0 1", "88 88 1 0 1")},
        {"solid flag 2 in form A", Replace(v18, "1.5 2 1", "1.5 2 2")},
        {"body 3 in form C", Replace(v23, "0 0 1 12.5", "0 0 3 12.5")},
        {"waterfall links before version 27", Replace(v18, "0.9 0.4", "0.9 0.4 0 0")},
        {"plant sheets without choices in version 6", Replace(v6, "0 2 0 0\n", "")},
        {"plant samples not filling the grid", Replace(v6, "PLANTS 0", "PLANTS 4")},
        {"token after the last line", v2 + "SURFACE\n"},
        {"version 35 header on an old body", Replace(v8, "QUORIN_SCENE_8", "QUORIN_SCENE_35")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene target;
        // The marker differs from the default name "Mapa", so the check below catches both a
        // partly filled scene and one that was reset before the refusal.
        target.name = "intocado";
        EXPECT_FALSE(ReadScene(c.text, target));
        EXPECT_EQ(target.name, "intocado");
    }
}

// The water needs one id and nextId must still fit after it. 999999998 works and leaves 999999999,
// but starting at 999999999 is refused. 2147483647 is the largest 32-bit int, so adding one to it
// would overflow.
TEST(SceneLegacy, MapWaterNeedsRoomInTheIdSequence) {
    Scene target;
    EXPECT_FALSE(ReadScene("QUORIN_SCENE_1\n2147483647 0\n", target));
    EXPECT_FALSE(ReadScene("QUORIN_SCENE_1\n999999999 0\n", target));
    EXPECT_TRUE(ReadScene("QUORIN_SCENE_1\n999999998 0\n", target));
    EXPECT_EQ(target.terrain.bodies[0].id, 999999998);
}

}  // namespace
}  // namespace quorin::core
