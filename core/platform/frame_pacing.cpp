/*
 * Measures each frame in two parts and stretches short ones to the target length. BeginFrame
 * closes the time spent outside the bracket, EndFrame closes the drawing time and waits out the
 * remainder, and both move previous_ on so that the next interval starts where the last one
 * stopped. Opened must run first to set that starting point. The free functions at the end all
 * work on the one timer from TheFrameTimer.
 */
#include "core/platform/frame_pacing.h"

#include <cmath>

#include "core/platform/log.h"
#include "core/platform/wall_clock.h"

namespace quorin::core::platform {

namespace {

class WallFrameClock final : public FrameClock {
public:
    double Now() override { return WallSeconds(); }
    // The platform:: prefix is needed: without it the call would find this method and recurse
    // forever.
    void SleepMilliseconds(int milliseconds) override { platform::SleepMilliseconds(milliseconds); }
};

}  // namespace

void FrameTimer::Opened() {
    previous_ = clock_.Now();
    frameCounter_ = 0;
}

void FrameTimer::BeginFrame() {
    const double now = clock_.Now();
    update_ = now - previous_;
    current_ = previous_ = now;
}

void FrameTimer::EndFrame() {
    double now = clock_.Now();
    draw_ = now - previous_;
    current_ = previous_ = now;
    frame_ = update_ + draw_;
    // With a target of 16 ms, 3 ms of update and 5 ms of drawing leave 8 ms to wait.
    if (frame_ < target_) {
        Wait(target_ - frame_);
        now = clock_.Now();
        // Adds the measured wait rather than the requested one, so an overlong sleep shows in the
        // frame time.
        frame_ += now - previous_;
        current_ = previous_ = now;
    }
}

float FrameTimer::SetTarget(int framesPerSecond) {
    if (framesPerSecond >= 1) {
        target_ = 1.0 / framesPerSecond;
        return static_cast<float>(1.0 / framesPerSecond) * 1000.0f;
    }
    target_ = 0.0;
    return 0.0f;
}

void FrameTimer::Wait(double seconds) {
    // Written as a negation so that NaN returns here too.
    if (!(seconds >= 0.0)) return;
    const double start = clock_.Now();
    // For 0.010 s this gives 9.5, cut to a 9 ms sleep; the loop below spins for the rest.
    const double sleep = (seconds - 0.05 * seconds) * 1000.0;
    // A wait too long for an int is no frame wait; cap it rather than overflow.
    clock_.SleepMilliseconds(sleep < 2.0e9 ? static_cast<int>(sleep) : 2000000000);
    while (clock_.Now() < start + seconds) {
    }
}

int FrameTimer::FramesPerSecond() {
    // No frame counted since the window opened: drop the samples of an earlier window.
    if (frameCounter_ == 0) {
        average_ = last_ = 0.0f;
        index_ = 0;
        history_.fill(0.0f);
    }
    const float frame = static_cast<float>(frame_);
    if (frame == 0.0f) return 0;
    if (clock_.Now() - last_ > static_cast<double>(0.016666668f)) {
        last_ = static_cast<float>(clock_.Now());
        index_ = (index_ + 1) % static_cast<int>(history_.size());
        const auto slot = static_cast<std::size_t>(index_);
        // average_ is a running sum of thirtieths, so the slot's old share must come out before it
        // is overwritten.
        average_ = average_ - history_[slot] + frame / 30.0f;
        history_[slot] = frame / 30.0f;
    }
    // Rounding in the running sum could leave nothing to divide by.
    if (!(average_ > 0.0f)) return 0;
    const float rate = std::round(1.0f / average_);
    return rate < 2.0e9f ? static_cast<int>(rate) : 2000000000;
}

FrameTimer& TheFrameTimer() {
    // Declared before the timer, which keeps a reference to it.
    static WallFrameClock clock;
    static FrameTimer timer(clock);
    return timer;
}

void LimitFrameRate(int framesPerSecond) {
    const float milliseconds = TheFrameTimer().SetTarget(framesPerSecond);
    LogMessage(LogLevel::Info, "TIMER: Target time per frame: %02.03f milliseconds",
               static_cast<double>(milliseconds));
}

float FrameSeconds() { return static_cast<float>(TheFrameTimer().FrameTime()); }

int FramesPerSecond() { return TheFrameTimer().FramesPerSecond(); }

void WaitFor(double seconds) { TheFrameTimer().Wait(seconds); }

namespace native {

void BeginFrameTiming() { TheFrameTimer().BeginFrame(); }

void CountFrame() { TheFrameTimer().CountFrame(); }

}  // namespace native

}  // namespace quorin::core::platform
