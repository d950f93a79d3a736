/*
 * Checks how a square window of cells is chosen around a focus point and how its cells are
 * composed into one Scene. The choice tests need only a manifest. The compose tests fill a
 * TestWorld, edit cells through the reference AddCell returns and then call Compose, which also
 * fills a report of border mismatches. A cell is 256 m wide with 257 samples a side, so neighbours
 * share a row or column of samples, and many expectations rest on which cell owns it.
 */
#include "core/partition/cell_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/scene/scene_validation.h"
#include "tests/core/partition/cell_window_fixture.h"

namespace quorin::core::partition {
namespace {

using quorin::test::CellHeight;
using quorin::test::TestObject;
using quorin::test::TestWorld;
using quorin::test::WindowHeight;

// The first key on each axis is the focus cell minus n / 2, rounded down, then clamped so that the
// whole window fits the extent. At 31 * 256 m with n = 4 that is 31 - 2 = 29, pulled back to 31 -
// 4 + 1 = 28.
TEST(CellWindow, WindowAroundKeepsTheWindowInsideTheWorld) {
    const TestWorld world;  // -32 .. 31 on both axes
    // Three cells by ten: windows are square, so the shorter side caps the size at 3.
    const TestWorld narrow(0, 0, 2, 9);
    struct Case {
        const WorldManifest* manifest;
        float x, z;
        int n;
        WindowSpec expected;
    } cases[] = {
        {&world.manifest, 0.0f, 0.0f, 4, {-2, -2, 4}},
        {&world.manifest, 31.0f * 256.0f, 31.0f * 256.0f, 4, {28, 28, 4}},
        {&world.manifest, 0.0f, 0.0f, 3, {-1, -1, 3}},
        {&world.manifest, 127.9f, -128.5f, 3, {-1, -2, 3}},
        {&world.manifest, 0.0f, 0.0f, 0, {0, 0, 1}},
        {&world.manifest, 0.0f, 0.0f, -5, {0, 0, 1}},
        {&world.manifest, -1.0e9f, 1.0e9f, 3, {-32, 29, 3}},  // outside: nearest corner
        {&world.manifest, std::numeric_limits<float>::quiet_NaN(), 0.0f, 3, {-32, -1, 3}},
        {&narrow.manifest, 256.0f, 512.0f, 8, {0, 1, 3}},  // never wider than the world
        {&narrow.manifest, 256.0f, 512.0f, 100, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        const WindowSpec got = WindowAround(*c.manifest, c.x, c.z, c.n);
        EXPECT_EQ(got, c.expected) << c.x << " " << c.z << " n " << c.n << " gave " << got.x << ","
                                   << got.z << "," << got.size;
    }
}

// The window stays while the focus is within half a cell plus the margin, 128 + 32 = 160 m, of the
// reference cell's centre. This keeps a focus that wanders over a cell border from moving the
// window at each crossing. At 160.5 m the focus is in cell 1, so the new window starts at 1 - 1 =
// 0.
TEST(CellWindow, FollowFocusMovesOnlyPastTheMargin) {
    const TestWorld world;
    const WindowSpec current{-1, -1, 3};  // middle cell (0, 0), reference point (0, 0)
    const float margin = 32.0f;
    // Exactly margin + 128 m away on an axis keeps the window.
    EXPECT_EQ(FollowFocus(world.manifest, current, 160.0f, -160.0f, 3, margin), current);
    // Both axes are at their limit here, about 226 m away in a straight line, so the axes must be
    // tested separately and not by radius.
    EXPECT_EQ(FollowFocus(world.manifest, current, 160.0f, 160.0f, 3, margin), current);
    // Farther moves it around the new focus.
    EXPECT_EQ(FollowFocus(world.manifest, current, 160.5f, 0.0f, 3, margin),
              (WindowSpec{0, -1, 3}));
    EXPECT_EQ(FollowFocus(world.manifest, current, 0.0f, -161.0f, 3, margin),
              (WindowSpec{-1, -2, 3}));
    // A new size recomputes at once, even without a move.
    EXPECT_EQ(FollowFocus(world.manifest, current, 0.0f, 0.0f, 5, margin), (WindowSpec{-2, -2, 5}));
    // A NaN focus never keeps the window.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a bare "distance > limit" test would keep {5, 5, 3}.
    EXPECT_EQ(FollowFocus(world.manifest, WindowSpec{5, 5, 3}, nan, 0.0f, 3, margin),
              WindowAround(world.manifest, nan, 0.0f, 3));
    // Even sizes take the cell just past the middle as reference.
    const WindowSpec even{-2, -2, 4};
    EXPECT_EQ(FollowFocus(world.manifest, even, 0.0f, 0.0f, 4, 0.0f), even);
    // Cells -2 to 1 have their geometric middle at -128 m, but the reference is the centre of cell
    // -2 + 4 / 2 = 0. The focus is therefore 129 m away, past the 128 m limit, and lies in cell
    // -1, which gives -1 - 2 = -3.
    EXPECT_EQ(FollowFocus(world.manifest, even, -129.0f, 0.0f, 4, 0.0f), (WindowSpec{-3, -2, 4}));
}

// Neighbours overlap by one sample, so two cells a side give 2 * 256 + 1 = 513 samples. Window
// sample 300 is sample 300 - 256 = 44 of the second cell.
TEST(CellWindow, ComposeLaysTheCellsOutOnOneGrid) {
    TestWorld world(-4, -4, 3, 3);
    world.AddCell(-1, 0, 2.0f);
    world.AddCell(0, 0, 3.0f);
    world.AddCell(-1, 1, 4.0f);
    // Cell (0, 1) is missing: flat at the base height.
    const WindowSpec window{-1, 0, 2};
    ComposeReport report;
    const Scene scene = world.Compose(window, report);
    const Terrain& t = scene.terrain;

    EXPECT_EQ(t.samples, 513);
    EXPECT_EQ(t.heights.size(), 513u * 513u);
    EXPECT_FALSE(t.legacyField);
    EXPECT_EQ(t.width, 512.0f);
    EXPECT_EQ(t.depth, 512.0f);
    EXPECT_EQ(t.originX, -128.0f);  // -1 * 256 - 128 + 256
    EXPECT_EQ(t.originZ, 128.0f);   // 0 * 256 - 128 + 256
    EXPECT_TRUE(t.bounded);
    // The bounds follow the world's extent, not the window: -4 * 256 - 128 = -1152 and 3 * 256 +
    // 128 = 896.
    EXPECT_EQ(t.boundsMinX, -1152.0f);
    EXPECT_EQ(t.boundsMinZ, -1152.0f);
    EXPECT_EQ(t.boundsMaxX, 896.0f);
    EXPECT_EQ(t.boundsMaxZ, 896.0f);
    EXPECT_TRUE(t.skirt);
    EXPECT_EQ(t.skirtHeight, 1.5f);
    EXPECT_EQ(t.plantCellSize, 256.0f);
    EXPECT_EQ(t.minHeight, -20.0f);
    EXPECT_EQ(t.maxHeight, 60.0f);
    EXPECT_EQ(scene.objectLimit, MaxWindowObjects);
    EXPECT_EQ(scene.nextId, 1000);
    EXPECT_EQ(scene.name, "Mundo de teste");
    EXPECT_TRUE(t.weights.empty());  // no cell has weights

    // Inside each cell, then the shared samples owned by the lower index.
    EXPECT_EQ(WindowHeight(scene, 100, 100), 2.0f);
    EXPECT_EQ(WindowHeight(scene, 300, 100), 3.0f);
    EXPECT_EQ(WindowHeight(scene, 100, 300), 4.0f);
    EXPECT_EQ(WindowHeight(scene, 300, 300), 1.5f);
    EXPECT_EQ(WindowHeight(scene, 256, 100), 2.0f);  // column shared by (-1,0) and (0,0)
    EXPECT_EQ(WindowHeight(scene, 100, 256), 2.0f);  // row shared by (-1,0) and (-1,1)
    EXPECT_EQ(WindowHeight(scene, 256, 256), 2.0f);  // corner of all four
    EXPECT_EQ(WindowHeight(scene, 256, 300), 4.0f);  // (-1,1) against the missing (0,1)
    EXPECT_EQ(WindowHeight(scene, 300, 256), 3.0f);  // (0,0) against the missing (0,1)

    // Cells that disagree (2, 3 and 4 m flat) are counted on every border
    // sample a higher-index cell does not write: (0,0) column 0 and (-1,1) row 0.
    EXPECT_EQ(report.mismatches, 257 + 257);
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_EQ(report.notes[0],
              "514 amostras de borda nao batiam com a da celula vizinha; valeu a da celula de "
              "menor indice.");
    EXPECT_TRUE(Valid(scene));
    EXPECT_NE(t.revision, 0u);
}

// One column of cell (1, 0) is 0.001 m too high, which gives one mismatch per row, 257. Cell (1,
// 1) disagrees with it at their common corner, yet the count does not grow: a border sample is
// compared with the value that stands in the window, here that of (0, 0).
TEST(CellWindow, BorderDisagreementWorkedValue) {
    TestWorld world;
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 2; ++x) world.AddCell(x, z, 5.0f);
    }
    for (int r = 0; r <= 256; ++r) CellHeight(world.cells[{1, 0}], 0, r) = 5.001f;
    ComposeReport report;
    const Scene scene = world.Compose(WindowSpec{0, 0, 2}, report);
    EXPECT_EQ(report.mismatches, 257);
    ASSERT_EQ(report.notes.size(), 1u);
    // A result of 0 from rfind with start 0 means that the note begins with this text.
    EXPECT_EQ(report.notes[0].rfind("257 amostras de borda", 0), 0u);
    for (int b = 0; b <= 256; ++b) EXPECT_EQ(WindowHeight(scene, 256, b), 5.0f);

