// Software occlusion. One street scene (rows of buildings as occluders, small
// boxes scattered among and behind them) is rasterised and tested by
// CpuOcclusion and by the plain scalar buffer of the tests, which solves every
// pixel of every triangle's screen box on its own. Printed: time per triangle
// of Rasterize and per box of Hidden, ours over the plain one.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "core/render/occlusion_cpu.h"
#include "tests/core/render/occlusion_reference.h"

namespace {

using quorin::test::Identity;

// Builds one fixed scene and runs it through two occlusion buffers, timing drawing and testing
// separately. Scene makes the occluder meshes and the test boxes; RasterizeOurs and RasterizePlain
// feed the same meshes to each buffer, so a pair of benchmarks works on equal input. The
// rasterising benchmarks redraw everything per iteration, while the testing ones draw once before
// the loop and then only query. main prints the ratios from the reporter's results after the runs.
struct Scene {
    Matrix viewProjection;
    Vector3 camera{0, 1.7f, 0};
    // One mesh per row of buildings: vertices of three floats, three indices a triangle.
    std::vector<std::vector<float>> vertices;
    std::vector<std::vector<unsigned>> indices;
    std::vector<BoundingBox> boxes;
    int triangles = 0;

    Scene() {
        viewProjection = quorin::test::ViewProjection(camera, 0.3, 1.2);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int row = 0; row < 8; ++row) {
            std::vector<float> v;
            std::vector<unsigned> idx;
            for (int b = 0; b < 16; ++b) {
                const float x0 = -60 + b * 7.5f + unit(rng), z0 = -12 - row * 9.0f;
                // Neighbours in a row can't overlap: starts are 7.5 apart, and a shift of up to 1
                // plus a width of up to 6 reaches 7 at most. In depth, at most 7 of the 9 between
                // rows is filled, which leaves a gap there too.
                const float w = 4 + 2 * unit(rng), d = 4 + 3 * unit(rng), h = 5 + 20 * unit(rng);
                AddBox(v, idx, {x0, 0, z0 - d}, {x0 + w, h, z0});
            }
            triangles += static_cast<int>(idx.size() / 3);
            vertices.push_back(std::move(v));
            indices.push_back(std::move(idx));
        }
        for (int i = 0; i < 2000; ++i) {
            const Vector3 lo{-60 + 120 * unit(rng), 3 * unit(rng), -5 - 90 * unit(rng)};
            const float s = 0.3f + 2 * unit(rng);
            boxes.push_back({lo, {lo.x + s, lo.y + s, lo.z + s}});
        }
    }

    // A closed box, faces counter-clockwise seen from outside.
    static void AddBox(std::vector<float>& v, std::vector<unsigned>& idx, Vector3 lo, Vector3 hi) {
        // Indices count within the row's whole mesh, so each box starts after the vertices already
        // present: the second has base 8, and its first face is 8, 10, 11.
        const unsigned base = static_cast<unsigned>(v.size() / 3);
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i choose the corner: 5 is binary 101, so high x, low y, high
            // z. The face table relies on this numbering, and on lo being below hi in each axis
            // for its winding.
            v.push_back((i & 1) ? hi.x : lo.x);
            v.push_back((i & 2) ? hi.y : lo.y);
            v.push_back((i & 4) ? hi.z : lo.z);
        }
        static const unsigned faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                              {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5},
                                              {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3}};
        for (const auto& f : faces)
            for (unsigned k : f) idx.push_back(base + k);
    }
};

const Scene& TheScene() {
    static const Scene scene;
    return scene;
}

void RasterizeOurs(quorin::core::CpuOcclusion& occlusion, const Scene& s) {
    // Begin comes before the meshes on each pass and receives the view and camera here, since
    // Hidden is later given only a box. The mesh corners are already world positions, hence the
    // identity matrix below.
    occlusion.Begin(s.viewProjection, s.camera);
    for (size_t m = 0; m < s.vertices.size(); ++m)
        occlusion.Rasterize(s.vertices[m].data(), s.indices[m].data(),
                            static_cast<int>(s.indices[m].size() / 3), Identity(), false);
}

void RasterizePlain(quorin::test::ReferenceOcclusion& plain, const Scene& s) {
    plain.Clear();
    for (size_t m = 0; m < s.vertices.size(); ++m)
        plain.Rasterize(s.vertices[m].data(), s.indices[m].data(),
                        static_cast<int>(s.indices[m].size() / 3), s.viewProjection, Identity(),
                        false);
}

void BM_Rasterize(benchmark::State& state) {
    const Scene& s = TheScene();
    quorin::core::CpuOcclusion occlusion;
    if (!occlusion.Init()) state.SkipWithError("sem buffer");
    for (auto _ : state) {
        RasterizeOurs(occlusion, s);
        benchmark::ClobberMemory();
    }
    // Counts triangles, 8 rows x 16 boxes x 12 = 1536 per pass, so the items rate is per triangle
    // rather than per scene.
    state.SetItemsProcessed(state.iterations() * s.triangles);
}

void BM_RasterizePlain(benchmark::State& state) {
    const Scene& s = TheScene();
    quorin::test::ReferenceOcclusion plain;
    for (auto _ : state) {
        RasterizePlain(plain, s);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * s.triangles);
}

void BM_Hidden(benchmark::State& state) {
    const Scene& s = TheScene();
    quorin::core::CpuOcclusion occlusion;
    if (!occlusion.Init()) state.SkipWithError("sem buffer");
    RasterizeOurs(occlusion, s);
    int hidden = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter below reports the boxes hidden in one pass, whatever
        // the number of iterations; BM_HiddenPlain reports its own under the same name for
        // comparison.
        hidden = 0;
        for (const BoundingBox& box : s.boxes) hidden += occlusion.Hidden(box);
        benchmark::DoNotOptimize(hidden);
    }
    state.counters["ocultas"] = hidden;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.boxes.size()));
}

void BM_HiddenPlain(benchmark::State& state) {
    const Scene& s = TheScene();
    quorin::test::ReferenceOcclusion plain;
    RasterizePlain(plain, s);
    int hidden = 0;
    for (auto _ : state) {
        hidden = 0;
        for (const BoundingBox& box : s.boxes)
            hidden += plain.Hidden(box, s.viewProjection, s.camera);
        benchmark::DoNotOptimize(hidden);
    }
    state.counters["ocultas"] = hidden;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.boxes.size()));
}

BENCHMARK(BM_Rasterize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterizePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Hidden)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HiddenPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("triangulos por quadro: %d, caixas testadas: %zu\n", TheScene().triangles,
                TheScene().boxes.size());
    // Both sides handle the same number of items per iteration, so the ratio of times per
    // iteration is also the ratio per triangle, and in the next call per box.
    quorin::bench::PrintRatioOf(reporter, "rasterizar_por_triangulo", "quorin/simples",
                                "BM_Rasterize", "BM_RasterizePlain", quorin::bench::Clock::Cpu);
    quorin::bench::PrintRatioOf(reporter, "teste_por_caixa", "quorin/simples", "BM_Hidden",
                                "BM_HiddenPlain", quorin::bench::Clock::Cpu);
    return 0;
}
