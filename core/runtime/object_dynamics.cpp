// Bodies are built in ascending object id, so lookups are binary searches and
// a capture lists them in that order. Poses are single-precision arithmetic
// written out term by term, so every machine builds the same bodies.
#include "core/runtime/object_dynamics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "core/foundation/canonical_writer.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/physics/shapes/collider_build.h"
#include "core/physics/collision.h"
#include "core/runtime/collision_catalog.h"
#include "core/scene/scene_document.h"

namespace quorin::core {
namespace {

constexpr float kDegrees = 0.017453292f;  // pi / 180

// Holds a body extent between 0.01 and 100, so an object that is flat or scaled to nothing still
// gets a shape with volume.
float Clamped(float v) {
    if (v > 100.0f) return 100.0f;
    return v >= 0.01f ? v : 0.01f;  // a NaN becomes the smallest extent
}

physics::Vec3 Of(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 Of(physics::Vec3 v) { return {v.x, v.y, v.z}; }

// The low byte goes first whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
// Reader::U32 puts it together the same way.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Writes the bit pattern, not a rounded value, so a captured float reads back exactly, the sign of
// a zero included.
void PutF(std::vector<std::uint8_t>& out, float v) { PutU32(out, std::bit_cast<std::uint32_t>(v)); }
void PutVec(std::vector<std::uint8_t>& out, physics::Vec3 v) {
    PutF(out, v.x);
    PutF(out, v.y);
    PutF(out, v.z);
}
void PutQuat(std::vector<std::uint8_t>& out, physics::Quat q) {
    PutF(out, q.x);
    PutF(out, q.y);
    PutF(out, q.z);
    PutF(out, q.w);
}

// Little-endian reads that turn running out of bytes into zeros and a flag.
struct Reader {
    // Held by reference, so the byte vector must outlive the reader. The position never passes its
    // size, which keeps Left from wrapping round.
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool short_ = false;
    bool nonFinite = false;

    std::size_t Left() const { return bytes.size() - at; }
    std::uint32_t U32() {
        if (Left() < 4) {
            // Jumping to the end makes each later read run short as well, so callers can read a
            // whole group of fields and test the flag once.
            at = bytes.size();
            short_ = true;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(bytes[at + i]) << (8 * i);
        at += 4;
        return v;
    }
    std::uint64_t U64() {
        if (Left() < 8) {
            at = bytes.size();
            short_ = true;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t(bytes[at + i]) << (8 * i);
        at += 8;
        return v;
    }
    float F() {
        const float v = std::bit_cast<float>(U32());
        // Only sets the flag and still returns the value. A read past the end yields 0, which is
        // finite, so truncation does not show up here.
        if (!std::isfinite(v)) nonFinite = true;
        return v;
    }
    physics::Vec3 Vec() {
        const float x = F();
        const float y = F();
        const float z = F();
        return {x, y, z};
    }
    physics::Quat Quat() {
        const float x = F();
        const float y = F();
        const float z = F();
        const float w = F();
        return {x, y, z, w};
    }
};

const char* const kBodiesTruncated = "os corpos do snapshot estao truncados ou trazem bytes a mais";

}  // namespace

// The scene supplies gravity, iteration counts, sleep thresholds, shock passes and the two mix
// rules. The slack, correction, margin, break distance and speed caps are fixed here, and the
// fallback in Build repeats the same fixed values.
physics::DynamicSettings DynamicSettingsOf(const PhysicsSettings& s) {
    physics::DynamicSettings d;
    d.gravity = s.gravity;
    d.velocityIterations = static_cast<std::uint32_t>(s.velocityIterations);
    d.positionIterations = s.positionIterations;
    d.penetrationSlack = 0.00025f;
    d.positionCorrection = 0.4f;
    d.speculativeMargin = 0.02f;
    d.restVelocity = s.sleepSpeed;
    d.angularRestVelocity = s.sleepAngularSpeed;
    d.stepsUntilSleep = static_cast<std::uint32_t>(s.sleepTicks);
    d.maxVelocity = 200.0f;
    d.maxAngularVelocity = 100.0f;
    d.contactBreakDistance = 0.03f;
    d.shockPropagationPasses = static_cast<std::uint32_t>(s.shockPasses);
    d.frictionMix = static_cast<std::uint8_t>(s.frictionMix);
    d.bounceMix = static_cast<std::uint8_t>(s.restitutionMix);
    return d;
}

// Puts the normalised axes into the columns of a matrix, then turns the matrix into a quaternion.
// The branch follows the trace or the largest diagonal term, so that the divisor s stays well away
// from zero.
physics::Quat OrientationOfAxes(const std::array<Vector3, 3>& axes) {
    float m[3][3];
    for (int c = 0; c < 3; ++c) {
        const Vector3 a = axes[std::size_t(c)];
        const float len = std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z);
        // An axis too short to normalise is replaced by the unit axis of its own column, which
        // avoids a division by zero for an object scaled flat.
        Vector3 n{c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f};
        if (len > 1e-12f) n = {a.x / len, a.y / len, a.z / len};
        m[0][c] = n.x;
        m[1][c] = n.y;
        m[2][c] = n.z;
    }
    const float trace = (m[0][0] + m[1][1]) + m[2][2];
    float x, y, z, w;
    // In each branch s is four times the component computed as s / 4, and the other three come
    // from sums or differences divided by it. The identity has trace 3, so s = 4 and w = 1. A half
    // turn about y has the diagonal -1, 1, -1 and trace -1, so the third branch runs with s = 4
    // and gives y = 1, w = 0.
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        x = (m[2][1] - m[1][2]) / s;
        y = (m[0][2] - m[2][0]) / s;
        z = (m[1][0] - m[0][1]) / s;
        w = s / 4.0f;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const float s = 2.0f * std::sqrt(((1.0f + m[0][0]) - m[1][1]) - m[2][2]);
        x = s / 4.0f;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[0][2] + m[2][0]) / s;
        w = (m[2][1] - m[1][2]) / s;
    } else if (m[1][1] > m[2][2]) {
        const float s = 2.0f * std::sqrt(((1.0f + m[1][1]) - m[0][0]) - m[2][2]);
        x = (m[0][1] + m[1][0]) / s;
        y = s / 4.0f;
        z = (m[1][2] + m[2][1]) / s;
        w = (m[0][2] - m[2][0]) / s;
    } else {
        const float s = 2.0f * std::sqrt(((1.0f + m[2][2]) - m[0][0]) - m[1][1]);
        x = (m[0][2] + m[2][0]) / s;
        y = (m[1][2] + m[2][1]) / s;
        z = s / 4.0f;
        w = (m[1][0] - m[0][1]) / s;
    }
    const float len = std::sqrt(((x * x + y * y) + z * z) + w * w);
    // Axes that are not at right angles can leave the quaternion off unit length, hence the
    // division below. The negated test also sends a NaN length to the identity.
    if (!(len > 1e-12f)) return {0.0f, 0.0f, 0.0f, 1.0f};
    return {x / len, y / len, z / len, w / len};
}

Matrix BodyPlacement(physics::Vec3 centre, physics::Vec3 scale, physics::Vec3 position,
                     physics::Quat q) {
    // These products give a pure rotation only for a quaternion of unit length; Placement
    // normalises its blend before it calls this.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const float r[3][3] = {
        {1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy)},
        {2.0f * (xy + wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - wx)},
        {2.0f * (xz - wy), 2.0f * (yz + wx), 1.0f - 2.0f * (xx + yy)},
    };
    const float p[3] = {position.x, position.y, position.z};
    float row[3][4];
    for (int i = 0; i < 3; ++i) {
        const float a = r[i][0] * scale.x;
        const float b = r[i][1] * scale.y;
        const float c = r[i][2] * scale.z;
        row[i][0] = a;
        row[i][1] = b;
        row[i][2] = c;
        // Cancels the scaled and rotated centre, so the centre itself lands on the position.
        // Without rotation, a centre height of 0.5, a scale of 2 and a position height of 1 give 1
        // - 2 * 0.5 = 0: the model's origin sits at height 0 and its centre at 1.
        row[i][3] = p[i] - ((a * centre.x + b * centre.y) + c * centre.z);
    }
    return Matrix{row[0][0], row[0][1], row[0][2], row[0][3], row[1][0], row[1][1],
                  row[1][2], row[1][3], row[2][0], row[2][1], row[2][2], row[2][3],
                  0.0f,      0.0f,      0.0f,      1.0f};
}

