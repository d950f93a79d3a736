// Boxes and cylinders are built in placed space from the bounds; meshes and
// composite corners are placed point by point with the column form of the
// placement, with separate multiplications and additions so every machine
// places them alike.
#include "core/gpu_assets/collider_triangles.h"

#include "core/gpu_assets/package_geometry.h"

namespace quorin::core {
namespace {

physics::Vec3 Place(const std::array<float, 16>& c, const Float3& p) {
    return physics::TransformPoint(c, physics::Vec3{p.x, p.y, p.z});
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
        default:
            // "convexo" needs the convex hull builder, which this library does
            // not have yet; until then it collides as its box.
            (void)hullPoints;
            shape = physics::ColliderShape::Box;
            break;
    }
    return physics::BuildCollider(shape, physics::Vec3{box.min.x, box.min.y, box.min.z},
                                  physics::Vec3{box.max.x, box.max.y, box.max.z}, working, columns);
}

}  // namespace quorin::core
