/*
 * Keeps a table of partially resident textures and moves each one between a fixed coarse floor
 * level and finer levels read from its cooked file. Requests only record the finest level wanted
 * in the current frame; UpdateTextureStreaming later compares that with the resident base level
 * and submits a read or uploads the result of an earlier one. ReadJob hands its data back through
 * the entry, so an upgrade takes at least two steps: one to submit the read and a later one to
 * upload. One mutex guards the table, the frame number and the counters, and file reading happens
 * outside it.
 */
#include "core/gpu_assets/texture_stream.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/rhi/api.h"

namespace quorin::core {

namespace fs = std::filesystem;

namespace {

// Longer side, in pixels, of the coarse levels that stay resident.
constexpr int kFloorSide = 256;
// Finer levels uploaded per frame, beyond the first upload of the frame.
constexpr std::uint64_t kFrameUploadBudget = 0x1000000;
// Frames without a request after which a texture returns to its floor.
constexpr std::uint64_t kIdleFrames = 3600;
// The texture is kept this many levels finer than its on-screen size.
constexpr int kLevelsFiner = 4;

// State of one streamed texture. Level numbers grow coarser, and baseLevel is the finest level now
// on the GPU, so baseLevel <= floorLevel holds throughout. requestedLevel counts only while
// requestFrame equals the current frame. levelBytes covers the full chain, resident or not.
struct Entry {
    std::uint32_t format = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t floorLevel = 0;
    std::int32_t baseLevel = 0;
    std::int32_t requestedLevel = INT_MAX;
    std::uint64_t requestFrame = 0;
    std::uint64_t lastUse = 0;
    std::uint64_t session = 0;
    std::vector<std::uint64_t> levelBytes;
    rhi::TextureLevels retained;  // levels floor .. last, for returning to the floor
    fs::path path;
    bool loading = false;
    std::shared_ptr<CookedTexture> loaded;
};

std::mutex lock;
std::map<unsigned, Entry> entries;
// Starts at 1 so that a new entry, whose requestFrame is 0, does not look as if it had been
// requested in the first frame.
std::uint64_t frame = 1;
std::uint64_t upgrades = 0, downgrades = 0, reads = 0, wasted = 0;

// An unset or empty variable leaves streaming on, since only the first character is compared with
// '0'.
bool Enabled() {
    static const bool on = [] {
        const char* value = std::getenv("QUORIN_STREAMING_MIPS");
        return !(value != nullptr && value[0] == '0');
    }();
    return on;
}

jobs::JobOwner& Owner() {
    static jobs::JobOwner owner;
    return owner;
}

// Counts how often the on-screen size can double before it comes within a factor of two of the
// longer side, then goes kLevelsFiner levels finer. For a side of 4096 shown at 100 pixels, q runs
// 100, 200, 400, 800, 1600, 3200, so k is 5 and the result is level 1. The negated test also sends
// NaN to level 0.
int LevelForPixels(const Entry& entry, float pixels) {
    if (!(pixels > 0.0f && pixels < 1e30f)) return 0;
    const double side = std::max(entry.width, entry.height);
    double q = std::max(1.0, static_cast<double>(pixels));
    int k = 0;
    while (side / q >= 2.0) {
        q *= 2.0;
        ++k;
    }
    return std::max(0, k - kLevelsFiner);
}

void Request(unsigned id, bool byPixels, float pixels, int level) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = entries.find(id);
    if (found == entries.end()) return;
    Entry& entry = found->second;
    const int wanted = byPixels ? LevelForPixels(entry, pixels) : std::max(0, level);
    // Several requests in one frame keep the finest level, so a texture seen both near and far
    // gets what the near use needs. The first request of a new frame replaces the old value, which
    // lets the wanted level become coarser again.
    if (entry.requestFrame == frame) {
        entry.requestedLevel = std::min(entry.requestedLevel, wanted);
    } else {
        entry.requestFrame = frame;
        entry.requestedLevel = wanted;
    }
    entry.lastUse = frame;
}

// Reads the cooked file outside the lock and leaves it for the next step. A
// file that no longer matches the entry (another level count or another size)
// is dropped: its levels would not fit the texture.
void ReadJob(unsigned id, const fs::path& path, std::uint32_t format) {
    auto cooked = std::make_shared<CookedTexture>();
    const bool read = ReadCookedTexture(path, format, *cooked);
    std::lock_guard<std::mutex> guard(lock);
    // The entry is looked up again because the texture may have been forgotten while the file was
    // being read; the data is then simply discarded.
    const auto found = entries.find(id);
    if (found == entries.end()) return;
    Entry& entry = found->second;
    // Cleared on failure too, so a later request can submit the read again.
    entry.loading = false;
    if (read && cooked->levels.size() == entry.levelBytes.size() && cooked->width == entry.width &&
        cooked->height == entry.height) {
        entry.loaded = std::move(cooked);
    }
}

}  // namespace

