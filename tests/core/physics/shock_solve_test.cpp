// The four-lane shock passes against the plain point solve: each contact of
// the order solved four times in a row, point by point, with the frozen body
// left out of the masses and the impulses applied one direction at a time.
// The lanes work out a frozen side's point velocity once per pass, stop a
// contact once a solve changes nothing, pass over a group in the next pass
// while nothing has moved its bodies since, and skip the friction circle's
// root when no point is outside it; none of that may change a bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/physics/contact_quads.h"
#include "core/physics/physics_step.h"
#include "core/physics/step_scratch.h"
#include "tests/core/physics/step_scenes.h"

namespace {

namespace physics = quorin::core::physics;
using physics::Constraint;
using physics::DynamicStepper;
using physics::FrozenMasses;
using physics::Mat3;
using physics::SolverPoint;
using physics::StaticWorldSlot;
using physics::Vec3;

std::uint32_t Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The frozen masses as the plain solve forms them: the tangent mass matrix
// and the normal K from the masses left once the frozen body is out.
FrozenMasses MassesOf(const DynamicStepper& st, const Constraint& c, bool freezeA, bool freezeB) {
    static const Mat3 zero{};
    const float mA = freezeA ? 0.0f : c.inverseMassA;
    const float mB = freezeB ? 0.0f : c.inverseMassB;
    const Mat3& ia = freezeA ? zero : st.InverseInertia(c.a);
    const Mat3& ib = freezeB ? zero : st.InverseInertia(c.b);
    FrozenMasses out{};
    for (std::int32_t i = 0; i < c.count; ++i) {
        const SolverPoint& p = c.points[i];
        const Vec3 a1 = Cross(p.rA, c.tangent1);
        const Vec3 a2 = Cross(p.rA, c.tangent2);
        const Vec3 b1 = Cross(p.rB, c.tangent1);
        const Vec3 b2 = Cross(p.rB, c.tangent2);
        const float k11 = ((mA + mB) + Dot(a1, ia * a1)) + Dot(b1, ib * b1);
        const float k22 = ((mA + mB) + Dot(a2, ia * a2)) + Dot(b2, ib * b2);
        const float k12 = Dot(a2, ia * a1) + Dot(b2, ib * b1);
        physics::InvertPair(k11, k12, k22, out.friction[i]);
        const Vec3 an = Cross(p.rA, c.normal);
        const Vec3 bn = Cross(p.rB, c.normal);
        out.normal[i] = ((mA + mB) + Dot(an, ia * an)) + Dot(bn, ib * bn);
    }
    return out;
}

// One sweep over a contact's points, one point after another.
void PlainSolve(DynamicStepper& st, const physics::QuadItem& item, bool reverse) {
    static const Mat3 zero{};
    Constraint& c = *item.contact;
    const bool hasB = c.b != StaticWorldSlot;
    const bool frozen = item.freezeA || item.freezeB;
    const float mA = item.freezeA ? 0.0f : c.inverseMassA;
    const float mB = item.freezeB ? 0.0f : c.inverseMassB;
    const bool moveA = mA > 0.0f;
    const bool moveB = hasB && mB > 0.0f;
    const Mat3& ia = moveA ? st.InverseInertia(c.a) : zero;
    const Mat3& ib = moveB ? st.InverseInertia(c.b) : zero;
    physics::DynamicBody& a = st.BodyAt(c.a);
    physics::DynamicBody* b = hasB ? &st.BodyAt(c.b) : nullptr;
    for (std::int32_t step = 0; step < c.count; ++step) {
        const std::int32_t i = reverse ? c.count - 1 - step : step;
        SolverPoint& p = c.points[i];
        auto relative = [&] {
            const Vec3 vb = hasB ? b->velocity + Cross(b->angularVelocity, p.rB) : Vec3{};
            return vb - (a.velocity + Cross(a.angularVelocity, p.rA));
        };
        const float* f = frozen ? item.masses->friction[i] : p.frictionInverse;
        const Vec3 dv = relative();
        const float vt1 = Dot(c.tangent1, dv);
        const float vt2 = Dot(c.tangent2, dv);
        float l1 = p.tangentImpulse1 - (f[0] * vt1 + f[1] * vt2);
        float l2 = p.tangentImpulse2 - (f[1] * vt1 + f[2] * vt2);
        const float limit = c.friction * p.normalImpulse;
        const float sq = l1 * l1 + l2 * l2;
        if (sq > limit * limit) {
            const float scale = limit / std::sqrt(sq);
            l1 = l1 * scale;
            l2 = l2 * scale;
        }
        const float d1 = l1 - p.tangentImpulse1;
        const float d2 = l2 - p.tangentImpulse2;
        p.tangentImpulse1 = l1;
        p.tangentImpulse2 = l2;
        const float n = p.normalImpulse;
        float ln = 0.0f;
        if (!frozen) {
            const Vec3 t = c.tangent1 * d1 + c.tangent2 * d2;
            const float vn = (Dot(c.normal, dv) + d1 * p.coupling1) + d2 * p.coupling2;
            ln = std::max(0.0f, n - (vn + p.speculativeBias) * p.normalMass);
            const float dn = ln - n;
            if (moveA) {
                a.velocity = (a.velocity - t * mA) - c.normal * (mA * dn);
                a.angularVelocity =
                    (a.angularVelocity - (p.turnA1 * d1 + p.turnA2 * d2)) - p.turnAn * dn;
            }
            if (moveB) {
                b->velocity = (b->velocity + t * mB) + c.normal * (mB * dn);
                b->angularVelocity =
                    (b->angularVelocity + (p.turnB1 * d1 + p.turnB2 * d2)) + p.turnBn * dn;
            }
        } else {
            auto push = [&](Vec3 impulse) {
                if (moveA) {
                    a.velocity = a.velocity - impulse * mA;
                    a.angularVelocity = a.angularVelocity - ia * Cross(p.rA, impulse);
                }
                if (moveB) {
                    b->velocity = b->velocity + impulse * mB;
                    b->angularVelocity = b->angularVelocity + ib * Cross(p.rB, impulse);
                }
            };
            push(c.tangent1 * d1);
            push(c.tangent2 * d2);
            const Vec3 dv2 = relative();
            const float k = item.masses->normal[i];
            const float change = k > 0.0f ? -(Dot(c.normal, dv2) + p.speculativeBias) / k : 0.0f;
            ln = std::max(0.0f, n + change);
            push(c.normal * (ln - n));
        }
        p.normalImpulse = ln;
    }
}

struct Saved {
    std::vector<Vec3> velocity;
    std::vector<Vec3> angular;
    std::vector<Constraint> constraints;
};

Saved Save(physics::DynamicWorld& world) {
    Saved s;
    for (const auto& slot : world.slots) {
        s.velocity.push_back(slot.body.velocity);
        s.angular.push_back(slot.body.angularVelocity);
    }
    s.constraints = world.scratch->constraints;
    return s;
}

void Restore(physics::DynamicWorld& world, const Saved& s) {
    for (std::size_t i = 0; i < world.slots.size(); ++i) {
        world.slots[i].body.velocity = s.velocity[i];
        world.slots[i].body.angularVelocity = s.angular[i];
    }
    world.scratch->constraints = s.constraints;
}

// How a case freezes each contact between two bodies, and what it does to
// the world before the passes.
struct Case {
    std::string name;
    std::function<void(const physics::DynamicWorld&, const Constraint&, bool&, bool&)> freeze;
    std::function<void(physics::DynamicWorld&)> prepare;
};

bool Lower(const physics::DynamicWorld& w, std::uint32_t x, std::uint32_t y) {
    return w.slots[x].body.position.y < w.slots[y].body.position.y;
}

std::vector<Case> Cases() {
    auto none = [](physics::DynamicWorld&) {};
    return {
        {"the lower body frozen",
         [](const physics::DynamicWorld& w, const Constraint& c, bool& fa, bool& fb) {
             fa = Lower(w, c.a, c.b);
             fb = Lower(w, c.b, c.a);
         },
         none},
        {"the upper body frozen",
         [](const physics::DynamicWorld& w, const Constraint& c, bool& fa, bool& fb) {
             fa = Lower(w, c.b, c.a);
             fb = Lower(w, c.a, c.b);
         },
         none},
        {"nothing frozen", [](const physics::DynamicWorld&, const Constraint&, bool&, bool&) {},
         none},
        {"frozen in turn",
         [](const physics::DynamicWorld&, const Constraint& c, bool& fa, bool& fb) {
             fa = (c.a + c.b) % 3 == 0;
             fb = (c.a + c.b) % 3 == 1;
         },
         none},
        // Bodies at rest with no impulse and a gap to close: the solves change
        // nothing but the sign of zero velocities, and the lanes must stop
        // where the plain solve's repeats stop changing bits.
        {"at rest with negative zeros",
         [](const physics::DynamicWorld& w, const Constraint& c, bool& fa, bool& fb) {
             fa = Lower(w, c.a, c.b);
             fb = Lower(w, c.b, c.a);
         },
         [](physics::DynamicWorld& w) {
             for (auto& slot : w.slots) {
                 slot.body.velocity = {-0.0f, -0.0f, -0.0f};
                 slot.body.angularVelocity = {-0.0f, 0.0f, -0.0f};
             }
             for (Constraint& c : w.scratch->constraints) {
                 for (std::int32_t i = 0; i < c.count; ++i) {
                     SolverPoint& p = c.points[i];
                     p.normalImpulse = 0.0f;
                     p.tangentImpulse1 = -0.0f;
                     p.tangentImpulse2 = 0.0f;
                     p.speculativeBias = 0.5f;
                 }
             }
         }},
        // Sliding friction: every point leaves its circle, so the root is
        // taken on every solve.
        {"sliding",
         [](const physics::DynamicWorld& w, const Constraint& c, bool& fa, bool& fb) {
             fa = Lower(w, c.a, c.b);
             fb = Lower(w, c.b, c.a);
         },
         [](physics::DynamicWorld& w) {
             for (std::size_t i = 0; i < w.slots.size(); ++i) {
                 const float s = static_cast<float>(i % 5) - 2.0f;
                 w.slots[i].body.velocity = w.slots[i].body.velocity + Vec3{3.0f * s, 0.0f, -s};
                 w.slots[i].body.angularVelocity =
                     w.slots[i].body.angularVelocity + Vec3{0.0f, 2.0f * s, 0.5f};
             }
         }},
    };
}

struct Scene {
    std::string name;
    std::function<void(physics::DynamicWorld&)> build;
    int steps;
    bool bowl = false;  // on the bowl instead of the floor
};

// A pyramid, boxes, balls and capsules heaped in a bowl (contacts of every
// kind), and stacks come to rest: their groups end a pass with a solve that
// changes nothing, and are passed over in the next only while no other group
// has moved their bodies since.
std::vector<Scene> Scenes() {
    return {
        {"pyramid", [](physics::DynamicWorld& w) { scenes::Pyramid(w, 6); }, 12},
        {"heap",
         [](physics::DynamicWorld& w) {
             scenes::Crowd(w, 80, {-1.2f, 0.8f, -1.2f});
         },
         60, true},
        {"settled stacks",
         [](physics::DynamicWorld& w) {
             for (int i = 0; i < 4; ++i) scenes::Stack(w, 3 + i, 3.0f * static_cast<float>(i));
         },
         25},
    };
}

// A scene stepped to where the passes start, with a stepper over its last
// step's constraints and those laid out as items in their order, frozen as
// the case says (nothing frozen without a case).
struct Laid {
    physics::DynamicWorld world;
    physics::CollisionWorld collision{4.0f};
    std::optional<DynamicStepper> stepper;
    std::vector<FrozenMasses> masses;
    std::vector<physics::QuadItem> items;
    std::size_t frozen = 0;

