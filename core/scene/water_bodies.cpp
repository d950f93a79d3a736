// River sampling and the shape checks of water bodies.

#include "core/scene/water_bodies.h"

#include <algorithm>
#include <cmath>

#include "core/scene/scene_math.h"

namespace quorin::core {

namespace river_detail {

// Gives each node a slope for the cubic in Curve::Sample, per span rather than per metre, limited
// so that the value does not swing past its two nodes. Values 0, 1, 11 have differences 1 and 10
// and starting slopes 1, 5.5, 10. In the first span s is 31.25, so tau is about 0.54 and the first
// two slopes drop to about 0.54 and 2.95. Fewer than two nodes give zero slopes.
std::vector<float> MonotoneSlopes(const std::vector<WaterBody::Node>& nodes, NodeValue member) {
    const std::size_t n = nodes.size();
    std::vector<float> m(n, 0.0f);
    if (n < 2) return m;
    auto v = [&](std::size_t k) {
        return member == NodeValue::Width ? nodes[k].width : nodes[k].level;
    };
    std::vector<float> d(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) d[k] = v(k + 1) - v(k);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) {
        // A peak, a dip or the edge of a flat stretch gets slope zero, so the curve turns exactly
        // at the node. Values 2, 5, 3 have differences 3 and -2, whose product is negative.
        m[k] = d[k - 1] * d[k] <= 0.0f ? 0.0f : (d[k - 1] + d[k]) * 0.5f;
    }
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // A flat span needs zero slopes at both ends to stay flat, and skipping the rest avoids
        // dividing by zero below.
        if (d[k] == 0.0f) {
            m[k] = 0.0f;
            m[k + 1] = 0.0f;
            continue;
        }
        const float a = m[k] / d[k];
        const float b = m[k + 1] / d[k];
        const float s = a * a + b * b;
        // Shrinking the pair to length 3 keeps the span monotone. A slope is only ever made
        // smaller, so the span before it, already limited, stays within its bound.
        if (s > 9.0f) {
            const float tau = 3.0f / std::sqrt(s);
            m[k] = a * tau * d[k];
            m[k + 1] = b * tau * d[k];
        }
    }
    return m;
}

Curve::Curve(const WaterBody& b)
    : body(b),
      levelSlopes(MonotoneSlopes(b.nodes, NodeValue::Level)),
      widthSlopes(MonotoneSlopes(b.nodes, NodeValue::Width)) {}

// Node position in plan, with world z stored in y. One step past either end the neighbour is
// mirrored through the end node, so nodes at x 0 and 4 give -4 in front. This needs at least two
// nodes.
Vector2 Curve::At(std::int64_t k) const {
    const auto& nodes = body.nodes;
    const std::int64_t n = static_cast<std::int64_t>(nodes.size());
    if (k < 0) {
        return Vector2{2.0f * nodes[0].x - nodes[1].x, 2.0f * nodes[0].z - nodes[1].z};
    }
    if (k > n - 1) {
        const auto& a = nodes[static_cast<std::size_t>(n - 1)];
        const auto& b = nodes[static_cast<std::size_t>(n - 2)];
        return Vector2{2.0f * a.x - b.x, 2.0f * a.z - b.z};
    }
    return Vector2{nodes[static_cast<std::size_t>(k)].x, nodes[static_cast<std::size_t>(k)].z};
}

