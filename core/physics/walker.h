#pragma once
// Walking characters: an upright body advanced once per tick against static
// collision. Walking climbs steps up to the body's step height, follows the
// ground down, slides to the last free spot before an obstacle, jumps and
// falls under a fixed gravity. The tick is written once over any world that
// answers GroundBelow and Blocked, and is a pure function of its arguments, so
// walkers may be moved on several threads against worlds nobody changes.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/foundation/libm.h"
#include "core/physics/collision.h"
#include "core/physics/physics_math.h"

namespace quorin::core::physics {

// The scene plus a second world whose triangles change every step (the door
// leaves): the ground is the higher of both, blocked when either blocks.
struct Layered {
    CollisionWorld const& scene;
    CollisionWorld const& layer;

    float GroundBelow(float x, float z, float top) const {
        float const fromLayer = layer.GroundBelow(x, z, top);
        float const fromScene = scene.GroundBelow(x, z, top);
        return std::max(fromLayer, fromScene);
    }
    bool Blocked(Vec3 feet, Body body) const {
        return scene.Blocked(feet, body) || layer.Blocked(feet, body);
    }
};

namespace walker_detail {

inline constexpr float kGravity = 20.0f;      // m/s², fall speed grows by 20·dt per tick
inline constexpr float kSubStep = 0.1f;       // longest horizontal sub-step, metres
inline constexpr float kGroundProbe = 0.05f;  // the ground probe reaches this above the feet
inline constexpr float kSnap = 0.02f;         // ground this close is stood on

// Sub-steps for a distance: ceil(d / 0.1) in single precision, at least 1.
// Quotients beyond the 32-bit range saturate rather than overflow.
inline std::int32_t SubSteps(float d) {
    float q = d / kSubStep;
    if (std::fabs(q) < 8388608.0f) {
        float const t = static_cast<float>(static_cast<std::int32_t>(q));
        q = q > t ? t + 1.0f : t;
    }
    if (!(q < 2147483647.0f)) {
        return 2147483647;
    }
    auto const n = static_cast<std::int32_t>(q);
    return n < 1 ? 1 : n;
}

template <typename World>
float TargetHeight(World const& world, Body const& body, Walker const& w, Vec3 p, float x,
                   float z) {
    float const g = world.GroundBelow(x, z, body.step + p.y);
    if (g == -INFINITY) {
        return p.y;
    }
    if (w.grounded) {
        // A drop deeper than the step keeps the height; the vertical phase
        // then lets the walker fall.
        return (p.y - body.step) <= g ? g : p.y;
    }
    if (w.fallSpeed >= 0.0f) {
        return std::max(g, p.y);
    }
    return p.y;
}

template <typename World>
Vec3 AxisMove(World const& world, Body const& body, Walker const& w, Vec3 p, float ax, float az) {
    float const x = p.x + ax;
    float const z = p.z + az;
    Vec3 const target{x, TargetHeight(world, body, w, p, x, z), z};
    if (!world.Blocked(target, body)) {
        return target;
    }
    // Slide to the last free spot: all four rounds always run.
    float lo = 0.0f;
    float hi = 1.0f;
    Vec3 best = p;
    for (int round = 0; round < 4; ++round) {
        float const mid = (lo + hi) * 0.5f;
        float const cx = p.x + ax * mid;
        float const cz = p.z + az * mid;
        Vec3 const candidate{cx, TargetHeight(world, body, w, p, cx, cz), cz};
        if (!world.Blocked(candidate, body)) {
            best = candidate;
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return best;
}

}  // namespace walker_detail

// One tick of a walker against `world` (anything with GroundBelow and
// Blocked): horizontal movement in sub-steps of at most 0.1 m, then the jump,
// then gravity and the ground. `direction` counts only by its direction.
template <typename World>
Walker MoveWalkerOn(World const& world, Body body, Walker walker, Point direction, float speed,
                    float dt, bool jump) {
    using namespace walker_detail;
    Walker w = walker;

    float const len = quorin_libm_hypotf(direction.x, direction.z);
    float d = speed * dt;
    if (d < 0.0f) {
        d = 0.0f;
    }
    if (len > 0.0f && d > 0.0f) {
        std::int32_t const n = SubSteps(d);
        float const count = static_cast<float>(n);
        float const dz = ((direction.z / len) * d) / count;
        float const dx = ((direction.x / len) * d) / count;
        for (std::int32_t i = 0; i < n; ++i) {
            w.position = AxisMove(world, body, w, w.position, dx, 0.0f);
            w.position = AxisMove(world, body, w, w.position, 0.0f, dz);
        }
    }

    if (jump && w.grounded && body.jumpSpeed > 0.0f) {
        w.fallSpeed = -body.jumpSpeed;
    }

    float const x = w.position.x;
    float const z = w.position.z;
    float y = w.position.y;
    float const f = w.fallSpeed;
    if (f < 0.0f) {
        // Rising: the ground is not consulted.
        float const f1 = dt * kGravity + f;
        float y1 = y - f1 * dt;
        w.fallSpeed = f1;
        if (y1 > y && world.Blocked(Vec3{x, y1, z}, body)) {
            w.fallSpeed = 0.0f;
            y1 = y;
        }
        w.grounded = false;
        y = y1;
        w.position.y = y;
        return w;
    }
    float const g = world.GroundBelow(x, z, kGroundProbe + y);
    if (g == -INFINITY) {
        float const f1 = f + dt * kGravity;
        w.grounded = false;
        w.fallSpeed = f1;
        y = y - dt * f1;
    } else if (y - g <= kSnap) {
        // Ground this close is stood on: the feet snap onto it, down as well
        // as up, so a walker never hovers above the floor it stands on.
        w.fallSpeed = 0.0f;
        w.grounded = true;
        y = g;
    } else {
        float const f1 = f + dt * kGravity;
        float const y1 = y - dt * f1;
        if (g >= y1) {
            w.grounded = true;
            w.fallSpeed = 0.0f;
            y = g;
        } else {
            w.grounded = false;
            w.fallSpeed = f1;
            y = y1;
        }
    }
    w.position.y = y;
    return w;
}

// The single-world form.
Walker MoveWalker(CollisionWorld const& world, Body body, Walker walker, Point direction,
                  float speed, float dt, bool jump);
// The scene with a second layer, such as the door leaves.
Walker MoveWalkerLayered(CollisionWorld const& scene, CollisionWorld const& layer, Body body,
                         Walker walker, Point direction, float speed, float dt, bool jump);

}  // namespace quorin::core::physics
