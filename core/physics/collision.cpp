/*
 * Files triangles into a sparse grid of x/z cells and answers region, ground and blocking queries
 * from it. Add works out a triangle's bounds and records its index either in the cells those
 * bounds cover or in one overflow list, so each query has to consult both. A triangle can sit in
 * several cells; the region and blocking queries accept it only in the cell holding the low corner
 * of its overlap with the query. Blocked ends in CylinderTouches, an exact test on the triangle
 * clipped to the body's height range. The cell lists hold positions in triangles_, so the three
 * containers are only valid together.
 */
#include "core/physics/collision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/libm.h"

namespace quorin::core::physics {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Keyed {
    CollisionWorld::CellKey key;
    std::uint32_t index = 0;
};

// Indices grow in order of addition, so this is the order in which a grid walk meets the
// triangles: by cell first, then by age. The merge in TrianglesNear depends on that match.
bool KeyedBefore(Keyed const& a, Keyed const& b) {
    if (a.key != b.key) {
        return a.key < b.key;
    }
    return a.index < b.index;
}

// One pass of polygon clipping against the plane y = level. A triangle clipped
// twice has at most five corners.
struct Polygon {
    Vec3 corner[8];
    int count = 0;
};

// Walks the edges in order, keeping corners on the wanted side and adding a point where an edge
// crosses the plane, so the winding survives. Corners exactly on the plane count as inside, which
// can yield the same point more than once.
Polygon ClipY(Polygon const& in, float level, bool keepAbove) {
    Polygon out;
    for (int i = 0; i < in.count; ++i) {
        Vec3 const p = in.corner[i];
        Vec3 const q = in.corner[(i + 1) % in.count];
        bool const pIn = keepAbove ? p.y >= level : p.y <= level;
        bool const qIn = keepAbove ? q.y >= level : q.y <= level;
        if (pIn) {
            out.corner[out.count++] = p;
        }
        if (pIn != qIn) {
            // The ends lie on different sides, so their heights differ and the divisor is not
            // zero. With p.y = 0, q.y = 4 and level = 1, t is 0.25.
            float const t = (level - p.y) / (q.y - p.y);
            out.corner[out.count++] = {(q.x - p.x) * t + p.x, (q.y - p.y) * t + p.y,
                                       (q.z - p.z) * t + p.z};
        }
    }
    return out;
}

}  // namespace

CollisionWorld::CollisionWorld(float cell) : cell_(cell > 0.5f ? cell : 0.5f) {}

void CollisionWorld::Clear() {
    // The cells and the overflow list index into this vector, so all three are emptied together.
    // The height bounds return to inverted infinities so that the next triangle added replaces
    // both.
    triangles_.clear();
    cells_.clear();
    overflow_.clear();
    lowestY_ = std::numeric_limits<float>::infinity();
    highestY_ = -std::numeric_limits<float>::infinity();
}

