// Tangent frames for imported meshes. Each corner gets the face's texture-space
// s direction projected onto its normal, weighted by the corner's angle; corners
// that share position, normal, texture coordinate and handedness pool their
// contributions, so a smooth surface gets smooth tangents and a seam keeps its
// two sides apart. The handedness is taken in the frame whose v runs upwards,
// which is what normal maps authored for that convention expect.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "asset_pipeline/import_helpers.h"
#include "core/foundation/libm.h"

namespace quorin::core::import_detail {

namespace {

struct Vec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Vec Sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Scale(const Vec& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec Add(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool Normalise(Vec& v) {
    const float length = std::sqrt(Dot(v, v));
    if (!(length > 1e-20f) || !std::isfinite(length)) return false;
    v = Scale(v, 1.0f / length);
    return true;
}
// v minus its part along the unit normal n.
Vec Project(const Vec& v, const Vec& n) { return Sub(v, Scale(n, Dot(n, v))); }

// Any unit vector perpendicular to the unit normal, for corners whose texture
// coordinates give no direction.
Vec Perpendicular(const Vec& n) {
    Vec axis = std::fabs(n.x) < 0.9f ? Vec{1.0f, 0.0f, 0.0f} : Vec{0.0f, 1.0f, 0.0f};
    Vec t = Project(axis, n);
    if (!Normalise(t)) t = {1.0f, 0.0f, 0.0f};
    return t;
}

float CornerAngle(const Vec& to1, const Vec& to2) {
    Vec a = to1, b = to2;
    if (!Normalise(a) || !Normalise(b)) return 0.0f;
    const float cosine = std::clamp(Dot(a, b), -1.0f, 1.0f);
    return quorin_libm_acosf(cosine);
}

}  // namespace

bool GenerateTangents(ImportedMesh& mesh, std::int32_t set) {
    if (mesh.normals.empty()) return false;
    Unweld(mesh);
    const std::vector<float>& uv = set == 1 ? mesh.uv1 : mesh.uv0;
    const std::uint32_t n = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    if (uv.size() != 2 * static_cast<std::size_t>(n)) return false;
    if (mesh.normals.size() != 3 * static_cast<std::size_t>(n) || n < 3) {
        mesh.tangents.clear();
        return false;
    }
    const std::size_t faces = n / 3;
    mesh.tangents.assign(4 * static_cast<std::size_t>(n), 0.0f);

    auto position = [&](std::size_t v) {
        return Vec{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
    };
    auto normal = [&](std::size_t v) {
        Vec result{mesh.normals[3 * v], mesh.normals[3 * v + 1], mesh.normals[3 * v + 2]};
        if (!Normalise(result)) result = {0.0f, 1.0f, 0.0f};
        return result;
    };

    // Per corner: the weighted, projected face s direction and the handedness.
    std::vector<Vec> contribution(3 * faces);
    std::vector<std::int8_t> sign(3 * faces, 1);
    for (std::size_t f = 0; f < faces; ++f) {
        const std::size_t v0 = 3 * f;
        const Vec p0 = position(v0), p1 = position(v0 + 1), p2 = position(v0 + 2);
        // v flipped so that it runs upwards.
        const float s0 = uv[2 * v0], t0 = 1.0f - uv[2 * v0 + 1];
        const float s1 = uv[2 * v0 + 2], t1 = 1.0f - uv[2 * v0 + 3];
        const float s2 = uv[2 * v0 + 4], t2 = 1.0f - uv[2 * v0 + 5];
        const Vec d1 = Sub(p1, p0), d2 = Sub(p2, p0);
        const float a1 = s1 - s0, b1 = t1 - t0, a2 = s2 - s0, b2 = t2 - t0;
        const float area = a1 * b2 - b1 * a2;
        // dP/ds up to the positive factor |area|.
        Vec os = Sub(Scale(d1, b2), Scale(d2, b1));
        if (area < 0.0f) os = Scale(os, -1.0f);
        const std::int8_t handed = area > 0.0f ? 1 : -1;
        const Vec corners[3] = {p0, p1, p2};
        for (int c = 0; c < 3; ++c) {
            const std::size_t v = v0 + static_cast<std::size_t>(c);
            const Vec nv = normal(v);
            Vec t = Project(os, nv);
            const float angle = CornerAngle(Sub(corners[(c + 1) % 3], corners[c]),
                                            Sub(corners[(c + 2) % 3], corners[c]));
            if (Normalise(t) && std::isfinite(angle)) contribution[v] = Scale(t, angle);
            sign[v] = handed;
        }
    }

    // Pool corners with bitwise-equal position, normal and UV and the same handedness.
    std::vector<std::uint32_t> order(3 * faces);
    std::iota(order.begin(), order.end(), 0u);
    auto key = [&](std::uint32_t v, std::uint32_t(&out)[9]) {
        std::memcpy(out, &mesh.positions[3 * static_cast<std::size_t>(v)], 12);
        std::memcpy(out + 3, &mesh.normals[3 * static_cast<std::size_t>(v)], 12);
        std::memcpy(out + 6, &uv[2 * static_cast<std::size_t>(v)], 8);
        out[8] = static_cast<std::uint32_t>(sign[v] + 1);
    };
    auto less = [&](std::uint32_t a, std::uint32_t b) {
        std::uint32_t ka[9], kb[9];
        key(a, ka);
        key(b, kb);
        return std::lexicographical_compare(ka, ka + 9, kb, kb + 9);
    };
    std::stable_sort(order.begin(), order.end(), less);
    std::size_t start = 0;
    while (start < order.size()) {
        std::size_t end = start + 1;
        while (end < order.size() && !less(order[start], order[end])) ++end;
        Vec sum;
        for (std::size_t i = start; i < end; ++i) sum = Add(sum, contribution[order[i]]);
        for (std::size_t i = start; i < end; ++i) {
            const std::uint32_t v = order[i];
            const Vec nv = normal(v);
            Vec t = Project(sum, nv);
            if (!Normalise(t)) t = Perpendicular(nv);
            float* out = &mesh.tangents[4 * static_cast<std::size_t>(v)];
            out[0] = t.x;
            out[1] = t.y;
            out[2] = t.z;
            out[3] = sign[v] < 0 ? -1.0f : 1.0f;
        }
        start = end;
    }
    // Corners past the last whole triangle have no face: give them a frame too.
    for (std::size_t v = 3 * faces; v < n; ++v) {
        const Vec t = Perpendicular(normal(v));
        float* out = &mesh.tangents[4 * v];
        out[0] = t.x;
        out[1] = t.y;
        out[2] = t.z;
        out[3] = 1.0f;
    }
    return true;
}

}  // namespace quorin::core::import_detail
