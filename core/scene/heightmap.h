#pragma once
// Writes an imported heightmap image over the whole terrain.

#include <string>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::core {

// samples: width x height values in [0, 1], row 0 at the smallest z; low and
// high are the heights of black and white. On failure returns false, leaves
// the terrain unchanged and puts the reason in `error`.
bool ApplyHeightmap(Terrain& terrain, const std::vector<float>& samples, int width, int height,
                    float low, float high, std::string& error);

}  // namespace quorin::core
