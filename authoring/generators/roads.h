#pragma once
// Road baking: levels, paints and clears the terrain along a road and
// replaces the bridge pieces of its previous bake. Pure and deterministic:
// no clock, no files; single precision in a fixed order.

#include "authoring/generators/report.h"
#include "core/scene/scene.h"
#include "core/scene/scene_validation.h"

namespace quorin::authoring::generators {

// Bakes road `road_id` into `scene`. Counts: samples levelled, bridge pieces
// created and earlier pieces removed. Never undoes an earlier bake.
Report BakeRoad(core::Scene& scene, int road_id, const AssetTable& assets);

// Inclusive sample columns x0..x1 and rows z0..z1; empty when x1 < x0.
struct SampleRect {
    int x0 = 0, z0 = 0, x1 = -1, z1 = -1;

    bool Empty() const { return x1 < x0 || z1 < z0; }
};

// The samples a bake of road `road_id` in `scene` may write: every height,
// weight and plant sample BakeRoad changes lies inside (a surface grid it
// creates whole aside). Empty when the bake writes no sample. With `rows`,
// also the same reach by rows, for a difference that reads only what the
// bake can have written: the stretches and, inside them, the runs of columns
// that its segments' boxes cover in each row; every sample it changes lies in
// one of those runs. No rows (every column of every row) when the reach is
// empty or the grid is wider than the stretches can name.
SampleRect RoadSampleReach(const core::Scene& scene, int road_id, core::SampleRows* rows = nullptr);

// Detaches from every other copy, ahead of a bake of road `road_id`, the
// sample grids the bake writes (the heights, the surface weights it paints,
// the plant cover it clears), copying them past the caches and then the
// samples the bake reaches once more, with ordinary stores: the columns of
// each row that `rows` (as RoadSampleReach gives them) lists inside `reach`,
// or, without `rows`, the whole of `reach`. The bake, and whatever reads its
// samples next, then find the road's corridor cached. The scene keeps its
// value; the grids the bake leaves alone stay shared, and nothing happens
// when `reach` is empty or the bake would fail before writing.
void DetachRoadGrids(core::Scene& scene, int road_id, const SampleRect& reach,
                     const core::SampleRows* rows = nullptr);

}  // namespace quorin::authoring::generators
