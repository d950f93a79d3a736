#include "core/physics/contact_manifold.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "core/physics/convex_distance.h"

namespace quorin::core::physics {
namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

float SegmentDistanceSq(Vec3 p, Vec3 s0, Vec3 s1) {
    Vec3 const e = s1 - s0;
    float const ee = Sq(e);
    if (ee < 1e-12f) return Sq(p - s0);
    float t = Dot(p - s0, e) / ee;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return Sq(p - (s0 + t * e));
}

void BoxAxes(const SupportShape& box, Vec3 axes[3]) {
    axes[0] = box.rotation.Rotate({1.0f, 0.0f, 0.0f});
    axes[1] = box.rotation.Rotate({0.0f, 1.0f, 0.0f});
    axes[2] = box.rotation.Rotate({0.0f, 0.0f, 1.0f});
}

float Component(Vec3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Room for N values, left unfilled. Vec3 and ManifoldPoint zero their
// members when made the ordinary way, and the clipping buffers and point
// lists below are always written before they are read, so filling them only
// cost a few hundred bytes of stores on every clipped pair of every step. The
// bytes make the values in place as they are written (both types are
// aggregates of plain numbers).
template <typename T, int N>
class Unfilled {
public:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    T* Data() { return std::launder(reinterpret_cast<T*>(bytes_)); }

private:
    alignas(T) unsigned char bytes_[N * sizeof(T)];
};

}  // namespace

void ContactManifold::Add(const ManifoldPoint& point) {
    if (count < 4) {
        points[count] = point;
        ++count;
        return;
    }
    ManifoldPoint const c[5] = {points[0], points[1], points[2], points[3], point};
    int a = 0;
    for (int i = 1; i < 5; ++i)
        if (c[i].separation < c[a].separation) a = i;
    int b = 0;
    float far = -1.0f;
    for (int i = 0; i < 5; ++i) {
        float const d = Sq(c[i].pointA - c[a].pointA);
        if (d > far) {
            far = d;
            b = i;
        }
    }
    int third = -1;
    float area = -1.0f;
    for (int i = 0; i < 5; ++i) {
        if (i == a || i == b) continue;
        float const s = Sq(Cross(c[i].pointA - c[a].pointA, c[b].pointA - c[a].pointA));
        if (s > area) {
            area = s;
            third = i;
        }
    }
    int fourth = -1;
    float reach = -1.0f;
    for (int i = 0; i < 5; ++i) {
        if (i == a || i == b || i == third) continue;
        Vec3 const p = c[i].pointA;
        float d = SegmentDistanceSq(p, c[a].pointA, c[b].pointA);
        float const d2 = SegmentDistanceSq(p, c[b].pointA, c[third].pointA);
        float const d3 = SegmentDistanceSq(p, c[third].pointA, c[a].pointA);
        if (d2 < d) d = d2;
        if (d3 < d) d = d3;
        if (d > reach) {
            reach = d;
            fourth = i;
        }
    }
    points[0] = c[a];
    points[1] = c[b];
    points[2] = c[third];
    points[3] = c[fourth];
    count = 4;
}

namespace {

// The kept points live in a local array; clipping hands over at most sixteen
// points, so it gets room for sixteen instead of the full 128 on every pair
// of every step. Only the first `n` slots are ever read (which is also why
// the room is left unfilled), so the room changes no result.
template <int Room>
void ReduceWithRoom(ContactManifold& manifold, const ManifoldPoint* list, std::int32_t length) {
    ManifoldPoint* const points = manifold.points;
    Vec3 const normal = manifold.normal;
    std::int32_t& count = manifold.count;
    count = 0;
    Unfilled<ManifoldPoint, Room> room;
    ManifoldPoint* const kept = room.Data();
    int n = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        if (n == Room) break;
        ManifoldPoint const& p = list[i];
        bool merged = false;
        for (int j = 0; j < n; ++j) {
            if (Sq(p.pointA - kept[j].pointA) < 1e-6f) {
                if (p.separation < kept[j].separation) kept[j] = p;
                merged = true;
                break;
            }
        }
        if (!merged) kept[n++] = p;
    }
    if (n <= 4) {
        for (int i = 0; i < n; ++i) points[i] = kept[i];
        count = n;
        return;
    }
    Vec3 sum{};
    for (int i = 0; i < n; ++i) sum = sum + kept[i].pointA;
    Vec3 const g = sum * (1.0f / static_cast<float>(n));
    auto farthest = [&](Vec3 from) {
        int best = 0;
        float d = -1.0f;
        for (int i = 0; i < n; ++i) {
            float const s = Sq(kept[i].pointA - from);
            if (s > d) {
                d = s;
                best = i;
            }
        }
        return best;
    };
    int const i0 = farthest(g);
    int const i1 = farthest(kept[i0].pointA);
    Vec3 const p0 = kept[i0].pointA;
    Vec3 const e = kept[i1].pointA - p0;
    int i2 = -1, i3 = -1;
    float high = 1e-12f, low = -1e-12f;
    for (int i = 0; i < n; ++i) {
        float const s = Dot(Cross(e, kept[i].pointA - p0), normal);
        if (s > high) {
            high = s;
            i2 = i;
        }
        if (s < low) {
            low = s;
            i3 = i;
        }
    }
    auto widest = [&](int other) {
        int best = -1;
        float d = -1.0f;
        for (int i = 0; i < n; ++i) {
            if (i == i0 || i == i1 || i == other) continue;
            float const s = Sq(Cross(e, kept[i].pointA - p0));
            if (s > d) {
                d = s;
                best = i;
            }
        }
        return best;
    };
    if (i2 < 0) i2 = widest(i3);
    if (i3 < 0) i3 = widest(i2);
    int chosen[4] = {i0, i1, i2, i3};
    int deepest = 0;
    for (int i = 1; i < n; ++i)
        if (kept[i].separation < kept[deepest].separation) deepest = i;
    if (deepest != i0 && deepest != i1 && deepest != i2 && deepest != i3) {
        float shallowest = kept[chosen[0]].separation;
        for (int k = 1; k < 4; ++k)
            if (kept[chosen[k]].separation < shallowest) shallowest = kept[chosen[k]].separation;
        if (kept[deepest].separation < shallowest - 5e-4f) {
            int slot = 0;
            float near = Sq(kept[chosen[0]].pointA - kept[deepest].pointA);
            for (int k = 1; k < 4; ++k) {
                float const d = Sq(kept[chosen[k]].pointA - kept[deepest].pointA);
                if (d < near) {
                    near = d;
                    slot = k;
                }
            }
            chosen[slot] = deepest;
        }
    }
    for (int k = 0; k < 4; ++k) points[k] = kept[chosen[k]];
    count = 4;
}

}  // namespace

