#pragma once
// Packed static meshes: small indexed meshes share a few large pools (one
// vertex array, one buffer per attribute stream, one 16-bit index buffer),
// drawn with a base vertex so their own indices stay unchanged. Freed ranges
// are reused only after the GPU has retired the frame that freed them. Main
// thread only.

#include <map>

#include "core/rhi/types.h"

namespace quorin::core::rhi {

// Packs the mesh and points it at its pool; false (mesh unchanged) when
// pooling is off ("QUORIN_DEPOSITO" starting with '0'), the mesh does not
// qualify or no space could be made.
bool CreatePooledMesh(Mesh& mesh);
// Retires the mesh's ranges and frees its CPU arrays; the record is not cleared.
void ReleasePooledMesh(Mesh mesh);

namespace detail {

// Capacities of every pool.
inline constexpr int kPoolVertices = 0x100000;
inline constexpr int kPoolIndices = 0x600000;

// Free space of one buffer as disjoint element ranges, kept by start and by
// length so the smallest adequate range (oldest among equals) is found fast.
class Ranges {
public:
    // Takes the front of the best-fitting range.
    bool Take(int length, int& first);
    // Frees a range, merging it with free neighbours on both sides.
    void Give(int first, int length);
    void Reset(int length);
    const std::map<int, int>& ByStart() const { return byStart_; }

private:
    void EraseLength(int length, int first);
    std::map<int, int> byStart_;
    std::multimap<int, int> byLength_;
};

// Pools made so far (for tests and statistics).
int PoolCount();

}  // namespace detail

}  // namespace quorin::core::rhi
