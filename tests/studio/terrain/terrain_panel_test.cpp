// The terrain panel's pieces without a window: the form's field widths and
// recorded controls, the palette columns, the falloff graph and the size
// row's range, the plants list's scrolling and cut-outs, the layer and species
// operations with the renumbering of what named them, the species names from
// files, the model summaries and the relief heightmaps.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "asset_pipeline/plant_model_import.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_validation.h"
#include "core/world/world.h"
#include "studio/map_editor.h"
#include "studio/terrain/plant_species.h"
#include "studio/terrain/terrain_form.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/studio/studio_fixtures.h"
#include "tests/ui/ui_test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// The form is driven by hand, with no panel around it: the test sets the fields that the layout
// reads and then checks each call through `y` and `records`. The steps depend on their order,
// since the later counts and indices include what the earlier calls recorded.
TEST(TerrainFormTest, FieldWidthsAndWhatIsRecorded) {
    test::UiHarness h;
    UI& ui = h.ui;
    std::vector<TerrainPanelState::FormRecord> records;
    TerrainForm form;
    form.ui = &ui;
    form.width = 300.0f;
    form.pad = 12.0f;
    form.labelWidth = 120.0f;
    form.records = &records;
    // A whole number from 0 to 255 without a unit is narrow, so the 72 minimum decides the width.
    EXPECT_FLOAT_EQ(form.FieldWidth(0.0f, 255.0f, "", 0), 72.0f);
    const float wide = form.FieldWidth(-4000.0f, 8000.0f, "m", 2);
    // The field must hold the longest value of the range, here the lower bound because of its
    // sign, written with a decimal comma and two decimals. To that come 32 for the rest of the
    // field, the unit in its smaller size and 4 more.
    const float need = std::ceil(ui.Width("-4000,00", 13.0f) + 32.0f + ui.Width("m", 12.0f) + 4.0f);
    // The value column begins at 132, the pad of 12 plus the label width of 120. The cap is
    // therefore 300 - 12 - 132 - 48 = 108, and the result is the needed width held between 72 and
    // 108.
    EXPECT_FLOAT_EQ(wide, std::max(72.0f, std::min(need, 300.0f - 12.0f - 132.0f - 48.0f)));
    // A narrow panel caps the field at the value column minus 48, never under 72.
    form.width = 200.0f;
    // The same sum now gives 200 - 12 - 132 - 48 = 8, far below the minimum. The minimum is
    // applied after the cap, so 72 wins.
    EXPECT_FLOAT_EQ(form.FieldWidth(-4000.0f, 8000.0f, "m", 2), 72.0f);

    // An empty hint draws nothing and keeps the cursor.
    form.y = 40.0f;
    form.Hint("", -1.0f, -1.0f, Color{});
    EXPECT_FLOAT_EQ(form.y, 40.0f);
    // Without a clip everything is visible; a negative id records nothing.
    form.Record(7, 0.0f, 0.0f, 10.0f, 10.0f);
    bool value = false;
    form.Check("x", value, -1, "");
    // The row takes 26 units, from 40 to 66, whether or not its control is recorded. The id only
    // decides if an entry is added, so `records` still holds just the 7.
    EXPECT_FLOAT_EQ(form.y, 66.0f);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 7);
    // Half out of the clip: drawn but neither shown nor recorded.
    ui.clipping = true;
    ui.clip = Rectangle{0.0f, 100.0f, 300.0f, 200.0f};
    // The rectangle runs from 90 to 114 and the clip starts at 100, so 10 units are cut off. A
    // partly hidden control comes back with zero size instead of being trimmed to its visible
    // part.
    const Rectangle half = form.Shown(0.0f, 90.0f, 50.0f, 24.0f);
    EXPECT_EQ(half.width, 0.0f);
    EXPECT_EQ(half.height, 0.0f);
    form.Record(8, 0.0f, 90.0f, 50.0f, 24.0f);
    // Touching the clip's edge still counts as inside: this one starts exactly at the top, 100,
    // and the next ends exactly at the bottom, 276 + 24 = 300.
    form.Record(9, 0.0f, 100.0f, 50.0f, 24.0f);
    form.Record(10, 500.0f, 276.0f, 50.0f, 24.0f);  // only the vertical extent counts
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].id, 9);
    EXPECT_EQ(records[2].id, 10);
}

