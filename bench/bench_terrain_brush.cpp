// One frame of the editor's terrain brush (TerrainBrushController::Apply) on
// a 2048 x 2048 terrain of 1 m spacing with a 32 m radius, for Raise, Smooth
// and Flatten, each against a plain loop applying the same kernel (the same
// cosine weight and the same clamp) to the same window of samples: target at
// most 1.5 times the loop. Then the end of a stroke (starting scene put back,
// validation, comparison with the pinned scene, the step pushed) against one
// plain pass over the height grid: target at most 5 passes. Ratios are
// printed as median, least and greatest over the repetitions, with the load.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/libm.h"
#include "core/scene/scene.h"
#include "core/scene/scene_document.h"
#include "studio/terrain/terrain_brush.h"

namespace {

namespace qc = quorin::core;
using quorin::editor::BrushSettings;
using quorin::editor::ReliefTool;
using quorin::editor::TerrainBrushController;
using quorin::editor::TerrainEffects;

// The side counts samples, not metres. PlainBrush takes one sample as one metre and never divides
// by a spacing, so this must stay in step with the terrain width set in BigScene.
constexpr int Side = 2048;
constexpr float Radius = 32.0f;
constexpr float Dt = 1.0f / 60.0f;

qc::Scene BigScene() {
    qc::Scene scene;
    qc::Terrain& t = scene.terrain;
    t.legacyField = false;
    // 2048 samples have 2047 gaps between them, so a width of 2047 gives exactly 1 m.
    t.width = t.depth = static_cast<float>(Side - 1);  // 1 m between samples
    t.samples = Side;
    t.minHeight = -100.0f;
    t.maxHeight = 300.0f;
    t.layers.clear();
    // The relief stays within -20 to 20 m, far from both height limits, so the clamp does not cut
    // the strokes at the start.
    t.Fill([](float x, float z) { return 20.0f * std::sin(x * 0.01f) * std::cos(z * 0.013f); });
    return scene;
}

// The plain loops repeat this strength as a literal 0.5 in their rate and blend; a change here
// must be made there too, or the two sides stop doing the same work.
BrushSettings Brush(ReliefTool tool) {
    BrushSettings b;
    b.tool = static_cast<int>(tool);
    b.radius = Radius;
    b.strength = 0.5f;
    return b;
}

// The plain peer: the same window, weight and clamp, written straight into a vector.
template <class Kernel>
void PlainBrush(std::vector<float>& h, float cx, float cz, Kernel&& kernel) {
    const int n = Side;
    const float left = -0.5f * static_cast<float>(Side - 1);
    // The window is cut to the grid before the loops. With the centre at 0, left is -1023.5, so i
    // runs from 991 (991.5 truncated) to 1056 (1055.5 truncated, plus one). That is one sample
    // more than needed on each side, and the distance test drops it.
    const int i0 = std::max(0, static_cast<int>(cx - Radius - left));
    const int i1 = std::min(n - 1, static_cast<int>(cx + Radius - left) + 1);
    const int j0 = std::max(0, static_cast<int>(cz - Radius - left));
    const int j1 = std::min(n - 1, static_cast<int>(cz + Radius - left) + 1);
    for (int j = j0; j <= j1; ++j) {
        const float z = left + static_cast<float>(j);
        for (int i = i0; i <= i1; ++i) {
            const float x = left + static_cast<float>(i);
            const float d = quorin_libm_hypotf(x - cx, z - cz);
            // The rim itself is left out, where the weight would be 0 anyway. The weight is 1 at
            // the centre and 0.5 at 16 m, half the radius.
            if (!(d < Radius)) continue;
            const float w = 0.5f * quorin_libm_cosf(3.1415927f * (d / Radius)) + 0.5f;
            float& v = h[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i)];
            // These limits are BigScene's minHeight and maxHeight written out.
            v = std::min(300.0f, std::max(-100.0f, kernel(v, w, i, j)));
        }
    }
}

