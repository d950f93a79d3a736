// Waking, moving, pushing and removing bodies after they were added.

#include <algorithm>
#include <cmath>

#include "core/physics/dynamic_world.h"

namespace quorin::core::physics {

namespace {

// The generation is the upper half of a body id, so raising it makes ids of the slot's former body
// differ from the new one's. After 65535 it restarts at 1, skipping 0.
std::uint16_t NextGeneration(std::uint16_t generation) {
    return generation == 65535 ? 1 : static_cast<std::uint16_t>(generation + 1);
}

// World centre of mass and world inverse inertia R·I⁻¹·Rᵀ.
Vec3 WorldCentre(const DynamicBody& body) {
    // `position` is the body's origin; levers for impulses and torques are measured from this
    // point instead.
    return body.position + body.rotation.Rotate(body.centreOfMass);
}

Mat3 WorldInverseInertia(const DynamicBody& body) {
    const Mat3 r = RotationMatrix(body.rotation);
    // The transpose stands in for the inverse rotation, which holds only while the body's
    // quaternion has unit length.
    return MatMultiply(MatMultiply(r, body.inverseInertia), MatTransposed(r));
}

}  // namespace

// Wakes one body without spreading to its neighbours, and restarts its count of still steps. Free
// slots and bodies that are not dynamic are ignored; the index itself is not range-checked.
void DynamicWorld::WakeIndex(std::uint32_t index) {
    Slot& slot = slots[index];
    if (!slot.live || !IsDynamic(slot.body)) return;
    slot.body.asleep = false;
    slot.body.stillSteps = 0;
}

void DynamicWorld::WakeAll() {
    for (std::uint32_t i = 0; i < slots.size(); ++i) WakeIndex(i);
}

// Walks the graph of cached contacts and joints from `start` with an explicit stack and wakes what
// it reaches. `start` itself is not woken, so callers that want that call WakeIndex as well. Each
// visited body scans all contacts and joints, which makes a large pile costly.
void DynamicWorld::WakeTouching(std::uint32_t start) {
    if (start >= slots.size()) return;
    std::vector<std::uint8_t> visited(slots.size(), 0);
    std::vector<std::uint32_t> stack{start};
    visited[start] = 1;
    // Marking before pushing keeps loops of touching bodies from running forever. A neighbour that
    // is not dynamic is not woken but is still walked through, so bodies sharing a static body
    // reach one another.
    auto reach = [&](std::uint32_t neighbour) {
        if (neighbour >= slots.size() || visited[neighbour]) return;
        visited[neighbour] = 1;
        WakeIndex(neighbour);
        stack.push_back(neighbour);
    };
    while (!stack.empty()) {
        const std::uint32_t t = stack.back();
        stack.pop_back();
        for (const Cached& entry : contacts) {
            // The static world is not a slot to walk through; otherwise everything resting on the
            // ground would count as connected.
            if (entry.a == t && entry.b != StaticWorldSlot)
                reach(entry.b);
            else if (entry.b == t && entry.a != StaticWorldSlot)
                reach(entry.a);
        }
        for (const JointSlot& js : joints) {
            // A joint whose b is 0 is fixed to the world and leads to no second body.
            if (!js.live || js.joint.b == 0) continue;
            // Contacts store slot indices but joints store ids, whose low 16 bits are the slot
            // plus one: id 196613 is 3 * 65536 + 5, hence slot 4.
            const std::uint32_t sa = (js.joint.a & 0xFFFFu) - 1;
            const std::uint32_t sb = (js.joint.b & 0xFFFFu) - 1;
            if (sa == t)
                reach(sb);
            else if (sb == t)
                reach(sa);
        }
    }
}

void DynamicWorld::Wake(DynamicBodyId id) {
    const std::int64_t index = SlotOf(id);
    if (index < 0) return;
    WakeTouching(static_cast<std::uint32_t>(index));
    WakeIndex(static_cast<std::uint32_t>(index));
}

void DynamicWorld::WakeNear(Vec3 min, Vec3 max) {
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].live) continue;
        const Aabb& box = bounds[i];
        // Boxes that merely share a face still count as near, since only a strict gap on some axis
        // skips the body. The stored bounds are used, so they must be current.
        if (min.x > box.max.x || box.min.x > max.x || min.y > box.max.y || box.min.y > max.y ||
            min.z > box.max.z || box.min.z > max.z)
            continue;
        // Run for static bodies too: they cannot wake, but what touches them does.
        WakeTouching(i);
        WakeIndex(i);
    }
}

