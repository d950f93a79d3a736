// RayMeshHit over 100,000 triangles (the mesh's own corners, transformed per
// call) against a plain Möller–Trumbore loop over corners transformed in
// advance, in the same run. Prints the ratio of their times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu_assets/ray_pick.h"

namespace {

constexpr int kTriangles = 100000;

struct Scene {
    std::vector<float> vertices;   // the mesh's corners
    std::vector<Vector3> corners;  // the same, transformed
    Mesh mesh;
    Matrix transform;
    Ray ray;
};

Vector3 Apply(const Matrix& m, Vector3 p) {
    return {m.m0 * p.x + m.m1 * p.y + m.m2 * p.z + m.m3,
            m.m4 * p.x + m.m5 * p.y + m.m6 * p.z + m.m7,
            m.m8 * p.x + m.m9 * p.y + m.m10 * p.z + m.m11};
}

const Scene& TheScene() {
    static const Scene scene = [] {
        Scene s;
        // A 250 x 200 grid of small tilted triangles at varying heights; the
        // ray comes down through the middle of the field.
        unsigned seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < kTriangles; ++i) {
            const float x = static_cast<float>(i % 250), z = static_cast<float>(i / 250);
            const float y = next() * 4.0f;
            const float corners[9] = {x, y, z, x + 1.2f, y + next(), z, x, y + next(), z + 1.2f};
            s.vertices.insert(s.vertices.end(), corners, corners + 9);
        }
        s.mesh.vertexCount = 3 * kTriangles;
        s.mesh.triangleCount = kTriangles;
        s.mesh.vertices = s.vertices.data();
        const float c = std::cos(0.3f), n = std::sin(0.3f);
        s.transform = Matrix{c, 0, n, 5, 0, 1, 0, -2, -n, 0, c, 7, 0, 0, 0, 1};
        for (int i = 0; i < 3 * kTriangles; ++i)
            s.corners.push_back(Apply(
                s.transform, {s.vertices[3 * i], s.vertices[3 * i + 1], s.vertices[3 * i + 2]}));
        s.ray = Ray{Apply(s.transform, {125.3f, 50.0f, 100.4f}), {0, -1, 0}};
        return s;
    }();
    return scene;
}

// The textbook loop the peer stands for.
float PlainNearest(const std::vector<Vector3>& corners, Ray ray) {
    float best = -1.0f;
    const Vector3 d = ray.direction, o = ray.position;
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
        const Vector3 a = corners[i], b = corners[i + 1], c = corners[i + 2];
        const Vector3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        const Vector3 h{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
        const float det = e1.x * h.x + e1.y * h.y + e1.z * h.z;
        if (det > -1e-6f && det < 1e-6f) continue;
        const Vector3 s{o.x - a.x, o.y - a.y, o.z - a.z};
        const float u = (s.x * h.x + s.y * h.y + s.z * h.z) / det;
        if (u < 0.0f || u > 1.0f) continue;
        const Vector3 q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        const float v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
        if (v < 0.0f || u + v > 1.0f) continue;
        const float t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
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

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // A fast wrong answer measures nothing: both sides must find the same hit.
    const Scene& s = TheScene();
    const quorin::core::RayHit ours = quorin::core::RayMeshHit(s.ray, s.mesh, s.transform);
    const float peer = PlainNearest(s.corners, s.ray);
    if (!ours.hit || std::fabs(ours.distance - peer) > 1e-3f) {
        std::printf("raio: RayMeshHit (%g) difere do laco simples (%g); nada foi medido.\n",
                    static_cast<double>(ours.distance), static_cast<double>(peer));
        return 1;
    }
    quorin::bench::TimingReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "raio_malha", "quorin/moller_trumbore_simples",
                                "BM_RayMeshHit", "BM_PlainMollerTrumbore");
    return 0;
}