// Position follows a Catmull-Rom curve through four nodes, while width and level use cubics with
// the limited slopes. The caller must pass a span with a node after it.
RiverSample Curve::Sample(std::size_t span, float t) const {
    const std::size_t n = body.nodes.size();
    std::size_t i = span;
    // The end of a span is evaluated as the start of the next one, so neighbouring strips share
    // the very same sample at their joint and no gap opens. Only the last span keeps t at 1.
    while (t >= 1.0f && i + 2 < n) {
        ++i;
        t = 0.0f;
    }
    const std::int64_t ii = static_cast<std::int64_t>(i);
    const Vector2 P0 = At(ii - 1), P1 = At(ii), P2 = At(ii + 1), P3 = At(ii + 2);
    RiverSample s;
    auto position = [&](float p0, float p1, float p2, float p3) {
        // The ends return the node itself, free of rounding from the polynomial.
        if (t <= 0.0f) return p1;
        if (t >= 1.0f) return p2;
        const float t2 = t * t;
        const float t3 = t2 * t;
        return 0.5f *
               (((2.0f * p1 + t * (p2 - p0)) + t2 * (((2.0f * p0 - 5.0f * p1) + 4.0f * p2) - p3)) +
                t3 * (((3.0f * p1 - p0) - 3.0f * p2) + p3));
    };
    s.x = position(P0.x, P1.x, P2.x, P3.x);
    s.z = position(P0.y, P1.y, P2.y, P3.y);
    auto tangent = [&](float p0, float p1, float p2, float p3) {
        return 0.5f * (((p2 - p0) + 2.0f * t * (((2.0f * p0 - 5.0f * p1) + 4.0f * p2) - p3)) +
                       3.0f * (t * t) * (((3.0f * p1 - p0) - 3.0f * p2) + p3));
    };
    float tx = tangent(P0.x, P1.x, P2.x, P3.x);
    float tz = tangent(P0.y, P1.y, P2.y, P3.y);
    float length = quorin_libm_hypotf(tx, tz);
    // The tangent vanishes where, for example, the nodes before and after a node coincide. The
    // straight line to the next node then gives the direction, and if that is zero too, the
    // direction stays zero instead of dividing by zero.
    if (length < 0.000001f) {
        tx = P2.x - P1.x;
        tz = P2.y - P1.y;
        length = std::fmax(0.000001f, quorin_libm_hypotf(tx, tz));
    }
    s.directionX = tx / length;
    s.directionZ = tz / length;
    const auto& a = body.nodes[i];
    const auto& b = body.nodes[i + 1];
    if (t <= 0.0f) {
        s.width = a.width;
        s.level = a.level;
    } else if (t >= 1.0f) {
        s.width = b.width;
        s.level = b.level;
    } else {
        const float t2 = t * t;
        const float t3 = t2 * t;
        const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
        const float h10 = t3 - 2.0f * t2 + t;
        const float h01 = 3.0f * t2 - 2.0f * t3;
        const float h11 = t3 - t2;
        s.width =
            ((h10 * widthSlopes[i] + h00 * a.width) + h01 * b.width) + h11 * widthSlopes[i + 1];
        // Written as a negated test so that NaN also ends at the minimum width.
        if (!(s.width > 0.05f)) s.width = 0.05f;
        s.level =
            ((h10 * levelSlopes[i] + h00 * a.level) + h01 * b.level) + h11 * levelSlopes[i + 1];
    }
    s.distance = 0.0f;
    return s;
}

// Plan box that holds the whole strip of a span, used to skip spans cheaply. The curve can leave
// the box of its four nodes by at most an eighth of the extent, which the 0.15 covers. The wider
// end node is enough for the banks because the limited slopes add no bulge between nodes. An
// extent of 20 by 10 with width 4 pads by 3 + 2 + 0.001.
SpanRect Curve::SpanBox(std::size_t span) const {
    const std::int64_t i = static_cast<std::int64_t>(span);
    float minX = At(i - 1).x, maxX = minX, minZ = At(i - 1).y, maxZ = minZ;
    for (std::int64_t k = i; k <= i + 2; ++k) {
        const Vector2 p = At(k);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.y);
        maxZ = std::max(maxZ, p.y);
    }
    const float w = std::max(body.nodes[span].width, body.nodes[span + 1].width);
    const float pad = 0.15f * std::max(maxX - minX, maxZ - minZ) + 0.5f * w + 0.001f;
    return SpanRect{minX - pad, minZ - pad, maxX + pad, maxZ + pad};
}

// The left bank lies at (-directionZ, directionX) from the centre, so flow along +x has its left
// bank towards +z. Both triangles share the diagonal from left a to right b. They carry the same
// flow vector, of length flow along the line between the centres, or zero if the centres coincide.
void Quad(const RiverSample& a, const RiverSample& b, float flow,
          std::vector<RiverTriangle>& triangles) {
    const float ha = 0.5f * a.width, hb = 0.5f * b.width;
    const float lax = a.x - ha * a.directionZ, laz = a.z + ha * a.directionX;
    const float rax = a.x + ha * a.directionZ, raz = a.z - ha * a.directionX;
    const float lbx = b.x - hb * b.directionZ, lbz = b.z + hb * b.directionX;
    const float rbx = b.x + hb * b.directionZ, rbz = b.z - hb * b.directionX;
    const float cx = b.x - a.x, cz = b.z - a.z;
    const float len = quorin_libm_hypotf(cx, cz);
    float fx = 0.0f, fz = 0.0f;
    if (len > 0.000001f) {
        fx = (flow / len) * cx;
        fz = (flow / len) * cz;
    }
    RiverTriangle t1{lax, laz, rax, raz, rbx, rbz, a.level, a.level, b.level, 0.0f, fx, fz};
    t1.meanLevel = (t1.level0 + t1.level1 + t1.level2) / 3.0f;
    RiverTriangle t2{lax, laz, rbx, rbz, lbx, lbz, a.level, b.level, b.level, 0.0f, fx, fz};
    t2.meanLevel = (t2.level0 + t2.level1 + t2.level2) / 3.0f;
    triangles.push_back(t1);
    triangles.push_back(t2);
}

