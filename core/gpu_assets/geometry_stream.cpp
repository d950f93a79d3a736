/*
 * Keeps the detail levels that are being drawn in GPU memory within a budget, reading absent ones
 * from pack files in the background. A frame runs BeginFrame, then Select for each cluster to
 * draw, then EndFrame. Select marks the wanted page and returns the best mesh resident now;
 * EndFrame submits file jobs for wanted pages that are absent; the jobs queue their results, and a
 * later BeginFrame uploads them, evicting other pages if it must. The page map holds weak
 * references, so pages live and die with their geometry. Pages and metrics are used without a
 * lock, so these calls must not overlap; jobs share the mutex-guarded results and read count, and
 * a few atomics.
 */
#include "core/gpu_assets/geometry_stream.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/geometry_stream_impl.h"
#include "core/platform/paths.h"

namespace quorin::core {
namespace fs = std::filesystem;

namespace {

// Ids are not reused within a process, so a geometry tracked by a released stream is not taken for
// one of its successor's.
std::atomic<std::uint64_t> nextOwner{1};
std::mutex uploadHookMutex;
GeometryUploadHook uploadHook;

constexpr std::uint64_t kMiB = 1024ull * 1024ull;
constexpr std::uint64_t kMaxPendingReads = 32;

bool Resident(const GeometryPage& page) { return page.mesh.mesh.vaoId != 0; }

constexpr std::string_view kFolderPrefix = "quorin-geometry-";

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

std::int64_t SystemSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// A folder of the older name, "quorin-geometry-<clock>-<n>", says nothing of
// its program, and a program of that build may still run with it: it goes
// only when both its clock and its last change are over a day old and came
// before the system started, since no program running now can have made it.
bool OldFolderOfNoRunningProgram(const fs::path& folder, std::string_view clock) {
    std::uint64_t nanoseconds = 0;
    const auto [end, failure] =
        std::from_chars(clock.data(), clock.data() + clock.size(), nanoseconds);
    // The whole text must be one number that fits 64 bits; any other clock leaves the folder in
    // place, as do an unknown start time and an unreadable change time below.
    if (failure != std::errc() || end != clock.data() + clock.size()) return false;
    const std::int64_t started = platform::SystemStartSeconds();
    if (started <= 0) return false;
    std::error_code error;
    const fs::file_time_type changed = fs::last_write_time(folder, error);
    if (error) return false;
    const std::int64_t changedSeconds =
        SystemSeconds(std::chrono::file_clock::to_sys(changed));
    // The name counts nanoseconds while the other times are in seconds: 1700000000123456789
    // becomes 1700000000.
    const std::int64_t madeSeconds = static_cast<std::int64_t>(nanoseconds / 1000000000ull);
    const std::int64_t dayAgo = SystemSeconds(std::chrono::system_clock::now()) - kDaySeconds;
    return madeSeconds < started && changedSeconds < started && madeSeconds < dayAgo &&
           changedSeconds < dayAgo;
}

// A stream's folder is "quorin-geometry-<pid>-<clock>-<n>". A program that is
// killed cannot remove its own, so each new stream removes those whose
// program no longer runs; left to pile up they fill the disk.
void RemoveFoldersOfEndedPrograms(const fs::path& root) {
    std::vector<fs::path> ended;
    std::error_code error;
    fs::directory_iterator it(root, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = platform::NarrowPath(it->path().filename());
        if (name.rfind(kFolderPrefix, 0) != 0) continue;
        const std::string_view rest = std::string_view(name).substr(kFolderPrefix.size());
        // Numbers joined by dashes; a name of any other shape is not a stream's.
        const auto dashes = std::count(rest.begin(), rest.end(), '-');
        // A name such as "4321-1700000000000000000-2" passes with two dashes. An empty rest has
        // none and fails the first test, so front and back are not called on an empty view.
        if ((dashes != 2 && dashes != 1) ||
            rest.find_first_not_of("0123456789-") != std::string_view::npos ||
            rest.find("--") != std::string_view::npos || rest.front() == '-' ||
            rest.back() == '-') {
            continue;
        }
        if (dashes == 1) {
            std::error_code kind;
            // symlink_status looks at the entry itself, so a link with such a name is not taken
            // for a folder.
            if (it->symlink_status(kind).type() == fs::file_type::directory &&
                OldFolderOfNoRunningProgram(it->path(), rest.substr(0, rest.find('-')))) {
                ended.push_back(it->path());
            }
            continue;
        }
        std::uint32_t pid = 0;
        const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        // Parsing stops at the first dash at the latest, and the shape test has ensured there is
        // one, so reading *end stays inside the name. A number too large for 32 bits fails and the
        // folder stays.
        if (failure != std::errc() || *end != '-') continue;
        // A process id may have been given to another program since; the folder then stays until
        // that one has ended too.
        if (pid == platform::ProcessId() || platform::ProcessRunning(pid)) continue;
        ended.push_back(it->path());
    }
    // Deleted after the scan, because it is unspecified whether a directory iterator still sees
    // entries removed while it runs.
    for (const fs::path& folder : ended) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);  // a link is removed as a link, never followed
    }
}

