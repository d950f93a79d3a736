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

#include "core/scene/scene.h"
#include "core/world/scatter.h"

namespace quorin::core {

class TerrainRules;
class World;

// SplitMix64-based streaming hash over little-endian bytes.
struct ContentHash {
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    std::uint64_t count = 0;

    ContentHash& Bytes(const void* data, std::uint64_t size);
    std::uint64_t Finish() const;

    // A value in its own width: 1, 4 or 8 bytes.
    ContentHash& Value(bool v);
    ContentHash& Value(std::uint8_t v);
    ContentHash& Value(std::int32_t v);
    ContentHash& Value(std::uint32_t v);
    ContentHash& Value(float v);
    ContentHash& Value(std::uint64_t v);
    ContentHash& Value(const void* pointer);
    // Its length as an unsigned 64-bit value, then its bytes.
    ContentHash& Text(const std::string& text);
};

// The document's identity and content keys at one moment.
struct DerivedSource {
    const World* world = nullptr;
    std::uint64_t resetGeneration = 0;
    std::uint64_t revision = 0;
    std::uint64_t sampleIdentity = 0;
    std::uint64_t sampleRevision = 0;
    std::uint64_t groundKey = 0;
    std::uint64_t plantsKey = 0;
};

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