TEST(TerrainFormTest, PaletteColumnsRangesAndTheFalloffGraph) {
    // The column count does not rise by one at each step of width: 300 still gives 5 while 380
    // gives 10. A width of 30, with hardly any room left beside the pad of 12, still gives one
    // column, so a caller dividing by the count has no zero to fear there.
    struct Columns {
        float width;
        int columns;
    } columns[] = {{180.0f, 4}, {212.0f, 5}, {380.0f, 10}, {300.0f, 5}, {30.0f, 1}};
    for (const Columns& c : columns) {
        EXPECT_EQ(TerrainPaletteColumns(c.width, 12.0f), c.columns) << c.width;
    }
    // The lower bound has one decimal below 10 and none from there on, while the upper bound has
    // none in these cases. The choice is made on the value before rounding: 9.96 is under 10,
    // keeps its decimal and so reads 10.0.
    EXPECT_EQ(BrushRangeText(1.0f, 44.0f), "1.0 a 44 m neste mapa");
    EXPECT_EQ(BrushRangeText(12.0f, 256.0f), "12 a 256 m neste mapa");
    EXPECT_EQ(BrushRangeText(9.96f, 14.0f), "10.0 a 14 m neste mapa");
    // The ring peaks at 60 % of the radius.
    qc::BrushProfile ring{1, 3};
    EXPECT_FLOAT_EQ(BrushProfileWeight(ring, 0.6f), 1.0f);
    EXPECT_LT(BrushProfileWeight(ring, 0.2f), 0.01f);
    EXPECT_LT(BrushProfileWeight(ring, 1.0f), 0.01f);
    // `t` is the distance from the centre as a fraction of the radius. Falloff 1 is a straight
    // line here, 1 - 0.25 = 0.75. Falloff 2 stays high for longer, 0.9375 at half way, which is 1
    // - 0.5^4. Falloff 3 is a hard edge that goes from full weight to none between 0.97 and 0.98.
    struct Falloff {
        int falloff;
        float t, weight;
    } falloffs[] = {{0, 0.0f, 1.0f},    {0, 0.5f, 0.5f},  {1, 0.25f, 0.75f},
                    {2, 0.5f, 0.9375f}, {3, 0.97f, 1.0f}, {3, 0.98f, 0.0f}};
    for (const Falloff& f : falloffs) {
        EXPECT_NEAR(BrushProfileWeight(qc::BrushProfile{f.falloff, 0}, f.t), f.weight, 1e-5f);
    }
}

// The panel state remembers which selection it last scrolled to, so the list follows a change of
// selection but leaves the user's own scrolling alone while the selection stays the same.
TEST(TerrainFormTest, PlantsListScrollsOnceToANewSelectionAndCutOutsCycle) {
    TerrainPanelState s;
    s.selectedSpecies = 8;
    ScrollSpeciesList(s, 9);
    // Six rows are visible. To show index 8 as the last of them the first row must be 8 - 6 + 1 =
    // 3, counted from zero.
    EXPECT_EQ(s.speciesFirstRow, 3);  // rows 4 to 9
    s.speciesFirstRow = 0;            // scrolled by hand
    ScrollSpeciesList(s, 9);
    EXPECT_EQ(s.speciesFirstRow, 0);
    s.selectedSpecies = 40;  // clamped
    ScrollSpeciesList(s, 9);
    EXPECT_EQ(s.selectedSpecies, 8);
    s.selectedSpecies = 3;
    // With one species left the selection falls from 3 to 0, and the first row goes back to 0
    // because the whole list fits.
    ScrollSpeciesList(s, 1);
    EXPECT_EQ(s.selectedSpecies, 0);
    EXPECT_EQ(s.speciesFirstRow, 0);
    // Position 0 counts besides the five cut-outs, so the cycle has six positions, 0 to 5, and
    // wraps at both ends: forward from 5 gives 0, backward from 0 gives 5. With no cut-outs 0 is
    // the only position and the step stays there.
    EXPECT_EQ(NextCutOut(0, 5, true), 1);
    EXPECT_EQ(NextCutOut(5, 5, true), 0);
    EXPECT_EQ(NextCutOut(0, 5, false), 5);
    EXPECT_EQ(NextCutOut(0, 0, true), 0);
    // Grey has no hue of its own and must come out as 0 rather than as a division by a zero spread
    // between the channels.
    EXPECT_FLOAT_EQ(ColourHue(Color{128, 128, 128, 255}), 0.0f);
    EXPECT_NEAR(ColourHue(Color{0, 255, 0, 255}), 120.0f, 1e-3f);
    // Red is the largest channel and blue exceeds green, so the angle is first negative: 60 * (0 -
    // 128) / 255 = -30.12. A full turn is added to keep it within 0 to 360, which gives 329.88.
    EXPECT_NEAR(ColourHue(Color{255, 0, 128, 255}), 329.88f, 0.01f);
}

TEST(SpeciesNamesTest, NamesFromFilesAndModelSummaries) {
    // At most one resolution suffix goes first, then at most one LOD suffix. That is why
    // grass_LOD0_2k loses both, while grass_2k_LOD0 loses only the LOD and keeps its 2k. The LOD
    // is matched in either case, the resolution only with a small k. Separators then become single
    // blanks, the first letter is raised if it is ASCII (árvore stays as it is), and a name left
    // empty becomes Planta.
    struct Case {
        const char* file;
        std::string name;
    } cases[] = {
        {"tree_oak_2k.glb", "Tree oak"},
        {"Fern-LOD0.glb", "Fern"},
        {"bush.fbx.glb", "Bush"},
        {"grass_2k_LOD0.png", "Grass 2k"},
        {"grass_LOD0_2k.png", "Grass"},
        {"x_LOD0_lod0.glb", "X LOD0"},
        {"tree_1k_2k.glb", "Tree 1k"},
        {"Tree_2K.glb", "Tree 2K"},
        {"a__b--c.png", "A b c"},
        {"__--.png", "Planta"},
        {"_2k.png", "Planta"},
        {".hidden", ".hidden"},  // a leading dot alone is no extension
        {"/pasta/árvore.glb", "árvore"},
        {"abcdefghijklmnopqrstuvwxyzabcd.glb", "Abcdefghijklmnopqrstuvwx"},
        {"ééééééééééééééééééééééééééééééé.glb", std::string(24 * 1, 'x')},
    };
    for (const Case& c : cases) {
        const std::string got = SpeciesNameFromFile(std::filesystem::path(c.file));
        // The row with 24 x's is checked against 24 é built here. The limit counts characters and
        // not bytes: each é takes two bytes in UTF-8, so the right result is 48 bytes long, and a
        // cut at 24 bytes would leave only twelve letters.
        if (c.name == std::string(24, 'x')) {
            std::string expected;
            for (int i = 0; i < 24; ++i) expected += "é";
            EXPECT_EQ(got, expected) << c.file;
            EXPECT_EQ(got.size(), 48u);
        } else {
            EXPECT_EQ(got, c.name) << c.file;
        }
    }
    qc::PlantModelImport m;
    m.triangles = 1200;
    m.height = 3.5f;
    // The summary ends in a blank so that other text can follow it directly. The height has two
    // decimals and is left out altogether when it is 0, as the next cases show; only a count of
    // exactly 1 takes the singular, so 0 is plural.
    EXPECT_EQ(PlantModelCost(m), "1200 triângulos, 3.50 m de altura. ");
    m.triangles = 1;
    m.height = 0.0f;
    EXPECT_EQ(PlantModelCost(m), "1 triângulo. ");
    m.triangles = 0;
    EXPECT_EQ(PlantModelCost(m), "0 triângulos. ");
}

