/*
 * Builds a 2 x 2 window from four cells, edits a copy of it and checks what SplitWindow hands
 * back: rebuilt cells, transfers beyond the window, world features, the next id or an error.
 * SplitWorld composes the unedited window once and keeps it as the base; a test copies that base,
 * changes the copy and calls Split, which compares the two. Sample and Find reach the value to
 * edit, and Keys reduces a result to the cells it rebuilt. Window positions are in world metres
 * and cell positions in metres from the cell's centre, so the expected numbers differ by multiples
 * of 256. The last test checks ObjectOwners directly, on a scene with no window.
 */
#include "core/partition/window_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene/scene_validation.h"
#include "tests/core/partition/cell_window_fixture.h"

namespace quorin::core::partition {
namespace {

using quorin::test::CellHeight;
using quorin::test::TestObject;
using quorin::test::TestWorld;

// Two cells of 257 samples share their middle column or row, so a side has 2 * 256 + 1 = 513
// samples, numbered 0 to 512.
constexpr int S2 = 513;  // samples per side of a 2 x 2 window

// Keeps the order of newCells, so comparing with a literal list also checks that cells come out
// row by row: (0, 0), (1, 0), (0, 1), (1, 1).
std::vector<CellKey> Keys(const SplitResult& result) {
    std::vector<CellKey> keys;
    for (const CellData& cell : result.newCells) keys.push_back(cell.key);
    return keys;
}

// Column a and row b address a row-major grid, both from 0 to 512. Edit() detaches the grid first,
// so writing through the reference leaves the base window's heights as they were.
float& Sample(Scene& window, int a, int b) {
    return window.terrain.heights.Edit()[static_cast<std::size_t>(b) * S2 + a];
}

// A 2 x 2 window at (0, 0) with uneven ground, painted weights, one species
// with densities, objects with a child, a building and joints.
struct SplitWorld {
    TestWorld world;
    WindowSpec window{0, 0, 2};
    // The composed window before any edit. Tests copy it, and Split compares the copy against it,
    // so a test that changes the world after construction has to compose it again to see the
    // change here.
    Scene base;

    SplitWorld() {
        TerrainVegetation::PlantSpecies grass;
        grass.name = "capim";
        // The species list is in place before the first AddCell, because the loop below indexes
        // species[0] in the new cells.
        world.features.shell.terrain.species = {grass};
        for (int z = 0; z < 2; ++z) {
            for (int x = 0; x < 2; ++x) {
                CellData& cell = world.AddCell(x, z, 0.0f);
                for (int r = 0; r <= 256; ++r) {
                    for (int c = 0; c <= 256; ++c) {
                        // One smooth world function, so shared borders agree.
                        const float wx = static_cast<float>(x * 256 + c);
                        const float wz = static_cast<float>(z * 256 + r);
                        // Column 256 of cell (0, 0) and column 0 of cell (1, 0) both have wx =
                        // 256, so both store 2.56 on their first row. Unequal borders would count
                        // as mismatches when the window is composed.
                        CellHeight(cell, c, r) = 0.01f * wx - 0.02f * wz;
                    }
                }
                cell.scene.terrain.weights = SharedGrid<std::array<float, 4>>(
                    257u * 257u, std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f});
                cell.scene.terrain.species[0].coverage = SharedGrid<float>(257u * 257u, 0.25f);
            }
        }
        CellData& first = world.cells[{0, 0}];
        // Object 11 is a child of 10 and its position is relative: (1, 1) from a root at (20, 30)
        // puts it at (21, 31) in the world.
        first.scene.objects = {TestObject(10, 20.0f, 30.0f), TestObject(11, 1.0f, 1.0f, 10)};
        SceneBuilding house;
        house.id = 12;
        // The building names object 10 as its root, which is what makes it travel with that object
        // when the tests move it.
        house.root = 10;
        first.scene.buildings = {house};
        // Local x -50 in cell (1, 0) is world x 206, since that cell's centre lies at 256. Cell
        // (1, 1) gets no objects, which the object limit test relies on.
        world.cells[{1, 0}].scene.objects = {TestObject(20, -50.0f, 0.0f)};
        world.cells[{0, 1}].scene.objects = {TestObject(30, 0.0f, 0.0f)};
        ComposeReport report;
        base = world.Compose(window, report);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and does
        // not compile in a constructor.
        EXPECT_EQ(report.mismatches, 0);
    }

