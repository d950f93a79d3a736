// The ways into the geometry stream: cooking on the calling thread, cooking
// on a job that first tries the per-user cook cache, and the commit that
// puts a cook's coarsest levels on the GPU.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/gpu_assets/geometry_stream.h"
#include "core/gpu_assets/geometry_stream_impl.h"
#include "core/gpu_assets/mesh_lod.h"

namespace quorin::core {
namespace fs = std::filesystem;

namespace {

// A cook turns a mesh or geometry into a PreparedGeometry, and Commit turns that into a
// StreamGeometry with pages on the GPU. Create runs both steps in one call, while CookAll stops
// after the cook. CreateAsync hands a private MeshCopy to a compute job, which fills the returned
// GeometryBuild; the caller waits for its done flag and then commits, asking CommitAllowed first
// to spread commits over frames. The job ends through CookEnd, whichever way it leaves. Counters,
// budgets and cook slots live in the Impl and are changed on the main thread, except for the
// atomic slot count that finishing jobs lower.
std::atomic<std::uint64_t> nextSerial{1};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// What a job cook takes of the caller's mesh, so the caller may change or
// free it at once. `mesh` points into the copies; never copy this record.
struct MeshCopy {
    std::vector<float> positions, normals, texcoords, texcoords2, tangents;
    std::vector<unsigned char> colors;
    std::vector<unsigned short> indices;
    Mesh mesh;

    // Sizes follow from the counts: 4 vertices and 2 triangles give 12 position floats and 6
    // indices. A negative count copies nothing, and an attribute the source lacks stays empty.
    MeshCopy(const Mesh& source, bool withTangents) {
        const std::size_t n = std::size_t(std::max(source.vertexCount, 0));
        const std::size_t t = std::size_t(std::max(source.triangleCount, 0));
        auto take = [](auto& to, const auto* from, std::size_t count) {
            if (from != nullptr && count > 0) to.assign(from, from + count);
        };
        take(positions, source.vertices, n * 3);
        take(normals, source.normals, n * 3);
        take(texcoords, source.texcoords, n * 2);
        take(texcoords2, source.texcoords2, n * 2);
        if (withTangents) take(tangents, source.tangents, n * 4);
        take(colors, source.colors, n * 4);
        take(indices, source.indices, t * 3);
        mesh.vertexCount = source.vertexCount;
        mesh.triangleCount = source.triangleCount;
        // An empty list must give null, because a null pointer is how the mesh marks an absent
        // attribute. The vectors must not be resized after this, or the pointers dangle.
        auto point = [](auto& list) { return list.empty() ? nullptr : list.data(); };
        mesh.vertices = point(positions);
        mesh.normals = point(normals);
        mesh.texcoords = point(texcoords);
        mesh.texcoords2 = point(texcoords2);
        mesh.tangents = point(tangents);
        mesh.colors = point(colors);
        mesh.indices = point(indices);
    }
    // A copied record's mesh would still point into the vectors of the record it came from.
    MeshCopy(const MeshCopy&) = delete;
    MeshCopy& operator=(const MeshCopy&) = delete;
};

// The last step of a cook job. The scheduler drops a job whose owner was
// advanced without calling it (and discards queued jobs when it stops); the
// build must still end done and its slot be freed, so the step also runs when
// the job's function object goes away uncalled.
struct CookEnd {
    std::shared_ptr<GeometryBuild> build;
    std::shared_ptr<std::atomic<std::uint32_t>> cooksInFlight;
    // Makes the normal call and the destructor's call count once; otherwise the slot would be
    // freed twice and a good result overwritten with null.
    bool finished = false;

    // The result is stored and the slot freed before the release store, so a caller that sees done
    // (with acquire) also sees both.
    void Finish(std::shared_ptr<PreparedGeometry> result) {
        if (finished) return;
        finished = true;
        build->prepared = std::move(result);
        cooksInFlight->fetch_sub(1);
        build->done.store(true, std::memory_order_release);
    }
    ~CookEnd() { Finish(nullptr); }
};

// The parts that matter are behind shared pointers, so copies of the job share one mesh copy and
// one end step, and the destructor of CookEnd waits for the last of them.
struct CookJob {
    std::shared_ptr<MeshCopy> copy;
    std::shared_ptr<CachePack> pack;  // the temporary-folder pack (may be empty)
    std::shared_ptr<CookEnd> end;
    StreamBuild options;
    fs::path folder;  // empty: no cook cache
    std::string name;

