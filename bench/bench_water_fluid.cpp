// One 1/60 s step of the camera's water simulation on a fully wet 128 x 128
// grid, against its arithmetic floor: a plain loop over the same passes
// (advection, relaxation and shore foam, curl, vorticity, divergence, 20
// Jacobi sweeps, projection, ripple substeps) with no links, no walls and no
// wet tests, the neighbours simply clamped to the grid. Target: at most 1.5x.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "core/foundation/libm.h"
#include "core/render/water_fluid.h"

namespace {

using quorin::core::WaterFluid;
// Cells are stored row by row, so row r, column c is at r * N + c in every array here.
constexpr int N = WaterFluid::kSize;
constexpr float kStep = 1.0f / 60.0f;

std::vector<WaterFluid::CellData> WetGrid() {
    std::vector<WaterFluid::CellData> cells(static_cast<std::size_t>(WaterFluid::kCells));
    for (int i = 0; i < WaterFluid::kCells; ++i) {
        // The first value runs from 0.6 to 0.696 in a cycle of 97 cells. As 97 does not divide the
        // row length, neighbouring rows differ as well.
        cells[i] = {0.6f + 0.001f * static_cast<float>(i % 97), 1.2f, 0.3f, 0};
    }
    return cells;
}

void BM_WaterFluidStep(benchmark::State& state) {
    WaterFluid fluid;
    fluid.Configure(0.0f, 0.0f, WetGrid());
    // One impulse before timing gives the solver moving water. Plain has its own bump at cell 64,
    // 64, which is also 24 along each axis at its cell width of 0.375. State carries over from one
    // iteration to the next.
    fluid.Impulse(24.0f, 24.0f, 3.0f, 0.1f, 0.5f, -1, 2.0f, 1.0f);
    for (auto _ : state) {
        fluid.Step(kStep);
        benchmark::DoNotOptimize(fluid.height.data());
    }
}
BENCHMARK(BM_WaterFluidStep)->Unit(benchmark::kMillisecond);

// The floor: the same arithmetic over flat arrays without any per-cell test.
struct Plain {
    // vx and vz are velocity, fx and fz the flow it relaxes towards, h the surface height and hs
    // its rate of change. p is pressure, kept between steps. The s arrays are scratch whose
    // meaning changes from pass to pass.
    std::vector<float> vx, vz, h, hs, foam, p, curl, depth, fx, fz, s[5];

    Plain() {
        const auto n = static_cast<std::size_t>(WaterFluid::kCells);
        // Step indexes without checks, so an array added to the struct must also be listed here.
        for (auto* a : {&vx, &vz, &h, &hs, &foam, &p, &curl, &depth, &fx, &fz, &s[0], &s[1], &s[2],
                        &s[3], &s[4]}) {
            a->assign(n, 0.0f);
        }
        const auto cells = WetGrid();
        for (std::size_t i = 0; i < n; ++i) {
            depth[i] = cells[i].depth;
            vx[i] = fx[i] = cells[i].flowX;
            vz[i] = fz[i] = cells[i].flowZ;
        }
        h[static_cast<std::size_t>(64 * N + 64)] = 0.1f;
    }

    // The four helpers return a neighbour's index, or i itself at the border, which makes
    // differences there one-sided. L and R take the column, D and U the row: for i = 128, column
    // 0, L gives 128 and R gives 129.
    static int L(int i, int c) { return c > 0 ? i - 1 : i; }
    static int R(int i, int c) { return c < N - 1 ? i + 1 : i; }
    static int D(int i, int r) { return r > 0 ? i - N : i; }
    static int U(int i, int r) { return r < N - 1 ? i + N : i; }