void ContactManifold::Reduce(const ManifoldPoint* list, std::int32_t length) {
    if (length <= 16) {
        ReduceWithRoom<16>(*this, list, length);
    } else {
        ReduceWithRoom<128>(*this, list, length);
    }
}

namespace {

// out[i] = q.Rotate(v[i]) + centre for four points, one in each lane, every
// lane doing Quat::Rotate's operations in its order.
void RotateFour(Quat q, const Vec3 v[4], Vec3 centre, Vec3 out[4]) {
    __m128 const vx = _mm_setr_ps(v[0].x, v[1].x, v[2].x, v[3].x);
    __m128 const vy = _mm_setr_ps(v[0].y, v[1].y, v[2].y, v[3].y);
    __m128 const vz = _mm_setr_ps(v[0].z, v[1].z, v[2].z, v[3].z);
    __m128 const qx = _mm_set1_ps(q.x), qy = _mm_set1_ps(q.y), qz = _mm_set1_ps(q.z);
    __m128 const qw = _mm_set1_ps(q.w), two = _mm_set1_ps(2.0f);
    __m128 const tx = _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(qy, vz), _mm_mul_ps(qz, vy)));
    __m128 const ty = _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(qz, vx), _mm_mul_ps(qx, vz)));
    __m128 const tz = _mm_mul_ps(two, _mm_sub_ps(_mm_mul_ps(qx, vy), _mm_mul_ps(qy, vx)));
    __m128 const rx = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(qy, tz), _mm_mul_ps(qz, ty)),
                                 _mm_add_ps(vx, _mm_mul_ps(qw, tx)));
    __m128 const ry = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(qz, tx), _mm_mul_ps(qx, tz)),
                                 _mm_add_ps(_mm_mul_ps(qw, ty), vy));
    __m128 const rz = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(qx, ty), _mm_mul_ps(qy, tx)),
                                 _mm_add_ps(_mm_mul_ps(tz, qw), vz));
    alignas(16) float x[4], y[4], z[4];
    _mm_store_ps(x, _mm_add_ps(rx, _mm_set1_ps(centre.x)));
    _mm_store_ps(y, _mm_add_ps(ry, _mm_set1_ps(centre.y)));
    _mm_store_ps(z, _mm_add_ps(rz, _mm_set1_ps(centre.z)));
    for (int i = 0; i < 4; ++i) out[i] = {x[i], y[i], z[i]};
}

}  // namespace

