#pragma once
// The one convex-hull builder: a point cloud becomes a closed convex
// polyhedron of at most a given number of corners, or a Portuguese reason why
// the points enclose no volume. Pure computation, deterministic, any thread.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/gpu_assets/float3.h"

namespace quorin::core {

struct ConvexHull {
    // The corners, each an exact copy of an input point, in ascending x, y, z.
    std::vector<Float3> vertices;
    // Indices into `vertices`; (second − first) × (third − first) points out.
    std::vector<std::array<std::int32_t, 3>> triangles;
};

// Builds the hull of `points` with at most max(4, budget) corners. On failure
// `hull` is empty and `error` holds the reason; on success `error` is left as
// given. Non-finite points are skipped.
bool BuildConvexHull(const std::vector<Float3>& points, std::int32_t budget, ConvexHull& hull,
                     std::string& error);

namespace convex_hull_detail {

// The outward unit normal and offset of the face (a, b, c) seen from
// `reference` (inside). Corners on one line still give a finite plane through
// that line facing away from `reference`, or a zero normal when even that has
// no direction. Returns whether (b, c) were swapped to face outwards.
bool FacePlane(const std::array<double, 3>& a, const std::array<double, 3>& b,
               const std::array<double, 3>& c, const std::array<double, 3>& reference,
               std::array<double, 3>& normal, double& offset);

}  // namespace convex_hull_detail

}  // namespace quorin::core