// Each test gets a fresh flat map of 64 m with 33 samples a side, which puts the samples 64 / 32 =
// 2 m apart, and an editor bound to it. `dir` must stay declared before `world`: members are built
// in the order of declaration, the world's paths are made from the directory, and in the reverse
// order of destruction the directory goes last.
class TerrainOperationsTest : public ::testing::Test {
protected:
    TerrainOperationsTest() : world(quorin::test::ScratchPaths(dir)) {
        qc::Scene scene = qc::BlankScene("Mapa", 64.0f, 64.0f, false);
        scene.terrain.samples = 33;
        scene.terrain.legacyField = false;
        scene.terrain.heights = std::vector<float>(33u * 33u, 0.0f);
        // Without this the layer numbers and counts that the tests expect would depend on what a
        // blank scene brings along.
        scene.terrain.layers.clear();
        world.document.Reset(scene);
        ctx = &editor.Context(world);
    }
    // Looks the terrain up in the document at each call, so a check made after an edit, an undo or
    // a reset reads the map as it is then.
    const qc::Terrain& T() const { return world.document.scene.terrain; }
    quorin::test::TempDir dir;
    qc::World world;
    MapEditor editor;
    EditorContext* ctx = nullptr;
};

TEST_F(TerrainOperationsTest, LayersAreCreatedNamedGivenRolesAndLimitedToFour) {
    // A new layer is named after its position counted from one and takes its colour from a fixed
    // order. Only the first gets role 1; the others start with role 0, because a role other than 0
    // belongs to one layer at a time.
    struct Expected {
        const char* name;
        std::uint8_t r, g, b;
        int role;
    } expected[] = {{"Camada 1", 116, 145, 77, 1},
                    {"Camada 2", 146, 114, 78, 0},
                    {"Camada 3", 138, 142, 132, 0},
                    {"Camada 4", 194, 176, 135, 0}};
    for (int i = 0; i < 4; ++i) {
        editor.CreateMaterialLayer(*ctx);
        ASSERT_EQ(T().layers.size(), static_cast<std::size_t>(i + 1));
        const auto& l = T().layers.back();
        EXPECT_EQ(l.name, expected[i].name);
        EXPECT_EQ(l.r, expected[i].r);
        EXPECT_EQ(l.g, expected[i].g);
        EXPECT_EQ(l.b, expected[i].b);
        EXPECT_EQ(l.role, expected[i].role);
        EXPECT_FLOAT_EQ(l.scale, 1.5f);
        EXPECT_EQ(editor.terrain.selectedLayer, i);
    }
    EXPECT_EQ(editor.status,
              "Camada criada. Dê um nome, escolha o papel, importe um material ou "
              "ajuste a cor, e pinte. Ctrl Z desfaz.");
    // Taken after the four creations, so the comparisons below show that a refused operation
    // leaves no empty undo step behind.
    const std::size_t steps = world.document.undoScenes.size();
    editor.CreateMaterialLayer(*ctx);
    EXPECT_EQ(editor.status, "Este mapa já tem quatro camadas, o máximo.");
    EXPECT_EQ(world.document.undoScenes.size(), steps);
    // A role held elsewhere moves, in one step.
    editor.terrain.selectedLayer = 2;
    // Layer 2 takes role 1 from layer 0, which falls back to 0. Both changes are one undo step;
    // two steps would let a single undo leave the map with no layer in that role.
    editor.SetLayerRole(*ctx, 1);
    EXPECT_EQ(T().layers[0].role, 0);
    EXPECT_EQ(T().layers[2].role, 1);
    EXPECT_EQ(editor.status, "Papel da camada Camada 3: Base. Ctrl Z desfaz.");
    EXPECT_EQ(world.document.undoScenes.size(), steps + 1);
    editor.SetLayerRole(*ctx, 1);  // already held: nothing
    // There is no role 7, so the call is ignored and adds no undo step.
    editor.SetLayerRole(*ctx, 7);
    EXPECT_EQ(world.document.undoScenes.size(), steps + 1);
    // Names: trailing blanks go, leading stay, blanks alone change nothing.
    editor.textField = 1;
    // `textField` holds the index of the entry being renamed, and this flag says that the index
    // means a layer and not a species.
    editor.terrain.renamingLayer = true;
    editor.textBuffer = " Rocha  ";
    editor.CommitLayerName(*ctx);
    EXPECT_EQ(T().layers[1].name, " Rocha");
    // The two blanks after "para" are right: one belongs to the sentence and the other is the
    // leading blank kept in the name.
    EXPECT_EQ(editor.status, "Camada renomeada para  Rocha. Ctrl Z desfaz.");
    // Committing closes the text field, and -1 means that none is open. To try another name the
    // test has to open it again first.
    EXPECT_EQ(editor.textField, -1);
    editor.textField = 1;
    editor.textBuffer = "   ";
    editor.CommitLayerName(*ctx);
    EXPECT_EQ(T().layers[1].name, " Rocha");
    // Maps of the selected layer.
    editor.terrain.selectedLayer = 0;
    // Emptying map 0 is reported differently from emptying another one: without it the layer
    // returns to its procedural colour, while clearing map 3 just removes a map.
    editor.SetTerrainMap(*ctx, 0, "material_1.png");
    EXPECT_EQ(editor.status, "Mapa atualizado. Ctrl Z desfaz.");
    editor.SetTerrainMap(*ctx, 0, "");
    EXPECT_EQ(editor.status, "Cor procedural de volta na camada. Ctrl Z desfaz.");
    editor.SetTerrainMap(*ctx, 3, "material_2.png");
    editor.SetTerrainMap(*ctx, 3, "");
    EXPECT_EQ(editor.status, "Mapa removido da camada. Ctrl Z desfaz.");
    // A marker text, so that a call that should do nothing can be told from one that writes the
    // same message again.
    editor.status = "x";
    editor.SetTerrainMap(*ctx, 3, "");  // already empty
    EXPECT_EQ(editor.status, "x");
    // An import without a selected layer reads nothing.
    editor.terrain.selectedLayer = 9;
    editor.ImportTerrainMaps(*ctx, {dir / "nada.png"}, -1);
    EXPECT_EQ(editor.status, "Crie uma camada em Materiais antes de importar um material.");
}

