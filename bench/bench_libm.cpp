// The deterministic math functions against the platform's (glibc) versions,
// per call on the same inputs. Prints one ratio per function: our time per
// call divided by glibc's.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/libm.h"

namespace {

constexpr int kCount = 4096;

// Small deterministic generator, so every run measures the same inputs.
struct Lcg {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double Uniform(double lo, double hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(state >> 11) * 0x1p-53;
    }
};

// Inputs as a game uses them: angles mostly within a few turns, a few large;
// pow bases and exponents of lighting, falloff and audio curves.
struct Inputs {
    std::vector<double> angles, bases, exponents;
    std::vector<float> anglesf, basesf, exponentsf, expf_args;
    Inputs() {
        Lcg rng;
        for (int i = 0; i < kCount; ++i) {
            const double angle = (i % 16 == 0) ? rng.Uniform(-1e4, 1e4) : rng.Uniform(-10.0, 10.0);
            angles.push_back(angle);
            anglesf.push_back(float(angle));
            bases.push_back(rng.Uniform(1e-3, 100.0));
            exponents.push_back(rng.Uniform(-4.0, 4.0));
            basesf.push_back(float(bases.back()));
            exponentsf.push_back(float(exponents.back()));
            expf_args.push_back(float(rng.Uniform(-80.0, 80.0)));
        }
    }
};

const Inputs& In() {
    static const Inputs inputs;
    return inputs;
}

template <typename T, typename F>
void Unary(benchmark::State& state, const std::vector<T>& xs, F f) {
    for (auto _ : state) {
        T sum = 0;
        for (const T x : xs) sum += f(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(xs.size()));
}

template <typename T, typename F>
void Binary(benchmark::State& state, const std::vector<T>& xs, const std::vector<T>& ys, F f) {
    for (auto _ : state) {
        T sum = 0;
        for (size_t i = 0; i < xs.size(); ++i) sum += f(xs[i], ys[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(xs.size()));
}

void BM_sin_quorin(benchmark::State& s) { Unary(s, In().angles, quorin_libm_sin); }
void BM_sin_glibc(benchmark::State& s) {
    Unary(s, In().angles, [](double x) { return std::sin(x); });
}
void BM_cos_quorin(benchmark::State& s) { Unary(s, In().angles, quorin_libm_cos); }
void BM_cos_glibc(benchmark::State& s) {
    Unary(s, In().angles, [](double x) { return std::cos(x); });
}
void BM_pow_quorin(benchmark::State& s) { Binary(s, In().bases, In().exponents, quorin_libm_pow); }
void BM_pow_glibc(benchmark::State& s) {
    Binary(s, In().bases, In().exponents, [](double x, double y) { return std::pow(x, y); });
}
void BM_expf_quorin(benchmark::State& s) { Unary(s, In().expf_args, quorin_libm_expf); }
void BM_expf_glibc(benchmark::State& s) {
    Unary(s, In().expf_args, [](float x) { return std::exp(x); });
}
void BM_sinf_quorin(benchmark::State& s) { Unary(s, In().anglesf, quorin_libm_sinf); }
void BM_sinf_glibc(benchmark::State& s) {
    Unary(s, In().anglesf, [](float x) { return std::sin(x); });
}
void BM_powf_quorin(benchmark::State& s) {
    Binary(s, In().basesf, In().exponentsf, quorin_libm_powf);
}
void BM_powf_glibc(benchmark::State& s) {
    Binary(s, In().basesf, In().exponentsf, [](float x, float y) { return std::pow(x, y); });
}

BENCHMARK(BM_sin_quorin);
BENCHMARK(BM_sin_glibc);
BENCHMARK(BM_cos_quorin);
BENCHMARK(BM_cos_glibc);
BENCHMARK(BM_pow_quorin);
BENCHMARK(BM_pow_glibc);
BENCHMARK(BM_expf_quorin);
BENCHMARK(BM_expf_glibc);
BENCHMARK(BM_sinf_quorin);
BENCHMARK(BM_sinf_glibc);
BENCHMARK(BM_powf_quorin);
BENCHMARK(BM_powf_glibc);

// The ratios compare CPU time, because the machines that run this are shared
// and wall time swings with their load.
}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Both sides of a pair process the same kCount inputs per iteration, so
    // the ratio of iteration times is the ratio of times per call.
    for (const char* name : {"sin", "cos", "pow", "expf", "sinf", "powf"}) {
        const std::string function = std::string("BM_") + name;
        quorin::bench::PrintRatioOf(reporter, std::string("libm_") + name, "quorin/glibc",
                                    function + "_quorin", function + "_glibc",
                                    quorin::bench::Clock::Cpu);
    }
    return 0;
}
