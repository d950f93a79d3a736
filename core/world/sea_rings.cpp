// Open-sea rings, the ground skirt and the rules' extras.

#include "core/world/sea_rings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "core/runtime/game_module.h"
#include "core/world/terrain_cells.h"
#include "core/world/terrain_ground.h"
#include "core/world/terrain_shading.h"
#include "core/world/water_regions.h"
#include "core/world/world.h"

namespace quorin::core {
namespace {

using Polyline = std::vector<Vector3>;  // y unused while the rings are laid out

float DotXZ(Vector3 a, Vector3 b) { return a.x * b.x + a.z * b.z; }

// Calls emit(inner, outer) for each of the four sides of every ring out to target.
template <class Emit>
void Rings(const Terrain& t, float target, Emit&& emit) {
    // Both the sample count and the last index feed divisions below, so a terrain with fewer than
    // two samples per side gets no rings at all.
    const int n = t.samples;
    if (n < 2) return;
    const int s = MeshStep(n);
    const int last = n - 1;
    std::vector<float> xs, zs;
    // The loop stops short of the last sample, which is pushed on its own afterwards, so the far
    // edge is kept even when the step does not divide it: ten samples at step 4 give 0, 4, 8 and
    // then 9.
    for (int k = 0; k < last; k += s) {
        xs.push_back(t.originX - t.width * 0.5f +
                     static_cast<float>(k) * t.width / static_cast<float>(last));
        zs.push_back(t.originZ - t.depth * 0.5f +
                     static_cast<float>(k) * t.depth / static_cast<float>(last));
    }
    xs.push_back(t.originX - t.width * 0.5f +
                 static_cast<float>(last) * t.width / static_cast<float>(last));
    zs.push_back(t.originZ - t.depth * 0.5f +
                 static_cast<float>(last) * t.depth / static_cast<float>(last));
    const float xmin = xs.front(), xmax = xs.back(), zmin = zs.front(), zmax = zs.back();
    // The four sides run head to tail around the square, in the order of the corners below, so
    // inner[k] and outer[k] point the same way, as Zipper needs.
    std::array<Polyline, 4> inner;
    for (float x : xs) inner[0].push_back({x, 0.0f, zmin});
    for (float z : zs) inner[1].push_back({xmax, 0.0f, z});
    for (auto it = xs.rbegin(); it != xs.rend(); ++it) inner[2].push_back({*it, 0.0f, zmax});
    for (auto it = zs.rbegin(); it != zs.rend(); ++it) inner[3].push_back({xmin, 0.0f, *it});
    // Start from the edge spacing, at least 2 m; each ring is then four times as wide as the one
    // before. A 256 m square with 129 samples at step 1 starts at 2, giving rings that end 8, 40,
    // 168, 680 and 2728 m out for a target of 1024. The last ring may overshoot the target, and
    // one is laid even for a target of zero.
    float w = std::max(
        2.0f, std::max(t.width, t.depth) / static_cast<float>(last) * static_cast<float>(s));
    float d = 0.0f;
    do {
        w *= 4.0f;
        d += w;
        const std::array<Vector3, 4> corners{Vector3{xmin - d, 0.0f, zmin - d},
                                             {xmax + d, 0.0f, zmin - d},
                                             {xmax + d, 0.0f, zmax + d},
                                             {xmin - d, 0.0f, zmax + d}};
        std::array<Polyline, 4> outer;
        for (int k = 0; k < 4; ++k) {
            const Vector3 a = corners[static_cast<std::size_t>(k)];
            const Vector3 b = corners[static_cast<std::size_t>((k + 1) % 4)];
            const float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
            // Segments are about as long as the ring is wide, which keeps the triangles well
            // shaped: in that example the first outer side is 272 m at width 8, so 34 segments.
            const long segments = std::max(1L, std::lroundf(length / w));
            Polyline& o = outer[static_cast<std::size_t>(k)];
            for (long i = 0; i < segments; ++i) {
                const float f = static_cast<float>(i) / static_cast<float>(segments);
                o.push_back({a.x + (b.x - a.x) * f, 0.0f, a.z + (b.z - a.z) * f});
            }
            // The corner is pushed as it is rather than interpolated, so this side ends on exactly
            // the point where the next one starts.
            o.push_back(b);
            emit(inner[static_cast<std::size_t>(k)], o, d);
        }
        // The next ring starts from these very points, so neighbouring rings share their vertices
        // and leave no cracks.
        inner = std::move(outer);
    } while (d < target);
}

}  // namespace

float WaterSkirt(const WaterBody& body) {
    // A swell height of 1 gives 0.8 m; up to 0.4 the floor of 0.5 m holds.
    if (body.kind == WaterBody::Sea) return std::max(0.5f, 0.5f * body.swellHeight + 0.3f);
    return 0.5f;
}

float SkirtGround(const World& world, const Terrain& t, float x, float z) {
    const float cx = std::clamp(x, t.originX - t.width * 0.5f, t.originX + t.width * 0.5f);
    const float cz = std::clamp(z, t.originZ - t.depth * 0.5f, t.originZ + t.depth * 0.5f);
    const float h = TerrainHeightOf(world, t, cx, cz);
    const float d = std::sqrt((x - cx) * (x - cx) + (z - cz) * (z - cz));
    if (t.skirt) {
        // Smoothstep weight: halfway at 32 m, and level with skirtHeight from 64 m on. Inside the
        // square d is 0, so the terrain's own height comes back.
        const float u = std::clamp(d / 64.0f, 0.0f, 1.0f);
        return h + u * u * (3.0f - 2.0f * u) * (t.skirtHeight - h);
    }
    return h - 0.25f * d;
}

float SkirtReachFor(const Terrain& t, float level, float reach) {
    if (t.skirt) return std::min(reach, 64.0f);
    // Stays this low when the heights don't form an n by n grid, which leaves the 40 m minimum
    // below.
    float e = -1e30f;
    const int n = t.samples;
    if (n >= 1 && t.heights.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
        auto h = [&](int r, int c) {
            return t.heights[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) +
                             static_cast<std::size_t>(c)];
        };
        for (int k = 0; k < n; ++k) e = std::max({e, h(0, k), h(n - 1, k), h(k, 0), h(k, n - 1)});
    }
    // At a fall of 1 in 4, this is the distance at which the highest edge sample has sunk 2 m
    // below the sea: an edge at 10 over a sea at 0 needs 48 m.
    return std::min(reach, std::max(40.0f, 4.0f * (e - (level - 2.0f))));
}

