#pragma once
// The canonical state of a running game: a header section, the sections that
// describe the map, then whatever the simulation and the game modules add.
// Two runs of the same match compare the digests here bit for bit and trace a
// difference to one section, entity and key through the per-section digests.

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/sha256.h"

namespace quorin::core {

struct Scene;

struct DeterministicSectionDigest {
    std::string name;
    Sha256Digest digest{};
};

struct DeterministicState {
    std::vector<std::uint8_t> bytes;
    Sha256Digest digest{};  // SHA-256 of bytes
    std::string problem;    // the first NaN, named by section and key; empty when none
    std::vector<DeterministicSectionDigest> sections;  // in writing order
    std::vector<CanonicalField> fields;                // empty unless the writer kept its fields
};

// Section "cabecalho": format word, the determinism and random algorithm
// versions, and the tick.
void WriteDeterministicHeader(CanonicalWriter& writer, std::uint64_t tick);

// The map's sections; elements with ids in ascending id order, the scene
// itself untouched. Roads, regions, scatter rules, scattered instances and
// buildings are not part of the state.
void WriteDeterministicScene(CanonicalWriter& writer, const Scene& scene);

// Takes the writer by value: a producer that is done with its writer moves
// it in, and a large map's megabytes are not copied.
DeterministicState Finish(CanonicalWriter writer);

// Header and scene through a fresh writer.
DeterministicState SerializeDeterministicScene(const Scene& scene, std::uint64_t tick,
                                               bool keepFields);

}  // namespace quorin::core