    void Step(float t) {
        for (int r = 0; r < N; ++r) {
            for (int c = 0; c < N; ++c) {
                const int i = r * N + c;
                // Advection looks backwards to where the water came from, in cells of 0.375. A
                // speed of 1.2 over 1/60 s moves 0.053 cells, so column 10 samples at 9.947,
                // blending columns 9 and 10.
                const float px = static_cast<float>(c) - t * vx[i] / 0.375f;
                const float pz = static_cast<float>(r) - t * vz[i] / 0.375f;
                const float x0 = std::floor(px), z0 = std::floor(pz);
                const float ax = px - x0, az = pz - z0;
                // Stopping at N - 2 keeps the j + 1 and j + N reads inside the grid.
                const int c0 = std::clamp(static_cast<int>(x0), 0, N - 2);
                const int r0 = std::clamp(static_cast<int>(z0), 0, N - 2);
                const int j = r0 * N + c0;
                const float w[4] = {(1 - ax) * (1 - az), ax * (1 - az), (1 - ax) * az, ax * az};
                const int k[4] = {j, j + 1, j + N, j + N + 1};
                // This order fixes what each s[a] holds, and the swaps below must follow it.
                const float* in[5] = {vx.data(), vz.data(), h.data(), hs.data(), foam.data()};
                for (int a = 0; a < 5; ++a) {
                    s[a][i] = w[0] * in[a][k[0]] + w[1] * in[a][k[1]] + w[2] * in[a][k[2]] +
                              w[3] * in[a][k[3]];
                }
            }
        }
        // Swapped only after the whole grid is done, because every cell samples the old fields.
        vx.swap(s[0]);
        vz.swap(s[1]);
        h.swap(s[2]);
        hs.swap(s[3]);
        foam.swap(s[4]);
        // Exponential decay makes the result depend on elapsed time rather than step count. For
        // 1/60 s the factors are about 0.985 and 0.986.
        const float relax = quorin_libm_expf(-0.9f * t), fade = quorin_libm_expf(-0.85f * t);
        for (int i = 0; i < WaterFluid::kCells; ++i) {
            vx[i] = (vx[i] - fx[i]) * relax + fx[i];
            vz[i] = (vz[i] - fz[i]) * relax + fz[i];
            const float q = std::max(fx[i] * 0.5f, vx[i] * 0.5f);
            // Smoothstep from 0.35 to 1.5. A flow of 1.2 gives q 0.6, kk 0.217 and a blend of
            // 0.121, adding about 0.0028 foam in 1/60 s.
            const float kk = std::clamp((q - 0.35f) / 1.15f, 0.0f, 1.0f);
            foam[i] = kk * kk * (3 - 2 * kk) * 1.4f * t + foam[i] * fade;
        }
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const int i = r * N + c;
                // Central differences span two cells, hence the division by 2 * 0.375 = 0.75.
                curl[i] = ((vz[R(i, c)] - vz[L(i, c)]) - (vx[U(i, r)] - vx[D(i, r)])) / 0.75f;
            }
        const float u = 0.6f * t * 0.375f;
        // The magnitudes must be complete before the next loop, which reads neighbours to find the
        // direction towards stronger spin.
        for (int i = 0; i < WaterFluid::kCells; ++i) s[0][i] = std::fabs(curl[i]);
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const int i = r * N + c;
                const float gx = s[0][R(i, c)] - s[0][L(i, c)];
                const float gz = s[0][U(i, r)] - s[0][D(i, r)];
                // The small term avoids dividing by zero where the magnitude is even; the push
                // there is then zero.
                const float len = std::sqrt(gx * gx + gz * gz) + 0.00001f;
                vx[i] += (gz / len) * u * curl[i];
                vz[i] -= (gx / len) * u * curl[i];
                // Spin adds foam from a magnitude of 1 and reaches full rate at 3.
                const float kk = std::clamp((s[0][i] - 1.0f) * 0.5f, 0.0f, 1.0f);
                foam[i] = std::clamp(foam[i] + kk * kk * (3 - 2 * kk) * 0.9f * t, 0.0f, 1.0f);
            }
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const int i = r * N + c;
                // Divergence is multiplied by the squared cell width here, so the sweeps need no
                // further scaling.
                s[0][i] = ((vx[R(i, c)] - vx[L(i, c)]) + (vz[U(i, r)] - vz[D(i, r)])) / 0.75f *
                          0.375f * 0.375f;
                // Keeping 95% of the last pressure gives the sweeps a starting guess closer than
                // zero.
                p[i] *= 0.95f;
            }
        for (int it = 0; it < 20; ++it) {
            for (int r = 0; r < N; ++r)
                for (int c = 0; c < N; ++c) {
                    const int i = r * N + c;
                    // Jacobi reads only the previous sweep's p and writes to s[1]. The divergence
                    // in s[0] has to survive all 20 sweeps.
                    s[1][i] =
                        (((p[L(i, c)] + p[R(i, c)]) + p[D(i, r)]) + p[U(i, r)] - s[0][i]) * 0.25f;
                }
            p.swap(s[1]);
        }
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                const int i = r * N + c;
                float x = vx[i] - (p[R(i, c)] - p[L(i, c)]) / 0.75f;
                float z = vz[i] - (p[U(i, r)] - p[D(i, r)]) / 0.75f;
                const float sq = x * x + z * z;
                // Caps speed at 10 while keeping direction: (12, 0) has sq 144 and k 0.833, giving
                // (10, 0).
                if (sq > 100.0f) {
                    const float k = 10.0f / std::sqrt(sq);
                    x *= k;
                    z *= k;
                }
                vx[i] = x;
                vz[i] = z;
            }
        // Ripples advance in substeps of at most about 1/120 s, so 1/60 s takes two. The lower
        // bound of 1 avoids dividing by zero when t is 0.
        const int n = std::max(1, static_cast<int>(std::ceil(t / 0.008333334f)));
        const float b = t / static_cast<float>(n);
        const float dv = quorin_libm_expf(-3.0f * b), dh = quorin_libm_expf(-0.65f * b);
        for (int step = 0; step < n; ++step) {
            for (int r = 0; r < N; ++r)
                for (int c = 0; c < N; ++c) {
                    const int i = r * N + c;
                    const float sum = ((h[L(i, c)] + h[R(i, c)]) + h[D(i, r)]) + h[U(i, r)];
                    // The Laplacian over the squared cell width, 0.375 * 0.375 = 0.140625, times a
                    // squared wave speed that grows with depth up to 2.
                    const float a = (sum - 4.0f * h[i]) / 0.140625f *
                                    (std::min(depth[i], 2.0f) * 9.81f * 0.45f);
                    const float v = (hs[i] + a * b) * dv;
                    // Ripples are held to 30% of the depth and at most 0.18, a cap reached at a
                    // depth of 0.6. The height uses the freshly updated rate v, not the old one.
                    const float limit = std::min(0.3f * depth[i], 0.18f);
                    s[1][i] = v;
                    s[0][i] = std::clamp((h[i] + v * b) * dh, -limit, limit);
                }
            // Both fields go through scratch so that neighbours in the same substep still read the
            // old heights.
            h.swap(s[0]);
            hs.swap(s[1]);
        }
    }
};

void BM_PlainFluidPasses(benchmark::State& state) {
    Plain plain;
    for (auto _ : state) {
        plain.Step(kStep);
        benchmark::DoNotOptimize(plain.h.data());
    }
}
BENCHMARK(BM_PlainFluidPasses)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Medians can be read only after the run has filled the reporter.
    const double step = quorin::bench::MedianRealTime(reporter, "BM_WaterFluidStep");
    const double floor = quorin::bench::MedianRealTime(reporter, "BM_PlainFluidPasses");
    if (step > 0) std::printf("passo do fluido 128^2 (mediana): %.3f ms por passo\n", step);
    if (floor > 0) std::printf("piso aritmetico (mediana): %.3f ms por passo\n", floor);
    quorin::bench::PrintRatioOf(reporter, "water_fluid_step", "quorin/piso", "BM_WaterFluidStep",
                                "BM_PlainFluidPasses");
    return 0;
}
