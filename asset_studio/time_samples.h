#pragma once
// A list of durations in milliseconds, in the order they were added, with the
// figures the measuring report prints.

#include <string>
#include <vector>

namespace quorin::editor {

struct TimeSamples {
    std::vector<double> values;

    void Add(double ms) { values.push_back(ms); }
    double Mean() const;   // 0 when empty
    double Total() const;  // 0 when empty
    // The element at index (n - 1) x p + 0.5 (truncated, at most n - 1) of the
    // sorted samples; 0 when empty.
    double Percentile(double p) const;
    // "n=%zu media=%.3f p50=%.3f p95=%.3f max=%.3f"
    std::string Summary() const;
};

}  // namespace quorin::editor