void BoxFace(const SupportShape& box, Vec3 direction, Vec3 corners[4], Vec3& normal) {
    Vec3 const d = box.rotation.Unrotate(direction);
    float const ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    Vec3 const h = box.half;
    Vec3 local[4];
    Vec3 axis;
    if (ax >= ay && ax >= az) {
        float const s = d.x >= 0.0f ? 1.0f : -1.0f;
        float const x = s * h.x;
        local[0] = {x, -h.y, -h.z};
        local[1] = {x, h.y, -h.z};
        local[2] = {x, h.y, h.z};
        local[3] = {x, -h.y, h.z};
        axis = {s, 0.0f, 0.0f};
    } else if (ay >= az) {
        float const s = d.y >= 0.0f ? 1.0f : -1.0f;
        float const y = s * h.y;
        local[0] = {-h.x, y, -h.z};
        local[1] = {h.x, y, -h.z};
        local[2] = {h.x, y, h.z};
        local[3] = {-h.x, y, h.z};
        axis = {0.0f, s, 0.0f};
    } else {
        float const s = d.z >= 0.0f ? 1.0f : -1.0f;
        float const z = s * h.z;
        local[0] = {-h.x, -h.y, z};
        local[1] = {h.x, -h.y, z};
        local[2] = {h.x, h.y, z};
        local[3] = {-h.x, h.y, z};
        axis = {0.0f, 0.0f, s};
    }
    RotateFour(box.rotation, local, box.centre, corners);
    normal = box.rotation.Rotate(axis);
}

std::int32_t ClipPolygon(const Vec3* points, std::int32_t count, Vec3 planePoint, Vec3 planeNormal,
                         Vec3* out) {
    if (count <= 0) return 0;
    std::int32_t n = 0;
    // Each corner's distance is worked out once and carried on to the next
    // edge, which starts there: the same bits as taking it again.
    float const d0 = Dot(points[0] - planePoint, planeNormal);
    float dj = d0;
    for (std::int32_t i = 0; i < count; ++i) {
        Vec3 const pi = points[i];
        float const di = dj;
        // The next corner, wrapping round without an integer division.
        bool const last = i + 1 == count;
        Vec3 const pj = points[last ? 0 : i + 1];
        dj = last ? d0 : Dot(pj - planePoint, planeNormal);
        if (di <= 0.0f) {
            out[n++] = pi;
            if (di < 0.0f && dj > 0.0f) {
                float const t = di / (di - dj);
                out[n++] = pi + t * (pj - pi);
            }
        } else if (dj < 0.0f) {
            float const t = di / (di - dj);
            out[n++] = pi + t * (pj - pi);
        }
    }
    return n;
}

