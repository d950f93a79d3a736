#pragma once
// What the geometry stream keeps on disk: "TGEO" pages (one detail level of
// one cluster, checked by FNV-1a on every read), the pack files of this run
// in the stream's private temporary folder, deleted once nothing refers to
// them, and the pruning of the per-user ".qrnlod" cook cache.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/gpu_mesh.h"

namespace quorin::core {

// The stream's private temporary folder, shared by the stream and its packs.
// The last reference removes the files still pending, then the folder.
struct CacheDirectory {
    std::filesystem::path folder;
    // false: dying packs queue their file for a flush job. Atomic because the
    // last reference to a pack may go on any thread.
    std::atomic<bool> removeAtOnce{false};
    std::mutex mutex;  // guards pending and flushQueued
    std::vector<std::filesystem::path> pending;
    bool flushQueued = false;
    jobs::JobOwner owner;  // owner of the flush jobs

    CacheDirectory() = default;
    ~CacheDirectory();
    CacheDirectory(const CacheDirectory&) = delete;
    CacheDirectory& operator=(const CacheDirectory&) = delete;
};

// One file of pages. Unless kept, the file goes when the last reference does.
struct CachePack {
    std::shared_ptr<CacheDirectory> directory;  // empty for cook-cache files
    std::filesystem::path path;                 // empty: nothing written, nothing to delete
    bool keep = false;

    CachePack() = default;
    ~CachePack();
    CachePack(const CachePack&) = delete;
    CachePack& operator=(const CachePack&) = delete;
};

// Where one page lies; shared by the prepared geometry, its GPU page and reads.
struct GeometryPageStorage {
    std::shared_ptr<CachePack> pack;
    std::uint64_t offset = 0;  // of the page header in the file
    std::uint64_t size = 0;    // 24 + payload bytes
    std::uint32_t indexCount = 0;
    std::atomic<bool> live{true};  // false once its GPU page died: queued reads skip it
    std::atomic<std::uint64_t> lastWanted{0};
};

inline constexpr std::uint64_t kPageHeaderBytes = 24;
inline constexpr std::uint32_t kPageMaxVertices = 65535;
inline constexpr std::uint32_t kPageMaxIndices = 49152;
inline constexpr std::uint64_t kPageChecksumBasis = 0xcbf29ce484222325ull;

// Appends one page at the stream's position; empty when the stream is not
// open, already failed, or fails while writing.
std::shared_ptr<GeometryPageStorage> WritePage(std::ofstream& out,
                                               const std::shared_ptr<CachePack>& pack,
                                               const IndexedGeometry& page);
// Reads and checks one page; true only when every check passes.
bool ReadPage(std::istream& in, const GeometryPageStorage& storage, IndexedGeometry& page);

// Queues one file job that deletes the directory's pending files.
void Flush(const std::shared_ptr<CacheDirectory>& directory, jobs::Scheduler& scheduler);

// The seeded 64-bit mixing hash that names cook-cache files.
std::uint64_t HashBytes(std::uint64_t seed, const void* data, std::uint64_t length);

// Removes ".tmp" files older than an hour and the oldest ".qrnlod" files
// while the cook cache holds more than 4 GiB. Errors end the scan silently.
void PruneCookCache(const std::filesystem::path& folder);

// The private temporary folder for this user (created owner-only), or empty
// when it cannot be made safe.
std::filesystem::path GeometryTemporaryRoot();

}  // namespace quorin::core