    Laid(const Scene& scene, const Case* each) {
        scenes::Configure(world);
        if (scene.bowl) {
            scenes::Bowl(collision);
        } else {
            scenes::Floor(collision);
        }
        scene.build(world);
        for (int i = 0; i < scene.steps; ++i) world.Step(collision, scenes::Tick);
        stepper.emplace(world, collision, scenes::Tick, *world.scratch, nullptr);
        stepper->WorldInertia();
        if (each != nullptr) each->prepare(world);
        std::vector<Constraint>& list = world.scratch->constraints;
        masses.resize(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            Constraint& c = list[i];
            bool fa = false;
            bool fb = false;
            if (each != nullptr && stepper->DynamicSlot(c.a) && stepper->DynamicSlot(c.b)) {
                each->freeze(world, c, fa, fb);
            }
            if (fa || fb) {
                masses[i] = MassesOf(*stepper, c, fa, fb);
                ++frozen;
            }
            items.push_back({&c, fa, fb, fa || fb ? &masses[i] : nullptr});
        }
    }
};

// Every velocity and impulse of the lanes' run the same bits as the plain
// run's; returns how many velocity components the plain run changed.
std::size_t ExpectSameBits(const Saved& start, const Saved& lanes, const Saved& plain) {
    std::size_t moved = 0;
    for (std::size_t i = 0; i < start.velocity.size(); ++i) {
        const Vec3* was[2] = {&start.velocity[i], &start.angular[i]};
        const Vec3* lane[2] = {&lanes.velocity[i], &lanes.angular[i]};
        const Vec3* ref[2] = {&plain.velocity[i], &plain.angular[i]};
        for (int v = 0; v < 2; ++v) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(Bits((&lane[v]->x)[k]), Bits((&ref[v]->x)[k]))
                    << "body " << i << (v == 0 ? " velocity " : " angular ") << k;
                if (Bits((&ref[v]->x)[k]) != Bits((&was[v]->x)[k])) ++moved;
            }
        }
    }
    for (std::size_t i = 0; i < lanes.constraints.size(); ++i) {
        const Constraint& x = lanes.constraints[i];
        const Constraint& y = plain.constraints[i];
        for (std::int32_t q = 0; q < x.count; ++q) {
            EXPECT_EQ(Bits(x.points[q].normalImpulse), Bits(y.points[q].normalImpulse))
                << "contact " << i << " point " << q;
            EXPECT_EQ(Bits(x.points[q].tangentImpulse1), Bits(y.points[q].tangentImpulse1))
                << "contact " << i << " point " << q;
            EXPECT_EQ(Bits(x.points[q].tangentImpulse2), Bits(y.points[q].tangentImpulse2))
                << "contact " << i << " point " << q;
        }
    }
    return moved;
}