void ObjectDynamics::Clear() {
    world = physics::DynamicWorld{};
    entries.clear();
    source = Source{};
    steps = 0;
    built = false;
}

// Works in a fixed order: settings first, then the bodies by ascending id, then the joints, which
// look up their bodies through the finished entries. An object whose body is refused is left out
// and the build goes on.
void ObjectDynamics::Build(const SceneDocument& document, const AssetShapes& shapes,
                           const GroundHeight& height) {
    Clear();
    const Scene& scene = document.scene;
    std::string error;
    if (!world.Configure(DynamicSettingsOf(scene.physics), error)) {
        // Scene settings that the world refuses are replaced as a whole, not field by field, so
        // one bad value also drops the scene's gravity and iteration counts in favour of these.
        physics::DynamicSettings fallback;
        fallback.gravity = 20.0f;
        fallback.velocityIterations = 8;
        fallback.positionIterations = 3;
        fallback.penetrationSlack = 0.00025f;
        fallback.positionCorrection = 0.4f;
        fallback.speculativeMargin = 0.02f;
        fallback.restVelocity = 0.08f;
        fallback.angularRestVelocity = 0.3f;
        fallback.stepsUntilSleep = 30;
        fallback.maxVelocity = 200.0f;
        fallback.maxAngularVelocity = 100.0f;
        fallback.contactBreakDistance = 0.03f;
        fallback.shockPropagationPasses = 8;
        fallback.frictionMix = 0;
        fallback.bounceMix = 3;
        world.Configure(fallback, error);
    }

    // The pointers lead into the document's scene and are used only during this call.
    std::vector<const SceneObject*> objects;
    for (const SceneObject& o : scene.objects) {
        if (o.body != SceneObject::BodyNone) objects.push_back(&o);
    }
    // The sort is stable, so objects that share an id would keep their scene order.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const SceneObject* a, const SceneObject* b) { return a->id < b->id; });

    std::vector<std::pair<int, ObjectPose>> poses;
    // Objects with the same asset and exactly the same scale share one hull. The scale is part of
    // the key because it is baked into the hull's points.
    std::map<std::tuple<std::string, float, float, float>, std::uint32_t> hulls;
    for (const SceneObject* object : objects) {
        ObjectPose pose;
        if (!WorldPose(scene, *object, height, pose, nullptr)) {
            // Without a world pose the object falls back to its own pose, set on the ground height
            // at its x and z.
            pose = LocalPose(*object, height(object->x, object->z));
        }
        poses.emplace_back(object->id, pose);

        const AssetShape* shape = shapes.Find(object->asset);
        AssetCollision kind = kCollisionBox;
        // An asset without a known shape counts as a unit box standing on its origin: centre (0,
        // 0.5, 0) and half extents of 0.5.
        BoundingBox bounds{{-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}};
        if (shape) {
            kind = shape->collision;
            bounds = shape->bounds;
        }
        const physics::Vec3 lo = Of(bounds.min), hi = Of(bounds.max);
        const physics::Vec3 centre = (lo + hi) * 0.5f;
        float pitch = 0, yaw = 0, roll = 0;
        physics::Vec3 scale{};
        // Only the scale is used from here. The rotation is taken from the pose's axes further
        // down, without a detour through the three angles.
        Decompose(pose, pitch, yaw, roll, scale.x, scale.y, scale.z);
        const physics::Vec3 half = (hi - lo) * 0.5f;
        // The half extents are scaled to world size, while the centre stays in unscaled asset
        // space, because BodyPlacement applies the scale to it later.
        const physics::Vec3 h{half.x * scale.x, half.y * scale.y, half.z * scale.z};

        physics::DynamicBody body;
        body.shape = physics::DynamicShape::Box;
        body.half = h;
        if (kind == kCollisionCircle) {
            // A round asset becomes a capsule when it is clearly taller than wide, otherwise a
            // sphere of its largest half extent. Half extents (0.3, 0.9, 0.3) give a capsule of
            // radius 0.3 with 0.6 from its middle to each cap centre, which keeps the half height
            // at 0.9. Half extents of 0.5 all round give a sphere of radius 0.5.
            const float r = std::max(h.z, h.x);
            if (h.y > r + 0.005f) {
                body.shape = physics::DynamicShape::Capsule;
                body.half = {r, h.y - r, r};
            } else {
                body.shape = physics::DynamicShape::Sphere;
                body.half = {std::max(h.z, std::max(h.y, h.x)), 0.0f, 0.0f};
            }
        } else if (kind == kCollisionConvex && shape && !shape->hullPoints.empty()) {
            const auto key = std::make_tuple(object->asset, scale.x, scale.y, scale.z);
            auto found = hulls.find(key);
            if (found == hulls.end()) {
                // The points are brought into the body's own frame: placed as the asset is, taken
                // relative to the bounds centre, then scaled. The body's position is that same
                // centre, so hull and drawn model line up.
                const std::array<float, 16> columns = MatrixColumns(shape->placement);
                std::vector<physics::Vec3> points;
                points.reserve(shape->hullPoints.size());
                for (const Float3& p : shape->hullPoints) {
                    const physics::Vec3 placed = physics::TransformPoint(columns, {p.x, p.y, p.z});
                    const physics::Vec3 d = placed - centre;
                    points.push_back({d.x * scale.x, d.y * scale.y, d.z * scale.z});
                }
                std::string refusal;
                // A result of 0 is stored too, so a hull that was refused is not tried again for
                // the next object of the same asset and scale.
                found = hulls.emplace(key, world.AddConvexHull(points, refusal)).first;
            }
            // Without a usable hull the body keeps the box set above.
            if (found->second != 0) {
                body.shape = physics::DynamicShape::ConvexHull;
                body.hull = found->second;
            }
        }
        // The limits apply after the shape is chosen, field by field, since the shapes read the
        // half extents differently. A capsule with 0.007 from middle to cap centre, for instance,
        // is raised to 0.01, and its z repeats the radius.
        body.half.x = Clamped(body.half.x);
        if (body.shape == physics::DynamicShape::Sphere) {
            body.half.y = 0.0f;
            body.half.z = 0.0f;
        } else if (body.shape == physics::DynamicShape::Capsule) {
            body.half.y = Clamped(body.half.y);
            body.half.z = body.half.x;
        } else {
            body.half.y = Clamped(body.half.y);
            body.half.z = Clamped(body.half.z);
        }
        // Objects without a body were filtered out above, so whatever is not kinematic is dynamic
        // here.
        body.motion = static_cast<std::uint8_t>(object->body == SceneObject::BodyKinematic
                                                    ? physics::MotionKind::Kinematic
                                                    : physics::MotionKind::Dynamic);
        body.mass = object->mass;
        body.bounce = object->restitution;
        body.friction = object->friction;
        body.layer = 1;
        body.collidesWith = 0xFFFFFFFFu;
        body.collidesWithWorld = true;
        body.sensor = false;
        // A body sits at the centre of the collision bounds, not at the object's origin. Whoever
        // reads or sets a body position has to allow for that; BodyPlacement does it by
        // subtracting the centre.
        body.position = Of(pose.Point(Of(centre)));
        body.rotation = OrientationOfAxes(pose.axes);

        std::string refusal;
        const physics::DynamicBodyId id = world.Add(body, refusal);
        // A refused body gets no entry, so Find returns null for the object and joints that name
        // it are rejected.
        if (id == 0) continue;
        // Previous and current pose start out equal, so drawing before the first step shows the
        // object at rest in its built place.
        entries.push_back({object->id, id, centre, scale, body.position, body.position,
                           body.rotation, body.rotation});
    }
    AddJoints(scene, poses);
    source = {document.resetGeneration, document.revision, shapes.Revision()};
    built = true;
}