    SplitResult Split(const Scene& edited) const {
        return SplitWindow(base, edited, window, world.manifest, world.features);
    }
};

// Returns a pointer into scene.objects, or null when the id is absent. Adding objects can move the
// vector's storage, so use the pointer before the next push_back.
SceneObject* Find(Scene& scene, int id) {
    for (SceneObject& object : scene.objects) {
        if (object.id == id) return &object;
    }
    return nullptr;
}

TEST(WindowSplit, AnUneditedWindowChangesNothing) {
    const SplitWorld w;
    Scene edited = w.base;
    // Detached copies of every grid, so the samples are really compared.
    edited.terrain.heights.Edit();
    edited.terrain.weights.Edit();
    edited.terrain.species[0].coverage.Edit();
    const SplitResult result = w.Split(edited);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.newCells.empty());
    EXPECT_TRUE(result.transfers.empty());
    EXPECT_TRUE(result.edges.empty());
    EXPECT_FALSE(result.featuresChanged);
    EXPECT_EQ(result.nextId, w.world.manifest.nextId);
}

TEST(WindowSplit, RebuiltCellsMatchTheCellsTheWindowCameFrom) {
    const SplitWorld w;
    // A base whose species list differs makes every cell count as changed, so
    // each one is rebuilt from the unedited window.
    Scene base = w.base;
    // The rename is on the base side alone. The edited side still carries the name held by the
    // world features, so all four cells are rebuilt while featuresChanged stays false.
    base.terrain.species[0].name = "outra";
    const SplitResult result =
        SplitWindow(base, w.base, w.window, w.world.manifest, w.world.features);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.newCells.size(), 4u);
    for (const CellData& cell : result.newCells) {
        const CellData& original = w.world.cells.at({cell.key.x, cell.key.z});
        // Comparing text covers the whole cell, so a sample, position or name altered on the way
        // through the window and back shows up here.
        EXPECT_EQ(CellText(cell), CellText(original)) << CellName(cell.key);
    }
    EXPECT_FALSE(result.featuresChanged);
}

