#pragma once
// River curves sampled from their nodes and the shape checks of rivers and
// lake outlines.

#include <array>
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

// One triangle of a river surface: corners, their levels, mean level, current.
struct RiverTriangle {
    float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f, x2 = 0.0f, z2 = 0.0f;
    float level0 = 0.0f, level1 = 0.0f, level2 = 0.0f;
    float meanLevel = 0.0f;
    float flowX = 0.0f, flowZ = 0.0f;  // metres per second
};

// Minimum x, minimum z, maximum x, maximum z.
using SpanRect = std::array<float, 4>;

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
    // Rectangle that holds every point of the span's water strip.
    SpanRect SpanBox(std::size_t span) const;

    const WaterBody& body;
    std::vector<float> levelSlopes;
    std::vector<float> widthSlopes;
};

// Appends the two triangles of the strip between samples a and b.
void Quad(const RiverSample& a, const RiverSample& b, float flow,
          std::vector<RiverTriangle>& triangles);

}  // namespace river_detail

// Per-span boxes and 32-triangle strips of one river; empty for anything but a
// river with at least two nodes.
struct RiverCache {
    explicit RiverCache(const WaterBody& body);

    std::vector<SpanRect> spanBoxes;
    std::vector<std::vector<RiverTriangle>> strips;
};

// 16 samples per span plus the first; empty with fewer than two nodes.
std::vector<RiverSample> SampleRiver(const WaterBody& body);
// Whether a bank of the sampled river turns back on itself.
bool RiverFolds(const WaterBody& body);
// Whether (x, z) lies on the river's water; on true writes the level there and
// the mean level of the triangle that holds it (the highest strip wins).
bool RiverAt(const WaterBody& body, float x, float z, float& level, float& meanLevel);

}  // namespace quorin::core
