// The scheduler proper: two lanes of workers, each with a priority heap, one
// mutex for everything, and the publication queue pumped by the main thread.
// Work and publication functions never run under the mutex.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/foundation/jobs.h"

namespace quorin::core::jobs {

namespace {

// How long a thread spins before it blocks: a computation worker after a
// parallel-for helper job, waiting for the next one, and the caller of
// ParallelFor, waiting for the last claims. A physics step hands out several
// short parallel loops in a row, and a loop that follows within the spin finds
// its workers awake. Longer gaps are left to the condition variables: a spin,
// or a loop of yields, that outlasts them keeps a core from the threads that
// have real work, and on a loaded machine those include the very thread the
// spinner waits for. Submitting wakes a blocked worker at once.
constexpr std::chrono::microseconds kSpinWindow{20};

// A worker spins after a helper only when the loop it helped was followed by
// the next loop within the window the last time round: a caller runs the same
// loops in the same order again and again (a physics step's broad phase comes
// right before its pairs, but its islands come a hundred microseconds after
// them, and the next step later still), so what followed a loop last time is
// what will follow it now. A loop is known by the type of its body, one per
// place in the caller's code; two types that share a slot of the table take
// it in turn, which costs only a spin that was not needed or a wake that was.
// In bench_physics the spins that ended in a block were a twentieth of the
// workers' time on the 64 piles.
constexpr std::size_t kFollowSlots = 16;

// Set by a parallel-for helper for the worker that ran it, read by its loop:
// whether to spin for the next job before blocking.
thread_local bool spinAfterHelper = true;

// Which computation worker this thread is, from 1; 0 on every other thread,
// the callers of ParallelFor among them.
thread_local std::uint32_t workerNumber = 0;

// A parallel-for's range is split into up to this many runs, one for each
// thread that may take part (below).
constexpr std::uint32_t kMaxRuns = 16;

// One round of a spin: tells the core this is a wait loop, which frees its
// resources for a sibling thread and lowers the cost of the loop itself.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Spins until `done` returns true or the window has passed; true when done.
// The clock is read every few rounds only: a read costs more than a pause.
template <typename Done>
bool SpinUntil(Done&& done) {
    const auto until = std::chrono::steady_clock::now() + kSpinWindow;
    for (;;) {
        for (int round = 0; round < 16; ++round) {
            if (done()) return true;
            SpinPause();
        }
        if (std::chrono::steady_clock::now() >= until) return done();
    }
}

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::size_t FollowSlot(const std::type_info& site) { return site.hash_code() % kFollowSlots; }

// What one ParallelFor call shares with its helper jobs. The scheduler keeps
// these and hands them out again, so a call allocates nothing once a few have
// been made. `holders` counts the caller and every helper job still queued or
// running; the last one to let go returns the record. A helper that starts
// after the call returned finds nothing to claim and never touches `body`.
struct Shared {
    const std::function<void(std::uint64_t)>* body = nullptr;
    std::uint64_t count = 0;
    std::uint64_t chunk = 1;
    // Indices finished. Counted without the lock so that claims do not queue
    // on it; whoever completes the count takes the mutex to wake the caller.
    std::atomic<std::uint64_t> done{0};
    // The range in `runs` runs side by side, the caller's first and then one
    // for each worker by its number: each thread claims from its own run
    // first and then from the others in turn. A caller such as a physics
    // step hands out loops over the same data again and again, so a thread
    // keeps taking the same indices, loop after loop and step after step,
    // and finds in its own cache what it wrote there: claimed from one
    // counter, indices went to whichever thread came first, and most of what
    // a loop read had been written on another core (the 64 piles' workers
    // spent a fifth more time than one thread on the same work). Which thread
    // runs an index changes nothing else.
    struct alignas(64) Run {
        std::atomic<std::uint64_t> next{0};
        std::uint64_t end = 0;
    };
    Run run[kMaxRuns];
    std::uint32_t runs = 1;
    std::atomic<bool> failed{false};
    std::atomic<std::uint32_t> holders{0};
    bool spinAfter = true;       // whether its helpers spin for the next loop when done
    std::exception_ptr failure;  // the first exception of a body, guarded by `mutex`
    std::mutex mutex;
    std::condition_variable condition;
};

// Claims and runs the indices of one run until it has none left.
void RunClaimsOf(Shared& shared, Shared::Run& run) {
    for (;;) {
        // Claims never move `next` past the run's end, so it cannot wrap
        // around on a huge range and hand out an index twice.
        std::uint64_t start = run.next.load();
        std::uint64_t end = 0;
        do {
            if (start >= run.end) return;
            end = start + std::min(shared.chunk, run.end - start);
        } while (!run.next.compare_exchange_weak(start, end));

        // After a failure the rest is claimed and counted but not run, so the
        // caller is released quickly and never left waiting.
        if (!shared.failed.load()) {
            try {
                for (std::uint64_t i = start; i < end; ++i) (*shared.body)(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(shared.mutex);
                if (!shared.failure) shared.failure = std::current_exception();
                shared.failed.store(true);
            }
        }
        // The caller tests `done` under the mutex before it blocks, so taking
        // the mutex here before signalling cannot miss it.
        if (shared.done.fetch_add(end - start) + (end - start) == shared.count) {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.condition.notify_all();
        }
    }
}

void RunClaims(Shared& shared) {
    const std::uint32_t own = workerNumber % shared.runs;
    for (std::uint32_t turn = 0; turn < shared.runs; ++turn) {
        RunClaimsOf(shared, shared.run[(own + turn) % shared.runs]);
    }
}

}  // namespace

struct Scheduler::Impl {
    struct Job {
        std::int32_t priority = 0;
        std::uint64_t sequence = 0;
        JobContext context;
        JobFunction work;
    };

