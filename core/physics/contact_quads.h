#pragma once
// Contacts of one island solved four at a time, one contact in each lane of
// a vector of four floats. Every lane does exactly the scalar arithmetic of a
// point solve, in the same order, so the bits are those of solving the
// contacts one after another; the four chains only share the instructions.
//
// Four contacts go side by side only when none moves a body another reads,
// and a contact is solved ahead of others in the solving order only when it
// moves nothing they read and reads nothing they move, so the whole gives the
// same bits as the order itself. The point data is laid out by lane once per phase and
// read back by the passes; the impulses live there until `Scatter` writes
// them back to the constraints.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "core/physics/dynamic_world.h"

namespace quorin::core::physics {

class DynamicStepper;
struct Constraint;
struct FrozenMasses;

// One contact of a solving order: how its bodies are treated during the
// phase. A frozen body is read but not moved; `masses` is then required.
struct QuadItem {
    Constraint* contact = nullptr;
    bool freezeA = false;
    bool freezeB = false;
    const FrozenMasses* masses = nullptr;
};

// Four floats, one per lane, as they lie in memory between passes.
struct alignas(16) QuadFloats {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class ContactQuads {
public:
    // Lays out `items`, taken in that solving order, as groups of up to four
    // contacts that may run side by side. Contacts with and without a frozen
    // body do different arithmetic and never share a group. `slotCount` is
    // the number of body slots of the world.
    void Build(const DynamicStepper& stepper, std::span<const QuadItem> items,
               std::uint32_t slotCount);

    // One pass over every contact, its points in order or reversed.
    void Solve(DynamicStepper& stepper, bool reverse);

    // Shock pass `k`: each contact solved up to four times in a row, the
    // first in pass k's direction and each next one turned, until a solve
    // changes no bit of its impulses or of the velocities it moves.
    void SolveRepeated(DynamicStepper& stepper, std::uint32_t k);

    // Writes the impulses back into the constraints' points.
    void Scatter() const;

    // The groups of the last Build that Solve and SolveRepeated take two at
    // a time, their solves interleaved.
    std::size_t PairedGroups() const;

    // The point solves the shock passes did since the last call, those of
    // contacts with a frozen body apart; a lane that stopped, or a group
    // passed over, does none. Reading them clears them.
    struct Solves {
        std::uint64_t free = 0;
        std::uint64_t frozen = 0;
    };
    Solves TakeRepeatedSolves();

    // Like Build, for solving on several threads. The contacts are split into
    // `Regions` slabs across the island, and each slab's groups run in level
    // order, one thread at a time. A group whose bodies another slab also
    // reaches waits until that slab has done its groups on them of lower
    // levels in this pass, and all of those of the pass before. Every pair of
    // contacts that do not commute thus keeps the order Build gives them, so
    // the bits are the same whichever threads take part and however many.
    // An island with fewer than `SharedLevelContacts` contacts to a level is
    // laid out as Build does and BuildShared returns false.
    static constexpr std::uint32_t Regions = 4;  // at most 8: a byte holds a body's slabs
    static constexpr std::uint32_t SharedLevelContacts = 12;
    bool BuildShared(const DynamicStepper& stepper, std::span<const QuadItem> items,
                     std::uint32_t slotCount);

    // `passes` passes of Solve (pass k reversed when k is odd) or, with
    // `repeated`, the shock passes 0 to passes - 1, then Scatter, all on the
    // hook's threads. Needs BuildShared to have returned true.
    void SolveShared(DynamicStepper& stepper, const ParallelForHook& parallelFor,
                     std::uint32_t passes, bool repeated);

    struct Group {
        QuadFloats normal[3];
        QuadFloats tangent1[3];
        QuadFloats tangent2[3];
        QuadFloats massA;  // 0 where the lane's body A is frozen
        QuadFloats massB;
        QuadFloats friction;
        QuadFloats hasB;   // all bits set in a lane whose contact has a body B
        QuadFloats moveA;  // all bits set in a lane that moves its body A
        QuadFloats moveB;
        QuadFloats slotUsed[4];  // all bits set where the lane has point q
        QuadFloats inertiaA[9];  // rows of the world inverse inertia, frozen groups only
        QuadFloats inertiaB[9];
        Constraint* contact[4] = {nullptr, nullptr, nullptr, nullptr};
        std::uint32_t bodyA[4] = {0, 0, 0, 0};
        std::uint32_t bodyB[4] = {0, 0, 0, 0};
        bool storeA[4] = {false, false, false, false};
        bool storeB[4] = {false, false, false, false};
        std::int32_t lanes = 0;
        std::int32_t slots = 0;  // the most points of any lane
        int kind = 0;            // see Shape in the source
        // The points of the lanes of each lane mask, for counting solves.
        std::uint8_t pointsOf[16] = {};
    };

    struct Point {
        QuadFloats rA[3];
        QuadFloats rB[3];
        QuadFloats friction00;
        QuadFloats friction01;
        QuadFloats friction11;
        QuadFloats normalMass;  // the frozen masses' K along the normal in frozen groups
        QuadFloats coupling1;
        QuadFloats coupling2;
        QuadFloats bias;
        QuadFloats turnA1[3];  // groups without a frozen body only
        QuadFloats turnA2[3];
        QuadFloats turnAn[3];
        QuadFloats turnB1[3];
        QuadFloats turnB2[3];
        QuadFloats turnBn[3];
        QuadFloats tangentImpulse1;
        QuadFloats tangentImpulse2;
        QuadFloats normalImpulse;
    };

