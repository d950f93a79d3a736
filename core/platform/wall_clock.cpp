/*
 * Measures elapsed seconds by subtracting a shared epoch from the system's steady counter, and
 * separately formats the local calendar time. StartWallClock only moves the epoch, so readings
 * start again near zero after it.
 */
#include "core/platform/wall_clock.h"

#include <atomic>
#include <ctime>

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

std::string LocalTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[64];
    // strftime returns 0 when the text and its terminator need more than the 64 bytes, and the
    // buffer's contents are then unspecified.
    if (std::strftime(text, sizeof text, format, &local) == 0) return {};
    return text;
}

void StartWallClock() { epoch.store(PerformanceCounter(), std::memory_order_relaxed); }

}  // namespace quorin::core::platform
