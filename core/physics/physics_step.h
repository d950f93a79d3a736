#pragma once
// The records and the short-lived stepper of one rigid-body step. The stepper
// runs the phases in a fixed order; every phase that may run on several
// threads writes only memory that belongs to its chunk or island, and every
// decision about order is taken on the calling thread, so the result is the
// same bits with any number of threads.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/physics/collision.h"
#include "core/physics/contact_manifold.h"
#include "core/physics/dynamic_world.h"
#include "core/physics/hand_out_gauge.h"
#include "core/physics/physics_math.h"

namespace quorin::core::physics {

struct SolverPoint {
    Vec3 rA{};
    Vec3 rB{};
    Vec3 localA{};
    Vec3 localB{};  // world point for static geometry
    float separation = 0.0f;
    float normalMass = 0.0f;
    float incomingVelocity = 0.0f;
    float speculativeBias = 0.0f;
    float normalImpulse = 0.0f;
    float tangentImpulse1 = 0.0f;
    float tangentImpulse2 = 0.0f;
    Vec3 solvedImpulse{};  // normal, tangent 1, tangent 2
    Vec3 turnA1{};
    Vec3 turnA2{};
    Vec3 turnAn{};
    Vec3 turnB1{};
    Vec3 turnB2{};
    Vec3 turnBn{};
    float frictionInverse[3] = {0.0f, 0.0f, 0.0f};
    float coupling1 = 0.0f;
    float coupling2 = 0.0f;
    std::uint32_t feature = 0;
};

// One contact manifold of the step, keyed by (a, b, partA, partB, feature).
struct Constraint {
    std::uint32_t a = 0;
    std::uint32_t b = 0;  // StaticWorldSlot for static geometry
    std::uint32_t partA = 0;
    std::uint32_t partB = 0;
    std::uint32_t feature = 0;
    Vec3 normal{};  // from A towards B
    Vec3 tangent1{};
    Vec3 tangent2{};
    SolverPoint points[4];
    std::int32_t count = 0;
    std::uint8_t touching = 0;
    std::int32_t level = 0;
    // Set when the island is prepared: the bodies' inverse masses (0 for what
    // the solver does not move) and the mixed friction.
    float inverseMassA = 0.0f;
    float inverseMassB = 0.0f;
    float friction = 0.0f;
};

struct JointConstraint {
    std::uint32_t joint = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;  // StaticWorldSlot for the world
    std::uint8_t kind = 0;
    Vec3 rA{};
    Vec3 rB{};
    Vec3 axis{};
    Vec3 perp1{};
    Vec3 perp2{};
    Mat3 pointMass{};
    Mat3 angularMass{};
    float pairMass[3] = {0.0f, 0.0f, 0.0f};
    float axialMass = 0.0f;
    float position = 0.0f;
    std::int32_t limitState = 0;  // 0 none, -1 lower, 1 upper, 2 locked
    float limitSlack = 0.0f;
    Vec3 linearImpulse{};
    Vec3 angularImpulse{};
    float limitImpulse = 0.0f;
    float motorImpulse = 0.0f;
};

// Up to 128 points of one body part against static geometry of one plane class.
struct StaticContact {
    std::uint32_t part = 0;
    std::uint32_t feature = 0;
    Vec3 normal{};  // from the body into the static geometry
    ManifoldPoint points[128];
    std::int32_t count = 0;
};

struct Merged {
    std::uint32_t body = 0;
    std::uint32_t part = 0;
    std::uint32_t feature = 0;
    ContactManifold manifold;
};

// The masses a contact solved with a frozen body uses; they depend on the
// poses only, so the shock passes work them out once per step.
struct FrozenMasses {
    float friction[4][3];
    float normal[4];  // K along the normal
};

struct StepScratch;

// A body that is one box, as the pass over the pairs reads it: the part
// PartShape makes of it and the box's axes as BoxAxesOf gives them.
struct PlacedBox {
    SupportShape shape;
    Vec3 axes[3];
};

class DynamicStepper {
public:
    DynamicStepper(DynamicWorld& world, const CollisionWorld& collision, float dt,
                   StepScratch& scratch, const ParallelForHook* parallelFor);