TEST(WindowSplit, SamplesChangeTheCellsThatHoldThem) {
    const SplitWorld w;
    {
        Scene edited = w.base;
        // Window column 300 is column 300 - 256 = 44 of cell (1, 0); row 100 stays row 100,
        // because the cell is in the first row of cells.
        Sample(edited, 300, 100) += 1.0f;  // inside cell (1, 0)
        const SplitResult result = w.Split(edited);
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(Keys(result), (std::vector<CellKey>{{1, 0}}));
        const CellData& cell = result.newCells[0];
        EXPECT_EQ(cell.scene.terrain.heights[100u * 257u + 44u], Sample(edited, 300, 100));
        // The cell's first and last samples pin down its block: window columns 256 to 512 and rows
        // 0 to 256, both ends included.
        EXPECT_EQ(cell.scene.terrain.heights[0], Sample(edited, 256, 0));
        EXPECT_EQ(cell.scene.terrain.heights[256u * 257u + 256u], Sample(edited, 512, 256));
        EXPECT_EQ(cell.scene.name, "Celula 1_0");
        EXPECT_EQ(cell.scene.terrain.weights.size(), 257u * 257u);
        EXPECT_EQ(cell.scene.terrain.species[0].coverage[5], 0.25f);
        ASSERT_EQ(cell.scene.objects.size(), 1u);
        EXPECT_EQ(cell.scene.objects[0].x, -50.0f);  // back in cell metres
        EXPECT_TRUE(Valid(cell.scene));
        EXPECT_TRUE(result.edges.empty());
        EXPECT_FALSE(result.featuresChanged);
    }
    {
        Scene edited = w.base;
        Sample(edited, 256, 100) += 1.0f;  // the column shared by (0, 0) and (1, 0)
        EXPECT_EQ(Keys(w.Split(edited)), (std::vector<CellKey>{{0, 0}, {1, 0}}));
    }
    {
        Scene edited = w.base;
        // Row 400 and column 400 both lie past the shared 256, so the sample belongs to cell (1,
        // 1) alone, at local (144, 144).
        edited.terrain.species[0].coverage.Set(400u * S2 + 400u, 0.5f);
        EXPECT_EQ(Keys(w.Split(edited)), (std::vector<CellKey>{{1, 1}}));
    }
    {
        Scene edited = w.base;
        // Row 400, column 100: the second row of cells and the first column, hence cell (0, 1).
        edited.terrain.weights.Set(400u * S2 + 100u, std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.0f});
        EXPECT_EQ(Keys(w.Split(edited)), (std::vector<CellKey>{{0, 1}}));
    }
    {
        Scene edited = w.base;
        edited.terrain.layers.pop_back();  // a changed layer list rebuilds every cell
        const SplitResult result = w.Split(edited);
        EXPECT_EQ(Keys(result), (std::vector<CellKey>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
        EXPECT_TRUE(result.featuresChanged);
    }
    {
        Scene edited = w.base;
        edited.terrain.species[0].name = "grama";
        EXPECT_EQ(w.Split(edited).newCells.size(), 4u);
    }
}

// The samples on the window's rim and on the rows and columns two cells share
// mark every cell whose block holds them, and no other.
TEST(WindowSplit, BorderSamplesChangeEveryCellThatHoldsThem) {
    const SplitWorld w;
    struct Case {
        int a, b;
        std::vector<CellKey> keys;
    };
    // Cell x holds columns 256x to 256x + 256, and rows work the same way. Index 256 is therefore
    // in two blocks, while 255 and 257 are in one each; the centre sample (256, 256) is in all
    // four.
    const Case cases[] = {
        {0, 0, {{0, 0}}},
        {100, 256, {{0, 0}, {0, 1}}},  // the row shared by (0, 0) and (0, 1)
        {256, 256, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {512, 300, {{1, 1}}},
        {512, 512, {{1, 1}}},
        {0, 512, {{0, 1}}},
        {257, 255, {{1, 0}}},
        {255, 257, {{0, 1}}},
    };
    for (const Case& c : cases) {
        Scene edited = w.base;
        Sample(edited, c.a, c.b) += 1.0f;
        EXPECT_EQ(Keys(w.Split(edited)), c.keys) << "amostra " << c.a << ", " << c.b;
    }
    {
        // Two samples far apart in two cells, one in the last row.
        Scene edited = w.base;
        Sample(edited, 10, 20) += 1.0f;
        // Row 512 is the last of the window, so a comparison that stopped at the first difference
        // or one row early would miss cell (1, 1).
        Sample(edited, 400, 512) -= 1.0f;
        EXPECT_EQ(Keys(w.Split(edited)), (std::vector<CellKey>{{0, 0}, {1, 1}}));
    }
    {
        // Grids that were copied but hold the same bits change nothing.
        Scene edited = w.base;
        edited.terrain.heights.Edit();
        edited.terrain.species[0].coverage.Edit();
        EXPECT_TRUE(w.Split(edited).newCells.empty());
    }
}

// A grid one side lacks reads as its default: weights as the first layer's
// full cover, densities as zero; a cell changes where the other side departs.
TEST(WindowSplit, AGridOnlyOneSideStoresComparesWithItsDefault) {
    SplitWorld w;
    // Clearing the base's grid leaves the edited side as the one that stores densities. The full
    // grid of zeros below must then count as equal to no grid at all.
    w.base.terrain.species[0].coverage.clear();
    {
        Scene edited = w.base;
        edited.terrain.species[0].coverage =
            SharedGrid<float>(static_cast<std::size_t>(S2) * S2, 0.0f);
        EXPECT_TRUE(w.Split(edited).newCells.empty());
        // Row 300, column 100 falls in cell (0, 1), the one place where the stored grid departs
        // from zero.
        edited.terrain.species[0].coverage.Set(300u * S2 + 100u, 0.5f);
        EXPECT_EQ(Keys(w.Split(edited)), (std::vector<CellKey>{{0, 1}}));
    }
    w.base.terrain.weights.clear();
    {
        Scene edited = w.base;
        edited.terrain.weights = SharedGrid<std::array<float, 4>>(
            static_cast<std::size_t>(S2) * S2, std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f});
        // Row 100, column 300 falls in cell (1, 0). The other entries equal the default weights,
        // so the remaining cells stay untouched.
        edited.terrain.weights.Set(100u * S2 + 300u, std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.0f});
        EXPECT_EQ(Keys(w.Split(edited)), (std::vector<CellKey>{{1, 0}}));
    }
}

