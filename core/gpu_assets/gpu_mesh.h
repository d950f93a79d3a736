#pragma once
// CPU-built geometry kept on the GPU: terrain sectors, plant prototypes,
// waterfalls, native shapes, levels of detail and stream pages are all
// GpuMesh objects. A GpuMesh remembers the device session that made it, so
// whoever drops it (any thread) routes the release to the right context.

#include <cstdint>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/rhi/types.h"

namespace quorin::core {

// Indexed geometry, the in-memory form of a geometry page. A tangent or
// second-coordinate list counts only when it holds exactly one entry per
// vertex.
struct IndexedGeometry {
    std::vector<Vertex> vertices;
    std::vector<Vector4> tangents;
    std::vector<Vector2> texcoords2;
    std::vector<std::uint16_t> indices;  // three per triangle
};

struct GpuMesh {
    Mesh mesh;
    // The vertices' box, widened across x and z by the wind weight.
    BoundingBox bounds;
    std::uint64_t session = 0;  // 0 while empty
    // Second coordinates from the geometry's own list (true) or (wind weight, 0).
    bool hasTexcoords2 = false;

    GpuMesh() = default;
    ~GpuMesh();
    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;
    GpuMesh(GpuMesh&& other) noexcept;
    GpuMesh& operator=(GpuMesh&& other) noexcept;

    // Shows a non-indexed triangle list: rewrites the buffers in place when
    // the vertex count and attribute set are unchanged, else rebuilds. An
    // empty geometry empties the mesh. Owner thread of the context only.
    void Update(const Geometry& geometry, bool dynamic);
    // Shows an indexed list; always rebuilds, in the shared pool unless dynamic.
    void UpdateIndexed(const IndexedGeometry& geometry, bool dynamic);
    // Maps the first vertexCount vertices into the arrays the mesh already
    // has; no allocation, no GPU work.
    void Fill(const Geometry& geometry);

private:
    void Release();
};

// The wind-widened box of a vertex list (zero box when empty).
BoundingBox WindBounds(const std::vector<Vertex>& vertices);

}  // namespace quorin::core