    void Run();

    // Per-body routines of the solvers; 0xFFFFFFFF stands for the static world.
    void WorldInertia();
    void Integrate();
    // One slot of each: InertiaOf needs the table sized to the slots.
    void InertiaOf(std::uint32_t slot);
    void IntegrateOne(std::uint32_t slot);
    // The inertia, integration and swept boxes of the slots go to the hook
    // in blocks of this many slots from `prepareAheadBodies` moving bodies:
    // with fewer the calling thread does them sooner than it could wake a
    // worker. The suites lower it to step the handed-out path on small worlds.
    static constexpr std::uint64_t PrepareBodyBlock = 64;
    static inline std::atomic<std::uint64_t> prepareAheadBodies{512};
    // What impulses at a lever r do to one body, times `scale` (-1 for the
    // first body of a contact or joint, 1 for the second): its velocity moves
    // by the impulse over its mass, its spin through its inverse inertia. The
    // body's mass and inertia are looked up once, for a body that takes
    // several impulses in a row; a body that does not move takes none.
    struct ImpulseTaker {
        DynamicBody* body = nullptr;
        const Mat3* inertia = nullptr;
        float share = 0.0f;  // (1 / mass) * scale
        float scale = 0.0f;
        void Take(Vec3 r, Vec3 impulse) const {
            if (body == nullptr) return;
            body->velocity = body->velocity + impulse * share;
            body->angularVelocity = body->angularVelocity + (*inertia * Cross(r, impulse)) * scale;
        }
    };
    ImpulseTaker TakerOf(std::uint32_t body, float scale) {
        if (!Movable(body)) return {};
        DynamicBody& b = BodyAt(body);
        return {&b, &InverseInertia(body), (1.0f / b.mass) * scale, scale};
    }
    void ApplyImpulse(std::uint32_t body, Vec3 r, Vec3 impulse, float scale) {
        TakerOf(body, scale).Take(r, impulse);
    }
    Vec3 PointVelocity(std::uint32_t body, Vec3 r) const {
        if (body == StaticWorldSlot) return {};
        const DynamicBody& b = BodyAt(body);
        return b.velocity + Cross(b.angularVelocity, r);
    }
    const Mat3& InverseInertia(std::uint32_t body) const {
        static const Mat3 zero{};
        if (body == StaticWorldSlot || body >= world_.slots.size()) return zero;
        const DynamicWorld::Slot& s = world_.slots[body];
        if (!s.live || s.body.motion != 0 || s.body.asleep) return zero;
        return inverseInertia_[body];
    }

    // Collision finding.
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& Candidates();
    // Whether the sweep's inputs are those the candidate pairs were last found
    // from; when not, records the present ones for the sweep about to run.
    bool SameSweepInputs();
    // The pairs of the body at `position` of the broad-phase order with the
    // bodies after it, appended to `out`; reads only, so any thread may run it.
    void SweepFrom(std::uint64_t position,
                   std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) const;
    // Below this many bodies the pair sweep costs less than handing it out;
    // above, it runs through the parallel-for in blocks of positions.
    static constexpr std::uint64_t ParallelSweepBodies = 256;
    static constexpr std::uint64_t SweepBlock = 64;
    // `ready`, when given, is the pair's manifold computed ahead by PairManifold
    // and `readyHit` what it returned; both bodies then have a single part.
    void Narrow(std::uint32_t a, std::uint32_t b, const ContactManifold* ready = nullptr,
                bool readyHit = false);
    // A pair's manifold in reach: its touch, its constraint and the wakes it
    // brings. With `defer`, the constraint is only listed in the scratch's
    // `deferred`, for the workers to make, the manifold staying alive until then.
    void Touched(std::uint32_t a, std::uint32_t b, std::uint32_t partA, std::uint32_t partB,
                 const ContactManifold& manifold, bool sensorPair, bool defer);
    // The manifold of two single-part bodies as Narrow would compute it; reads
    // nothing the narrow phase writes, so any thread may run it.
    bool PairManifold(std::uint32_t a, std::uint32_t b, ContactManifold& manifold) const;
    // The step's part and axes of a body that is one box (calling thread only).
    const PlacedBox& PlacedBoxOf(std::uint32_t slot);
    void GatherStatic(std::uint32_t body, std::vector<Merged>& out,
                      std::vector<Triangle>& triangles, std::vector<StaticContact>& contacts) const;

