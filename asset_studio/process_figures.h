#pragma once
// Figures of the running process for the asset studio's measuring report:
// memory counters and the age of the process. On Windows they are the
// process memory counters and process times; on Linux they come from
// /proc/self (see asset_studio/README.md for the mapping).

#include <cstdint>

namespace quorin::core {

// Byte counts; all 0 when the figures cannot be read.
struct ProcessMemory {
    std::uint64_t workingSet = 0;
    std::uint64_t peakWorkingSet = 0;
    std::uint64_t privateBytes = 0;
    std::uint64_t peakPrivateBytes = 0;
};

// The working set in bytes, 0 on failure.
std::uint64_t ProcessMemoryBytes();
ProcessMemory ProcessMemoryNow();
// Seconds since the process was created; -1 when that cannot be read.
double ProcessAgeSeconds();

}  // namespace quorin::core
