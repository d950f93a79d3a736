#pragma once
// What placement and collision need from a compiled object package: the
// transform that fits the model to its size in metres, its placed bounds,
// collision points and triangles, and the ground footprint of trunks.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/asset_bundle.h"
#include "core/foundation/manifest.h"
#include "core/foundation/math_types.h"
#include "core/gpu_assets/collider_triangles.h"
#include "core/physics/shapes/collider_build.h"
#include "core/rhi/types.h"

namespace quorin::core {

struct PackageGeometry {
    float size = 0.0f;  // metres of the largest side; 0 keeps the model's size
    bool originalPivot = false;
    Matrix fit{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
               0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BoundingBox bounds;              // the model box after the fit
    std::vector<Float3> hullPoints;  // model space
    std::vector<Float3> meshPoints;  // composite collision mesh, three per triangle
};

// Uniform scale to `metres` on the largest side (1 when metres is not above
// 0); unless the original pivot is kept, the base centre goes to the origin
// first.
Matrix FitToMetres(const BoundingBox& box, float metres, bool originalPivot);

// Reads "tamanho", "pivo" and "colisao_malha". A composite collision bundle
// that does not load (or whose path would leave the package folder) leaves
// a note in `error` and no mesh points; the rest is filled all the same.
PackageGeometry ReadPackageGeometry(const Manifest& manifest, const std::filesystem::path& folder,
                                    const BoundingBox& box, const std::vector<float>& hull,
                                    std::string& error);

// Positions of every mesh with more than 2 vertices and its triangles.
physics::ColliderSource ReadBundlePositions(const AssetBundle& bundle);
// The box of every mesh's positions (the zero box without any).
BoundingBox ModelBoundsOf(const AssetBundle& bundle);

// The x and z extent of the placed positions in the box's ground band (the
// bottom 0.4 m, or 15 % of the height when taller); the box's y range. The
// box unchanged when no position lies in the band.
BoundingBox GroundFootprint(const std::vector<float>& positions, const BoundingBox& box,
                            const Matrix& placement);
BoundingBox GroundFootprint(const Model& model, const BoundingBox& box, const Matrix& placement);

// The ground footprint for trunks, the box for every other kind.
BoundingBox ColliderBounds(AssetCollision kind, const std::vector<float>& positions,
                           const BoundingBox& box, const Matrix& placement);
BoundingBox ColliderBounds(AssetCollision kind, const Model& model, const BoundingBox& box,
                           const Matrix& placement);

// The model's triangles welded and simplified towards `limit`.
std::vector<physics::Triangle> SimplifiedModelTriangles(const Model& model, std::uint64_t limit);

// ColliderTriangles with the model's own positions as the source for "malha"
// and "tronco".
std::vector<physics::Triangle> ColliderTriangles(AssetCollision kind, const BoundingBox& bounds,
                                                 const Model& model, const Matrix& placement,
                                                 const std::vector<Float3>& hullPoints,
                                                 const std::vector<Float3>& meshPoints);

}  // namespace quorin::core
