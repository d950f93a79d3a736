/*
 * Grows a convex hull in double precision from a tetrahedron of far-apart points, adding at each
 * round the point farthest above a live face. Points still outside wait on the list of one face
 * that sees them. A new corner kills the faces it sees, new faces join it to the rim of the hole,
 * and the dead faces' points move to the new ones. Growth ends when no waiting point rises above
 * the tolerance or the corner budget is met, so a small budget can leave points outside.
 */
#include "core/gpu_assets/convex_hull.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <utility>

namespace quorin::core {
namespace {

using V = std::array<double, 3>;

constexpr const char* kFewPoints = "O modelo tem menos de quatro pontos distintos.";
constexpr const char* kSamePoint = "Todos os pontos do modelo são o mesmo.";
constexpr const char* kOnLine = "Os pontos do modelo estão numa reta.";
constexpr const char* kOnPlane = "Os pontos do modelo estão num plano: sem volume para um casco.";

V Sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

V Cross(const V& a, const V& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double Dot(const V& a, const V& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

double Length(const V& a) { return std::sqrt(Dot(a, a)); }

// Orders by x, then y, then z, which brings equal points together for std::unique. It needs finite
// values, since a NaN would break the ordering.
bool Less(const V& lhs, const V& rhs) {
    if (lhs[0] != rhs[0]) return lhs[0] < rhs[0];
    if (lhs[1] != rhs[1]) return lhs[1] < rhs[1];
    return lhs[2] < rhs[2];
}

// Corners are indices into the sorted point list, wound so that the cross product of the edges
// from a points outward. A point p is above the plane when Dot(normal, p) exceeds d.
struct Face {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    V normal{};
    double d = 0.0;
    std::vector<std::int32_t> outside;
    // Dead faces stay in the list, so the face positions kept in `visible` remain valid.
    bool alive = true;
};

// Height of `p` above the face; the one expression that decides both the eye
// and visibility, so the eye is always visible from its own face.
double Above(const Face& face, const V& p) {
    return (face.normal[0] * p[0] + face.normal[1] * p[1]) + face.normal[2] * p[2] - face.d;
}

Face MakeFace(const std::vector<V>& pts, const V& reference, std::int32_t a, std::int32_t b,
              std::int32_t c) {
    Face face;
    face.a = a;
    face.b = b;
    face.c = c;
    // Swapping two corners along with the flipped normal keeps the winding outward. Neighbouring
    // faces then run their shared edge in opposite directions, which the rim search relies on.
    if (convex_hull_detail::FacePlane(pts[a], pts[b], pts[c], reference, face.normal, face.d)) {
        std::swap(face.b, face.c);
    }
    return face;
}

// Farthest point by `measure`, strictly greater than the best so far, so the
// lowest index wins ties; -1 when every value is 0.
template <typename Measure>
std::int32_t Farthest(std::size_t count, Measure measure, double& best) {
    best = 0.0;
    std::int32_t found = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const double value = measure(i);
        if (value > best) {
            best = value;
            found = static_cast<std::int32_t>(i);
        }
    }
    return found;
}

bool Fail(const char* reason, std::string& error) {
    error = reason;
    return false;
}

}  // namespace

namespace convex_hull_detail {

// Gives a unit normal facing away from `reference` and returns whether it had to be flipped. For
// corners (0,0,0), (1,0,0), (0,1,0) and reference (0.25,0.25,0.25) the cross product is (0,0,1),
// the test gives 0.25 > 0, and the normal becomes (0,0,-1).
bool FacePlane(const V& a, const V& b, const V& c, const V& reference, V& normal, double& offset) {
    V n = Cross(Sub(b, a), Sub(c, a));
    bool swapped = false;
    if (Dot(Sub(reference, a), n) > 0.0) {
        swapped = true;
        n = {-n[0], -n[1], -n[2]};
    }
    double length = Length(n);
    if (!(length > 0.0) || !std::isfinite(length)) {
        // Corners on one line span no plane: take the plane through that line
        // facing away from the reference point, so no NaN reaches a distance.
        V line = Sub(b, a);
        // The longest of the three edges gives the direction, so two coinciding corners do not
        // leave a zero line.
        for (const V& other : {Sub(c, a), Sub(c, b)}) {
            if (Dot(other, line) > Dot(line, line)) line = other;
        }
        const V away = Sub(a, reference);
        const double lineSquared = Dot(line, line);
        const double along = lineSquared > 0.0 ? Dot(away, line) / lineSquared : 0.0;
        n = {away[0] - along * line[0], away[1] - along * line[1], away[2] - along * line[2]};
        length = Length(n);
        // The reference lies on the line itself. With a zero plane Above gives 0 for any finite
        // point, so the face sees nothing.
        if (!(length > 0.0) || !std::isfinite(length)) {
            normal = {0.0, 0.0, 0.0};
            offset = 0.0;
            return swapped;
        }
    }
    normal = {n[0] / length, n[1] / length, n[2] / length};
    offset = Dot(normal, a);
    return swapped;
}

}  // namespace convex_hull_detail

bool BuildConvexHull(const std::vector<Float3>& points, std::int32_t budget, ConvexHull& hull,
                     std::string& error) {
    // Swapping with empty vectors also frees the old storage, and a failed build leaves the hull
    // empty.
    std::vector<Float3>().swap(hull.vertices);
    std::vector<std::array<std::int32_t, 3>>().swap(hull.triangles);

    std::vector<V> pts;
    pts.reserve(points.size());
    // NaN fails the comparison and infinity exceeds FLT_MAX, so such points are dropped without an
    // error.
    const auto finite = [](float v) { return std::fabs(v) <= FLT_MAX; };
    for (const Float3& p : points) {
        if (finite(p.x) && finite(p.y) && finite(p.z)) pts.push_back({p.x, p.y, p.z});
    }
    std::sort(pts.begin(), pts.end(), Less);
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 4) return Fail(kFewPoints, error);