    // Returns the cached cook, or cooks and stores one. Null means that the job went stale, the
    // cook gave nothing or its pages could not be written; the caller then cooks without the cache
    // unless stale.
    std::shared_ptr<PreparedGeometry> FromCache(const jobs::JobContext& context) const {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t key = CookKey(copy->mesh, options);
        const fs::path file = folder / CookFileName(key);
        std::shared_ptr<PreparedGeometry> result;
        {
            std::ifstream in(file, std::ios::binary);
            if (in.is_open()) {
                // The vertex and triangle counts are handed over besides the key, so the loader
                // can compare them with the mesh. An empty result is treated as a miss.
                result = LoadCookedGeometry(in, file, key, copy->mesh.vertexCount,
                                            copy->mesh.triangleCount, options.keepFullDetail != 0);
            }
        }
        if (result) {
            std::error_code ignored;
            // Moves the file's time to its last use instead of its creation. A failure is ignored,
            // since the loaded result is good either way.
            fs::last_write_time(file, fs::file_time_type::clock::now(), ignored);
            result->cookMs = MillisecondsSince(start);
            return result;
        }
        if (context.Stale()) return nullptr;
        auto temporary = std::make_shared<CachePack>();
        // Stamp and sequence number in the name keep two jobs cooking the same key from writing to
        // one file.
        temporary->path = folder / (CookKeyDigits(key) + "." + name + ".tmp");
        CookedHeader header;
        header.key = key;
        header.meshVertices = copy->mesh.vertexCount;
        header.meshTriangles = copy->mesh.triangleCount;
        const Geometry geometry = ReadMeshGeometry(copy->mesh, options.tangents != 0);
        result = Cook(geometry, options, temporary, nullptr, &context, &header);
        if (!result || !result->pagesWritten) return nullptr;
        std::error_code error;
        // The file gets its final name only once the cook is complete, so a lookup by key does not
        // find a half-written one. If the rename fails, the result is still returned and reads its
        // pages from the temporary path.
        fs::rename(temporary->path, file, error);
        if (!error) {
            // Every page's storage shares this pack, so they follow the rename.
            temporary->path = file;
            temporary->keep = true;
            result->cached = true;
        }
        result->cookMs = MillisecondsSince(start);
        return result;
    }

