#pragma once
// The output of a terrain build: ground, water, the rules' extras, the sector
// size they are cut by, and the plants scattered over them.

#include <cstdint>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/scene/scene.h"

namespace quorin::core {

class World;

// One placed model plant; 24 bytes, fingerprinted field by field.
struct PlantInstance {
    Vector3 position;    // y is the ground height at the plant
    float angle = 0.0f;  // radians about the vertical axis
    float scale = 1.0f;
    Color tint{255, 255, 255, 255};
};
static_assert(sizeof(PlantInstance) == 24, "PlantInstance is fingerprinted as 24 bytes");

struct TerrainGeometry {
    Geometry ground;
    Geometry water;
    Geometry extras;
    float sectorSize = 16.0f;
    std::vector<Geometry> plantGeometry;                     // card species, one per species
    std::vector<std::vector<PlantInstance>> plantInstances;  // model species, one per species
    std::uint32_t plantCount = 0;
};

// The whole terrain in one call on the calling thread: cells, extras, shading.
TerrainGeometry BuildTerrainGeometry(const World& world, const Terrain& terrain);

}  // namespace quorin::core
