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

// Gives ground vertices a lighting normal and material weights from the terrain field, and moves
// vertices near coarse samples onto them so that neighbouring blocks agree. ShadingLattice sorts a
// vertex into a spot by its x and z, and the spot decides whether its own point is shaded, a fine
// value is reused or a whole coarse vertex is copied over it. ShadeTerrain works out coarse
// samples as it meets them, while Shade reads a table that ShadeSamples must have filled
// beforehand. ShadeTerrain sets the building terrain itself; ShadeSamples relies on its caller for
// that.
void ShadePoint(const World& world, float x, float z, Vertex& v) {
    const float a = TerrainHeight(world, x - 0.5f, z) - TerrainHeight(world, x + 0.5f, z);
    const float b = TerrainHeight(world, x, z - 0.5f) - TerrainHeight(world, x, z + 0.5f);
    // The two heights of a pair are taken one metre apart, so their difference is already the
    // slope and the unscaled normal is (a, 1, b). With a = 1 and b = 0 the length is 1.414 and the
    // normal (0.707, 0.707, 0).
    const float l = std::sqrt(a * a + 1.0f + b * b);
    v.normal = {a / l, 1.0f / l, b / l};
    const std::array<float, 4> w = TerrainMaterial(world, x, z);
    // The cast drops the fraction: a weight of 0.5 gives 127.5 and is stored as 127.
    auto byte = [](float f) { return static_cast<unsigned char>(static_cast<int>(f * 255.0f)); };
    v.color = {byte(w[0]), byte(w[1]), byte(w[2]), byte(w[3])};
}

namespace {

// A fine vertex's shading is worked out once per sample and kept in `fine`
// for the other vertices that stand on the same sample.
void ShadeFine(const World& world, std::int64_t key, ShadingLattice::FineValues& fine, Vertex& p) {
    // Only normal and colour are kept, so a reused value leaves the vertex's height and texture
    // coordinates alone.
    auto found = fine.find(key);
    if (found != fine.end()) {
        p.normal = found->second.first;
        p.color = found->second.second;
    } else {
        ShadePoint(world, p.position.x, p.position.z, p);
        fine.emplace(key, std::make_pair(p.normal, p.color));
    }
}

}  // namespace

ShadingLattice::ShadingLattice(const Terrain& terrain) : terrain_(terrain) {
    n_ = terrain.samples;
    // A single sample has no spacing, and the divisions by last_ below would be by zero. Leaving
    // here keeps coarse_ at 0, so SampleCount() is 0.
    if (n_ < 2) return;
    last_ = n_ - 1;
    step_ = MeshStep(n_);
    // Rounds up and adds one so that the far edge has its own coarse column even when the step
    // does not divide the side. With last_ = 1000 and a step of 3, columns 0 to 333 stand at
    // samples 0 to 999 and column 334 at sample 1000, which makes 335.
    coarse_ = n_ <= 513 ? n_ : (last_ + step_ - 1) / step_ + 1;
    // When the array does not hold n_ x n_ heights it is not indexed at all, and SampleVertex asks
    // TerrainHeight instead.
    samplesOk_ =
        terrain.heights.size() == static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
    ex_ = terrain.width / static_cast<float>(last_);
    ez_ = terrain.depth / static_cast<float>(last_);
    left_ = terrain.originX - terrain.width * 0.5f;
    bottom_ = terrain.originZ - terrain.depth * 0.5f;
}

// Finds the nearest sample by rounding. On a side of 100 centred on 0 with samples 1 apart, v =
// 10.4 lies 60.4 from the start, which gives index 60 and the coordinate 10. A value exactly on
// the edge still counts as inside.
ShadingLattice::Axis ShadingLattice::Along(float v, float origin, float size, float spacing,
                                           float start) const {
    Axis axis;
    if (std::fabs(v - origin) > size * 0.5f) return axis;
    axis.outside = false;
    const float f = std::roundf((v - origin + size * 0.5f) / spacing);
    axis.index = static_cast<int>(std::clamp(f, 0.0f, static_cast<float>(last_)));
    axis.at = start + static_cast<float>(axis.index) * spacing;
    // The last sample is coarse whatever the step: index 1000 with a step of 3 leaves a remainder
    // of 1, yet it takes the last coarse column. SampleVertex(world, at) undoes the same rule, so
    // the two must change together.
    const bool atEnd = f >= static_cast<float>(last_);
    axis.onCoarse = axis.index % step_ == 0 || atEnd;
    axis.coarse = atEnd ? coarse_ - 1 : axis.index / step_;
    return axis;
}

