#pragma once
// Pieces of the game client's presentation of world scripts that need no
// running game: the unit shapes behind the diagnostic drawings, the camera
// records of the "camera" hook and the range a sent command value must keep.

#include "core/foundation/geometry.h"
#include "core/scene/scene.h"
#include "core/script/vm.h"

namespace quorin::core {

// A box of edge 1 centred on the origin: 36 white vertices, 6 per face,
// counter-clockwise seen from outside, each with its face normal.
Geometry UnitBoxGeometry();

// A sphere of radius 1 centred on the origin; at least 2 rings and 3 slices.
// 6 x rings x slices vertices, the collapsed pole triangles included.
Geometry UnitSphereGeometry(int rings, int slices);

// camera.orbita (500), camera.atras (501) and camera.livre (502): a new camera
// record in the call's result. atras follows the last object of `scene` with
// the id; false after failing the machine when there is none.
bool ScriptCamera(script::HostCall& call, const Scene& scene);

// A command value must be a number within -1,000,000 and 1,000,000.
bool CommandValueAllowed(float value);

}  // namespace quorin::core
