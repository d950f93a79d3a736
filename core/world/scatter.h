#pragma once
// Plant scatter: the per-species coverage becomes concrete plants every time
// terrain geometry is built. Each candidate cell gets at most one plant per
// species at a hashed place; every decision is a stateless hash of the cell's
// absolute column and row, so any subset of cells reproduces exactly the
// plants a whole-grid scatter puts there.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "core/foundation/geometry.h"
#include "core/gpu_assets/plant_model.h"
#include "core/render/plant_instance.h"
#include "core/scene/scene.h"
#include "core/world/terrain_cells.h"
#include "core/world/terrain_geometry.h"

namespace quorin::core {

namespace jobs {
class Scheduler;
}

class World;

struct PlantScatter {
    std::int32_t placed = 0;
    std::vector<Geometry> cards;  // one per species
    std::vector<std::vector<PlantInstance>> instances;
};

// Candidate cells counted from the grid's first column and row; ends exclusive.
struct PlantCells {
    std::int32_t beginColumn = 0;
    std::int32_t beginRow = 0;
    std::int32_t endColumn = 0;
    std::int32_t endRow = 0;
};

struct PlantRect {
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
};

// unbounded: the body covers the whole map and the four floats are unused.
struct WaterBox {
    float minX = 1e30f;
    float minZ = 1e30f;
    float maxX = -1e30f;
    float maxZ = -1e30f;
    bool unbounded = false;
};

using PlantHeight = std::function<float(float, float)>;

// A float in [0, 1] from the cell's absolute column and row, a channel and the seed.
float PlantHash(std::int32_t column, std::int32_t row, std::int32_t channel, std::uint32_t seed);

// With a scheduler, bands of rows are decided on its parallel-for and joined
// in order, to the same bytes; `height` must then be safe to call from
// several threads at once. The side work, when given, shares the scatter's
// parallel-fors (or runs on this thread without a scheduler).
PlantScatter ScatterPlantCards(const Terrain& terrain, const PlantHeight& height,
                               const std::vector<BoundingBox>& exclusions,
                               const std::vector<std::vector<PlantCard>>& cards, PlantCells cells,
                               const std::vector<PlantModel>* models, float plantFactor,
                               jobs::Scheduler* scheduler = nullptr,
                               const SideWork* side = nullptr);
PlantScatter ScatterPlantCards(const Terrain& terrain, const PlantHeight& height,
                               const std::vector<BoundingBox>& exclusions,
                               const std::vector<std::vector<PlantCard>>& cards,
                               const std::vector<PlantModel>* models, float plantFactor);

PlantCells CellsOf(const PlantLattice& grid, float minX, float minZ, float maxX, float maxZ);
bool SectorInArea(std::pair<std::int32_t, std::int32_t> key, float side, const PlantRect& area);
WaterBox WaterBodyBox(const WaterBody& body);
// Side of the plant cells cards and instances are grouped by.
float PlantCellSide(const Terrain& terrain);

// The bake's entry: scatters over the terrain (the world's ground rule for the
// heights), keeps only what lies inside the area by plant cell, and stores the
// plants into the geometry. With a scheduler, and no terrain rules to call,
// the rows are spread over its parallel-for, to the same result; the side
// work shares it.
TerrainGeometry ScatterTerrainPlants(
    const World& world, TerrainGeometry geometry, const Terrain& terrain,
    const std::vector<BoundingBox>& exclusions, const std::vector<std::vector<PlantCard>>& cards,
    const std::vector<PlantModel>& models, const std::optional<PlantRect>& area, float plantFactor,
    jobs::Scheduler* scheduler = nullptr, const SideWork* side = nullptr);

// Ground footprints of library entries, computed once per asset id and
// library revision.
class PlantFootprints {
public:
    BoundingBox Footprint(const SceneAsset& entry, std::uint64_t libraryRevision);

    std::map<std::string, BoundingBox> footprints;
    std::int64_t footprintRevision = -1;
};

// The world boxes where no plant may stand, in the scene's object order: the
// footprint of each object's entry (`find` gives it only for solid entries)
// carried by the object's pose.
std::vector<BoundingBox> PlantExclusions(
    const Scene& scene, const std::function<const SceneAsset*(const std::string&)>& find,
    const std::function<Matrix(const SceneObject&)>& pose, PlantFootprints& cache,
    std::uint64_t libraryRevision);

// The plant focus that follows the camera and the areas that follow it.
struct PlantFocus {
    bool plantFocusSet = false;
    Vector2 plantFocus;   // snapped to 32 m
    Vector2 detailFocus;  // snapped to 64 m
    float plantFactor = 1.0f;
    float plantDistance = 80.0f;

    // Ignored unless both values are finite.
    void FocusPlants(float x, float z);
    // The square holding plants on a window of a partitioned world; none otherwise.
    std::optional<PlantRect> PlantArea(const Terrain& terrain) const;
    // The full-resolution square above 513 samples per side; none otherwise.
    std::optional<TerrainDetail> TerrainDetailArea(const Terrain& terrain) const;
};

}  // namespace quorin::core