// Layers are referred to by position, from the painted weights, the roads and the regions.
// Removing one has to drop the references to it and lower the higher ones by one, all in one undo
// step, or roads and regions would silently point at another material.
TEST_F(TerrainOperationsTest, RemovingALayerMovesTheLaterWeightsAndRenumbersTheFeatures) {
    for (int i = 0; i < 3; ++i) editor.CreateMaterialLayer(*ctx);
    qc::Scene scene = world.document.scene;
    // Each sample has one weight per layer position. When layer 1 goes, {0.2, 0.3, 0.5, 0} becomes
    // {0.2, 0.5, 0, 0}. The rest is not scaled up to fill the gap, so the sum falls from 1 to 0.7
    // and the missing part is the bare ground that the status line speaks of.
    scene.terrain.weights = std::vector<std::array<float, 4>>(33u * 33u, {0.2f, 0.3f, 0.5f, 0.0f});
    qc::SceneRoad road;
    road.id = scene.nextId++;
    road.name = "Estrada";
    road.nodes = {{-5.0f, 0.0f, 4.0f, 0, 0.0f}, {5.0f, 0.0f, 4.0f, 0, 0.0f}};
    road.layer = 2;
    qc::SceneRoad onRemoved = road;
    onRemoved.id = scene.nextId++;
    onRemoved.layer = 1;
    qc::SceneRegion region;
    region.id = scene.nextId++;
    region.name = "Campo";
    region.polygon = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {0.0f, 5.0f}};
    // The three entries cover the three outcomes: the one on layer 1 is dropped, the one on 2
    // becomes 1, and the one on 0 stays. The order of the survivors and their weights are kept.
    region.materials = {{1, 0.5f}, {2, 0.25f}, {0, 1.0f}};
    scene.roads = {road, onRemoved};
    scene.regions = {region};
    ASSERT_TRUE(qc::Valid(scene)) << qc::FeatureProblem(scene);
    // Applied as a step of its own, so the single undo further down takes back only the removal
    // and finds the roads and the region still there.
    ASSERT_TRUE(world.document.Apply(std::move(scene)));
    editor.terrain.selectedLayer = 1;
    editor.RemoveMaterialLayer(*ctx);
    EXPECT_EQ(editor.status,
              "Camada removida: Camada 2. Onde ela estava pintada o chão ficou nu. Ctrl Z desfaz.");
    ASSERT_EQ(T().layers.size(), 2u);
    EXPECT_EQ(editor.terrain.selectedLayer, 0);
    const auto& w = T().weights[100];
    EXPECT_FLOAT_EQ(w[0], 0.2f);
    EXPECT_FLOAT_EQ(w[1], 0.5f);
    EXPECT_FLOAT_EQ(w[2], 0.0f);
    EXPECT_FLOAT_EQ(w[3], 0.0f);
    const qc::Scene& now = world.document.scene;
    EXPECT_EQ(now.roads[0].layer, 1);   // the third layer is now the second
    EXPECT_EQ(now.roads[1].layer, -1);  // its bed was the removed layer
    ASSERT_EQ(now.regions[0].materials.size(), 2u);
    EXPECT_EQ(now.regions[0].materials[0].layer, 1);
    EXPECT_FLOAT_EQ(now.regions[0].materials[0].weight, 0.25f);
    EXPECT_EQ(now.regions[0].materials[1].layer, 0);
    // One undo brings everything back.
    ASSERT_TRUE(world.document.Undo());
    EXPECT_EQ(world.document.scene.terrain.layers.size(), 3u);
    EXPECT_EQ(world.document.scene.roads[1].layer, 1);
    // The last layer can go too.
    editor.terrain.selectedLayer = 0;
    // The selection stays at 0 throughout, so each pass removes whichever layer has moved to the
    // front.
    for (int i = 0; i < 3; ++i) editor.RemoveMaterialLayer(*ctx);
    EXPECT_TRUE(T().layers.empty());
    EXPECT_EQ(editor.terrain.selectedLayer, 0);
    // The weight of every sample is still there when no layer is left, but all four values are
    // zero.
    for (float v : T().weights[5]) EXPECT_EQ(v, 0.0f);
}

