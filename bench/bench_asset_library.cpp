// The asset library's on-demand Refresh over 10,000 packages (100 folders of
// 100) with a warm index cache, as the world editor runs it (listing every
// package from the index), against a plain recursive walk that stats each
// manifest of the same tree. Prints "razao refresh_biblioteca quorin/caminhada".
// Also LoadPrepared of 200 bundle packages with a 256 x 256 texture each
// (preparations on the shared scheduler's workers) against the same packages
// prepared and registered one after another on the calling thread. Prints
// "razao carga_pacotes sequencial/paralela" in wall time, the process CPU time
// of both sides (workers included) and the thread count with the calling one.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "bench/bench_support.h"
#include "core/foundation/asset_bundle_storage.h"
#include "core/foundation/jobs.h"
#include "core/platform/log.h"

namespace {

namespace fs = std::filesystem;

// Times two pairs of benchmarks over package trees written to a temporary folder and prints how
// the sides of each pair compare. main builds both trees first, since the benchmarks share them
// and none creates its own, then runs the benchmarks and derives the ratios from the one reporter
// that collected their times. The refresh pair reads the library tree, and the refresh side also
// depends on the index file left by a first untimed pass. The load pair reads a separate tree of
// bundles through one list of manifest paths, and both sides must register every package or be
// marked as failed.
constexpr int kFolders = 100;
constexpr int kPackagesPerFolder = 100;

const fs::path& Root() {
    // Built once, so every helper sees the same path for the whole run; the process id keeps two
    // runs at the same time out of each other's trees.
    static const fs::path root =
        fs::temp_directory_path() / ("quorin_bench_asset_library_" + std::to_string(::getpid()));
    return root;
}

fs::path LibraryFolder() { return Root() / "biblioteca"; }
fs::path IndexFile() { return Root() / "cache" / "indice_bench.txt"; }

// The warming pass and the timed refreshes both go through here, because they must agree on the
// folders and the index path for the warm index to be the one read.
void Configure(quorin::core::AssetLibrary& library) {
    library.SetFolders(LibraryFolder(), Root() / "arvores", Root());
    library.onDemand = true;
    library.listFromIndex = true;
    library.indexFile = IndexFile();
}

void MakeLibrary() {
    for (int c = 0; c < kFolders; ++c) {
        for (int p = 0; p < kPackagesPerFolder; ++p) {
            const std::string id = "pacote_" + std::to_string(c) + "_" + std::to_string(p);
            const fs::path folder = LibraryFolder() / ("pasta" + std::to_string(c)) / id;
            fs::create_directories(folder);
            // The stream is a temporary, so each manifest is flushed and closed at the end of this
            // statement, before the refresh below runs.
            std::ofstream(folder / "asset.quorin")
                << "QUORIN_ASSET_1\ntipo = objeto\nid = " << id << "\nnome = Pacote " << p
                << "\nmodelo = modelo.qrnasset\ncolisao = caixa\n";
        }
    }
    // Warm the index once: later refreshes trust it and read no manifest.
    quorin::core::AssetLibrary library;
    Configure(library);
    library.Refresh();
}

void BM_RefreshWarmIndex(benchmark::State& state) {
    std::size_t listed = 0;
    for (auto _ : state) {
        // A fresh library each time (made and dropped outside the timing):
        // only the refresh itself is measured, as the editor's start runs it.
        state.PauseTiming();
        auto library = std::make_unique<quorin::core::AssetLibrary>();
        Configure(*library);
        state.ResumeTiming();
        library->Refresh();
        listed = library->deferred.size();
        benchmark::DoNotOptimize(library->entries);
        state.PauseTiming();
        library->indexDirty = false;  // leave the warm file as it is
        library.reset();
        state.ResumeTiming();
    }
    // The count comes from the last iteration and is taken from deferred, where on-demand packages
    // are expected: 100 * 100 = 10,000.
    if (listed != static_cast<std::size_t>(kFolders * kPackagesPerFolder)) {
        state.SkipWithError("the refresh missed packages");
    }
}
BENCHMARK(BM_RefreshWarmIndex)->Unit(benchmark::kMillisecond);

// Tests each entry for a manifest inside it. On the tree from MakeLibrary, the 100 outer folders
// have none and are descended into, and the 10,000 package folders have one, so a pass makes
// 10,100 status calls.
void BM_PlainWalk(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t manifests = 0;
        std::error_code ec;
        // With the error_code overloads a filesystem error ends the loop instead of throwing out
        // of the benchmark.
        for (fs::recursive_directory_iterator it(LibraryFolder(), ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path manifest = it->path() / "asset.quorin";
            // Kept apart from ec because a missing manifest is normal for the outer folders and
            // must not look like a failure of the walk.
            std::error_code statError;
            const fs::file_status status = fs::status(manifest, statError);
            if (fs::is_regular_file(status)) {
                ++manifests;
                // A package folder is not entered, so its manifest file is never visited as an
                // entry of its own.
                it.disable_recursion_pending();
            }
        }
        benchmark::DoNotOptimize(manifests);
    }
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

constexpr int kBundles = 200;

// The bundles sit beside LibraryFolder(), not under it, so the plain walk never counts them.
fs::path BundleManifest(int i) {
    return Root() / "pacotes" / ("caixa_" + std::to_string(i)) / "asset.quorin";
}

void MakeBundles() {
    for (int i = 0; i < kBundles; ++i) {
        quorin::core::AssetBundle bundle;
        quorin::core::BundleMesh mesh;
        mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        mesh.texcoords = {0, 0, 1, 0, 0, 1};
        mesh.indices = {0, 1, 2};
        mesh.material = 0;
        bundle.meshes.push_back(mesh);
        quorin::core::BundleTexture texture;
        texture.width = 256;
        texture.height = 256;
        // 256 * 256 * 4 = 262,144 bytes, all equal to the package number. With 200 packages the
        // cast loses nothing, so every texture differs; from 256 on the values would repeat.
        texture.bytes.assign(256 * 256 * 4, static_cast<std::uint8_t>(i));
        bundle.textures.push_back(texture);
        quorin::core::SurfaceMaterial material;
        material.slots[0].texture = 0;
        bundle.materials.push_back(material);
        const fs::path manifest = BundleManifest(i);
        std::string problem;
        // The save has to come before the manifest: nothing here creates the package folder, and
        // the stream below cannot create one.
        if (!quorin::core::SaveAssetBundle(manifest.parent_path() / "modelo.qrnasset", bundle,
                                           problem)) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            std::exit(1);
        }
        std::ofstream(manifest) << "QUORIN_ASSET_1\ntipo = objeto\nid = caixa_" << i
                                << "\nmodelo = modelo.qrnasset\n";
    }
}

std::vector<fs::path> BundlePaths() {
    std::vector<fs::path> paths;
    for (int i = 0; i < kBundles; ++i) paths.push_back(BundleManifest(i));
    return paths;
}

// Each iteration starts from an empty library, so all packages are registered anew; Release runs
// with the clock stopped, as on the sequential side.
void BM_LoadPreparedWorkers(benchmark::State& state) {
    const std::vector<fs::path> paths = BundlePaths();
    int registered = 0;
    for (auto _ : state) {
        quorin::core::AssetLibrary library;
        registered = library.LoadPrepared(paths, {});
        state.PauseTiming();
        library.Release();
        state.ResumeTiming();
    }
    if (registered != kBundles) state.SkipWithError("packages failed to register");
}
// Real time, because the calling thread's CPU clock would miss the workers; process CPU time feeds
// the second load ratio printed by main.
BENCHMARK(BM_LoadPreparedWorkers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_LoadOneAfterAnother(benchmark::State& state) {
    const std::vector<fs::path> paths = BundlePaths();
    int registered = 0;
    for (auto _ : state) {
        quorin::core::AssetLibrary library;
        // Reset each iteration because the loop adds to it; otherwise a second pass would end at
        // 400 and fail the check.
        registered = 0;
        for (const fs::path& path : paths) {
            auto package = quorin::core::PreparePackage(path, false);
            if (library.Register(path, *package, false)) ++registered;
        }
        state.PauseTiming();
        library.Release();
        state.ResumeTiming();
    }
    if (registered != kBundles) state.SkipWithError("packages failed to register");
}
BENCHMARK(BM_LoadOneAfterAnother)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
    MakeLibrary();
    MakeBundles();
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "refresh_biblioteca", "quorin/caminhada",
                                "BM_RefreshWarmIndex", "BM_PlainWalk");
    const std::uint32_t workers = quorin::core::jobs::SharedScheduler().CpuThreads();
    std::printf("trabalhadores %u, threads com a chamadora %u\n", workers, workers + 1);
    // Sequential over parallel, so a value above 1 means the workers shorten the load. The CPU
    // ratio below is the other way up: above 1 means the parallel side spends more processor time
    // in total.
    quorin::bench::PrintRatioOf(reporter, "carga_pacotes", "sequencial/paralela",
                                "BM_LoadOneAfterAnother", "BM_LoadPreparedWorkers");
    quorin::bench::PrintRatioOf(reporter, "carga_pacotes_cpu_do_processo", "paralela/sequencial",
                                "BM_LoadPreparedWorkers", "BM_LoadOneAfterAnother",
                                quorin::bench::Clock::Cpu);
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing after the results are printed.
    fs::remove_all(Root(), ignored);
    return 0;
}