void ObjectDynamics::AddJoints(const Scene& scene,
                               const std::vector<std::pair<int, ObjectPose>>& poses) {
    // Clear leaves this count alone, so each build starts it again here.
    rejectedJoints = 0;
    std::vector<const SceneJoint*> joints;
    for (const SceneJoint& j : scene.joints) joints.push_back(&j);
    // Ascending id makes the order in which joints enter the world independent of their order in
    // the scene.
    std::stable_sort(joints.begin(), joints.end(),
                     [](const SceneJoint* a, const SceneJoint* b) { return a->id < b->id; });
    for (const SceneJoint* joint : joints) {
        const ObjectPose* pose = nullptr;
        for (const auto& [id, p] : poses) {
            if (id == joint->a) {
                pose = &p;
                break;
            }
        }
        const physics::DynamicBodyId a = BodyOf(joint->a);
        // A second object of 0 means the joint has none, and 0 is passed on as its body. A second
        // object that is named but has no body rejects the joint instead.
        const physics::DynamicBodyId b = joint->b != 0 ? BodyOf(joint->b) : 0;
        if (pose == nullptr || a == 0 || (joint->b != 0 && b == 0)) {
            ++rejectedJoints;
            continue;
        }
        // Anchor and axis are given in the space of the first object and carried into the world by
        // the pose it was built with.
        const physics::Vec3 anchor = Of(pose->Point({joint->x, joint->y, joint->z}));
        physics::Vec3 axis = Of(pose->Direction({joint->axisX, joint->axisY, joint->axisZ}));
        const float length = physics::Length(axis);
        // An axis too short to normalise, or one with a NaN length, becomes the world's y axis.
        axis = length > 1e-6f ? physics::Vec3{axis.x / length, axis.y / length, axis.z / length}
                              : physics::Vec3{0.0f, 1.0f, 0.0f};
        // A type other than 0 or 1 is treated as a slider, here and in the limits below.
        const physics::JointType kind = joint->type == 0   ? physics::JointType::Fixed
                                        : joint->type == 1 ? physics::JointType::Hinge
                                                           : physics::JointType::Slider;
        physics::Joint made;
        std::string error;
        if (!world.MakeJoint(kind, a, b, anchor, axis, made, error)) {
            ++rejectedJoints;
            continue;
        }
        // MakeJoint receives only the kind, bodies, anchor and axis, so limits and motor are
        // filled in before the joint goes to AddJoint. A fixed joint has both switched off
        // whatever the scene says.
        if (joint->type == 0) {
            made.limited = false;
            made.lower = joint->lower;
            made.upper = joint->upper;
            made.motor = false;
            made.motorSpeed = joint->motorSpeed;
        } else if (joint->type == 1) {
            made.limited = joint->limited;
            // Hinge limits and motor speed are in degrees in the scene and in radians in the
            // joint: a limit of 90 becomes about 1.571. Slider values pass through unchanged.
            made.lower = joint->lower * kDegrees;
            made.upper = joint->upper * kDegrees;
            made.motor = joint->motor;
            made.motorSpeed = joint->motorSpeed * kDegrees;
        } else {
            made.limited = joint->limited;
            made.lower = joint->lower;
            made.upper = joint->upper;
            made.motor = joint->motor;
            made.motorSpeed = joint->motorSpeed;
        }
        made.motorMaxForce = joint->motorMaxForce;
        made.bodiesCollide = joint->collideConnected;
        if (world.AddJoint(made, error) == 0) ++rejectedJoints;
    }
}

