// The threads that solve one large island together: crowded onto one core,
// where the thread a waiter needs can run only once the waiter lets the core
// go, they must give it up by blocking, not by yielding round after round, and
// still end in the bits of one thread.

#include <gtest/gtest.h>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/physics/physics_step.h"
#include "tests/core/physics/step_scenes.h"

#if defined(__linux__)
namespace {
std::atomic<std::uint64_t> g_yields{0};
}  // namespace

// Every yield of the program passes here and is counted.
extern "C" int sched_yield() noexcept {
    g_yields.fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>(syscall(SYS_sched_yield));
}
#endif

namespace {

namespace physics = quorin::core::physics;

#if defined(__linux__)
// A parallel-for over a fixed set of threads that all run on one core. It
// blocks on its own waits, so every yield counted comes from the step.
class OneCorePool {
public:
    explicit OneCorePool(std::size_t threads) {
        cpu_set_t mine;
        CPU_ZERO(&mine);
        sched_getaffinity(0, sizeof mine, &mine);
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &mine)) {
                CPU_ZERO(&core_);
                CPU_SET(c, &core_);
                break;
            }
        }
        for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }

    ~OneCorePool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void ParallelFor(std::uint64_t count, const std::function<void(std::uint64_t)>& body) {
        std::unique_lock<std::mutex> lock(mutex_);
        body_ = &body;
        count_ = count;
        next_ = 0;
        done_ = 0;
        ++round_;
        wake_.notify_all();
        finished_.wait(lock, [&] { return done_ == count_; });
        body_ = nullptr;
    }

private:
    void Work() {
        pthread_setaffinity_np(pthread_self(), sizeof core_, &core_);
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || (round_ != seen && next_ < count_); });
            if (stop_) return;
            while (next_ < count_) {
                const std::uint64_t i = next_++;
                const std::function<void(std::uint64_t)>* body = body_;
                lock.unlock();
                (*body)(i);
                lock.lock();
                if (++done_ == count_) finished_.notify_all();
            }
            seen = round_;
        }
    }

    cpu_set_t core_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<void(std::uint64_t)>* body_ = nullptr;
    std::uint64_t count_ = 0;
    std::uint64_t next_ = 0;
    std::uint64_t done_ = 0;
    std::uint64_t round_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
#endif

struct Heap {
    physics::DynamicWorld world;
    physics::CollisionWorld collision{4.0f};
};

// Bodies poured into a bowl, which pile up in one island of about a thousand
// contacts.
void Pour(Heap& h) {
    scenes::Configure(h.world);
    scenes::Bowl(h.collision);
    scenes::Crowd(h.world, 400, {-3.15f, 0.8f, -3.15f});
}

#if defined(__linux__)
TEST(ContactQuadsShared, WaitersOnOneCoreBlockInsteadOfYieldingAndKeepTheBits) {
    const scenes::SharedFrom sharedFrom(512);
    Heap serial;
    Heap shared;
    Pour(serial);
    Pour(shared);
    OneCorePool pool(4);
    const physics::ParallelForHook hook = [&](std::uint64_t count,
                                              const std::function<void(std::uint64_t)>& body) {
        pool.ParallelFor(count, body);
    };
    std::uint64_t largest = 0;
    std::uint64_t yields = 0;
    for (int tick = 0; tick < 90; ++tick) {
        serial.world.Step(serial.collision, scenes::Tick, nullptr);
        const std::uint64_t before = g_yields.load();
        shared.world.Step(shared.collision, scenes::Tick, &hook);
        yields += g_yields.load() - before;
        largest = std::max<std::uint64_t>(largest, shared.world.contactConstraints);
    }
    // The heap must have become an island the threads share.
    EXPECT_GE(largest, 512u);
    EXPECT_EQ(yields, 0u);
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    serial.world.Save(a);
    shared.world.Save(b);
    EXPECT_EQ(a, b);
}
#endif

// A heap of some thousand contacts in one island costs its threads more in
// waits than sharing its passes saves: it is solved whole on one thread, and
// the step hands the hook no more work than when no island is ever shared.
TEST(ContactQuadsShared, AHeapOfAThousandContactsIsNotShared) {
    auto run = [](std::size_t sharedFrom, std::uint64_t& largest) {
        const scenes::SharedFrom limit(sharedFrom);
        Heap h;
        Pour(h);
        std::uint64_t calls = 0;
        const physics::ParallelForHook hook = [&](std::uint64_t count,
                                                  const std::function<void(std::uint64_t)>& body) {
            ++calls;
            for (std::uint64_t i = 0; i < count; ++i) body(i);
        };
        for (int tick = 0; tick < 90; ++tick) {
            h.world.Step(h.collision, scenes::Tick, &hook);
            largest = std::max<std::uint64_t>(largest, h.world.contactConstraints);
        }
        return calls;
    };
    std::uint64_t largest = 0;
    std::uint64_t never = 0;
    const std::uint64_t byDefault =
        run(physics::DynamicStepper::spreadIslandContacts.load(), largest);
    EXPECT_GE(largest, 1000u);
    EXPECT_EQ(byDefault, run(~std::size_t{0}, never));
}

}  // namespace
