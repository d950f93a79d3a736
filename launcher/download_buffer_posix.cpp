/*
 * Rounds a buffer inward to 2 MiB boundaries and hints the kernel about that part only.
 */
#include <sys/mman.h>

#include <cstdint>

#include "launcher/download_buffer.h"

namespace quorin::core::detail {

void AdviseLargeBuffer(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    // Only whole large pages inside the buffer can be advised.
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    // For 5 MiB starting at address 1 MiB, this keeps 2 to 6 MiB, two large pages.
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t end = (begin + size) & ~(kLargePage - 1);
    // A small buffer can put end below first.
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), static_cast<std::size_t>(end - first),
                  MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace quorin::core::detail