    // What a group's last shock pass of the phase left: whether every lane
    // ended with a solve that changed nothing, and then the velocities of
    // its bodies (vA, wA, vB, wB) as it stored them.
    struct Settled {
        bool still = false;
        QuadFloats velocity[4][3];
    };

    // A contact of the solving order by the bodies it reads that some solve
    // may move, and those it moves itself.
    struct Touch {
        std::uint32_t read[2];
        std::uint32_t move[2];
    };

private:
    void Place(std::span<const QuadItem> items, std::uint32_t slotCount);
    void LayOut(const DynamicStepper& stepper, std::span<const QuadItem> items);
    void HoldGroups(std::span<const QuadItem> items);
    void Plan(bool shared);
    struct Planned;
    void MergeShort(std::vector<Planned>& tail);
    void Fill(const DynamicStepper& stepper, std::size_t begin, std::size_t end);
    void ScatterRange(std::size_t begin, std::size_t end) const;
    void Participate(DynamicStepper& stepper, std::uint32_t passes, bool repeated);

    std::vector<Group> groups_;
    std::vector<Point> points_;     // four per group, point q of group g at 4 g + q
    std::vector<Settled> settled_;  // per group, written by each shock pass
    Solves solves_;                 // of the shock passes run on one thread
    struct Placed {
        std::uint32_t level;
        std::uint8_t region;
        std::uint8_t kind;
        std::uint8_t count;
        std::uint32_t item;
    };
    std::vector<Placed> placed_;        // per item, then sorted into groups
    std::vector<Placed> sortedPlaced_;  // the sort's other buffer
    std::vector<std::uint32_t> bucketStart_;
    struct Planned {
        std::uint32_t members[4] = {0, 0, 0, 0};
        std::int32_t lanes = 0;
        std::int32_t base = 0;  // members of the group's own level
        int kind = 0;
        std::uint32_t level = 0;
        std::uint32_t region = 0;
    };
    std::vector<Planned> plan_;
    std::vector<Planned> tail_;
    std::vector<Planned> merged_;
    std::vector<std::uint8_t> pulled_;
    // Per group of a build for one thread: 1 when the group and the next one
    // commute and are of kinds settled when compiled, so that their solves
    // may run interleaved (each on its own, the other's instructions filling
    // the waits of its chain of dependent operations).
    std::vector<std::uint8_t> pairs_;
    // A planned group's bodies as bits, for Pair: body b is bit (b - lowest
    // body of the build) modulo 256.
    struct BodyBits {
        std::uint64_t word[4];
    };
    std::vector<BodyBits> readBits_;  // per planned group
    std::vector<BodyBits> moveBits_;
    void Pair();
    std::vector<Touch> touches_;
    std::vector<std::uint32_t> lastRead_;  // per body slot
    std::vector<std::uint32_t> lastMove_;

    // The shared solve. The items Build was given stay alive until the
    // phase's last pass; a group's waits list its bodies that other slabs
    // reach (numbered by `sharedIndex_`) and what it needs of those slabs.
    const QuadItem* items_ = nullptr;
    struct Waits {
        std::uint32_t count = 0;  // shared bodies
        std::uint32_t body[8];
        // Per slab, how many of its groups must be done in this pass and,
        // where it has no lower-level group on these bodies, in the last.
        std::uint32_t below[Regions] = {};
        std::uint32_t last[Regions] = {};
    };
    std::vector<Waits> waits_;
    std::vector<std::uint32_t> regionStart_;  // Regions + 1 group positions
    std::vector<std::uint8_t> regionMask_;    // per body slot: slabs reaching it
    std::vector<std::uint32_t> sharedIndex_;  // per body slot
    std::vector<std::uint32_t> lastAt_;       // per shared body and slab
    std::vector<std::uint32_t> lastBelow_;
    std::vector<std::uint32_t> lastLevel_;
    std::vector<float> keys_;
    std::vector<float> sortedKeys_;
    // Groups done by each slab's run, passes included; one writer each, and
    // on a cache line of its own so that its readers do not disturb others.
    struct alignas(64) Done {
        std::atomic<std::uint32_t> count{0};
    };
    Done done_[Regions];
    // A slab's run: `busy` while a thread runs it, `homed` once a thread has
    // made it its own. The rest is read and written only under `busy`.
    struct alignas(64) SlabRun {
        std::atomic<bool> busy{false};
        std::atomic<bool> homed{false};
        std::atomic<bool> finished{false};
        std::uint32_t cursor = 0;
        std::uint32_t pass = 0;
        std::uint32_t done = 0;
        Solves solves;
    };
    SlabRun runs_[Regions];
    // Threads with nothing to run block on `wake` after a short spin and count
    // themselves in `sleepers`; whoever finishes a group or lets a slab go
    // turns `progress` and wakes them, but only while someone sleeps, so a
    // solve in which nobody waits long pays one fence per group and nothing
    // more. A yielding waiter instead kept its core on a loaded machine while
    // the thread it waited for could not run.
    struct alignas(64) Sleep {
        std::atomic<std::uint32_t> progress{0};
        std::atomic<std::uint32_t> sleepers{0};
        std::mutex mutex;
        std::condition_variable wake;
    };
    Sleep sleep_;
    void Signal();
    static constexpr std::size_t FillGroups = 16;  // groups laid out at a time
};

}  // namespace quorin::core::physics
