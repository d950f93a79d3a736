#pragma once
// The world streamer: keeps the cells of one open partitioned world in memory
// around a focus that follows the editor's camera, and turns the square window
// of cells around the focus into one editable scene. Cells are read on the
// scheduler's file queue (window cells first, then a prefetch ring), held as
// shared immutable values, dropped farthest first when over budget, and
// composed on the computation queue whenever the window moved and all its
// cells are at hand. It never writes files and never edits cells.
//
// Everything here runs on the main thread; jobs only read what they carry and
// hand their results back through one locked queue that Update takes whole.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/error.h"
#include "core/foundation/jobs.h"
#include "core/partition/cell_key.h"
#include "core/partition/cell_window.h"
#include "core/partition/journal.h"
#include "core/partition/world_files.h"
#include "core/partition/world_store.h"
#include "core/scene/scene.h"

namespace quorin::core {

class WorldStreamer {
public:
    using CellPtr = std::shared_ptr<const partition::CellData>;
    using Clock = std::chrono::steady_clock;

    // What the streamer knows about one cell; the session shows CellStateText.
    enum class CellState : std::int32_t {
        Absent = 0,   // no slot, or nothing to load (outside the world, no file)
        Loading = 1,  // a background load is out
        Ready = 2,    // resident
        Dirty = 3,    // the owner's provider supplies it; never stored in a slot
        Failed = 4,   // the last load failed; the slot keeps the error
    };

    struct Slot {
        CellState state = CellState::Absent;
        CellPtr cell;       // set only while Ready
        std::string error;  // message of the last failed load
        std::uint64_t ticket = 0;
        Clock::time_point requested{};
    };

    // Orders keys by z, then x, as the manifest does.
    struct KeyOrder {
        bool operator()(const partition::CellKey& a, const partition::CellKey& b) const {
            return a.z != b.z ? a.z < b.z : a.x < b.x;
        }
    };
    using SlotMap = std::map<partition::CellKey, Slot, KeyOrder>;

    // The record a job hands back to the main thread.
    struct Completion {
        std::uint32_t kind = 0;  // 0 cell load, 1 window compose
        std::uint64_t generation = 0;
        partition::CellKey key;
        std::uint64_t ticket = 0;
        partition::CellLoad load;  // Absent (code 1) until the load ran
        CellPtr cell;
        Scene scene;
        partition::WindowSpec window;
        partition::ComposeReport report;
        std::uint64_t tick = 0;
        double milliseconds = 0.0;
    };

    // A composed window handed to the owner.
    struct Published {
        Scene scene;
        partition::WindowSpec window;
        partition::ComposeReport report;
        std::uint64_t tick = 0;  // streamer tick at which its composition started
    };

    struct Diagnostics {
        std::int32_t resident = 0;
        std::int32_t loading = 0;
        std::int32_t failed = 0;
        std::int32_t dirty = 0;
        std::int32_t readsInFlight = 0;  // as counted by the last Update
        std::uint64_t residentBytes = 0;
        std::uint64_t loads = 0;  // finished loads, used or dropped, and LoadNow reads
        std::uint64_t composes = 0;
        std::uint64_t evictions = 0;
        std::uint64_t cancelled = 0;   // compose results dropped as out of date
        std::uint64_t staleReads = 0;  // load results dropped as out of date
        double lastComposeMs = 0.0;
        double lastLoadMs = 0.0;
        std::uint32_t borderMismatches = 0;
        double readLatencyP95Ms = 0.0;
        double readLatencyWorstMs = 0.0;
    };

    // Written by quality profiles; read by the authoring diagnostics.
    struct Settings {
        std::int32_t windowCells = 3;   // edge of the window in cells
        std::int32_t prefetchRing = 1;  // cells read ahead around the window; < 0 acts as 0
        std::int32_t residentCells = 25;
        std::uint64_t memoryBudget = 805306368;  // 768 MiB
        std::int32_t readsInFlight = 2;          // background loads at once; <= 0 reads nothing
    };

    // The owner's in-memory copy of a cell it holds with unsaved edits, or null.
    using ProviderHook = std::function<CellPtr(partition::CellKey)>;

    static constexpr std::size_t MaxLatencySamples = 4096;
    static constexpr float FollowMargin = 32.0f;

    explicit WorldStreamer(jobs::Scheduler& scheduler);
    ~WorldStreamer();
    WorldStreamer(const WorldStreamer&) = delete;
    WorldStreamer& operator=(const WorldStreamer&) = delete;

