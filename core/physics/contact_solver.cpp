// The velocity stage of one island: contacts with friction and speculative
// gaps, joints ahead of them in every iteration, support levels that let the
// ground hold up stacks, and an exact bounce per contact.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/physics/contact_quads.h"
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

// The point solve works on vectors of three floats held in one SSE register,
// the fourth lane unused. Every lane does exactly the operation the scalar
// code does on that component (the same products, sums and differences, in
// the same order), so the bits are the same on any processor; only fewer
// instructions carry them. Without SSE2 the plain vectors are used.
#if defined(__SSE2__)
struct Lanes {
    __m128 m;
};

inline Lanes In(Vec3 v) { return {_mm_set_ps(0.0f, v.z, v.y, v.x)}; }

// A vector of a solver point, read as four floats (the fourth is whatever
// follows it in the point, see the checks below) with the fourth lane then
// cleared: two instructions instead of gathering three floats one by one.
inline Lanes InPadded(const Vec3& v) {
    const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return {_mm_and_ps(_mm_loadu_ps(&v.x), keep)};
}

inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.m, b.m)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.m, b.m)}; }
// v * s, as Vec3's.
inline Lanes operator*(Lanes v, float s) { return {_mm_mul_ps(v.m, _mm_set1_ps(s))}; }

inline Vec3 Out(Lanes v) {
    alignas(16) float f[4];
    _mm_store_ps(f, v.m);
    return {f[0], f[1], f[2]};
}

// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x), as Cross.
inline Lanes Cross(Lanes a, Lanes b) {
    const __m128 ayzx = _mm_shuffle_ps(a.m, a.m, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bzxy = _mm_shuffle_ps(b.m, b.m, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 azxy = _mm_shuffle_ps(a.m, a.m, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 byzx = _mm_shuffle_ps(b.m, b.m, _MM_SHUFFLE(3, 0, 2, 1));
    return {_mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx))};
}

// (a.x b.x + a.y b.y) + a.z b.z, as Dot.
inline float Dot(Lanes a, Lanes b) {
    const __m128 m = _mm_mul_ps(a.m, b.m);
    const __m128 xy = _mm_add_ss(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_movehl_ps(m, m)));
}

// A matrix by its columns: row k of the product is (m[k].x v.x + m[k].y v.y)
// + m[k].z v.z, as Mat3's.
struct Columns {
    __m128 c0;
    __m128 c1;
    __m128 c2;
};

inline Columns ColumnsOf(const Mat3& m) {
    return {_mm_set_ps(0.0f, m.rows[2].x, m.rows[1].x, m.rows[0].x),
            _mm_set_ps(0.0f, m.rows[2].y, m.rows[1].y, m.rows[0].y),
            _mm_set_ps(0.0f, m.rows[2].z, m.rows[1].z, m.rows[0].z)};
}

inline Lanes operator*(const Columns& m, Lanes v) {
    const __m128 x = _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v.m, v.m, _MM_SHUFFLE(2, 2, 2, 2));
    return {_mm_add_ps(_mm_add_ps(_mm_mul_ps(m.c0, x), _mm_mul_ps(m.c1, y)), _mm_mul_ps(m.c2, z))};
}

#else
using Lanes = Vec3;
using Columns = Mat3;
inline Lanes In(Vec3 v) { return v; }
inline Lanes InPadded(const Vec3& v) { return v; }
inline Vec3 Out(Lanes v) { return v; }
inline Columns ColumnsOf(const Mat3& m) { return m; }
#endif

// The point vectors read by InPadded have a float after them inside the point.
static_assert(offsetof(SolverPoint, rA) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, rB) + 16 <= sizeof(SolverPoint));
// So do a body's velocity and spin, and a constraint's directions.
static_assert(offsetof(DynamicBody, angularVelocity) + 16 <= sizeof(DynamicBody));
static_assert(offsetof(DynamicBody, velocity) + 16 <= sizeof(DynamicBody));
static_assert(offsetof(Constraint, tangent2) + 16 <= sizeof(Constraint));

