#pragma once
// The editor's side of waterfalls: the level that receives a fall, the
// source and target cycles of the panel's buttons, adding one under the
// camera and placing its outlet on the ground. No drawing; the panel and the
// overlay are members of the map editor. Main thread only.

#include <string>

#include "core/foundation/math_types.h"
#include "core/scene/scene.h"

namespace quorin::editor {

// The surface that receives the fall of the waterfall's resolved outlet: the
// water's level, or the ground where it lands.
float LakeLevel(const core::Scene& scene, const core::Waterfall& waterfall);

namespace waterfalls {

inline constexpr std::size_t MaxWaterfalls = 16;

// The record with its outlet taken from the source water body.
core::Waterfall Resolved(const core::Scene& scene, const core::Waterfall& waterfall);
// How far from the outlet at height y the water lands on a surface at `level`.
float Throw(const core::Waterfall& waterfall, float y, float level);
// 0, then the ids of the map's water bodies in order without `other`: the id
// after `current`, or 0 after the last one or when `current` is not listed.
int NextLink(const core::Scene& scene, int current, int other);
// The name of the body with that id, or an empty text.
std::string BodyName(const core::Scene& scene, int id);
core::Waterfall* Find(core::Scene& scene, int id);
const core::Waterfall* Find(const core::Scene& scene, int id);

// Why an addition was refused; None when it was made.
enum class AddRefusal { None, Limit, MapWater };
// Appends a waterfall at the camera target (clamped into the map) 4 m above
// what would receive it, facing the camera's yaw; switches the map water on,
// creating it when missing.
AddRefusal Add(core::Scene& scene, float targetX, float targetZ, float cameraYaw, int& id);
// Moves the outlet over the ground point; raises it to the ground only when
// the ground stands more than 0.2 m above the receiving surface. False when
// no waterfall has the id.
bool PlaceOutlet(core::Scene& scene, int id, Vector3 ground);

}  // namespace waterfalls
}  // namespace quorin::editor
