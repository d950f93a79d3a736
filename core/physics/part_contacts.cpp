#include "core/physics/part_contacts.h"

#include <cmath>
#include <limits>

#include "core/physics/convex_distance.h"
#include "core/physics/dynamic_settings.h"
#include "core/platform/log.h"

namespace quorin::core::physics {
namespace {

using quorin::core::platform::LogLevel;
using quorin::core::platform::LogMessage;

float Sq(Vec3 v) { return Dot(v, v); }

// The whole-body operations resolve parts without the world's hulls, so they
// serve spheres, boxes and capsules.
const HullList& NoHulls() {
    static const HullList none;
    return none;
}

std::uint32_t PartHullNumber(const DynamicBody& body, std::uint32_t part) {
    if (body.shape == DynamicShape::Compound)
        return part < body.parts.size() ? body.parts[part].hull : 0u;
    return body.hull;
}

// A hull part that names no entry of the table it was resolved against has
// no vertices to collide with; it is left out, and the host is told.
bool Unresolved(const DynamicBody& body, std::uint32_t part, const SupportShape& shape) {
    if (shape.kind != SupportShape::KindHull || shape.hull != nullptr) return false;
    LogMessage(LogLevel::Warning,
               "PHYSICS: Parte %u de um corpo ignorada no contato: o casco convexo %u não existe "
               "na tabela de cascos desta operação.",
               part, PartHullNumber(body, part));
    return true;
}

SupportShape Moved(const SupportShape& s, Vec3 offset) {
    SupportShape m = s;
    m.centre = m.centre + offset;
    m.a = m.a + offset;
    m.b = m.b + offset;
    m.c = m.c + offset;
    return m;
}

}  // namespace

SupportShape TriangleShape(const Triangle& triangle) {
    SupportShape s;
    s.kind = SupportShape::KindTriangle;
    s.a = triangle.a;
    s.b = triangle.b;
    s.c = triangle.c;
    s.centre = ((triangle.a + triangle.b) + triangle.c) * 0.33333334f;
    return s;
}

Vec3 ClosestOnTriangle(const Triangle& triangle, Vec3 p) {
    std::int32_t mask = 0;
    float weights[3];
    return ClosestOnTriangleRegions(triangle.a, triangle.b, triangle.c, p, mask, weights);
}

bool PartAgainstPart(const SupportShape& a, const SupportShape& b, float maxDistance,
                     ContactManifold& out) {
    out.count = 0;
    if (a.kind == SupportShape::KindBox && b.kind == SupportShape::KindBox)
        return BoxBoxManifold(a, b, maxDistance, out);
    ConvexResult const r = ConvexDistance(a, b, maxDistance);
    if (!r.hit) return false;
    out.normal = r.normal;
    out.Add({r.pointA, r.pointB, r.distance, 0});
    return true;
}

bool PartAgainstTriangle(const SupportShape& part, const Triangle& triangle, float maxDistance,
                         ContactManifold& out) {
    out.count = 0;
    if (part.kind == SupportShape::KindBox) {
        bool const ok = BoxTriangleManifold(part, triangle, maxDistance, out);
        if (ok) {
            out.normal = -out.normal;
            for (std::int32_t i = 0; i < out.count; ++i) {
                Vec3 const swap = out.points[i].pointA;
                out.points[i].pointA = out.points[i].pointB;
                out.points[i].pointB = swap;
            }
        }
        return ok;
    }
    Vec3 const c0 = triangle.a;
    Vec3 n = Normalized(Cross(triangle.b - c0, triangle.c - c0), Vec3{0.0f, 1.0f, 0.0f});
    if (Dot(part.centre - c0, n) < 0.0f) n = -n;

    if (part.kind == SupportShape::KindSphere) {
        Vec3 const q = ClosestOnTriangle(triangle, part.centre);
        float const d = Length(part.centre - q);
        if (d - part.radius > maxDistance) return false;
        Vec3 const m = d > 1e-6f ? (part.centre - q) * (1.0f / d) : n;
        ManifoldPoint point{q, part.centre - part.radius * m, d - part.radius, 0};
        out.normal = m;
        if (Dot(m, n) > 0.94f) {
            out.normal = n;
            point.pointB = part.centre - part.radius * n;
            point.separation = Dot(part.centre - c0, n) - part.radius;
            point.pointA = point.pointB - point.separation * n;
        }
        out.Add(point);
        return true;
    }

    ConvexResult const r = ConvexDistance(TriangleShape(triangle), part, maxDistance);
    if (!r.hit) return false;
    if (Dot(r.normal, n) > 0.94f) {
        out.normal = n;
        float const h = Dot(r.pointB - c0, n);
        out.Add({r.pointB - h * n, r.pointB, h, 0});
        if (part.kind == SupportShape::KindCapsule) {
            float const ha = Dot(part.a - c0, n);
            float const hb = Dot(part.b - c0, n);
            Vec3 const end = ha > hb ? part.a : part.b;
            float const u = (ha > hb ? ha : hb) - part.radius;
            if (u <= maxDistance) {
                Vec3 const k = end - part.radius * n;
                if (Sq(k - out.points[0].pointB) > 1e-4f) out.Add({k - u * n, k, u, 1});
            }
        }
    } else {
        out.normal = r.normal;
        out.Add({r.pointA, r.pointB, r.distance, 0});
    }
    return true;
}

bool AgainstTriangle(const DynamicBody& body, const Triangle& triangle, float maxDistance,
                     Contact& out) {
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    std::uint64_t h = 0x14650fb0739d0383ull;
    h = FnvVec(h, triangle.a);
    h = FnvVec(h, triangle.b);
    h = FnvVec(h, triangle.c);
    auto const hash = static_cast<std::uint32_t>(h >> 32) ^ static_cast<std::uint32_t>(h);
    ForEachPart(body, NoHulls(), [&](std::uint32_t index, const SupportShape& part) {
        if (Unresolved(body, index, part)) return;
        ContactManifold m;
        if (!PartAgainstTriangle(part, triangle, maxDistance, m)) return;
        for (std::int32_t i = 0; i < m.count; ++i) {
            if (m.points[i].separation < best) {
                best = m.points[i].separation;
                out.normal = m.normal;
                out.separation = m.points[i].separation;
                out.point = m.points[i].pointA;
                out.feature = hash;
                found = true;
            }
        }
    });
    return found;
}

bool Between(const DynamicBody& first, const DynamicBody& second, float maxDistance, Contact& out) {
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    ForEachPart(first, NoHulls(), [&](std::uint32_t i, const SupportShape& a) {
        if (Unresolved(first, i, a)) return;
        ForEachPart(second, NoHulls(), [&](std::uint32_t j, const SupportShape& b) {
            if (Unresolved(second, j, b)) return;
            ContactManifold m;
            if (!PartAgainstPart(a, b, maxDistance, m)) return;
            for (std::int32_t k = 0; k < m.count; ++k) {
                if (m.points[k].separation < best) {
                    best = m.points[k].separation;
                    out.normal = m.normal;
                    out.separation = m.points[k].separation;
                    out.point = m.points[k].pointB;
                    out.feature = m.points[k].feature;
                    found = true;
                }
            }
        });
    });
    return found;
}

// Conservative advancement of a translating shape. The distance between two
// convex shapes is a convex function of the travel, so the tangent step
// (gap divided by the speed of approach along the normal) never passes the
// first touch: flat faces are reached in one step and grazing approaches in a
// few, where stepping by the gap alone would crawl. A step that lands in the
// overlap (rounding in the distance) is walked back by doubling probes and
// bisection. Every budget is a fixed number, so results stay the same bits.
bool Advance(const SupportShape& moving, Vec3 direction, float maxDistance,
             const SupportShape& target, QueryHit& hit) {
    ConvexResult lo = ConvexDistance(moving, target, maxDistance);
    if (!lo.hit) return false;
    if (lo.distance <= 0.0f) {
        hit.distance = 0.0f;
        hit.point = lo.pointB;
        hit.normal = -direction;
        return 0.0f <= maxDistance;
    }
    float tLo = 0.0f;
    float tHi = std::numeric_limits<float>::infinity();
    auto tolerance = [](float t) { return 1e-6f * (1.0f + t); };
    auto probe = [&](float t, ConvexResult& r) {
        r = ConvexDistance(Moved(moving, direction * t), target, maxDistance - t);
        return r.hit;
    };
    ConvexResult r;
    bool overshoot = false;
    for (int iteration = 0; iteration < 128; ++iteration) {
        float const approach = Dot(lo.normal, direction);
        // Moving along or away from the surface: the gap never shrinks again.
        if (!(approach > 0.0f)) return false;
        float const step = lo.distance / approach;
        if (step <= tolerance(tLo)) break;
        float const t = tLo + step;
        if (t > maxDistance) return false;
        if (!probe(t, r)) return false;
        if (r.distance > 0.0f) {
            tLo = t;
            lo = r;
            continue;
        }
        tHi = t;
        overshoot = true;
        break;
    }
    if (overshoot) {
        // The touch lies in (tLo, tHi], usually a rounding step short of tHi:
        // probe back from tHi by doubling distances, then halve what is left.
        float back = tolerance(tHi);
        for (int i = 0; i < 64; ++i) {
            float const t = tHi - back;
            if (!(t > tLo) || !probe(t, r)) break;
            if (r.distance > 0.0f) {
                tLo = t;
                lo = r;
                break;
            }
            tHi = t;
            back = back * 2.0f;
        }
        for (int i = 0; i < 64 && tHi - tLo > tolerance(tHi); ++i) {
            float const t = tLo + (tHi - tLo) * 0.5f;
            if (!(t > tLo && t < tHi) || !probe(t, r)) break;
            if (r.distance > 0.0f) {
                tLo = t;
                lo = r;
            } else {
                tHi = t;
            }
        }
    }
    float const approach = Dot(lo.normal, direction);
    float distance = tLo;
    if (approach > 0.0f) distance = tLo + lo.distance / approach;
    if (distance > tHi) distance = tHi;
    hit.distance = distance;
    hit.point = lo.pointB;
    hit.normal = -lo.normal;
    return hit.distance <= maxDistance;
}

}  // namespace quorin::core::physics
