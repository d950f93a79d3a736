/*
 * Intersects rays with boxes by slabs and with triangles by solving for barycentric coordinates.
 * The mesh query walks its triangles, drops those an approximate test in mesh space clearly rules
 * out, and hands the rest, with transformed corners, to the triangle query, keeping the nearest
 * hit. The ray's direction is used at the length it comes in, so the distances of all three
 * queries share one scale and can be compared for the same ray. No state is kept between calls.
 */
#include "core/gpu_assets/ray_pick.h"

#include <cmath>

#include "core/foundation/vec.h"
#include "core/foundation/vector_ops.h"

namespace quorin::core {

namespace {

using vector_ops::Add;
using vector_ops::Cross;
using vector_ops::Dot;
using vector_ops::Scale;
using vector_ops::Sub;
// A zero vector comes back unchanged, so a box point that matches no face gets a zero normal
// instead of NaN.
Vector3 Normalise(Vector3 v) {
    const float length = std::sqrt(Dot(v, v));
    if (length == 0.0f) return v;
    return Scale(v, 1.0f / length);
}

// Uses only the three affine rows: m12 to m15 are ignored and there is no perspective divide.
Vector3 TransformPoint(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

// The face of the box a point lies on, as a whole number per axis. A flat
// axis gives 0 instead of a division by zero.
float FaceComponent(float offset, float size) {
    // A point on a face has an offset of half the size, so q is 1.005 and truncates to 1; at 99%
    // of the way q is 0.995 and gives 0. The extra 0.01 absorbs rounding in the hit point. Near an
    // edge two axes give 1 and the normal comes out diagonal.
    const float q = offset * 2.01f / size;
    if (!std::isfinite(q)) return 0.0f;
    return std::trunc(q);
}

}  // namespace

RayHit RayBoxHit(Ray ray, BoundingBox box) {
    RayHit result;
    const Vector3 o = ray.position;
    const bool inside = o.x > box.min.x && o.x < box.max.x && o.y > box.min.y && o.y < box.max.y &&
                        o.z > box.min.z && o.z < box.max.z;
    Vector3 d = ray.direction;
    // Reversing the ray makes the face ahead the near one, at a negative distance that is negated
    // at the end. From the centre of a box spanning -1 to 1, looking along +z, nearT is -1, the
    // point is z = 1, the distance becomes 1 and the normal -z.
    if (inside) d = Scale(d, -1.0f);

    // A zero component gives an infinite inverse. With the origin strictly between that axis's
    // planes the slab runs from -inf to +inf and limits nothing; outside them both ends are the
    // same infinity, which makes a ray of nonzero direction miss.
    const float inv[3] = {1.0f / d.x, 1.0f / d.y, 1.0f / d.z};
    const float mins[3] = {box.min.x, box.min.y, box.min.z};
    const float maxs[3] = {box.max.x, box.max.y, box.max.z};
    const float origin[3] = {o.x, o.y, o.z};
    float nearT = 0.0f;
    float farT = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float t0 = (mins[a] - origin[a]) * inv[a];
        const float t1 = (maxs[a] - origin[a]) * inv[a];
        // An origin exactly on a plane the ray runs along gives 0 times infinity, a NaN; fmin and
        // fmax then return their other argument.
        const float lo = std::fmin(t0, t1);
        const float hi = std::fmax(t0, t1);
        nearT = a == 0 ? lo : std::fmax(nearT, lo);
        farT = a == 0 ? hi : std::fmin(farT, hi);
    }
    // farT below zero means the whole box lies behind the origin; nearT above farT means the slabs
    // share no stretch of the ray.
    result.hit = !(farT < 0.0f) && !(nearT > farT);
    result.distance = nearT;
    result.point = Add(o, Scale(d, nearT));

