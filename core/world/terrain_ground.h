#pragma once
// The one ground rule behind every height question, and the per-thread
// building terrain that lets background terrain jobs run the same queries on
// their own copy of the terrain while the main thread keeps reading the
// document's.

#include <array>
#include <cmath>
#include <cstdint>

#include "core/foundation/geometry.h"
#include "core/runtime/spatial_hit.h"
#include "core/scene/scene.h"

namespace quorin::core {

class World;
class WaterRegions;

// Inside the square (or anywhere on a non-legacy terrain, which continues its
// nearest edge) the samples decide; elsewhere, and without samples, the baseline.
template <class Baseline>
float GroundAt(const Terrain& terrain, float x, float z, Baseline&& baseline) {
    if (!terrain.heights.empty() &&
        (!terrain.legacyField || (std::fabs(x - terrain.originX) <= terrain.width * 0.5f &&
                                  std::fabs(z - terrain.originZ) <= terrain.depth * 0.5f))) {
        return terrain.Height(x, z);
    }
    return baseline(x, z);
}

// The terrain and water regions being built on the calling thread, or null.
const Terrain* BuildingField();
const WaterRegions* BuildingRegions();

// Points this thread's building terrain and regions at a build's copy for the
// scope's life; the previous values come back however the scope is left.
class BuildingTerrainScope {
public:
    BuildingTerrainScope(const Terrain* field, const WaterRegions* regions);
    ~BuildingTerrainScope();
    BuildingTerrainScope(const BuildingTerrainScope&) = delete;
    BuildingTerrainScope& operator=(const BuildingTerrainScope&) = delete;

private:
    const Terrain* savedField_;
    const WaterRegions* savedRegions_;
};

// The building terrain of this thread, else the document's current terrain.
const Terrain& TerrainField(const World& world);
// The registered terrain rules' baseline, 0 without rules.
float TerrainBaseline(const World& world, float x, float z);
float TerrainHeight(const World& world, float x, float z);
float TerrainHeightOf(const World& world, const Terrain& terrain, float x, float z);
std::array<float, 4> TerrainMaterial(const World& world, float x, float z);
SpatialHit TerrainGround(const World& world, float x, float z);
// Water up to half the body's height is wadeable; outside the square never.
bool StandableGround(const World& world, float x, float z, float bodyHeight);
// Fills the document terrain's material weights when it has none, without an undo step.
void InitializeTerrainMaterials(World& world);

// What the terrain rules' extras see of the world being built.
struct TerrainBuilder {
    const World* world = nullptr;

    const Terrain& Field() const;
    float Height(float x, float z) const;
    std::array<float, 4> Material(float x, float z) const;
    void Cell(Geometry& ground, Geometry& water, float x, float z, float sizeX, float sizeZ,
              bool withWater) const;
};

}  // namespace quorin::core
