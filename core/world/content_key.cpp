// The terrain's ground and plant keys.

#include "core/world/content_key.h"

#include <cmath>
#include <cstring>

namespace quorin::core {
namespace {

template <class T>
std::uint64_t HashArray(const T* data, std::size_t count) {
    ContentHash h;
    h.Value(static_cast<std::uint64_t>(count));
    if (count) h.Bytes(data, static_cast<std::uint64_t>(count * sizeof(T)));
    return h.Finish();
}

// A NaN counts as not equal to 0.
bool NonZero(float v) { return !(v == 0.0f); }

}  // namespace

// Adds to the caller's running hash without finishing it, so the ground and plant keys can both
// embed the water. Without the look, a change to a body's maps, clarity, waves or foam leaves the
// result alone.
void HashWater(ContentHash& h, const Terrain& terrain, bool withLook) {
    h.Value(static_cast<std::uint64_t>(terrain.bodies.size()));
    for (const WaterBody& b : terrain.bodies) {
        h.Value(static_cast<std::int32_t>(b.id))
            .Value(static_cast<std::uint8_t>(b.kind))
            .Value(b.enabled);
        h.Value(b.level).Value(b.flow);
        // Both counts go in ahead of the points, which keeps the two lists apart: two outline
        // points and one node each supply four values, but the counts read 2, 0 against 0, 1.
        h.Value(static_cast<std::uint64_t>(b.outline.size()));
        h.Value(static_cast<std::uint64_t>(b.nodes.size()));
        for (const WaterPoint& p : b.outline) h.Value(p.x).Value(p.z);
        for (const WaterBody::Node& n : b.nodes)
            h.Value(n.x).Value(n.z).Value(n.width).Value(n.level);
        // Swell counts for seas only, so editing it on another kind of body does not change the
        // key.
        if (b.kind == WaterBody::Sea)
            h.Value(b.swellHeight).Value(b.swellPeriod).Value(b.swellDirection);
        if (withLook) {
            for (const std::string& m : b.maps) h.Text(m);
            h.Value(static_cast<std::int32_t>(b.style)).Value(b.textureScale).Value(b.clarity);
            h.Value(b.waves).Value(b.speed).Value(b.foam);
        }
    }
}

// The rules count by address, not by content: another rules object changes the key, an edit inside
// the same one does not. That also makes the key meaningful only within the running process. With
// a null sampleHash the key says nothing about heights and weights.
std::uint64_t GroundKey(const Terrain& t, const TerrainRules* rules,
                        const std::uint64_t* sampleHash) {
    ContentHash h;
    h.Value(static_cast<const void*>(rules));
    h.Value(t.width).Value(t.depth).Value(t.legacyField).Value(t.seed);
    // An origin of exactly 0, 0 adds nothing to the hash; if either coordinate differs, both go
    // in.
    if (NonZero(t.originX) || NonZero(t.originZ)) h.Value(t.originX).Value(t.originZ);
    if (sampleHash) h.Value(*sampleHash);
    h.Value(static_cast<std::uint64_t>(t.layers.size()));
    for (const TerrainSurface::MaterialLayer& l : t.layers) {
        h.Text(l.name);
        for (const std::string& m : l.maps) h.Text(m);
        h.Value(l.r).Value(l.g).Value(l.b).Value(static_cast<std::int32_t>(l.role)).Value(l.scale);
    }
    HashWater(h, t, true);
    return h.Finish();
}

// Covers the terrain's fixed plant fields and the water's shape. For coverage only the sample
// count is hashed here; the sample values reach PlantsKey through speciesHashes.
std::uint64_t PlantParams(const Terrain& t) {
    ContentHash h;
    h.Value(t.width).Value(t.depth).Value(t.legacyField).Value(t.seed);
    HashWater(h, t, false);
    // One non-default value brings in all three: origin 0, 0 with a cell size of 2 hashes 0, 0, 2.
    if (NonZero(t.originX) || NonZero(t.originZ) || t.plantCellSize > 0.0f) {
        h.Value(t.originX).Value(t.originZ).Value(t.plantCellSize);
    }
    h.Value(t.plantDensity).Value(t.plantScale).Value(t.plantSlope);
    h.Value(static_cast<std::uint64_t>(t.species.size()));
    for (const TerrainVegetation::PlantSpecies& s : t.species) {
        h.Text(s.name)
            .Text(s.sheet)
            .Value(static_cast<std::int32_t>(s.choice))
            .Value(s.size)
            .Value(s.margin);
        h.Value(static_cast<std::uint64_t>(s.coverage.size()));
        h.Text(s.model).Value(s.density).Value(s.spin).Value(s.sizeVariation);
        h.Value(s.brightnessVariation).Value(s.hueVariation);
    }
    return h.Finish();
}

// speciesHashes is matched to the species by index, so it must come from a
// TerrainSampleHashes::Update on this same terrain. The exclusion boxes go in by their exact
// corners, so the slightest move of one changes the key.
std::uint64_t PlantsKey(const Terrain& t, std::uint64_t libraryRevision,
                        const std::vector<std::uint64_t>& speciesHashes,
                        const std::vector<BoundingBox>& exclusions, float plantFactor,
                        const std::optional<PlantRect>& area) {
    ContentHash h;
    h.Value(t.plantDensity).Value(t.plantScale).Value(t.plantSlope);
    h.Value(libraryRevision);
    h.Value(static_cast<std::uint64_t>(t.species.size()));
    for (std::size_t i = 0; i < t.species.size(); ++i) {
        const TerrainVegetation::PlantSpecies& s = t.species[i];
        h.Text(s.name)
            .Text(s.sheet)
            .Value(static_cast<std::int32_t>(s.choice))
            .Value(s.size)
            .Value(s.margin);
        // A species without a hash in the list counts as 0 instead of reading past the end.
        h.Value(i < speciesHashes.size() ? speciesHashes[i] : std::uint64_t{0});
        h.Text(s.model).Value(s.density).Value(s.spin).Value(s.sizeVariation);
        h.Value(s.brightnessVariation).Value(s.hueVariation);
    }
    for (const BoundingBox& b : exclusions) {
        h.Value(b.min.x).Value(b.min.y).Value(b.min.z).Value(b.max.x).Value(b.max.y).Value(b.max.z);
    }
    // Factors of 1 and 1.5 therefore give the same key, while 0.5 gives its own.
    if (plantFactor < 1.0f) h.Value(plantFactor);
    if (area) h.Value(area->minX).Value(area->minZ).Value(area->maxX).Value(area->maxZ);
    return h.Finish();
}

std::uint64_t DetailGroundKey(std::uint64_t groundKey, const std::optional<TerrainDetail>& detail) {
    if (!detail) return groundKey;
    ContentHash h;
    h.Value(groundKey)
        .Value(detail->minX)
        .Value(detail->minZ)
        .Value(detail->maxX)
        .Value(detail->maxZ);
    return h.Finish();
}

// Works in two stages, first the ground arrays and then the coverage of each species, so painting
// one species does not rehash the heights. Call it before reading groundHash or speciesHashes; the
// returned reference is this object, and the next call may change its values.
const TerrainSampleHashes& TerrainSampleHashes::Update(const Terrain& t) {
    // Holding the hashed storage makes any later write to it detach first, so
    // shared storage is proof the values are unchanged (no address reuse).
    auto same = [](const auto& held, const auto& now) {
        // Two empty grids hold the same values even when they share no storage.
        return held.SharesStorageWith(now) || (held.empty() && now.empty());
    };
    const std::uint64_t identity = t.clock.Owner();
    // valid_ forces the first pass: a fresh cache could otherwise match an empty terrain and leave
    // groundHash at 0 without hashing anything.
    if (!valid_ || identity_ != identity || revision_ != t.revision || !same(heights_, t.heights) ||
        !same(weights_, t.weights)) {
        ContentHash h;
        h.Value(static_cast<std::uint64_t>(t.heights.size()));
        if (!t.heights.empty()) h.Bytes(t.heights.data(), t.heights.size() * sizeof(float));
        h.Value(static_cast<std::uint64_t>(t.weights.size()));
        if (!t.weights.empty())
            h.Bytes(t.weights.data(), t.weights.size() * sizeof(std::array<float, 4>));
        groundHash = h.Finish();
        // Heights and weights share one hash, so a change in either reads both again.
        hashedArrays += 2;
        heights_ = t.heights;
        weights_ = t.weights;
        identity_ = identity;
        revision_ = t.revision;
    }
    // A different number of species drops every coverage hash, since the indices may no longer
    // line up. Clearing valid_ makes the loop hash empty coverage too; it would otherwise match
    // the fresh empty grid and keep the placeholder 0. The ground hash above is already current
    // and is not affected.
    if (coverage_.size() != t.species.size()) {
        coverage_.assign(t.species.size(), SharedGrid<float>());
        speciesHashes.assign(t.species.size(), 0);
        valid_ = false;
    }
    for (std::size_t i = 0; i < t.species.size(); ++i) {
        const SharedGrid<float>& c = t.species[i].coverage;
        if (valid_ && same(coverage_[i], c)) continue;
        speciesHashes[i] = HashArray(c.data(), c.size());
        coverage_[i] = c;
        ++hashedArrays;
    }
    // Set only after the loop, which still needs the earlier value to decide what to skip.
    valid_ = true;
    return *this;
}

}  // namespace quorin::core
