#include "core/scene/shared_grid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::core {
namespace {

TEST(SharedGrid, CopiesShareUntilOneWrites) {
    SharedGrid<int> a(4, 7);
    SharedGrid<int> b = a;
    EXPECT_TRUE(a.SharesStorageWith(b));
    const int* before = a.data();
    b.Set(1, 9);
    EXPECT_FALSE(a.SharesStorageWith(b));
    EXPECT_EQ(a.data(), before);  // the copy that did not write keeps its storage
    EXPECT_EQ(a.ToVector(), (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(b.ToVector(), (std::vector<int>{7, 9, 7, 7}));

    // Once the other copy is gone, the last owner writes in place.
    { SharedGrid<int> gone = std::move(b); }
    SharedGrid<int> c = a;
    c = SharedGrid<int>();
    a.Edit()[0] = 1;
    EXPECT_EQ(a.data(), before);
    EXPECT_EQ(a.ToVector(), (std::vector<int>{1, 7, 7, 7}));

    SharedGrid<int> empty;
    EXPECT_FALSE(empty.SharesStorageWith(SharedGrid<int>()));
    empty.resize(2, 5);
    EXPECT_EQ(empty.ToVector(), (std::vector<int>{5, 5}));
}

// Workers read copies of a grid and drop them; the owner then finds itself the
// only owner and writes the very storage they read, in place. Only the drops
// may order those reads before the writes: under ThreadSanitizer a grid that
// does not make them do so is a reported race.
TEST(SharedGrid, OwnerWritesInPlaceAfterWorkersDropTheirCopies) {
    constexpr int kWorkers = 3;
    constexpr int kRounds = 300;
    SharedGrid<int> grid(4096, 0);
    const int* storage = grid.data();

    std::mutex mutex;
    std::condition_variable published;
    std::vector<SharedGrid<int>> handed(kWorkers);
    int round = -1;
    // Relaxed on purpose: the count only tells the owner when to go on, and
    // must not itself order the workers' reads before its writes.
    std::atomic<int> dropped{0};
    std::atomic<int> torn{0};

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int seen = 0; seen < kRounds; ++seen) {
                SharedGrid<int> copy;
                {
                    std::unique_lock lock(mutex);
                    published.wait(lock, [&] { return round == seen; });
                    copy = std::move(handed[w]);
                }
                for (std::size_t i = 0; i < copy.size(); ++i) {
                    if (copy[i] != seen) torn.fetch_add(1, std::memory_order_relaxed);
                }
                copy = SharedGrid<int>();
                dropped.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }

    int inPlace = 0;
    for (int r = 0; r < kRounds; ++r) {
        while (dropped.load(std::memory_order_relaxed) < kWorkers * r) std::this_thread::yield();
        auto& values = grid.Edit();
        inPlace += values.data() == storage ? 1 : 0;
        for (int& v : values) v = r;
        {
            std::lock_guard lock(mutex);
            for (auto& h : handed) h = grid;
            round = r;
        }
        published.notify_all();
    }
    for (auto& t : workers) t.join();

    EXPECT_EQ(torn.load(), 0);    // no copy ever saw a later round's writes
    EXPECT_EQ(inPlace, kRounds);  // every round wrote in place: no needless copy
    EXPECT_EQ(grid.data(), storage);
}

// A large grid released on one thread lends its storage to the next grid of
// that size, detached on another: an edit made on a worker then writes into
// pages already in use rather than fresh ones, and still holds its own values.
TEST(SharedGrid, ReleasedLargeStorageServesTheNextDetachOnAnotherThread) {
    const std::size_t n = RecycledGridBytes / sizeof(float) + 3;
    SharedGrid<float> original(n, 1.0f);
    SharedGrid<float> edited = original;
    const float* released = nullptr;
    // The first release of a size larger than any before goes back to the
    // system allocator, which tunes itself from it; the next one is kept.
    { SharedGrid<float> first(n, 4.0f); }
    {
        SharedGrid<float> dropped(n, 5.0f);
        released = dropped.data();
    }
    const float* detached = nullptr;
    std::thread([&] {
        edited.Set(0, 2.0f);
        detached = edited.data();
    }).join();
    EXPECT_EQ(detached, released);
    EXPECT_FALSE(edited.SharesStorageWith(original));
    EXPECT_EQ(edited[0], 2.0f);
    EXPECT_EQ(edited[1], 1.0f);
    EXPECT_EQ(edited[n - 1], 1.0f);
    EXPECT_EQ(original[0], 1.0f);

}

}  // namespace
}  // namespace quorin::core