TEST(WindowSplit, RootsCarryTheirChildrenBuildingsAndJoints) {
    const SplitWorld w;
    {
        Scene edited = w.base;
        // World x 300 lies past the border at 128 and becomes 300 - 256 = 44 in cell (1, 0). Both
        // the cell left behind and the cell entered have to be rebuilt.
        Find(edited, 10)->x = 300.0f;  // from cell (0, 0) into (1, 0)
        const SplitResult result = w.Split(edited);
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(Keys(result), (std::vector<CellKey>{{0, 0}, {1, 0}}));
        EXPECT_TRUE(result.newCells[0].scene.objects.empty());
        EXPECT_TRUE(result.newCells[0].scene.buildings.empty());
        const Scene& entered = result.newCells[1].scene;
        // Objects 10 and 11 join object 20, which was already there. They come first because they
        // come first in the window.
        ASSERT_EQ(entered.objects.size(), 3u);
        EXPECT_EQ(entered.objects[0].id, 10);
        EXPECT_EQ(entered.objects[0].x, 44.0f);
        EXPECT_EQ(entered.objects[1].id, 11);
        EXPECT_EQ(entered.objects[1].x, 1.0f);  // the child keeps its relative pose
        ASSERT_EQ(entered.buildings.size(), 1u);
        EXPECT_EQ(entered.buildings[0].id, 12);
    }
    {
        Scene edited = w.base;
        // (600 + 128) / 256 is about 2.8, so the root's cell is x = 2, while the window covers 0
        // and 1. The object leaves as a transfer, and cell (0, 0) is the one rebuilt cell.
        Find(edited, 10)->x = 600.0f;  // beyond the window, into cell (2, 0)
        SceneJoint hold;
        hold.id = 13;
        // The joint holds the child, not the root, so its cell has to be found through object 11's
        // parent chain.
        hold.a = 11;
        edited.joints.push_back(hold);
        edited.nextId = 1001;
        const SplitResult result = w.Split(edited);
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(Keys(result), (std::vector<CellKey>{{0, 0}}));
        ASSERT_EQ(result.transfers.size(), 1u);
        const CellTransfer& transfer = result.transfers[0];
        EXPECT_EQ(transfer.key, (CellKey{2, 0}));
        ASSERT_EQ(transfer.objects.size(), 2u);
        EXPECT_EQ(transfer.objects[0].x, 600.0f);  // still in world metres
        EXPECT_EQ(transfer.buildings.size(), 1u);
        EXPECT_EQ(transfer.joints.size(), 1u);
        // The edited scene's own id counter comes back in the result, so ids handed out during the
        // edit are not reused.
        EXPECT_EQ(result.nextId, 1001);
    }
    {
        Scene edited = w.base;
        // (9000 + 128) / 256 is about 35.7, which gives the cell 35_0 named in the error.
        Find(edited, 20)->x = 9000.0f;
        EXPECT_EQ(w.Split(edited).error, "o objeto 20 ficou fora do mundo (celula 35_0)");
    }
    {
        Scene edited = w.base;
        Find(edited, 11)->parent = 77;  // a parent the window does not hold
        const SplitResult result = w.Split(edited);
        EXPECT_EQ(result.error, "o objeto 11 nao tem raiz na janela");
        // A refused split returns no cells, so a caller cannot write part of an edit.
        EXPECT_TRUE(result.newCells.empty());
    }
}

TEST(WindowSplit, JointsBetweenCellsLiveInTheWorldFeatures) {
    const SplitWorld w;
    Scene edited = w.base;
    // This changes object 30 itself, which is why cell (0, 1) is rebuilt. Cell (1, 0) is not,
    // although the joint reaches its object 20, because the joint is stored in neither cell.
    Find(edited, 30)->body = SceneObject::BodyDynamic;
    SceneJoint across;
    across.id = 14;
    across.a = 30;  // cell (0, 1)
    across.b = 20;  // cell (1, 0)
    edited.joints.push_back(across);
    const SplitResult result = w.Split(edited);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Keys(result), (std::vector<CellKey>{{0, 1}}));
    EXPECT_TRUE(result.newCells[0].scene.joints.empty());
    EXPECT_TRUE(result.featuresChanged);
    ASSERT_EQ(result.features.joints.size(), 1u);
    EXPECT_EQ(result.features.joints[0].id, 14);
}