TEST_F(TerrainOperationsTest, RemovingASpeciesRenumbersRegionsAndKeepsTheOthersCoverage) {
    qc::Scene scene = world.document.scene;
    for (const char* name : {"A", "B", "C", "D"}) {
        qc::TerrainVegetation::PlantSpecies s;
        s.name = name;
        // Only C has any coverage, so finding 0.5 at position 1 after B is removed proves that the
        // coverage moved along with its species and was not left at the old position.
        s.coverage = std::vector<float>(33u * 33u, name[0] == 'C' ? 0.5f : 0.0f);
        scene.terrain.species.push_back(s);
    }
    qc::SceneRegion region;
    region.id = scene.nextId++;
    region.name = "Bosque";
    region.polygon = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {0.0f, 5.0f}};
    // With species 1 removed, the first entry disappears, 3 becomes 2 and 0 stays, which leaves
    // {2, 0} in the original order.
    region.plants = {{1, 0.5f}, {3, 1.0f}, {0, 0.2f}};
    scene.regions = {region};
    ASSERT_TRUE(qc::Valid(scene)) << qc::FeatureProblem(scene);
    world.document.Reset(scene);
    editor.terrain.selectedSpecies = 1;
    editor.RemovePlantSpecies(*ctx);
    EXPECT_EQ(editor.status, "Planta removida: B. Ctrl Z desfaz.");
    EXPECT_EQ(editor.terrain.selectedSpecies, 0);
    ASSERT_EQ(T().species.size(), 3u);
    EXPECT_EQ(T().species[1].name, "C");
    EXPECT_FLOAT_EQ(T().species[1].coverage[7], 0.5f);
    const auto& plants = world.document.scene.regions[0].plants;
    ASSERT_EQ(plants.size(), 2u);
    EXPECT_EQ(plants[0].species, 2);
    EXPECT_EQ(plants[1].species, 0);
    // Position 0 keeps the selection at 0.
    editor.terrain.selectedSpecies = 0;
    editor.RemovePlantSpecies(*ctx);
    EXPECT_EQ(editor.terrain.selectedSpecies, 0);
    // Renames: trailing blanks go; the same name or blanks change nothing.
    const std::size_t steps = world.document.undoScenes.size();
    // The layer flag is not set in this test, so the index refers to a species.
    editor.textField = 0;
    editor.textBuffer = "Nova  ";
    editor.CommitSpeciesName(*ctx);
    EXPECT_EQ(T().species[0].name, "Nova");
    EXPECT_EQ(editor.status, "Planta renomeada para Nova. Ctrl Z desfaz.");
    for (const char* same : {"Nova", "   "}) {
        editor.textField = 0;
        editor.textBuffer = same;
        editor.CommitSpeciesName(*ctx);
    }
    // Three commits, but only the first changed the name. The other two left the species alone and
    // must not fill the undo history.
    EXPECT_EQ(world.document.undoScenes.size(), steps + 1);
    // Creating at 32 species is refused before any file is read.
    qc::Scene many = world.document.scene;
    many.terrain.species.resize(32, many.terrain.species[0]);
    world.document.Reset(many);
    editor.ImportPlantSheet(*ctx, {dir / "folha.png"}, true);
    EXPECT_EQ(editor.status, "Este mapa já tem 32 plantas, o máximo.");
}

