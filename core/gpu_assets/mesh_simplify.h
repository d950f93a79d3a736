#pragma once
// Attribute-aware simplification of an indexed triangle list by edge
// collapses, ordered by quadric error (distance to the planes of the removed
// surface) plus the weighted change of each vertex attribute.

#include <cstddef>

namespace quorin::core {

struct SimplifyRequest {
    const unsigned* indices = nullptr;  // three per triangle
    std::size_t indexCount = 0;
    const float* positions = nullptr;  // x, y, z at the start of each vertex record
    std::size_t vertexCount = 0;
    std::size_t positionStride = 0;     // bytes between vertex records
    const float* attributes = nullptr;  // attributeCount floats per vertex
    std::size_t attributeCount = 0;
    const float* weights = nullptr;  // one per attribute
    std::size_t targetIndexCount = 0;
    float targetError = 0.0f;  // relative to the mesh's largest extent
    bool lockBorder = false;   // vertices on open edges never move
    bool prune = false;        // drop separate pieces smaller than the target error
};

// Writes the kept triangles (a subset of the input's, corners renamed to
// surviving vertices) to `destination`, which must hold indexCount entries,
// and returns their index count. Collapses stop at the target index count or
// before one would cost more than the target error; `resultError` (may be
// null) receives the largest error spent, relative like the target. Vertices
// where attribute seams meet, non-manifold edges and (when asked) open edges
// keep their place, so the simplified surface has no cracks.
std::size_t SimplifyWithAttributes(unsigned* destination, const SimplifyRequest& request,
                                   float* resultError);

}  // namespace quorin::core
