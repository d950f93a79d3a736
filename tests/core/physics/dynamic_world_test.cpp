/*
 * Tests how DynamicWorld admits, names, stores and releases its contents, without running a
 * simulation step. Hulls are registered first and get numbers that bodies refer to; Add then
 * validates a body, adjusts its state and returns an id that Valid, Get, Bounds and Remove accept.
 * The tests also read the world's own containers, because slots, bounds, the broad phase list and
 * the live count must stay in agreement through adding, removal and moving.
 */
#include "core/physics/dynamic_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace physics = quorin::core::physics;
using physics::DynamicBody;
using physics::DynamicShape;
using physics::DynamicWorld;
using physics::Quat;
using physics::ShapePart;
using physics::Vec3;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
// Infinity equals itself, so a check that looks only for NaN would miss it.
const float Inf = std::numeric_limits<float>::infinity();

// Three edges meet at right angles at the origin, so their triple product is edge cubed: 1e-6 for
// 0.01, 3.375e-6 for 0.015 and 8e-6 for 0.02.
std::vector<Vec3> Tetra(float edge) {
    return {{0.0f, 0.0f, 0.0f}, {edge, 0.0f, 0.0f}, {0.0f, edge, 0.0f}, {0.0f, 0.0f, edge}};
}

}  // namespace

TEST(DynamicWorld, ConvexHullsAreCheckedAndNumberedFromOne) {
    struct Case {
        const char* what;
        std::vector<Vec3> vertices;
        const char* error;
    };
    // These 257 identical points have no volume either, so the expected message shows that the
    // count is checked before the shape.
    std::vector<Vec3> tooMany(257, Vec3{});
    std::vector<Vec3> far = Tetra(0.5f);
    far[2].y = 100.5f;
    std::vector<Vec3> notNumber = Tetra(0.5f);
    notNumber[3].z = NaN;
    // Five points with y = 0 satisfy the vertex count and the number check, which leaves only the
    // volume test to refuse them.
    std::vector<Vec3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}};
    // Each case breaks one later rule while passing the earlier ones where it can. The 1.5 cm
    // tetrahedron has a triple product above the volume limit, so it gets as far as the size check
    // and fails there.
    const Case cases[] = {
        {"three vertices",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         "Um convexo tem de 4 a 256 vertices."},
        {"257 vertices", tooMany, "Um convexo tem de 4 a 256 vertices."},
        {"NaN", notNumber, "Os vertices de um convexo tem de ser numeros."},
        {"beyond 100 m", far, "Um convexo tem de caber em cem metros (ADR-028)."},
        {"coplanar", flat, "Um convexo precisa de volume: os vertices sao coplanares."},
        {"1 cm: triple product 1e-6 is not above 1e-6", Tetra(0.01f),
         "Um convexo precisa de volume: os vertices sao coplanares."},
        {"1.5 cm", Tetra(0.015f),
         "Um convexo tem de medir pelo menos um centimetro em cada eixo (ADR-028)."},
    };
    // One world serves all the refusals, so anything stored by a failed call would show in the
    // hull list and shift the numbers expected below.
    DynamicWorld world;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(world.AddConvexHull(c.vertices, error), 0u) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    EXPECT_TRUE(world.hulls.empty());
    std::string error;
    // A 2 cm edge passes both the volume and the size check. The result is the position in the
    // list plus one, which keeps 0 free to mean refusal.
    EXPECT_EQ(world.AddConvexHull(Tetra(0.02f), error), 1u) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(world.AddConvexHull(Tetra(1.0f), error), 2u) << error;
    ASSERT_EQ(world.hullDigests.size(), 2u);
    // Different vertices must give different digests, and the list of digests grows together with
    // the hulls.
    EXPECT_NE(world.hullDigests[0], world.hullDigests[1]);
}

