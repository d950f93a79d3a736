// Ranked water pieces and the cutting of ground triangles by them.

#include "core/world/water_regions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/scene/water_bodies.h"

namespace quorin::core {
namespace {

// Turns water bodies into ranked triangles in the x-z plane and tells which parts of a ground
// triangle each body covers. The constructor makes the pieces, their boxes and a grid of buckets,
// and the queries only read them. Pieces() asks the grid for candidates near the triangle, clips
// the triangle to the body's own pieces and subtracts the candidates that outrank them. A body
// that covers the whole map has no pieces and is compared by its level instead. Clipping and
// subtracting count on pieces being counter-clockwise, which AddPiece ensures.
float Cross(float ux, float uz, float vx, float vz) { return ux * vz - uz * vx; }

// Twice the signed area of the triangle, positive when a, b, c run counter-clockwise: (0,0),
// (1,0), (0,1) gives 1.
float Cross3(const WaterPoint& a, const WaterPoint& b, const WaterPoint& c) {
    return Cross(b.x - a.x, b.z - a.z, c.x - a.x, c.z - a.z);
}

// Boxes are held as min x, min z, max x, max z. Boxes that merely touch count as overlapping.
bool Overlaps(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[2] >= b[0] && a[0] <= b[2] && a[3] >= b[1] && a[1] <= b[3];
}

std::array<float, 4> Union(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[2], b[2]), std::max(a[3], b[3])};
}

// Reads the first point before the loop, so the polygon must not be empty.
std::array<float, 4> PolygonBox(const WaterPolygon& p) {
    std::array<float, 4> b{p[0].x, p[0].z, p[0].x, p[0].z};
    for (const WaterPoint& q : p) b = Union(b, {q.x, q.z, q.x, q.z});
    return b;
}

// Cuts triangle t (counter-clockwise) out of every polygon; whether any was touched.
bool Subtract(std::vector<WaterPolygon>& polygons, const WaterTriangle& t) {
    const std::array<float, 4> tb = BoxOf(t);
    bool touched = false;
    std::vector<WaterPolygon> out;
    out.reserve(polygons.size());
    for (WaterPolygon& p : polygons) {
        if (!Overlaps(PolygonBox(p), tb)) {
            out.push_back(std::move(p));
            continue;
        }
        // Set on an overlap of the boxes alone, so it can be true although no area was removed.
        touched = true;
        WaterPolygon r = p;
        // Each edge splits off what lies outside it and passes the rest on to the next edge, so
        // the parts kept do not overlap. What remains after the third edge lies within t and is
        // dropped. For the unit square and the triangle (0,0), (1,0), (0,1), only the second edge
        // splits off any area: the triangle (1,0), (1,1), (0,1) of area 0.5.
        for (int e = 0; e < 3; ++e) {
            if (r.size() <= 2 || std::fabs(Area(r)) <= 1e-6f) break;
            const WaterPoint& a = t[static_cast<std::size_t>(e)];
            const WaterPoint& b = t[static_cast<std::size_t>((e + 1) % 3)];
            WaterPolygon outside = Clip(r, a, b, false);
            if (outside.size() > 2 && std::fabs(Area(outside)) > 1e-6f) {
                out.push_back(std::move(outside));
            }
            r = Clip(r, a, b, true);
        }
    }
    polygons = std::move(out);
    return touched;
}

// An extent of 10 with cells of 3 gives 4 cells, and so does an extent of 9, since its far edge
// starts a cell of its own. The negated test also catches NaN, which yields one cell.
std::int32_t GridCount(float extent, float cell) {
    const float q = std::floor(extent / cell);
    if (!(q >= 0.0f) || q + 1.0f > 2147483647.0f) return 1;
    return static_cast<std::int32_t>(q) + 1;
}

}  // namespace

