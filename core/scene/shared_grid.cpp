#include "core/scene/shared_grid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "core/foundation/large_pages.h"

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
#if defined(__SSE2__)
#include <immintrin.h>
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

#if defined(__SSE2__)
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUORIN_GRID_WIDE_STREAM 1
#endif

constexpr std::size_t Line = 64;

// Lines of 64 bytes to a destination aligned to 16, in 16-byte stores.
void StreamLines16(char* to, const char* from, std::size_t lines) noexcept {
    for (; lines > 0; --lines) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
        to += Line;
        from += Line;
    }
}

#if defined(QUORIN_GRID_WIDE_STREAM)
// The same to a destination aligned to 32, in 32-byte stores: half the
// stores for the same lines, which a copy of a terrain's grids, bound by
// the memory's speed, still feels (about a tenth of its time).
__attribute__((target("avx"))) void StreamLines32(char* to, const char* from,
                                                  std::size_t lines) noexcept {
    for (; lines > 0; --lines) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to), a);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(to + 32), b);
        to += Line;
        from += Line;
    }
}

bool WideStores() noexcept {
    static const bool wide = __builtin_cpu_supports("avx");
    return wide;
}
#endif
#endif

}  // namespace

// Streamed stores bypass the caches: the destination's lines are written
// without being read in first.
void StreamGridBytes(void* destination, const void* source, std::size_t bytes) noexcept {
    char* to = static_cast<char*>(destination);
    const char* from = static_cast<const char*>(source);
#if defined(__SSE2__)
#if defined(QUORIN_GRID_WIDE_STREAM)
    const bool wide = WideStores();
#else
    const bool wide = false;
#endif
    const std::size_t align = wide ? 32 : 16;
    const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(to) % align;
    const std::size_t head = std::min(bytes, misaligned == 0 ? 0 : align - misaligned);
    std::memcpy(to, from, head);
    to += head;
    from += head;
    bytes -= head;
    const std::size_t lines = bytes / Line;
#if defined(QUORIN_GRID_WIDE_STREAM)
    if (wide) {
        StreamLines32(to, from, lines);
    } else {
        StreamLines16(to, from, lines);
    }
#else
    StreamLines16(to, from, lines);
#endif
    to += lines * Line;
    from += lines * Line;
    std::memcpy(to, from, bytes % Line);
#else
    std::memcpy(to, from, bytes);
#endif
}

// Streamed stores are weakly ordered: the fence makes them reach memory
// before anything this thread stores afterwards (the grid's publication
// included).
void FinishGridStreams() noexcept {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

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
    // A grid is filled whole right after it is allocated (a copy, a load, a
    // generator's pass): on large pages that costs a fault per 2 MB instead
    // of one per 4 KB, and a pass over several grids at once (a copy and
    // its source, a difference of two) misses far less in the address
    // translation caches.
    void* fresh = ::operator new(bytes);
    platform::PreferLargePages(fresh, bytes);
    return fresh;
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
