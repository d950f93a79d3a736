/*
 * These tests run WorldStreamer on real worlds saved to a temporary folder, with real scheduler
 * threads. Focus sets the wanted place, Update takes finished jobs and submits new loads and
 * composes, and TakeWindow or ComposeNow hands the merged window to the owner, who reports it back
 * through SetShownWindow. Results from the worker threads show up only when Update runs, so the
 * helpers pump it until a condition holds. Where timing matters, a gate holds the single file
 * worker so that loads stay queued. Each cell's height depends on its key, which lets a sample in
 * a window be traced to its cell.
 */
#include "core/partition/streamer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/partition/shell_files.h"
#include "core/scene/scene_format.h"
#include "tests/support/test_support.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;
using partition::CellData;
using partition::CellKey;
using partition::WindowSpec;
using partition::WorldStore;
using State = WorldStreamer::CellState;
using quorin::test::TempDir;

// One float for each of 257 x 257 samples, 264196 bytes. The flat cells have no other sample grids
// to count.
constexpr std::uint64_t FlatCellBytes = 4u * 257u * 257u;

// Every saved cell is flat at its own height, so a window sample tells which
// cell it came from.
float HeightOf(CellKey key) { return 10.0f + static_cast<float>(key.x) + 3.0f * key.z; }

// A world of cells -r .. r on both axes, every cell saved except `missing`.
void MakeWorld(const fs::path& folder, int r, std::vector<CellKey> missing = {}) {
    partition::NewWorld spec;
    spec.minX = spec.minZ = -r;
    spec.maxX = spec.maxZ = r;
    WorldStore store;
    // ASSERT in a helper returns from the helper only. The calling test goes on and then fails at
    // its own checks.
    ASSERT_EQ(partition::CreateWorld(folder, spec, store).code, 0);
    std::vector<CellData> cells;
    for (int z = -r; z <= r; ++z) {
        for (int x = -r; x <= r; ++x) {
            const CellKey key{x, z};
            // A skipped cell gets no file, although it lies within the world's extent.
            if (std::find(missing.begin(), missing.end(), key) != missing.end()) continue;
            cells.push_back(partition::FlatCell(key, store.features.shell, HeightOf(key),
                                                store.manifest.minHeight, store.manifest.maxHeight,
                                                store.manifest.nextId));
        }
    }
    // Pointers are taken once the vector is complete, because a push_back that reallocates would
    // leave earlier ones dangling.
    std::vector<const CellData*> pointers;
    for (const CellData& c : cells) pointers.push_back(&c);
    const Error e = partition::SaveWorld(store, pointers, false, store.manifest.nextId, 1);
    ASSERT_EQ(e.code, 0) << e.message;
}

// One 5 x 5 world (cells -2 .. 2) shared by the tests; the streamer never writes.
class StreamerTest : public ::testing::Test {
protected:
    // Creating and saving 25 cells is done once for the whole suite. A test that changes files
    // must therefore build its own world, as the one with the broken cell does.
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        MakeWorld(World(), 2);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static fs::path World() { return *dir_ / "mundo"; }

    static void OpenIn(WorldStreamer& streamer, const fs::path& folder = World()) {
        partition::RecoveryReport report;
        const Error e = streamer.Open(folder, report);
        ASSERT_EQ(e.code, 0) << e.message;
    }

    // Held by pointer so that the folder is deleted when the suite ends and not during static
    // destruction.
    static TempDir* dir_;
};
TempDir* StreamerTest::dir_ = nullptr;