    // Heap comparator: true when a must run after b, so the heap's top is the
    // highest priority and, among equals, the earliest submitted.
    struct Later {
        bool operator()(const Job& a, const Job& b) const {
            if (a.priority != b.priority) return a.priority < b.priority;
            return a.sequence > b.sequence;
        }
    };

    struct Lane {
        std::vector<Job> queue;
        std::vector<std::thread> threads;
        std::condition_variable wake;
        std::uint64_t active = 0;
        // The size of `queue`, set under the mutex whenever it changes, so that
        // a spinning worker can watch it without the lock.
        std::atomic<std::uint64_t> waiting{0};
    };

    struct Publication {
        JobContext context;
        PublicationFunction run;
    };

    SchedulerLimits limits;
    mutable std::mutex mutex;
    std::condition_variable finished;
    Lane lanes[2];
    std::deque<Publication> publications;
    std::unordered_map<std::uint64_t, std::int32_t> runningByOwner;
    std::uint64_t nextSequence = 0;
    bool stopped = false;
    std::atomic<bool> stopping{false};  // `stopped`, for spinning workers
    SchedulerMetrics metrics;
    // ParallelFor's helpers all run under this owner, which nobody advances or
    // drains; its entry in runningByOwner is kept, so running one adds no node.
    JobOwner parallelOwner;
    // Every ParallelFor record ever made, and those free for the next call.
    std::vector<std::unique_ptr<Shared>> sharedRecords;
    std::vector<Shared*> freeShared;  // guarded by `mutex`
    // What followed each loop that handed out helpers: its body's type and
    // whether the next such loop began within kSpinWindow of its end. The
    // table is guarded by `mutex`; the last loop's type and end are atomics,
    // written as a loop returns.
    struct Follow {
        const std::type_info* site = nullptr;
        bool soon = true;
    };
    Follow follows[kFollowSlots];
    std::atomic<const std::type_info*> lastSite{nullptr};
    std::atomic<std::int64_t> lastEnd{0};  // steady clock, nanoseconds

