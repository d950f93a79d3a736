#pragma once
// Content keys: 64-bit condensations of everything the runtime derives from
// the terrain. Equal keys mean derived data is current. Nothing tells the
// runtime that the document changed, so the keys are recomputed every frame
// from small fields and cached hashes of the big sample arrays.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/render/content_hash.h"
#include "core/scene/scene.h"
#include "core/world/scatter.h"

namespace quorin::core {

class TerrainRules;
class World;

void HashWater(ContentHash& hash, const Terrain& terrain, bool withLook);
std::uint64_t GroundKey(const Terrain& terrain, const TerrainRules* rules,
                        const std::uint64_t* sampleHash);
std::uint64_t PlantParams(const Terrain& terrain);
// The plants key: what the plants of a bake depend on beyond the terrain's
// fixed fields. plantFactor goes in only below 1.
std::uint64_t PlantsKey(const Terrain& terrain, std::uint64_t libraryRevision,
                        const std::vector<std::uint64_t>& speciesHashes,
                        const std::vector<BoundingBox>& exclusions, float plantFactor,
                        const std::optional<PlantRect>& area);
// The ground key with the detail area mixed in, when there is one.
std::uint64_t DetailGroundKey(std::uint64_t groundKey, const std::optional<TerrainDetail>& detail);

// Hashes of the terrain's big sample arrays, each recomputed only when that
// array changed: one still sharing the storage it was hashed from, under the
// same sample identity and revision, is not read again.
class TerrainSampleHashes {
public:
    // Refreshes what changed and returns the cache.
    const TerrainSampleHashes& Update(const Terrain& terrain);

    std::uint64_t groundHash = 0;              // heights and surface weights
    std::vector<std::uint64_t> speciesHashes;  // coverage per species
    std::uint64_t hashedArrays = 0;            // arrays read since construction

private:
    SharedGrid<float> heights_;
    SharedGrid<std::array<float, 4>> weights_;
    std::vector<SharedGrid<float>> coverage_;
    std::uint64_t identity_ = 0;
    std::uint64_t revision_ = 0;
    bool valid_ = false;
};

}  // namespace quorin::core