TEST(DynamicWorld, BodiesAreCheckedInOrder) {
    struct Case {
        const char* what;
        std::function<void(DynamicBody&)> change;
        const char* error;
    };
    // The compound cases capture this helper by reference, so it has to outlive the table.
    // Position and rotation keep their defaults, and a case overrides them only to break them.
    auto part = [](DynamicShape shape, Vec3 half) {
        ShapePart p;
        p.shape = shape;
        p.half = half;
        return p;
    };
    // Accepted cases expect an empty message and sit on the limits where there are any: masses of
    // 0.001 and 100000 and x = 10000 pass, while values just outside fail. The NaN in half.z of a
    // sphere is refused although the radius is read from half.x, because the number check covers
    // the whole vector first.
    const Case cases[] = {
        {"default sphere", [](DynamicBody&) {}, ""},
        {"mass 0.001", [](DynamicBody& b) { b.mass = 0.001f; }, ""},
        {"mass 100000", [](DynamicBody& b) { b.mass = 100000.0f; }, ""},
        {"mass 0.0009", [](DynamicBody& b) { b.mass = 0.0009f; },
         "A massa de um corpo vai de um grama a cem toneladas (ADR-028)."},
        {"mass 100001", [](DynamicBody& b) { b.mass = 100001.0f; },
         "A massa de um corpo vai de um grama a cem toneladas (ADR-028)."},
        {"mass NaN", [](DynamicBody& b) { b.mass = NaN; },
         "A massa de um corpo vai de um grama a cem toneladas (ADR-028)."},
        {"bounce NaN", [](DynamicBody& b) { b.bounce = NaN; },
         "O quique de um corpo vai de 0 a 1."},
        {"friction 1.5", [](DynamicBody& b) { b.friction = 1.5f; },
         "O atrito de um corpo vai de 0 a 1."},
        {"torque infinite", [](DynamicBody& b) { b.torque.z = Inf; },
         "A posicao, as velocidades e as forcas de um corpo tem de ser numeros."},
        {"velocity NaN", [](DynamicBody& b) { b.velocity.y = NaN; },
         "A posicao, as velocidades e as forcas de um corpo tem de ser numeros."},
        {"rotation near zero",
         [](DynamicBody& b) {
             // A quaternion this short has no reliable direction to normalise. Length alone is no
             // fault, as Add accepts a w of 2 and scales it to 1.
             b.rotation = {0.0f, 0.0f, 0.0f, 0.0005f};
         },
         "A orientacao de um corpo tem de ser um quaternio valido."},
        {"sphere radius NaN", [](DynamicBody& b) { b.half.z = NaN; },
         "Um corpo precisa de tamanho que seja numero."},
        {"sphere radius 0.009", [](DynamicBody& b) { b.half.x = 0.009f; },
         "Uma esfera tem raio de 1 cm a 100 m (ADR-028)."},
        {"box half 101",
         [](DynamicBody& b) {
             b.shape = DynamicShape::Box;
             b.half = {1.0f, 101.0f, 1.0f};
         },
         "Uma caixa tem meias extensoes de 1 cm a 100 m (ADR-028)."},
        {"capsule half length 0",
         [](DynamicBody& b) {
             b.shape = DynamicShape::Capsule;
             // For a capsule, x is the radius and y the half length. A half length of 0 leaves
             // just the two round ends and is allowed, as is the 0 in z.
             b.half = {0.3f, 0.0f, 0.0f};
         },
         ""},
        {"capsule half length negative",
         [](DynamicBody& b) {
             b.shape = DynamicShape::Capsule;
             b.half = {0.3f, -0.1f, 0.0f};
         },
         "Uma capsula tem raio de 1 cm a 100 m e meia altura de 0 a 100 m (ADR-028)."},
        {"hull number 0", [](DynamicBody& b) { b.shape = DynamicShape::ConvexHull; },
         "O convexo do corpo nao foi registrado (AddConvexHull)."},
        {"hull number 2 of 1",
         [](DynamicBody& b) {
             b.shape = DynamicShape::ConvexHull;
             // Only one hull is registered per case, so 2 is the first number past the end.
             b.hull = 2;
         },
         "O convexo do corpo nao foi registrado (AddConvexHull)."},
        {"hull number 1",
         [](DynamicBody& b) {
             b.shape = DynamicShape::ConvexHull;
             b.hull = 1;
         },
         ""},
        {"unknown kind", [](DynamicBody& b) { b.shape = static_cast<DynamicShape>(7); }, ""},
        {"empty compound", [](DynamicBody& b) { b.shape = DynamicShape::Compound; },
         "Uma composicao tem de 1 a 16 partes."},
        {"17 parts",
         [&](DynamicBody& b) {
             b.shape = DynamicShape::Compound;
             b.parts.assign(17, part(DynamicShape::Sphere, {0.1f, 0.1f, 0.1f}));
         },
         "Uma composicao tem de 1 a 16 partes."},
        {"compound in a compound",
         [&](DynamicBody& b) {
             b.shape = DynamicShape::Compound;
             // The first part is valid, so the check has to go on to the second one to find the
             // nested compound.
             b.parts = {part(DynamicShape::Box, {0.1f, 0.1f, 0.1f}),
                        part(DynamicShape::Compound, {0.1f, 0.1f, 0.1f})};
         },
         "Uma parte de composicao nao pode ser outra composicao."},
        {"part far away",
         [&](DynamicBody& b) {
             b.shape = DynamicShape::Compound;
             b.parts = {part(DynamicShape::Box, {0.1f, 0.1f, 0.1f})};
             // The negative offset shows that the limit applies to distance and not just to large
             // positive coordinates.
             b.parts[0].position.x = -100.5f;
         },
         "Uma parte tem de ficar a menos de cem metros do centro do corpo."},
        {"part rotation zero",
         [&](DynamicBody& b) {
             b.shape = DynamicShape::Compound;
             b.parts = {part(DynamicShape::Box, {0.1f, 0.1f, 0.1f})};
             b.parts[0].rotation = {0.0f, 0.0f, 0.0f, 0.0f};
         },
         "A rotacao de uma parte tem de ser um quaternio valido."},
        {"compound's own size ignored",
         [&](DynamicBody& b) {
             b.shape = DynamicShape::Compound;
             // The parts carry the size of a compound, so NaN here must not trigger the size check
             // that a sphere would fail.
             b.half = {NaN, NaN, NaN};
             b.parts = {part(DynamicShape::Box, {0.1f, 0.1f, 0.1f})};
         },
         ""},
        {"x = 10000", [](DynamicBody& b) { b.position.x = 10000.0f; }, ""},
        {"x = 10000.01", [](DynamicBody& b) { b.position.x = 10000.01f; },
         "Um corpo tem de estar a menos de 10 km da origem (ADR-028)."},
    };
    for (const Case& c : cases) {
        // A fresh world per case lets the counts below be exactly 0 or 1. The hull goes in first
        // so that hull number 1 exists.
        DynamicWorld world;
        std::string error;
        ASSERT_EQ(world.AddConvexHull(Tetra(1.0f), error), 1u);
        DynamicBody body;
        c.change(body);
        // Overwritten on purpose, so that both acceptance and the refusal of an unknown shape are
        // seen to clear the string.
        error = "left over";
        const physics::DynamicBodyId id = world.Add(body, error);
        // An unknown shape is refused with an empty message, so an empty expected text does not by
        // itself mean acceptance.
        const bool accepted = c.error[0] == '\0' && std::string(c.what) != "unknown kind";
        EXPECT_EQ(id != 0, accepted) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(world.liveBodies, accepted ? 1u : 0u) << c.what;
        // A refused body must not leave a slot behind, not even an unused one.
        EXPECT_EQ(world.slots.size(), accepted ? 1u : 0u) << c.what;
    }
}