    Shared* TakeShared();
    void ReleaseShared(Shared* shared);
    // Queues up to `count` helper jobs of one ParallelFor under a single lock;
    // returns how many were accepted.
    std::uint64_t SubmitHelpers(Shared* shared, std::uint64_t count);
    // After a parallel-for helper, spins briefly for the next job before the
    // worker blocks on the lane's `wake`. Called and returns with `lock` held.
    void SpinForWork(Lane& lane, std::unique_lock<std::mutex>& lock);

    static std::size_t LaneIndex(Queue queue) { return queue == Queue::File ? 0 : 1; }

    void Work(std::size_t laneIndex);
};

void Scheduler::Impl::SpinForWork(Lane& lane, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    SpinUntil([&] {
        return lane.waiting.load(std::memory_order_relaxed) != 0 ||
               stopping.load(std::memory_order_relaxed);
    });
    lock.lock();
}

void Scheduler::Impl::Work(std::size_t laneIndex) {
    Lane& lane = lanes[laneIndex];
    std::unique_lock<std::mutex> lock(mutex);
    bool spin = false;  // the last job was a parallel-for helper
    for (;;) {
        if (lane.queue.empty()) {
            if (stopped) return;
            if (spin) {
                spin = false;
                SpinForWork(lane, lock);
                continue;
            }
            lane.wake.wait(lock);
            continue;
        }
        std::pop_heap(lane.queue.begin(), lane.queue.end(), Later{});
        Job job = std::move(lane.queue.back());
        lane.queue.pop_back();
        lane.waiting.store(lane.queue.size(), std::memory_order_relaxed);
        const std::uint64_t owner = job.context.owner;
        ++runningByOwner[owner];
        ++metrics.running;
        ++lane.active;
        lock.unlock();

        const bool stale = job.context.Stale();
        if (!stale) {
            try {
                job.work(job.context);
            } catch (...) {
                // Jobs report failures through publications or their owner's state.
            }
        }
        // The captured state may be large or hold resources; release it before
        // taking the lock again.
        job = Job{};

        lock.lock();
        spin = owner == parallelOwner.Id();
        const bool spinNext = spin && spinAfterHelper;
        spinAfterHelper = true;
        auto entry = runningByOwner.find(owner);
        if (entry != runningByOwner.end() && --entry->second <= 0 && !spin) {
            runningByOwner.erase(entry);
        }
        --metrics.running;
        --lane.active;
        if (stale) {
            ++metrics.dropped;
        } else {
            ++metrics.completed;
        }
        finished.notify_all();
        spin = spinNext;
    }
}

Shared* Scheduler::Impl::TakeShared() {
    std::lock_guard<std::mutex> lock(mutex);
    if (freeShared.empty()) {
        sharedRecords.push_back(std::make_unique<Shared>());
        freeShared.reserve(sharedRecords.size());
        return sharedRecords.back().get();
    }
    Shared* shared = freeShared.back();
    freeShared.pop_back();
    return shared;
}

void Scheduler::Impl::ReleaseShared(Shared* shared) {
    if (shared->holders.fetch_sub(1) != 1) return;
    std::lock_guard<std::mutex> lock(mutex);
    freeShared.push_back(shared);
}

std::uint64_t Scheduler::Impl::SubmitHelpers(Shared* shared, std::uint64_t count) {
    Job job;
    job.priority = 1000;
    job.context.cancel = parallelOwner.Token();
    job.context.owner = parallelOwner.state_->id;
    job.context.generation = parallelOwner.state_->generation->load();
    job.context.counter = parallelOwner.state_->generation;
    Lane& lane = lanes[1];
    std::uint64_t accepted = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (; accepted < count; ++accepted) {
            if (stopped || lane.threads.empty() || lane.queue.size() >= limits.maxQueuedJobs) {
                ++metrics.rejected;
                break;
            }
            // Counted before the job can run, so the caller's hold is never the last.
            shared->holders.fetch_add(1);
            // Two plain pointers: the function keeps them without allocating.
            job.work = [shared, impl = this](const JobContext&) {
                RunClaims(*shared);
                // Read before letting go: the record may serve the next loop at once.
                spinAfterHelper = shared->spinAfter;
                impl->ReleaseShared(shared);
            };
            job.sequence = nextSequence++;
            lane.queue.push_back(job);
            std::push_heap(lane.queue.begin(), lane.queue.end(), Later{});
            ++metrics.submitted;
        }
        lane.waiting.store(lane.queue.size(), std::memory_order_relaxed);
    }
    for (std::uint64_t i = 0; i < accepted; ++i) lane.wake.notify_one();
    return accepted;
}

Scheduler::Scheduler(SchedulerLimits limits) : impl_(std::make_unique<Impl>()) {
    if (limits.computeThreads == 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        limits.computeThreads = std::clamp(hardware, 2u, 5u) - 1;
    }
    if (limits.fileThreads == 0) limits.fileThreads = 1;
    if (limits.maxQueuedJobs == 0) limits.maxQueuedJobs = 1;
    impl_->limits = limits;
    impl_->runningByOwner[impl_->parallelOwner.Id()] = 0;
    // A ParallelFor record stays taken until the last of its helper jobs has
    // run, and helpers are only handed out to idle workers, so outside nested
    // loops no more than one record per computation worker plus the caller's
    // is taken at once. Made here, with room in the lane for those helpers, a
    // warm caller such as a physics step allocates nothing even when a worker
    // is slow to wake and its helper job is still waiting at the next loop.
    const std::size_t records = std::size_t{limits.computeThreads} + 1;
    impl_->sharedRecords.reserve(2 * records);
    impl_->freeShared.reserve(2 * records);
    for (std::size_t i = 0; i < records; ++i) {
        impl_->sharedRecords.push_back(std::make_unique<Shared>());
        impl_->freeShared.push_back(impl_->sharedRecords.back().get());
    }
    impl_->lanes[1].queue.reserve(std::min<std::uint64_t>(limits.maxQueuedJobs, 2 * records));

    const std::uint32_t counts[2] = {limits.fileThreads, limits.computeThreads};
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (std::size_t laneIndex = 0; laneIndex < 2; ++laneIndex) {
        Impl::Lane& lane = impl_->lanes[laneIndex];
        lane.threads.reserve(counts[laneIndex]);
        for (std::uint32_t i = 0; i < counts[laneIndex]; ++i) {
            // A lane that could not start every thread runs with the ones it
            // has; one with none refuses its jobs, so callers do the work.
            try {
                lane.threads.emplace_back([impl = impl_.get(), laneIndex, i] {
                    if (laneIndex == 1) workerNumber = i + 1;
                    impl->Work(laneIndex);
                });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
}

Scheduler::~Scheduler() { Shutdown(); }

bool Scheduler::Submit(Queue queue, const JobOwner& owner, std::int32_t priority,
                       JobFunction work) {
    Impl::Job job;
    job.priority = priority;
    job.context.cancel = owner.Token();
    job.context.owner = owner.state_->id;
    job.context.generation = owner.state_->generation->load();
    job.context.counter = owner.state_->generation;
    job.work = std::move(work);

    Impl::Lane& lane = impl_->lanes[Impl::LaneIndex(queue)];
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->stopped || lane.threads.empty() ||
            lane.queue.size() >= impl_->limits.maxQueuedJobs) {
            ++impl_->metrics.rejected;
        } else {
            job.sequence = impl_->nextSequence++;
            lane.queue.push_back(std::move(job));
            std::push_heap(lane.queue.begin(), lane.queue.end(), Impl::Later{});
            lane.waiting.store(lane.queue.size(), std::memory_order_relaxed);
            ++impl_->metrics.submitted;
            accepted = true;
        }
    }
    // A refused job's function is destroyed here, outside the lock.
    if (accepted) lane.wake.notify_one();
    return accepted;
}

bool Scheduler::Publish(const JobContext& context, PublicationFunction run) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (context.Stale()) {
        ++impl_->metrics.publicationsDropped;
    } else if (impl_->stopped || impl_->publications.size() >= impl_->limits.maxPublications) {
        ++impl_->metrics.rejected;
    } else {
        impl_->publications.push_back(Impl::Publication{context, std::move(run)});
        return true;
    }
    lock.unlock();
    return false;
}

std::uint64_t Scheduler::RunPublications(std::uint64_t count, std::chrono::microseconds budget) {
    const auto start = std::chrono::steady_clock::now();
    if (count == 0) return 0;
    std::uint64_t ran = 0;
    for (;;) {
        Impl::Publication publication;
        bool stale = false;
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            if (impl_->publications.empty()) return ran;
            publication = std::move(impl_->publications.front());
            impl_->publications.pop_front();
            stale = publication.context.Stale();
            if (stale) {
                ++impl_->metrics.publicationsDropped;
            } else {
                ++impl_->metrics.publicationsRun;
            }
        }
        // A stale one is destroyed here, outside the lock, neither counted nor timed.
        if (stale) continue;
        if (publication.run) publication.run();
        ++ran;
        if (std::chrono::steady_clock::now() - start >= budget) return ran;
        if (ran >= count) return ran;
    }
}

