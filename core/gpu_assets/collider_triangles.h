#pragma once
// The collision triangles of an asset of a given collision kind, placed in
// the world: from its box, its own mesh, its hull points or its composite
// collision mesh. Pure functions; any thread.

#include <array>
#include <cstdint>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/gpu_assets/float3.h"
#include "core/physics/shapes/collider_build.h"

namespace quorin::core {

// Collision kinds of an asset, as the manifest names them.
enum AssetCollision : std::int32_t {
    kCollisionBox = 0,        // "caixa"
    kCollisionCircle = 1,     // "circulo"
    kCollisionPassage = 2,    // "passagem"
    kCollisionMesh = 3,       // "malha"
    kCollisionConvex = 4,     // "convexo"
    kCollisionTrunk = 5,      // "tronco"
    kCollisionComposite = 6,  // "composta"
};

// The matrix column by column: output 4j + i is the matrix's float 4i + j.
std::array<float, 16> MatrixColumns(const Matrix& matrix);

// The physics shape of a collision kind; values outside 1..6 are boxes.
physics::ColliderShape ColliderShapeOf(AssetCollision kind);

// `bounds` are in placed space; the source and both point lists are in model
// space. Missing inputs fall back to the box of the bounds; "passagem" gives
// no triangles.
std::vector<physics::Triangle> ColliderTriangles(AssetCollision kind, const BoundingBox& bounds,
                                                 const physics::ColliderSource& source,
                                                 const Matrix& placement,
                                                 const std::vector<Float3>& hullPoints,
                                                 const std::vector<Float3>& meshPoints);

}  // namespace quorin::core