void ObjectDynamics::Step(const physics::CollisionWorld& collision, float dt,
                          const physics::ParallelForHook* parallelFor) {
    // The old poses must be saved before the world moves, because Placement blends from them to
    // the new ones.
    for (Entry& e : entries) {
        e.previousPosition = e.currentPosition;
        e.previousOrientation = e.currentOrientation;
    }
    world.Step(collision, dt, parallelFor);
    for (Entry& e : entries) {
        const physics::DynamicBody& body = world.Get(e.body);
        e.currentPosition = body.position;
        e.currentOrientation = body.rotation;
    }
    ++steps;
}

const ObjectDynamics::Entry* ObjectDynamics::Find(int object) const {
    const auto it = std::lower_bound(entries.begin(), entries.end(), object,
                                     [](const Entry& e, int id) { return e.object < id; });
    // The search stops at the first id that is not smaller, which may belong to another object.
    // With ids 2, 5 and 9, asking for 4 stops at 5 and returns null.
    return it != entries.end() && it->object == object ? &*it : nullptr;
}

physics::DynamicBodyId ObjectDynamics::BodyOf(int object) const {
    const Entry* e = Find(object);
    return e ? e->body : 0;
}

// Moves a body at once and gives it new velocities. The position is that of the bounds centre.
// Returns false, with the entry unchanged, when the object has no body or the world refuses the
// move.
bool ObjectDynamics::Carry(int object, physics::Vec3 position, physics::Quat orientation,
                           physics::Vec3 velocity, physics::Vec3 angularVelocity) {
    for (Entry& e : entries) {
        if (e.object != object) continue;
        if (!world.Teleport(e.body, position, orientation)) return false;
        world.SetVelocity(e.body, velocity);
        world.SetAngularVelocity(e.body, angularVelocity);
        // Both poses are overwritten, so the next drawing shows the body in its new place and does
        // not sweep it across the jump.
        e.previousPosition = e.currentPosition = position;
        e.previousOrientation = e.currentOrientation = orientation;
        return true;
    }
    return false;
}