void Scheduler::Drain(const JobOwner& owner) {
    JobOwner::State& state = *owner.state_;
    const std::uint64_t id = state.id;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    {
        std::lock_guard<std::mutex> ownerLock(state.mutex);
        state.cancel->exchange(true);
    }
    for (Impl::Lane& lane : impl_->lanes) {
        const auto kept =
            std::remove_if(lane.queue.begin(), lane.queue.end(),
                           [id](const Impl::Job& job) { return job.context.owner == id; });
        const auto removed = static_cast<std::uint64_t>(lane.queue.end() - kept);
        if (removed == 0) continue;
        lane.queue.erase(kept, lane.queue.end());
        lane.waiting.store(lane.queue.size(), std::memory_order_relaxed);
        if (lane.queue.size() > 1)
            std::make_heap(lane.queue.begin(), lane.queue.end(), Impl::Later{});
        impl_->metrics.dropped += removed;
    }
    const auto keptPublications =
        std::remove_if(impl_->publications.begin(), impl_->publications.end(),
                       [id](const Impl::Publication& p) { return p.context.owner == id; });
    impl_->metrics.publicationsDropped +=
        static_cast<std::uint64_t>(impl_->publications.end() - keptPublications);
    impl_->publications.erase(keptPublications, impl_->publications.end());

    impl_->finished.wait(lock, [&] { return impl_->runningByOwner.count(id) == 0; });
    {
        // Same generation, fresh flag: the owner submits as before.
        std::lock_guard<std::mutex> ownerLock(state.mutex);
        state.cancel = std::make_shared<std::atomic<bool>>(false);
    }
}

