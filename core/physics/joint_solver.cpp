// Joints as per-step constraints: built once per step, prepared with their
// masses and warm start at the start of their island's velocity stage, and
// solved row by row once per velocity iteration before the contacts.

#include "core/physics/physics_step.h"
#include "core/physics/step_scratch.h"
#include "core/physics/support_shape.h"

namespace quorin::core::physics {

namespace {

// Turns the world's live joints into constraints that change body velocities through impulses.
// BuildJoints fills the scratch list, PrepareJoint gives an entry its levers, masses, limit and
// starting impulses, and SolveJoint adds its corrections to those same accumulated impulses. A
// linear or angular impulse is taken from body a and given to body b, while a positive motor or
// limit impulse speeds a up against b along the axis. PrepareJoint must run once before an entry's
// first SolveJoint, because it also puts the starting impulses into the velocities.
float Axial(Vec3 r, const Mat3& inertia, Vec3 d) {
    const Vec3 x = Cross(r, d);
    return Dot(x, inertia * x);
}

}  // namespace

// The share of rotation in the anchor's inverse mass, with x the matrix that turns p into Cross(r,
// p). For r = (1, 0, 0) and an identity inertia the result is diag(0, 1, 1): a push along the
// lever turns nothing.
Mat3 DynamicStepper::Lever(Vec3 r, const Mat3& inertia) {
    const Mat3 x{{{0.0f, -r.z, r.y}, {r.z, 0.0f, -r.x}, {-r.y, r.x, 0.0f}}};
    return MatMultiply(MatMultiply(MatTransposed(x), inertia), x);
}

void DynamicStepper::BuildJoints() {
    std::vector<JointConstraint>& list = scratch_.jointConstraints;
    list.clear();
    for (std::uint32_t i = 0; i < world_.joints.size(); ++i) {
        const DynamicWorld::JointSlot& js = world_.joints[i];
        if (!js.live) continue;
        const std::uint32_t a = (js.joint.a & 0xFFFFu) - 1u;
        const std::uint32_t b = js.joint.b == 0 ? StaticWorldSlot : (js.joint.b & 0xFFFFu) - 1u;
        // An id whose low half is 0 wraps to the largest index, so the size test drops it too,
        // before Movable is asked about it.
        if (a >= world_.slots.size() || !Movable(a)) continue;
        JointConstraint c{};
        c.joint = i;
        c.a = a;
        c.b = b;
        c.kind = js.joint.kind;
        list.push_back(c);
    }
}

void DynamicStepper::ApplyAngular(const JointConstraint& j, Vec3 angular) {
    if (Movable(j.a)) {
        DynamicBody& a = BodyAt(j.a);
        a.angularVelocity = a.angularVelocity - InverseInertia(j.a) * angular;
    }
    if (Movable(j.b)) {
        DynamicBody& b = BodyAt(j.b);
        b.angularVelocity = b.angularVelocity + InverseInertia(j.b) * angular;
    }
}

void DynamicStepper::PrepareJoint(JointConstraint& j) {
    const Joint& joint = world_.joints[j.joint].joint;
    const DynamicBody& bodyA = BodyAt(j.a);
    const bool hasB = j.b != StaticWorldSlot;
    const Vec3 pA = bodyA.position + bodyA.rotation.Rotate(joint.anchorA);
    Vec3 pB = joint.anchorB;
    if (hasB) pB = BodyAt(j.b).position + BodyAt(j.b).rotation.Rotate(joint.anchorB);
    const Vec3 cA = bodyA.position + bodyA.rotation.Rotate(bodyA.centreOfMass);
    j.rA = pA - cA;
    j.rB = {};
    if (hasB) {
        const DynamicBody& bodyB = BodyAt(j.b);
        j.rB = pB - (bodyB.position + bodyB.rotation.Rotate(bodyB.centreOfMass));
    }
    j.axis = Normalized(bodyA.rotation.Rotate(joint.axisA), Vec3{0.0f, 1.0f, 0.0f});
    TangentBasis(j.axis, j.perp1, j.perp2);

    const float m = InverseMass(j.a) + InverseMass(j.b);
    const Mat3& ia = InverseInertia(j.a);
    const Mat3& ib = InverseInertia(j.b);
    const Mat3 s = MatAdd(ia, ib);
    if (j.kind == static_cast<std::uint8_t>(JointType::Slider)) {
        const Vec3 d = pB - pA;
        // Stretches a's lever to b's anchor, so both bodies take the slider's impulses at one
        // world point however far they have slid apart. The masses below must use this longer
        // lever.
        j.rA = j.rA + d;
        // Same sign as JointPositionOf: with a's anchor 2 m ahead of b's along the axis, d on the
        // axis is -2 and the position 2.
        j.position = -Dot(d, j.axis);
        const Vec3 p1 = j.perp1;
        const Vec3 p2 = j.perp2;
        const float k11 = (m + Axial(j.rA, ia, p1)) + Axial(j.rB, ib, p1);
        const float k22 = (m + Axial(j.rA, ia, p2)) + Axial(j.rB, ib, p2);
        const float k12 =
            Dot(Cross(j.rA, p1), ia * Cross(j.rA, p2)) + Dot(Cross(j.rB, p1), ib * Cross(j.rB, p2));
        // pairMass keeps the inverse of a symmetric 2x2 matrix as three numbers, first diagonal,
        // off-diagonal, second diagonal, which is how SolveJoint reads them.
        InvertPair(k11, k12, k22, j.pairMass);
        const float ka = (m + Axial(j.rA, ia, j.axis)) + Axial(j.rB, ib, j.axis);
        // A mass of 0 switches the motor and limit rows off in SolveJoint.
        j.axialMass = ka > 0.0f ? 1.0f / ka : 0.0f;
        j.angularMass = Inverse3(s);
    } else {
        Mat3 k{{{m, 0.0f, 0.0f}, {0.0f, m, 0.0f}, {0.0f, 0.0f, m}}};
        k = MatAdd(MatAdd(k, Lever(j.rA, ia)), Lever(j.rB, ib));
        j.pointMass = Inverse3(k);
        if (j.kind == static_cast<std::uint8_t>(JointType::Hinge)) {
            const Vec3 p1 = j.perp1;
            const Vec3 p2 = j.perp2;
            InvertPair(Dot(p1, s * p1), Dot(p1, s * p2), Dot(p2, s * p2), j.pairMass);
            const float kk = Dot(j.axis, s * j.axis);
            const Vec3 c = Cross(j.rA, ia * j.axis) + Cross(j.rB, ib * j.axis);
            // Takes out what the point row gives back, since turning a body about its centre also
            // drags the anchor. With b the still world, a's inverse mass 1, identity inverse
            // inertia and a lever of 1 square to the axis, kk is 1, the point row takes back 1/2,
            // and the axial mass is 2: the inertia about the hinge, not about the centre.
            const float keff = kk - Dot(c, j.pointMass * c);
            // Close to full cancellation the difference is mostly rounding, and its inverse would
            // give huge impulses, so the plain axial inertia is used instead.
            if (keff > 1e-4f * kk) {
                j.axialMass = 1.0f / keff;
            } else {
                j.axialMass = kk > 0.0f ? 1.0f / kk : 0.0f;
            }
            j.position = world_.JointPositionOf(joint);
        } else {
            j.angularMass = Inverse3(s);
        }
    }

    j.limitState = 0;
    j.limitSlack = 0.0f;
    const bool limitOn = joint.limited && j.kind != static_cast<std::uint8_t>(JointType::Fixed);
    if (limitOn) {
        // Only the nearer limit is watched in a step, the lower one on a tie. Between -1 and 1,
        // position 0.2 is 0.8 from the upper and 1.2 from the lower, so the state is 1. The slack
        // is the speed that would just reach the limit in this step, and 0 once the limit is
        // passed.
        if (joint.lower == joint.upper) {
            j.limitState = 2;
        } else if ((joint.upper - j.position) >= (j.position - joint.lower)) {
            j.limitState = -1;
            j.limitSlack = std::max(j.position - joint.lower, 0.0f) / dt_;
        } else {
            j.limitState = 1;
            j.limitSlack = std::max(joint.upper - j.position, 0.0f) / dt_;
        }
    }

    j.linearImpulse = joint.linearImpulse;
    j.angularImpulse = joint.angularImpulse;
    if (!limitOn) {
        j.limitImpulse = 0.0f;
    } else if (j.limitState == -1) {
        j.limitImpulse = std::max(joint.limitImpulse, 0.0f);
    } else {
        j.limitImpulse = std::min(joint.limitImpulse, 0.0f);
    }
    j.motorImpulse = joint.motor ? joint.motorImpulse : 0.0f;

    // Warm start: these impulses enter the velocities with the signs and levers SolveJoint uses,
    // so its accumulated values match what the bodies have already received.
    ApplyImpulse(j.a, j.rA, j.linearImpulse, -1.0f);
    ApplyImpulse(j.b, j.rB, j.linearImpulse, 1.0f);
    ApplyAngular(j, j.angularImpulse);
    const Vec3 axial = -((j.limitImpulse + j.motorImpulse) * j.axis);
    if (j.kind == static_cast<std::uint8_t>(JointType::Hinge)) {
        ApplyAngular(j, axial);
    } else if (j.kind == static_cast<std::uint8_t>(JointType::Slider)) {
        ApplyImpulse(j.a, j.rA, axial, -1.0f);
        ApplyImpulse(j.b, j.rB, axial, 1.0f);
    }
}

void DynamicStepper::SolveJoint(JointConstraint& j) {
    const Joint& joint = world_.joints[j.joint].joint;
    const bool hinge = j.kind == static_cast<std::uint8_t>(JointType::Hinge);
    const bool slider = j.kind == static_cast<std::uint8_t>(JointType::Slider);
    auto angular = [&](std::uint32_t s) {
        return s == StaticWorldSlot ? Vec3{} : BodyAt(s).angularVelocity;
    };
    // Rate of the joint's position, a against b, so a positive axial impulse raises it.
    auto axialVelocity = [&]() {
        if (hinge) return Dot(angular(j.a) - angular(j.b), j.axis);
        return Dot(PointVelocity(j.a, j.rA) - PointVelocity(j.b, j.rB), j.axis);
    };
    auto applyAxial = [&](float delta) {
        const Vec3 impulse = -(delta * j.axis);
        if (hinge) {
            ApplyAngular(j, impulse);
        } else {
            ApplyImpulse(j.a, j.rA, impulse, -1.0f);
            ApplyImpulse(j.b, j.rB, impulse, 1.0f);
        }
    };

    if (hinge || slider) {
        bool skipLimit = false;
        if (joint.motor) {
            if (j.axialMass > 0.0f) {
                const float cap = joint.motorMaxForce * dt_;
                const float q = axialVelocity();
                float lambda = j.motorImpulse + j.axialMass * (joint.motorSpeed - q);
                // The clamp is on the step's accumulated impulse, not on one iteration's change,
                // so later iterations can take back what earlier ones gave. With a cap of 1 and
                // 0.8 stored, a wish for 1.5 becomes 1 and only 0.2 is applied.
                lambda = std::min(std::max(lambda, -cap), cap);
                const float delta = lambda - j.motorImpulse;
                j.motorImpulse = lambda;
                applyAxial(delta);
            } else {
                skipLimit = true;
            }
        }
        // Comes after the motor, so within an iteration the limit answers the speed the motor has
        // just given.
        if (!skipLimit && j.limitState != 0 && j.axialMass > 0.0f) {
            const float q = axialVelocity();
            float lambda;
            if (j.limitState == 2) {
                lambda = j.limitImpulse - q * j.axialMass;
            } else if (j.limitState == -1) {
                // Pushes only when the joint nears the lower limit faster than the slack allows.
                // For a slider with slack 6, speed -10, axial mass 0.5 and nothing stored, the
                // impulse is 2 and the speed becomes -6.
                lambda = std::max(0.0f, j.limitImpulse - (q + j.limitSlack) * j.axialMass);
            } else {
                lambda = std::min(0.0f, j.limitImpulse - (q - j.limitSlack) * j.axialMass);
            }
            const float delta = lambda - j.limitImpulse;
            j.limitImpulse = lambda;
            applyAxial(delta);
        }
    }

    auto pointRow = [&]() {
        const Vec3 dv = PointVelocity(j.b, j.rB) - PointVelocity(j.a, j.rA);
        const Vec3 p = -(j.pointMass * dv);
        j.linearImpulse = j.linearImpulse + p;
        ApplyImpulse(j.a, j.rA, p, -1.0f);
        ApplyImpulse(j.b, j.rB, p, 1.0f);
    };
    auto rotationLock = [&]() {
        const Vec3 dw = angular(j.b) - angular(j.a);
        const Vec3 l = -(j.angularMass * dw);
        j.angularImpulse = j.angularImpulse + l;
        ApplyAngular(j, l);
    };

    // Stops relative spin about the two perpendiculars and leaves the axis free. The point row
    // must follow the axial rows: in the example of PrepareJoint, asking for 1 rad/s gives an
    // impulse of 2 and a spin of 2, which the point row brings back to 1.
    if (hinge) {
        const Vec3 dw = angular(j.b) - angular(j.a);
        const float u1 = Dot(j.perp1, dw);
        const float u2 = Dot(j.perp2, dw);
        const float l1 = j.pairMass[0] * u1 + j.pairMass[1] * u2;
        const float l2 = j.pairMass[1] * u1 + j.pairMass[2] * u2;
        const Vec3 l = -(l1 * j.perp1 + l2 * j.perp2);
        j.angularImpulse = j.angularImpulse + l;
        ApplyAngular(j, l);
        pointRow();
    } else if (slider) {
        rotationLock();
        const Vec3 dv = PointVelocity(j.b, j.rB) - PointVelocity(j.a, j.rA);
        const float u1 = Dot(j.perp1, dv);
        const float u2 = Dot(j.perp2, dv);
        const float l1 = j.pairMass[0] * u1 + j.pairMass[1] * u2;
        const float l2 = j.pairMass[1] * u1 + j.pairMass[2] * u2;
        // The impulse has no part along the axis, so sliding stays free.
        const Vec3 p = -(l1 * j.perp1 + l2 * j.perp2);
        j.linearImpulse = j.linearImpulse + p;
        ApplyImpulse(j.a, j.rA, p, -1.0f);
        ApplyImpulse(j.b, j.rB, p, 1.0f);
    } else {
        rotationLock();
        pointRow();
    }
}

}  // namespace quorin::core::physics