std::vector<float> RingDistances(const Terrain& terrain, float target) {
    std::vector<float> out;
    Rings(terrain, target, [&](const Polyline&, const Polyline&, float d) {
        // Rings calls once per side with the same distance, and distances only grow, so comparing
        // with the last entry is enough.
        if (out.empty() || out.back() != d) out.push_back(d);
    });
    return out;
}

// Walks both lines by their fraction along their own chord and advances whichever comes next, the
// inner one on a tie. Both must be non-empty and run the same way. Inner fractions 0, 0.5, 1
// against outer 0, 1 give two triangles on the first outer point, then one closing the outer edge.
void Zipper(const Polyline& in, const Polyline& out, Polyline& triangles) {
    auto param = [](const Polyline& line) {
        const Vector3 a = line.front();
        const Vector3 b = line.back();
        const Vector3 ab{b.x - a.x, 0.0f, b.z - a.z};
        const float len2 = std::max(1e-12f, DotXZ(ab, ab));
        std::vector<float> t;
        for (const Vector3& p : line) t.push_back(DotXZ({p.x - a.x, 0.0f, p.z - a.z}, ab) / len2);
        return t;
    };
    const std::vector<float> ti = param(in);
    const std::vector<float> to = param(out);
    auto emit = [&](Vector3 a, Vector3 b, Vector3 c) {
        // This is the negated y of the triangle's normal, so a negative value already faces up and
        // any other order is swapped.
        const float cross = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
        triangles.push_back(a);
        if (cross < 0.0f) {
            triangles.push_back(b);
            triangles.push_back(c);
        } else {
            triangles.push_back(c);
            triangles.push_back(b);
        }
    };
    std::size_t i = 1, o = 1, m = 0;
    while (true) {
        if (i < in.size()) {
            if (o < out.size() && to[o] < ti[i]) {
                emit(in[i - 1], out[o], out[o - 1]);
                m = o++;
            } else {
                emit(in[i - 1], in[i], out[m]);
                ++i;
            }
        } else if (o < out.size()) {
            emit(in[i - 1], out[o], out[o - 1]);
            m = o++;
        } else {
            break;
        }
    }
}

