// The velocity stage of one island: contacts with friction and speculative
// gaps, joints ahead of them in every iteration, support levels that let the
// ground hold up stacks, and an exact bounce per contact.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Marks a body no contact writes.
constexpr std::uint32_t NoBody = 0xFFFFFFFFu;

// The bodies a solve of a contact reads that some solve may move (the first
// two, NoBody where none), then those this solve itself may move (the last
// two): a frozen body is read but not moved.
using Touched = std::array<std::uint32_t, 4>;

Touched TouchedBodies(const Constraint& c, bool freezeA, bool freezeB) {
    Touched out;
    out[0] = c.inverseMassA > 0.0f ? c.a : NoBody;
    out[1] = c.b != StaticWorldSlot && c.inverseMassB > 0.0f ? c.b : NoBody;
    out[2] = freezeA ? NoBody : out[0];
    out[3] = freezeB ? NoBody : out[1];
    return out;
}

// Whether some body one of the two solves moves is read by the other. When
// neither moves what the other reads, the two give the same bits in either
// order.
bool Conflict(const Touched& l, const Touched& r) {
    for (int i = 2; i < 4; ++i) {
        if (l[i] != NoBody && (l[i] == r[0] || l[i] == r[1])) return true;
        if (r[i] != NoBody && (r[i] == l[0] || r[i] == l[1])) return true;
    }
    return false;
}

// Pairs the items of a solving order so that each pair may run together and
// the whole gives the same bits as the order itself. An item is pulled ahead
// to run beside an earlier one only when it conflicts (above) neither with
// that item nor with any item it overtakes. Movability belongs to the body,
// so a body movable in one contact is movable in every contact that names it.
// Looks at most 8 items ahead.
void PairIndependent(const std::vector<Touched>& touched, std::vector<std::uint8_t>& taken,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>>& out) {
    const std::size_t n = touched.size();
    Refill(taken, n, std::uint8_t{0});
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (taken[i] != 0) continue;
        taken[i] = 1;
        std::uint32_t partner = NoBody;
        const std::size_t last = std::min(n, i + 9);
        for (std::size_t j = i + 1; j < last && partner == NoBody; ++j) {
            if (taken[j] != 0 || Conflict(touched[i], touched[j])) continue;
            bool free = true;
            for (std::size_t m = i + 1; m < j && free; ++m) {
                if (taken[m] == 0 && Conflict(touched[m], touched[j])) free = false;
            }
            if (free) {
                partner = static_cast<std::uint32_t>(j);
                taken[j] = 1;
            }
        }
        out.emplace_back(static_cast<std::uint32_t>(i), partner);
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

inline Vec3 Out(Lanes v) {
    alignas(16) float f[4];
    _mm_store_ps(f, v.m);
    return {f[0], f[1], f[2]};
}

inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.m, b.m)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.m, b.m)}; }
inline Lanes operator*(Lanes a, float s) { return {_mm_mul_ps(a.m, _mm_set1_ps(s))}; }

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

// Whether the three used lanes differ in any bit (the fourth may hold a
// signed zero or anything else and is not looked at).
inline bool OtherBits(Lanes l, Lanes r) {
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(l.m), _mm_castps_si128(r.m));
    return (_mm_movemask_ps(_mm_castsi128_ps(same)) & 7) != 7;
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
static_assert(offsetof(SolverPoint, turnA1) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnA2) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnAn) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnB1) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnB2) + 16 <= sizeof(SolverPoint));
static_assert(offsetof(SolverPoint, turnBn) + 16 <= sizeof(SolverPoint));

}  // namespace

// One contact being solved: its constants and both bodies' velocities, held
// in locals while the points are solved and stored once at the end. The
// arithmetic is the same, in the same order, as updating the bodies point by
// point; only a body the contact may move is stored, so bodies that other
// islands read on other threads are never written.
struct SolverLane {
    Constraint* c = nullptr;
    const FrozenMasses* masses = nullptr;
    Columns ia{};  // only a frozen contact uses the inverse inertias
    Columns ib{};
    float mA = 0.0f;
    float mB = 0.0f;
    float friction = 0.0f;
    bool hasB = false;
    bool frozen = false;
    bool moveA = false;
    bool moveB = false;
    bool reverse = false;
    bool changed = false;  // some point changed a bit of its impulses or the velocities
    Lanes vA{};
    Lanes wA{};
    Lanes vB{};
    Lanes wB{};
    // The contact's directions, copied so that the point solves' stores
    // cannot make the compiler read them again.
    Lanes normal{};
    Lanes tangent1{};
    Lanes tangent2{};
};