    V low = pts[0];
    V high = pts[0];
    for (const V& p : pts) {
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    const double side = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
    if (!(side > 0.0)) return Fail(kSamePoint, error);
    // The tolerance follows the model's size: a longest side of 100 gives 1e-5.
    const double eps = 1e-7 * side;

    const std::size_t count = pts.size();
    double best = 0.0;
    const std::int32_t p0 = 0;
    const std::int32_t p1 = Farthest(
        count, [&](std::size_t i) { return Length(Sub(pts[i], pts[p0])); }, best);
    if (p1 < 0 || !(best > eps)) return Fail(kSamePoint, error);
    const V axis = Sub(pts[p1], pts[p0]);
    const double axisLength = Length(axis);
    // The cross product's length is base times height, so dividing by the axis length leaves the
    // distance from the line p0-p1.
    const std::int32_t p2 = Farthest(
        count,
        [&](std::size_t i) { return Length(Cross(Sub(pts[i], pts[p0]), axis)) / axisLength; },
        best);
    if (p2 < 0 || !(best > eps)) return Fail(kOnLine, error);
    const V n = Cross(axis, Sub(pts[p2], pts[p0]));
    const double nLength = Length(n);
    const std::int32_t p3 = Farthest(
        count, [&](std::size_t i) { return std::fabs(Dot(n, Sub(pts[i], pts[p0]))) / nLength; },
        best);
    if (p3 < 0 || !(best > eps)) return Fail(kOnPlane, error);

    // The mean of four corners that enclose volume lies inside them, and the hull only grows
    // outward, so this one point can orient later faces too.
    V reference{};
    for (int k = 0; k < 3; ++k) {
        reference[k] = (((pts[p0][k] + pts[p1][k]) + pts[p2][k]) + pts[p3][k]) / 4.0;
    }

    std::vector<Face> faces;
    faces.push_back(MakeFace(pts, reference, p0, p1, p2));
    faces.push_back(MakeFace(pts, reference, p0, p1, p3));
    faces.push_back(MakeFace(pts, reference, p0, p2, p3));
    faces.push_back(MakeFace(pts, reference, p1, p2, p3));

    // A point goes to the first face that sees it. One that no face sees is inside or within the
    // tolerance and is not looked at again.
    for (std::size_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        if (index == p0 || index == p1 || index == p2 || index == p3) continue;
        for (Face& face : faces) {
            if (Above(face, pts[i]) > eps) {
                face.outside.push_back(index);
                break;
            }
        }
    }

    std::set<std::int32_t> vertexSet = {p0, p1, p2, p3};
    // The clamp comes before the cast, so a negative budget becomes 4 rather than a huge unsigned
    // number.
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int32_t>(budget, 4));