// Keeps the part of the polygon on one side of the line through a and b: the left,
// counter-clockwise side when `inside` is true, otherwise the other. Points on the line belong to
// both halves, so a polygon that only touches the line can return one or two points; callers check
// the size. The winding is preserved.
WaterPolygon Clip(const WaterPolygon& polygon, WaterPoint a, WaterPoint b, bool inside) {
    WaterPolygon out;
    if (polygon.empty()) return out;
    auto side = [&](const WaterPoint& p) {
        const float s = Cross(b.x - a.x, b.z - a.z, p.x - a.x, p.z - a.z);
        return inside ? s : -s;
    };
    // Starting from the last point makes the closing edge the first one tested.
    const WaterPoint* prev = &polygon.back();
    float sp = side(*prev);
    for (const WaterPoint& cur : polygon) {
        const float sc = side(cur);
        // Both signs must be strict. A point exactly on the line is added once by the test below,
        // and would otherwise appear a second time as a crossing.
        if ((sp > 0.0f && sc < 0.0f) || (sp < 0.0f && sc > 0.0f)) {
            // The share of the edge before the crossing: distances of 3 and -1 give 3 / 4 = 0.75.
            const float t = sp / (sp - sc);
            out.push_back({prev->x + (cur.x - prev->x) * t, prev->z + (cur.z - prev->z) * t});
        }
        if (sc >= 0.0f) out.push_back(cur);
        prev = &cur;
        sp = sc;
    }
    return out;
}

// Sums the cross products of successive points; the result is positive for a counter-clockwise
// outline and negative for a clockwise one.
float Area(const WaterPolygon& polygon) {
    if (polygon.empty()) return 0.0f;
    float sum = 0.0f;
    const WaterPoint* prev = &polygon.back();
    for (const WaterPoint& cur : polygon) {
        sum += prev->x * cur.z - prev->z * cur.x;
        prev = &cur;
    }
    return 0.5f * sum;
}

std::array<float, 4> BoxOf(const WaterTriangle& t) {
    return {std::min({t[0].x, t[1].x, t[2].x}), std::min({t[0].z, t[1].z, t[2].z}),
            std::max({t[0].x, t[1].x, t[2].x}), std::max({t[0].z, t[1].z, t[2].z})};
}

// Cuts off one convex corner at a time until three points are left. A simple outline of four
// corners gives one cut and a final triangle, so two in all.
std::vector<WaterTriangle> WaterRegions::Triangulate(const WaterPolygon& outline) {
    std::vector<WaterTriangle> out;
    if (outline.empty()) return out;
    WaterPolygon p = outline;
    // The corner tests below take a positive cross product as convex, which holds only for a
    // counter-clockwise outline.
    if (Area(p) < 0.0f) std::reverse(p.begin(), p.end());
    while (p.size() > 3) {
        const std::size_t n = p.size();
        bool found = false;
        for (std::size_t i = 0; i < n; ++i) {
            const WaterPoint& prev = p[(i + n - 1) % n];
            const WaterPoint& cur = p[i];
            const WaterPoint& next = p[(i + 1) % n];
            // Skips corners that bend inwards and those on a straight line, as well as NaN.
            if (!(Cross3(prev, cur, next) > 0.0f)) continue;
            bool blocked = false;
            for (std::size_t k = 0; k < n && !blocked; ++k) {
                if (k == i || k == (i + n - 1) % n || k == (i + 1) % n) continue;
                const WaterPoint& q = p[k];
                // Only a point strictly inside the corner's triangle blocks it; one lying on an
                // edge does not.
                blocked = Cross3(prev, cur, q) > 0.0f && Cross3(cur, next, q) > 0.0f &&
                          Cross3(next, prev, q) > 0.0f;
            }
            if (blocked) continue;
            out.push_back({prev, cur, next});
            // prev, cur and next refer into p, so the triangle has to be copied out before the
            // point is erased.
            p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
            found = true;
            break;
        }
        // Without a corner to cut, the loop could not end. The triangles found so far are
        // returned.
        if (!found) return out;
    }
    if (p.size() == 3 && Cross3(p[0], p[1], p[2]) > 0.0f) out.push_back({p[0], p[1], p[2]});
    return out;
}