    // Agreeing cells, and a window of one cell, report nothing.
    ComposeReport quiet;
    // The copy brings the key of (0, 0) along, so the next line restores the key that belongs to
    // this map slot.
    world.cells[{1, 0}] = world.cells[{0, 0}];
    world.cells[{1, 0}].key = CellKey{1, 0};
    world.Compose(WindowSpec{0, 0, 2}, quiet);
    world.Compose(WindowSpec{1, 1, 1}, quiet);
    EXPECT_EQ(quiet.mismatches, 0);
    EXPECT_TRUE(quiet.notes.empty());
}

// A missing cell still owns its borders, as flat ground at the base height: sample (256, 10) stays
// 1.5 although the only stored cell there says 1.6.
TEST(CellWindow, MissingLowerNeighbourComparesWithTheBaseHeight) {
    TestWorld world;
    CellData& right = world.AddCell(1, 0, 1.5f);  // the base height
    CellHeight(right, 0, 10) = 1.6f;
    // Off by 0.0004 m, while the 0.001 m of the test above counts: the tolerance lies between the
    // two.
    CellHeight(right, 0, 11) = 1.5004f;  // within tolerance
    CellHeight(right, 5, 12) = 9.0f;     // not a border sample
    ComposeReport report;
    const Scene scene = world.Compose(WindowSpec{0, 0, 2}, report);
    EXPECT_EQ(report.mismatches, 1);
    EXPECT_EQ(WindowHeight(scene, 256, 10), 1.5f);
    // Column 5 of cell (1, 0) is window column 256 + 5 = 261.
    EXPECT_EQ(WindowHeight(scene, 261, 12), 9.0f);
}

// The manifest's range overrules the cell's own: -50 and 70 are legal within -100 to 100 but come
// out as -20 and 60.
TEST(CellWindow, HeightsAreClampedIntoTheWorldRange) {
    TestWorld world;  // -20 .. 60 m
    CellData& cell = world.AddCell(0, 0, 0.0f);
    cell.scene.terrain.minHeight = -100.0f;  // a cell saved with a wider range
    cell.scene.terrain.maxHeight = 100.0f;
    CellHeight(cell, 3, 3) = -50.0f;
    CellHeight(cell, 4, 4) = 70.0f;
    ComposeReport report;
    const Scene scene = world.Compose(WindowSpec{0, 0, 1}, report);
    EXPECT_EQ(scene.terrain.minHeight, -20.0f);
    EXPECT_EQ(scene.terrain.maxHeight, 60.0f);
    EXPECT_EQ(WindowHeight(scene, 3, 3), -20.0f);
    EXPECT_EQ(WindowHeight(scene, 4, 4), 60.0f);
    EXPECT_TRUE(Valid(scene));
}

// The shell fixes the order of layers and species in the window; a cell's entries are matched to
// it by name, not by position.
TEST(CellWindow, WeightsAndDensitiesFollowTheWindowLists) {
    TestWorld world;
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    TerrainVegetation::PlantSpecies fern;
    fern.name = "samambaia";
    // Set before AddCell, which builds each cell from this shell.
    world.features.shell.terrain.species = {grass, fern};

    CellData& painted = world.AddCell(0, 0, 2.0f);
    Terrain& pt = painted.scene.terrain;
    // The cell lists the shell's layers in another order, plus one the shell lacks.
    std::vector<TerrainSurface::MaterialLayer> layers = pt.layers;
    ASSERT_GE(layers.size(), 3u);
    // The cell's four channels now stand for shell layers 1, 0, none and 3, so {0.1, 0.2, 0.3,
    // 0.4} becomes {0.2, 0.1, 0, 0.4}. The dropped 0.3 is not spread over the others.
    std::swap(layers[0], layers[1]);
    layers[2].name = "desconhecida";
    pt.layers = layers;
    pt.weights =
        SharedGrid<std::array<float, 4>>(257u * 257u, std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f});
    TerrainVegetation::PlantSpecies cellFern = fern;
    cellFern.coverage = SharedGrid<float>(257u * 257u, 0.75f);
    // Fern is index 0 in the cell but index 1 in the window, so a copy by position would give its
    // densities to grass.
    pt.species = {cellFern};

