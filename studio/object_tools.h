#pragma once
// Small object tools the commands and menus share: an object's copy in world
// space through its parents, and rounding to a snap step.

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

}  // namespace quorin::editor