void WaterRegions::AddPiece(std::uint64_t shape, std::uint64_t part, WaterTriangle points,
                            std::array<float, 3> levels, float rank, std::array<float, 2> flow) {
    float s = Cross3(points[0], points[1], points[2]);
    // The levels belong to the corners, so they are swapped along with the points.
    if (s < 0.0f) {
        std::swap(points[1], points[2]);
        std::swap(levels[1], levels[2]);
        s = -s;
    }
    // Drops triangles without area, and NaN. Pieces() later divides by this value when it works
    // out a river's slope. A dropped triangle still uses up its part number, so numbers within a
    // shape can have gaps.
    if (!(s > 0.0f)) return;
    Piece piece;
    piece.shape = shape;
    piece.part = part;
    piece.points = points;
    piece.levels = levels;
    piece.rank = rank;
    piece.flow = flow;
    piece.box = BoxOf(points);
    // Takes the index the piece is about to get, so it must come before the push.
    shapes[shape].parts.push_back(pieces.size());
    pieces.push_back(piece);
}

WaterRegions::WaterRegions(const TerrainWater& water) {
    // Disabled bodies get a shape as well, which keeps a shape's index equal to its body's index.
    shapes.resize(water.bodies.size());
    for (std::size_t b = 0; b < water.bodies.size(); ++b) {
        const WaterBody& body = water.bodies[b];
        Shape& shape = shapes[b];
        shape.enabled = body.enabled;
        shape.id = body.id;
        shape.level = body.level;
        shape.river = body.kind == WaterBody::River;
        shape.coversMap = !shape.river && body.outline.empty();
        if (!body.enabled) continue;
        if (shape.river) {
            const std::vector<RiverSample> samples = SampleRiver(body);
            if (samples.size() < 2) continue;
            std::vector<RiverTriangle> triangles;
            for (std::size_t j = 1; j < samples.size(); ++j) {
                // Triangles are added in sample order, so close part numbers mean neighbouring
                // stretches of the river. Pieces() builds on this when it compares parts of one
                // river.
                river_detail::Quad(samples[j - 1], samples[j], body.flow, triangles);
            }
            for (std::size_t j = 0; j < triangles.size(); ++j) {
                const RiverTriangle& t = triangles[j];
                AddPiece(b, j, {WaterPoint{t.x0, t.z0}, {t.x1, t.z1}, {t.x2, t.z2}},
                         {t.level0, t.level1, t.level2}, t.meanLevel, {t.flowX, t.flowZ});
            }
        } else if (!body.outline.empty()) {
            const std::vector<WaterTriangle> triangles = Triangulate(body.outline);
            for (std::size_t j = 0; j < triangles.size(); ++j) {
                AddPiece(b, j, triangles[j], {body.level, body.level, body.level}, body.level,
                         {0.0f, 0.0f});
            }
        }
    }
    for (Shape& shape : shapes) {
        for (std::size_t k = 0; k < shape.parts.size(); ++k) {
            const auto& pb = pieces[shape.parts[k]].box;
            shape.box = k == 0 ? pb : Union(shape.box, pb);
        }
    }
    // Leaves the buckets empty, and Candidates then returns nothing.
    if (pieces.empty()) return;
    box = pieces[0].box;
    for (const Piece& p : pieces) box = Union(box, p.box);
    // At least 1 m, and large enough that neither direction exceeds 97 cells. A box of 480 by 200
    // gets cells of 5, with 97 columns and 41 rows.
    cell = std::max((box[3] - box[1]) / 96.0f, std::max(1.0f, (box[2] - box[0]) / 96.0f));
    columns = GridCount(box[2] - box[0], cell);
    rows = GridCount(box[3] - box[1], cell);
    buckets.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), {});
    auto range = [&](float lo, float hi, float origin, std::int32_t count, std::int32_t& a,
                     std::int32_t& z) {
        const float fa = std::floor((lo - origin) / cell);
        const float fz = std::floor((hi - origin) / cell);
        const float last = static_cast<float>(count - 1);
        // Comparing a value with itself fails only for NaN, which is sent to cell 0 before the
        // conversion to an integer.
        a = static_cast<std::int32_t>(std::clamp(fa == fa ? fa : 0.0f, 0.0f, last));
        z = static_cast<std::int32_t>(std::clamp(fz == fz ? fz : 0.0f, 0.0f, last));
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
        range(pieces[i].box[0], pieces[i].box[2], box[0], columns, c0, c1);
        range(pieces[i].box[1], pieces[i].box[3], box[1], rows, r0, r1);
        for (std::int32_t r = r0; r <= r1; ++r) {
            for (std::int32_t c = c0; c <= c1; ++c) {
                // A piece is entered in every cell its box touches, so a query has to remove
                // duplicates.
                buckets[static_cast<std::size_t>(c) +
                        static_cast<std::size_t>(r) * static_cast<std::size_t>(columns)]
                    .push_back(i);
            }
        }
    }
}

