#pragma once
// The output of a terrain build: ground, water, the rules' extras, the sector
// size they are cut by, and the plants scattered over them.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/render/plant_instance.h"
#include "core/render/sector_mesh.h"
#include "core/scene/scene.h"

namespace quorin::core {

class World;

// Movable, never copied: a bake is handed from the job to the render state.
struct TerrainGeometry {
    Geometry ground;
    Geometry water;
    Geometry extras;
    float sectorSize = 16.0f;
    std::vector<Geometry> plantGeometry;                     // card species, one per species
    std::vector<std::vector<PlantInstance>> plantInstances;  // model species, one per species
    std::uint32_t plantCount = 0;
    // Grouped and fingerprinted on the rebuild job's worker, so that the main
    // thread only moves sector groups; not ready on the synchronous road.
    SectorMesh::Prepared groundPrepared;
    SectorMesh::Prepared waterPrepared;
    std::vector<SectorMesh::Prepared> plantPrepared;  // one per species
    std::uint64_t waterFingerprint = 0;               // of `water`, when hasWaterFingerprint
    bool hasWaterFingerprint = false;

    TerrainGeometry() = default;
    TerrainGeometry(TerrainGeometry&&) = default;
    TerrainGeometry& operator=(TerrainGeometry&&) = default;
    TerrainGeometry(const TerrainGeometry&) = delete;
    TerrainGeometry& operator=(const TerrainGeometry&) = delete;
};

// Work a bake runs beside the plant scatter's three parallel steps: `first`
// beside the plants' decisions, `second` beside the making of the cards'
// room, `third` beside the writing of the cards. Every task of a step runs
// before any of the next; each task may run on any thread.
struct SideWork {
    std::uint64_t firstCount = 0;
    std::function<void(std::uint64_t)> first;
    std::uint64_t secondCount = 0;
    std::function<void(std::uint64_t)> second;
    std::uint64_t thirdCount = 0;
    std::function<void(std::uint64_t)> third;
};

// The whole terrain in one call on the calling thread: cells, extras, shading.
TerrainGeometry BuildTerrainGeometry(const World& world, const Terrain& terrain);

}  // namespace quorin::core