std::uint64_t DynamicWorld::Awake() const {
    std::uint64_t count = 0;
    for (const Slot& slot : slots)
        if (slot.live && IsDynamic(slot.body) && !slot.body.asleep) ++count;
    return count;
}

// Moves any live body, static ones included, and keeps its velocity. A refused call changes
// nothing and wakes nobody.
bool DynamicWorld::Teleport(DynamicBodyId id, Vec3 position, Quat rotation) {
    const std::int64_t found = SlotOf(id);
    if (found < 0) return false;
    if (!Finite(position) || !Finite(rotation)) return false;
    const float norm = rotation.Norm();
    // Too short a quaternion has no usable direction to normalise. A length of 2, as in (0, 0, 0,
    // 2), is accepted and becomes (0, 0, 0, 1).
    if (!(norm >= 0.001f)) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    // The cached contacts still describe the old place, so this wakes the bodies being left, such
    // as a stack losing its support.
    WakeTouching(index);
    WakeIndex(index);
    DynamicBody& body = slots[index].body;
    body.position = position;
    body.rotation = {rotation.x / norm, rotation.y / norm, rotation.z / norm, rotation.w / norm};
    // The sweep and WakeNear read the stored box, which would otherwise remain at the old place.
    StoreBounds(index);
    return true;
}

bool DynamicWorld::Teleport(DynamicBodyId id, Vec3 position) {
    // Checked first because Get is about to be used on the id.
    if (!Valid(id)) return false;
    return Teleport(id, position, Get(id).rotation);
}

bool DynamicWorld::SetVelocity(DynamicBodyId id, Vec3 velocity) {
    const std::int64_t found = SlotOf(id);
    if (found < 0 || !Finite(velocity)) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    // Refuses static bodies only, whereas the impulses and forces below demand a dynamic one.
    if (IsStatic(slots[index].body)) return false;
    WakeTouching(index);
    WakeIndex(index);
    slots[index].body.velocity = velocity;
    return true;
}

bool DynamicWorld::SetAngularVelocity(DynamicBodyId id, Vec3 angularVelocity) {
    const std::int64_t found = SlotOf(id);
    if (found < 0 || !Finite(angularVelocity)) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    if (IsStatic(slots[index].body)) return false;
    WakeTouching(index);
    WakeIndex(index);
    DynamicBody& body = slots[index].body;
    // A body with locked rotation gets zero, and the call still reports success.
    body.angularVelocity = body.noRotation ? Vec3{} : angularVelocity;
    return true;
}

bool DynamicWorld::ApplyImpulse(DynamicBodyId id, Vec3 impulse) {
    const std::int64_t found = SlotOf(id);
    if (found < 0 || !Finite(impulse)) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    if (!IsDynamic(slots[index].body)) return false;
    WakeTouching(index);
    WakeIndex(index);
    DynamicBody& body = slots[index].body;
    // Changes the velocity at once: an impulse of 10 on a mass of 2 adds 5.
    body.velocity = body.velocity + impulse * (1.0f / body.mass);
    return true;
}

bool DynamicWorld::ApplyImpulseAt(DynamicBodyId id, Vec3 impulse, Vec3 point) {
    const std::int64_t found = SlotOf(id);
    if (found < 0 || !Finite(impulse) || !Finite(point)) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    if (!IsDynamic(slots[index].body)) return false;
    WakeTouching(index);
    WakeIndex(index);
    DynamicBody& body = slots[index].body;
    body.velocity = body.velocity + impulse * (1.0f / body.mass);
    // `point` is in world space. A lever of (1, 0, 0) with an impulse of (0, 2, 0) gives an
    // angular impulse of (0, 0, 2), which the inverse inertia turns into angular velocity.
    const Vec3 lever = point - WorldCentre(body);
    body.angularVelocity = body.angularVelocity + WorldInverseInertia(body) * Cross(lever, impulse);
    return true;
}

