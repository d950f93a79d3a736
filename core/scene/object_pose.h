#pragma once
// Affine poses of scene objects and the parent hierarchy: rotation convention
// (roll, then pitch, then yaw), composition with the parents, inversion,
// decomposition, the id lookup and the depth and visibility rules.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/scene/scene.h"

namespace quorin::core {

// Deepest accepted hierarchy: the object and seven ancestors.
inline constexpr int MaxHierarchyDepth = 8;

struct ObjectPose {
    // Images of the local x, y and z unit vectors; they carry rotation and scale.
    std::array<Vector3, 3> axes{Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}};
    Vector3 position{0, 0, 0};

    Vector3 Direction(Vector3 v) const;
    Vector3 Point(Vector3 p) const;
};

// Id to object over one scene's object list. Meant for an unchanged list; a
// stale index still answers correctly (by scanning) while the list exists.
class ObjectIndex {
public:
    explicit ObjectIndex(const Scene& scene);
    // First object in list order with that id, or null.
    const SceneObject* Find(int id) const;

private:
    const std::vector<SceneObject>* objects_;
    std::vector<std::pair<int, std::uint64_t>> byId_;
};

// Height of the ground under a root's (x, z).
using GroundHeight = std::function<float(float x, float z)>;

// Inner followed by outer.
ObjectPose Compose(const ObjectPose& outer, const ObjectPose& inner);
std::array<Vector3, 3> Rotation(float pitch, float yaw, float roll);
void EulerAngles(const std::array<Vector3, 3>& axes, float& pitch, float& yaw, float& roll);
// The identity when the axes are (nearly) singular.
ObjectPose Inverse(const ObjectPose& pose);
void Decompose(const ObjectPose& pose, float& pitch, float& yaw, float& roll, float& scaleX,
               float& scaleY, float& scaleZ);
// Pose in the parent's space; a root is lifted by the given ground height.
ObjectPose LocalPose(const SceneObject& object, float ground);
// Objects on the chain up to the root (1 for a root); 0 when broken, cyclic or
// deeper than MaxHierarchyDepth.
int ObjectDepth(const Scene& scene, const SceneObject& object, const ObjectIndex* index = nullptr);
// False (and `out` untouched) when the hierarchy above the object is invalid.
bool WorldPose(const Scene& scene, const SceneObject& object, const GroundHeight& height,
               ObjectPose& out, const ObjectIndex* index = nullptr);
// Visible itself and through every ancestor.
bool ShownInWorld(const Scene& scene, const SceneObject& object,
                  const ObjectIndex* index = nullptr);

}  // namespace quorin::core
