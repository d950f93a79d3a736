// End-of-step bookkeeping: contact events against the touches of the last
// step, support flags, still counters and whole resting groups put to sleep.

#include <algorithm>

#include "core/physics/physics_step.h"
#include "core/physics/step_scratch.h"

namespace quorin::core::physics {

namespace {

bool PairLess(const DynamicWorld::Touch& l, const DynamicWorld::Touch& r) {
    if (l.first != r.first) return l.first < r.first;
    return l.second < r.second;
}

bool SamePair(const DynamicWorld::Touch& l, const DynamicWorld::Touch& r) {
    return l.first == r.first && l.second == r.second;
}

}  // namespace

// Walks this step's touches and the last step's together, both sorted by pair, and writes kind 0
// for a pair that is new, 1 for one that goes on and 2 for one that ended.
void DynamicStepper::Events() {
    std::vector<DynamicWorld::Touch>& current = scratch_.touches;
    // The touch order is total only on the pair; a stable sort keeps the first
    // touch found of each pair.
    SortKeepingOrder(current, scratch_.order, PairLess);
    current.erase(std::unique(current.begin(), current.end(), SamePair), current.end());

    std::vector<DynamicWorld::ContactEvent>& events = scratch_.newEvents;
    events.clear();
    // These ends were recorded before this comparison; clearing the list right after reading it
    // reports each of them once.
    for (const DynamicWorld::Touch& t : world_.endedTouches) events.push_back({2, t});
    world_.endedTouches.clear();

    std::vector<DynamicWorld::Touch>& kept = scratch_.keptTouches;
    kept.clear();
    const std::vector<DynamicWorld::Touch>& previous = world_.touches;
    auto stillValid = [&](const DynamicWorld::Touch& t) {
        // The id is looked up once (Valid then Get would look it up twice):
        // slot in the low 16 bits plus one, generation above.
        auto ok = [&](DynamicBodyId id) {
            // Id 0x00030005 means slot 4 at generation 3; a low half of 0 names no slot.
            const std::uint32_t low = id & 0xFFFFu;
            if (low == 0 || low - 1 >= world_.slots.size()) return false;
            const DynamicWorld::Slot& slot = world_.slots[low - 1];
            if (!slot.live || slot.generation != (id >> 16)) return false;
            // A touch missing this step has ended if either body is awake and dynamic (motion 0);
            // between sleeping or non-dynamic bodies it is carried over.
            return !(slot.body.motion == 0 && !slot.body.asleep);
        };
        if (!ok(t.first)) return false;
        return t.second == 0 || ok(t.second);
    };
    std::size_t i = 0;
    std::size_t k = 0;
    // Both lists must be sorted and free of duplicates. With current (1,2), (3,4) and previous
    // (1,2), (2,5): (1,2) goes on, (2,5) is carried over or ended, (3,4) is new.
    while (i < current.size() || k < previous.size()) {
        if (k == previous.size() || (i < current.size() && PairLess(current[i], previous[k]))) {
            events.push_back({0, current[i]});
            ++i;
        } else if (i == current.size() || PairLess(previous[k], current[i])) {
            if (stillValid(previous[k])) {
                events.push_back({1, previous[k]});
                kept.push_back(previous[k]);
            } else {
                events.push_back({2, previous[k]});
            }
            ++k;
        } else {
            events.push_back({1, current[i]});
            ++i;
            ++k;
        }
    }
    // Kept pairs are not in current, so no duplicates arise, but the order must be restored for
    // the next step's walk.
    current.insert(current.end(), kept.begin(), kept.end());
    SortKeepingOrder(current, scratch_.order, PairLess);
    SortKeepingOrder(events, scratch_.order,
                     [](const DynamicWorld::ContactEvent& l, const DynamicWorld::ContactEvent& r) {
                         if (l.touch.first != r.touch.first) return l.touch.first < r.touch.first;
                         if (l.touch.second != r.touch.second) {
                             return l.touch.second < r.touch.second;
                         }
                         return l.kind < r.kind;
                     });
    // The swaps hand the old lists' storage to the scratch; `previous` refers to world_.touches
    // and so names the new list from here on.
    world_.touches.swap(current);
    world_.events.swap(events);
    world_.contactEvents = world_.events.size();
}

// Groups dynamic bodies that touch or are jointed with a union-find, updates each awake body's
// still counter, then puts a group to sleep only once its least rested awake body has been still
// long enough.
void DynamicStepper::Sleep() {
    const std::uint32_t slotCount = static_cast<std::uint32_t>(world_.slots.size());
    std::vector<std::uint32_t>& parent = scratch_.sleepParents;
    parent.resize(slotCount);
    for (std::uint32_t i = 0; i < slotCount; ++i) parent[i] = i;
    std::vector<std::uint8_t>& touching = scratch_.touching;
    Refill(touching, slotCount, std::uint8_t{0});
    auto dynamicSlot = [&](std::uint32_t s) {
        return s != StaticWorldSlot && s < slotCount && BodyAt(s).motion == 0;
    };
    for (const Constraint& c : scratch_.constraints) {
        if (c.touching == 0) continue;
        touching[c.a] = 1;
        if (c.b == StaticWorldSlot) {
            // For a unit normal, 0.5 is the cosine of 60 degrees: a 45 degree slope gives -0.71
            // and counts as ground for a.
            if (c.normal.y < -0.5f) BodyAt(c.a).onGround = true;
            continue;
        }
        touching[c.b] = 1;
        if (c.normal.y > 0.5f) {
            BodyAt(c.b).onGround = true;
        } else if (c.normal.y < -0.5f) {
            BodyAt(c.a).onGround = true;
        }
        // Only two dynamic bodies are joined, so two piles on one floor stay separate groups and
        // can sleep apart.
        if (dynamicSlot(c.a) && dynamicSlot(c.b)) UnionJoin(parent, c.a, c.b);
    }
    for (const JointConstraint& j : scratch_.jointConstraints) {
        // A joint counts as a touch, so a body hanging from one can rest without any contact.
        touching[j.a] = 1;
        if (j.b == StaticWorldSlot) continue;
        touching[j.b] = 1;
        if (dynamicSlot(j.a) && dynamicSlot(j.b)) UnionJoin(parent, j.a, j.b);
    }
    const DynamicSettings& settings = world_.settings;
    auto awakeDynamic = [&](std::uint32_t s) {
        const DynamicWorld::Slot& slot = world_.slots[s];
        return slot.live && slot.body.motion == 0 && !slot.body.asleep;
    };
    for (std::uint32_t s = 0; s < slotCount; ++s) {
        if (!awakeDynamic(s)) continue;
        DynamicBody& body = BodyAt(s);
        // A body that touches nothing never counts as still, even when slow at the top of a throw;
        // a speed equal to the limit is still movement.
        if (touching[s] == 0 || Length(body.velocity) >= settings.restVelocity ||
            Length(body.angularVelocity) >= settings.angularRestVelocity) {
            body.stillSteps = 0;
        } else {
            body.stillSteps += 1;
        }
    }
    std::vector<std::int32_t>& minimum = scratch_.sleepMinimum;
    Refill(minimum, slotCount, std::int32_t{2147483647});
    std::uint64_t islands = 0;
    std::vector<std::uint8_t>& rootSeen = scratch_.rootSeen;
    Refill(rootSeen, slotCount, std::uint8_t{0});
    for (std::uint32_t s = 0; s < slotCount; ++s) {
        if (!awakeDynamic(s)) continue;
        const std::uint32_t root = UnionRoot(parent, s);
        if (rootSeen[root] == 0) {
            rootSeen[root] = 1;
            ++islands;
        }
        // Counters 40, 3 and 55 give the group 3, so one restless body holds back the others.
        minimum[root] = std::min(minimum[root], BodyAt(s).stillSteps);
    }
    const std::int32_t needed = static_cast<std::int32_t>(settings.stepsUntilSleep);
    for (std::uint32_t s = 0; s < slotCount; ++s) {
        if (!awakeDynamic(s)) continue;
        if (minimum[UnionRoot(parent, s)] < needed) continue;
        DynamicBody& body = BodyAt(s);
        body.asleep = true;
        body.velocity = {};
        body.angularVelocity = {};
        body.force = {};
        body.torque = {};
    }
    // Counted before the sleep pass, so groups put to sleep just now are included.
    world_.awakeIslands = islands;
}

}  // namespace quorin::core::physics