bool ObjectDynamics::Placement(int object, float alpha, Matrix& out) const {
    const Entry* e = Find(object);
    if (e == nullptr) return false;
    float t = alpha >= 0.0f ? alpha : 0.0f;  // a NaN gives 0
    if (t > 1.0f) t = 1.0f;
    // With previous x 2, current x 4 and alpha 0.25 the body is drawn at x 2.5.
    const physics::Vec3 p = e->previousPosition + (e->currentPosition - e->previousPosition) * t;
    physics::Quat q0 = e->previousOrientation;
    const physics::Quat q1 = e->currentOrientation;
    const float dot = ((q0.x * q1.x + q0.y * q1.y) + q0.z * q1.z) + q0.w * q1.w;
    // A quaternion and its negative are the same rotation, so one is flipped when they point apart
    // and the blend takes the shorter way. Without this, (0, 0, 0, 1) and (0, 0, 0, -1) would
    // blend to zero halfway, although nothing turned.
    if (dot < 0.0f) q0 = {-q0.x, -q0.y, -q0.z, -q0.w};
    physics::Quat q{q0.x + (q1.x - q0.x) * t, q0.y + (q1.y - q0.y) * t, q0.z + (q1.z - q0.z) * t,
                    q0.w + (q1.w - q0.w) * t};
    const float len = std::sqrt(((q.x * q.x + q.y * q.y) + q.z * q.z) + q.w * q.w);
    // A blend of components is shorter than unit length between two different rotations, and
    // BodyPlacement needs a unit quaternion.
    q = len > 1e-12f ? physics::Quat{q.x / len, q.y / len, q.z / len, q.w / len}
                     : physics::Quat{0.0f, 0.0f, 0.0f, 1.0f};
    out = BodyPlacement(e->centre, e->scale, p, q);
    return true;
}

