// The four-lane point solve. Each operation below stands for the same scalar
// operation in every lane: products, sums, differences, quotients and square
// roots are each rounded once, as the scalar code rounds them, and choices the
// scalar code makes with a branch are made per lane with a mask, computing
// both sides and keeping one. Nothing here reorders a sum.

#include "core/physics/contact_quads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

void Spill(QuadFloats (&q)[3], const V4& v) {
    Store(q[0], v.x);
    Store(q[1], v.y);
    Store(q[2], v.z);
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

// Point q of every lane where `act` is set: friction first, then the normal
// impulse; in a frozen group, the masses that leave the frozen body out and
// the impulses applied one direction at a time. With `Track`, adds to
// `changed` the lanes in which some bit of the impulses or of the moved
// velocities changed.
template <int Kind, bool Track>
[[gnu::always_inline]] inline void SolveSlot(const ContactQuads::Group& g, ContactQuads::Point& p,
                                             Velocities& s, F4 act, F4& changed) {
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
        return v + Cross(w, rA);
    };
    // A lane without body B sees it still: exactly +0, as the scalar code's.
    auto velocityB = [&](const V4& v, const V4& w) __attribute__((always_inline)) {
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
    const F4 scale = limit / Sqrt(sq);
    l1 = Select(over, l1 * scale, l1);
    l2 = Select(over, l2 * scale, l2);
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
        push(tangent1 * d1);
        push(tangent2 * d2);
        keep(s.vA, s.wA, s.vB, s.wB);
        const V4 dv2 = velocityB(vB, wB) - velocityA(vA, wA);
        const F4 k = Load(p.normalMass);
        const F4 change =
            Select(Greater(k, Zero()), Negated(Dot(normal, dv2) + Load(p.bias)) / k, Zero());
        ln = AtLeastZero(n + change);
        const F4 dn = ln - n;
        const V4 vA1 = vA, wA1 = wA, vB1 = vB, wB1 = wB;
        push(normal * dn);
        keep(vA1, wA1, vB1, wB1);
        next.vA = vA;
        next.wA = wA;
        next.vB = vB;
        next.wB = wB;
    }
    const F4 newN = Select(act, ln, n);
    Store(p.normalImpulse, newN);
    if constexpr (Track) {
        F4 any = Either(Either(OtherBits(newT1, t1), OtherBits(newT2, t2)), OtherBits(newN, n));
        if constexpr (S::MoveA) {
            any = Either(any, Either(OtherBits(next.vA, s.vA), OtherBits(next.wA, s.wA)));
        }
        if constexpr (S::MoveB) {
            any = Either(any, Either(OtherBits(next.vB, s.vB), OtherBits(next.wB, s.wB)));
        }
        changed = Either(changed, any);
    }
    s = next;
}