TEST(WindowSplit, WorldJointsOutsideTheWindowAreKept) {
    SplitWorld w;
    SceneJoint outward;
    outward.id = 15;
    outward.a = 20;
    outward.b = 500;  // an object of a cell outside the window
    // Set after the base was composed, so the joint is in neither the base nor the edited window.
    // The split has to carry it over from the features instead of reading its absence as a
    // deletion.
    w.world.features.joints = {outward};
    Scene edited = w.base;
    Sample(edited, 10, 10) += 1.0f;
    const SplitResult result = w.Split(edited);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.features.joints.size(), 1u);
    EXPECT_EQ(result.features.joints[0].id, 15);
    EXPECT_FALSE(result.featuresChanged);
}

TEST(WindowSplit, AJointTheFeaturesHeldForOneCellMovesIntoThatCell) {
    SplitWorld w;
    w.world.cells[{1, 0}].scene.objects[0].body = SceneObject::BodyDynamic;
    SceneJoint alone;
    alone.id = 16;
    alone.a = 20;  // joined to the world: it belongs with its object's cell
    w.world.features.joints = {alone};
    ComposeReport report;
    // The constructor composed the window before the joint and the dynamic body existed, so the
    // base is composed again to include both.
    w.base = w.world.Compose(w.window, report);
    ASSERT_EQ(w.base.joints.size(), 1u);

    Scene edited = w.base;
    Sample(edited, 10, 10) += 1.0f;  // an edit in another cell
    const SplitResult result = w.Split(edited);
    ASSERT_EQ(result.error, "");
    // Nothing inside cell (1, 0) was edited; it is rebuilt because it receives the joint. The
    // features lose that joint in the same split, so it is stored once.
    ASSERT_EQ(Keys(result), (std::vector<CellKey>{{0, 0}, {1, 0}}));
    ASSERT_EQ(result.newCells[1].scene.joints.size(), 1u);
    EXPECT_EQ(result.newCells[1].scene.joints[0].id, 16);
    EXPECT_TRUE(result.features.joints.empty());
    EXPECT_TRUE(result.featuresChanged);
}

TEST(WindowSplit, RefusesCellsTheChecksWouldRefuse) {
    const SplitWorld w;
    {
        Scene edited = w.base;
        // The child's position is relative: 20 + 200 = 220 in world x, past the cell's edge at
        // 128. Moving a child does not change its cell, which is the root's, so the split is
        // refused.
        Find(edited, 11)->x = 200.0f;  // the child would stand in cell (1, 0)
        EXPECT_EQ(w.Split(edited).error,
                  "a celula 0_0 ficaria invalida: o objeto 11 (filho de 10, raiz 10) ficaria em "
                  "x 220.0 z 31.0, fora da celula 0_0 da sua raiz (x -128.0 a 128.0, z -128.0 a "
                  "128.0): todo filho fica na celula da raiz; aproxime a raiz ou faca dele uma "
                  "raiz propria");
    }
    {
        Scene edited = w.base;
        // Cell (1, 1) starts empty and (300, 300) lies inside it, so these roots bring it to
        // exactly 600, the most a cell may hold.
        for (int k = 0; k < 600; ++k) {
            edited.objects.push_back(TestObject(2000 + k, 300.0f, 300.0f));
        }
        // Stays above the ids used here, 2000 to 2599 and later 2999.
        edited.nextId = 3000;
        // Gives the scene the window's larger allowance, so the limit that refuses the 601st
        // object is the cell's own.
        edited.objectLimit = MaxWindowObjects;
        const SplitResult full = w.Split(edited);  // exactly 600 fit
        EXPECT_EQ(full.error, "");
        EXPECT_EQ(Keys(full), (std::vector<CellKey>{{1, 1}}));
        edited.objects.push_back(TestObject(2999, 300.0f, 300.0f));
        const SplitResult over = w.Split(edited);
        EXPECT_EQ(over.error,
                  "a celula 1_1 passaria de 600 objetos (teria 601, contando os filhos de cada "
                  "raiz que esta nela; a janela aceita 4800, cada celula 600)");
        EXPECT_TRUE(over.newCells.empty());
    }
    {
        Scene edited = w.base;
        Find(edited, 20)->asset = "";
        // rfind from position 0 matches at the start of the text or not at all, so this checks the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(w.Split(edited).error.rfind("a celula 1_0 ficaria invalida: o objeto 20", 0), 0u);
    }
    const char* grid =
        "a janela nao tem a grade das celulas dela (resolucao, extensao ou origem mudaram)";
    {
        Scene edited = w.base;
        edited.terrain.originX += 1.0f;
        EXPECT_EQ(w.Split(edited).error, grid);
    }
    {
        Scene edited = w.base;
        edited.terrain.width = 500.0f;
        EXPECT_EQ(w.Split(edited).error, grid);
    }
    {
        Scene edited = w.base;
        ASSERT_TRUE(edited.terrain.SetResolution(257));
        EXPECT_EQ(w.Split(edited).error, grid);
    }
    {
        Scene edited = w.base;
        // An empty weights grid reads as its default, but one with 10 entries where 513 * 513 are
        // needed is neither absent nor complete, so it is refused.
        edited.terrain.weights.resize(10);  // a grid that could not be read per sample
        EXPECT_EQ(w.Split(edited).error, grid);
    }
}

