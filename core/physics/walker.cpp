/*
 * Runs the header's walker tick against one collision world, or against a scene with a layer over
 * it, through a temporary Layered that refers to both worlds without copying them.
 */
#include "core/physics/walker.h"

namespace quorin::core::physics {

Walker MoveWalker(CollisionWorld const& world, Body body, Walker walker, Point direction,
                  float speed, float dt, bool jump) {
    return MoveWalkerOn(world, body, walker, direction, speed, dt, jump);
}

Walker MoveWalkerLayered(CollisionWorld const& scene, CollisionWorld const& layer, Body body,
                         Walker walker, Point direction, float speed, float dt, bool jump) {
    return MoveWalkerOn(Layered{scene, layer}, body, walker, direction, speed, dt, jump);
}

}  // namespace quorin::core::physics
