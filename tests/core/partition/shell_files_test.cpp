/*
 * These tests cover the two text files that hold what a partitioned world keeps outside its cells,
 * the shell in world.scene and the shared features in world.features, and the making of flat
 * cells. A full map is reduced to a shell, written and read back, and the feature lists make the
 * same round trip. Refusals are checked by exact message and by the output argument keeping its
 * earlier value. FeaturesProblem then tests features against a manifest, whose nextId and extent
 * bound the ids and positions it accepts.
 */
#include "core/partition/shell_files.h"

#include <gtest/gtest.h>

#include <string>

#include "core/scene/features.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"

namespace quorin::core::partition {
namespace {

// Two nodes at x = -10 and x = 10 lie well inside the map, so the road is valid as it stands.
// Callers supply the id and must keep it unique within their scene.
SceneRoad Road(int id) {
    SceneRoad r;
    r.id = id;
    r.nodes = {RoadNode{-10, 0, 6, false, 0}, RoadNode{10, 0, 6, false, 0}};
    return r;
}

SceneRegion Region(int id) {
    SceneRegion g;
    g.id = id;
    g.polygon = {{0, 0}, {20, 0}, {0, 20}};
    return g;
}

// A small map with a bit of everything a shell must drop.
Scene FullMap() {
    // Each id is taken from nextId and then counted up, so nextId ends above every id in use.
    // Heights and coverage share one 177 x 177 grid.
    Scene s;
    s.name = "Vale";
    s.night = true;
    s.environment.hour = 18.5f;
    s.terrain.minHeight = -20.0f;
    s.terrain.maxHeight = 60.0f;
    s.terrain.heights = SharedGrid<float>(177u * 177u, 3.0f);
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    grass.coverage = SharedGrid<float>(177u * 177u, 0.5f);
    s.terrain.species.push_back(grass);
    SceneObject rock;
    rock.id = s.nextId++;
    rock.asset = "pedra";
    s.objects.push_back(rock);
    WaterBody lake;
    lake.id = s.nextId++;
    s.terrain.bodies.push_back(lake);
    s.roads.push_back(Road(s.nextId++));
    s.regions.push_back(Region(s.nextId++));
    return s;
}

// Cells -1 to 1 on both axes. The nextId of 100 is the bound the joint tests rely on: ids and
// object references must stay below it.
WorldManifest Manifest() {
    WorldManifest m;
    m.extent = {-1, -1, 1, 1};
    m.minHeight = -20.0f;
    m.maxHeight = 60.0f;
    m.nextId = 100;
    return m;
}

TEST(ShellFiles, ShellOfMapKeepsSettingsAndDropsContent) {
    const Scene map = FullMap();
    // Proves the source map is valid first, so that any difference found below comes from ShellOf.
    ASSERT_TRUE(Valid(map)) << FeatureProblem(map);
    const Scene shell = ShellOf(map);
    // ShellOf starts ids afresh, whereas ShellText further down carries the map's own nextId.
    EXPECT_EQ(shell.nextId, 1);
    EXPECT_EQ(shell.name, "Vale");
    EXPECT_TRUE(shell.night);
    EXPECT_EQ(shell.environment.hour, 18.5f);
    EXPECT_EQ(shell.terrain.minHeight, -20.0f);
    ASSERT_EQ(shell.terrain.species.size(), 1u);
    // A species survives as a setting, but its painted coverage is dropped.
    EXPECT_TRUE(shell.terrain.species[0].coverage.empty());

    // ShellText keeps the map's next id but writes nothing placed or sampled.
    const std::string text = ShellText(map);
    Scene read;
    // Read with the general scene reader, not ReadShell, so that leftover content would show up
    // here instead of being refused.
    ASSERT_TRUE(ReadScene(text, read));
    EXPECT_EQ(read.nextId, map.nextId);
    EXPECT_TRUE(read.objects.empty());
    EXPECT_TRUE(read.terrain.heights.empty());
    EXPECT_TRUE(read.terrain.bodies.empty());
    EXPECT_TRUE(read.roads.empty());
    EXPECT_TRUE(read.regions.empty());
    EXPECT_EQ(read.terrain.width, 8.0f);
    EXPECT_FALSE(read.terrain.legacyField);

    Scene back;
    std::string error;
    ASSERT_TRUE(ReadShell(text, back, error)) << error;
    // Writing what was read gives the same text, so repeated load and save cycles do not make the
    // shell drift.
    EXPECT_EQ(ShellText(back), text);
    EXPECT_EQ(back.terrain.samples, 2);
}

TEST(ShellFiles, ReadShellRefusals) {
    // An earlier error text that each refusal must replace with its own message.
    const std::string keep = "nada";
    struct Case {
        const char* label;
        std::string text;
        const char* message;
    };
    // Each scene below carries a single kind of content that a shell may not have, so each case
    // tests one reason for refusal.
    Scene withSamples;
    withSamples.terrain.heights = SharedGrid<float>(177u * 177u, 1.0f);
    Scene withObject;
    SceneObject o;
    o.id = withObject.nextId++;
    o.asset = "pedra";
    withObject.objects.push_back(o);
    Scene withRoad;
    withRoad.roads.push_back(Road(withRoad.nextId++));
    Scene roadOutside;
    roadOutside.roads.push_back(Road(roadOutside.nextId++));
    // The same road with one end moved to x = 500 leaves the map. The scene itself then fails to
    // read, which gives the "not valid" message instead of the one about features.
    roadOutside.roads[0].nodes[1].x = 500.0f;
    const Case cases[] = {
        {"samples", SceneText(withSamples),
         "world.scene tem objetos, amostras, agua ou features (a casca nao tem)"},
        {"object", SceneText(withObject),
         "world.scene tem objetos, amostras, agua ou features (a casca nao tem)"},
        {"road", SceneText(withRoad),
         "world.scene tem objetos, amostras, agua ou features (a casca nao tem)"},
        {"road outside", SceneText(roadOutside), "world.scene nao e um QUORIN_SCENE valido"},
        {"garbage", "QUORIN_SCENE_ lixo", "world.scene nao e um QUORIN_SCENE valido"},
    };
    for (const Case& c : cases) {
        // The output starts with known content, so the comparison at the end of the loop shows
        // that a refused read changed nothing in it.
        Scene shell = EmptyShell("Antes", 0.0f, 10.0f);
        const std::string before = ShellText(shell);
        std::string error = keep;
        EXPECT_FALSE(ReadShell(c.text, shell, error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        EXPECT_EQ(ShellText(shell), before) << c.label;
    }

    // A region alone is not refused; it is dropped.
    Scene withRegion;
    withRegion.regions.push_back(Region(withRegion.nextId++));
    Scene shell;
    std::string error;
    ASSERT_TRUE(ReadShell(SceneText(withRegion), shell, error)) << error;
    EXPECT_TRUE(shell.regions.empty());
}

TEST(ShellFiles, EmptyShellRangesHeights) {
    struct Case {
        float wishMin, wishMax, min, max;
    };
    // Heights are held between -4000 and 8000 with at least 4 m between them. A wish of -5000 to
    // -4998 first clamps to -4000 on both ends, then the maximum rises to -3996. At the ceiling
    // the minimum gives way instead: 7999 to 8100 becomes 7996 to 8000.
    const Case cases[] = {
        {-5000.0f, -4998.0f, -4000.0f, -3996.0f},
        {7999.0f, 8100.0f, 7996.0f, 8000.0f},
        {0.0f, 2.0f, 0.0f, 4.0f},
        {-12.0f, 30.0f, -12.0f, 30.0f},
    };
    for (const Case& c : cases) {
        const Scene shell = EmptyShell("Novo", c.wishMin, c.wishMax);
        EXPECT_EQ(shell.terrain.minHeight, c.min) << c.wishMin;
        EXPECT_EQ(shell.terrain.maxHeight, c.max) << c.wishMax;
        EXPECT_TRUE(shell.terrain.layers.empty());
        EXPECT_EQ(shell.name, "Novo");
        EXPECT_TRUE(Valid(shell));
    }
}

TEST(ShellFiles, FlatCellClampsIntoTheLegalRange) {
    const Scene shell = ShellOf(FullMap());
    struct Case {
        float height, min, max, expected;
    };
    // The range is corrected first and the height is clamped into the result. With 0 to 40, a
    // height of 50 gives 40 and -10 gives 0.
    const Case cases[] = {
        {50.0f, 0.0f, 40.0f, 40.0f},
        {-10.0f, 0.0f, 40.0f, 0.0f},
        {12.5f, 0.0f, 40.0f, 12.5f},
        // A wish below the legal floor: the samples follow the ranged minimum.
        {-4500.0f, -5000.0f, 10.0f, -4000.0f},
        // A maximum narrower than 4 m is widened, and the height may use it.
        {3.0f, 0.0f, 1.0f, 3.0f},
    };
    for (const Case& c : cases) {
        const CellData cell = FlatCell(CellKey{2, -1}, shell, c.height, c.min, c.max, 77);
        EXPECT_EQ(cell.key, (CellKey{2, -1}));
        EXPECT_EQ(cell.scene.name, "Celula 2_-1");
        EXPECT_EQ(cell.scene.nextId, 77);
        EXPECT_EQ(cell.scene.objectLimit, 600);
        const Terrain& t = cell.scene.terrain;
        EXPECT_EQ(t.width, 256.0f);
        // 257 samples over 256 m put one on each metre, both borders included. That makes 257 x
        // 257 = 66049 heights, and index 66048 is the far corner.
        EXPECT_EQ(t.samples, 257);
        ASSERT_EQ(t.heights.size(), 66049u);
        EXPECT_EQ(t.heights[0], c.expected) << c.height;
        EXPECT_EQ(t.heights[66048], c.expected) << c.height;
        EXPECT_TRUE(t.species.size() == 1 && t.species[0].coverage.empty());
        EXPECT_TRUE(Valid(cell.scene)) << c.height;
    }
    // Two cells built from the same arguments still get different, non-zero terrain revisions.
    // Equal revisions therefore can't be expected from equal content.
    const CellData a = FlatCell(CellKey{0, 0}, shell, 0.0f, 0.0f, 40.0f, 1);
    const CellData b = FlatCell(CellKey{0, 0}, shell, 0.0f, 0.0f, 40.0f, 1);
    EXPECT_NE(a.scene.terrain.revision, 0u);
    EXPECT_NE(a.scene.terrain.revision, b.scene.terrain.revision);
}

// Ids 5 to 8 are distinct and below the manifest's nextId of 100. The joint names object 10 as its
// first object and leaves the second at its default, which FeaturesProblem accepts.
WorldFeatures SampleFeatures() {
    WorldFeatures f;
    f.shell = EmptyShell("Mundo", -20.0f, 60.0f);
    WaterBody lake;
    lake.id = 5;
    lake.outline = {{0, 0}, {30, 0}, {0, 30}};
    f.water.push_back(lake);
    f.roads.push_back(Road(6));
    f.regions.push_back(Region(7));
    SceneJoint j;
    j.id = 8;
    j.a = 10;
    f.joints.push_back(j);
    return f;
}

TEST(ShellFiles, FeaturesTextRoundTrip) {
    const WorldFeatures written = SampleFeatures();
    const std::string text = FeaturesText(written);
    EXPECT_EQ(text.rfind("QUORIN_WORLD_FEATURES_1", 0), 0u);
    WorldFeatures read;
    // The shell takes part in the comparison below but is not part of this text, so it has to be
    // copied over by hand.
    read.shell = written.shell;
    std::string error;
    ASSERT_TRUE(ReadFeaturesText(text, read, error)) << error;
    EXPECT_TRUE(read == written);
    EXPECT_EQ(read.water.size(), 1u);
    EXPECT_EQ(read.joints.size(), 1u);

    // What the normal form resets does not count.
    WorldFeatures other = written;
    other.shell.objectLimit = 4800;
    EXPECT_TRUE(other == written);
    // The name is not reset by the normal form, so it does count as a difference.
    other.shell.name = "Outro";
    EXPECT_FALSE(other == written);

    // Blank lines after END are accepted, with either kind of line break. Other text there is
    // refused, as the next test shows.
    ASSERT_TRUE(ReadFeaturesText(text + "\r\n\r\n", read, error)) << error;
}

TEST(ShellFiles, FeaturesTextRefusals) {
    const std::string good = FeaturesText(SampleFeatures());
    // Cuts at the last END, so every section before it stays whole and the missing end mark is the
    // only defect.
    const std::string withoutEnd = good.substr(0, good.rfind("END"));
    WorldFeatures withBuilding;
    std::string buildingText;
    {
        Scene holder;
        holder.buildings.push_back(SceneBuilding{});
        holder.buildings[0].id = 3;
        std::string sections;
        // Builds the text section by section, in the order water, waterfalls, joints, features, so
        // that it parses up to the building and is refused for that alone.
        SceneTextOut out(sections);
        WriteWaterSection(out, {});
        WriteWaterfallSection(out, {});
        WriteJointSection(out, {});
        WriteFeatures(out, holder);
        buildingText = "QUORIN_WORLD_FEATURES_1\n" + sections + "END\n";
    }
    struct Case {
        const char* label;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"tag", "QUORIN_WORLD_FEATURES_2\n", "world.features nao e um QUORIN_WORLD_FEATURES_1"},
        {"empty", "", "world.features nao e um QUORIN_WORLD_FEATURES_1"},
        {"cut", "QUORIN_WORLD_FEATURES_1\nWATER 1\n", "world.features ilegivel"},
        {"building", buildingText, "world.features com construcoes (elas moram na celula da raiz)"},
        {"no end", withoutEnd, "world.features sem END"},
        {"after end", good + "mais\n", "world.features com texto depois de END"},
    };
    for (const Case& c : cases) {
        WorldFeatures f = SampleFeatures();
        const WorldFeatures before = f;
        std::string error = "nada";
        EXPECT_FALSE(ReadFeaturesText(c.text, f, error)) << c.label;
        EXPECT_EQ(error, c.message) << c.label;
        // Each refusal must leave the features as they were, including the one found only after
        // every section was read.
        EXPECT_TRUE(f == before) << c.label;
    }
}

TEST(ShellFiles, FeaturesProblemChecksJoints) {
    const WorldManifest m = Manifest();
    EXPECT_EQ(FeaturesProblem(SampleFeatures(), m), "");

    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing. Each one edits a
        // fresh copy of the valid sample, so the cases don't affect each other.
        void (*edit)(WorldFeatures&);
        std::string message;
    };
    // Joint ids share one number space with roads and regions. An id or object equal to nextId is
    // already out of range, so 100 fails where 99 would pass that bound.
    const Case cases[] = {
        {"id of a road", [](WorldFeatures& f) { f.joints[0].id = 6; },
         "a junta 6 tem id repetido ou forma invalida"},
        {"id of a region", [](WorldFeatures& f) { f.joints[0].id = 7; },
         "a junta 7 tem id repetido ou forma invalida"},
        {"id at next id", [](WorldFeatures& f) { f.joints[0].id = 100; },
         "a junta 100 tem id repetido ou forma invalida"},
        {"negative id", [](WorldFeatures& f) { f.joints[0].id = -3; },
         "a junta -3 tem id repetido ou forma invalida"},
        {"repeated id", [](WorldFeatures& f) { f.joints.push_back(f.joints[0]); },
         "a junta 8 tem id repetido ou forma invalida"},
        {"bad shape", [](WorldFeatures& f) { f.joints[0].type = 3; },
         "a junta 8 tem id repetido ou forma invalida"},
        {"first object 0", [](WorldFeatures& f) { f.joints[0].a = 0; },
         "a junta 8 aponta para objetos invalidos"},
        {"same objects", [](WorldFeatures& f) { f.joints[0].b = 10; },
         "a junta 8 aponta para objetos invalidos"},
        {"object at next id", [](WorldFeatures& f) { f.joints[0].b = 100; },
         "a junta 8 aponta para objetos invalidos"},
        {"lake outside the world", [](WorldFeatures& f) { f.water[0].outline[1].x = 900.0f; }, ""},
    };
    for (const Case& c : cases) {
        WorldFeatures f = SampleFeatures();
        c.edit(f);
        const std::string problem = FeaturesProblem(f, m);
        // An empty expected message means that some problem must be reported, whatever its
        // wording.
        if (c.message.empty()) {
            EXPECT_FALSE(problem.empty()) << c.label;
        } else {
            EXPECT_EQ(problem, c.message) << c.label;
        }
    }

    // The joint count limit: 256 pass, 257 do not.
    WorldManifest big = m;
    // The joints use ids 100 to 355 and later 900, which the sample manifest's nextId of 100 would
    // refuse before the count limit could be tested.
    big.nextId = 1000;
    WorldFeatures f;
    f.shell = EmptyShell("Mundo", 0.0f, 40.0f);
    for (int i = 0; i < 256; ++i) {
        SceneJoint j;
        j.id = 100 + i;
        j.a = 1;
        f.joints.push_back(j);
    }
    EXPECT_EQ(FeaturesProblem(f, big), "");
    SceneJoint j;
    // 900 is unused and below 1000, so the count is the only thing wrong with this joint.
    j.id = 900;
    j.a = 1;
    f.joints.push_back(j);
    EXPECT_EQ(FeaturesProblem(f, big), "juntas demais");
}

}  // namespace
}  // namespace quorin::core::partition