    // Contact constraints and their memory between steps.
    void Push(std::uint32_t a, std::uint32_t b, std::uint32_t partA, std::uint32_t partB,
              std::uint32_t feature, const ContactManifold& manifold,
              const Triangle* triangle = nullptr);
    // Push in two halves: the record with its keys, point count and touching
    // flag, appended in order (false when the manifold is empty), and its
    // normal, tangents and points, which read only the bodies' poses and so
    // may be filled on any thread.
    bool PushHeader(std::uint32_t a, std::uint32_t b, std::uint32_t partA, std::uint32_t partB,
                    std::uint32_t feature, const ContactManifold& manifold);
    // The header PushHeader writes, into a given (cleared) record: the workers
    // write the records of the pairs computed ahead with it.
    void FillHeader(Constraint& c, std::uint32_t a, std::uint32_t b, std::uint32_t partA,
                    std::uint32_t partB, std::uint32_t feature,
                    const ContactManifold& manifold) const;
    void FillPoints(Constraint& c, const ContactManifold& manifold) const;
    // Whether a constraint made from `manifold` touches (has a point within
    // the touch limit), as PushHeader records it.
    bool Touching(const ContactManifold& manifold) const;
    static constexpr std::uint64_t MoveBlock = 64;  // records copied into sorted order at a time
    // Below these sizes the step keeps the work on the calling thread: moving
    // pairs narrowed ahead (each with its constraint record), records copied
    // into sorted order there. Measured in bench_physics, a pyramid's 8
    // blocks of records (about 150 us on one thread) took 220 us handed out
    // on their own, its 9 copy blocks 43 us against 230, and five blocks of a hinge scene's
    // pairs 33 us against 120; on a machine loaded by other work, where a
    // worker may lose its core mid-block, they lost three to twelve times
    // over. A heap of 1,000 bodies (40 to 170 blocks of each) still gains.
    // Static gathering goes to the workers only from `gatherAheadBodies`
    // moving bodies: a pyramid's four chunks took 0.1 ms on one thread and
    // 0.34 to 0.5 ms handed out on a loaded machine, where the workers are
    // asleep by then and the caller waits at the end for a woken one that
    // lost its core; with it the pyramid's 4 workers went from 0.87 to 1.04
    // times one thread. Heaps of 1,000 bodies (16 chunks) still gain 3x.
    // The suites lower them to step the handed-out paths on small worlds.
    static inline std::atomic<std::uint64_t> narrowAheadPairs{512};
    // Moving pairs narrowed ahead with no static gathering beside them in the
    // same hand-out: from this many only (physics_step.cpp says why).
    static inline std::atomic<std::uint64_t> narrowAlonePairs{4096};
    static inline std::atomic<std::uint64_t> gatherAheadBodies{512};
    static inline std::atomic<std::uint64_t> moveAheadRecords{2048};
    void WarmStart(std::span<const std::uint64_t> list);
    void WarmStart(const std::vector<std::uint64_t>& list) {
        WarmStart(std::span<const std::uint64_t>(list));
    }
    // Writes the step's contacts into the contact memory. `prepared` says the
    // record of every constraint is already in the scratch's fresh list
    // (PrepareRemembered, then RememberOne for each, on any threads).
    void Remember(bool prepared = false);
    void PrepareRemembered();
    void RememberOne(std::uint64_t index);

    void Events();
    void Sleep();