// What five passes over a laid scene leave: the world's bytes and the solves
// the shock passes counted.
struct Passed {
    Saved out;
    physics::ContactQuads::Solves solves;
};

// Builds, runs five passes (shock passes when `repeated`, else velocity
// passes) and scatters, then puts the world back as it was.
Passed FivePasses(physics::ContactQuads& quads, Laid& laid, bool repeated) {
    const Saved start = Save(laid.world);
    quads.Build(*laid.stepper, laid.items, static_cast<std::uint32_t>(laid.world.slots.size()));
    for (std::uint32_t k = 0; k < 5; ++k) {
        if (repeated) {
            quads.SolveRepeated(*laid.stepper, k);
        } else {
            quads.Solve(*laid.stepper, (k & 1u) != 0);
        }
    }
    quads.Scatter();
    Passed passed{Save(laid.world), quads.TakeRepeatedSolves()};
    Restore(laid.world, start);
    return passed;
}

TEST(ShockSolve, FourLanesGiveThePlainSolvesBits) {
    std::vector<Scene> scenes = Scenes();
    scenes.insert(scenes.begin() + 1,
                  {"stack", [](physics::DynamicWorld& w) { scenes::Stack(w, 5, 0.0f); }, 10});
    for (const Scene& scene : scenes) {
        for (const Case& each : Cases()) {
            SCOPED_TRACE(scene.name + ", " + each.name);
            Laid laid(scene, &each);
            physics::DynamicWorld& world = laid.world;
            DynamicStepper& stepper = *laid.stepper;
            const std::vector<physics::QuadItem>& items = laid.items;
            ASSERT_GT(items.size(), 3u);
            const Saved start = Save(world);
            constexpr std::uint32_t passes = 5;

            physics::ContactQuads quads;
            quads.Build(stepper, items, static_cast<std::uint32_t>(world.slots.size()));
            // Groups that commute are solved two at a time, interleaved; a
            // lone stack has no two that do.
            if (scene.name != "stack") EXPECT_GT(quads.PairedGroups(), 0u);
            for (std::uint32_t k = 0; k < passes; ++k) quads.SolveRepeated(stepper, k);
            quads.Scatter();
            const Saved lanes = Save(world);

            Restore(world, start);
            for (std::uint32_t k = 0; k < passes; ++k) {
                for (const physics::QuadItem& item : items) {
                    for (std::uint32_t l = 0; l < 4; ++l)
                        PlainSolve(stepper, item, ((k + l) & 1u) != 0);
                }
            }
            const Saved plain = Save(world);

            // The case must do what it says: bodies moved, contacts frozen.
            if (each.name != "nothing frozen") EXPECT_GT(laid.frozen, 0u);
            EXPECT_GT(ExpectSameBits(start, lanes, plain), 0u);
        }
    }
}

