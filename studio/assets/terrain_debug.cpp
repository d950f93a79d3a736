// The terrain debug view: the ramps, the slope at a sample, the subsampled
// coloured copy of the ground (built again only when the terrain or the mode
// changes), its translucent draw in the overlay pass and the legend.

#include "studio/assets/terrain_debug.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/gpu_assets/device_session.h"
#include "core/render/draw_state.h"
#include "core/rhi/api.h"
#include "core/scene/scene.h"
#include "studio/map_editor.h"
#include "ui/palette.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

// Lays a translucent, coloured copy of the height grid over the ground and draws the legend that
// explains its colours. BuildTerrainDebugGeometry does the CPU work and colours each vertex by
// ramp, slope or layer weights; BuildTerrainDebug copies the result into the mesh held in
// terrainDebug and uploads it. DrawTerrainDebug compares the key stored there (clock owner,
// revision, mode) with the current one and rebuilds on a difference. The legend takes its height
// range from the last build, so it shows what that build measured. ReleaseTerrainDebug drops the
// mesh and material and clears the key, after which a draw starts from nothing.
struct Stop {
    float position;
    unsigned char r, g, b;
};

// Positions are degrees. Blend divides by the distance between neighbouring stops, so they must
// rise strictly, and the first must stay at 0 because Blend sends anything not above 0 to it.
constexpr Stop kSlopeStops[5] = {{0.0f, 60, 190, 90},
                                 {15.0f, 150, 210, 70},
                                 {30.0f, 240, 200, 50},
                                 {45.0f, 240, 120, 40},
                                 {60.0f, 220, 50, 50}};
// Positions are fractions of the grid's height range, under the same ordering rule as the slope
// stops.
constexpr Stop kHeightStops[5] = {{0.0f, 40, 80, 200},
                                  {0.25f, 40, 170, 210},
                                  {0.5f, 70, 190, 90},
                                  {0.75f, 230, 200, 60},
                                  {1.0f, 245, 245, 240}};

// Finds the first stop at or above the value and mixes it linearly with the one before. On the
// slope ramp 20 falls between 15 and 30, so t is 1/3 and the colour is 180, 207, 63.
Color Blend(const Stop* stops, int count, float value) {
    // A value that is not a number reads as the ramp's start.
    if (!(value > 0.0f)) return {stops[0].r, stops[0].g, stops[0].b, 255};
    // Starts at 1 so that stops[i - 1] exists. A value exactly on a stop gives t = 1 and therefore
    // that stop's own colour.
    for (int i = 1; i < count; ++i) {
        if (stops[i].position < value) continue;
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        const float t = (value - a.position) / (b.position - a.position);
        const auto mix = [t](unsigned char from, unsigned char to) {
            return static_cast<unsigned char>(
                std::lround(static_cast<float>(from) +
                            (static_cast<float>(to) - static_cast<float>(from)) * t));
        };
        return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
    }
    // Values past the last stop, infinity included, hold its colour instead of extrapolating.
    const Stop& last = stops[count - 1];
    return {last.r, last.g, last.b, 255};
}

// Samples lie row by row along z, x running fastest. There is no bounds check here: callers must
// have passed HasCells and hold x and z inside 0 to n - 1.
float Sample(const core::Terrain& terrain, int x, int z) {
    const int n = terrain.samples;
    return terrain.heights[static_cast<std::size_t>(z) * static_cast<std::size_t>(n) +
                           static_cast<std::size_t>(x)];
}

// A grid with cells: at least two samples per side, and every sample there.
bool HasCells(const core::Terrain& terrain) {
    // The square is taken in 64 bits, so a large sample count cannot overflow it. A height array
    // longer than n × n passes too, and the readers use its first n × n values.
    const long long n = terrain.samples;
    return n >= 2 && static_cast<long long>(terrain.heights.size()) >= n * n;
}

// 48 bytes hold the longest finite float: 39 digits, a sign, the point, one decimal and the
// terminator make 43. 12.34 comes out as "12,3 m".
std::string OneDecimalMetres(float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');
    return out + " m";
}

}  // namespace

// Mode 1 alone picks the height ramp; any other number falls through to the slope ramp. The 5 must
// match the length of both stop tables.
Color TerrainDebugRamp(int mode, float value) {
    return mode == 1 ? Blend(kHeightStops, 5, value) : Blend(kSlopeStops, 5, value);
}

