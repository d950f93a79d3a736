#pragma once
// The two-queue job scheduler through which every program runs its background
// work. Queue 0 takes work that mostly waits on files, queue 1 computation.
// Jobs learn through their JobContext whether their result is still wanted and
// hand completion functions back to the thread that pumps RunPublications
// (the main thread, once per frame).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace quorin::core::jobs {

// Constructor argument of Scheduler; see the field comments for how 0 is read.
struct SchedulerLimits {
    std::uint32_t fileThreads = 1;         // workers of queue 0; 0 is taken as 1
    std::uint32_t computeThreads = 0;      // workers of queue 1; 0 picks 1 to 4 from the hardware
    std::uint64_t maxQueuedJobs = 256;     // waiting jobs per queue; 0 is taken as 1
    std::uint64_t maxPublications = 1024;  // waiting publications; 0 refuses every one
};

// Any value other than File selects the computation queue.
enum class Queue : std::uint32_t { File = 0, Compute = 1 };

// Running counters plus four values measured when Metrics is called.
struct SchedulerMetrics {
    std::uint64_t fileQueued = 0;           // jobs waiting in queue 0 now
    std::uint64_t computeQueued = 0;        // jobs waiting in queue 1 now
    std::uint64_t running = 0;              // jobs workers hold now (run or skipped)
    std::uint64_t publicationsPending = 0;  // publications waiting now
    std::uint64_t submitted = 0;
    std::uint64_t rejected = 0;   // refused jobs and publications (stopped or full)
    std::uint64_t dropped = 0;    // jobs skipped as stale or removed by Drain or Shutdown
    std::uint64_t completed = 0;  // jobs whose work function was called, also when it threw
    std::uint64_t publicationsRun = 0;
    std::uint64_t publicationsDropped = 0;  // stale, or removed by Drain or Shutdown
};

// What a job receives: enough to tell whether its owner still wants the result.
// Copyable; publications keep a copy, so the shared pieces outlive the owner.
struct JobContext {
    std::shared_ptr<std::atomic<bool>> cancel;  // the owner's flag current at submission
    std::uint64_t owner = 0;
    std::uint64_t generation = 0;                         // the owner's generation at submission
    std::shared_ptr<std::atomic<std::uint64_t>> counter;  // the owner's generation counter

    // True once the owner advanced or drained since submission. Safe from any thread.
    bool Stale() const;
};

// Identifies a submitter. Copies share one state; destroying a handle cancels
// nothing, so owners call Advance or Scheduler::Drain in their release paths.
class JobOwner {
public:
    struct State {
        std::uint64_t id = 0;
        std::shared_ptr<std::atomic<std::uint64_t>> generation;
        std::mutex mutex;  // guards `cancel` and serialises Advance
        std::shared_ptr<std::atomic<bool>> cancel;
    };

    // A new owner: a process-unique id, generation 1 and a fresh cancel flag.
    JobOwner();

    std::uint64_t Id() const;
    std::uint64_t Generation() const;
    // Makes every job submitted so far stale; returns the new generation.
    std::uint64_t Advance();
    // The cancel flag that jobs submitted now will carry.
    std::shared_ptr<std::atomic<bool>> Token() const;

private:
    friend class Scheduler;
    std::shared_ptr<State> state_;
};

using JobFunction = std::function<void(const JobContext&)>;
using PublicationFunction = std::function<void()>;

class Scheduler {
public:
    // Starts every worker thread at once.
    explicit Scheduler(SchedulerLimits limits = {});
    // Shuts down first; must not run on a worker thread.
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // False when stopped or the queue is full; a refused function is destroyed uncalled.
    bool Submit(Queue queue, const JobOwner& owner, std::int32_t priority, JobFunction work);
    // Called by a job to hand `run` to the RunPublications thread. False when the
    // context is stale or the scheduler is stopped or full; `run` is then lost.
    bool Publish(const JobContext& context, PublicationFunction run);
    // Runs waiting publications in order, at most `count`, stopping once `budget`
    // has passed; at least one when a fresh one waits and count is not 0.
    std::uint64_t RunPublications(std::uint64_t count, std::chrono::microseconds budget);
    // Removes the owner's waiting jobs and publications and returns once none of
    // its jobs runs. Never call it from a job of the same owner.
    void Drain(const JobOwner& owner);
    // Calls body(i) for every i below count, spread over idle computation workers
    // and the calling thread. If a body throws, the remaining indices may be
    // skipped and the first exception is rethrown here once every claim returned.
    void ParallelFor(std::uint64_t count, const std::function<void(std::uint64_t)>& body);
    SchedulerMetrics Metrics() const;
    // Number of computation workers (0 after Shutdown).
    std::uint32_t CpuThreads() const;
    bool Stopped() const;
    // Drops waiting work and joins every worker; later calls do nothing more.
    // Must not run on a worker thread.
    void Shutdown();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The process-wide scheduler, made on first use with the default limits and
// never destroyed; the windowed tools call Shutdown on it as they exit.
Scheduler& SharedScheduler();

}  // namespace quorin::core::jobs