TEST(DynamicWorld, IdsCarrySlotAndGeneration) {
    DynamicWorld world;
    std::string error;
    const physics::DynamicBodyId first = world.Add(DynamicBody{}, error);
    // The low 16 bits hold the slot index plus one and the high 16 bits the generation, which
    // starts at 1. Slot 0 gives 0x00010001 and slot 1 gives 0x00010002, so id 0 can never name a
    // body.
    EXPECT_EQ(first, 0x00010001u);
    const physics::DynamicBodyId second = world.Add(DynamicBody{}, error);
    EXPECT_EQ(second, 0x00010002u);
    EXPECT_TRUE(world.Valid(first));
    EXPECT_FALSE(world.Valid(0));
    EXPECT_FALSE(world.Valid(0x00010000u)) << "slot part 0 names nothing";
    EXPECT_FALSE(world.Valid(0x00020001u)) << "wrong generation";
    EXPECT_FALSE(world.Valid(0x00010003u)) << "slot beyond the list";

    ASSERT_TRUE(world.Remove(first));
    // Removal alone makes the old id stale, before the slot is used again, so a caller holding it
    // cannot reach the next occupant.
    EXPECT_FALSE(world.Valid(first));
    const physics::DynamicBodyId reused = world.Add(DynamicBody{}, error);
    EXPECT_EQ(reused, 0x00020001u) << "the freed slot comes back with the next generation";
    // Ids come in slot order, so the body added last is listed first.
    EXPECT_EQ(world.Ids(), (std::vector<physics::DynamicBodyId>{reused, second}));
    // The broad phase list holds slot indexes in its own order: removal took out 0 and left 1, and
    // the reused slot was appended at the end.
    EXPECT_EQ(world.broadPhase, (std::vector<std::uint32_t>{1, 0}));
    EXPECT_EQ(world.bounds.size(), world.slots.size());
}

