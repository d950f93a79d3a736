#include "core/foundation/jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/foundation/fnv.h"

using namespace quorin::core::jobs;
using namespace std::chrono_literals;

namespace {

// std::latch of GCC 12's library loses wake-ups where there is no futex (the
// Windows build): a count guarded by a mutex works the same everywhere.
class Latch {
public:
    explicit Latch(int count) : count_(count) {}
    void count_down() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--count_ <= 0) zero_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        zero_.wait(lock, [this] { return count_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable zero_;
    int count_;
};

// Holds a worker inside a job until released. Declare it after the scheduler,
// so a failing test releases the worker before the scheduler joins it.
class Blocker {
public:
    Blocker() : go_(release_.get_future().share()) {}
    ~Blocker() { Release(); }

    JobFunction Job() {
        return [this, go = go_](const JobContext&) {
            started_.count_down();
            go.wait();
        };
    }
    void WaitStarted() { started_.wait(); }
    void Release() {
        if (!released_.exchange(true)) release_.set_value();
    }

private:
    Latch started_{1};
    std::promise<void> release_;
    std::shared_future<void> go_;
    std::atomic<bool> released_{false};
};

// Blocks the lane's single worker and waits until it is held.
void Occupy(Scheduler& scheduler, Queue queue, Blocker& blocker) {
    JobOwner owner;
    ASSERT_TRUE(scheduler.Submit(queue, owner, 0, blocker.Job()));
    blocker.WaitStarted();
}

// The context a job of `owner` receives when submitted now.
JobContext ContextOf(Scheduler& scheduler, const JobOwner& owner) {
    std::promise<JobContext> context;
    auto result = context.get_future();
    EXPECT_TRUE(scheduler.Submit(Queue::Compute, owner, 0,
                                 [&context](const JobContext& c) { context.set_value(c); }));
    return result.get();
}

}  // namespace

TEST(JobOwner, GenerationsIdsAndSharedState) {
    JobOwner first;
    JobOwner second;
    EXPECT_GT(first.Id(), 0u);
    EXPECT_GT(second.Id(), first.Id());
    EXPECT_EQ(first.Generation(), 1u);

    JobOwner copy = first;
    const auto oldToken = first.Token();
    EXPECT_FALSE(oldToken->load());
    EXPECT_EQ(copy.Advance(), 2u);
    EXPECT_EQ(first.Advance(), 3u);
    EXPECT_EQ(first.Generation(), 3u);
    EXPECT_EQ(copy.Id(), first.Id());
    EXPECT_TRUE(oldToken->load());
    EXPECT_FALSE(first.Token()->load());
    EXPECT_NE(first.Token(), oldToken);
}

TEST(JobOwner, ContextStaysValidAfterItsOwnerIsGone) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    JobContext context;
    {
        auto owner = std::make_unique<JobOwner>();
        context = ContextOf(scheduler, *owner);
        EXPECT_FALSE(context.Stale());
        owner->Advance();
    }
    EXPECT_TRUE(context.Stale());
    EXPECT_FALSE(JobContext{}.Stale());
}

TEST(Scheduler, HigherPriorityFirstThenSubmissionOrder) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    Blocker blocker;
    Occupy(scheduler, Queue::File, blocker);

    JobOwner owner;
    std::mutex mutex;
    std::vector<int> order;
    Latch done(4);
    auto record = [&](int tag) {
        return [&, tag](const JobContext&) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(tag);
            }
            done.count_down();
        };
    };
    ASSERT_TRUE(scheduler.Submit(Queue::File, owner, 0, record(0)));
    ASSERT_TRUE(scheduler.Submit(Queue::File, owner, 5, record(1)));
    ASSERT_TRUE(scheduler.Submit(Queue::File, owner, -3, record(2)));
    ASSERT_TRUE(scheduler.Submit(Queue::File, owner, 5, record(3)));
    blocker.Release();
    done.wait();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2}));
}