std::int32_t CollisionWorld::CellOf(float v) const {
    float q = v / cell_;
    // From 2^23 upwards a float has no fractional part, so only smaller quotients need flooring.
    // The limit also keeps the cast to int in range, and NaN fails the comparison.
    if (std::fabs(q) < 8388608.0f) {
        float const t = static_cast<float>(static_cast<std::int32_t>(q));
        // The cast truncates towards zero, which is one too high for negative fractions: -0.6
        // becomes 0 and is corrected to -1.
        q = t > q ? t - 1.0f : t;
    }
    // Saturate instead of converting out of range, which the language leaves
    // undefined; such coordinates are outside any world a caller builds.
    if (q != q) {
        return 0;
    }
    // 2^31 is exact as a float while 2^31 - 1 is not, hence >= here. The lower check is strict
    // because -2^31 itself still fits.
    if (q >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (q < -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(q);
}

CollisionWorld::CellKey CollisionWorld::Cell(float x, float z) const {
    return {CellOf(x), CellOf(z)};
}

// Calls visit(key, indices) for every existing cell from `low` to `high`, by x
// then z ascending; stops when visit returns true. Looks cells up one by one,
// or walks the map when the rectangle covers more cells than the map holds:
// the order is the same either way.
template <typename Visit>
void CollisionWorld::VisitCells(CellKey low, CellKey high, Visit&& visit) const {
    if (high.first < low.first || high.second < low.second || cells_.empty()) {
        return;
    }
    // Computed in double because a span between saturated keys reaches 2^32, beyond 32-bit
    // arithmetic.
    double const spanX = static_cast<double>(high.first) - low.first + 1.0;
    double const spanZ = static_cast<double>(high.second) - low.second + 1.0;
    if (spanX * spanZ <= static_cast<double>(cells_.size())) {
        // The 64-bit counters let the loops end even when the upper cell is the largest 32-bit
        // value, where a 32-bit counter would overflow.
        for (std::int64_t cx = low.first; cx <= high.first; ++cx) {
            for (std::int64_t cz = low.second; cz <= high.second; ++cz) {
                CellKey const key{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz)};
                auto const found = cells_.find(key);
                if (found != cells_.end() && visit(key, found->second)) {
                    return;
                }
            }
        }
        return;
    }
    auto it = cells_.lower_bound(low);
    while (it != cells_.end() && it->first.first <= high.first) {
        std::int32_t const cx = it->first.first;
        // Cells outside the z range are skipped by a new lookup instead of step by step. For low
        // (0, 5) and high (2, 6), meeting (0, 7) jumps to (1, 5); if that lands on (2, 1), this
        // branch jumps on to (2, 5).
        if (it->first.second < low.second) {
            it = cells_.lower_bound({cx, low.second});
            continue;
        }
        if (it->first.second > high.second) {
            // No column can follow this one, and cx + 1 would overflow.
            if (cx == std::numeric_limits<std::int32_t>::max()) {
                return;
            }
            it = cells_.lower_bound({cx + 1, low.second});
            continue;
        }
        if (visit(it->first, it->second)) {
            return;
        }
        ++it;
    }
}

void CollisionWorld::Add(Triangle const& t) {
    Vec3 const e1 = t.b - t.a;
    Vec3 const e2 = t.c - t.a;
    Vec3 const n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    // The length of the cross product is twice the triangle's area. The comparison is negated so
    // that a NaN length is rejected as well.
    if (!(std::sqrt((n.x * n.x + n.y * n.y) + n.z * n.z) > 1e-8f)) {
        return;
    }
    auto const index = static_cast<std::uint32_t>(triangles_.size());
    Stored s;
    s.triangle = t;
    s.minY = std::min(std::min(t.a.y, t.b.y), t.c.y);
    s.maxY = std::max(std::max(t.a.y, t.b.y), t.c.y);
    s.minX = std::min(std::min(t.a.x, t.b.x), t.c.x);
    s.maxX = std::max(std::max(t.a.x, t.b.x), t.c.x);
    s.minZ = std::min(std::min(t.a.z, t.b.z), t.c.z);
    s.maxZ = std::max(std::max(t.a.z, t.b.z), t.c.z);
    triangles_.push_back(s);
    lowestY_ = std::min(lowestY_, s.minY);
    highestY_ = std::max(highestY_, s.maxY);

    // Widened to 64 bits because the difference of two saturated cells does not fit in 32.
    std::int64_t const cx0 = CellOf(s.minX);
    std::int64_t const cx1 = CellOf(s.maxX);
    std::int64_t const cz0 = CellOf(s.minZ);
    std::int64_t const cz1 = CellOf(s.maxZ);
    auto const spanX = static_cast<std::uint64_t>(cx1 - cx0 + 1);
    auto const spanZ = static_cast<std::uint64_t>(cz1 - cz0 + 1);
    // Each span is checked before the product, since two spans of 2^32 would multiply to 2^64 and
    // wrap to 0. A 64 by 64 triangle (4096 cells) still goes into the grid; 64 by 65 (4160)
    // overflows.
    if (spanX > kMaxCellsPerTriangle || spanZ > kMaxCellsPerTriangle ||
        spanX * spanZ > kMaxCellsPerTriangle) {
        overflow_.push_back(index);
        return;
    }
    for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
        for (std::int64_t cz = cz0; cz <= cz1; ++cz) {
            cells_[{static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz)}].push_back(index);
        }
    }
}

std::vector<Triangle> CollisionWorld::TrianglesNear(float x0, float x1, float z0, float z1) const {
    std::vector<Triangle> out;
    TrianglesNear(x0, x1, z0, z1, out);
    return out;
}

