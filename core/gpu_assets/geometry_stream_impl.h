#pragma once
// Private state of GeometryStream, shared by its residency and its creation
// sources.

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/gpu_assets/geometry_stream.h"

namespace quorin::core {

struct GeometryStream::Impl {
    struct Result {
        std::uint64_t id = 0;
        IndexedGeometry data;
        bool ok = false;
        bool skipped = false;
    };

    explicit Impl(jobs::Scheduler& scheduler);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::shared_ptr<CachePack> NewPack(bool deferDeletes);
    bool MakeRoom(std::uint64_t bytes, float priority, bool force);
    void Evict(GeometryPage& page);
    void Recount();

    jobs::Scheduler& scheduler;
    std::uint64_t id = 0;
    std::uint64_t nextPageId = 1;
    std::uint64_t packCounter = 1;
    std::uint64_t frame = 0;
    std::uint64_t uploadBudget = 0x400000;
    std::atomic<std::uint64_t> publishedFrame{0};
    std::shared_ptr<CacheDirectory> directory;
    // Ordered by id, so eviction ties always pick the same victim.
    std::map<std::uint64_t, std::weak_ptr<GeometryPage>> pages;
    StreamMetrics metrics;
    jobs::JobOwner readOwner;
    std::uint64_t readsInFlight = 0;  // guarded by mutex
    std::mutex mutex;
    std::deque<Result> results;  // guarded by mutex
    jobs::JobOwner cookOwner;
    std::filesystem::path cacheFolderSeen;
    bool cacheReady = false;
    std::uint64_t cookSequence = 1;
    std::string stamp;
    std::uint64_t commitBytes = 0;
    std::uint32_t commits = 0;
    double commitMs = 0.0;
    std::uint32_t cookSlots = 0;
    std::shared_ptr<std::atomic<std::uint32_t>> cooksInFlight;
};

// Uploads through the test hook when one is set, else GpuMesh::UpdateIndexed.
void UploadGeometryPage(GpuMesh& mesh, const IndexedGeometry& data, bool dynamic);
// Frees the vertex arrays a resident page no longer needs on the CPU.
void FreePageArrays(Mesh& mesh);

}  // namespace quorin::core
