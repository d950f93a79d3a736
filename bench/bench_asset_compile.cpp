// Model processing of a one-million-triangle model (a bumpy grid with normals
// and texture coordinates, every corner its own vertex as importers hand it
// over) to a 100 000-triangle budget, against plain meshoptimizer on the same
// arrays: the multi-stream remap, then position-only simplification with the
// same error bound and locked borders. Ours also computes the convex hull.
// Target: within 2 times meshoptimizer.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "asset_pipeline/process_model.h"
#include "bench/bench_support.h"

namespace {

// Times two routes from the same triangle soup to a reduced mesh and prints the ratio of their
// times. TheMesh builds the input once and both benchmarks read it, with main calling it first so
// that its construction falls outside the measurements. Each benchmark also reports the triangles
// it ended with, since a ratio means little if the two results differ much in size. The reporter
// keeps the timings, and the ratio finds them by function name after the runs.
constexpr int kSide = 708;  // 707 x 707 quads: 999 698 triangles
constexpr int kBudget = 100000;

// The lambda runs on the first call and the static result lives until the program ends, so the
// returned reference stays valid.
const quorin::core::ImportedMesh& TheMesh() {
    static const quorin::core::ImportedMesh mesh = [] {
        quorin::core::ImportedMesh m;
        std::vector<float> grid;
        for (int z = 0; z < kSide; ++z) {
            for (int x = 0; x < kSide; ++x) {
                const float h = 0.4f * std::sin(static_cast<float>(x) * 0.05f) *
                                std::cos(static_cast<float>(z) * 0.04f);
                grid.insert(grid.end(),
                            {static_cast<float>(x) * 0.1f, h, static_cast<float>(z) * 0.1f});
            }
        }
        auto corner = [&](int x, int z) {
            // Three floats per grid point, row by row: corner (2, 1) starts at (708 + 2) * 3 =
            // 2130.
            const std::size_t v = static_cast<std::size_t>(z * kSide + x) * 3;
            m.positions.insert(m.positions.end(), {grid[v], grid[v + 1], grid[v + 2]});
            m.normals.insert(m.normals.end(), {0.0f, 1.0f, 0.0f});
            m.uv0.insert(m.uv0.end(),
                         {static_cast<float>(x) / kSide, static_cast<float>(z) / kSide});
            // The index equals the number of corners so far, giving 0, 1, 2 and so on. No vertex
            // is shared, which leaves the merging to the code under test.
            m.indices.push_back(static_cast<std::uint32_t>(m.indices.size()));
        };
        for (int z = 0; z + 1 < kSide; ++z) {
            for (int x = 0; x + 1 < kSide; ++x) {
                // The two triangles of a quad share the diagonal from (x, z + 1) to (x + 1, z),
                // and their winding faces up like the normals.
                corner(x, z), corner(x, z + 1), corner(x + 1, z);
                corner(x + 1, z), corner(x, z + 1), corner(x + 1, z + 1);
            }
        }
        return m;
    }();
    return mesh;
}

quorin::core::ProcessOptions Options() {
    quorin::core::ProcessOptions options;
    options.triangleBudget = kBudget;
    return options;
}

void BM_ProcessModel(benchmark::State& state) {
    quorin::core::ImportedModel model;
    // Copied before the loop, so the copy is not timed.
    model.meshes.push_back(TheMesh());
    int triangles = 0;
    for (auto _ : state) {
        quorin::core::AssetBundle bundle;
        quorin::core::ProcessReport report;
        std::string error;
        if (!quorin::core::ProcessModel(model, Options(), bundle, report, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        triangles = report.triangles;
        benchmark::DoNotOptimize(bundle.meshes.data());
    }
    state.counters["triangulos"] = triangles;
}

void BM_Meshoptimizer(benchmark::State& state) {
    const quorin::core::ImportedMesh& m = TheMesh();
    std::size_t kept = 0;
    for (auto _ : state) {
        const std::size_t vertices = m.positions.size() / 3;
        // Sizes and strides in bytes: 12 for three floats, 8 for two. Corners merge only when all
        // three streams match, which takes the soup back to 708 * 708 = 501 264 vertices.
        const meshopt_Stream streams[] = {
            {m.positions.data(), 12, 12}, {m.normals.data(), 12, 12}, {m.uv0.data(), 8, 8}};
        std::vector<unsigned> remap(vertices);
        const std::size_t unique = meshopt_generateVertexRemapMulti(
            remap.data(), m.indices.data(), m.indices.size(), vertices, streams, 3);
        std::vector<float> positions(unique * 3), normals(unique * 3), uvs(unique * 2);
        meshopt_remapVertexBuffer(positions.data(), m.positions.data(), vertices, 12, remap.data());
        meshopt_remapVertexBuffer(normals.data(), m.normals.data(), vertices, 12, remap.data());
        meshopt_remapVertexBuffer(uvs.data(), m.uv0.data(), vertices, 8, remap.data());
        std::vector<unsigned> indices(m.indices.size());
        meshopt_remapIndexBuffer(indices.data(), m.indices.data(), m.indices.size(), remap.data());
        std::vector<unsigned> result(indices.size());
        float error = 0.0f;
        // The target counts indices, so the budget becomes 300 000. The result can stay above it
        // when the error bound or the locked border stops the reduction first.
        kept = meshopt_simplify(result.data(), indices.data(), indices.size(), positions.data(),
                                unique, 12, static_cast<std::size_t>(kBudget) * 3, 0.012f,
                                meshopt_SimplifyLockBorder, &error);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["triangulos"] = static_cast<double>(kept / 3);
}

BENCHMARK(BM_ProcessModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Meshoptimizer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    TheMesh();
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names have to match the registered functions.
    quorin::bench::PrintRatioOf(reporter, "processar_modelo", "quorin/meshoptimizer",
                                "BM_ProcessModel", "BM_Meshoptimizer");
    return 0;
}
