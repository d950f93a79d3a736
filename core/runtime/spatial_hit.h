#pragma once
// The answer of a ground query. The world's own ground query and the script
// worlds' answer in this one record, through the same algorithm, so a script
// sees the same ground in the editor, the game and the simulation.

#include <cstdint>

namespace quorin::core {

struct SpatialHit {
    static constexpr std::uint32_t Hit = 0;
    static constexpr std::uint32_t NotFinite = 1;  // or no terrain covers the point
    static constexpr std::uint32_t NoSamples = 2;

    std::uint32_t status = Hit;
    std::uint64_t terrain = 0;   // the heightfield's revision clock, kept on a miss
    std::uint64_t revision = 0;  // its sample revision at the query
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 1.0f, 0.0f};
    std::int32_t material = -1;  // heaviest surface layer, -1 when none weighs
    std::int32_t object = 0;     // script worlds always leave it 0
};

}  // namespace quorin::core
