#pragma once
// River curves sampled from their nodes and the shape checks of rivers and
// lake outlines.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/scene/scene.h"

namespace quorin::core {

struct RiverSample {
    float x = 0.0f;
    float z = 0.0f;
    float directionX = 1.0f;  // unit vector downstream
    float directionZ = 0.0f;
    float width = 0.0f;
    float level = 0.0f;
    float distance = 0.0f;  // along the sampled centre line from the first sample
};

namespace river_detail {

enum class NodeValue { Width, Level };

// Fritsch-Carlson tangents: the interpolated value never leaves the range of
// the two node values of a span.
std::vector<float> MonotoneSlopes(const std::vector<WaterBody::Node>& nodes, NodeValue member);

// The centre curve of one river for the length of one operation.
struct Curve {
    explicit Curve(const WaterBody& body);

    // Control point; phantom points mirror the ends.
    Vector2 At(std::int64_t index) const;
    RiverSample Sample(std::size_t span, float t) const;

    const WaterBody& body;
    std::vector<float> levelSlopes;
    std::vector<float> widthSlopes;
};

}  // namespace river_detail

// 16 samples per span plus the first; empty with fewer than two nodes.
std::vector<RiverSample> SampleRiver(const WaterBody& body);
// Whether a bank of the sampled river turns back on itself.
bool RiverFolds(const WaterBody& body);

}  // namespace quorin::core