void ObjectDynamics::WriteDeterministicState(CanonicalWriter& writer) const {
    writer.U32("objetos", static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        // Widening through a signed type extends the sign, so an id of -1 is written as 64 set
        // bits.
        writer.Entity(static_cast<std::uint64_t>(static_cast<std::int64_t>(e.object)));
        writer.U32("corpo", e.body);
    }
    world.WriteDeterministicState(writer);
}

// Writes the entry count, the entries, three 64-bit numbers and then the world's own snapshot.
// Decode reads the fields in exactly this order, so the two must change together, along with
// kEntryBytes.
void ObjectDynamics::Capture(std::vector<std::uint8_t>& out) const {
    std::vector<std::uint8_t> snapshot;
    world.Save(snapshot);
    out.clear();
    // Two entries and a snapshot of 1000 bytes make 4 + 2 * 88 + 24 + 1000 = 1204 bytes.
    out.reserve(4 + entries.size() * kEntryBytes + 24 + snapshot.size());
    PutU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        PutU32(out, static_cast<std::uint32_t>(e.object));
        PutU32(out, e.body);
        PutVec(out, e.centre);
        PutVec(out, e.scale);
        PutVec(out, e.previousPosition);
        PutVec(out, e.currentPosition);
        PutQuat(out, e.previousOrientation);
        PutQuat(out, e.currentOrientation);
    }
    PutU64(out, steps);
    PutU64(out, rejectedJoints);
    PutU64(out, snapshot.size());
    out.insert(out.end(), snapshot.begin(), snapshot.end());
}

