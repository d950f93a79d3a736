// Boxes and cylinders are built in placed space from the bounds; meshes and
// composite corners are placed point by point with the column form of the
// placement, with separate multiplications and additions so every machine
// places them alike.
#include "core/gpu_assets/collider_triangles.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "core/gpu_assets/package_geometry.h"

namespace quorin::core {
namespace {

physics::Vec3 Place(const std::array<float, 16>& c, const Float3& p) {
    return physics::TransformPoint(c, physics::Vec3{p.x, p.y, p.z});
}

struct D3 {
    double x, y, z;
};
D3 Minus(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 CrossOf(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double DotOf(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(D3 a) { return std::sqrt(DotOf(a, a)); }

// The convex hull of the points as outward triangles over the points that are
// its corners. False when the points do not span a volume (fewer than four
// distinct points, all on a line or on a plane). Incremental: each point
// outside the current hull replaces the faces it sees by a fan from the
// horizon; hull point lists are small (at most a few hundred).
bool ConvexHullSource(const std::vector<Float3>& points, physics::ColliderSource& out) {
    std::vector<D3> p;
    p.reserve(points.size());
    for (const Float3& q : points) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) continue;
        p.push_back({q.x, q.y, q.z});
    }
    if (p.size() < 4) return false;
    D3 lo = p[0], hi = p[0];
    for (const D3& q : p) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
    const double extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    if (!(extent > 0)) return false;
    const double eps = extent * 1e-7;

    // A starting tetrahedron of well-spread points.
    std::size_t i1 = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (Norm(Minus(p[i], p[0])) > Norm(Minus(p[i1], p[0]))) i1 = i;
    }
    std::size_t i2 = 0;
    double best = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double d = Norm(CrossOf(Minus(p[i1], p[0]), Minus(p[i], p[0])));
        if (d > best) best = d, i2 = i;
    }
    if (best <= eps * Norm(Minus(p[i1], p[0]))) return false;  // on a line
    const D3 base = CrossOf(Minus(p[i1], p[0]), Minus(p[i2], p[0]));
    std::size_t i3 = 0;
    best = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double d = std::fabs(DotOf(base, Minus(p[i], p[0]))) / Norm(base);
        if (d > best) best = d, i3 = i;
    }
    if (best <= eps) return false;  // on a plane

    struct Face {
        std::size_t a, b, c;
        D3 n;
        double d;
    };
    auto make = [&](std::size_t a, std::size_t b, std::size_t c) {
        D3 n = CrossOf(Minus(p[b], p[a]), Minus(p[c], p[a]));
        const double len = Norm(n);
        n = {n.x / len, n.y / len, n.z / len};
        return Face{a, b, c, n, DotOf(n, p[a])};
    };
    const std::size_t start[4] = {0, i1, i2, i3};
    const D3 centre{(p[0].x + p[i1].x + p[i2].x + p[i3].x) / 4,
                    (p[0].y + p[i1].y + p[i2].y + p[i3].y) / 4,
                    (p[0].z + p[i1].z + p[i2].z + p[i3].z) / 4};
    std::vector<Face> faces;
    const int tetra[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (const auto& t : tetra) {
        Face f = make(start[t[0]], start[t[1]], start[t[2]]);
        if (DotOf(f.n, centre) - f.d > 0) f = make(start[t[0]], start[t[2]], start[t[1]]);
        faces.push_back(f);
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i == 0 || i == i1 || i == i2 || i == i3) continue;
        std::set<std::pair<std::size_t, std::size_t>> edges;
        std::vector<Face> kept;
        for (const Face& f : faces) {
            if (DotOf(f.n, p[i]) - f.d > eps) {
                edges.insert({f.a, f.b});
                edges.insert({f.b, f.c});
                edges.insert({f.c, f.a});
            } else {
                kept.push_back(f);
            }
        }
        if (edges.empty()) continue;  // inside
        for (const auto& [a, b] : edges) {
            if (edges.count({b, a}) == 0) kept.push_back(make(a, b, i));
        }
        faces = std::move(kept);
    }
    std::vector<std::uint32_t> slot(p.size(), ~0u);
    out = physics::ColliderSource{};
    for (const Face& f : faces) {
        for (std::size_t v : {f.a, f.b, f.c}) {
            if (slot[v] == ~0u) {
                slot[v] = static_cast<std::uint32_t>(out.positions.size() / 3);
                out.positions.insert(out.positions.end(),
                                     {float(p[v].x), float(p[v].y), float(p[v].z)});
            }
            out.indices.push_back(slot[v]);
        }
    }
    return !out.indices.empty();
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