void Scheduler::ParallelFor(std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
    if (count == 0) return;
    std::uint64_t helpers = 0;
    std::uint64_t workers = 0;
    bool spinAfter = true;
    const std::type_info* site = &body.target_type();
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        const Impl::Lane& lane = impl_->lanes[1];
        const std::uint64_t busy = lane.queue.size() + lane.active;
        workers = lane.threads.size();
        if (!impl_->stopped && busy < workers) helpers = std::min(workers - busy, count - 1);
        if (helpers != 0) {
            // The loop before this one learns whether it was followed soon.
            const std::int64_t now = SteadyNanoseconds();
            if (const std::type_info* last = impl_->lastSite.load(std::memory_order_relaxed)) {
                Impl::Follow& before = impl_->follows[FollowSlot(*last)];
                before.site = last;
                before.soon = now - impl_->lastEnd.load(std::memory_order_relaxed) <=
                              std::chrono::nanoseconds(kSpinWindow).count();
            }
            const Impl::Follow& mine = impl_->follows[FollowSlot(*site)];
            spinAfter = mine.site != site || mine.soon;
        }
    }
    if (helpers == 0) {
        for (std::uint64_t i = 0; i < count; ++i) body(i);
        return;
    }

    Shared* shared = impl_->TakeShared();
    shared->spinAfter = spinAfter;
    shared->body = &body;
    shared->count = count;
    shared->chunk = std::max<std::uint64_t>(count / (4 * (helpers + 1)), 1);
    shared->done.store(0);
    // Every worker gets a run, busy or not, so that the split, and with it
    // what each thread takes, is the same from one loop to the next; a
    // thread's run that nobody claims goes to the others in turn.
    const std::uint64_t runs = std::min<std::uint64_t>({workers + 1, kMaxRuns, count});
    const std::uint64_t base = count / runs;
    const std::uint64_t extra = count % runs;
    for (std::uint64_t r = 0; r < runs; ++r) {
        Shared::Run& run = shared->run[r];
        run.next.store(base * r + std::min(r, extra));
        run.end = base * (r + 1) + std::min(r + 1, extra);
    }
    shared->runs = static_cast<std::uint32_t>(runs);
    shared->failed.store(false);
    shared->failure = nullptr;
    shared->holders.store(1);
    impl_->SubmitHelpers(shared, helpers);
    // The caller claims too, so the loop ends even when no helper ever runs.
    RunClaims(*shared);
    // The last claims of the helpers usually end within microseconds of the
    // caller's own; a short spin for them spares a sleep and a wake-up, and a
    // helper held up longer (taken off its core) is waited for blocked.
    SpinUntil([&] { return shared->done.load() == count; });
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->condition.wait(lock, [&] { return shared->done.load() == shared->count; });
        failure = std::move(shared->failure);
        shared->failure = nullptr;
        shared->body = nullptr;
    }
    impl_->ReleaseShared(shared);
    impl_->lastSite.store(site, std::memory_order_relaxed);
    impl_->lastEnd.store(SteadyNanoseconds(), std::memory_order_relaxed);
    if (failure) std::rethrow_exception(failure);
}