// The remembered impulses of a contact's points put on its bodies one point
// after another, each as ImpulseTaker::Take puts it: the bodies' velocities
// stay in registers from one point to the next (the two bodies are never
// one, but their stores would otherwise make each point read them again).
void TakeRemembered(const Constraint& c, const DynamicStepper::ImpulseTaker& a,
                    const DynamicStepper::ImpulseTaker& b) {
    const Lanes normal = InPadded(c.normal);
    const Lanes tangent1 = InPadded(c.tangent1);
    const Lanes tangent2 = InPadded(c.tangent2);
    Lanes vA{}, wA{}, vB{}, wB{};
    Columns inertiaA{}, inertiaB{};
    if (a.body != nullptr) {
        vA = InPadded(a.body->velocity);
        wA = InPadded(a.body->angularVelocity);
        inertiaA = ColumnsOf(*a.inertia);
    }
    if (b.body != nullptr) {
        vB = InPadded(b.body->velocity);
        wB = InPadded(b.body->angularVelocity);
        inertiaB = ColumnsOf(*b.inertia);
    }
    for (std::int32_t i = 0; i < c.count; ++i) {
        const SolverPoint& p = c.points[i];
        const Lanes impulse = (normal * p.normalImpulse + tangent1 * p.tangentImpulse1) +
                              tangent2 * p.tangentImpulse2;
        if (a.body != nullptr) {
            vA = vA + impulse * a.share;
            wA = wA + (inertiaA * Cross(InPadded(p.rA), impulse)) * a.scale;
        }
        if (b.body != nullptr) {
            vB = vB + impulse * b.share;
            wB = wB + (inertiaB * Cross(InPadded(p.rB), impulse)) * b.scale;
        }
    }
    if (a.body != nullptr) {
        a.body->velocity = Out(vA);
        a.body->angularVelocity = Out(wA);
    }
    if (b.body != nullptr) {
        b.body->velocity = Out(vB);
        b.body->angularVelocity = Out(wB);
    }
}

}  // namespace

void DynamicStepper::PrepareContacts(std::span<const std::uint64_t> contacts) {
    std::vector<Constraint>& all = scratch_.constraints;
    WarmStart(contacts);
    const float g = world_.settings.gravity;
    for (const std::uint64_t index : contacts) {
        Constraint& c = all[index];
        // Each body is asked once whether it moves: the answer takes a few
        // loads and a division, and the masses and the gravity terms share it.
        const bool movableA = Movable(c.a);
        const bool movableB = Movable(c.b);
        const float mA = movableA ? 1.0f / world_.slots[c.a].body.mass : 0.0f;
        const float mB = movableB ? 1.0f / world_.slots[c.b].body.mass : 0.0f;
        const Mat3& ia = InverseInertia(c.a);
        const Mat3& ib = InverseInertia(c.b);
        const float gA = movableA ? -g * dt_ : 0.0f;
        const float gB = movableB ? -g * dt_ : 0.0f;
        const float gn = (gB - gA) * c.normal.y;
        // Masses and friction do not change while the island is solved.
        c.inverseMassA = mA;
        c.inverseMassB = mB;
        c.friction = Mix(world_.settings.frictionMix, BodyAt(c.a).friction,
                         c.b != StaticWorldSlot ? BodyAt(c.b).friction : BodyAt(c.a).friction);
        // Each point's effective mass along the normal,
        // 1 / ((mA + mB) + (rA x n).IA(rA x n) + (rB x n).IB(rB x n)) or 0
        // when nothing can move, its turns, the inverse of the tangents'
        // coupled mass pair that friction solves with and its friction
        // coupling, on the register vectors of the point solve, each cross
        // product worked out once.
        const Columns inertiaA = ColumnsOf(ia);
        const Columns inertiaB = ColumnsOf(ib);
        const Lanes normal = In(c.normal);
        const Lanes tangent1 = In(c.tangent1);
        const Lanes tangent2 = In(c.tangent2);
        // The bodies' velocities, read once for all the points: the stores
        // into the points below could otherwise make them be read again for
        // each. The static world's point velocity is zero.
        const DynamicBody& bodyA = BodyAt(c.a);
        const Lanes velocityA = In(bodyA.velocity);
        const Lanes spinA = In(bodyA.angularVelocity);
        const bool hasB = c.b != StaticWorldSlot;
        const Lanes velocityB = hasB ? In(BodyAt(c.b).velocity) : In(Vec3{});
        const Lanes spinB = hasB ? In(BodyAt(c.b).angularVelocity) : In(Vec3{});
        auto effectiveMass = [&](Lanes ra, Lanes rb) {
            const float k =
                ((c.inverseMassA + c.inverseMassB) + Dot(ra, inertiaA * ra)) + Dot(rb, inertiaB * rb);
            return k > 0.0f ? 1.0f / k : 0.0f;
        };
        for (std::int32_t i = 0; i < c.count; ++i) {
            SolverPoint& p = c.points[i];
            const Lanes rA = InPadded(p.rA);
            const Lanes rB = InPadded(p.rB);
            const Lanes an = Cross(rA, normal);
            const Lanes a1 = Cross(rA, tangent1);
            const Lanes a2 = Cross(rA, tangent2);
            const Lanes bn = Cross(rB, normal);
            const Lanes b1 = Cross(rB, tangent1);
            const Lanes b2 = Cross(rB, tangent2);
            p.normalMass = effectiveMass(an, bn);
            const Lanes turnA1 = inertiaA * a1;
            const Lanes turnA2 = inertiaA * a2;
            const Lanes turnAn = inertiaA * an;
            const Lanes turnB1 = inertiaB * b1;
            const Lanes turnB2 = inertiaB * b2;
            const Lanes turnBn = inertiaB * bn;
            p.turnA1 = Out(turnA1);
            p.turnA2 = Out(turnA2);
            p.turnAn = Out(turnAn);
            p.turnB1 = Out(turnB1);
            p.turnB2 = Out(turnB2);
            p.turnBn = Out(turnBn);
            const float k11 = ((mA + mB) + Dot(a1, turnA1)) + Dot(b1, turnB1);
            const float k22 = ((mA + mB) + Dot(a2, turnA2)) + Dot(b2, turnB2);
            const float k12 = Dot(a2, turnA1) + Dot(b2, turnB1);
            InvertPair(k11, k12, k22, p.frictionInverse);
            p.coupling1 = Dot(an, turnA1) + Dot(bn, turnB1);
            p.coupling2 = Dot(an, turnA2) + Dot(bn, turnB2);
            // v + w x r of each body, lane by lane as PointVelocity does it.
            const Lanes pointB = hasB ? velocityB + Cross(spinB, rB) : In(Vec3{});
            const Lanes dv = pointB - (velocityA + Cross(spinA, rA));
            float vn = Dot(normal, dv);
            if (vn < 0.0f && gn != 0.0f) {
                float f = 0.0f;
                if (p.separation > 0.0f) f = p.separation / (-vn * dt_);
                vn = vn - gn * (1.0f - std::min(f, 1.0f));
            }
            p.incomingVelocity = vn;
            p.speculativeBias = p.separation > 0.0f ? p.separation / dt_ : 0.0f;
        }
    }
}

