// The four-lane point solve. Each operation below stands for the same scalar
// operation in every lane: products, sums, differences, quotients and square
// roots are each rounded once, as the scalar code rounds them, and choices the
// scalar code makes with a branch are made per lane with a mask, computing
// both sides and keeping one. Nothing here reorders a sum.

#include "core/physics/contact_quads.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/physics/physics_step.h"

namespace quorin::core::physics {

// Named inside the unnamed namespace: the library is also built as unity
// sources, where the other files' helpers share this one's scope.
namespace {
namespace quads {

#if defined(__SSE2__)
struct F4 {
    __m128 m;
};

inline F4 Load(const QuadFloats& q) { return {_mm_load_ps(q.v)}; }
inline void Store(QuadFloats& q, F4 x) { _mm_store_ps(q.v, x.m); }
inline F4 Zero() { return {_mm_setzero_ps()}; }
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.m, b.m)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.m, b.m)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.m, b.m)}; }
inline F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.m, b.m)}; }
inline F4 Sqrt(F4 a) { return {_mm_sqrt_ps(a.m)}; }
// std::max(0.0f, x): x where 0 < x, else +0 (NaN and -0 included).
inline F4 AtLeastZero(F4 x) { return {_mm_max_ps(x.m, _mm_setzero_ps())}; }
// -x: the sign bit turned, as the scalar negation does.
inline F4 Negated(F4 x) { return {_mm_xor_ps(x.m, _mm_set1_ps(-0.0f))}; }
// Masks: all bits set in a lane where the condition holds.
inline F4 Greater(F4 a, F4 b) { return {_mm_cmpgt_ps(a.m, b.m)}; }
inline F4 Both(F4 a, F4 b) { return {_mm_and_ps(a.m, b.m)}; }
inline F4 Either(F4 a, F4 b) { return {_mm_or_ps(a.m, b.m)}; }
// m ? a : b per lane.
inline F4 Select(F4 m, F4 a, F4 b) {
    return {_mm_or_ps(_mm_and_ps(m.m, a.m), _mm_andnot_ps(m.m, b.m))};
}
// Lanes whose floats differ in any bit, signed zeros and NaN payloads included.
inline F4 OtherBits(F4 a, F4 b) {
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(a.m), _mm_castps_si128(b.m));
    return {_mm_xor_ps(_mm_castsi128_ps(same), _mm_castsi128_ps(_mm_set1_epi32(-1)))};
}
inline int LaneBits(F4 m) { return _mm_movemask_ps(m.m); }
#else
struct F4 {
    float v[4];
};

