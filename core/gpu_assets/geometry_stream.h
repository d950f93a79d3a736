#pragma once
// The renderer's store of cooked geometry. Each frame it picks a detail
// level per visible cluster, keeps the wanted levels on the GPU within a
// memory budget, reads missing levels back from their pages on file jobs
// and uploads them within a per-frame upload budget. Main thread only,
// except for the jobs it starts.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/foundation/jobs.h"
#include "core/gpu_assets/geometry_cook.h"
#include "core/gpu_assets/geometry_page.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/rhi/types.h"

namespace quorin::core {

// One level of one cluster. Dying, it marks its storage dead (queued reads
// skip it) and releases its mesh on the device that made it.
struct GeometryPage {
    GpuMesh mesh;  // resident while its vertex array id is not 0
    std::shared_ptr<GeometryPageStorage> storage;
    std::uint64_t id = 0;
    std::uint64_t bytes = 0;
    std::uint64_t lastDrawn = 0;
    std::uint64_t lastSelected = 0;
    std::uint64_t retryFrame = 0;  // no read before this frame
    float threshold = 0.0f;
    float priority = 0.0f;
    bool pinned = false;  // the coarsest level: uploaded at commit, never evicted
    bool readPending = false;
    std::int32_t failCount = 0;  // at 3 the page is never read again

    GeometryPage() = default;
    ~GeometryPage();
    GeometryPage(const GeometryPage&) = delete;
    GeometryPage& operator=(const GeometryPage&) = delete;
};

struct GeometryCluster {
    BoundingBox bounds;
    std::uint32_t triangles = 0;
    std::int32_t lastLevel = 0;
    std::array<std::shared_ptr<GeometryPage>, 3> levels;  // empty for an absent level
};

struct StreamGeometry {
    BoundingBox bounds;
    std::uint32_t triangles = 0;
    std::uint32_t lodClusters = 0;
    std::uint64_t trackedBy = 0;  // the implementation holding its pages; 0 none
    std::uint64_t pinnedBytes = 0;
    std::uint64_t serial = 0;
    std::vector<GeometryCluster> clusters;
};

// The view against which levels are chosen.
struct Visibility {
    std::array<Vector4, 6> planes{};
    Vector3 eye;
    float range = 0.0f;       // 0 = unlimited
    float pixelScale = 1.0f;  // pixels per world unit at distance 1 (per unit when orthographic)
    bool orthographic = false;
};

struct StreamMetrics {
    std::uint64_t residentBytes = 0;
    std::uint64_t pinnedBytes = 0;
    std::uint64_t budgetBytes = 0;
    std::uint64_t streamedBytes = 0;
    std::uint64_t storageBytes = 0;
    std::uint32_t residentPages = 0;
    std::uint32_t pages = 0;
    std::uint32_t pendingReads = 0;
    std::uint32_t uploads = 0;
    std::uint32_t evictions = 0;
    std::uint32_t fallbacks = 0;
    std::uint32_t failures = 0;
    std::uint32_t noRoom = 0;
    std::uint64_t geometries = 0;
    std::uint64_t clusters = 0;
    std::uint64_t lodClusters = 0;
    std::uint64_t cooksStarted = 0;
    std::uint64_t cacheHits = 0;
    std::uint64_t cacheWrites = 0;
    double prepareMs = 0.0;
    double cookMs = 0.0;
    std::uint32_t cooksInFlight = 0;
};

// One asynchronous cook: `prepared` is written before `done` (release order).
struct GeometryBuild {
    std::atomic<bool> done{false};
    std::shared_ptr<PreparedGeometry> prepared;
};

class GeometryStream {
public:
    std::filesystem::path cacheFolder;  // empty: no cook cache
    bool dynamic = false;               // own dynamic buffers instead of the shared pool
    bool deferDeletes = true;           // dead packs are deleted by a file job

    explicit GeometryStream(jobs::Scheduler& scheduler);
    ~GeometryStream();
    GeometryStream(const GeometryStream&) = delete;
    GeometryStream& operator=(const GeometryStream&) = delete;

    // Registers the geometry's pages; cheap when already registered.
    void Track(StreamGeometry& geometry);
    // The mesh to draw for one cluster now (all zero when nothing is resident),
    // recording which level is wanted. Track the geometry first.
    Mesh Select(GeometryCluster& cluster, const Visibility& view, BoundingBox box, float scale,
                float threshold, bool allowLevels, float weight);
    // Budgets (memory 16..2048 MiB, uploads 1..32 MiB), eviction, uploads of finished reads.
    void BeginFrame(unsigned memoryMiB, unsigned uploadMiB);
    // Issues reads for wanted pages, at most 32 pending.
    void EndFrame();
    const StreamMetrics& Metrics() const;
    // Drops the implementation; the stream makes a new one on next use.
    void Release();

    // Cooks on this thread (clusters over the scheduler) and commits.
    std::shared_ptr<StreamGeometry> Create(const Geometry& geometry, const StreamBuild& build);
    // Empty for a skinned mesh.
    std::shared_ptr<StreamGeometry> Create(const Mesh& mesh, const StreamBuild& build);
    // The cooks of Create for several geometries, side by side (one job each,
    // their clusters over the scheduler too), each ready for Commit; empty
    // where Create would give nothing. Committed in the given order, they are
    // what one Create after another makes. Main thread only.
    std::vector<std::shared_ptr<PreparedGeometry>> CookAll(
        const std::vector<std::pair<const Geometry*, StreamBuild>>& work);
    // Starts a cook job; empty when no cook slot is free, a done build
    // without result for a mesh that cannot be cooked.
    std::shared_ptr<GeometryBuild> CreateAsync(const Mesh& mesh, const StreamBuild& build,
                                               int priority);
    // Whether another Commit fits into this frame; the first always does.
    bool CommitAllowed() const;
    // Uploads the levels needed at once; consumes the prepared level data.
    std::shared_ptr<StreamGeometry> Commit(PreparedGeometry& prepared);

    // Resident cooking (level 0 only, kept in memory), for jobs.
    static std::shared_ptr<PreparedGeometry> PrepareResident(const Geometry& geometry,
                                                             const jobs::JobContext* context);

    // The private pack folder of the current implementation (empty without).
    std::filesystem::path TemporaryFolder() const;

    struct Impl;

private:
    Impl& Ensure();

    jobs::Scheduler& scheduler_;
    std::unique_ptr<Impl> impl_;
};

// Replaces the GPU upload of pages (tests without a GPU); an empty hook
// restores GpuMesh::UpdateIndexed.
using GeometryUploadHook =
    std::function<void(GpuMesh& mesh, const IndexedGeometry& data, bool dynamic)>;
void SetGeometryUploadHook(GeometryUploadHook hook);

}  // namespace quorin::core
