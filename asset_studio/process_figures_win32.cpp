/*
 * Answers the process figures from the Windows process API: one call fills the memory counters,
 * another gives the creation time, which is compared with the system clock. A failed call yields
 * the failure value of its function, 0 or -1.
 */
#include <windows.h>

// After windows.h, whose types it uses.
#include <psapi.h>

#include "asset_studio/process_figures.h"

namespace quorin::core {

std::uint64_t ProcessMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return counters.WorkingSetSize;
}

ProcessMemory ProcessMemoryNow() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    // The extended structure begins with the fields of the plain one, and the size passed tells
    // the call to fill PrivateUsage too.
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(),
                                   reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                   sizeof(counters))) {
        return ProcessMemory{};
    }
    ProcessMemory m;
    m.workingSet = counters.WorkingSetSize;
    m.peakWorkingSet = counters.PeakWorkingSetSize;
    m.privateBytes = counters.PrivateUsage;
    m.peakPrivateBytes = counters.PeakPagefileUsage;
    return m;
}

double ProcessAgeSeconds() {
    FILETIME created{}, ended{}, kernel{}, user{}, now{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user)) return -1.0;
    ::GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
        // A FILETIME is a count of 100 ns units split into two halves, so 10000000 units make a
        // second.
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const unsigned long long a = ticks(created);
    const unsigned long long b = ticks(now);
    // A clock set back to before the creation time gives 0, not a wrapped unsigned difference.
    return b > a ? static_cast<double>(b - a) / 10000000.0 : 0.0;
}

}  // namespace quorin::core
