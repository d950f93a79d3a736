/*
 * ConvexDistance searches the points w = a - b for the one nearest the origin, called v. In each
 * round Reduce cuts the simplex down to the vertices that carry v, and SupportOf looks for a
 * vertex beyond it. A Vertex keeps its two source points, so weights found on w also rebuild a
 * point on either shape. When the origin lies inside the simplex or within 1e-5 of it, Epa takes
 * that simplex over, fills it out to a tetrahedron and expands it towards the nearest outer face.
 * The radii stay out of both searches and enter only the miss test and the results.
 */
#include "core/physics/convex_distance.h"

#include <cmath>
#include <vector>

namespace quorin::core::physics {
namespace {

// Scales by the reciprocal of the length, computed once.
Vec3 Unit(Vec3 v, float length) {
    // The length must not be zero, so callers test it first. It need not be measured on v itself:
    // ConvexDistance passes the length of an equal but opposite vector.
    float const s = 1.0f / length;
    return {v.x * s, v.y * s, v.z * s};
}

// Only the first count entries mean anything. Reduce leaves at most three when it succeeds, which
// keeps a place free for the vertex ConvexDistance appends next.
struct Simplex {
    Vertex v[4];
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int count = 0;
};

// The answer when Epa cannot build a tetrahedron or has no valid face left. It still reports a
// hit, but with an upward normal and only the radii as depth: radii of 0.3 in total give a
// distance of -0.3.
ConvexResult Fallback(const SupportShape& a, const SupportShape& b, float radii) {
    ConvexResult r;
    r.hit = true;
    r.normal = {0.0f, 1.0f, 0.0f};
    r.distance = -radii;
    r.pointA = a.centre;
    r.pointB = b.centre;
    return r;
}

// Closest point of the simplex to the origin; the simplex shrinks to the
// vertices that take part. False when the origin is inside a tetrahedron.
bool Reduce(Simplex& s, Vec3& v) {
    if (s.count == 1) {
        v = s.v[0].w;
        s.weight[0] = 1.0f;
        return true;
    }
    if (s.count == 2) {
        Vec3 const w0 = s.v[0].w;
        Vec3 const e = s.v[1].w - w0;
        float const ee = Sq(e);
        float t = 0.0f;
        // The parameter of the origin's projection onto the segment, skipped when both ends
        // coincide. With w0 = (1, -1, 0) and e = (0, 4, 0), t is 4 / 16 = 0.25, so v is (1, 0, 0)
        // and the weights are 0.75 and 0.25.
        if (!(ee <= 0.0f)) t = -Dot(w0, e) / ee;
        if (ee <= 0.0f || t <= 0.0f) {
            s.count = 1;
            s.weight[0] = 1.0f;
            v = w0;
            return true;
        }
        if (t >= 1.0f) {
            s.v[0] = s.v[1];
            s.count = 1;
            s.weight[0] = 1.0f;
            v = s.v[0].w;
            return true;
        }
        v = w0 + t * e;
        s.weight[0] = 1.0f - t;
        s.weight[1] = t;
        return true;
    }
    if (s.count == 3) {
        std::int32_t mask = 0;
        float w[3];
        v = ClosestToOrigin(s.v[0].w, s.v[1].w, s.v[2].w, mask, w);
        // The kept vertices close up in place, in their order: each moves to
        // a place at or before its own, past the ones already read. Nothing
        // reads the entries past the count, so this is what copying them
        // into a fresh simplex gave, without filling one on every iteration.
        int count = 0;
        for (int i = 0; i < 3; ++i) {
            // A mask of 5 keeps vertices 0 and 2: vertex 2 moves to place 1 with its weight, and
            // count becomes 2.
            if (mask & (1 << i)) {
                s.v[count] = s.v[i];
                s.weight[count] = w[i];
                ++count;
            }
        }
        s.count = count;
        return true;
    }
    // Each row holds the three corners of one face and then the vertex opposite, which tells the
    // inner side of that face.
    static constexpr int faces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
    float best = Huge;
    int bestFace = -1;
    std::int32_t bestMask = 0;
    float bestWeights[3] = {0.0f, 0.0f, 0.0f};
    Vec3 bestPoint{};
    for (int f = 0; f < 4; ++f) {
        Vec3 const A = s.v[faces[f][0]].w;
        Vec3 const B = s.v[faces[f][1]].w;
        Vec3 const C = s.v[faces[f][2]].w;
        Vec3 const D = s.v[faces[f][3]].w;
        Vec3 const n = Cross(B - A, C - A);
        float const side = Dot(D - A, n);
        // A face matters only if the origin and the opposite vertex lie on different sides of its
        // plane, which makes the product negative. A nearly flat tetrahedron has no dependable
        // side, so its faces are measured anyway.
        if (!(std::fabs(side) < 1e-12f || Dot(-A, n) * side < 0.0f)) continue;
        std::int32_t mask = 0;
        float w[3];
        Vec3 const p = ClosestToOrigin(A, B, C, mask, w);
        float const d = Sq(p);
        if (d < best) {
            best = d;
            bestFace = f;
            bestMask = mask;
            bestWeights[0] = w[0];
            bestWeights[1] = w[1];
            bestWeights[2] = w[2];
            bestPoint = p;
        }
    }
    // No face had the origin beyond it, so the origin is inside. The simplex is left with all four
    // vertices for Epa to start from.
    if (bestFace < 0) return false;
    // A face's corners are not in ascending order, so they are read out
    // before any is written back; the rest as above.
    Vertex const corners[3] = {s.v[faces[bestFace][0]], s.v[faces[bestFace][1]],
                               s.v[faces[bestFace][2]]};
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (bestMask & (1 << i)) {
            s.v[count] = corners[i];
            s.weight[count] = bestWeights[i];
            ++count;
        }
    }
    s.count = count;
    v = bestPoint;
    return true;
}

// The corners are indices into the vertex list, which stay good when that list grows. A face that
// is not valid remains in its list but is passed over, and its normal and distance must not be
// used once AddFace has found it too thin.
struct Face {
    std::int32_t i = 0, j = 0, k = 0;
    Vec3 normal{};
    float distance = 0.0f;
    bool valid = false;
};

struct Edge {
    std::int32_t from, to;
};

// EPA's working lists, one set per thread. Each call clears them and keeps
// their capacity, so distance queries in a steady scene allocate nothing.
struct EpaLists {
    std::vector<Vertex> vertices;
    std::vector<Face> faces;
    std::vector<Edge> edges;
};

// Epa holds references into these lists for its whole run, so nothing it calls may start another
// Epa on the same thread.
EpaLists& Lists() {
    thread_local EpaLists lists;
    return lists;
}

bool Duplicate(const std::vector<Vertex>& list, Vec3 w) {
    for (const Vertex& v : list)
        if (Sq(w - v.w) < 1e-12f) return true;
    return false;
}

// The point o must lie inside the hull, because the normal is turned to face away from it. The
// turn leaves the order of i, j and k alone, so winding says nothing about which side is outside.
// A triangle too thin for a normal is stored as not valid.
void AddFace(std::vector<Face>& faces, const std::vector<Vertex>& vs, Vec3 o, std::int32_t i,
             std::int32_t j, std::int32_t k) {
    Face f;
    f.i = i;
    f.j = j;
    f.k = k;
    Vec3 n = Cross(vs[j].w - vs[i].w, vs[k].w - vs[i].w);
    float const len = Length(n);
    if (len < 1e-12f) {
        faces.push_back(f);
        return;
    }
    n = Unit(n, len);
    if (Dot(vs[i].w - o, n) < 0.0f) n = -n;
    f.normal = n;
    f.distance = Dot(vs[i].w, n);
    f.valid = true;
    faces.push_back(f);
}

ConvexResult Epa(const SupportShape& A, const SupportShape& B, const Simplex& s) {
    float const rA = A.radius;
    float const rB = B.radius;
    float const R = rA + rB;
    EpaLists& lists = Lists();
    std::vector<Vertex>& vs = lists.vertices;
    vs.clear();
    vs.reserve(72);
    for (int i = 0; i < s.count; ++i) vs.push_back(s.v[i]);

    // ConvexDistance can hand over fewer than four vertices when the origin lies on a point, edge
    // or triangle. The steps up to the tetrahedron add what is missing, one dimension at a time.
    if (vs.size() == 1) {
        static constexpr Vec3 dirs[6] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},
                                         {0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
                                         {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};
        for (Vec3 const d : dirs) {
            Vertex const p = SupportOf(A, B, d);
            if (!Duplicate(vs, p.w)) vs.push_back(p);
            if (vs.size() == 2) break;
        }
        if (vs.size() < 2) return Fallback(A, B, R);
    }
    if (vs.size() == 2) {
        Vec3 const e = vs[1].w - vs[0].w;
        float const ax = std::fabs(e.x), ay = std::fabs(e.y), az = std::fabs(e.z);
        Vec3 axis{0.0f, 0.0f, 1.0f};
        // The axis along the smallest component of e is the farthest from parallel to it, which
        // keeps the cross product well away from zero. For e = (3, 1, 2) that is the y axis.
        if (ax <= ay && ax <= az)
            axis = {1.0f, 0.0f, 0.0f};
        else if (ay <= az)
            axis = {0.0f, 1.0f, 0.0f};
        Vec3 const p1 = Normalized(Cross(e, axis), Vec3{0.0f, 1.0f, 0.0f});
        Vec3 const p2 = Normalized(Cross(e, p1), Vec3{0.0f, 1.0f, 0.0f});
        Vec3 const tries[4] = {p1, -p1, p2, -p2};
        float best = 1e-14f;
        bool found = false;
        Vertex chosen;
        for (Vec3 const d : tries) {
            Vertex const p = SupportOf(A, B, d);
            if (Duplicate(vs, p.w)) continue;
            // This is the squared area of the parallelogram on e, so the largest value marks the
            // point farthest from the line through the first two vertices.
            float const area = Sq(Cross(p.w - vs[0].w, e));
            if (area > best) {
                best = area;
                chosen = p;
                found = true;
            }
        }
        if (!found) return Fallback(A, B, R);
        vs.push_back(chosen);
    }
    {
        Vec3 n = Cross(vs[1].w - vs[0].w, vs[2].w - vs[0].w);
        float const len = Length(n);
        if (len < 1e-12f) return Fallback(A, B, R);
        n = Unit(n, len);
        float longest = Length(vs[1].w - vs[0].w);
        float const e1 = Length(vs[2].w - vs[1].w);
        float const e2 = Length(vs[0].w - vs[2].w);
        if (e1 > longest) longest = e1;
        if (e2 > longest) longest = e2;
        // The fourth vertex must stand off the triangle by a thousandth of its longest edge. With
        // a longest edge of 2, a height of 0.001 is below the 0.002 needed, and a better vertex is
        // sought on both sides.
        float const m = 0.001f * longest;
        float g = 0.0f;
        bool accepted = false;
        if (vs.size() == 4) {
            g = std::fabs(Dot(n, vs[3].w - vs[0].w));
            if (g >= m) {
                if (!(g >= 1e-9f)) return Fallback(A, B, R);
                accepted = true;
            }
        } else if (!(m > 0.0f)) {
            return Fallback(A, B, R);
        }
        if (!accepted) {
            Vertex const up = SupportOf(A, B, n);
            Vertex const down = SupportOf(A, B, -n);
            float const su = std::fabs(Dot(n, up.w - vs[0].w));
            float const sd = std::fabs(Dot(n, down.w - vs[0].w));
            Vertex const pick = sd > su ? down : up;
            float const score = sd > su ? sd : su;
            float fourth = vs.size() == 4 ? g : 0.0f;
            bool haveFourth = vs.size() == 4;
            // A new point replaces a flat fourth vertex only if it stands farther from the plane.
            // Otherwise the old one stays and must still pass the 1e-9 limit below.
            if (score > g && !Duplicate(vs, pick.w)) {
                if (vs.size() == 4)
                    vs[3] = pick;
                else
                    vs.push_back(pick);
                fourth = score;
                haveFourth = true;
            }
            if (!haveFourth || !(fourth >= 1e-9f)) return Fallback(A, B, R);
        }
    }

    // The centroid of the first tetrahedron remains inside as the hull grows, so it serves to
    // orient every later face as well.
    Vec3 const o = (((vs[0].w + vs[1].w) + vs[2].w) + vs[3].w) * 0.25f;
    std::vector<Face>& faces = lists.faces;
    faces.clear();
    faces.reserve(288);
    AddFace(faces, vs, o, 0, 1, 2);
    AddFace(faces, vs, o, 0, 2, 3);
    AddFace(faces, vs, o, 0, 3, 1);
    AddFace(faces, vs, o, 1, 3, 2);

    std::vector<Edge>& edges = lists.edges;
    edges.clear();
    edges.reserve(64);
    Face picked;
    bool havePicked = false;
    for (int iteration = 1; iteration <= 64; ++iteration) {
        float best = Huge;
        int index = -1;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (faces[f].valid && faces[f].distance < best) {
                best = faces[f].distance;
                index = static_cast<int>(f);
            }
        }
        if (index < 0) return Fallback(A, B, R);
        // A copy, since this face may be marked not valid and the list may move when faces are
        // added. It is also what the result is built from when the budget runs out.
        picked = faces[static_cast<std::size_t>(index)];
        havePicked = true;
        Vertex const w = SupportOf(A, B, picked.normal);
        // The support point shows how much farther the shape reaches past this face. At a distance
        // of 0.2, a reach of 0.200004 ends the search, while 0.25 expands the hull.
        if (Dot(picked.normal, w.w) - picked.distance < 1e-5f) break;
        edges.clear();
        bool removed = false;
        for (Face& f : faces) {
            if (!f.valid) continue;
            // Every face that sees the new point goes. New faces are added only after this loop,
            // because growing the list here would break the iteration.
            if (Dot(w.w - vs[static_cast<std::size_t>(f.i)].w, f.normal) > 0.0f) {
                f.valid = false;
                removed = true;
                edges.push_back({f.i, f.j});
                edges.push_back({f.j, f.k});
                edges.push_back({f.k, f.i});
            }
        }
        if (!removed) break;
        vs.push_back(w);
        auto const newIndex = static_cast<std::int32_t>(vs.size() - 1);
        for (std::size_t e = 0; e < edges.size(); ++e) {
            bool shared = false;
            for (std::size_t o2 = 0; o2 < edges.size(); ++o2) {
                if (o2 == e) continue;
                // An edge listed twice lies between two removed faces and vanishes with them. Both
                // directions are compared because the faces have no common winding. The edges left
                // over form the rim of the hole, and each is joined to the new point.
                if ((edges[o2].from == edges[e].from && edges[o2].to == edges[e].to) ||
                    (edges[o2].from == edges[e].to && edges[o2].to == edges[e].from)) {
                    shared = true;
                    break;
                }
            }
            if (!shared) AddFace(faces, vs, o, edges[e].from, edges[e].to, newIndex);
        }
        if (faces.size() > 256) break;
    }
    if (!havePicked) return Fallback(A, B, R);