void OrderByLevel(const std::vector<Constraint>& all, std::span<const std::uint64_t> contacts,
                  std::vector<std::uint64_t>& order, std::vector<std::uint32_t>& starts) {
    // Counted out level by level in list order, which is the order a stable
    // sort by level gives. Levels run from 0 to at most one per contact, with
    // the highest value for a contact no support reaches, which goes last.
    constexpr std::int32_t top = 2147483647;
    std::uint32_t highest = 0;
    for (const std::uint64_t index : contacts) {
        const std::int32_t level = all[index].level;
        if (level != top) highest = std::max(highest, static_cast<std::uint32_t>(level));
    }
    const std::uint32_t last = highest + 1;  // the bucket of `top`
    auto bucket = [&](std::int32_t level) {
        return level == top ? last : static_cast<std::uint32_t>(level);
    };
    Refill(starts, std::size_t{last} + 2, std::uint32_t{0});
    for (const std::uint64_t index : contacts) ++starts[bucket(all[index].level) + 1];
    for (std::uint32_t l = 1; l < last + 2; ++l) starts[l] += starts[l - 1];
    Resize(order, contacts.size());
    for (const std::uint64_t index : contacts) order[starts[bucket(all[index].level)]++] = index;
}

void DynamicStepper::SolveIsland(std::span<const std::uint64_t> contacts,
                                 std::span<const std::uint64_t> joints,
                                 std::vector<std::int32_t>& levels,
                                 const std::vector<std::uint8_t>& bodyContact, bool spread) {
    spread = spread && parallelFor_ != nullptr && joints.empty();
    std::vector<Constraint>& all = scratch_.constraints;
    if (spread) {
        // Each contact's preparation reads the bodies and writes only the
        // contact, so blocks of them may go to any thread.
        struct Blocks {
            DynamicStepper* stepper;
            std::span<const std::uint64_t> contacts;
        } blocks{this, contacts};
        Blocks* shared = &blocks;
        const std::uint64_t count = (contacts.size() + PrepareBlock - 1) / PrepareBlock;
        (*parallelFor_)(count, [shared](std::uint64_t k) {
            const std::size_t first = static_cast<std::size_t>(k) * PrepareBlock;
            const std::size_t size = std::min(PrepareBlock, shared->contacts.size() - first);
            shared->stepper->PrepareContacts(shared->contacts.subspan(first, size));
        });
    } else {
        PrepareContacts(contacts);
    }
    // The remembered impulses go on only once every incoming velocity is
    // measured: read after a neighbour's warm start, a box resting on another
    // box seems to strike it at the speed of the load it carries, and with any
    // bounce a resting stack throws itself apart.
    // Whether a body moves, its mass and its inertia do not change while
    // impulses go on, so each body's taker is made once per contact instead
    // of once per point.
    for (const std::uint64_t index : contacts) {
        Constraint& c = all[index];
        const ImpulseTaker takerA = TakerOf(c.a, -1.0f);
        const ImpulseTaker takerB = c.b != StaticWorldSlot ? TakerOf(c.b, 1.0f) : ImpulseTaker{};
        TakeRemembered(c, takerA, takerB);
    }
    std::vector<JointConstraint>& jointList = scratch_.jointConstraints;
    for (const std::uint64_t index : joints) PrepareJoint(jointList[index]);

    const std::int32_t top = 2147483647;
    if (!contacts.empty()) {
        for (const std::uint64_t index : contacts) {
            const Constraint& c = all[index];
            if (DynamicSlot(c.a)) levels[c.a] = top;
            if (DynamicSlot(c.b)) levels[c.b] = top;
        }
        for (const std::uint64_t index : contacts) {
            const Constraint& c = all[index];
            if (c.touching == 0) continue;
            if (!DynamicSlot(c.b) && c.normal.y < -0.5f && DynamicSlot(c.a)) {
                levels[c.a] = 0;
            } else if (DynamicSlot(c.b) && !DynamicSlot(c.a) && c.normal.y > 0.5f) {
                levels[c.b] = 0;
            }
        }
        for (std::size_t sweep = 0; sweep < contacts.size() + 1; ++sweep) {
            bool changed = false;
            for (const std::uint64_t index : contacts) {
                const Constraint& c = all[index];
                if (c.touching == 0 || !DynamicSlot(c.a) || !DynamicSlot(c.b)) continue;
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
            const std::int32_t la = DynamicSlot(c.a) ? levels[c.a] : 0;
            const std::int32_t lb = DynamicSlot(c.b) ? levels[c.b] : 0;
            c.level = std::min(la, lb);
        }
    }

    // The contacts in list order, four side by side where they may be.
    const std::uint32_t slotCount = static_cast<std::uint32_t>(world_.slots.size());
    thread_local ContactQuads quads;
    thread_local std::vector<QuadItem> items;
    items.clear();
    for (const std::uint64_t index : contacts) items.push_back({&all[index], false, false, nullptr});
    const std::uint32_t iterations = world_.settings.velocityIterations;
    if (spread && quads.BuildShared(*this, items, slotCount)) {
        quads.SolveShared(*this, *parallelFor_, iterations, false);
    } else {
        // A declined BuildShared has already laid the contacts out.
        if (!spread) quads.Build(*this, items, slotCount);
        for (std::uint32_t k = 0; k < iterations; ++k) {
            for (const std::uint64_t index : joints) SolveJoint(jointList[index]);
            quads.Solve(*this, (k & 1u) != 0);
        }
        quads.Scatter();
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
        // Ordered by level with the list position as the tie-break.
        thread_local std::vector<std::uint64_t> order;
        thread_local std::vector<std::uint32_t> starts;
        OrderByLevel(all, contacts, order, starts);
        // Freezing depends on the levels and the masses on the poses, neither
        // of which changes during the passes; each contact's entry is its own,
        // so on a spread island blocks of them go to any thread.
        thread_local std::vector<std::uint8_t> flags;
        thread_local std::vector<FrozenMasses> masses;
        Refill(flags, order.size(), std::uint8_t{0});
        masses.resize(order.size());
        // The lists are this thread's own: the blocks reach them through the
        // pointers, not by name, which on a worker would be its own lists.
        struct Freeze {
            DynamicStepper* stepper;
            const std::vector<std::int32_t>* levels;
            const std::vector<std::uint8_t>* bodyContact;
            const std::vector<std::uint64_t>* order;
            std::vector<std::uint8_t>* flags;
            std::vector<FrozenMasses>* masses;
        } freeze{this, &levels, &bodyContact, &order, &flags, &masses};
        static constexpr auto freezeRange = [](const Freeze& f, std::size_t begin,
                                               std::size_t end) {
            DynamicStepper& st = *f.stepper;
            const std::vector<Constraint>& list = st.scratch_.constraints;
            const std::vector<std::int32_t>& lv = *f.levels;
            for (std::size_t i = begin; i < end; ++i) {
                const Constraint& c = list[(*f.order)[i]];
                std::uint8_t& flag = (*f.flags)[i];
                if (c.b == StaticWorldSlot) {
                    flag = (*f.bodyContact)[c.a] == 0 ? 4 : 0;
                } else if (st.DynamicSlot(c.a) && st.DynamicSlot(c.b)) {
                    const bool freezeA = lv[c.a] < lv[c.b];
                    const bool freezeB = lv[c.b] < lv[c.a];
                    flag = static_cast<std::uint8_t>((freezeA ? 1 : 0) | (freezeB ? 2 : 0));
                    if (freezeA || freezeB) st.FrozenMassesOf(c, freezeA, freezeB, (*f.masses)[i]);
                }
            }
        };
        if (spread) {
            // One captured pointer fits inside std::function: no allocation.
            const Freeze* shared = &freeze;
            const std::uint64_t blocks = (order.size() + PrepareBlock - 1) / PrepareBlock;
            (*parallelFor_)(blocks, [shared](std::uint64_t k) {
                const std::size_t first = static_cast<std::size_t>(k) * PrepareBlock;
                freezeRange(*shared, first, std::min(shared->order->size(), first + PrepareBlock));
            });
        } else {
            freezeRange(freeze, 0, order.size());
        }
        // The contacts the passes solve, four side by side where they may be.
        // A frozen body is only read, so contacts that rest on the same
        // frozen body and move different ones may go together.
        items.clear();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (flags[i] == 4) continue;
            const bool freezeA = (flags[i] & 1) != 0;
            const bool freezeB = (flags[i] & 2) != 0;
            items.push_back({&all[order[i]], freezeA, freezeB,
                             freezeA || freezeB ? &masses[i] : nullptr});
        }
        const std::uint32_t passes = world_.settings.shockPropagationPasses;
        if (spread && quads.BuildShared(*this, items, slotCount)) {
            quads.SolveShared(*this, *parallelFor_, passes, true);
        } else {
            // A declined BuildShared has already laid the contacts out.
            if (!spread) quads.Build(*this, items, slotCount);
            for (std::uint32_t k = 0; k < passes; ++k) quads.SolveRepeated(*this, k);
            quads.Scatter();
        }
        // What the passes cost is told by the solves they did against the
        // points they were given: a pass solves a point up to four times.
        std::uint64_t points = 0;
        for (const QuadItem& item : items)
            points += static_cast<std::uint64_t>(item.contact->count);
        const ContactQuads::Solves solves = quads.TakeRepeatedSolves();
        scratch_.shockPoints.fetch_add(points, std::memory_order_relaxed);
        scratch_.shockSolves.fetch_add(solves.free + solves.frozen, std::memory_order_relaxed);
        scratch_.shockFrozenSolves.fetch_add(solves.frozen, std::memory_order_relaxed);
    }

    Restitution(contacts);
}

