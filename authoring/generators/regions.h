#pragma once
// Region application: material weights, plant densities and relief of the
// asked regions written into the terrain, every touched sample recomputed
// from all regions of the map stacked by priority.

#include <vector>

#include "authoring/generators/report.h"
#include "core/scene/scene.h"

namespace quorin::authoring::generators {

// Which kinds of change a run makes.
struct RegionChannels {
    bool material = true;
    bool plants = true;
    bool relief = true;
};

// Applies the regions named by `ids` (every region when empty). The report's
// samples is the number of samples recomputed.
Report ApplyRegions(core::Scene& scene, const std::vector<int>& ids, RegionChannels channels);

// 0 outside the polygon, rising smoothly to 1 one transition width inside.
float RegionWeight(const core::SceneRegion& region, float x, float z);

}  // namespace quorin::authoring::generators