    Vec3 const n = picked.normal;
    float const d = picked.distance;
    Vertex const& vi = vs[static_cast<std::size_t>(picked.i)];
    Vertex const& vj = vs[static_cast<std::size_t>(picked.j)];
    Vertex const& vk = vs[static_cast<std::size_t>(picked.k)];
    // The origin's projection onto the face plane. Its barycentric weights follow from the dot
    // products: with e1 = (2, 0, 0), e2 = (0, 2, 0) and p - vi.w = (0.5, 0.5, 0), lj and lk are 4
    // / 16 = 0.25 and li is 0.5.
    Vec3 const p = n * d;
    Vec3 const e1 = vj.w - vi.w;
    Vec3 const e2 = vk.w - vi.w;
    float const d00 = Dot(e1, e1);
    float const d11 = Dot(e2, e2);
    float const d01 = Dot(e1, e2);
    float const den = d00 * d11 - d01 * d01;
    float const d20 = Dot(p - vi.w, e1);
    float const d21 = Dot(p - vi.w, e2);
    float li = 1.0f, lj = 0.0f, lk = 0.0f;
    if (!(std::fabs(den) < 1e-20f)) {
        lj = (d11 * d20 - d01 * d21) / den;
        lk = (d00 * d21 - d01 * d20) / den;
        li = (1.0f - lj) - lk;
    }
    ConvexResult r;
    r.hit = true;
    r.normal = n;
    // The depth of the cores plus both radii: a d of 0.2 with radii 0.1 and 0.05 gives -0.35.
    r.distance = -(d + R);
    r.pointA = ((li * vi.a + lj * vj.a) + lk * vk.a) + rA * n;
    r.pointB = ((li * vi.b + lj * vj.b) + lk * vk.b) - rB * n;
    return r;
}

}  // namespace