namespace {

// The shape of contact (see Shape below) a lane with these freezes has.
[[gnu::always_inline]] inline int KindOf(const Constraint& c, bool freezeA, bool freezeB) {
    const bool hasB = c.b != StaticWorldSlot;
    const bool frozen = freezeA || freezeB;
    const bool moveA = !freezeA && c.inverseMassA > 0.0f;
    const bool moveB = hasB && !freezeB && c.inverseMassB > 0.0f;
    if (!frozen && !hasB && moveA) return 0;
    if (!frozen && hasB && moveA && moveB) return 1;
    if (frozen && hasB && !moveA && moveB) return 2;
    if (frozen && hasB && moveA && !moveB) return 3;
    return 4;
}

inline void LoadLane(const DynamicStepper& stepper, SolverLane& lane, Constraint& c, bool freezeA,
                     bool freezeB, bool reverse, const FrozenMasses* masses) {
    lane.c = &c;
    lane.masses = masses;
    lane.hasB = c.b != StaticWorldSlot;
    lane.friction = c.friction;
    lane.mA = freezeA ? 0.0f : c.inverseMassA;
    lane.mB = freezeB ? 0.0f : c.inverseMassB;
    lane.frozen = freezeA || freezeB;
    // Only a frozen contact turns its impulses through the inertia; the
    // others use the turns worked out when the island was prepared, so the
    // slots are not read again for them.
    lane.moveA = lane.mA > 0.0f;
    lane.moveB = lane.hasB && lane.mB > 0.0f;
    // A body's inertia only turns the impulses on a body the lane moves.
    if (lane.frozen && lane.moveA) lane.ia = ColumnsOf(stepper.InverseInertia(c.a));
    if (lane.frozen && lane.moveB) lane.ib = ColumnsOf(stepper.InverseInertia(c.b));
    lane.reverse = reverse;
    lane.normal = In(c.normal);
    lane.tangent1 = In(c.tangent1);
    lane.tangent2 = In(c.tangent2);
    const DynamicBody& ba = stepper.BodyAt(c.a);
    lane.vA = In(ba.velocity);
    lane.wA = In(ba.angularVelocity);
    if (lane.hasB) {
        const DynamicBody& bb = stepper.BodyAt(c.b);
        lane.vB = In(bb.velocity);
        lane.wB = In(bb.angularVelocity);
    } else {
        lane.vB = In(Vec3{});
        lane.wB = In(Vec3{});
    }
}

inline void StoreLane(DynamicStepper& stepper, const SolverLane& lane) {
    if (lane.moveA) {
        DynamicBody& ba = stepper.BodyAt(lane.c->a);
        ba.velocity = Out(lane.vA);
        ba.angularVelocity = Out(lane.wA);
    }
    if (lane.moveB) {
        DynamicBody& bb = stepper.BodyAt(lane.c->b);
        bb.velocity = Out(lane.vB);
        bb.angularVelocity = Out(lane.wB);
    }
}

// One point of the lane's contact: friction first, then the normal impulse;
// with a frozen body, the masses that leave it out and the impulses applied
// one direction at a time.
// Whether two floats differ in any bit, signed zeros and NaN payloads included.
inline bool OtherBits(float l, float r) {
    return std::bit_cast<std::uint32_t>(l) != std::bit_cast<std::uint32_t>(r);
}

inline bool OtherBits(Vec3 l, Vec3 r) {
    return OtherBits(l.x, r.x) || OtherBits(l.y, r.y) || OtherBits(l.z, r.z);
}

// The usual shapes of contact get their own copy of the point solve, with
// the tests on the lane's flags settled when it is compiled: 0 a body on
// static geometry, 1 two bodies both moved, 2 and 3 two bodies of which the
// first or the second is frozen. Kind 4 reads the flags as it goes. Every
// copy does the same arithmetic in the same order.
template <int Kind>
struct Shape {
    static bool Frozen(const SolverLane& l) {
        if constexpr (Kind == 0 || Kind == 1) return false;
        if constexpr (Kind == 2 || Kind == 3) return true;
        return l.frozen;
    }
    static bool HasB(const SolverLane& l) {
        if constexpr (Kind == 0) return false;
        if constexpr (Kind >= 1 && Kind <= 3) return true;
        return l.hasB;
    }
    static bool MoveA(const SolverLane& l) {
        if constexpr (Kind == 2) return false;
        if constexpr (Kind < 4) return true;
        return l.moveA;
    }
    static bool MoveB(const SolverLane& l) {
        if constexpr (Kind == 0 || Kind == 3) return false;
        if constexpr (Kind < 4) return true;
        return l.moveB;
    }
};

template <int Kind>
[[gnu::always_inline]] inline void SolvePointOnce(SolverLane& lane, std::int32_t step) {
    using S = Shape<Kind>;
    Constraint& c = *lane.c;
    const std::int32_t i = lane.reverse ? c.count - 1 - step : step;
    SolverPoint& p = c.points[i];
    const bool hasB = S::HasB(lane);
    const bool frozen = S::Frozen(lane);
    const bool moveA = S::MoveA(lane);
    const bool moveB = S::MoveB(lane);
    const float mA = lane.mA;
    const float mB = lane.mB;
    Lanes& vA = lane.vA;
    Lanes& wA = lane.wA;
    Lanes& vB = lane.vB;
    Lanes& wB = lane.wB;
    const Lanes rA = InPadded(p.rA);
    const Lanes rB = InPadded(p.rB);
    // PointVelocity of A and B with the lane's velocities.
    auto velocityA = [&](Lanes r) __attribute__((always_inline)) { return vA + Cross(wA, r); };
    auto velocityB = [&](Lanes r) __attribute__((always_inline)) {
        return hasB ? vB + Cross(wB, r) : In(Vec3{});
    };
    float f00 = p.frictionInverse[0];
    float f01 = p.frictionInverse[1];
    float f11 = p.frictionInverse[2];
    if (frozen) {
        f00 = lane.masses->friction[i][0];
        f01 = lane.masses->friction[i][1];
        f11 = lane.masses->friction[i][2];
    }
    const Lanes dv = velocityB(rB) - velocityA(rA);
    const float vt1 = Dot(lane.tangent1, dv);
    const float vt2 = Dot(lane.tangent2, dv);
    float l1 = p.tangentImpulse1 - (f00 * vt1 + f01 * vt2);
    float l2 = p.tangentImpulse2 - (f01 * vt1 + f11 * vt2);
    const float limit = lane.friction * p.normalImpulse;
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
        const Lanes t = lane.tangent1 * d1 + lane.tangent2 * d2;
        if (moveA) {
            vA = vA - t * mA;
            wA = wA - (InPadded(p.turnA1) * d1 + InPadded(p.turnA2) * d2);
        }
        if (moveB) {
            vB = vB + t * mB;
            wB = wB + (InPadded(p.turnB1) * d1 + InPadded(p.turnB2) * d2);
        }
        const float vn = (Dot(lane.normal, dv) + d1 * p.coupling1) + d2 * p.coupling2;
        const float ln = std::max(0.0f, p.normalImpulse - (vn + p.speculativeBias) * p.normalMass);
        const float dn = ln - p.normalImpulse;
        p.normalImpulse = ln;
        if (moveA) {
            vA = vA - lane.normal * (mA * dn);
            wA = wA - InPadded(p.turnAn) * dn;
        }
        if (moveB) {
            vB = vB + lane.normal * (mB * dn);
            wB = wB + InPadded(p.turnBn) * dn;
        }
        return;
    }
    const Columns& ia = lane.ia;
    const Columns& ib = lane.ib;
    auto push = [&](Lanes impulse) __attribute__((always_inline)) {
        if (moveA) {
            vA = vA - impulse * mA;
            wA = wA - ia * Cross(rA, impulse);
        }
        if (moveB) {
            vB = vB + impulse * mB;
            wB = wB + ib * Cross(rB, impulse);
        }
    };
    push(lane.tangent1 * d1);
    push(lane.tangent2 * d2);
    const Lanes dv2 = velocityB(rB) - velocityA(rA);
    const float k = lane.masses->normal[i];
    const float change = k > 0.0f ? -(Dot(lane.normal, dv2) + p.speculativeBias) / k : 0.0f;
    const float ln = std::max(0.0f, p.normalImpulse + change);
    const float dn = ln - p.normalImpulse;
    p.normalImpulse = ln;
    push(lane.normal * dn);
}