    // Velocity stage. With `spread`, the island's contact passes run on the
    // parallel-for's threads; the island must then have no joints.
    void SolveIsland(std::span<const std::uint64_t> contacts, std::span<const std::uint64_t> joints,
                     std::vector<std::int32_t>& levels,
                     const std::vector<std::uint8_t>& bodyContact, bool spread = false);
    // Matches each contact with its remembered impulses and works out its
    // masses, turns and incoming velocities; reads the bodies, writes only the
    // contacts.
    void PrepareContacts(std::span<const std::uint64_t> contacts);
    static constexpr std::size_t PrepareBlock = 128;
    // Islands of at least this many contacts and no joints are solved with
    // every thread, one after another; smaller ones take one thread each.
    // Sharing one island's passes makes its slabs wait on each other, and on
    // a loaded machine they wait for threads that are off their cores: in
    // bench_physics the bowl's heap, one island of some 3,300 contacts, was
    // solved 1.1 to 2.8 times slower on five threads than on one, while the
    // same heap on one thread beside the other phases' workers never lost.
    // So only an island far larger than that is shared. The suites lower the
    // limit to step the shared solve on worlds they can afford.
    static inline std::atomic<std::size_t> spreadIslandContacts{16384};
    bool Spread(std::uint64_t island) const;
    // The islands of the velocity stage (one to a thread) and those of the
    // position stage go to the hook only when the work outside the heaviest
    // island, counted in contacts and joints, reaches these limits: the
    // heaviest one takes a thread of its own in any case, so only the rest
    // can be taken off the calling thread, and below them waking the workers
    // cost more than they took. Measured in bench_physics on a machine loaded
    // by other work: the hinge scene's 20 chains (190 joints outside the
    // heaviest) were solved in 112 us on one thread and in 274 us handed out,
    // its step running at 0.5 to 0.8 times one thread (about 1.5 times when
    // the machine was not loaded: what it gives up to never lose); the bowl's
    // islands besides its heap hold some 8 contacts. The 64 piles (550 to
    // 1,350 contacts outside the heaviest) solve 2.4 times faster handed out.
    // The position stage costs about a twentieth of the velocity stage per
    // contact, and the piles' corrections took 140 us on one thread and 300 us
    // handed out, as they read what other threads' caches hold; handing each
    // thread first the islands it had solved did not win it back. So it has
    // no hand-out of its own below its limit (unless an island solved on
    // every thread left contact memory blocks to share): with the velocity
    // stage handed out, each island runs its position stage right after its
    // solve on the same thread, and otherwise on the calling thread.
    // The suites lower them to step the handed-out paths on small worlds.
    static inline std::atomic<std::uint64_t> shareSolveWork{256};
    static inline std::atomic<std::uint64_t> shareCorrectionWork{8192};
    // Past those sizes, each phase still goes to the hook only while its
    // hand-outs do not lose (HandOutGauge): on a machine busy with other work
    // they can take several times what they gain on an idle one. The suites
    // that count the hook's calls step after step turn the gauges off, as
    // the timing of a hand-out on a loaded machine is anyone's guess: every
    // phase past its size is then handed out.
    static inline std::atomic<bool> gaugeHandOuts{true};
    static constexpr std::uint64_t RememberBlock = 256;  // records written at a time
    void Restitution(std::span<const std::uint64_t> contacts);

    void BuildJoints();
    void PrepareJoint(JointConstraint& j);
    void SolveJoint(JointConstraint& j);
    void ApplyAngular(const JointConstraint& j, Vec3 angular);
    static Mat3 Lever(Vec3 r, const Mat3& inertia);

    // Position stage.
    void CorrectPositions(std::span<const std::uint64_t> contacts,
                          std::span<const std::uint64_t> joints,
                          const std::vector<std::int32_t>& levels);
    void CorrectJoint(const JointConstraint& j);

