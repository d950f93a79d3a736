// Frame timing arithmetic on a clock the test moves by hand.

#include "core/platform/frame_pacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/log.h"

namespace quorin::core::platform {
namespace {

// Time stands still unless a sleep or the spin moves it: each reading while
// spinning advances it by `spinStep`.
class HandClock final : public FrameClock {
public:
    double now = 100.0;
    double spinStep = 0.0;
    std::vector<int> sleeps;

    double Now() override {
        const double t = now;
        now += spinStep;
        return t;
    }
    void SleepMilliseconds(int milliseconds) override {
        sleeps.push_back(milliseconds);
        now += milliseconds / 1000.0;
    }
};

TEST(FrameTimer, WithoutCapNothingSleepsAndFrameIsUpdatePlusDraw) {
    HandClock clock;
    FrameTimer timer(clock);
    timer.Opened();
    clock.now += 0.004;
    timer.BeginFrame();
    clock.now += 0.010;
    timer.EndFrame();
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_NEAR(timer.UpdateSeconds(), 0.004, 1e-12);
    EXPECT_NEAR(timer.DrawSeconds(), 0.010, 1e-12);
    EXPECT_NEAR(timer.FrameTime(), 0.014, 1e-12);
}

TEST(FrameTimer, CapStretchesAShortFrameBySleepingThenSpinning) {
    HandClock clock;
    FrameTimer timer(clock);
    EXPECT_FLOAT_EQ(timer.SetTarget(60), 16.666668f);
    timer.Opened();
    timer.BeginFrame();
    clock.now += 0.005;
    clock.spinStep = 0.0001;
    timer.EndFrame();
    // 95 percent of the remaining 11.67 ms is slept (whole milliseconds), the rest spun.
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], 11);
    EXPECT_GE(timer.FrameTime(), 1.0 / 60.0);
    EXPECT_LT(timer.FrameTime(), 1.0 / 60.0 + 0.001);

    // A frame longer than the target is not stretched.
    clock.sleeps.clear();
    clock.spinStep = 0.0;
    timer.BeginFrame();
    clock.now += 0.030;
    timer.EndFrame();
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(FrameTimer, NoCapForZeroOrNegativeRates) {
    HandClock clock;
    FrameTimer timer(clock);
    for (int rate : {0, -5}) {
        timer.SetTarget(30);
        EXPECT_EQ(timer.SetTarget(rate), 0.0f);
        EXPECT_EQ(timer.TargetSeconds(), 0.0);
    }
}

TEST(FrameTimer, WaitSleepsMostOfTheTimeAndNegativeReturnsAtOnce) {
    HandClock clock;
    FrameTimer timer(clock);
    timer.Wait(-1.0);
    EXPECT_TRUE(clock.sleeps.empty());
    timer.Wait(0.0);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], 0);
    clock.spinStep = 0.00001;
    const double start = clock.now;
    timer.Wait(0.1);
    EXPECT_EQ(clock.sleeps[1], 95);
    EXPECT_GE(clock.now, start + 0.1);
}

TEST(FrameTimer, FramesPerSecondAveragesThirtySamplesAtMostSixtyTimesASecond) {
    HandClock clock;
    FrameTimer timer(clock);
    timer.Opened();
    EXPECT_EQ(timer.FramesPerSecond(), 0);  // no frame has ended yet

    auto frame = [&](double seconds) {
        timer.BeginFrame();
        clock.now += seconds;
        timer.EndFrame();
        timer.CountFrame();
    };
    // 25 ms frames, sampled once per frame: after 30 samples the rate is 40.
    for (int i = 0; i < 30; ++i) {
        frame(0.025);
        timer.FramesPerSecond();
    }
    EXPECT_EQ(timer.FramesPerSecond(), 40);

    for (int i = 0; i < 15; ++i) {
        frame(0.020);
        timer.FramesPerSecond();
    }
    EXPECT_EQ(timer.FramesPerSecond(), 44);  // half of each: 1 / 0.0225
    for (int i = 0; i < 15; ++i) {
        frame(0.020);
        timer.FramesPerSecond();
    }
    const int settled = timer.FramesPerSecond();
    EXPECT_EQ(settled, 50);

    // Samples are taken at most every 1/60 s: a quick frame right after one
    // does not move the average.
    frame(0.001);
    EXPECT_EQ(timer.FramesPerSecond(), settled);

    // Reopening the window starts the average again, from one sample.
    timer.Opened();
    EXPECT_EQ(timer.FramesPerSecond(), 30000);  // 1 / (0.001 / 30)
}

TEST(FramePacing, LimitLogsTheTargetInMilliseconds) {
    SetLogThreshold(LogLevel::Info);
    ::testing::internal::CaptureStdout();
    LimitFrameRate(60);
    LimitFrameRate(0);
    LimitFrameRate(-5);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "INFO: TIMER: Target time per frame: 16.667 milliseconds\n"
              "INFO: TIMER: Target time per frame: 0.000 milliseconds\n"
              "INFO: TIMER: Target time per frame: 0.000 milliseconds\n");
    EXPECT_EQ(FramesPerSecond(), 0);
    EXPECT_EQ(FrameSeconds(), 0.0f);
}

}  // namespace
}  // namespace quorin::core::platform