namespace {

void SpanStrip(const Curve& curve, std::size_t span, float flow,
               std::vector<RiverTriangle>& out) {
    // Sixteen steps of 1/16, which a float holds exactly, so the last sample lands on t = 1. They
    // make 32 triangles, the number callers reserve.
    RiverSample samples[17];
    for (int j = 0; j <= 16; ++j) {
        samples[j] = curve.Sample(span, static_cast<float>(j) * 0.0625f);
    }
    for (int j = 0; j < 16; ++j) Quad(samples[j], samples[j + 1], flow, out);
}

}  // namespace

}  // namespace river_detail

// Entry i of both lists belongs to the span from node i to i + 1. Lakes and rivers with fewer than
// two nodes leave both lists empty.
RiverCache::RiverCache(const WaterBody& body) {
    if (body.kind != WaterBody::River || body.nodes.size() < 2) return;
    const river_detail::Curve curve(body);
    const std::size_t spans = body.nodes.size() - 1;
    spanBoxes.reserve(spans);
    strips.reserve(spans);
    for (std::size_t i = 0; i < spans; ++i) {
        spanBoxes.push_back(curve.SpanBox(i));
        strips.emplace_back();
        strips.back().reserve(32);
        river_detail::SpanStrip(curve, i, body.flow, strips.back());
    }
}

// Finds the river surface at a point by building the strips of the spans whose box holds it. On a
// miss, level and meanLevel keep their old values.
bool RiverAt(const WaterBody& body, float x, float z, float& level, float& meanLevel) {
    if (body.kind != WaterBody::River || body.nodes.size() < 2) return false;
    const river_detail::Curve curve(body);
    bool hit = false;
    float bestLevel = 0.0f, bestMean = 0.0f;
    std::vector<RiverTriangle> strip;
    strip.reserve(32);
    for (std::size_t i = 0; i + 1 < body.nodes.size(); ++i) {
        const SpanRect box = curve.SpanBox(i);
        // The negated form also skips the span when x or z is NaN.
        if (!(x >= box[0] && z >= box[1] && x <= box[2] && z <= box[3])) continue;
        strip.clear();
        river_detail::SpanStrip(curve, i, body.flow, strip);
        for (const RiverTriangle& t : strip) {
            // Barycentric weights, with g twice the signed area. For corners (0,0), (4,0), (0,4)
            // and the point (1,1), g is 16 and the weights are 0.5, 0.25, 0.25, so levels 2, 3, 1
            // give 2.
            const float g = (t.z1 - t.z2) * (t.x0 - t.x2) + (t.x2 - t.x1) * (t.z0 - t.z2);
            if (std::fabs(g) < 1e-12f) continue;
            const float l0 = ((t.z1 - t.z2) * (x - t.x2) + (t.x2 - t.x1) * (z - t.z2)) / g;
            const float l1 = ((t.z2 - t.z0) * (x - t.x2) + (t.x0 - t.x2) * (z - t.z2)) / g;
            const float l2 = 1.0f - l0 - l1;
            // The small tolerance keeps a point on a shared edge from being missed by both
            // triangles.
            if (l0 < -0.00001f || l1 < -0.00001f || l2 < -0.00001f) continue;
            // Where strips overlap, the triangle with the highest mean level wins, and on a tie
            // the first one found stays.
            if (hit && !(t.meanLevel > bestMean)) continue;
            hit = true;
            bestMean = t.meanLevel;
            bestLevel = l0 * t.level0 + l1 * t.level1 + l2 * t.level2;
        }
    }
    if (hit) {
        level = bestLevel;
        meanLevel = bestMean;
    }
    return hit;
}

