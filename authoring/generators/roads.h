#pragma once
// Road baking: levels, paints and clears the terrain along a road and
// replaces the bridge pieces of its previous bake. Pure and deterministic:
// no clock, no files; single precision in a fixed order.

#include "authoring/generators/report.h"
#include "core/scene/scene.h"

namespace quorin::authoring::generators {

// Bakes road `road_id` into `scene`. Counts: samples levelled, bridge pieces
// created and earlier pieces removed. Never undoes an earlier bake.
Report BakeRoad(core::Scene& scene, int road_id, const AssetTable& assets);

}  // namespace quorin::authoring::generators
