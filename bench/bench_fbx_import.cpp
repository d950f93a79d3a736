// FBX import of a one-million-triangle grid (geometry with normals per control
// point, arrays zlib-compressed as exporters write them) against assimp's
// import of the same file, triangulated and pre-transformed. The file is made
// here as binary FBX 7.4 of 707 x 707 quads. Target: within 1.5 times assimp.
// Both sides must read the same triangle count first.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asset_pipeline/import_model.h"
#include "bench/bench_support.h"
#include "core/platform/log.h"
#include "core/rhi/image.h"

namespace {

constexpr int kSide = 708;  // vertices a side: 707 x 707 quads, 999698 triangles

// Writes the lowest byte first, so 7400 in four bytes becomes E8 1C 00 00. The shift stays defined
// only while `bytes` is at most 8.
void PutLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A zlib stream of `raw`: header, raw DEFLATE, Adler-32.
std::string Zlib(const std::string& raw) {
    int length = 0;
    // `DeflateBytes` takes and returns int lengths, so `raw` must stay under 2 GiB. The largest
    // array here is 708 * 708 * 24 = 12030336 bytes. The returned buffer belongs to this function
    // and is released with `free` after the copy.
    unsigned char* deflated = quorin::core::DeflateBytes(
        reinterpret_cast<const unsigned char*>(raw.data()), static_cast<int>(raw.size()), &length);
    std::string out("\x78\x9c", 2);
    out.append(reinterpret_cast<const char*>(deflated), static_cast<std::size_t>(length));
    std::free(deflated);
    // Adler-32 starts at a = 1 and b = 0. For the single byte 'a' (97) both sums end at 98, which
    // gives 0x00620062.
    std::uint32_t a = 1, b = 0;
    for (const unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    // zlib stores its checksum with the highest byte first, the opposite of `PutLe`, so the loop
    // runs downwards.
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((adler >> (8 * i)) & 0xFF));
    return out;
}

// One FBX record held in memory. `values` holds the properties already encoded, one type letter
// and payload after another, and `count` says how many there are. Code that appends to `values` by
// hand must raise `count` too, or the record header will disagree with its contents.
struct Node {
    std::string name;
    std::string values;
    std::uint32_t count = 0;
    std::vector<Node> children;