ShadingLattice::Axis ShadingLattice::AlongX(float x) const {
    return Along(x, terrain_.originX, terrain_.width, ex_, left_);
}

ShadingLattice::Axis ShadingLattice::AlongZ(float z) const {
    return Along(z, terrain_.originZ, terrain_.depth, ez_, bottom_);
}

ShadingLattice::Place ShadingLattice::Join(const Axis& ax, const Axis& az, float x, float z) const {
    Place place;
    if (ax.outside || az.outside) return place;
    place.j = ax.index;
    place.i = az.index;
    place.sx = ax.at;
    place.sz = az.at;
    // This test comes before the one for an offset, so a vertex that merely rounds to a coarse
    // sample is also moved onto it.
    if (ax.onCoarse && az.onCoarse) {
        place.at = static_cast<std::size_t>(az.coarse) * static_cast<std::size_t>(coarse_) +
                   static_cast<std::size_t>(ax.coarse);
        place.spot = Spot::Sample;
        return place;
    }
    // The comparison is exact. A vertex that misses the sample by a rounding error becomes Off,
    // which shades its own point and only loses the reuse of a fine value.
    place.spot = x != place.sx || z != place.sz ? Spot::Off : Spot::Fine;
    return place;
}

ShadingLattice::Place ShadingLattice::Locate(float x, float z) const {
    return Join(AlongX(x), AlongZ(z), x, z);
}

Vertex ShadingLattice::SampleVertex(const World& world, int i, int j, float sx, float sz) const {
    const float h =
        samplesOk_ ? terrain_.heights[static_cast<std::size_t>(i) * static_cast<std::size_t>(n_) +
                                      static_cast<std::size_t>(j)]
                   : TerrainHeight(world, sx, sz);
    // A vertex replaced by this one also loses its texture coordinates, since only position,
    // normal and colour are filled in here.
    Vertex v{};
    v.position = {sx, h, sz};
    ShadePoint(world, sx, sz, v);
    return v;
}

Vertex ShadingLattice::SampleVertex(const World& world, std::size_t at) const {
    // The sample a vertex is moved onto: the last row and column stand for the
    // terrain's far edges, whatever the step.
    const int cr = static_cast<int>(at / static_cast<std::size_t>(coarse_));
    const int cc = static_cast<int>(at % static_cast<std::size_t>(coarse_));
    const int i = cr == coarse_ - 1 ? last_ : cr * step_;
    const int j = cc == coarse_ - 1 ? last_ : cc * step_;
    // Uses the same expression as Along does for Axis::at, so both overloads give the same
    // position for one sample, bit for bit.
    return SampleVertex(world, i, j, left_ + static_cast<float>(j) * ex_,
                        bottom_ + static_cast<float>(i) * ez_);
}

// Writes no element outside its own rows, which lets ShadeSamples run separate row ranges at once
// on one vector.
void ShadingLattice::ShadeSampleRows(const World& world, int first, int end,
                                     std::vector<Vertex>& samples) const {
    const auto side = static_cast<std::size_t>(coarse_);
    for (int r = first; r < end; ++r) {
        for (std::size_t c = 0; c < side; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * side + c;
            samples[at] = SampleVertex(world, at);
        }
    }
}

// `fine` is a plain map without a lock, so threads that shade at the same time each need their
// own.
void ShadingLattice::Shade(const World& world, const std::vector<Vertex>& samples, FineValues& fine,
                           Vertex& p) const {
    const Place place = Locate(p.position.x, p.position.z);
    switch (place.spot) {
        case Spot::Outside:
            if (p.texcoord.y != 1.0f) ShadePoint(world, p.position.x, p.position.z, p);
            return;
        case Spot::Sample:
            p = samples[place.at];
            return;
        case Spot::Off:
            ShadePoint(world, p.position.x, p.position.z, p);
            return;
        case Spot::Fine:
            break;
    }
    // The key is the sample's row-major index, widened before the multiplication so that a large
    // field does not overflow an int.
    ShadeFine(world, static_cast<std::int64_t>(place.i) * n_ + place.j, fine, p);
}