    // Shared helpers of the phases. Moving is asked for every slot, pair and
    // remembered contact of a step, so it is inline.
    bool Moving(std::uint32_t slot) const {
        const DynamicWorld::Slot& s = world_.slots[slot];
        if (!s.live) return false;
        const DynamicBody& body = s.body;
        if (body.motion == 0) return !body.asleep;
        if (body.motion == 1) {
            return Dot(body.velocity, body.velocity) > 0.0f ||
                   Dot(body.angularVelocity, body.angularVelocity) > 0.0f;
        }
        return false;
    }
    // Live and dynamic, awake or asleep.
    bool DynamicSlot(std::uint32_t slot) const {
        if (slot == StaticWorldSlot) return false;
        const DynamicWorld::Slot& s = world_.slots[slot];
        return s.live && IsDynamic(s.body);
    }
    // Live, dynamic and awake: what the position correction may move.
    bool MayMove(std::uint32_t slot) const { return DynamicSlot(slot) && !BodyAt(slot).asleep; }
    // May move, with a positive inverse mass; any slot number is asked.
    bool Movable(std::uint32_t slot) const {
        return slot < world_.slots.size() && MayMove(slot) && 1.0f / BodyAt(slot).mass > 0.0f;
    }
    float InverseMass(std::uint32_t slot) const {
        return Movable(slot) ? 1.0f / world_.slots[slot].body.mass : 0.0f;
    }
    Vec3 WorldCentre(std::uint32_t slot) const;
    // WorldCentre(slot) as the step made it with the slot's other per-step
    // entries: no pose changes between then and the manifolds, which take a
    // body's centre once for every contact it is in. A stepper that has not
    // made them (one driven piece by piece) works it out.
    Vec3 CentreAt(std::uint32_t slot) const {
        return centres_ != nullptr ? centres_[slot] : WorldCentre(slot);
    }
    // The masses of a contact one of whose bodies the shock passes hold
    // still, from the turns PrepareContacts stored for it this step.
    void FrozenMassesOf(const Constraint& c, bool freezeA, bool freezeB, FrozenMasses& out) const;
    DynamicBody& BodyAt(std::uint32_t slot) { return world_.slots[slot].body; }
    const DynamicBody& BodyAt(std::uint32_t slot) const { return world_.slots[slot].body; }

private:
    void SweptBounds(std::uint32_t slot);
    // The velocity stage of every island, every moving body moved on, then
    // the position stage and the contact memory, phase after phase.
    void SolveThenCorrect(bool shareSolve, bool shareCorrection);
    // Moves a moving body on by its velocities over the step.
    void MoveBody(std::uint32_t slot);
    // Runs `task` for 0 to count - 1, through the hook when `share` is set
    // (timed for the gauge of `phase`): each call of the hook takes the next
    // index left until none is, or, with `asNumbered`, runs its own index.
    template <typename Task>
    void RunIslands(const Task& task, std::uint64_t count, bool share, HandOut phase,
                    bool asNumbered = false);
    void DeepestTouch(std::uint32_t a, std::uint32_t b, const ContactManifold& manifold);
    // The touch DeepestTouch records; reads only, so any thread may make it.
    DynamicWorld::Touch TouchOf(std::uint32_t a, std::uint32_t b,
                                const ContactManifold& manifold) const;
    // Copies the record sorted to `index` into place from where it was made
    // (through the scratch's `recordAt` and `recordOrder`), and all of them, in
    // blocks through the hook when there are many.
    void PlaceRecord(std::uint64_t index);
    void PlaceRecords();
    // The manifolds of a block of 32 candidate pairs computed ahead.
    void NarrowAheadChunk(std::uint64_t chunk);
    // Static gathering: the moving bodies in slot order (boxing those that
    // have none yet), whether their chunks of 64 go to the hook, room for
    // those chunks' outputs, and one chunk gathered into its own list.
    void ListGathered();
    bool GatherAhead() const;
    void PrepareGatherChunks();
    void GatherChunk(std::uint64_t chunk);
    // The constraints and touches of one static gathering chunk's merged
    // manifolds, in their order, as the pass over them would make them.
    void StaticRecords(std::uint64_t chunk);

    // Whether this call of `phase`, of `size` in the phase's own measure of
    // work, goes to the hook, the size limits aside.
    bool Share(HandOut phase, std::uint64_t size);
    // Calls the hook with `task` for `count` indices, timing the call and
    // its indices for the phase's gauge.
    template <typename Task>
    void HandOutTimed(HandOut phase, std::uint64_t count, const Task& task);
    HandOutGauge& GaugeOf(HandOut phase);

