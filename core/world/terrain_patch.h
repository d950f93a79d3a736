#pragma once
// A terrain patch: the sectors and plant cells a local edit can reach, found by
// comparing the terrain with the remembered bake's copy, rebuilt alone. Pure
// computation on its inputs; runs on the main thread or on a worker.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/gpu_assets/plant_model.h"
#include "core/render/world_render_state.h"
#include "core/scene/scene.h"
#include "core/world/scatter.h"
#include "core/world/terrain_bake.h"
#include "core/world/terrain_cells.h"

namespace quorin::core {

class TerrainRules;
class World;

struct PatchInput {
    const Terrain* terrain = nullptr;
    std::uint64_t resetGeneration = 0;
    const TerrainRules* rules = nullptr;
    std::vector<BoundingBox> exclusions;
    std::optional<PlantRect> plantArea;
    std::optional<TerrainDetail> detailArea;
    const std::vector<std::vector<PlantCard>>* plantCards = nullptr;
    const std::vector<PlantModel>* plantModels = nullptr;
    float plantFactor = 1.0f;
};

struct PatchResult {
    TerrainPatch patch;
    std::map<SectorKey, Geometry> waterPieces;  // kept by the runtime after publication
    SectorPrints waterPrintsKept;
    SectorPrints extraPrints;  // of the current extras over all sectors
    bool waterChanged = false;
    bool samplesChanged = false;
    std::vector<BoundingBox> exclusions;
    std::optional<PlantRect> plantArea;
    std::optional<TerrainDetail> detailArea;
};

// A rectangle in world metres that grows to hold what is added to it.
struct PatchArea {
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
    bool empty = true;

    void Add(float x0, float z0, float x1, float z1);
    // Every key of that side the area touches; none when empty.
    std::set<SectorKey> Keys(float side) const;
};

// Adds the changed part of one square sample array (N x N values, rows along
// z) to the area, widened by margin; arrays of another length add nothing.
template <class T>
void Differences(const T* before, std::size_t beforeCount, const T* after, std::size_t afterCount,
                 const Terrain& terrain, float margin, PatchArea& area);

// False when no patch can be made and the caller bakes in full.
bool ComputePatch(const World& world, const BuiltTerrain& built, const PatchInput& input,
                  PatchResult& result);

}  // namespace quorin::core