// Sums the slot colours by weight and fills whatever is missing up to a total of 1 with grey 128.
// A single weight of 0.5 in the first slot gives 110 + 64 = 174 red and 30 + 64 = 94 green and
// blue.
Color TerrainWeightColor(const std::array<float, 4>& weights, int count) {
    float r = 0.0f, g = 0.0f, b = 0.0f, total = 0.0f;
    for (int i = 0; i < std::min(count, 4); ++i) {
        // A weight that is not finite counts as 0 before the clamp, since clamping alone would let
        // a NaN through into all three sums.
        const float w = std::clamp(std::isfinite(weights[static_cast<std::size_t>(i)])
                                       ? weights[static_cast<std::size_t>(i)]
                                       : 0.0f,
                                   0.0f, 1.0f);
        const Color c = kWeightColors[static_cast<std::size_t>(i)];
        r += w * c.r;
        g += w * c.g;
        b += w * c.b;
        total += w;
    }
    // Weights adding up to more than 1 must not yield negative grey. The sums themselves are not
    // scaled down, so channel cuts them: full weights in the first two slots give 280, 250, 140,
    // and the red ends at 255.
    total = std::min(total, 1.0f);
    const float grey = (1.0f - total) * 128.0f;
    const auto channel = [](float v) {
        return static_cast<unsigned char>(std::clamp(v, 0.0f, 255.0f));
    };
    return {channel(r + grey), channel(g + grey), channel(b + grey), 255};
}

float TerrainSlopeDegrees(const core::Terrain& terrain, int x, int z) {
    if (!HasCells(terrain)) return 0.0f;
    const int n = terrain.samples;
    if (x < 0 || z < 0 || x >= n || z >= n) return 0.0f;
    // At the border the missing neighbour is replaced by the sample itself, so the difference
    // spans one cell instead of two. With at least two samples per side, x1 - x0 and z1 - z0 never
    // reach 0.
    const int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, n - 1);
    const int z0 = std::max(z - 1, 0), z1 = std::min(z + 1, n - 1);
    const float cell = static_cast<float>(n - 1);
    // Rise over run, the run being the cells spanned times the spacing width / (n - 1). With 101
    // samples over a width of 100 the spacing is 1, so a rise of 2 across two cells gives a
    // gradient of 1, which is 45 degrees when gz is 0.
    const float gx = (Sample(terrain, x1, z) - Sample(terrain, x0, z)) /
                     (static_cast<float>(x1 - x0) * terrain.width / cell);
    const float gz = (Sample(terrain, x, z1) - Sample(terrain, x, z0)) /
                     (static_cast<float>(z1 - z0) * terrain.depth / cell);
    // The length of the two gradients together is the tangent of the steepest slope; the factor
    // turns radians into degrees. A NaN, such as 0 / 0 on a flat terrain of zero width, reads as
    // 0.
    const float slope = std::atan(std::hypot(gx, gz)) * 57.2957763671875f;
    return std::isfinite(slope) ? slope : 0.0f;
}

// Rounds to the nearest degree: a tangent of 1 gives 45, and 0.7 gives 35.
int PlantSlopeDegrees(float tangent) {
    return static_cast<int>(std::lround(std::atan(tangent) * 57.2957763671875f));
}