namespace {

// A point on the border counts as inside, which the first loop settles before the crossing count,
// where rounding could decide either way.
bool InsideOutline(const std::vector<WaterPoint>& outline, float x, float z) {
    const std::size_t n = outline.size();
    for (std::size_t k = 0; k < n; ++k) {
        const WaterPoint& p = outline[k == 0 ? n - 1 : k - 1];
        const WaterPoint& q = outline[k];
        const float cross = (z - q.z) * (p.x - q.x) - (x - q.x) * (p.z - q.z);
        // The cross product grows with edge length, so the tolerance does too, keeping the
        // accepted distance from the edge about the same.
        const float tol = 0.00001f * std::max(1.0f, std::fabs(p.x - q.x) + std::fabs(p.z - q.z));
        if (std::fabs(cross) <= tol && x >= std::min(p.x, q.x) - 0.00001f &&
            x <= std::max(p.x, q.x) + 0.00001f && z >= std::min(p.z, q.z) - 0.00001f &&
            z <= std::max(p.z, q.z) + 0.00001f) {
            return true;
        }
    }
    bool inside = false;
    for (std::size_t k = 0; k < n; ++k) {
        const WaterPoint& p = outline[k == 0 ? n - 1 : k - 1];
        const WaterPoint& q = outline[k];
        // Counts edges crossed towards +x. The strict test on one side only makes a corner at
        // exactly this z count once, and it rules out p.z equal to q.z, so the division is
        // defined.
        if ((q.z > z) != (p.z > z) && x < q.x + (z - q.z) * (p.x - q.x) / (p.z - q.z)) {
            inside = !inside;
        }
    }
    return inside;
}

}  // namespace

// The body with the highest key wins: a lake's own level, or the mean level of the river triangle
// hit. The result points into bodies, so it must not outlive a change to that list.
WaterHit TerrainWater::WaterAt(float x, float z) const {
    WaterHit out;
    float bestKey = 0.0f;
    for (const WaterBody& body : bodies) {
        if (!body.enabled) continue;
        float level = body.level;
        float key = body.level;
        bool counts = false;
        if (body.kind == WaterBody::River) {
            counts = RiverAt(body, x, z, level, key);
        } else {
            // A lake without an outline covers every point.
            counts = body.outline.empty() || InsideOutline(body.outline, x, z);
        }
        if (!counts) continue;
        // Equal keys go to the smaller id, so the order of the list does not matter.
        if (out.body == nullptr || key > bestKey || (key == bestKey && body.id < out.body->id)) {
            out.body = &body;
            out.level = level;
            bestKey = key;
        }
    }
    return out;
}

std::vector<RiverSample> SampleRiver(const WaterBody& body) {
    std::vector<RiverSample> out;
    const std::size_t n = body.nodes.size();
    if (n < 2) return out;
    river_detail::Curve curve(body);
    out.reserve(16 * (n - 1) + 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Later spans skip their first sample because the span before already ended on it. Three
        // nodes thus give 33 samples.
        for (int j = (i == 0 ? 0 : 1); j <= 16; ++j) {
            out.push_back(curve.Sample(i, static_cast<float>(j) * 0.0625f));
        }
    }
    // Distance is the running sum of straight steps between samples, and the first stays 0.
    for (std::size_t k = 1; k < out.size(); ++k) {
        out[k].distance = out[k - 1].distance +
                          quorin_libm_hypotf(out[k].x - out[k - 1].x, out[k].z - out[k - 1].z);
    }
    return out;
}

// A river folds when a bank stands still or runs backwards between two samples, as on the inside
// of a bend too tight for its width. With width 4, going from (0,0) heading +x to (1,1) heading +z
// moves the left bank from (0,2) to (-1,1), against both directions.
bool RiverFolds(const WaterBody& body) {
    const std::vector<RiverSample> samples = SampleRiver(body);
    auto bank = [](const RiverSample& s, bool left) {
        const float h = 0.5f * s.width;
        return left ? Vector2{s.x - h * s.directionZ, s.z + h * s.directionX}
                    : Vector2{s.x + h * s.directionZ, s.z - h * s.directionX};
    };
    for (std::size_t k = 1; k < samples.size(); ++k) {
        const RiverSample& a = samples[k - 1];
        const RiverSample& b = samples[k];
        for (bool left : {true, false}) {
            const Vector2 pa = bank(a, left);
            const Vector2 pb = bank(b, left);
            const float dx = pb.x - pa.x;
            const float dz = pb.y - pa.y;
            if (dx * a.directionX + dz * a.directionZ <= 0.0f ||
                dx * b.directionX + dz * b.directionZ <= 0.0f) {
                return true;
            }
        }
    }
    return false;
}