void CollisionWorld::TrianglesNear(float x0, float x1, float z0, float z1,
                                   std::vector<Triangle>& out) const {
    out.clear();
    CellKey const low = Cell(x0, z0);
    CellKey const high = Cell(x1, z1);
    auto overlaps = [&](Stored const& s) {
        return x0 <= s.maxX && x1 >= s.minX && z0 <= s.maxZ && z1 >= s.minZ;
    };
    // Gives the one cell that may report a triangle. With cells of 1, a query from x = 2.5 to 6.5
    // and a triangle from 1.2 to 4.8, the walk meets it in columns 2, 3 and 4, but max(2.5, 1.2)
    // lies in column 2, so only that one reports it.
    auto onceKey = [&](Stored const& s) {
        return Cell(std::max(x0, s.minX), std::max(z0, s.minZ));
    };
    // Both tests are pure, so the cheap overlap test goes first and most
    // triangles of a cell never pay for the cell divisions.

    // Overflow triangles are reported in the cell where the once-rule would
    // have reported them had they been registered per cell.
    std::vector<Keyed> extra;
    for (std::uint32_t index : overflow_) {
        Stored const& s = triangles_[index];
        if (!overlaps(s)) {
            continue;
        }
        CellKey const key = onceKey(s);
        // When the rectangle is reversed across cells, VisitCells visits nothing; this test drops
        // the overflow triangles in the same case.
        if (key.first < low.first || key.first > high.first || key.second < low.second ||
            key.second > high.second) {
            continue;
        }
        extra.push_back({key, index});
    }

    if (extra.empty()) {
        VisitCells(low, high, [&](CellKey key, std::vector<std::uint32_t> const& list) {
            for (std::uint32_t index : list) {
                Stored const& s = triangles_[index];
                if (overlaps(s) && onceKey(s) == key) {
                    out.push_back(s.triangle);
                }
            }
            return false;
        });
        return;
    }

    std::vector<Keyed> found;
    VisitCells(low, high, [&](CellKey key, std::vector<std::uint32_t> const& list) {
        for (std::uint32_t index : list) {
            Stored const& s = triangles_[index];
            if (overlaps(s) && onceKey(s) == key) {
                found.push_back({key, index});
            }
        }
        return false;
    });
    // std::merge needs both inputs sorted. The grid results already are, because cells are visited
    // in key order and each list holds ascending indices; the overflow hits are still in order of
    // addition.
    std::stable_sort(extra.begin(), extra.end(), KeyedBefore);
    std::vector<Keyed> merged(found.size() + extra.size());
    std::merge(found.begin(), found.end(), extra.begin(), extra.end(), merged.begin(), KeyedBefore);
    out.reserve(merged.size());
    for (Keyed const& k : merged) {
        out.push_back(triangles_[k.index].triangle);
    }
}

float CollisionWorld::GroundBelow(float x, float z, float top) const {
    float const limit = top + 0.0001f;
    float result = -kInfinity;
    if (height) {
        float const h = height(x, z);
        // A NaN height fails this comparison and leaves the result at minus infinity.
        if (h <= limit) {
            result = h;
        }
    }
    CellKey const key = Cell(x, z);
    auto consider = [&](Stored const& s) {
        if (Cell(std::max(x, s.minX), std::max(z, s.minZ)) != key) {
            return;
        }
        if (!(s.minY <= top) || !(s.minX <= x && x <= s.maxX) || !(s.minZ <= z && z <= s.maxZ)) {
            return;
        }
        Vec3 const a = s.triangle.a;
        Vec3 const b = s.triangle.b;
        Vec3 const c = s.triangle.c;
        // Twice the signed area of the triangle seen from above. It is near zero for a vertical
        // triangle, which has no single height at a point, so that one is skipped.
        float const det = (a.z - c.z) * (c.x - b.x) + (a.x - c.x) * (b.z - c.z);
        if (std::fabs(det) < 1e-9f) {
            return;
        }
        // u, v and w are the weights of a, b and c at the point; dividing by the signed det makes
        // them independent of winding. For (x, z) corners a (0, 0), b (1, 0), c (0, 1) and the
        // point (0.25, 0.25) they are 0.5, 0.25 and 0.25, so heights 0, 2 and 4 give 1.5. The
        // small negative tolerance keeps rounding from losing a point on an edge shared by two
        // triangles.
        float const u = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / det;
        if (u < -0.00001f) {
            return;
        }
        float const v = ((c.z - a.z) * (x - c.x) + (z - c.z) * (a.x - c.x)) / det;
        if (v < -0.00001f) {
            return;
        }
        float const w = (1.0f - u) - v;
        if (w < -0.00001f) {
            return;
        }
        float const h = (u * a.y + v * b.y) + w * c.y;
        if (h <= limit) {
            result = std::max(result, h);
        }
    };
    // One cell is enough, because a grid triangle whose bounds contain the point is registered in
    // the point's cell.
    auto const found = cells_.find(key);
    if (found != cells_.end()) {
        for (std::uint32_t index : found->second) {
            consider(triangles_[index]);
        }
    }
    for (std::uint32_t index : overflow_) {
        consider(triangles_[index]);
    }
    return result;
}

