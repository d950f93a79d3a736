/*
 * Applies one transform to a group of objects and shortens it when the result would break a rule.
 * The limiters hand LimitedBy a rule that transforms copies of the whole group and validates each,
 * and LimitedBy searches for a fraction the rule accepts. FromProxy then turns a transformed world
 * proxy back into values relative to its parent. Inputs are never modified, so a caller can try a
 * transform and drop the result.
 */
#include "studio/viewport/object_transform.h"

#include <cmath>
#include <stdexcept>

#include "core/scene/scene_validation.h"

namespace quorin::editor {

// Ordinary float equality without tolerance: 0 equals -0, and a NaN member makes a transform
// unequal even to itself.
bool GroupTransform::operator==(const GroupTransform& o) const {
    return x == o.x && z == o.z && y == o.y && yaw == o.yaw && scale == o.scale &&
           tiltX == o.tiltX && tiltZ == o.tiltZ && stretchX == o.stretchX &&
           stretchY == o.stretchY && stretchZ == o.stretchZ;
}

bool GroupTransform::IsIdentity() const { return *this == GroupTransform{}; }

GroupTransform Fraction(const GroupTransform& t, float f) {
    GroupTransform r;
    r.x = t.x * f;
    r.z = t.z * f;
    r.y = t.y * f;
    r.yaw = t.yaw * f;
    r.tiltX = t.tiltX * f;
    r.tiltZ = t.tiltZ * f;
    // Factors rest at 1 and not at 0, so only their distance from 1 is scaled: a scale of 3 at
    // half way is 2. Multiplying directly would shrink objects to nothing at fraction 0.
    r.scale = 1.0f + (t.scale - 1.0f) * f;
    r.stretchX = 1.0f + (t.stretchX - 1.0f) * f;
    r.stretchY = 1.0f + (t.stretchY - 1.0f) * f;
    r.stretchZ = 1.0f + (t.stretchZ - 1.0f) * f;
    return r;
}

std::vector<core::SceneObject> Transformed(const std::vector<core::SceneObject>& objects,
                                           float pivotX, float pivotZ, const GroupTransform& t) {
    std::vector<core::SceneObject> out = objects;
    const float s = t.scale, a = t.yaw;
    const float c = std::cos(a), n = std::sin(a);
    const bool tilted = t.tiltX != 0.0f || t.tiltZ != 0.0f;
    core::ObjectPose tilt;
    if (tilted) tilt.axes = core::Rotation(t.tiltX, 0.0f, t.tiltZ);
    for (core::SceneObject& o : out) {
        // Positions are scaled about the pivot, then turned, then offset. With the pivot at 0, an
        // object at x 2, z 0 under scale 2 and a quarter turn goes to x 4 and then to z -4. The
        // stretches change sizes but not these distances.
        const float h = (o.x - pivotX) * s, g = (o.z - pivotZ) * s;
        o.x = pivotX + h * c + g * n + t.x;
        o.z = pivotZ - h * n + g * c + t.z;
        o.y = o.y + t.y;
        o.scaleX = s * t.stretchX * o.scaleX;
        o.scaleY = s * t.stretchY * o.scaleY;
        o.scaleZ = s * t.stretchZ * o.scaleZ;
        // Wraps the angle to half a turn either way: 3 + 1 gives about -2.28. Without a turn the
        // stored yaw stays exactly as it was.
        if (a != 0.0f) o.yaw = std::remainder(o.yaw + a, 6.2831855f);
        if (tilted) {
            // The tilt goes outside the object's own rotation, so it acts about the group's axes
            // and not the object's. It uses the yaw updated just above, and changes angles only,
            // not positions.
            core::ObjectPose own;
            own.axes = core::Rotation(o.pitch, o.yaw, o.roll);
            const core::ObjectPose turned = core::Compose(tilt, own);
            core::EulerAngles(turned.axes, o.pitch, o.yaw, o.roll);
        }
    }
    return out;
}

GroupTransform LimitedBy(const GroupTransform& transform, const TransformRule& rule) {
    if (!rule) throw std::logic_error("LimitedBy: a regra de limite não foi dada.");
    if (rule(transform)) return transform;
    // `lo` is 0 or a fraction the rule accepted, and `hi` is one it refused, so returning `lo` is
    // what keeps the result valid. For a move of 10 allowed up to 7, the tries are 0.5 (accepted),
    // 0.75 (refused), 0.625 (accepted), closing in on 0.7. Fraction 0 itself is never tested.
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 20; ++i) {
        const float f = (lo + hi) * 0.5f;
        if (rule(Fraction(transform, f))) {
            lo = f;
        } else {
            hi = f;
        }
    }
    return Fraction(transform, lo);
}

GroupTransform Limited(const std::vector<core::SceneObject>& objects, float pivotX, float pivotZ,
                       const GroupTransform& transform, const core::Terrain& terrain) {
    return LimitedBy(transform, [&](const GroupTransform& candidate) {
        // One invalid object refuses the candidate for all, which is what keeps the group
        // together.
        for (const core::SceneObject& o : Transformed(objects, pivotX, pivotZ, candidate)) {
            if (!core::ValidObject(o, terrain)) return false;
        }
        return true;
    });
}

// Suits objects whose coordinates are not map positions, such as the offsets of a placement
// preview.
GroupTransform LimitedShape(const std::vector<core::SceneObject>& objects, float pivotX,
                            float pivotZ, const GroupTransform& transform) {
    return LimitedBy(transform, [&](const GroupTransform& candidate) {
        for (const core::SceneObject& o : Transformed(objects, pivotX, pivotZ, candidate)) {
            if (!core::ValidObjectShape(o)) return false;
        }
        return true;
    });
}

// Undoes WorldProxy: the ground height is added back to get a world pose, and the parent's inverse
// brings that into the parent's space. A root has no such space, so its proxy is already the
// result.
core::SceneObject FromProxy(const core::SceneObject& proxy, const core::SceneObject& saved,
                            const core::ObjectPose& inverseParent,
                            const core::GroundHeight& height) {
    if (saved.parent == 0) return proxy;
    const float lift = height ? height(proxy.x, proxy.z) : 0.0f;
    const core::ObjectPose world = core::LocalPose(proxy, lift);
    const core::ObjectPose local = core::Compose(inverseParent, world);
    // Starting from the saved object keeps its id, parent and other fields; only position, angles
    // and scale are overwritten.
    core::SceneObject out = saved;
    out.x = local.position.x;
    out.y = local.position.y;
    out.z = local.position.z;
    core::Decompose(local, out.pitch, out.yaw, out.roll, out.scaleX, out.scaleY, out.scaleZ);
    return out;
}

}  // namespace quorin::editor