    void operator()(const jobs::JobContext& context) const {
        std::shared_ptr<PreparedGeometry> result;
        // An exception ends as a build without result, the same as a failed cook, and Finish still
        // runs below.
        try {
            if (!folder.empty()) result = FromCache(context);
            if (!result && !context.Stale()) {
                const Geometry geometry = ReadMeshGeometry(copy->mesh, options.tangents != 0);
                result = Cook(geometry, options, pack, nullptr, &context, nullptr);
            }
        } catch (...) {
            result = nullptr;
        }
        end->Finish(std::move(result));
    }
};

}  // namespace

// Touches no Impl and passes neither pack nor scheduler, so a job can call it without a stream.
std::shared_ptr<PreparedGeometry> GeometryStream::PrepareResident(const Geometry& geometry,
                                                                  const jobs::JobContext* context) {
    StreamBuild build;
    build.lods = 0;
    build.keepFullDetail = 1;
    build.tangents = 0;
    build.prune = 0;
    build.groupSize = 3;
    build.clusterTriangles = 2048;
    return Cook(geometry, build, nullptr, nullptr, context, nullptr);
}

// The cook's time is added to prepareMs here because it blocked the caller; Commit adds its own
// share. An asynchronous cook shows up in cookMs only.
std::shared_ptr<StreamGeometry> GeometryStream::Create(const Geometry& geometry,
                                                       const StreamBuild& build) {
    Impl& impl = Ensure();
    auto prepared =
        Cook(geometry, build, impl.NewPack(deferDeletes), &impl.scheduler, nullptr, nullptr);
    if (!prepared) return nullptr;
    impl.metrics.prepareMs += prepared->cookMs;
    return Commit(*prepared);
}

// The geometry pointers must not be null and must stay valid until the call returns. A failed cook
// leaves an empty entry, so results keep the indices of the work list.
std::vector<std::shared_ptr<PreparedGeometry>> GeometryStream::CookAll(
    const std::vector<std::pair<const Geometry*, StreamBuild>>& work) {
    if (work.empty()) return {};
    Impl& impl = Ensure();
    // The packs are named here, in order, so their files are the ones that
    // cooking one after another would make.
    std::vector<std::shared_ptr<CachePack>> packs;
    packs.reserve(work.size());
    for (std::size_t i = 0; i < work.size(); ++i) packs.push_back(impl.NewPack(deferDeletes));
    std::vector<std::shared_ptr<PreparedGeometry>> prepared(work.size());
    // Each iteration writes only its own element of a vector that is already full size, so no lock
    // is needed. The metrics are not atomic and wait until after the loop.
    impl.scheduler.ParallelFor(work.size(), [&](std::uint64_t i) {
        prepared[i] =
            Cook(*work[i].first, work[i].second, packs[i], &impl.scheduler, nullptr, nullptr);
    });
    // Sums the single cook times, not the elapsed time: two cooks of 10 ms side by side add 20 ms.
    for (const auto& cooked : prepared)
        if (cooked) impl.metrics.prepareMs += cooked->cookMs;
    return prepared;
}

std::shared_ptr<StreamGeometry> GeometryStream::Create(const Mesh& mesh, const StreamBuild& build) {
    if (MeshSkinned(mesh)) return nullptr;
    const auto start = std::chrono::steady_clock::now();
    const Geometry geometry = ReadMeshGeometry(mesh, build.tangents != 0);
    Impl& impl = Ensure();
    impl.metrics.prepareMs += MillisecondsSince(start);
    return Create(geometry, build);
}

// Null means ask again later; a build that is done with nothing prepared means asking again is
// pointless for this mesh.
std::shared_ptr<GeometryBuild> GeometryStream::CreateAsync(const Mesh& mesh,
                                                           const StreamBuild& build, int priority) {
    Impl& impl = Ensure();
    auto result = std::make_shared<GeometryBuild>();
    if (MeshSkinned(mesh) || mesh.vertices == nullptr || mesh.vertexCount < 1 ||
        mesh.triangleCount < 1) {
        result->done.store(true, std::memory_order_release);
        return result;
    }
    // Leaves one CPU thread free of cooks but allows at least one: 8 threads give 7 slots, 1
    // thread gives 1.
    if (impl.cookSlots == 0) impl.cookSlots = std::max(impl.scheduler.CpuThreads(), 2u) - 1;
    // Check and increment are separate steps, which holds because only the main thread raises the
    // count; jobs can only lower it meanwhile.
    if (impl.cooksInFlight->load() >= impl.cookSlots) return nullptr;
    const auto start = std::chrono::steady_clock::now();
    // Runs once per folder. A folder that could not be made is not tried again until cacheFolder
    // changes, and cooks go without the cache until then.
    if (!cacheFolder.empty() && cacheFolder != impl.cacheFolderSeen) {
        std::error_code ignored;
        fs::create_directories(cacheFolder, ignored);
        impl.cacheFolderSeen = cacheFolder;
        impl.cacheReady = fs::is_directory(cacheFolder, ignored);
        if (impl.cacheReady) {
            // The job takes its own copy of the path, as cacheFolder may change while it is
            // queued.
            const fs::path folder = cacheFolder;
            impl.scheduler.Submit(jobs::Queue::File, impl.cookOwner, -1000,
                                  [folder](const jobs::JobContext&) { PruneCookCache(folder); });
        }
    }
    CookJob job;
    job.copy = std::make_shared<MeshCopy>(mesh, build.tangents != 0);
    job.pack = impl.NewPack(deferDeletes);
    job.end = std::make_shared<CookEnd>();
    job.end->build = result;
    job.end->cooksInFlight = impl.cooksInFlight;
    job.options = build;
    if (impl.cacheReady && !cacheFolder.empty()) job.folder = impl.cacheFolderSeen;
    job.name = impl.stamp + "-" + std::to_string(impl.cookSequence++);
    // Counted before Submit, since the job may finish before Submit returns and would take the
    // unsigned count below zero.
    impl.cooksInFlight->fetch_add(1);
    // While this reference is held, the destructor of CookEnd cannot run; for a refused job the
    // reset below lets it go before null is returned.
    std::shared_ptr<CookEnd> end = job.end;
    const bool queued = impl.scheduler.Submit(jobs::Queue::Compute, impl.cookOwner,
                                              std::clamp(priority, -1000000, 999), std::move(job));
    if (!queued) {
        // The refused job already ran its end step; the caller gets nothing
        // and asks again later.
        end.reset();
        return nullptr;
    }
    ++impl.metrics.cooksStarted;
    impl.metrics.prepareMs += MillisecondsSince(start);
    return result;
}

// Looks at what is already committed, not at the size of the next one. With a 4 MiB budget and
// commits of 3 MiB, the second is allowed (3 < 4) and the third is not (6).
bool GeometryStream::CommitAllowed() const {
    if (!impl_ || impl_->commits == 0) return true;
    return impl_->commitBytes < impl_->uploadBudget && impl_->commitMs < 2.0;
}

// Moves the storage out and empties the level data, so a prepared geometry can be committed only
// once.
std::shared_ptr<StreamGeometry> GeometryStream::Commit(PreparedGeometry& prepared) {
    if (prepared.clusters.empty()) return nullptr;
    Impl& impl = Ensure();
    const auto start = std::chrono::steady_clock::now();
    auto geometry = std::make_shared<StreamGeometry>();
    geometry->bounds = prepared.bounds;
    geometry->triangles = prepared.triangles;
    geometry->lodClusters = prepared.lodClusters;
    geometry->serial = nextSerial.fetch_add(1);
    geometry->clusters.resize(prepared.clusters.size());
    for (std::size_t i = 0; i < prepared.clusters.size(); ++i) {
        PreparedCluster& source = prepared.clusters[i];
        GeometryCluster& cluster = geometry->clusters[i];
        cluster.bounds = source.bounds;
        cluster.triangles = source.triangles;
        cluster.lastLevel = std::clamp(source.lastLevel, 0, 2);
        // Level 0 is the finest and lastLevel the coarsest. With lastLevel 2, levels 0 and 1 can
        // be streamed and 2 is pinned; with lastLevel 0, the single page is pinned and takes the
        // coarse data.
        for (std::size_t level = 0; level <= std::size_t(cluster.lastLevel); ++level) {
            if (source.levelBytes[level] == 0) continue;
            auto page = std::make_shared<GeometryPage>();
            page->bytes = source.levelBytes[level];
            page->threshold = source.threshold[level];
            page->pinned = level == std::size_t(cluster.lastLevel);
            page->storage = std::move(source.storage[level]);
            if (page->pinned) {
                UploadGeometryPage(page->mesh, source.coarse, dynamic);
                FreePageArrays(page->mesh.mesh);
            } else if (!page->storage) {
                // Without storage there is nothing to read back, so the page starts at the count
                // that stops reads.
                page->failCount = 3;
                ++impl.metrics.failures;
            }
            // Full detail kept in memory by the cook goes up at once. A pinned level 0 is left out
            // because it was uploaded just above.
            if (level == 0 && !page->pinned && !source.fine.vertices.empty()) {
                UploadGeometryPage(page->mesh, source.fine, dynamic);
                FreePageArrays(page->mesh.mesh);
            }
            // Only pages that really got a vertex array count toward the frame's upload and the
            // pinned total.
            if (page->mesh.mesh.vaoId != 0) {
                impl.commitBytes += page->bytes;
                if (page->pinned) geometry->pinnedBytes += page->bytes;
            }
            cluster.levels[level] = std::move(page);
        }
        source.coarse = IndexedGeometry{};
        source.fine = IndexedGeometry{};
    }
    ++impl.commits;
    if (prepared.fromCache) ++impl.metrics.cacheHits;
    if (prepared.cached) ++impl.metrics.cacheWrites;
    Track(*geometry);
    if (prepared.keepFullDetail) {
        for (GeometryCluster& cluster : geometry->clusters) {
            GeometryPage* page = cluster.levels[0].get();
            if (page == nullptr || page->pinned || page->mesh.mesh.vaoId == 0) continue;
            // A page uploaded just now would otherwise look undrawn since frame 0; the stamps and
            // priority make it count as in use this frame.
            page->priority = 4.0f;
            page->lastDrawn = page->lastSelected = impl.frame;
        }
    }
    ++impl.metrics.geometries;
    impl.metrics.clusters += geometry->clusters.size();
    impl.metrics.lodClusters += prepared.lodClusters;
    const double elapsed = MillisecondsSince(start);
    impl.commitMs += elapsed;
    impl.metrics.prepareMs += elapsed;
    impl.metrics.cookMs += prepared.cookMs;
    return geometry;
}

}  // namespace quorin::core
