#pragma once
// The renderer's fixed passes, their display names and the statistics every
// draw path counts into while a pass is current. Main thread only.

#include <cstdint>
#include <string>

namespace quorin::core {

enum class RenderPass : std::int32_t {
    Shadow = 0,
    Reflection = 1,
    Scene = 2,
    Resolve = 3,
    Prepare = 4,
    Sky = 5,
    Overlay = 6,
    Prepass = 7,
    SceneTerrain = 8,
    SceneObjects = 9,
    ScenePlants = 10,
    SceneWater = 11,
    PrepassTerrain = 12,
    PrepassObjects = 13,
};

inline constexpr int kRenderPassCount = 14;

// Display names in value order ("sombra", "reflexo", ...).
extern const char* const RenderPassNames[kRenderPassCount];
// Identifiers in value order ("Shadow", "Reflection", ...), the keys of the
// measurement output.
extern const char* const RenderPassIdentifiers[kRenderPassCount];

// One pass in one frame. The frame clears the records at its start and sets
// gpuMs to -1 until the pass timer reports.
struct PassMetrics {
    std::int32_t draws = 0;
    std::int32_t queued = 0;
    std::int32_t culled = 0;
    std::int32_t reducedDetail = 0;
    std::int32_t occluded = 0;
    std::uint64_t triangles = 0;
    std::uint64_t submittedTriangles = 0;
    std::uint64_t programChanges = 0;
    std::uint64_t textureBinds = 0;
    std::uint64_t vertexArrayBinds = 0;
    std::uint64_t stateChanges = 0;
    std::uint64_t queueDraws = 0;
    double cpuMs = 0.0;
    double gpuMs = -1.0;  // -1 while the timer has no result
};

// The editor's measurement object: average CPU milliseconds per pass keyed by
// identifier in value order with three decimals, then "overlay_segmentos".
std::string PassMeasurementText(const double (&averageCpuMs)[kRenderPassCount],
                                double averageOverlaySegments);

// The capture's "gpu_ms" member: {"sombra":1.25,...} over the passes whose
// gpuMs is not negative, in value order.
std::string GpuMsText(const PassMetrics (&passes)[kRenderPassCount]);

}  // namespace quorin::core