SchedulerMetrics Scheduler::Metrics() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    SchedulerMetrics metrics = impl_->metrics;
    metrics.fileQueued = impl_->lanes[0].queue.size();
    metrics.computeQueued = impl_->lanes[1].queue.size();
    metrics.running = impl_->lanes[0].active + impl_->lanes[1].active;
    metrics.publicationsPending = impl_->publications.size();
    return metrics;
}

std::uint32_t Scheduler::CpuThreads() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return static_cast<std::uint32_t>(impl_->lanes[1].threads.size());
}

bool Scheduler::Stopped() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->stopped;
}

void Scheduler::Shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopped = true;
        impl_->stopping.store(true);
        for (Impl::Lane& lane : impl_->lanes) {
            // The flag is the owner's current one unless it advanced since, so
            // the owner sees its withdrawn work as cancelled.
            for (Impl::Job& job : lane.queue) {
                if (job.context.cancel) job.context.cancel->exchange(true);
            }
            impl_->metrics.dropped += lane.queue.size();
            lane.queue.clear();
            lane.waiting.store(0, std::memory_order_relaxed);
            for (std::thread& thread : lane.threads) threads.push_back(std::move(thread));
            lane.threads.clear();
        }
        impl_->metrics.publicationsDropped += impl_->publications.size();
        impl_->publications.clear();
    }
    for (Impl::Lane& lane : impl_->lanes) lane.wake.notify_all();
    for (std::thread& thread : threads) thread.join();
}

Scheduler& SharedScheduler() {
    // Deliberately leaked: the launcher leaves its workers running until the
    // process ends, and joining them from a static destructor could hang exit.
    static Scheduler* const scheduler = new Scheduler(SchedulerLimits{1, 0, 256, 1024});
    return *scheduler;
}

}  // namespace quorin::core::jobs
