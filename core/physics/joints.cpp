// Fixed, hinge and slider joints: making, checking, adding, removing, limits,
// motors and the current hinge angle or slider offset.

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/physics/dynamic_world.h"

namespace quorin::core::physics {

namespace {

// Keeps the world's joints in reusable slots and measures how far a hinge has turned or a slider
// has moved. MakeJoint turns a world anchor and axis into each body's own coordinates without
// storing anything; AddJoint checks the result, stores it and returns an id that stays good until
// RemoveJoint. Adding and removing rebuild the list of body pairs that must not collide, and every
// change to a joint wakes its bodies. Checks report a problem as text, and an empty text means
// none.
constexpr float Pi = 3.1415927f;

// One shared joint, so GetJoint can return a reference even for an id that names nothing.
const Joint& DefaultJoint() {
    static const Joint none;
    return none;
}

// Skips 0 on wrapping: 65535 is followed by 1.
std::uint16_t NextGeneration(std::uint16_t generation) {
    return generation == 65535 ? 1 : static_cast<std::uint16_t>(generation + 1);
}

}  // namespace

// Splits the id into slot and generation: 0x00030005 is slot 4, generation 3. Gives -1 when the
// slot is out of range, empty, or has moved on to another generation, so an old id does not reach
// the joint that took its place.
std::int64_t DynamicWorld::JointSlotOf(JointId id) const {
    const std::uint32_t low = id & 0xFFFFu;
    if (id == 0 || low == 0) return -1;
    const std::uint32_t index = low - 1;
    if (index >= joints.size()) return -1;
    const JointSlot& slot = joints[index];
    if (!slot.live || slot.generation != (id >> 16)) return -1;
    return index;
}

bool DynamicWorld::ValidJoint(JointId id) const { return JointSlotOf(id) >= 0; }

const Joint& DynamicWorld::GetJoint(JointId id) const {
    const std::int64_t index = JointSlotOf(id);
    if (index < 0) return DefaultJoint();
    return joints[static_cast<std::size_t>(index)].joint;
}

// The ids come in slot order, which is not the order of adding once a freed slot has been reused.
std::vector<JointId> DynamicWorld::JointIds() const {
    std::vector<JointId> ids;
    for (std::uint32_t i = 0; i < joints.size(); ++i)
        if (joints[i].live)
            ids.push_back((i + 1) | (static_cast<std::uint32_t>(joints[i].generation) << 16));
    return ids;
}

// The anchor and axis are in world coordinates, and the pose of the bodies at this moment becomes
// position 0 of the hinge or slider. On failure `out` is left alone. Whether a is dynamic and
// differs from b is left to JointCheck, which AddJoint runs.
bool DynamicWorld::MakeJoint(JointType kind, DynamicBodyId a, DynamicBodyId b, Vec3 anchor,
                             Vec3 axis, Joint& out, std::string& error) const {
    error.clear();
    if (!Valid(a)) {
        error = "O corpo `a` de uma junta tem de existir.";
        return false;
    }
    if (b != 0 && !Valid(b)) {
        error = "O corpo `b` de uma junta tem de existir, ou ser nulo (o mundo parado).";
        return false;
    }
    if (!Finite(anchor) || !Finite(axis)) {
        error = "A ancora e o eixo de uma junta tem de ser numeros.";
        return false;
    }
    const float length = Length(axis);
    if (kind != JointType::Fixed) {
        if (!(length > 1e-6f)) {
            error = "O eixo de uma dobradica ou de um deslizante nao pode ser nulo.";
            return false;
        }
        axis = {axis.x / length, axis.y / length, axis.z / length};
    } else {
        // A fixed joint locks every direction, so a null axis is no error and gets a default.
        axis = length > 1e-6f ? Vec3{axis.x / length, axis.y / length, axis.z / length}
                              : Vec3{0.0f, 1.0f, 0.0f};
    }
    const DynamicBody& bodyA = Get(a);
    Joint joint = DefaultJoint();
    joint.kind = static_cast<std::uint8_t>(kind);
    joint.a = a;
    joint.b = b;
    // With a unrotated at (2, 0, 0), a world anchor of (3, 0, 0) is stored as (1, 0, 0).
    joint.anchorA = bodyA.rotation.Unrotate(anchor - bodyA.position);
    joint.axisA = bodyA.rotation.Unrotate(axis);
    if (b != 0) {
        const DynamicBody& bodyB = Get(b);
        joint.anchorB = bodyB.rotation.Unrotate(anchor - bodyB.position);
        joint.axisB = bodyB.rotation.Unrotate(axis);
        joint.relative = QuatMultiply(QuatConjugate(bodyA.rotation), bodyB.rotation).Normalized();
    } else {
        joint.anchorB = anchor;
        joint.axisB = axis;
        // The same product as above with an identity rotation standing for the still world.
        joint.relative = QuatConjugate(bodyA.rotation).Normalized();
    }
    out = joint;
    return true;
}

// Equal limits pass, and PrepareJoint treats them as a lock. A hinge stops at pi either way
// because JointPositionOf folds its angle into that range.
std::string DynamicWorld::JointLimitsProblem(const Joint& joint) const {
    if (!std::isfinite(joint.lower) || !std::isfinite(joint.upper) || !(joint.lower <= joint.upper))
        return "Os limites de uma junta vao do menor ao maior.";
    if (joint.kind == static_cast<std::uint8_t>(JointType::Hinge)) {
        if (!(joint.lower >= -Pi && joint.upper <= Pi))
            return "Os limites de uma dobradica ficam entre -pi e pi.";
    } else if (joint.kind == static_cast<std::uint8_t>(JointType::Slider)) {
        if (!(joint.lower >= -100.0f && joint.upper <= 100.0f))
            return "Os limites de um deslizante ficam entre -100 e 100 m.";
    }
    return {};
}

// The speed bound depends on the kind: angular for a hinge, linear for the others.
std::string DynamicWorld::JointMotorProblem(const Joint& joint) const {
    if (!std::isfinite(joint.motorSpeed) || !std::isfinite(joint.motorMaxForce) ||
        !(joint.motorMaxForce >= 0.0f && joint.motorMaxForce <= 1000000.0f))
        return "A forca maxima de um motor vai de 0 a um milhao.";
    const float limit = joint.kind == static_cast<std::uint8_t>(JointType::Hinge)
                            ? settings.maxAngularVelocity
                            : settings.maxVelocity;
    if (std::fabs(joint.motorSpeed) > limit)
        return "A velocidade de um motor fica dentro do dominio das velocidades (ADR-028).";
    return {};
}

// Stops at the first problem. The bodies are checked first because the later tests read body a
// through Get.
bool DynamicWorld::JointCheck(const Joint& joint, std::string& error) const {
    if (!Valid(joint.a)) {
        error = "O corpo `a` de uma junta tem de existir.";
        return false;
    }
    if (joint.b != 0) {
        if (!Valid(joint.b)) {
            error = "O corpo `b` de uma junta tem de existir, ou ser nulo (o mundo parado).";
            return false;
        }
        if (joint.b == joint.a) {
            error = "Uma junta liga dois corpos diferentes.";
            return false;
        }
    }
    if (Get(joint.a).motion != static_cast<std::uint8_t>(MotionKind::Dynamic)) {
        error = "O corpo `a` de uma junta tem de ser dinamico (o parado vai em `b`).";
        return false;
    }
    if (!Finite(joint.anchorA) || !Finite(joint.anchorB) || !Finite(joint.axisA) ||
        !Finite(joint.axisB) || !Finite(joint.linearImpulse) || !Finite(joint.angularImpulse) ||
        !std::isfinite(joint.limitImpulse) || !std::isfinite(joint.motorImpulse)) {
        error = "As ancoras, os eixos e os impulsos de uma junta tem de ser numeros.";
        return false;
    }
    if (!Within(joint.anchorA, 100.0f) || (joint.b != 0 && !Within(joint.anchorB, 100.0f))) {
        error = "A ancora de uma junta fica a menos de cem metros do centro do corpo.";
        return false;
    }
    if (joint.b == 0 && !Within(joint.anchorB, 10000.0f)) {
        error = "Uma ancora no mundo fica a menos de 10 km da origem (ADR-028).";
        return false;
    }
    // AddJoint normalizes this quaternion, so one with almost no length is refused. The negated
    // comparison also refuses a NaN norm.
    if (!Finite(joint.relative) || !(joint.relative.Norm() >= 0.001f)) {
        error = "A orientacao relativa de uma junta tem de ser um quaternio valido.";
        return false;
    }
    if (joint.kind != static_cast<std::uint8_t>(JointType::Fixed) &&
        (!(Length(joint.axisA) > 1e-6f) || !(Length(joint.axisB) > 1e-6f))) {
        error = "O eixo de uma dobradica ou de um deslizante nao pode ser nulo.";
        return false;
    }
    // Limits are checked only when they are on, the motor's figures even when it is off.
    if (joint.limited) {
        error = JointLimitsProblem(joint);
        if (!error.empty()) return false;
    }
    error = JointMotorProblem(joint);
    return error.empty();
}

JointId DynamicWorld::AddJoint(const Joint& joint, std::string& error) {
    error.clear();
    if (!JointCheck(joint, error)) return 0;
    // The id holds slot + 1 in 16 bits, so the last usable slot is 65534.
    if (liveJoints >= 65535) {
        error = "O mundo ja tem o maximo de juntas (65535).";
        return 0;
    }
    std::uint32_t index;
    // Takes the slot freed last and keeps its generation, which RemoveJoint has already moved on.
    // A new slot is added only when none is free.
    if (!freeJoints.empty()) {
        index = freeJoints.back();
        freeJoints.pop_back();
    } else {
        index = static_cast<std::uint32_t>(joints.size());
        joints.push_back(JointSlot{});
    }
    JointSlot& slot = joints[index];
    slot.joint = joint;
    slot.live = true;
    // JointCheck accepts axes of other lengths, but the angle and offset are right only with unit
    // ones.
    slot.joint.axisA = Normalized(slot.joint.axisA, Vec3{0.0f, 1.0f, 0.0f});
    slot.joint.axisB = Normalized(slot.joint.axisB, Vec3{0.0f, 1.0f, 0.0f});
    slot.joint.relative = slot.joint.relative.Normalized();
    ++liveJoints;
    // Must follow the marking of the slot as live, since the rebuild skips the others.
    RebuildNoCollide();
    Wake(joint.a);
    if (joint.b != 0) Wake(joint.b);
    return (index + 1) | (static_cast<std::uint32_t>(slot.generation) << 16);
}

bool DynamicWorld::RemoveJoint(JointId id) {
    const std::int64_t found = JointSlotOf(id);
    if (found < 0) return false;
    JointSlot& slot = joints[static_cast<std::size_t>(found)];
    // Copied before the slot is reset, to wake the bodies afterwards.
    const DynamicBodyId a = slot.joint.a;
    const DynamicBodyId b = slot.joint.b;
    slot.joint = DefaultJoint();
    slot.live = false;
    // Makes the ids already handed out for this slot stale before it can be reused.
    slot.generation = NextGeneration(slot.generation);
    freeJoints.push_back(static_cast<std::uint32_t>(found));
    --liveJoints;
    RebuildNoCollide();
    // A body may have gone before its joint, so each is checked before waking.
    if (Valid(a)) Wake(a);
    if (b != 0 && Valid(b)) Wake(b);
    return true;
}

bool DynamicWorld::SetJointLimits(JointId id, bool on, float lower, float upper) {
    const std::int64_t found = JointSlotOf(id);
    if (found < 0) return false;
    Joint& joint = joints[static_cast<std::size_t>(found)].joint;
    if (on) {
        // The new limits are tried on a copy, so a refusal leaves the joint as it was.
        Joint copy = joint;
        copy.lower = lower;
        copy.upper = upper;
        if (!JointLimitsProblem(copy).empty()) return false;
    }
    joint.limited = on;
    joint.lower = lower;
    joint.upper = upper;
    // The stored impulse was built up against the old limits, and the warm start would push with
    // it at a place where the new ones may not hold.
    joint.limitImpulse = 0.0f;
    Wake(joint.a);
    if (joint.b != 0) Wake(joint.b);
    return true;
}

bool DynamicWorld::SetJointMotor(JointId id, bool on, float speed, float maxForce) {
    const std::int64_t found = JointSlotOf(id);
    if (found < 0) return false;
    Joint& joint = joints[static_cast<std::size_t>(found)].joint;
    Joint copy = joint;
    copy.motorSpeed = speed;
    copy.motorMaxForce = maxForce;
    if (!JointMotorProblem(copy).empty()) return false;
    joint.motor = on;
    joint.motorSpeed = speed;
    joint.motorMaxForce = maxForce;
    // A motor that stays on keeps its impulse as the next warm start, even under a lower force.
    // With 3 stored and a new cap of 1, the first iteration takes back at least 2.
    if (!on) joint.motorImpulse = 0.0f;
    Wake(joint.a);
    if (joint.b != 0) Wake(joint.b);
    return true;
}

float DynamicWorld::JointPositionOf(const Joint& joint) const {
    if (!Valid(joint.a) || (joint.b != 0 && !Valid(joint.b))) return 0.0f;
    const DynamicBody& bodyA = Get(joint.a);
    const Quat qa = bodyA.rotation;
    const Quat qb = joint.b != 0 ? Get(joint.b).rotation : Quat{};
    if (joint.kind == static_cast<std::uint8_t>(JointType::Hinge)) {
        // What has changed in b's rotation relative to a since the joint was made, in a's
        // coordinates: identity when nothing has moved.
        Quat e = QuatMultiply(QuatMultiply(QuatConjugate(qa), qb), QuatConjugate(joint.relative));
        const float norm = e.Norm();
        if (norm > 1e-12f) {
            const float s = 1.0f / norm;
            e = {e.x * s, e.y * s, e.z * s, e.w * s};
        } else {
            e = Quat{};
        }
        const float along = (e.x * joint.axisA.x + e.y * joint.axisA.y) + e.z * joint.axisA.z;
        // The minus sign makes the angle a's turn against b, as in the solver. If a turns 0.5 rad
        // about the axis and b stays, `along` is -sin(0.25) and w is cos(0.25), which gives 0.5.
        float angle = -2.0f * quorin_libm_atan2f(along, e.w);
        // A quaternion and its negative are the same rotation, so twice the arctangent can be a
        // full turn off: -6 becomes about 0.283.
        if (angle > Pi)
            angle -= 6.2831855f;
        else if (angle < -Pi)
            angle += 6.2831855f;
        return angle;
    }
    if (joint.kind == static_cast<std::uint8_t>(JointType::Slider)) {
        const Vec3 pa = bodyA.position + qa.Rotate(joint.anchorA);
        const Vec3 pb =
            joint.b != 0 ? Get(joint.b).position + qb.Rotate(joint.anchorB) : joint.anchorB;
        return Dot(pa - pb, qa.Rotate(joint.axisA));
    }
    return 0.0f;
}

float DynamicWorld::JointPosition(JointId id) const {
    if (!ValidJoint(id)) return 0.0f;
    return JointPositionOf(GetJoint(id));
}

// Built afresh rather than edited, so when two joints link the same bodies, removing one keeps the
// pair while the other still needs it. A joint to the still world has no pair to add.
void DynamicWorld::RebuildNoCollide() {
    noCollide.clear();
    for (const JointSlot& slot : joints) {
        if (!slot.live || slot.joint.bodiesCollide || slot.joint.b == 0) continue;
        const std::uint32_t sa = (slot.joint.a & 0xFFFFu) - 1;
        const std::uint32_t sb = (slot.joint.b & 0xFFFFu) - 1;
        // Smaller slot first gives a pair one form whichever body is a: slots 7 and 3 become (3,
        // 7).
        noCollide.emplace_back(std::min(sa, sb), std::max(sa, sb));
    }
    std::sort(noCollide.begin(), noCollide.end());
}

}  // namespace quorin::core::physics
