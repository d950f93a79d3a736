/*
 * Reads the memory counters and the age of the process from the text files under /proc. The memory
 * functions take the whole status text once and pick figures out of it by key, while the age
 * combines the start time in ticks with the system's uptime. The largest private figure is shared
 * by all callers through an atomic.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "asset_studio/process_figures.h"

namespace quorin::core {

namespace {

// The "kB" figure of one /proc/self/status line, in bytes; false when absent.
bool StatusBytes(const std::string& text, const char* key, std::uint64_t& bytes) {
    // The colon makes the key match whole, not as the beginning of a longer one.
    const std::string prefix = std::string(key) + ":";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::uint64_t kilobytes = 0;
        bool any = false;
        // Skips the blanks, then stops after the first run of digits: "VmRSS:   5120 kB" gives
        // 5120, stored as 5242880 bytes.
        for (std::size_t i = prefix.size(); i < line.size(); ++i) {
            const char c = line[i];
            if (c >= '0' && c <= '9') {
                kilobytes = kilobytes * 10 + static_cast<std::uint64_t>(c - '0');
                any = true;
            } else if (any) {
                break;
            }
        }
        if (!any) return false;
        bytes = kilobytes * 1024;
        return true;
    }
    return false;
}

std::string ReadStatus() {
    std::ifstream in("/proc/self/status");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Linux keeps no high-water mark of private memory: the largest figure read.
std::atomic<std::uint64_t> peakPrivate{0};

}  // namespace

std::uint64_t ProcessMemoryBytes() {
    std::uint64_t bytes = 0;
    return StatusBytes(ReadStatus(), "VmRSS", bytes) ? bytes : 0;
}

ProcessMemory ProcessMemoryNow() {
    const std::string status = ReadStatus();
    ProcessMemory m;
    std::uint64_t anon = 0;
    std::uint64_t swap = 0;
    // Without the resident size everything is reported as 0; the figures below simply stay 0 when
    // their line is absent.
    if (!StatusBytes(status, "VmRSS", m.workingSet)) return ProcessMemory{};
    StatusBytes(status, "VmHWM", m.peakWorkingSet);
    StatusBytes(status, "RssAnon", anon);
    StatusBytes(status, "VmSwap", swap);
    // Private pages that were swapped out still belong to the process.
    m.privateBytes = anon + swap;
    std::uint64_t seen = peakPrivate.load();
    // A failed exchange reloads `seen`, so the loop ends once another thread has stored a figure
    // at least as large.
    while (seen < m.privateBytes && !peakPrivate.compare_exchange_weak(seen, m.privateBytes)) {
    }
    // After a successful exchange `seen` still holds the older, smaller peak, hence the maximum.
    m.peakPrivateBytes = std::max(seen, m.privateBytes);
    return m;
}

double ProcessAgeSeconds() {
    // Field 22 of /proc/self/stat is the start time in clock ticks after boot;
    // the command name (field 2) may hold blanks, so count from its ')'.
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    // The last parenthesis is sought because the name may contain one itself.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long startTicks = 0;
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) return -1.0;
        if (index == 22) startTicks = std::strtoull(field.c_str(), nullptr, 10);
    }
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0.0;
    if (!(uptimeFile >> uptime)) return -1.0;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return -1.0;
    // With an uptime of 500 s, 45000 start ticks and 100 ticks a second, the age is 50 s.
    return std::max(0.0, uptime - static_cast<double>(startTicks) / static_cast<double>(ticks));
}

}  // namespace quorin::core
