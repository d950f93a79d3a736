#pragma once
// The full terrain bake and the remembered bake that patches are computed
// against. The bake is a pure function of a terrain copy and runs on any
// thread; what a bake leaves behind is freed on a worker, never on the main
// thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/gpu_assets/plant_model.h"
#include "core/render/sector_mesh.h"
#include "core/scene/scene.h"
#include "core/world/scatter.h"
#include "core/world/terrain_cells.h"
#include "core/world/terrain_geometry.h"

namespace quorin::core {

namespace jobs {
class Scheduler;
}

class World;

using SectorPrints = std::map<SectorKey, std::uint64_t>;
using SampleSpans = std::vector<std::pair<const void*, std::uint64_t>>;

// What identifies a terrain's sample arrays: the lineage, its last revision,
// and where each array lives and how long it is.
struct SampleShape {
    std::uint64_t identity = 0;
    std::uint64_t revision = 0;
    SampleSpans spans;

    bool operator==(const SampleShape& other) const = default;
};

struct BakedTerrain {
    TerrainGeometry geometry;
    SectorPrints extraPrints;
    SectorPrints waterPrints;
    std::map<SectorKey, Geometry> waterPieces;  // the water per sector, vertices only
};

// The remembered bake. Its kept terrain is shared with running patch jobs and
// is therefore never written while they hold it.
struct BuiltTerrain {
    bool valid = false;
    std::uint64_t resetGeneration = 0;
    std::uint64_t groundKey = 0;
    std::uint64_t plantKey = 0;
    std::uint64_t generation = 0;  // raised by every remembered bake and applied patch
    float sectorSize = 16.0f;
    std::shared_ptr<Terrain> terrain;
    SampleShape shape;
    std::vector<BoundingBox> exclusions;
    SectorPrints extraPrints;
    SectorPrints waterPrints;
    std::optional<PlantRect> plantArea;
    std::optional<TerrainDetail> detailArea;
};

// The height samples, the surface weights, then each species' coverage.
SampleSpans SampleVectors(const Terrain& terrain);
SampleShape ShapeOf(const Terrain& terrain);
// Assigns in place when nothing else holds the kept terrain, else makes a new
// copy, so a terrain a job still reads is never written.
void KeepCopy(std::shared_ptr<Terrain>& kept, const Terrain& source);
// Per-sector hash of the ground and water extras: a sector gets a value when
// either has geometry there.
SectorPrints ExtraPrints(const Geometry& groundExtras, const Geometry& waterExtras, float side);

// Everything of one terrain: cells, extras, shading, plants and water pieces.
BakedTerrain BakeTerrain(const World& world, const Terrain& terrain,
                         const std::vector<BoundingBox>& exclusions,
                         const std::vector<std::vector<PlantCard>>& plantCards,
                         const std::vector<PlantModel>& plantModels,
                         const std::optional<PlantRect>& plantArea,
                         const std::optional<TerrainDetail>& detailArea, float plantFactor,
                         jobs::Scheduler* scheduler = nullptr);

// The rebuild job's own grouping: sectors, fingerprints and bounds computed on
// the worker, so the main thread only moves groups. With a scheduler the
// sectors are filled and fingerprinted on its parallel-for, to the same result.
void PrepareBake(TerrainGeometry& geometry, jobs::Scheduler* scheduler = nullptr);

}  // namespace quorin::core
