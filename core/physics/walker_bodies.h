#pragma once
// Walking characters that share their world with rigid bodies: they ride the
// body under their feet, are blocked by bodies the solver does not move, and
// push the dynamic bodies they walk into.

#include "core/physics/collision.h"
#include "core/physics/dynamic_world.h"
#include "core/physics/physics_math.h"

namespace quorin::core::physics {

struct WalkerPolicy {
    bool pushBodies = false;       // push the dynamic bodies the walker overlaps after moving
    bool blockedByBodies = false;  // kinematic and static bodies, sensors aside, block like walls
    bool rideBodies = false;       // a grounded walker is carried by the body under its feet
};

// One tick of a walker among the bodies; dt of 0 or less returns it unchanged.
Walker MoveWalkerAmong(const CollisionWorld& world, DynamicWorld& bodies, WalkerPolicy policy,
                       Body body, Walker walker, Point direction, float speed, float dt, bool jump);

// Moves and speeds up the dynamic bodies that a walker with its feet at `feet`
// overlaps, each out along its deepest contact with the walker's box.
void PushedByWalker(DynamicWorld& bodies, Vec3 feet, Body body, float dt);

}  // namespace quorin::core::physics