// B is asked in the opposite direction because subtracting its point turns it round: the farthest
// point of A - B pairs A's farthest with B's farthest the other way.
Vertex SupportOf(const SupportShape& a, const SupportShape& b, Vec3 direction) {
    Vertex v;
    v.a = a.Support(direction);
    v.b = b.Support(-direction);
    v.w = v.a - v.b;
    return v;
}

// Corners and edges are tested before the interior, and the first region that matches wins.
// Corners outside the mask get weight zero, which lets Reduce drop them.
Vec3 ClosestOnTriangleRegions(Vec3 a, Vec3 b, Vec3 c, Vec3 p, std::int32_t& mask,
                              float weights[3]) {
    Vec3 const ab = b - a;
    Vec3 const ac = c - a;
    Vec3 const ap = p - a;
    Vec3 const bp = p - b;
    Vec3 const cp = p - c;
    float const d1 = Dot(ab, ap);
    float const d2 = Dot(ac, ap);
    float const d3 = Dot(ab, bp);
    float const d4 = Dot(ac, bp);
    float const d5 = Dot(ab, cp);
    float const d6 = Dot(ac, cp);
    auto set = [&](std::int32_t m, float w0, float w1, float w2) {
        mask = m;
        weights[0] = w0;
        weights[1] = w1;
        weights[2] = w2;
    };
    if (d1 <= 0.0f && d2 <= 0.0f) {
        set(1, 1.0f, 0.0f, 0.0f);
        return a;
    }
    if (d3 >= 0.0f && d4 <= d3) {
        set(2, 0.0f, 1.0f, 0.0f);
        return b;
    }
    float const vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        // For a = (-1, 1, 0), b = (3, 1, 0), c = (0, 5, 0) and p at the origin, d1 is 4 and d3 is
        // -12, so t is 0.25 and the point is (0, 1, 0).
        float const t = d1 / (d1 - d3);
        set(3, 1.0f - t, t, 0.0f);
        return a + t * ab;
    }
    if (d6 >= 0.0f && d5 <= d6) {
        set(4, 0.0f, 0.0f, 1.0f);
        return c;
    }
    float const vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        float const t = d2 / (d2 - d6);
        set(5, 1.0f - t, 0.0f, t);
        return a + t * ac;
    }
    float const va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
        float const t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        set(6, 0.0f, 1.0f - t, t);
        return b + t * (c - b);
    }
    float const k = 1.0f / ((va + vb) + vc);
    float const v = vb * k;
    float const w = vc * k;
    set(7, (1.0f - v) - w, v, w);
    return (a + v * ab) + w * ac;
}

