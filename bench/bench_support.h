#pragma once
// Shared by the benchmark programs that print ratios: a console reporter that
// also keeps each run's real time, and a lookup by name prefix.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quorin::bench {

class TimingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Real time of the first run whose name starts with `prefix`; 0 when none ran.
inline double TimeOf(const TimingReporter& reporter, const std::string& prefix) {
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind(prefix, 0) == 0) return time;
    }
    return 0.0;
}

}  // namespace quorin::bench
