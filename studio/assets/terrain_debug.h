#pragma once
// The terrain debug view: false colours for the ground by height, by slope or
// by the painted layers' weights. The geometry is made on the CPU here (and
// checked by the suites); the editor uploads it and draws it translucent over
// the terrain, with a legend in the view's corner. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/rhi/types.h"

namespace quorin::core {
struct Terrain;
}

namespace quorin::editor {

// One colour per material layer slot, and the colour of uncovered ground.
inline constexpr std::array<Color, 4> kWeightColors = {
    Color{220, 60, 60, 255}, Color{60, 190, 80, 255}, Color{60, 110, 230, 255},
    Color{235, 200, 50, 255}};
inline constexpr Color kBareColor{128, 128, 128, 255};

// The ramp colour: `value` is a height fraction in mode 1, degrees otherwise.
Color TerrainDebugRamp(int mode, float value);
// The blend of up to four layer weights over grey.
Color TerrainWeightColor(const std::array<float, 4>& weights, int count);
// The slope in degrees at one grid sample; 0 on a grid of fewer than two
// samples per side or outside it.
float TerrainSlopeDegrees(const core::Terrain& terrain, int x, int z);

// The mesh's CPU side for a terrain and mode: d × d vertices (d = the
// resolution up to 255), positions, colours with alpha 150, 2 (d − 1)²
// triangles, and the height range of the whole grid. Empty (side 0) for a
// grid without cells.
struct TerrainDebugGeometry {
    int side = 0;
    std::vector<float> positions;         // 3 a vertex
    std::vector<unsigned char> colors;    // 4 a vertex
    std::vector<unsigned short> indices;  // 3 a triangle
    float lowest = 0.0f, highest = 0.0f;
};
// `indices` false leaves them out (the mesh keeps those it has).
TerrainDebugGeometry BuildTerrainDebugGeometry(const core::Terrain& terrain, int mode,
                                               bool indices = true);

// The whole degrees the plants' stored slope tangent stands for.
int PlantSlopeDegrees(float tangent);

// What the editor keeps of the view between frames: the mesh, its material
// and the key it was built for.
struct TerrainDebugState {
    Mesh mesh;
    Material material;
    bool materialMade = false;
    std::uint64_t identity = 0, stamp = 0;
    int mode = 0;
    float lowest = 0.0f, highest = 0.0f;
    int builds = 0, allocations = 0;  // counted for the suites
};

}  // namespace quorin::editor
