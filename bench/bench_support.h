#pragma once
// Shared by the benchmark programs that print ratios: a console reporter that
// keeps what each benchmark measured, and the few ways of reading it back.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quorin::bench {

// Per-iteration times of every repetition of one benchmark function, in the
// benchmark's own time unit (the two sides of a ratio share one unit).
struct RunTimes {
    std::vector<double> real;
    std::vector<double> cpu;
};

class TimingReporter : public benchmark::ConsoleReporter {
public:
    TimingReporter() = default;
    explicit TimingReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Iteration) {
                RunTimes& kept = functions[run.run_name.function_name];
                kept.real.push_back(run.GetAdjustedRealTime());
                kept.cpu.push_back(run.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> times;        // last real time by full run name
    std::map<std::string, RunTimes> functions;  // repetitions by function name
};

// Real time of the first run whose name starts with `prefix`; 0 when none ran.
inline double TimeOf(const TimingReporter& reporter, const std::string& prefix) {
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind(prefix, 0) == 0) return time;
    }
    return 0.0;
}

// The median keeps one slow repetition on a loaded machine from moving a ratio.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double Least(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Median real (or CPU) time of a benchmark function's repetitions; 0 when it did not run.
inline double MedianRealTime(const TimingReporter& reporter, const std::string& function) {
    const auto found = reporter.functions.find(function);
    return found == reporter.functions.end() ? 0.0 : Median(found->second.real);
}
inline double MedianCpuTime(const TimingReporter& reporter, const std::string& function) {
    const auto found = reporter.functions.find(function);
    return found == reporter.functions.end() ? 0.0 : Median(found->second.cpu);
}
inline double LeastRealTime(const TimingReporter& reporter, const std::string& function) {
    const auto found = reporter.functions.find(function);
    return found == reporter.functions.end() ? 0.0 : Least(found->second.real);
}

// Prints "razao <label> <sides>: <numerator / denominator>" when both were measured.
inline void PrintRatio(const std::string& label, const char* sides, double numerator,
                       double denominator) {
    if (numerator <= 0.0 || denominator <= 0.0) return;
    std::printf("razao %s %s: %.2f\n", label.c_str(), sides, numerator / denominator);
}

}  // namespace quorin::bench