// Whether every lane of each vector is below 2^60 in size (not NaN): cross
// products of such vectors are finite, and a finite vector times the zero
// matrix is a vector of zeros.
#if defined(__SSE2__)
inline bool Bounded(Lanes a, Lanes b, Lanes c) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 bound = _mm_set1_ps(0x1p60f);
    const __m128 below = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(a.m, magnitude), bound),
                                               _mm_cmplt_ps(_mm_and_ps(b.m, magnitude), bound)),
                                    _mm_cmplt_ps(_mm_and_ps(c.m, magnitude), bound));
    return _mm_movemask_ps(below) == 0xf;
}
#else
inline bool Bounded(Lanes a, Lanes b, Lanes c) {
    for (const Vec3& v : {a, b, c}) {
        if (!(std::fabs(v.x) < 0x1p60f && std::fabs(v.y) < 0x1p60f && std::fabs(v.z) < 0x1p60f))
            return false;
    }
    return true;
}
#endif

// The turns a frozen contact reuses are read as four floats like the point
// vectors: each has a float after it inside the point.
static_assert(offsetof(SolverPoint, turnA1) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnA2) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnAn) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnB1) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnB2) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnBn) + 16 <= sizeof(SolverPoint));

void DynamicStepper::FrozenMassesOf(const Constraint& c, bool freezeA, bool freezeB,
                                    FrozenMasses& out) const {
    // The masses PrepareContacts stored are InverseMass of each side.
    const float mA = freezeA ? 0.0f : c.inverseMassA;
    const float mB = freezeB ? 0.0f : c.inverseMassB;
    const Lanes normal = In(c.normal);
    const Lanes tangent1 = In(c.tangent1);
    const Lanes tangent2 = In(c.tangent2);
    // Each point as the plain form has it, on the solver's register vectors,
    // the same arithmetic in the same order, the frozen side's inertia zero.
    auto plain = [&](std::int32_t i) {
        static const Mat3 zero{};
        const Columns ia = ColumnsOf(freezeA ? zero : InverseInertia(c.a));
        const Columns ib = ColumnsOf(freezeB ? zero : InverseInertia(c.b));
        const SolverPoint& p = c.points[i];
        const Lanes rA = InPadded(p.rA);
        const Lanes rB = InPadded(p.rB);
        const Lanes a1 = Cross(rA, tangent1);
        const Lanes a2 = Cross(rA, tangent2);
        const Lanes b1 = Cross(rB, tangent1);
        const Lanes b2 = Cross(rB, tangent2);
        const float k11 = ((mA + mB) + Dot(a1, ia * a1)) + Dot(b1, ib * b1);
        const float k22 = ((mA + mB) + Dot(a2, ia * a2)) + Dot(b2, ib * b2);
        const float k12 = Dot(a2, ia * a1) + Dot(b2, ib * b1);
        InvertPair(k11, k12, k22, out.friction[i]);
        const Lanes an = Cross(rA, normal);
        const Lanes bn = Cross(rB, normal);
        out.normal[i] = ((mA + mB) + Dot(an, ia * an)) + Dot(bn, ib * bn);
    };
    // One side is frozen (the levels never freeze both). Its terms are its
    // crosses against the zero matrix: zeros of either sign while the
    // crosses are finite. A zero added to a sum leaves its bits as they
    // are, but for -0 + +0, which a sum beginning with the non-negative
    // masses never meets, and in the coupling k12, which is the two terms
    // alone: there, a moving term that is itself a zero takes its sign from
    // the frozen one, and that point goes the plain way. The moving side's
    // inertia times its crosses are the turns PrepareContacts stored from
    // the same inertia and crosses, which nothing changes before the passes.
    if (freezeA == freezeB || !Bounded(normal, tangent1, tangent2)) {
        for (std::int32_t i = 0; i < c.count; ++i) plain(i);
        return;
    }
    for (std::int32_t i = 0; i < c.count; ++i) {
        const SolverPoint& p = c.points[i];
        const Lanes rFrozen = InPadded(freezeA ? p.rA : p.rB);
        if (!Bounded(rFrozen, rFrozen, rFrozen)) {
            plain(i);
            continue;
        }
        const Lanes r = InPadded(freezeA ? p.rB : p.rA);
        const Lanes m1 = Cross(r, tangent1);
        const Lanes m2 = Cross(r, tangent2);
        const Lanes mn = Cross(r, normal);
        const Lanes turn1 = InPadded(freezeA ? p.turnB1 : p.turnA1);
        const Lanes turn2 = InPadded(freezeA ? p.turnB2 : p.turnA2);
        const Lanes turnN = InPadded(freezeA ? p.turnBn : p.turnAn);
        const float k12 = Dot(m2, turn1);
        if (k12 == 0.0f) {
            plain(i);
            continue;
        }
        const float k11 = (mA + mB) + Dot(m1, turn1);
        const float k22 = (mA + mB) + Dot(m2, turn2);
        InvertPair(k11, k12, k22, out.friction[i]);
        out.normal[i] = (mA + mB) + Dot(mn, turnN);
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