    // Closes, then opens the folder with journal recovery; on failure the
    // streamer stays closed and the error is OpenWorld's.
    Error Open(const std::filesystem::path& path, partition::RecoveryReport& report);
    // Cancels and drains every job first; keeps the store, settings, provider,
    // latency samples, request counter and tick.
    void Close();
    // Focus point in world metres; the first one carries no motion.
    void Focus(float x, float z);
    // The per-frame step; does nothing while closed.
    void Update();

    // Whether the shown window holds the cell of (x, z).
    bool Ready(float x, float z) const;
    // Hands out the pending window once; false when none waits.
    bool TakeWindow(Published& record);
    // Composes the window around the focus at once, reading missing cells on
    // this thread; false (record untouched) when closed or without a focus.
    bool ComposeNow(Published& record);
    // The cell now, read on this thread unless supplied or resident; null when
    // absent or failed, with the failure copied to `error` when given.
    CellPtr LoadNow(partition::CellKey key, std::string* error);
    // Makes the slot Ready with this cell (after a save); null is ignored.
    void Replace(CellPtr cell);

    CellPtr Cell(partition::CellKey key) const;
    CellState State(partition::CellKey key) const;
    std::vector<partition::CellKey> ResidentKeys() const;
    std::string CellError(partition::CellKey key) const;
    Diagnostics GetDiagnostics() const;
    // From element counts: 4 bytes a height, 16 a weight sample, 4 a plant
    // density, 256 an object.
    static std::uint64_t EstimateBytes(const partition::CellData& cell);

    // Owner's side: the open world, the windows and the slots.
    bool IsOpen() const { return open_; }
    const partition::WorldStore& Store() const { return store_; }
    // The owner's edits: features it changed, the next id, the manifest a save wrote.
    partition::WorldStore& MutableStore() { return store_; }
    std::uint64_t Tick() const { return tick_; }
    bool HasPendingWindow() const { return pending_.has_value(); }
    // The composed window waiting to be taken, or null.
    const Published* PendingWindow() const { return pending_ ? &*pending_ : nullptr; }
    const partition::WindowSpec& WantedWindow() const { return wanted_; }
    bool WantedValid() const { return wantedValid_; }
    const partition::WindowSpec& ShownWindow() const { return shown_; }
    bool ShownValid() const { return shownValid_; }
    // Called once a taken window is published in the document.
    void SetShownWindow(const partition::WindowSpec& window);
    // The owner refused a composed window as older than its latest edit.
    void RequestRecompose() { recomposeRequested_ = true; }
    const SlotMap& Slots() const { return slots_; }
    // Makes the streamer forget a cell; a load still out is then dropped.
    void Forget(partition::CellKey key) { slots_.erase(key); }
    const std::vector<float>& LatencySamples() const { return latency_; }

    Settings settings;
    ProviderHook provider;

private:
    CellPtr Resolve(partition::CellKey key) const;
    CellPtr Supplied(partition::CellKey key) const;
    partition::WindowSpec TargetWindow() const;
    std::vector<partition::CellKey> Wanted() const;
    void Evict();
    void Push(Completion completion);
    void AbandonJobs();
    void RecordLatency(float milliseconds);
    bool InWindow(const partition::WindowSpec& window, partition::CellKey key) const;
    bool SubmitLoad(partition::CellKey key, std::uint64_t ticket, bool inside);
    void SubmitComposeIfSettled();

    jobs::Scheduler& scheduler_;
    jobs::JobOwner owner_;
    partition::WorldStore store_;
    bool open_ = false;
    std::uint64_t requestCounter_ = 0;
    std::vector<float> latency_;
    std::uint64_t latencyIndex_ = 0;
    float focusX_ = 0.0f, focusZ_ = 0.0f;
    float previousX_ = 0.0f, previousZ_ = 0.0f;
    bool hasFocus_ = false;
    SlotMap slots_;
    partition::WindowSpec wanted_;
    partition::WindowSpec shown_;
    bool wantedValid_ = false;
    bool shownValid_ = false;
    bool composeInFlight_ = false;
    bool recomposeRequested_ = false;
    std::optional<Published> pending_;
    std::uint64_t tick_ = 0;
    Diagnostics stats_;
    std::mutex completionLock_;
    std::vector<Completion> completions_;
};

// "absent", "loading", "ready", "dirty" or "failed".
const char* CellStateText(WorldStreamer::CellState state);

}  // namespace quorin::core
