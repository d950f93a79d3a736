/*
 * Keeps the cells around a moving focus in memory and composes them into one scene per window.
 * Focus only stores the position; each Update takes in finished jobs, picks the wanted window,
 * submits reads, submits a compose once the window has settled, and evicts. Jobs hand results back
 * solely through the locked completion list, and the slots and other state have no lock, so the
 * public methods belong to one thread. A composed window waits in pending_ until TakeWindow, and
 * the caller reports what it displays through SetShownWindow. Cells returned by the provider take
 * precedence over the slots throughout.
 */
#include "core/partition/streamer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorin::core {

using partition::CellData;
using partition::CellKey;
using partition::CellLoad;
using partition::CellRead;
using partition::ComposeReport;
using partition::WindowSpec;
using partition::WorldFeatures;
using partition::WorldManifest;
using partition::WorldStore;

namespace {

constexpr float StreamCellSize = static_cast<float>(partition::CellMetres);
constexpr std::int32_t WindowPriority = 10;
constexpr std::int32_t RingPriority = 1;
constexpr std::int32_t ComposePriority = 20;
// Puts every ring cell behind every window cell in the wanted order.
constexpr float RingPenalty = 100000.0f;
// How much nearer (ahead) or farther (behind) the motion makes a cell look.
constexpr float MotionBias = 64.0f;

// Counts in nanoseconds and divides as a double, so fractions survive: 1500000 ns gives 1.5.
double MillisecondsSince(WorldStreamer::Clock::time_point start) {
    const auto spent = WorldStreamer::Clock::now() - start;
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()) /
           1000000.0;
}
}  // namespace

