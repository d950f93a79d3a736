#include "core/physics/part_contacts.h"

#include <cmath>
#include <limits>

#include "core/physics/convex_distance.h"
#include "core/physics/dynamic_settings.h"
#include "core/physics/dynamic_world.h"
#include "core/platform/log.h"

namespace quorin::core::physics {
namespace {

using quorin::core::platform::LogLevel;
using quorin::core::platform::LogMessage;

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

// Conservative advancement of a translating shape. The gap between two convex
// shapes is a convex function of the travel, so every step below stays short
// of the first touch: a first step of the gap itself, then secant steps (the
// gap over its rate of decrease across the last step, which is never smaller
// than the rate where the step ends). Rates come from gaps, not normals, so a
// grazing approach (where the gap shrinks by sin(angle) per metre) is followed
// as well as a head-on one, and a flat face is reached in two or three steps.
// The distance routine's tolerances are absolute, so two flat cores (no
// radius to keep them apart) close in by halving their gap down to kFloor;
// from there the secant estimate, exact for flat faces, gives the rest.
// Every budget is a fixed number.
bool Advance(const SupportShape& moving, Vec3 direction, float maxDistance,
             const SupportShape& target, QueryHit& hit) {
    constexpr float kNear = 1e-3f;    // below this gap between cores, steps halve it
    constexpr float kFloor = 1e-4f;   // closest approach of two cores
    constexpr float kNormal = 1e-2f;  // core gap from which normals keep their digits
    constexpr float kNoise = 1e-6f;   // gaps closer than this are not told apart
    ConvexResult lo = ConvexDistance(moving, target, maxDistance);
    if (!lo.hit) return false;
    if (lo.distance <= 0.0f) {
        hit.distance = 0.0f;
        hit.point = lo.pointB;
        hit.normal = -direction;
        return 0.0f <= maxDistance;
    }
    float const radii = moving.radius + target.radius;
    // The gap a step aims to leave: half the core gap (at most kNear / 2) less
    // the radii, or contact when the radii keep the cores apart.
    auto aimFrom = [&](float gap) {
        float const core = gap + radii;
        float const half = 0.5f * core < 0.5f * kNear ? 0.5f * core : 0.5f * kNear;
        return half - radii > 0.0f ? half - radii : 0.0f;
    };
    auto tolerance = [](float t) { return 1e-6f * (1.0f + t); };
    auto probe = [&](float t, ConvexResult& r) {
        r = ConvexDistance(Moved(moving, direction * t), target, maxDistance - t);
        return r.hit;
    };
    float t = 0.0f;
    float slope = 0.0f;  // decrease of the gap per metre, once known
    float step = lo.distance - aimFrom(lo.distance);
    float tHi = std::numeric_limits<float>::infinity();
    bool overlapped = false;
    bool aimed = false;    // the next step is aimed by a measured slope
    bool arrived = false;  // the last step taken was aimed
    ConvexResult r;
    for (int iteration = 0; iteration < 128; ++iteration) {
        if (arrived && lo.distance + radii <= kFloor) break;
        float const next = t + step;
        if (!(next > t)) break;  // the float range cannot resolve a smaller step
        if (next > maxDistance) return false;
        if (!probe(next, r)) return false;
        if (r.distance <= 0.0f) {
            tHi = next;
            overlapped = true;
            break;
        }
        float const decrease = lo.distance - r.distance;
        // The distance routine may stop up to 1e-5 m short of converging on wide gaps.
        float const noise = kNoise + 1e-5f * (lo.distance < 1.0f ? lo.distance : 1.0f);
        if (decrease <= noise) {
            // Moving away: the gap never shrinks again.
            if (decrease < -noise) return false;
            // Too shallow to measure over this step. The gap falls by at most
            // `noise` per step from here on, so a doubled step cannot pass it
            // while it is wider than a few of those.
            if (!(lo.distance > 4.0f * noise)) break;
            t = next;
            lo = r;
            slope = 0.0f;
            aimed = false;
            arrived = false;
            step = step * 2.0f;
            continue;
        }
        slope = decrease / step;
        arrived = aimed;
        t = next;
        lo = r;
        step = (lo.distance - aimFrom(lo.distance)) / slope;
        aimed = true;
        if (step <= tolerance(t)) break;
    }
    if (overlapped) {
        // The touch lies in (t, tHi]: halve the bracket.
        for (int i = 0; i < 64 && tHi - t > tolerance(tHi); ++i) {
            float const mid = t + (tHi - t) * 0.5f;
            if (!(mid > t && mid < tHi) || !probe(mid, r)) break;
            if (r.distance > 0.0f) {
                t = mid;
                lo = r;
            } else {
                tHi = mid;
            }
        }
        slope = 0.0f;
    }
    float distance = t;
    if (slope > 0.0f) distance = t + lo.distance / slope;
    if (distance > tHi) distance = tHi;
    Vec3 normal = lo.normal;
    Vec3 point = lo.pointA + direction * (distance - t);
    // Flat cores this close give normals only to the rounding of their corners
    // over the gap. Placed at the touch and backed off by kNormal along the
    // normal at hand, the same features face each other with room to measure.
    if (lo.distance + radii < kNormal) {
        for (int pass = 0; pass < 2; ++pass) {
            Vec3 const offset = direction * distance - normal * kNormal;
            ConvexResult const back = ConvexDistance(Moved(moving, offset), target, 1.0f);
            if (!back.hit || !(back.distance > 0.0f)) break;
            normal = back.normal;
            point = back.pointB;
        }
    }
    hit.distance = distance;
    hit.point = point;
    hit.normal = -normal;
    return hit.distance <= maxDistance;
}

bool DynamicWorld::AgainstTriangle(const DynamicBody& body, const Triangle& triangle,
                                   float maxDistance, Contact& out) {
    return physics::AgainstTriangle(body, triangle, maxDistance, out);
}

bool DynamicWorld::Between(const DynamicBody& first, const DynamicBody& second, float maxDistance,
                           Contact& out) {
    return physics::Between(first, second, maxDistance, out);
}

}  // namespace quorin::core::physics
