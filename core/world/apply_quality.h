#pragma once
// Pushes a graphics quality profile into the renderer, the world runtime and
// the cell streamer, with the floors each of them needs to keep working.
// Main thread only.

#include <cstdint>

#include "core/render/graphics_options.h"
#include "core/render/quality_profile.h"

namespace quorin::core {

class WorldRuntime;
class WorldStreamer;

// The renderer's share of a quality profile, read by the renderer every frame.
struct RendererQuality {
    GraphicsOptions quality;
    std::int32_t uploadsPerFrame = 8;  // at least 1
    float publishMilliseconds = 4.0f;  // at least 1
};

// A null target is skipped.
void ApplyQuality(const QualityProfile& profile, RendererQuality* renderer, WorldRuntime* runtime,
                  WorldStreamer* streamer);

}  // namespace quorin::core