// The lanes take each body's velocities in and put them back with wide loads
// and stores: a body that no contact of the order moves (a frozen one, or
// one on its own) keeps its velocities to the bit, odd patterns included (a
// NaN with a payload, negative zeros, the smallest subnormal), and no body
// has any other field changed, the mass and what lies around the velocities
// above all; the bodies that do move must also be those of the plain solve.
TEST(ShockSolve, TheLanesWriteOnlyTheVelocitiesOfTheBodiesTheyMove) {
    const std::vector<Case> cases = Cases();
    const float payload = [] {
        const std::uint32_t bits = 0xFFC0ABCDu;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }();
    const Vec3 odd[] = {{payload, -0.0f, 0x1p-149f}, {-0.0f, 0x1p-149f, payload}};
    for (const Scene& scene : Scenes()) {
        for (const std::size_t each : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            for (const bool repeated : {false, true}) {
                SCOPED_TRACE(scene.name + ", " + cases[each].name +
                             (repeated ? ", shock passes" : ", velocity passes"));
                Laid laid(scene, &cases[each]);
                physics::DynamicWorld& world = laid.world;
                DynamicStepper& stepper = *laid.stepper;
                std::vector<bool> moved(world.slots.size(), false);
                for (const physics::QuadItem& item : laid.items) {
                    const Constraint& c = *item.contact;
                    if (!item.freezeA && c.inverseMassA > 0.0f) moved[c.a] = true;
                    if (c.b != StaticWorldSlot && !item.freezeB && c.inverseMassB > 0.0f) {
                        moved[c.b] = true;
                    }
                }
                std::size_t still = 0;
                for (std::size_t i = 0; i < world.slots.size(); ++i) {
                    if (moved[i]) continue;
                    world.slots[i].body.velocity = odd[i % 2];
                    world.slots[i].body.angularVelocity = odd[(i + 1) % 2];
                    ++still;
                }
                // The bytes of each body as it lies in the world, padding
                // included, from its position on (what comes before holds a
                // list's pointers); the velocities at `at`, 24 bytes.
                using physics::DynamicBody;
                constexpr std::size_t from = offsetof(DynamicBody, position);
                constexpr std::size_t at = offsetof(DynamicBody, velocity) - from;
                static_assert(offsetof(DynamicBody, angularVelocity) - from == at + 12);
                auto bytes = [&](std::size_t i) {
                    const auto* p = reinterpret_cast<const unsigned char*>(&world.slots[i].body);
                    return std::vector<unsigned char>(p + from, p + sizeof(DynamicBody));
                };
                std::vector<std::vector<unsigned char>> before;
                for (std::size_t i = 0; i < world.slots.size(); ++i) before.push_back(bytes(i));
                const Saved start = Save(world);

                physics::ContactQuads quads;
                quads.Build(stepper, laid.items, static_cast<std::uint32_t>(world.slots.size()));
                for (std::uint32_t k = 0; k < 3; ++k) {
                    if (repeated) {
                        quads.SolveRepeated(stepper, k);
                    } else {
                        quads.Solve(stepper, (k & 1u) != 0);
                    }
                }
                quads.Scatter();
                const Saved lanes = Save(world);
                std::size_t changed = 0;
                for (std::size_t i = 0; i < world.slots.size(); ++i) {
                    std::vector<unsigned char> now = bytes(i);
                    if (moved[i]) {
                        if (std::memcmp(&now[at], &before[i][at], 24) != 0) ++changed;
                        // Everything else, byte for byte.
                        std::memcpy(&now[at], &before[i][at], 24);
                    }
                    EXPECT_EQ(now, before[i]) << "body " << i << (moved[i] ? ", moved" : "");
                }
                EXPECT_GT(changed, 0u);
                if (each == 1)
                    EXPECT_GT(still, 0u);  // the top boxes are frozen wherever they touch

                Restore(world, start);
                for (std::uint32_t k = 0; k < 3; ++k) {
                    for (const physics::QuadItem& item : laid.items) {
                        for (std::uint32_t l = 0; l < (repeated ? 4u : 1u); ++l) {
                            PlainSolve(stepper, item, ((k + l) & 1u) != 0);
                        }
                    }
                }
                const Saved plain = Save(world);
                ExpectSameBits(start, lanes, plain);
            }
        }
    }
}

