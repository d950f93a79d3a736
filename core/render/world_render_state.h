#pragma once
// The GPU side of a world's ground for the renderer: ground, water and
// rules-extras sector meshes, the whole water surface, surface layer and water
// textures, the water map, the sky, and per plant species its texture, cards,
// model, prototype, card meshes and instanced plants. It remembers which
// document source it shows, so late or stale terrain results are refused.
// Main thread only. The renderer reads it; the world fills it: publication
// and the loaders are defined by the world library (render_state.cpp,
// world_loaders.cpp), which owns the bake and the project's files.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/gpu_assets/plant_model.h"
#include "core/render/content_hash.h"
#include "core/render/panorama.h"
#include "core/render/plant_instance.h"
#include "core/render/sea_shore.h"
#include "core/render/sector_mesh.h"
#include "core/rhi/types.h"
#include "core/scene/scene.h"

namespace quorin::core {

struct TerrainGeometry;

// What a terrain patch replaces: exactly the listed sectors and plant cells.
struct TerrainPatch {
    float sectorSize = 16.0f;
    float plantCell = 16.0f;
    std::set<SectorKey> sectors;
    std::set<SectorKey> plantCells;
    std::map<SectorKey, Geometry> ground;                      // shaded cells plus ground extras
    std::map<SectorKey, Geometry> water;                       // cell water plus water extras
    std::vector<std::map<SectorKey, Geometry>> plantGeometry;  // per species
    std::vector<std::map<SectorKey, std::vector<PlantInstance>>> plantInstances;  // per species
    bool rulesExtras = false;    // `extras` replaces the rules' extras mesh
    bool waterReplaced = false;  // `wholeWater` replaces the whole water surface
    Geometry wholeWater;
    std::map<SectorKey, std::uint64_t> groundPrints;
    std::map<SectorKey, std::uint64_t> waterPrints;
    std::vector<std::map<SectorKey, std::uint64_t>> plantPrints;  // per species
    SectorMesh::Prepared extras;
};

class WorldRenderState {
public:
    struct WaterTextureSet {
        std::array<std::string, 4> maps;  // colour, then the three data maps
        Texture colour;
        Texture data;  // the three data maps packed
    };

    WorldRenderState();
    ~WorldRenderState();
    WorldRenderState(const WorldRenderState&) = delete;
    WorldRenderState& operator=(const WorldRenderState&) = delete;

    // Takes a full bake; false (counted) when its source is stale.
    bool Publish(TerrainGeometry&& geometry, const DerivedSource& source);
    // Takes a patch; false (counted) before the first full bake or when stale.
    bool PublishPatch(TerrainPatch&& patch, const DerivedSource& source);
    // A species' model radius at scale 1, with the wind's sway allowance.
    float PlantReach(std::uint64_t species) const;
    // Frees every GPU resource and forgets what is shown; stays usable.
    void Release();

    // Loaders: each compares the names it loaded last before touching a file,
    // and creates textures only while the application window is open.
    void LoadSurfaces(const Terrain& terrain, const std::filesystem::path& folder);
    void UpdateWaterMap(const Terrain& terrain);
    void UploadPlantPrototype(std::uint64_t species);
    void SyncSky(const std::string& name, const std::filesystem::path& folder);

    SectorMesh groundMesh;
    SectorMesh extrasMesh;
    SectorMesh waterMesh;
    Geometry wholeWater;
    std::uint64_t waterGeneration = 0;  // raised whenever wholeWater changes
    std::array<Texture, 4> layerColour{};
    std::array<Texture, 4> layerData{};
    std::array<Vector3, 4> layerAverage{};
    std::vector<WaterTextureSet> waterSets;
    std::array<std::int32_t, 16> waterSetOf{};
    Texture waterMap;
    float uniformWaterLevel = -1000.0f;
    float uniformWaterIndex = 0.0f;
    bool uniformWaterOnly = false;
    SeaShore shore;  // on the shared scheduler
    Texture sky;
    bool skyHdr = false;
    SkyPanorama skyLow;   // the sky reduced to 128 x 64
    SkyPanorama skyHigh;  // the sky reduced to 512 x 256; 128 x 64 and empty at first
    std::vector<SectorMesh> plantMeshes;
    std::vector<Texture> plantTextures;
    std::vector<std::vector<PlantCard>> plantCards;
    std::vector<PlantModel> plantModels;
    std::vector<GpuMesh> plantPrototypes;
    std::vector<InstancedPlants> instancedPlants;
    std::int32_t plantCount = 0;
    std::array<std::array<std::string, 4>, 4> loadedLayerMaps;
    std::uint64_t waterMapKey = 0;
    std::uint64_t waterPrint = 0;  // of wholeWater, when waterPrintKnown
    bool waterPrintKnown = false;
    std::string loadedSky;
    std::vector<std::string> loadedSheets;
    std::vector<std::string> loadedModels;
    DerivedSource shown;     // the source of the terrain on screen
    DerivedSource followed;  // world and reset generation the runtime follows
    bool published = false;
    std::uint64_t publishCount = 0;
    std::uint64_t refusedCount = 0;
};

}  // namespace quorin::core
