// The convex hull of 100,000 random points in a cube, built in full and within
// a budget of 64 corners, against qhull's hull of the same points (libqhull_r,
// "qhull Qt": triangulated output, as ours is): in full, and for the budget
// stopped as ours stops, once 64 corners are in ("TA60": 60 added to the first
// four). Prints "razao" lines: our time divided by qhull's.

#include <benchmark/benchmark.h>
#include <libqhull_r/qhull_ra.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu_assets/convex_hull.h"

namespace {

// Times two hull builders on one shared set of random points, each in full and stopped early. Two
// helpers hold the timed loops, the small BM_ functions only choose the limit or the option text,
// and main runs all four and prints ratios of CPU time. Each side also reports its corner count,
// which shows whether the hulls compared are alike in size.
constexpr int kPoints = 100000;

// Built on the first call and kept, with a fixed seed, so all the benchmarks get the same points.
// Callers fetch them before their timed loop.
const std::vector<quorin::core::Float3>& Points() {
    static const std::vector<quorin::core::Float3> points = [] {
        std::mt19937 engine(2024);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<quorin::core::Float3> out(kPoints);
        for (auto& p : out) p = {unit(engine), unit(engine), unit(engine)};
        return out;
    }();
    return points;
}

void Quorin(benchmark::State& state, std::int32_t budget) {
    const auto& points = Points();
    std::size_t corners = 0;
    for (auto _ : state) {
        quorin::core::ConvexHull hull;
        std::string error;
        if (!quorin::core::BuildConvexHull(points, budget, hull, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        corners = hull.vertices.size();
        benchmark::DoNotOptimize(hull);
    }
    state.counters["vertices"] = static_cast<double>(corners);
}

// A hull cannot have more corners than there are points, so this budget sets no limit.
void BM_hull_full_quorin(benchmark::State& state) { Quorin(state, kPoints); }
void BM_hull_64_quorin(benchmark::State& state) { Quorin(state, 64); }

void Qhull(benchmark::State& state, const char* given) {
    const auto& points = Points();
    std::vector<coordT> coordinates;
    coordinates.reserve(points.size() * 3);
    for (const auto& p : points) coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    int corners = 0;
    std::string text = given;
    for (auto _ : state) {
        qhT context;
        qhT* qh = &context;
        // Has to come before qh_new_qhull, which expects a cleared context.
        qh_zero(qh, stderr);
        // False tells qhull that it does not own the coordinates, so the vector survives and
        // serves the next iteration.
        const int code =
            qh_new_qhull(qh, 3, kPoints, coordinates.data(), False, text.data(), nullptr, stderr);
        corners = qh->num_vertices;
        // The corner count is read first because this frees the hull. !qh_ALL releases only the
        // long memory blocks and qh_memfreeshort then releases the short ones; without both, each
        // iteration would leak. The error code is looked at afterwards, so a failed run is freed
        // too.
        qh_freeqhull(qh, !qh_ALL);
        int curlong = 0, totlong = 0;
        qh_memfreeshort(qh, &curlong, &totlong);
        if (code != 0) {
            state.SkipWithError("qhull falhou");
            return;
        }
    }
    state.counters["vertices"] = corners;
}

void BM_hull_full_qhull(benchmark::State& state) { Qhull(state, "qhull Qt"); }
void BM_hull_64_qhull(benchmark::State& state) { Qhull(state, "qhull Qt TA60"); }

BENCHMARK(BM_hull_full_quorin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hull_64_quorin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hull_full_qhull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hull_64_qhull)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "casco_completo", "quorin/qhull", "BM_hull_full_quorin",
                                "BM_hull_full_qhull", quorin::bench::Clock::Cpu);
    quorin::bench::PrintRatioOf(reporter, "casco_64", "quorin/qhull_TA60", "BM_hull_64_quorin",
                                "BM_hull_64_qhull", quorin::bench::Clock::Cpu);
    return 0;
}