TerrainDebugGeometry BuildTerrainDebugGeometry(const core::Terrain& terrain, int mode,
                                               bool indices) {
    TerrainDebugGeometry g;
    if (!HasCells(terrain)) return g;
    const int n = terrain.samples;
    // At 255 per side there are 65,025 vertices, so the highest index, 65,024, fits the unsigned
    // short the indices are stored in.
    const int d = std::min(n, 255);
    g.side = d;
    const std::size_t count = static_cast<std::size_t>(d) * static_cast<std::size_t>(d);
    g.positions.assign(3 * count, 0.0f);
    g.colors.assign(4 * count, 0);
    if (indices) {
        g.indices.reserve(6 * static_cast<std::size_t>(d - 1) * static_cast<std::size_t>(d - 1));
        for (int r = 0; r < d - 1; ++r) {
            for (int c = 0; c < d - 1; ++c) {
                const int b = r * d + c;
                // Two triangles per cell sharing the diagonal from b to b + d + 1, wound so that
                // both face up. With d = 3 the first cell gives 0, 3, 4 and 0, 4, 1.
                for (int v : {b, b + d, b + d + 1, b, b + d + 1, b + 1}) {
                    g.indices.push_back(static_cast<unsigned short>(v));
                }
            }
        }
    }
    const float* h = terrain.heights.data();
    const std::size_t total = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // The range covers all the samples, not just those that become vertices, so a peak skipped by
    // the subsampling still sets the scale and the legend.
    g.lowest = *std::min_element(h, h + total);
    g.highest = *std::max_element(h, h + total);
    const float range = g.highest - g.lowest;
    const int layers = static_cast<int>(terrain.layers.size());
    for (int i = 0; i < d; ++i) {
        // Spreads the d rows over the n samples and picks the nearest real one, so the first and
        // last always land on the terrain's borders. With n = 513 and d = 255, row 1 reads sample
        // 2, row 127 sample 256 and row 254 sample 512. Up to 255 samples the mapping is one to
        // one.
        const int row = static_cast<int>(
            std::lround(static_cast<double>(i) * (n - 1) / static_cast<double>(d - 1)));
        for (int j = 0; j < d; ++j) {
            const int column = static_cast<int>(
                std::lround(static_cast<double>(j) * (n - 1) / static_cast<double>(d - 1)));
            const std::size_t v = static_cast<std::size_t>(i) * static_cast<std::size_t>(d) +
                                  static_cast<std::size_t>(j);
            const float height = Sample(terrain, column, row);
            // The origin is the terrain's centre: column 0 lies half a width before it and column
            // n - 1 half a width after. The positions are thus already in world space.
            g.positions[3 * v] = terrain.originX - terrain.width / 2.0f +
                                 static_cast<float>(column) * terrain.width / (n - 1.0f);
            g.positions[3 * v + 1] = height;
            g.positions[3 * v + 2] = terrain.originZ - terrain.depth / 2.0f +
                                     static_cast<float>(row) * terrain.depth / (n - 1.0f);
            Color c;
            if (mode == 3) {
                // The weights the ground shows there: the painted ones, or the
                // automatic layers' on ground nobody painted.
                const float x = g.positions[3 * v], z = g.positions[3 * v + 2];
                // This is the terrain's own Sample member, which takes world coordinates, not the
                // helper above. Passing the layer count keeps weights in slots without a layer out
                // of the blend.
                c = TerrainWeightColor(
                    terrain.Sample(terrain.weights, x, z, terrain.AutoMaterial(x, z)), layers);
            } else if (mode == 1) {
                // A range of 0.01 or less counts as flat and takes the middle stop's green, which
                // avoids dividing by nearly nothing and colouring mere noise.
                c = TerrainDebugRamp(1, range > 0.01f ? (height - g.lowest) / range : 0.5f);
            } else {
                // The slope uses the neighbours in the full grid, not the next mesh vertices, so a
                // subsampled mesh still shows the local steepness.
                c = TerrainDebugRamp(mode, TerrainSlopeDegrees(terrain, column, row));
            }
            g.colors[4 * v] = c.r;
            g.colors[4 * v + 1] = c.g;
            g.colors[4 * v + 2] = c.b;
            g.colors[4 * v + 3] = 150;
        }
    }
    return g;
}

Color MapEditor::TerrainDebugColor(int mode, float value) { return TerrainDebugRamp(mode, value); }

Color MapEditor::WeightColor(const std::array<float, 4>& weights, int count) {
    return TerrainWeightColor(weights, count);
}

float MapEditor::SlopeDegrees(const core::Terrain& terrain, int x, int z) {
    return TerrainSlopeDegrees(terrain, x, z);
}

