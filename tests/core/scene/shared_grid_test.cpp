#include "core/scene/shared_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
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

// The bits of every element, so that -0, NaN payloads and denormals count.
template <class T>
std::vector<std::uint32_t> BitsOf(const T* values, std::size_t count) {
    std::vector<std::uint32_t> bits(count * sizeof(T) / sizeof(std::uint32_t));
    if (count != 0) std::memcpy(bits.data(), values, count * sizeof(T));
    return bits;
}

// A streamed copy is memcpy's, byte for byte, whatever the alignment of its
// ends, also when made in two pieces that follow each other in the
// destination (as a window's rows are), and touches nothing past them.
TEST(SharedGrid, AStreamedCopyIsAPlainCopy) {
    struct Case {
        std::size_t to_offset, from_offset, bytes, split;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0},
        {0, 0, 4096, 0},
        {0, 0, 4096, 4096},
        {3, 5, 5000, 130},
        {16, 1, 777, 700},
        {7, 7, 63, 10},
        {1, 0, 100000, 64},
        {9, 2, 65537, 65530},
        // Ends 16 bytes off a 32-byte boundary, and copies shorter than the
        // stretch that brings the destination to one.
        {16, 0, 4160, 0},
        {48, 16, 100000, 0},
        {24, 3, 31, 0},
        {40, 9, 95, 0},
        {17, 17, 8192 + 33, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.to_offset << " " << c.from_offset << " " << c.bytes << " " << c.split);
        std::vector<unsigned char> from(c.from_offset + c.bytes + 64);
        for (std::size_t i = 0; i < from.size(); ++i)
            from[i] = static_cast<unsigned char>(i * 31 + 7);
        std::vector<unsigned char> to(c.to_offset + c.bytes + 64, 0xAB);
        std::vector<unsigned char> expected = to;
        std::memcpy(expected.data() + c.to_offset, from.data() + c.from_offset, c.bytes);
        std::vector<unsigned char> pieces = to;
        StreamGridBytes(to.data() + c.to_offset, from.data() + c.from_offset, c.bytes);
        const std::size_t split = std::min(c.split, c.bytes);
        StreamGridBytes(pieces.data() + c.to_offset, from.data() + c.from_offset, split);
        StreamGridBytes(pieces.data() + c.to_offset + split, from.data() + c.from_offset + split,
                        c.bytes - split);
        FinishGridStreams();
        EXPECT_EQ(to, expected);
        EXPECT_EQ(pieces, expected);
    }
}

// Detaching around ranges gives the writer its own storage holding every
// bit of the shared one (the ranges, the rest, and a range that runs past
// the end alike), leaves the other copy as it was, and copies nothing for a
// grid that is already its writer's alone.
TEST(SharedGrid, EditAroundDetachesWithEveryBit) {
    const std::size_t n = RecycledGridBytes / sizeof(std::array<float, 4>) + 17;
    GridVector<std::array<float, 4>> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float f = static_cast<float>(i) * 0.25f;
        values[i] = {f, -0.0f, std::numeric_limits<float>::denorm_min(),
                     std::bit_cast<float>(0x7FC00000u + static_cast<std::uint32_t>(i % 97))};
    }
    const SharedGrid<std::array<float, 4>> original(std::move(values));
    const std::vector<std::uint32_t> bits = BitsOf(original.data(), n);
    const std::vector<std::vector<GridRange>> cases = {{},
                                                       {{0, 0}},
                                                       {{0, n}},
                                                       {{1000, 2025}, {2025, 2030}, {3000, 3100}},
                                                       {{n - 5, n + 40}},
                                                       {{n + 3, n + 9}},
                                                       {{900, 10}}};
    for (const std::vector<GridRange>& warm : cases) {
        SCOPED_TRACE(testing::Message()
                     << warm.size() << " ranges from " << (warm.empty() ? 0 : warm[0].first));
        SharedGrid<std::array<float, 4>> edited = original;
        GridVector<std::array<float, 4>>& own = edited.EditAround(warm);
        EXPECT_FALSE(edited.SharesStorageWith(original));
        ASSERT_EQ(own.size(), n);
        EXPECT_EQ(BitsOf(own.data(), n), bits);
        own[0][0] = 9.0f;
        own[n - 1][3] = 9.0f;
        EXPECT_EQ(BitsOf(original.data(), n), bits);
        const std::array<float, 4>* storage = edited.data();
        edited.EditAround({{0, n}})[1][1] = 3.0f;
        EXPECT_EQ(edited.data(), storage);
        EXPECT_EQ(edited[1][1], 3.0f);
    }
    SharedGrid<float> small(5, 2.0f);
    SharedGrid<float> shared = small;
    shared.EditAround({{1, 3}})[2] = 4.0f;
    EXPECT_EQ(small.ToVector(), (std::vector<float>{2, 2, 2, 2, 2}));
    EXPECT_EQ(shared.ToVector(), (std::vector<float>{2, 2, 4, 2, 2}));
    SharedGrid<float> none;
    EXPECT_TRUE(none.EditAround({{0, 10}}).empty());
}

}  // namespace
}  // namespace quorin::core
