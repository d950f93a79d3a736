// The terrain debug view's colours, slope and geometry: the ramp stops and
// their blends, the layer weights over grey, one-sided slopes at the borders,
// the subsampling of large grids, flat and cell-less grids, and the legend's
// plant note.

#include "studio/assets/terrain_debug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/scene/scene.h"
#include "studio/map_editor.h"

namespace quorin::editor {
namespace {

// Alpha is held at 255 because both colour functions return opaque colours; the see-through alpha
// of 150 belongs to the built geometry and is checked there. `what` labels the failing case, since
// the callers run through lists of cases.
void ExpectColor(Color c, int r, int g, int b, const std::string& what) {
    EXPECT_EQ(c.r, r) << what;
    EXPECT_EQ(c.g, g) << what;
    EXPECT_EQ(c.b, b) << what;
    EXPECT_EQ(c.a, 255) << what;
}

// A square terrain of n samples whose height rises `rise` metres per metre along x.
core::Terrain Ramp(int n, float size, float rise) {
    // n must be at least 2, because the height formula divides by n - 1. Heights are stored row by
    // row, z * n + x, and all rows are equal, so the slope along z is 0.
    core::Terrain t;
    t.samples = n;
    t.width = size;
    t.depth = size;
    core::GridVector<float> h(static_cast<std::size_t>(n) * n);
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            // Ramp(5, 8, 1) gives column 4 a height of 1 * 8 * 4 / 4 = 8 m at 8 m along x, which
            // is 45 degrees.
            h[static_cast<std::size_t>(z) * n + x] = rise * size * x / (n - 1.0f);
        }
    }
    t.heights.assign(std::move(h));
    return t;
}

// Values between two stops are blended: 22.5 lies halfway from 15 to 30 degrees, so (150, 210, 70)
// and (240, 200, 50) give (195, 205, 60). Values past the ends take the end colour, and NaN takes
// the first. Mode 7 reads the slope ramp like mode 2.
TEST(TerrainDebug, RampColours) {
    struct Case {
        int mode;
        float value;
        int r, g, b;
    };
    const Case cases[] = {
        {2, 0.0f, 60, 190, 90},
        {2, 15.0f, 150, 210, 70},
        {2, 22.5f, 195, 205, 60},
        {2, 60.0f, 220, 50, 50},
        {2, 75.0f, 220, 50, 50},
        {2, -3.0f, 60, 190, 90},
        {7, 15.0f, 150, 210, 70},
        {0, 30.0f, 240, 200, 50},
        {1, 0.0f, 40, 80, 200},
        {1, 1.0f, 245, 245, 240},
        {1, 0.125f, 40, 125, 205},
        {1, 0.5f, 70, 190, 90},
        {2, std::numeric_limits<float>::quiet_NaN(), 60, 190, 90},
    };
    for (const Case& c : cases) {
        ExpectColor(MapEditor::TerrainDebugColor(c.mode, c.value), c.r, c.g, c.b,
                    std::to_string(c.mode) + " " + std::to_string(c.value));
    }
}

TEST(TerrainDebug, WeightColours) {
    ExpectColor(MapEditor::WeightColor({0, 0, 0, 0}, 4), 128, 128, 128, "none");
    ExpectColor(MapEditor::WeightColor({1, 0, 0, 0}, 4), 220, 60, 60, "first full");
    ExpectColor(MapEditor::WeightColor({0, 0, 1, 0}, 4), 60, 110, 230, "third full");
    ExpectColor(MapEditor::WeightColor({0.5f, 0, 0, 0}, 4), 174, 94, 94, "first half");
    ExpectColor(MapEditor::WeightColor({1, 1, 1, 1}, 4), 255, 255, 255, "over one");
    ExpectColor(MapEditor::WeightColor({2, -1, 0, 0}, 4), 220, 60, 60, "clamped");
    ExpectColor(MapEditor::WeightColor({1, 1, 1, 1}, 0), 128, 128, 128, "no layers");
    ExpectColor(MapEditor::WeightColor({0, 1, 0, 0}, 1), 128, 128, 128, "past the count");
}

TEST(TerrainDebug, SlopesUseOneSidedDifferencesAtTheBorders) {
    // Rises 1 m per metre along x: 45 degrees everywhere, borders included.
    const core::Terrain t = Ramp(5, 8.0f, 1.0f);
    // At columns 0 and 4 one neighbour is absent. Dividing a one-cell rise by the width of two
    // cells would read atan(0.5), about 26.6 degrees, instead of 45.
    for (int x : {0, 2, 4}) {
        EXPECT_NEAR(MapEditor::SlopeDegrees(t, x, 0), 45.0f, 1e-3f) << x;
        EXPECT_NEAR(MapEditor::SlopeDegrees(t, x, 4), 45.0f, 1e-3f) << x;
    }
    EXPECT_NEAR(MapEditor::SlopeDegrees(Ramp(5, 8.0f, 0.0f), 2, 2), 0.0f, 1e-6f);
    // Outside the grid, and a grid without cells, read 0.
    EXPECT_EQ(MapEditor::SlopeDegrees(t, 5, 0), 0.0f);
    EXPECT_EQ(MapEditor::SlopeDegrees(t, -1, 0), 0.0f);
    // Built with two samples and then cut to one, because Ramp itself cannot divide by n - 1 = 0.
    core::Terrain single = Ramp(2, 8.0f, 1.0f);
    single.samples = 1;
    EXPECT_EQ(MapEditor::SlopeDegrees(single, 0, 0), 0.0f);
}

