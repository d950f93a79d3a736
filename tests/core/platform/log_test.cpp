/*
 * Captures standard output to check which log messages are printed, with what prefix and how much
 * of their text, and then checks the wall clock and local time text. The log threshold is shared
 * by the whole process, so the fixture puts it back to Info after each of its tests. The Fatal
 * test needs a child process, because that level ends the process once its line is out. The clock
 * tests use wide limits so that a busy machine does not fail them.
 */
#include "core/platform/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/wall_clock.h"

using namespace quorin::core::platform;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Restores the process-wide threshold whatever a test did to it.
class LogTest : public testing::Test {
protected:
    void TearDown() override { SetLogThreshold(LogLevel::Info); }
};

}  // namespace

TEST_F(LogTest, DefaultThresholdAndPrefixes) {
    // Reads the default before anything sets it. The check holds in any test order because
    // TearDown puts the same value back.
    EXPECT_EQ(LogThreshold(), LogLevel::Info);
    CaptureStdout();
    LogMessage(LogLevel::Debug, "DISPLAY: escondido %d", 1);
    LogMessage(LogLevel::Info, "DISPLAY: valor %d", 5);
    LogMessage(LogLevel::Warning, "WINDOW: %s e %lld e %zu", "texto", 7LL, size_t{9});
    LogMessage(LogLevel::Error, "AUDIO: 100%% falhou");
    EXPECT_EQ(GetCapturedStdout(),
              "INFO: DISPLAY: valor 5\n"
              "WARNING: WINDOW: texto e 7 e 9\n"
              "ERROR: AUDIO: 100% falhou\n");

    // With threshold 0, level 0 and the out-of-range level 7 are printed without a prefix, while
    // -1 is below the threshold and is dropped. Threshold and prefix are thus separate decisions.
    SetLogThreshold(static_cast<LogLevel>(0));
    CaptureStdout();
    LogMessage(static_cast<LogLevel>(0), "zero");
    LogMessage(LogLevel::Trace, "t");
    LogMessage(LogLevel::Debug, "d");
    LogMessage(static_cast<LogLevel>(7), "sete");
    LogMessage(static_cast<LogLevel>(-1), "abaixo");
    EXPECT_EQ(GetCapturedStdout(), "zero\nTRACE: t\nDEBUG: d\nsete\n");
}

TEST_F(LogTest, ThresholdDropsLowerLevelsAndAHighOneSparesFatal) {
    SetLogThreshold(LogLevel::Error);
    CaptureStdout();
    LogMessage(LogLevel::Warning, "fora");
    LogMessage(LogLevel::Error, "dentro");
    EXPECT_EQ(GetCapturedStdout(), "ERROR: dentro\n");

    SetLogThreshold(static_cast<LogLevel>(7));
    CaptureStdout();
    // A message below the threshold is dropped before its level has any effect, so even Fatal
    // returns here.
    for (int level = 1; level <= 6; ++level) LogMessage(static_cast<LogLevel>(level), "nada");
    EXPECT_EQ(GetCapturedStdout(), "");  // and Fatal did not end the process
}

// The text after the prefix holds at most 244 bytes, and a UTF-8 character is kept whole or left
// out. With 243 bytes before it, the two-byte "é" would end at 245 and is dropped; with 242 it
// ends at 244 and stays. The four-byte character after 241 bytes would also reach 245, so all of
// it goes.
TEST_F(LogTest, LongMessagesAreCutAfterFormatting) {
    const std::string a300(300, 'a');
    // A conversion beyond the cut of the format text still expands safely:
    // the format is never cut, only what it produced.
    const std::string longFormat = std::string(243, 'x') + "%d%s";
    struct Case {
        std::string expanded;
        std::string printed;
    };
    std::vector<Case> cases = {
        {a300, std::string(244, 'a')},
        {std::string(244, 'b'), std::string(244, 'b')},
        // "é" would straddle the limit: it goes whole.
        {std::string(243, 'c') + "é", std::string(243, 'c')},
        {std::string(242, 'c') + "é", std::string(242, 'c') + "é"},
        // A four-byte character whose last byte is the peeked one.
        {std::string(241, 'd') + "\xF0\x9F\x98\x80", std::string(241, 'd')},
        {"", ""},
    };
    for (const Case& c : cases) {
        CaptureStdout();
        LogMessage(LogLevel::Info, "%s", c.expanded.c_str());
        EXPECT_EQ(GetCapturedStdout(), "INFO: " + c.printed + "\n");
    }
    CaptureStdout();
    // The format expands to 243 x's, then "12", then "zzz". The limit of 244 leaves room for one
    // more byte, so the "1" is the last one printed.
    LogMessage(LogLevel::Warning, longFormat.c_str(), 12, "zzz");
    EXPECT_EQ(GetCapturedStdout(), "WARNING: " + std::string(243, 'x') + "1\n");
}

TEST_F(LogTest, LinesOfManyThreadsNeverMix) {
    CaptureStdout();
    std::vector<std::thread> threads;
    // Each thread fills its tail with its own letter, so a line that mixes two threads shows a
    // number and letters that disagree. A message here is at most 122 bytes, well under the limit,
    // so a short tail cannot be blamed on the cut.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                LogMessage(LogLevel::Info, "JOBS: fio %d linha %d %s", t, i,
                           std::string(100, static_cast<char>('a' + t)).c_str());
            }
        });
    }
    // All threads must finish before the capture is read, or late lines would be missing from the
    // count.
    for (std::thread& t : threads) t.join();
    std::istringstream out(GetCapturedStdout());
    std::string line;
    int count = 0;
    while (std::getline(out, line)) {
        ++count;
        ASSERT_EQ(line.rfind("INFO: JOBS: fio ", 0), 0u) << line;
        // The prefix checked above is 16 characters long, so index 16 is the thread's single
        // digit. This works for up to ten threads.
        const int t = line[16] - '0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 8);
        EXPECT_EQ(line.substr(line.size() - 100), std::string(100, static_cast<char>('a' + t)));
    }
    EXPECT_EQ(count, 8 * 200);
}

TEST(LogDeathTest, FatalPrintsThenExitsWithStatus1) {
    // In this style the child runs the test binary afresh instead of continuing from a fork, which
    // matters because other tests in this program start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child sends its standard output to standard error so the matcher sees it.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            LogMessage(LogLevel::Fatal, "WINDOW: sem contexto %d", 3);
        },
        testing::ExitedWithCode(1), "FATAL: WINDOW: sem contexto 3\n");
}

TEST(WallClock, CountsFromLoadAndRestartsAtZero) {
    // Read before StartWallClock on purpose: the clock already counts without it. The upper limit
    // only rules out an absurd start point, such as the time since boot of a long-running machine.
    const double sinceLoad = WallSeconds();
    EXPECT_GE(sinceLoad, 0.0);
    EXPECT_LT(sinceLoad, 600.0);
    StartWallClock();
    const double a = WallSeconds();
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double b = WallSeconds();
    // The sleep is 20 ms and 15 ms is enough, which leaves room for timer rounding. There is no
    // upper limit, since a sleep may last longer.
    EXPECT_GE(b - a, 0.015);
    double last = b;
    for (int i = 0; i < 10000; ++i) {
        const double now = WallSeconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(WallClock, LocalTimeTextFollowsTheFormat) {
    const std::string time = LocalTimeText("%H:%M:%S");
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    EXPECT_EQ(LocalTimeText("%Y").size(), 4u);
    // A result that does not fit gives an empty text, not a shortened one.
    EXPECT_EQ(LocalTimeText(std::string(70, 'x').c_str()), "");
}
