#pragma once
// Buildings and doors as AI clients see them: the building request read from
// arguments onto a building record, the JSON views of buildings and doors,
// and the lists the service answers. The edits (buildings.create, .update,
// .delete and doors.configure) are reached by name through FindBuildingEdit.

#include "authoring/service/core/outcome.h"
#include "core/foundation/json.h"
#include "core/runtime/door_system.h"
#include "core/scene/scene.h"

namespace quorin::core {
class World;
}

namespace quorin::authoring {

// Wall and direction names by index: north (-z), east (+x), south (+z), west (-x).
inline constexpr const char* Walls[4] = {"north", "east", "south", "west"};
// The map's building limit.
inline constexpr int MaxBuildings = 32;

// Applies the keys present in `spec` onto `building`; absent keys keep their
// values. Fails with the field of a wall or stair direction that names none
// of Walls, leaving the keys read before it applied.
Outcome ReadSpec(const core::Json& spec, core::SceneBuilding& building);
// The building request, where the root stands (when it exists), the walking
// height of each floor and the generated pieces.
core::Json BuildingJson(const core::Scene& scene, const core::SceneBuilding& building);
// {"buildings", "max": 32}.
Outcome ListBuildings(const core::Scene& scene);

// {"object_id", "name", "asset", the door part when the object has one, and
// "runtime" when `live` is given}.
core::Json DoorJson(const core::SceneObject& object, const core::DoorSystem::Door* live);
// Every object of the open map with a door part, in object order, with the
// door system's state since its last synchronisation when a runtime exists.
Outcome ListDoors(const core::World& world);

}  // namespace quorin::authoring