namespace {

// The outward normals of the reference face's four sides, side i running
// from corner i to corner i + 1: one side in each lane, each doing
// Normalized(Cross(c1 - c0, normal), (0, 1, 0)) and the turn away from the
// face's middle `g` in the scalar order. Worked out side by side, their four
// square roots and quotients overlap instead of each waiting on the clipping
// pass before it.
struct SidePlanes {
    alignas(16) float x[4];
    alignas(16) float y[4];
    alignas(16) float z[4];
};

void SidesOf(const Vec3 reference[4], Vec3 normal, Vec3 g, SidePlanes& out) {
    __m128 const c0x = _mm_setr_ps(reference[0].x, reference[1].x, reference[2].x, reference[3].x);
    __m128 const c0y = _mm_setr_ps(reference[0].y, reference[1].y, reference[2].y, reference[3].y);
    __m128 const c0z = _mm_setr_ps(reference[0].z, reference[1].z, reference[2].z, reference[3].z);
    __m128 const c1x = _mm_setr_ps(reference[1].x, reference[2].x, reference[3].x, reference[0].x);
    __m128 const c1y = _mm_setr_ps(reference[1].y, reference[2].y, reference[3].y, reference[0].y);
    __m128 const c1z = _mm_setr_ps(reference[1].z, reference[2].z, reference[3].z, reference[0].z);
    __m128 const nx = _mm_set1_ps(normal.x), ny = _mm_set1_ps(normal.y), nz = _mm_set1_ps(normal.z);
    __m128 const ex = _mm_sub_ps(c1x, c0x), ey = _mm_sub_ps(c1y, c0y), ez = _mm_sub_ps(c1z, c0z);
    // Cross(e, normal).
    __m128 const sx = _mm_sub_ps(_mm_mul_ps(ey, nz), _mm_mul_ps(ez, ny));
    __m128 const sy = _mm_sub_ps(_mm_mul_ps(ez, nx), _mm_mul_ps(ex, nz));
    __m128 const sz = _mm_sub_ps(_mm_mul_ps(ex, ny), _mm_mul_ps(ey, nx));
    // Normalized: the length, then its reciprocal, or (0, 1, 0) where the
    // length is 1e-8 or less or not a number.
    __m128 const length = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(sx, sx), _mm_mul_ps(sy, sy)), _mm_mul_ps(sz, sz)));
    __m128 const usable = _mm_cmpgt_ps(length, _mm_set1_ps(1e-8f));
    __m128 const scale = _mm_div_ps(_mm_set1_ps(1.0f), length);
    auto pick = [usable](__m128 scaled, float fallback) {
        return _mm_or_ps(_mm_and_ps(usable, scaled), _mm_andnot_ps(usable, _mm_set1_ps(fallback)));
    };
    __m128 ux = pick(_mm_mul_ps(sx, scale), 0.0f);
    __m128 uy = pick(_mm_mul_ps(sy, scale), 1.0f);
    __m128 uz = pick(_mm_mul_ps(sz, scale), 0.0f);
    // Turned to point away from the middle: -side where Dot(g - c0, side) > 0.
    __m128 const toward = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(g.x), c0x), ux),
                                                _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(g.y), c0y), uy)),
                                     _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(g.z), c0z), uz));
    __m128 const flip = _mm_and_ps(_mm_cmpgt_ps(toward, _mm_setzero_ps()), _mm_set1_ps(-0.0f));
    _mm_store_ps(out.x, _mm_xor_ps(ux, flip));
    _mm_store_ps(out.y, _mm_xor_ps(uy, flip));
    _mm_store_ps(out.z, _mm_xor_ps(uz, flip));
}

}  // namespace

void ClipAgainstReference(const Vec3 incident[4], std::int32_t incidentCount,
                          const Vec3 reference[4], Vec3 referenceNormal, float maxDistance,
                          bool referenceIsA, std::uint32_t featureBase, ContactManifold& out) {
    Unfilled<Vec3, 16> roomA, roomB;
    Vec3* const bufferA = roomA.Data();
    Vec3* const bufferB = roomB.Data();
    std::int32_t n = incidentCount < 4 ? incidentCount : 4;
    for (std::int32_t i = 0; i < n; ++i) bufferA[i] = incident[i];
    Vec3* current = bufferA;
    Vec3* next = bufferB;
    Vec3 const g = (((reference[0] + reference[1]) + reference[2]) + reference[3]) * 0.25f;
    SidePlanes sides;
    SidesOf(reference, referenceNormal, g, sides);
    for (int i = 0; i < 4; ++i) {
        Vec3 const c0 = reference[i];
        Vec3 const side{sides.x[i], sides.y[i], sides.z[i]};
        n = ClipPolygon(current, n, c0, side, next);
        Vec3* swap = current;
        current = next;
        next = swap;
        if (n <= 0) return;
    }
    Unfilled<ManifoldPoint, 16> foundRoom;
    ManifoldPoint* const found = foundRoom.Data();
    std::int32_t m = 0;
    Vec3 const r0 = reference[0];
    for (std::int32_t k = 0; k < n; ++k) {
        Vec3 const p = current[k];
        float const s = Dot(p - r0, referenceNormal);
        if (!(s <= maxDistance)) continue;
        // Each point is written field by field where it is kept: building
        // the projected point as a whole vector and choosing between vectors
        // made the compiler bounce them through the stack, and the reload
        // stalled on every clipped point. The arithmetic is p - s * normal.
        ManifoldPoint& point = found[m++];
        point.separation = s;
        point.feature = featureBase + static_cast<std::uint32_t>(k);
        Vec3& q = referenceIsA ? point.pointA : point.pointB;
        Vec3& onIncident = referenceIsA ? point.pointB : point.pointA;
        q.x = p.x - s * referenceNormal.x;
        q.y = p.y - s * referenceNormal.y;
        q.z = p.z - s * referenceNormal.z;
        onIncident.x = p.x;
        onIncident.y = p.y;
        onIncident.z = p.z;
    }
    out.Reduce(found, m);
}

