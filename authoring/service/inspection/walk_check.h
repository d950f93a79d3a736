#pragma once
// "inspect.walk": a walker of the game's controller simulated at 60 steps a
// second from a start point through waypoints, against the map's collision
// and the door leaves of a door set of its own, opening doors as a player
// would or with the doors held in a chosen state. Nothing of the map, the
// document or the editor's doors changes. Main thread only.

#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"
#include "core/physics/physics_math.h"

namespace quorin::core {
class World;
}

namespace quorin::authoring {

// The walker of the inspection tools: radius 0.3 m, height 1.8 m, step 0.35 m,
// jump speed 6.5 m/s.
inline constexpr core::physics::Body InspectionBody{0.3f, 1.8f, 0.35f, 6.5f};

// The body of the arguments' "body" object: each of "radius", "height" and
// "step" that is a number replaces the default's.
core::physics::Body BodyFrom(const core::Json& body);
core::Json BodyJson(const core::physics::Body& body);

Outcome WalkCheck(core::World& world, const core::Json& arguments);

}  // namespace quorin::authoring
