/*
 * Turns the state of the dynamic world into coloured line segments for display, without changing
 * the world. DebugLines goes through the live bodies, then the cached contacts, then the live
 * joints, and appends to the caller's list, which is not cleared here. Bodies pass through
 * Outline, which breaks each shape into circles, box edges and single lines, and all of these end
 * in Line.
 */
#include "core/physics/debug_lines.h"

#include "core/physics/dynamic_world.h"

namespace quorin::core::physics {

namespace {

using Kind = DebugLine::Kind;

// Cosine and sine of j·30°, fixed so the drawing needs no trigonometry.
constexpr float CircleTable[12][2] = {
    {1.0f, 0.0f},         {0.8660254f, 0.5f},  {0.5f, 0.8660254f},  {0.0f, 1.0f},
    {-0.5f, 0.8660254f},  {-0.8660254f, 0.5f}, {-1.0f, 0.0f},       {-0.8660254f, -0.5f},
    {-0.5f, -0.8660254f}, {0.0f, -1.0f},       {0.5f, -0.8660254f}, {0.8660254f, -0.5f},
};

void Line(std::vector<DebugLine>& out, Vec3 from, Vec3 to, Kind kind) {
    out.push_back(DebugLine{from, to, kind});
}

void Outline(std::vector<DebugLine>& out, const SupportShape& shape, Kind kind) {
    const Vec3 ux{1.0f, 0.0f, 0.0f}, uy{0.0f, 1.0f, 0.0f}, uz{0.0f, 0.0f, 1.0f};
    switch (shape.kind) {
        case SupportShape::KindSphere:
            DebugCircle(out, shape.centre, ux, uy, shape.radius, kind);
            DebugCircle(out, shape.centre, uy, uz, shape.radius, kind);
            DebugCircle(out, shape.centre, ux, uz, shape.radius, kind);
            return;
        case SupportShape::KindCapsule: {
            // The circles across x and z ring the two ends, while those using d stand along the
            // axis and show the round caps. They are drawn whole, so half of each runs inside the
            // capsule.
            const Vec3 d = Normalized(shape.b - shape.a, uy);
            const Vec3 x = shape.rotation.Rotate(ux);
            const Vec3 z = shape.rotation.Rotate(uz);
            for (const Vec3& end : {shape.a, shape.b}) {
                DebugCircle(out, end, x, z, shape.radius, kind);
                DebugCircle(out, end, x, d, shape.radius, kind);
                DebugCircle(out, end, z, d, shape.radius, kind);
            }
            for (const Vec3& e : {x, z}) {
                const Vec3 side = e * shape.radius;
                Line(out, shape.a + side, shape.b + side, kind);
                Line(out, shape.a - side, shape.b - side, kind);
            }
            return;
        }
        case SupportShape::KindBox:
            BoxEdges(out, shape.centre, shape.rotation, shape.half, kind);
            return;
        // Any other kind is shown by the box around its Bounds, not by its true surface. The half
        // extents are half the difference of the two corners: from -1 to 3 gives a centre of 1 and
        // a half of 2.
        default: {
            Vec3 min, max;
            shape.Bounds(min, max);
            BoxEdges(out, (min + max) * 0.5f, Quat{}, (max - min) * 0.5f, kind);
            return;
        }
    }
}

}  // namespace

void BoxEdges(std::vector<DebugLine>& out, Vec3 centre, Quat rotation, Vec3 half, Kind kind) {
    Vec3 corners[8];
    // Bits 0, 1 and 2 of k choose the sign of x, y and z, so corner 5 is at +x, -y, +z. Each pair
    // in Edges differs in exactly one bit, which makes it an edge along one axis.
    for (int k = 0; k < 8; ++k) {
        const Vec3 local{(k & 1) ? half.x : -half.x, (k & 2) ? half.y : -half.y,
                         (k & 4) ? half.z : -half.z};
        corners[k] = centre + rotation.Rotate(local);
    }
    static constexpr int Edges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                         {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : Edges) Line(out, corners[edge[0]], corners[edge[1]], kind);
}

// u and v must be perpendicular unit vectors, or the outline comes out as an ellipse.
void DebugCircle(std::vector<DebugLine>& out, Vec3 centre, Vec3 u, Vec3 v, float radius,
                 Kind kind) {
    Vec3 points[12];
    for (int j = 0; j < 12; ++j)
        points[j] = (u * CircleTable[j][0] + v * CircleTable[j][1]) * radius + centre;
    // The remainder closes the ring: at j = 12 the last segment runs from point 11 back to point
    // 0.
    for (int j = 1; j <= 12; ++j) Line(out, points[j - 1], points[j % 12], kind);
}

void DynamicWorld::DebugLines(std::vector<DebugLine>& out, float impulseScale) const {
    for (const Slot& slot : slots) {
        if (!slot.live) continue;
        const DynamicBody& body = slot.body;
        Kind kind;
        // The sensor test comes first, so a sensor keeps its own kind however it moves. Sleep is
        // looked at only for bodies that are neither static nor kinematic.
        if (body.sensor)
            kind = Kind::BodySensor;
        else if (body.motion == static_cast<std::uint8_t>(MotionKind::Static))
            kind = Kind::BodyStatic;
        else if (body.motion == static_cast<std::uint8_t>(MotionKind::Kinematic))
            kind = Kind::BodyKinematic;
        else
            kind = body.asleep ? Kind::BodyAsleep : Kind::BodyAwake;
        ForEachPart(body, hulls,
                    [&](std::uint32_t, const SupportShape& shape) { Outline(out, shape, kind); });
    }

    for (const Cached& entry : contacts) {
        // A cached contact may name a slot that is gone or no longer live, so the index is checked
        // before the slot is read.
        if (entry.a >= slots.size() || !slots[entry.a].live) continue;
        const DynamicBody& first = slots[entry.a].body;
        // Limits the loop to four points whatever the count says: 6 becomes 4 and -1 becomes 0.
        const std::int32_t used = entry.count < 0 ? 0 : (entry.count > 4 ? 4 : entry.count);
        for (std::int32_t i = 0; i < used; ++i) {
            const CachedPoint& point = entry.points[i];
            // The point is kept in the first body's frame, so the mark follows that body as it
            // moves. The normal is used as it stands, without rotation.
            const Vec3 p = first.position + first.rotation.Rotate(point.localA);
            const Vec3 n = entry.normal;
            Line(out, {p.x - 0.02f, p.y, p.z}, {p.x + 0.02f, p.y, p.z}, Kind::ContactPoint);
            Line(out, {p.x, p.y, p.z - 0.02f}, {p.x, p.y, p.z + 0.02f}, Kind::ContactPoint);
            Line(out, p, n * 0.05f + p, Kind::ContactNormal);
            const float j = point.normalImpulse;
            // The length grows with the impulse: 2 at a scale of 0.1 draws 0.2 along a unit
            // normal. Without a positive impulse there is no line.
            if (j > 0.0f) Line(out, p, n * (j * impulseScale) + p, Kind::ContactImpulse);
        }
    }

    for (const JointSlot& slot : joints) {
        if (!slot.live) continue;
        const Joint& joint = slot.joint;
        // Both handles are checked before Get is called on them. A b of 0 is allowed and means
        // that there is no second body.
        if (!Valid(joint.a) || (joint.b != 0 && !Valid(joint.b))) continue;
        const DynamicBody& a = Get(joint.a);
        const Vec3 anchorA = a.position + a.rotation.Rotate(joint.anchorA);
        // Without a second body, anchorB is already a world position. Otherwise it is in that
        // body's frame and is converted below.
        Vec3 anchorB = joint.anchorB;
        if (joint.b != 0) {
            const DynamicBody& b = Get(joint.b);
            anchorB = b.position + b.rotation.Rotate(joint.anchorB);
        }
        const Vec3 marks[3] = {{0.03f, 0.0f, 0.0f}, {0.0f, 0.03f, 0.0f}, {0.0f, 0.0f, 0.03f}};
        for (const Vec3& anchor : {anchorA, anchorB})
            for (const Vec3& o : marks) Line(out, anchor - o, o + anchor, Kind::JointLink);
        Line(out, anchorA, anchorB, Kind::JointLink);
        if (joint.kind != 0)
            Line(out, anchorA, a.rotation.Rotate(joint.axisA) * 0.1f + anchorA, Kind::JointLink);
    }
}

}  // namespace quorin::core::physics