bool ClipFaces(const SupportShape& a, const SupportShape& b, Vec3 axis, float maxDistance,
               ContactManifold& out) {
    Vec3 fa[4], fb[4];
    Vec3 na, nb;
    BoxFace(a, axis, fa, na);
    BoxFace(b, -axis, fb, nb);
    if (Dot(na, axis) >= Dot(nb, -axis)) {
        out.normal = na;
        ClipAgainstReference(fb, 4, fa, na, maxDistance, true, 0, out);
    } else {
        out.normal = -nb;
        ClipAgainstReference(fa, 4, fb, nb, maxDistance, false, 16, out);
    }
    return out.count > 0;
}

Vec3 EdgeCentre(const SupportShape& box, int axisIndex, Vec3 direction) {
    Vec3 const d = box.rotation.Unrotate(direction);
    Vec3 local{d.x >= 0.0f ? box.half.x : -box.half.x, d.y >= 0.0f ? box.half.y : -box.half.y,
               d.z >= 0.0f ? box.half.z : -box.half.z};
    if (axisIndex == 0) local.x = 0.0f;
    if (axisIndex == 1) local.y = 0.0f;
    if (axisIndex == 2) local.z = 0.0f;
    return box.rotation.Rotate(local) + box.centre;
}

namespace {

// The half extent of a box along `axis`, its axes already worked out (they
// are the same bits every time BoxAxes gives them, so a caller that has them
// passes them on instead of rotating again).
float ExtentOn(const SupportShape& box, const Vec3 axes[3], Vec3 axis) {
    return (std::fabs(Dot(axes[0], axis)) * box.half.x +
            std::fabs(Dot(axes[1], axis)) * box.half.y) +
           std::fabs(Dot(axes[2], axis)) * box.half.z;
}

bool AlongAxes(const SupportShape& a, const Vec3 axesA[3], const SupportShape& b,
               const Vec3 axesB[3], Vec3 axis, float maxDistance, float& best, Vec3& bestAxis) {
    float const len2 = Sq(axis);
    if (len2 < 1e-8f) return true;
    Vec3 const n = axis * (1.0f / std::sqrt(len2));
    float const t = Dot(b.centre - a.centre, n);
    float const sep = (std::fabs(t) - ExtentOn(a, axesA, n)) - ExtentOn(b, axesB, n);
    if (sep > maxDistance) return false;
    if (sep > best) {
        best = sep;
        bestAxis = t >= 0.0f ? n : -n;
    }
    return true;
}

// Four candidate axes at once, one in each lane, each doing AlongAxes's
// operations in AlongAxes's order (the packed square root and quotient round
// as the scalar ones do), so every lane holds the bits AlongAxes works out for
// its axis; only the choice among them is left to the caller, in axis order.
struct AxisLanes {
    __m128 x[4];  // lanes 4 q to 4 q + 3 in batch q
    __m128 y[4];
    __m128 z[4];
};

struct AxisResults {
    alignas(16) float len2[16];
    alignas(16) float t[16];
    alignas(16) float sep[16];
    alignas(16) float nx[16];
    alignas(16) float ny[16];
    alignas(16) float nz[16];
};

inline __m128 DotLanes(__m128 ax, __m128 ay, __m128 az, __m128 x, __m128 y, __m128 z) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, x), _mm_mul_ps(ay, y)), _mm_mul_ps(az, z));
}

// ExtentOn for the four unit axes (x, y, z).
inline __m128 ExtentLanes(const SupportShape& box, const Vec3 axes[3], __m128 x, __m128 y,
                          __m128 z) {
    __m128 const absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 e[3];
    for (int k = 0; k < 3; ++k) {
        e[k] = _mm_and_ps(absMask, DotLanes(_mm_set1_ps(axes[k].x), _mm_set1_ps(axes[k].y),
                                            _mm_set1_ps(axes[k].z), x, y, z));
    }
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(e[0], _mm_set1_ps(box.half.x)),
                                 _mm_mul_ps(e[1], _mm_set1_ps(box.half.y))),
                      _mm_mul_ps(e[2], _mm_set1_ps(box.half.z)));
}