// Solves one point and notes in the lane whether it changed any bit of the
// point's impulses or of the velocities (only those of a body the shape may
// move can change).
template <int Kind>
[[gnu::always_inline]] inline void SolvePoint(SolverLane& lane, std::int32_t step) {
    using S = Shape<Kind>;
    if (lane.changed) {
        SolvePointOnce<Kind>(lane, step);
        return;
    }
    const std::int32_t i = lane.reverse ? lane.c->count - 1 - step : step;
    const SolverPoint& p = lane.c->points[i];
    const float t1 = p.tangentImpulse1;
    const float t2 = p.tangentImpulse2;
    const float n = p.normalImpulse;
    const Lanes vA = lane.vA;
    const Lanes wA = lane.wA;
    const Lanes vB = lane.vB;
    const Lanes wB = lane.wB;
    SolvePointOnce<Kind>(lane, step);
    bool changed =
        OtherBits(t1, p.tangentImpulse1) || OtherBits(t2, p.tangentImpulse2) ||
        OtherBits(n, p.normalImpulse);
    if (S::MoveA(lane)) changed = changed || OtherBits(vA, lane.vA) || OtherBits(wA, lane.wA);
    if (S::MoveB(lane)) changed = changed || OtherBits(vB, lane.vB) || OtherBits(wB, lane.wB);
    lane.changed = changed;
}