const char* CellStateText(WorldStreamer::CellState state) {
    switch (state) {
        case WorldStreamer::CellState::Absent:
            return "absent";
        case WorldStreamer::CellState::Loading:
            return "loading";
        case WorldStreamer::CellState::Ready:
            return "ready";
        case WorldStreamer::CellState::Dirty:
            return "dirty";
        case WorldStreamer::CellState::Failed:
            return "failed";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new state is not handled.
    return "absent";
}

WorldStreamer::WorldStreamer(jobs::Scheduler& scheduler) : scheduler_(scheduler) {}

// Jobs capture a raw this, so the object must not go away before Close has waited for them.
WorldStreamer::~WorldStreamer() { Close(); }

Error WorldStreamer::Open(const std::filesystem::path& path, partition::RecoveryReport& report) {
    // The old world goes first, so a failed open leaves the streamer closed, not on the previous
    // world. The new store is filled aside and moved in only on success.
    Close();
    WorldStore fresh;
    Error e = partition::OpenWorld(path, fresh, report);
    if (!e.Ok()) return e;
    store_ = std::move(fresh);
    open_ = true;
    return {};
}

void WorldStreamer::Close() {
    // No job may outlive what it points at: cancel and wait before anything goes.
    owner_.Advance();
    // Running jobs may still push completions until the drain returns, so the list is emptied only
    // afterwards. Emptied earlier, it could pass results of the old world to the next one.
    scheduler_.Drain(owner_);
    {
        std::lock_guard<std::mutex> lock(completionLock_);
        completions_.clear();
    }
    slots_.clear();
    pending_.reset();
    open_ = false;
    hasFocus_ = false;
    wantedValid_ = false;
    shownValid_ = false;
    composeInFlight_ = false;
    recomposeRequested_ = false;
    stats_ = Diagnostics{};
}

// Keeps the previous position so that Wanted can tell the direction of motion. The first call
// after Close sets both positions alike, which gives no motion.
void WorldStreamer::Focus(float x, float z) {
    previousX_ = hasFocus_ ? focusX_ : x;
    previousZ_ = hasFocus_ ? focusZ_ : z;
    focusX_ = x;
    focusZ_ = z;
    hasFocus_ = true;
}

// Update compares this window with the wanted one. A caller that takes a window without reporting
// it here gets the same window composed again, since the two still differ.
void WorldStreamer::SetShownWindow(const WindowSpec& window) {
    shown_ = window;
    shownValid_ = true;
}

// A non-null result means the provider owns the cell. Callers then ignore the slot, even if it
// holds a cell read from disk.
WorldStreamer::CellPtr WorldStreamer::Supplied(CellKey key) const {
    return provider ? provider(key) : nullptr;
}

// The far edges are exclusive: a window at x = 2 with size 3 covers 2, 3 and 4.
bool WorldStreamer::InWindow(const WindowSpec& window, CellKey key) const {
    return key.x >= window.x && key.x < window.x + window.size && key.z >= window.z &&
           key.z < window.z + window.size;
}

// With a window on display the target is derived from it and the follow margin; before that, it is
// placed directly around the focus.
WindowSpec WorldStreamer::TargetWindow() const {
    const WorldManifest& m = store_.manifest;
    if (shownValid_) {
        return partition::FollowFocus(m, shown_, focusX_, focusZ_, settings.windowCells,
                                      FollowMargin);
    }
    return partition::WindowAround(m, focusX_, focusZ_, settings.windowCells);
}

// Lists the cells of the wanted window and its ring in the order they should be read. Update walks
// this list until the read limit is reached, so the order decides what loads first.
std::vector<CellKey> WorldStreamer::Wanted() const {
    const std::int32_t d = std::max(settings.prefetchRing, 0);
    const WindowSpec& w = wanted_;
    const float moveX = focusX_ - previousX_;
    const float moveZ = focusZ_ - previousZ_;
    const float motion = std::sqrt(moveX * moveX + moveZ * moveZ);
    const WorldManifest& m = store_.manifest;

    struct Candidate {
        float distance;
        CellKey key;
    };
    std::vector<Candidate> candidates;
    // Computed in 64 bits so a huge ring setting cannot overflow the loop bounds.
    const std::int64_t z0 = std::max<std::int64_t>(std::int64_t{w.z} - d, m.extent[1]);
    // Both ends are inclusive and cut to the world's extent. A window at z = 2 with size 3 and a
    // ring of 1 gives rows 1 to 5.
    const std::int64_t z1 = std::min<std::int64_t>(std::int64_t{w.z} + w.size + d - 1, m.extent[3]);
    const std::int64_t x0 = std::max<std::int64_t>(std::int64_t{w.x} - d, m.extent[0]);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{w.x} + w.size + d - 1, m.extent[2]);
    for (std::int64_t z = z0; z <= z1; ++z) {
        for (std::int64_t x = x0; x <= x1; ++x) {
            const CellKey key{static_cast<std::int32_t>(x), static_cast<std::int32_t>(z)};
            const float ox = StreamCellSize * static_cast<float>(key.x) - focusX_;
            const float oz = StreamCellSize * static_cast<float>(key.z) - focusZ_;
            float distance = std::sqrt(ox * ox + oz * oz);
            // Without real motion there is no direction, and dividing by a length near zero would
            // blow up the bias.
            if (motion > 0.001f) {
                const float along = ox * moveX + oz * moveZ;
                // The fraction is the cosine between motion and cell direction, so the bias stays
                // within 64 either way. Moving by (3, 4), a cell at offset (300, 400) has distance
                // 500 and along 2500, which gives 500 - 64 = 436; the cell opposite gets 564. The
                // floor of 1 avoids dividing by zero when the focus sits on the cell's centre.
                distance -= MotionBias * along / (std::max(1.0f, distance) * motion);
            }
            if (!InWindow(w, key)) distance += RingPenalty;
            candidates.push_back({distance, key});
        }
    }
    // Equal distances are common on a grid, so ties fall back to the key order, which keeps the
    // result the same from call to call.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return KeyOrder{}(a.key, b.key);
    });
    std::vector<CellKey> keys;
    keys.reserve(candidates.size());
    for (const Candidate& c : candidates) keys.push_back(c.key);
    return keys;
}

// Called from job threads. This list is the only member they change, and the lock guards nothing
// else.
void WorldStreamer::Push(Completion completion) {
    std::lock_guard<std::mutex> lock(completionLock_);
    completions_.push_back(std::move(completion));
}

// Advancing the generation makes results of earlier composes count as outdated. Loading slots are
// erased so their cells can be requested again; a read that still finishes finds no slot, or one
// with another ticket, and is dropped. Finished slots stay.
void WorldStreamer::AbandonJobs() {
    owner_.Advance();
    for (auto it = slots_.begin(); it != slots_.end();) {
        it = it->second.state == CellState::Loading ? slots_.erase(it) : std::next(it);
    }
}

