// RayMeshHit over 100,000 triangles (the mesh's own corners, transformed per
// call) against a plain Möller–Trumbore loop over corners transformed in
// advance; and ReadGltfModel without textures on a ~50 MB GLB against
// assimp's ReadFile (no post-processing) on the same file, with tinygltf's bare
// parse of that file printed as the floor no reader of the format goes below;
// and ReadGltfModel on a one-million-triangle GLB of one primitive with 32-bit
// indices against assimp's ReadFile on it, with its triangles in row order,
// shuffled, shuffled with vertices numbered by first use, and shuffled with
// scattered vertex numbers (target: at most 1 times assimp each, and each
// shuffled file's meshes within 1.3 times the file's vertex count).
// Every pair runs in the same process and prints the ratio of its times.
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/gltf_reader.h"
#include "core/gpu_assets/ray_pick.h"
#include "core/platform/log.h"

namespace {

constexpr int kTriangles = 100000;

// The mesh borrows the floats in vertices and owns nothing, so it is usable only while that vector
// lives and keeps its buffer.
struct Scene {
    std::vector<float> vertices;   // the mesh's corners
    std::vector<Vector3> corners;  // the same, transformed
    Mesh mesh;
    Matrix transform;
    Ray ray;
};

// Transforms a point: the last terms are the translation, and m12 to m15 are not read, so there is
// no perspective division.
Vector3 Apply(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

// Builds the field once and hands out the same constant scene. main asks for it before the
// benchmarks run, so building it is not part of a timing.
const Scene& TheScene() {
    static const Scene scene = [] {
        Scene s;
        // A 250 x 200 grid of small tilted triangles at varying heights; the
        // ray comes down through the middle of the field.
        unsigned seed = 12345;
        // A small generator with a fixed seed, so each run gets the same field. The low 8 bits are
        // dropped and the other 24 divided by 2^24, which gives values from 0 up to, but not
        // including, 1.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < kTriangles; ++i) {
            // 250 columns make 400 rows of the 100,000 triangles; number 25,125, for example,
            // stands at x = 125, z = 100.
            const float x = static_cast<float>(i % 250), z = static_cast<float>(i / 250);
            const float y = next() * 4.0f;
            // Braces evaluate left to right, so the two draws reach their corners in a fixed
            // order. Sides of 1.2 on a grid of 1 let neighbouring triangles overlap a little.
            const float corners[9] = {x, y, z, x + 1.2f, y + next(), z, x, y + next(), z + 1.2f};
            s.vertices.insert(s.vertices.end(), corners, corners + 9);
        }
        s.mesh.vertexCount = 3 * kTriangles;
        s.mesh.triangleCount = kTriangles;
        // Taken once the vector is full, because growth would move the buffer. Returning s by
        // move, or without any move, keeps the pointer valid; a copy of the Scene would still
        // point into the original's floats.
        s.mesh.vertices = s.vertices.data();
        const float c = std::cos(0.3f), n = std::sin(0.3f);
        s.transform = Matrix{c, 0, n, 5, 0, 1, 0, -2, -n, 0, c, 7, 0, 0, 0, 1};
        for (int i = 0; i < 3 * kTriangles; ++i)
            s.corners.push_back(Apply(
                s.transform, {s.vertices[3 * i], s.vertices[3 * i + 1], s.vertices[3 * i + 2]}));
        // The start is given in the mesh's own space and transformed like the corners. It lies
        // above triangle 25,125 at an offset of (0.3, 0.4), inside because 0.3 + 0.4 is below 1.2.
        // The matrix turns about the vertical axis, so straight down needs no transforming.
        s.ray = Ray{Apply(s.transform, {125.3f, 50.0f, 100.4f}), {0, -1, 0}};
        return s;
    }();
    return scene;
}

// The textbook loop the peer stands for.
float PlainNearest(const std::vector<Vector3>& corners, Ray ray) {
    // A negative value stands for no hit, both as the starting state and as the result when no
    // triangle is met.
    float best = -1.0f;
    const Vector3 d = ray.direction, o = ray.position;
    // Comparing i + 2 with the size, rather than i with the size minus 2, keeps an empty list from
    // wrapping round.
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
        const Vector3 a = corners[i], b = corners[i + 1], c = corners[i + 2];
        const Vector3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        const Vector3 h{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
        const float det = e1.x * h.x + e1.y * h.y + e1.z * h.z;
        // A determinant near zero means the ray runs parallel to the triangle. Both signs pass
        // otherwise, so triangles are hit from either side.
        if (det > -1e-6f && det < 1e-6f) continue;
        const Vector3 s{o.x - a.x, o.y - a.y, o.z - a.z};
        // u and, below, v are the hit point's weights for corners b and c. Each is tested as soon
        // as it is known, so most triangles are dropped before the second cross product and t are
        // worked out.
        const float u = (s.x * h.x + s.y * h.y + s.z * h.z) / det;
        if (u < 0.0f || u > 1.0f) continue;
        const Vector3 q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        const float v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
        // t counts in lengths of the direction, which is a unit vector here, so it is a distance.
        // Hits behind the ray or at its very start are left out.
        if (t > 1e-6f && (best < 0.0f || t < best)) best = t;
    }
    return best;
}

void BM_RayMeshHit(benchmark::State& state) {
    const Scene& s = TheScene();
    for (auto _ : state) {
        const quorin::core::RayHit hit = quorin::core::RayMeshHit(s.ray, s.mesh, s.transform);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_RayMeshHit)->Unit(benchmark::kMicrosecond);

void BM_PlainMollerTrumbore(benchmark::State& state) {
    const Scene& s = TheScene();
    for (auto _ : state) {
        const float t = PlainNearest(s.corners, s.ray);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_PlainMollerTrumbore)->Unit(benchmark::kMicrosecond);

// ---- glTF reading ------------------------------------------------------------

constexpr int kPrimitives = 20;
// Must stay within 65,536, since the indices of this file are written as 16-bit numbers.
constexpr int kVerticesEach = 60000;

// A GLB of 20 meshes of 60,000 vertices (positions, normals, texture
// coordinates) and 120,000 triangles each, under moved nodes: about 53 MB.
const std::string& GlbPath() {
    static const std::string path = [] {
        std::vector<unsigned char> bin;
        // Adds a block to the binary chunk and returns its offset. Padding to 4 bytes comes first,
        // so the offset returned is the aligned one that glTF asks of float data.
        auto append = [&bin](const void* p, std::size_t n) {
            while (bin.size() % 4 != 0) bin.push_back(0);
            const std::size_t at = bin.size();
            const auto* b = static_cast<const unsigned char*>(p);
            bin.insert(bin.end(), b, b + n);
            return at;
        };
        std::string views, accessors, meshes, nodes, roots;
        int view = 0;
        // Each block gets one buffer view and one accessor, added together, so a single number
        // names both. The meshes below use the returned number as their accessor.
        auto add = [&](const void* p, std::size_t n, int type, std::size_t count,
                       const char* kind) {
            const std::size_t at = append(p, n);
            views += (view ? "," : "") + std::string("{\"buffer\":0,\"byteOffset\":") +
                     std::to_string(at) + ",\"byteLength\":" + std::to_string(n) + "}";
            accessors += (view ? "," : "") + std::string("{\"bufferView\":") +
                         std::to_string(view) + ",\"componentType\":" + std::to_string(type) +
                         ",\"count\":" + std::to_string(count) + ",\"type\":\"" + kind + "\"}";
            return view++;
        };
        std::vector<float> positions(3 * kVerticesEach), normals(3 * kVerticesEach),
            uvs(2 * kVerticesEach);
        std::vector<std::uint16_t> indices;
        // The vertices form 300 columns and 200 rows, which is why the texture coordinates are
        // divided by those numbers. Only the y of each normal is set; the vector starts at zero,
        // giving (0, 1, 0).
        for (int i = 0; i < kVerticesEach; ++i) {
            positions[3 * i] = static_cast<float>(i % 300);
            positions[3 * i + 1] = static_cast<float>(i % 7) * 0.1f;
            positions[3 * i + 2] = static_cast<float>(i / 300);
            normals[3 * i + 1] = 1.0f;
            uvs[2 * i] = static_cast<float>(i % 300) / 300.0f;
            uvs[2 * i + 1] = static_cast<float>(i / 300) / 200.0f;
        }
        for (int t = 0; t < 2 * kVerticesEach; ++t) {
            // Two triangles share each cell start. The largest start is 59,698, whose far corner,
            // 301 further on, is the last vertex, 59,999. The final 301 cells wrap round and
            // repeat the first ones, which keeps the count at exactly 120,000 triangles.
            const int base = (t / 2) % (kVerticesEach - 301);
            if (t % 2 == 0)
                indices.insert(indices.end(), {std::uint16_t(base), std::uint16_t(base + 1),
                                               std::uint16_t(base + 300)});
            else
                indices.insert(indices.end(), {std::uint16_t(base + 1), std::uint16_t(base + 301),
                                               std::uint16_t(base + 300)});
        }
        for (int m = 0; m < kPrimitives; ++m) {
            // The same data is appended again for each mesh instead of sharing accessors, so a
            // reader has to go through all of it: 2.64 MB a mesh, 52.8 MB for the 20.
            const int p = add(positions.data(), positions.size() * 4, 5126, kVerticesEach, "VEC3");
            const int n = add(normals.data(), normals.size() * 4, 5126, kVerticesEach, "VEC3");
            const int u = add(uvs.data(), uvs.size() * 4, 5126, kVerticesEach, "VEC2");
            const int i = add(indices.data(), indices.size() * 2, 5123, indices.size(), "SCALAR");
            meshes += (m ? "," : "") +
                      std::string("{\"primitives\":[{\"attributes\":{\"POSITION\":") +
                      std::to_string(p) + ",\"NORMAL\":" + std::to_string(n) +
                      ",\"TEXCOORD_0\":" + std::to_string(u) +
                      "},\"indices\":" + std::to_string(i) + "}]}";
            roots += (m ? "," : "") + std::to_string(m);
            nodes += (m ? "," : "") + std::string("{\"mesh\":") + std::to_string(m) +
                     ",\"translation\":[" + std::to_string(m * 10) + ",0,0]}";
        }
        // Put together last, because the buffer's byteLength is the size of bin after the final
        // block.
        std::string json = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
                           std::to_string(bin.size()) + "}],\"bufferViews\":[" + views +
                           "],\"accessors\":[" + accessors + "],\"meshes\":[" + meshes +
                           "],\"nodes\":[" + nodes + "],\"scene\":0,\"scenes\":[{\"nodes\":[" +
                           roots + "]}]}";
        const std::string path = "/tmp/quorin_bench_gltf_" + std::to_string(getpid()) + ".glb";
        quorin::bench::WriteGlb(path, std::move(json), bin.data(), bin.size());
        return path;
    }();
    return path;
}

void BM_ReadGltfModel(benchmark::State& state) {
    for (auto _ : state) {
        // GlbPath only returns its stored string here, as main has already had the file written.
        // Releasing the model is timed too, just as the peer's importer frees its scene inside the
        // loop.
        Model model = quorin::core::ReadGltfModel(GlbPath().c_str(), false);
        benchmark::DoNotOptimize(model.meshes);
        quorin::core::ReleaseModel(model, 0);
    }
}
BENCHMARK(BM_ReadGltfModel)->Unit(benchmark::kMillisecond);

void BM_AssimpReadFile(benchmark::State& state) {
    for (auto _ : state) {
        // The importer owns the scene it returns, so each iteration makes its own and both go at
        // the end of the loop body.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(GlbPath(), 0);
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpReadFile)->Unit(benchmark::kMillisecond);

// One primitive of a 708 x 708 vertex grid (positions and normals) and 999,698
// triangles with 32-bit indices: more vertices than 16-bit indices reach, so
// the reader cuts it into meshes it can index. The same grid is written in
// four layouts: rows in order; triangles shuffled with the vertices still
// numbered row by row; triangles shuffled with the vertices numbered in the
// order the triangles first use them (as many exporters write them); and
// triangles and vertex numbers both scattered.
constexpr int kGridSide = 708;
// Two triangles for each of the 707 x 707 cells: 999,698.
constexpr int kGridTriangles = 2 * (kGridSide - 1) * (kGridSide - 1);

// The values index the file names in WriteLargeGlb and the paths in LargeGlbPath, so the order
// must be the same in all three places.
enum class Layout { Rows, Shuffled, FirstUse, Scattered };

// The grid's triangles in an order scattered across the grid, the same on
// every run and platform (a fixed linear congruential sequence, not the
// standard library's shuffle).
void Shuffle(std::vector<std::uint32_t>& indices) {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    // A Fisher-Yates shuffle from the end: the last unsettled triangle changes places with one at
    // or before it. Three indices move together, so no triangle loses its corners or its winding.
    for (std::size_t t = indices.size() / 3; t > 1; --t) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The high bits are taken because the low bits of such a sequence repeat after short
        // periods.
        const std::size_t other = static_cast<std::size_t>((state >> 33) % t);
        for (std::size_t k = 0; k < 3; ++k)
            std::swap(indices[3 * (t - 1) + k], indices[3 * other + k]);
    }
}

// Vertex v of the grid becomes vertex number[v]: the indices are renamed and
// each attribute (`width` floats a vertex) moves to its new number.
void Renumber(const std::vector<std::uint32_t>& number, std::vector<std::uint32_t>& indices,
              std::vector<float>& positions, std::vector<float>& normals) {
    for (std::uint32_t& v : indices) v = number[v];
    // The moved values go to new arrays, since writing in place would overwrite vertices not yet
    // moved. number must be a permutation: a number used twice would lose one vertex and leave
    // another slot at zero.
    std::vector<float> p(positions.size()), n(normals.size());
    for (std::size_t v = 0; v < number.size(); ++v)
        for (std::size_t k = 0; k < 3; ++k) {
            p[3 * number[v] + k] = positions[3 * v + k];
            n[3 * number[v] + k] = normals[3 * v + k];
        }
    positions = std::move(p);
    normals = std::move(n);
}

// Writes the grid in one layout and returns its path. The order of steps matters: the triangles
// are shuffled first, and the vertices are renumbered afterwards, because numbering by first use
// depends on the final triangle order.
std::string WriteLargeGlb(Layout layout) {
    const std::size_t vertices = static_cast<std::size_t>(kGridSide) * kGridSide;
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> indices;
    positions.reserve(3 * vertices);
    normals.reserve(3 * vertices);
    indices.reserve(3 * static_cast<std::size_t>(kGridTriangles));
    for (int z = 0; z < kGridSide; ++z)
        for (int x = 0; x < kGridSide; ++x) {
            // Small bumps from 0 to 0.16 that vary with both coordinates, so neighbouring vertices
            // are not all at one height.
            const float h = static_cast<float>((x * 7 + z * 13) % 17) * 0.01f;
            positions.insert(positions.end(), {static_cast<float>(x), h, static_cast<float>(z)});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
        }
    for (int z = 0; z + 1 < kGridSide; ++z)
        for (int x = 0; x + 1 < kGridSide; ++x) {
            const auto a = static_cast<std::uint32_t>(z * kGridSide + x);
            const std::uint32_t b = a + 1, c = a + kGridSide, d = c + 1;
            // Both triangles of a cell wind the same way and face up, in agreement with the
            // normals.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    if (layout != Layout::Rows) Shuffle(indices);
    if (layout == Layout::FirstUse) {
        // Marks a vertex not numbered yet; the real numbers stop at 501,263.
        constexpr std::uint32_t None = 0xFFFFFFFFu;
        std::vector<std::uint32_t> number(vertices, None);
        std::uint32_t next = 0;
        // With triangles (5, 9, 2) and (9, 5, 7), the vertices 5, 9, 2 and 7 become 0, 1, 2 and 3,
        // and the triangles (0, 1, 2) and (1, 0, 3). Each grid vertex belongs to some triangle, so
        // none is left without a number.
        for (std::uint32_t v : indices)
            if (number[v] == None) number[v] = next++;
        Renumber(number, indices, positions, normals);
    } else if (layout == Layout::Scattered) {
        // A fixed permutation of the vertex numbers, drawn like the shuffle.
        std::vector<std::uint32_t> number(vertices);
        for (std::size_t v = 0; v < vertices; ++v) number[v] = static_cast<std::uint32_t>(v);
        // Another starting value than in Shuffle, so the vertex order does not follow the triangle
        // order.
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (std::size_t v = vertices; v > 1; --v) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            std::swap(number[v - 1], number[static_cast<std::size_t>((state >> 33) % v)]);
        }
        Renumber(number, indices, positions, normals);
    }
    std::vector<unsigned char> bin;
    std::string views;
    // No padding is needed here: the three blocks hold 4-byte values, so each ends on a multiple
    // of 4.
    auto append = [&](const void* p, std::size_t n) {
        const std::size_t at = bin.size();
        const auto* b = static_cast<const unsigned char*>(p);
        bin.insert(bin.end(), b, b + n);
        views += (views.empty() ? "" : ",") + std::string("{\"buffer\":0,\"byteOffset\":") +
                 std::to_string(at) + ",\"byteLength\":" + std::to_string(n) + "}";
    };
    // The accessors in the JSON name views 0, 1 and 2 by hand, so the blocks must go in as
    // positions, normals, indices.
    append(positions.data(), positions.size() * sizeof(float));
    append(normals.data(), normals.size() * sizeof(float));
    append(indices.data(), indices.size() * sizeof(std::uint32_t));
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
                       std::to_string(bin.size()) + "}],\"bufferViews\":[" + views +
                       "],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
                       std::to_string(vertices) +
                       ",\"type\":\"VEC3\"},{\"bufferView\":1,\"componentType\":5126,\"count\":" +
                       std::to_string(vertices) +
                       ",\"type\":\"VEC3\"},{\"bufferView\":2,\"componentType\":5125,\"count\":" +
                       std::to_string(indices.size()) +
                       ",\"type\":\"SCALAR\"}],\"meshes\":[{\"primitives\":[{\"attributes\":{"
                       "\"POSITION\":0,\"NORMAL\":1},\"indices\":2}]}],\"nodes\":[{\"mesh\":0,"
                       "\"translation\":[1,2,3]}],\"scenes\":[{\"nodes\":[0]}],\"scene\":0}";
    const char* names[] = {"large_", "shuffled_", "first_use_", "scattered_"};
    const std::string path = std::string("/tmp/quorin_bench_gltf_") +
                             names[static_cast<int>(layout)] + std::to_string(getpid()) + ".glb";
    quorin::bench::WriteGlb(path, std::move(json), bin.data(), bin.size());
    return path;
}

const std::string& LargeGlbPath(Layout layout) {
    // The first call writes all four files, whichever layout it asks for; later calls just look up
    // a path.
    static const std::string paths[] = {
        WriteLargeGlb(Layout::Rows), WriteLargeGlb(Layout::Shuffled),
        WriteLargeGlb(Layout::FirstUse), WriteLargeGlb(Layout::Scattered)};
    return paths[static_cast<int>(layout)];
}

// The reader and assimp on the grid in one layout.
void ReadLargeMesh(benchmark::State& state, Layout layout) {
    for (auto _ : state) {
        Model model = quorin::core::ReadGltfModel(LargeGlbPath(layout).c_str(), false);
        benchmark::DoNotOptimize(model.meshes);
        quorin::core::ReleaseModel(model, 0);
    }
}
void AssimpReadLargeMesh(benchmark::State& state, Layout layout) {
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(LargeGlbPath(layout), 0);
        benchmark::DoNotOptimize(scene);
    }
}

// Each layout has a named function of its own because main finds the timings by these names, some
// of them built from a prefix and an ending such as LargeMesh.
void BM_ReadGltfLargeMesh(benchmark::State& state) { ReadLargeMesh(state, Layout::Rows); }
BENCHMARK(BM_ReadGltfLargeMesh)->Unit(benchmark::kMillisecond);
void BM_AssimpReadLargeMesh(benchmark::State& state) { AssimpReadLargeMesh(state, Layout::Rows); }
BENCHMARK(BM_AssimpReadLargeMesh)->Unit(benchmark::kMillisecond);

void BM_ReadGltfShuffledMesh(benchmark::State& state) { ReadLargeMesh(state, Layout::Shuffled); }
BENCHMARK(BM_ReadGltfShuffledMesh)->Unit(benchmark::kMillisecond);
void BM_AssimpReadShuffledMesh(benchmark::State& state) {
    AssimpReadLargeMesh(state, Layout::Shuffled);
}
BENCHMARK(BM_AssimpReadShuffledMesh)->Unit(benchmark::kMillisecond);

void BM_ReadGltfFirstUseMesh(benchmark::State& state) { ReadLargeMesh(state, Layout::FirstUse); }
BENCHMARK(BM_ReadGltfFirstUseMesh)->Unit(benchmark::kMillisecond);
void BM_AssimpReadFirstUseMesh(benchmark::State& state) {
    AssimpReadLargeMesh(state, Layout::FirstUse);
}
BENCHMARK(BM_AssimpReadFirstUseMesh)->Unit(benchmark::kMillisecond);

void BM_ReadGltfScatteredMesh(benchmark::State& state) { ReadLargeMesh(state, Layout::Scattered); }
BENCHMARK(BM_ReadGltfScatteredMesh)->Unit(benchmark::kMillisecond);
void BM_AssimpReadScatteredMesh(benchmark::State& state) {
    AssimpReadLargeMesh(state, Layout::Scattered);
}
BENCHMARK(BM_AssimpReadScatteredMesh)->Unit(benchmark::kMillisecond);

// Triangles of every mesh the reader gave, and assimp's faces.
int OurTriangles(const Model& model) {
    int sum = 0;
    for (int m = 0; m < model.meshCount; ++m) sum += model.meshes[m].triangleCount;
    return sum;
}
int PeerTriangles(const aiScene* scene) {
    int sum = 0;
    // assimp returns null when a read fails. The test in the loop condition turns that into 0
    // triangles, which main then reports as a difference.
    for (unsigned m = 0; scene != nullptr && m < scene->mNumMeshes; ++m)
        sum += static_cast<int>(scene->mMeshes[m]->mNumFaces);
    return sum;
}

constexpr Layout kLayouts[] = {Layout::Rows, Layout::Shuffled, Layout::FirstUse, Layout::Scattered};

// Both path functions write their files when first called, so this belongs after the point where
// main has used both.
void RemoveFiles() {
    std::remove(GlbPath().c_str());
    for (Layout layout : kLayouts) std::remove(LargeGlbPath(layout).c_str());
}

// tinygltf parses the document and copies the buffers; it builds no meshes.
void BM_TinyGltfParse(benchmark::State& state) {
    // Loader and model are new for each pass, so nothing parsed earlier is reused and freeing the
    // buffers is timed as well.
    for (auto _ : state) {
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        const bool read = loader.LoadBinaryFromFile(&model, &error, &warning, GlbPath());
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(model.buffers);
    }
}
BENCHMARK(BM_TinyGltfParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::core::platform::SetLogThreshold(quorin::core::platform::LogLevel::Error);
    // A fast wrong answer measures nothing: both sides must read the same
    // model and find the same hit.
    {
        Model model = quorin::core::ReadGltfModel(GlbPath().c_str(), false);
        Assimp::Importer importer;
        const aiScene* peerScene = importer.ReadFile(GlbPath(), 0);
        const int ourMeshes = model.meshCount;
        // The counts are copied out before ReleaseModel, as the meshes cannot be read after it.
        // Only the last mesh's triangles are compared, which suffices to notice a file cut short,
        // since the 20 meshes are written alike.
        const int ourTriangles = ourMeshes > 0 ? model.meshes[ourMeshes - 1].triangleCount : 0;
        const int peerMeshes = peerScene != nullptr ? static_cast<int>(peerScene->mNumMeshes) : 0;
        const int peerTriangles =
            peerMeshes > 0 ? static_cast<int>(peerScene->mMeshes[peerMeshes - 1]->mNumFaces) : 0;
        quorin::core::ReleaseModel(model, 0);
        if (ourMeshes != kPrimitives || peerMeshes != kPrimitives ||
            ourTriangles != peerTriangles) {
            std::printf(
                "gltf: a leitura (%d malhas, %d triangulos) difere da do assimp (%d, %d); "
                "nada foi medido.\n",
                ourMeshes, ourTriangles, peerMeshes, peerTriangles);
            // Removes this one file directly: RemoveFiles would ask for the large files' paths and
            // so write all four just to delete them.
            std::remove(GlbPath().c_str());
            return 1;
        }
    }
    for (Layout layout : kLayouts) {
        const std::string& file = LargeGlbPath(layout);
        Model model = quorin::core::ReadGltfModel(file.c_str(), false);
        Assimp::Importer importer;
        // Triangles are compared rather than meshes, because the reader cuts the grid into several
        // meshes for 16-bit indices. The importer is a local of the loop body, so its scene is
        // still alive while the faces are counted.
        const int ours = OurTriangles(model), peer = PeerTriangles(importer.ReadFile(file, 0));
        long long vertices = 0;
        // Vertices on a cut are stored in more than one mesh, so the sum can exceed the file's
        // 501,264; the limit of 1.3 is about 651,600. It is printed for the reader and does not
        // stop the run.
        for (int m = 0; m < model.meshCount; ++m) vertices += model.meshes[m].vertexCount;
        const int meshes = model.meshCount;
        quorin::core::ReleaseModel(model, 0);
        std::printf(
            "%s: %d malhas, %lld vertices (%.3f vezes os %d do arquivo; alvo: no maximo "
            "1.3)\n",
            file.c_str(), meshes, vertices, static_cast<double>(vertices) / (kGridSide * kGridSide),
            kGridSide * kGridSide);
        if (ours != kGridTriangles || peer != kGridTriangles) {
            std::printf(
                "gltf: a malha grande leu %d triangulos aqui e %d no assimp (esperados %d); "
                "nada foi medido.\n",
                ours, peer, kGridTriangles);
            RemoveFiles();
            return 1;
        }
    }
    {
        // The floor is checked too: a parse that failed early would look very fast and make the
        // ratio meaningless.
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        if (!loader.LoadBinaryFromFile(&model, &error, &warning, GlbPath()) ||
            static_cast<int>(model.meshes.size()) == 0) {
            std::printf("gltf: o tinygltf nao leu o arquivo (%s); nada foi medido.\n",
                        error.c_str());
            RemoveFiles();
            return 1;
        }
    }
    const Scene& s = TheScene();
    const quorin::core::RayHit ours = quorin::core::RayMeshHit(s.ray, s.mesh, s.transform);
    const float peer = PlainNearest(s.corners, s.ray);
    // The two sides round differently, one transforming during the call and the other beforehand,
    // so a small tolerance is allowed. If the plain loop misses, its -1 is far from any real
    // distance and fails the test as well.
    if (!ours.hit || std::fabs(ours.distance - peer) > 1e-3f) {
        std::printf("raio: RayMeshHit (%g) difere do laco simples (%g); nada foi medido.\n",
                    static_cast<double>(ours.distance), static_cast<double>(peer));
        return 1;
    }
    // Taken before the benchmarks, so the last line can show whether the machine became busier
    // while they ran.
    const std::string load = quorin::bench::MachineLoad();
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "raio_malha", "quorin/moller_trumbore_simples",
                                "BM_RayMeshHit", "BM_PlainMollerTrumbore");
    quorin::bench::PrintRatioOf(reporter, "leitura_gltf", "quorin/assimp", "BM_ReadGltfModel",
                                "BM_AssimpReadFile");
    quorin::bench::PrintRatioOf(reporter, "leitura_gltf_piso", "quorin/tinygltf",
                                "BM_ReadGltfModel", "BM_TinyGltfParse");
    quorin::bench::PrintRatioOf(reporter, "leitura_gltf_malha_grande", "quorin/assimp",
                                "BM_ReadGltfLargeMesh", "BM_AssimpReadLargeMesh");
    quorin::bench::PrintRatioOf(reporter, "leitura_gltf_malha_embaralhada", "quorin/assimp",
                                "BM_ReadGltfShuffledMesh", "BM_AssimpReadShuffledMesh");
    for (const char* side : {"BM_ReadGltf", "BM_AssimpRead"})
        for (const char* file : {"LargeMesh", "ShuffledMesh", "FirstUseMesh", "ScatteredMesh"}) {
            const std::string name = std::string(side) + file;
            const auto found = reporter.functions.find(name);
            // A benchmark that did not run, for instance because a filter left it out, has no
            // times; it is skipped because the median and the extremes need at least one.
            if (found == reporter.functions.end() || found->second.real.empty()) continue;
            const std::vector<double>& ms = found->second.real;
            std::printf("%s: %.1f ms, mediana (de %.1f a %.1f, %zu repeticoes)\n", name.c_str(),
                        quorin::bench::Median(ms), *std::min_element(ms.begin(), ms.end()),
                        *std::max_element(ms.begin(), ms.end()), ms.size());
        }
    quorin::bench::PrintRatioOf(reporter, "leitura_gltf_malha_primeiro_uso", "quorin/assimp",
                                "BM_ReadGltfFirstUseMesh", "BM_AssimpReadFirstUseMesh");
    quorin::bench::PrintRatioOf(reporter, "leitura_gltf_malha_espalhada", "quorin/assimp",
                                "BM_ReadGltfScatteredMesh", "BM_AssimpReadScatteredMesh");
    std::printf("carga da maquina antes: %s; depois: %s\n", load.c_str(),
                quorin::bench::MachineLoad().c_str());
    // Comes after the last read, since the benchmarks open these files again in each iteration.
    RemoveFiles();
    return 0;
}