// The frozen masses the passes use, formed from the turns the set-up stored,
// against the plain form from the inertia, for each contact between two
// bodies with either body frozen: as stepped, and with levers that reach
// what the short form hands back to the plain one (a moving lever of zero,
// or so small that its coupling term is a zero of either sign, and a frozen
// lever whose crosses are not finite) or keeps (a frozen lever far out but
// finite).
TEST(ShockSolve, FrozenMassesFromTheStoredTurnsAreThePlainOnes) {
    struct Lever {
        std::string name;
        // Changes the moving or the frozen lever of a point before the set-up.
        std::function<void(Vec3& moving, Vec3& frozen)> change;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Lever> levers = {
        {"as stepped", [](Vec3&, Vec3&) {}},
        {"moving lever zero", [](Vec3& moving, Vec3&) { moving = {}; }},
        {"moving lever negative zero",
         [](Vec3& moving, Vec3&) {
             moving = {-0.0f, -0.0f, -0.0f};
         }},
        {"moving lever on one axis",
         [](Vec3& moving, Vec3&) {
             moving = {0.0f, -0.5f, 0.0f};
         }},
        // Products this small round to zeros that keep their signs.
        {"moving lever tiny", [](Vec3& moving, Vec3&) { moving = moving * 0x1p-80f; }},
        {"frozen lever far", [](Vec3&, Vec3& frozen) { frozen = frozen * 0x1p50f; }},
        {"frozen lever too far", [](Vec3&, Vec3& frozen) { frozen = frozen * 0x1p100f; }},
        {"frozen lever not a number", [nan](Vec3&, Vec3& frozen) { frozen.y = nan; }},
    };
    for (const Scene& scene : Scenes()) {
        Laid laid(scene, nullptr);
        DynamicStepper& stepper = *laid.stepper;
        std::vector<Constraint>& list = laid.world.scratch->constraints;
        const std::vector<Constraint> stepped = list;
        std::vector<std::uint64_t> all(list.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        for (const Lever& lever : levers) {
            for (const bool freezeA : {true, false}) {
                SCOPED_TRACE(scene.name + ", " + lever.name + (freezeA ? ", A" : ", B") +
                             " frozen");
                list = stepped;
                for (Constraint& c : list) {
                    for (std::int32_t i = 0; i < c.count; ++i) {
                        SolverPoint& p = c.points[i];
                        lever.change(freezeA ? p.rB : p.rA, freezeA ? p.rA : p.rB);
                    }
                }
                stepper.PrepareContacts(all);
                std::size_t compared = 0;
                for (const Constraint& c : list) {
                    if (!stepper.DynamicSlot(c.a) || !stepper.DynamicSlot(c.b)) continue;
                    FrozenMasses made{};
                    stepper.FrozenMassesOf(c, freezeA, !freezeA, made);
                    const FrozenMasses plain = MassesOf(stepper, c, freezeA, !freezeA);
                    for (std::int32_t i = 0; i < c.count; ++i) {
                        EXPECT_EQ(Bits(made.normal[i]), Bits(plain.normal[i]))
                            << "contact " << c.a << "-" << c.b << " point " << i;
                        for (int k = 0; k < 3; ++k) {
                            EXPECT_EQ(Bits(made.friction[i][k]), Bits(plain.friction[i][k]))
                                << "contact " << c.a << "-" << c.b << " point " << i << " friction "
                                << k;
                        }
                        ++compared;
                    }
                }
                EXPECT_GT(compared, 0u);
            }
        }
    }
}

// The velocity stage's passes, groups that commute taken two at a time with
// their point slots in turn, against the plain solve of each contact in the
// order's order, pass after pass with the direction turned.
TEST(ShockSolve, InterleavedVelocityPassesGiveThePlainSolvesBits) {
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        Laid laid(scene, nullptr);
        physics::DynamicWorld& world = laid.world;
        DynamicStepper& stepper = *laid.stepper;
        const std::vector<physics::QuadItem>& items = laid.items;
        ASSERT_GT(items.size(), 3u);
        const Saved start = Save(world);
        constexpr std::uint32_t passes = 5;

        physics::ContactQuads quads;
        quads.Build(stepper, items, static_cast<std::uint32_t>(world.slots.size()));
        EXPECT_GT(quads.PairedGroups(), 0u);
        for (std::uint32_t k = 0; k < passes; ++k) quads.Solve(stepper, (k & 1u) != 0);
        quads.Scatter();
        const Saved lanes = Save(world);

        Restore(world, start);
        for (std::uint32_t k = 0; k < passes; ++k) {
            for (const physics::QuadItem& item : items) PlainSolve(stepper, item, (k & 1u) != 0);
        }
        const Saved plain = Save(world);
        EXPECT_GT(ExpectSameBits(start, lanes, plain), 0u);
    }
}

// Groups go together only when they commute, which the build decides by
// the bodies each group reads and moves. Bodies far apart in number may
// share the bits that stand for them, and must then still pair when they
// share no body; groups that share one body, however far its number lies
// from the others, must not; and a body frozen in both groups is only read,
// which keeps them apart from nothing.
TEST(ShockSolve, GroupsPairExactlyWhenTheyShareNoMovedBody) {
    struct Contact {
        std::uint32_t a;
        std::uint32_t b;
        bool freezeA;
    };
    struct Case {
        const char* name;
        std::vector<Contact> contacts;  // in solving order
        std::size_t paired;
    };
    const std::vector<Case> cases = {
        {"corpos 256 numeros adiante",
         {{0, 1, false},
          {2, 3, false},
          {4, 5, false},
          {6, 7, false},
          {256, 257, false},
          {258, 259, false},
          {260, 261, false},
          {262, 263, false}},
         2},
        {"o primeiro e o ultimo de 257 numeros",
         {{0, 1, false},
          {2, 3, false},
          {4, 5, false},
          {6, 7, false},
          {256, 8, false},
          {9, 10, false},
          {11, 12, false},
          {13, 14, false}},
         2},
        {"um corpo comum no fim de 256 numeros",
         {{0, 1, false}, {2, 3, false}, {4, 5, false}, {6, 255, false}, {7, 255, false}},
         0},
        {"um corpo comum num mundo largo",
         {{0, 1, false}, {2, 3, false}, {4, 5, false}, {6, 300, false}, {7, 300, false}},
         0},
        {"so um corpo congelado em comum",
         {{20, 0, true},
          {20, 1, true},
          {20, 2, true},
          {20, 3, true},
          {20, 4, true},
          {20, 5, true},
          {20, 6, true},
          {20, 7, true}},
         2},
        {"o congelado de um movido pelo outro",
         {{20, 0, true}, {20, 1, true}, {20, 2, true}, {20, 3, true}, {21, 20, false}},
         0},
    };
    physics::DynamicWorld world;
    scenes::Configure(world);
    for (int i = 0; i < 301; ++i) {
        const float x = static_cast<float>(i % 20) * 2.0f;
        const float z = static_cast<float>(i / 20) * 2.0f;
        scenes::Add(world, scenes::Box({x, 0.25f, z}, {0.25f, 0.25f, 0.25f}));
    }
    const physics::CollisionWorld collision(4.0f);
    world.scratch = std::make_unique<physics::StepScratch>();
    DynamicStepper stepper(world, collision, scenes::Tick, *world.scratch, nullptr);
    stepper.WorldInertia();
    const FrozenMasses masses{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Constraint> list(c.contacts.size());
        std::vector<physics::QuadItem> items;
        for (std::size_t i = 0; i < list.size(); ++i) {
            Constraint& k = list[i];
            k.a = c.contacts[i].a;
            k.b = c.contacts[i].b;
            k.normal = {0.0f, 1.0f, 0.0f};
            k.tangent1 = {1.0f, 0.0f, 0.0f};
            k.tangent2 = {0.0f, 0.0f, 1.0f};
            k.count = 1;
            k.inverseMassA = 1.0f;
            k.inverseMassB = 1.0f;
            const bool frozen = c.contacts[i].freezeA;
            items.push_back({&k, frozen, false, frozen ? &masses : nullptr});
        }
        physics::ContactQuads quads;
        quads.Build(stepper, items, static_cast<std::uint32_t>(world.slots.size()));
        EXPECT_EQ(quads.PairedGroups(), c.paired);
    }
}

// A solver keeps its groups' memory from one build to the next, and a build
// clears only what it does not write itself: whatever an earlier build over
// other contacts (frozen or not, other groups, other point counts) left
// there must not reach a later build's bits, in the velocity passes or the
// shock passes.
TEST(ShockSolve, ABuildOverAnEarlierBuildsMemoryGivesAFreshBuildsBits) {
    const std::vector<Case> cases = Cases();
    for (const Scene& scene : Scenes()) {
        Laid frozen(scene, &cases[0]);
        Laid unfrozen(scene, nullptr);
        Laid turns(scene, &cases[3]);
        struct Order {
            const char* name;
            Laid* first;
            Laid* second;
        };
        const Order orders[] = {{"frozen, then nothing frozen", &frozen, &unfrozen},
                                {"nothing frozen, then frozen", &unfrozen, &frozen},
                                {"frozen in turn, then frozen", &turns, &frozen},
                                {"frozen, then frozen in turn", &frozen, &turns}};
        for (const Order& order : orders) {
            for (const bool repeated : {false, true}) {
                SCOPED_TRACE(scene.name + ", " + order.name +
                             (repeated ? ", shock passes" : ", velocity passes"));
                auto run = [repeated](physics::ContactQuads& quads, Laid& laid) {
                    return FivePasses(quads, laid, repeated).out;
                };
                physics::ContactQuads reused;
                run(reused, *order.first);
                physics::ContactQuads fresh;
                const Saved start = Save(order.second->world);
                const Saved want = run(fresh, *order.second);
                const Saved got = run(reused, *order.second);
                EXPECT_GT(ExpectSameBits(start, got, want), 0u);
            }
        }
    }
}

// Every value a lane reads from its points made NaN or huge, in turn by
// point, so that a build over what these leave behind shows any of it that
// reaches its bits or its decisions.
void Poison(physics::DynamicWorld& w) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::size_t turn = 0;
    for (Constraint& c : w.scratch->constraints) {
        for (std::int32_t i = 0; i < c.count; ++i) {
            const float bad = (turn++ % 2 == 0) ? nan : -3.0e37f;
            const Vec3 v{bad, bad, bad};
            SolverPoint& p = c.points[i];
            p.rA = v;
            p.rB = v;
            p.turnA1 = p.turnA2 = p.turnAn = v;
            p.turnB1 = p.turnB2 = p.turnBn = v;
            p.normalMass = bad;
            p.speculativeBias = bad;
            p.coupling1 = p.coupling2 = bad;
            for (float& f : p.frictionInverse) f = bad;
            p.normalImpulse = p.tangentImpulse1 = p.tangentImpulse2 = bad;
        }
    }
}