// Returns false when there is nothing to draw: no cells, or no memory. The key is written last, so
// a failed build leaves the old key in place and does not pass for a finished one.
bool MapEditor::BuildTerrainDebug(EditorContext& ctx) {
    const core::Terrain& terrain = ctx.document.scene.terrain;
    TerrainDebugState& s = terrainDebug;
    const int n = terrain.samples;
    const int d = n >= 2 ? std::min(n, 255) : 0;
    // The index pattern depends on d alone, so a mesh with the same vertex count keeps its indices
    // and buffers and needs new positions and colours only. Grids of 513 and 1025 samples both
    // give 255 × 255 and can share one mesh.
    const bool reuse = s.mesh.vaoId != 0 && s.mesh.vertexCount == d * d;
    TerrainDebugGeometry g = BuildTerrainDebugGeometry(terrain, terrainColoring, !reuse);
    s.lowest = g.lowest;
    s.highest = g.highest;
    if (g.side == 0) return false;
    const int vertices = g.side * g.side;
    if (!reuse) {
        if (s.mesh.vaoId != 0 || s.mesh.vertices != nullptr) core::ReleaseMesh(s.mesh, 0);
        s.mesh = Mesh{};
        s.mesh.vertexCount = vertices;
        s.mesh.triangleCount = static_cast<int>(g.indices.size() / 3);
        s.mesh.vertices = static_cast<float*>(std::calloc(g.positions.size(), sizeof(float)));
        s.mesh.colors = static_cast<unsigned char*>(std::calloc(g.colors.size(), 1));
        s.mesh.indices =
            static_cast<unsigned short*>(std::calloc(g.indices.size(), sizeof(unsigned short)));
        // One failed allocation gives up all three arrays. The blank mesh has vaoId 0, so the next
        // build takes the full path again.
        if (s.mesh.vertices == nullptr || s.mesh.colors == nullptr || s.mesh.indices == nullptr) {
            core::FreeMeshArrays(s.mesh);
            s.mesh = Mesh{};
            return false;
        }
        std::memcpy(s.mesh.indices, g.indices.data(), g.indices.size() * sizeof(unsigned short));
        ++s.allocations;
    }
    // On reuse these copies go into the arrays of the earlier build; the vertex count test above
    // guarantees that the sizes match.
    std::memcpy(s.mesh.vertices, g.positions.data(), g.positions.size() * sizeof(float));
    std::memcpy(s.mesh.colors, g.colors.data(), g.colors.size());
    // A new mesh gets its buffers here; a reused one is overwritten from the start, 12 bytes a
    // vertex for positions and 4 for colours.
    if (s.mesh.vaoId == 0) {
        core::rhi::CreateMeshBuffers(s.mesh, true);
    } else {
        core::rhi::WriteMeshBuffer(s.mesh, 0, s.mesh.vertices, vertices * 12, 0);
        core::rhi::WriteMeshBuffer(s.mesh, 3, s.mesh.colors, vertices * 4, 0);
    }
    s.identity = terrain.clock.Owner();
    s.stamp = terrain.revision;
    s.mode = terrainColoring;
    ++s.builds;
    return true;
}