bool CollisionWorld::Blocked(Vec3 f, Body body) const {
    float const r = body.radius;
    // The tested range starts at step height, so lower obstacles do not block. Feet at 1.0 with
    // step 0.5 and height 1.75 test from 1.5 to 2.75.
    float const y0 = body.step + f.y;
    float const y1 = f.y + body.height;
    if (height) {
        float const limit = y0 + 0.0001f;
        if (height(f.x, f.z) > limit) {
            return true;
        }
        // The centre has been sampled already; these are eight points on the rim, 45 degrees
        // apart. Terrain rising only between the samples goes unnoticed.
        for (int k = 0; k < 8; ++k) {
            float const theta = (static_cast<float>(k) * 3.1415927f) * 0.25f;
            if (height(quorin_libm_cosf(theta) * r + f.x, r * quorin_libm_sinf(theta) + f.z) >
                limit) {
                return true;
            }
        }
    }
    float const qx0 = f.x - r;
    float const qz0 = f.z - r;
    float const qx1 = r + f.x;
    float const qz1 = r + f.z;
    auto touches = [&](Stored const& s) {
        // Cheap bounds tests run before the exact one. The height tests are strict, so a triangle
        // that just reaches y0, such as a ledge exactly at step height, does not block, while the
        // x/z tests include equality.
        return y0 < s.maxY && s.minY < y1 && qx0 <= s.maxX && s.minX <= qx1 && qz0 <= s.maxZ &&
               s.minZ <= qz1 && CylinderTouches(s.triangle, {f.x, f.z}, r, y0, y1);
    };
    bool blocked = false;
    VisitCells(
        Cell(qx0, qz0), Cell(qx1, qz1), [&](CellKey key, std::vector<std::uint32_t> const& list) {
            for (std::uint32_t index : list) {
                Stored const& s = triangles_[index];
                // Limits the test to one cell per triangle, so a large one is not clipped again in
                // each cell the body covers.
                if (Cell(std::max(qx0, s.minX), std::max(qz0, s.minZ)) == key && touches(s)) {
                    blocked = true;
                    return true;
                }
            }
            return false;
        });
    if (blocked) {
        return true;
    }
    for (std::uint32_t index : overflow_) {
        if (touches(triangles_[index])) {
            return true;
        }
    }
    return false;
}

// Clips the triangle to the height range, then works on its x/z outline: it touches if the centre
// line passes through the outline or an edge comes closer than the radius.
bool CylinderTouches(Triangle const& triangle, Point p, float radius, float bottom, float top) {
    Polygon poly;
    poly.corner[0] = triangle.a;
    poly.corner[1] = triangle.b;
    poly.corner[2] = triangle.c;
    poly.count = 3;
    poly = ClipY(poly, bottom, true);
    if (poly.count == 0) {
        return false;
    }
    poly = ClipY(poly, top, false);
    if (poly.count == 0) {
        return false;
    }

    bool positive = false;
    bool negative = false;
    float area = 0.0f;
    for (int i = 0; i < poly.count; ++i) {
        Vec3 const a = poly.corner[i];
        Vec3 const q = poly.corner[(i + 1) % poly.count];
        float const cross = (q.x - a.x) * (p.z - a.z) - (q.z - a.z) * (p.x - a.x);
        // The cross product tells on which side of the edge the centre lies. If no two edges
        // disagree, the centre is inside, whichever way the triangle winds.
        positive = positive || cross > 1e-9f;
        negative = negative || cross < -1e-9f;
        area += a.x * q.z - q.x * a.z;
    }
    // A vertical triangle projects to a line, where the crosses may all be near zero and look like
    // "inside". The area test sends such outlines to the edge distances below.
    if (!(positive && negative) && poly.count >= 3 && std::fabs(area) > 1e-9f) {
        return true;
    }

    for (int i = 0; i < poly.count; ++i) {
        Vec3 const a = poly.corner[i];
        Vec3 const q = poly.corner[(i + 1) % poly.count];
        float const dx = q.x - a.x;
        float const dz = q.z - a.z;
        float const len2 = dx * dx + dz * dz;
        float t = 0.0f;
        // An edge can have no length in x/z, when it is vertical or joins repeated corners from
        // clipping. Then t stays 0 and the distance is taken to the corner itself.
        if (len2 > 0.0f) {
            t = ((p.x - a.x) * dx + (p.z - a.z) * dz) / len2;
            t = t != t ? 0.0f : std::min(std::max(t, 0.0f), 1.0f);
        }
        float const distance = quorin_libm_hypotf(p.x - (dx * t + a.x), p.z - (dz * t + a.z));
        // Strict, so a cylinder whose side only just meets the edge does not touch.
        if (radius > distance) {
            return true;
        }
    }
    return false;
}

// Each triangle goes through Add, so the degeneracy check and the overflow rule apply to it
// singly, and what the world already holds stays.
void AddBox(CollisionWorld& world, Frame const& frame, Vec3 half) {
    std::vector<Triangle> triangles;
    AppendBox(triangles, frame, half);
    for (Triangle const& t : triangles) {
        world.Add(t);
    }
}

// Works like AddBox: the triangles are built in a temporary list and then added in that order,
// which fixes their indices.
void AddCylinder(CollisionWorld& world, Frame const& frame, float radius, float halfHeight,
                 int segments) {
    std::vector<Triangle> triangles;
    AppendCylinder(triangles, frame, radius, halfHeight, segments);
    for (Triangle const& t : triangles) {
        world.Add(t);
    }
}

}  // namespace quorin::core::physics
