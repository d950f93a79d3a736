/*
 * Exercises the joints of a DynamicWorld: MakeJoint fills a Joint from the bodies' current poses
 * without storing it, AddJoint checks and stores one and returns an id, and later calls read,
 * change or remove it by that id. The tests build on the four-body Scene below and sometimes write
 * straight into `slots` or `liveJoints` to reach a state without stepping the simulation. Refusals
 * are compared by their full text, so rewording a message breaks these tests. An id has the slot,
 * counted from one, in its low 16 bits and the generation above them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/physics/dynamic_world.h"

namespace physics = quorin::core::physics;
using physics::DynamicBody;
using physics::DynamicBodyId;
using physics::DynamicWorld;
using physics::Joint;
using physics::JointType;
using physics::Quat;
using physics::Vec3;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Ids rely on the order of the Add calls: `dynamic` lands in slots[0] and `other` in slots[1], and
// the tests below index those slots directly. Adding a body before them would break that.
struct Scene {
    DynamicWorld world;
    DynamicBodyId dynamic = 0;
    DynamicBodyId other = 0;
    DynamicBodyId kinematic = 0;
    DynamicBodyId still = 0;

    // One DynamicBody is reused for the four calls, so the kinematic and the static body also keep
    // the position {4, 2, 3} and the 45° turn given to `other`.
    Scene() {
        std::string error;
        DynamicBody body;
        body.position = {1, 2, 3};
        dynamic = world.Add(body, error);
        body.position = {4, 2, 3};
        body.rotation = {0.0f, 0.38268343f, 0.0f, 0.92387953f};  // 45° about y
        other = world.Add(body, error);
        body.motion = 1;
        kinematic = world.Add(body, error);
        body.motion = 2;
        still = world.Add(body, error);
    }
};

// Compares each component on its own. A tolerance of 0 demands equal values, which suits results
// that need no rounding, though 0 and -0 still match.
void ExpectVec(Vec3 got, Vec3 want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

}  // namespace

TEST(Joints, MakeJointMeasuresFromTheCurrentPoses) {
    Scene s;
    Joint joint;
    std::string error;
    // The anchor is given in world space and stored in each body's frame. Body a sits unturned at
    // {1, 2, 3}, so {2, 2, 3} becomes {1, 0, 0}. From b at {4, 2, 3} the offset is {-2, 0, 0};
    // undoing b's 45° turn about y gives -2 * 0.7071 = -1.4142 in both x and z.
    ASSERT_TRUE(
        s.world.MakeJoint(JointType::Hinge, s.dynamic, s.other, {2, 2, 3}, {0, 0, 2}, joint, error))
        << error;
    EXPECT_EQ(joint.kind, 1);
    ExpectVec(joint.anchorA, {1, 0, 0}, 0.0f, "anchor in a");
    ExpectVec(joint.axisA, {0, 0, 1}, 0.0f, "axis normalised");
    ExpectVec(joint.anchorB, {-1.4142135f, 0, -1.4142135f}, 1e-5f, "anchor in b's turned frame");
    // Body a is unturned, so the stored relative rotation is b's own, and its y is sin(22.5°),
    // half the 45° angle.
    EXPECT_NEAR(joint.relative.y, 0.38268343f, 1e-6f);
    EXPECT_FALSE(joint.limited);
    EXPECT_FALSE(joint.bodiesCollide);

    // With b = 0 the joint is tied to the world, whose frame is the identity, so the anchor comes
    // back unchanged. A fixed joint does not need an axis: zero is accepted and replaced by y,
    // where the hinge and slider cases below are refused.
    ASSERT_TRUE(
        s.world.MakeJoint(JointType::Fixed, s.dynamic, 0, {7, 8, 9}, {0, 0, 0}, joint, error));
    ExpectVec(joint.axisA, {0, 1, 0}, 0.0f, "fixed joint with zero axis");
    ExpectVec(joint.anchorB, {7, 8, 9}, 0.0f, "world anchor kept");

    struct Case {
        const char* what;
        JointType kind;
        DynamicBodyId a, b;
        Vec3 anchor, axis;
        const char* error;
    };
    // The stale id 0x00070001 names the first body's slot with generation 7, so the slot exists
    // but the id must not match. The 1e-7 axis is not exactly zero, yet it counts as zero because
    // it is too short to give a direction.
    const Case cases[] = {
        {"no body a",
         JointType::Fixed,
         0,
         0,
         {},
         {0, 1, 0},
         "O corpo `a` de uma junta tem de existir."},
        {"stale b",
         JointType::Fixed,
         s.dynamic,
         0x00070001u,
         {},
         {0, 1, 0},
         "O corpo `b` de uma junta tem de existir, ou ser nulo (o mundo parado)."},
        {"NaN anchor",
         JointType::Fixed,
         s.dynamic,
         0,
         {NaN, 0, 0},
         {0, 1, 0},
         "A ancora e o eixo de uma junta tem de ser numeros."},
        {"hinge zero axis",
         JointType::Hinge,
         s.dynamic,
         0,
         {},
         {0, 0, 0},
         "O eixo de uma dobradica ou de um deslizante nao pode ser nulo."},
        {"slider tiny axis",
         JointType::Slider,
         s.dynamic,
         0,
         {},
         {0, 1e-7f, 0},
         "O eixo de uma dobradica ou de um deslizante nao pode ser nulo."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(s.world.MakeJoint(c.kind, c.a, c.b, c.anchor, c.axis, joint, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(Joints, AddJointChecksInOrder) {
    struct Case {
        const char* what;
        // Gets the scene as well as the joint, because the body ids exist only once that case's
        // scene is built.
        std::function<void(Scene&, Joint&)> change;
        // An empty text means the joint must be accepted.
        const char* error;
    };
    // Each case changes a valid hinge between two dynamic bodies. Limits are checked only while
    // `limited` is set, so NaN passes there when it is off, but motor values are checked even with
    // the motor off. A NaN speed is reported with the maximum force's message, not the speed's.
    const Case cases[] = {
        {"plain", [](Scene&, Joint&) {}, ""},
        {"no body a", [](Scene&, Joint& j) { j.a = 0; },
         "O corpo `a` de uma junta tem de existir."},
        {"a equals b", [](Scene& s, Joint& j) { j.b = s.dynamic; },
         "Uma junta liga dois corpos diferentes."},
        {"kinematic a", [](Scene& s, Joint& j) { j.a = s.kinematic; },
         "O corpo `a` de uma junta tem de ser dinamico (o parado vai em `b`)."},
        {"static a",
         [](Scene& s, Joint& j) {
             // The dynamic body moves to b here, which shows that one dynamic body in the pair is
             // not enough: it has to be a.
             j.a = s.still;
             j.b = s.dynamic;
         },
         "O corpo `a` de uma junta tem de ser dinamico (o parado vai em `b`)."},
        {"static b", [](Scene& s, Joint& j) { j.b = s.still; }, ""},
        {"NaN impulse", [](Scene&, Joint& j) { j.motorImpulse = NaN; },
         "As ancoras, os eixos e os impulsos de uma junta tem de ser numeros."},
        {"anchor A at 100.5", [](Scene&, Joint& j) { j.anchorA.y = 100.5f; },
         "A ancora de uma junta fica a menos de cem metros do centro do corpo."},
        {"anchor B on a body at 100.5", [](Scene&, Joint& j) { j.anchorB.x = 100.5f; },
         "A ancora de uma junta fica a menos de cem metros do centro do corpo."},
        {"world anchor at 10000",
         [](Scene&, Joint& j) {
             // Without a body b, anchorB is a world position and the 100 m bound gives way to 10
             // km. Exactly 10000 is still accepted, and 10000.5 is not.
             j.b = 0;
             j.anchorB.x = 10000.0f;
         },
         ""},
        {"world anchor at 10000.5",
         [](Scene&, Joint& j) {
             j.b = 0;
             j.anchorB.x = 10000.5f;
         },
         "Uma ancora no mundo fica a menos de 10 km da origem (ADR-028)."},
        {"relative rotation zero",
         [](Scene&, Joint& j) {
             j.relative = {0, 0, 0, 0};
         },
         "A orientacao relativa de uma junta tem de ser um quaternio valido."},
        {"hinge zero axis B", [](Scene&, Joint& j) { j.axisB = {}; },
         "O eixo de uma dobradica ou de um deslizante nao pode ser nulo."},
        {"fixed zero axis",
         [](Scene&, Joint& j) {
             j.kind = 0;
             j.axisB = {};
         },
         ""},
        {"hinge limits -3.2..0",
         [](Scene&, Joint& j) {
             j.limited = true;
             j.lower = -3.2f;
         },
         "Os limites de uma dobradica ficam entre -pi e pi."},
        {"hinge limits -3.14..3.14",
         [](Scene&, Joint& j) {
             j.limited = true;
             j.lower = -3.14f;
             j.upper = 3.14f;
         },
         ""},
        {"slider limits 1..-1",
         [](Scene&, Joint& j) {
             // Both values lie inside the slider's -100 to 100 range, so only their order can
             // cause the refusal.
             j.kind = 2;
             j.limited = true;
             j.lower = 1.0f;
             j.upper = -1.0f;
         },
         "Os limites de uma junta vao do menor ao maior."},
        {"slider limits beyond 100",
         [](Scene&, Joint& j) {
             j.kind = 2;
             j.limited = true;
             j.upper = 101.0f;
         },
         "Os limites de um deslizante ficam entre -100 e 100 m."},
        {"bad limits while off", [](Scene&, Joint& j) { j.lower = NaN; }, ""},
        {"motor force 1000001, motor off", [](Scene&, Joint& j) { j.motorMaxForce = 1000001.0f; },
         "A forca maxima de um motor vai de 0 a um milhao."},
        {"motor speed NaN", [](Scene&, Joint& j) { j.motorSpeed = NaN; },
         "A forca maxima de um motor vai de 0 a um milhao."},
        {"hinge motor 101", [](Scene&, Joint& j) { j.motorSpeed = 101.0f; },
         "A velocidade de um motor fica dentro do dominio das velocidades (ADR-028)."},
        {"slider motor 150",
         [](Scene&, Joint& j) {
             // The speed bound depends on the kind: a slider may run at 150 in either direction,
             // while a hinge is already refused at 101.
             j.kind = 2;
             j.motorSpeed = -150.0f;
         },
         ""},
        {"slider motor 201",
         [](Scene&, Joint& j) {
             j.kind = 2;
             j.motorSpeed = 201.0f;
         },
         "A velocidade de um motor fica dentro do dominio das velocidades (ADR-028)."},
    };
    for (const Case& c : cases) {
        // A new world per case keeps the count checked below at 0 or 1, whatever earlier cases
        // added.
        Scene s;
        Joint joint;
        joint.kind = 1;
        joint.a = s.dynamic;
        joint.b = s.other;
        c.change(s, joint);
        // Starts non-empty so that accepted cases prove AddJoint clears the text on success.
        std::string error = "left over";
        const physics::JointId id = s.world.AddJoint(joint, error);
        EXPECT_EQ(id != 0, c.error[0] == '\0') << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(s.world.liveJoints, id != 0 ? 1u : 0u) << c.what;
    }
}

TEST(Joints, IdsSlotsAndTheNoCollideList) {
    Scene s;
    Joint joint;
    // The higher slot goes in a on purpose: the no-collide list must still hold the pair with the
    // lower slot first, as {0, 1}.
    joint.a = s.other;
    joint.b = s.dynamic;
    joint.axisA = {0, 0, 3};
    std::string error;
    s.world.slots[0].body.asleep = true;
    const auto first = s.world.AddJoint(joint, error);
    EXPECT_EQ(first, 0x00010001u);
    EXPECT_FALSE(s.world.Get(s.dynamic).asleep) << "adding wakes both bodies";
    ExpectVec(s.world.GetJoint(first).axisA, {0, 0, 1}, 0.0f, "axes stored normalised");
    // The same pair may be joined more than once, and each joint whose bodies do not collide adds
    // its own entry. `third` lets them collide and `toWorld` has no second body, so neither adds
    // one.
    const auto second = s.world.AddJoint(joint, error);
    joint.bodiesCollide = true;
    const auto third = s.world.AddJoint(joint, error);
    joint.bodiesCollide = false;
    joint.b = 0;
    const auto toWorld = s.world.AddJoint(joint, error);
    ASSERT_NE(toWorld, 0u);
    using Pair = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(s.world.noCollide, (std::vector<Pair>{{0, 1}, {0, 1}}));
    EXPECT_EQ(s.world.JointIds(), (std::vector<physics::JointId>{first, second, third, toWorld}));

    // Only one of the two equal entries may go, since `first` still keeps the bodies from
    // colliding. Removing the same id again returns false.
    ASSERT_TRUE(s.world.RemoveJoint(second));
    EXPECT_FALSE(s.world.RemoveJoint(second));
    EXPECT_EQ(s.world.noCollide, (std::vector<Pair>{{0, 1}}));
    EXPECT_FALSE(s.world.ValidJoint(second));
    // A removed id reads as a default joint, so callers get usable values such as an identity
    // rotation.
    const Joint& gone = s.world.GetJoint(second);
    EXPECT_EQ(gone.a, 0u);
    ExpectVec(gone.axisA, {0, 1, 0}, 0.0f, "default joint");
    EXPECT_EQ(gone.relative.w, 1.0f);
    EXPECT_EQ(s.world.AddJoint(joint, error), 0x00020002u) << "slot reused, next generation";
}

TEST(Joints, TheJointLimitIsRefused) {
    Scene s;
    Joint joint;
    joint.a = s.dynamic;
    joint.b = s.other;
    joint.kind = 1;
    std::string error;
    ASSERT_NE(s.world.AddJoint(joint, error), 0u);
    // Adding 65535 joints one by one takes quadratic time (each wakes through
    // every joint); the count is what the rule reads.
    s.world.liveJoints = 65535;
    EXPECT_EQ(s.world.AddJoint(joint, error), 0u);
    EXPECT_EQ(error, "O mundo ja tem o maximo de juntas (65535).");
    // The refusal must come before a slot is taken, so the list still holds just the first joint.
    EXPECT_EQ(s.world.joints.size(), 1u);
}

TEST(Joints, LimitsAndMotorsChangeOnlyWhenSound) {
    Scene s;
    Joint joint;
    joint.a = s.dynamic;
    joint.b = s.other;
    joint.kind = 1;
    // Impulses set before AddJoint are stored with the joint, which lets the checks below tell a
    // kept impulse from a cleared one.
    joint.limitImpulse = 4.0f;
    joint.motorImpulse = 5.0f;
    std::string error;
    const auto id = s.world.AddJoint(joint, error);
    // A refused change must leave the joint as it was, including its limit impulse; an accepted
    // one resets that impulse to 0.
    EXPECT_FALSE(s.world.SetJointLimits(id, true, -3.2f, 0.0f));
    EXPECT_EQ(s.world.GetJoint(id).limitImpulse, 4.0f);
    EXPECT_TRUE(s.world.SetJointLimits(id, false, 5.0f, -5.0f))
        << "limits off are stored unchecked";
    EXPECT_EQ(s.world.GetJoint(id).lower, 5.0f);
    EXPECT_EQ(s.world.GetJoint(id).limitImpulse, 0.0f);
    EXPECT_TRUE(s.world.SetJointLimits(id, true, -1.0f, 1.0f));
    EXPECT_TRUE(s.world.GetJoint(id).limited);

    // The maximum force is checked even when the motor is being switched off, unlike limits.
    EXPECT_FALSE(s.world.SetJointMotor(id, false, 0.0f, -1.0f));
    EXPECT_TRUE(s.world.SetJointMotor(id, true, 3.0f, 10.0f));
    EXPECT_EQ(s.world.GetJoint(id).motorImpulse, 5.0f) << "on keeps the warm-start impulse";
    EXPECT_TRUE(s.world.SetJointMotor(id, false, 3.0f, 10.0f));
    EXPECT_EQ(s.world.GetJoint(id).motorImpulse, 0.0f);
    EXPECT_FALSE(s.world.SetJointLimits(0x00090001u, false, 0, 0));
    EXPECT_FALSE(s.world.SetJointMotor(0x00090001u, false, 0, 0));
}

TEST(Joints, HingeAngleAndSliderOffset) {
    Scene s;
    Joint hinge;
    std::string error;
    ASSERT_TRUE(s.world.MakeJoint(JointType::Hinge, s.dynamic, s.other, {2, 2, 3}, {0, 1, 0}, hinge,
                                  error));
    const auto id = s.world.AddJoint(hinge, error);
    // The pose at MakeJoint is the zero of the angle, so b's initial 45° turn does not show.
    EXPECT_NEAR(s.world.JointPosition(id), 0.0f, 1e-6f);
    // Turn b by a further +0.5 rad about y.
    const Quat turn{0.0f, 0.24740396f, 0.0f, 0.96891242f};
    s.world.slots[1].body.rotation = physics::QuatMultiply(turn, s.world.slots[1].body.rotation);
    // The position measures a against b, so turning b by +0.5 reads as -0.5.
    EXPECT_NEAR(s.world.JointPosition(id), -0.5f, 1e-5f);
    EXPECT_EQ(s.world.JointPosition(0), 0.0f);

    Joint slider;
    ASSERT_TRUE(
        s.world.MakeJoint(JointType::Slider, s.dynamic, 0, {1, 2, 3}, {1, 0, 0}, slider, error));
    EXPECT_EQ(s.world.JointPositionOf(slider), 0.0f);
    // Here b is the world, so moving a from x = 1 to 1.75 along the axis reads as +0.75, exact in
    // floats.
    s.world.slots[0].body.position.x = 1.75f;
    EXPECT_EQ(s.world.JointPositionOf(slider), 0.75f);
    // JointPositionOf works on a joint that was never added, so it has to check the body ids
    // itself; a stale b gives 0.
    slider.b = 0x00090001u;
    EXPECT_EQ(s.world.JointPositionOf(slider), 0.0f) << "bodies gone";
}
