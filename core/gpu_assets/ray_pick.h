#pragma once
// Where a ray first touches a box, a triangle or a transformed mesh. The
// editor picks objects under the cursor with the box query; the world tests
// rain shelter with boxes and meshes. Pure functions on values.

#include "core/foundation/math_types.h"
#include "core/rhi/types.h"

namespace quorin::core {

// A miss is all zero, except from RayBoxHit, which fills distance, point and
// normal from the slab values even on a miss. Distances are in multiples of
// the ray's direction, which need not be unit length.
struct RayHit {
    bool hit = false;
    float distance = 0.0f;
    Vector3 point;
    Vector3 normal;
};

// From inside the box the hit is the face ahead of the origin, at a positive
// distance, with the normal pointing into the box.
RayHit RayBoxHit(Ray ray, BoundingBox box);
// Both faces count; edge-on triangles and hits at t <= 1e-6 miss.
RayHit RayTriangleHit(Ray ray, Vector3 p1, Vector3 p2, Vector3 p3);
// The nearest of the mesh's triangles transformed by the matrix; of equal
// distances the earlier triangle. Triangles naming a vertex past the mesh's
// vertex count are skipped.
RayHit RayMeshHit(Ray ray, const Mesh& mesh, Matrix transform);

}  // namespace quorin::core
