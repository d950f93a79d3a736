// Terrain shading with a coarse-sample cache and a fine cache for detail blocks.

#include "core/world/terrain_shading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/foundation/jobs.h"
#include "core/world/terrain_cells.h"
#include "core/world/terrain_ground.h"
#include "core/world/water_regions.h"
#include "core/world/world.h"

namespace quorin::core {

void ShadePoint(const World& world, float x, float z, Vertex& v) {
    const float a = TerrainHeight(world, x - 0.5f, z) - TerrainHeight(world, x + 0.5f, z);
    const float b = TerrainHeight(world, x, z - 0.5f) - TerrainHeight(world, x, z + 0.5f);
    const float l = std::sqrt(a * a + 1.0f + b * b);
    v.normal = {a / l, 1.0f / l, b / l};
    const std::array<float, 4> w = TerrainMaterial(world, x, z);
    auto byte = [](float f) { return static_cast<unsigned char>(static_cast<int>(f * 255.0f)); };
    v.color = {byte(w[0]), byte(w[1]), byte(w[2]), byte(w[3])};
}

void ShadeTerrain(const World& world, const Terrain& terrain, Geometry& ground,
                  jobs::Scheduler* scheduler) {
    const WaterRegions regions(terrain);
    BuildingTerrainScope scope(&terrain, &regions);
    const int n = terrain.samples;
    if (n < 2 || ground.vertices.empty()) return;
    const int last = n - 1;
    const int s = MeshStep(n);
    const int coarse = n <= 513 ? n : (last + s - 1) / s + 1;
    // A coarse sample is shaded once by whoever claims it first; a worker that
    // meets a sample another is still shading shades its own copy, which is
    // the same value.
    enum : std::uint8_t { Free, Claimed, Done };
    struct Entry {
        std::atomic<std::uint8_t> state{Free};
        Vertex vertex;
    };
    const std::size_t count = ground.vertices.size();
    // The terrain rules are script code that is never entered from two
    // threads at once: with rules the shading stays on this thread.
    constexpr std::size_t kChunk = 1u << 15;
    const bool oneThread = scheduler == nullptr || world.GetTerrainRules() || count < 2 * kChunk;
    // A patch shades a few vertices of a large terrain: a table of every
    // coarse sample would cost more to clear than the shading itself, so on
    // one thread with few vertices the samples met are kept in a map instead.
    const std::size_t cells = static_cast<std::size_t>(coarse) * static_cast<std::size_t>(coarse);
    const bool sparse = oneThread && count * 4 < cells;
    std::vector<Entry> cache(sparse ? 0 : cells);
    std::unordered_map<std::size_t, Vertex> met;
    const bool samplesOk =
        terrain.heights.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const float ex = terrain.width / static_cast<float>(last);
    const float ez = terrain.depth / static_cast<float>(last);
    const float left = terrain.originX - terrain.width * 0.5f;
    const float bottom = terrain.originZ - terrain.depth * 0.5f;
    auto sampleVertex = [&](int i, int j, float sx, float sz) {
        const float h =
            samplesOk ? terrain.heights[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                                        static_cast<std::size_t>(j)]
                      : TerrainHeight(world, sx, sz);
        Vertex v{};
        v.position = {sx, h, sz};
        ShadePoint(world, sx, sz, v);
        return v;
    };
    auto shade = [&](std::size_t begin, std::size_t end) {
        std::map<std::int64_t, std::pair<Vector3, Color>> fine;
        for (std::size_t index = begin; index < end; ++index) {
            Vertex& p = ground.vertices[index];
            if (std::fabs(p.position.x - terrain.originX) > terrain.width * 0.5f ||
                std::fabs(p.position.z - terrain.originZ) > terrain.depth * 0.5f) {
                if (p.texcoord.y != 1.0f) ShadePoint(world, p.position.x, p.position.z, p);
                continue;
            }
            const float f =
                std::roundf((p.position.x - terrain.originX + terrain.width * 0.5f) / ex);
            const float g =
                std::roundf((p.position.z - terrain.originZ + terrain.depth * 0.5f) / ez);
            const int j = static_cast<int>(std::clamp(f, 0.0f, static_cast<float>(last)));
            const int i = static_cast<int>(std::clamp(g, 0.0f, static_cast<float>(last)));
            const float sx = left + static_cast<float>(j) * ex;
            const float sz = bottom + static_cast<float>(i) * ez;
            const bool fAtEnd = f >= static_cast<float>(last);
            const bool gAtEnd = g >= static_cast<float>(last);
            if ((j % s == 0 || fAtEnd) && (i % s == 0 || gAtEnd)) {
                const int cc = fAtEnd ? coarse - 1 : j / s;
                const int cr = gAtEnd ? coarse - 1 : i / s;
                const std::size_t at =
                    static_cast<std::size_t>(cr) * static_cast<std::size_t>(coarse) +
                    static_cast<std::size_t>(cc);
                if (sparse) {
                    const auto [kept, fresh] = met.try_emplace(at);
                    if (fresh) kept->second = sampleVertex(i, j, sx, sz);
                    p = kept->second;
                    continue;
                }
                Entry& e = cache[at];
                std::uint8_t state = e.state.load(std::memory_order_acquire);
                if (state == Free &&
                    e.state.compare_exchange_strong(state, Claimed, std::memory_order_acq_rel)) {
                    e.vertex = sampleVertex(i, j, sx, sz);
                    e.state.store(Done, std::memory_order_release);
                    state = Done;
                }
                p = state == Done ? e.vertex : sampleVertex(i, j, sx, sz);
                continue;
            }
            if (p.position.x != sx || p.position.z != sz) {
                ShadePoint(world, p.position.x, p.position.z, p);
                continue;
            }
            const std::int64_t key = static_cast<std::int64_t>(i) * n + j;
            auto found = fine.find(key);
            if (found != fine.end()) {
                p.normal = found->second.first;
                p.color = found->second.second;
            } else {
                ShadePoint(world, p.position.x, p.position.z, p);
                fine.emplace(key, std::make_pair(p.normal, p.color));
            }
        }
    };
    if (oneThread) {
        shade(0, count);
        return;
    }
    scheduler->ParallelFor((count + kChunk - 1) / kChunk, [&](std::uint64_t chunk) {
        // Each worker answers height questions from the same field and regions.
        BuildingTerrainScope own(&terrain, &regions);
        const std::size_t begin = static_cast<std::size_t>(chunk) * kChunk;
        shade(begin, std::min(count, begin + kChunk));
    });
}

}  // namespace quorin::core