void BuildTerrainExtras(const World& world, const Terrain& terrain, Geometry& ground,
                        Geometry& water, Geometry& extras) {
    const WaterRegions regions(terrain);
    // ShadePoint is handed only the world, so the scope must stand while the skirt is shaded and
    // the rules run. The regions are declared first because the scope keeps their address.
    BuildingTerrainScope scope(&terrain, &regions);
    bool skirtBuilt = false;
    // Many skirt points clamp to the same edge point, whole corner areas to a single one, so each
    // is shaded once.
    std::map<std::pair<float, float>, std::pair<Vector3, Color>> edge;
    auto edgeShade = [&](float x, float z) {
        const float cx = std::clamp(x, terrain.originX - terrain.width * 0.5f,
                                    terrain.originX + terrain.width * 0.5f);
        const float cz = std::clamp(z, terrain.originZ - terrain.depth * 0.5f,
                                    terrain.originZ + terrain.depth * 0.5f);
        auto found = edge.find({cx, cz});
        if (found != edge.end()) return found->second;
        Vertex v;
        ShadePoint(world, cx, cz, v);
        return edge.emplace(std::make_pair(cx, cz), std::make_pair(v.normal, v.color))
            .first->second;
    };
    const float target = std::max(1000.0f, 4.0f * std::max(terrain.width, terrain.depth));
    for (std::size_t b = 0; b < terrain.bodies.size(); ++b) {
        const WaterBody& body = terrain.bodies[b];
        if (!body.enabled || body.kind != WaterBody::Sea || !body.outline.empty()) continue;
        // Red carries the body's index, counted down from 255: body 3 gets 252, and body 256 wraps
        // to 255.
        const Color seaColor{static_cast<unsigned char>(255 - static_cast<int>(b % 256)), 255, 255,
                             255};
        Polyline triangles;
        Rings(terrain, target, [&](const Polyline& in, const Polyline& out, float) {
            triangles.clear();
            Zipper(in, out, triangles);
            for (const Vector3& p : triangles) {
                Vertex v;
                v.position = {p.x, body.level, p.z};
                v.normal = {0.0f, 1.0f, 0.0f};
                v.color = seaColor;
                // Water depth over the skirt, negative where the ground stands above the sea.
                v.texcoord = {body.level - SkirtGround(world, terrain, p.x, p.z), 0.0f};
                water.vertices.push_back(v);
            }
        });
        // One skirt serves all open seas, its reach taken from the first.
        if (skirtBuilt) continue;
        skirtBuilt = true;
        const float reach = SkirtReachFor(terrain, body.level, target);
        if (!(reach > 0.0f)) continue;
        // Rings starts from the same spacing as for the sea, so the skirt's vertices lie straight
        // below those of the sea's first rings.
        Rings(terrain, reach, [&](const Polyline& in, const Polyline& out, float) {
            triangles.clear();
            Zipper(in, out, triangles);
            for (const Vector3& p : triangles) {
                const auto shade = edgeShade(p.x, p.z);
                Vertex v;
                v.position = {p.x, SkirtGround(world, terrain, p.x, p.z), p.z};
                v.normal = shade.first;
                v.color = shade.second;
                v.texcoord = {0.0f, 1.0f};
                ground.vertices.push_back(v);
            }
        });
    }
    if (world.GetTerrainRules()) {
        world.GetTerrainRules()->BuildExtras(TerrainBuilder{&world}, ground, water, extras);
    }
}

}  // namespace quorin::core