// Both sides start from the same relief but do not share it: the controller edits the document,
// the plain loops edit the vector. The vector is not refilled between benchmarks, so each plain
// loop goes on from the heights the one before left.
struct Fixture {
    qc::SceneDocument document;
    std::vector<float> plain;
    Fixture() {
        document.Reset(BigScene());
        plain = document.scene.terrain.heights.ToVector();
    }
};

// Set by main before any benchmark runs; the benchmarks use it without a check.
Fixture* g = nullptr;

// A single stroke stays open for the whole loop, so each iteration times one frame in mid-stroke,
// without Begin or the first Apply.
void ApplyFrames(benchmark::State& state, ReliefTool tool) {
    TerrainBrushController brush;
    const TerrainEffects effects;
    const BrushSettings b = Brush(tool);
    brush.Begin(g->document, b, {0, 0, 0}, effects);
    brush.Apply(g->document, b, {0, 0, 0}, Dt, false, effects);  // the stroke's first copy
    bool invert = false;
    for (auto _ : state) {
        // Raising and lowering in turn keeps the heights near where they began, however many
        // iterations run; raising alone would drive them into the upper limit.
        invert = !invert;
        brush.Apply(g->document, b, {0, 0, 0}, Dt, invert, effects);
    }
    // Dropped rather than ended, since End has its own benchmark. The fresh scene gives the next
    // benchmark the starting relief again.
    brush.Drop();
    g->document.Reset(BigScene());
}

void BM_ApplyRaise(benchmark::State& s) { ApplyFrames(s, ReliefTool::Raise); }
void BM_ApplySmooth(benchmark::State& s) { ApplyFrames(s, ReliefTool::Smooth); }
void BM_ApplyFlatten(benchmark::State& s) { ApplyFrames(s, ReliefTool::Flatten); }

void BM_PlainRaise(benchmark::State& state) {
    // 400 * (0.5 / 60) / 3 is about 1.11 m per frame at full weight. Without the alternating sign,
    // the centre would reach the 300 m limit in about 270 frames.
    const float rate = 400.0f * (0.5f * Dt) / 3.0f;
    bool invert = false;
    for (auto _ : state) {
        invert = !invert;
        const float a = invert ? -rate : rate;
        PlainBrush(g->plain, 0.0f, 0.0f, [a](float v, float w, int, int) { return w * a + v; });
        benchmark::DoNotOptimize(g->plain.data());
    }
}

void BM_PlainFlatten(benchmark::State& state) {
    // 1 - exp(-0.05) is about 0.049, the share of the remaining gap closed in one frame. The
    // exponential makes two half frames add up to one whole frame.
    const float blend = 1.0f - quorin_libm_expf(-6.0f * 0.5f * Dt);
    for (auto _ : state) {
        // The target is a fixed 3 m: at full weight a sample at 5 m goes to about 4.90 m. Heights
        // settle at 3 m over the run, but every sample is still computed and written.
        PlainBrush(g->plain, 0.0f, 0.0f,
                   [blend](float v, float w, int, int) { return ((3.0f - v) * blend) * w + v; });
        benchmark::DoNotOptimize(g->plain.data());
    }
}

// The plain smooth reads the neighbours as they were: the window is copied first.
void BM_PlainSmooth(benchmark::State& state) {
    const float blend = 1.0f - quorin_libm_expf(-6.0f * 0.5f * Dt);
    // Kept outside the loop so that later copies reuse its storage instead of allocating.
    std::vector<float> before;
    for (auto _ : state) {
        before = g->plain;
        PlainBrush(g->plain, 0.0f, 0.0f, [&](float v, float w, int i, int j) {
            float sum = 0.0f;
            int count = 0;
            const int ni[4] = {i - 1, i + 1, i, i};
            const int nj[4] = {j, j, j - 1, j + 1};
            for (int k = 0; k < 4; ++k) {
                // Neighbours off the grid are left out of both sum and count, so an edge sample
                // averages those it has. Even a corner has two, so the division below never meets
                // zero.
                if (ni[k] < 0 || nj[k] < 0 || ni[k] >= Side || nj[k] >= Side) continue;
                sum += before[static_cast<std::size_t>(nj[k]) * Side +
                              static_cast<std::size_t>(ni[k])];
                ++count;
            }
            return ((sum / static_cast<float>(count) - v) * blend) * w + v;
        });
        benchmark::DoNotOptimize(g->plain.data());
    }
}