    Node& Text(const std::string& text) {
        values.push_back('S');
        PutLe(values, text.size(), 4);
        values += text;
        ++count;
        return *this;
    }
    Node& Long(std::int64_t v) {
        values.push_back('L');
        PutLe(values, static_cast<std::uint64_t>(v), 8);
        ++count;
        return *this;
    }
    Node& Double(double v) {
        // The double's bit pattern is copied out through `memcpy`, which avoids an aliasing
        // violation, and then written as an integer.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        values.push_back('D');
        PutLe(values, bits, 8);
        ++count;
        return *this;
    }
    // `items` counts elements, not bytes: the vertex array passes 1503792 doubles for its 12030336
    // raw bytes.
    Node& Array(char type, const std::string& raw, std::size_t items) {
        const std::string stored = Zlib(raw);
        values.push_back(type);
        PutLe(values, items, 4);
        // Encoding 1 marks the payload as zlib-compressed. The size after it is that of the
        // compressed stream, which a reader needs to find the next property.
        PutLe(values, 1, 4);
        PutLe(values, stored.size(), 4);
        values += stored;
        ++count;
        return *this;
    }
};

Node Named(const std::string& name) {
    Node node;
    node.name = name;
    return node;
}

Node WithText(const std::string& name, const std::string& text) {
    Node node = Named(name);
    node.Text(text);
    return node;
}

// Appends the record and its children depth first. End offsets count from the start of the file,
// so `out` must already hold everything that precedes the record; encoding into a separate buffer
// would give wrong offsets.
void Encode(const Node& node, std::string& out) {
    const std::size_t start = out.size();
    // Placeholder for the end offset, which is known only once the children are written.
    PutLe(out, 0, 4);
    PutLe(out, node.count, 4);
    PutLe(out, node.values.size(), 4);
    // The name length is a single byte, so names must stay under 256 characters.
    out.push_back(static_cast<char>(node.name.size()));
    out += node.name + node.values;
    if (!node.children.empty()) {
        for (const Node& child : node.children) Encode(child, out);
        // A nested list closes with an all-zero record header: three 4-byte fields and one length
        // byte.
        out.append(13, '\0');
    }
    std::string end;
    PutLe(end, out.size(), 4);
    // Replaces four bytes with four, so nothing already written moves. The first record starts at
    // byte 27 and takes 31 bytes for itself, 28 for its child and 13 for the terminator, so its
    // end offset is 99.
    out.replace(start, 4, end);
}

const std::string& FbxPath() {
    // The static initialiser builds and writes the file on the first call; later calls just return
    // the path. `main` makes that first call before the benchmarks run, which keeps generation out
    // of the timings.
    static const std::string path = [] {
        std::string vertices, normals, polygons;
        for (int z = 0; z < kSide; ++z) {
            for (int x = 0; x < kSide; ++x) {
                // Heights repeat between 0 and 0.16, so the grid is not flat: x = 1, z = 1 gives
                // 20 % 17 = 3, or 0.03.
                const double h = static_cast<double>((x * 7 + z * 13) % 17) * 0.01;
                for (const double v : {static_cast<double>(x), h, static_cast<double>(z)}) {
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &v, 8);
                    PutLe(vertices, bits, 8);
                }
                for (const double v : {0.0, 1.0, 0.0}) {
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &v, 8);
                    PutLe(normals, bits, 8);
                }
            }
        }
        for (int z = 0; z + 1 < kSide; ++z) {
            for (int x = 0; x + 1 < kSide; ++x) {
                const std::int32_t a = z * kSide + x;
                // FBX marks a polygon's last corner by storing its bitwise complement. The first
                // quad is 0, 708, 709, -2, where -2 stands for index 1. This corner order faces
                // +Y, in agreement with the normals.
                for (const std::int32_t v : {a, a + kSide, a + kSide + 1, ~(a + 1)}) {
                    PutLe(polygons, static_cast<std::uint32_t>(v), 4);
                }
            }
        }
        Node header = Named("FBXHeaderExtension");
        Node version = Named("FBXVersion");
        version.values.push_back('I');
        PutLe(version.values, 7400, 4);
        ++version.count;
        header.children.push_back(version);
        Node settings = Named("GlobalSettings");
        Node properties = Named("Properties70");
        Node unit = Named("P");
        // A property entry is four strings followed by its value. FBX units are counted in
        // centimetres, so 100 makes one file unit a metre.
        unit.Text("UnitScaleFactor").Text("double").Text("Number").Text("").Double(100.0);
        properties.children.push_back(unit);
        settings.children.push_back(properties);

        Node geometry = Named("Geometry");
        geometry.Long(10).Text(std::string("Grade\0\x01Geometry", 14)).Text("Mesh");
        geometry.children.push_back(Named("Vertices"));
        geometry.children.back().Array('d', vertices, vertices.size() / 8);
        geometry.children.push_back(Named("PolygonVertexIndex"));
        geometry.children.back().Array('i', polygons, polygons.size() / 4);
        Node layer = Named("LayerElementNormal");
        layer.values.push_back('I');
        PutLe(layer.values, 0, 4);
        ++layer.count;
        // One normal per control point, taken in order without an index array, so `normals` must
        // have as many entries as `vertices`.
        layer.children.push_back(WithText("MappingInformationType", "ByVertice"));
        layer.children.push_back(WithText("ReferenceInformationType", "Direct"));
        layer.children.push_back(Named("Normals"));
        layer.children.back().Array('d', normals, normals.size() / 8);
        geometry.children.push_back(layer);
        Node model = Named("Model");
        model.Long(20).Text(std::string("Grade\0\x01Model", 11)).Text("Mesh");
        // assimp reads a binary model only when it has a scope of its own.
        Node modelVersion = Named("Version");
        modelVersion.values.push_back('I');
        PutLe(modelVersion.values, 232, 4);
        ++modelVersion.count;
        model.children.push_back(modelVersion);
        Node objects = Named("Objects");
        objects.children = {geometry, model};
        Node connections = Named("Connections");
        Node c1 = Named("C"), c2 = Named("C");
        // Links use the ids given to the objects above: geometry 10 hangs from model 20, and model
        // 20 from 0, the scene root.
        c1.Text("OO").Long(10).Long(20);
        c2.Text("OO").Long(20).Long(0);
        connections.children = {c1, c2};

