// The asset library's on-demand Refresh over 10,000 packages (100 folders of
// 100) with a warm index cache, as the world editor runs it (listing every
// package from the index), against a plain recursive walk that stats each
// manifest of the same tree. Prints "razao refresh_biblioteca quorin/caminhada".

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "asset_pipeline/asset_library.h"
#include "bench/bench_support.h"
#include "core/platform/log.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100;
constexpr int kPackagesPerFolder = 100;

const fs::path& Root() {
    static const fs::path root =
        fs::temp_directory_path() / ("quorin_bench_asset_library_" + std::to_string(::getpid()));
    return root;
}

fs::path LibraryFolder() { return Root() / "biblioteca"; }
fs::path IndexFile() { return Root() / "cache" / "indice_bench.txt"; }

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
        quorin::core::AssetLibrary library;
        Configure(library);
        library.Refresh();
        listed = library.entries.size();
        benchmark::DoNotOptimize(library.entries);
        state.PauseTiming();
        library.indexDirty = false;  // leave the warm file as it is
        library.entries.clear();
        state.ResumeTiming();
    }
    if (listed != static_cast<std::size_t>(kFolders * kPackagesPerFolder)) {
        state.SkipWithError("the refresh missed packages");
    }
}
BENCHMARK(BM_RefreshWarmIndex)->Unit(benchmark::kMillisecond);

void BM_PlainWalk(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t manifests = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(LibraryFolder(), ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path manifest = it->path() / "asset.quorin";
            std::error_code statError;
            const fs::file_status status = fs::status(manifest, statError);
            if (fs::is_regular_file(status)) {
                ++manifests;
                it.disable_recursion_pending();
            }
        }
        benchmark::DoNotOptimize(manifests);
    }
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
    MakeLibrary();
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "refresh_biblioteca", "quorin/caminhada",
                                "BM_RefreshWarmIndex", "BM_PlainWalk");
    std::error_code ignored;
    fs::remove_all(Root(), ignored);
    return 0;
}
