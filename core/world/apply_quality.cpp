/*
 * Copies the numbers of one quality profile into three independent targets, raising some of them
 * to a minimum on the way. It only writes settings: nothing is loaded or rebuilt here, so a target
 * acts on the new values when it next reads them.
 */
#include "core/world/apply_quality.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/partition/streamer.h"
#include "core/world/world_runtime.h"

namespace quorin::core {

void ApplyQuality(const QualityProfile& profile, RendererQuality* renderer, WorldRuntime* runtime,
                  WorldStreamer* streamer) {
    const StreamingBudget& budget = profile.streaming;
    if (renderer != nullptr) {
        renderer->quality = profile.options;
        renderer->uploadsPerFrame = std::max(1, budget.uploadPerFrame);
        // A NaN publish time falls to the floor too.
        renderer->publishMilliseconds =
            budget.publishPerFrame > 1.0f ? budget.publishPerFrame : 1.0f;
    }
    if (runtime != nullptr) {
        runtime->publishBudget = budget.publishPerFrame;
        runtime->plantFactor = profile.vegetation;
        runtime->plantDistance = profile.options.plantDistance;
    }
    if (streamer != nullptr) {
        WorldStreamer::Settings& settings = streamer->settings;
        const std::int32_t side = std::max(3, budget.windowCells);
        settings.windowCells = side;
        settings.prefetchRing = budget.prefetch;
        // Wide enough to hold the whole window, whatever size the profile asks for.
        const std::int64_t window = std::min<std::int64_t>(
            std::int64_t{side} * side, std::numeric_limits<std::int32_t>::max());
        // The square is taken in 64 bits and capped, so the cast back cannot overflow. A side of 5
        // with 9 resident cells asked for gives 25.
        settings.residentCells = std::max(budget.residentCells, static_cast<std::int32_t>(window));
        // Widened before multiplying, because 4096 * 1048576 no longer fits in 32 bits; a request
        // of 10 is raised to 64 and gives 67108864 bytes.
        settings.memoryBudget =
            static_cast<std::uint64_t>(std::max(64, budget.residentMemory)) * 1048576u;
        settings.readsInFlight = budget.concurrentLoads;
    }
}

}  // namespace quorin::core
