// The amplitude of one tone in a run of samples, for the sound tests that
// follow channels by the tone each one carries.
#pragma once

#include <cmath>
#include <cstddef>

namespace quorin::test {

// Samples `stride` apart from `samples`; `count` of them at `rate` must hold
// whole periods of the tone.
template <typename Sample>
double ToneAmplitude(const Sample* samples, std::size_t count, std::size_t stride, int rate,
                     double frequency, double scale = 1.0) {
    double re = 0, im = 0;
    const double step = 2 * 3.14159265358979323846 * frequency / rate;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = static_cast<double>(samples[i * stride]) * scale;
        re += v * std::cos(step * static_cast<double>(i));
        im -= v * std::sin(step * static_cast<double>(i));
    }
    return 2 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

}  // namespace quorin::test
