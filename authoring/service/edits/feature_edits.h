#pragma once
// Roads, regions and scatter rules as AI clients and the features panel see
// them: their removal, their JSON views and the lists the service answers.
// The edits themselves (upsert, delete, bake, apply, run) are reached by
// operation name through FindFeatureEdit. Each function changes only the
// scene it is given.

#include <set>

#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"
#include "core/scene/scene.h"

namespace quorin::authoring {

// Removes the roads, and with `remove_pieces` the bridge pieces of their last
// bake. Refuses an id that names no road, or a piece a person hung an object
// on, before changing anything. {"deleted", "pieces_removed"}.
Outcome RemoveRoads(core::Scene& scene, const std::set<int>& ids, bool remove_pieces);
core::Json RoadJson(const core::Scene& scene, const core::SceneRoad& road);
// {"roads", "max": 64}.
Outcome ListRoads(const core::Scene& scene);

// Removes the regions; refuses an unknown id or a region a scatter rule uses
// as its area, before changing anything. {"deleted", "hint"}.
Outcome RemoveRegions(core::Scene& scene, const std::set<int>& ids);
core::Json RegionJson(const core::Scene& scene, const core::SceneRegion& region);
// {"regions", "max": 64}.
Outcome ListRegions(const core::Scene& scene);

// Removes the rules and their instance records; with `remove_instances` also
// the objects of their free instances the person left untouched (adjusted
// ones stay as ordinary objects). {"deleted", "instances_removed"}.
Outcome RemoveScatterRules(core::Scene& scene, const std::set<int>& ids, bool remove_instances);
// The rule with its instance counts by state.
core::Json ScatterJson(const core::Scene& scene, const core::SceneScatter& rule);
// {"rules", "max": 64}.
Outcome ListScatter(const core::Scene& scene);

}  // namespace quorin::authoring