TEST(Scheduler, TheTwoQueuesRunApart) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    Blocker fileBlocker;
    Occupy(scheduler, Queue::File, fileBlocker);

    // Computation goes on while the file worker is held.
    JobOwner owner;
    Latch ran(1);
    ASSERT_TRUE(
        scheduler.Submit(Queue::Compute, owner, 0, [&](const JobContext&) { ran.count_down(); }));
    ran.wait();

    // Any queue number other than 0 means computation.
    Blocker computeBlocker;
    Occupy(scheduler, Queue::Compute, computeBlocker);
    ASSERT_TRUE(scheduler.Submit(static_cast<Queue>(7), owner, 0, [](const JobContext&) {}));
    const SchedulerMetrics metrics = scheduler.Metrics();
    EXPECT_EQ(metrics.fileQueued, 0u);
    EXPECT_EQ(metrics.computeQueued, 1u);
    EXPECT_EQ(metrics.running, 2u);
}

TEST(Scheduler, FullQueueRefusesOnlyThatQueue) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    Blocker blocker;
    Occupy(scheduler, Queue::Compute, blocker);
    JobOwner owner;
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(scheduler.Submit(Queue::Compute, owner, 0, [](const JobContext&) {}));
    }
    auto witness = std::make_shared<int>(0);
    bool called = false;
    EXPECT_FALSE(scheduler.Submit(Queue::Compute, owner, 0,
                                  [witness, &called](const JobContext&) { called = true; }));
    EXPECT_EQ(witness.use_count(), 1) << "a refused job's function must be destroyed";
    EXPECT_EQ(scheduler.Metrics().rejected, 1u);
    EXPECT_TRUE(scheduler.Submit(Queue::File, owner, 0, [](const JobContext&) {}));
    blocker.Release();
    scheduler.Shutdown();
    EXPECT_FALSE(called);
}

TEST(Scheduler, ZeroLimitsAreNormalised) {
    Scheduler scheduler(SchedulerLimits{0, 0, 0, 0});
    const unsigned hardware = std::thread::hardware_concurrency();
    EXPECT_EQ(scheduler.CpuThreads(), std::clamp(hardware, 2u, 5u) - 1);

    Blocker blocker;
    Occupy(scheduler, Queue::File, blocker);
    JobOwner owner;
    EXPECT_TRUE(scheduler.Submit(Queue::File, owner, 0, [](const JobContext&) {}));
    EXPECT_FALSE(scheduler.Submit(Queue::File, owner, 0, [](const JobContext&) {}));

    const JobContext context = ContextOf(scheduler, owner);
    EXPECT_FALSE(scheduler.Publish(context, [] {}));
    EXPECT_EQ(scheduler.Metrics().rejected, 2u);
    EXPECT_EQ(scheduler.Metrics().publicationsPending, 0u);
}

TEST(Scheduler, ExceptionsFromJobsAreSwallowed) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    JobOwner owner;
    Latch done(2);
    ASSERT_TRUE(scheduler.Submit(Queue::File, owner, 0, [&](const JobContext&) {
        done.count_down();
        throw std::runtime_error("falha");
    }));
    ASSERT_TRUE(scheduler.Submit(Queue::File, owner, 0, [&](const JobContext&) {
        done.count_down();
        throw 42;
    }));
    done.wait();
    // The worker survived both; a third job still runs.
    Latch third(1);
    ASSERT_TRUE(
        scheduler.Submit(Queue::File, owner, 0, [&](const JobContext&) { third.count_down(); }));
    third.wait();
    scheduler.Shutdown();
    EXPECT_EQ(scheduler.Metrics().completed, 3u);
    EXPECT_EQ(scheduler.Metrics().dropped, 0u);
}

TEST(Scheduler, AdvanceSkipsWaitingJobsOfEarlierGenerations) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    Blocker blocker;
    Occupy(scheduler, Queue::File, blocker);

    JobOwner owner;
    std::atomic<bool> earlierCalled{false};
    Latch later(1);
    ASSERT_TRUE(
        scheduler.Submit(Queue::File, owner, 0, [&](const JobContext&) { earlierCalled = true; }));
    EXPECT_EQ(owner.Advance(), 2u);
    ASSERT_TRUE(scheduler.Submit(Queue::File, owner, 0, [&](const JobContext& context) {
        EXPECT_EQ(context.generation, 2u);
        later.count_down();
    }));
    blocker.Release();
    later.wait();
    scheduler.Shutdown();
    EXPECT_FALSE(earlierCalled);
    EXPECT_EQ(scheduler.Metrics().dropped, 1u);
    EXPECT_EQ(scheduler.Metrics().completed, 2u);
}

