/*
 * Turns vertex lists into the separate arrays of a Mesh and has the rhi make GPU buffers from
 * them. Both update paths compute the wind box, decide which optional lists count, fill the arrays
 * and then create or rewrite buffers, so the arrays must be filled before any rhi call. The mesh
 * and its session number travel together through moves and into the release, which is why the
 * session is replaced only after the old mesh has been let go.
 */
#include "core/gpu_assets/gpu_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/gpu_assets/device_session.h"
#include "core/rhi/api.h"
#include "core/rhi/geometry_pool.h"

namespace quorin::core {

namespace {

// How far the wind may bend a vertex sideways, per unit of its weight.
constexpr float kWindReach = 0.39477083f;

template <typename T>
T* ZeroArray(std::size_t count) {
    // A count of zero still asks for one element, because calloc may return null for an empty
    // request.
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

// The test for an empty list keeps zero entries for zero vertices from counting as a match. Five
// tangents for six vertices are ignored as a whole, not used in part.
bool OnePerVertex(std::size_t listSize, std::size_t vertexCount) {
    return listSize != 0 && listSize == vertexCount;
}

// Writes vertex i of the lists into the mesh's arrays that exist.
void MapVertices(Mesh& mesh, const std::vector<Vertex>& vertices,
                 const std::vector<Vector4>& tangents, const std::vector<Vector2>& texcoords2,
                 std::size_t count) {
    // Both lists are measured against the whole vertex list, before count is clamped: filling a
    // 300-vertex mesh from 450 vertices needs 450 tangents, of which 300 are written.
    const bool ownTangents = OnePerVertex(tangents.size(), vertices.size());
    const bool ownTexcoords2 = OnePerVertex(texcoords2.size(), vertices.size());
    // With fewer vertices than the mesh holds, the rest of each array keeps its earlier values.
    count = std::min(count, vertices.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Vertex& v = vertices[i];
        if (mesh.vertices != nullptr) {
            mesh.vertices[3 * i] = v.position.x;
            mesh.vertices[3 * i + 1] = v.position.y;
            mesh.vertices[3 * i + 2] = v.position.z;
        }
        if (mesh.normals != nullptr) {
            mesh.normals[3 * i] = v.normal.x;
            mesh.normals[3 * i + 1] = v.normal.y;
            mesh.normals[3 * i + 2] = v.normal.z;
        }
        if (mesh.colors != nullptr) {
            mesh.colors[4 * i] = v.color.r;
            mesh.colors[4 * i + 1] = v.color.g;
            mesh.colors[4 * i + 2] = v.color.b;
            mesh.colors[4 * i + 3] = v.color.a;
        }
        if (mesh.texcoords != nullptr) {
            mesh.texcoords[2 * i] = v.texcoord.x;
            mesh.texcoords[2 * i + 1] = v.texcoord.y;
        }
        if (mesh.texcoords2 != nullptr) {
            mesh.texcoords2[2 * i] = ownTexcoords2 ? texcoords2[i].x : v.sway;
            mesh.texcoords2[2 * i + 1] = ownTexcoords2 ? texcoords2[i].y : 0.0f;
        }
        // An existing tangent array is left as it was when the geometry brings no matching list,
        // which can happen through Fill.
        if (mesh.tangents != nullptr && ownTangents) {
            mesh.tangents[4 * i] = tangents[i].x;
            mesh.tangents[4 * i + 1] = tangents[i].y;
            mesh.tangents[4 * i + 2] = tangents[i].z;
            mesh.tangents[4 * i + 3] = tangents[i].w;
        }
    }
}

// The tangent array is made only on request, so its pointer later tells Update whether the mesh
// has tangents.
void AllocateArrays(Mesh& mesh, std::size_t n, bool tangents) {
    mesh.vertices = ZeroArray<float>(3 * n);
    mesh.normals = ZeroArray<float>(3 * n);
    mesh.colors = ZeroArray<unsigned char>(4 * n);
    mesh.texcoords = ZeroArray<float>(2 * n);
    mesh.texcoords2 = ZeroArray<float>(2 * n);
    if (tangents) mesh.tangents = ZeroArray<float>(4 * n);
}

}  // namespace

BoundingBox WindBounds(const std::vector<Vertex>& vertices) {
    BoundingBox box;
    if (vertices.empty()) return box;
    // Starting from a real vertex keeps the origin out of the box when the geometry lies far from
    // it.
    box.min = box.max = vertices[0].position;
    for (const Vertex& v : vertices) {
        // The absolute value lets a negative weight widen the box too. At x = 2 with weight 0.5, r
        // is about 0.197, so the box reaches from 1.803 to 2.197; y gets no margin.
        const float r = kWindReach * std::fabs(v.sway);
        box.min.x = std::min(box.min.x, v.position.x - r);
        box.max.x = std::max(box.max.x, v.position.x + r);
        box.min.z = std::min(box.min.z, v.position.z - r);
        box.max.z = std::max(box.max.z, v.position.z + r);
        box.min.y = std::min(box.min.y, v.position.y);
        box.max.y = std::max(box.max.y, v.position.y);
    }
    return box;
}

GpuMesh::~GpuMesh() { Release(); }

GpuMesh::GpuMesh(GpuMesh&& other) noexcept
    : mesh(other.mesh),
      bounds(other.bounds),
      session(other.session),
      hasTexcoords2(other.hasTexcoords2) {
    // Emptying the source leaves one owner for the arrays and GPU buffers, so its destructor does
    // not release them a second time.
    other.mesh = Mesh{};
    other.session = 0;
}

GpuMesh& GpuMesh::operator=(GpuMesh&& other) noexcept {
    if (this != &other) {
        // Must come before the copies, since it needs the old mesh with the old session. The
        // self-check above keeps a self-move from releasing the mesh it is meant to keep.
        Release();
        mesh = other.mesh;
        bounds = other.bounds;
        session = other.session;
        hasTexcoords2 = other.hasTexcoords2;
        other.mesh = Mesh{};
        other.session = 0;
    }
    return *this;
}

void GpuMesh::Release() { ReleaseMesh(mesh, session); }

void GpuMesh::Update(const Geometry& geometry, bool dynamic) {
    const std::size_t n = geometry.vertices.size();
    if (n == 0) {
        Release();
        session = 0;
        return;
    }
    bounds = WindBounds(geometry.vertices);
    const bool tangents = OnePerVertex(geometry.tangents.size(), n);
    const bool texcoords2 = OnePerVertex(geometry.texcoords2.size(), n);
    // An indexed mesh never qualifies, and a change in either optional list forces a rebuild. The
    // dynamic flag is not compared, so a rewrite in place keeps the buffers as they were last
    // created.
    const bool inPlace = static_cast<std::size_t>(mesh.vertexCount) == n && mesh.vaoId != 0 &&
                         mesh.indices == nullptr && mesh.vertices != nullptr &&
                         (mesh.tangents != nullptr) == tangents && hasTexcoords2 == texcoords2;
    if (inPlace) {
        MapVertices(mesh, geometry.vertices, geometry.tangents, geometry.texcoords2, n);
        const int count = static_cast<int>(n);
        // Sizes are in bytes: three floats take 12, two take 8, a colour 4 and a tangent 16, so
        // 300 vertices write 3600 bytes of positions.
        rhi::WriteMeshBuffer(mesh, 0, mesh.vertices, count * 12, 0);
        rhi::WriteMeshBuffer(mesh, 1, mesh.texcoords, count * 8, 0);
        rhi::WriteMeshBuffer(mesh, 2, mesh.normals, count * 12, 0);
        rhi::WriteMeshBuffer(mesh, 3, mesh.colors, count * 4, 0);
        if (mesh.tangents != nullptr) rhi::WriteMeshBuffer(mesh, 4, mesh.tangents, count * 16, 0);
        rhi::WriteMeshBuffer(mesh, 5, mesh.texcoords2, count * 8, 0);
        return;
    }
    Release();
    mesh.vertexCount = static_cast<int>(n);
    // Integer division drops an incomplete last triangle: 301 vertices give 100.
    mesh.triangleCount = static_cast<int>(n / 3);
    hasTexcoords2 = texcoords2;
    AllocateArrays(mesh, n, tangents);
    MapVertices(mesh, geometry.vertices, geometry.tangents, geometry.texcoords2, n);
    session = GpuSession();
    rhi::CreateMeshBuffers(mesh, dynamic);
}

void GpuMesh::UpdateIndexed(const IndexedGeometry& geometry, bool dynamic) {
    const std::size_t n = geometry.vertices.size();
    if (n == 0 || geometry.indices.empty()) {
        Release();
        session = 0;
        return;
    }
    bounds = WindBounds(geometry.vertices);
    Release();
    const bool tangents = OnePerVertex(geometry.tangents.size(), n);
    mesh.vertexCount = static_cast<int>(n);
    mesh.triangleCount = static_cast<int>(geometry.indices.size() / 3);
    hasTexcoords2 = OnePerVertex(geometry.texcoords2.size(), n);
    AllocateArrays(mesh, n, tangents);
    mesh.indices = ZeroArray<unsigned short>(geometry.indices.size());
    std::memcpy(mesh.indices, geometry.indices.data(),
                geometry.indices.size() * sizeof(std::uint16_t));
    MapVertices(mesh, geometry.vertices, geometry.tangents, geometry.texcoords2, n);
    session = GpuSession();
    // A dynamic mesh never tries the pool, and a static one that the pool turns down gets buffers
    // of its own.
    if (dynamic || !rhi::CreatePooledMesh(mesh)) rhi::CreateMeshBuffers(mesh, dynamic);
}

void GpuMesh::Fill(const Geometry& geometry) {
    // Also keeps a negative count from turning into a huge unsigned one in the cast below. Bounds,
    // session and hasTexcoords2 stay as the last update left them.
    if (mesh.vertexCount <= 0) return;
    MapVertices(mesh, geometry.vertices, geometry.tangents, geometry.texcoords2,
                static_cast<std::size_t>(mesh.vertexCount));
}

}  // namespace quorin::core