TEST(DynamicWorld, SlotGenerationWrapsToOne) {
    DynamicWorld world;
    std::string error;
    physics::DynamicBodyId id = world.Add(DynamicBody{}, error);
    // Jumps straight to the largest 16-bit generation, and the id is rebuilt on the next line to
    // match it.
    world.slots[0].generation = 65535;
    id = (id & 0xFFFFu) | (65535u << 16);
    ASSERT_TRUE(world.Valid(id));
    ASSERT_TRUE(world.Remove(id));
    // The wrap skips 0 and lands on the generation of a fresh slot. The new body therefore gets
    // 0x00010001, the same id the first one had.
    EXPECT_EQ(world.slots[0].generation, 1u);
    EXPECT_EQ(world.Add(DynamicBody{}, error), 0x00010001u);
}

TEST(DynamicWorld, TheBodyLimitIsRefusedAndFreedByARemoval) {
    DynamicWorld world;
    std::string error;
    DynamicBody body;
    physics::DynamicBodyId last = 0;
    // The bodies share one position, since Add does not refuse overlap. The limit follows from the
    // id: 16 bits for index plus one, with 0 reserved, leave 65535 slots.
    for (int i = 0; i < 65535; ++i) {
        last = world.Add(body, error);
        ASSERT_NE(last, 0u) << i << error;
    }
    EXPECT_EQ(world.Add(body, error), 0u);
    EXPECT_EQ(error, "O mundo ja tem o maximo de corpos (65535).");
    ASSERT_TRUE(world.Remove(last));
    // The only free slot is the one just released, so the low half of the id stays the same and
    // the generation becomes 2: 0xFFFF turns into 0x0002FFFF.
    EXPECT_EQ(world.Add(body, error), (last & 0xFFFFu) | (2u << 16));
}

TEST(DynamicWorld, AddStoresWhatTheStepNeeds) {
    DynamicWorld world;
    std::string error;
    DynamicBody fast;
    // The speed is 500 and gets limited to 200 by scaling the whole vector by 0.4, which keeps its
    // direction: {120, 160, 0}.
    fast.velocity = {300.0f, 400.0f, 0.0f};
    fast.rotation = {0.0f, 0.0f, 0.0f, 2.0f};
    // Sleep, ground contact and the still counter are results of simulation, so values passed in
    // by the caller are reset.
    fast.asleep = true;
    fast.onGround = true;
    fast.stillSteps = 9;
    const auto id = world.Add(fast, error);
    const DynamicBody& stored = world.Get(id);
    EXPECT_FLOAT_EQ(stored.velocity.x, 120.0f);
    EXPECT_FLOAT_EQ(stored.velocity.y, 160.0f);
    EXPECT_EQ(stored.rotation.w, 1.0f);
    EXPECT_FALSE(stored.asleep);
    EXPECT_FALSE(stored.onGround);
    EXPECT_EQ(stored.stillSteps, 0);

    DynamicBody still;
    // Motion 2 is a static body. Its velocities are dropped and its inverse inertia is zero, so no
    // torque can turn it.
    still.motion = 2;
    still.velocity = {1.0f, 0.0f, 0.0f};
    still.angularVelocity = {0.0f, 1.0f, 0.0f};
    const DynamicBody& s = world.Get(world.Add(still, error));
    EXPECT_EQ(s.velocity.x, 0.0f);
    EXPECT_EQ(s.angularVelocity.y, 0.0f);
    EXPECT_EQ(s.inverseInertia.rows[0].x, 0.0f);

    DynamicBody upright;
    // Only the angular velocity is cleared here; the body still moves in a line.
    upright.noRotation = true;
    upright.velocity = {1.0f, 0.0f, 0.0f};
    upright.angularVelocity = {0.0f, 1.0f, 0.0f};
    const DynamicBody& u = world.Get(world.Add(upright, error));
    EXPECT_EQ(u.velocity.x, 1.0f);
    EXPECT_EQ(u.angularVelocity.y, 0.0f);
}

