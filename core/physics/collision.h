#pragma once
// The static collision of a scene: triangles bucketed in a square grid on the
// x/z plane plus an optional terrain height function. Walkers, the rigid-body
// step, the queries and the editor's tools ask it for the triangles near a
// rectangle, the ground below a point and whether an upright body is blocked.
//
// Queries are const and keep no scratch state, so any number of threads may
// query one world at once; Add, Clear and installing `height` must not overlap
// them. The height callable must itself be safe to call from several threads.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "core/physics/physics_math.h"
#include "core/physics/shapes/shape_triangles.h"

namespace quorin::core::physics {

class CollisionWorld {
public:
    // A triangle with its bounds, as kept by the world.
    struct Stored {
        Triangle triangle;
        float minY = 0.0f;
        float maxY = 0.0f;
        float minX = 0.0f;
        float maxX = 0.0f;
        float minZ = 0.0f;
        float maxZ = 0.0f;
    };
    // (cell x, cell z), ordered by x then z.
    using CellKey = std::pair<std::int32_t, std::int32_t>;

    // A triangle whose bounds span more cells than this is registered once in
    // an overflow list instead of in every cell, so that one huge (or
    // malformed) triangle cannot make the grid exhaust memory. Queries give
    // the same answers and the same order either way.
    static constexpr std::uint64_t kMaxCellsPerTriangle = 4096;

    // Cells of `cell` metres, at least 0.5 (also for NaN).
    explicit CollisionWorld(float cell);

    // Removes every triangle; the cell size, `height` and `terrainStep` stay.
    void Clear();

    float CellSize() const { return cell_; }
    // floor(x / cell), floor(z / cell) in single precision; quotients beyond
    // the 32-bit range saturate and NaN gives 0.
    CellKey Cell(float x, float z) const;

    // Stores the triangle unless it is degenerate (dropped silently).
    void Add(Triangle const& triangle);

    // Every stored triangle whose bounds overlap x0..x1, z0..z1 (inclusive),
    // once each: cells by x then z ascending, in order of addition within a
    // cell. The second form empties `out` first and reuses its storage.
    std::vector<Triangle> TrianglesNear(float x0, float x1, float z0, float z1) const;
    void TrianglesNear(float x0, float x1, float z0, float z1, std::vector<Triangle>& out) const;

    // The highest ground at (x, z) not above top + 0.0001, or minus infinity.
    float GroundBelow(float x, float z, float top) const;

    // Whether a walker body with its feet at `feet` overlaps static geometry
    // above its step height.
    bool Blocked(Vec3 feet, Body body) const;

    std::vector<Stored> const& Triangles() const { return triangles_; }
    // The least minY and the greatest maxY of the stored triangles (a bound
    // that is not a number is passed over); +infinity and -infinity with none.
    float LowestY() const { return lowestY_; }
    float HighestY() const { return highestY_; }
    std::map<CellKey, std::vector<std::uint32_t>> const& Cells() const { return cells_; }
    // Indices of the triangles that span too many cells to be registered per
    // cell, in order of addition.
    std::vector<std::uint32_t> const& Overflow() const { return overflow_; }

    // Terrain height at (x, z); empty means no terrain.
    std::function<float(float, float)> height;
    // Spacing of the terrain sample grid that the sweep and overlap queries
    // triangulate.
    float terrainStep = 1.0f;

private:
    std::int32_t CellOf(float v) const;
    template <typename Visit>
    void VisitCells(CellKey low, CellKey high, Visit&& visit) const;

    float cell_ = 0.5f;
    std::vector<Stored> triangles_;
    std::map<CellKey, std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> overflow_;
    float lowestY_ = std::numeric_limits<float>::infinity();
    float highestY_ = -std::numeric_limits<float>::infinity();
};

// Whether the upright cylinder of `radius` around the vertical line through
// `p`, between heights `bottom` and `top`, touches the triangle.
bool CylinderTouches(Triangle const& triangle, Point p, float radius, float bottom, float top);

// Adds the triangles of AppendBox.
void AddBox(CollisionWorld& world, Frame const& frame, Vec3 half);

// Adds the triangles of AppendCylinder.
void AddCylinder(CollisionWorld& world, Frame const& frame, float radius, float halfHeight,
                 int segments);

}  // namespace quorin::core::physics