    world.AddCell(1, 0, 2.0f);  // no weights: automatic weights

    ComposeReport report;
    const Scene scene = world.Compose(WindowSpec{0, 0, 2}, report);
    const Terrain& t = scene.terrain;
    ASSERT_EQ(t.weights.size(), 513u * 513u);
    const auto inside = t.weights[100u * 513u + 100u];
    EXPECT_EQ(inside[0], 0.2f);
    EXPECT_EQ(inside[1], 0.1f);
    EXPECT_EQ(inside[2], 0.0f);  // the unknown layer contributed nothing
    EXPECT_EQ(inside[3], 0.4f);
    // The shared column belongs to the painted cell.
    EXPECT_EQ(t.weights[100u * 513u + 256u], inside);
    const std::size_t other = 100u * 513u + 300u;
    // Samples are 1 m apart and start at -128 m, so the automatic weights are taken at x = 172, z
    // = -28 in world metres.
    EXPECT_EQ(t.weights[other], t.AutoMaterial(300.0f - 128.0f, 100.0f - 128.0f));
    // Keeps the comparison above from passing merely because both sides are zero.
    EXPECT_NE(t.weights[other], (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));

    ASSERT_EQ(t.species.size(), 2u);
    EXPECT_TRUE(t.species[0].coverage.empty());  // no cell has grass densities
    ASSERT_EQ(t.species[1].coverage.size(), 513u * 513u);
    EXPECT_EQ(t.species[1].coverage[100u * 513u + 100u], 0.75f);
    // One cell with densities is enough to give the species a grid over the whole window, filled
    // with 0 where a cell has none.
    EXPECT_EQ(t.species[1].coverage[100u * 513u + 300u], 0.0f);
    EXPECT_TRUE(Valid(scene));
}