// Fills up to MaxLatencySamples, then overwrites the oldest entry. The index also advances while
// filling, so it is back at the start when the first overwrite comes.
void WorldStreamer::RecordLatency(float milliseconds) {
    if (latency_.size() < MaxLatencySamples) {
        latency_.push_back(milliseconds);
    } else {
        latency_[static_cast<std::size_t>(latencyIndex_)] = milliseconds;
    }
    latencyIndex_ = (latencyIndex_ + 1) % MaxLatencySamples;
}

// The job gets its own copy of paths and manifest, so it never reads store_ while the owning
// thread changes it. It touches no slot either; the result comes back as a completion that Update
// matches by key and ticket.
bool WorldStreamer::SubmitLoad(CellKey key, std::uint64_t ticket, bool inside) {
    auto jobStore = std::make_shared<WorldStore>();
    jobStore->paths = store_.paths;
    jobStore->manifest = store_.manifest;
    std::shared_ptr<const WorldStore> shared = std::move(jobStore);
    const std::uint64_t generation = owner_.Generation();
    return scheduler_.Submit(jobs::Queue::File, owner_, inside ? WindowPriority : RingPriority,
                             [this, shared, key, generation, ticket](const jobs::JobContext&) {
                                 const Clock::time_point start = Clock::now();
                                 auto cell = std::make_shared<CellData>();
                                 cell->key = key;
                                 Completion done;
                                 done.kind = 0;
                                 done.generation = generation;
                                 done.key = key;
                                 done.ticket = ticket;
                                 done.load = partition::LoadCell(*shared, key, *cell);
                                 // The cell travels only when it was fully loaded, so a partly
                                 // filled one is never passed on.
                                 if (done.load.status == CellRead::Loaded)
                                     done.cell = std::move(cell);
                                 done.milliseconds = MillisecondsSince(start);
                                 Push(std::move(done));
                             });
}

// Does nothing while any window cell is unrequested or still loading. Absent and failed cells
// count as settled: they are left out of the map, the source returns null for them, and one bad
// cell does not hold up the window.
void WorldStreamer::SubmitComposeIfSettled() {
    std::map<CellKey, CellPtr, KeyOrder> cells;
    for (std::int32_t j = 0; j < wanted_.size; ++j) {
        for (std::int32_t i = 0; i < wanted_.size; ++i) {
            const CellKey key{wanted_.x + i, wanted_.z + j};
            if (CellPtr owned = Supplied(key)) {
                cells.emplace(key, std::move(owned));
                continue;
            }
            const auto slot = slots_.find(key);
            if (slot == slots_.end() || slot->second.state == CellState::Loading) return;
            if (slot->second.state == CellState::Ready && slot->second.cell) {
                cells.emplace(key, slot->second.cell);
            }
        }
    }
    auto manifest = std::make_shared<const WorldManifest>(store_.manifest);
    auto features = std::make_shared<const WorldFeatures>(store_.features);
    const WindowSpec window = wanted_;
    const std::uint64_t generation = owner_.Generation();
    const std::uint64_t tick = tick_;
    // The job owns copies of manifest and features and shares ownership of the cells, so evicting
    // or replacing a slot meanwhile cannot pull data from under it.
    composeInFlight_ = scheduler_.Submit(
        jobs::Queue::Compute, owner_, ComposePriority,
        [this, manifest, features, window, generation, tick,
         cells = std::move(cells)](const jobs::JobContext& context) {
            Completion done;
            done.kind = 1;
            // An outdated job skips the costly compose but still pushes a completion, so Update
            // hears of its end.
            if (context.Stale()) {
                Push(std::move(done));
                return;
            }
            const Clock::time_point start = Clock::now();
            const partition::CellSource source = [&cells](CellKey key) -> const CellData* {
                const auto found = cells.find(key);
                return found == cells.end() ? nullptr : found->second.get();
            };
            done.generation = generation;
            done.window = window;
            done.tick = tick;
            done.scene =
                partition::ComposeWindow(*manifest, *features, source, window, done.report);
            done.milliseconds = MillisecondsSince(start);
            Push(std::move(done));
        });
    // Cleared only when the job was accepted, so a refused submit is tried again by a later
    // Update.
    if (composeInFlight_) recomposeRequested_ = false;
}

