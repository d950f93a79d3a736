// ParallelFor against the same loop on one thread. The body is deliberately
// uneven per index, as mesh cooking and physics islands are, so the chunked
// claiming has something to even out. Prints the speed-up in wall time, the
// process CPU time of both sides (workers included) and the thread count,
// the calling thread included, which claims indices too.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/jobs.h"

namespace {

constexpr std::uint64_t kCount = 4096;

double Heavy(std::uint64_t i) {
    double value = static_cast<double>(i) * 1e-3;
    const std::uint64_t steps = 2000 + (i * 2654435761u) % 2000;
    for (std::uint64_t step = 0; step < steps; ++step) {
        value = value * 0.999999 + 1.0 / (1.0 + value * value);
    }
    return value;
}

void SerialLoop(benchmark::State& state) {
    std::vector<double> out(kCount);
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < kCount; ++i) out[i] = Heavy(i);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void QuorinParallelFor(benchmark::State& state) {
    quorin::core::jobs::Scheduler& scheduler = quorin::core::jobs::SharedScheduler();
    std::vector<double> out(kCount);
    for (auto _ : state) {
        scheduler.ParallelFor(kCount, [&](std::uint64_t i) { out[i] = Heavy(i); });
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // A loop that skipped indices would look fast; every result must be the serial one.
    for (std::uint64_t i = 0; i < kCount; ++i) {
        if (out[i] != Heavy(i)) {
            state.SkipWithError("o ParallelFor deixou indices sem o resultado do laco simples");
            return;
        }
    }
}

// Wall time, as the point of the parallel loop is to finish sooner; the
// process CPU time beside it says what the workers spent to get there.
BENCHMARK(SerialLoop)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QuorinParallelFor)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::uint32_t workers = quorin::core::jobs::SharedScheduler().CpuThreads();
    std::printf("nucleos: %u, trabalhadores de calculo: %u, threads com a chamadora: %u\n",
                std::thread::hardware_concurrency(), workers, workers + 1);
    quorin::bench::PrintRatioOf(reporter, "parallel_for", "um_fio/quorin", "SerialLoop",
                                "QuorinParallelFor");
    quorin::bench::PrintRatioOf(reporter, "parallel_for_cpu_do_processo", "quorin/um_fio",
                                "QuorinParallelFor", "SerialLoop", quorin::bench::Clock::Cpu);
    quorin::core::jobs::SharedScheduler().Shutdown();
    return 0;
}
