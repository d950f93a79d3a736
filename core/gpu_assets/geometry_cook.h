#pragma once
// Cooking a CPU triangle list into clusters of up to three detail levels:
// triangles are grouped along a Morton curve, each cluster gets its coarser
// levels, every level is welded into an indexed page, the coarsest level
// stays in memory and the others go to a pack or a ".qrnlod" cook-cache file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/geometry_page.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/rhi/types.h"

namespace quorin::core {

// The options of one cook; every field enters the cook key.
struct StreamBuild {
    std::uint8_t lods = 0;                 // build levels 1 and 2
    std::uint8_t keepFullDetail = 0;       // keep level 0 in memory too
    std::uint8_t tangents = 0;             // carry tangents when converting a Mesh
    std::uint8_t prune = 0;                // drop small separate pieces in the coarser levels
    std::int32_t groupSize = 3;            // vertices that always stay together: 3 or 24
    std::int32_t clusterTriangles = 2048;  // used clamped to 128..16384
};

struct PreparedCluster {
    BoundingBox bounds;
    std::uint32_t triangles = 0;
    std::int32_t lastLevel = 0;
    std::array<float, 3> threshold{0.0f, 0.0f, 0.0f};  // never decreasing with the level
    std::array<std::uint64_t, 3> levelBytes{0, 0, 0};  // GPU bytes; 0 = absent
    std::array<std::shared_ptr<GeometryPageStorage>, 3> storage;
    IndexedGeometry coarse;  // level lastLevel
    IndexedGeometry fine;    // level 0 under keepFullDetail when lastLevel > 0
};

struct PreparedGeometry {
    BoundingBox bounds;
    std::uint32_t triangles = 0;
    std::uint32_t lodClusters = 0;
    bool keepFullDetail = false;
    bool pagesWritten = false;  // the pack's file was completely written and closed
    bool fromCache = false;
    bool cached = false;
    double cookMs = 0.0;
    std::vector<PreparedCluster> clusters;
};

// The cook-cache header; magic, version, key and the source counts come from
// the caller, the cook fills in the rest.
struct CookedHeader {
    char magic[4] = {'Q', 'L', 'O', 'D'};
    std::uint32_t version = 1;
    std::uint64_t key = 0;
    std::int32_t meshVertices = 0;
    std::int32_t meshTriangles = 0;
    std::uint32_t triangles = 0;
    std::uint32_t clusterCount = 0;
    BoundingBox bounds;
};

inline constexpr std::uint64_t kCookedHeaderBytes = 56;
inline constexpr std::uint64_t kCookedClusterBytes = 128;
inline constexpr std::uint64_t kCookedTrailerBytes = 16;

// Empty for an empty input, a vertex count not a multiple of 3, or a
// cancelled cook. `pack` may be empty (nothing written); a scheduler spreads
// the clusters; a context makes it cancellable; a header asks for a whole
// cook-cache file.
std::shared_ptr<PreparedGeometry> Cook(const Geometry& geometry, const StreamBuild& build,
                                       const std::shared_ptr<CachePack>& pack,
                                       jobs::Scheduler* scheduler, const jobs::JobContext* context,
                                       const CookedHeader* header);

// The wind-widened box of the geometry's vertices.
BoundingBox Bounds(const Geometry& geometry);
// The all-zero box without vertices, else Bounds.
BoundingBox GeometryBounds(const Geometry& geometry);

// GPU bytes of one indexed level.
std::uint64_t LevelGpuBytes(const IndexedGeometry& level);

// The key that names a mesh's cook-cache file.
std::uint64_t CookKey(const Mesh& mesh, const StreamBuild& build);
// The key as 16 lower-case hexadecimal digits.
std::string CookKeyDigits(std::uint64_t key);
// The key's file name, digits then ".qrnlod".
std::string CookFileName(std::uint64_t key);

// Reads a cook-cache file: the tail, the cluster table, and the pages needed
// at once (the coarsest of every cluster, and level 0 under keepFullDetail).
// Empty on any failed check (a miss). All pages share one kept pack on `path`.
std::shared_ptr<PreparedGeometry> LoadCookedGeometry(std::istream& in,
                                                     const std::filesystem::path& path,
                                                     std::uint64_t key, std::int32_t meshVertices,
                                                     std::int32_t meshTriangles,
                                                     bool keepFullDetail);

}  // namespace quorin::core
