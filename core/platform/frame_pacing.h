#pragma once
// Frame timing of the windowed programs: how long the frame spent outside and
// inside the frame bracket, the frame-rate cap with its sleep-then-spin wait,
// and the averaged frames per second. Main thread only.

#include <array>
#include <cstdint>

namespace quorin::core::platform {

namespace native {

// The timing point at the start of a frame (BeginFrame calls it).
void BeginFrameTiming();
// Presents the frame, measures it, waits out the cap and reads the next
// frame's input; returns the new close request (EndFrame calls it).
bool PresentAndPoll();
// Adds one to the frames ended since the window opened (EndFrame, last).
void CountFrame();

}  // namespace native

// Caps the frame rate; 0 or less removes the cap.
void LimitFrameRate(int framesPerSecond);
// Seconds the last frame took, the cap's wait included.
float FrameSeconds();
// The inverse of the mean of the last 30 frame times, sampled at most 60
// times a second; 0 before the first frame has ended.
int FramesPerSecond();
// Sleeps 95 percent of the time and spins the rest; negative returns at once.
void WaitFor(double seconds);

// Where the timer reads the time and how it sleeps; tests give their own.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual double Now() = 0;
    virtual void SleepMilliseconds(int milliseconds) = 0;
};

// The timing record and its arithmetic. The process has one, on the wall
// clock (TheFrameTimer); the window resets it when it opens.
class FrameTimer {
public:
    explicit FrameTimer(FrameClock& clock) : clock_(clock) {}

    // The window opened: the first frame's time outside the bracket counts
    // from now, and the frame counter restarts.
    void Opened();
    void BeginFrame();
    // After presenting: the frame's drawing time and the cap's wait.
    void EndFrame();
    void CountFrame() { ++frameCounter_; }
    // Sets the cap and returns its milliseconds per frame (0 without one).
    float SetTarget(int framesPerSecond);
    void Wait(double seconds);

    double UpdateSeconds() const { return update_; }
    double DrawSeconds() const { return draw_; }
    double FrameTime() const { return frame_; }
    double TargetSeconds() const { return target_; }
    std::uint64_t FrameCounter() const { return frameCounter_; }
    int FramesPerSecond();

private:
    FrameClock& clock_;
    double current_ = 0.0;
    double previous_ = 0.0;
    double update_ = 0.0;
    double draw_ = 0.0;
    double frame_ = 0.0;
    double target_ = 0.0;
    std::uint64_t frameCounter_ = 0;
    // The average of FramesPerSecond.
    float last_ = 0.0f;
    float average_ = 0.0f;
    std::array<float, 30> history_{};
    int index_ = 0;
};

FrameTimer& TheFrameTimer();

// Sleeps on the monotonic clock (the operating system side).
void SleepMilliseconds(int milliseconds);

}  // namespace quorin::core::platform