// The slots of a lane short of the group's most points, and the lanes past
// the last of a group of fewer than four, keep what an earlier build left
// there: an earlier build over poisoned points, a heap's (contacts of one to
// four points) or the same scene's, must leave neither a bit nor a count of
// solves of a later build other than a fresh solver's.
TEST(ShockSolve, APoisonedEarlierBuildReachesNoBitAndNoCountOfALaterBuild) {
    const std::vector<Case> cases = Cases();
    const std::vector<Scene> scenes = Scenes();
    auto poisoned = [](const Case& each) {
        return Case{each.name + ", poisoned", each.freeze, Poison};
    };
    const Case poisonedFree = poisoned(cases[2]);
    const Case poisonedTurns = poisoned(cases[3]);
    const Case poisonedLower = poisoned(cases[0]);
    Laid heapFree(scenes[1], &poisonedFree);
    Laid heapTurns(scenes[1], &poisonedTurns);
    for (const Scene& scene : scenes) {
        Laid sameLower(scene, &poisonedLower);
        Laid* firsts[] = {&heapFree, &heapTurns, &sameLower};
        Laid unfrozen(scene, nullptr);
        Laid lower(scene, &cases[0]);
        Laid upper(scene, &cases[1]);
        Laid turns(scene, &cases[3]);
        Laid* seconds[] = {&unfrozen, &lower, &upper, &turns};
        for (std::size_t f = 0; f < std::size(firsts); ++f) {
            for (std::size_t n = 0; n < std::size(seconds); ++n) {
                for (const bool repeated : {false, true}) {
                    SCOPED_TRACE(scene.name + ", earlier build " + std::to_string(f) +
                                 ", later build " + std::to_string(n) +
                                 (repeated ? ", shock passes" : ", velocity passes"));
                    auto run = [repeated](physics::ContactQuads& quads, Laid& laid) {
                        return FivePasses(quads, laid, repeated);
                    };
                    physics::ContactQuads reused;
                    run(reused, *firsts[f]);
                    physics::ContactQuads fresh;
                    Laid& later = *seconds[n];
                    const Saved start = Save(later.world);
                    const Passed want = run(fresh, later);
                    const Passed got = run(reused, later);
                    EXPECT_GT(ExpectSameBits(start, got.out, want.out), 0u);
                    EXPECT_EQ(got.solves.free, want.solves.free);
                    EXPECT_EQ(got.solves.frozen, want.solves.frozen);
                    if (repeated) {
                        EXPECT_GT(want.solves.free + want.solves.frozen, 0u);
                    }
                }
            }
        }
    }
}