// Runs Update until `done` holds; false after 30 s of waiting.
template <class Predicate>
bool PumpUntil(WorldStreamer& streamer, Predicate done) {
    // The steady clock keeps the limit right even if the system time is changed during the run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        streamer.Update();
        // Checked after Update, so at least one Update runs even if the condition already held
        // before the call.
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// TakeWindow is both the condition and the action: the first call that succeeds hands the window
// over and ends the pumping.
bool PumpWindow(WorldStreamer& streamer, WorldStreamer::Published& out) {
    return PumpUntil(streamer, [&] { return streamer.TakeWindow(out); });
}

// Waits until the scheduler holds no job at all.
void WaitIdle(jobs::Scheduler& scheduler) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        // Idle covers queued and running jobs. Finished results may still be waiting for the
        // streamer's next Update.
        const jobs::SchedulerMetrics m = scheduler.Metrics();
        if (m.fileQueued == 0 && m.computeQueued == 0 && m.running == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the scheduler never went idle";
}

std::uint64_t TicketOf(const WorldStreamer& streamer, CellKey key) {
    const auto found = streamer.Slots().find(key);
    // Returns 0 for a cell without a slot. Real tickets start at 1, so the two can't be confused.
    return found == streamer.Slots().end() ? 0 : found->second.ticket;
}

float WindowHeightAt(const WorldStreamer::Published& w, CellKey key) {
    // The centre sample of that cell inside the window.
    const int s = w.window.size * 256 + 1;
    const int a = (key.x - w.window.x) * 256 + 128;
    const int b = (key.z - w.window.z) * 256 + 128;
    return w.scene.terrain.heights[static_cast<std::size_t>(b) * s + a];
}

// Returns a digest of the written scene, not the text. Comparing two results compares everything
// the format writes, yet a failure prints a short line.
std::string TextOf(const Scene& scene) {
    std::ostringstream out;
    WriteScene(out, scene);
    return partition::Sha256Hex(out.str());
}

TEST_F(StreamerTest, UpdateBeforeAnyFocusOnlyTakesCompletions) {
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    streamer.Update();  // closed: nothing at all
    // An Update on a closed streamer does not count as a tick. Once it is open, ticks count even
    // without a focus.
    EXPECT_EQ(streamer.Tick(), 0u);
    OpenIn(streamer);
    streamer.Update();
    streamer.Update();
    EXPECT_EQ(streamer.Tick(), 2u);
    EXPECT_TRUE(streamer.Slots().empty());
    EXPECT_FALSE(streamer.WantedValid());
    WorldStreamer::Published record;
    EXPECT_FALSE(streamer.ComposeNow(record));
}

TEST_F(StreamerTest, WindowCellsComeFirstNearestFirstThenTheRing) {
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    // More than the 25 cells of the world, so one Update submits every load and the tickets reveal
    // the full order.
    streamer.settings.readsInFlight = 100;
    streamer.Focus(0.0f, 0.0f);
    streamer.Update();
    EXPECT_EQ(streamer.WantedWindow(), (WindowSpec{-1, -1, 3}));
    ASSERT_EQ(streamer.Slots().size(), 25u);

    // Without motion the order is plain distance, ties by z and then x.
    EXPECT_EQ(TicketOf(streamer, {0, 0}), 1u);
    // Four cells tie at 256 m. The lowest z comes first, then x decides within z = 0, which gives
    // tickets 2 to 5 in the order checked here.
    EXPECT_EQ(TicketOf(streamer, {0, -1}), 2u);
    EXPECT_EQ(TicketOf(streamer, {-1, 0}), 3u);
    EXPECT_EQ(TicketOf(streamer, {1, 0}), 4u);
    EXPECT_EQ(TicketOf(streamer, {0, 1}), 5u);
    // The search for the smallest ring ticket starts from the largest possible value. With nine
    // window cells, the window must use tickets 1 to 9 and the ring must start at 10.
    std::uint64_t lastInside = 0, firstRing = ~0ull;
    for (const auto& [key, slot] : streamer.Slots()) {
        // A read may already have finished on its worker, but the slot changes only when a later
        // Update takes the result.
        EXPECT_EQ(slot.state, State::Loading);
        const bool inside = key.x >= -1 && key.x <= 1 && key.z >= -1 && key.z <= 1;
        if (inside) lastInside = std::max(lastInside, slot.ticket);
        if (!inside) firstRing = std::min(firstRing, slot.ticket);
    }
    EXPECT_EQ(lastInside, 9u);
    EXPECT_EQ(firstRing, 10u);

    WorldStreamer::Published window;
    ASSERT_TRUE(PumpWindow(streamer, window));
    EXPECT_EQ(window.window, (WindowSpec{-1, -1, 3}));
    EXPECT_EQ(window.scene.terrain.samples, 769);
    // Neighbouring flat cells of different heights disagree on every shared border sample.
    EXPECT_GT(window.report.mismatches, 0);
    // Many samples disagree, yet they are summed up in a single note.
    EXPECT_EQ(window.report.notes.size(), 1u);
    streamer.SetShownWindow(window.window);
    // x + 3z is different for each of the nine cells of a 3 x 3 window, so these samples can't
    // come from a wrong neighbour. The four expected heights are 6, 10, 14 and 8.
    for (const CellKey key : {CellKey{-1, -1}, CellKey{0, 0}, CellKey{1, 1}, CellKey{1, -1}}) {
        EXPECT_EQ(WindowHeightAt(window, key), HeightOf(key));
    }
    EXPECT_FALSE(streamer.TakeWindow(window));  // handed out once

    // The window is composed as soon as its own nine cells are in, so the ring may still be
    // loading and needs more pumping.
    ASSERT_TRUE(PumpUntil(streamer, [&] { return streamer.GetDiagnostics().resident == 25; }));
    const WorldStreamer::Diagnostics d = streamer.GetDiagnostics();
    EXPECT_EQ(d.loads, 25u);
    // Ring cells that arrive after the window must not cause another compose.
    EXPECT_EQ(d.composes, 1u);
    EXPECT_EQ(d.loading, 0);
    EXPECT_EQ(d.residentBytes, 25 * FlatCellBytes);
    EXPECT_EQ(d.staleReads, 0u);
    EXPECT_EQ(d.borderMismatches, static_cast<std::uint32_t>(window.report.mismatches));

    // The latency ring holds one sample per taken load; the 95th percentile is
    // the ceil(0.95 n)-th smallest.
    std::vector<float> samples = streamer.LatencySamples();
    ASSERT_EQ(samples.size(), 25u);
    std::sort(samples.begin(), samples.end());
    // ceil(0.95 x 25) = ceil(23.75) = 24, and the 24th smallest sample is at index 23.
    EXPECT_EQ(d.readLatencyP95Ms, static_cast<double>(samples[23]));
    EXPECT_EQ(d.readLatencyWorstMs, static_cast<double>(samples[24]));
}

TEST_F(StreamerTest, CellsAheadOfTheMotionComeFirst) {
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    streamer.settings.readsInFlight = 100;
    streamer.Focus(0.0f, 0.0f);
    // A second Focus before any Update gives the streamer a motion of 100 m towards +x. The point
    // is still in cell (0, 0), which reaches from -128 to 128, so the window does not move.
    streamer.Focus(100.0f, 0.0f);
    streamer.Update();
    EXPECT_EQ(streamer.WantedWindow(), (WindowSpec{-1, -1, 3}));
    // (1, 0) is 156 m away and ahead; the focus cell (0, 0) is 100 m away but behind.
    EXPECT_EQ(TicketOf(streamer, {1, 0}), 1u);
    EXPECT_EQ(TicketOf(streamer, {0, 0}), 2u);
    // (-1, 0) lies behind the motion and (1, 1) ahead of it, so the latter gets the earlier
    // ticket.
    EXPECT_GT(TicketOf(streamer, {-1, 0}), TicketOf(streamer, {1, 1}));
}

TEST_F(StreamerTest, ReadLimitsRingAndResidentBudgetBoundRequests) {
    struct Case {
        const char* what;
        std::int32_t reads;
        std::int32_t ring;
        std::int32_t resident;
        std::size_t requested;
    };
    // The window needs 9 cells and the ring could add 16 more. A resident budget of 9 leaves no
    // room for the ring and one of 12 leaves room for 3, while the read limit caps the total on
    // its own.
    const Case cases[] = {
        {"two reads at once", 2, 1, 25, 2},
        {"no background reads", 0, 1, 25, 0},
        {"ring skipped when the window fills the budget", 100, 1, 9, 9},
        {"negative ring acts as none", 100, -5, 25, 9},
        {"ring up to the budget", 100, 1, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        jobs::Scheduler scheduler;
        WorldStreamer streamer(scheduler);
        OpenIn(streamer);
        streamer.settings.readsInFlight = c.reads;
        streamer.settings.prefetchRing = c.ring;
        streamer.settings.residentCells = c.resident;
        streamer.Focus(0.0f, 0.0f);
        streamer.Update();
        EXPECT_EQ(streamer.Slots().size(), c.requested);
        // Nothing has been taken back yet, so every requested cell still counts as a read in
        // flight.
        EXPECT_EQ(streamer.GetDiagnostics().readsInFlight, static_cast<std::int32_t>(c.requested));
    }

    // Without background reads a window still comes from ComposeNow.
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    streamer.settings.readsInFlight = 0;
    // 300 falls in cell 1, which spans 128 to 384, and -300 in cell -1. The window centred on (1,
    // -1) starts at (0, -2).
    streamer.Focus(300.0f, -300.0f);
    WorldStreamer::Published record;
    // ComposeNow loads what it lacks during the call and returns the window directly. That is why
    // it works with background reads off and leaves no pending window behind.
    ASSERT_TRUE(streamer.ComposeNow(record));
    EXPECT_EQ(record.window, (WindowSpec{0, -2, 3}));
    EXPECT_EQ(WindowHeightAt(record, {1, -1}), HeightOf({1, -1}));
    EXPECT_EQ(streamer.ResidentKeys().size(), 9u);
    EXPECT_EQ(streamer.GetDiagnostics().loads, 9u);
    EXPECT_EQ(streamer.GetDiagnostics().composes, 1u);
    EXPECT_FALSE(streamer.HasPendingWindow());
}

TEST_F(StreamerTest, EvictionDropsTheFarthestAndKeepsBothWindows) {
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    streamer.settings.readsInFlight = 100;
    streamer.Focus(0.0f, 0.0f);
    ASSERT_TRUE(PumpUntil(streamer, [&] { return streamer.GetDiagnostics().resident == 25; }));

    // Five over the count: the four corners, then the first in key order of the
    // eight cells that tie next.
    streamer.settings.residentCells = 20;
    // In squared cell distances the corners are at 4 + 4 = 8 and the eight next cells at 4 + 1 =
    // 5. With 25 resident and room for 20, the corners go and one of the eight follows. Key order
    // is z first and then x, so that one is (-1, -2).
    streamer.Update();
    EXPECT_EQ(streamer.GetDiagnostics().evictions, 5u);
    for (const CellKey key :
         {CellKey{-2, -2}, CellKey{2, -2}, CellKey{-2, 2}, CellKey{2, 2}, CellKey{-1, -2}}) {
        EXPECT_EQ(streamer.State(key), State::Absent) << key.x << "," << key.z;
    }
    // Tied with the cell just evicted but later in key order, so it stays once the count is met.
    EXPECT_EQ(streamer.State({1, -2}), State::Ready);
    EXPECT_EQ(streamer.State({-2, -1}), State::Ready);

    // Over the memory budget with the shown window elsewhere: cells of the
    // wanted and the shown window stay, and the streamer stays over budget.
    streamer.SetShownWindow({-2, -2, 3});
    streamer.settings.readsInFlight = 0;  // the cells just evicted stay unread
    // The count limit is lifted out of the way so that only the memory budget can cause evictions.
    streamer.settings.residentCells = 100;
    streamer.settings.memoryBudget = 9 * FlatCellBytes;
    streamer.Update();
    EXPECT_EQ(streamer.WantedWindow(), (WindowSpec{-1, -1, 3}));
    const std::vector<CellKey> kept = streamer.ResidentKeys();
    // The shown window has five cells outside the wanted one. Two of them, (-2, -2) and (-1, -2),
    // were evicted above, which leaves 3.
    EXPECT_EQ(kept.size(), 12u);  // 9 wanted + the 3 of the shown window still resident
    for (const CellKey key : kept) {
        const bool wanted = key.x >= -1 && key.x <= 1 && key.z >= -1 && key.z <= 1;
        const bool shown = key.x >= -2 && key.x <= 0 && key.z >= -2 && key.z <= 0;
        EXPECT_TRUE(wanted || shown) << key.x << "," << key.z;
    }
    // Twelve cells are held against a budget for nine. Protecting both windows outranks the
    // budget.
    EXPECT_GT(streamer.GetDiagnostics().residentBytes, streamer.settings.memoryBudget);
}

// Holds the one file worker until released, so the streamer's loads wait in the queue.
class FileGate {
public:
    // Returns only when the gate job is running, not merely queued, so loads submitted afterwards
    // are sure to wait behind it. This holds only with one file thread.
    explicit FileGate(jobs::Scheduler& scheduler) : gate_(release_.get_future().share()) {
        std::promise<void> started;
        std::future<void> running = started.get_future();
        const bool submitted = scheduler.Submit(jobs::Queue::File, owner_, 100,
                                                [gate = gate_, &started](const jobs::JobContext&) {
                                                    started.set_value();
                                                    gate.wait();
                                                });
        EXPECT_TRUE(submitted);
        // Without the check, a refused job would leave the test waiting for ever for a signal that
        // no one sends.
        if (submitted) running.wait();
    }
    // A test that ends early still frees the worker. The gate is declared after the scheduler, so
    // it is destroyed first and the scheduler does not have to stop a blocked thread.
    ~FileGate() { Open(); }
    void Open() {
        // Setting a promise twice throws, and tests call Open by hand before the destructor calls
        // it again.
        if (!opened_) release_.set_value();
        opened_ = true;
    }

private:
    jobs::JobOwner owner_;
    // Must be declared before gate_: members are initialised in declaration order, and gate_ is
    // made from this promise.
    std::promise<void> release_;
    std::shared_future<void> gate_;
    bool opened_ = false;
};

TEST_F(StreamerTest, ReplacedAndAbandonedLoadsAreDropped) {
    jobs::SchedulerLimits limits;
    // With a single file thread, the gate job blocks every load.
    limits.fileThreads = 1;
    jobs::Scheduler scheduler(limits);
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    streamer.settings.readsInFlight = 100;
    streamer.settings.prefetchRing = 0;

    // Replace wins over a load still out; the load's result is refused on arrival.
    {
        FileGate gate(scheduler);
        streamer.Focus(0.0f, 0.0f);
        streamer.Update();
        ASSERT_EQ(streamer.Slots().size(), 9u);
        const WorldStore& store = streamer.Store();
        auto mine = std::make_shared<const CellData>(
            partition::FlatCell({0, 0}, store.features.shell, 99.0f, store.manifest.minHeight,
                                store.manifest.maxHeight, store.manifest.nextId));
        // Replace happens while the load of the same cell is still queued behind the gate, so that
        // load can only finish afterwards.
        streamer.Replace(mine);
        EXPECT_EQ(streamer.State({0, 0}), State::Ready);
        EXPECT_EQ(streamer.Cell({0, 0}), mine);
        gate.Open();
        WorldStreamer::Published window;
        ASSERT_TRUE(PumpWindow(streamer, window));
        EXPECT_EQ(WindowHeightAt(window, {0, 0}), 99.0f);
        EXPECT_EQ(WindowHeightAt(window, {1, 1}), HeightOf({1, 1}));
        // The one stale read is the replaced cell's own load, which ran and was then refused.
        EXPECT_EQ(streamer.GetDiagnostics().staleReads, 1u);
        EXPECT_EQ(streamer.Cell({0, 0}), mine);
        streamer.SetShownWindow(window.window);
    }

    // A window that moves on before its loads ran: they are skipped, never read.
    FileGate gate(scheduler);
    // The point is in corner cell (2, 2), and the window is pushed back inside the world to start
    // at (0, 0). Four of its nine cells are still resident from before, so five loads are queued.
    streamer.Focus(512.0f, 512.0f);
    streamer.Update();
    EXPECT_EQ(streamer.WantedWindow(), (WindowSpec{0, 0, 3}));
    EXPECT_EQ(streamer.State({2, 2}), State::Loading);
    const std::uint64_t droppedBefore = scheduler.Metrics().dropped;
    const std::uint64_t loadsBefore = streamer.GetDiagnostics().loads;
    streamer.Focus(-512.0f, -512.0f);
    streamer.Update();
    EXPECT_EQ(streamer.WantedWindow(), (WindowSpec{-2, -2, 3}));
    // The abandoned cell loses its Loading state in the Update that moves the window, before the
    // worker gets to the job.
    EXPECT_EQ(streamer.State({2, 2}), State::Absent);
    gate.Open();

    WorldStreamer::Published window;
    ASSERT_TRUE(PumpWindow(streamer, window));
    EXPECT_EQ(window.window, (WindowSpec{-2, -2, 3}));
    EXPECT_EQ(WindowHeightAt(window, {-2, -2}), HeightOf({-2, -2}));
    // Letting the scheduler finish and updating once more gives any late result the chance to be
    // counted, so the totals below are final.
    WaitIdle(scheduler);
    streamer.Update();
    // The five queued loads of the window at (0, 0) are dropped. The window at (-2, -2) again
    // shares four resident cells and reads five others.
    EXPECT_EQ(scheduler.Metrics().dropped - droppedBefore, 5u);
    EXPECT_EQ(streamer.GetDiagnostics().loads - loadsBefore, 5u);  // only the new window's
    // Still the one from the first part: a skipped job delivers no result that could be refused.
    EXPECT_EQ(streamer.GetDiagnostics().staleReads, 1u);
}

TEST_F(StreamerTest, ClosingCancelsQueuedLoadsBeforeAnythingGoes) {
    jobs::SchedulerLimits limits;
    limits.fileThreads = 1;
    jobs::Scheduler scheduler(limits);
    // Declared outside the inner block, so the worker stays held while the streamer is closed,
    // reopened and destroyed.
    FileGate gate(scheduler);
    const std::uint64_t droppedBefore = scheduler.Metrics().dropped;
    {
        WorldStreamer streamer(scheduler);
        OpenIn(streamer);
        streamer.settings.readsInFlight = 100;
        streamer.Focus(0.0f, 0.0f);
        streamer.Update();
        ASSERT_EQ(streamer.GetDiagnostics().loading, 25);
        streamer.Close();
        EXPECT_FALSE(streamer.IsOpen());
        EXPECT_TRUE(streamer.Slots().empty());
        EXPECT_EQ(streamer.GetDiagnostics().loading, 0);
        streamer.Update();  // closed: nothing happens
        // The Update after Close is not counted, and reopening continues from this number.
        EXPECT_EQ(streamer.Tick(), 1u);
        OpenIn(streamer);
        streamer.Focus(0.0f, 0.0f);
        streamer.Update();
        EXPECT_EQ(streamer.Tick(), 2u);
    }  // destroyed with its second round of loads still queued
    // 25 loads dropped by Close and 25 by the destructor. The gate is still shut here, so they
    // were cancelled in the queue and not when a worker reached them.
    EXPECT_EQ(scheduler.Metrics().dropped - droppedBefore, 50u);
    gate.Open();
    WaitIdle(scheduler);
}

TEST(WorldStreamerSmallWorld, TheWindowShrinksToTheWorldAndNothingOutsideIsRequested) {
    TempDir dir;
    partition::NewWorld spec;
    // A world of exactly one cell, with no cell file written for it.
    spec.minX = spec.minZ = spec.maxX = spec.maxZ = 0;
    WorldStore store;
    ASSERT_EQ(partition::CreateWorld(dir / "mundo", spec, store).code, 0);
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    partition::RecoveryReport report;
    ASSERT_EQ(streamer.Open(dir / "mundo", report).code, 0);
    streamer.settings.readsInFlight = 100;
    streamer.settings.prefetchRing = 3;
    streamer.Focus(5000.0f, -5000.0f);  // far outside: the nearest corner, here the only cell
    WorldStreamer::Published window;
    ASSERT_TRUE(PumpWindow(streamer, window));
    // The window is cut down to the one cell that exists, and the ring of 3 adds nothing outside
    // the world.
    EXPECT_EQ(window.window, (WindowSpec{0, 0, 1}));
    ASSERT_EQ(streamer.Slots().size(), 1u);
    // The cell does have a slot, as checked above, so Absent here is the outcome of a finished
    // load.
    EXPECT_EQ(streamer.State({0, 0}), State::Absent);  // no cell file: flat ground
    EXPECT_EQ(window.scene.terrain.samples, 257);
    EXPECT_EQ(window.scene.terrain.heights[0], store.manifest.baseHeight);
}

TEST(WorldStreamerLatency, TheRingKeepsTheLatest4096Samples) {
    TempDir dir;
    partition::NewWorld spec;
    // 64 cells on each axis, 64 x 64 = 4096 in total, exactly as many as the ring holds.
    spec.minX = spec.minZ = -32;
    spec.maxX = spec.maxZ = 31;
    WorldStore store;
    ASSERT_EQ(partition::CreateWorld(dir / "mundo", spec, store).code, 0);

    jobs::SchedulerLimits limits;
    // A single Update submits all 4096 loads, so the queue limit has to be above that.
    limits.maxQueuedJobs = 5000;
    jobs::Scheduler scheduler(limits);
    WorldStreamer streamer(scheduler);
    partition::RecoveryReport report;
    ASSERT_EQ(streamer.Open(dir / "mundo", report).code, 0);
    // A one-cell window whose ring covers the whole world: 4096 loads of cells
    // without files, each one latency sample.
    streamer.settings.windowCells = 1;
    // The farthest cells are 32 away from the focus, so a ring of 64 reaches all of them. The
    // resident and read limits are set high enough not to interfere.
    streamer.settings.prefetchRing = 64;
    streamer.settings.residentCells = 100000;
    streamer.settings.readsInFlight = 100000;
    streamer.Focus(0.0f, 0.0f);
    streamer.Update();
    ASSERT_EQ(streamer.Slots().size(), 4096u);
    ASSERT_TRUE(PumpUntil(streamer, [&] { return streamer.GetDiagnostics().loads == 4096; }));
    EXPECT_EQ(streamer.LatencySamples().size(), 4096u);
    EXPECT_EQ(streamer.State({31, 31}), State::Absent);
    // A cell without a file is a normal case and leaves no error text.
    EXPECT_EQ(streamer.CellError({31, 31}), "");

    // The 4097th overwrites the oldest; the ring does not grow.
    const std::vector<float> before = streamer.LatencySamples();
    // Forgetting one cell makes the streamer request it again, which produces exactly one more
    // sample.
    streamer.Forget({5, 5});
    ASSERT_TRUE(PumpUntil(streamer, [&] { return streamer.GetDiagnostics().loads == 4097; }));
    const std::vector<float>& after = streamer.LatencySamples();
    ASSERT_EQ(after.size(), 4096u);
    // The oldest sample is at index 0 and is the one replaced. The comparison skips it and expects
    // the other 4095 in their old places.
    EXPECT_TRUE(std::equal(before.begin() + 1, before.end(), after.begin() + 1));
    const WorldStreamer::Diagnostics d = streamer.GetDiagnostics();
    // The worst value is taken over the samples held now, so an overwritten sample no longer
    // counts.
    EXPECT_EQ(d.readLatencyWorstMs,
              static_cast<double>(*std::max_element(after.begin(), after.end())));
    EXPECT_LE(d.readLatencyP95Ms, d.readLatencyWorstMs);
}

TEST_F(StreamerTest, ComposeNowSupersedesAComposeAlreadyDone) {
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    streamer.settings.readsInFlight = 100;
    streamer.settings.prefetchRing = 0;
    streamer.Focus(0.0f, 0.0f);
    // Stop pumping as soon as the last window cell arrives: that Update submits the compose.
    ASSERT_TRUE(PumpUntil(streamer, [&] { return streamer.GetDiagnostics().resident == 9; }));
    // The background compose is finished after this, but its result is not taken yet because no
    // Update runs in between.
    WaitIdle(scheduler);

    WorldStreamer::Published now;
    ASSERT_TRUE(streamer.ComposeNow(now));
    EXPECT_EQ(now.window, (WindowSpec{-1, -1, 3}));
    streamer.SetShownWindow(now.window);  // the owner publishes it at once
    streamer.Update();
    const WorldStreamer::Diagnostics d = streamer.GetDiagnostics();
    // The Update takes the late background result and throws it away. The one compose counted is
    // the one made by ComposeNow.
    EXPECT_EQ(d.cancelled, 1u);
    EXPECT_EQ(d.composes, 1u);
    EXPECT_FALSE(streamer.HasPendingWindow());

    // No further compose is needed until the owner refuses one.
    streamer.Update();
    WaitIdle(scheduler);
    streamer.Update();
    EXPECT_FALSE(streamer.HasPendingWindow());
    EXPECT_TRUE(streamer.Ready(0.0f, 0.0f));
    // 400 lies in cell (2, 0), which starts at 384 and is outside the shown window of cells -1 to
    // 1.
    EXPECT_FALSE(streamer.Ready(400.0f, 0.0f));
    streamer.RequestRecompose();
    WorldStreamer::Published again;
    ASSERT_TRUE(PumpWindow(streamer, again));
    // Composing again from the same cells must give the same scene, whether it is done in the
    // background or at once.
    EXPECT_EQ(TextOf(again.scene), TextOf(now.scene));
}

TEST_F(StreamerTest, AnUntakenWindowIsDiscardedWhenTheWindowMoves) {
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    streamer.settings.readsInFlight = 100;
    streamer.Focus(0.0f, 0.0f);
    // Waits for the window without taking it, so it stays with the streamer when the focus moves.
    ASSERT_TRUE(PumpUntil(streamer, [&] { return streamer.HasPendingWindow(); }));
    streamer.Focus(30.0f, 0.0f);  // same window: the pending one stays
    streamer.Update();
    EXPECT_TRUE(streamer.HasPendingWindow());
    streamer.Focus(512.0f, 512.0f);
    streamer.Update();
    EXPECT_FALSE(streamer.HasPendingWindow());
    WorldStreamer::Published window;
    ASSERT_TRUE(PumpWindow(streamer, window));
    EXPECT_EQ(window.window, (WindowSpec{0, 0, 3}));
    // The first wait ran at least one Update and two more followed by hand, so a window made for
    // the new place has a tick of 3 or more.
    EXPECT_GE(window.tick, 3u);
}

TEST_F(StreamerTest, ProviderCellsAreDirtyNeverLoadedAndComposed) {
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    const WorldStore& store = streamer.Store();
    auto edited = std::make_shared<const CellData>(
        partition::FlatCell({0, 0}, store.features.shell, 42.0f, store.manifest.minHeight,
                            store.manifest.maxHeight, store.manifest.nextId));
    // The provider is asked for a cell before any load is made. A null answer means the streamer
    // should load it from disk as usual.
    streamer.provider = [edited](CellKey key) -> WorldStreamer::CellPtr {
        return key == CellKey{0, 0} ? edited : nullptr;
    };
    streamer.settings.readsInFlight = 100;
    streamer.settings.prefetchRing = 0;
    streamer.Focus(0.0f, 0.0f);
    streamer.Update();
    EXPECT_EQ(streamer.State({0, 0}), State::Dirty);
    // A provided cell gets no slot of its own, so only the other eight cells of the window are
    // requested.
    EXPECT_EQ(streamer.Slots().count({0, 0}), 0u);
    EXPECT_EQ(streamer.Slots().size(), 8u);
    EXPECT_EQ(streamer.Cell({0, 0}), edited);
    // LoadNow also returns the provider's own object instead of reading the file. The error
    // argument may be null.
    EXPECT_EQ(streamer.LoadNow({0, 0}, nullptr), edited);

    WorldStreamer::Published window;
    ASSERT_TRUE(PumpWindow(streamer, window));
    EXPECT_EQ(WindowHeightAt(window, {0, 0}), 42.0f);
    EXPECT_EQ(WindowHeightAt(window, {1, 0}), HeightOf({1, 0}));
    EXPECT_STREQ(CellStateText(streamer.State({0, 0})), "dirty");
    EXPECT_STREQ(CellStateText(streamer.State({1, 0})), "ready");
}

TEST_F(StreamerTest, MissingAndBrokenCellsDoNotBlockTheWindow) {
    TempDir dir;
    const fs::path folder = dir / "mundo";
    // Its own world, because the test damages a file. Cell (-1, 0) gets no file, which must stay
    // distinct from the broken cell (1, 0).
    MakeWorld(folder, 1, {CellKey{-1, 0}});
    // A cell file that no longer matches its manifest entry.
    {
        std::ofstream out(folder / "cells" / "1_0.scene", std::ios::app | std::ios::binary);
        out << "x";
    }
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    partition::RecoveryReport report;
    // A failed Open leaves the streamer closed but usable, and the same object opens the real
    // world next.
    EXPECT_NE(streamer.Open(dir / "nada", report).code, 0);
    EXPECT_FALSE(streamer.IsOpen());
    OpenIn(streamer, folder);
    streamer.settings.readsInFlight = 100;
    streamer.Focus(0.0f, 0.0f);

    WorldStreamer::Published window;
    ASSERT_TRUE(PumpWindow(streamer, window));
    EXPECT_EQ(streamer.State({-1, 0}), State::Absent);
    EXPECT_EQ(streamer.CellError({-1, 0}), "");
    EXPECT_EQ(streamer.State({1, 0}), State::Failed);
    // Only the start of the message is fixed, so the test does not depend on the detail that
    // follows it.
    EXPECT_EQ(streamer.CellError({1, 0}).rfind("a celula 1_0 tem ", 0), 0u)
        << streamer.CellError({1, 0});
    EXPECT_EQ(WindowHeightAt(window, {0, 0}), HeightOf({0, 0}));
    // A failed cell is filled in at the world's base height, so one bad file does not hold back
    // its eight neighbours.
    EXPECT_EQ(WindowHeightAt(window, {1, 0}), streamer.Store().manifest.baseHeight);
    EXPECT_EQ(streamer.GetDiagnostics().failed, 1);

    std::string error;
    EXPECT_EQ(streamer.LoadNow({1, 0}, &error), nullptr);
    // LoadNow reports the same error text that the background load left on the cell.
    EXPECT_EQ(error, streamer.CellError({1, 0}));
    EXPECT_EQ(streamer.LoadNow({5, 5}, &error), nullptr);  // outside the world
    EXPECT_EQ(streamer.State({5, 5}), State::Absent);

    // Reopening forgets every cell but keeps counting ticks.
    const std::uint64_t tick = streamer.Tick();
    OpenIn(streamer, folder);
    EXPECT_TRUE(streamer.Slots().empty());
    // The counters start again with the new world, while the tick goes on.
    EXPECT_EQ(streamer.GetDiagnostics().loads, 0u);
    streamer.Update();
    EXPECT_EQ(streamer.Tick(), tick + 1);
    EXPECT_TRUE(streamer.Slots().empty());  // no focus yet
}

TEST_F(StreamerTest, WindowsAreTheSameWhateverTheThreadCount) {
    const float path[][2] = {{0.0f, 0.0f}, {500.0f, 300.0f}, {-400.0f, -500.0f}, {0.0f, 400.0f}};
    // Walks the path with the given number of threads and returns one line per stop: the window's
    // origin and a digest of its scene.
    auto follow = [&](std::uint32_t threads) {
        jobs::SchedulerLimits limits;
        limits.fileThreads = threads;
        limits.computeThreads = threads;
        jobs::Scheduler scheduler(limits);
        WorldStreamer streamer(scheduler);
        OpenIn(streamer);
        // The read limit changes with the thread count, 2 against 5, so the order in which cells
        // arrive may differ too. The result must not depend on it.
        streamer.settings.readsInFlight = static_cast<std::int32_t>(threads) + 1;
        std::vector<std::string> digests;
        for (const auto& p : path) {
            streamer.Focus(p[0], p[1]);
            WorldStreamer::Published window;
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
            // returns a vector.
            EXPECT_TRUE(PumpWindow(streamer, window));
            streamer.SetShownWindow(window.window);
            // A small step stays inside the shown window's centre cell and margin.
            streamer.Focus(window.window.x * 256.0f + 256.0f + 150.0f,
                           window.window.z * 256.0f + 256.0f);
            // Several Updates, so that a needless move or compose would have time to show.
            for (int i = 0; i < 3; ++i) streamer.Update();
            EXPECT_EQ(streamer.WantedWindow(), window.window);
            EXPECT_FALSE(streamer.HasPendingWindow());
            digests.push_back(std::to_string(window.window.x) + "," +
                              std::to_string(window.window.z) + " " + TextOf(window.scene));
        }
        return digests;
    };
    const std::vector<std::string> one = follow(1);
    const std::vector<std::string> four = follow(4);
    EXPECT_EQ(one, four);
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[0].substr(0, 6), "-1,-1 ");
    // (500, 300) is in cell (2, 1). A window centred there would reach x = 3, outside the world,
    // so it is pushed back to start at (0, 0).
    EXPECT_EQ(one[1].substr(0, 4), "0,0 ");
    EXPECT_EQ(one[2].substr(0, 6), "-2,-2 ");
    EXPECT_EQ(one[3].substr(0, 5), "-1,0 ");

    // The background window equals the one composed at once.
    jobs::Scheduler scheduler;
    WorldStreamer streamer(scheduler);
    OpenIn(streamer);
    streamer.Focus(500.0f, 300.0f);
    WorldStreamer::Published now;
    ASSERT_TRUE(streamer.ComposeNow(now));
    // This streamer went straight to the second stop, while the other got there from the first
    // window. Equal digests show that the path taken leaves no trace in the scene.
    EXPECT_EQ(one[1], "0,0 " + TextOf(now.scene));
}

}  // namespace
}  // namespace quorin::core
