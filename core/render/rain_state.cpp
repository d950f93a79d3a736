/*
 * Moves wetness, puddles and runoff forward in fixed steps, so the outcome follows elapsed time
 * and not the frame rate; each value closes in on a balance between gain and loss.
 */
#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/render/rain.h"

namespace quorin::core {

namespace {

constexpr double kStep = 1.0 / 60.0;
constexpr double kMaxCatchUp = 3600.0;

// value moved toward target at `rate` per second over one step.
float Approach(float value, float target, float rate) {
    // The exponential is the exact solution for one step, so with a positive rate the value cannot
    // overshoot its target.
    return target + (value - target) * quorin_libm_expf(-rate / 60.0f);
}

}  // namespace

void RainState::Update(float time, float amount, const void* worldIdentity,
                       std::uint64_t worldRevision) {
    if (!std::isfinite(time) || !std::isfinite(amount)) return;
    const double t = time;
    if (worldIdentity != world || worldRevision != revision || t < lastTime - 0.0001) {
        accumulator = 0.0;
        wetness = 0.0f;
        puddles = 0.0f;
        runoff = 0.0f;
        world = worldIdentity;
        revision = worldRevision;
        lastTime = t;
        return;
    }
    accumulator += std::min(std::max(t - lastTime, 0.0), kMaxCatchUp);
    lastTime = t;

    const float g = std::min(std::max(amount, 0.0f), 1.0f);
    // The small allowance absorbs rounding, so a frame of just under 1/60 s still gets its step.
    while (accumulator + 1e-7 >= kStep) {
        accumulator -= kStep;
        // Drying and wetting rates are mixed by the rain. At g = 0.5 the rate is 0.055 and the
        // target 0.05 / 0.055, about 0.91.
        const float wetRate = 0.01f * (1.0f - g) + 0.1f * g;
        if (wetRate > 0.0f) wetness = Approach(wetness, 0.1f * g / wetRate, wetRate);
        // Puddles gather only once the ground is wet through.
        const float f = std::min(std::max((wetness - 0.45f) / 0.45f, 0.0f), 1.0f);
        const float v = f * g * 0.025f;
        const float puddleRate = 0.0045f * (1.0f - g) + v;
        if (puddleRate > 0.0f) puddles = Approach(puddles, v / puddleRate, puddleRate);
        const float runoffRate = 0.11f + 0.32f * g;
        runoff = Approach(runoff, 0.32f * g / runoffRate, runoffRate);
    }
}

}  // namespace quorin::core
