#pragma once
// Triangles of the simple solids that stand in for an object's collision: the
// static world adds them, and asset colliders are built from them.

#include <vector>

#include "core/physics/physics_math.h"

namespace quorin::core::physics {

// The 12 triangles of a box of half extents `half` placed by `frame`.
void AppendBox(std::vector<Triangle>& out, Frame const& frame, Vec3 half);

// A closed cylinder along the frame's y axis: 4 triangles per segment, at
// least 6 segments.
void AppendCylinder(std::vector<Triangle>& out, Frame const& frame, float radius, float halfHeight,
                    int segments);

}  // namespace quorin::core::physics