// One contact solved on a lane of the given shape, held in registers
// (nothing the stores into the points could reach); returns whether a solve
// that tracks changes changed anything.
template <int Kind, bool Track>
bool SolveLane(DynamicStepper& stepper, Constraint& c, bool freezeA, bool freezeB, bool reverse,
               const FrozenMasses* masses) {
    SolverLane lane;
    LoadLane(stepper, lane, c, freezeA, freezeB, reverse, masses);
    const std::int32_t count = c.count;
    for (std::int32_t step = 0; step < count; ++step) {
        if constexpr (Track) {
            SolvePoint<Kind>(lane, step);
        } else {
            SolvePointOnce<Kind>(lane, step);
        }
    }
    StoreLane(stepper, lane);
    return lane.changed;
}

// Two contacts that share no movable body, their points solved in turn.
template <int Kind1, int Kind2, bool Track>
void SolveTwoLanes(DynamicStepper& stepper, Constraint& first, bool freezeA1, bool freezeB1,
                   const FrozenMasses* masses1, Constraint& second, bool freezeA2, bool freezeB2,
                   const FrozenMasses* masses2, bool reverse, bool& changed1, bool& changed2) {
    SolverLane one;
    SolverLane two;
    LoadLane(stepper, one, first, freezeA1, freezeB1, reverse, masses1);
    LoadLane(stepper, two, second, freezeA2, freezeB2, reverse, masses2);
    const std::int32_t count1 = first.count;
    const std::int32_t count2 = second.count;
    const std::int32_t steps = std::max(count1, count2);
    for (std::int32_t step = 0; step < steps; ++step) {
        if constexpr (Track) {
            if (step < count1) SolvePoint<Kind1>(one, step);
            if (step < count2) SolvePoint<Kind2>(two, step);
        } else {
            if (step < count1) SolvePointOnce<Kind1>(one, step);
            if (step < count2) SolvePointOnce<Kind2>(two, step);
        }
    }
    StoreLane(stepper, one);
    StoreLane(stepper, two);
    changed1 = one.changed;
    changed2 = two.changed;
}

// The solves of one contact in a shock pass: up to four in a row, the first
// in pass k's direction and each next one turned, until a solve changes
// nothing. The lane stays in registers from one solve to the next; storing
// and loading it again between them would give the same values.
template <int Kind>
void SolveRepeated(DynamicStepper& stepper, Constraint& c, bool freezeA, bool freezeB,
                   const FrozenMasses* masses, std::uint32_t k) {
    SolverLane lane;
    LoadLane(stepper, lane, c, freezeA, freezeB, false, masses);
    const std::int32_t count = c.count;
    for (std::uint32_t l = 0; l < 4; ++l) {
        lane.reverse = ((k + l) & 1u) != 0;
        lane.changed = false;
        for (std::int32_t step = 0; step < count; ++step) SolvePoint<Kind>(lane, step);
        if (!lane.changed) break;
    }
    StoreLane(stepper, lane);
}

