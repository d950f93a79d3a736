/*
 * Checks how an edit on the border of a window reaches the cells just outside it. CollectEdges
 * compares the window before and after an edit and gives one patch for each outside cell that
 * shares a changed border sample; ApplyEdge writes such a patch into the neighbour's own grid,
 * matching layers and species by name. The last test joins both through SplitWindow and composes a
 * shifted window to see that the two sides agree. Neighbouring cells each store the border they
 * share, so an unpatched neighbour would keep the old ground.
 */
#include "core/partition/edge_patch.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/partition/window_split.h"
#include "tests/core/partition/cell_window_fixture.h"

namespace quorin::core::partition {
namespace {

using quorin::test::CellHeight;
using quorin::test::TestWorld;
using quorin::test::WindowHeight;

// Samples per side of a 2 x 2 window: 2 * 256 + 1, since the two cells share the sample where they
// meet.
constexpr int S2 = 513;

// Column a, row b of the window's lattice, each 0 .. 512. The tests copy the base scene and write
// through here, and the comparison works only if the base keeps its old heights.
float& Sample(Scene& window, int a, int b) {
    return window.terrain.heights.Edit()[static_cast<std::size_t>(b) * S2 + a];
}

// The outside cell that should get a sample, with x and z in that cell's own lattice, 0 .. 256.
struct Expected {
    CellKey key;
    int x, z;
};

// The order of the patches is part of the check: rows of cells by z first, then by x. It also
// requires that a change of height alone brings no weights or densities along.
void ExpectPatches(const std::vector<EdgePatch>& edges, const std::vector<Expected>& expected,
                   float height) {
    ASSERT_EQ(edges.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(edges[k].key, expected[k].key) << k;
        ASSERT_EQ(edges[k].samples.size(), 1u) << k;
        EXPECT_EQ(edges[k].samples[0].x, expected[k].x) << k;
        EXPECT_EQ(edges[k].samples[0].z, expected[k].z) << k;
        EXPECT_EQ(edges[k].samples[0].height, height) << k;
        EXPECT_FALSE(edges[k].samples[0].hasWeights);
        EXPECT_TRUE(edges[k].samples[0].densities.empty());
    }
}

// A 2 x 2 window at (0, 0) of flat cells without weights.
struct EdgeWorld {
    TestWorld world;
    WindowSpec window{0, 0, 2};
    Scene base;

    explicit EdgeWorld(TestWorld from = TestWorld()) : world(std::move(from)) {
        // Cells -1 .. 2 on both axes: the four of the window plus a ring of one around them, so
        // each border sample has a neighbour to go to.
        for (int z = -1; z <= 2; ++z) {
            for (int x = -1; x <= 2; ++x) world.AddCell(x, z, 2.0f);
        }
        ComposeReport report;
        base = world.Compose(window, report);
    }

