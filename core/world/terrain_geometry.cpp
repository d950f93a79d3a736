// One-shot terrain build.

#include "core/world/terrain_geometry.h"

#include <optional>

#include "core/world/sea_rings.h"
#include "core/world/terrain_cells.h"
#include "core/world/terrain_shading.h"

namespace quorin::core {

// Builds the cells and their water first, then the rules' extras, and shades last so that
// ShadeTerrain receives cells and extras in one ground list; no detail area is passed.
TerrainGeometry BuildTerrainGeometry(const World& world, const Terrain& terrain) {
    TerrainGeometry out;
    out.sectorSize = SectorSize(terrain);
    const int last = terrain.samples - 1;
    BuildTerrainCells(world, terrain, 0, 0, last, last, out.ground, out.water, std::nullopt);
    BuildTerrainExtras(world, terrain, out.ground, out.water, out.extras);
    ShadeTerrain(world, terrain, out.ground);
    return out;
}

}  // namespace quorin::core