// Positions of parentless objects are relative to their cell's centre, so x = -3 in cell (1, 0)
// becomes 256 - 3 = 253. A child gets no offset of its own, since its parent already carries it.
TEST(CellWindow, ObjectsMoveToWorldMetresAndJointsFollowTheirObjects) {
    TestWorld world;
    CellData& a = world.AddCell(0, 0, 0.0f);
    a.scene.objects = {TestObject(20, 10.0f, -5.0f), TestObject(21, 1.0f, 2.0f, 20)};
    SceneJoint inCell;
    inCell.id = 30;
    inCell.a = 20;
    a.scene.joints = {inCell};
    SceneBuilding house;
    house.id = 40;
    house.root = 20;
    a.scene.buildings = {house};
    CellData& b = world.AddCell(1, 0, 0.0f);
    // The cell added later holds the lowest id, so plain cell order would give 20, 21, 12 and fail
    // the sorted check.
    b.scene.objects = {TestObject(12, -3.0f, 4.0f)};
    world.AddCell(5, 5, 0.0f).scene.objects = {TestObject(99, 0.0f, 0.0f)};  // outside the window

    SceneJoint across;
    across.id = 31;
    across.a = 20;
    across.b = 12;
    SceneJoint outward = across;
    outward.id = 32;
    // Object 99 exists in the world, but its cell (5, 5) is outside the window, and one absent end
    // is enough to leave the joint out.
    outward.b = 99;
    SceneJoint single = across;
    single.id = 29;
    single.a = 12;
    // With b at 0 there is no second object to find, so the joint is kept because object 12 is in
    // the window.
    single.b = 0;
    // Listed out of id order, and joint 30 comes from a cell, so the result must be merged and
    // sorted to read 29, 30, 31.
    world.features.joints = {outward, across, single};

    ComposeReport report;
    const Scene scene = world.Compose(WindowSpec{0, 0, 2}, report);
    ASSERT_EQ(scene.objects.size(), 3u);
    EXPECT_EQ(scene.objects[0].id, 12);  // sorted by id
    EXPECT_EQ(scene.objects[0].x, 253.0f);
    EXPECT_EQ(scene.objects[0].z, 4.0f);
    EXPECT_EQ(scene.objects[1].id, 20);
    EXPECT_EQ(scene.objects[1].x, 10.0f);
    EXPECT_EQ(scene.objects[2].id, 21);  // a child stays relative to its parent
    EXPECT_EQ(scene.objects[2].x, 1.0f);
    EXPECT_EQ(scene.objects[2].z, 2.0f);
    ASSERT_EQ(scene.joints.size(), 3u);
    EXPECT_EQ(scene.joints[0].id, 29);
    EXPECT_EQ(scene.joints[1].id, 30);
    EXPECT_EQ(scene.joints[2].id, 31);  // the joint to object 99 is not shown
    ASSERT_EQ(scene.buildings.size(), 1u);
    EXPECT_EQ(scene.buildings[0].id, 40);
}

// Water is not filtered by the window: this one reaches only 128 m from the origin, yet the lake
// near -2000 m and the fall at 3000 m both arrive, and Valid must accept them beyond the terrain's
// edge.
TEST(CellWindow, WorldFeaturesAreCopiedWhole) {
    TestWorld world;
    WaterBody lake;
    lake.id = 7;
    lake.level = 0.5f;
    lake.outline = {{-2000.0f, -2000.0f}, {-1990.0f, -2000.0f}, {-1990.0f, -1990.0f}};
    world.features.water = {lake};
    Waterfall fall;
    fall.id = 8;
    fall.x = 3000.0f;  // far outside the window
    world.features.waterfalls = {fall};
    ComposeReport report;
    const Scene scene = world.Compose(WindowSpec{0, 0, 1}, report);
    ASSERT_EQ(scene.terrain.bodies.size(), 1u);
    EXPECT_EQ(scene.terrain.bodies[0].id, 7);
    ASSERT_EQ(scene.waterfalls.size(), 1u);
    EXPECT_EQ(scene.waterfalls[0].x, 3000.0f);
    EXPECT_TRUE(Valid(scene));
}

}  // namespace
}  // namespace quorin::core::partition
