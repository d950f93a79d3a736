#pragma once
// The collision view's rule for what a walker may stand on.

#include "core/foundation/math_types.h"

namespace quorin::editor {

// A triangle whose unit normal has |y| above 0.65 (under about 49° of slope)
// is ground one can step on; any other one blocks a walker.
bool WalkableTriangle(Vector3 a, Vector3 b, Vector3 c);

}  // namespace quorin::editor