unsigned CreateStreamedTexture(const CookedTexture& texture, const fs::path& file) {
    if (!Enabled() || file.empty() || texture.levels.size() <= 1) return 0;
    const int last = static_cast<int>(texture.levels.size()) - 1;
    const int side = std::max(texture.width, texture.height);
    // Finds the first level whose longer side is at most kFloorSide, or the last level if none is.
    // A side of 2048 gives level 3 (2048 >> 3 is 256); a side of 256 gives 0, and the texture is
    // not worth streaming.
    int floorLevel = 0;
    while (floorLevel < last && (side >> floorLevel) > kFloorSide) ++floorLevel;
    if (floorLevel == 0) return 0;
    rhi::TextureLevels coarse(texture.levels.begin() + floorLevel, texture.levels.end());
    const unsigned id = rhi::CreatePartialTexture(texture.format, texture.width, texture.height,
                                                  last + 1, floorLevel, coarse);
    if (id == 0) return 0;
    Entry entry;
    entry.format = texture.format;
    entry.width = texture.width;
    entry.height = texture.height;
    entry.floorLevel = floorLevel;
    entry.baseLevel = floorLevel;
    entry.session = GpuSession();
    // Sizes are taken from the whole chain, including the levels that were not uploaded, because
    // the budget and the totals need them and ReadJob checks the level count against them.
    for (const auto& level : texture.levels) entry.levelBytes.push_back(level.size());
    entry.retained = std::move(coarse);
    entry.path = file;
    std::lock_guard<std::mutex> guard(lock);
    // Replaces an entry left under the same id, for instance one from a closed device whose id has
    // been handed out again.
    entries[id] = std::move(entry);
    return id;
}

void RequestTexturePixels(unsigned id, float pixels) { Request(id, true, pixels, 0); }

void RequestTextureLevel(unsigned id, int level) { Request(id, false, 0.0f, level); }

int StreamedTextureSide(unsigned id) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = entries.find(id);
    return found == entries.end() ? 0 : std::max(found->second.width, found->second.height);
}

// Holds the lock for the whole step, so requests from other threads wait and count for the frame
// that follows. Requests must come before this call to be served in the same frame.
void UpdateTextureStreaming() {
    std::lock_guard<std::mutex> guard(lock);
    const std::uint64_t session = GpuSession();
    std::uint64_t budgetUsed = 0;
    for (auto it = entries.begin(); it != entries.end();) {
        const unsigned id = it->first;
        Entry& entry = it->second;
        if (entry.session != session) {
            // Its texture went with a closed device: nothing to release.
            it = entries.erase(it);
            continue;
        }
        const int total = static_cast<int>(entry.levelBytes.size());
        const int r = entry.requestedLevel;
        if (entry.requestFrame == frame && r < entry.baseLevel) {
            if (entry.loaded) {
                // The upload carries the levels from r to the last, including those already
                // resident, so the budget is charged for all of them. Data that does not fit stays
                // in the entry and is tried in the next step if the request is repeated.
                std::uint64_t sum = 0;
                for (int level = std::max(0, r); level < total; ++level)
                    sum += entry.levelBytes[level];
                // The first upload of a frame always goes, so one texture
                // larger than the budget cannot stall the others for ever.
                if (budgetUsed == 0 || budgetUsed + sum <= kFrameUploadBudget) {
                    rhi::TextureLevels finer(entry.loaded->levels.begin() + r,
                                             entry.loaded->levels.end());
                    if (rhi::SetPartialTextureLevels(id, entry.format, entry.width, entry.height,
                                                     total, r, finer)) {
                        ++upgrades;
                        budgetUsed += sum;
                        entry.baseLevel = r;
                    }
                    // Released even when the upload fails; baseLevel is then unchanged and a
                    // further request reads the file again.
                    entry.loaded.reset();
                }
            } else if (!entry.loading) {
                // Set before submitting so that later steps do not start a second read. ReadJob
                // needs the lock held here, so it cannot clear the flag before this step ends. The
                // job gets copies of the path and format because the entry may be gone when it
                // runs.
                entry.loading = true;
                const fs::path path = entry.path;
                const std::uint32_t format = entry.format;
                if (jobs::SharedScheduler().Submit(jobs::Queue::File, Owner(), -r,
                                                   [id, path, format](const jobs::JobContext&) {
                                                       ReadJob(id, path, format);
                                                   })) {
                    ++reads;
                } else {
                    entry.loading = false;
                }
            }
        } else if (entry.loaded) {
            // The request lapsed or is already met by the resident levels, so the data is freed
            // rather than held in memory.
            entry.loaded.reset();
            ++wasted;
        }
        // A texture last requested in frame 100 falls back in frame 3700. The levels come from the
        // retained copy, so this needs no file read and is not charged to the upload budget.
        if (entry.baseLevel < entry.floorLevel && frame - entry.lastUse >= kIdleFrames &&
            !entry.loaded) {
            if (rhi::SetPartialTextureLevels(id, entry.format, entry.width, entry.height, total,
                                             entry.floorLevel, entry.retained)) {
                ++downgrades;
                entry.baseLevel = entry.floorLevel;
            }
        }
        ++it;
    }
    ++frame;
}

void ForgetStreamedTexture(unsigned id) {
    std::lock_guard<std::mutex> guard(lock);
    entries.erase(id);
}

TextureStreamingCounts TextureStreaming() {
    std::lock_guard<std::mutex> guard(lock);
    TextureStreamingCounts counts;
    for (const auto& [id, entry] : entries) {
        for (std::size_t level = 0; level < entry.levelBytes.size(); ++level) {
            counts.fullBytes += entry.levelBytes[level];
            if (static_cast<int>(level) >= entry.baseLevel)
                counts.residentBytes += entry.levelBytes[level];
        }
        ++counts.textures;
        if (entry.loading) ++counts.loading;
        // The step ends by advancing the frame, so a request made just before it is one frame old
        // here; the + 1 still counts it.
        if (entry.requestFrame + 1 >= frame && entry.requestedLevel < entry.baseLevel)
            ++counts.wanted;
    }
    counts.upgrades = upgrades;
    counts.downgrades = downgrades;
    counts.reads = reads;
    counts.wasted = wasted;
    return counts;
}

}  // namespace quorin::core
