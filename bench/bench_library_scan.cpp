// ScanLibrary over a library of 10,000 package folders (100 categories of 100
// packages, each holding its "asset.quorin") against the same walk written
// plainly with std::filesystem: each folder listed, the manifest of each
// subfolder asked for, and no descent into a folder that has one, as
// ScanLibrary does. Prints "razao scan_biblioteca quorin/caminhada".

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu_assets/library_scan.h"

namespace {

namespace fs = std::filesystem;

// The tree's size and the count both benchmarks expect come from these two, 100 * 100 = 10,000, so
// changing either keeps the checks in step.
constexpr int kCategories = 100;
constexpr int kPackagesPerCategory = 100;

// The first call creates the tree on disk and later calls return the same path, so both benchmarks
// read identical folders. The process id in the name keeps simultaneous runs apart.
const fs::path& Library() {
    static const fs::path root = [] {
        const fs::path made =
            fs::temp_directory_path() / ("quorin_bench_biblioteca_" + std::to_string(::getpid()));
        for (int c = 0; c < kCategories; ++c) {
            for (int p = 0; p < kPackagesPerCategory; ++p) {
                const fs::path folder =
                    made / ("categoria" + std::to_string(c)) / ("pacote" + std::to_string(p));
                fs::create_directories(folder);
                // The temporary stream closes at the end of the statement, so no handles pile up
                // over the 10,000 files.
                std::ofstream(folder / quorin::core::kPackageManifestName) << "QUORIN_ASSET_1\n";
            }
        }
        return made;
    }();
    return root;
}

void BM_ScanLibrary(benchmark::State& state) {
    const fs::path& root = Library();
    std::size_t found = 0;
    for (auto _ : state) {
        const quorin::core::LibraryScan scan = quorin::core::ScanLibrary(root);
        found = scan.manifests.size();
        benchmark::DoNotOptimize(scan);
    }
    // Checked after the timed loop, on the last iteration's count, so a scan that skips packages
    // reports an error instead of a time.
    if (found != static_cast<std::size_t>(kCategories * kPackagesPerCategory)) {
        state.SkipWithError("the scan missed packages");
    }
}
BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMillisecond);

void BM_PlainWalk(benchmark::State& state) {
    const fs::path& root = Library();
    std::size_t found = 0;
    for (auto _ : state) {
        // Without this reset the count would add up over the iterations and fail the final check.
        found = 0;
        // Used as a stack: the root pushes 100 categories, and their packages are counted without
        // being pushed, so 101 folders are listed per walk.
        std::vector<fs::path> pending{root};
        while (!pending.empty()) {
            const fs::path folder = std::move(pending.back());
            pending.pop_back();
            std::error_code ec;
            // increment(ec) sets ec afresh before the condition is tested, so an error left by
            // looking up a missing manifest does not end the listing.
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                if (!it->is_directory(ec)) continue;
                const fs::path manifest = it->path() / quorin::core::kPackageManifestName;
                if (fs::is_regular_file(fs::status(manifest, ec))) {
                    ++found;
                    continue;
                }
                pending.push_back(it->path());
            }
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != static_cast<std::size_t>(kCategories * kPackagesPerCategory)) {
        state.SkipWithError("the walk missed packages");
    }
}
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // Builds the tree before any benchmark starts.
    Library();
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "scan_biblioteca", "quorin/caminhada", "BM_ScanLibrary",
                                "BM_PlainWalk");
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing once the results are printed.
    fs::remove_all(Library(), ignored);
    return 0;
}
