// BakeComposite of 200 pieces from 10 packages against its peer in one run:
// loading the 10 bundles, appending every transformed mesh without merging
// anything, then SaveAssetBundle of the result (target <= 1.2 x). Prints the
// median and least ratio over the repetitions and the machine load.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/service/compose/composite.h"
#include "bench/bench_support.h"
#include "core/foundation/asset_bundle.h"
#include "core/foundation/asset_bundle_storage.h"

namespace {

using namespace quorin;

// Builds one shared input for two timed benchmarks: the fixture writes ten small dome bundles to a
// temporary folder and fills a plan whose pieces take them in turn. main makes the fixture,
// publishes it through a global pointer and only then runs the benchmarks, which read the same
// plan and write their results into the same folder. The ratio is printed before the fixture's
// destructor deletes that folder.
struct Fixture {
    std::filesystem::path folder;
    authoring::ComposePlan plan;

    Fixture() {
        folder = std::filesystem::temp_directory_path() / "quorin_bench_composite";
        // The folder name is fixed, so whatever an earlier run left there is cleared first, and
        // only one run at a time may use it.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<std::filesystem::path> files;
        for (int p = 0; p < 10; ++p) {
            // A 40 x 40 grid of vertices bent into a dome, with a 64 x 64 texture.
            core::AssetBundle bundle;
            core::BundleMesh mesh;
            mesh.material = 0;
            const int side = 40;
            for (int j = 0; j < side; ++j) {
                for (int i = 0; i < side; ++i) {
                    const float u = static_cast<float>(i) / (side - 1);
                    const float v = static_cast<float>(j) / (side - 1);
                    // The sines are about 0 at the edges and near 1 in the middle, so the last
                    // factor is close to the dome's height: 0.5 for package 0, 1.4 for package 9.
                    const float h = std::sin(u * 3.14159f) * std::sin(v * 3.14159f) *
                                    (0.5f + 0.1f * static_cast<float>(p));
                    mesh.positions.insert(mesh.positions.end(), {u - 0.5f, h, v - 0.5f});
                    mesh.normals.insert(mesh.normals.end(), {0.0f, 1.0f, 0.0f});
                    mesh.texcoords.insert(mesh.texcoords.end(), {u, v});
                }
            }
            for (int j = 0; j + 1 < side; ++j) {
                for (int i = 0; i + 1 < side; ++i) {
                    // a to d are the corners of one grid cell, c and d one row further on. The
                    // first cell has a = 0, b = 1, c = 40, d = 41 and gives triangles 0, 40, 1 and
                    // 1, 40, 41, which face up like the normals. The last vertex is 1599, so
                    // 16-bit indices are enough.
                    const auto a = static_cast<std::uint16_t>(j * side + i);
                    const auto b = static_cast<std::uint16_t>(a + 1);
                    const auto c = static_cast<std::uint16_t>(a + side);
                    const auto d = static_cast<std::uint16_t>(c + 1);
                    mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
                }
            }
            bundle.meshes.push_back(std::move(mesh));
            core::BundleTexture texture;
            texture.width = texture.height = 64;
            texture.bytes.assign(64 * 64 * 4, static_cast<std::uint8_t>(20 * p));
            bundle.textures.push_back(std::move(texture));
            core::SurfaceMaterial material;
            material.Slot(0).texture = 0;
            bundle.materials.push_back(material);
            const auto file = folder / ("peca" + std::to_string(p) + ".qrnasset");
            std::string error;
            core::SaveAssetBundle(file, bundle, error);
            files.push_back(file);
        }
        plan.root = 1;
        plan.package_id = "composto";
        plan.package_name = "Composto";
        plan.collision = "caixa";
        // Pieces take the packages in turn, so each package is used 20 times and the first ten
        // pieces name every package once, an order the peer relies on when it loads the bundles.
        for (int k = 0; k < 200; ++k) {
            authoring::ComposePart part;
            part.object = k + 1;
            part.asset = "peca" + std::to_string(k % 10);
            part.bundle = files[static_cast<std::size_t>(k % 10)];
            const float angle = 0.1f * static_cast<float>(k);
            const float c = std::cos(angle), s = std::sin(angle);
            // Stored column by column: a turn about the y axis, then the offset in elements 12 to
            // 14. Pieces stand 1.5 apart in rows of 20; k / 20 is an integer division, so piece 37
            // goes to x = 17 * 1.5 = 25.5 and z = 1 * 1.5 = 1.5.
            part.model = {c,
                          0,
                          -s,
                          0,
                          0,
                          1,
                          0,
                          0,
                          s,
                          0,
                          c,
                          0,
                          static_cast<float>(k % 20) * 1.5f,
                          0,
                          static_cast<float>(k / 20) * 1.5f,
                          1};
            plan.pieces.push_back(part);
        }
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

// Points at main's local fixture and owns nothing. It has to be set before the benchmarks run,
// since they use it unchecked.
Fixture* g_fixture = nullptr;

void BM_BakeComposite(benchmark::State& state) {
    for (auto _ : state) {
        authoring::ComposeReport report;
        std::string error;
        if (!authoring::BakeComposite(g_fixture->plan, g_fixture->folder / "estagio", report, error,
                                      {})) {
            state.SkipWithError(error.c_str());
        }
    }
}
BENCHMARK(BM_BakeComposite)->Unit(benchmark::kMillisecond);

// The peer: the 10 bundles loaded, each piece's mesh transformed and appended
// as a mesh of its own (no merging, no hull), each package's texture and
// material copied once, one save.
void BM_LoadAppendSave(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<core::AssetBundle> bundles(10);
        std::string error;
        for (int p = 0; p < 10; ++p) {
            core::LoadAssetBundle(g_fixture->plan.pieces[static_cast<std::size_t>(p)].bundle,
                                  bundles[static_cast<std::size_t>(p)], error);
        }
        core::AssetBundle out;
        for (int p = 0; p < 10; ++p) {
            out.textures.push_back(bundles[static_cast<std::size_t>(p)].textures[0]);
            core::SurfaceMaterial material = bundles[static_cast<std::size_t>(p)].materials[0];
            // The copied material still says texture 0, which in the joined bundle would be
            // package 0's. Textures and materials are appended in step, so entry p of both belongs
            // to package p.
            material.Slot(0).texture = p;
            out.materials.push_back(material);
        }
        for (std::size_t k = 0; k < g_fixture->plan.pieces.size(); ++k) {
            const auto& m = g_fixture->plan.pieces[k].model;
            // A copy, because the loaded mesh serves 20 pieces and must stay untransformed for the
            // next one.
            core::BundleMesh mesh = bundles[k % 10].meshes[0];
            mesh.material = static_cast<std::int32_t>(k % 10);
            for (std::size_t v = 0; v < mesh.positions.size(); v += 3) {
                // All three coordinates are read before any is written, since each result needs
                // the old values of the others. Positions and normals both hold three floats a
                // vertex, so v steps through both.
                const float x = mesh.positions[v], y = mesh.positions[v + 1],
                            z = mesh.positions[v + 2];
                mesh.positions[v] = m[0] * x + m[4] * y + m[8] * z + m[12];
                mesh.positions[v + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
                mesh.positions[v + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
                const float nx = mesh.normals[v], ny = mesh.normals[v + 1],
                            nz = mesh.normals[v + 2];
                // Directions leave out the offset in m[12] to m[14]. The plain matrix is right for
                // normals only because the pieces are turned and moved without scaling; an
                // unevenly scaled piece would need the inverse transpose.
                mesh.normals[v] = m[0] * nx + m[4] * ny + m[8] * nz;
                mesh.normals[v + 1] = m[1] * nx + m[5] * ny + m[9] * nz;
                mesh.normals[v + 2] = m[2] * nx + m[6] * ny + m[10] * nz;
            }
            out.meshes.push_back(std::move(mesh));
        }
        if (!core::SaveAssetBundle(g_fixture->folder / "par.qrnasset", out, error)) {
            state.SkipWithError(error.c_str());
        }
    }
}
BENCHMARK(BM_LoadAppendSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    Fixture fixture;
    g_fixture = &fixture;
    const std::string before = quorin::bench::MachineLoad();
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "BakeComposite",
                                "composto/carregar, juntar e gravar (alvo <= 1.2)",
                                "BM_BakeComposite", "BM_LoadAppendSave");
    // The bake writes three files durably where the peer writes one: its CPU
    // time shows the merging itself.
    quorin::bench::PrintRatioOf(reporter, "BakeComposite",
                                "composto/carregar, juntar e gravar (CPU)", "BM_BakeComposite",
                                "BM_LoadAppendSave", quorin::bench::Clock::Cpu);
    std::printf("carga da maquina (1, 5, 15 min): antes %s, depois %s\n", before.c_str(),
                quorin::bench::MachineLoad().c_str());
    return 0;
}
