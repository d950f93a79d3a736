#include <sys/mman.h>

#include <cstdint>

#include "core/foundation/large_pages.h"

namespace quorin::core::platform {

void PreferLargePages(void* start, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // The size of a transparent huge page on x86-64 and most ARM systems; a
    // system with another size simply maps fewer of them.
    constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    // Only pages wholly inside the block: its neighbours are none of ours. A
    // refusal (no such pages configured) leaves the block as it was.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace quorin::core::platform