    std::set<std::pair<std::int32_t, std::int32_t>> edges;
    std::vector<std::size_t> visible;
    std::vector<std::int32_t> orphans;
    while (vertexSet.size() < limit) {
        std::int32_t eye = -1;
        double eyeHeight = 0.0;
        for (const Face& face : faces) {
            if (!face.alive) continue;
            for (const std::int32_t index : face.outside) {
                const double height = Above(face, pts[index]);
                if (!(height > eps)) continue;
                // Equal heights go to the lowest index, so the choice does not depend on the order
                // of the faces.
                if (eye < 0 || height > eyeHeight || (height == eyeHeight && index < eye)) {
                    eye = index;
                    eyeHeight = height;
                }
            }
        }
        if (eye < 0) break;

        const V& eyePoint = pts[eye];
        visible.clear();
        edges.clear();
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const Face& face = faces[f];
            if (!face.alive || !(Above(face, eyePoint) > eps)) continue;
            visible.push_back(f);
            edges.insert({face.a, face.b});
            edges.insert({face.b, face.c});
            edges.insert({face.c, face.a});
        }

        orphans.clear();
        for (const std::size_t f : visible) {
            Face& face = faces[f];
            face.alive = false;
            for (const std::int32_t index : face.outside) {
                if (index != eye) orphans.push_back(index);
            }
            std::vector<std::int32_t>().swap(face.outside);
        }

        const std::size_t firstNew = faces.size();
        // An edge whose reverse is absent borders a face that stays. Visible faces (1,2,3) and
        // (1,3,4) share 3-1 and 1-3, which cancel, leaving four rim edges and four new faces.
        for (const auto& [u, v] : edges) {
            if (edges.count({v, u}) == 0) faces.push_back(MakeFace(pts, reference, u, v, eye));
        }

        // Sorting keeps the new lists in index order. Only the new faces are tried, and a point
        // above none of them leaves the search.
        std::sort(orphans.begin(), orphans.end());
        for (const std::int32_t index : orphans) {
            for (std::size_t f = firstNew; f < faces.size(); ++f) {
                if (Above(faces[f], pts[index]) > eps) {
                    faces[f].outside.push_back(index);
                    break;
                }
            }
        }

        // Rebuilt from the live faces because a new corner can swallow older ones, which gives
        // their places in the budget back.
        vertexSet.clear();
        for (const Face& face : faces) {
            if (!face.alive) continue;
            vertexSet.insert(face.a);
            vertexSet.insert(face.b);
            vertexSet.insert(face.c);
        }
    }

    // Maps sorted point indices to output corners; -1 marks points that are not corners. The set
    // iterates upward, so the corners come out in sorted order.
    std::vector<std::int32_t> position(count, -1);
    hull.vertices.reserve(vertexSet.size());
    for (const std::int32_t index : vertexSet) {
        position[index] = static_cast<std::int32_t>(hull.vertices.size());
        const V& p = pts[index];
        hull.vertices.push_back(
            {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
    }
    for (const Face& face : faces) {
        if (face.alive)
            hull.triangles.push_back({position[face.a], position[face.b], position[face.c]});
    }
    return true;
}

}  // namespace quorin::core
