// The velocity stage of one island: contacts with friction and speculative
// gaps, joints ahead of them in every iteration, support levels that let the
// ground hold up stacks, and an exact bounce per contact.

#include <algorithm>
#include <cmath>

#include "core/physics/physics_step.h"
#include "core/physics/step_scratch.h"

namespace quorin::core::physics {

namespace {

float Mix(std::uint8_t rule, float x, float y) {
    switch (rule) {
        case 1:
            return (x + y) * 0.5f;
        case 2:
            return std::min(x, y);
        case 3:
            return std::max(x, y);
        case 4:
            return x * y;
        default:
            return std::sqrt(x * y);
    }
}

}  // namespace

float DynamicStepper::EffectiveMass(const Constraint& c, const SolverPoint& p, Vec3 d) const {
    const Vec3 ra = Cross(p.rA, d);
    const Vec3 rb = Cross(p.rB, d);
    const float k = ((InverseMass(c.a) + InverseMass(c.b)) + Dot(ra, InverseInertia(c.a) * ra)) +
                    Dot(rb, InverseInertia(c.b) * rb);
    return k > 0.0f ? 1.0f / k : 0.0f;
}

void DynamicStepper::SolveIsland(std::span<const std::uint64_t> contacts,
                                 std::span<const std::uint64_t> joints,
                                 std::vector<std::int32_t>& levels,
                                 const std::vector<std::uint8_t>& bodyContact) {
    std::vector<Constraint>& all = scratch_.constraints;
    WarmStart(contacts);
    const float g = world_.settings.gravity;
    for (const std::uint64_t index : contacts) {
        Constraint& c = all[index];
        const float mA = InverseMass(c.a);
        const float mB = InverseMass(c.b);
        const Mat3& ia = InverseInertia(c.a);
        const Mat3& ib = InverseInertia(c.b);
        const float gA = Movable(c.a) ? -g * dt_ : 0.0f;
        const float gB = Movable(c.b) ? -g * dt_ : 0.0f;
        const float gn = (gB - gA) * c.normal.y;
        // Masses and friction do not change while the island is solved.
        c.inverseMassA = mA;
        c.inverseMassB = mB;
        c.friction = Mix(world_.settings.frictionMix, BodyAt(c.a).friction,
                         c.b != StaticWorldSlot ? BodyAt(c.b).friction : BodyAt(c.a).friction);
        for (std::int32_t i = 0; i < c.count; ++i) {
            SolverPoint& p = c.points[i];
            p.normalMass = EffectiveMass(c, p, c.normal);
            p.tangentMass1 = EffectiveMass(c, p, c.tangent1);
            p.tangentMass2 = EffectiveMass(c, p, c.tangent2);
            p.turnA1 = ia * Cross(p.rA, c.tangent1);
            p.turnA2 = ia * Cross(p.rA, c.tangent2);
            p.turnAn = ia * Cross(p.rA, c.normal);
            p.turnB1 = ib * Cross(p.rB, c.tangent1);
            p.turnB2 = ib * Cross(p.rB, c.tangent2);
            p.turnBn = ib * Cross(p.rB, c.normal);
            const float k11 = ((mA + mB) + Dot(Cross(p.rA, c.tangent1), p.turnA1)) +
                              Dot(Cross(p.rB, c.tangent1), p.turnB1);
            const float k22 = ((mA + mB) + Dot(Cross(p.rA, c.tangent2), p.turnA2)) +
                              Dot(Cross(p.rB, c.tangent2), p.turnB2);
            const float k12 =
                Dot(Cross(p.rA, c.tangent2), p.turnA1) + Dot(Cross(p.rB, c.tangent2), p.turnB1);
            InvertPair(k11, k12, k22, p.frictionInverse);
            p.coupling1 =
                Dot(Cross(p.rA, c.normal), p.turnA1) + Dot(Cross(p.rB, c.normal), p.turnB1);
            p.coupling2 =
                Dot(Cross(p.rA, c.normal), p.turnA2) + Dot(Cross(p.rB, c.normal), p.turnB2);
            const Vec3 dv = (PointVelocity(c.b, p.rB)) - PointVelocity(c.a, p.rA);
            float vn = Dot(c.normal, dv);
            if (vn < 0.0f && gn != 0.0f) {
                float f = 0.0f;
                if (p.separation > 0.0f) f = p.separation / (-vn * dt_);
                vn = vn - gn * (1.0f - std::min(f, 1.0f));
            }
            p.incomingVelocity = vn;
            p.speculativeBias = p.separation > 0.0f ? p.separation / dt_ : 0.0f;
        }
    }
    // The remembered impulses go on only once every incoming velocity is
    // measured: read after a neighbour's warm start, a box resting on another
    // box seems to strike it at the speed of the load it carries, and with any
    // bounce a resting stack throws itself apart.
    for (const std::uint64_t index : contacts) {
        Constraint& c = all[index];
        for (std::int32_t i = 0; i < c.count; ++i) {
            const SolverPoint& p = c.points[i];
            const Vec3 impulse = (c.normal * p.normalImpulse + c.tangent1 * p.tangentImpulse1) +
                                 c.tangent2 * p.tangentImpulse2;
            ApplyImpulse(c.a, p.rA, impulse, -1.0f);
            if (c.b != StaticWorldSlot) ApplyImpulse(c.b, p.rB, impulse, 1.0f);
        }
    }
    std::vector<JointConstraint>& jointList = scratch_.jointConstraints;
    for (const std::uint64_t index : joints) PrepareJoint(jointList[index]);

    auto dynamicBody = [&](std::uint32_t s) {
        return s != StaticWorldSlot && world_.slots[s].live && BodyAt(s).motion == 0;
    };
    const std::int32_t top = 2147483647;
    if (!contacts.empty()) {
        for (const std::uint64_t index : contacts) {
            const Constraint& c = all[index];
            if (dynamicBody(c.a)) levels[c.a] = top;
            if (dynamicBody(c.b)) levels[c.b] = top;
        }
        for (const std::uint64_t index : contacts) {
            const Constraint& c = all[index];
            if (c.touching == 0) continue;
            if (!dynamicBody(c.b) && c.normal.y < -0.5f && dynamicBody(c.a)) {
                levels[c.a] = 0;
            } else if (dynamicBody(c.b) && !dynamicBody(c.a) && c.normal.y > 0.5f) {
                levels[c.b] = 0;
            }
        }
        for (std::size_t sweep = 0; sweep < contacts.size() + 1; ++sweep) {
            bool changed = false;
            for (const std::uint64_t index : contacts) {
                const Constraint& c = all[index];
                if (c.touching == 0 || !dynamicBody(c.a) || !dynamicBody(c.b)) continue;
                if (c.normal.y > 0.5f) {
                    if (levels[c.a] != top && levels[c.a] + 1 < levels[c.b]) {
                        levels[c.b] = levels[c.a] + 1;
                        changed = true;
                    }
                } else if (c.normal.y < -0.5f) {
                    if (levels[c.b] != top && levels[c.b] + 1 < levels[c.a]) {
                        levels[c.a] = levels[c.b] + 1;
                        changed = true;
                    }
                }
            }
            if (!changed) break;
        }
        for (const std::uint64_t index : contacts) {
            Constraint& c = all[index];
            const std::int32_t la = dynamicBody(c.a) ? levels[c.a] : 0;
            const std::int32_t lb = dynamicBody(c.b) ? levels[c.b] : 0;
            c.level = std::min(la, lb);
        }
    }

    const std::uint32_t iterations = world_.settings.velocityIterations;
    for (std::uint32_t k = 0; k < iterations; ++k) {
        for (const std::uint64_t index : joints) SolveJoint(jointList[index]);
        for (const std::uint64_t index : contacts) Solve(all[index], false, false, (k & 1u) != 0);
    }

    for (const std::uint64_t index : joints) {
        const JointConstraint& j = jointList[index];
        Joint& joint = world_.joints[j.joint].joint;
        joint.linearImpulse = j.linearImpulse;
        joint.angularImpulse = j.angularImpulse;
        joint.motorImpulse = j.motorImpulse;
        joint.limitImpulse = j.limitSlack > 0.0f ? 0.0f : j.limitImpulse;
    }

    for (const std::uint64_t index : contacts) {
        Constraint& c = all[index];
        for (std::int32_t i = 0; i < c.count; ++i) {
            SolverPoint& p = c.points[i];
            p.solvedImpulse = {p.normalImpulse, p.tangentImpulse1, p.tangentImpulse2};
        }
    }

    bool shock = false;
    for (const std::uint64_t index : contacts) {
        const Constraint& c = all[index];
        if (c.b != StaticWorldSlot || bodyContact[c.a] != 0) {
            shock = true;
            break;
        }
    }
    if (shock) {
        // Ordered by level with the list position as the tie-break, which is
        // the order a stable sort gives, without its buffer.
        thread_local std::vector<std::pair<std::int64_t, std::uint64_t>> order;
        order.clear();
        for (std::size_t i = 0; i < contacts.size(); ++i) {
            order.emplace_back(
                (static_cast<std::int64_t>(all[contacts[i]].level) << 32) | std::int64_t(i),
                contacts[i]);
        }
        std::sort(order.begin(), order.end());
        // Freezing depends on the levels and the masses on the poses, neither
        // of which changes during the passes.
        thread_local std::vector<std::uint8_t> flags;
        thread_local std::vector<FrozenMasses> masses;
        Refill(flags, order.size(), std::uint8_t{0});
        masses.resize(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Constraint& c = all[order[i].second];
            if (c.b == StaticWorldSlot) {
                flags[i] = bodyContact[c.a] == 0 ? 4 : 0;
            } else if (dynamicBody(c.a) && dynamicBody(c.b)) {
                const bool freezeA = levels[c.a] < levels[c.b];
                const bool freezeB = levels[c.b] < levels[c.a];
                flags[i] = static_cast<std::uint8_t>((freezeA ? 1 : 0) | (freezeB ? 2 : 0));
                if (freezeA || freezeB) FrozenMassesOf(c, freezeA, freezeB, masses[i]);
            }
        }
        const std::uint32_t passes = world_.settings.shockPropagationPasses;
        for (std::uint32_t k = 0; k < passes; ++k) {
            for (std::size_t i = 0; i < order.size(); ++i) {
                if (flags[i] == 4) continue;
                Constraint& c = all[order[i].second];
                const bool freezeA = (flags[i] & 1) != 0;
                const bool freezeB = (flags[i] & 2) != 0;
                const FrozenMasses* m = freezeA || freezeB ? &masses[i] : nullptr;
                for (std::uint32_t l = 0; l < 4; ++l) {
                    SolveWith(c, freezeA, freezeB, ((k + l) & 1u) != 0, m);
                }
            }
        }
    }

    Restitution(contacts);
}

void DynamicStepper::FrozenMassesOf(const Constraint& c, bool freezeA, bool freezeB,
                                    FrozenMasses& out) const {
    const float mA = freezeA ? 0.0f : InverseMass(c.a);
    const float mB = freezeB ? 0.0f : InverseMass(c.b);
    static const Mat3 zero{};
    const Mat3& ia = freezeA ? zero : InverseInertia(c.a);
    const Mat3& ib = freezeB ? zero : InverseInertia(c.b);
    for (std::int32_t i = 0; i < c.count; ++i) {
        const SolverPoint& p = c.points[i];
        const Vec3 a1 = Cross(p.rA, c.tangent1);
        const Vec3 a2 = Cross(p.rA, c.tangent2);
        const Vec3 b1 = Cross(p.rB, c.tangent1);
        const Vec3 b2 = Cross(p.rB, c.tangent2);
        const float k11 = ((mA + mB) + Dot(a1, ia * a1)) + Dot(b1, ib * b1);
        const float k22 = ((mA + mB) + Dot(a2, ia * a2)) + Dot(b2, ib * b2);
        const float k12 = Dot(a2, ia * a1) + Dot(b2, ib * b1);
        InvertPair(k11, k12, k22, out.friction[i]);
        const Vec3 an = Cross(p.rA, c.normal);
        const Vec3 bn = Cross(p.rB, c.normal);
        out.normal[i] = ((mA + mB) + Dot(an, ia * an)) + Dot(bn, ib * bn);
    }
}

void DynamicStepper::Solve(Constraint& c, bool freezeA, bool freezeB, bool reverse) {
    FrozenMasses masses;
    if (freezeA || freezeB) FrozenMassesOf(c, freezeA, freezeB, masses);
    SolveWith(c, freezeA, freezeB, reverse, freezeA || freezeB ? &masses : nullptr);
}

void DynamicStepper::SolveWith(Constraint& c, bool freezeA, bool freezeB, bool reverse,
                               const FrozenMasses* masses) {
    // The velocities of both bodies stay in locals while the points are
    // solved and are stored once at the end: the arithmetic is the same, in
    // the same order, without a trip through memory between every pair of
    // updates. Only a body this contact may move is stored, so bodies that
    // other islands read on other threads are never written.
    const bool hasB = c.b != StaticWorldSlot;
    const float friction = c.friction;
    const float mA = freezeA ? 0.0f : c.inverseMassA;
    const float mB = freezeB ? 0.0f : c.inverseMassB;
    static const Mat3 zero{};
    const Mat3& ia = freezeA ? zero : InverseInertia(c.a);
    const Mat3& ib = freezeB ? zero : InverseInertia(c.b);
    const bool frozen = freezeA || freezeB;
    DynamicBody& ba = BodyAt(c.a);
    Vec3 vA = ba.velocity;
    Vec3 wA = ba.angularVelocity;
    Vec3 vB{};
    Vec3 wB{};
    if (hasB) {
        const DynamicBody& bb = BodyAt(c.b);
        vB = bb.velocity;
        wB = bb.angularVelocity;
    }
    const bool moveA = mA > 0.0f;
    const bool moveB = hasB && mB > 0.0f;
    // PointVelocity of A and B with the local velocities.
    auto velocityA = [&](Vec3 r) { return vA + Cross(wA, r); };
    auto velocityB = [&](Vec3 r) { return hasB ? vB + Cross(wB, r) : Vec3{}; };
    for (std::int32_t step = 0; step < c.count; ++step) {
        const std::int32_t i = reverse ? c.count - 1 - step : step;
        SolverPoint& p = c.points[i];
        float f00 = p.frictionInverse[0];
        float f01 = p.frictionInverse[1];
        float f11 = p.frictionInverse[2];
        if (frozen) {
            f00 = masses->friction[i][0];
            f01 = masses->friction[i][1];
            f11 = masses->friction[i][2];
        }
        const Vec3 dv = velocityB(p.rB) - velocityA(p.rA);
        const float vt1 = Dot(c.tangent1, dv);
        const float vt2 = Dot(c.tangent2, dv);
        float l1 = p.tangentImpulse1 - (f00 * vt1 + f01 * vt2);
        float l2 = p.tangentImpulse2 - (f01 * vt1 + f11 * vt2);
        const float limit = friction * p.normalImpulse;
        const float sq = l1 * l1 + l2 * l2;
        if (sq > limit * limit) {
            const float s = limit / std::sqrt(sq);
            l1 = l1 * s;
            l2 = l2 * s;
        }
        const float d1 = l1 - p.tangentImpulse1;
        const float d2 = l2 - p.tangentImpulse2;
        p.tangentImpulse1 = l1;
        p.tangentImpulse2 = l2;
        if (!frozen) {
            const Vec3 t = c.tangent1 * d1 + c.tangent2 * d2;
            if (moveA) {
                vA = vA - t * mA;
                wA = wA - (p.turnA1 * d1 + p.turnA2 * d2);
            }
            if (moveB) {
                vB = vB + t * mB;
                wB = wB + (p.turnB1 * d1 + p.turnB2 * d2);
            }
            const float vn = (Dot(c.normal, dv) + d1 * p.coupling1) + d2 * p.coupling2;
            const float ln =
                std::max(0.0f, p.normalImpulse - (vn + p.speculativeBias) * p.normalMass);
            const float dn = ln - p.normalImpulse;
            p.normalImpulse = ln;
            if (moveA) {
                vA = vA - c.normal * (mA * dn);
                wA = wA - p.turnAn * dn;
            }
            if (moveB) {
                vB = vB + c.normal * (mB * dn);
                wB = wB + p.turnBn * dn;
            }
            continue;
        }
        auto push = [&](Vec3 impulse) {
            if (moveA) {
                vA = vA - impulse * mA;
                wA = wA - ia * Cross(p.rA, impulse);
            }
            if (moveB) {
                vB = vB + impulse * mB;
                wB = wB + ib * Cross(p.rB, impulse);
            }
        };
        push(c.tangent1 * d1);
        push(c.tangent2 * d2);
        const Vec3 dv2 = velocityB(p.rB) - velocityA(p.rA);
        const float k = masses->normal[i];
        const float change = k > 0.0f ? -(Dot(c.normal, dv2) + p.speculativeBias) / k : 0.0f;
        const float ln = std::max(0.0f, p.normalImpulse + change);
        const float dn = ln - p.normalImpulse;
        p.normalImpulse = ln;
        push(c.normal * dn);
    }
    if (moveA) {
        ba.velocity = vA;
        ba.angularVelocity = wA;
    }
    if (moveB) {
        DynamicBody& bb = BodyAt(c.b);
        bb.velocity = vB;
        bb.angularVelocity = wB;
    }
}

void DynamicStepper::Restitution(std::span<const std::uint64_t> contacts) {
    const float g = world_.settings.gravity;
    const float vmin = -(2.0f * g * dt_);
    for (const std::uint64_t index : contacts) {
        Constraint& c = scratch_.constraints[index];
        const DynamicBody& a = BodyAt(c.a);
        const bool hasB = c.b != StaticWorldSlot;
        const float e =
            Mix(world_.settings.bounceMix, a.bounce, hasB ? BodyAt(c.b).bounce : a.bounce);
        if (!(e > 0.0f)) continue;
        std::int32_t set[4];
        std::int32_t n = 0;
        for (std::int32_t i = 0; i < c.count; ++i) {
            if (c.points[i].incomingVelocity < vmin && c.points[i].normalImpulse > 0.0f)
                set[n++] = i;
        }
        if (n == 0) continue;
        const float mA = InverseMass(c.a);
        const float mB = InverseMass(c.b);
        // Gravity's pull towards the contact along the normal (m/s²). A point
        // that still has a gap turns at that height, not on the surface, so it
        // leaves with the speed it would have after climbing back up the gap;
        // leaving with the full bounce speed would add the gap's height to
        // every bounce.
        const float gA = Movable(c.a) ? -g * dt_ : 0.0f;
        const float gB = Movable(c.b) ? -g * dt_ : 0.0f;
        const float pull = ((gB - gA) * c.normal.y) / dt_;
        float x[4];
        bool apply = false;
        while (n > 0) {
            float k[4][4];
            float s[4];
            float largest = 0.0f;
            for (std::int32_t r = 0; r < n; ++r) {
                const SolverPoint& pr = c.points[set[r]];
                for (std::int32_t col = 0; col < n; ++col) {
                    const SolverPoint& pc = c.points[set[col]];
                    k[r][col] = ((mA + mB) + Dot(Cross(pr.rA, c.normal), pc.turnAn)) +
                                Dot(Cross(pr.rB, c.normal), pc.turnBn);
                }
                const Vec3 dv = PointVelocity(c.b, pr.rB) - PointVelocity(c.a, pr.rA);
                const float bounce = e * pr.incomingVelocity;
                float leave = -bounce;
                if (pr.separation > 0.0f && pull < 0.0f) {
                    const float energy = bounce * bounce + (pull + pull) * pr.separation;
                    leave = energy > 0.0f ? std::sqrt(energy) : 0.0f;
                }
                s[r] = leave - Dot(c.normal, dv);
                largest = std::max(largest, k[r][r]);
            }
            for (std::int32_t r = 0; r < n; ++r) k[r][r] = k[r][r] + 1e-4f * largest;
            bool failed = false;
            for (std::int32_t col = 0; col < n && !failed; ++col) {
                std::int32_t pivot = col;
                for (std::int32_t r = col + 1; r < n; ++r) {
                    if (std::fabs(k[r][col]) > std::fabs(k[pivot][col])) pivot = r;
                }
                if (!(std::fabs(k[pivot][col]) != 0.0f)) {
                    failed = true;
                    break;
                }
                if (pivot != col) {
                    for (std::int32_t q = 0; q < n; ++q) std::swap(k[pivot][q], k[col][q]);
                    std::swap(s[pivot], s[col]);
                }
                for (std::int32_t r = col + 1; r < n; ++r) {
                    const float factor = k[r][col] / k[col][col];
                    for (std::int32_t q = col; q < n; ++q) k[r][q] = k[r][q] - factor * k[col][q];
                    s[r] = s[r] - factor * s[col];
                }
            }
            if (failed) break;
            for (std::int32_t r = n - 1; r >= 0; --r) {
                float sum = s[r];
                for (std::int32_t q = r + 1; q < n; ++q) sum = sum - k[r][q] * x[q];
                x[r] = sum / k[r][r];
            }
            std::int32_t kept = 0;
            std::int32_t next[4];
            for (std::int32_t r = 0; r < n; ++r) {
                if (c.points[set[r]].normalImpulse + x[r] >= 0.0f) next[kept++] = set[r];
            }
            if (kept == n) {
                apply = true;
                break;
            }
            if (kept == 0) break;
            for (std::int32_t r = 0; r < kept; ++r) set[r] = next[r];
            n = kept;
        }
        if (!apply) continue;
        for (std::int32_t r = 0; r < n; ++r) {
            SolverPoint& p = c.points[set[r]];
            p.normalImpulse = p.normalImpulse + x[r];
            const Vec3 impulse = c.normal * x[r];
            ApplyImpulse(c.a, p.rA, impulse, -1.0f);
            if (hasB) ApplyImpulse(c.b, p.rB, impulse, 1.0f);
        }
    }
}

}  // namespace quorin::core::physics