std::vector<std::uint64_t> WaterRegions::Candidates(const std::array<float, 4>& b) const {
    std::vector<std::uint64_t> out;
    if (buckets.empty() || !Overlaps(b, box)) return out;
    // Must map coordinates to cells just as the constructor does, or a query could miss a piece
    // that overlaps it.
    auto clampCell = [&](float v, float origin, std::int32_t count) {
        const float f = std::floor((v - origin) / cell);
        return static_cast<std::int32_t>(
            std::clamp(f == f ? f : 0.0f, 0.0f, static_cast<float>(count - 1)));
    };
    const std::int32_t c0 = clampCell(b[0], box[0], columns);
    const std::int32_t c1 = clampCell(b[2], box[0], columns);
    const std::int32_t r0 = clampCell(b[1], box[1], rows);
    const std::int32_t r1 = clampCell(b[3], box[1], rows);
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            const auto& bucket =
                buckets[static_cast<std::size_t>(c) +
                        static_cast<std::size_t>(r) * static_cast<std::size_t>(columns)];
            out.insert(out.end(), bucket.begin(), bucket.end());
        }
    }
    // Besides removing duplicates, sorting gives the cuts in Pieces() a fixed order, that of the
    // piece indices.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The higher rank wins, then the lower body id, then the lower part number. A piece does not
// outrank itself, as equal values give false.
bool WaterRegions::Outranks(const Piece& a, const Piece& b) const {
    if (a.rank != b.rank) return a.rank > b.rank;
    const std::int32_t ia = shapes[a.shape].id;
    const std::int32_t ib = shapes[b.shape].id;
    if (ia != ib) return ia < ib;
    return a.part < b.part;
}

// The same order as Outranks, with the level of a map-covering body in place of a rank.
bool WaterRegions::OutranksLevel(const Piece& a, const Shape& s) const {
    if (a.rank != s.level) return a.rank > s.level;
    return shapes[a.shape].id < s.id;
}