// Completions come first so that finished reads can settle the window within the same call.
// Without a focus only that part runs: nothing is requested, composed or evicted.
void WorldStreamer::Update() {
    if (!open_) return;
    ++tick_;
    std::vector<Completion> taken;
    {
        std::lock_guard<std::mutex> lock(completionLock_);
        // Swapping keeps the lock short; the results are handled after it is released, while jobs
        // go on pushing.
        taken.swap(completions_);
    }

    for (Completion& done : taken) {
        if (done.kind == 0) {
            ++stats_.loads;
            stats_.lastLoadMs = done.milliseconds;
            const auto slot = slots_.find(done.key);
            // The slot may have been abandoned, filled by LoadNow or Replace, or requested anew
            // since this read started. The ticket catches the last case, where key and state match
            // but the read is an older one.
            if (slot == slots_.end() || slot->second.state != CellState::Loading ||
                slot->second.ticket != done.ticket) {
                ++stats_.staleReads;
                continue;
            }
            Slot& s = slot->second;
            // Measured from the request, so time spent waiting in the queue counts, unlike in
            // lastLoadMs.
            RecordLatency(static_cast<float>(MillisecondsSince(s.requested)));
            s.error.clear();
            s.cell.reset();
            if (done.load.status == CellRead::Loaded) {
                s.state = CellState::Ready;
                s.cell = std::move(done.cell);
            } else if (done.load.status == CellRead::Absent) {
                s.state = CellState::Absent;
            } else {
                s.state = CellState::Failed;
                s.error = done.load.message;
            }
            continue;
        }
        composeInFlight_ = false;
        // A window composed for an older generation or another target is counted as cancelled and
        // never published.
        if (done.generation == owner_.Generation() && done.window == wanted_) {
            ++stats_.composes;
            stats_.borderMismatches = static_cast<std::uint32_t>(done.report.mismatches);
            stats_.lastComposeMs = done.milliseconds;
            pending_ =
                Published{std::move(done.scene), done.window, std::move(done.report), done.tick};
        } else {
            ++stats_.cancelled;
        }
    }

    if (hasFocus_) {
        const WindowSpec target = TargetWindow();
        // A new target drops running work and an unclaimed window for another place. Slots already
        // read stay, so cells shared by the old and new windows are not read twice.
        if (!wantedValid_ || !(target == wanted_)) {
            AbandonJobs();
            composeInFlight_ = false;
            wantedValid_ = true;
            wanted_ = target;
            if (pending_ && !(pending_->window == wanted_)) pending_.reset();
        }

        std::int32_t inFlight = 0;
        std::int32_t resident = 0;
        for (const auto& [key, slot] : slots_) {
            if (slot.state == CellState::Loading) ++inFlight;
            if (slot.state == CellState::Ready) ++resident;
        }
        stats_.readsInFlight = inFlight;

        for (const CellKey key : Wanted()) {
            if (provider && Supplied(key)) continue;
            // A slot in any state blocks a new request, so Update does not read absent or failed
            // cells again. LoadNow does.
            if (slots_.count(key)) continue;
            // Candidates come in order of need, so the loop can stop once the read limit is
            // reached.
            if (stats_.readsInFlight >= settings.readsInFlight) break;
            const bool inside = InWindow(wanted_, key);
            // Ring cells may only use room that is left: with residentCells at 20, 17 cells
            // resident and 3 reads running, no ring cell is requested. Window cells ignore this
            // limit because the window cannot settle without them.
            if (!inside && stats_.readsInFlight + resident >= settings.residentCells) continue;
            const std::uint64_t ticket = ++requestCounter_;
            Slot& slot = slots_[key];
            slot.state = CellState::Loading;
            slot.ticket = ticket;
            slot.requested = Clock::now();
            if (SubmitLoad(key, ticket, inside)) {
                ++stats_.readsInFlight;
            } else {
                // Without this, a refused submit would leave the slot loading forever and the
                // window could never settle.
                slots_.erase(key);
            }
        }

        const bool needed = !shownValid_ || !(shown_ == wanted_) || recomposeRequested_;
        // One compose at a time, and none while a finished window waits to be taken.
        if (needed && !composeInFlight_ && !pending_) SubmitComposeIfSettled();

        Evict();
    }
    // The taken completions (and any cells only they held) are released here.
}