    const Vector3 centre = Scale(Add(box.min, box.max), 0.5f);
    const Vector3 size = Sub(box.max, box.min);
    const Vector3 offset = Sub(result.point, centre);
    result.normal = Normalise({FaceComponent(offset.x, size.x), FaceComponent(offset.y, size.y),
                               FaceComponent(offset.z, size.z)});
    if (inside) {
        result.distance = -result.distance;
        result.normal = Scale(result.normal, -1.0f);
    }
    return result;
}

RayHit RayTriangleHit(Ray ray, Vector3 p1, Vector3 p2, Vector3 p3) {
    constexpr float kEpsilon = 1e-6f;
    RayHit result;
    const Vector3 e1 = Sub(p2, p1);
    const Vector3 e2 = Sub(p3, p1);
    const Vector3 h = Cross(ray.direction, e2);
    // The sign of det tells which face the ray meets and is kept in the divisions below, so both
    // faces give the same u, v and t. Its size grows with the edges and the direction's length, so
    // the cut-off is not a fixed angle.
    const float det = Dot(e1, h);
    if (det > -kEpsilon && det < kEpsilon) return result;
    const Vector3 s = Sub(ray.position, p1);
    const float u = Dot(s, h) / det;
    if (u < 0.0f || u > 1.0f) return result;
    const Vector3 q = Cross(s, e1);
    const float v = Dot(ray.direction, q) / det;
    if (v < 0.0f || u + v > 1.0f) return result;
    const float t = Dot(e2, q) / det;
    // Written as a negation so that a NaN t also misses.
    if (!(t > kEpsilon)) return result;
    result.hit = true;
    result.distance = t;
    result.point = Add(ray.position, Scale(ray.direction, t));
    // Follows the winding p1, p2, p3 and is not turned towards the ray.
    result.normal = Normalise(Cross(e1, e2));
    return result;
}

RayHit RayMeshHit(Ray ray, const Mesh& mesh, Matrix transform) {
    RayHit best;
    if (mesh.vertices == nullptr || mesh.triangleCount <= 0 || mesh.vertexCount <= 0) return best;
    const float* v = mesh.vertices;
    const unsigned vertexCount = static_cast<unsigned>(mesh.vertexCount);

    // Barycentric coordinates and the ray parameter survive an affine map, so
    // the ray taken into the mesh's own space rejects most triangles without
    // transforming their corners. The filter keeps a generous slack and
    // passes anything doubtful on: the answer always comes from the test on
    // transformed corners.
    constexpr float kSlack = 0.01f;
    const Matrix inverse = vec::Invert(transform);
    // Reads the matrix as 16 consecutive floats. One infinite or NaN entry switches the filter
    // off, and every triangle with valid indices then gets the full test.
    const float* e = &inverse.m0;
    bool filter = true;
    for (int i = 0; i < 16; ++i) filter = filter && std::isfinite(e[i]);
    const Vector3 localOrigin = TransformPoint(inverse, ray.position);
    // Left unnormalised so that t means the same in both spaces: under a scale of 2, world
    // direction (0,0,1) becomes (0,0,0.5), and a plane at world z = 4, local z = 2, is reached at
    // t = 4 either way.
    const Vector3 localDirection = Sub(TransformPoint(inverse, Add(ray.position, ray.direction)),
                                       TransformPoint(inverse, ray.position));

    for (int i = 0; i < mesh.triangleCount; ++i) {
        unsigned a, b, c;
        if (mesh.indices != nullptr) {
            a = mesh.indices[3 * i];
            b = mesh.indices[3 * i + 1];
            c = mesh.indices[3 * i + 2];
        } else {
            a = 3u * static_cast<unsigned>(i);
            b = a + 1;
            c = a + 2;
        }
        // Must come before the corners are read, as the indices are used directly as offsets into
        // the vertex array.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        const Vector3 l1{v[3 * a], v[3 * a + 1], v[3 * a + 2]};
        const Vector3 l2{v[3 * b], v[3 * b + 1], v[3 * b + 2]};
        const Vector3 l3{v[3 * c], v[3 * c + 1], v[3 * c + 2]};
        if (filter) {
            const Vector3 e1 = Sub(l2, l1);
            const Vector3 e2 = Sub(l3, l1);
            const Vector3 h = Cross(localDirection, e2);
            const float det = Dot(e1, h);
            if (std::fabs(det) > 1e-30f) {
                const float inv = 1.0f / det;
                const Vector3 s = Sub(localOrigin, l1);
                const float u = Dot(s, h) * inv;
                if (!(u >= -kSlack && u <= 1.0f + kSlack)) continue;
                const Vector3 q = Cross(s, e1);
                const float w = Dot(localDirection, q) * inv;
                if (!(w >= -kSlack && u + w <= 1.0f + kSlack)) continue;
                const float t = Dot(e2, q) * inv;
                if (t < -kSlack * (1.0f + std::fabs(t))) continue;
                // With a best distance of 10, only triangles beyond 10.11 are skipped here; closer
                // calls are left to the full test.
                if (best.hit && t > best.distance + kSlack * (1.0f + best.distance)) continue;
            }
        }
        const RayHit hit =
            RayTriangleHit(ray, TransformPoint(transform, l1), TransformPoint(transform, l2),
                           TransformPoint(transform, l3));
        if (hit.hit && (!best.hit || hit.distance < best.distance)) best = hit;
    }
    return best;
}

}  // namespace quorin::core