template <typename Op>
inline F4 Each(F4 a, F4 b, Op op) {
    F4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = op(a.v[i], b.v[i]);
    return r;
}
inline std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float FromBits(std::uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline F4 Load(const QuadFloats& q) { return {{q.v[0], q.v[1], q.v[2], q.v[3]}}; }
inline void Store(QuadFloats& q, F4 x) { std::memcpy(q.v, x.v, sizeof(q.v)); }
inline F4 Zero() { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
inline F4 operator+(F4 a, F4 b) { return Each(a, b, [](float x, float y) { return x + y; }); }
inline F4 operator-(F4 a, F4 b) { return Each(a, b, [](float x, float y) { return x - y; }); }
inline F4 operator*(F4 a, F4 b) { return Each(a, b, [](float x, float y) { return x * y; }); }
inline F4 operator/(F4 a, F4 b) { return Each(a, b, [](float x, float y) { return x / y; }); }
inline F4 Sqrt(F4 a) {
    for (float& f : a.v) f = std::sqrt(f);
    return a;
}
inline F4 AtLeastZero(F4 a) {
    for (float& f : a.v) f = std::max(0.0f, f);
    return a;
}
inline F4 Negated(F4 a) {
    for (float& f : a.v) f = -f;
    return a;
}
inline F4 Greater(F4 a, F4 b) {
    return Each(a, b, [](float x, float y) { return FromBits(x > y ? ~0u : 0u); });
}
inline F4 Both(F4 a, F4 b) {
    return Each(a, b, [](float x, float y) { return FromBits(Bits(x) & Bits(y)); });
}
inline F4 Either(F4 a, F4 b) {
    return Each(a, b, [](float x, float y) { return FromBits(Bits(x) | Bits(y)); });
}
inline F4 Select(F4 m, F4 a, F4 b) {
    F4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = Bits(m.v[i]) != 0 ? a.v[i] : b.v[i];
    return r;
}
inline F4 OtherBits(F4 a, F4 b) {
    return Each(a, b, [](float x, float y) { return FromBits(Bits(x) != Bits(y) ? ~0u : 0u); });
}
inline int LaneBits(F4 m) {
    int r = 0;
    for (int i = 0; i < 4; ++i) r |= (Bits(m.v[i]) != 0 ? 1 : 0) << i;
    return r;
}
#endif

// Three components of four lanes.
struct V4 {
    F4 x, y, z;
};

inline V4 Load(const QuadFloats (&q)[3]) { return {Load(q[0]), Load(q[1]), Load(q[2])}; }
inline V4 operator+(const V4& a, const V4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V4 operator-(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V4 operator*(const V4& a, F4 s) { return {a.x * s, a.y * s, a.z * s}; }
// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x), as Cross.
inline V4 Cross(const V4& a, const V4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// (a.x b.x + a.y b.y) + a.z b.z, as Dot.
inline F4 Dot(const V4& a, const V4& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
inline V4 Select(F4 m, const V4& a, const V4& b) {
    return {Select(m, a.x, b.x), Select(m, a.y, b.y), Select(m, a.z, b.z)};
}
inline F4 OtherBits(const V4& a, const V4& b) {
    return Either(Either(OtherBits(a.x, b.x), OtherBits(a.y, b.y)), OtherBits(a.z, b.z));
}

// Row k of the product is (m[k].x v.x + m[k].y v.y) + m[k].z v.z, as Mat3's.
struct M4 {
    F4 e[9];
};
inline M4 Load(const QuadFloats (&q)[9]) {
    M4 m;
    for (int i = 0; i < 9; ++i) m.e[i] = Load(q[i]);
    return m;
}
inline V4 operator*(const M4& m, const V4& v) {
    return {(m.e[0] * v.x + m.e[1] * v.y) + m.e[2] * v.z,
            (m.e[3] * v.x + m.e[4] * v.y) + m.e[5] * v.z,
            (m.e[6] * v.x + m.e[7] * v.y) + m.e[8] * v.z};
}

void Put(QuadFloats (&q)[3], int lane, Vec3 v) {
    q[0].v[lane] = v.x;
    q[1].v[lane] = v.y;
    q[2].v[lane] = v.z;
}

void PutMask(QuadFloats& q, int lane, bool on) {
    const std::uint32_t bits = on ? ~0u : 0u;
    std::memcpy(&q.v[lane], &bits, 4);
}

// The bodies' velocities of a group's lanes, loaded before its solves and
// stored after them; only a body its lane moves is stored, and no two lanes
// of a group move the same body.
struct Velocities {
    V4 vA, wA, vB, wB;
};

void Spill(QuadFloats (&q)[3], const V4& v) {
    Store(q[0], v.x);
    Store(q[1], v.y);
    Store(q[2], v.z);
}

#if defined(__SSE2__)
// A body's velocity and angular velocity lie side by side, followed by its
// mass: one unaligned load at the velocity takes (vx, vy, vz, wx) and one at
// the angular velocity's y takes (wy, wz) and two floats that are not used.
// The lanes' loads are turned into rows with shuffles, which move bits and
// do no arithmetic, instead of being written float by float to memory and
// read back whole, which waits on every such read.
static_assert(offsetof(DynamicBody, angularVelocity) == offsetof(DynamicBody, velocity) + 12);
static_assert(offsetof(DynamicBody, angularVelocity) + 20 <= sizeof(DynamicBody));

struct BodyRows {
    V4 v, w;
};

// `first[j]` and `second[j]` are the two loads of lane j's body, zero for a
// lane without one.
inline BodyRows Rows(const __m128 (&first)[4], const __m128 (&second)[4]) {
    __m128 r0 = first[0], r1 = first[1], r2 = first[2], r3 = first[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 low = _mm_unpacklo_ps(second[0], second[1]);   // wy0 wy1 wz0 wz1
    const __m128 high = _mm_unpacklo_ps(second[2], second[3]);  // wy2 wy3 wz2 wz3
    return {{{r0}, {r1}, {r2}}, {{r3}, {_mm_movelh_ps(low, high)}, {_mm_movehl_ps(high, low)}}};
}

Velocities LoadVelocities(const DynamicStepper& stepper, const ContactQuads::Group& g) {
    __m128 a1[4], a2[4], b1[4], b2[4];
    for (int j = 0; j < 4; ++j) {
        a1[j] = a2[j] = b1[j] = b2[j] = _mm_setzero_ps();
    }
    for (int j = 0; j < g.lanes; ++j) {
        const DynamicBody& a = stepper.BodyAt(g.bodyA[j]);
        a1[j] = _mm_loadu_ps(&a.velocity.x);
        a2[j] = _mm_loadu_ps(&a.angularVelocity.y);
        if (g.bodyB[j] != StaticWorldSlot) {
            const DynamicBody& b = stepper.BodyAt(g.bodyB[j]);
            b1[j] = _mm_loadu_ps(&b.velocity.x);
            b2[j] = _mm_loadu_ps(&b.angularVelocity.y);
        }
    }
    const BodyRows rowsA = Rows(a1, a2);
    const BodyRows rowsB = Rows(b1, b2);
    return {rowsA.v, rowsA.w, rowsB.v, rowsB.w};
}

// The other way: lane j's (vx, vy, vz, wx) stored whole at its velocity and
// (wy, wz) after them, touching nothing past the angular velocity.
inline void StoreBodies(DynamicStepper& stepper, const std::uint32_t* bodies, const bool* store,
                        std::int32_t lanes, const V4& v, const V4& w) {
    __m128 r0 = v.x.m, r1 = v.y.m, r2 = v.z.m, r3 = w.x.m;
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 first[4] = {r0, r1, r2, r3};
    const __m128 low = _mm_unpacklo_ps(w.y.m, w.z.m);   // wy0 wz0 wy1 wz1
    const __m128 high = _mm_unpackhi_ps(w.y.m, w.z.m);  // wy2 wz2 wy3 wz3
    for (std::int32_t j = 0; j < lanes; ++j) {
        if (!store[j]) continue;
        DynamicBody& body = stepper.BodyAt(bodies[j]);
        _mm_storeu_ps(&body.velocity.x, first[j]);
        __m64* rest = reinterpret_cast<__m64*>(&body.angularVelocity.y);
        const __m128 pair = j < 2 ? low : high;
        if ((j & 1) == 0) {
            _mm_storel_pi(rest, pair);
        } else {
            _mm_storeh_pi(rest, pair);
        }
    }
}

void StoreVelocities(DynamicStepper& stepper, const ContactQuads::Group& g, const Velocities& s) {
    StoreBodies(stepper, g.bodyA, g.storeA, g.lanes, s.vA, s.wA);
    StoreBodies(stepper, g.bodyB, g.storeB, g.lanes, s.vB, s.wB);
}
#else
Velocities LoadVelocities(const DynamicStepper& stepper, const ContactQuads::Group& g) {
    QuadFloats vA[3], wA[3], vB[3], wB[3];
    for (int j = 0; j < g.lanes; ++j) {
        const DynamicBody& a = stepper.BodyAt(g.bodyA[j]);
        Put(vA, j, a.velocity);
        Put(wA, j, a.angularVelocity);
        if (g.bodyB[j] != StaticWorldSlot) {
            const DynamicBody& b = stepper.BodyAt(g.bodyB[j]);
            Put(vB, j, b.velocity);
            Put(wB, j, b.angularVelocity);
        }
    }
    return {Load(vA), Load(wA), Load(vB), Load(wB)};
}

Vec3 LaneOf(const QuadFloats (&q)[3], int lane) { return {q[0].v[lane], q[1].v[lane], q[2].v[lane]}; }

void StoreVelocities(DynamicStepper& stepper, const ContactQuads::Group& g, const Velocities& s) {
    QuadFloats vA[3], wA[3], vB[3], wB[3];
    Spill(vA, s.vA);
    Spill(wA, s.wA);
    Spill(vB, s.vB);
    Spill(wB, s.wB);
    for (int j = 0; j < g.lanes; ++j) {
        if (g.storeA[j]) {
            DynamicBody& a = stepper.BodyAt(g.bodyA[j]);
            a.velocity = LaneOf(vA, j);
            a.angularVelocity = LaneOf(wA, j);
        }
        if (g.storeB[j]) {
            DynamicBody& b = stepper.BodyAt(g.bodyB[j]);
            b.velocity = LaneOf(vB, j);
            b.angularVelocity = LaneOf(wB, j);
        }
    }
}
#endif

// The kinds of group. A group holds contacts of one kind, so the tests on
// the lanes' flags are settled when its solve is compiled: 0 a body on static
// geometry, 1 two bodies both moved, 2 and 3 two bodies of which the first or
// the second is frozen; 4 and 5 read the flags per lane with masks, without
// and with a frozen body. Every kind does the same arithmetic in each lane.
template <int Kind>
struct Shape {
    static constexpr bool Frozen = Kind == 2 || Kind == 3 || Kind == 5;
    static constexpr bool Masked = Kind >= 4;  // hasB, moveA and moveB per lane
    static constexpr bool HasB = Kind != 0;
    static constexpr bool MoveA = Kind != 2;
    static constexpr bool MoveB = Kind != 0 && Kind != 3;
    // The side that no lane of the group moves, in the kinds that settle it:
    // its velocity at a point is then the same in every solve of a shock pass.
    static constexpr bool StillA = Kind == 2;
    static constexpr bool StillB = Kind == 3;
};

int KindOf(const QuadItem& item) {
    const Constraint& c = *item.contact;
    const bool hasB = c.b != StaticWorldSlot;
    const bool frozen = item.freezeA || item.freezeB;
    const bool moveA = !item.freezeA && c.inverseMassA > 0.0f;
    const bool moveB = hasB && !item.freezeB && c.inverseMassB > 0.0f;
    if (!frozen && !hasB && moveA) return 0;
    if (!frozen && hasB && moveA && moveB) return 1;
    if (frozen && hasB && !moveA && moveB) return 2;
    if (frozen && hasB && moveA && !moveB) return 3;
    return frozen ? 5 : 4;
}

// The velocity at each point slot of the side a frozen group never moves,
// worked out once for all the solves of a shock pass: the body is only read
// there, so every solve would work out the same bits again.
struct StillSide {
    V4 at[4];
};

template <int Kind>
[[gnu::always_inline]] inline void MeasureStill(const ContactQuads::Group& g,
                                                const ContactQuads::Point* points,
                                                const Velocities& s, StillSide& still) {
    using S = Shape<Kind>;
    for (std::int32_t q = 0; q < g.slots; ++q) {
        if constexpr (S::StillA) still.at[q] = s.vA + Cross(s.wA, Load(points[q].rA));
        if constexpr (S::StillB) still.at[q] = s.vB + Cross(s.wB, Load(points[q].rB));
    }
}

// Point q of every lane where `act` is set: friction first, then the normal
// impulse; in a frozen group, the masses that leave the frozen body out and
// the impulses applied one direction at a time. `still` is the point's
// velocity of the side the group never moves, where the kind has one. With
// `Track`, adds to `changed` the lanes in which some bit of the point's
// impulses changed; the moved velocities are compared once per solve, by
// the caller.
template <int Kind, bool Track>
[[gnu::always_inline]] inline void SolveSlot(const ContactQuads::Group& g, ContactQuads::Point& p,
                                             Velocities& s, F4 act, F4& changed,
                                             const V4& still) {
    using S = Shape<Kind>;
    const V4 normal = Load(g.normal);
    const V4 tangent1 = Load(g.tangent1);
    const V4 tangent2 = Load(g.tangent2);
    const F4 moveA = S::Masked ? Both(act, Load(g.moveA)) : act;
    const F4 moveB = S::Masked ? Both(act, Load(g.moveB)) : act;
    const F4 mA = Load(g.massA);
    const F4 mB = Load(g.massB);
    const V4 rA = Load(p.rA);
    const V4 rB = Load(p.rB);
    const V4 zero{Zero(), Zero(), Zero()};
    auto velocityA = [&](const V4& v, const V4& w) __attribute__((always_inline)) {
        if constexpr (S::StillA) return still;
        return v + Cross(w, rA);
    };
    // A lane without body B sees it still: exactly +0, as the scalar code's.
    auto velocityB = [&](const V4& v, const V4& w) __attribute__((always_inline)) {
        if constexpr (S::StillB) return still;
        if constexpr (!S::HasB) return zero;
        if constexpr (S::Masked) return Select(Load(g.hasB), v + Cross(w, rB), zero);
        return v + Cross(w, rB);
    };
    const F4 t1 = Load(p.tangentImpulse1);
    const F4 t2 = Load(p.tangentImpulse2);
    const F4 n = Load(p.normalImpulse);
    const F4 f00 = Load(p.friction00);
    const F4 f01 = Load(p.friction01);
    const F4 f11 = Load(p.friction11);
    const V4 dv = velocityB(s.vB, s.wB) - velocityA(s.vA, s.wA);
    const F4 vt1 = Dot(tangent1, dv);
    const F4 vt2 = Dot(tangent2, dv);
    F4 l1 = t1 - (f00 * vt1 + f01 * vt2);
    F4 l2 = t2 - (f01 * vt1 + f11 * vt2);
    const F4 limit = Load(g.friction) * n;
    const F4 sq = l1 * l1 + l2 * l2;
    const F4 over = Greater(sq, limit * limit);
    // A resting contact's friction mostly stays inside its circle: then the
    // root and the quotient, the slowest links of the chain from one point
    // to the next, are not waited for. A lane that does not act keeps its
    // impulses and velocities whatever it works out here.
    if (LaneBits(Both(over, act)) != 0) {
        const F4 scale = limit / Sqrt(sq);
        l1 = Select(over, l1 * scale, l1);
        l2 = Select(over, l2 * scale, l2);
    }
    const F4 d1 = l1 - t1;
    const F4 d2 = l2 - t2;
    const F4 newT1 = Select(act, l1, t1);
    const F4 newT2 = Select(act, l2, t2);
    Store(p.tangentImpulse1, newT1);
    Store(p.tangentImpulse2, newT2);
    F4 ln;
    Velocities next = s;
    if constexpr (!S::Frozen) {
        const V4 t = tangent1 * d1 + tangent2 * d2;
        const F4 vn = (Dot(normal, dv) + d1 * Load(p.coupling1)) + d2 * Load(p.coupling2);
        ln = AtLeastZero(n - (vn + Load(p.bias)) * Load(p.normalMass));
        const F4 dn = ln - n;
        if constexpr (S::MoveA) {
            const V4 vA1 = s.vA - t * mA;
            const V4 wA1 = s.wA - (Load(p.turnA1) * d1 + Load(p.turnA2) * d2);
            next.vA = Select(moveA, vA1 - normal * (mA * dn), s.vA);
            next.wA = Select(moveA, wA1 - Load(p.turnAn) * dn, s.wA);
        }
        if constexpr (S::MoveB) {
            const V4 vB1 = s.vB + t * mB;
            const V4 wB1 = s.wB + (Load(p.turnB1) * d1 + Load(p.turnB2) * d2);
            next.vB = Select(moveB, vB1 + normal * (mB * dn), s.vB);
            next.wB = Select(moveB, wB1 + Load(p.turnBn) * dn, s.wB);
        }
    } else {
        V4 vA = s.vA, wA = s.wA, vB = s.vB, wB = s.wB;
        auto push = [&](const V4& impulse) __attribute__((always_inline)) {
            if constexpr (S::MoveA) {
                vA = vA - impulse * mA;
                wA = wA - Load(g.inertiaA) * Cross(rA, impulse);
            }
            if constexpr (S::MoveB) {
                vB = vB + impulse * mB;
                wB = wB + Load(g.inertiaB) * Cross(rB, impulse);
            }
        };
        // Lanes that do not move a body keep its velocities as they were.
        auto keep = [&](const V4& vA0, const V4& wA0, const V4& vB0, const V4& wB0)
                        __attribute__((always_inline)) {
            if constexpr (S::MoveA) {
                vA = Select(moveA, vA, vA0);
                wA = Select(moveA, wA, wA0);
            }
            if constexpr (S::MoveB) {
                vB = Select(moveB, vB, vB0);
                wB = Select(moveB, wB, wB0);
            }
        };
        // A lane that does not act is put back once, at the end: what it
        // works out in between (dv2 and its normal impulse) is not kept.
        push(tangent1 * d1);
        push(tangent2 * d2);
        const V4 dv2 = velocityB(vB, wB) - velocityA(vA, wA);
        const F4 k = Load(p.normalMass);
        const F4 change =
            Select(Greater(k, Zero()), Negated(Dot(normal, dv2) + Load(p.bias)) / k, Zero());
        ln = AtLeastZero(n + change);
        const F4 dn = ln - n;
        push(normal * dn);
        keep(s.vA, s.wA, s.vB, s.wB);
        next.vA = vA;
        next.wA = wA;
        next.vB = vB;
        next.wB = wB;
    }
    const F4 newN = Select(act, ln, n);
    Store(p.normalImpulse, newN);
    if constexpr (Track) {
        changed = Either(changed, Either(Either(OtherBits(newT1, t1), OtherBits(newT2, t2)),
                                         OtherBits(newN, n)));
    }
    s = next;
}

// Point q of a group whose lanes all hold the same side still (kinds 2 and
// 3): SolveSlot's arithmetic for them, on the moved side's velocities `v`
// and `w` alone, so that what runs from one point to the next fits in the
// registers. With `All`, every lane of the group acts here and nothing needs
// putting back.
template <int Kind, bool Track, bool All>
[[gnu::always_inline]] inline void SolveStillSlot(const ContactQuads::Group& g,
                                                  ContactQuads::Point& p, V4& v, V4& w, F4 act,
                                                  F4& changed, const V4& still) {
    using S = Shape<Kind>;
    static_assert(S::StillA || S::StillB);
    constexpr bool MovesB = S::StillA;
    const V4 r = MovesB ? Load(p.rB) : Load(p.rA);
    const F4 m = MovesB ? Load(g.massB) : Load(g.massA);
    const QuadFloats(&inertia)[9] = MovesB ? g.inertiaB : g.inertiaA;
    // dv = (vB + wB x rB) - (vA + wA x rA), one side of it still.
    auto relative = [&]() __attribute__((always_inline)) {
        const V4 moved = v + Cross(w, r);
        if constexpr (MovesB) return moved - still;
        return still - moved;
    };
    auto push = [&](const V4& impulse) __attribute__((always_inline)) {
        const V4 turn = Load(inertia) * Cross(r, impulse);
        if constexpr (MovesB) {
            v = v + impulse * m;
            w = w + turn;
        } else {
            v = v - impulse * m;
            w = w - turn;
        }
    };
    const V4 v0 = v;
    const V4 w0 = w;
    const F4 t1 = Load(p.tangentImpulse1);
    const F4 t2 = Load(p.tangentImpulse2);
    const F4 n = Load(p.normalImpulse);
    const V4 dv = relative();
    const V4 tangent1 = Load(g.tangent1);
    const V4 tangent2 = Load(g.tangent2);
    const F4 vt1 = Dot(tangent1, dv);
    const F4 vt2 = Dot(tangent2, dv);
    const F4 f01 = Load(p.friction01);
    F4 l1 = t1 - (Load(p.friction00) * vt1 + f01 * vt2);
    F4 l2 = t2 - (f01 * vt1 + Load(p.friction11) * vt2);
    const F4 limit = Load(g.friction) * n;
    const F4 sq = l1 * l1 + l2 * l2;
    const F4 over = Greater(sq, limit * limit);
    if (LaneBits(All ? over : Both(over, act)) != 0) {
        const F4 scale = limit / Sqrt(sq);
        l1 = Select(over, l1 * scale, l1);
        l2 = Select(over, l2 * scale, l2);
    }
    const F4 d1 = l1 - t1;
    const F4 d2 = l2 - t2;
    push(tangent1 * d1);
    push(tangent2 * d2);
    const V4 normal = Load(g.normal);
    const F4 k = Load(p.normalMass);
    const F4 change =
        Select(Greater(k, Zero()), Negated(Dot(normal, relative()) + Load(p.bias)) / k, Zero());
    const F4 ln = AtLeastZero(n + change);
    push(normal * (ln - n));
    const F4 newT1 = All ? l1 : Select(act, l1, t1);
    const F4 newT2 = All ? l2 : Select(act, l2, t2);
    const F4 newN = All ? ln : Select(act, ln, n);
    if constexpr (!All) {
        v = Select(act, v, v0);
        w = Select(act, w, w0);
    }
    Store(p.tangentImpulse1, newT1);
    Store(p.tangentImpulse2, newT2);
    Store(p.normalImpulse, newN);
    if constexpr (Track) {
        changed = Either(changed, Either(Either(OtherBits(newT1, t1), OtherBits(newT2, t2)),
                                         OtherBits(newN, n)));
    }
}

// The lanes whose moved velocities differ in some bit from `before`. In a
// lane none of whose impulses changed during a solve, every change applied
// was +0 or NaN, which can turn a -0 into +0 or a value into NaN but never
// back: such a lane's velocities changed at some point of the solve exactly
// when they differ at its end, so one look at the end serves for all points.
template <int Kind>
[[gnu::always_inline]] inline F4 MovedOtherBits(const Velocities& before, const Velocities& after) {
    using S = Shape<Kind>;
    F4 any = Zero();
    if constexpr (S::MoveA) {
        any = Either(any, Either(OtherBits(after.vA, before.vA), OtherBits(after.wA, before.wA)));
    }
    if constexpr (S::MoveB) {
        any = Either(any, Either(OtherBits(after.vB, before.vB), OtherBits(after.wB, before.wB)));
    }
    return any;
}

// One solve of every lane in `lanes`, its points in order or reversed;
// returns the lanes in which something changed. Once every lane has changed,
// the rest of its points are solved without looking.
template <int Kind, bool Track>
[[gnu::always_inline]] inline F4 SolveGroupOnce(const ContactQuads::Group& g,
                                                ContactQuads::Point* points, Velocities& s,
                                                F4 lanes, bool reverse, const StillSide& still) {
    F4 changed = Zero();
    const int all = LaneBits(lanes);
    const Velocities before = s;
    using S = Shape<Kind>;
    // The lanes the group holds: where every one of them acts, no lane's
    // values need putting back.
    const int held = LaneBits(Load(g.slotUsed[0]));
    // The moved side's velocities of a kind with a still side, held apart
    // from `s` so that the points' stores, which may alias it, do not send
    // them through memory at every step.
    V4 v = S::StillA ? s.vB : s.vA;
    V4 w = S::StillA ? s.wB : s.wA;
    for (std::int32_t step = 0; step < g.slots; ++step) {
        const std::int32_t q = reverse ? g.slots - 1 - step : step;
        // A lane with fewer points than the group's most skips the slots it
        // lacks: in reverse its first point is still its last one.
        const F4 act = Both(lanes, Load(g.slotUsed[q]));
        if constexpr (S::StillA || S::StillB) {
            const bool every = LaneBits(act) == held;
            if (Track && LaneBits(changed) != all) {
                if (every) {
                    SolveStillSlot<Kind, true, true>(g, points[q], v, w, act, changed, still.at[q]);
                } else {
                    SolveStillSlot<Kind, true, false>(g, points[q], v, w, act, changed,
                                                      still.at[q]);
                }
            } else if (every) {
                SolveStillSlot<Kind, false, true>(g, points[q], v, w, act, changed, still.at[q]);
            } else {
                SolveStillSlot<Kind, false, false>(g, points[q], v, w, act, changed, still.at[q]);
            }
            continue;
        }
        if (Track && LaneBits(changed) != all) {
            SolveSlot<Kind, true>(g, points[q], s, act, changed, still.at[q]);
        } else {
            SolveSlot<Kind, false>(g, points[q], s, act, changed, still.at[q]);
        }
    }
    if constexpr (S::StillA) {
        s.vB = v;
        s.wB = w;
    } else if constexpr (S::StillB) {
        s.vA = v;
        s.wA = w;
    }
    if (Track && LaneBits(changed) != all) changed = Either(changed, MovedOtherBits<Kind>(before, s));
    return changed;
}

// Calls f with the group's kind as a compile-time constant.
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
        case 4:
            f(std::integral_constant<int, 4>{});
            break;
        default:
            f(std::integral_constant<int, 5>{});
            break;
    }
}

// One pass's solve of a group: its velocities in, every lane's points, its
// velocities out.
[[gnu::always_inline]] inline void SolveGroup(DynamicStepper& stepper,
                                              const ContactQuads::Group& g,
                                              ContactQuads::Point* points, bool reverse) {
    Velocities s = LoadVelocities(stepper, g);
    const F4 lanes = Load(g.slotUsed[0]);
    WithKind(g.kind, [&](auto kind) {
        constexpr int Kind = decltype(kind)::value;
        StillSide still;  // nothing to work out in the kinds that move both sides
        MeasureStill<Kind>(g, points, s, still);
        SolveGroupOnce<Kind, false>(g, points, s, lanes, reverse, still);
    });
    StoreVelocities(stepper, g, s);
}

// Whether a group's bodies stand as its last shock pass left them, to the
// bit, in the lanes it holds: the others hold no body, and what a solve left
// in them is not the group's (see Fill).
inline bool Unmoved(const ContactQuads::Group& g, const ContactQuads::Settled& settled,
                    const Velocities& s) {
    const V4* now[4] = {&s.vA, &s.wA, &s.vB, &s.wB};
    F4 other = Zero();
    for (int i = 0; i < 4; ++i)
        other = Either(other, OtherBits(*now[i], Load(settled.velocity[i])));
    return LaneBits(Both(other, Load(g.slotUsed[0]))) == 0;
}

// Shock pass k of a group: up to four solves, each turned from the last.
// `settled` carries from one pass of the phase to the next whether every
// lane ended still and the velocities it ended with. Returns the point
// solves it did, the lanes' points summed over each solve.
[[gnu::always_inline]] inline std::uint32_t SolveGroupRepeated(DynamicStepper& stepper,
                                                               const ContactQuads::Group& g,
                                                               ContactQuads::Point* points,
                                                               std::uint32_t k,
                                                               ContactQuads::Settled& settled) {
    Velocities s = LoadVelocities(stepper, g);
    // A group whose every lane ended the last pass with a solve that changed
    // nothing holds impulses and velocities that each of its point solves
    // leaves as they are, in either order. Its impulses are its own; when its
    // bodies' velocities are also those it left, this pass would change
    // nothing either, and it is not solved.
    if (k > 0 && settled.still && Unmoved(g, settled, s)) return 0;
    // Once a solve changes no bit of a lane, each of its points met the
    // state the next solve would meet and left it as it was, so the solves
    // left over would change nothing either; the lane stops.
    bool ended = false;
    std::uint32_t solved = 0;
    WithKind(g.kind, [&](auto kind) {
        constexpr int Kind = decltype(kind)::value;
        StillSide still;
        MeasureStill<Kind>(g, points, s, still);
        F4 more = Load(g.slotUsed[0]);
        for (std::uint32_t l = 0; l < 4 && LaneBits(more) != 0; ++l) {
            const bool reverse = ((k + l) & 1u) != 0;
            solved += g.pointsOf[LaneBits(more)];
            more = Both(more, SolveGroupOnce<Kind, true>(g, points, s, more, reverse, still));
        }
        ended = LaneBits(more) == 0;
    });
    settled.still = ended;
    if (ended) {
        Spill(settled.velocity[0], s.vA);
        Spill(settled.velocity[1], s.wA);
        Spill(settled.velocity[2], s.vB);
        Spill(settled.velocity[3], s.wB);
    }
    StoreVelocities(stepper, g, s);
    return solved;
}

// One group's part in a solve taken together with another group's: what
// SolveGroupOnce does for it, one point slot at a time; with `Track`, every
// slot is tracked (which changes only what is looked at, never a value).
template <int Kind, bool Track>
struct OneSolve {
    using S = Shape<Kind>;
    static constexpr bool Still = S::StillA || S::StillB;
    const ContactQuads::Group& g;
    ContactQuads::Point* points;
    Velocities& s;
    const StillSide& still;
    F4 lanes;
    F4 changed;
    Velocities before;
    int held;
    V4 v;  // the moved side's velocities of a kind with a still side
    V4 w;

    [[gnu::always_inline]] OneSolve(const ContactQuads::Group& group,
                                    ContactQuads::Point* groupPoints, Velocities& velocities,
                                    const StillSide& stillSide, F4 going)
        : g(group),
          points(groupPoints),
          s(velocities),
          still(stillSide),
          lanes(going),
          changed(Zero()),
          before(velocities),
          held(LaneBits(Load(group.slotUsed[0]))),
          v(S::StillA ? velocities.vB : velocities.vA),
          w(S::StillA ? velocities.wB : velocities.wA) {}

    [[gnu::always_inline]] void Slot(std::int32_t step, bool reverse) {
        if (step >= g.slots) return;
        const std::int32_t q = reverse ? g.slots - 1 - step : step;
        const F4 act = Both(lanes, Load(g.slotUsed[q]));
        if constexpr (Still) {
            if (LaneBits(act) == held) {
                SolveStillSlot<Kind, Track, true>(g, points[q], v, w, act, changed, still.at[q]);
            } else {
                SolveStillSlot<Kind, Track, false>(g, points[q], v, w, act, changed, still.at[q]);
            }
        } else {
            SolveSlot<Kind, Track>(g, points[q], s, act, changed, still.at[q]);
        }
    }

    // The lanes in which something changed.
    [[gnu::always_inline]] F4 End() {
        if constexpr (S::StillA) {
            s.vB = v;
            s.wB = w;
        } else if constexpr (S::StillB) {
            s.vA = v;
            s.wA = w;
        }
        if (Track && LaneBits(changed) != LaneBits(lanes)) {
            changed = Either(changed, MovedOtherBits<Kind>(before, s));
        }
        return changed;
    }
};

// Solves one group's lanes and another's, their point slots in turn.
template <int K0, int K1, bool Track>
[[gnu::always_inline]] inline void SolveTogether(OneSolve<K0, Track>& one0,
                                                 OneSolve<K1, Track>& one1, bool reverse) {
    const std::int32_t steps = std::max(one0.g.slots, one1.g.slots);
    for (std::int32_t step = 0; step < steps; ++step) {
        one0.Slot(step, reverse);
        one1.Slot(step, reverse);
    }
}

// The kinds two groups may be solved together in: those settled when the
// solve is compiled.
constexpr bool Interleaved(int kind) { return kind >= 0 && kind <= 3; }

// Calls f with both groups' kinds as compile-time constants and the still
// side of each measured, when both kinds may be solved together.
template <typename F>
[[gnu::always_inline]] inline void WithPairedKinds(const ContactQuads::Group& g0,
                                                   const ContactQuads::Point* points0,
                                                   const Velocities& s0,
                                                   const ContactQuads::Group& g1,
                                                   const ContactQuads::Point* points1,
                                                   const Velocities& s1, F&& f) {
    WithKind(g0.kind, [&](auto kind0) {
        WithKind(g1.kind, [&](auto kind1) {
            constexpr int K0 = decltype(kind0)::value;
            constexpr int K1 = decltype(kind1)::value;
            if constexpr (Interleaved(K0) && Interleaved(K1)) {
                StillSide still0;
                StillSide still1;
                MeasureStill<K0>(g0, points0, s0, still0);
                MeasureStill<K1>(g1, points1, s1, still1);
                f(kind0, kind1, still0, still1);
            }
        });
    });
}

// A pass of the velocity stage over two groups that Pair found commute, as
// SolveGroup does for each, their point slots in turn (see SolveTwoRepeated).
inline void SolveTwo(DynamicStepper& stepper, const ContactQuads::Group& g0,
                     ContactQuads::Point* points0, const ContactQuads::Group& g1,
                     ContactQuads::Point* points1, bool reverse) {
    Velocities s0 = LoadVelocities(stepper, g0);
    Velocities s1 = LoadVelocities(stepper, g1);
    WithPairedKinds(g0, points0, s0, g1, points1, s1,
                    [&](auto kind0, auto kind1, const StillSide& still0, const StillSide& still1) {
                        constexpr int K0 = decltype(kind0)::value;
                        constexpr int K1 = decltype(kind1)::value;
                        OneSolve<K0, false> one0(g0, points0, s0, still0, Load(g0.slotUsed[0]));
                        OneSolve<K1, false> one1(g1, points1, s1, still1, Load(g1.slotUsed[0]));
                        SolveTogether(one0, one1, reverse);
                        one0.End();
                        one1.End();
                    });
    StoreVelocities(stepper, g0, s0);
    StoreVelocities(stepper, g1, s1);
}

// Shock pass k of two groups that Pair found commute: what
// SolveGroupRepeated does for each, their solves taken together while both
// go on, their point slots in turn. Neither reads what the other writes, so
// the bits are those of one group after the other. A group's chain of
// dependent operations from one point to the next leaves the processor
// waiting most of the time; the other group's chain fills those waits.
// Gives the point solves of each in `solved`.
inline void SolveTwoRepeated(DynamicStepper& stepper, const ContactQuads::Group& g0,
                             ContactQuads::Point* points0, ContactQuads::Settled& settled0,
                             const ContactQuads::Group& g1, ContactQuads::Point* points1,
                             ContactQuads::Settled& settled1, std::uint32_t k,
                             std::uint32_t (&solved)[2]) {
    // In the plain order the first is solved before the second loads its
    // bodies; they commute, so the second reads the same velocities either way.
    Velocities s0 = LoadVelocities(stepper, g0);
    Velocities s1 = LoadVelocities(stepper, g1);
    if (k > 0 && ((settled0.still && Unmoved(g0, settled0, s0)) ||
                  (settled1.still && Unmoved(g1, settled1, s1)))) {
        solved[0] = SolveGroupRepeated(stepper, g0, points0, k, settled0);
        solved[1] = SolveGroupRepeated(stepper, g1, points1, k, settled1);
        return;
    }
    solved[0] = 0;
    solved[1] = 0;
    bool ended[2] = {false, false};
    WithPairedKinds(g0, points0, s0, g1, points1, s1, [&](auto kind0, auto kind1,
                                                          const StillSide& still0,
                                                          const StillSide& still1) {
        constexpr int K0 = decltype(kind0)::value;
        constexpr int K1 = decltype(kind1)::value;
        F4 more0 = Load(g0.slotUsed[0]);
        F4 more1 = Load(g1.slotUsed[0]);
        for (std::uint32_t l = 0; l < 4; ++l) {
            const bool go0 = LaneBits(more0) != 0;
            const bool go1 = LaneBits(more1) != 0;
            if (!go0 && !go1) break;
            const bool reverse = ((k + l) & 1u) != 0;
            if (go0) solved[0] += g0.pointsOf[LaneBits(more0)];
            if (go1) solved[1] += g1.pointsOf[LaneBits(more1)];
            if (go0 && go1) {
                OneSolve<K0, true> one0(g0, points0, s0, still0, more0);
                OneSolve<K1, true> one1(g1, points1, s1, still1, more1);
                SolveTogether(one0, one1, reverse);
                more0 = Both(more0, one0.End());
                more1 = Both(more1, one1.End());
            } else if (go0) {
                more0 = Both(more0, SolveGroupOnce<K0, true>(g0, points0, s0, more0,
                                                             reverse, still0));
            } else {
                more1 = Both(more1, SolveGroupOnce<K1, true>(g1, points1, s1, more1,
                                                             reverse, still1));
            }
        }
        ended[0] = LaneBits(more0) == 0;
        ended[1] = LaneBits(more1) == 0;
    });
    ContactQuads::Settled* settled[2] = {&settled0, &settled1};
    const Velocities* s[2] = {&s0, &s1};
    for (int i = 0; i < 2; ++i) {
        settled[i]->still = ended[i];
        if (ended[i]) {
            Spill(settled[i]->velocity[0], s[i]->vA);
            Spill(settled[i]->velocity[1], s[i]->wA);
            Spill(settled[i]->velocity[2], s[i]->vB);
            Spill(settled[i]->velocity[3], s[i]->wB);
        }
    }
    StoreVelocities(stepper, g0, s0);
    StoreVelocities(stepper, g1, s1);
}

// Whether a group's contacts have a frozen body.
inline bool FrozenKind(int kind) { return kind == 2 || kind == 3 || kind == 5; }

inline void Count(ContactQuads::Solves& solves, const ContactQuads::Group& g,
                  std::uint32_t solved) {
    (FrozenKind(g.kind) ? solves.frozen : solves.free) += solved;
}

// How many times a thread with nothing to run looks again, a pause apart,
// before it blocks: about as long as a group takes, so the usual wait for a
// neighbour's group ends in the spin, and a longer one (the other thread is
// off its core) costs no core.
constexpr std::uint32_t SpinsBeforeBlocking = 512;

inline void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Whether a contact of kind `kind` may run in a group of kind `group`: its
// own, or the masked kind of its family (4 without a frozen body, 5 with).
inline bool Joins(int kind, int group) {
    if (kind == group) return true;
    if (group == 4) return kind == 0 || kind == 1;
    if (group == 5) return kind == 2 || kind == 3;
    return false;
}

constexpr std::uint32_t NoBody = 0xFFFFFFFFu;

ContactQuads::Touch TouchOf(const QuadItem& item) {
    const Constraint& c = *item.contact;
    ContactQuads::Touch t;
    t.read[0] = c.inverseMassA > 0.0f ? c.a : NoBody;
    t.read[1] = c.b != StaticWorldSlot && c.inverseMassB > 0.0f ? c.b : NoBody;
    t.move[0] = item.freezeA ? NoBody : t.read[0];
    t.move[1] = item.freezeB ? NoBody : t.read[1];
    return t;
}

}  // namespace quads
}  // namespace

void ContactQuads::Place(std::span<const QuadItem> items, std::uint32_t slotCount) {
    using namespace quads;
    const std::size_t n = items.size();
    if (lastRead_.size() < slotCount) {
        lastRead_.resize(slotCount, 0);
        lastMove_.resize(slotCount, 0);
    }
    // Two contacts commute when neither moves a body the other reads: solved
    // in either order they give the same bits. A contact's level is one more
    // than the highest level of the earlier contacts it does not commute
    // with, so solving level by level keeps every such pair in the order's
    // order, and the contacts of one level may go side by side in any order.
    // lastRead_ and lastMove_ hold, per body, one more than the highest level
    // of a contact so far that reads or moves it.
    placed_.resize(n);
    touches_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        touches_[i] = TouchOf(items[i]);
        for (const std::uint32_t b : touches_[i].read) {
            if (b != NoBody) lastRead_[b] = lastMove_[b] = 0;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Touch& t = touches_[i];
        std::uint32_t level = 0;
        for (const std::uint32_t b : t.read) {
            if (b != NoBody) level = std::max(level, lastMove_[b]);
        }
        for (const std::uint32_t b : t.move) {
            if (b != NoBody) level = std::max(level, lastRead_[b]);
        }
        for (const std::uint32_t b : t.read) {
            if (b != NoBody) lastRead_[b] = std::max(lastRead_[b], level + 1);
        }
        for (const std::uint32_t b : t.move) {
            if (b != NoBody) lastMove_[b] = std::max(lastMove_[b], level + 1);
        }
        Placed& p = placed_[i];
        p.level = level;
        p.region = 0;
        p.kind = static_cast<std::uint8_t>(KindOf(items[i]));
        p.count = static_cast<std::uint8_t>(items[i].contact->count);
        p.item = static_cast<std::uint32_t>(i);
    }
}

void ContactQuads::Plan(bool shared) {
    using namespace quads;
    const std::size_t n = placed_.size();
    // Within a level, contacts of one kind and as many points go together: a
    // group does one kind's arithmetic and runs as many point slots as its
    // longest contact.
    // A shared build keeps each slab's groups together first.
    // Ordered by slab, level, kind, most points first, then list position:
    // counted out by kind and points, then by slab and level, each pass
    // keeping the order of the one before; placed_ starts in list order.
    {
        std::uint32_t levels = 0;
        for (const Placed& p : placed_) levels = std::max(levels, p.level + 1);
        constexpr std::uint32_t Shapes = 6 * 5;  // kinds 0 to 5, 0 to 4 points
        auto shapeOf = [](const Placed& p) { return p.kind * 5u + (4u - p.count); };
        auto slabLevelOf = [levels](const Placed& p) { return p.region * levels + p.level; };
        Resize(sortedPlaced_, n);
        auto countOut = [&](std::vector<Placed>& from, std::vector<Placed>& to, std::size_t buckets,
                            auto&& bucketOf) {
            Refill(bucketStart_, buckets + 1, std::uint32_t{0});
            for (const Placed& p : from) ++bucketStart_[bucketOf(p) + 1];
            for (std::size_t b = 1; b <= buckets; ++b) bucketStart_[b] += bucketStart_[b - 1];
            for (const Placed& p : from) to[bucketStart_[bucketOf(p)]++] = p;
        };
        countOut(placed_, sortedPlaced_, Shapes, shapeOf);
        countOut(sortedPlaced_, placed_, static_cast<std::size_t>(Regions) * levels, slabLevelOf);
    }
    // The groups in the order they run. Within a level the full groups run
    // first and the last, short group of each kind after them; a short group
    // then takes contacts of the next level that commute with its own
    // members and with those of the short groups after it. Contacts of one
    // level commute with each other, and every contact the taken one does not
    // commute with either ran before or is still to run after it, so it may
    // run there.
    plan_.clear();
    auto conflict = [&](std::uint32_t x, std::uint32_t y) {
        const Touch& a = touches_[x];
        const Touch& b = touches_[y];
        for (const std::uint32_t m : a.move) {
            if (m != NoBody && (m == b.read[0] || m == b.read[1])) return true;
        }
        for (const std::uint32_t m : b.move) {
            if (m != NoBody && (m == a.read[0] || m == a.read[1])) return true;
        }
        return false;
    };
    auto unshared = [&](std::uint32_t x) {
        for (const std::uint32_t b : touches_[x].read) {
            if (b == NoBody) continue;
            const std::uint8_t mask = regionMask_[b];
            if ((mask & (mask - 1)) != 0) return false;
        }
        return true;
    };
    Refill(pulled_, n, std::uint8_t{0});  // by position in placed_
    auto same = [&](std::size_t x, std::size_t y) {
        return placed_[x].level == placed_[y].level && placed_[x].region == placed_[y].region;
    };
    for (std::size_t begin = 0; begin < n;) {
        std::size_t end = begin;
        while (end < n && same(end, begin)) ++end;
        // The shared solve counts a group's solves at the group's level, so
        // it takes only contacts of the slab's next level whose bodies no
        // other slab reaches: their order is then the slab's own.
        std::size_t after = end;
        const bool take = !shared || (end < n && placed_[end].region == placed_[begin].region);
        while (take && after < n && same(after, end)) ++after;
        std::vector<Planned>& tail = tail_;
        tail.clear();
        for (std::size_t i = begin; i < end;) {
            if (pulled_[i] != 0) {
                ++i;
                continue;
            }
            Planned p;
            p.kind = placed_[i].kind;
            p.level = placed_[i].level;
            p.region = placed_[i].region;
            while (i < end && p.lanes < 4 && placed_[i].kind == p.kind) {
                if (pulled_[i] == 0) p.members[p.lanes++] = placed_[i].item;
                ++i;
            }
            if (p.lanes == 4) {
                plan_.push_back(p);
            } else {
                p.base = p.lanes;
                tail.push_back(p);
            }
        }
        // A slab's level holds fewer contacts than a whole level, so in a
        // shared build the short groups of kinds that read their flags alike
        // go together under the kind that reads them per lane.
        if (shared && tail.size() > 1) MergeShort(tail);
        for (std::size_t t = 0; t < tail.size(); ++t) {
            Planned& p = tail[t];
            for (std::size_t c = end; c < after && p.lanes < 4; ++c) {
                if (pulled_[c] != 0 || !Joins(placed_[c].kind, p.kind)) continue;
                const std::uint32_t x = placed_[c].item;
                if (shared && !unshared(x)) continue;
                bool free = true;
                for (std::size_t u = t; u < tail.size() && free; ++u) {
                    for (std::int32_t m = 0; m < tail[u].base && free; ++m) {
                        if (conflict(x, tail[u].members[m])) free = false;
                    }
                }
                if (!free) continue;
                pulled_[c] = 1;
                p.members[p.lanes++] = x;
            }
            plan_.push_back(p);
        }
        begin = end;
    }
}

void ContactQuads::MergeShort(std::vector<Planned>& tail) {
    using namespace quads;
    // Members in the order the short groups held them, by family; each
    // family is cut again into groups of four.
    std::vector<Planned>& merged = merged_;
    merged.clear();
    for (const bool frozen : {false, true}) {
        Planned p;
        auto close = [&] {
            if (p.lanes == 0) return;
            p.base = p.lanes;
            merged.push_back(p);
            p = Planned{};
        };
        for (const Planned& t : tail) {
            const bool family = t.kind == 2 || t.kind == 3 || t.kind == 5;
            if (family != frozen) continue;
            for (std::int32_t m = 0; m < t.lanes; ++m) {
                if (p.lanes == 0) {
                    p.kind = t.kind;
                    p.level = t.level;
                    p.region = t.region;
                } else if (p.kind != t.kind) {
                    p.kind = frozen ? 5 : 4;
                }
                p.members[p.lanes++] = t.members[m];
                if (p.lanes == 4) close();
            }
        }
        close();
    }
    tail.swap(merged);
}

void ContactQuads::Fill(const DynamicStepper& stepper, std::size_t begin, std::size_t end) {
    using namespace quads;
    const QuadItem* items = items_;
    for (std::size_t k = begin; k < end; ++k) {
        const Planned& planned = plan_[k];
        const int kind = planned.kind;
        const bool frozen = FrozenKind(kind);
        const std::int32_t lanes = planned.lanes;
        const std::uint32_t* members = planned.members;

        Group& g = groups_[k];
        if (lanes == 4) {
            // The loop below writes every lane of the directions, masses,
            // flags and bodies, and the inertia rows of a frozen group: what
            // it leaves is cleared here, which gives the bytes of clearing
            // the whole group first (a string store of some 700 bytes on
            // every group of every build).
            for (QuadFloats& used : g.slotUsed) used = QuadFloats{};
            if (!frozen) {
                for (QuadFloats& f : g.inertiaA) f = QuadFloats{};
                for (QuadFloats& f : g.inertiaB) f = QuadFloats{};
            }
            for (std::uint8_t& n : g.pointsOf) n = 0;
            g.slots = 0;
        } else {
            g = Group{};
        }
        g.lanes = lanes;
        g.kind = kind;
        Point* pts = &points_[4 * k];
        // The loop below writes every field of every lane that has the slot
        // but, in a frozen group, the couplings and turns, which no solve of
        // a frozen kind reads. Whatever else an earlier build left in the
        // slots (some two kilobytes a group) is not cleared, as it reaches
        // nothing: a lane that lacks a slot never acts in it, and what it
        // works out there is put back with a mask (impulses, velocities, the
        // root's test, the lanes counted as changed). The one solve without
        // masks, where every lane the group holds acts, cannot meet a short
        // lane; it does run the lanes past the last of a group of fewer than
        // four, on zero masses and directions from the cleared group, which
        // reach only those lanes' own velocities, which nothing stores and
        // the test of a settled group leaves out.
        for (std::int32_t j = 0; j < lanes; ++j) {
            const QuadItem& item = items[members[j]];
            Constraint& c = *item.contact;
            g.contact[j] = &c;
            g.bodyA[j] = c.a;
            g.bodyB[j] = c.b;
            g.slots = std::max(g.slots, c.count);
            const bool hasB = c.b != StaticWorldSlot;
            const float mA = item.freezeA ? 0.0f : c.inverseMassA;
            const float mB = item.freezeB ? 0.0f : c.inverseMassB;
            const bool moveA = mA > 0.0f;
            const bool moveB = hasB && mB > 0.0f;
            g.storeA[j] = moveA;
            g.storeB[j] = moveB;
            Put(g.normal, j, c.normal);
            Put(g.tangent1, j, c.tangent1);
            Put(g.tangent2, j, c.tangent2);
            g.massA.v[j] = mA;
            g.massB.v[j] = mB;
            g.friction.v[j] = c.friction;
            PutMask(g.hasB, j, hasB);
            PutMask(g.moveA, j, moveA);
            PutMask(g.moveB, j, moveB);
            if (frozen) {
                // Only the inertia of a body the lane moves turns its impulses.
                static const Mat3 zero{};
                const Mat3& ia = moveA ? stepper.InverseInertia(c.a) : zero;
                const Mat3& ib = moveB ? stepper.InverseInertia(c.b) : zero;
                for (int r = 0; r < 3; ++r) {
                    g.inertiaA[3 * r + 0].v[j] = ia.rows[r].x;
                    g.inertiaA[3 * r + 1].v[j] = ia.rows[r].y;
                    g.inertiaA[3 * r + 2].v[j] = ia.rows[r].z;
                    g.inertiaB[3 * r + 0].v[j] = ib.rows[r].x;
                    g.inertiaB[3 * r + 1].v[j] = ib.rows[r].y;
                    g.inertiaB[3 * r + 2].v[j] = ib.rows[r].z;
                }
            }
            for (int mask = 0; mask < 16; ++mask) {
                if ((mask & (1 << j)) != 0) g.pointsOf[mask] += static_cast<std::uint8_t>(c.count);
            }
            for (std::int32_t q = 0; q < c.count; ++q) {
                const SolverPoint& sp = c.points[q];
                Point& p = pts[q];
                PutMask(g.slotUsed[q], j, true);
                Put(p.rA, j, sp.rA);
                Put(p.rB, j, sp.rB);
                if (frozen) {
                    p.friction00.v[j] = item.masses->friction[q][0];
                    p.friction01.v[j] = item.masses->friction[q][1];
                    p.friction11.v[j] = item.masses->friction[q][2];
                    p.normalMass.v[j] = item.masses->normal[q];
                } else {
                    p.friction00.v[j] = sp.frictionInverse[0];
                    p.friction01.v[j] = sp.frictionInverse[1];
                    p.friction11.v[j] = sp.frictionInverse[2];
                    p.normalMass.v[j] = sp.normalMass;
                    p.coupling1.v[j] = sp.coupling1;
                    p.coupling2.v[j] = sp.coupling2;
                    Put(p.turnA1, j, sp.turnA1);
                    Put(p.turnA2, j, sp.turnA2);
                    Put(p.turnAn, j, sp.turnAn);
                    Put(p.turnB1, j, sp.turnB1);
                    Put(p.turnB2, j, sp.turnB2);
                    Put(p.turnBn, j, sp.turnBn);
                }
                p.bias.v[j] = sp.speculativeBias;
                p.tangentImpulse1.v[j] = sp.tangentImpulse1;
                p.tangentImpulse2.v[j] = sp.tangentImpulse2;
                p.normalImpulse.v[j] = sp.normalImpulse;
            }
        }
    }
}

void ContactQuads::Build(const DynamicStepper& stepper, std::span<const QuadItem> items,
                         std::uint32_t slotCount) {
    Place(items, slotCount);
    LayOut(stepper, items);
}

void ContactQuads::LayOut(const DynamicStepper& stepper, std::span<const QuadItem> items) {
    Plan(false);
    Pair();
    HoldGroups(items);
    Fill(stepper, 0, plan_.size());
}

void ContactQuads::Pair() {
    using namespace quads;
    const std::size_t count = plan_.size();
    Refill(pairs_, count, std::uint8_t{0});
    // Each group's bodies as 256 bits, one to every body number past the
    // build's lowest, modulo 256: groups whose bits do not meet share no
    // body. When the build's bodies span fewer than 256 numbers, each has a
    // bit of its own and bits that meet are a body that both share, so the
    // answer is had without looking at the groups body by body (two groups
    // out of three that meet in a pyramid do share one); otherwise those
    // that meet are looked at body by body. A contact moves only bodies it
    // reads, so the reads give the span.
    std::uint32_t lowest = NoBody;
    std::uint32_t highest = 0;
    for (std::size_t k = 0; k < count; ++k) {
        for (std::int32_t i = 0; i < plan_[k].lanes; ++i) {
            for (const std::uint32_t b : touches_[plan_[k].members[i]].read) {
                if (b == NoBody) continue;
                lowest = std::min(lowest, b);
                highest = std::max(highest, b);
            }
        }
    }
    const bool exact = lowest == NoBody || highest - lowest < 256u;
    Resize(readBits_, count);
    Resize(moveBits_, count);
    auto set = [lowest](BodyBits& bits, std::uint32_t b) {
        const std::uint32_t bit = (b - lowest) & 255u;
        bits.word[bit >> 6] |= std::uint64_t{1} << (bit & 63u);
    };
    for (std::size_t k = 0; k < count; ++k) {
        BodyBits read{};
        BodyBits move{};
        for (std::int32_t i = 0; i < plan_[k].lanes; ++i) {
            const Touch& t = touches_[plan_[k].members[i]];
            for (const std::uint32_t b : t.read) {
                if (b != NoBody) set(read, b);
            }
            for (const std::uint32_t b : t.move) {
                if (b != NoBody) set(move, b);
            }
        }
        readBits_[k] = read;
        moveBits_[k] = move;
    }
    auto commute = [&](std::size_t xk, std::size_t yk) {
        const BodyBits& mx = moveBits_[xk];
        const BodyBits& rx = readBits_[xk];
        const BodyBits& my = moveBits_[yk];
        const BodyBits& ry = readBits_[yk];
        std::uint64_t meet = 0;
        for (int w = 0; w < 4; ++w) meet |= (mx.word[w] & ry.word[w]) | (my.word[w] & rx.word[w]);
        if (meet == 0) return true;
        if (exact) return false;
        const Planned& x = plan_[xk];
        const Planned& y = plan_[yk];
        for (std::int32_t i = 0; i < x.lanes; ++i) {
            const Touch& a = touches_[x.members[i]];
            for (std::int32_t j = 0; j < y.lanes; ++j) {
                const Touch& b = touches_[y.members[j]];
                for (const std::uint32_t m : a.move) {
                    if (m != NoBody && (m == b.read[0] || m == b.read[1])) return false;
                }
                for (const std::uint32_t m : b.move) {
                    if (m != NoBody && (m == a.read[0] || m == a.read[1])) return false;
                }
            }
        }
        return true;
    };
    // Each group that has no partner yet looks a few groups ahead for one
    // that commutes with it and with every group between them; that one is
    // moved up to follow it, past groups it commutes with, which keeps every
    // pair that does not commute in its order and so the bits.
    constexpr std::size_t Ahead = 8;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        if (!Interleaved(plan_[k].kind)) continue;
        std::size_t found = count;
        for (std::size_t j = k + 1; j < count && j <= k + Ahead; ++j) {
            if (!Interleaved(plan_[j].kind)) continue;
            bool clear = true;
            for (std::size_t b = k; b < j && clear; ++b) clear = commute(b, j);
            if (clear) {
                found = j;
                break;
            }
        }
        if (found == count) continue;
        auto moveUp = [&](auto& list) {
            std::rotate(list.begin() + static_cast<std::ptrdiff_t>(k + 1),
                        list.begin() + static_cast<std::ptrdiff_t>(found),
                        list.begin() + static_cast<std::ptrdiff_t>(found + 1));
        };
        moveUp(plan_);
        moveUp(readBits_);
        moveUp(moveBits_);
        pairs_[k] = 1;
        ++k;
    }
}

// Room for the planned groups, whose members index `items`.
void ContactQuads::HoldGroups(std::span<const QuadItem> items) {
    items_ = items.data();
    // Both lists only grow, so a steady scene allocates nothing.
    groups_.resize(plan_.size());
    if (points_.size() < 4 * plan_.size()) points_.resize(4 * plan_.size());
    if (settled_.size() < plan_.size()) settled_.resize(plan_.size());
}

void ContactQuads::Solve(DynamicStepper& stepper, bool reverse) {
    using namespace quads;
    const std::size_t count = groups_.size();
    for (std::size_t k = 0; k < count;) {
        if (pairs_[k] != 0) {
            SolveTwo(stepper, groups_[k], &points_[4 * k], groups_[k + 1], &points_[4 * (k + 1)],
                     reverse);
            k += 2;
            continue;
        }
        SolveGroup(stepper, groups_[k], &points_[4 * k], reverse);
        ++k;
    }
}

std::size_t ContactQuads::PairedGroups() const {
    std::size_t paired = 0;
    for (std::size_t k = 0; k < groups_.size(); ++k) paired += pairs_[k] != 0 ? 2 : 0;
    return paired;
}

void ContactQuads::SolveRepeated(DynamicStepper& stepper, std::uint32_t k) {
    using namespace quads;
    Solves solves;
    const std::size_t count = groups_.size();
    for (std::size_t m = 0; m < count;) {
        const Group& g = groups_[m];
        if (pairs_[m] != 0) {
            std::uint32_t solved[2];
            SolveTwoRepeated(stepper, g, &points_[4 * m], settled_[m], groups_[m + 1],
                             &points_[4 * (m + 1)], settled_[m + 1], k, solved);
            Count(solves, g, solved[0]);
            Count(solves, groups_[m + 1], solved[1]);
            m += 2;
            continue;
        }
        Count(solves, g, SolveGroupRepeated(stepper, g, &points_[4 * m], k, settled_[m]));
        ++m;
    }
    solves_.free += solves.free;
    solves_.frozen += solves.frozen;
}

ContactQuads::Solves ContactQuads::TakeRepeatedSolves() {
    const Solves taken = solves_;
    solves_ = Solves{};
    return taken;
}

void ContactQuads::Scatter() const { ScatterRange(0, groups_.size()); }

void ContactQuads::ScatterRange(std::size_t begin, std::size_t end) const {
    for (std::size_t m = begin; m < end; ++m) {
        const Group& g = groups_[m];
        const Point* points = &points_[4 * m];
        for (std::int32_t j = 0; j < g.lanes; ++j) {
            Constraint& c = *g.contact[j];
            for (std::int32_t q = 0; q < c.count; ++q) {
                SolverPoint& sp = c.points[q];
                sp.tangentImpulse1 = points[q].tangentImpulse1.v[j];
                sp.tangentImpulse2 = points[q].tangentImpulse2.v[j];
                sp.normalImpulse = points[q].normalImpulse.v[j];
            }
        }
    }
}

bool ContactQuads::BuildShared(const DynamicStepper& stepper, std::span<const QuadItem> items,
                               std::uint32_t slotCount) {
    using namespace quads;
    Place(items, slotCount);
    const std::size_t n = items.size();
    // A tall, narrow island (a pyramid) has few contacts to a level, and its
    // slabs would mostly wait on each other: it is laid out for one thread.
    std::uint32_t levels = 0;
    for (const Placed& p : placed_) levels = std::max(levels, p.level + 1);
    if (n < static_cast<std::size_t>(SharedLevelContacts) * levels) {
        LayOut(stepper, items);
        return false;
    }
    // Slabs of about as many contacts each, side by side across the wider
    // horizontal extent: a pile's levels climb upwards, so slabs beside each
    // other reach their upper levels together and wait little on each other.
    keys_.resize(2 * n);
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p = stepper.BodyAt(items[i].contact->a).position;
        // A pose gone bad still gets a slab; any slab gives the same bits.
        const float x = std::isfinite(p.x) ? p.x : 0.0f;
        const float z = std::isfinite(p.z) ? p.z : 0.0f;
        keys_[2 * i] = x;
        keys_[2 * i + 1] = z;
        lo[0] = std::min(lo[0], x);
        hi[0] = std::max(hi[0], x);
        lo[1] = std::min(lo[1], z);
        hi[1] = std::max(hi[1], z);
    }
    const std::size_t axis = hi[0] - lo[0] >= hi[1] - lo[1] ? 0 : 1;
    std::vector<float>& sorted = sortedKeys_;
    sorted.resize(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = keys_[2 * i + axis];
    float cut[Regions - 1];
    std::size_t from = 0;
    for (std::uint32_t r = 0; r + 1 < Regions; ++r) {
        const std::size_t at = std::max(from, n * (r + 1) / Regions);
        if (at >= n) {
            cut[r] = std::numeric_limits<float>::max();
            continue;
        }
        std::nth_element(sorted.begin() + static_cast<std::ptrdiff_t>(from),
                         sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
        cut[r] = sorted[at];
        from = at + 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const float key = keys_[2 * i + axis];
        std::uint32_t region = 0;
        while (region + 1 < Regions && key > cut[region]) ++region;
        placed_[i].region = static_cast<std::uint8_t>(region);
    }
    // The slabs that reach each body, and the bodies more than one slab
    // reaches, numbered for the waits.
    if (regionMask_.size() < slotCount) {
        regionMask_.resize(slotCount, 0);
        sharedIndex_.resize(slotCount, NoBody);
    }
    auto eachBody = [&](auto&& f) {
        for (std::size_t i = 0; i < n; ++i) {
            for (const std::uint32_t b : touches_[i].read) {
                if (b != NoBody) f(i, b);
            }
        }
    };
    eachBody([&](std::size_t, std::uint32_t b) {
        regionMask_[b] = 0;
        sharedIndex_[b] = NoBody;
    });
    eachBody([&](std::size_t i, std::uint32_t b) {
        regionMask_[b] = static_cast<std::uint8_t>(regionMask_[b] | (1u << placed_[i].region));
    });
    std::uint32_t shared = 0;
    eachBody([&](std::size_t, std::uint32_t b) {
        const std::uint8_t mask = regionMask_[b];
        if ((mask & (mask - 1)) != 0 && sharedIndex_[b] == NoBody) sharedIndex_[b] = shared++;
    });
    Plan(true);
    HoldGroups(items);
    const std::size_t count = plan_.size();
    waits_.resize(count);
    regionStart_.assign(Regions + 1, static_cast<std::uint32_t>(count));
    for (std::size_t k = count; k-- > 0;) regionStart_[plan_[k].region] = static_cast<std::uint32_t>(k);
    for (std::uint32_t r = Regions; r-- > 0;) {
        regionStart_[r] = std::min(regionStart_[r], regionStart_[r + 1]);
    }

    // The waits, walking the groups by level across the slabs. A solve at
    // level L waits, for each other slab sharing a body with it, until that
    // slab is past its last group of a lower level on such a body in this
    // pass, and past its last group on such a body in the pass before.
    // Contacts of one level commute, so groups of one level never wait for
    // each other. A slab runs its groups in level order, so "past" is a count
    // of groups done: the waits need no count per body.
    constexpr std::uint32_t R = Regions;
    // Refill grows by doubling, so a count that creeps up allocates rarely.
    const std::size_t cells = static_cast<std::size_t>(shared) * R;
    Refill(lastAt_, cells, std::uint32_t{0});
    Refill(lastBelow_, cells, std::uint32_t{0});
    Refill(lastLevel_, cells, NoBody);
    std::uint32_t cursor[Regions];
    for (std::uint32_t r = 0; r < Regions; ++r) cursor[r] = regionStart_[r];
    for (;;) {
        std::uint32_t pick = Regions;
        for (std::uint32_t r = 0; r < Regions; ++r) {
            if (cursor[r] == regionStart_[r + 1]) continue;
            if (pick == Regions || plan_[cursor[r]].level < plan_[cursor[pick]].level) pick = r;
        }
        if (pick == Regions) break;
        const std::uint32_t k = cursor[pick]++;
        const Planned& p = plan_[k];
        const std::uint32_t done = k - regionStart_[pick] + 1;  // this slab's groups up to k
        Waits& w = waits_[k];
        w = Waits{};
        for (std::int32_t j = 0; j < p.lanes; ++j) {
            for (const std::uint32_t b : touches_[p.members[j]].read) {
                if (b == NoBody || sharedIndex_[b] == NoBody) continue;
                const std::uint32_t d = sharedIndex_[b];
                bool again = false;
                for (std::uint32_t e = 0; e < w.count; ++e) again = again || w.body[e] == d;
                if (again) continue;
                w.body[w.count++] = d;
                for (std::uint32_t q = 0; q < R; ++q) {
                    const std::size_t at = static_cast<std::size_t>(d) * R + q;
                    if (q == pick) continue;
                    const std::uint32_t need = lastLevel_[at] == p.level ? lastBelow_[at] : lastAt_[at];
                    w.below[q] = std::max(w.below[q], need);
                }
                const std::size_t own = static_cast<std::size_t>(d) * R + pick;
                if (lastLevel_[own] != p.level) {
                    lastBelow_[own] = lastAt_[own];
                    lastLevel_[own] = p.level;
                }
                lastAt_[own] = done;
            }
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        Waits& w = waits_[k];
        for (std::uint32_t e = 0; e < w.count; ++e) {
            for (std::uint32_t q = 0; q < R; ++q) {
                if (q == plan_[k].region) continue;
                const std::size_t at = static_cast<std::size_t>(w.body[e]) * R + q;
                w.last[q] = std::max(w.last[q], lastAt_[at]);
            }
        }
    }
    return true;
}

void ContactQuads::Signal() {
    // Pairs with the sleeper's count and look again: either this thread sees
    // the sleeper, or the sleeper sees what this thread has just done.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleep_.sleepers.load(std::memory_order_relaxed) == 0) return;
    {
        // Turned under the lock, so a sleeper that has just found it
        // unchanged is already waiting when the wake comes.
        std::lock_guard<std::mutex> lock(sleep_.mutex);
        sleep_.progress.fetch_add(1, std::memory_order_seq_cst);
    }
    sleep_.wake.notify_all();
}

void ContactQuads::SolveShared(DynamicStepper& stepper, const ParallelForHook& parallelFor,
                               std::uint32_t passes, bool repeated) {
    for (std::uint32_t r = 0; r < Regions; ++r) done_[r].count.store(0, std::memory_order_relaxed);
    for (std::uint32_t r = 0; r < Regions; ++r) {
        SlabRun& run = runs_[r];
        run.busy.store(false, std::memory_order_relaxed);
        run.homed.store(false, std::memory_order_relaxed);
        run.finished.store(false, std::memory_order_relaxed);
        run.cursor = regionStart_[r];
        run.pass = regionStart_[r] == regionStart_[r + 1] ? passes : 0;
        run.done = 0;
        run.solves = Solves{};
    }
    struct Call {
        ContactQuads* quads;
        DynamicStepper* stepper;
        std::uint32_t passes;
        bool repeated;
    } call{this, &stepper, passes, repeated};
    // One captured pointer fits inside std::function: no allocation per phase.
    Call* shared = &call;
    // Every group is laid out first, in blocks on every thread. Laid out by
    // the slab's first runner instead, most of it fell to the calling thread,
    // which reaches the solve before the others and borrows their slabs.
    const std::size_t count = groups_.size();
    parallelFor((count + FillGroups - 1) / FillGroups, [shared](std::uint64_t k) {
        const std::size_t begin = static_cast<std::size_t>(k) * FillGroups;
        const std::size_t end = std::min(shared->quads->groups_.size(), begin + FillGroups);
        shared->quads->Fill(*shared->stepper, begin, end);
    });
    parallelFor(Regions, [shared](std::uint64_t) {
        shared->quads->Participate(*shared->stepper, shared->passes, shared->repeated);
    });
    // Every slab's run has ended, and the hook's return orders what its
    // threads wrote before what this thread reads.
    for (const SlabRun& run : runs_) {
        solves_.free += run.solves.free;
        solves_.frozen += run.solves.frozen;
    }
}

// A thread of the shared solve. It makes one slab its own and runs that
// slab's groups pass after pass, each as soon as its waits are met. While
// its slab waits, it runs the ready groups of a slab no thread has made its
// own yet, so the solve ends however few threads the hook lends it and
// however late they come.
void ContactQuads::Participate(DynamicStepper& stepper, std::uint32_t passes, bool repeated) {
    using namespace quads;
    // The counts of other slabs seen so far: they only grow, so a wait they
    // already meet needs no look at the other thread's line.
    std::uint32_t seen[Regions] = {};
    auto ready = [&](std::uint32_t r, std::uint32_t k, std::uint32_t pass) {
        const Waits& w = waits_[k];
        if (w.count == 0) return true;
        for (std::uint32_t q = 0; q < Regions; ++q) {
            const std::uint32_t length = regionStart_[q + 1] - regionStart_[q];
            std::uint32_t due = 0;
            if (w.below[q] != 0) {
                due = pass * length + w.below[q];
            } else if (w.last[q] != 0 && pass > 0) {
                due = (pass - 1) * length + w.last[q];
            }
            if (q == r || due <= seen[q]) continue;
            seen[q] = done_[q].count.load(std::memory_order_acquire);
            if (due > seen[q]) return false;
        }
        return true;
    };
    // Runs slab r's ready groups, its run already held; true when it moved.
    auto advance = [&](std::uint32_t r) {
        SlabRun& run = runs_[r];
        bool moved = false;
        while (run.pass < passes && ready(r, run.cursor, run.pass)) {
            const std::uint32_t k = run.cursor;
            if (repeated) {
                const Group& g = groups_[k];
                Count(run.solves, g,
                      SolveGroupRepeated(stepper, g, &points_[4 * k], run.pass, settled_[k]));
            } else {
                SolveGroup(stepper, groups_[k], &points_[4 * k], (run.pass & 1u) != 0);
            }
            ++run.done;
            done_[r].count.store(run.done, std::memory_order_release);
            Signal();
            moved = true;
            if (++run.cursor == regionStart_[r + 1]) {
                run.cursor = regionStart_[r];
                if (++run.pass == passes) ScatterRange(regionStart_[r], regionStart_[r + 1]);
            }
        }
        if (run.pass == passes) run.finished.store(true, std::memory_order_relaxed);
        return moved;
    };
    auto take = [&](std::uint32_t r) {
        return !runs_[r].busy.exchange(true, std::memory_order_acquire);
    };
    auto give = [&](std::uint32_t r) {
        runs_[r].busy.store(false, std::memory_order_release);
        Signal();
    };
    // Called when an attempt ran nothing: spins a while, then blocks until
    // another thread finishes a group or lets a slab go. `attempt` is tried
    // once more after this thread counts itself as sleeping, so a change made
    // just before is never slept through; true when it ran something.
    auto idle = [&](std::uint32_t& spins, auto&& attempt) {
        if (spins < SpinsBeforeBlocking) {
            ++spins;
            Pause();
            return;
        }
        sleep_.sleepers.fetch_add(1, std::memory_order_seq_cst);
        const std::uint32_t seen = sleep_.progress.load(std::memory_order_seq_cst);
        // A plain blocking wait: the library's atomic wait yields a few
        // times before it blocks.
        if (!attempt()) {
            std::unique_lock<std::mutex> lock(sleep_.mutex);
            sleep_.wake.wait(lock, [&] {
                return sleep_.progress.load(std::memory_order_relaxed) != seen;
            });
        }
        sleep_.sleepers.fetch_sub(1, std::memory_order_relaxed);
        spins = 0;
    };
    // Slabs nobody has made their own: run what is ready there. True when
    // one is left, so the caller knows whether to look again.
    auto borrow = [&](bool& moved) {
        bool left = false;
        for (std::uint32_t r = 0; r < Regions; ++r) {
            SlabRun& run = runs_[r];
            if (run.homed.load(std::memory_order_acquire) ||
                run.finished.load(std::memory_order_relaxed)) {
                continue;
            }
            if (!take(r)) {
                left = true;
                continue;
            }
            moved = advance(r) || moved;
            left = left || run.pass < passes;
            give(r);
        }
        return left;
    };

    std::uint32_t home = Regions;
    for (std::uint32_t r = 0; r < Regions && home == Regions; ++r) {
        if (!runs_[r].homed.exchange(true, std::memory_order_acq_rel)) home = r;
    }
    std::uint32_t spins = 0;
    if (home != Regions) {
        // A borrower that came before this thread made the slab its own
        // holds it for a run of ready groups at most.
        while (!take(home)) {
            idle(spins, [&] { return !runs_[home].busy.load(std::memory_order_acquire); });
        }
        spins = 0;
        for (;;) {
            bool moved = advance(home);
            if (runs_[home].pass == passes) break;
            if (!moved) borrow(moved);
            if (moved) {
                spins = 0;
                continue;
            }
            idle(spins, [&] {
                bool again = advance(home);
                if (runs_[home].pass != passes && !again) borrow(again);
                return again || runs_[home].pass == passes;
            });
            if (runs_[home].pass == passes) break;
        }
        give(home);
    }
    // The own slab is done (or every slab had a thread): help where no
    // thread has come, until every slab is finished or has one.
    spins = 0;
    for (;;) {
        bool moved = false;
        if (!borrow(moved)) return;
        if (moved) {
            spins = 0;
            continue;
        }
        bool left = true;
        idle(spins, [&] {
            bool again = false;
            left = borrow(again);
            return again || !left;
        });
        if (!left) return;
    }
}

}  // namespace quorin::core::physics
