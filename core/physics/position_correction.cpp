// After positions are integrated, what is left of penetration and joint drift
// is removed by moving and turning bodies directly; velocities stay as the
// velocity stage left them.

#include <algorithm>
#include <cstring>

#include "core/physics/physics_step.h"
#include "core/physics/step_scratch.h"
#include "core/physics/support_shape.h"

namespace quorin::core::physics {

namespace {

float Axial(Vec3 r, const Mat3& inertia, Vec3 d) {
    const Vec3 x = Cross(r, d);
    return Dot(x, inertia * x);
}

}  // namespace

void DynamicStepper::CorrectJoint(const JointConstraint& j) {
    const Joint& joint = world_.joints[j.joint].joint;
    const bool hasB = j.b != StaticWorldSlot;
    const bool moveA = MayMove(j.a);
    const bool moveB = hasB && MayMove(j.b);
    const float mA = moveA ? 1.0f / BodyAt(j.a).mass : 0.0f;
    const float mB = moveB ? 1.0f / BodyAt(j.b).mass : 0.0f;
    const bool turnA = moveA && mA > 0.0f && !BodyAt(j.a).noRotation;
    const bool turnB = moveB && mB > 0.0f && !BodyAt(j.b).noRotation;
    const Mat3 ia = InverseInertia(j.a);
    const Mat3 ib = InverseInertia(j.b);
    const Mat3 s = MatAdd(ia, ib);
    const float m = mA + mB;
    DynamicBody& a = BodyAt(j.a);
    auto turn = [&](Vec3 l) {
        if (turnA) a.rotation = a.rotation.Integrated(-(ia * l), 1.0f);
        if (turnB) BodyAt(j.b).rotation = BodyAt(j.b).rotation.Integrated(ib * l, 1.0f);
    };
    auto shift = [&](Vec3 p, Vec3 ra, Vec3 rb) {
        if (moveA && mA > 0.0f) {
            a.position = a.position - p * mA;
            if (turnA) a.rotation = a.rotation.Integrated(-(ia * Cross(ra, p)), 1.0f);
        }
        if (moveB && mB > 0.0f) {
            DynamicBody& b = BodyAt(j.b);
            b.position = b.position + p * mB;
            if (turnB) b.rotation = b.rotation.Integrated(ib * Cross(rb, p), 1.0f);
        }
    };
    auto rotationB = [&]() { return hasB ? BodyAt(j.b).rotation : Quat{}; };
    const Vec3 up{0.0f, 1.0f, 0.0f};
    const bool hinge = j.kind == static_cast<std::uint8_t>(JointType::Hinge);
    const bool slider = j.kind == static_cast<std::uint8_t>(JointType::Slider);

    if (hinge) {
        const Vec3 aA = Normalized(a.rotation.Rotate(joint.axisA), up);
        const Vec3 aB = Normalized(rotationB().Rotate(joint.axisB), up);
        const Vec3 err = Cross(aA, aB);
        Vec3 p1, p2;
        TangentBasis(aA, p1, p2);
        float inv[3];
        InvertPair(Dot(p1, s * p1), Dot(p1, s * p2), Dot(p2, s * p2), inv);
        const float e1 = Dot(p1, err);
        const float e2 = Dot(p2, err);
        const float l1 = inv[0] * e1 + inv[1] * e2;
        const float l2 = inv[1] * e1 + inv[2] * e2;
        turn(-(l1 * p1 + l2 * p2));
        if (joint.limited) {
            const float angle = world_.JointPositionOf(joint);
            float e = 0.0f;
            if (angle < joint.lower) {
                e = joint.lower - angle;
            } else if (angle > joint.upper) {
                e = joint.upper - angle;
            }
            if (e != 0.0f) {
                const Vec3 axis = Normalized(a.rotation.Rotate(joint.axisA), up);
                const float k = Dot(axis, s * axis);
                if (k > 0.0f) turn((-e / k) * axis);
            }
        }
    } else {
        Quat t = QuatMultiply(a.rotation, joint.relative);
        const float tn = t.Norm();
        t = tn > 1e-12f ? Quat{t.x / tn, t.y / tn, t.z / tn, t.w / tn} : Quat{};
        const Quat qe = QuatMultiply(rotationB(), QuatConjugate(t));
        const float len = qe.Norm();
        Vec3 err{};
        if (len > 1e-12f) {
            err = Vec3{qe.x, qe.y, qe.z} * 2.0f;
            err = {err.x / len, err.y / len, err.z / len};
            if (qe.w / len < 0.0f) err = -err;
        }
        turn(-(Inverse3(s) * err));
    }

    const Vec3 pA = a.position + a.rotation.Rotate(joint.anchorA);
    Vec3 pB = joint.anchorB;
    Vec3 rB{};
    if (hasB) {
        const DynamicBody& b = BodyAt(j.b);
        pB = b.position + b.rotation.Rotate(joint.anchorB);
        rB = pB - (b.position + b.rotation.Rotate(b.centreOfMass));
    }
    const Vec3 rA = pA - (a.position + a.rotation.Rotate(a.centreOfMass));
    const Vec3 d = pB - pA;
    if (!slider) {
        Mat3 k{{{m, 0.0f, 0.0f}, {0.0f, m, 0.0f}, {0.0f, 0.0f, m}}};
        k = MatAdd(MatAdd(k, Lever(rA, ia)), Lever(rB, ib));
        shift(-(Inverse3(k) * d), rA, rB);
        return;
    }
    const Vec3 axis = Normalized(a.rotation.Rotate(joint.axisA), up);
    const Vec3 ra2 = rA + d;
    Vec3 p1, p2;
    TangentBasis(axis, p1, p2);
    const float k11 = (m + Axial(ra2, ia, p1)) + Axial(rB, ib, p1);
    const float k22 = (m + Axial(ra2, ia, p2)) + Axial(rB, ib, p2);
    const float k12 =
        Dot(Cross(ra2, p1), ia * Cross(ra2, p2)) + Dot(Cross(rB, p1), ib * Cross(rB, p2));
    float inv[3];
    InvertPair(k11, k12, k22, inv);
    const float e1 = Dot(p1, d);
    const float e2 = Dot(p2, d);
    const float l1 = inv[0] * e1 + inv[1] * e2;
    const float l2 = inv[1] * e1 + inv[2] * e2;
    shift(-(l1 * p1 + l2 * p2), ra2, rB);
    if (joint.limited) {
        const float pos = -Dot(axis, d);
        float e = 0.0f;
        if (pos < joint.lower) {
            e = joint.lower - pos;
        } else if (pos > joint.upper) {
            e = joint.upper - pos;
        }
        if (e != 0.0f) {
            const float k = (m + Axial(ra2, ia, axis)) + Axial(rB, ib, axis);
            if (k > 0.0f) shift((-e / k) * axis, ra2, rB);
        }
    }
}

void DynamicStepper::CorrectPositions(std::span<const std::uint64_t> contacts,
                                      std::span<const std::uint64_t> joints,
                                      const std::vector<std::int32_t>& levels) {
    const DynamicSettings& settings = world_.settings;
    if (settings.positionIterations == 0) return;
    // Ordered by level, list position breaking ties. Which bodies a contact
    // moves, and by how much of a push, stays the same through the
    // iterations, so it is worked out once; a contact that moves neither
    // body is left out.
    //
    // Each point's anchors turned by its bodies' rotations, with the
    // rotations that turned them: a rotation that keeps its bits from one
    // iteration to the next (only a contact that moves its bodies turns
    // them, and then only by renormalising) would turn the anchors into the
    // same bits again, so they are turned anew only when it does not.
    //
    // A contact that moved nothing in its last iteration, and whose bodies
    // still hold the positions and rotations it read then, would read the
    // same bits again and find every point as deep as before, none of them
    // deep enough: it is passed over. Resting contacts are nearly all of
    // them, and few bodies move after the first iteration.
    // What the test for passing over reads comes first, with the bodies, so
    // that a contact passed over is not itself read.
    struct Entry {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        bool quiet = false;  // moved nothing when last done, at these positions
        bool turned = false;
        Vec3 positionA{};
        Quat rotationA{};
        Vec3 positionB{};
        Quat rotationB{};
        std::uint64_t index = 0;
        float mA = 0.0f;
        float mB = 0.0f;
        Vec3 armA[4];
        Vec3 armB[4];
    };
    // Poses compared to the bit (a NaN equals itself, -0 differs from 0).
    auto same = [](const auto& x, decltype(x) y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    thread_local std::vector<std::uint64_t> order;
    thread_local std::vector<std::uint32_t> starts;
    thread_local std::vector<Entry> entries;
    OrderByLevel(scratch_.constraints, contacts, order, starts);
    entries.clear();
    for (const std::uint64_t index : order) {
        const Constraint& c = scratch_.constraints[index];
        const bool hasB = c.b != StaticWorldSlot;
        bool freezeA = false;
        bool freezeB = false;
        if (DynamicSlot(c.a) && hasB && DynamicSlot(c.b)) {
            freezeA = levels[c.a] < levels[c.b];
            freezeB = levels[c.b] < levels[c.a];
        }
        const float mA = MayMove(c.a) && !freezeA ? 1.0f / BodyAt(c.a).mass : 0.0f;
        const float mB = hasB && MayMove(c.b) && !freezeB ? 1.0f / BodyAt(c.b).mass : 0.0f;
        if (mA + mB > 0.0f) {
            Entry& entry = entries.emplace_back();
            entry.a = c.a;
            entry.b = c.b;
            entry.index = index;
            entry.mA = mA;
            entry.mB = mB;
        }
    }
    // Read once: the bodies' positions are stored through in the loop below,
    // which would otherwise have them read again for every point.
    const float slack = settings.penetrationSlack;
    const float correction = settings.positionCorrection;
    for (std::uint32_t it = 0; it < settings.positionIterations; ++it) {
        for (const std::uint64_t index : joints) CorrectJoint(scratch_.jointConstraints[index]);
        for (Entry& entry : entries) {
            if (entry.quiet) {
                const DynamicBody& a = BodyAt(entry.a);
                bool unchanged =
                    same(entry.positionA, a.position) && same(entry.rotationA, a.rotation);
                if (unchanged && entry.b != StaticWorldSlot) {
                    const DynamicBody& b = BodyAt(entry.b);
                    unchanged =
                        same(entry.positionB, b.position) && same(entry.rotationB, b.rotation);
                }
                if (unchanged) continue;
            }
            const Constraint& c = scratch_.constraints[entry.index];
            const bool hasB = c.b != StaticWorldSlot;
            const float mA = entry.mA;
            const float mB = entry.mB;
            bool moved = false;
            // No point below turns a body, so the arms hold for all of them.
            const Quat& turnA = BodyAt(c.a).rotation;
            if (!entry.turned || !same(entry.rotationA, turnA)) {
                for (std::int32_t i = 0; i < c.count; ++i) {
                    entry.armA[i] = turnA.Rotate(c.points[i].localA);
                }
                entry.rotationA = turnA;
            }
            if (hasB) {
                const Quat& turnB = BodyAt(c.b).rotation;
                if (!entry.turned || !same(entry.rotationB, turnB)) {
                    for (std::int32_t i = 0; i < c.count; ++i) {
                        entry.armB[i] = turnB.Rotate(c.points[i].localB);
                    }
                    entry.rotationB = turnB;
                }
            }
            entry.turned = true;
            for (std::int32_t i = 0; i < c.count; ++i) {
                const SolverPoint& p = c.points[i];
                DynamicBody& a = BodyAt(c.a);
                const Vec3 pA = a.position + entry.armA[i];
                Vec3 pB = p.localB;
                if (hasB) pB = BodyAt(c.b).position + entry.armB[i];
                const float depth = -Dot(pB - pA, c.normal) - slack;
                if (!(depth > 0.0f)) continue;
                const float k = mA + mB;
                if (!(k > 0.0f)) continue;
                const float corr = std::min(0.2f, depth * correction) / k;
                if (mA > 0.0f) a.position = a.position - c.normal * (mA * corr);
                if (hasB && mB > 0.0f) {
                    BodyAt(c.b).position = BodyAt(c.b).position + c.normal * (mB * corr);
                }
                moved = true;
            }
            entry.quiet = !moved;
            if (!moved) {
                // Nothing moved: the positions are those the points were read at.
                entry.positionA = BodyAt(c.a).position;
                if (hasB) entry.positionB = BodyAt(c.b).position;
                continue;
            }
            if (mA > 0.0f && !BodyAt(c.a).noRotation) {
                BodyAt(c.a).rotation = BodyAt(c.a).rotation.Normalized();
            }
            if (hasB && mB > 0.0f && !BodyAt(c.b).noRotation) {
                BodyAt(c.b).rotation = BodyAt(c.b).rotation.Normalized();
            }
        }
    }
}

}  // namespace quorin::core::physics
