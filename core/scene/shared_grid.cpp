#include "core/scene/shared_grid.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORIN_GRID_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUORIN_GRID_POISON)
#define QUORIN_GRID_POISON 1
#endif
#if defined(QUORIN_GRID_POISON)
#include <sanitizer/asan_interface.h>
#endif

namespace quorin::core {

namespace {

// Enough for a few generations of a 2048 x 2048 terrain's grids; what is kept
// beyond that goes back to the system, oldest first.
constexpr std::size_t KeptBlocks = 8;
constexpr std::size_t KeptBytes = std::size_t{192} << 20;

struct Kept {
    std::mutex mutex;
    std::vector<std::pair<void*, std::size_t>> blocks;  // oldest first
    std::size_t bytes = 0;
    // The largest block handed back to the system allocator so far.
    std::size_t largestReleased = 0;
};

// Never destroyed: grids held by other static objects may be released after
// this file's statics would have been.
Kept& KeptStorage() {
    static Kept* kept = new Kept;
    return *kept;
}

// A kept block is unreachable until taken again: under AddressSanitizer any
// access to it meanwhile is reported as a use after free would be.
void Hide(void* storage, std::size_t bytes) {
#if defined(QUORIN_GRID_POISON)
    ASAN_POISON_MEMORY_REGION(storage, bytes);
#else
    (void)storage;
    (void)bytes;
#endif
}

void Show(void* storage, std::size_t bytes) {
#if defined(QUORIN_GRID_POISON)
    ASAN_UNPOISON_MEMORY_REGION(storage, bytes);
#else
    (void)storage;
    (void)bytes;
#endif
}

}  // namespace

void* TakeGridStorage(std::size_t bytes) {
    Kept& kept = KeptStorage();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        // The newest first: its pages are the likeliest to be resident.
        for (std::size_t i = kept.blocks.size(); i > 0; --i) {
            if (kept.blocks[i - 1].second == bytes) {
                void* storage = kept.blocks[i - 1].first;
                kept.blocks.erase(kept.blocks.begin() + static_cast<std::ptrdiff_t>(i - 1));
                kept.bytes -= bytes;
                Show(storage, bytes);
                return storage;
            }
        }
    }
    return ::operator new(bytes);
}

void GiveGridStorage(void* storage, std::size_t bytes) noexcept {
    if (storage == nullptr) return;
    std::vector<std::pair<void*, std::size_t>> released;
    Kept& kept = KeptStorage();
    {
        std::lock_guard<std::mutex> lock(kept.mutex);
        // The system allocator tunes itself from what it sees released: glibc
        // serves requests below the largest block released to it from its heap
        // and maps fresh pages for the rest. Keeping every grid would hide those
        // releases and send each large scratch buffer (a generator's rows) to
        // fresh pages; so a block larger than any released before goes back.
        const bool keep = bytes <= KeptBytes && bytes <= kept.largestReleased;
        kept.largestReleased = std::max(kept.largestReleased, bytes);
        try {
            if (keep) {
                kept.blocks.reserve(KeptBlocks + 1);
                released.reserve(KeptBlocks);
            }
        } catch (const std::bad_alloc&) {
        }
        if (keep && kept.blocks.capacity() > kept.blocks.size() &&
            released.capacity() >= KeptBlocks) {
            Hide(storage, bytes);
            kept.blocks.emplace_back(storage, bytes);
            kept.bytes += bytes;
            storage = nullptr;
            std::size_t drop = 0;
            while (kept.blocks.size() - drop > KeptBlocks || kept.bytes > KeptBytes) {
                kept.bytes -= kept.blocks[drop].second;
                released.push_back(kept.blocks[drop]);
                ++drop;
            }
            kept.blocks.erase(kept.blocks.begin(),
                              kept.blocks.begin() + static_cast<std::ptrdiff_t>(drop));
        }
    }
    if (storage != nullptr) ::operator delete(storage);
    for (const auto& [block, size] : released) {
        Show(block, size);
        ::operator delete(block);
    }
}

}  // namespace quorin::core