// Removes one cell per pass, the farthest from the focus, until both the count and the byte budget
// hold.
void WorldStreamer::Evict() {
    for (;;) {
        std::int64_t count = 0;
        std::uint64_t bytes = 0;
        for (const auto& [key, slot] : slots_) {
            if (slot.state == CellState::Ready && slot.cell) {
                ++count;
                bytes += EstimateBytes(*slot.cell);
            }
        }
        if (count <= settings.residentCells && bytes <= settings.memoryBudget) return;

        auto choice = slots_.end();
        float farthest = -1.0f;
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            const Slot& slot = it->second;
            if (slot.state != CellState::Ready || !slot.cell) continue;
            // Cells of the wanted and the shown window are kept even over budget. Evicting a
            // wanted one would only make the next Update read it again.
            if (wantedValid_ && InWindow(wanted_, it->first)) continue;
            if (shownValid_ && InWindow(shown_, it->first)) continue;
            const float dx = StreamCellSize * static_cast<float>(it->first.x) - focusX_;
            const float dz = StreamCellSize * static_cast<float>(it->first.z) - focusZ_;
            // The squared distance is enough for comparing and saves the root.
            const float distance = dx * dx + dz * dz;
            if (distance > farthest) {
                farthest = distance;
                choice = it;
            }
        }
        // Everything left is protected, so the budget stays exceeded instead of looping without
        // end.
        if (choice == slots_.end()) return;
        slots_.erase(choice);
        ++stats_.evictions;
    }
}

// True only for a point inside the window reported as shown; cells that are merely loaded do not
// count.
bool WorldStreamer::Ready(float x, float z) const {
    return shownValid_ && InWindow(shown_, partition::CellAt(x, z));
}

// Hands over the scene once and frees the place for the next compose. With nothing waiting, the
// record is left untouched.
bool WorldStreamer::TakeWindow(Published& record) {
    if (!pending_) return false;
    record.scene = std::move(pending_->scene);
    record.window = pending_->window;
    record.report = std::move(pending_->report);
    record.tick = pending_->tick;
    pending_.reset();
    return true;
}

// The blocking counterpart of Update: reads missing cells and composes on the calling thread,
// ignoring read limits. It returns false without an open world or a focus.
bool WorldStreamer::ComposeNow(Published& record) {
    if (!open_ || !hasFocus_) return false;
    wanted_ = TargetWindow();
    wantedValid_ = true;
    // Once abandoned, no slot is loading, so each window cell is either read below or already
    // ready, absent or failed. The last two are left out of the scene.
    AbandonJobs();

    std::map<CellKey, CellPtr, KeyOrder> cells;
    for (std::int32_t j = 0; j < wanted_.size; ++j) {
        for (std::int32_t i = 0; i < wanted_.size; ++i) {
            const CellKey key{wanted_.x + i, wanted_.z + j};
            CellPtr cell = Supplied(key);
            if (!cell) {
                const auto slot = slots_.find(key);
                if (slot == slots_.end()) {
                    cell = LoadNow(key, nullptr);
                } else if (slot->second.state == CellState::Ready) {
                    cell = slot->second.cell;
                }
            }
            if (cell) cells.emplace(key, std::move(cell));
        }
    }

    const Clock::time_point start = Clock::now();
    record.window = wanted_;
    record.report = ComposeReport{};
    record.tick = tick_;
    const partition::CellSource source = [&cells](CellKey key) -> const CellData* {
        const auto found = cells.find(key);
        return found == cells.end() ? nullptr : found->second.get();
    };
    record.scene =
        partition::ComposeWindow(store_.manifest, store_.features, source, wanted_, record.report);
    ++stats_.composes;
    stats_.lastComposeMs = MillisecondsSince(start);
    stats_.borderMismatches = static_cast<std::uint32_t>(record.report.mismatches);
    // An older window still waiting would otherwise be taken after this newer one.
    pending_.reset();
    composeInFlight_ = false;
    recomposeRequested_ = false;
    return true;
}

// Reads again unless the cell is supplied or ready, so it can retry a failed or absent cell. Null
// with the error text untouched means the cell is absent; the text is set only when the read
// failed.
WorldStreamer::CellPtr WorldStreamer::LoadNow(CellKey key, std::string* error) {
    if (CellPtr owned = Supplied(key)) return owned;
    // Creates the slot if there is none. If an asynchronous read of this cell is running, the new
    // state makes its late result stale.
    Slot& slot = slots_[key];
    if (slot.state == CellState::Ready && slot.cell) return slot.cell;

    const Clock::time_point start = Clock::now();
    auto cell = std::make_shared<CellData>();
    cell->key = key;
    const CellLoad load = partition::LoadCell(store_, key, *cell);
    ++stats_.loads;
    stats_.lastLoadMs = MillisecondsSince(start);

    slot.cell.reset();
    slot.error.clear();
    if (load.status == CellRead::Loaded) {
        slot.state = CellState::Ready;
        slot.cell = std::move(cell);
        return slot.cell;
    }
    if (load.status == CellRead::Absent) {
        slot.state = CellState::Absent;
        return nullptr;
    }
    slot.state = CellState::Failed;
    slot.error = load.message;
    if (error != nullptr) *error = load.message;
    return nullptr;
}

