/*
 * Supplies the clock's counter from the Windows performance counter, whose raw ticks become
 * seconds only when divided by the reported frequency.
 */
#include <windows.h>

#include "core/platform/wall_clock.h"

namespace quorin::core::platform {

int64_t PerformanceCounter() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

int64_t PerformanceFrequency() {
    LARGE_INTEGER frequency{};
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

}  // namespace quorin::core::platform
