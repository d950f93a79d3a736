#pragma once
// Authoring work too long for one request (generators, imports, composites)
// runs as numbered jobs on the shared scheduler's computation queue. The
// table keeps each job's state, progress, phase and final outcome; a job's
// result reaches the document only through its finish function, which Frame
// calls on the main thread. At most 4 jobs are active at once and at most 64
// stay in the table. Every member runs on the main thread; only a job's work
// function and its progress function run on a worker, and they touch nothing
// but the job's Shared record.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "authoring/service/core/outcome.h"
#include "core/foundation/jobs.h"

namespace quorin::authoring {

class AuthoringJobs {
public:
    enum class State : std::uint8_t {
        Queued = 0,
        Running = 1,
        Applying = 2,  // the work returned; its outcome waits for the main thread
        Done = 3,
        Failed = 4,
        Cancelled = 5,
    };

    static constexpr std::size_t MaxActive = 4;
    static constexpr std::size_t MaxKept = 64;

    // The part of a job a worker may touch; shared by the entry, the queued
    // closure and the progress function, so a worker may outlive its entry.
    struct Shared {
        std::atomic<std::uint32_t> state{0};
        std::atomic<float> progress{0.0f};
        std::mutex mutex;  // guards phase and outcome
        std::string phase;
        Outcome outcome;
    };

    struct Work {
        const core::jobs::JobContext* context = nullptr;  // Stale() tells the work to stop
        // Fraction 0..1 (clamped) and the name of the current step.
        std::function<void(float, const std::string&)> progress;
    };

    using WorkFunction = std::function<Outcome(const Work&)>;
    using FinishFunction = std::function<Outcome(Outcome)>;

    struct Entry {
        std::uint64_t id = 0;
        std::string operation;
        std::string client;
        std::shared_ptr<Shared> shared;
        core::jobs::JobOwner owner;  // this job alone; cancelling advances it
        FinishFunction finish;
        // True once the finish function has begun changing what it publishes
        // (an ingest that placed a package): a cancel then no longer stops it.
        std::function<bool()> committing;
        Outcome outcome;  // final once `finished`
        std::chrono::steady_clock::time_point started{};
        std::chrono::steady_clock::time_point ended{};
        bool finished = false;  // set once, never cleared; false means active
    };

    struct View {
        std::uint64_t id = 0;
        std::string operation;
        std::string client;
        std::string phase;
        State state = State::Queued;
        float progress = 0.0f;
        Outcome outcome;
        double seconds = 0.0;
        bool finished = false;
    };

    explicit AuthoringJobs(core::jobs::Scheduler& scheduler);
    // Drains every job this table submitted, also those retention removed, so
    // no work function outlives what it was handed.
    ~AuthoringJobs();
    AuthoringJobs(const AuthoringJobs&) = delete;
    AuthoringJobs& operator=(const AuthoringJobs&) = delete;

    // The new job's id, or 0 with the refusal in `out` (4 active: "limit_exceeded";
    // the scheduler's queue full or stopped: "editor_busy", the id then used up).
    std::uint64_t Start(std::string operation, std::string client, WorkFunction work,
                        FinishFunction finish, Outcome& out);
    std::uint64_t Active() const;
    // True when the job was active and is now cancelled; finished at the next Frame.
    // A job whose `committing` answers true is not cancelled.
    bool Cancel(std::uint64_t id);
    // Sets the job's `committing` test; false for a job the table does not hold.
    bool SetCommitting(std::uint64_t id, std::function<bool()> committing);
    // Cancels every active job and finishes them at once.
    void CancelAll();
    bool Get(std::uint64_t id, View& out) const;
    // Newest first.
    std::vector<View> List() const;
    View ViewOf(const Entry& entry) const;
    // Stores the outcomes of cancelled jobs and runs the finish functions of
    // jobs whose work returned; once per service frame.
    void Frame();
    static const char* StateName(State state);

    core::jobs::Scheduler& scheduler;
    std::vector<Entry> entries;  // oldest first
    std::uint64_t next_id = 1;

private:
    // Entries retention removed while their work may still run: the owner to
    // drain and the record, whose last holder tells that the work let go.
    std::vector<std::pair<core::jobs::JobOwner, std::shared_ptr<Shared>>> dropped_;
};

}  // namespace quorin::authoring
