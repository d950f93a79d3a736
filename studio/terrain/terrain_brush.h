#pragma once
// The terrain brush's settings, the callbacks through which a stroke reaches
// the world, and the numberings of the relief tools and the terrain tabs. The
// controller itself (`TerrainBrushController`) and the one-step edit
// (`DocumentStroke`) are declared with the editor's states; their operations
// are in terrain_brush.cpp and terrain_ramp.cpp. Main thread only.

#include <cstdint>
#include <functional>

#include "core/scene/scene.h"
#include "studio/editor_state.h"

namespace quorin::editor {

// The relief tools, in palette order.
enum class ReliefTool : int {
    Raise = 0,
    Lower = 1,
    Smooth = 2,
    Flatten = 3,
    DigWater = 4,
    Noise = 5,
    Ramp = 6,
    Terrace = 7,
    Erosion = 8,
    PlaceWater = 9
};

// The tabs of the terrain mode.
enum class TerrainTab : int { Relief = 0, Materials = 1, Plants = 2, Water = 3, Layout = 4 };

// What one brush call works with; built from the map editor's members.
struct BrushSettings {
    std::int32_t mode = 0;     // the terrain tab: 1 paints a layer, 2 a species, else relief
    std::int32_t layer = 0;    // layer painted in mode 1
    std::int32_t species = 0;  // species painted in mode 2
    std::int32_t tool = 0;     // ReliefTool
    core::BrushProfile profile;
    float radius = 4.0f;            // metres
    float strength = 0.5f;          // 0.05..1
    float terraceStep = 2.0f;       // metres
    float terraceSharpness = 0.7f;  // used clamped to 0..0.95
    std::int32_t erosion = 0;       // 0 thermal, else hydraulic
    float talusAngle = 35.0f;       // degrees
};

// How a stroke reaches the world; each callable may be empty.
struct TerrainEffects {
    std::function<float(float, float)> height;  // ground height at (x, z)
    std::function<void()> updateTerrain;        // the world follows the document's terrain
    std::function<void()> initializeMaterials;  // fills empty material weights

    TerrainEffects() = default;
    TerrainEffects(const TerrainEffects&) = default;
    TerrainEffects& operator=(const TerrainEffects&) = default;
    // Destroys the three in reverse order.
    ~TerrainEffects() {
        initializeMaterials = nullptr;
        updateTerrain = nullptr;
        height = nullptr;
    }
};

// Seconds of stroke time between two updates of the world's terrain.
inline constexpr float kTerrainFollowSeconds = 0.05f;

// The bounds of the brush radius on a terrain: upper max(14, half the longer
// side), lower max(1, one and a half sample spacings). On a coarse small map
// the lower bound may exceed the upper one; min(upper, max(lower, r)) then
// gives the upper bound.
struct RadiusBounds {
    float lower = 1.0f;
    float upper = 14.0f;
};
RadiusBounds BrushRadiusBounds(const core::Terrain& terrain);

// Fills empty material weights with the automatic weights of every sample.
void FillAutomaticWeights(core::Terrain& terrain);

// The hydraulic erosion's droplet seed of one application (wrapping u32).
std::uint32_t ErosionSeed(int count, std::uint32_t terrainSeed);

// After removing material layer `removed`: road beds on it become -1 (none),
// region shares of it go, and later positions move down one place.
void RemoveLayerReferences(core::Scene& scene, int removed);
// After removing plant species `removed`: region plant shares of it go and
// later positions move down one place.
void RemoveSpeciesReferences(core::Scene& scene, int removed);

}  // namespace quorin::editor
