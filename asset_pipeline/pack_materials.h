#pragma once
// The two steps every bundle passes on its way from an imported model:
// textures and surface materials moved in (source bytes kept where they fit
// the budget, over-budget pictures scaled down, empty ones made white), and
// the convex hull physics uses for convex bodies.

#include <cstdint>
#include <vector>

#include "asset_pipeline/imported_model.h"
#include "asset_pipeline/process_model.h"
#include "core/foundation/asset_bundle.h"
#include "core/gpu_assets/float3.h"

namespace quorin::core {

// Appends one bundle texture per imported texture (same order) and then the
// materials with their texture references made valid. Returns the longest
// side of the last texture scaled down, or 0 when none was.
std::int32_t PackMaterials(const ImportedModel& model, const ProcessOptions& options,
                           AssetBundle& bundle, ProcessReport& report);

// Builds the hull of the points into the bundle and sets `hullVertices`;
// nothing at all without a budget or without meshes.
void PackHull(const std::vector<Float3>& points, std::int32_t hullBudget, AssetBundle& bundle,
              ProcessReport& report);

}  // namespace quorin::core
