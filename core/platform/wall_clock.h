#pragma once
// Seconds on a steady clock, counted from program load or from the last
// StartWallClock. Frame pacing, timers, animations and status messages read it.

#include <cstdint>
#include <string>

namespace quorin::core::platform {

// Seconds since the epoch (program load, or the last StartWallClock); never
// decreases while the epoch stays.
double WallSeconds();
// Makes now the clock's zero. The world editor calls it once at start-up.
void StartWallClock();

// The local time now in a strftime `format` (at most 63 bytes of result;
// empty when it does not fit).
std::string LocalTimeText(const char* format);

// The steady counter under the clock and its ticks per second (operating system side).
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

}  // namespace quorin::core::platform