void AlongLanes(const SupportShape& a, const Vec3 axesA[3], const SupportShape& b,
                const Vec3 axesB[3], const AxisLanes& axes, AxisResults& out) {
    __m128 const absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    Vec3 const d = b.centre - a.centre;
    __m128 const dx = _mm_set1_ps(d.x), dy = _mm_set1_ps(d.y), dz = _mm_set1_ps(d.z);
    __m128 const one = _mm_set1_ps(1.0f);
    for (int q = 0; q < 16; q += 4) {
        __m128 const x = axes.x[q / 4];
        __m128 const y = axes.y[q / 4];
        __m128 const z = axes.z[q / 4];
        __m128 const len2 = DotLanes(x, y, z, x, y, z);
        __m128 const s = _mm_div_ps(one, _mm_sqrt_ps(len2));
        __m128 const nx = _mm_mul_ps(x, s), ny = _mm_mul_ps(y, s), nz = _mm_mul_ps(z, s);
        __m128 const t = DotLanes(dx, dy, dz, nx, ny, nz);
        __m128 const sep =
            _mm_sub_ps(_mm_sub_ps(_mm_and_ps(absMask, t), ExtentLanes(a, axesA, nx, ny, nz)),
                       ExtentLanes(b, axesB, nx, ny, nz));
        _mm_store_ps(out.len2 + q, len2);
        _mm_store_ps(out.t + q, t);
        _mm_store_ps(out.sep + q, sep);
        _mm_store_ps(out.nx + q, nx);
        _mm_store_ps(out.ny + q, ny);
        _mm_store_ps(out.nz + q, nz);
    }
}

// AlongAxes's choice for the axis in lane k, on the bits AlongLanes left there.
inline bool ChooseLane(const AxisResults& r, int k, float maxDistance, float& best,
                       Vec3& bestAxis) {
    if (r.len2[k] < 1e-8f) return true;
    float const sep = r.sep[k];
    if (sep > maxDistance) return false;
    if (sep > best) {
        best = sep;
        Vec3 const n{r.nx[k], r.ny[k], r.nz[k]};
        bestAxis = r.t[k] >= 0.0f ? n : -n;
    }
    return true;
}

// Lanes 0-2 hold A's axes, 3-5 B's, 6-14 A's i crossed with B's j at 6 + 3i + j;
// lane 15 is a unit axis no one reads, there so that every batch is whole.
bool SeparatingAxes(const SupportShape& a, const Vec3 axesA[3], const SupportShape& b,
                    const Vec3 axesB[3], float maxDistance, BoxSeparation& out) {
    // Laid out in registers: stored as floats one by one, the lanes would
    // be read back by vector loads that wait for every store to land. The
    // crosses of A's axis i with B's three go in the lanes j of one register
    // each, Cross's products and differences lane by lane.
    __m128 const bx = _mm_set_ps(0.0f, axesB[2].x, axesB[1].x, axesB[0].x);
    __m128 const by = _mm_set_ps(0.0f, axesB[2].y, axesB[1].y, axesB[0].y);
    __m128 const bz = _mm_set_ps(0.0f, axesB[2].z, axesB[1].z, axesB[0].z);
    __m128 cx[3], cy[3], cz[3];
    for (int i = 0; i < 3; ++i) {
        __m128 const ax = _mm_set1_ps(axesA[i].x);
        __m128 const ay = _mm_set1_ps(axesA[i].y);
        __m128 const az = _mm_set1_ps(axesA[i].z);
        cx[i] = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
        cy[i] = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
        cz[i] = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
    }
    AxisLanes axes;
    axes.x[0] = _mm_set_ps(axesB[0].x, axesA[2].x, axesA[1].x, axesA[0].x);
    axes.y[0] = _mm_set_ps(axesB[0].y, axesA[2].y, axesA[1].y, axesA[0].y);
    axes.z[0] = _mm_set_ps(axesB[0].z, axesA[2].z, axesA[1].z, axesA[0].z);
    // (B1, B2, A0 x B0, A0 x B1), (A0 x B2, A1 x B0, A1 x B1, A1 x B2) and
    // (A2 x B0, A2 x B1, A2 x B2, the unit x axis).
    __m128 const one = _mm_set1_ps(1.0f);
    auto lay = [&](__m128 b, const __m128 c[3], __m128 unit, __m128* out) {
        out[1] = _mm_shuffle_ps(b, c[0], _MM_SHUFFLE(1, 0, 2, 1));
        __m128 const split = _mm_shuffle_ps(c[0], c[1], _MM_SHUFFLE(0, 0, 2, 2));
        out[2] = _mm_shuffle_ps(split, c[1], _MM_SHUFFLE(2, 1, 2, 0));
        __m128 const last = _mm_shuffle_ps(c[2], unit, _MM_SHUFFLE(0, 0, 2, 2));
        out[3] = _mm_shuffle_ps(c[2], last, _MM_SHUFFLE(2, 0, 1, 0));
    };
    lay(bx, cx, one, axes.x);
    lay(by, cy, _mm_setzero_ps(), axes.y);
    lay(bz, cz, _mm_setzero_ps(), axes.z);
    AxisResults r;
    AlongLanes(a, axesA, b, axesB, axes, r);
    out = BoxSeparation{};
    for (int k = 0; k < 6; ++k)
        if (!ChooseLane(r, k, maxDistance, out.face, out.faceAxis)) return false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            float const before = out.edge;
            if (!ChooseLane(r, 6 + 3 * i + j, maxDistance, out.edge, out.edgeAxis)) return false;
            if (out.edge != before) {
                out.edgeI = i;
                out.edgeJ = j;
            }
        }
    }
    return true;
}