// One solve of every lane in `lanes`, its points in order or reversed;
// returns the lanes in which something changed. Once every lane has changed,
// the rest of its points are solved without looking.
template <int Kind, bool Track>
F4 SolveGroupOnce(const ContactQuads::Group& g, ContactQuads::Point* points, Velocities& s,
                  F4 lanes, bool reverse) {
    F4 changed = Zero();
    const int all = LaneBits(lanes);
    for (std::int32_t step = 0; step < g.slots; ++step) {
        const std::int32_t q = reverse ? g.slots - 1 - step : step;
        // A lane with fewer points than the group's most skips the slots it
        // lacks: in reverse its first point is still its last one.
        const F4 act = Both(lanes, Load(g.slotUsed[q]));
        if (Track && LaneBits(changed) != all) {
            SolveSlot<Kind, true>(g, points[q], s, act, changed);
        } else {
            SolveSlot<Kind, false>(g, points[q], s, act, changed);
        }
    }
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

void ContactQuads::Build(const DynamicStepper& stepper, std::span<const QuadItem> items,
                         std::uint32_t slotCount) {
    using namespace quads;
    const std::size_t n = items.size();
    groups_.clear();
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
        p.kind = static_cast<std::uint8_t>(KindOf(items[i]));
        p.count = static_cast<std::uint8_t>(items[i].contact->count);
        p.item = static_cast<std::uint32_t>(i);
    }
    // Within a level, contacts of one kind and as many points go together: a
    // group does one kind's arithmetic and runs as many point slots as its
    // longest contact.
    std::sort(placed_.begin(), placed_.end(), [](const Placed& l, const Placed& r) {
        if (l.level != r.level) return l.level < r.level;
        if (l.kind != r.kind) return l.kind < r.kind;
        if (l.count != r.count) return l.count > r.count;
        return l.item < r.item;
    });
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
    Refill(pulled_, n, std::uint8_t{0});  // by position in placed_
    for (std::size_t begin = 0; begin < n;) {
        std::size_t end = begin;
        while (end < n && placed_[end].level == placed_[begin].level) ++end;
        std::size_t after = end;
        while (after < n && placed_[after].level == placed_[end].level) ++after;
        std::vector<Planned>& tail = tail_;
        tail.clear();
        for (std::size_t i = begin; i < end;) {
            if (pulled_[i] != 0) {
                ++i;
                continue;
            }
            Planned p;
            p.kind = placed_[i].kind;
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
        for (std::size_t t = 0; t < tail.size(); ++t) {
            Planned& p = tail[t];
            for (std::size_t c = end; c < after && p.lanes < 4; ++c) {
                if (pulled_[c] != 0 || placed_[c].kind != p.kind) continue;
                const std::uint32_t x = placed_[c].item;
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

    for (const Planned& planned : plan_) {
        const int kind = planned.kind;
        const bool frozen = kind == 2 || kind == 3 || kind == 5;
        const std::int32_t lanes = planned.lanes;
        const std::uint32_t* members = planned.members;

        Group& g = groups_.emplace_back();
        g.lanes = lanes;
        g.kind = kind;
        // The point list only grows, so a steady scene allocates nothing.
        if (points_.size() < 4 * groups_.size()) points_.resize(4 * groups_.size());
        Point* pts = &points_[4 * (groups_.size() - 1)];
        // Only the slots up to the longest contact are ever read.
        std::int32_t slots = 0;
        for (std::int32_t j = 0; j < lanes; ++j) {
            slots = std::max(slots, items[members[j]].contact->count);
        }
        for (std::int32_t q = 0; q < slots; ++q) pts[q] = Point{};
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

void ContactQuads::Solve(DynamicStepper& stepper, bool reverse) {
    using namespace quads;
    for (std::size_t k = 0; k < groups_.size(); ++k) {
        const Group& g = groups_[k];
        Point* points = &points_[4 * k];
        Velocities s = LoadVelocities(stepper, g);
        const F4 lanes = Load(g.slotUsed[0]);
        WithKind(g.kind, [&](auto kind) {
            SolveGroupOnce<decltype(kind)::value, false>(g, points, s, lanes, reverse);
        });
        StoreVelocities(stepper, g, s);
    }
}

void ContactQuads::SolveRepeated(DynamicStepper& stepper, std::uint32_t k) {
    using namespace quads;
    for (std::size_t m = 0; m < groups_.size(); ++m) {
        const Group& g = groups_[m];
        Point* points = &points_[4 * m];
        Velocities s = LoadVelocities(stepper, g);
        // Once a solve changes no bit of a lane, each of its points met the
        // state the next solve would meet and left it as it was, so the solves
        // left over would change nothing either; the lane stops.
        F4 more = Load(g.slotUsed[0]);
        for (std::uint32_t l = 0; l < 4 && LaneBits(more) != 0; ++l) {
            const bool reverse = ((k + l) & 1u) != 0;
            F4 changed;
            WithKind(g.kind, [&](auto kind) {
                changed = SolveGroupOnce<decltype(kind)::value, true>(g, points, s, more, reverse);
            });
            more = Both(more, changed);
        }
        StoreVelocities(stepper, g, s);
    }
}

void ContactQuads::Scatter() const {
    for (std::size_t m = 0; m < groups_.size(); ++m) {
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

}  // namespace quorin::core::physics
