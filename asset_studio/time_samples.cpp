/*
 * Computes summary figures from the sample list afresh on each call, caching nothing.
 */
#include "asset_studio/time_samples.h"

#include <algorithm>
#include <cstdio>

namespace quorin::editor {

double TimeSamples::Total() const {
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum;
}

double TimeSamples::Mean() const {
    return values.empty() ? 0.0 : Total() / static_cast<double>(values.size());
}

double TimeSamples::Percentile(double p) const {
    if (values.empty()) return 0.0;
    // A copy is sorted so that values keeps its order of arrival.
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Adding 0.5 before truncation rounds to the nearest index: with 4 samples, p = 0.5 gives 2.0,
    // the upper middle one, and p = 0.95 gives 3.35, index 3.
    const double at = static_cast<double>(sorted.size() - 1) * p + 0.5;
    std::size_t index = at > 0.0 ? static_cast<std::size_t>(at) : 0;
    index = std::min(index, sorted.size() - 1);
    return sorted[index];
}

std::string TimeSamples::Summary() const {
    const double largest = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    char text[192];
    std::snprintf(text, sizeof(text), "n=%zu media=%.3f p50=%.3f p95=%.3f max=%.3f", values.size(),
                  Mean(), Percentile(0.5), Percentile(0.95), largest);
    return text;
}

}  // namespace quorin::editor
