// Finding what touches: the sweep over the almost sorted broad-phase order,
// the contacts of one body pair part by part, and the contacts of one moving
// body with the static triangles and terrain, merged per part and plane class
// so that a floor of many triangles gives one stable manifold.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/physics/part_contacts.h"
#include "core/physics/physics_step.h"
#include "core/physics/step_scratch.h"
#include "core/physics/support_shape.h"

namespace quorin::core::physics {

namespace {

DynamicBodyId IdOf(const DynamicWorld& world, std::uint32_t slot) {
    return (slot + 1u) | (static_cast<std::uint32_t>(world.slots[slot].generation) << 16);
}

// Plane class of a contact normal: components quantised to 1/64 and hashed.
std::uint32_t PlaneClass(Vec3 n) {
    const std::int32_t q[3] = {static_cast<std::int32_t>(std::floor(n.x * 64.0f + 0.5f)),
                               static_cast<std::int32_t>(std::floor(n.y * 64.0f + 0.5f)),
                               static_cast<std::int32_t>(std::floor(n.z * 64.0f + 0.5f))};
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::int32_t v : q) {
        const std::uint32_t u = static_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k) {
            hash ^= (u >> (8 * k)) & 0xFFu;
            hash *= 0x100000001b3ull;
        }
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::int32_t Deepest(const ContactManifold& m) {
    std::int32_t best = 0;
    for (std::int32_t i = 1; i < m.count; ++i) {
        if (m.points[i].separation < m.points[best].separation) best = i;
    }
    return best;
}

float FlipSign(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits ^= 0x80000000u;
    std::memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

void DynamicStepper::DeepestTouch(std::uint32_t a, std::uint32_t b,
                                  const ContactManifold& manifold) {
    scratch_.touches.push_back(TouchOf(a, b, manifold));
}

DynamicWorld::Touch DynamicStepper::TouchOf(std::uint32_t a, std::uint32_t b,
                                            const ContactManifold& manifold) const {
    const ManifoldPoint& p = manifold.points[Deepest(manifold)];
    DynamicWorld::Touch touch;
    touch.first = IdOf(world_, a);
    touch.point = p.pointA;
    touch.normal = manifold.normal;
    if (b != StaticWorldSlot) {
        touch.second = IdOf(world_, b);
        if (touch.second < touch.first) {
            std::swap(touch.first, touch.second);
            touch.normal = -touch.normal;
        }
    }
    return touch;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>>& DynamicStepper::Candidates() {
    std::vector<std::uint32_t>& order = world_.broadPhase;
    const std::vector<DynamicWorld::Aabb>& box = world_.bounds;
    for (std::size_t i = 1; i < order.size(); ++i) {
        const std::uint32_t item = order[i];
        const float key = box[item].min.x;
        std::size_t j = i;
        while (j > 0) {
            const std::uint32_t prev = order[j - 1];
            const float pk = box[prev].min.x;
            if (pk > key || (pk == key && prev > item)) {
                order[j] = prev;
                --j;
            } else {
                break;
            }
        }
        order[j] = item;
    }
    auto& pairs = scratch_.candidates;
    const std::uint64_t count = order.size();
    if (SameSweepInputs()) return pairs;
    pairs.clear();
    const std::uint64_t blocks = (count + SweepBlock - 1) / SweepBlock;
    // Each pair is sorted as one 64-bit key, which orders them as the pairs
    // themselves would be ordered, with half the comparisons.
    auto keyOf = [](const std::pair<std::uint32_t, std::uint32_t>& p) {
        return (std::uint64_t{p.first} << 32) | p.second;
    };
    std::vector<std::uint64_t>& keys = scratch_.pairKeys;
    if (parallelFor_ != nullptr && count >= ParallelSweepBodies && Share(HandOut::Sweep, count)) {
        if (scratch_.sweepPairs.size() < blocks) scratch_.sweepPairs.resize(blocks);
        if (scratch_.sweepKeys.size() < blocks) scratch_.sweepKeys.resize(blocks);
        // Each block of positions finds its pairs into its own list and sorts
        // their keys there; the sorted lists are then merged in block order,
        // so the result does not depend on the threads.
        HandOutTimed(HandOut::Sweep, blocks, [this, keyOf](std::uint64_t block) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>>& out = scratch_.sweepPairs[block];
            out.clear();
            const std::uint64_t end =
                std::min<std::uint64_t>(block * SweepBlock + SweepBlock, world_.broadPhase.size());
            for (std::uint64_t p = block * SweepBlock; p < end; ++p) SweepFrom(p, out);
            std::vector<std::uint64_t>& sorted = scratch_.sweepKeys[block];
            Resize(sorted, out.size());
            for (std::size_t i = 0; i < out.size(); ++i) sorted[i] = keyOf(out[i]);
            std::sort(sorted.begin(), sorted.end());
        });
        std::size_t total = 0;
        for (std::uint64_t b = 0; b < blocks; ++b) total += scratch_.sweepKeys[b].size();
        Resize(keys, total);
        std::size_t at = 0;
        for (std::uint64_t b = 0; b < blocks; ++b) {
            const std::vector<std::uint64_t>& sorted = scratch_.sweepKeys[b];
            std::copy(sorted.begin(), sorted.end(), keys.begin() + static_cast<std::ptrdiff_t>(at));
            at += sorted.size();
        }
        MergeRuns(keys, scratch_.mergeKeys);
    } else {
        for (std::uint64_t p = 0; p < count; ++p) SweepFrom(p, pairs);
        Resize(keys, pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) keys[i] = keyOf(pairs[i]);
        std::sort(keys.begin(), keys.end());
    }
    Resize(pairs, keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        pairs[i] = {static_cast<std::uint32_t>(keys[i] >> 32), static_cast<std::uint32_t>(keys[i])};
    }
    return pairs;
}

bool DynamicStepper::SameSweepInputs() {
    StepScratch& sc = scratch_;
    const std::vector<std::uint32_t>& order = world_.broadPhase;
    const std::vector<DynamicWorld::Aabb>& box = world_.bounds;
    const std::size_t count = order.size();
    bool same = sc.sweptValid && sc.sweptOrder.size() == count &&
                std::equal(order.begin(), order.end(), sc.sweptOrder.begin());
    for (std::size_t p = 0; p < count && same; ++p) {
        const std::uint32_t item = order[p];
        const std::uint8_t notDynamic = BodyAt(item).motion != 0 ? 1 : 0;
        // Bit for bit: the sweep compares these very values.
        same = notDynamic == sc.sweptNotDynamic[p] &&
               std::memcmp(&box[item], &sc.sweptBoxes[p], sizeof(DynamicWorld::Aabb)) == 0;
    }
    if (same) return true;
    sc.sweptOrder.assign(order.begin(), order.end());
    sc.sweptBoxes.resize(count);
    sc.sweptNotDynamic.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
        sc.sweptBoxes[p] = box[order[p]];
        sc.sweptNotDynamic[p] = BodyAt(order[p]).motion != 0 ? 1 : 0;
    }
    sc.sweptValid = true;
    return false;
}

void DynamicStepper::SweepFrom(std::uint64_t position,
                               std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) const {
    // The bodies after `position` in the order, up to the first whose box
    // starts beyond this one's end: with the starts ascending, none after it
    // can reach this box. The stop is the same test that would drop this box
    // from a list of open boxes swept in order, so the pairs are those of
    // such a sweep, whatever the boxes hold.
    // The boxes and the flags are read from the copies SameSweepInputs has
    // just made in sweep order (the same bits), side by side in memory.
    const std::vector<std::uint32_t>& order = world_.broadPhase;
    const std::vector<DynamicWorld::Aabb>& box = scratch_.sweptBoxes;
    const std::vector<std::uint8_t>& notDynamic = scratch_.sweptNotDynamic;
    const std::uint32_t e = order[position];
    const DynamicWorld::Aabb& be = box[position];
    const bool eDynamic = notDynamic[position] == 0;
    for (std::size_t j = position + 1; j < order.size(); ++j) {
        const DynamicWorld::Aabb& ba = box[j];
        if (be.max.x < ba.min.x) break;
        if (!eDynamic && notDynamic[j] != 0) continue;
        if (be.max.x >= ba.min.x && ba.max.x >= be.min.x && be.max.y >= ba.min.y &&
            ba.max.y >= be.min.y && be.max.z >= ba.min.z && ba.max.z >= be.min.z) {
            const std::uint32_t a = order[j];
            out.emplace_back(std::min(a, e), std::max(a, e));
        }
    }
}

bool DynamicStepper::PairManifold(std::uint32_t a, std::uint32_t b,
                                  ContactManifold& manifold) const {
    const DynamicBody& ba = BodyAt(a);
    const DynamicBody& bb = BodyAt(b);
    const float reach = Length(ba.velocity - bb.velocity) * dt_ + world_.settings.speculativeMargin;
    bool hit = false;
    ForEachPart(ba, world_.hulls, [&](std::uint32_t, const SupportShape& shapeA) {
        ForEachPart(bb, world_.hulls, [&](std::uint32_t, const SupportShape& shapeB) {
            manifold.normal = {0.0f, 1.0f, 0.0f};
            manifold.count = 0;
            hit = PartAgainstPart(shapeA, shapeB, reach, manifold);
        });
    });
    return hit;
}

void DynamicStepper::Narrow(std::uint32_t a, std::uint32_t b, const ContactManifold* ready,
                            bool readyHit) {
    const DynamicBody& ba = BodyAt(a);
    const DynamicBody& bb = BodyAt(b);
    if ((bb.collidesWith & ba.layer) == 0 || (ba.collidesWith & bb.layer) == 0) return;
    const std::pair<std::uint32_t, std::uint32_t> key{std::min(a, b), std::max(a, b)};
    if (std::binary_search(world_.noCollide.begin(), world_.noCollide.end(), key)) return;
    const bool sensorPair = ba.sensor || bb.sensor;
    // A manifold computed ahead belongs to two single parts: the part shapes
    // are not needed again, and its constraint is made later on the workers,
    // as Push would make it.
    if (ready != nullptr) {
        if (readyHit) Touched(a, b, 0, 0, *ready, sensorPair, true);
        return;
    }
    const float reach = Length(ba.velocity - bb.velocity) * dt_ + world_.settings.speculativeMargin;
    if (ba.shape == DynamicShape::Box && bb.shape == DynamicShape::Box) {
        // What ForEachPart and PartAgainstPart do for two single boxes, on
        // each body's part and axes worked out once a step instead of once
        // a pair: a box in a pile meets several others.
        const PlacedBox& pa = PlacedBoxOf(a);
        const PlacedBox& pb = PlacedBoxOf(b);
        ContactManifold manifold;
        manifold.normal = {0.0f, 1.0f, 0.0f};
        manifold.count = 0;
        if (!BoxBoxManifold(pa.shape, pa.axes, pb.shape, pb.axes, reach, manifold)) return;
        Touched(a, b, 0, 0, manifold, sensorPair, false);
        return;
    }
    ForEachPart(ba, world_.hulls, [&](std::uint32_t partA, const SupportShape& shapeA) {
        ForEachPart(bb, world_.hulls, [&](std::uint32_t partB, const SupportShape& shapeB) {
            ContactManifold manifold;
            manifold.normal = {0.0f, 1.0f, 0.0f};
            manifold.count = 0;
            if (!PartAgainstPart(shapeA, shapeB, reach, manifold)) return;
            Touched(a, b, partA, partB, manifold, sensorPair, false);
        });
    });
}

const PlacedBox& DynamicStepper::PlacedBoxOf(std::uint32_t slot) {
    PlacedBox& placed = scratch_.placedBoxes[slot];
    if (scratch_.boxPlaced[slot] == 0) {
        const DynamicBody& body = BodyAt(slot);
        placed.shape =
            PartShape(body, body.shape, body.half, body.hull, Vec3{}, Quat{}, world_.hulls);
        BoxAxesOf(placed.shape, placed.axes);
        scratch_.boxPlaced[slot] = 1;
    }
    return placed;
}

void DynamicStepper::Touched(std::uint32_t a, std::uint32_t b, std::uint32_t partA,
                             std::uint32_t partB, const ContactManifold& manifold, bool sensorPair,
                             bool defer) {
    const float touchLimit = 2.0f * world_.settings.penetrationSlack;
    if (sensorPair) {
        bool near = false;
        for (std::int32_t p = 0; p < manifold.count; ++p) {
            if (manifold.points[p].separation <= touchLimit) near = true;
        }
        if (near) DeepestTouch(a, b, manifold);
        return;
    }
    if (defer) {
        // The constraint PushHeader would append, made later by the workers.
        if (manifold.count <= 0) return;
        scratch_.deferred.push_back({a, b, &manifold});
        if (!Touching(manifold)) return;
    } else {
        const std::size_t before = scratch_.constraints.size();
        Push(a, b, partA, partB, 0, manifold);
        if (scratch_.constraints.size() == before || scratch_.constraints.back().touching == 0) {
            return;
        }
    }
    DeepestTouch(a, b, manifold);
    for (const std::uint32_t s : {a, b}) {
        DynamicBody& body = BodyAt(s);
        if (body.motion == 0 && body.asleep) {
            world_.WakeIndex(s);
            scratch_.wake.push_back(s);
        }
    }
}

void DynamicStepper::GatherStatic(std::uint32_t slot, std::vector<Merged>& out,
                                  std::vector<Triangle>& triangles,
                                  std::vector<StaticContact>& contacts) const {
    const DynamicBody& body = BodyAt(slot);
    if (!body.collidesWithWorld) return;
    const float reach = Length(body.velocity) * dt_ + world_.settings.speculativeMargin;
    const DynamicWorld::Aabb box = world_.bounds[slot];
    contacts.clear();
    // A box wholly above or below every stored triangle overlaps none of
    // them in y (each one's lo and hi below are its stored minY and maxY),
    // so the triangles near it would all be passed over: most of a pile or
    // a pyramid stands clear of the ground it rests on.
    if (box.min.y > collision_.HighestY() || box.max.y < collision_.LowestY()) {
        triangles.clear();
    } else {
        collision_.TrianglesNear(box.min.x, box.max.x, box.min.z, box.max.z, triangles);
    }

    auto overlapsY = [&](const Triangle& t) {
        const float lo = std::min(std::min(t.a.y, t.b.y), t.c.y);
        const float hi = std::max(std::max(t.a.y, t.b.y), t.c.y);
        return lo <= box.max.y && box.min.y <= hi;
    };
    auto triangleStep = [&](const Triangle& tri, std::uint32_t part, const SupportShape& shape) {
        ContactManifold m;
        m.normal = {0.0f, 1.0f, 0.0f};
        m.count = 0;
        if (!PartAgainstTriangle(shape, tri, reach, m)) return;
        m.normal = {FlipSign(m.normal.x), FlipSign(m.normal.y), FlipSign(m.normal.z)};
        for (std::int32_t i = 0; i < m.count; ++i)
            std::swap(m.points[i].pointA, m.points[i].pointB);
        const std::uint32_t feature = PlaneClass(m.normal);
        StaticContact* record = nullptr;
        for (StaticContact& c : contacts) {
            if (c.part == part && c.feature == feature) {
                record = &c;
                break;
            }
        }
        if (record == nullptr) {
            contacts.emplace_back();
            record = &contacts.back();
            record->part = part;
            record->feature = feature;
            record->normal = m.normal;
            record->count = 0;
        }
        for (std::int32_t i = 0; i < m.count; ++i) {
            if (record->count == 128) {
                ContactManifold reduced;
                reduced.normal = record->normal;
                reduced.Reduce(record->points, record->count);
                for (std::int32_t k = 0; k < reduced.count; ++k)
                    record->points[k] = reduced.points[k];
                record->count = reduced.count;
            }
            record->points[record->count++] = m.points[i];
        }
    };
    auto forParts = [&](const Triangle& tri) {
        ForEachPart(body, world_.hulls, [&](std::uint32_t part, const SupportShape& shape) {
            triangleStep(tri, part, shape);
        });
    };

    for (const Triangle& tri : triangles) {
        if (overlapsY(tri)) forParts(tri);
    }

    if (collision_.height) {
        const auto& height = collision_.height;
        const float s = collision_.terrainStep;
        const float x0 = std::floor(box.min.x / s);
        const float x1 = std::floor(box.max.x / s);
        const float z0 = std::floor(box.min.z / s);
        const float z1 = std::floor(box.max.z / s);
        // Grid indices are counted as integers: a float counter stops moving
        // beyond 2^24 and would never reach the end of the range. Bounds that
        // are not finite or lie past that range give no terrain contact.
        const float limit = 16777216.0f;
        const bool usable = std::fabs(x0) < limit && std::fabs(x1) < limit &&
                            std::fabs(z0) < limit && std::fabs(z1) < limit;
        if (usable) {
            const std::int64_t i0 = static_cast<std::int64_t>(x0);
            const std::int64_t i1 = static_cast<std::int64_t>(x1);
            const std::int64_t k0 = static_cast<std::int64_t>(z0);
            const std::int64_t k1 = static_cast<std::int64_t>(z1);
            const float X0 = x0 * s;
            const float Z0 = z0 * s;
            const float h00 = height(X0, Z0);
            const float dx = (height(X0 + s, Z0) - h00) / s;
            const float dz = (height(X0, Z0 + s) - h00) / s;
            bool flat = true;
            for (std::int64_t i = i0; flat && i <= i1 + 1; ++i) {
                for (std::int64_t k = k0; k <= k1 + 1; ++k) {
                    const float px = static_cast<float>(i) * s;
                    const float pz = static_cast<float>(k) * s;
                    const float plane = ((px - X0) * dx + h00) + (pz - Z0) * dz;
                    if (!(std::fabs(height(px, pz) - plane) <= 0.0001f)) {
                        flat = false;
                        break;
                    }
                }
            }
            if (flat) {
                const float Xe = (x1 + 1.0f) * s;
                const float Ze = (z1 + 1.0f) * s;
                const float Xf = ((Xe - X0) + (Xe - X0)) + X0;
                const float Zf = ((Ze - Z0) + (Ze - Z0)) + Z0;
                const Triangle tri{
                    {X0, h00, Z0}, {Xf, (Xf - X0) * dx + h00, Z0}, {X0, (Zf - Z0) * dz + h00, Zf}};
                if (overlapsY(tri)) forParts(tri);
            } else {
                for (std::int64_t i = i0; i <= i1; ++i) {
                    for (std::int64_t k = k0; k <= k1; ++k) {
                        const float cx0 = static_cast<float>(i) * s;
                        const float cx1 = s + cx0;
                        const float cz0 = static_cast<float>(k) * s;
                        const float cz1 = s + cz0;
                        const float h0 = height(cx0, cz0);
                        const float h10 = height(cx1, cz0);
                        const float h11 = height(cx1, cz1);
                        const float h01 = height(cx0, cz1);
                        const Triangle first{{cx0, h0, cz0}, {cx1, h10, cz0}, {cx1, h11, cz1}};
                        const Triangle second{{cx0, h0, cz0}, {cx1, h11, cz1}, {cx0, h01, cz1}};
                        if (overlapsY(first)) forParts(first);
                        if (overlapsY(second)) forParts(second);
                    }
                }
            }
        }
    }

    for (const StaticContact& c : contacts) {
        Merged m;
        m.body = slot;
        m.part = c.part;
        m.feature = c.feature;
        m.manifold.normal = c.normal;
        m.manifold.Reduce(c.points, c.count);
        out.push_back(m);
    }
}

}  // namespace quorin::core::physics
