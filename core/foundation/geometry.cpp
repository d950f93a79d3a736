// Builders of the CPU triangle list.

#include "core/foundation/geometry.h"

#include <cmath>
#include <cstdint>

#include "core/foundation/large_pages.h"
#include "core/foundation/libm.h"

namespace quorin::core {
namespace {

// Treats p as a point with w = 1: m3, m7 and m11 are the translation, and the matrix's last row is
// not read.
Vector3 Transform(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

// Below this a list's page faults are too few to matter.
constexpr std::size_t kLargeListBytes = 4u << 20;

// A list reserved by its builder and still empty is about to be filled from
// end to end: the right moment for the large-page hint.
void HintFreshList(std::vector<Vertex>& vertices) {
    // With 40-byte vertices the limit is reached at a capacity of 104,858. The first push ends the
    // empty state, so later calls from the builders cost only this test.
    if (vertices.empty() && vertices.capacity() * sizeof(Vertex) >= kLargeListBytes) {
        platform::PreferLargePages(vertices.data(), vertices.capacity() * sizeof(Vertex));
    }
}

}  // namespace

// The normal is the cross product of the edges after the transform, so it follows the winding:
// under the identity, (0,0,0), (1,0,0), (0,1,0) gives (0,0,1). Swapping b and c turns it round.
void Geometry::Tri(Vector3 a, Vector3 b, Vector3 c, Color color) {
    HintFreshList(vertices);
    const Vector3 pa = Transform(transform, a);
    const Vector3 pb = Transform(transform, b);
    const Vector3 pc = Transform(transform, c);
    const Vector3 e1{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    const Vector3 e2{pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
    Vector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Dividing by a zero length would put NaN into the normal.
    if (length != 0.0f) n = {n.x / length, n.y / length, n.z / length};
    for (const Vector3& p : {pa, pb, pc}) {
        Vertex v;
        v.position = p;
        v.normal = n;
        v.color = color;
        v.texcoord = {0.0f, 0.0f};
        v.sway = 0.0f;
        vertices.push_back(v);
    }
}

void Geometry::PlantCard(Vector3 base, float width, float height, float angle, Color color,
                         Vector2 uvMin, Vector2 uvMax, int planes) {
    if (planes < 1) return;
    HintFreshList(vertices);
    constexpr float Pi = 3.1415927f;
    for (int i = 0; i < planes; ++i) {
        // The planes share half a turn, since a plane turned by Pi covers itself again: three
        // stand at 0, 60 and 120 degrees plus angle.
        const float theta = (static_cast<float>(i) * Pi) / static_cast<float>(planes) + angle;
        const float dx = quorin_libm_cosf(theta) * width * 0.5f;
        const float dz = quorin_libm_sinf(theta) * width * 0.5f;
        auto corner = [&](Vector3 p, Vector2 uv, float sway) {
            Vertex v;
            // Only the position goes through the transform; the normal stays straight up and sway
            // keeps the height as passed, even under a scaling matrix.
            v.position = Transform(transform, p);
            v.normal = {0.0f, 1.0f, 0.0f};
            v.color = color;
            v.texcoord = uv;
            v.sway = sway;
            return v;
        };
        // The larger v belongs to the bottom edge, so the picture's uvMin.y side ends up at the
        // top.
        const Vertex c0 = corner({base.x - dx, base.y, base.z - dz}, {uvMin.x, uvMax.y}, 0.0f);
        const Vertex c1 = corner({base.x + dx, base.y, base.z + dz}, {uvMax.x, uvMax.y}, 0.0f);
        const Vertex c2 =
            corner({base.x + dx, base.y + height, base.z + dz}, {uvMax.x, uvMin.y}, height);
        const Vertex c3 =
            corner({base.x - dx, base.y + height, base.z - dz}, {uvMin.x, uvMin.y}, height);
        // Front then back, two triangles each, so no culling change is needed.
        for (const Vertex* v : {&c0, &c1, &c2, &c0, &c2, &c3, &c0, &c2, &c1, &c0, &c3, &c2}) {
            vertices.push_back(*v);
        }
    }
}

// The range must lie inside other.vertices and both numbers must fit in 32 signed bits; nothing
// here checks it. other must be another object, as a vector cannot insert a range of itself.
void Geometry::Append(const Geometry& other, std::size_t first, std::size_t count) {
    const auto from = static_cast<std::ptrdiff_t>(static_cast<std::int32_t>(first));
    const auto to = from + static_cast<std::ptrdiff_t>(static_cast<std::int32_t>(count));
    vertices.insert(vertices.end(), other.vertices.begin() + from, other.vertices.begin() + to);
    const std::size_t n = other.vertices.size();
    // Adding 3 vertices with tangents to 6 without leaves 9 vertices and 3 tangents, so the
    // result's tangents count as not in use.
    if (!other.tangents.empty() && other.tangents.size() == n) {
        tangents.insert(tangents.end(), other.tangents.begin() + from, other.tangents.begin() + to);
    }
    if (!other.texcoords2.empty() && other.texcoords2.size() == n) {
        texcoords2.insert(texcoords2.end(), other.texcoords2.begin() + from,
                          other.texcoords2.begin() + to);
    }
}

void Append(Geometry& into, const Geometry& other) {
    into.vertices.insert(into.vertices.end(), other.vertices.begin(), other.vertices.end());
}

void ReserveVertices(std::vector<Vertex>& vertices, std::size_t count) {
    const std::size_t want = vertices.size() + count;
    if (want <= vertices.capacity()) return;
    // The swap frees the old block before the new one is requested, so the two never exist
    // together.
    if (vertices.empty()) {
        // Nothing to keep: a fresh block, hinted before anything touches it.
        std::vector<Vertex>().swap(vertices);
        vertices.reserve(want);
        HintFreshList(vertices);
        return;
    }
    // Existing vertices move to the new block, so pointers and iterators into the list become
    // invalid.
    vertices.reserve(want);
}

}  // namespace quorin::core
