#pragma once
// Cutting an indexed triangle list into parts that 16-bit indices can hold,
// as both the engine's model reader and the asset compiler draw meshes with
// unsigned short indices. Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorin::core {

// One part of a cut triangle list.
struct IndexBand {
    std::vector<std::uint32_t> vertices;  // the source vertices its triangles use, each once
    std::vector<std::uint16_t> indices;   // the part's triangles, numbered into `vertices`
};

// Cuts `indices` (whole triangles; every index below `vertexCount`) greedily
// in triangle order: a band is closed when the next triangle's new vertices
// would take it past `mostVertices` (1 to 65,536; at least 3 for a triangle
// to fit). Every triangle lands in exactly one band, in order, and a band's
// vertices are numbered in the order of first use; a vertex used by two bands
// appears in both. No bands for no triangles.
std::vector<IndexBand> CutIntoBands(std::span<const std::uint32_t> indices, std::size_t vertexCount,
                                    std::uint32_t mostVertices);

// Cuts `indices` (same contract as CutIntoBands) into bands of triangles that
// share vertices, whatever order the file lists them in and whatever numbers
// it gives the vertices. When the cut in file order repeats at most one
// vertex in sixteen it is kept as it is. Otherwise the triangles are grouped
// by the vertices they share: the vertices are gathered into small patches of
// neighbours, the patches are taken breadth first across the surface, and
// each band is a stretch of that walk, so that only the vertices where one
// band meets the next are repeated. A band then takes triangles out of file
// order, but its own triangles keep their relative order, and its vertices
// are in the order of their numbers. Bands too small for the walk
// (one vertex's neighbours alone filling a band) get the cut in file order.
// The same input always gives the same bands.
std::vector<IndexBand> GroupIntoBands(std::span<const std::uint32_t> indices,
                                      std::size_t vertexCount, std::uint32_t mostVertices);

// GroupIntoBands for indices not known to lie below `vertexCount`, checked
// as the grouping reads them rather than in a pass of their own: when they
// all do, `largest` is the largest of them and the bands are
// GroupIntoBands's; when one does not, `largest` is at least `vertexCount`
// and there are no bands.
std::vector<IndexBand> GroupIntoBandsChecked(std::span<const std::uint32_t> indices,
                                             std::size_t vertexCount, std::uint32_t mostVertices,
                                             std::uint32_t& largest);

}  // namespace quorin::core