TEST(Scheduler, DrainWaitsForTheRunningJobAndLeavesTheOwnerUsable) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    JobOwner owner;

    // Nothing queued or running: returns at once.
    scheduler.Drain(owner);

    Latch started(1);
    std::atomic<bool> returned{false};
    ASSERT_TRUE(scheduler.Submit(Queue::Compute, owner, 0, [&](const JobContext& context) {
        started.count_down();
        // A running job learns of the drain through its context.
        while (!context.Stale()) std::this_thread::yield();
        returned = true;
    }));
    started.wait();
    scheduler.Drain(owner);
    EXPECT_TRUE(returned);

    // Same generation, fresh flag: new work runs normally.
    EXPECT_EQ(owner.Generation(), 1u);
    EXPECT_FALSE(owner.Token()->load());
    Latch again(1);
    ASSERT_TRUE(scheduler.Submit(Queue::Compute, owner, 0, [&](const JobContext& context) {
        EXPECT_FALSE(context.Stale());
        again.count_down();
    }));
    again.wait();
}

TEST(Scheduler, DrainRemovesOnlyThatOwnersQueuedJobsAndPublications) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    JobOwner drained;
    JobOwner other;

    std::atomic<int> drainedCalls{0};
    Latch published(2);
    auto publishTimes = [&](int times) {
        return [&, times](const JobContext& context) {
            for (int i = 0; i < times; ++i) {
                EXPECT_TRUE(scheduler.Publish(context, [&] { ++drainedCalls; }));
            }
            published.count_down();
        };
    };
    ASSERT_TRUE(scheduler.Submit(Queue::Compute, drained, 0, publishTimes(2)));
    std::atomic<bool> otherPublicationRan{false};
    ASSERT_TRUE(scheduler.Submit(Queue::Compute, other, 0, [&](const JobContext& context) {
        EXPECT_TRUE(scheduler.Publish(context, [&] { otherPublicationRan = true; }));
        published.count_down();
    }));
    published.wait();

    Blocker blocker;
    Occupy(scheduler, Queue::File, blocker);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            scheduler.Submit(Queue::File, drained, 10, [&](const JobContext&) { ++drainedCalls; }));
    }
    Latch otherRan(1);
    ASSERT_TRUE(
        scheduler.Submit(Queue::File, other, 0, [&](const JobContext&) { otherRan.count_down(); }));

    const SchedulerMetrics before = scheduler.Metrics();
    scheduler.Drain(drained);
    const SchedulerMetrics after = scheduler.Metrics();
    EXPECT_EQ(after.dropped - before.dropped, 3u);
    EXPECT_EQ(after.publicationsDropped - before.publicationsDropped, 2u);
    EXPECT_EQ(after.fileQueued, 1u);
    EXPECT_EQ(after.publicationsPending, 1u);

    EXPECT_EQ(scheduler.RunPublications(10, 1s), 1u);
    EXPECT_TRUE(otherPublicationRan);
    blocker.Release();
    otherRan.wait();
    EXPECT_EQ(drainedCalls, 0);
}

TEST(Scheduler, PublicationsRunOnTheCallingThreadWithinCountAndBudget) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    JobOwner owner;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    Latch published(1);
    ASSERT_TRUE(scheduler.Submit(Queue::Compute, owner, 0, [&](const JobContext& context) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(scheduler.Publish(context, [&, i] {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }));
        }
        published.count_down();
    }));
    published.wait();

    EXPECT_EQ(scheduler.RunPublications(0, 1s), 0u);
    EXPECT_EQ(scheduler.Metrics().publicationsPending, 5u);
    EXPECT_EQ(scheduler.RunPublications(8, 0us), 1u);  // at least one, whatever the budget
    EXPECT_EQ(scheduler.RunPublications(8, -5us), 1u);
    EXPECT_EQ(scheduler.RunPublications(2, 1h), 2u);
    EXPECT_EQ(scheduler.RunPublications(8, 1h), 1u);
    EXPECT_EQ(scheduler.RunPublications(8, 1h), 0u);

    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (const auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(scheduler.Metrics().publicationsRun, 5u);
}