// Cells are written by position and read back by name: an edit that gives two
// layers or two species one name would lose one of them at the next opening.
TEST(WindowSplit, AnEditThatGivesTwoLayersOrSpeciesOneNameIsRefused) {
    const SplitWorld w;
    const std::string species =
        "duas especies de planta se chamam \"capim\"; num mundo em celulas cada especie "
        "precisa de um nome proprio";
    {
        Scene edited = w.base;
        TerrainVegetation::PlantSpecies twin = edited.terrain.species[0];
        // The twin has densities of its own, so the shared name is what the refusal rests on, not
        // identical content.
        twin.coverage = SharedGrid<float>(static_cast<std::size_t>(S2) * S2, 0.5f);
        edited.terrain.species.push_back(twin);
        const SplitResult result = w.Split(edited);
        EXPECT_EQ(result.error, species);
        EXPECT_TRUE(result.newCells.empty());
    }
    {
        Scene edited = w.base;
        TerrainVegetation::PlantSpecies fern;
        fern.name = "samambaia";
        edited.terrain.species.push_back(fern);
        EXPECT_EQ(w.Split(edited).error, "");  // a new name of its own is fine
        edited.terrain.species.back().name = "capim";
        EXPECT_EQ(w.Split(edited).error, species);
    }
    {
        Scene edited = w.base;
        // Fatal on purpose: the lines below index layers[0] and layers[1].
        ASSERT_GE(edited.terrain.layers.size(), 2u);
        const std::string name = edited.terrain.layers[0].name;
        edited.terrain.layers[1].name = name;
        EXPECT_EQ(w.Split(edited).error,
                  "duas camadas do terreno se chamam \"" + name +
                      "\"; num mundo em celulas cada camada precisa de um nome proprio");
    }
    {
        // A window opened with such a pair keeps it, and stays editable.
        Scene base = w.base;
        // Base and edited window both hold the pair, so the edit did not create it. The split goes
        // ahead and rebuilds just the cell whose sample changed.
        base.terrain.species.push_back(base.terrain.species[0]);
        Scene edited = base;
        Sample(edited, 10, 10) += 1.0f;
        const SplitResult result =
            SplitWindow(base, edited, w.window, w.world.manifest, w.world.features);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(Keys(result), (std::vector<CellKey>{{0, 0}}));
    }
}

TEST(WindowSplit, OwnersFollowTheParentChainToTheRoot) {
    Scene scene;
    // (300 + 128) / 256 rounds down to 1 and (-300 + 128) / 256 rounds down to -1, so the whole
    // chain belongs to cell (1, -1), whatever the children's own relative positions say.
    scene.objects.push_back(TestObject(5, 300.0f, -300.0f));
    int parent = 5;
    for (int id = 6; id <= 15; ++id) {  // 6 .. 14 are 1 .. 9 steps from the root
        scene.objects.push_back(TestObject(id, 0.0f, 0.0f, parent));
        parent = id;
    }
    scene.objects.push_back(TestObject(3, 0.0f, 0.0f, 99));  // missing parent
    // Rounding has to go down, not towards zero: x -129 is just past the edge at -128 and gives
    // -1, while z 127.9 is still inside and gives 0.
    scene.objects.push_back(TestObject(1, -129.0f, 127.9f));
    const auto owners = ObjectOwners(scene);
    std::vector<std::int32_t> ids;
    for (const auto& [id, key] : owners) {
        ids.push_back(id);
        if (id != 1) {
            EXPECT_EQ(key, (CellKey{1, -1})) << id;
        }
    }
    // Owners come sorted by id, although object 1 was added last. Object 3 is left out because its
    // parent is missing, and object 15 because it is ten steps from the root, while 14, at nine
    // steps, is still resolved.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(owners[0].second, (CellKey{-1, 0}));
}

}  // namespace
}  // namespace quorin::core::partition