bool DynamicWorld::ApplyForce(DynamicBodyId id, Vec3 force) {
    const std::int64_t found = SlotOf(id);
    if (found < 0 || !Finite(force)) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    if (!IsDynamic(slots[index].body)) return false;
    WakeTouching(index);
    WakeIndex(index);
    // Adds to a running sum and leaves the velocity alone, so forces of 3 and 4 along one axis add
    // up to 7.
    slots[index].body.force = slots[index].body.force + force;
    return true;
}

bool DynamicWorld::ApplyForceAt(DynamicBodyId id, Vec3 force, Vec3 point) {
    const std::int64_t found = SlotOf(id);
    if (found < 0 || !Finite(force) || !Finite(point)) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    if (!IsDynamic(slots[index].body)) return false;
    WakeTouching(index);
    WakeIndex(index);
    DynamicBody& body = slots[index].body;
    body.force = body.force + force;
    // The torque is summed without the inertia, unlike the angular part of ApplyImpulseAt.
    body.torque = body.torque + Cross(point - WorldCentre(body), force);
    return true;
}

bool DynamicWorld::ApplyTorque(DynamicBodyId id, Vec3 torque) {
    const std::int64_t found = SlotOf(id);
    if (found < 0 || !Finite(torque)) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    if (!IsDynamic(slots[index].body)) return false;
    WakeTouching(index);
    WakeIndex(index);
    slots[index].body.torque = slots[index].body.torque + torque;
    return true;
}

bool DynamicWorld::Remove(DynamicBodyId id) {
    const std::int64_t found = SlotOf(id);
    if (found < 0) return false;
    const std::uint32_t index = static_cast<std::uint32_t>(found);
    // Must come before the contacts and joints are erased, as they are the links it follows.
    WakeTouching(index);
    for (std::uint32_t j = 0; j < joints.size(); ++j) {
        const JointSlot& js = joints[j];
        // Joints name bodies by full id, so this compares ids and not slots. The joint's own id is
        // packed like a body's: index plus one, with the generation above.
        if (js.live && (js.joint.a == id || js.joint.b == id))
            RemoveJoint((j + 1) | (static_cast<std::uint32_t>(js.generation) << 16));
    }
    std::vector<Touch> kept;
    kept.reserve(touches.size());
    for (const Touch& touch : touches) {
        // Touches of the removed body are handed on as ended instead of vanishing silently.
        if (touch.first == id || touch.second == id)
            endedTouches.push_back(touch);
        else
            kept.push_back(touch);
    }
    touches.swap(kept);
    // Contacts hold bare slot indices without a generation, so any left here would attach
    // themselves to the next body given this slot.
    contacts.erase(std::remove_if(contacts.begin(), contacts.end(),
                                  [&](const Cached& c) { return c.a == index || c.b == index; }),
                   contacts.end());
    // Keeps the order of the rest, so the nearly sorted list stays cheap for the sweep's insertion
    // sort.
    broadPhase.erase(std::remove(broadPhase.begin(), broadPhase.end(), index), broadPhase.end());
    Slot& slot = slots[index];
    slot.body = DynamicBody{};
    slot.live = false;
    slot.generation = NextGeneration(slot.generation);
    freeSlots.push_back(index);
    --liveBodies;
    return true;
}

// Adds `shift` to everything held in world coordinates without waking anyone: with a shift of
// -1000 in x, a body at 1003 lands at 3.
void DynamicWorld::ShiftOrigin(Vec3 shift) {
    if (!Finite(shift)) return;
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].live) continue;
        slots[i].body.position = slots[i].body.position + shift;
        bounds[i].min = bounds[i].min + shift;
        bounds[i].max = bounds[i].max + shift;
    }
    for (Cached& entry : contacts) {
        // Against the static world, localB is a world position and must move too; points on a body
        // follow that body.
        if (entry.b != StaticWorldSlot) continue;
        // Clamped so that the loop stays within four points whatever the count holds.
        const std::int32_t used = std::clamp(entry.count, 0, 4);
        for (std::int32_t p = 0; p < used; ++p)
            entry.points[p].localB = entry.points[p].localB + shift;
    }
    for (JointSlot& js : joints)
        if (js.live && js.joint.b == 0) js.joint.anchorB = js.joint.anchorB + shift;
}

}  // namespace quorin::core::physics