// The same for two contacts that share no movable body, their points solved
// in turn while both still change.
template <int Kind1, int Kind2>
void SolveTwoRepeated(DynamicStepper& stepper, Constraint& first, bool freezeA1, bool freezeB1,
                      const FrozenMasses* masses1, Constraint& second, bool freezeA2,
                      bool freezeB2, const FrozenMasses* masses2, std::uint32_t k) {
    SolverLane one;
    SolverLane two;
    LoadLane(stepper, one, first, freezeA1, freezeB1, false, masses1);
    LoadLane(stepper, two, second, freezeA2, freezeB2, false, masses2);
    const std::int32_t count1 = first.count;
    const std::int32_t count2 = second.count;
    bool more1 = true;
    bool more2 = true;
    for (std::uint32_t l = 0; l < 4 && (more1 || more2); ++l) {
        const bool reverse = ((k + l) & 1u) != 0;
        one.reverse = reverse;
        two.reverse = reverse;
        one.changed = false;
        two.changed = false;
        if (more1 && more2) {
            const std::int32_t steps = std::max(count1, count2);
            for (std::int32_t step = 0; step < steps; ++step) {
                if (step < count1) SolvePoint<Kind1>(one, step);
                if (step < count2) SolvePoint<Kind2>(two, step);
            }
            more1 = one.changed;
            more2 = two.changed;
        } else if (more1) {
            for (std::int32_t step = 0; step < count1; ++step) SolvePoint<Kind1>(one, step);
            more1 = one.changed;
        } else {
            for (std::int32_t step = 0; step < count2; ++step) SolvePoint<Kind2>(two, step);
            more2 = two.changed;
        }
    }
    StoreLane(stepper, one);
    StoreLane(stepper, two);
}