void MapEditor::DrawTerrainDebug(EditorContext& ctx) {
    const core::Terrain& terrain = ctx.document.scene.terrain;
    if (!terrainMode || terrainColoring == 0 || terrain.heights.empty()) return;
    TerrainDebugState& s = terrainDebug;
    // Equal revision numbers alone would not tell two clock owners apart, so the owner is part of
    // the key.
    if (s.mesh.vaoId == 0 || s.identity != terrain.clock.Owner() || s.stamp != terrain.revision ||
        s.mode != terrainColoring) {
        if (!BuildTerrainDebug(ctx)) return;
    }
    if (s.mesh.vaoId == 0) return;
    // The material does not depend on the terrain, so it is made on the first draw and survives
    // rebuilds.
    if (!s.materialMade) {
        s.material = core::rhi::DefaultMaterial();
        s.materialMade = true;
    }
    // Overlay and blend are closed in reverse order, and no return may come between, or the state
    // would leak into later drawing. The matrix is the identity because the vertices are in world
    // space.
    core::BeginSurfaceOverlay();
    core::rhi::BeginBlend(core::rhi::Blend::Alpha);
    core::rhi::DrawMeshWith(s.mesh, s.material,
                            Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    core::rhi::EndBlend();
    core::EndSurfaceOverlay();
}

void MapEditor::DrawTerrainDebugLegend(EditorContext& ctx, const UI& ui, Rectangle view) {
    if (!terrainMode || terrainColoring == 0) return;
    const core::Terrain& terrain = ctx.document.scene.terrain;
    const float X = view.x + 8.0f, Y = view.y + 36.0f;
    const int mode = terrainColoring;
    // Capped at four, the size of kWeightColors, which the rows below index.
    const int layers = static_cast<int>(std::min<std::size_t>(terrain.layers.size(), 4));
    // The weights box grows by 18 a row, with one row more than there are layers: three layers
    // give 4 × 18 + 30 = 102. The slope box is taller than the height box because of its extra
    // line about plants.
    const float height = mode == 1 ? 62.0f : mode == 3 ? (layers + 1) * 18.0f + 30.0f : 80.0f;
    ui.RBox(X, Y, 220.0f, height, 2.0f, Color{tk::TitleBg.r, tk::TitleBg.g, tk::TitleBg.b, 224});
    ui.RBorder(X, Y, 220.0f, height, 2.0f,
               Color{tk::ControlBorder.r, tk::ControlBorder.g, tk::ControlBorder.b, 229});
    const char* title = mode == 1 ? "Altura" : mode == 3 ? "Pesos das camadas" : "Inclinação";
    ui.Text(title, X + 12.0f, Y + 8.0f, 12.0f, tk::Text, true);
    if (mode == 3) {
        // The loop runs one step past the layers; that last row stands for bare ground and must
        // not index the layer list.
        for (int i = 0; i <= layers; ++i) {
            const float row = Y + 26.0f + static_cast<float>(i) * 18.0f;
            const bool bare = i == layers;
            ui.RBox(X + 12.0f, row + 3.0f, 12.0f, 12.0f, 2.0f,
                    bare ? kBareColor : kWeightColors[static_cast<std::size_t>(i)]);
            ui.RBorder(X + 12.0f, row + 3.0f, 12.0f, 12.0f, 2.0f, tk::ControlBorder);
            const std::string label = bare ? std::string("Chão nu")
                                           : std::to_string(i + 1) + " · " +
                                                 terrain.layers[static_cast<std::size_t>(i)].name;
            ui.Label(ui.Fit(label, 176.0f, 12.0f), X + 32.0f, row, 176.0f, 18.0f, 12.0f,
                     tk::TextSecondary, 0);
        }
        return;
    }
    const float bar = X + 12.0f;
    // Dividing by 47 lets the 48 strips reach both ends of the ramp, 0 to 60 degrees for slope.
    // Each strip is half a unit wider than its step so that no gap shows between neighbours.
    for (int i = 0; i < 48; ++i) {
        const float t = static_cast<float>(i) / 47.0f;
        ui.Box(bar + static_cast<float>(i) * 196.0f / 48.0f, Y + 28.0f, 196.0f / 48.0f + 0.5f,
               10.0f, TerrainDebugRamp(mode, mode == 1 ? t : t * 60.0f));
    }
    ui.Border(bar, Y + 28.0f, 196.0f, 10.0f, tk::ControlBorder);
    if (mode == 1) {
        ui.Text(OneDecimalMetres(terrainDebug.lowest), bar, Y + 42.0f, 12.0f, tk::TextSecondary);
        ui.Right(OneDecimalMetres(terrainDebug.highest), bar + 196.0f, Y + 42.0f, 12.0f,
                 tk::TextSecondary);
        return;
    }
    ui.Text("0°", bar, Y + 42.0f, 12.0f, tk::TextSecondary);
    ui.Center("30°", bar + 98.0f, Y + 42.0f, 12.0f, tk::TextSecondary);
    ui.Right("60°+", bar + 196.0f, Y + 42.0f, 12.0f, tk::TextSecondary);
    ui.Text("Plantas crescem até " + std::to_string(PlantSlopeDegrees(terrain.plantSlope)) + "°",
            bar, Y + 60.0f, 12.0f, tk::TextMuted);
}

void MapEditor::ReleaseTerrainDebug() {
    TerrainDebugState& s = terrainDebug;
    if (s.mesh.vaoId != 0 || s.mesh.vertices != nullptr) core::ReleaseMesh(s.mesh, 0);
    s.mesh = Mesh{};
    if (s.materialMade) {
        // The shader goes first, while the material still refers to it, and only if core reports
        // it as owned; otherwise it is left alone.
        if (core::OwnsShader(s.material.shader)) core::ReleaseShader(s.material.shader, 0);
        core::ReleaseMaterial(s.material, 0);
    }
    s.material = Material{};
    s.materialMade = false;
    s.identity = s.stamp = 0;
}

}  // namespace quorin::editor