// Puts the cell in place whatever state the slot had, so a read still running for it is dropped on
// arrival. No new compose is requested here.
void WorldStreamer::Replace(CellPtr cell) {
    if (!cell) return;
    Slot& slot = slots_[cell->key];
    slot.state = CellState::Ready;
    slot.cell = std::move(cell);
    slot.error.clear();
}

// Never reads from disk; null covers absent, loading and failed alike, and State tells them apart.
WorldStreamer::CellPtr WorldStreamer::Resolve(CellKey key) const {
    if (CellPtr owned = Supplied(key)) return owned;
    const auto slot = slots_.find(key);
    if (slot != slots_.end() && slot->second.state == CellState::Ready) return slot->second.cell;
    return nullptr;
}

WorldStreamer::CellPtr WorldStreamer::Cell(CellKey key) const { return Resolve(key); }

// A supplied cell is reported as dirty whatever its slot says. Absent means either that a read
// found nothing or that the cell was never requested.
WorldStreamer::CellState WorldStreamer::State(CellKey key) const {
    if (Supplied(key)) return CellState::Dirty;
    const auto slot = slots_.find(key);
    return slot == slots_.end() ? CellState::Absent : slot->second.state;
}

std::vector<CellKey> WorldStreamer::ResidentKeys() const {
    std::vector<CellKey> keys;
    for (const auto& [key, slot] : slots_) {
        if (slot.state == CellState::Ready) keys.push_back(key);
    }
    return keys;
}

std::string WorldStreamer::CellError(CellKey key) const {
    const auto slot = slots_.find(key);
    return slot == slots_.end() ? std::string() : slot->second.error;
}

WorldStreamer::Diagnostics WorldStreamer::GetDiagnostics() const {
    // Starts from the running counters, then recounts the figures that follow from the slots, so
    // those cannot drift.
    Diagnostics d = stats_;
    d.resident = d.loading = d.failed = d.dirty = 0;
    d.residentBytes = 0;
    for (const auto& [key, slot] : slots_) {
        if (slot.state == CellState::Ready && slot.cell) {
            ++d.resident;
            d.residentBytes += EstimateBytes(*slot.cell);
        } else if (slot.state == CellState::Loading) {
            ++d.loading;
        } else if (slot.state == CellState::Failed) {
            ++d.failed;
        }
        if (provider && provider(key)) ++d.dirty;
    }
    if (!latency_.empty()) {
        // nth_element reorders its input, so it works on a copy; latency_ must keep its order for
        // RecordLatency to overwrite the oldest entry.
        std::vector<float> copy = latency_;
        const std::size_t n = copy.size();
        // n x 0.95 rounded up, in integers so that no rounding of 0.95 can shift the rank.
        const std::size_t rank = (n * 95 + 99) / 100;
        // Turns the rank into an index: 20 samples give (1900 + 99) / 100 = 19, so index 18, and a
        // single sample gives index 0.
        const std::size_t at = std::min(rank - 1, n - 1);
        std::nth_element(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(at), copy.end());
        d.readLatencyP95Ms = copy[at];
        d.readLatencyWorstMs = *std::max_element(latency_.begin(), latency_.end());
    } else {
        d.readLatencyP95Ms = 0.0;
        d.readLatencyWorstMs = 0.0;
    }
    return d;
}

// An estimate for the memory budget, not a measurement: the grids are counted by element and each
// object at a flat 256 bytes. 100 heights, 100 weights and 2 objects give 400 + 1600 + 512 = 2512.
std::uint64_t WorldStreamer::EstimateBytes(const CellData& cell) {
    const Terrain& t = cell.scene.terrain;
    std::uint64_t bytes = 4u * static_cast<std::uint64_t>(t.heights.size());
    bytes += 16u * static_cast<std::uint64_t>(t.weights.size());
    for (const auto& species : t.species) {
        bytes += 4u * static_cast<std::uint64_t>(species.coverage.size());
    }
    bytes += 256u * static_cast<std::uint64_t>(cell.scene.objects.size());
    return bytes;
}

}  // namespace quorin::core