void BM_EndStroke(benchmark::State& state) {
    TerrainBrushController brush;
    const TerrainEffects effects;
    const BrushSettings b = Brush(ReliefTool::Raise);
    bool invert = false;
    for (auto _ : state) {
        // End needs an open stroke with a change in it, so each iteration makes a new one with the
        // clock stopped; only End is timed.
        state.PauseTiming();
        invert = !invert;
        brush.Begin(g->document, b, {0, 0, 0}, effects);
        brush.Apply(g->document, b, {0, 0, 0}, Dt, invert, effects);
        state.ResumeTiming();
        if (!brush.End(g->document, effects)) state.SkipWithError("nenhum traço aberto");
    }
    g->document.Reset(BigScene());
}

// One read of all 4,194,304 samples, the unit in which the end of a stroke is measured.
void BM_PlainPass(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0.0;
        for (float v : g->plain) sum += v;
        benchmark::DoNotOptimize(sum);
    }
}

// main hands these function names to Print as text; a rename must be made in both places, or that
// ratio is silently not printed.
BENCHMARK(BM_ApplyRaise)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_PlainRaise)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_ApplySmooth)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_PlainSmooth)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_ApplyFlatten)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_PlainFlatten)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_EndStroke)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_PlainPass)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

// Median, least and greatest of the per-repetition ratios, against the target.
void Print(const quorin::bench::TimingReporter& reporter, const char* label, const char* top,
           const char* bottom, double target) {
    const auto a = reporter.functions.find(top);
    const auto b = reporter.functions.find(bottom);
    // A benchmark that did not run, for instance because it was filtered out, has no entry, and
    // its ratio is skipped.
    if (a == reporter.functions.end() || b == reporter.functions.end()) return;
    std::vector<double> ratios;
    const std::size_t n = std::min(a->second.real.size(), b->second.real.size());
    // Repetitions are paired by index, and any without a partner are ignored.
    for (std::size_t i = 0; i < n; ++i) {
        if (b->second.real[i] > 0.0) ratios.push_back(a->second.real[i] / b->second.real[i]);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    // With an even count this is the upper of the two middle values: 1.2, 1.3, 1.5, 1.6 gives 1.5,
    // which still meets a target of 1.5.
    const double median = ratios[ratios.size() / 2];
    std::printf(
        "razao %s: mediana %.2f, menor %.2f, maior %.2f (%zu repeticoes; alvo <= %.1f: "
        "%s); carga %s\n",
        label, median, ratios.front(), ratios.back(), ratios.size(), target,
        median <= target ? "dentro" : "FORA", quorin::bench::MachineLoad().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // Built only once the arguments are accepted, and it lives in main, so it outlasts every
    // benchmark that reaches it through g.
    Fixture fixture;
    g = &fixture;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Targets are only reported: a ratio over its target prints FORA, and the exit code stays 0.
    Print(reporter, "Elevar/laco simples", "BM_ApplyRaise", "BM_PlainRaise", 1.5);
    Print(reporter, "Suavizar/laco simples", "BM_ApplySmooth", "BM_PlainSmooth", 1.5);
    Print(reporter, "Aplanar/laco simples", "BM_ApplyFlatten", "BM_PlainFlatten", 1.5);
    Print(reporter, "fim do traco/passadas pela grade", "BM_EndStroke", "BM_PlainPass", 5.0);
    return 0;
}
