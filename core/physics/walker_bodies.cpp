/*
 * Handles a walker's tick among bodies in three stages: a grounded walker is shifted by the
 * velocity of the body beneath it, then moved against the world plus a temporary layer of boxes
 * made from nearby non-dynamic bodies, and at last the dynamic bodies it overlaps are shoved out.
 * Each stage has its own policy flag; with none set the call comes down to MoveWalker. The push
 * writes straight into the slots of the DynamicWorld.
 */
#include "core/physics/walker_bodies.h"

#include <cmath>
#include <vector>

#include "core/physics/convex_distance.h"
#include "core/physics/queries.h"
#include "core/physics/walker.h"

namespace quorin::core::physics {
namespace {

// The box that stands in for one part of a blocking body.
void AppendPartBox(std::vector<Triangle>& out, const DynamicWorld& bodies, const DynamicBody& body,
                   DynamicShape shape, Vec3 half, Vec3 position, Quat rotation) {
    Frame frame;
    Vec3 extent;
    // A hull becomes the axis-aligned bounds of the whole body, so half, position and rotation go
    // unused here.
    if (shape == DynamicShape::ConvexHull) {
        Vec3 min{Huge, Huge, Huge}, max{-Huge, -Huge, -Huge};
        BodyBounds(body, bodies.hulls, min, max);
        frame.origin = (min + max) * 0.5f;
        extent = (max - min) * 0.5f;
    } else {
        // The part's turn applies first, then the body's. With the body at x = 10 and turned half
        // round about y, a part at x = 1 ends at x = 9.
        Quat const r = QuatMultiply(body.rotation, rotation);
        frame.origin = body.position + body.rotation.Rotate(position);
        frame.axisX = r.Rotate({1.0f, 0.0f, 0.0f});
        frame.axisY = r.Rotate({0.0f, 1.0f, 0.0f});
        frame.axisZ = r.Rotate({0.0f, 0.0f, 1.0f});
        if (shape == DynamicShape::Box) {
            extent = half;
        } else if (shape == DynamicShape::Capsule) {
            // The caps add half.x to both ends: half.x 0.3 and half.y 0.5 reach 0.8 along the
            // axis.
            extent = {half.x, half.y + half.x, half.x};
        } else {
            extent = {half.x, half.x, half.x};
        }
    }
    AppendBox(out, frame, extent);
}

}  // namespace

Walker MoveWalkerAmong(const CollisionWorld& world, DynamicWorld& bodies, WalkerPolicy policy,
                       Body body, Walker walker, Point direction, float speed, float dt,
                       bool jump) {
    if (!(dt > 0.0f)) return walker;

    if (policy.rideBodies && walker.grounded) {
        QueryFilter filter;
        filter.mask = 0xFFFFFFFFu;
        filter.sensors = false;
        filter.staticWorld = false;
        filter.ignore = 0;
        std::vector<QueryHit> hits;
        Vec3 const from{walker.position.x, walker.position.y + 0.05f, walker.position.z};
        // Starting 0.05 above the feet and running 0.15, the ray reaches 0.1 below them.
        Raycast(bodies, world, from, {0.0f, -1.0f, 0.0f}, 0.15f, filter, hits);
        if (!hits.empty() && bodies.Valid(hits[0].body)) {
            const DynamicBody& under = bodies.Get(hits[0].body);
            // A sleeping dynamic body carries nobody; a non-dynamic one does whatever its sleep
            // flag. Velocity 2 along x with dt 0.05 shifts the walker 0.1 before the collision
            // move starts.
            if (!IsDynamic(under) || !under.asleep) {
                Vec3 const v = under.velocity;
                walker.position.x = walker.position.x + dt * v.x;
                walker.position.y = dt * v.y + walker.position.y;
                walker.position.z = walker.position.z + dt * v.z;
            }
        }
    }

    Walker moved;
    if (policy.blockedByBodies) {
        CollisionWorld layer(2.0f);
        std::vector<Triangle> triangles;
        float const travel = dt * speed > 0.0f ? dt * speed : 0.0f;
        float const reach0 = ((travel + body.radius) + body.step) + 1.0f;
        for (DynamicBodyId const id : bodies.Ids()) {
            const DynamicBody& b = bodies.Get(id);
            if (IsDynamic(b) || b.sensor) continue;
            // With travel 0.1, radius 0.3 and step 0.4, reach0 is 1.8; a body whose half has
            // length 3 is then kept up to 6.8 away on x and z. The negated tests below also drop a
            // NaN position.
            float const reach = (Length(b.half) + reach0) + 2.0f;
            if (!(std::fabs(b.position.x - walker.position.x) <= reach) ||
                !(std::fabs(b.position.z - walker.position.z) <= reach))
                continue;
            triangles.clear();
            if (b.shape == DynamicShape::Compound) {
                for (const ShapePart& part : b.parts)
                    AppendPartBox(triangles, bodies, b, part.shape, part.half, part.position,
                                  part.rotation);
            } else {
                AppendPartBox(triangles, bodies, b, b.shape, b.half, Vec3{}, Quat{});
            }
            for (const Triangle& t : triangles) layer.Add(t);
        }
        moved = MoveWalkerLayered(world, layer, body, walker, direction, speed, dt, jump);
    } else {
        moved = MoveWalker(world, body, walker, direction, speed, dt, jump);
    }

    if (policy.pushBodies) PushedByWalker(bodies, moved.position, body, dt);
    return moved;
}

void PushedByWalker(DynamicWorld& bodies, Vec3 feet, Body body, float dt) {
    if (!(dt > 0.0f)) return;
    SupportShape box;
    box.kind = SupportShape::KindBox;
    box.centre = {feet.x, feet.y + 0.5f * body.height, feet.z};
    box.half = {body.radius, 0.5f * body.height, body.radius};
    for (std::uint32_t i = 0; i < bodies.slots.size(); ++i) {
        DynamicWorld::Slot& slot = bodies.slots[i];
        if (!slot.live || !IsDynamic(slot.body)) continue;
        // Starting at zero admits penetrating parts only. Of distances -0.02 and -0.05 the second
        // wins, and the body is moved once, by 0.05, along that part's normal.
        float deepest = 0.0f;
        Vec3 normal{};
        bool found = false;
        ForEachPart(slot.body, bodies.hulls, [&](std::uint32_t, const SupportShape& part) {
            ConvexResult const r = ConvexDistance(box, part, 0.0f);
            if (r.hit && r.distance < deepest) {
                deepest = r.distance;
                normal = r.normal;
                found = true;
            }
        });
        if (!found) continue;
        bodies.WakeTouching(i);
        DynamicBody& b = slot.body;
        b.asleep = false;
        b.stillSteps = 0;
        float const depth = -deepest;
        b.position.x = depth * normal.x + b.position.x;
        b.position.y = depth * normal.y + b.position.y;
        b.position.z = depth * normal.z + b.position.z;
        // A contact that mostly lifts the body changes its position but adds no speed. Otherwise
        // depth 0.05 at dt 0.02 adds 2.5 along the horizontal part of the normal.
        if (normal.y < 0.5f) {
            float const s = depth / dt;
            b.velocity.x = normal.x * s + b.velocity.x;
            b.velocity.z = s * normal.z + b.velocity.z;
        }
        // Keep the stored bounds of the slot true to the body's new place.
        if (i < bodies.bounds.size()) {
            Vec3 min{Huge, Huge, Huge}, max{-Huge, -Huge, -Huge};
            BodyBounds(b, bodies.hulls, min, max);
            bodies.bounds[i] = {min, max};
        }
    }
}

// The physics:: prefix is needed, since the member's own name hides the free function here.
void DynamicWorld::PushedByWalker(Vec3 feet, Body body, float dt) {
    physics::PushedByWalker(*this, feet, body, dt);
}

}  // namespace quorin::core::physics