// Calls f with the lane's kind as a compile-time constant.
template <typename F>
[[gnu::always_inline]] inline void WithKind(int kind, F&& f) {
    switch (kind) {
        case 0:
            f(std::integral_constant<int, 0>{});
            break;
        case 1:
            f(std::integral_constant<int, 1>{});
            break;
        case 2:
            f(std::integral_constant<int, 2>{});
            break;
        case 3:
            f(std::integral_constant<int, 3>{});
            break;
        default:
            f(std::integral_constant<int, 4>{});
            break;
    }
}

}  // namespace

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
        // Each point's effective masses along the normal and the tangents,
        // 1 / ((mA + mB) + (rA x d).IA(rA x d) + (rB x d).IB(rB x d)) or 0
        // when nothing can move, its turns and its friction coupling, on the
        // register vectors of the point solve, each cross product worked out
        // once.
        const Columns inertiaA = ColumnsOf(ia);
        const Columns inertiaB = ColumnsOf(ib);
        const Lanes normal = In(c.normal);
        const Lanes tangent1 = In(c.tangent1);
        const Lanes tangent2 = In(c.tangent2);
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
            p.tangentMass1 = effectiveMass(a1, b1);
            p.tangentMass2 = effectiveMass(a2, b2);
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

    // The contacts in list order, paired where two may run side by side.
    thread_local std::vector<Touched> touched;
    thread_local std::vector<std::uint8_t> taken;
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    touched.resize(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        touched[i] = TouchedBodies(all[contacts[i]], false, false);
    }
    PairIndependent(touched, taken, pairs);
    const std::uint32_t iterations = world_.settings.velocityIterations;
    for (std::uint32_t k = 0; k < iterations; ++k) {
        for (const std::uint64_t index : joints) SolveJoint(jointList[index]);
        const bool reverse = (k & 1u) != 0;
        for (const auto& [first, second] : pairs) {
            // Nothing reads whether these solves changed anything, so they
            // skip the comparisons that find it out.
            if (second == NoBody) {
                SolveWith(all[contacts[first]], false, false, reverse, nullptr, false);
            } else {
                bool changed1 = false;
                bool changed2 = false;
                SolveTwoWith(all[contacts[first]], false, false, nullptr, all[contacts[second]],
                             false, false, nullptr, reverse, changed1, changed2, false);
            }
        }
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
        // The positions the passes solve, paired where two may run side by
        // side. A frozen body is only read, so two contacts that rest on the
        // same frozen body and move different ones may pair.
        thread_local std::vector<std::uint32_t> solved;
        solved.clear();
        touched.clear();
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (flags[i] == 4) continue;
            solved.push_back(static_cast<std::uint32_t>(i));
            touched.push_back(TouchedBodies(all[order[i].second], (flags[i] & 1) != 0,
                                            (flags[i] & 2) != 0));
        }
        PairIndependent(touched, taken, pairs);
        auto frozenMasses = [&](std::uint32_t i) -> const FrozenMasses* {
            return (flags[i] & 3) != 0 ? &masses[i] : nullptr;
        };
        const std::uint32_t passes = world_.settings.shockPropagationPasses;
        for (std::uint32_t k = 0; k < passes; ++k) {
            for (const auto& [first, second] : pairs) {
                const std::uint32_t i = solved[first];
                Constraint& c = all[order[i].second];
                const bool freezeA = (flags[i] & 1) != 0;
                const bool freezeB = (flags[i] & 2) != 0;
                // A contact is solved four times in a row. Once a solve changes
                // no bit of its impulses or velocities, each of its points met
                // the state the next solve would meet, in either order, and left
                // it as it was, so the solves left over would change nothing
                // either; they are skipped.
                const FrozenMasses* massesC = frozenMasses(i);
                if (second == NoBody) {
                    WithKind(KindOf(c, freezeA, freezeB), [&](auto kind) {
                        SolveRepeated<decltype(kind)::value>(*this, c, freezeA, freezeB, massesC,
                                                             k);
                    });
                    continue;
                }
                const std::uint32_t j = solved[second];
                Constraint& d = all[order[j].second];
                const bool freezeA2 = (flags[j] & 1) != 0;
                const bool freezeB2 = (flags[j] & 2) != 0;
                const FrozenMasses* massesD = frozenMasses(j);
                WithKind(KindOf(c, freezeA, freezeB), [&](auto kind1) {
                    WithKind(KindOf(d, freezeA2, freezeB2), [&](auto kind2) {
                        SolveTwoRepeated<decltype(kind1)::value, decltype(kind2)::value>(
                            *this, c, freezeA, freezeB, massesC, d, freezeA2, freezeB2, massesD,
                            k);
                    });
                });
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
    // On the solver's register vectors, the same arithmetic in the same order.
    const Columns ia = ColumnsOf(freezeA ? zero : InverseInertia(c.a));
    const Columns ib = ColumnsOf(freezeB ? zero : InverseInertia(c.b));
    const Lanes normal = In(c.normal);
    const Lanes tangent1 = In(c.tangent1);
    const Lanes tangent2 = In(c.tangent2);
    for (std::int32_t i = 0; i < c.count; ++i) {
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
    }
}

void DynamicStepper::Solve(Constraint& c, bool freezeA, bool freezeB, bool reverse) {
    FrozenMasses masses;
    if (freezeA || freezeB) FrozenMassesOf(c, freezeA, freezeB, masses);
    SolveWith(c, freezeA, freezeB, reverse, freezeA || freezeB ? &masses : nullptr);
}

bool DynamicStepper::SolveWith(Constraint& c, bool freezeA, bool freezeB, bool reverse,
                               const FrozenMasses* masses, bool track) {
    bool changed = false;
    WithKind(KindOf(c, freezeA, freezeB), [&](auto kind) {
        constexpr int K = decltype(kind)::value;
        if (track) {
            changed = SolveLane<K, true>(*this, c, freezeA, freezeB, reverse, masses);
        } else {
            SolveLane<K, false>(*this, c, freezeA, freezeB, reverse, masses);
        }
    });
    return changed;
}

void DynamicStepper::SolveTwoWith(Constraint& first, bool freezeA1, bool freezeB1,
                                  const FrozenMasses* masses1, Constraint& second, bool freezeA2,
                                  bool freezeB2, const FrozenMasses* masses2, bool reverse,
                                  bool& changed1, bool& changed2, bool track) {
    // The two contacts share no body either may move, so solving their points
    // in turn gives the same bits as solving one after the other, while the
    // processor works on both chains of arithmetic at once.
    WithKind(KindOf(first, freezeA1, freezeB1), [&](auto kind1) {
        WithKind(KindOf(second, freezeA2, freezeB2), [&](auto kind2) {
            constexpr int K1 = decltype(kind1)::value;
            constexpr int K2 = decltype(kind2)::value;
            if (track) {
                SolveTwoLanes<K1, K2, true>(*this, first, freezeA1, freezeB1, masses1, second,
                                            freezeA2, freezeB2, masses2, reverse, changed1,
                                            changed2);
            } else {
                SolveTwoLanes<K1, K2, false>(*this, first, freezeA1, freezeB1, masses1, second,
                                             freezeA2, freezeB2, masses2, reverse, changed1,
                                             changed2);
            }
        });
    });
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