std::vector<WaterRegions::Surface> WaterRegions::Pieces(std::size_t index,
                                                        const WaterTriangle& triangle) const {
    std::vector<Surface> out;
    if (index >= shapes.size() || !shapes[index].enabled) return out;
    const Shape& shape = shapes[index];
    const std::array<float, 4> b = BoxOf(triangle);
    if (!shape.coversMap && !Overlaps(b, shape.box)) return out;
    WaterTriangle t = triangle;
    // The work is done counter-clockwise, and the flag lets the results be turned back to the
    // caller's winding.
    const bool turned = Cross3(t[0], t[1], t[2]) < 0.0f;
    if (turned) t = {triangle[0], triangle[2], triangle[1]};
    const std::vector<std::uint64_t> candidates = Candidates(b);

    if (shape.coversMap) {
        std::vector<WaterPolygon> polygons{WaterPolygon(t.begin(), t.end())};
        bool touched = false;
        for (std::uint64_t q : candidates) {
            if (polygons.empty()) break;
            if (OutranksLevel(pieces[q], shape)) touched |= Subtract(polygons, pieces[q].points);
        }
        // With nothing touched, the caller's triangle goes back with its corners unchanged and in
        // their original order. If it was cut away entirely, `touched` is true and the result is
        // empty.
        if (!touched) {
            Surface s;
            s.points.assign(triangle.begin(), triangle.end());
            s.level = shape.level;
            out.push_back(std::move(s));
            return out;
        }
        for (WaterPolygon& p : polygons) {
            Surface s;
            if (turned) std::reverse(p.begin(), p.end());
            s.points = std::move(p);
            s.level = shape.level;
            out.push_back(std::move(s));
        }
        return out;
    }

    for (std::uint64_t vi : shape.parts) {
        const Piece& v = pieces[vi];
        if (!Overlaps(v.box, b)) continue;
        bool drowned = false;
        for (const Shape& other : shapes) {
            if (!other.enabled || !other.coversMap) continue;
            // Mirrors OutranksLevel from the other side, so a piece and a map-covering body with
            // different ids cannot both give way. A river piece of rank 4 is left out whole under
            // map water of level 5.
            if (other.level > v.rank || (other.level == v.rank && other.id < shape.id)) {
                drowned = true;
                break;
            }
        }
        if (drowned) continue;
        WaterPolygon p(t.begin(), t.end());
        // The piece is convex, so clipping by its three edges in turn leaves exactly the part of
        // the triangle within it.
        for (int e = 0; e < 3 && !p.empty(); ++e) {
            p = Clip(p, v.points[static_cast<std::size_t>(e)],
                     v.points[static_cast<std::size_t>((e + 1) % 3)], true);
        }
        if (p.size() <= 2 || !(std::fabs(Area(p)) > 1e-6f)) continue;
        std::vector<WaterPolygon> polygons{std::move(p)};
        for (std::uint64_t ci : candidates) {
            if (polygons.empty()) break;
            if (ci == vi) continue;
            const Piece& c = pieces[ci];
            // Parts of one outline do not cut each other. In a river, part 10 ignores parts 8 to
            // 12 but is compared with part 13, which matters where the river runs over itself.
            if (c.shape == v.shape) {
                // The numbers are unsigned, so the smaller is taken from the larger to avoid
                // wrapping.
                const std::uint64_t gap = c.part > v.part ? c.part - v.part : v.part - c.part;
                if (!shape.river || gap <= 2) continue;
            }
            if (Outranks(c, v)) Subtract(polygons, c.points);
        }
        Surface plane;
        plane.flow = v.flow;
        if (shape.river) {
            const WaterPoint& p0 = v.points[0];
            const WaterPoint& p1 = v.points[1];
            const WaterPoint& p2 = v.points[2];
            const float l0 = v.levels[0], l1 = v.levels[1], l2 = v.levels[2];
            // The plane through the three corner levels is solved with d as the determinant.
            // Corners (0,0), (10,0), (0,10) with levels 2, 3, 2 give d = 100, a slope of 0.1 along
            // x and 0 along z.
            const float d = Cross3(p0, p1, p2);
            const float sx = ((l1 - l0) * (p2.z - p0.z) - (l2 - l0) * (p1.z - p0.z)) / d;
            const float sz = ((l2 - l0) * (p1.x - p0.x) - (l1 - l0) * (p2.x - p0.x)) / d;
            plane.slope = {sx, sz};
            // The level at the world origin, not at the piece: water height is level + x * slope x
            // + z * slope z. With the same triangle moved to x = 100 the level is 2 - 10 = -8, and
            // at x = 100 the height is 2 again.
            plane.level = l0 - p0.x * sx - p0.z * sz;
            plane.flat = false;
        } else {
            plane.level = v.levels[0];
            plane.flat = true;
        }
        for (WaterPolygon& poly : polygons) {
            // Every remaining polygon of the piece shares one plane and flow, so only its points
            // differ.
            Surface s = plane;
            if (turned) std::reverse(poly.begin(), poly.end());
            s.points = std::move(poly);
            out.push_back(std::move(s));
        }
    }
    return out;
}

}  // namespace quorin::core
