#pragma once
// The step's working memory. The world owns it from its first step on, so list
// capacities survive from step to step and a steady scene allocates nothing.

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/physics/dynamic_world.h"
#include "core/physics/physics_step.h"

namespace quorin::core::physics {

// What one entry of the world inverse inertia table was made from. Every
// byte is set (no padding), so records compare with memcmp; `live` 2 marks a
// record that matches no slot, as a new one must be made.
struct InertiaInputs {
    Quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    Mat3 local{};
    std::uint32_t live = 2;
};

static_assert(sizeof(InertiaInputs) == 56, "InertiaInputs must have no padding");

struct StepScratch {
    std::vector<Constraint> constraints;
    // With workers, the sorted list is gathered here and the two swapped.
    std::vector<Constraint> sortedConstraints;
    std::vector<JointConstraint> jointConstraints;
    std::vector<std::uint32_t> wake;
    std::vector<std::uint8_t> bounded;
    std::vector<std::uint8_t> narrowed;
    // Per slot, the PlacedBox of a body that is one box, worked out at the
    // first pair of the step that reaches it (poses hold still from the
    // integration to the solve); `boxPlaced` is 1 where it is this step's.
    std::vector<PlacedBox> placedBoxes;
    std::vector<std::uint8_t> boxPlaced;
    std::vector<std::uint8_t> bodyContact;
    std::vector<std::uint8_t> touching;
    std::vector<Mat3> inverseInertia;
    std::vector<InertiaInputs> inertiaInputs;  // per slot, what its entry was made from
    // Per slot, the world centre of mass at the step's start; valid only in
    // a step that made it (DynamicStepper::CentreAt).
    std::vector<Vec3> centres;
    std::vector<DynamicWorld::Touch> touches;
    std::vector<DynamicWorld::Touch> keptTouches;
    std::vector<DynamicWorld::ContactEvent> newEvents;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;
    // Per candidate pair: the manifold computed ahead by the workers and
    // whether it was (0 not computed, 1 apart, 2 in reach).
    std::vector<ContactManifold> pairManifolds;
    std::vector<std::uint8_t> pairReady;
    // Pairs computed ahead that make a constraint, in pair order, with the
    // manifold it is made from. The worker that computed a manifold in reach
    // also made its constraint, in `pairRecords` beside it, which only grows,
    // so that a warm step clears no memory for them on the calling thread;
    // the sort then takes them from there.
    struct Deferred {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        const ContactManifold* manifold = nullptr;
    };
    std::vector<Deferred> deferred;
    std::vector<Constraint> pairRecords;
    std::uint64_t readyCount = 0;  // records of this step in pairRecords, those deferred
    // The pair lists of the broad phase's blocks when it runs on the workers.
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> sweepPairs;
    std::vector<std::uint64_t> pairKeys;                // the candidate pairs as sort keys
    std::vector<std::vector<std::uint64_t>> sweepKeys;  // per sweep block, sorted
    std::vector<std::uint64_t> mergeKeys;               // the merge's other buffer
    // What the candidate pairs were last found from: the broad-phase order,
    // each body's box in that order and whether it is not dynamic. While all
    // three stay the same, as in a scene at rest, the pairs are the same.
    std::vector<std::uint32_t> sweptOrder;
    std::vector<DynamicWorld::Aabb> sweptBoxes;
    std::vector<std::uint8_t> sweptNotDynamic;
    bool sweptValid = false;
    std::vector<std::int32_t> islandOfRoot;
    // Island lists: the island of every contact and joint constraint, then
    // each island's entries side by side (island k from start[k] to start[k + 1]).
    std::vector<std::uint64_t> contactIsland;
    std::vector<std::uint64_t> jointIsland;
    std::vector<std::uint64_t> contactStart;
    std::vector<std::uint64_t> jointStart;
    std::vector<std::uint64_t> islandContacts;
    std::vector<std::uint64_t> islandJoints;
    std::vector<std::uint64_t> cursor;
    // The island of each slot's body (none for a body outside every island
    // and for what is not dynamic), and each island's bodies side by side,
    // for the islands that move and correct their own bodies after solving.
    std::vector<std::uint64_t> bodyIsland;
    std::vector<std::uint64_t> bodyStart;
    std::vector<std::uint64_t> islandBodies;
    std::uint64_t islandCount = 0;
    std::vector<std::uint64_t> islandOrder;    // the order islands are handed to the hook
    std::vector<std::uint64_t> weightStart;    // the counting sort of that order, by weight
    std::vector<std::uint64_t> narrowIslands;  // those solved one to a thread
    // The islands solved on every thread, in blocks of contacts whose memory
    // records are written beside their position correction: (island, first).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rememberBlocks;
    std::vector<std::int32_t> levels;
    std::vector<std::int32_t> sleepMinimum;
    std::vector<std::uint32_t> gather;
    std::vector<std::vector<Merged>> chunkOutputs;
    // With the gathering handed out, each chunk's constraints and touches,
    // made on the thread that gathered it; the records join the list in its
    // sort, through `recordAt`, which points at every record to be sorted.
    std::vector<std::vector<Constraint>> chunkRecords;
    std::vector<std::vector<DynamicWorld::Touch>> chunkTouches;
    std::uint64_t staticCount = 0;  // records of this step in chunkRecords
    std::vector<const Constraint*> recordAt;
    // The sorted positions of those records, kept apart from `order`, which
    // the touches' sort reuses before the records are all in place.
    std::vector<std::uint32_t> recordOrder;
    // Set while the sorted list's records still wait to be copied into place
    // from `recordAt` (in `recordOrder`): the list has its size, not its records.
    bool placePending = false;
    std::vector<DynamicWorld::Cached> newCache;
    std::vector<DynamicWorld::Cached> freshCache;
    std::vector<std::uint32_t> islandParents;
    std::vector<std::uint32_t> sleepParents;
    // Per island: the contact list ordered by support level, reused between steps.
    std::vector<std::vector<std::pair<std::int64_t, std::uint64_t>>> islandByLevel;
    // Wake walk stack and the wake list taken by one pass.
    std::vector<std::uint32_t> walk;
    std::vector<std::uint32_t> wakeTaken;
    // Sorting buffer: the positions in sorted order.
    std::vector<std::uint32_t> order;
    std::vector<std::uint8_t> rootSeen;
    std::vector<std::uint8_t> stillSlots;  // per slot: live and not moving, for the memory
    // The shock passes' counts of this step, added to by the islands on
    // whichever threads solve them: the points one pass is given (every
    // pass takes them all, so they are counted once a step, not once a
    // pass) and point solves done, with those of a frozen body apart.
    std::atomic<std::uint64_t> shockPoints{0};
    std::atomic<std::uint64_t> shockSolves{0};
    std::atomic<std::uint64_t> shockFrozenSolves{0};
    // What each phase's hand-outs took, kept from step to step.
    HandOutGauge handOuts[static_cast<std::size_t>(HandOut::Count)];
};

}  // namespace quorin::core::physics