    DynamicWorld& world_;
    const CollisionWorld& collision_;
    float dt_;
    StepScratch& scratch_;
    const ParallelForHook* parallelFor_;
    std::vector<Mat3>& inverseInertia_;  // the scratch's world inverse inertia table
    const Vec3* centres_ = nullptr;      // the scratch's centres, once this step made them
};

template <typename Task>
void DynamicStepper::HandOutTimed(HandOut phase, std::uint64_t count, const Task& task) {
    if (count == 0 || !gaugeHandOuts.load(std::memory_order_relaxed)) {
        (*parallelFor_)(count, task);
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::atomic<std::uint64_t> work{0};
    // Two captured words fit inside std::function: no allocation. Made here,
    // the timed body is of a type of its own for each phase's task, by which
    // the scheduler tells one loop of the step from another.
    auto timed = [&task, &work](std::uint64_t i) {
        const Clock::time_point from = Clock::now();
        task(i);
        work.fetch_add(NanosecondsOf(Clock::now() - from), std::memory_order_relaxed);
    };
    const Clock::time_point start = Clock::now();
    (*parallelFor_)(count, timed);
    const std::uint64_t wall = NanosecondsOf(Clock::now() - start);
    GaugeOf(phase).Took(wall, work.load(std::memory_order_relaxed));
}

// The 2x2 inverse of a symmetric matrix as (00, 01, 11), or the diagonal
// inverse when the determinant is 1e-12 or less.
inline void InvertPair(float k11, float k12, float k22, float out[3]) {
    const float det = k11 * k22 - k12 * k12;
    if (det > 1e-12f) {
        out[0] = k22 / det;
        out[1] = -k12 / det;
        out[2] = k11 / det;
        return;
    }
    out[0] = k11 > 0.0f ? 1.0f / k11 : 0.0f;
    out[1] = 0.0f;
    out[2] = k22 > 0.0f ? 1.0f / k22 : 0.0f;
}

// Cofactor inverse, or the zero matrix when |det| <= 1e-20.
Mat3 Inverse3(const Mat3& m);

inline Mat3 MatAdd(const Mat3& l, const Mat3& r) {
    return {{l.rows[0] + r.rows[0], l.rows[1] + r.rows[1], l.rows[2] + r.rows[2]}};
}

// `contacts` ordered by their constraints' level, list position breaking
// ties, into `order`; `starts` is the count's buffer.
void OrderByLevel(const std::vector<Constraint>& all, std::span<const std::uint64_t> contacts,
                  std::vector<std::uint64_t>& order, std::vector<std::uint32_t>& starts);

// Union-find over slot indices with path halving. The root of a joined pair is
// always the smaller one, so a set's root never depends on the join order.
std::uint32_t UnionRoot(std::vector<std::uint32_t>& parent, std::uint32_t i);
void UnionJoin(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b);

// Resizes `items` to `count`, growing it at least twofold as Refill does.
template <typename T>
void Resize(std::vector<T>& items, std::size_t count) {
    if (items.capacity() < count) items.reserve(std::max(count, 2 * items.capacity()));
    items.resize(count);
}

// Sets `items` to `count` copies of `value`. When the list has to grow it at
// least doubles, as push_back would, so a count that creeps up one at a time
// from step to step does not ask the heap for memory every step.
template <typename T>
void Refill(std::vector<T>& items, std::size_t count, const T& value) {
    if (items.capacity() < count) items.reserve(std::max(count, 2 * items.capacity()));
    items.assign(count, value);
}

// The positions 0 to count - 1 of the items `at(i)` in sorted order by
// `less`, equal items in position order, in `order`'s first `count` entries
// (it holds twice as many while it works, so a warm step allocates nothing).
// A merge sort over the runs the items already hold: the step's lists come
// in a few sorted runs (pairs in pair order, then contacts with static
// geometry body by body), which it joins in a few passes, reading the
// records in order.
template <typename At, typename Less>
void StableOrder(std::size_t count, At at, std::vector<std::uint32_t>& order, Less less) {
    if (order.capacity() < 2 * count) order.reserve(std::max(2 * count, 2 * order.capacity()));
    order.resize(2 * count);
    std::uint32_t* from = order.data();
    std::uint32_t* to = order.data() + count;
    for (std::size_t i = 0; i < count; ++i) from[i] = static_cast<std::uint32_t>(i);
    auto runEnd = [&](std::size_t begin) {
        std::size_t end = begin + 1;
        while (end < count && !less(at(from[end]), at(from[end - 1]))) ++end;
        return end;
    };
    for (;;) {
        std::size_t runs = 0;
        for (std::size_t begin = 0; begin < count; ++runs) {
            const std::size_t mid = runEnd(begin);
            const std::size_t end = mid < count ? runEnd(mid) : mid;
            // Ties take the left run's item, which came first in the list.
            std::size_t l = begin, r = mid, out = begin;
            while (l < mid && r < end) {
                to[out++] = less(at(from[r]), at(from[l])) ? from[r++] : from[l++];
            }
            while (l < mid) to[out++] = from[l++];
            while (r < end) to[out++] = from[r++];
            begin = end;
        }
        std::swap(from, to);
        if (runs <= 1) break;
    }
    if (from != order.data()) std::copy(from, from + count, order.data());
    order.resize(count);
}

// The same, of the items of a list.
template <typename T, typename Less>
void StableOrder(const std::vector<T>& items, std::vector<std::uint32_t>& order, Less less) {
    StableOrder(
        items.size(), [&items](std::uint32_t i) -> const T& { return items[i]; }, order, less);
}

// Sorts `items`, made of sorted runs, by merging neighbouring runs until one
// is left, through the reusable `buffer`. Equal items keep their order.
template <typename T>
void MergeRuns(std::vector<T>& items, std::vector<T>& buffer) {
    const std::size_t count = items.size();
    Resize(buffer, count);
    auto runEnd = [](const std::vector<T>& list, std::size_t begin) {
        std::size_t end = begin + 1;
        while (end < list.size() && !(list[end] < list[end - 1])) ++end;
        return end;
    };
    for (;;) {
        std::size_t runs = 0;
        for (std::size_t begin = 0; begin < count; ++runs) {
            const std::size_t mid = runEnd(items, begin);
            const std::size_t end = mid < count ? runEnd(items, mid) : mid;
            std::merge(items.begin() + static_cast<std::ptrdiff_t>(begin),
                       items.begin() + static_cast<std::ptrdiff_t>(mid),
                       items.begin() + static_cast<std::ptrdiff_t>(mid),
                       items.begin() + static_cast<std::ptrdiff_t>(end),
                       buffer.begin() + static_cast<std::ptrdiff_t>(begin));
            begin = end;
        }
        items.swap(buffer);
        if (runs <= 1) return;
    }
}

// Sorts `items` by `less`, equal items keeping their order, through the
// reusable position buffer. The records are then moved into place along the
// cycles of the order, each once, with one held aside per cycle: no second
// list of records is grown or touched.
template <typename T, typename Less>
void SortKeepingOrder(std::vector<T>& items, std::vector<std::uint32_t>& order, Less less) {
    // A list already in order stays as it is, which is what the sort would
    // give; lists carried over from the last step often are.
    if (std::is_sorted(items.begin(), items.end(), less)) return;
    const std::uint32_t count = static_cast<std::uint32_t>(items.size());
    StableOrder(items, order, less);
    // Position i takes the record at order[i]; a position done is marked by
    // pointing at itself.
    for (std::uint32_t start = 0; start < count; ++start) {
        if (order[start] == start) continue;
        T held = std::move(items[start]);
        std::uint32_t at = start;
        for (;;) {
            const std::uint32_t from = order[at];
            order[at] = at;
            if (from == start) {
                items[at] = std::move(held);
                break;
            }
            items[at] = std::move(items[from]);
            at = from;
        }
    }
}

}  // namespace quorin::core::physics
