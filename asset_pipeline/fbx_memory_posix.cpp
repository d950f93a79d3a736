// Large pages on Linux come from transparent huge pages: a range marked with
// MADV_HUGEPAGE gets 2 MiB pages at its first touch when the system has them
// to give, one fault where there would be 512.
#include <sys/mman.h>

#include <cstdint>

#include "asset_pipeline/fbx_memory.h"

namespace quorin::core::fbx {

void AdviseLargePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (data == nullptr || last <= first) return;
    // Only whole large pages inside the array are marked, so neighbouring
    // allocations are left as they were. A refusal changes nothing but speed.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace quorin::core::fbx