    std::vector<EdgePatch> Edges(const Scene& edited) const {
        return CollectEdges(base, edited, window, world.manifest,
                            CoverPairs(base.terrain, edited.terrain));
    }
};

TEST(EdgePatch, BorderSamplesReachTheCellsOutsideTheWindow) {
    const EdgeWorld w;
    EXPECT_TRUE(w.Edges(w.base).empty());
    {
        Scene edited = w.base;
        // Column 0 of cell 0_0 is column 256 of cell -1_0, while the row stays 100.
        Sample(edited, 0, 100) = 7.0f;  // middle of the -x edge
        ExpectPatches(w.Edges(edited), {{{-1, 0}, 256, 100}}, 7.0f);
    }
    {
        Scene edited = w.base;
        // Four cells meet at a corner and three of them lie outside the window, so one edit makes
        // three patches, each with the sample at a different corner of its cell.
        Sample(edited, 0, 0) = 7.0f;  // the window's corner
        ExpectPatches(w.Edges(edited), {{{-1, -1}, 256, 256}, {{0, -1}, 0, 256}, {{-1, 0}, 256, 0}},
                      7.0f);
    }
    {
        Scene edited = w.base;
        // Row 256 is the last row of the cells with z 0 and the first of those with z 1, so both
        // outside cells need it.
        Sample(edited, 0, 256) = 7.0f;  // where two cells of the edge meet
        ExpectPatches(w.Edges(edited), {{{-1, 0}, 256, 256}, {{-1, 1}, 256, 0}}, 7.0f);
    }
    {
        Scene edited = w.base;
        // Row 300 lies in the window's second row of cells, so it becomes 300 - 256 = 44 in cell
        // 2_1.
        Sample(edited, 512, 300) = 7.0f;  // the +x edge
        Sample(edited, 100, 512) = 7.0f;  // the +z edge
        ExpectPatches(w.Edges(edited), {{{2, 1}, 0, 44}, {{0, 2}, 100, 0}}, 7.0f);
    }
    {
        Scene edited = w.base;
        Sample(edited, 100, 100) = 7.0f;  // inside: no neighbour takes it
        EXPECT_TRUE(w.Edges(edited).empty());
    }
}

TEST(EdgePatch, TheWorldsEdgeHasNoNeighbour) {
    const EdgeWorld w(TestWorld(0, 0, 3, 3));
    Scene edited = w.base;
    Sample(edited, 0, 100) = 7.0f;
    Sample(edited, 0, 0) = 7.0f;
    EXPECT_TRUE(w.Edges(edited).empty());
    // The two earlier edits are still in the scene and must go on giving nothing, so the single
    // patch below comes from this corner alone.
    Sample(edited, 512, 0) = 7.0f;  // (2, 0) is in the world, (2, -1) and (1, -1) are not
    ExpectPatches(w.Edges(edited), {{{2, 0}, 0, 0}}, 7.0f);
}

TEST(EdgePatch, ChangedWeightsAndDensitiesTravelWithTheSample) {
    EdgeWorld w;
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    TerrainVegetation::PlantSpecies fern;
    fern.name = "samambaia";
    Scene edited = w.base;
    edited.terrain.species = {grass, fern};
    edited.terrain.species[1].coverage = SharedGrid<float>(513u * 513u, 0.0f);
    // Index 100 * 513 is column 0, row 100, on the -x border. The painted weight further down sits
    // in the same column at row 200.
    edited.terrain.species[1].coverage.Set(100u * S2, 0.5f);
    // Painting creates stored weights; elsewhere they equal the automatic ones.
    GridVector<std::array<float, 4>> weights;
    // The grid must be filled with the automatic weights before one sample is painted. Left at
    // zero, the other border samples would count as changed too and the patch would hold far more
    // than two.
    weights.resize(513u * 513u);
    for (int b = 0; b < S2; ++b) {
        for (int a = 0; a < S2; ++a)
            weights[static_cast<std::size_t>(b) * S2 + a] = MaterialOf(w.base.terrain, a, b);
    }
    const std::array<float, 4> painted{0.0f, 0.0f, 0.0f, 1.0f};
    weights[200u * S2] = painted;
    edited.terrain.weights.assign(std::move(weights));

    const std::vector<EdgePatch> edges = w.Edges(edited);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].key, (CellKey{-1, 0}));
    ASSERT_EQ(edges[0].samples.size(), 2u);
    const EdgeSample& dense = edges[0].samples[0];  // rows are visited in order
    EXPECT_EQ(dense.z, 100);
    EXPECT_FALSE(dense.hasWeights);
    // One density for each species of the edited window, in its order. Grass has no coverage grid
    // and gives 0.
    EXPECT_EQ(dense.densities, (std::vector<float>{0.0f, 0.5f}));
    const EdgeSample& paint = edges[0].samples[1];
    EXPECT_EQ(paint.z, 200);
    EXPECT_TRUE(paint.hasWeights);
    EXPECT_EQ(paint.weights, painted);
    EXPECT_TRUE(paint.densities.empty());
    // The height travels even when only paint or plants changed, because applying a sample also
    // writes its height.
    EXPECT_EQ(paint.height, 2.0f);
}

// A window terrain with two named layers and two species, for ApplyEdge.
Terrain PatchWindow() {
    Terrain window;
    window.layers = TerrainSurface::ClassicLayers(true);
    window.layers.resize(2);
    window.layers[0].name = "grama";
    window.layers[1].name = "rocha";
    TerrainVegetation::PlantSpecies grass;
    grass.name = "capim";
    TerrainVegetation::PlantSpecies fern;
    fern.name = "samambaia";
    window.species = {grass, fern};
    return window;
}

EdgeSample At(int x, int z, float height) {
    EdgeSample s;
    s.x = x;
    s.z = z;
    s.height = height;
    return s;
}

