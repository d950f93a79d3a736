#pragma once
// The deterministic rigid-body world: settings, convex hulls, bodies in
// generation-checked slots, the contact cache, touches, joints and the step's
// working memory. Every result is the same bits on every machine; nothing here
// throws, and every refusal leaves the world as it was.
//
// The data members are public so the step's phases and the tools that inspect a
// world can read them directly; change them only through the operations, which
// keep the invariants listed with the members.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/physics/dynamic_body.h"
#include "core/physics/dynamic_settings.h"
#include "core/physics/joint.h"
#include "core/physics/physics_math.h"
#include "core/physics/support_shape.h"

namespace quorin::core {
struct CanonicalWriter;
}

namespace quorin::core::physics {

struct StepScratch;
struct DebugLine;
class CollisionWorld;
struct QueryHit;
struct QueryFilter;
struct Contact;

// Calls the per-index function once for every index below the count, on any
// threads, and returns when every call has finished.
using ParallelForHook =
    std::function<void(std::uint64_t, const std::function<void(std::uint64_t)>&)>;

// The slot index that stands for the static world inside the step and the cache.
inline constexpr std::uint32_t StaticWorldSlot = 0xFFFFFFFFu;

class DynamicWorld {
public:
    struct Slot {
        DynamicBody body;
        std::uint16_t generation = 1;  // never 0
        bool live = false;
    };

    struct CachedPoint {
        Vec3 localA{};
        Vec3 localB{};
        float normalImpulse = 0.0f;
        float tangentImpulse1 = 0.0f;
        float tangentImpulse2 = 0.0f;
        std::uint32_t feature = 0;
    };

    // One remembered contact manifold, keyed by (a, b, partA, partB, feature).
    struct Cached {
        std::uint32_t a = 0;
        std::uint32_t b = 0;  // StaticWorldSlot for static geometry
        std::uint32_t partA = 0;
        std::uint32_t partB = 0;
        std::uint32_t feature = 0;
        Vec3 normal{};
        CachedPoint points[4];  // beyond `count` all zero
        std::int32_t count = 0;
    };

    struct Touch {
        DynamicBodyId first = 0;   // the smaller id of a body pair
        DynamicBodyId second = 0;  // 0 for the static world
        Vec3 point{};
        Vec3 normal{};
    };

    struct ContactEvent {
        std::uint8_t kind = 0;  // 0 begin, 1 stay, 2 end
        Touch touch;
    };

    struct Aabb {
        Vec3 min{};
        Vec3 max{};
    };

    struct JointSlot {
        Joint joint;
        std::uint16_t generation = 1;
        bool live = false;
    };

    DynamicWorld();
    DynamicWorld(DynamicWorld&& other) noexcept;
    DynamicWorld& operator=(DynamicWorld&& other) noexcept;
    DynamicWorld(const DynamicWorld&) = delete;
    DynamicWorld& operator=(const DynamicWorld&) = delete;
    ~DynamicWorld();

    // --- Settings, hulls and bodies -------------------------------------------

    // Only while no body is live and the contact cache is empty.
    bool Configure(const DynamicSettings& settings, std::string& error);
    // 4 to 256 finite vertices within 100 m, with volume and at least 2 cm per axis.
    // Returns the hull's 1-based number, 0 when refused.
    std::uint32_t AddConvexHull(const std::vector<Vec3>& vertices, std::string& error);
    // Returns the new id, 0 when refused (at most 65535 live bodies).
    DynamicBodyId Add(const DynamicBody& body, std::string& error);
    bool Valid(DynamicBodyId id) const;
    // The body, or a default body when the id is not valid.
    const DynamicBody& Get(DynamicBodyId id) const;
    // Live bodies in slot order.
    std::vector<DynamicBodyId> Ids() const;
    // World bounds of the body at its current pose; false (outputs untouched) for an invalid id.
    bool Bounds(DynamicBodyId id, Vec3& min, Vec3& max) const;

    // Centre of mass and inverse inertia in body coordinates, from shape and mass.
    static void MassProperties(const DynamicBody& body, const HullList& hulls, Vec3& centre,
                               Mat3& inverseInertia);
    // Checks one shape (a body's or a compound part's). A kind above 4 fails with no text.
    static bool ValidShape(DynamicShape shape, Vec3 half, std::uint32_t hull,
                           std::uint64_t hullCount, std::string& error);

    // --- Body control (no error texts; false changes nothing) -----------------

    // The caller guarantees the slot exists.
    void WakeIndex(std::uint32_t slot);
    void WakeAll();
    // Wakes everything connected to the live slot by remembered contacts or joints, not the slot.
    void WakeTouching(std::uint32_t slot);
    void Wake(DynamicBodyId id);
    void WakeNear(Vec3 min, Vec3 max);
    // Live dynamic bodies that are not asleep.
    std::uint64_t Awake() const;
    bool Teleport(DynamicBodyId id, Vec3 position, Quat rotation);
    bool Teleport(DynamicBodyId id, Vec3 position);
    bool SetVelocity(DynamicBodyId id, Vec3 velocity);
    bool SetAngularVelocity(DynamicBodyId id, Vec3 angularVelocity);
    bool ApplyImpulse(DynamicBodyId id, Vec3 impulse);
    bool ApplyImpulseAt(DynamicBodyId id, Vec3 impulse, Vec3 point);
    bool ApplyForce(DynamicBodyId id, Vec3 force);
    bool ApplyForceAt(DynamicBodyId id, Vec3 force, Vec3 point);
    bool ApplyTorque(DynamicBodyId id, Vec3 torque);
    bool Remove(DynamicBodyId id);
    // Moves the whole simulation by `shift`; a non-finite shift does nothing.
    void ShiftOrigin(Vec3 shift);