TEST(Scheduler, PublicationsStopOnceTheBudgetIsSpent) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    JobOwner owner;
    const JobContext context = ContextOf(scheduler, owner);
    // Each publication outlasts the whole budget, measured on the same clock.
    auto slow = [] {
        const auto until = std::chrono::steady_clock::now() + 2ms;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(scheduler.Publish(context, slow));
    EXPECT_EQ(scheduler.RunPublications(8, 1000us), 1u);
    EXPECT_EQ(scheduler.RunPublications(8, 1000us), 1u);
    EXPECT_EQ(scheduler.Metrics().publicationsPending, 1u);
}

TEST(Scheduler, StalePublicationsAreRefusedOrSkipped) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    JobOwner owner;
    const JobContext context = ContextOf(scheduler, owner);
    bool called = false;
    ASSERT_TRUE(scheduler.Publish(context, [&] { called = true; }));
    owner.Advance();

    // Already waiting: skipped without counting as run.
    EXPECT_EQ(scheduler.RunPublications(8, 1s), 0u);
    EXPECT_FALSE(called);
    // Published after the owner moved on: refused, counted as dropped, not rejected.
    EXPECT_FALSE(scheduler.Publish(context, [&] { called = true; }));
    const SchedulerMetrics metrics = scheduler.Metrics();
    EXPECT_EQ(metrics.publicationsDropped, 2u);
    EXPECT_EQ(metrics.rejected, 0u);
    EXPECT_EQ(metrics.publicationsRun, 0u);
    EXPECT_FALSE(called);
}

TEST(Scheduler, FullPublicationQueueRefuses) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 2});
    JobOwner owner;
    const JobContext context = ContextOf(scheduler, owner);
    EXPECT_TRUE(scheduler.Publish(context, [] {}));
    EXPECT_TRUE(scheduler.Publish(context, [] {}));
    EXPECT_FALSE(scheduler.Publish(context, [] {}));
    EXPECT_EQ(scheduler.Metrics().rejected, 1u);
}

TEST(Scheduler, ExceptionFromAPublicationReachesTheCaller) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    JobOwner owner;
    const JobContext context = ContextOf(scheduler, owner);
    ASSERT_TRUE(scheduler.Publish(context, [] { throw std::runtime_error("falha"); }));
    ASSERT_TRUE(scheduler.Publish(context, [] {}));
    EXPECT_THROW(scheduler.RunPublications(8, 1s), std::runtime_error);
    EXPECT_EQ(scheduler.Metrics().publicationsRun, 1u);
    EXPECT_EQ(scheduler.Metrics().publicationsPending, 1u);
    EXPECT_EQ(scheduler.RunPublications(8, 1s), 1u);
}

TEST(Scheduler, ShutdownFinishesHeldJobsAndDropsTheRest) {
    Scheduler scheduler(SchedulerLimits{1, 1, 256, 1024});
    Blocker blocker;
    Occupy(scheduler, Queue::File, blocker);

    JobOwner waiting;
    std::atomic<int> waitingCalls{0};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(
            scheduler.Submit(Queue::File, waiting, 0, [&](const JobContext&) { ++waitingCalls; }));
    }
    const JobContext context = ContextOf(scheduler, waiting);
    ASSERT_TRUE(scheduler.Publish(context, [] {}));

    std::thread stopper([&] { scheduler.Shutdown(); });
    while (!scheduler.Stopped()) std::this_thread::yield();
    blocker.Release();
    stopper.join();
    scheduler.Shutdown();  // a second call does nothing more

    EXPECT_EQ(waitingCalls, 0);
    EXPECT_TRUE(waiting.Token()->load()) << "the owner sees its withdrawn work as cancelled";
    const SchedulerMetrics metrics = scheduler.Metrics();
    EXPECT_EQ(metrics.completed, 2u);  // the held job and the context probe
    EXPECT_EQ(metrics.dropped, 2u);
    EXPECT_EQ(metrics.publicationsDropped, 1u);
    EXPECT_EQ(metrics.running, 0u);
    EXPECT_EQ(scheduler.CpuThreads(), 0u);

    // Stopped for good.
    JobOwner owner;
    EXPECT_FALSE(scheduler.Submit(Queue::File, owner, 0, [](const JobContext&) {}));
    EXPECT_FALSE(scheduler.Publish(JobContext{}, [] {}));
    EXPECT_EQ(scheduler.Metrics().rejected, 2u);
    EXPECT_EQ(scheduler.RunPublications(8, 1s), 0u);
    scheduler.Drain(owner);
    EXPECT_TRUE(scheduler.Stopped());
}