// A plain solve that tells whether it changed any bit of the contact's
// impulses or of the velocities of the bodies it moves.
bool PlainSolveChanged(DynamicStepper& st, const physics::QuadItem& item, bool reverse) {
    const Constraint& c = *item.contact;
    const bool hasB = c.b != StaticWorldSlot;
    const bool moveA = !item.freezeA && c.inverseMassA > 0.0f;
    const bool moveB = hasB && !item.freezeB && c.inverseMassB > 0.0f;
    auto impulses = [&] {
        std::vector<std::uint32_t> out;
        for (std::int32_t q = 0; q < c.count; ++q) {
            out.push_back(Bits(c.points[q].normalImpulse));
            out.push_back(Bits(c.points[q].tangentImpulse1));
            out.push_back(Bits(c.points[q].tangentImpulse2));
        }
        auto body = [&](std::uint32_t slot) {
            const physics::DynamicBody& b = st.BodyAt(slot);
            for (const float f : {b.velocity.x, b.velocity.y, b.velocity.z, b.angularVelocity.x,
                                  b.angularVelocity.y, b.angularVelocity.z}) {
                out.push_back(Bits(f));
            }
        };
        if (moveA) body(c.a);
        if (moveB) body(c.b);
        return out;
    };
    const std::vector<std::uint32_t> before = impulses();
    PlainSolve(st, item, reverse);
    return impulses() != before;
}

// The passes count the point solves they do: each point of a lane still
// going at each of its solves, none for a lane that has stopped or for a
// group passed over, those with a frozen body apart. A contact solved alone
// stops after its first solve that changes nothing; four abreast the count
// is that, less what groups passed over would have done (one solve each).
TEST(ShockSolve, TheSolvesCountedAreThoseDone) {
    const std::vector<Case> cases = Cases();
    for (const Scene& scene : Scenes()) {
        for (const Case& each : cases) {
            for (const std::uint32_t passes : {1u, 5u}) {
                SCOPED_TRACE(scene.name + ", " + each.name + ", " + std::to_string(passes) +
                             " passes");
                Laid laid(scene, &each);
                physics::DynamicWorld& world = laid.world;
                DynamicStepper& stepper = *laid.stepper;
                const std::vector<physics::QuadItem>& items = laid.items;
                ASSERT_GT(items.size(), 3u);
                const Saved start = Save(world);

                physics::ContactQuads quads;
                quads.Build(stepper, items, static_cast<std::uint32_t>(world.slots.size()));
                for (std::uint32_t k = 0; k < passes; ++k) quads.SolveRepeated(stepper, k);
                const physics::ContactQuads::Solves counted = quads.TakeRepeatedSolves();
                const physics::ContactQuads::Solves again = quads.TakeRepeatedSolves();
                EXPECT_EQ(again.free, 0u);
                EXPECT_EQ(again.frozen, 0u);

                Restore(world, start);
                // [0] without a frozen body, [1] with one.
                std::uint64_t alone[2] = {0, 0};
                std::uint64_t once[2] = {0, 0};  // single solves of passes after the first
                std::uint64_t given[2] = {0, 0};
                for (std::uint32_t k = 0; k < passes; ++k) {
                    for (const physics::QuadItem& item : items) {
                        const int f = item.freezeA || item.freezeB ? 1 : 0;
                        const auto points = static_cast<std::uint64_t>(item.contact->count);
                        given[f] += points;
                        std::uint32_t solves = 0;
                        for (std::uint32_t l = 0; l < 4; ++l) {
                            ++solves;
                            if (!PlainSolveChanged(stepper, item, ((k + l) & 1u) != 0)) break;
                        }
                        alone[f] += solves * points;
                        if (k > 0 && solves == 1) once[f] += points;
                    }
                }
                const std::uint64_t got[2] = {counted.free, counted.frozen};
                for (int f = 0; f < 2; ++f) {
                    SCOPED_TRACE(f == 0 ? "not frozen" : "frozen");
                    EXPECT_LE(got[f], alone[f]);
                    EXPECT_GE(got[f], alone[f] - once[f]);
                    // The first pass solves every point at least once.
                    EXPECT_GE(got[f], given[f] / passes);
                    EXPECT_LE(got[f], 4 * given[f]);
                    if (passes == 1) EXPECT_EQ(got[f], alone[f]);
                }
                if (each.name != "nothing frozen") EXPECT_GT(counted.frozen, 0u);
                EXPECT_GT(counted.free, 0u);
            }
        }
    }
}

}  // namespace

namespace {

// The incoming normal speed of a point as the plain routines give it: the
// difference of the two point velocities along the normal, less what gravity
// adds over the step when the gap does not close it first.
float PlainIncoming(const DynamicStepper& st, const physics::DynamicWorld& w, const Constraint& c,
                    const SolverPoint& p) {
    const float g = w.settings.gravity;
    const float gA = st.Movable(c.a) ? -g * scenes::Tick : 0.0f;
    const float gB = st.Movable(c.b) ? -g * scenes::Tick : 0.0f;
    const float gn = (gB - gA) * c.normal.y;
    float vn = physics::Dot(c.normal, st.PointVelocity(c.b, p.rB) - st.PointVelocity(c.a, p.rA));
    if (vn < 0.0f && gn != 0.0f) {
        float f = 0.0f;
        if (p.separation > 0.0f) f = p.separation / (-vn * scenes::Tick);
        vn = vn - gn * (1.0f - std::min(f, 1.0f));
    }
    return vn;
}

// How a case sets the bodies moving before the set-up.
struct Motion {
    std::string name;
    std::function<void(physics::DynamicWorld&)> change;
};

std::vector<Motion> Motions() {
    return {
        {"as stepped", [](physics::DynamicWorld&) {}},
        {"spinning and sliding",
         [](physics::DynamicWorld& w) {
             for (std::size_t i = 0; i < w.slots.size(); ++i) {
                 const float s = static_cast<float>(i % 7) - 3.0f;
                 w.slots[i].body.velocity = {0.5f * s, -2.0f + s, -s};
                 w.slots[i].body.angularVelocity = {3.0f * s, -s, 1.5f - s};
             }
         }},
        {"signed zeros",
         [](physics::DynamicWorld& w) {
             for (auto& slot : w.slots) {
                 slot.body.velocity = {-0.0f, 0.0f, -0.0f};
                 slot.body.angularVelocity = {0.0f, -0.0f, -0.0f};
             }
         }},
        {"every other body asleep",
         [](physics::DynamicWorld& w) {
             for (std::size_t i = 0; i < w.slots.size(); ++i) {
                 w.slots[i].body.velocity = {1.0f, -3.0f, 0.25f};
                 w.slots[i].body.angularVelocity = {-2.0f, 0.5f, 4.0f};
                 if (i % 2 == 1) w.slots[i].body.asleep = true;
             }
         }},
        // An infinite mass has no inverse: such a body takes no impulse.
        {"every third body immovable",
         [](physics::DynamicWorld& w) {
             for (std::size_t i = 0; i < w.slots.size(); ++i) {
                 w.slots[i].body.angularVelocity = {0.5f, -1.0f, 2.0f};
                 if (i % 3 == 0) w.slots[i].body.mass = std::numeric_limits<float>::infinity();
             }
         }},
    };
}

}  // namespace