std::vector<Vertex> ShadeSamples(const World& world, const Terrain& terrain,
                                 const ShadingLattice& lattice, jobs::Scheduler* scheduler) {
    std::vector<Vertex> samples(lattice.SampleCount());
    const int rows = lattice.CoarseSide();
    constexpr int kRows = 8;
    // Fewer than 32 rows stay on this thread, as do fields with terrain rules.
    if (scheduler == nullptr || world.GetTerrainRules() || rows < 4 * kRows) {
        lattice.ShadeSampleRows(world, 0, rows, samples);
        return samples;
    }
    // Fetched before the split and passed to the scope of each block, so every block works with
    // the caller's regions. With 100 rows there are 13 blocks, the last holding rows 96 to 99.
    const WaterRegions* regions = BuildingRegions();
    scheduler->ParallelFor(
        static_cast<std::uint64_t>((rows + kRows - 1) / kRows), [&](std::uint64_t b) {
            BuildingTerrainScope own(&terrain, regions);
            const int first = static_cast<int>(b) * kRows;
            lattice.ShadeSampleRows(world, first, std::min(rows, first + kRows), samples);
        });
    return samples;
}

void ShadeTerrain(const World& world, const Terrain& terrain, Geometry& ground,
                  jobs::Scheduler* scheduler) {
    const WaterRegions regions(terrain);
    // Declared after the regions it points to, so it is destroyed before them.
    BuildingTerrainScope scope(&terrain, &regions);
    const int n = terrain.samples;
    if (n < 2 || ground.vertices.empty()) return;
    const ShadingLattice lattice(terrain);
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
    const std::size_t cells = lattice.SampleCount();
    // For 513 x 513 coarse samples, 263169 in all, the map is used up to 65792 vertices.
    const bool sparse = oneThread && count * 4 < cells;
    std::vector<Entry> cache(sparse ? 0 : cells);
    std::unordered_map<std::size_t, Vertex> met;
    auto shade = [&](std::size_t begin, std::size_t end) {
        // Local to each call, so chunks share no fine values; a sample met by two chunks is worked
        // out twice with the same result.
        ShadingLattice::FineValues fine;
        for (std::size_t index = begin; index < end; ++index) {
            Vertex& p = ground.vertices[index];
            const ShadingLattice::Place place = lattice.Locate(p.position.x, p.position.z);
            switch (place.spot) {
                case ShadingLattice::Spot::Outside:
                    if (p.texcoord.y != 1.0f) ShadePoint(world, p.position.x, p.position.z, p);
                    continue;
                case ShadingLattice::Spot::Off:
                    ShadePoint(world, p.position.x, p.position.z, p);
                    continue;
                case ShadingLattice::Spot::Fine:
                    ShadeFine(world, static_cast<std::int64_t>(place.i) * n + place.j, fine, p);
                    continue;
                case ShadingLattice::Spot::Sample:
                    break;
            }
            if (sparse) {
                const auto [kept, fresh] = met.try_emplace(place.at);
                if (fresh) {
                    kept->second =
                        lattice.SampleVertex(world, place.i, place.j, place.sx, place.sz);
                }
                p = kept->second;
                continue;
            }
            Entry& e = cache[place.at];
            std::uint8_t state = e.state.load(std::memory_order_acquire);
            // A failed exchange loads the current state into `state`. If another worker has
            // finished in the meantime it reads Done, and the stored vertex can be used below.
            if (state == Free &&
                e.state.compare_exchange_strong(state, Claimed, std::memory_order_acq_rel)) {
                e.vertex = lattice.SampleVertex(world, place.i, place.j, place.sx, place.sz);
                // The release store pairs with the acquire load above: a thread that sees Done
                // also sees the complete vertex. Storing Done before the vertex would let others
                // copy a half-written one.
                e.state.store(Done, std::memory_order_release);
                state = Done;
            }
            p = state == Done ? e.vertex
                              : lattice.SampleVertex(world, place.i, place.j, place.sx, place.sz);
        }
    };
    if (oneThread) {
        shade(0, count);
        return;
    }
    // Each chunk writes only its own vertex range; the cache is the one thing they all write to.
    // With 70000 vertices there are three chunks, the last from 65536 to 69999.
    scheduler->ParallelFor((count + kChunk - 1) / kChunk, [&](std::uint64_t chunk) {
        // Each worker answers height questions from the same field and regions.
        BuildingTerrainScope own(&terrain, &regions);
        const std::size_t begin = static_cast<std::size_t>(chunk) * kChunk;
        shade(begin, std::min(count, begin + kChunk));
    });
}

}  // namespace quorin::core