TEST_F(TerrainOperationsTest, HeightmapsExportAndReimportWithinOneGreyStep) {
    qc::Scene scene = world.document.scene;
    auto& h = scene.terrain.heights.Edit();
    for (std::size_t i = 0; i < h.size(); ++i) {
        // The relief rises 19.75 m across each row and 0.01 m from one row to the next, so the
        // highest sample is in the last corner: -2.5 + 19.75 + 0.32 = 17.57 m. The white level
        // must come from a scan of all heights, not from the 17.25 set by hand below.
        h[i] = -2.5f + 19.75f * static_cast<float>(i % 33) / 32.0f +
               0.01f * static_cast<float>(i / 33);
    }
    h[0] = -2.5f;
    h[5] = 17.25f;
    scene.terrain.AdvanceRevision();
    world.document.Reset(scene);
    const std::filesystem::path file = dir / "mundo-heightmap.png";
    ASSERT_TRUE(editor.ExportReliefHeightmap(*ctx, file));
    // The export stores the heights of black and white in the editor. The image holds only grey
    // levels, so the import further down needs these two numbers to turn them back into metres.
    EXPECT_FLOAT_EQ(editor.terrain.heightmapBlack, -2.5f);
    EXPECT_FLOAT_EQ(
        editor.terrain.heightmapWhite,
        T().heights.size() ? *std::max_element(T().heights.begin(), T().heights.end()) : 0.0f);
    // `rfind` with position 0 matches only at the start, so this checks the beginning of the
    // message and leaves the white level open.
    EXPECT_EQ(editor.status.rfind("Heightmap exportado: mundo-heightmap.png, preto a -2.50 m e "
                                  "branco a ",
                                  0),
              0u)
        << editor.status;
    // A copy is needed, because the document's own heights are about to be replaced.
    const std::vector<float> before = T().heights.ToVector();
    // Flatten the relief, then bring it back from the file.
    qc::Scene flat = world.document.scene;
    flat.terrain.heights = std::vector<float>(33u * 33u, 0.0f);
    flat.terrain.AdvanceRevision();
    ASSERT_TRUE(world.document.Apply(std::move(flat)));
    editor.ImportReliefHeightmap(*ctx, {file});
    EXPECT_EQ(editor.status.rfind("Heightmap aplicado: preto a -2.50 m, branco a ", 0), 0u)
        << editor.status;
    // The image has 16 bits per sample, so one grey step is about 20.07 / 65535 = 0.0003 m. The
    // extra 1e-4 in the comparison leaves room for float rounding.
    const float step = (editor.terrain.heightmapWhite - editor.terrain.heightmapBlack) / 65535.0f;
    ASSERT_EQ(T().heights.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_NEAR(T().heights[i], before[i], step + 1e-4f) << i;
    }
    // The heights now equal what the file decodes to, so the second import finds nothing to change
    // and says so.
    editor.ImportReliefHeightmap(*ctx, {file});
    EXPECT_EQ(editor.status, "O relevo já é esse heightmap.");
    editor.ImportReliefHeightmap(*ctx, {file, file});
    EXPECT_EQ(editor.status, "Solte uma imagem de heightmap por vez.");
    // Black at or above white is refused and changes nothing.
    const std::uint64_t revision = world.document.revision;
    editor.terrain.heightmapBlack = 40.0f;
    editor.terrain.heightmapWhite = 40.0f;
    editor.ImportReliefHeightmap(*ctx, {file});
    EXPECT_EQ(world.document.revision, revision);
    EXPECT_NE(editor.status.find("Heightmap inválido"), std::string::npos) << editor.status;
    // A map without relief exports nothing and keeps the heights.
    qc::Scene bare = world.document.scene;
    bare.terrain.heights.clear();
    world.document.Reset(bare);
    EXPECT_FALSE(editor.ExportReliefHeightmap(*ctx, dir / "vazio.png"));
    EXPECT_EQ(editor.status, "Heightmap não exportado: o mapa não tem relevo.");
    // The 40 is the value set by hand above: an export that fails leaves the stored levels alone.
    EXPECT_FLOAT_EQ(editor.terrain.heightmapBlack, 40.0f);
}

TEST_F(TerrainOperationsTest, EveryTabDrawsItsGroupsAndRecordsItsControls) {
    test::UiHarness h;
    // Gives the materials tab a selected layer to draw, and is the one undo step that the last
    // check of this test expects to find.
    editor.CreateMaterialLayer(*ctx);
    struct Case {
        int tab;
        std::vector<int> ids;
        std::vector<std::string> texts;
    } cases[] = {
        {0, {200, 201, 270, 271}, {"Pincéis", "Elevar", "tecla 1", "Pincel", "Heightmap"}},
        {1, {200, 201, 210, 240, 241, 242}, {"Camadas", "Camada selecionada", "Papel"}},
        {2, {200, 201, 230, 231, 232, 233}, {"Plantas do mapa", "Distribuição"}},
    };
    for (const Case& c : cases) {
        editor.terrainTool = c.tab;
        // The harness gathers the drawn texts, so they are emptied before each tab; otherwise a
        // text from an earlier tab could satisfy the check for a later one.
        h.texts.clear();
        h.Frame([&](UI& ui) { editor.DrawTerrainPanel(*ctx, ui); });
        EXPECT_GT(editor.toolContentHeight, 200.0f) << c.tab;
        for (int id : c.ids) {
            EXPECT_TRUE(std::any_of(editor.terrain.records.begin(), editor.terrain.records.end(),
                                    [id](const auto& r) { return r.id == id; }))
                << c.tab << " " << id;
        }
        for (const std::string& text : c.texts) {
            EXPECT_NE(std::find(h.texts.begin(), h.texts.end(), text), h.texts.end())
                << c.tab << " " << text;
        }
    }
    // The ramp shows no strength; placing the water only its hint.
    editor.terrainTool = 0;
    // The records describe the latest frame only, which is what lets the absence of an id show
    // that this tool did not draw the control.
    editor.terrain.tool = 6;
    h.Frame([&](UI& ui) { editor.DrawTerrainPanel(*ctx, ui); });
    EXPECT_TRUE(std::none_of(editor.terrain.records.begin(), editor.terrain.records.end(),
                             [](const auto& r) { return r.id == 201; }));
    editor.terrain.tool = 9;
    h.Frame([&](UI& ui) { editor.DrawTerrainPanel(*ctx, ui); });
    EXPECT_TRUE(std::none_of(editor.terrain.records.begin(), editor.terrain.records.end(),
                             [](const auto& r) { return r.id == 200; }));
    // A frame in which nothing changed commits nothing.
    EXPECT_EQ(world.document.undoScenes.size(), 1u);
}

TEST_F(TerrainOperationsTest, ARefusedPanelCommitIsSaid) {
    // The panel edits a scene of its own, and the document sees nothing of it until `CommitPanel`.
    // The changes below are therefore still a draft.
    qc::Scene& scene = editor.PanelScene(*ctx);
    scene.terrain.layers = qc::TerrainSurface::ClassicLayers(true);
    scene.terrain.layers.push_back(scene.terrain.layers[0]);  // a fifth layer
    const std::uint64_t revision = world.document.revision;
    editor.CommitPanel(*ctx, scene, true);
    EXPECT_EQ(editor.status, "A mudança deixaria o mapa inválido; nada mudou.");
    EXPECT_EQ(world.document.revision, revision);
    // The refused draft is thrown away: the panel's scene matches the document again, with no
    // layers, so the next frame does not try to commit the same invalid change.
    EXPECT_EQ(editor.PanelScene(*ctx).terrain.layers.size(), 0u);
}