TEST(DynamicWorld, GetAndBoundsOfUnknownIds) {
    DynamicWorld world;
    // An unknown id yields a body with default values, so these checks also pin the defaults.
    const DynamicBody& none = world.Get(0);
    EXPECT_EQ(none.mass, 1.0f);
    EXPECT_EQ(none.bounce, 0.2f);
    EXPECT_EQ(none.friction, 0.5f);
    EXPECT_EQ(none.layer, 1u);
    EXPECT_EQ(none.collidesWith, 0xFFFFFFFFu);
    // Recognisable starting values show that a failed Bounds call leaves both outputs untouched.
    Vec3 min{7.0f, 7.0f, 7.0f}, max{8.0f, 8.0f, 8.0f};
    EXPECT_FALSE(world.Bounds(0x00010001u, min, max));
    EXPECT_EQ(min.x, 7.0f);
    EXPECT_EQ(max.z, 8.0f);

    std::string error;
    DynamicBody ball;
    ball.half = {0.5f, 0.5f, 0.5f};
    ball.position = {1.0f, 2.0f, 3.0f};
    const auto id = world.Add(ball, error);
    ASSERT_TRUE(world.Bounds(id, min, max));
    EXPECT_EQ(min.x, 0.5f);
    EXPECT_EQ(min.y, 1.5f);
    EXPECT_EQ(min.z, 2.5f);
    EXPECT_EQ(max.x, 1.5f);
    EXPECT_EQ(max.y, 2.5f);
    EXPECT_EQ(max.z, 3.5f);
    // The stored bounds are already filled by Add, so they can be used before any step has run.
    EXPECT_EQ(world.bounds[0].min.x, 0.5f);
    EXPECT_EQ(world.bounds[0].max.z, 3.5f);
}

TEST(DynamicWorld, MovingTakesEverythingAndLeavesTheSourceEmpty) {
    DynamicWorld world;
    std::string error;
    world.AddConvexHull(Tetra(1.0f), error);
    const auto id = world.Add(DynamicBody{}, error);
    // Hulls have to travel with the bodies, because bodies refer to them by number.
    DynamicWorld moved(std::move(world));
    EXPECT_TRUE(moved.Valid(id));
    EXPECT_EQ(moved.hulls.size(), 1u);
    // Reading the source after the move is intended here: it must behave as an empty world, not
    // merely a destructible one.
    EXPECT_FALSE(world.Valid(id));
    EXPECT_TRUE(world.slots.empty());
    EXPECT_TRUE(world.hulls.empty());
    // A plain counter keeps its value in a member-wise move, so it needs an explicit reset to
    // agree with the emptied slots.
    EXPECT_EQ(world.liveBodies, 0u);
    DynamicWorld assigned;
    // The target starts with two bodies, which assignment must discard. The slot count proves it,
    // because this id was already valid in the target before the move.
    assigned.Add(DynamicBody{}, error);
    assigned.Add(DynamicBody{}, error);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.slots.size(), 1u);
    EXPECT_TRUE(assigned.Valid(id));
}
