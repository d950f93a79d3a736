#pragma once
// Group transforms: every move, turn, tilt, resize and stretch of objects in
// the editor is one GroupTransform applied to a set of objects about a pivot
// on the ground. A transform that breaks a rule is shortened as a whole to
// the largest accepted fraction, so all of its members stop together. World
// proxies let a child be edited in world terms like a root. Pure functions;
// none of them writes the document.

#include <functional>
#include <vector>

#include "core/scene/object_pose.h"
#include "core/scene/scene.h"
#include "studio/viewport/object_tools.h"

namespace quorin::editor {

// Offsets in metres (x, z, y), turn and tilts in radians, factors for the rest.
struct GroupTransform {
    float x = 0.0f;
    float z = 0.0f;
    float y = 0.0f;
    float yaw = 0.0f;
    float scale = 1.0f;
    float tiltX = 0.0f;
    float tiltZ = 0.0f;
    float stretchX = 1.0f;
    float stretchY = 1.0f;
    float stretchZ = 1.0f;

    // Bit-exact comparison of all ten members.
    bool operator==(const GroupTransform& other) const;
    bool IsIdentity() const;
};

// True when the objects transformed by that transform are acceptable.
using TransformRule = std::function<bool(const GroupTransform&)>;

// Fraction f (0..1) of a transform along the straight path from identity.
GroupTransform Fraction(const GroupTransform& transform, float f);

// Copies of the objects (roots or world proxies) with the transform applied
// about the pivot, in the same order.
std::vector<core::SceneObject> Transformed(const std::vector<core::SceneObject>& objects,
                                           float pivotX, float pivotZ,
                                           const GroupTransform& transform);
// The transform when the rule accepts it, else the largest accepted fraction
// found by 20 bisections (identity when none). The rule must be set.
GroupTransform LimitedBy(const GroupTransform& transform, const TransformRule& rule);
// Every transformed object valid on the terrain, inside the map included.
GroupTransform Limited(const std::vector<core::SceneObject>& objects, float pivotX, float pivotZ,
                       const GroupTransform& transform, const core::Terrain& terrain);
// Every transformed object's own fields valid, the map's bounds left out.
GroupTransform LimitedShape(const std::vector<core::SceneObject>& objects, float pivotX,
                            float pivotZ, const GroupTransform& transform);
// The saved object with the pose that a transformed proxy describes, in the
// space of the parent whose inverse world pose is given.
core::SceneObject FromProxy(const core::SceneObject& proxy, const core::SceneObject& saved,
                            const core::ObjectPose& inverseParent,
                            const core::GroundHeight& height);

}  // namespace quorin::editor