Vec3 ClosestToOrigin(Vec3 a, Vec3 b, Vec3 c, std::int32_t& mask, float weights[3]) {
    return ClosestOnTriangleRegions(a, b, c, Vec3{}, mask, weights);
}

ConvexResult ConvexDistance(const SupportShape& A, const SupportShape& B, float maxDistance) {
    float const rA = A.radius;
    float const rB = B.radius;
    float const R = rA + rB;
    Vec3 d = A.centre - B.centre;
    // Coinciding centres give no direction to start from, so a fixed one is used.
    if (Sq(B.centre - A.centre) < 1e-12f) d = {0.0f, -1.0f, 0.0f};
    Simplex s;
    s.v[0] = SupportOf(A, B, d);
    s.weight[0] = 1.0f;
    s.count = 1;

    Vec3 v{};
    int weighted = 1;  // the vertices that produced v
    for (int iteration = 1; iteration <= 32; ++iteration) {
        if (!Reduce(s, v)) return Epa(A, B, s);
        weighted = s.count;
        float const vv = Sq(v);
        if (vv < 1e-10f) return Epa(A, B, s);
        Vertex const w = SupportOf(A, B, -v);
        float const vlen = std::sqrt(vv);
        float const vw = Dot(v, w.w);
        // vw / vlen is a lower bound on the distance between the cores, so the search can stop
        // before v is exact. The result keeps its default distance of 0, as only a bound is known.
        if (vw / vlen - R > maxDistance) return ConvexResult{};
        // Divided by vlen, this says that the distance found and its lower bound differ by at most
        // 1e-5.
        if (vv - vw <= 1e-5f * vlen) break;
        bool repeated = false;
        for (int i = 0; i < s.count; ++i)
            if (Sq(w.w - s.v[i].w) < 1e-12f) repeated = true;
        // A vertex already in the simplex cannot bring v closer, and adding it again would only
        // make the simplex degenerate.
        if (repeated) break;
        // The appended vertex has no part in v until the next reduction.
        s.v[s.count] = w;
        ++s.count;
        if (iteration == 32) break;
    }

    Vec3 pA{}, pB{};
    // After the last round the simplex holds one vertex more than v was made from, and its weight
    // is stale, so the sum stops at weighted.
    for (int i = 0; i < weighted; ++i) {
        pA = pA + s.weight[i] * s.v[i].a;
        pB = pB + s.weight[i] * s.v[i].b;
    }
    float const vlen = std::sqrt(Sq(v));
    ConvexResult r;
    // pA - pB equals v, so its length is already known, and the reversed difference points from A
    // towards B.
    r.normal = vlen > 1e-8f ? Unit(pB - pA, vlen) : Vec3{0.0f, 1.0f, 0.0f};
    r.distance = vlen - R;
    if (r.distance > maxDistance) {
        ConvexResult far;
        far.distance = r.distance;
        return far;
    }
    r.hit = true;
    r.pointA = pA + rA * r.normal;
    r.pointB = pB - rB * r.normal;
    return r;
}

}  // namespace quorin::core::physics
