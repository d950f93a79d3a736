/*
 * Turns a box or a cylinder, given by a frame and its sizes, into triangles and appends them to
 * the caller's list, which keeps what it already held; corners are made in the frame's own
 * coordinates and placed by At.
 */
#include "core/physics/shapes/shape_triangles.h"

#include "core/foundation/libm.h"

namespace quorin::core::physics {

void AppendBox(std::vector<Triangle>& out, Frame const& frame, Vec3 half) {
    Vec3 corner[8];
    for (int k = 0; k < 8; ++k) {
        // The bits of k pick the signs: bit 0 for x, bit 1 for y, bit 2 for z, so k = 5 is (+x,
        // -y, +z).
        corner[k] = At(frame, (k & 1) != 0 ? half.x : -half.x, (k & 2) != 0 ? half.y : -half.y,
                       (k & 4) != 0 ? half.z : -half.z);
    }
    // Corners go round each face's rim, so the split along f[0] to f[2] below covers the face
    // exactly once.
    static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (auto const& f : kFaces) {
        out.push_back({corner[f[0]], corner[f[1]], corner[f[2]]});
        out.push_back({corner[f[0]], corner[f[2]], corner[f[3]]});
    }
}

void AppendCylinder(std::vector<Triangle>& out, Frame const& frame, float radius, float halfHeight,
                    int segments) {
    int const n = segments < 6 ? 6 : segments;
    float const count = static_cast<float>(n);
    Vec3 const topCentre = At(frame, 0.0f, halfHeight, 0.0f);
    Vec3 const bottomCentre = At(frame, 0.0f, -halfHeight, 0.0f);
    for (int i = 0; i < n; ++i) {
        float const theta0 = (static_cast<float>(i) * 6.2831855f) / count;
        // Segment i ends on the very angle at which i + 1 starts, so their shared corners match
        // exactly.
        float const theta1 = (static_cast<float>(i + 1) * 6.2831855f) / count;
        float const c0 = quorin_libm_cosf(theta0) * radius;
        float const s0 = quorin_libm_sinf(theta0) * radius;
        float const c1 = quorin_libm_cosf(theta1) * radius;
        float const s1 = quorin_libm_sinf(theta1) * radius;
        Vec3 const top0 = At(frame, c0, halfHeight, s0);
        Vec3 const top1 = At(frame, c1, halfHeight, s1);
        Vec3 const bottom0 = At(frame, c0, -halfHeight, s0);
        Vec3 const bottom1 = At(frame, c1, -halfHeight, s1);
        out.push_back({bottom0, bottom1, top1});
        out.push_back({bottom0, top1, top0});
        out.push_back({topCentre, top1, top0});
        out.push_back({bottomCentre, bottom0, bottom1});
    }
}

}  // namespace quorin::core::physics