// Every operation of the relief, materials and plants tabs on a map that the
// document refuses (seventeen lakes, one over the most): each says so, or
// keeps the status line where its outcome is to say nothing, and none
// changes the map.
TEST_F(TerrainOperationsTest, OperationsOnAMapTheDocumentRefusesSayItAndChangeNothing) {
    constexpr const char* kInvalid = "A mudança deixaria o mapa inválido; nada mudou.";
    // A relief to import, exported from the map while it is still valid.
    qc::Scene scene = world.document.scene;
    auto& h = scene.terrain.heights.Edit();
    for (std::size_t i = 0; i < h.size(); ++i) h[i] = 0.25f * static_cast<float>(i % 33);
    scene.terrain.AdvanceRevision();
    world.document.Reset(scene);
    const std::filesystem::path relief = dir / "relevo.png";
    // Besides writing the file, this sets the editor's black and white levels to 0 and 0.25 * 32 =
    // 8 m, which the import case relies on.
    ASSERT_TRUE(editor.ExportReliefHeightmap(*ctx, relief)) << editor.status;
    quorin::test::WriteFileBytes(dir / "pedra.png", quorin::test::SolidPng(4, 4, 90, 90, 90, 255));
    // The refused map slopes the other way, so the import would change it.
    auto& across = scene.terrain.heights.Edit();
    for (std::size_t i = 0; i < across.size(); ++i) across[i] = 0.25f * static_cast<float>(i / 33);
    scene.terrain.AdvanceRevision();
    // Two layers, two species and the lakes.
    scene.terrain.layers = qc::TerrainSurface::ClassicLayers(true);
    // Two layers leave room under the limit of four. With a full set, creating a layer would stop
    // at the message about four layers and not reach the document's refusal.
    scene.terrain.layers.resize(2);
    for (const char* name : {"Capim", "Junco"}) {
        qc::TerrainVegetation::PlantSpecies s;
        s.name = name;
        scene.terrain.species.push_back(s);
    }
    scene.terrain.bodies.clear();
    for (int i = 0; i < 17; ++i) {
        qc::WaterBody lake;
        lake.id = scene.nextId++;
        // The outlines are triangles half a metre wide and a metre apart, so they do not overlap.
        lake.outline = {{-1.0f + i, -1.0f}, {-0.5f + i, -1.0f}, {-0.5f + i, -0.5f}};
        scene.terrain.bodies.push_back(lake);
    }
    // Guards the whole test: if this map were valid, the operations would succeed and the cases
    // would prove nothing. `Reset` still takes such a map, as the loop below relies on, while
    // edits to it are turned down.
    ASSERT_FALSE(qc::Valid(scene));
    // Puts the editor in the state it has while a name is being typed; the two commit functions
    // read the index, the flag and the text from there.
    const auto rename = [this](int index, const char* text, bool layer) {
        editor.textField = index;
        editor.terrain.renamingLayer = layer;
        editor.textBuffer = text;
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string status;  // "antes": the status line stays as it was
    } cases[] = {
        {"heightmap import", [&] { editor.ImportReliefHeightmap(*ctx, {relief}); },
         "Esse relevo deixaria o mapa inválido; nada mudou."},
        {"ramp",
         [&] {
             editor.terrain.rampStart = {-10.0f, 0.0f, 0.0f};
             editor.terrain.rampEnd = {10.0f, 0.0f, 5.0f};
             editor.EndRamp(*ctx);
         },
         kInvalid},
        {"water material", [&] { editor.ImportWaterMaterial(*ctx, {dir / "pedra.png"}, 0); },
         kInvalid},
        {"layer material", [&] { editor.ImportTerrainMaps(*ctx, {dir / "pedra.png"}, 0); },
         kInvalid},
        {"new layer", [&] { editor.CreateMaterialLayer(*ctx); }, kInvalid},
        {"layer removal", [&] { editor.RemoveMaterialLayer(*ctx); }, kInvalid},
        {"species removal", [&] { editor.RemovePlantSpecies(*ctx); }, kInvalid},
        {"layer name",
         [&] {
             rename(1, "Areia", true);
             editor.CommitLayerName(*ctx);
         },
         "antes"},
        {"layer role", [&] { editor.SetLayerRole(*ctx, 2); }, "antes"},
        {"layer map", [&] { editor.SetTerrainMap(*ctx, 2, "material_7.png"); }, "antes"},
        {"species name",
         [&] {
             rename(1, "Taboa", false);
             editor.CommitSpeciesName(*ctx);
         },
         "antes"},
    };
    for (const Case& c : cases) {
        // Every case starts from the same map and an empty undo history, so one case cannot hide
        // or cause a failure in the next. The revision is read only after this, so that it
        // measures the operation alone.
        world.document.Reset(scene);
        editor.terrain.selectedLayer = 1;
        editor.terrain.selectedSpecies = 1;
        editor.status = "antes";
        const std::uint64_t revision = world.document.revision;
        c.run();
        EXPECT_EQ(editor.status, c.status) << c.name;
        EXPECT_EQ(world.document.revision, revision) << c.name;
        EXPECT_TRUE(world.document.undoScenes.empty()) << c.name;
        EXPECT_EQ(T().heights.ToVector(), scene.terrain.heights.ToVector()) << c.name;
        ASSERT_EQ(T().layers.size(), 2u) << c.name;
        EXPECT_EQ(T().layers[1].name, scene.terrain.layers[1].name) << c.name;
        EXPECT_EQ(T().layers[1].role, scene.terrain.layers[1].role) << c.name;
        EXPECT_EQ(T().layers[1].maps, scene.terrain.layers[1].maps) << c.name;
        ASSERT_EQ(T().species.size(), 2u) << c.name;
        EXPECT_EQ(T().species[1].name, "Junco") << c.name;
        EXPECT_EQ(T().bodies.size(), 17u) << c.name;
        // The selection must hold too: a removal that goes through moves it from 1 to 0, so it may
        // change only once the document has accepted the edit.
        EXPECT_EQ(editor.terrain.selectedLayer, 1) << c.name;
        EXPECT_EQ(editor.terrain.selectedSpecies, 1) << c.name;
    }
}

