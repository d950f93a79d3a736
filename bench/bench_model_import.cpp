// Model import of a one-million-triangle grid (geometry only) against assimp's
// import of the same file, triangulated and pre-transformed: the GLB through
// ImportModel, the OBJ (positions and normals per corner) likewise. Target: within
// 1.5 times assimp each. Both sides must read the same triangle count first.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "asset_pipeline/import_model.h"
#include "bench/bench_support.h"
#include "core/platform/log.h"

namespace {

// Times two importers on one synthetic model that is built in memory and written to the temp
// folder in two formats. TheGrid makes the geometry once; GlbPath and ObjPath serialise it on
// their first call and afterwards hand back the same path. main first counts triangles through
// both importers, which also creates the files, and only then runs the benchmarks, whose loops
// read those files from disk on every iteration. The files are deleted after the last run, so no
// import may follow that step.
constexpr int kSide = 708;  // vertices a side: 707 x 707 quads, 999698 triangles

struct Grid {
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> indices;
};

const Grid& TheGrid() {
    static const Grid grid = [] {
        Grid g;
        for (int z = 0; z < kSide; ++z)
            for (int x = 0; x < kSide; ++x) {
                // The height steps through 17 values 0.01 apart, from 0 to 0.16: x = 1, z = 1
                // gives 20 % 17 = 3, so 0.03. The top value is written by hand as the maximum in
                // GlbPath, and ObjPath prints two decimals, so a change here must reach both.
                const float h = static_cast<float>((x * 7 + z * 13) % 17) * 0.01f;
                g.positions.insert(g.positions.end(),
                                   {static_cast<float>(x), h, static_cast<float>(z)});
                g.normals.insert(g.normals.end(), {0.0f, 1.0f, 0.0f});
            }
        for (int z = 0; z + 1 < kSide; ++z)
            for (int x = 0; x + 1 < kSide; ++x) {
                const std::uint32_t a = static_cast<std::uint32_t>(z * kSide + x);
                const std::uint32_t b = a + 1, c = a + kSide, d = c + 1;
                // Two triangles a quad, both turning so that their face normal points up like the
                // stored one. The first quad has a = 0, b = 1, c = 708, d = 709 and gives 0, 708,
                // 1 and 1, 708, 709.
                g.indices.insert(g.indices.end(), {a, c, b, b, c, d});
            }
        return g;
    }();
    return grid;
}

std::string Scratch(const char* extension) {
    return (std::filesystem::temp_directory_path() /
            ("quorin_bench_import_" + std::to_string(::getpid()) + extension))
        .string();
}

const std::string& GlbPath() {
    static const std::string path = [] {
        const Grid& g = TheGrid();
        std::string bin;
        auto append = [&bin](const void* p, std::size_t n) {
            const std::size_t at = bin.size();
            // glTF wants each accessor's data aligned to its component size, four bytes here.
            // Padding after each block keeps the next offset a multiple of four; with these
            // four-byte elements it adds nothing.
            bin.append(static_cast<const char*>(p), n);
            while (bin.size() % 4 != 0) bin.push_back('\0');
            return at;
        };
        const std::size_t vertices = g.positions.size() / 3;
        // The blocks lie in the order positions, normals, indices: 501264 vertices at 12 bytes put
        // the normals at offset 6015168 and the indices at 12030336.
        const std::size_t p = append(g.positions.data(), g.positions.size() * 4);
        const std::size_t n = append(g.normals.data(), g.normals.size() * 4);
        const std::size_t i = append(g.indices.data(), g.indices.size() * 4);
        auto view = [](std::size_t offset, std::size_t length) {
            return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                   ",\"byteLength\":" + std::to_string(length) + "}";
        };
        std::string json =
            "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
            std::to_string(bin.size()) + "}],\"bufferViews\":[" + view(p, g.positions.size() * 4) +
            "," + view(n, g.normals.size() * 4) + "," + view(i, g.indices.size() * 4) +
            "],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,"
            "\"count\":" +
            std::to_string(vertices) + ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[" +
            std::to_string(kSide - 1) + ",0.16," + std::to_string(kSide - 1) +
            "]},{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(vertices) +
            ",\"type\":\"VEC3\"},{\"bufferView\":2,\"componentType\":5125,\"count\":" +
            std::to_string(g.indices.size()) +
            ",\"type\":\"SCALAR\"}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,"
            "\"NORMAL\":1},\"indices\":2}]}],\"nodes\":[{\"mesh\":0,\"translation\":[1,2,3]}],"
            "\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
        const std::string file = Scratch(".glb");
        quorin::bench::WriteGlb(file, std::move(json), bin.data(), bin.size());
        return file;
    }();
    return path;
}

const std::string& ObjPath() {
    static const std::string path = [] {
        const Grid& g = TheGrid();
        std::string text;
        char line[96];
        for (std::size_t v = 0; v < g.positions.size() / 3; ++v) {
            std::snprintf(line, sizeof line, "v %d %.2f %d\n", static_cast<int>(g.positions[3 * v]),
                          static_cast<double>(g.positions[3 * v + 1]),
                          static_cast<int>(g.positions[3 * v + 2]));
            text += line;
        }
        text += "vn 0 1 0\n";
        for (std::size_t t = 0; t < g.indices.size(); t += 3) {
            // OBJ counts from 1, hence the + 1 on each index. The empty middle field is the
            // texture coordinate, and every corner names normal 1, the only one written: the first
            // triangle becomes f 1//1 709//1 2//1.
            std::snprintf(line, sizeof line, "f %u//1 %u//1 %u//1\n", g.indices[t] + 1,
                          g.indices[t + 1] + 1, g.indices[t + 2] + 1);
            text += line;
        }
        const std::string file = Scratch(".obj");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader.
        std::ofstream(file, std::ios::binary)
            .write(text.data(), static_cast<std::streamsize>(text.size()));
        return file;
    }();
    return path;
}

// Returns -1 when the import fails, a value the expected count can't equal, so main's comparison
// catches a failure and a wrong count alike.
int OurTriangles(const std::string& file) {
    quorin::core::ImportedModel model;
    std::string error;
    if (!quorin::core::ImportModel({file}, model, error)) return -1;
    return model.Triangles();
}

int PeerTriangles(const std::string& file) {
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFile(file, aiProcess_Triangulate | aiProcess_PreTransformVertices);
    if (scene == nullptr) return -1;
    int triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        triangles += static_cast<int>(scene->mMeshes[m]->mNumFaces);
    // The importer owns the scene and frees it when it goes out of scope, so the faces are counted
    // before returning; after triangulation a face of this grid is one triangle.
    return triangles;
}

// Model and error are made anew inside the loop, so each iteration starts from an empty model and
// pays for freeing it, as Peer pays for its Importer and scene.
void Ours(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        quorin::core::ImportedModel model;
        std::string error;
        const bool read = quorin::core::ImportModel({file}, model, error);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(model.meshes.data());
    }
}

void Peer(benchmark::State& state, const std::string& file) {
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene =
            importer.ReadFile(file, aiProcess_Triangulate | aiProcess_PreTransformVertices);
        benchmark::DoNotOptimize(scene);
    }
}

