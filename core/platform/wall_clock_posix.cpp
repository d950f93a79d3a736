/*
 * Supplies the clock's counter in nanoseconds from CLOCK_MONOTONIC, which does not jump when the
 * system time is set.
 */
#include <time.h>

#include "core/platform/wall_clock.h"

namespace quorin::core::platform {

int64_t PerformanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t PerformanceFrequency() { return 1000000000; }

}  // namespace quorin::core::platform
