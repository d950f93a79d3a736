// Manifolds become contact constraints; at the end of the step their impulses
// are remembered in the world's contact cache, and the next solve loads them
// back into the points that lie where remembered points lay, bringing back
// remembered points the new manifold lost while they still touch.

#include <algorithm>
#include <iterator>

#include "core/physics/physics_step.h"
#include "core/physics/step_scratch.h"

namespace quorin::core::physics {

namespace {

bool KeyLess(const DynamicWorld::Cached& l, const DynamicWorld::Cached& r) {
    if (l.a != r.a) return l.a < r.a;
    if (l.b != r.b) return l.b < r.b;
    if (l.partA != r.partA) return l.partA < r.partA;
    if (l.partB != r.partB) return l.partB < r.partB;
    return l.feature < r.feature;
}

bool SameKey(const DynamicWorld::Cached& l, const Constraint& r) {
    return l.a == r.a && l.b == r.b && l.partA == r.partA && l.partB == r.partB &&
           l.feature == r.feature;
}

bool CachedBelow(const DynamicWorld::Cached& l, const Constraint& r) {
    if (l.a != r.a) return l.a < r.a;
    if (l.b != r.b) return l.b < r.b;
    if (l.partA != r.partA) return l.partA < r.partA;
    if (l.partB != r.partB) return l.partB < r.partB;
    return l.feature < r.feature;
}

}  // namespace

void DynamicStepper::Push(std::uint32_t a, std::uint32_t b, std::uint32_t partA,
                          std::uint32_t partB, std::uint32_t feature,
                          const ContactManifold& manifold, const Triangle* triangle) {
    (void)triangle;
    if (PushHeader(a, b, partA, partB, feature, manifold)) {
        FillPoints(scratch_.constraints.back(), manifold);
    }
}

bool DynamicStepper::PushHeader(std::uint32_t a, std::uint32_t b, std::uint32_t partA,
                                std::uint32_t partB, std::uint32_t feature,
                                const ContactManifold& manifold) {
    if (manifold.count <= 0) return false;
    // Built in place: a constraint is large, and a copy of each one made up a
    // good part of the serial work of a step with thousands of them.
    FillHeader(scratch_.constraints.emplace_back(), a, b, partA, partB, feature, manifold);
    return true;
}

void DynamicStepper::FillHeader(Constraint& c, std::uint32_t a, std::uint32_t b,
                                std::uint32_t partA, std::uint32_t partB, std::uint32_t feature,
                                const ContactManifold& manifold) const {
    c.a = a;
    c.b = b;
    c.partA = partA;
    c.partB = partB;
    c.feature = feature;
    c.count = std::min<std::int32_t>(manifold.count, 4);
    c.touching = Touching(manifold) ? 1 : 0;
}

bool DynamicStepper::Touching(const ContactManifold& manifold) const {
    const float touchLimit = 2.0f * world_.settings.penetrationSlack;
    const std::int32_t count = std::min<std::int32_t>(manifold.count, 4);
    for (std::int32_t i = 0; i < count; ++i) {
        if (manifold.points[i].separation <= touchLimit) return true;
    }
    return false;
}

void DynamicStepper::FillPoints(Constraint& c, const ContactManifold& manifold) const {
    c.normal = manifold.normal;
    TangentBasis(c.normal, c.tangent1, c.tangent2);
    const DynamicBody& bodyA = BodyAt(c.a);
    const Vec3 centreA = CentreAt(c.a);
    // B's centre is the same for every point: worked out once, not per point.
    const bool hasB = c.b != StaticWorldSlot;
    const Vec3 centreB = hasB ? CentreAt(c.b) : Vec3{};
    for (std::int32_t i = 0; i < c.count; ++i) {
        const ManifoldPoint& mp = manifold.points[i];
        SolverPoint& p = c.points[i];
        p.rA = mp.pointA - centreA;
        p.localA = bodyA.rotation.Unrotate(mp.pointA - bodyA.position);
        if (hasB) {
            const DynamicBody& bodyB = BodyAt(c.b);
            p.localB = bodyB.rotation.Unrotate(mp.pointB - bodyB.position);
            p.rB = mp.pointB - centreB;
        } else {
            p.localB = mp.pointB;
            p.rB = {};
        }
        p.separation = mp.separation;
        p.feature = mp.feature;
    }
}

void DynamicStepper::WarmStart(std::span<const std::uint64_t> list) {
    const std::vector<DynamicWorld::Cached>& cache = world_.contacts;
    const float d = world_.settings.contactBreakDistance;
    const float d2 = d * d;
    const float touchLimit = 2.0f * world_.settings.penetrationSlack;
    // An island's list follows the sorted constraints, so its keys ascend and
    // each record lies at or after the last one found: the search gallops on
    // from there and finds the same first record not below the key, through a
    // few neighbouring records instead of a dozen probes across the cache.
    // A key below the last one starts again from the front.
    std::size_t from = 0;
    for (const std::uint64_t index : list) {
        Constraint& c = scratch_.constraints[index];
        if (from > 0 && !CachedBelow(cache[from - 1], c)) from = 0;
        std::size_t first = from;
        std::size_t left = cache.size() - from;
        std::size_t step = 1;
        while (step < left && CachedBelow(cache[first + step - 1], c)) {
            first += step;
            left -= step;
            step *= 2;
        }
        const auto begin = cache.begin() + static_cast<std::ptrdiff_t>(first);
        const auto it = std::lower_bound(
            begin, begin + static_cast<std::ptrdiff_t>(std::min(step, left)), c, CachedBelow);
        from = static_cast<std::size_t>(it - cache.begin());
        if (it == cache.end() || !SameKey(*it, c)) continue;
        const DynamicWorld::Cached& record = *it;
        const std::int32_t recordCount = std::min<std::int32_t>(record.count, 4);
        if (recordCount <= 0) continue;
        bool taken[4] = {false, false, false, false};
        for (std::int32_t i = 0; i < c.count; ++i) {
            SolverPoint& p = c.points[i];
            std::int32_t best = -1;
            float bestDistance = d2;
            for (std::int32_t k = 0; k < recordCount; ++k) {
                if (taken[k]) continue;
                const Vec3 e = record.points[k].localA - p.localA;
                const float dist = Dot(e, e);
                if (dist < bestDistance) {
                    bestDistance = dist;
                    best = k;
                }
            }
            if (best < 0) continue;
            taken[best] = true;
            p.normalImpulse = record.points[best].normalImpulse;
            p.tangentImpulse1 = record.points[best].tangentImpulse1;
            p.tangentImpulse2 = record.points[best].tangentImpulse2;
        }
        // A's centre is needed only by a leftover point that is added; most
        // records have none left over, so it is worked out on the first one.
        const DynamicBody& bodyA = BodyAt(c.a);
        Vec3 centreA{};
        bool centreKnown = false;
        for (std::int32_t k = 0; k < recordCount && c.count < 4; ++k) {
            if (taken[k]) continue;
            const DynamicWorld::CachedPoint& rp = record.points[k];
            const Vec3 p = bodyA.rotation.Rotate(rp.localA) + bodyA.position;
            Vec3 q = rp.localB;
            Vec3 rB{};
            if (c.b != StaticWorldSlot) {
                const DynamicBody& bodyB = BodyAt(c.b);
                q = bodyB.rotation.Rotate(rp.localB) + bodyB.position;
                rB = q - WorldCentre(c.b);
            }
            const Vec3 e = q - p;
            const float s = Dot(e, c.normal);
            const Vec3 across = e - c.normal * s;
            if (!(s <= d) || !(Dot(across, across) <= d2)) continue;
            if (!centreKnown) {
                centreA = WorldCentre(c.a);
                centreKnown = true;
            }
            SolverPoint np{};
            np.rA = p - centreA;
            np.rB = rB;
            np.localA = rp.localA;
            np.localB = rp.localB;
            np.normalImpulse = rp.normalImpulse;
            np.tangentImpulse1 = rp.tangentImpulse1;
            np.tangentImpulse2 = rp.tangentImpulse2;
            np.feature = rp.feature;
            np.separation = s;
            c.points[c.count++] = np;
            if (s <= touchLimit) c.touching = 1;
        }
    }
}

void DynamicStepper::PrepareRemembered() {
    std::vector<DynamicWorld::Cached>& fresh = scratch_.freshCache;
    const std::size_t count = scratch_.constraints.size();
    // Grows at least twofold, so a count that creeps up does not allocate every step.
    // What it already holds, last step's records or older ones, is kept
    // rather than cleared: every record is written whole before it is read.
    if (fresh.capacity() < count) fresh.reserve(std::max(count, 2 * fresh.capacity()));
    fresh.resize(count);
}

void DynamicStepper::RememberOne(std::uint64_t index) {
    const Constraint& c = scratch_.constraints[index];
    DynamicWorld::Cached r{};
    r.a = c.a;
    r.b = c.b;
    r.partA = c.partA;
    r.partB = c.partB;
    r.feature = c.feature;
    r.normal = c.normal;
    r.count = c.count;
    for (std::int32_t i = 0; i < c.count; ++i) {
        const SolverPoint& p = c.points[i];
        DynamicWorld::CachedPoint& q = r.points[i];
        q.localA = p.localA;
        q.localB = p.localB;
        q.normalImpulse = p.solvedImpulse.x;
        q.tangentImpulse1 = p.solvedImpulse.y;
        q.tangentImpulse2 = p.solvedImpulse.z;
        q.feature = p.feature;
    }
    scratch_.freshCache[index] = r;
}

void DynamicStepper::Remember(bool prepared) {
    std::vector<DynamicWorld::Cached>& cache = world_.contacts;
    // Whether each slot holds a live body at rest, asked once per slot rather
    // than once per record: nothing wakes or moves while the memory is written.
    std::vector<std::uint8_t>& still = scratch_.stillSlots;
    const std::size_t slotCount = world_.slots.size();
    still.resize(slotCount);
    for (std::uint32_t s = 0; s < slotCount; ++s) {
        still[s] = world_.slots[s].live && !Moving(s) ? 1 : 0;
    }
    const auto keep = [&](const DynamicWorld::Cached& r) {
        if (r.a >= slotCount || still[r.a] == 0) return false;
        if (r.b != StaticWorldSlot && (r.b >= slotCount || still[r.b] == 0)) return false;
        return true;
    };
    if (scratch_.constraints.empty()) {
        cache.erase(std::remove_if(cache.begin(), cache.end(),
                                   [&](const DynamicWorld::Cached& r) { return !keep(r); }),
                    cache.end());
        return;
    }
    std::vector<DynamicWorld::Cached>& fresh = scratch_.freshCache;
    if (!prepared) {
        PrepareRemembered();
        for (std::uint64_t i = 0; i < scratch_.constraints.size(); ++i) RememberOne(i);
    }
    const auto kept = std::remove_if(cache.begin(), cache.end(),
                                     [&](const DynamicWorld::Cached& r) { return !keep(r); });
    // With nothing kept, as when every body is awake, the merge would copy
    // this step's records as they are: the lists are swapped instead. The
    // old records stay in what becomes the next step's list, unerased, so
    // that its resize to the next step's count clears only what it adds:
    // RememberOne writes every record of that list whole, each step's
    // constraints all belonging to one island or to none.
    if (kept == cache.begin()) {
        cache.swap(fresh);
        return;
    }
    cache.erase(kept, cache.end());
    // Both lists are sorted; the merge is stable, so among equal keys the
    // record of this step comes first and is the one found.
    std::vector<DynamicWorld::Cached>& next = scratch_.newCache;
    next.clear();
    const std::size_t merged = fresh.size() + cache.size();
    if (next.capacity() < merged) next.reserve(std::max(merged, 2 * next.capacity()));
    std::merge(fresh.begin(), fresh.end(), cache.begin(), cache.end(), std::back_inserter(next),
               KeyLess);
    cache.swap(next);
}

}  // namespace quorin::core::physics
