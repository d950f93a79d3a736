#pragma once
// Erosion brushes: material sliding down steep slopes (thermal) and seeded
// droplets digging furrows (hydraulic). Both advance the revision once per call.

#include <cstdint>

#include "core/scene/scene.h"

namespace quorin::core {

// angle: talus angle in degrees, held to 1 .. 89; strength used up to 1.
void ThermalErosion(Terrain& terrain, float x, float z, float radius, float angle, float strength,
                    BrushProfile profile);
// At most 24 droplets of 40 steps; the same seed gives the same heights.
void HydraulicErosion(Terrain& terrain, float x, float z, float radius, float strength,
                      std::uint32_t seed, BrushProfile profile);

}  // namespace quorin::core