void SeparationOnAxes(const SupportShape& box, const Vec3 axes[3], const Triangle& triangle,
                      Vec3 axis, float& best, Vec3& bestAxis) {
    float const len2 = Sq(axis);
    if (len2 < 1e-12f) return;
    Vec3 const n = axis * (1.0f / std::sqrt(len2));
    float const r = Dot(n, box.centre);
    float const e = ExtentOn(box, axes, n);
    float const ta = Dot(n, triangle.a);
    float const tb = Dot(n, triangle.b);
    float const tc = Dot(n, triangle.c);
    float tmin = ta, tmax = ta;
    if (tb < tmin) tmin = tb;
    if (tc < tmin) tmin = tc;
    if (tb > tmax) tmax = tb;
    if (tc > tmax) tmax = tc;
    float const up = (r + e) - tmin;
    float const down = tmax - (r - e);
    float const sep = -(up < down ? up : down);
    if (sep > best) {
        best = sep;
        bestAxis = up > down ? n : -n;
    }
}

}  // namespace

float BoxExtent(const SupportShape& box, Vec3 axis) {
    Vec3 axes[3];
    BoxAxes(box, axes);
    return ExtentOn(box, axes, axis);
}

bool BoxesAlong(const SupportShape& a, const SupportShape& b, Vec3 axis, float maxDistance,
                float& best, Vec3& bestAxis) {
    Vec3 axesA[3], axesB[3];
    BoxAxes(a, axesA);
    BoxAxes(b, axesB);
    return AlongAxes(a, axesA, b, axesB, axis, maxDistance, best, bestAxis);
}

void SeparationAlong(const SupportShape& box, const Triangle& triangle, Vec3 axis, float& best,
                     Vec3& bestAxis) {
    Vec3 axes[3];
    BoxAxes(box, axes);
    SeparationOnAxes(box, axes, triangle, axis, best, bestAxis);
}

bool BoxSeparationAxes(const SupportShape& a, const SupportShape& b, float maxDistance,
                       BoxSeparation& out) {
    Vec3 axesA[3], axesB[3];
    BoxAxes(a, axesA);
    BoxAxes(b, axesB);
    return SeparatingAxes(a, axesA, b, axesB, maxDistance, out);
}

void BoxAxesOf(const SupportShape& box, Vec3 axes[3]) { BoxAxes(box, axes); }

bool BoxBoxManifold(const SupportShape& a, const SupportShape& b, float maxDistance,
                    ContactManifold& out) {
    Vec3 axesA[3], axesB[3];
    BoxAxes(a, axesA);
    BoxAxes(b, axesB);
    return BoxBoxManifold(a, axesA, b, axesB, maxDistance, out);
}

bool BoxBoxManifold(const SupportShape& a, const Vec3 axesA[3], const SupportShape& b,
                    const Vec3 axesB[3], float maxDistance, ContactManifold& out) {
    out.count = 0;
    BoxSeparation found;
    if (!SeparatingAxes(a, axesA, b, axesB, maxDistance, found)) return false;
    float const bestFace = found.face;
    Vec3 const faceAxis = found.faceAxis;
    float const bestEdge = found.edge;
    Vec3 const edgeAxis = found.edgeAxis;
    int const edgeI = found.edgeI, edgeJ = found.edgeJ;
    if (bestFace == -Infinity) return false;
    float const larger = bestEdge > bestFace ? bestEdge : bestFace;
    if (larger > 0.0f) {
        ConvexResult const r = ConvexDistance(a, b, maxDistance);
        if (!r.hit) return false;
        if (ClipFaces(a, b, r.normal, maxDistance, out)) return true;
        out.count = 0;
        out.normal = r.normal;
        out.Add({r.pointA, r.pointB, r.distance, 64});
        return true;
    }
    if (edgeI >= 0 && bestEdge > (bestFace + 1e-4f) + 0.01f * std::fabs(bestFace)) {
        Vec3 const n = edgeAxis;
        Vec3 const pa = EdgeCentre(a, edgeI, n);
        Vec3 const pb = EdgeCentre(b, edgeJ, -n);
        Vec3 const da = axesA[edgeI];
        Vec3 const db = axesB[edgeJ];
        float const k = Dot(da, db);
        float const den = 1.0f - k * k;
        float sa = 0.0f, sb = 0.0f;
        if (den > 1e-8f) {
            Vec3 const w = pa - pb;
            sa = (k * Dot(w, db) - Dot(w, da)) / den;
            sb = (Dot(w, db) - k * Dot(w, da)) / den;
        }
        float const ha = Component(a.half, edgeI);
        float const hb = Component(b.half, edgeJ);
        sa = sa < -ha ? -ha : (sa > ha ? ha : sa);
        sb = sb < -hb ? -hb : (sb > hb ? hb : sb);
        out.normal = n;
        out.points[0] = {
            pa + sa * da, pb + sb * db, bestEdge,
            32u + 3u * static_cast<std::uint32_t>(edgeI) + static_cast<std::uint32_t>(edgeJ)};
        out.count = 1;
        return true;
    }
    return ClipFaces(a, b, faceAxis, maxDistance, out);
}

