#pragma once
// An asset's collision setting turned into triangles in the asset's own frame,
// once per asset: boxes and cylinders from its bounds, meshes welded and
// simplified. Pure functions, callable from any thread.

#include <array>
#include <cstdint>
#include <vector>

#include "core/physics/physics_math.h"

namespace quorin::core::physics {

enum class ColliderShape : std::uint8_t { Box = 0, Cylinder = 1, SimplifiedMesh = 2, None = 3 };

// An asset's source geometry: x, y, z per vertex and three indices per triangle.
struct ColliderSource {
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
};

// The source's triangles, welded, and simplified to about `targetTriangles`
// when it has more. Triangles naming a vertex that does not exist are left
// out; a trailing partial triple is ignored.
std::vector<Triangle> SimplifiedTriangles(ColliderSource const& source,
                                          std::uint64_t targetTriangles);

// The collider's triangles. `min` and `max` are the bounds in the output
// frame; `transform` (column-major 4 x 4, element (r, k) at k*4 + r) places
// only the mesh of SimplifiedMesh, which falls back to the box of the bounds
// when the mesh gives no triangle.
std::vector<Triangle> BuildCollider(ColliderShape shape, Vec3 min, Vec3 max,
                                    ColliderSource const& source,
                                    std::array<float, 16> const& transform);

// A point through the column-major transform: ((m[r]x + m[4+r]y) + m[8+r]z) + m[12+r].
Vec3 TransformPoint(std::array<float, 16> const& m, Vec3 p);

}  // namespace quorin::core::physics