TEST(ParallelFor, CallsEveryIndexExactlyOnce) {
    Scheduler scheduler(SchedulerLimits{1, 4, 256, 1024});
    for (const std::uint64_t count : {0ull, 1ull, 2ull, 7ull, 1000ull, 100003ull}) {
        std::vector<std::atomic<int>> hits(count);
        scheduler.ParallelFor(count, [&](std::uint64_t i) { hits[i].fetch_add(1); });
        for (std::uint64_t i = 0; i < count; ++i) {
            ASSERT_EQ(hits[i].load(), 1) << "index " << i << " of " << count;
        }
    }
}

TEST(ParallelFor, SingleIndexRunsOnTheCaller) {
    Scheduler scheduler(SchedulerLimits{1, 4, 256, 1024});
    std::thread::id ranOn;
    const auto before = scheduler.Metrics().submitted;
    scheduler.ParallelFor(1, [&](std::uint64_t) { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(scheduler.Metrics().submitted, before);
}

TEST(ParallelFor, IdleWorkersGetOneHelperEachAndChunksOfAQuarterShare) {
    Scheduler scheduler(SchedulerLimits{1, 4, 256, 1024});
    std::vector<std::thread::id> ranOn(1000);
    scheduler.ParallelFor(1000, [&](std::uint64_t i) { ranOn[i] = std::this_thread::get_id(); });
    EXPECT_EQ(scheduler.Metrics().submitted, 4u);
    for (std::size_t chunk = 0; chunk < 1000; chunk += 50) {
        for (std::size_t i = chunk; i < chunk + 50; ++i) ASSERT_EQ(ranOn[i], ranOn[chunk]) << i;
    }
}

// The range is split into runs side by side, the caller's first and then
// one per worker, and each thread claims from its own run first. Every body
// here waits until each thread has started one, so no thread can empty its
// run and take from another's before all have claimed: each thread's first
// index is the start of a run of its own, the caller's at 0, and loop after
// loop a worker starts at the same place.
TEST(ParallelFor, EachThreadStartsOnARunOfItsOwnLoopAfterLoop) {
    struct Case {
        std::uint32_t workers;
        std::uint64_t count;
    };
    const Case cases[] = {{2, 3}, {2, 7}, {2, 31}, {4, 5}, {4, 64}, {4, 1001}};
    static int loopNumber = 0;  // told apart from every earlier loop's, case after case
    for (const Case& c : cases) {
        Scheduler scheduler(SchedulerLimits{1, c.workers, 256, 1024});
        const std::uint64_t runs = c.workers + 1;
        std::vector<std::uint64_t> starts;
        for (std::uint64_t r = 0; r < runs; ++r) {
            // count / runs indices to a run, one more to each of the first count % runs.
            starts.push_back(r * (c.count / runs) + std::min(r, c.count % runs));
        }
        std::vector<std::pair<std::thread::id, std::uint64_t>> firstBefore;
        for (int loop = 0; loop < 4; ++loop) {
            ++loopNumber;
            // Helpers go only to idle workers: the last loop's must be done.
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (scheduler.Metrics().running != 0 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(100us);
            }
            ASSERT_EQ(scheduler.Metrics().running, 0u);
            Latch allStarted(static_cast<int>(runs));
            std::mutex mutex;
            std::vector<std::pair<std::thread::id, std::uint64_t>> first;
            std::vector<std::atomic<int>> hits(c.count);
            scheduler.ParallelFor(c.count, [&](std::uint64_t i) {
                hits[i].fetch_add(1);
                // Each thread waits once per loop, at the first index it runs.
                thread_local int seenLoop = 0;
                if (seenLoop == loopNumber) return;
                seenLoop = loopNumber;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    first.emplace_back(std::this_thread::get_id(), i);
                }
                allStarted.count_down();
                allStarted.wait();
            });
            for (std::uint64_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[i].load(), 1) << i;
            ASSERT_EQ(first.size(), runs) << c.count;
            std::sort(first.begin(), first.end(),
                      [](const auto& l, const auto& r) { return l.second < r.second; });
            for (std::uint64_t r = 0; r < runs; ++r) {
                EXPECT_EQ(first[r].second, starts[r]) << c.workers << " workers, " << c.count;
            }
            EXPECT_EQ(first[0].first, std::this_thread::get_id());
            if (loop > 0) {
                EXPECT_EQ(first, firstBefore) << "loop " << loop;
            }
            firstBefore = first;
        }
    }
}

// A busy worker's run is taken by the others: the loop ends and every index
// runs once, whichever workers are held and however the range splits.
TEST(ParallelFor, RunsOfBusyWorkersAreTakenByTheOthers) {
    for (const std::uint64_t count : {2ull, 3ull, 4ull, 5ull, 9ull, 64ull, 1001ull}) {
        for (const int held : {1, 2}) {
            Scheduler scheduler(SchedulerLimits{1, 3, 256, 1024});
            Blocker first;
            Blocker second;
            Occupy(scheduler, Queue::Compute, first);
            if (held == 2) Occupy(scheduler, Queue::Compute, second);
            for (int loop = 0; loop < 3; ++loop) {
                std::vector<std::atomic<int>> hits(count);
                scheduler.ParallelFor(count, [&](std::uint64_t i) { hits[i].fetch_add(1); });
                for (std::uint64_t i = 0; i < count; ++i) {
                    ASSERT_EQ(hits[i].load(), 1) << i << " of " << count << ", " << held;
                }
            }
        }
    }
}

TEST(ParallelFor, RunsSeriallyWhenWorkersAreBusyOrStopped) {
    Scheduler scheduler(SchedulerLimits{1, 2, 256, 1024});
    auto expectSerial = [&] {
        std::vector<std::uint64_t> order;
        std::vector<std::thread::id> threads;
        scheduler.ParallelFor(100, [&](std::uint64_t i) {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
        ASSERT_EQ(order.size(), 100u);
        for (std::uint64_t i = 0; i < 100; ++i) {
            EXPECT_EQ(order[i], i);
            EXPECT_EQ(threads[i], std::this_thread::get_id());
        }
    };
    {
        Blocker first;
        Blocker second;
        Occupy(scheduler, Queue::Compute, first);
        Occupy(scheduler, Queue::Compute, second);
        const auto submitted = scheduler.Metrics().submitted;
        expectSerial();
        EXPECT_EQ(scheduler.Metrics().submitted, submitted);
    }
    scheduler.Shutdown();
    expectSerial();
}

TEST(ParallelFor, WorksFromAWorkerAndNested) {
    Scheduler scheduler(SchedulerLimits{1, 3, 256, 1024});
    constexpr std::uint64_t outer = 64;
    constexpr std::uint64_t inner = 257;
    std::vector<std::atomic<int>> hits(outer * inner);
    std::promise<void> finished;
    JobOwner owner;
    ASSERT_TRUE(scheduler.Submit(Queue::Compute, owner, 0, [&](const JobContext&) {
        scheduler.ParallelFor(outer, [&](std::uint64_t i) {
            scheduler.ParallelFor(inner,
                                  [&](std::uint64_t j) { hits[i * inner + j].fetch_add(1); });
        });
        finished.set_value();
    }));
    finished.get_future().get();
    for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 1) << i;
}

TEST(ParallelFor, ABodyExceptionReachesTheCallerWithoutHanging) {
    Scheduler scheduler(SchedulerLimits{1, 4, 256, 1024});
    for (const std::uint64_t failing : {0ull, 499ull, 9999ull}) {
        EXPECT_THROW(scheduler.ParallelFor(10000,
                                           [&](std::uint64_t i) {
                                               if (i == failing) throw std::runtime_error("falha");
                                           }),
                     std::runtime_error);
    }
    // The scheduler is unharmed.
    std::atomic<std::uint64_t> sum{0};
    scheduler.ParallelFor(1000, [&](std::uint64_t i) { sum += i; });
    EXPECT_EQ(sum.load(), 999u * 1000u / 2u);
}

// A physics step runs several short loops back to back, while the workers of
// the last one are still looking for more. Each loop must be complete when it
// returns, other jobs must still be picked up, and a shutdown must not wait on
// the lookers.
TEST(ParallelFor, ShortLoopsInARowFinishBeforeReturning) {
    Scheduler scheduler(SchedulerLimits{1, 4, 256, 1024});
    std::vector<int> seen(16, -1);
    for (int round = 0; round < 3000; ++round) {
        const std::uint64_t count = 2 + static_cast<std::uint64_t>(round % 15);
        scheduler.ParallelFor(count, [&](std::uint64_t i) { seen[i] = round; });
        for (std::uint64_t i = 0; i < count; ++i) ASSERT_EQ(seen[i], round) << i;
    }
    std::promise<void> ran;
    JobOwner owner;
    scheduler.ParallelFor(8, [](std::uint64_t) {});
    ASSERT_TRUE(
        scheduler.Submit(Queue::Compute, owner, 0, [&](const JobContext&) { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);

    scheduler.ParallelFor(8, [](std::uint64_t) {});
    const auto start = std::chrono::steady_clock::now();
    scheduler.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    const SchedulerMetrics metrics = scheduler.Metrics();
    EXPECT_EQ(metrics.running, 0u);
    EXPECT_EQ(metrics.submitted, metrics.completed + metrics.dropped);
}

// After a parallel-for helper a worker spins a short while for the next job
// and then blocks. Work that arrives at any moment of that change, before,
// during or after the spin, must wake a worker: a lost wake leaves a job
// waiting in the queue with every worker asleep. The delays sweep across the
// spin and well past it, for a plain job and for the next loop's helpers.
TEST(ParallelFor, WorkArrivingWhileWorkersGoToSleepStillRuns) {
    Scheduler scheduler(SchedulerLimits{1, 4, 256, 1024});
    JobOwner owner;
    int helped = 0;
    auto settled = [&] {
        const auto until = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            const SchedulerMetrics m = scheduler.Metrics();
            if (m.computeQueued == 0 && m.running == 0) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(100us);
        }
    };
    auto pause = [](std::chrono::microseconds delay) {
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    for (int delay = 0; delay <= 400; delay += delay < 60 ? 2 : 20) {
        for (int round = 0; round < 3; ++round) {
            scheduler.ParallelFor(64, [](std::uint64_t) {});
            pause(std::chrono::microseconds(delay));
            std::promise<void> ran;
            ASSERT_TRUE(scheduler.Submit(Queue::Compute, owner, 0,
                                         [&](const JobContext&) { ran.set_value(); }));
            ASSERT_EQ(ran.get_future().wait_for(5s), std::future_status::ready)
                << "job after " << delay << " us";

            // The next loop's helpers, when it finds the workers idle.
            scheduler.ParallelFor(64, [](std::uint64_t) {});
            pause(std::chrono::microseconds(delay));
            const auto submitted = scheduler.Metrics().submitted;
            scheduler.ParallelFor(64, [](std::uint64_t) {});
            if (scheduler.Metrics().submitted > submitted) ++helped;
            ASSERT_TRUE(settled()) << "helpers left waiting after " << delay << " us";
        }
    }
    // The loops did hand out helpers, so the wakes above were exercised.
    EXPECT_GT(helped, 0);
    const SchedulerMetrics metrics = scheduler.Metrics();
    EXPECT_EQ(metrics.submitted, metrics.completed + metrics.dropped);
}

// A worker spins after a helper only when the loop it helped was followed
// soon by the next one the last time round; after a loop followed late it
// blocks at once. Loops from two places of a caller, one always followed
// late and one always followed at once by the other, learn each their own
// way; a job or the next loop arriving just after either, while the workers
// go to sleep at once or spin, still runs, and every index runs once.
TEST(ParallelFor, LoopsFollowedLateOrSoonStillWakeTheirWorkers) {
    Scheduler scheduler(SchedulerLimits{1, 4, 256, 1024});
    JobOwner owner;
    constexpr std::uint64_t count = 64;
    std::vector<int> late(count, 0);
    std::vector<int> soon(count, 0);
    auto pause = [](std::chrono::microseconds delay) {
        const auto until = std::chrono::steady_clock::now() + delay;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    const std::uint64_t submittedBefore = scheduler.Metrics().submitted;
    for (int round = 1; round <= 40; ++round) {
        // Two kinds of body: the loops are told apart by their body's type.
        scheduler.ParallelFor(count, [&](std::uint64_t i) { soon[i] = round; });
        scheduler.ParallelFor(count, [&](std::uint64_t i) { late[i] += 1; });
        for (std::uint64_t i = 0; i < count; ++i) {
            ASSERT_EQ(soon[i], round) << i;
            ASSERT_EQ(late[i], round) << i;
        }
        if (round % 4 == 0) {
            // Work right after the loop that is followed late.
            std::promise<void> ran;
            ASSERT_TRUE(scheduler.Submit(Queue::Compute, owner, 0,
                                         [&](const JobContext&) { ran.set_value(); }));
            ASSERT_EQ(ran.get_future().wait_for(5s), std::future_status::ready)
                << "round " << round;
        }
        pause(std::chrono::microseconds(round % 2 == 0 ? 300 : 60));
    }
    // The loops did hand out helpers, so both ways of waiting were taken.
    EXPECT_GT(scheduler.Metrics().submitted, submittedBefore + 40);
    const auto until = std::chrono::steady_clock::now() + 5s;
    SchedulerMetrics metrics = scheduler.Metrics();
    while ((metrics.running != 0 || metrics.computeQueued != 0) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(100us);
        metrics = scheduler.Metrics();
    }
    EXPECT_EQ(metrics.running, 0u);
    EXPECT_EQ(metrics.computeQueued, 0u);
    EXPECT_EQ(metrics.submitted, metrics.completed + metrics.dropped);
}

TEST(ParallelFor, ResultsDoNotDependOnTheThreadCount) {
    constexpr std::uint64_t count = 20000;
    // An uneven, order-sensitive computation per index.
    auto compute = [](std::uint64_t i) {
        double value = static_cast<double>(i) * 0.001;
        for (std::uint64_t step = 0; step < 20 + i % 37; ++step) {
            value = value * 1.0000001 + 0.5 / (1.0 + value);
        }
        return value;
    };
    auto digest = [](const std::vector<double>& values) {
        return quorin::core::Fnv1a64(values.data(), values.size() * sizeof(double),
                                     quorin::core::FnvSeed);
    };
    std::vector<double> serial(count);
    for (std::uint64_t i = 0; i < count; ++i) serial[i] = compute(i);
    const std::uint64_t expected = digest(serial);

    for (const std::uint32_t threads : {1u, 2u, 3u, 4u, 7u}) {
        Scheduler scheduler(SchedulerLimits{1, threads, 256, 1024});
        std::vector<double> results(count);
        scheduler.ParallelFor(count, [&](std::uint64_t i) { results[i] = compute(i); });
        EXPECT_EQ(digest(results), expected) << threads << " threads";
        EXPECT_EQ(std::memcmp(results.data(), serial.data(), count * sizeof(double)), 0);
    }
}

TEST(SharedScheduler, IsOneRunningInstance) {
    Scheduler& shared = SharedScheduler();
    EXPECT_EQ(&shared, &SharedScheduler());
    EXPECT_FALSE(shared.Stopped());
    EXPECT_GE(shared.CpuThreads(), 1u);
    EXPECT_LE(shared.CpuThreads(), 4u);
    std::atomic<std::uint64_t> calls{0};
    shared.ParallelFor(500, [&](std::uint64_t) { ++calls; });
    EXPECT_EQ(calls.load(), 500u);
}
