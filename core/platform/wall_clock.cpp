#include "core/platform/wall_clock.h"

#include <atomic>

namespace quorin::core::platform {
namespace {

// Read before main runs, so the clock counts from program load.
std::atomic<int64_t> epoch{PerformanceCounter()};

}  // namespace

double WallSeconds() {
    static const double frequency = static_cast<double>(PerformanceFrequency());
    const int64_t ticks = PerformanceCounter() - epoch.load(std::memory_order_relaxed);
    return static_cast<double>(ticks) / frequency;
}

void StartWallClock() { epoch.store(PerformanceCounter(), std::memory_order_relaxed); }

}  // namespace quorin::core::platform
