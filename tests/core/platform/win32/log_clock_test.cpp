// The log and the wall clock on Windows: lines reach standard output with
// their level prefixes through the C runtime, and the clock reads the
// performance counter from its epoch.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/platform/log.h"
#include "core/platform/wall_clock.h"

namespace quorin::core::platform {
namespace {

TEST(WindowsLog, LinesCarryTheirPrefixesAndTheThresholdHolds) {
    testing::internal::CaptureStdout();
    LogMessage(LogLevel::Debug, "DISPLAY: escondido %d", 1);
    LogMessage(LogLevel::Info, "DISPLAY: valor %d e %s", 5, "a\xC3\xA7\xC3\xA3o");
    LogMessage(LogLevel::Error, "AUDIO: 100%% falhou");
    SetLogThreshold(LogLevel::Error);
    LogMessage(LogLevel::Warning, "fora");
    SetLogThreshold(LogLevel::Info);
    // UTF-8 text passes through unchanged, whatever the console's code page.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "INFO: DISPLAY: valor 5 e a\xC3\xA7\xC3\xA3o\n"
              "ERROR: AUDIO: 100% falhou\n");
}

TEST(WindowsWallClock, CountsWithThePerformanceCounterFromItsEpoch) {
    EXPECT_GT(PerformanceFrequency(), 0);
    StartWallClock();
    const double a = WallSeconds();
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 0.5);
    const std::int64_t before = PerformanceCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double b = WallSeconds();
    const std::int64_t after = PerformanceCounter();
    EXPECT_GE(b - a, 0.025);
    // The clock and the counter agree on the time slept (a loaded machine may
    // pause the test between the readings).
    const double counted =
        static_cast<double>(after - before) / static_cast<double>(PerformanceFrequency());
    EXPECT_NEAR(b - a, counted, 0.02);
    double last = b;
    for (int i = 0; i < 10000; ++i) {
        const double now = WallSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
}  // namespace quorin::core::platform