std::uint64_t SystemClockCount() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

float Distance(const Vector3& eye, const BoundingBox& box) {
    // On each axis the positive term is the gap to the nearer face, and inside the box the zero
    // wins. For a box from 2 to 5, an eye at 1 gives max(1, 0, -4) = 1 and an eye at 3 gives
    // max(-1, 0, -2) = 0.
    const float dx = std::max({box.min.x - eye.x, 0.0f, eye.x - box.max.x});
    const float dy = std::max({box.min.y - eye.y, 0.0f, eye.y - box.max.y});
    const float dz = std::max({box.min.z - eye.z, 0.0f, eye.z - box.max.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void SetGeometryUploadHook(GeometryUploadHook hook) {
    std::lock_guard<std::mutex> lock(uploadHookMutex);
    uploadHook = std::move(hook);
}

void UploadGeometryPage(GpuMesh& mesh, const IndexedGeometry& data, bool dynamic) {
    // The hook is copied under the lock and called without it, so a hook may itself call
    // SetGeometryUploadHook without a deadlock.
    GeometryUploadHook hook;
    {
        std::lock_guard<std::mutex> lock(uploadHookMutex);
        hook = uploadHook;
    }
    if (hook) {
        hook(mesh, data, dynamic);
    } else {
        mesh.UpdateIndexed(data, dynamic);
    }
}

void FreePageArrays(Mesh& mesh) {
    std::free(mesh.vertices);
    std::free(mesh.normals);
    std::free(mesh.texcoords);
    std::free(mesh.texcoords2);
    std::free(mesh.tangents);
    std::free(mesh.colors);
    // The mesh lives on for its GPU buffers, so the pointers are cleared to keep a later release
    // from freeing the arrays twice.
    mesh.vertices = mesh.normals = mesh.texcoords = mesh.texcoords2 = mesh.tangents = nullptr;
    mesh.colors = nullptr;
}

GeometryPage::~GeometryPage() {
    if (storage) storage->live.store(false);
}

GeometryStream::Impl::Impl(jobs::Scheduler& s)
    : scheduler(s),
      id(nextOwner.fetch_add(1)),
      stamp(std::to_string(SystemClockCount())),
      cooksInFlight(std::make_shared<std::atomic<std::uint32_t>>(0)) {
    const fs::path root = GeometryTemporaryRoot();
    // Without a folder the directory stays empty and NewPack returns null.
    if (root.empty()) return;
    RemoveFoldersOfEndedPrograms(root);
    const fs::path folder =
        root / (std::string(kFolderPrefix) + std::to_string(platform::ProcessId()) + "-" + stamp +
                "-" + std::to_string(id));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so the stream does not
    // adopt one it did not make.
    if (fs::create_directory(folder, error) && !error) {
        directory = std::make_shared<CacheDirectory>();
        directory->folder = folder;
    }
}

GeometryStream::Impl::~Impl() {
    // Read jobs use this object directly: none may run past here.
    scheduler.Drain(readOwner);
    // Pages can outlive the stream through their geometry. No result will reach them any more, so
    // the pending mark must not stay set.
    for (auto& [pageId, weak] : pages) {
        if (auto page = weak.lock()) page->readPending = false;
    }
    // Cook jobs touch only their own shared state; making them stale is enough.
    cookOwner.Advance();
}

std::shared_ptr<CachePack> GeometryStream::Impl::NewPack(bool deferDeletes) {
    if (!directory) return nullptr;
    directory->removeAtOnce = !deferDeletes;
    // Files of packs that died since the last flush are queued for deletion before another pack is
    // handed out.
    Flush(directory, scheduler);
    auto pack = std::make_shared<CachePack>();
    pack->directory = directory;
    pack->path = directory->folder / (std::to_string(packCounter++) + ".qrngeo");
    pack->keep = false;
    return pack;
}

void GeometryStream::Impl::Evict(GeometryPage& page) {
    // The counters are unsigned; taking the smaller value keeps a stale count from wrapping
    // around. The page keeps its storage, so it can be read again later.
    metrics.residentBytes -= std::min(metrics.residentBytes, page.bytes);
    if (metrics.residentPages > 0) --metrics.residentPages;
    ++metrics.evictions;
    ReleaseMesh(page.mesh.mesh, page.mesh.session);
    page.mesh.session = 0;
}

bool GeometryStream::Impl::MakeRoom(std::uint64_t bytes, float priority, bool force) {
    // The budget already includes the pinned bytes, so this asks whether the page fits in the part
    // left for streamed pages. With 296 MiB of budget and 40 pinned, a page over 256 MiB is
    // refused before anything is evicted. Zero bytes means trimming only.
    if (bytes != 0 && metrics.budgetBytes < bytes + metrics.pinnedBytes) return false;
    while (std::max(metrics.budgetBytes, metrics.pinnedBytes) < bytes + metrics.residentBytes) {
        GeometryPage* victim = nullptr;
        for (auto& [pageId, weak] : pages) {
            auto page = weak.lock();
            if (!page || !Resident(*page) || page->pinned) continue;
            // The frame number has already gone up when BeginFrame uploads, so a page selected in
            // the frame just finished must still count as recent.
            const bool recent = page->lastSelected + 1 >= frame;
            // The 15 percent margin keeps two pages of similar priority from evicting each other
            // in turn: a recent page of priority 2.0 yields only to one above 2.3.
            if (recent && !force && !(priority > 1.15f * page->priority)) continue;
            // The page unselected for longest goes first; among equals, the one of lowest
            // priority.
            if (victim == nullptr || page->lastSelected < victim->lastSelected ||
                (page->lastSelected == victim->lastSelected && page->priority < victim->priority)) {
                victim = page.get();
            }
        }
        // Pages evicted in earlier rounds stay evicted even though the request fails.
        if (victim == nullptr) return false;
        Evict(*victim);
    }
    return true;
}

// Counts afresh from the map, because a page that dies with its geometry does not tell the stream;
// its expired entry is dropped here as well.
void GeometryStream::Impl::Recount() {
    metrics.residentBytes = metrics.pinnedBytes = metrics.storageBytes = 0;
    metrics.residentPages = metrics.pages = metrics.pendingReads = 0;
    for (auto it = pages.begin(); it != pages.end();) {
        auto page = it->second.lock();
        if (!page) {
            it = pages.erase(it);
            continue;
        }
        ++metrics.pages;
        if (Resident(*page)) {
            ++metrics.residentPages;
            metrics.residentBytes += page->bytes;
            if (page->pinned) metrics.pinnedBytes += page->bytes;
        }
        if (page->storage) metrics.storageBytes += page->storage->size;
        if (page->readPending) ++metrics.pendingReads;
        ++it;
    }
}

GeometryStream::GeometryStream(jobs::Scheduler& scheduler) : scheduler_(scheduler) {}

GeometryStream::~GeometryStream() { Release(); }

GeometryStream::Impl& GeometryStream::Ensure() {
    if (!impl_) impl_ = std::make_unique<Impl>(scheduler_);
    return *impl_;
}

void GeometryStream::Release() {
    // The member is empty before the teardown starts. A later Ensure builds a stream with a new id
    // and a new folder, and geometries must go through Track again.
    std::unique_ptr<Impl> old = std::move(impl_);
    old.reset();
}

fs::path GeometryStream::TemporaryFolder() const {
    return impl_ && impl_->directory ? impl_->directory->folder : fs::path();
}

const StreamMetrics& GeometryStream::Metrics() const {
    static const StreamMetrics none{};
    return impl_ ? impl_->metrics : none;
}

void GeometryStream::Track(StreamGeometry& geometry) {
    Impl& impl = Ensure();
    if (geometry.trackedBy == impl.id) return;
    geometry.trackedBy = impl.id;
    for (GeometryCluster& cluster : geometry.clusters) {
        for (auto& page : cluster.levels) {
            if (!page) continue;
            // A fresh id keeps the page apart from its entry in an earlier stream. Read results
            // carry this id instead of a reference, so a waiting result does not keep its page
            // alive.
            page->id = impl.nextPageId++;
            page->lastDrawn = page->lastSelected = page->retryFrame = 0;
            page->readPending = false;
            impl.pages[page->id] = page;
        }
    }
}

Mesh GeometryStream::Select(GeometryCluster& cluster, const Visibility& view, BoundingBox box,
                            float scale, float threshold, bool allowLevels, float weight) {
    Impl& impl = Ensure();
    // In an orthographic view size does not depend on distance. In perspective the lower limit
    // avoids dividing by zero when the eye is inside the box.
    const float divisor = view.orthographic ? 1.0f : std::max(Distance(view.eye, box), 0.01f);
    const int last = std::clamp(cluster.lastLevel, 0, 2);
    int chosen = 0;
    if (allowLevels && last >= 1) {
        // Goes from coarse to fine and takes the first level whose projected error is small
        // enough; level 0 needs no test. With scale 1, pixelScale 1000, a page threshold of 0.05
        // and a limit of 1, a box 100 away gives 0.5 and passes, while one 20 away gives 2.5 and a
        // finer level is tried.
        for (int level = last; level >= 1; --level) {
            const auto& page = cluster.levels[std::size_t(level)];
            if (page && scale * page->threshold * view.pixelScale / divisor <= threshold) {
                chosen = level;
                break;
            }
        }
    }
    const auto& coarsest = cluster.levels[std::size_t(last)];
    const float coarseThreshold = coarsest ? coarsest->threshold : 0.0f;
    // Ranks clusters by the projected error of their coarsest level, whichever level was chosen.
    // An error of 0.05 at distance 10 with pixelScale 1000 and scale, weight and limit 1 gives
    // 5.1; at distance 100 the 0.51 is raised to 1. The 0.25 keeps a tiny limit from inflating the
    // result.
    float priority =
        std::max(1.0f, (coarseThreshold + 0.001f) * scale * view.pixelScale / divisor) * weight /
        std::max(threshold, 0.25f);
    GeometryPage* page = cluster.levels[std::size_t(chosen)].get();
    if (page != nullptr) {
        // A page selected several times in one frame keeps its highest priority.
        if (page->lastSelected == impl.frame) priority = std::max(priority, page->priority);
        page->lastSelected = impl.frame;
        page->priority = priority;
        // Read jobs compare this with the published frame to drop reads that are no longer wanted.
        if (page->storage) page->storage->lastWanted.store(impl.frame);
        if (Resident(*page)) {
            page->lastDrawn = impl.frame;
            return page->mesh.mesh;
        }
    }
    // While the chosen level is absent, the nearest finer one stands in without losing detail; a
    // coarser one comes second and is counted as a fallback.
    for (int level = chosen - 1; level >= 0; --level) {
        GeometryPage* finer = cluster.levels[std::size_t(level)].get();
        if (finer != nullptr && Resident(*finer)) {
            finer->lastDrawn = impl.frame;
            return finer->mesh.mesh;
        }
    }
    for (int level = chosen + 1; level <= last; ++level) {
        GeometryPage* coarser = cluster.levels[std::size_t(level)].get();
        if (coarser != nullptr && Resident(*coarser)) {
            coarser->lastDrawn = impl.frame;
            ++impl.metrics.fallbacks;
            return coarser->mesh.mesh;
        }
    }
    // An empty mesh means that no level of the cluster is resident yet.
    return Mesh{};
}

void GeometryStream::BeginFrame(unsigned memoryMiB, unsigned uploadMiB) {
    Impl& impl = Ensure();
    ++impl.frame;
    // Jobs read this atomic copy, since the plain frame counter belongs to the calling thread.
    impl.publishedFrame.store(impl.frame);
    if (impl.directory) {
        impl.directory->removeAtOnce = !deferDeletes;
        Flush(impl.directory, impl.scheduler);
    }
    StreamMetrics& m = impl.metrics;
    m.streamedBytes = 0;
    m.noRoom = m.fallbacks = m.uploads = m.evictions = 0;
    // A setting of 0 still gives 1 MiB per frame, and 100 gives 32.
    impl.uploadBudget = std::clamp<std::uint64_t>(uploadMiB, 1, 32) * kMiB;
    m.cooksInFlight = impl.cooksInFlight->load();
    impl.commitBytes = 0;
    impl.commits = 0;
    impl.commitMs = 0.0;
    // Must come before the budget is set, because the pinned bytes are added on top: a setting of
    // 256 with 40 MiB pinned gives 296.
    impl.Recount();
    m.budgetBytes = std::clamp<std::uint64_t>(memoryMiB, 16, 2048) * kMiB + m.pinnedBytes;
    // Trims to a budget that may have shrunk since the last frame; force lets recently selected
    // pages go too.
    impl.MakeRoom(0, 0.0f, true);

    for (auto& [pageId, weak] : impl.pages) {
        auto page = weak.lock();
        if (!page || !Resident(*page) || page->pinned) continue;
        // Long unused pages go even when there is room: one last selected in frame 100 is evicted
        // in frame 221.
        if (page->lastSelected + 120 < impl.frame) impl.Evict(*page);
    }

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Impl::Result result;
        {
            // The lock covers just the queue, so finishing jobs are not held up by evictions and
            // uploads.
            std::lock_guard<std::mutex> lock(impl.mutex);
            if (impl.results.empty()) break;
            const std::uint64_t size = LevelGpuBytes(impl.results.front().data);
            // The first upload of a frame always goes: a page larger than the
            // whole budget would otherwise block the queue for good.
            if (m.uploads > 0 && m.streamedBytes + size > impl.uploadBudget) break;
            result = std::move(impl.results.front());
            impl.results.pop_front();
        }
        auto found = impl.pages.find(result.id);
        if (found == impl.pages.end()) continue;
        auto page = found->second.lock();
        if (!page) continue;
        // Cleared before the tests below can skip the result; otherwise EndFrame would not ask for
        // this page again.
        page->readPending = false;
        // Dropped without counting as a failure, so the page may be requested again at once. One
        // last selected in frame 10 is still uploaded in frame 12, but not in 13.
        if (result.skipped || page->lastSelected + 2 < impl.frame) continue;
        if (!result.ok) {
            // EndFrame stops asking after the third failure, so a damaged page is not read for
            // ever.
            ++page->failCount;
            page->retryFrame = impl.frame + 120;
            ++m.failures;
            continue;
        }
        if (Resident(*page)) continue;
        if (!impl.MakeRoom(page->bytes, page->priority, false)) {
            // Lack of room is no fault of the page: it waits 15 frames and its failure count stays
            // as it is.
            page->retryFrame = impl.frame + 15;
            ++m.noRoom;
            continue;
        }
        UploadGeometryPage(page->mesh, result.data, dynamic);
        FreePageArrays(page->mesh.mesh);
        if (Resident(*page)) {
            ++m.residentPages;
            m.residentBytes += page->bytes;
            ++m.uploads;
            m.streamedBytes += page->bytes;
            const double elapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            // Tested after an upload, so a slow frame still makes progress; the remaining results
            // wait in the queue for the next frame.
            if (elapsed > 2.0) break;
        } else {
            ++page->failCount;
            page->retryFrame = impl.frame + 120;
        }
    }
}

void GeometryStream::EndFrame() {
    if (!impl_) return;
    Impl& impl = *impl_;
    impl.Recount();
    std::vector<std::shared_ptr<GeometryPage>> candidates;
    for (auto& [pageId, weak] : impl.pages) {
        auto page = weak.lock();
        if (!page || page->lastSelected != impl.frame || page->pinned || Resident(*page)) continue;
        if (page->readPending || !page->storage || page->failCount > 2) continue;
        if (impl.frame < page->retryFrame) continue;
        // Such a page would be refused by MakeRoom anyway, so reading it would be wasted.
        if (impl.metrics.budgetBytes < impl.metrics.pinnedBytes + page->bytes) continue;
        candidates.push_back(std::move(page));
    }
    // The limits below may cut the list short, so the most urgent pages come first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a->priority > b->priority; });
    // Held across the submissions, since readsInFlight and results are shared with the jobs. Each
    // job takes the same mutex at its end, so Submit must not run it on this thread.
    std::lock_guard<std::mutex> lock(impl.mutex);
    std::uint32_t pending = impl.metrics.pendingReads;
    for (const auto& page : candidates) {
        if (pending >= kMaxPendingReads) break;
        // Bounds the decoded pages held in memory: waiting results and running reads together stay
        // at 32 or fewer, even when uploads fall behind.
        if (impl.results.size() + impl.readsInFlight > kMaxPendingReads - 1) break;
        ++impl.readsInFlight;
        Impl* owner = &impl;
        const std::uint64_t pageId = page->id;
        // The job's share of the storage keeps its pack alive, and with it the file, even if the
        // page dies meanwhile.
        std::shared_ptr<GeometryPageStorage> storage = page->storage;
        const bool queued = impl.scheduler.Submit(
            jobs::Queue::File, impl.readOwner, 0,
            [owner, pageId, storage](const jobs::JobContext& context) {
                Impl::Result result;
                result.id = pageId;
                if (context.Stale() || !storage->live.load() ||
                    owner->publishedFrame.load() > storage->lastWanted.load() + 2) {
                    result.skipped = true;
                } else {
                    // Opening and decoding can throw, for instance when memory runs out. An
                    // exception leaving the job would skip the lines that queue the result and
                    // lower the count.
                    try {
                        if (storage->pack) {
                            std::ifstream in(storage->pack->path, std::ios::binary);
                            if (in.is_open()) result.ok = ReadPage(in, *storage, result.data);
                        }
                    } catch (...) {
                        result.ok = false;
                    }
                }
                std::lock_guard<std::mutex> resultLock(owner->mutex);
                // Skipped and failed reads are queued too, because BeginFrame clears the page's
                // pending mark only when a result arrives.
                owner->results.push_back(std::move(result));
                --owner->readsInFlight;
            });
        if (!queued) {
            // A refused job will not lower the count itself, and a count left too high would
            // shrink the read limit for good.
            --impl.readsInFlight;
            break;
        }
        page->readPending = true;
        ++pending;
    }
    impl.metrics.pendingReads = pending;
}

}  // namespace quorin::core
