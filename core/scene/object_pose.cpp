// Object poses: all 32-bit float in a fixed order of operations, so that the
// same scene gives the same bits everywhere.

#include "core/scene/object_pose.h"

#include <algorithm>
#include <cmath>

#include "core/scene/scene_math.h"

namespace quorin::core {

// Builds object poses from position, angles and scale, and combines them along the parent chain. A
// pose maps a vector as a weighted sum of its three axes, and a point additionally by its
// position; composition, inversion and the world pose all rest on these two mappings. The
// hierarchy functions climb by parent id, through an ObjectIndex if one is given and by scanning
// the list otherwise. WorldPose and ShownInWorld first ask ObjectDepth whether the chain reaches a
// root, which is what guarantees that their own climbs end.
Vector3 ObjectPose::Direction(Vector3 v) const {
    const Vector3& X = axes[0];
    const Vector3& Y = axes[1];
    const Vector3& Z = axes[2];
    return Vector3{(v.x * X.x + v.y * Y.x) + v.z * Z.x, (v.x * X.y + v.y * Y.y) + v.z * Z.y,
                   (v.x * X.z + v.y * Y.z) + v.z * Z.z};
}

Vector3 ObjectPose::Point(Vector3 p) const {
    const Vector3 d = Direction(p);
    return Vector3{d.x + position.x, d.y + position.y, d.z + position.z};
}

// Keeps a pointer to the scene's object list, so the scene must outlive the index.
ObjectIndex::ObjectIndex(const Scene& scene) : objects_(&scene.objects) {
    byId_.reserve(scene.objects.size());
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        byId_.emplace_back(scene.objects[i].id, static_cast<std::uint64_t>(i));
    }
    // Stability keeps duplicate ids in list order, so the lower_bound in Find lands on the first
    // of them.
    std::stable_sort(byId_.begin(), byId_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

const SceneObject* ObjectIndex::Find(int id) const {
    auto it = std::lower_bound(byId_.begin(), byId_.end(), id,
                               [](const auto& pair, int key) { return pair.first < key; });
    // The stored position is checked against the live list, since objects may have been removed or
    // moved after the index was built. A failed check falls through to the scan, so looking up an
    // absent id costs a full pass.
    if (it != byId_.end() && it->first == id && it->second < objects_->size() &&
        (*objects_)[it->second].id == id) {
        return &(*objects_)[it->second];
    }
    for (const SceneObject& o : *objects_) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

namespace {

const SceneObject* FindObject(const Scene& scene, int id, const ObjectIndex* index) {
    if (index != nullptr) return index->Find(id);
    for (const SceneObject& o : scene.objects) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

float Length(const Vector3& v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }

}  // namespace

// Axes go through Direction because they must not pick up the outer position; only the origin
// does. An outer pose at x = 10 with scale 2 puts an inner origin at x = 1 at 10 + 2 = 12.
ObjectPose Compose(const ObjectPose& outer, const ObjectPose& inner) {
    ObjectPose out;
    for (int k = 0; k < 3; ++k) out.axes[k] = outer.Direction(inner.axes[k]);
    out.position = outer.Point(inner.position);
    return out;
}

// Each entry is the image of one local axis. With pitch and roll at 0, a yaw of 90 degrees turns
// local z to +x and local x to -z. EulerAngles reads specific components of this layout, so the
// two must change together.
std::array<Vector3, 3> Rotation(float pitch, float yaw, float roll) {
    const float sp = quorin_libm_sinf(pitch), cp = quorin_libm_cosf(pitch);
    const float sy = quorin_libm_sinf(yaw), cy = quorin_libm_cosf(yaw);
    const float sr = quorin_libm_sinf(roll), cr = quorin_libm_cosf(roll);
    std::array<Vector3, 3> a;
    a[0] = Vector3{cy * cr + (sp * sy) * sr, cp * sr, (-sy) * cr + (sp * cy) * sr};
    a[1] = Vector3{(-cy) * sr + (sp * sy) * cr, cp * cr, sr * sy + (sp * cy) * cr};
    a[2] = Vector3{sy * cp, -sp, cp * cy};
    return a;
}

// Inverts Rotation: Z.y is -sin(pitch), while Z.x, Z.z and X.y, Y.y share the factor cos(pitch),
// which cancels inside atan2. Axes are normalised first to remove scale, and a zero axis is left
// as it is to avoid dividing by zero.
void EulerAngles(const std::array<Vector3, 3>& axesIn, float& pitch, float& yaw, float& roll) {
    std::array<Vector3, 3> axes = axesIn;
    for (Vector3& v : axes) {
        const float length = Length(v);
        if (length > 0.0f) {
            v.x /= length;
            v.y /= length;
            v.z /= length;
        }
    }
    const Vector3& X = axes[0];
    const Vector3& Y = axes[1];
    const Vector3& Z = axes[2];
    bool gimbal = false;
    if (Z.y > 1.0f) {
        pitch = quorin_libm_asinf(-1.0f);
        gimbal = true;
    } else {
        // Rounding can leave Z.y slightly outside [-1, 1], where asin has no result.
        const float v = Z.y < -1.0f ? 1.0f : -Z.y;
        pitch = quorin_libm_asinf(v);
        if (std::fabs(v) < 0.99999f) {
            yaw = quorin_libm_atan2f(Z.x, Z.z);
            roll = quorin_libm_atan2f(X.y, Y.y);
            return;
        }
        gimbal = true;
    }
    if (gimbal) {
        // Within about 0.26 degrees of vertical, yaw and roll turn about nearly the same axis, so
        // the whole turn is given to yaw. Pitch 90, yaw 50 and roll 20 degrees come back as yaw
        // 30, roll 0.
        yaw = quorin_libm_atan2f(-X.z, X.x);
        roll = 0.0f;
    }
}

ObjectPose Inverse(const ObjectPose& pose) {
    const float b0 = pose.axes[0].x, b1 = pose.axes[0].y, b2 = pose.axes[0].z;
    const float b3 = pose.axes[1].x, b4 = pose.axes[1].y, b5 = pose.axes[1].z;
    const float b6 = pose.axes[2].x, b7 = pose.axes[2].y, b8 = pose.axes[2].z;
    const float d = (b4 * b8 - b7 * b5) * b0 - (b8 * b1 - b7 * b2) * b3 + (b5 * b1 - b4 * b2) * b6;
    ObjectPose out;
    // Written as a negated >= so that a NaN determinant also returns the identity. A uniform scale
    // of 0.00005 gives 1.25e-13 and counts as singular.
    if (!(std::fabs(d) >= 1e-12f)) return out;
    out.axes[0] =
        Vector3{(b4 * b8 - b7 * b5) / d, (b7 * b2 - b8 * b1) / d, (b5 * b1 - b4 * b2) / d};
    out.axes[1] =
        Vector3{(b5 * b6 - b8 * b3) / d, (b8 * b0 - b2 * b6) / d, (b2 * b3 - b5 * b0) / d};
    out.axes[2] =
        Vector3{(b3 * b7 - b4 * b6) / d, (b1 * b6 - b7 * b0) / d, (b4 * b0 - b3 * b1) / d};
    const Vector3 p = pose.position;
    // Needs the inverted axes already in place: undoing p = A q + t gives a translation of
    // -(inverse A) t. Scale 2 at x = 10 inverts to scale 0.5 at x = -5.
    const Vector3 m = out.Direction(p);
    out.position = Vector3{-m.x, -m.y, -m.z};
    return out;
}

// Scales are axis lengths, so the sign of a negative scale is not returned.
void Decompose(const ObjectPose& pose, float& pitch, float& yaw, float& roll, float& scaleX,
               float& scaleY, float& scaleZ) {
    scaleX = Length(pose.axes[0]);
    scaleY = Length(pose.axes[1]);
    scaleZ = Length(pose.axes[2]);
    EulerAngles(pose.axes, pitch, yaw, roll);
}

ObjectPose LocalPose(const SceneObject& object, float ground) {
    ObjectPose pose;
    pose.axes = Rotation(object.pitch, object.yaw, object.roll);
    const float scales[3] = {object.scaleX, object.scaleY, object.scaleZ};
    // Scaling the rotated axes means that scale acts along the object's own axes, before the
    // rotation.
    for (int k = 0; k < 3; ++k) {
        pose.axes[k].x *= scales[k];
        pose.axes[k].y *= scales[k];
        pose.axes[k].z *= scales[k];
    }
    pose.position = object.parent == 0 ? Vector3{object.x, object.y + ground, object.z}
                                       : Vector3{object.x, object.y, object.z};
    return pose;
}

int ObjectDepth(const Scene& scene, const SceneObject& object, const ObjectIndex* index) {
    if (object.parent == 0) return 1;
    int i = 1;
    int parentId = object.parent;
    // The count bounds the climb, so a loop among the ancestors ends in 0 even if it never returns
    // to this object. A child of a root leaves with 2 after one lookup; at most seven lookups are
    // made.
    while (i < MaxHierarchyDepth) {
        const SceneObject* parent = FindObject(scene, parentId, index);
        if (parent == nullptr || parent == &object) return 0;
        parentId = parent->parent;
        ++i;
        if (parentId == 0) return i;
    }
    return 0;
}

bool WorldPose(const Scene& scene, const SceneObject& object, const GroundHeight& height,
               ObjectPose& out, const ObjectIndex* index) {
    if (ObjectDepth(scene, object, index) == 0) return false;
    ObjectPose pose = LocalPose(object, 0.0f);
    const SceneObject* current = &object;
    while (current->parent != 0) {
        const SceneObject* parent = FindObject(scene, current->parent, index);
        if (parent == nullptr) break;
        // The parent is the outer pose, so its rotation and scale also act on the offset gathered
        // so far.
        pose = Compose(LocalPose(*parent, 0.0f), pose);
        current = parent;
    }
    // current is now the root, and the ground is sampled under it rather than under the object, so
    // children keep their offset from the root. Ground 5, root y 1 and child y 2 give 8 when
    // nothing is rotated or scaled. An empty function leaves the ground at 0.
    if (height) pose.position.y += height(current->x, current->z);
    out = pose;
    return true;
}

// An object with a broken, cyclic or too deep hierarchy counts as hidden, whatever its own flag
// says.
bool ShownInWorld(const Scene& scene, const SceneObject& object, const ObjectIndex* index) {
    if (ObjectDepth(scene, object, index) == 0 || !object.visible) return false;
    const SceneObject* current = &object;
    while (current->parent != 0) {
        const SceneObject* parent = FindObject(scene, current->parent, index);
        if (parent == nullptr) return false;
        if (!parent->visible) return false;
        current = parent;
    }
    return true;
}

}  // namespace quorin::core