// Tests each pair of edges that share no corner; touching counts as crossing. An empty outline
// passes, and a triangle has no such pair.
bool WaterBody::SimpleOutline() const {
    const std::size_t n = outline.size();
    if (n == 0) return true;
    auto orientation = [](const WaterPoint& a, const WaterPoint& b, const WaterPoint& c) {
        const float v = (c.z - a.z) * (b.x - a.x) - (c.x - a.x) * (b.z - a.z);
        return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
    };
    auto within = [](const WaterPoint& a, const WaterPoint& b, const WaterPoint& c) {
        return c.x >= std::fmin(a.x, b.x) && c.x <= std::fmax(a.x, b.x) &&
               c.z >= std::fmin(a.z, b.z) && c.z <= std::fmax(a.z, b.z);
    };
    auto meet = [&](const WaterPoint& p1, const WaterPoint& q1, const WaterPoint& p2,
                    const WaterPoint& q2) {
        const int o1 = orientation(p1, q1, p2);
        const int o2 = orientation(p1, q1, q2);
        const int o3 = orientation(p2, q2, p1);
        const int o4 = orientation(p2, q2, q1);
        if (o1 != o2 && o3 != o4) return true;
        // With orientation zero the three points are in line, so a box test is enough to tell
        // whether the third lies on the edge.
        if (o1 == 0 && within(p1, q1, p2)) return true;
        if (o2 == 0 && within(p1, q1, q2)) return true;
        if (o3 == 0 && within(p2, q2, p1)) return true;
        if (o4 == 0 && within(p2, q2, q1)) return true;
        return false;
    };
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = j + 2; k < n; ++k) {
            // The last edge ends at the first point, so it is a neighbour of edge 0.
            if (j == 0 && k == n - 1) continue;
            if (meet(outline[j], outline[(j + 1) % n], outline[k], outline[(k + 1) % n])) {
                return false;
            }
        }
    }
    return true;
}

bool Terrain::ValidRiver(const WaterBody& body) const {
    const auto& nodes = body.nodes;
    if (nodes.size() < 2 || nodes.size() > 64) return false;
    if (!std::isfinite(body.flow) || body.flow < 0.0f || body.flow > 10.0f) return false;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const WaterBody::Node& n = nodes[k];
        // NaN would slip through the range comparisons below, which are all false for it.
        if (!std::isfinite(n.x) || !std::isfinite(n.z) || !std::isfinite(n.width) ||
            !std::isfinite(n.level)) {
            return false;
        }
        if (!OnTerrain(n.x, n.z)) return false;
        if (n.width < 0.5f || n.width > 64.0f) return false;
        if (n.level < minHeight || n.level > maxHeight) return false;
        if (k > 0 && quorin_libm_hypotf(n.x - nodes[k - 1].x, n.z - nodes[k - 1].z) < 0.05f) {
            return false;
        }
    }
    // Comes last because it samples the whole curve and relies on the node checks above.
    return !RiverFolds(body);
}

// An empty outline fails here, although WaterAt and SimpleOutline accept one.
bool Terrain::ValidLakeOutline(const WaterBody& body) const {
    const auto& points = body.outline;
    const std::size_t n = points.size();
    if (n < 3 || n > 64) return false;
    for (std::size_t k = 0; k < n; ++k) {
        const WaterPoint& p = points[k];
        const WaterPoint& q = points[(k + 1) % n];
        if (!std::isfinite(p.x) || !std::isfinite(p.z) || !OnTerrain(p.x, p.z)) return false;
        // The wrap to the first point also rejects an outline that repeats its start at the end.
        if (p.x == q.x && p.z == q.z) return false;
    }
    float sum = 0.0f;
    const WaterPoint* p = &points[n - 1];
    for (const WaterPoint& q : points) {
        // Sums twice the signed area; the absolute value below accepts either winding. A 4 by 4
        // square sums to 32 in size, an area of 16.
        sum += p->x * q.z - p->z * q.x;
        p = &q;
    }
    if (!(0.5f * std::fabs(sum) >= 0.01f)) return false;
    return body.SimpleOutline();
}

}  // namespace quorin::core