        std::string out("Kaydara FBX Binary  \0\x1a\0", 23);
        PutLe(out, 7400, 4);
        for (const Node& root : {header, settings, objects, connections}) Encode(root, out);
        // The top-level list ends with the same zero record as a nested one.
        out.append(13, '\0');
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("quorin_bench_fbx_" + std::to_string(::getpid()) + ".fbx"))
                                     .string();
        // The temporary stream closes at the end of this statement, so the file is flushed before
        // its path is returned.
        std::ofstream(file, std::ios::binary)
            .write(out.data(), static_cast<std::streamsize>(out.size()));
        return file;
    }();
    return path;
}

int OurTriangles(const std::string& file) {
    quorin::core::ImportedModel model;
    std::string error;
    // -1 can never equal the expected count, so a failed import also stops the run in `main`.
    if (!quorin::core::ImportModel({file}, model, error)) return -1;
    return model.Triangles();
}

// Counts faces as triangles, which relies on the triangulate flag. The flags must match those in
// `BM_AssimpFbx`, or the check would cover a different import from the timed one. The importer
// owns the scene, so counting happens while it is alive.
int PeerTriangles(const std::string& file) {
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFile(file, aiProcess_Triangulate | aiProcess_PreTransformVertices);
    if (scene == nullptr) return -1;
    int triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        triangles += static_cast<int>(scene->mMeshes[m]->mNumFaces);
    }
    return triangles;
}

void BM_ImportFbx(benchmark::State& state) {
    for (auto _ : state) {
        // The model lives inside the loop, so each iteration starts empty and its destruction is
        // timed too, as the importer's is on the assimp side.
        quorin::core::ImportedModel model;
        std::string error;
        const bool read = quorin::core::ImportModel({FbxPath()}, model, error);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(model.meshes.data());
    }
}

void BM_AssimpFbx(benchmark::State& state) {
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene =
            importer.ReadFile(FbxPath(), aiProcess_Triangulate | aiProcess_PreTransformVertices);
        benchmark::DoNotOptimize(scene);
    }
}

BENCHMARK(BM_ImportFbx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpFbx)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
    // A fast wrong answer measures nothing: both sides must read every triangle.
    const int ours = OurTriangles(FbxPath()), peer = PeerTriangles(FbxPath());
    // Two triangles per quad: 707 * 707 * 2 = 999698.
    const int expected = (kSide - 1) * (kSide - 1) * 2;
    if (ours != expected || peer != expected) {
        std::printf(
            "importar: %s leu %d triangulos aqui e %d no assimp (esperados %d); nada foi "
            "medido.\n",
            FbxPath().c_str(), ours, peer, expected);
        return 1;
    }
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The two names must match the registered benchmark functions, since the ratio is looked up by
    // them.
    quorin::bench::PrintRatioOf(reporter, "importar_fbx", "quorin/assimp", "BM_ImportFbx",
                                "BM_AssimpFbx", quorin::bench::Clock::Cpu);
    // Removed only after the runs, because every iteration reads the file again.
    std::remove(FbxPath().c_str());
    return 0;
}