bool BoxTriangleManifold(const SupportShape& box, const Triangle& triangle, float maxDistance,
                         ContactManifold& out) {
    out.count = 0;
    Vec3 const c[3] = {triangle.a, triangle.b, triangle.c};
    Vec3 const e[3] = {c[1] - c[0], c[2] - c[1], c[0] - c[2]};
    Vec3 n = Normalized(Cross(e[0], e[1]), Vec3{0.0f, 1.0f, 0.0f});
    if (Dot(box.centre - c[0], n) < 0.0f) n = -n;
    Vec3 axes[3];
    BoxAxes(box, axes);
    for (int i = 0; i < 3; ++i) {
        float best = -Infinity;
        Vec3 axis{};
        SeparationOnAxes(box, axes, triangle, Cross(n, e[i]), best, axis);
        if (best > maxDistance) return false;
    }
    float const f = Dot(box.centre - c[0], n) - ExtentOn(box, axes, n);
    if (f > maxDistance) return false;

    Vec3 face[4];
    Vec3 faceNormal;
    BoxFace(box, -n, face, faceNormal);
    Unfilled<Vec3, 16> roomA, roomB;
    Vec3* const bufferA = roomA.Data();
    Vec3* const bufferB = roomB.Data();
    for (int i = 0; i < 4; ++i) bufferA[i] = face[i];
    Vec3* current = bufferA;
    Vec3* next = bufferB;
    std::int32_t count = 4;
    bool cut = false;
    for (int i = 0; i < 3; ++i) {
        Vec3 side = Normalized(Cross(e[i], n), Vec3{0.0f, 1.0f, 0.0f});
        if (Dot(c[(i + 2) % 3] - c[i], side) > 0.0f) side = -side;
        std::int32_t const was = count;
        count = ClipPolygon(current, count, c[i], side, next);
        Vec3* swap = current;
        current = next;
        next = swap;
        if (count != was || count <= 0) {
            cut = true;
            if (count <= 0) break;
        } else if (count == 4) {
            for (int k = 0; k < 4; ++k)
                if (Sq(current[k] - face[k]) > 1e-12f) cut = true;
        }
    }
    if (count < 0) count = 0;

    if (cut && f < -0.01f) {
        float best = -Infinity;
        Vec3 bestAxis{};
        for (int i = 0; i < 3; ++i) SeparationOnAxes(box, axes, triangle, axes[i], best, bestAxis);
        SeparationOnAxes(box, axes, triangle, n, best, bestAxis);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                SeparationOnAxes(box, axes, triangle, Cross(axes[i], e[j]), best, bestAxis);
        if (Dot(n, bestAxis) < 0.98f) {
            Vec3 const p = box.Support(-bestAxis);
            out.normal = -bestAxis;
            out.points[0] = {p, p - best * bestAxis, best, 99};
            out.count = 1;
            return true;
        }
    }

    out.normal = -n;
    Unfilled<ManifoldPoint, 16> foundRoom;
    ManifoldPoint* const found = foundRoom.Data();
    std::int32_t m = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        Vec3 const p = current[k];
        float const h = Dot(p - c[0], n);
        if (h <= maxDistance) found[m++] = {p, p - h * n, h, static_cast<std::uint32_t>(k)};
    }
    out.Reduce(found, m);
    if (out.count > 0) return true;
    Vec3 const p = box.Support(-n);
    float const h = Dot(p - c[0], n);
    out.points[0] = {p, p - h * n, h, 98};
    out.count = 1;
    return true;
}

}  // namespace quorin::core::physics
