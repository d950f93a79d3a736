// Boxes and cylinders are built in placed space from the bounds; meshes and
// composite corners are placed point by point with the column form of the
// placement, with separate multiplications and additions so every machine
// places them alike.
#include "core/gpu_assets/collider_triangles.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "core/gpu_assets/convex_hull.h"
#include "core/gpu_assets/package_geometry.h"

namespace quorin::core {
namespace {

physics::Vec3 Place(const std::array<float, 16>& c, const Float3& p) {
    return physics::TransformPoint(c, physics::Vec3{p.x, p.y, p.z});
}

// The convex hull of the points as the collider source (every hull corner, the
// hull's triangles), with as many corners as there are points. False when the
// points enclose no volume.
bool ConvexHullSource(const std::vector<Float3>& points, physics::ColliderSource& out) {
    const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    const auto budget = static_cast<std::int32_t>(std::min(points.size(), limit));
    ConvexHull hull;
    std::string error;
    if (!BuildConvexHull(points, budget, hull, error) || hull.triangles.empty()) return false;
    out = physics::ColliderSource{};
    out.positions.reserve(hull.vertices.size() * 3);
    for (const Float3& v : hull.vertices)
        out.positions.insert(out.positions.end(), {v.x, v.y, v.z});
    out.indices.reserve(hull.triangles.size() * 3);
    for (const auto& t : hull.triangles) {
        for (const std::int32_t i : t) out.indices.push_back(static_cast<std::uint32_t>(i));
    }
    return true;
}

}  // namespace

std::array<float, 16> MatrixColumns(const Matrix& m) {
    const float rows[16] = {m.m0, m.m1, m.m2,  m.m3,  m.m4,  m.m5,  m.m6,  m.m7,
                            m.m8, m.m9, m.m10, m.m11, m.m12, m.m13, m.m14, m.m15};
    std::array<float, 16> out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) out[std::size_t(4 * j + i)] = rows[4 * i + j];
    }
    return out;
}

physics::ColliderShape ColliderShapeOf(AssetCollision kind) {
    switch (kind) {
        case kCollisionCircle:
        case kCollisionTrunk:
            return physics::ColliderShape::Cylinder;
        case kCollisionPassage:
            return physics::ColliderShape::None;
        case kCollisionMesh:
        case kCollisionConvex:
        case kCollisionComposite:
            return physics::ColliderShape::SimplifiedMesh;
        default:
            return physics::ColliderShape::Box;
    }
}

std::vector<physics::Triangle> ColliderTriangles(AssetCollision kind, const BoundingBox& bounds,
                                                 const physics::ColliderSource& source,
                                                 const Matrix& placement,
                                                 const std::vector<Float3>& hullPoints,
                                                 const std::vector<Float3>& meshPoints) {
    const std::array<float, 16> columns = MatrixColumns(placement);
    if (kind == kCollisionComposite) {
        if (meshPoints.size() >= 3) {
            std::vector<physics::Triangle> out;
            out.reserve(meshPoints.size() / 3);
            for (std::size_t k = 0; k + 2 < meshPoints.size(); k += 3) {
                out.push_back({Place(columns, meshPoints[k]), Place(columns, meshPoints[k + 1]),
                               Place(columns, meshPoints[k + 2])});
            }
            return out;
        }
        kind = kCollisionBox;
    }
    const BoundingBox box = ColliderBounds(kind, source.positions, bounds, placement);
    physics::ColliderSource working;
    physics::ColliderShape shape = physics::ColliderShape::Box;
    switch (kind) {
        case kCollisionTrunk:
        case kCollisionCircle:
            shape = physics::ColliderShape::Cylinder;
            break;
        case kCollisionMesh:
            working = source;
            shape = physics::ColliderShape::SimplifiedMesh;
            break;
        case kCollisionPassage:
            shape = physics::ColliderShape::None;
            break;
        case kCollisionConvex:
            // Without a hull (no points, or points without volume) the box stands in.
            if (ConvexHullSource(hullPoints, working)) {
                shape = physics::ColliderShape::SimplifiedMesh;
            } else {
                working = physics::ColliderSource{};
            }
            break;
        default:
            break;
    }
    return physics::BuildCollider(shape, physics::Vec3{box.min.x, box.min.y, box.min.z},
                                  physics::Vec3{box.max.x, box.max.y, box.max.z}, working, columns);
}

}  // namespace quorin::core