// Where the lower bound of the brush radius reaches the upper one (very few
// samples a side), every radius comes to the upper bound, the size slider
// takes no clicks and the radius steps stay there. A map with a real range
// shows that the click lands on the slider.
TEST_F(TerrainOperationsTest, WithoutARadiusRangeTheSliderIsOffAndTheRadiusHeld) {
    test::UiHarness h;
    // The bounds in the table follow from the map: the upper is half the side, the lower is one
    // and a half sample spacings but at least 1. For 30 m and 4 samples the spacing is 10 and both
    // come to 15; with 3 samples it is 15 and the lower becomes 22.5. For 88 m and 177 samples the
    // spacing is 0.5, and 0.75 is raised to 1.
    struct Case {
        float side;
        int samples;
        float lower, upper;
    } cases[] = {
        {30.0f, 4, 15.0f, 15.0f},   // the bounds meet
        {30.0f, 3, 22.5f, 15.0f},   // the lower passes the upper
        {64.0f, 2, 96.0f, 32.0f},   // far past
        {88.0f, 177, 1.0f, 44.0f},  // a range, for comparison
    };
    // Below both bounds, between them and above both.
    const float radii[] = {0.5f, 10.0f, 18.0f, 40.0f, 2000.0f};
    editor.terrainTool = 0;
    for (const Case& c : cases) {
        qc::Scene scene = qc::BlankScene("Mapa", c.side, c.side, false);
        scene.terrain.width = scene.terrain.depth = c.side;
        scene.terrain.samples = c.samples;
        scene.terrain.legacyField = false;
        scene.terrain.heights =
            std::vector<float>(static_cast<std::size_t>(c.samples * c.samples), 0.0f);
        world.document.Reset(scene);
        const RadiusBounds b = BrushRadiusBounds(T());
        ASSERT_FLOAT_EQ(b.lower, c.lower) << c.samples;
        ASSERT_FLOAT_EQ(b.upper, c.upper) << c.samples;
        // Strictly greater, so bounds that meet count as no range.
        const bool spread = c.upper > c.lower;
        for (float radius : radii) {
            editor.terrain.radius = radius;
            h.Frame([&](UI& ui) { editor.DrawTerrainPanel(*ctx, ui); });
            // Drawing the panel is enough to bring the radius to the upper bound, before any
            // click. Where the lower bound is past the upper, as with 22.5 and 15, the upper one
            // wins.
            if (!spread) {
                EXPECT_FLOAT_EQ(editor.terrain.radius, c.upper) << c.samples << " " << radius;
            }
            // A click in the middle of the slider, left of the number field.
            const auto field =
                std::find_if(editor.terrain.records.begin(), editor.terrain.records.end(),
                             [](const auto& r) { return r.id == 200; });
            ASSERT_NE(field, editor.terrain.records.end());
            // The slider lies between the label and the number field, so three quarters of the way
            // to the field's left edge falls on it.
            h.input.MoveMouse(
                {field->screen.x * 0.75f, field->screen.y + 0.5f * field->screen.height});
            h.Press();
            // The press takes effect only when a frame is drawn, so it needs a frame of its own
            // before the release; the check on the dragged id belongs between the two.
            h.Frame([&](UI& ui) { editor.DrawTerrainPanel(*ctx, ui); });
            // Only a slider that is on takes hold of the pointer.
            EXPECT_EQ(editor.widgets.draggedId == 200, spread) << c.samples << " " << radius;
            h.Release();
            h.Frame([&](UI& ui) { editor.DrawTerrainPanel(*ctx, ui); });
            if (spread) {
                // A click near the middle puts the radius strictly between the bounds whatever it
                // was before, even from 0.5 or 2000, which proves that the pointer really hits the
                // slider.
                EXPECT_GT(editor.terrain.radius, c.lower) << radius;
                EXPECT_LT(editor.terrain.radius, c.upper) << radius;
                continue;
            }
            EXPECT_FLOAT_EQ(editor.terrain.radius, c.upper) << c.samples << " " << radius;
            for (float steps : {1.0f, -1.0f, -8.0f}) {
                // Set again before each step, so that every step starts from the radius out of
                // range and not from the result of the previous one. No frame is drawn in between,
                // so the bound must be kept by `StepBrushRadius` itself.
                editor.terrain.radius = radius;
                editor.StepBrushRadius(T(), steps);
                EXPECT_FLOAT_EQ(editor.terrain.radius, c.upper) << c.samples << " " << steps;
            }
        }
    }
    EXPECT_TRUE(world.document.undoScenes.empty());  // the brush is no map state
}

}  // namespace
}  // namespace quorin::editor
