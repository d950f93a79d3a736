#pragma once
// Small object tools the commands and menus share: an object's copy in world
// space through its parents, rounding to a snap step, and the id list test.

#include <algorithm>
#include <vector>

#include "core/scene/object_pose.h"
#include "core/scene/scene.h"

namespace quorin::editor {

// A copy of the object in world space: position, angles and scale composed
// through its parents, no parent, y the height above the ground under it (as
// for a root). A root, and an object whose hierarchy is broken, is returned
// as it is.
core::SceneObject WorldProxy(const core::Scene& scene, const core::SceneObject& object,
                             const core::GroundHeight& ground,
                             const core::ObjectIndex* index = nullptr);

// The nearest multiple of the step; a step of 0 or less leaves the value.
float Snapped(float value, float step);

// The ids with every object below them in the hierarchy, each once: the given
// ids first in their order, then the descendants in scene order.
std::vector<int> WithDescendants(const core::Scene& scene, const std::vector<int>& ids);

// Whether `id` is in `ids` (a selection, or any list of object ids).
inline bool Contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace quorin::editor

namespace quorin::editor {

// Every object below the given ones (8 passes over the list, which reach a
// hierarchy of 8 levels in any order), in the order found, without repeats
// and without the given ids.
std::vector<int> Descendants(const core::Scene& scene, const std::vector<int>& ids);

// Overwrites, for each given object, the first scene object with its id;
// objects whose id is not in the scene are skipped.
void PlaceObjects(core::Scene& scene, const std::vector<core::SceneObject>& objects);

// Whether a horizontal point lies inside the map: within 38 m of the origin
// on a round field, else within the terrain's rectangle.
bool InsideMap(const core::Terrain& terrain, float x, float z);

}  // namespace quorin::editor