TEST(EdgePatch, ApplyEdgeWritesHeightsWeightsAndDensities) {
    TestWorld world;
    CellData cell = world.AddCell(-1, 0, 2.0f);
    // An empty layer list leaves room for the window's layer, and its slot in the cell then
    // differs from its slot in the window.
    cell.scene.terrain.layers.clear();  // no layers, no weights
    const Terrain window = PatchWindow();

    EdgePatch patch;
    patch.key = cell.key;
    EdgeSample painted = At(256, 10, 5.0f);
    painted.hasWeights = true;
    painted.weights = {0.0f, 1.0f, 0.0f, 0.0f};
    EdgeSample dense = At(256, 11, 99.0f);  // above the cell's range
    dense.densities = {0.0f, 0.75f};
    EdgeSample zero = At(256, 12, 2.0f);
    // All densities are zero: this must clear the sample for a species the cell has, but not add
    // one that it lacks.
    zero.densities = {0.0f, 0.0f};
    patch.samples = {painted, dense, zero};

    const std::uint64_t before = cell.scene.terrain.revision;
    std::string error;
    ASSERT_TRUE(ApplyEdge(cell, patch, window, error)) << error;
    const Terrain& t = cell.scene.terrain;
    EXPECT_NE(t.revision, before);
    EXPECT_EQ(t.heights[10u * 257u + 256u], 5.0f);
    // 99 is clamped to the top of the cell's height range, 60, instead of making the patch fail.
    EXPECT_EQ(t.heights[11u * 257u + 256u], 60.0f);
    // Only the layer with a weight and the species with a density were added.
    ASSERT_EQ(t.layers.size(), 1u);
    EXPECT_EQ(t.layers[0].name, "rocha");
    ASSERT_EQ(t.species.size(), 1u);
    EXPECT_EQ(t.species[0].name, "samambaia");
    ASSERT_EQ(t.weights.size(), 257u * 257u);
    // The weight was on slot 1 of the window, "rocha". In the cell that layer is the first one, so
    // the 1 moves to slot 0.
    EXPECT_EQ(t.weights[10u * 257u + 256u], (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
    // Every other sample took the automatic weights of the cell's new layers.
    EXPECT_EQ(t.weights[40u * 257u + 30u], t.AutoMaterial(30.0f - 128.0f, 40.0f - 128.0f));
    ASSERT_EQ(t.species[0].coverage.size(), 257u * 257u);
    EXPECT_EQ(t.species[0].coverage[11u * 257u + 256u], 0.75f);
    EXPECT_EQ(t.species[0].coverage[12u * 257u + 256u], 0.0f);
}

TEST(EdgePatch, ApplyEdgeRefusals) {
    TestWorld world;
    const Terrain window = PatchWindow();
    {
        CellData full = world.AddCell(-1, 0, 2.0f);  // four classic layers, none named rocha
        ASSERT_EQ(full.scene.terrain.layers.size(), 4u);
        EdgePatch patch{full.key, {At(256, 10, 5.0f)}};
        patch.samples[0].hasWeights = true;
        patch.samples[0].weights = {0.0f, 0.5f, 0.0f, 0.0f};
        std::string error;
        EXPECT_FALSE(ApplyEdge(full, patch, window, error));
        EXPECT_EQ(error, "a celula -1_0 ja tem 4 camadas e nao a rocha");
        // The missing layer is found before any sample is written, so both the height and the
        // empty weights stay as they were.
        EXPECT_EQ(full.scene.terrain.heights[10u * 257u + 256u], 2.0f);
        EXPECT_TRUE(full.scene.terrain.weights.empty());
    }
    {
        CellData crowded = world.AddCell(-1, 0, 2.0f);
        crowded.scene.terrain.species.resize(32);
        for (int k = 0; k < 32; ++k)
            crowded.scene.terrain.species[k].name = "e" + std::to_string(k);
        EdgePatch patch{crowded.key, {At(256, 10, 5.0f)}};
        // NaN compares false with everything, so a plain `> 0` test would pass over it. It has to
        // count as a density in use, which here means asking for a 33rd species.
        patch.samples[0].densities = {std::numeric_limits<float>::quiet_NaN(), 0.0f};
        std::string error;
        EXPECT_FALSE(ApplyEdge(crowded, patch, window, error));
        EXPECT_EQ(error, "a celula -1_0 ja tem 32 especies e nao a capim");
    }
    {
        CellData cell = world.AddCell(-1, 0, 2.0f);
        const std::uint64_t before = cell.scene.terrain.revision;
        // Columns run 0 .. 256, so 257 is one too far. Samples are applied in order: the first is
        // written, the second stops the run and the third is never reached. A caller that gets
        // false may hold a partly changed cell.
        EdgePatch patch{cell.key, {At(256, 10, 5.0f), At(257, 11, 5.0f), At(256, 12, 5.0f)}};
        std::string error;
        EXPECT_FALSE(ApplyEdge(cell, patch, window, error));
        EXPECT_EQ(error, "uma amostra de borda caiu fora da celula -1_0");
        EXPECT_EQ(cell.scene.terrain.heights[10u * 257u + 256u], 5.0f);  // applied before
        EXPECT_EQ(cell.scene.terrain.heights[12u * 257u + 256u], 2.0f);
        EXPECT_NE(cell.scene.terrain.revision, before);  // caches must see the change
        patch.samples = {At(-1, 0, 5.0f)};
        EXPECT_FALSE(ApplyEdge(cell, patch, window, error));
    }
    {
        CellData odd = world.AddCell(-1, 0, 2.0f);
        ASSERT_TRUE(odd.scene.terrain.SetResolution(129));
        // Sample (0, 0) exists in a 129 grid as well, so the refusal can only come from the size
        // of the grid.
        EdgePatch patch{odd.key, {At(0, 0, 5.0f)}};
        std::string error;
        EXPECT_FALSE(ApplyEdge(odd, patch, window, error));
        EXPECT_EQ(error, "a celula -1_0 nao tem a grade de uma celula");
        CellData shortWeights = world.AddCell(-1, 0, 2.0f);
        shortWeights.scene.terrain.weights.resize(100);
        // The same message is expected again; without clearing it, the text of the previous
        // refusal would satisfy the check.
        error.clear();
        EXPECT_FALSE(ApplyEdge(shortWeights, patch, window, error));
        EXPECT_EQ(error, "a celula -1_0 nao tem a grade de uma celula");
    }
}

TEST(EdgePatch, AnEditAtTheWindowsEdgeReachesBothNeighbours) {
    EdgeWorld w;
    Scene edited = w.base;
    // Thirteen rows on both sides of row 256, each with a height of its own, 6.50 to 6.62, so a
    // sample that lands in the wrong row shows up.
    for (int b = 250; b <= 262; ++b) Sample(edited, 0, b) = 4.0f + 0.01f * static_cast<float>(b);
    const SplitResult split =
        SplitWindow(w.base, edited, w.window, w.world.manifest, w.world.features);
    ASSERT_EQ(split.error, "");
    ASSERT_EQ(split.edges.size(), 2u);
    EXPECT_EQ(split.edges[0].key, (CellKey{-1, 0}));
    EXPECT_EQ(split.edges[1].key, (CellKey{-1, 1}));
    // Row 256 belongs to both neighbours, so the 13 edited rows become 7 + 7 = 14 samples.
    EXPECT_EQ(split.edges[0].samples.size(), 7u);  // rows 250 .. 256
    EXPECT_EQ(split.edges[1].samples.size(), 7u);  // rows 256 .. 262

    // Cells inside the window are replaced whole, while those outside are changed in place through
    // the reference below. The two groups share no cell, so neither step overwrites the other.
    for (const CellData& cell : split.newCells) w.world.cells[{cell.key.x, cell.key.z}] = cell;
    for (const EdgePatch& patch : split.edges) {
        CellData& neighbour = w.world.cells[{patch.key.x, patch.key.z}];
        std::string error;
        ASSERT_TRUE(ApplyEdge(neighbour, patch, edited.terrain, error)) << error;
    }
    // A window across the old edge finds both sides agreeing.
    ComposeReport report;
    // Starting one cell further to -x, this window has the old edge in its middle: column 0 of the
    // first window is column 256 here.
    const Scene moved = w.world.Compose(WindowSpec{-1, 0, 2}, report);
    EXPECT_EQ(report.mismatches, 0);
    for (int b = 250; b <= 262; ++b) {
        EXPECT_EQ(WindowHeight(moved, 256, b), WindowHeight(edited, 0, b)) << b;
        // Row 256 gives cell 0_1, row 0, and row 262 gives row 6 of the same cell, so the shared
        // row is read from the upper cell only.
        EXPECT_EQ(CellHeight(w.world.cells[{0, b / 256}], 0, b % 256), WindowHeight(edited, 0, b));
    }
    EXPECT_EQ(CellHeight(w.world.cells[{-1, 1}], 256, 0), WindowHeight(edited, 0, 256));
}

}  // namespace
}  // namespace quorin::core::partition
