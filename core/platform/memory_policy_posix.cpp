// glibc gives a thread arena's free top back to the system once it passes the
// trim threshold, and serves blocks above the mmap threshold with mappings of
// their own that die with the block. A compile on a worker thread frees
// everything it built when it ends, so under the defaults the next compile
// faults the same megabytes in again page by page (thousands of faults and
// milliseconds of system time per compile), where the main thread's heap
// keeps its memory and reuses it. Both settings are needed: fixing either one
// ends glibc's adjustment of the other, and the one left at its small default
// then hands the memory back by itself.

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/platform/memory_policy.h"

namespace quorin::core::platform {

bool KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Above a compile's working set, and far below what the machines we run
    // on hold.
    constexpr int kTrimThreshold = 128 << 20;
    // glibc's own ceiling for its adjusted threshold: blocks up to here come
    // from the arena and are reused; larger ones still get their own mapping.
    constexpr int kMmapThreshold = 32 << 20;
    const bool trim = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
    const bool mmap = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1;
    return trim && mmap;
#else
    return false;
#endif
}

}  // namespace quorin::core::platform