TEST(TerrainDebug, GeometryKeepsOneVertexPerSampleUpTo255) {
    // The highest point is 0.25 * 64 = 16 m, reached in the last column.
    const core::Terrain small = Ramp(129, 64.0f, 0.25f);
    const TerrainDebugGeometry g = BuildTerrainDebugGeometry(small, 1);
    EXPECT_EQ(g.side, 129);
    EXPECT_EQ(g.positions.size(), 3u * 129 * 129);
    EXPECT_EQ(g.indices.size(), 6u * 128 * 128);
    EXPECT_FLOAT_EQ(g.lowest, 0.0f);
    EXPECT_FLOAT_EQ(g.highest, 16.0f);
    // The first vertex is the corner at (-32, -32); the first cell's two triangles.
    EXPECT_FLOAT_EQ(g.positions[0], -32.0f);
    EXPECT_FLOAT_EQ(g.positions[2], -32.0f);
    // 129 is the vertex one row down from 0, and 130 its neighbour in x. Both triangles share the
    // diagonal 0-130 and keep the same winding.
    const unsigned short first[6] = {0, 129, 130, 0, 130, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g.indices[static_cast<std::size_t>(i)], first[i]);
    for (std::size_t v = 0; v < 129u * 129u; ++v) ASSERT_EQ(g.colors[4 * v + 3], 150);

    // 513 samples a side exceed the limit, so the mesh is cut to 255 * 255 = 65025 vertices.
    const core::Terrain large = Ramp(513, 512.0f, 0.1f);
    const TerrainDebugGeometry big = BuildTerrainDebugGeometry(large, 2);
    EXPECT_EQ(big.side, 255);
    EXPECT_EQ(big.positions.size(), 3u * 255 * 255);
    EXPECT_LE(big.positions.size() / 3, 65535u);  // 16-bit indices hold every vertex
    // Mesh column 1 samples grid column round(512 / 254) = 2, which lies 2 m in.
    EXPECT_FLOAT_EQ(big.positions[3], -256.0f + 2.0f);
    // The last mesh column samples grid column 512, so the subsampled mesh still reaches the
    // terrain's edge.
    EXPECT_FLOAT_EQ(big.positions[3 * 254], 256.0f);
    // Leaving out the indices must not change the colours, so the two builds are compared.
    const TerrainDebugGeometry noIndices = BuildTerrainDebugGeometry(large, 2, false);
    EXPECT_TRUE(noIndices.indices.empty());
    EXPECT_EQ(noIndices.colors, big.colors);
}

TEST(TerrainDebug, FlatGroundGetsTheMiddleHeightColourAndNoCellsNoGeometry) {
    // Lowest and highest are equal here, so a height cannot be scaled by their difference. The
    // colour expected is the one the height ramp gives for 0.5.
    const TerrainDebugGeometry flat = BuildTerrainDebugGeometry(Ramp(9, 8.0f, 0.0f), 1);
    ASSERT_EQ(flat.side, 9);
    EXPECT_EQ(flat.colors[0], 70);
    EXPECT_EQ(flat.colors[1], 190);
    EXPECT_EQ(flat.colors[2], 90);
    core::Terrain none;
    none.samples = 1;
    EXPECT_EQ(BuildTerrainDebugGeometry(none, 2).side, 0);
    core::Terrain missing;  // samples set, heights empty
    missing.samples = 33;
    EXPECT_EQ(BuildTerrainDebugGeometry(missing, 1).side, 0);
}

TEST(TerrainDebug, LayerWeightsWithoutLayersAreGrey) {
    core::Terrain t = Ramp(3, 4.0f, 0.5f);
    t.layers.clear();
    const TerrainDebugGeometry g = BuildTerrainDebugGeometry(t, 3);
    for (std::size_t v = 0; v < 9; ++v) {
        EXPECT_EQ(g.colors[4 * v], 128);
        EXPECT_EQ(g.colors[4 * v + 1], 128);
        EXPECT_EQ(g.colors[4 * v + 2], 128);
    }
    // Unpainted flat ground shows the automatic base layer (the first).
    t = Ramp(3, 4.0f, 0.0f);
    t.layers = core::TerrainSurface::ClassicLayers(true);
    // Vertex 4 is the centre of the 3 by 3 grid, and its colour starts at byte 4 * 4.
    const TerrainDebugGeometry automatic = BuildTerrainDebugGeometry(t, 3);
    EXPECT_EQ(automatic.colors[4 * 4], 220);
    EXPECT_EQ(automatic.colors[4 * 4 + 1], 60);
    EXPECT_EQ(automatic.colors[4 * 4 + 2], 60);
    t.layers = core::TerrainSurface::ClassicLayers(false);
    // One weight set per sample, nine in all, with the second layer full: its colour replaces the
    // grey entirely.
    t.weights.assign(core::GridVector<std::array<float, 4>>(9, {0.0f, 1.0f, 0.0f, 0.0f}));
    const TerrainDebugGeometry painted = BuildTerrainDebugGeometry(t, 3);
    EXPECT_EQ(painted.colors[0], 60);
    EXPECT_EQ(painted.colors[1], 190);
    EXPECT_EQ(painted.colors[2], 80);
}

TEST(TerrainDebug, PlantNoteDegrees) {
    // The argument is rise over run, not an angle: atan(0.7) is 34.99 degrees, which reads 35 only
    // when rounded, not cut.
    EXPECT_EQ(PlantSlopeDegrees(1.0f), 45);
    EXPECT_EQ(PlantSlopeDegrees(0.7f), 35);
    EXPECT_EQ(PlantSlopeDegrees(0.0f), 0);
}

}  // namespace
}  // namespace quorin::editor
