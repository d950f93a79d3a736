#pragma once
// Cutting an indexed triangle list into parts that 16-bit indices can hold,
// as both the engine's model reader and the asset compiler draw meshes with
// unsigned short indices. Pure function; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorin::core {

// One part of a cut triangle list.
struct IndexBand {
    std::vector<std::uint32_t> vertices;  // source vertices, in the order of first use
    std::vector<std::uint16_t> indices;   // the part's triangles, numbered into `vertices`
};

// Cuts `indices` (whole triangles; every index below `vertexCount`) greedily
// in triangle order: a band is closed when the next triangle's new vertices
// would take it past `mostVertices` (1 to 65,536; at least 3 for a triangle
// to fit). Every triangle lands in exactly one band, in order; a vertex used
// by two bands appears in both. No bands for no triangles.
std::vector<IndexBand> CutIntoBands(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                                    std::uint32_t mostVertices);

}  // namespace quorin::core
