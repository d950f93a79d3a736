// Reading one geometry page from a warm pack file, as a stream read job does
// (open, ReadPage with its checks), against the least any reader must do: one
// read of the same bytes and the FNV-1a pass over the payload.
// Prints "razao ler_pagina <size>".
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu_assets/geometry_page.h"

namespace fs = std::filesystem;
using namespace quorin::core;

namespace {

// What a reader needs to find one page again. A null storage means the page has not been written
// yet, which is how Stored decides whether to build it.
struct StoredPage {
    fs::path path;
    std::shared_ptr<GeometryPageStorage> storage;
};

// Pages of the cook's largest cluster (16,384 triangles, tangents and second
// coordinates) and of the renderer's usual one (2,048 triangles).
const StoredPage& Stored(std::int64_t triangles) {
    static StoredPage pages[2];
    // There are two slots, 0 for 2,048 triangles and 1 for 16,384. A third size would land in a
    // slot already filled and get the wrong page.
    StoredPage& page = pages[triangles > 2048 ? 1 : 0];
    if (!page.storage) {
        IndexedGeometry geometry;
        // Half as many vertices as indices: 3,072 for the small page and 24,576 for the large one,
        // both within reach of 16-bit indices.
        const std::size_t vertices = std::size_t(triangles) * 3 / 2;
        for (std::size_t i = 0; i < vertices; ++i) {
            Vertex v;
            const float f = static_cast<float>(i);
            v.position = {f, f * 0.5f, -f};
            v.normal = {0.0f, 1.0f, 0.0f};
            v.texcoord = {f * 0.01f, 0.5f};
            geometry.vertices.push_back(v);
            geometry.tangents.push_back({1.0f, 0.0f, 0.0f, 1.0f});
            geometry.texcoords2.push_back({f, 0.0f});
        }
        for (std::size_t i = 0; i < std::size_t(triangles) * 3; ++i) {
            // Neither vertex count is divisible by 7, so the stride visits every vertex, each
            // exactly twice, while consecutive indices jump about the page.
            geometry.indices.push_back(static_cast<std::uint16_t>((i * 7) % vertices));
        }
        // The process number keeps two runs at the same time from writing over each other's pages.
        page.path =
            fs::temp_directory_path() / ("quorin_bench_pagina_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(triangles) + ".qrngeo");
        // The stream closes at the end of this block, so the page is complete on disk before a
        // benchmark opens it.
        std::ofstream out(page.path, std::ios::binary | std::ios::trunc);
        page.storage = WritePage(out, nullptr, geometry);
    }
    return page;
}

void BM_ReadPage(benchmark::State& state) {
    const StoredPage& page = Stored(state.range(0));
    for (auto _ : state) {
        std::ifstream in(page.path, std::ios::binary);
        // A new geometry each time, so the memory the reader fills is allocated within the timing,
        // as the peer's byte buffer is.
        IndexedGeometry geometry;
        if (!ReadPage(in, *page.storage, geometry)) {
            state.SkipWithError("the page did not read");
            break;
        }
        benchmark::DoNotOptimize(geometry.vertices.data());
    }
}

void BM_ReadAndChecksum(benchmark::State& state) {
    const StoredPage& page = Stored(state.range(0));
    for (auto _ : state) {
        std::ifstream in(page.path, std::ios::binary);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(page.storage->size));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::uint64_t hash = kPageChecksumBasis;
        // The header is read but not hashed, since the checksum covers the payload alone. Each
        // step needs the hash of the byte before, so the pass is strictly sequential.
        for (std::size_t i = kPageHeaderBytes; i < bytes.size(); ++i) {
            hash ^= bytes[i];
            hash *= 0x100000001b3ull;
        }
        benchmark::DoNotOptimize(hash);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    for (std::int64_t triangles : {2048, 16384}) {
        const std::string suffix = "_" + std::to_string(triangles);
        benchmark::RegisterBenchmark(("BM_ReadPage" + suffix).c_str(), BM_ReadPage)
            ->Arg(triangles)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_ReadAndChecksum" + suffix).c_str(), BM_ReadAndChecksum)
            ->Arg(triangles)
            ->Unit(benchmark::kMicrosecond);
        Stored(triangles);  // written before timing, so every read is warm
    }
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (std::int64_t triangles : {2048, 16384}) {
        const std::string suffix = "_" + std::to_string(triangles);
        quorin::bench::PrintRatioOf(reporter, "ler_pagina " + std::to_string(triangles),
                                    "quorin/leitura+fnv", "BM_ReadPage" + suffix,
                                    "BM_ReadAndChecksum" + suffix);
        std::error_code ignored;
        // The error code overload is used so that a failed removal does not throw after the
        // results are printed.
        fs::remove(Stored(triangles).path, ignored);
    }
    return 0;
}
