// Welding before simplification lets the simplifier see which corners are
// one vertex; both levels start from the same welded buffer, attribute array
// and scale, so level 2 does not inherit level 1's error.
#include "core/gpu_assets/mesh_lod.h"

#include <meshoptimizer.h>

#include <cstddef>
#include <vector>

#include "core/gpu_assets/mesh_simplify.h"

namespace quorin::core {
namespace {

// Below this many vertices (fewer than 128 triangles) a level saves too
// little to be worth a draw of its own.
constexpr std::size_t kMinLodBytes = 15320;

}  // namespace

// Expands the mesh to one Vertex per triangle corner, following the indices when there are any, so
// the result has no index buffer and BuildGeometryLods can weld it on its own terms. With
// `extras`, tangents and the second texture coordinates go to side arrays; without it, tangents
// are dropped and only the x of the second coordinates survives, as `sway`. Unusable input gives
// an empty Geometry.
Geometry ReadMeshGeometry(const Mesh& mesh, bool extras) {
    Geometry out;
    if (mesh.vertices == nullptr || mesh.vertexCount <= 0 || mesh.triangleCount <= 0) return out;
    const std::size_t corners = std::size_t(mesh.triangleCount) * 3;
    const std::size_t count = std::size_t(mesh.vertexCount);
    // Without indices the corners are the vertices themselves, so there must
    // be one per corner or the reads would run past the arrays.
    if (mesh.indices == nullptr && corners > count) return out;
    out.vertices.reserve(corners);
    if (extras && mesh.tangents != nullptr) out.tangents.reserve(corners);
    if (extras && mesh.texcoords2 != nullptr) out.texcoords2.reserve(corners);
    for (std::size_t k = 0; k < corners; ++k) {
        const std::size_t v = mesh.indices != nullptr ? mesh.indices[k] : k;
        // One index out of range discards the whole mesh, since stopping here would leave a
        // partial triangle list. The test must come before the reads below, which all use `v`.
        if (v >= count) return Geometry{};
        Vertex vertex;
        vertex.position = {mesh.vertices[3 * v], mesh.vertices[3 * v + 1],
                           mesh.vertices[3 * v + 2]};
        vertex.normal =
            mesh.normals != nullptr
                ? Vector3{mesh.normals[3 * v], mesh.normals[3 * v + 1], mesh.normals[3 * v + 2]}
                : Vector3{0.0f, 1.0f, 0.0f};
        vertex.color = mesh.colors != nullptr
                           ? Color{mesh.colors[4 * v], mesh.colors[4 * v + 1],
                                   mesh.colors[4 * v + 2], mesh.colors[4 * v + 3]}
                           : Color{255, 255, 255, 255};
        if (mesh.texcoords != nullptr)
            vertex.texcoord = {mesh.texcoords[2 * v], mesh.texcoords[2 * v + 1]};
        if (!extras && mesh.texcoords2 != nullptr) vertex.sway = mesh.texcoords2[2 * v];
        out.vertices.push_back(vertex);
        if (extras && mesh.tangents != nullptr) {
            out.tangents.push_back({mesh.tangents[4 * v], mesh.tangents[4 * v + 1],
                                    mesh.tangents[4 * v + 2], mesh.tangents[4 * v + 3]});
        }
        if (extras && mesh.texcoords2 != nullptr) {
            out.texcoords2.push_back({mesh.texcoords2[2 * v], mesh.texcoords2[2 * v + 1]});
        }
    }
    return out;
}

// Joins the meshes into one position list and one triangle list, with each mesh's indices shifted
// to where its vertices landed. Positions are copied as stored; no transform is applied.
physics::ColliderSource ReadModelPositions(const Model& model) {
    physics::ColliderSource out;
    if (model.meshes == nullptr) return out;
    for (int m = 0; m < model.meshCount; ++m) {
        const Mesh& mesh = model.meshes[m];
        if (mesh.vertices == nullptr || mesh.vertexCount <= 2) continue;
        const std::size_t count = std::size_t(mesh.vertexCount);
        // Taken before the insert, while the size still counts only earlier meshes. After a first
        // mesh of 4 vertices there are 12 floats, so the base is 4 and the second mesh's index 2
        // becomes 6.
        const auto base = static_cast<std::uint32_t>(out.positions.size() / 3);
        out.positions.insert(out.positions.end(), mesh.vertices, mesh.vertices + 3 * count);
        if (mesh.indices != nullptr) {
            const std::size_t corners =
                mesh.triangleCount > 0 ? std::size_t(mesh.triangleCount) * 3 : 0;
            for (std::size_t k = 0; k < corners; ++k) out.indices.push_back(base + mesh.indices[k]);
        } else {
            // Without indices, each three consecutive vertices form a triangle and a remainder is
            // left out: with 7 vertices, f takes 0 and 3, and vertex 6 is in no triangle.
            for (std::size_t f = 0; f + 2 < count; f += 3) {
                out.indices.push_back(base + std::uint32_t(f));
                out.indices.push_back(base + std::uint32_t(f + 1));
                out.indices.push_back(base + std::uint32_t(f + 2));
            }
        }
    }
    return out;
}

// Welds the corners, simplifies the result twice and writes each level back as unindexed corners.
// A level that is not worth having stays empty with error 0, so callers must test for vertices,
// not for the error.
void BuildGeometryLods(const Geometry& source, std::array<Geometry, 2>& levels,
                       std::array<float, 2>& errors, bool lockBorder, bool prune) {
    // Cleared before any early return, so results of an earlier call cannot linger.
    levels = {Geometry{}, Geometry{}};
    errors = {0.0f, 0.0f};
    const std::size_t n = source.vertices.size();
    if (n % 3 != 0 || n * sizeof(Vertex) <= kMinLodBytes) return;
    // The optional arrays count only when they hold one entry per corner, because they are read
    // with the same index as the vertices.
    const bool tangents = source.tangents.size() == n;
    const bool second = source.texcoords2.size() == n;

    std::vector<meshopt_Stream> streams;
    const Vertex* v0 = source.vertices.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(v0);
    // Corners weld only if they are equal byte for byte in every stream, so a hard edge or a
    // texture seam keeps separate vertices. Naming the fields one by one keeps any padding in
    // Vertex out of the comparison.
    streams.push_back({bytes + offsetof(Vertex, position), 12, sizeof(Vertex)});
    streams.push_back({bytes + offsetof(Vertex, normal), 12, sizeof(Vertex)});
    streams.push_back({bytes + offsetof(Vertex, texcoord), 8, sizeof(Vertex)});
    streams.push_back({bytes + offsetof(Vertex, color), 4, sizeof(Vertex)});
    streams.push_back({bytes + offsetof(Vertex, sway), 4, sizeof(Vertex)});
    if (tangents) streams.push_back({source.tangents.data(), 16, 16});
    if (second) streams.push_back({source.texcoords2.data(), 8, 8});
    std::vector<unsigned> remap(n);
    const std::size_t unique = meshopt_generateVertexRemapMulti(remap.data(), nullptr, n, n,
                                                                streams.data(), streams.size());
    std::vector<unsigned> indices(n);
    meshopt_remapIndexBuffer(indices.data(), nullptr, n, remap.data());
    std::vector<Vertex> vertices(unique);
    std::vector<Vector4> uniqueTangents(tangents ? unique : 0);
    std::vector<Vector2> uniqueSecond(second ? unique : 0);
    // Corners sharing a slot hold identical data, so it does not matter which one is written last.
    for (std::size_t k = 0; k < n; ++k) {
        vertices[remap[k]] = source.vertices[k];
        if (tangents) uniqueTangents[remap[k]] = source.tangents[k];
        if (second) uniqueSecond[remap[k]] = source.texcoords2[k];
    }

    // Tangents take part in the weld but not in this array, so they do not weigh on the
    // simplifier's choices.
    const std::size_t stride = second ? 12 : 10;
    std::vector<float> attributes(unique * stride);
    for (std::size_t u = 0; u < unique; ++u) {
        const Vertex& v = vertices[u];
        float* a = &attributes[u * stride];
        a[0] = v.normal.x, a[1] = v.normal.y, a[2] = v.normal.z;
        a[3] = v.texcoord.x, a[4] = v.texcoord.y;
        a[5] = float(v.color.r) / 255.0f, a[6] = float(v.color.g) / 255.0f;
        a[7] = float(v.color.b) / 255.0f, a[8] = float(v.color.a) / 255.0f;
        a[9] = v.sway;
        if (second) a[10] = uniqueSecond[u].x, a[11] = uniqueSecond[u].y;
    }
    // One weight per float, in the order filled in above: the colour channels have 0.15, the rest
    // 0.1. The last two apply only when the stride is 12.
    static constexpr float kWeights[12] = {0.1f,  0.1f,  0.1f,  0.1f, 0.1f, 0.15f,
                                           0.15f, 0.15f, 0.15f, 0.1f, 0.1f, 0.1f};
    const float scale = meshopt_simplifyScale(&vertices[0].position.x, unique, sizeof(Vertex));

    // Rounded down to whole triangles: 384 corners give targets of 192 and 75, the latter from
    // 76.8.
    const std::size_t targets[2] = {std::size_t(0.5 * double(n)) / 3 * 3,
                                    std::size_t(0.2 * double(n)) / 3 * 3};
    const float targetErrors[2] = {0.008f, 0.025f};
    std::vector<unsigned> result(n);
    for (int level = 0; level < 2; ++level) {
        SimplifyRequest request;
        request.indices = indices.data();
        request.indexCount = n;
        request.positions = &vertices[0].position.x;
        request.vertexCount = unique;
        request.positionStride = sizeof(Vertex);
        request.attributes = attributes.data();
        request.attributeCount = stride;
        request.weights = kWeights;
        request.targetIndexCount = targets[level];
        request.targetError = targetErrors[level];
        request.lockBorder = lockBorder;
        request.prune = prune && level == 1;
        float error = 0.0f;
        const std::size_t kept = SimplifyWithAttributes(result.data(), request, &error);
        // A level must drop over a tenth of the corners or so: of 384, keeping 345 is already too
        // many. The levels are judged separately, so the second may exist without the first.
        if (kept == 0 || kept >= 9 * n / 10) continue;
        Geometry& out = levels[std::size_t(level)];
        out.vertices.reserve(kept);
        for (std::size_t k = 0; k < kept; ++k) {
            // `result` numbers the welded vertices, so the optional arrays are looked up with the
            // same index and stay in step.
            out.vertices.push_back(vertices[result[k]]);
            if (tangents) out.tangents.push_back(uniqueTangents[result[k]]);
            if (second) out.texcoords2.push_back(uniqueSecond[result[k]]);
        }
        // The scale turns an error relative to the mesh's extent into the mesh's own units.
        errors[std::size_t(level)] = error * scale;
    }
}

void MeshLod::Build(const Mesh& mesh, bool lockBorder) {
    // Assigning empty meshes releases the old levels through their sessions.
    levels[0] = GpuMesh{};
    levels[1] = GpuMesh{};
    errors = {0.0f, 0.0f};
    // Skinned meshes get no levels, because ReadMeshGeometry carries no bone data over.
    if (mesh.boneIds != nullptr || mesh.boneWeights != nullptr || mesh.boneCount > 0) return;
    std::array<Geometry, 2> geometry;
    BuildGeometryLods(ReadMeshGeometry(mesh, false), geometry, errors, lockBorder, false);
    for (std::size_t i = 0; i < 2; ++i) {
        if (!geometry[i].vertices.empty()) levels[i].Update(geometry[i], false);
    }
}

}  // namespace quorin::core