    // --- Joints ---------------------------------------------------------------

    // Fills `out` from the bodies' current poses; adds nothing.
    bool MakeJoint(JointType kind, DynamicBodyId a, DynamicBodyId b, Vec3 anchor, Vec3 axis,
                   Joint& out, std::string& error) const;
    // Returns the new id, 0 when refused (at most 65535 live joints).
    JointId AddJoint(const Joint& joint, std::string& error);
    bool RemoveJoint(JointId id);
    bool SetJointLimits(JointId id, bool on, float lower, float upper);
    bool SetJointMotor(JointId id, bool on, float speed, float maxForce);
    // Hinge angle in [-pi, pi] or slider offset; 0 for a fixed joint or one whose bodies are gone.
    float JointPositionOf(const Joint& joint) const;
    float JointPosition(JointId id) const;
    bool ValidJoint(JointId id) const;
    // The joint, or the default joint when the id is not valid.
    const Joint& GetJoint(JointId id) const;
    std::vector<JointId> JointIds() const;
    void RebuildNoCollide();

    // --- Stepping ---------------------------------------------------------------

    // Advances every body and joint by dt seconds; dt that is not positive does nothing.
    void Step(const CollisionWorld& collision, float dt, const ParallelForHook* parallelFor);
    void Step(const CollisionWorld& collision, float dt);

    // --- Queries and contacts ----------------------------------------------------
    // Answered by the free functions of queries.h, part_contacts.h and
    // walker_bodies.h, which these forward to.

    using QueryHit = physics::QueryHit;
    using QueryFilter = physics::QueryFilter;
    using Contact = physics::Contact;

    void Raycast(const CollisionWorld& world, Vec3 origin, Vec3 direction, float maxDistance,
                 const QueryFilter& filter, std::vector<QueryHit>& out) const;
    void Sweep(const CollisionWorld& world, const DynamicBody& shape, Vec3 direction,
               float maxDistance, const QueryFilter& filter, std::vector<QueryHit>& out) const;
    void Overlap(const CollisionWorld& world, const DynamicBody& shape, const QueryFilter& filter,
                 std::vector<QueryHit>& out) const;
    static bool AgainstTriangle(const DynamicBody& body, const Triangle& triangle,
                                float maxDistance, Contact& out);
    static bool Between(const DynamicBody& first, const DynamicBody& second, float maxDistance,
                        Contact& out);
    void PushedByWalker(Vec3 feet, Body body, float dt);

    // --- Saving, canonical state and inspection -------------------------------

    // The whole world as one "QUORINDY" record.
    void Save(std::vector<std::uint8_t>& out) const;
    // Replaces the whole world, or refuses with a text and changes nothing.
    bool Load(const std::vector<std::uint8_t>& bytes, std::string& error);
    // Everything that decides the future motion, as named canonical fields.
    void WriteDeterministicState(quorin::core::CanonicalWriter& writer) const;
    // Appends (does not clear) the outline of every body, the cached contacts and the joints.
    void DebugLines(std::vector<DebugLine>& out, float impulseScale) const;

    // --- Data, in order ---------------------------------------------------------

    DynamicSettings settings;
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;  // the last entry is reused first; each names a dead slot
    HullList hulls;                        // hull number n is entry n - 1
    std::vector<std::uint64_t> hullDigests;
    std::vector<Cached> contacts;           // sorted ascending by key
    std::vector<std::uint32_t> broadPhase;  // every live slot once, in sweep order
    std::uint64_t liveBodies = 0;
    // Counters of the last step.
    std::uint64_t candidatePairs = 0;
    std::uint64_t contactConstraints = 0;
    std::uint64_t contactPoints = 0;
    // The points the shock passes take (each pass takes them all) and the
    // point solves the passes did in all, of which those with a frozen body:
    // a pass solves a point up to four times, fewer once a solve changes
    // nothing.
    std::uint64_t shockPoints = 0;
    std::uint64_t shockSolves = 0;
    std::uint64_t shockFrozenSolves = 0;
    std::uint64_t awakeIslands = 0;
    std::uint64_t awakeBodies = 0;
    std::uint64_t contactEvents = 0;
    std::vector<Touch> touches;       // ordered by (first, second)
    std::vector<Touch> endedTouches;  // touches of removed bodies, reported by the next step
    std::vector<ContactEvent> events;
    std::vector<Aabb> bounds;  // one per slot
    std::unique_ptr<StepScratch> scratch;
    std::vector<JointSlot> joints;
    std::vector<std::uint32_t> freeJoints;
    std::uint64_t liveJoints = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> noCollide;  // sorted, duplicates kept

private:
    // The first failure of the limits or motor rule for this joint, empty when they hold.
    std::string JointLimitsProblem(const Joint& joint) const;
    std::string JointMotorProblem(const Joint& joint) const;
    // Every rule of AddJoint but the joint count; `error` holds the first failure.
    bool JointCheck(const Joint& joint, std::string& error) const;
    // Every rule of Add for a body already placed in a slot, as a snapshot holds it.
    bool LoadedBodyCheck(const DynamicBody& body, std::string& error) const;
    std::int64_t SlotOf(DynamicBodyId id) const;  // -1 when the id is not valid
    std::int64_t JointSlotOf(JointId id) const;
    void StoreBounds(std::uint32_t slot);
};

}  // namespace quorin::core::physics