// The set-up reads each body's velocities once per contact instead of once per
// point and takes the point velocities on register vectors: the speeds must
// be the plain routines' bits, the static world's side zero, for bodies that
// spin, that rest on signed zeros, and that sleep (still read, not moved).
TEST(ShockSolve, PreparedIncomingSpeedsAreThePlainPointVelocities) {
    for (const Scene& scene : Scenes()) {
        for (const Motion& motion : Motions()) {
            SCOPED_TRACE(scene.name + ", " + motion.name);
            Laid laid(scene, nullptr);
            motion.change(laid.world);
            DynamicStepper& stepper = *laid.stepper;
            std::vector<Constraint>& list = laid.world.scratch->constraints;
            std::vector<std::uint64_t> all(list.size());
            for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
            stepper.PrepareContacts(all);
            std::size_t points = 0;
            std::size_t statics = 0;
            for (const Constraint& c : list) {
                if (c.b == StaticWorldSlot) ++statics;
                for (std::int32_t i = 0; i < c.count; ++i) {
                    const SolverPoint& p = c.points[i];
                    EXPECT_EQ(Bits(p.incomingVelocity),
                              Bits(PlainIncoming(stepper, laid.world, c, p)))
                        << "contact " << c.a << "-" << c.b << " point " << i;
                    ++points;
                }
            }
            EXPECT_GT(points, 0u);
            EXPECT_GT(statics, 0u);
        }
    }
}

// With no solve after it, an island's velocity stage leaves the bodies as its
// warm start and the bounces do: every remembered impulse put on each point's
// bodies by ApplyImpulse, which leaves a sleeping or immovable body and the
// static world alone. The stage looks the bodies up once per contact; the bits
// must be those of the impulses put on one by one.
TEST(ShockSolve, AnIslandsWarmStartIsThePointImpulsesPutOnOneByOne) {
    // Contacts of several points whose bodies both take impulses, over all
    // the cases: the island carries each body's velocities from one point to
    // the next.
    std::size_t carried = 0;
    for (const Scene& scene : Scenes()) {
        for (const Motion& motion : Motions()) {
            SCOPED_TRACE(scene.name + ", " + motion.name);
            Laid laid(scene, nullptr);
            motion.change(laid.world);
            laid.world.settings.velocityIterations = 0;
            laid.world.settings.shockPropagationPasses = 0;
            DynamicStepper& stepper = *laid.stepper;
            std::vector<Constraint>& list = laid.world.scratch->constraints;
            std::vector<std::uint64_t> all(list.size());
            for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
            const Saved start = Save(laid.world);
            std::vector<std::int32_t> levels(laid.world.slots.size(), 0);
            const std::vector<std::uint8_t> bodyContact(laid.world.slots.size(), 1);
            stepper.SolveIsland(all, {}, levels, bodyContact, false);
            const Saved island = Save(laid.world);

            Restore(laid.world, start);
            stepper.PrepareContacts(all);
            std::size_t impulses = 0;
            for (const Constraint& c : list) {
                if (c.count > 1 && stepper.Movable(c.a) && stepper.Movable(c.b)) ++carried;
                for (std::int32_t i = 0; i < c.count; ++i) {
                    const SolverPoint& p = c.points[i];
                    const Vec3 impulse =
                        (c.normal * p.normalImpulse + c.tangent1 * p.tangentImpulse1) +
                        c.tangent2 * p.tangentImpulse2;
                    stepper.ApplyImpulse(c.a, p.rA, impulse, -1.0f);
                    if (c.b != StaticWorldSlot) stepper.ApplyImpulse(c.b, p.rB, impulse, 1.0f);
                    if (p.normalImpulse != 0.0f) ++impulses;
                }
            }
            stepper.Restitution(all);
            const Saved plain = Save(laid.world);
            std::size_t moved = 0;
            for (std::size_t i = 0; i < start.velocity.size(); ++i) {
                for (int k = 0; k < 3; ++k) {
                    const float* made = &island.velocity[i].x;
                    const float* want = &plain.velocity[i].x;
                    const float* madeTurn = &island.angular[i].x;
                    const float* wantTurn = &plain.angular[i].x;
                    EXPECT_EQ(Bits(made[k]), Bits(want[k])) << "body " << i << " axis " << k;
                    EXPECT_EQ(Bits(madeTurn[k]), Bits(wantTurn[k]))
                        << "body " << i << " turn axis " << k;
                    if (Bits(want[k]) != Bits((&start.velocity[i].x)[k])) ++moved;
                }
            }
            EXPECT_GT(impulses, 0u);
            EXPECT_GT(moved, 0u);
        }
    }
    EXPECT_GT(carried, 0u);
}
