// The step's entry points, its phase order, the per-body routines of the
// solvers and the island building. Arithmetic keeps the written grouping: the
// same world must give the same bits on every machine and thread count.

#include "core/physics/physics_step.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/physics/step_scratch.h"
#include "core/physics/support_shape.h"

namespace quorin::core::physics {

namespace {

constexpr std::uint64_t NoIsland = ~std::uint64_t{0};

// Lists every entry under its island in one flat array: island k's entries
// are list[start[k] .. start[k + 1]), in index order, as appending them one by
// one would give. The arrays only grow, so a steady scene allocates nothing.
void PlaceByIsland(const std::vector<std::uint64_t>& islandOfEntry, std::uint64_t islands,
                   std::vector<std::uint64_t>& start, std::vector<std::uint64_t>& list,
                   std::vector<std::uint64_t>& cursor) {
    Refill(start, islands + 1, std::uint64_t{0});
    for (const std::uint64_t island : islandOfEntry) {
        if (island != NoIsland) ++start[island + 1];
    }
    for (std::uint64_t k = 0; k < islands; ++k) start[k + 1] += start[k];
    list.resize(start[islands]);
    cursor.resize(islands);
    std::copy(start.begin(), start.end() - 1, cursor.begin());
    for (std::uint64_t i = 0; i < islandOfEntry.size(); ++i) {
        const std::uint64_t island = islandOfEntry[i];
        if (island != NoIsland) list[cursor[island]++] = i;
    }
}

std::span<const std::uint64_t> ContactsOf(const StepScratch& sc, std::uint64_t island) {
    return {sc.islandContacts.data() + sc.contactStart[island],
            sc.contactStart[island + 1] - sc.contactStart[island]};
}

std::span<const std::uint64_t> JointsOf(const StepScratch& sc, std::uint64_t island) {
    return {sc.islandJoints.data() + sc.jointStart[island],
            sc.jointStart[island + 1] - sc.jointStart[island]};
}

}  // namespace

std::uint32_t UnionRoot(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void UnionJoin(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = UnionRoot(parent, a);
    const std::uint32_t rb = UnionRoot(parent, b);
    if (ra == rb) return;
    if (ra < rb) {
        parent[rb] = ra;
    } else {
        parent[ra] = rb;
    }
}

Mat3 Inverse3(const Mat3& m) {
    const float a = m.rows[0].x, b = m.rows[0].y, c = m.rows[0].z;
    const float d = m.rows[1].x, e = m.rows[1].y, f = m.rows[1].z;
    const float g = m.rows[2].x, h = m.rows[2].y, i = m.rows[2].z;
    const float c00 = e * i - f * h;
    const float c01 = f * g - d * i;
    const float c02 = d * h - e * g;
    const float det = (a * c00 + b * c01) + c * c02;
    if (!(std::fabs(det) > 1e-20f)) return Mat3{};
    const float s = 1.0f / det;
    Mat3 r;
    r.rows[0] = {c00 * s, (c * h - b * i) * s, (b * f - c * e) * s};
    r.rows[1] = {c01 * s, (a * i - c * g) * s, (c * d - a * f) * s};
    r.rows[2] = {c02 * s, (b * g - a * h) * s, (a * e - b * d) * s};
    return r;
}

void DynamicWorld::Step(const CollisionWorld& collision, float dt,
                        const ParallelForHook* parallelFor) {
    if (!(dt > 0.0f)) return;
    if (!scratch) scratch = std::make_unique<StepScratch>();
    DynamicStepper stepper(*this, collision, dt, *scratch, parallelFor);
    stepper.Run();
    shockPoints = scratch->shockPoints.exchange(0, std::memory_order_relaxed);
    shockSolves = scratch->shockSolves.exchange(0, std::memory_order_relaxed);
    shockFrozenSolves = scratch->shockFrozenSolves.exchange(0, std::memory_order_relaxed);
}

void DynamicWorld::Step(const CollisionWorld& collision, float dt) { Step(collision, dt, nullptr); }

DynamicStepper::DynamicStepper(DynamicWorld& world, const CollisionWorld& collision, float dt,
                               StepScratch& scratch, const ParallelForHook* parallelFor)
    : world_(world),
      collision_(collision),
      dt_(dt),
      scratch_(scratch),
      parallelFor_(parallelFor),
      inverseInertia_(scratch.inverseInertia) {}

HandOutGauge& DynamicStepper::GaugeOf(HandOut phase) {
    return scratch_.handOuts[static_cast<std::size_t>(phase)];
}

bool DynamicStepper::Share(HandOut phase, std::uint64_t size) {
    return !gaugeHandOuts.load(std::memory_order_relaxed) || GaugeOf(phase).Share(size);
}

Vec3 DynamicStepper::WorldCentre(std::uint32_t slot) const {
    const DynamicBody& body = world_.slots[slot].body;
    return body.rotation.Rotate(body.centreOfMass) + body.position;
}

void DynamicStepper::WorldInertia() {
    scratch_.inverseInertia.resize(world_.slots.size());
    scratch_.inertiaInputs.resize(world_.slots.size());
    for (std::uint32_t i = 0; i < world_.slots.size(); ++i) InertiaOf(i);
}

void DynamicStepper::InertiaOf(std::uint32_t i) {
    std::vector<Mat3>& table = scratch_.inverseInertia;
    std::vector<InertiaInputs>& made = scratch_.inertiaInputs;
    const DynamicWorld::Slot& s = world_.slots[i];
    // An entry depends only on the slot's liveness, rotation and local
    // inverse inertia; a resting body keeps all three from step to step,
    // so its entry from an earlier step is already these very bits.
    InertiaInputs inputs;
    inputs.live = s.live ? 1 : 0;
    if (s.live) {
        inputs.rotation = s.body.rotation;
        inputs.local = s.body.inverseInertia;
    }
    if (std::memcmp(&made[i], &inputs, sizeof(InertiaInputs)) == 0) return;
    made[i] = inputs;
    table[i] = Mat3{};
    if (!s.live) return;
    const Mat3& local = s.body.inverseInertia;
    bool any = false;
    for (const Vec3& row : local.rows) {
        if (row.x != 0.0f || row.y != 0.0f || row.z != 0.0f) any = true;
    }
    if (!any) return;
    const Mat3 r = RotationMatrix(s.body.rotation);
    table[i] = MatMultiply(MatMultiply(r, local), MatTransposed(r));
}

void DynamicStepper::Integrate() {
    for (std::uint32_t i = 0; i < world_.slots.size(); ++i) IntegrateOne(i);
}

void DynamicStepper::IntegrateOne(std::uint32_t i) {
    const float g = world_.settings.gravity;
    DynamicWorld::Slot& s = world_.slots[i];
    if (!s.live) return;
    DynamicBody& body = s.body;
    if (!IsDynamic(body)) {
        body.onGround = true;
        return;
    }
    if (body.asleep) return;
    const float k = dt_ / body.mass;
    Vec3& v = body.velocity;
    v.x = body.force.x * k + v.x;
    v.y = (v.y - dt_ * g) + body.force.y * k;
    v.z = body.force.z * k + v.z;
    body.angularVelocity = (scratch_.inverseInertia[i] * body.torque) * dt_ + body.angularVelocity;
    body.force = {};
    body.torque = {};
    const float speed = Length(v);
    if (speed > world_.settings.maxVelocity) v = v * (world_.settings.maxVelocity / speed);
    const float turn = Length(body.angularVelocity);
    if (turn > world_.settings.maxAngularVelocity) {
        body.angularVelocity = body.angularVelocity * (world_.settings.maxAngularVelocity / turn);
    }
    body.onGround = false;
}

void DynamicStepper::SweptBounds(std::uint32_t slot) {
    const DynamicBody& body = BodyAt(slot);
    Vec3 lo{3.4e38f, 3.4e38f, 3.4e38f};
    Vec3 hi{-3.4e38f, -3.4e38f, -3.4e38f};
    BodyBounds(body, world_.hulls, lo, hi);
    const float m = world_.settings.speculativeMargin;
    const Vec3 v = body.velocity;
    auto sweep = [&](float& l, float& h, float vel) {
        const float l2 = l + vel * dt_;
        const float h2 = h + vel * dt_;
        l = std::min(l, l2) - m;
        h = std::max(h, h2) + m;
    };
    sweep(lo.x, hi.x, v.x);
    sweep(lo.y, hi.y, v.y);
    sweep(lo.z, hi.z, v.z);
    world_.bounds[slot] = {lo, hi};
    scratch_.bounded[slot] = 1;
}

void DynamicStepper::PlaceRecord(std::uint64_t index) {
    StepScratch& sc = scratch_;
    sc.constraints[index] = *sc.recordAt[sc.recordOrder[index]];
}

void DynamicStepper::PlaceRecords() {
    const std::uint64_t count = scratch_.constraints.size();
    // One captured word fits inside std::function: no allocation.
    auto placeBlock = [this](std::uint64_t k) {
        const std::uint64_t count = scratch_.constraints.size();
        const std::uint64_t end = std::min<std::uint64_t>(k * MoveBlock + MoveBlock, count);
        for (std::uint64_t i = k * MoveBlock; i < end; ++i) PlaceRecord(i);
    };
    const std::uint64_t blocks = (count + MoveBlock - 1) / MoveBlock;
    if (parallelFor_ != nullptr && count >= moveAheadRecords.load(std::memory_order_relaxed) &&
        Share(HandOut::Place, count)) {
        HandOutTimed(HandOut::Place, blocks, placeBlock);
    } else {
        for (std::uint64_t k = 0; k < blocks; ++k) placeBlock(k);
    }
    scratch_.placePending = false;
}

void DynamicStepper::NarrowAheadChunk(std::uint64_t chunk) {
    StepScratch& s = scratch_;
    const std::uint64_t end = std::min<std::uint64_t>(chunk * 32 + 32, s.candidates.size());
    for (std::uint64_t k = chunk * 32; k < end; ++k) {
        const std::uint32_t a = s.candidates[k].first;
        const std::uint32_t b = s.candidates[k].second;
        if (!Moving(a) && !Moving(b)) continue;
        if (BodyAt(a).shape == DynamicShape::Compound ||
            BodyAt(b).shape == DynamicShape::Compound) {
            continue;
        }
        const ContactManifold& manifold = s.pairManifolds[k];
        const bool hit = PairManifold(a, b, s.pairManifolds[k]);
        s.pairReady[k] = hit ? 2 : 1;
        // The constraint the pass over the pairs would have made of it, if
        // it takes the pair: the same bits on whichever thread.
        if (hit && manifold.count > 0) {
            Constraint& c = s.pairRecords[k];
            c = Constraint{};
            FillHeader(c, a, b, 0, 0, 0, manifold);
            FillPoints(c, manifold);
        }
    }
}

void DynamicStepper::ListGathered() {
    StepScratch& sc = scratch_;
    const std::uint32_t slotCount = static_cast<std::uint32_t>(world_.slots.size());
    sc.gather.clear();
    for (std::uint32_t i = 0; i < slotCount; ++i) {
        if (!Moving(i)) continue;
        if (sc.bounded[i] == 0) SweptBounds(i);
        sc.gather.push_back(i);
    }
}

bool DynamicStepper::GatherAhead() const {
    const std::uint64_t gathered = scratch_.gather.size();
    return parallelFor_ != nullptr && gathered > 64 &&
           gathered >= gatherAheadBodies.load(std::memory_order_relaxed);
}

void DynamicStepper::PrepareGatherChunks() {
    StepScratch& sc = scratch_;
    const std::uint64_t chunks = (sc.gather.size() + 63) / 64;
    if (sc.chunkOutputs.size() < chunks) sc.chunkOutputs.resize(chunks);
    if (sc.chunkRecords.size() < chunks) sc.chunkRecords.resize(chunks);
    if (sc.chunkTouches.size() < chunks) sc.chunkTouches.resize(chunks);
}

void DynamicStepper::GatherChunk(std::uint64_t chunk) {
    thread_local std::vector<Triangle> triangles;
    thread_local std::vector<StaticContact> contacts;
    StepScratch& sc = scratch_;
    std::vector<Merged>& out = sc.chunkOutputs[chunk];
    out.clear();
    const std::uint64_t end = std::min<std::uint64_t>(chunk * 64 + 64, sc.gather.size());
    for (std::uint64_t k = chunk * 64; k < end; ++k) {
        GatherStatic(sc.gather[k], out, triangles, contacts);
    }
}

void DynamicStepper::StaticRecords(std::uint64_t chunk) {
    StepScratch& sc = scratch_;
    std::vector<Constraint>& records = sc.chunkRecords[chunk];
    std::vector<DynamicWorld::Touch>& touches = sc.chunkTouches[chunk];
    records.clear();
    touches.clear();
    const float touchLimit = 2.0f * world_.settings.penetrationSlack;
    for (const Merged& m : sc.chunkOutputs[chunk]) {
        if (BodyAt(m.body).sensor) {
            bool near = false;
            for (std::int32_t p = 0; p < m.manifold.count; ++p) {
                if (m.manifold.points[p].separation <= touchLimit) near = true;
            }
            if (near) touches.push_back(TouchOf(m.body, StaticWorldSlot, m.manifold));
            continue;
        }
        if (m.manifold.count <= 0) continue;
        Constraint& c = records.emplace_back();
        FillHeader(c, m.body, StaticWorldSlot, m.part, 0, m.feature, m.manifold);
        FillPoints(c, m.manifold);
        if (c.touching != 0) touches.push_back(TouchOf(m.body, StaticWorldSlot, m.manifold));
    }
}

void DynamicStepper::MoveBody(std::uint32_t slot) {
    if (!Moving(slot)) return;
    DynamicBody& body = BodyAt(slot);
    body.position.x = body.position.x + body.velocity.x * dt_;
    body.position.y = body.position.y + body.velocity.y * dt_;
    body.position.z = body.position.z + body.velocity.z * dt_;
    if (!body.noRotation) body.rotation = body.rotation.Integrated(body.angularVelocity, dt_);
}

bool DynamicStepper::Spread(std::uint64_t island) const {
    return parallelFor_ != nullptr && JointsOf(scratch_, island).empty() &&
           ContactsOf(scratch_, island).size() >=
               spreadIslandContacts.load(std::memory_order_relaxed);
}

template <typename Task>
void DynamicStepper::RunIslands(const Task& task, std::uint64_t count, bool share, HandOut phase,
                                bool asNumbered) {
    if (parallelFor_ == nullptr || !share) {
        for (std::uint64_t i = 0; i < count; ++i) task(i);
        return;
    }
    if (asNumbered) {
        HandOutTimed(phase, count, task);
        return;
    }
    // Each call of the hook takes the next island in the heaviest-first order
    // rather than the island of its own index, and goes on taking islands
    // until none is left. A parallel-for hands indices out in runs, and a run
    // of the first indices would otherwise hold the heaviest islands together
    // on one thread while the others ran out of work; taking one island per
    // call, a thread with a long run of calls still owed an island per call
    // when the others had none left, and the step waited for it. The calls
    // that come after the last island do nothing. Every island is still solved
    // exactly once, as each is taken once, and islands share nothing, so which
    // thread takes one changes no bit.
    struct Claims {
        const Task* task;
        std::uint64_t count;
        std::atomic<std::uint64_t> next{0};
    } claims{&task, count};
    // One captured pointer fits inside std::function: no allocation per phase.
    Claims* shared = &claims;
    HandOutTimed(phase, count, [shared](std::uint64_t) {
        for (;;) {
            const std::uint64_t k = shared->next.fetch_add(1, std::memory_order_relaxed);
            if (k >= shared->count) return;
            (*shared->task)(k);
        }
    });
}

void DynamicStepper::Run() {
    StepScratch& sc = scratch_;
    const std::uint32_t slotCount = static_cast<std::uint32_t>(world_.slots.size());
    if (world_.bounds.size() < slotCount) world_.bounds.resize(slotCount);

    // A slot's inertia entry, its integration and its swept box read and
    // write that slot alone (the integration reads its own fresh entry, the
    // box its own fresh velocity), so the three phases run slot by slot, and
    // with many moving bodies in blocks through the hook: on the calling
    // thread they held the workers idle for a tenth of a step of the 64
    // piles, most of it spent fetching the bodies the islands had moved on
    // other cores.
    sc.inverseInertia.resize(slotCount);
    sc.inertiaInputs.resize(slotCount);
    sc.centres.resize(slotCount);
    Refill(sc.bounded, slotCount, std::uint8_t{0});
    // Counted only when there are slots enough to reach the limit, so that a
    // small world stepped with a hook does just what it does without one.
    const std::uint64_t prepareFrom = prepareAheadBodies.load(std::memory_order_relaxed);
    std::uint64_t moving = 0;
    if (parallelFor_ != nullptr && slotCount >= prepareFrom) {
        for (std::uint32_t i = 0; i < slotCount; ++i) moving += Moving(i) ? 1 : 0;
    }
    // One captured word fits inside std::function: no allocation.
    auto prepareBlock = [this](std::uint64_t block) {
        const std::uint64_t count = world_.slots.size();
        const std::uint64_t end =
            std::min<std::uint64_t>(block * PrepareBodyBlock + PrepareBodyBlock, count);
        for (std::uint64_t k = block * PrepareBodyBlock; k < end; ++k) {
            const std::uint32_t i = static_cast<std::uint32_t>(k);
            InertiaOf(i);
            IntegrateOne(i);
            if (Moving(i)) SweptBounds(i);
            // Integration changes velocities only; the pose holds until the
            // bodies move, after every manifold of the step is made.
            scratch_.centres[i] = WorldCentre(i);
        }
    };
    const std::uint64_t prepareBlocks = (slotCount + PrepareBodyBlock - 1) / PrepareBodyBlock;
    if (parallelFor_ != nullptr && prepareBlocks > 1 && moving >= prepareFrom &&
        Share(HandOut::Prepare, moving)) {
        HandOutTimed(HandOut::Prepare, prepareBlocks, prepareBlock);
    } else {
        for (std::uint64_t b = 0; b < prepareBlocks; ++b) prepareBlock(b);
    }
    centres_ = sc.centres.data();

    sc.constraints.clear();
    sc.deferred.clear();
    sc.wake.clear();
    sc.touches.clear();

    // Sleeping bodies jointed to a moving body wake before the broad phase.
    for (const DynamicWorld::JointSlot& js : world_.joints) {
        if (!js.live || js.joint.b == 0) continue;
        const std::uint32_t a = (js.joint.a & 0xFFFFu) - 1;
        const std::uint32_t b = (js.joint.b & 0xFFFFu) - 1;
        if (a >= slotCount || b >= slotCount) continue;
        auto asleepDynamic = [&](std::uint32_t s) {
            return world_.slots[s].live && IsDynamic(BodyAt(s)) && BodyAt(s).asleep;
        };
        if (Moving(a) && asleepDynamic(b)) {
            world_.WakeIndex(b);
            sc.wake.push_back(b);
        } else if (Moving(b) && asleepDynamic(a)) {
            world_.WakeIndex(a);
            sc.wake.push_back(a);
        }
    }

    const auto& pairs = Candidates();
    world_.candidatePairs = pairs.size();
    // Room for a constraint per pair and one against static geometry per body
    // taken at once: grown record by record, the list would be copied and its
    // fresh memory touched again at each doubling. Later growth doubles too,
    // so a count that creeps up does not reallocate every step.
    const std::size_t expected = pairs.size() + slotCount;
    if (sc.constraints.capacity() < expected) {
        sc.constraints.reserve(std::max(expected, 2 * sc.constraints.capacity()));
    }
    Refill(sc.narrowed, pairs.size(), std::uint8_t{0});
    Refill(sc.boxPlaced, slotCount, std::uint8_t{0});
    if (sc.placedBoxes.size() < slotCount) Resize(sc.placedBoxes, slotCount);
    // With workers, the manifolds of the pairs that move now and join single
    // parts are computed ahead, each into its own slot; the pass below then
    // takes them in pair order, so nothing depends on which thread made one.
    // Wakes in that pass only add pairs, which it computes itself.
    // A few hundred moving pairs cost less to narrow here than to hand out;
    // a sleeping world would otherwise wake every worker for nothing.
    bool ahead = false;
    std::uint64_t gatherBlocks = 0;
    const std::uint64_t aheadFrom = narrowAheadPairs.load(std::memory_order_relaxed);
    // The pairs are counted only where the hand-out could follow: with fewer
    // pairs than `narrowAlonePairs` it needs the static gathering of
    // `gatherAheadBodies` moving bodies beside it, so that a pyramid of 210
    // boxes does not walk its 570 pairs once more each step for nothing: at
    // rest, its step took a fifth longer with workers than without them
    // (7.8 against 6.4 us in bench_physics).
    const bool mayGoAhead =
        pairs.size() >= narrowAlonePairs.load(std::memory_order_relaxed) ||
        (slotCount > 64 && slotCount >= gatherAheadBodies.load(std::memory_order_relaxed));
    if (parallelFor_ != nullptr && pairs.size() >= aheadFrom && mayGoAhead) {
        std::uint64_t movingPairs = 0;
        for (const auto& [a, b] : pairs) {
            if (Moving(a) || Moving(b)) ++movingPairs;
        }
        // Static gathering reads only the poses, velocities and boxes of the
        // moving bodies, which the pass over the pairs leaves as they are:
        // with pairs to narrow ahead, the chunks are gathered in the same
        // hand-out (one wake of the workers less, and the two kinds of blocks
        // even out each other's ends). Only when the pass wakes a body does
        // the list of moving bodies change; the chunks are then gathered
        // again below. Bodies woken by their joints have no box yet, so
        // those steps do not.
        if (movingPairs >= aheadFrom && sc.wake.empty()) {
            ListGathered();
            if (GatherAhead()) gatherBlocks = (sc.gather.size() + 63) / 64;
        }
        // In a world of a few hundred bodies the pairs alone are the step's
        // first hand-out, and a few hundred of them do not pay for it: a
        // pyramid's 570 (a quarter of a millisecond on one thread) broke even
        // on an idle machine, where the calling thread narrowed most of them
        // itself before the woken workers came, and lost a tenth of the step
        // beside other work. With the gathering of many moving bodies beside
        // them, as in the 64 piles, the hand-out holds several times as much
        // and gains.
        const bool worth =
            gatherBlocks != 0 || movingPairs >= narrowAlonePairs.load(std::memory_order_relaxed);
        ahead = movingPairs >= aheadFrom && worth &&
                Share(HandOut::NarrowAhead, movingPairs + sc.gather.size());
        if (!ahead) gatherBlocks = 0;
    }
    bool gatheredEarly = false;
    if (ahead) {
        sc.pairManifolds.resize(pairs.size());
        if (sc.pairRecords.size() < pairs.size()) Resize(sc.pairRecords, pairs.size());
        Refill(sc.pairReady, pairs.size(), std::uint8_t{0});
        const std::uint64_t narrowBlocks = (pairs.size() + 31) / 32;
        gatheredEarly = gatherBlocks != 0;
        if (gatheredEarly) PrepareGatherChunks();
        // The gathering chunks come first: each takes several times as long
        // as a block of pairs, and a parallel-for hands its indices out in
        // runs, so placed last they made the runs that ended the hand-out
        // while the other threads, done with the pairs, waited for them.
        // Two captured words fit inside std::function: no allocation.
        HandOutTimed(HandOut::NarrowAhead, narrowBlocks + gatherBlocks,
                     [this, gatherBlocks](std::uint64_t c) {
                         if (c < gatherBlocks) {
                             GatherChunk(c);
                             StaticRecords(c);
                         } else {
                             NarrowAheadChunk(c - gatherBlocks);
                         }
                     });
    }
    // Only a narrowed pair wakes a body, so with no body moving no pair of
    // this pass would be narrowed: in a world at rest the pass is skipped.
    bool anyMoving = false;
    for (std::uint32_t i = 0; i < slotCount && !anyMoving; ++i) anyMoving = Moving(i);
    for (std::size_t i = 0; i < pairs.size() && anyMoving; ++i) {
        if (Moving(pairs[i].first) || Moving(pairs[i].second)) {
            sc.narrowed[i] = 1;
            if (ahead && sc.pairReady[i] != 0) {
                Narrow(pairs[i].first, pairs[i].second, &sc.pairManifolds[i], sc.pairReady[i] == 2);
            } else {
                Narrow(pairs[i].first, pairs[i].second);
            }
        }
    }

    // The constraints of the pairs computed ahead were made on the workers
    // beside their manifolds, reading only poses. They join the list in the
    // sort below; the keys are unique, so where a record stood before the
    // sort changes nothing.
    sc.readyCount = sc.deferred.size();

    if (!sc.wake.empty()) gatheredEarly = false;

    // Wakes spread through last step's contacts until no pass wakes anyone.
    std::vector<std::uint32_t>& taken = sc.wakeTaken;
    while (!sc.wake.empty()) {
        taken.swap(sc.wake);
        sc.wake.clear();
        std::sort(taken.begin(), taken.end());
        for (const std::uint32_t t : taken) {
            sc.walk.clear();
            sc.walk.push_back(t);
            while (!sc.walk.empty()) {
                const std::uint32_t u = sc.walk.back();
                sc.walk.pop_back();
                for (const DynamicWorld::Cached& c : world_.contacts) {
                    std::uint32_t other;
                    if (c.a == u && c.b != StaticWorldSlot) {
                        other = c.b;
                    } else if (c.b == u && c.a != StaticWorldSlot) {
                        other = c.a;
                    } else {
                        continue;
                    }
                    if (other >= slotCount) continue;
                    DynamicWorld::Slot& s = world_.slots[other];
                    if (s.live && IsDynamic(s.body) && s.body.asleep) {
                        s.body.asleep = false;
                        s.body.stillSteps = 0;
                        sc.walk.push_back(other);
                    }
                }
            }
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (sc.narrowed[i] != 0) continue;
            if (Moving(pairs[i].first) || Moving(pairs[i].second)) {
                sc.narrowed[i] = 1;
                Narrow(pairs[i].first, pairs[i].second);
            }
        }
        taken.clear();
    }

    if (!gatheredEarly) ListGathered();
    const std::uint64_t chunks = (sc.gather.size() + 63) / 64;
    // Handed out, each chunk also makes its constraints and touches where
    // its manifolds are still in the cache: on the calling thread, reading
    // them from the workers' caches and filling the records took longer
    // than the gathering itself took on the workers.
    const bool gatherAhead =
        gatheredEarly || (GatherAhead() && Share(HandOut::Gather, sc.gather.size()));
    if (!gatheredEarly) {
        if (gatherAhead) {
            PrepareGatherChunks();
            // One captured word fits inside std::function: no allocation.
            HandOutTimed(HandOut::Gather, chunks, [this](std::uint64_t c) {
                GatherChunk(c);
                StaticRecords(c);
            });
        } else {
            if (sc.chunkOutputs.size() < chunks) sc.chunkOutputs.resize(chunks);
            for (std::uint64_t c = 0; c < chunks; ++c) GatherChunk(c);
        }
    }
    sc.staticCount = 0;
    if (gatherAhead) {
        for (std::uint64_t c = 0; c < chunks; ++c) {
            const std::vector<DynamicWorld::Touch>& touches = sc.chunkTouches[c];
            sc.touches.insert(sc.touches.end(), touches.begin(), touches.end());
            sc.staticCount += sc.chunkRecords[c].size();
        }
    }

    const float touchLimit = 2.0f * world_.settings.penetrationSlack;
    for (std::uint64_t c = 0; c < chunks && !gatherAhead; ++c) {
        for (const Merged& m : sc.chunkOutputs[c]) {
            const DynamicBody& body = BodyAt(m.body);
            if (body.sensor) {
                bool near = false;
                for (std::int32_t p = 0; p < m.manifold.count; ++p) {
                    if (m.manifold.points[p].separation <= touchLimit) near = true;
                }
                if (near) DeepestTouch(m.body, StaticWorldSlot, m.manifold);
                continue;
            }
            const std::size_t before = sc.constraints.size();
            Push(m.body, StaticWorldSlot, m.part, 0, m.feature, m.manifold);
            if (sc.constraints.size() > before && sc.constraints.back().touching != 0) {
                DeepestTouch(m.body, StaticWorldSlot, m.manifold);
            }
        }
    }

    // Every key is made once per step (pairs are narrowed once and static
    // contacts are merged per part and plane class), so this order is total.
    // Positions are sorted and each record moved once: a record is large, and
    // swapping records inside the sort cost more than the sort itself.
    // With workers, the records are instead copied in sorted order into the
    // second list, in blocks on any thread, and the lists swapped.
    auto keyLess = [](const Constraint& l, const Constraint& r) {
        if (l.a != r.a) return l.a < r.a;
        if (l.b != r.b) return l.b < r.b;
        if (l.partA != r.partA) return l.partA < r.partA;
        if (l.partB != r.partB) return l.partB < r.partB;
        return l.feature < r.feature;
    };
    // The records made on the workers follow the list's own: those of the
    // pairs computed ahead, then those of the static chunks in chunk order.
    const bool madeAhead = sc.readyCount != 0 || sc.staticCount != 0;
    if (madeAhead) {
        sc.recordAt.clear();
        for (const Constraint& c : sc.constraints) sc.recordAt.push_back(&c);
        for (const StepScratch::Deferred& d : sc.deferred) {
            sc.recordAt.push_back(&sc.pairRecords[d.manifold - sc.pairManifolds.data()]);
        }
        for (std::uint64_t c = 0; c < chunks && sc.staticCount != 0; ++c) {
            for (const Constraint& r : sc.chunkRecords[c]) sc.recordAt.push_back(&r);
        }
    }
    auto record = [&sc](std::uint32_t i) -> const Constraint& { return *sc.recordAt[i]; };
    if (!madeAhead && (parallelFor_ == nullptr ||
                       sc.constraints.size() < moveAheadRecords.load(std::memory_order_relaxed))) {
        SortKeepingOrder(sc.constraints, sc.order, keyLess);
    } else if (madeAhead ||
               !std::is_sorted(sc.constraints.begin(), sc.constraints.end(), keyLess)) {
        if (!madeAhead) {
            sc.recordAt.clear();
            for (const Constraint& c : sc.constraints) sc.recordAt.push_back(&c);
        }
        const std::uint64_t count = sc.recordAt.size();
        StableOrder(count, record, sc.recordOrder, keyLess);
        // The list's own records stay where `recordAt` points, in the other
        // list, until every record has been copied into place.
        sc.constraints.swap(sc.sortedConstraints);
        Resize(sc.constraints, count);
        sc.placePending = true;
        // Records made on the workers may wait to be copied until their
        // island is solved (below); the others are copied now.
        if (!madeAhead) PlaceRecords();
    }
    sc.readyCount = 0;
    sc.staticCount = 0;
    sc.deferred.clear();

    Events();

    // Until the records are copied into place, their keys, point counts and
    // bodies are read where they were made.
    auto keyAt = [&sc](std::uint64_t i) -> const Constraint& {
        return sc.placePending ? *sc.recordAt[sc.recordOrder[i]] : sc.constraints[i];
    };
    const std::uint64_t constraintCount = sc.constraints.size();
    world_.contactConstraints = constraintCount;
    std::uint64_t points = 0;
    for (std::uint64_t i = 0; i < constraintCount; ++i) {
        points += static_cast<std::uint64_t>(keyAt(i).count);
    }
    world_.contactPoints = points;
    world_.contactEvents = world_.events.size();

    BuildJoints();

    // Islands: union-find over contacts and joints between dynamic bodies.
    auto realDynamic = [&](std::uint32_t s) {
        return s != StaticWorldSlot && s < slotCount && IsDynamic(BodyAt(s));
    };
    sc.islandParents.resize(slotCount);
    for (std::uint32_t i = 0; i < slotCount; ++i) sc.islandParents[i] = i;
    for (std::uint64_t i = 0; i < constraintCount; ++i) {
        const Constraint& c = keyAt(i);
        if (realDynamic(c.a) && realDynamic(c.b)) UnionJoin(sc.islandParents, c.a, c.b);
    }
    for (const JointConstraint& j : sc.jointConstraints) {
        if (realDynamic(j.a) && realDynamic(j.b)) UnionJoin(sc.islandParents, j.a, j.b);
    }
    Refill(sc.islandOfRoot, slotCount, std::int32_t{-1});
    sc.islandCount = 0;
    auto islandOf = [&](std::uint32_t body) -> std::uint64_t {
        const std::uint32_t root = UnionRoot(sc.islandParents, body);
        if (sc.islandOfRoot[root] < 0) {
            const std::uint64_t n = sc.islandCount++;
            sc.islandOfRoot[root] = static_cast<std::int32_t>(n);
        }
        return static_cast<std::uint64_t>(sc.islandOfRoot[root]);
    };
    sc.contactIsland.resize(constraintCount);
    for (std::uint64_t i = 0; i < constraintCount; ++i) {
        const Constraint& c = keyAt(i);
        std::uint32_t body;
        if (realDynamic(c.a)) {
            body = c.a;
        } else if (realDynamic(c.b)) {
            body = c.b;
        } else {
            sc.contactIsland[i] = NoIsland;
            continue;
        }
        sc.contactIsland[i] = islandOf(body);
    }
    sc.jointIsland.resize(sc.jointConstraints.size());
    for (std::uint64_t i = 0; i < sc.jointConstraints.size(); ++i) {
        sc.jointIsland[i] = islandOf(sc.jointConstraints[i].a);
    }
    PlaceByIsland(sc.contactIsland, sc.islandCount, sc.contactStart, sc.islandContacts, sc.cursor);
    PlaceByIsland(sc.jointIsland, sc.islandCount, sc.jointStart, sc.islandJoints, sc.cursor);

    Refill(sc.bodyContact, slotCount, std::uint8_t{0});
    // Whether a body that moves but is not dynamic (a kinematic body under
    // way) takes part in a contact or joint: islands then share it, reading
    // its pose before it moves in their velocity stage and after it moves in
    // their position stage.
    auto movingOther = [&](std::uint32_t s) {
        return s != StaticWorldSlot && s < slotCount && !IsDynamic(BodyAt(s)) && Moving(s);
    };
    bool sharedMover = false;
    for (std::uint64_t i = 0; i < constraintCount; ++i) {
        const Constraint& c = keyAt(i);
        if (movingOther(c.a) || movingOther(c.b)) sharedMover = true;
        if (c.b == StaticWorldSlot) continue;
        sc.bodyContact[c.a] = 1;
        sc.bodyContact[c.b] = 1;
    }
    for (const JointConstraint& j : sc.jointConstraints) {
        if (movingOther(j.a) || movingOther(j.b)) sharedMover = true;
    }
    Refill(sc.levels, slotCount, std::int32_t{2147483647});

    // Islands are independent, so the order they run in changes no result;
    // handing out the largest first keeps one big island from starting last.
    // Whether either island stage goes to the workers (below) is known
    // beforehand, and when neither does, the order is left as it is.
    sc.islandOrder.resize(sc.islandCount);
    for (std::uint64_t i = 0; i < sc.islandCount; ++i) sc.islandOrder[i] = i;
    bool shareSolve = false;
    bool shareCorrection = false;
    bool anySpread = false;
    std::uint64_t total = 0;
    std::uint64_t heaviest = 0;
    if (parallelFor_ != nullptr) {
        std::uint64_t narrowTotal = 0;
        std::uint64_t narrowHeaviest = 0;
        std::uint64_t narrowCount = 0;
        for (std::uint64_t i = 0; i < sc.islandCount; ++i) {
            const std::uint64_t work = ContactsOf(sc, i).size() + JointsOf(sc, i).size();
            total += work;
            heaviest = std::max(heaviest, work);
            if (Spread(i)) {
                anySpread = true;
                continue;
            }
            ++narrowCount;
            narrowTotal += work;
            narrowHeaviest = std::max(narrowHeaviest, work);
        }
        // With no island at all the hook is still called, with count 0,
        // which costs nothing. A spread island leaves contact memory blocks
        // for the position stage to share.
        shareSolve = narrowCount == 0 || (narrowTotal - narrowHeaviest >=
                                              shareSolveWork.load(std::memory_order_relaxed) &&
                                          Share(HandOut::Islands, narrowTotal - narrowHeaviest));
        shareCorrection =
            sc.islandCount == 0 || anySpread ||
            (total - heaviest >= shareCorrectionWork.load(std::memory_order_relaxed) &&
             Share(HandOut::Correction, total - heaviest));
    }
    if (shareSolve || shareCorrection) {
        // Heaviest first, equal weights in island order: counted out by
        // weight rather than compared, as a step of scattered bodies makes
        // hundreds of islands of a few contacts each.
        auto weight = [&](std::uint64_t i) {
            return ContactsOf(sc, i).size() + JointsOf(sc, i).size();
        };
        std::uint64_t heaviest = 0;
        for (std::uint64_t i = 0; i < sc.islandCount; ++i) heaviest = std::max(heaviest, weight(i));
        Refill(sc.weightStart, heaviest + 2, std::uint64_t{0});
        for (std::uint64_t i = 0; i < sc.islandCount; ++i)
            ++sc.weightStart[heaviest - weight(i) + 1];
        for (std::uint64_t w = 0; w <= heaviest; ++w) sc.weightStart[w + 1] += sc.weightStart[w];
        for (std::uint64_t i = 0; i < sc.islandCount; ++i) {
            sc.islandOrder[sc.weightStart[heaviest - weight(i)]++] = i;
        }
    }
    // With the islands handed out and none spread, each island goes on from
    // its velocity stage to moving its bodies, its position stage and the
    // memory records of its contacts on the same thread, while its bodies
    // and contacts are still in that thread's cache: the calling thread did
    // these for every island between two hand-outs, a third of a step of
    // the 64 piles with four workers. The bits stay those of the phases one
    // after another: a body moves on its own velocity, which only its
    // island's solve changes; an island's position stage reads only its own
    // bodies, the static world and bodies that do not move (a moving body
    // that is not dynamic keeps the phases apart); and a memory record reads
    // only its constraint, which nothing after the solve changes. A position
    // stage worth handing out on its own keeps its hand-off, heaviest island
    // first, as does a step with no island.
    const bool solveOnward =
        shareSolve && !shareCorrection && sc.islandCount != 0 && !anySpread && !sharedMover;
    // When no island outweighs an eighth of them all, the islands going on
    // from their velocity stage are handed out in island order rather than
    // heaviest first, one index to an island: the hook then gives each
    // thread the same run of islands step after step (the islands keep their
    // numbers while their contacts last), and each finds its islands'
    // bodies, records' places and contact memory in its own cache. Handed
    // out heaviest first, an island went to whichever thread came first, and
    // the workers took a third longer than one thread on the same islands.
    // A heavier island would hold up the run it falls in, and keeps the
    // heaviest-first claims.
    const bool asNumbered = solveOnward && heaviest * 8 <= total;
    // Their records then wait to be copied into place until their island's
    // thread takes them, which reads them next; otherwise they go now.
    if (sc.placePending && !solveOnward) PlaceRecords();
    // A large island takes every thread, one such island after another, and
    // the rest then go one island to a thread.
    sc.narrowIslands.clear();
    sc.rememberBlocks.clear();
    for (std::uint64_t k = 0; k < sc.islandCount; ++k) {
        const std::uint64_t i = sc.islandOrder[k];
        if (Spread(i)) {
            SolveIsland(ContactsOf(sc, i), JointsOf(sc, i), sc.levels, sc.bodyContact, true);
            const std::uint64_t size = ContactsOf(sc, i).size();
            for (std::uint64_t first = 0; first < size; first += RememberBlock) {
                sc.rememberBlocks.push_back({i, first});
            }
        } else {
            sc.narrowIslands.push_back(i);
        }
    }
    const bool rememberAhead = parallelFor_ != nullptr;
    if (rememberAhead) PrepareRemembered();
    // No island is spread here, so every island is in the list.
    if (asNumbered) {
        for (std::uint64_t k = 0; k < sc.narrowIslands.size(); ++k) sc.narrowIslands[k] = k;
    }
    if (solveOnward) {
        Resize(sc.bodyIsland, slotCount);
        for (std::uint32_t i = 0; i < slotCount; ++i) {
            const std::int32_t island =
                realDynamic(i) ? sc.islandOfRoot[UnionRoot(sc.islandParents, i)] : -1;
            sc.bodyIsland[i] = island < 0 ? NoIsland : static_cast<std::uint64_t>(island);
        }
        PlaceByIsland(sc.bodyIsland, sc.islandCount, sc.bodyStart, sc.islandBodies, sc.cursor);
        for (std::uint64_t i = 0; i < sc.constraints.size(); ++i) {
            if (sc.contactIsland[i] != NoIsland) continue;
            if (sc.placePending) PlaceRecord(i);
            RememberOne(i);
        }
        // One captured pointer fits inside std::function: no allocation.
        RunIslands(
            [this](std::uint64_t k) {
                StepScratch& s = scratch_;
                const std::uint64_t i = s.narrowIslands[k];
                if (s.placePending) {
                    for (const std::uint64_t index : ContactsOf(s, i)) PlaceRecord(index);
                }
                SolveIsland(ContactsOf(s, i), JointsOf(s, i), s.levels, s.bodyContact);
                for (std::uint64_t n = s.bodyStart[i]; n < s.bodyStart[i + 1]; ++n) {
                    MoveBody(static_cast<std::uint32_t>(s.islandBodies[n]));
                }
                CorrectPositions(ContactsOf(s, i), JointsOf(s, i), s.levels);
                for (const std::uint64_t index : ContactsOf(s, i)) RememberOne(index);
            },
            sc.narrowIslands.size(), true, HandOut::Islands, asNumbered);
        sc.placePending = false;
        for (std::uint32_t i = 0; i < slotCount; ++i) {
            if (sc.bodyIsland[i] == NoIsland) MoveBody(i);
        }
    } else {
        SolveThenCorrect(shareSolve, shareCorrection);
    }

    Sleep();
    Remember(rememberAhead);

    std::uint64_t awake = 0;
    for (const DynamicWorld::Slot& s : world_.slots) {
        if (s.live && IsDynamic(s.body) && !s.body.asleep) ++awake;
    }
    world_.awakeBodies = awake;
}

void DynamicStepper::SolveThenCorrect(bool shareSolve, bool shareCorrection) {
    StepScratch& sc = scratch_;
    const std::uint32_t slotCount = static_cast<std::uint32_t>(world_.slots.size());
    const bool rememberAhead = parallelFor_ != nullptr;
    RunIslands(
        [&](std::uint64_t k) {
            const std::uint64_t i = sc.narrowIslands[k];
            SolveIsland(ContactsOf(sc, i), JointsOf(sc, i), sc.levels, sc.bodyContact);
        },
        sc.narrowIslands.size(), shareSolve, HandOut::Islands);

    for (std::uint32_t i = 0; i < slotCount; ++i) MoveBody(i);

    // With workers, each island also writes the memory records of its own
    // contacts while they are still in its thread's cache; the few contacts
    // outside every island are written here first. A record reads only its
    // constraint, which nothing later in the step changes, so the records of
    // an island solved on every thread are written in blocks by the threads
    // that its position correction, on one thread, leaves free: those blocks
    // are handed out after every island.
    if (rememberAhead) {
        for (std::uint64_t i = 0; i < sc.constraints.size(); ++i) {
            if (sc.contactIsland[i] == NoIsland) RememberOne(i);
        }
    }
    RunIslands(
        [&](std::uint64_t k) {
            if (k >= sc.islandCount) {
                const auto [island, first] = sc.rememberBlocks[k - sc.islandCount];
                const std::span<const std::uint64_t> list = ContactsOf(sc, island);
                const std::size_t end = std::min<std::size_t>(list.size(), first + RememberBlock);
                for (std::size_t c = first; c < end; ++c) RememberOne(list[c]);
                return;
            }
            const std::uint64_t i = sc.islandOrder[k];
            CorrectPositions(ContactsOf(sc, i), JointsOf(sc, i), sc.levels);
            // Tested through the member, not the local flag: one more capture
            // would no longer fit inside std::function and would allocate.
            if (parallelFor_ != nullptr && !Spread(i)) {
                for (const std::uint64_t index : ContactsOf(sc, i)) RememberOne(index);
            }
        },
        sc.islandCount + sc.rememberBlocks.size(), shareCorrection, HandOut::Correction);
}

}  // namespace quorin::core::physics
