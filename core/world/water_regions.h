#pragma once
// Which part of a ground triangle each water body covers. Overlapping bodies
// (a river running into a lake, a lake on an island of the sea) are cut into
// ranked triangle pieces so that every point of the map shows at most one
// water surface: the higher surface, ties to the lower body id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::core {

using WaterPolygon = std::vector<WaterPoint>;
using WaterTriangle = std::array<WaterPoint, 3>;

class WaterRegions {
public:
    struct Shape {
        bool enabled = false;
        bool coversMap = false;  // a lake or sea without outline
        bool river = false;
        std::int32_t id = 0;
        float level = 0.0f;
        std::array<float, 4> box{};  // min x, min z, max x, max z of its pieces
        std::vector<std::uint64_t> parts;
    };

    struct Piece {
        std::uint64_t shape = 0;
        std::uint64_t part = 0;  // index among its body's triangles
        WaterTriangle points{};  // counter-clockwise
        std::array<float, 3> levels{};
        float rank = 0.0f;
        std::array<float, 2> flow{};
        std::array<float, 4> box{};
    };

    // Water height at (x, z) is slope[0] * x + slope[1] * z + level.
    struct Surface {
        WaterPolygon points;  // with the winding of the queried triangle
        std::array<float, 2> slope{};
        float level = 0.0f;
        bool flat = true;
        std::array<float, 2> flow{};
    };

    WaterRegions() = default;
    explicit WaterRegions(const TerrainWater& water);

    // The surfaces of body `shape` over the ground triangle once every
    // higher-ranked piece has taken its share.
    std::vector<Surface> Pieces(std::size_t shape, const WaterTriangle& triangle) const;

    bool Outranks(const Piece& a, const Piece& b) const;
    bool OutranksLevel(const Piece& a, const Shape& s) const;

    // Ear clipping of a simple polygon; an outline without a further ear gives
    // the triangles found so far.
    static std::vector<WaterTriangle> Triangulate(const WaterPolygon& outline);

    std::vector<Shape> shapes;
    std::vector<Piece> pieces;
    std::array<float, 4> box{};
    float cell = 1.0f;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::vector<std::uint64_t>> buckets;

private:
    void AddPiece(std::uint64_t shape, std::uint64_t part, WaterTriangle points,
                  std::array<float, 3> levels, float rank, std::array<float, 2> flow);
    std::vector<std::uint64_t> Candidates(const std::array<float, 4>& b) const;
};

// One Sutherland-Hodgman pass against the line through a and b; `inside`
// keeps the left side. Points on the line belong to both sides.
WaterPolygon Clip(const WaterPolygon& polygon, WaterPoint a, WaterPoint b, bool inside);
// Signed area, positive for counter-clockwise.
float Area(const WaterPolygon& polygon);
// Min x, min z, max x, max z.
std::array<float, 4> BoxOf(const WaterTriangle& triangle);

}  // namespace quorin::core