// Reads into a separate object, so a bad capture leaves the running state alone. After a false
// result the output may be partly filled and must not be adopted.
bool ObjectDynamics::Decode(const std::vector<std::uint8_t>& bytes, Captured& out,
                            std::string& error) {
    out.entries.clear();
    Reader in{bytes};
    const std::uint32_t count = in.U32();
    // The count is checked against the bytes that are there before anything
    // is reserved for it.
    if (in.short_ || count > kMaxEntries || std::uint64_t(count) * kEntryBytes > in.Left()) {
        out.steps = 0;
        out.rejected = 0;
        error = kBodiesTruncated;
        return false;
    }
    out.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry e;
        e.object = static_cast<std::int32_t>(in.U32());
        e.body = in.U32();
        e.centre = in.Vec();
        e.scale = in.Vec();
        e.previousPosition = in.Vec();
        e.currentPosition = in.Vec();
        e.previousOrientation = in.Quat();
        e.currentOrientation = in.Quat();
        // Ids must rise strictly, which also refuses duplicates; Find's binary search depends on
        // this order.
        if (!out.entries.empty() && e.object <= out.entries.back().object) {
            error = "os corpos do snapshot nao estao em ordem de objeto";
            return false;
        }
        out.entries.push_back(e);
    }
    // One test after the loop covers the floats of all entries, because the reader keeps its flag
    // once set.
    if (in.nonFinite) {
        error = "os corpos do snapshot trazem um numero que nao e finito";
        return false;
    }
    out.steps = in.U64();
    out.rejected = in.U64();
    const std::uint64_t size = in.U64();
    // The size must match the remaining bytes exactly, so missing and extra bytes both fail. The
    // flag is needed as well: a size that was itself cut off reads as 0 with 0 bytes left, which
    // would match.
    if (in.short_ || size != in.Left()) {
        error = kBodiesTruncated;
        return false;
    }
    const std::vector<std::uint8_t> snapshot(bytes.begin() + static_cast<std::ptrdiff_t>(in.at),
                                             bytes.end());
    // Loaded into a local world first, so the output's world is replaced only after success.
    physics::DynamicWorld loaded;
    if (!loaded.Load(snapshot, error)) return false;
    out.world = std::move(loaded);
    return true;
}

// Takes over a capture that Decode accepted and leaves it emptied. The source comes from the
// caller because the bytes do not carry it.
void ObjectDynamics::Adopt(Captured&& captured, Source from) {
    entries = std::move(captured.entries);
    steps = captured.steps;
    rejectedJoints = captured.rejected;
    world = std::move(captured.world);
    source = from;
    built = true;
}

}  // namespace quorin::core
