#pragma once
// Other shapes of a mesh's data: a flat triangle list, the positions and
// triangles of a whole model for collider building, and two coarser levels
// of detail of a triangle list.

#include <array>
#include <cstdint>

#include "core/foundation/geometry.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/physics/shapes/collider_build.h"
#include "core/rhi/types.h"

namespace quorin::core {

// One vertex per triangle corner. Missing normals become (0, 1, 0), missing
// colours opaque white. With `extras` the tangents and second coordinates go
// to their own lists; without, a second coordinate's u becomes the wind
// weight. A mesh with an index past its vertices gives an empty geometry.
Geometry ReadMeshGeometry(const Mesh& mesh, bool extras);

// The untransformed positions of every mesh with more than 2 vertices and
// their triangles, indices offset past the meshes before.
physics::ColliderSource ReadModelPositions(const Model& model);

// Level 1 (about half the triangles, error up to 0.008 of the size) and level
// 2 (a fifth, 0.025) of a triangle list, each simplified from the source.
// A level is kept only when at least a tenth of the triangles went; its error
// is in the source's units. Sources under 384 vertices get no levels.
void BuildGeometryLods(const Geometry& source, std::array<Geometry, 2>& levels,
                       std::array<float, 2>& errors, bool lockBorder, bool prune);

// The two coarser levels of one mesh on the GPU.
struct MeshLod {
    std::array<GpuMesh, 2> levels;
    std::array<float, 2> errors{0.0f, 0.0f};

    // Releases the old levels and builds new ones; skinned meshes get none.
    // Owner thread of the graphics context only.
    void Build(const Mesh& mesh, bool lockBorder);
};

}  // namespace quorin::core