void BM_ImportGlb(benchmark::State& state) { Ours(state, GlbPath()); }
void BM_AssimpGlb(benchmark::State& state) { Peer(state, GlbPath()); }
void BM_ImportObj(benchmark::State& state) { Ours(state, ObjPath()); }
void BM_AssimpObj(benchmark::State& state) { Peer(state, ObjPath()); }
BENCHMARK(BM_ImportGlb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpGlb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportObj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpObj)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
    // A fast wrong answer measures nothing: both sides must read every triangle.
    for (const std::string& file : {GlbPath(), ObjPath()}) {
        const int ours = OurTriangles(file), peer = PeerTriangles(file);
        const int expected = (kSide - 1) * (kSide - 1) * 2;
        if (ours != expected || peer != expected) {
            std::printf(
                "importar: %s leu %d triangulos aqui e %d no assimp (esperados %d); nada foi "
                "medido.\n",
                file.c_str(), ours, peer, expected);
            // Building the list above wrote both files, so both are removed even when the first
            // one fails the check.
            std::remove(GlbPath().c_str());
            std::remove(ObjPath().c_str());
            return 1;
        }
    }
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "importar_glb", "quorin/assimp", "BM_ImportGlb",
                                "BM_AssimpGlb");
    quorin::bench::PrintRatioOf(reporter, "importar_obj", "quorin/assimp", "BM_ImportObj",
                                "BM_AssimpObj");
    std::remove(GlbPath().c_str());
    std::remove(ObjPath().c_str());
    return 0;
}
