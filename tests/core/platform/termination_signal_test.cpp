// SIGTERM is noted once per arrival, and the handler that was there before
// (the window layer's close request) still runs; watching twice does not
// chain the note to itself.
#include "core/platform/termination_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> gEarlier{0};

void Earlier(int) { gEarlier.fetch_add(1); }

TEST(TerminationSignal, ASigtermIsNotedOnceAndTheEarlierHandlerStillRuns) {
    struct sigaction earlier {};
    earlier.sa_handler = &Earlier;
    sigemptyset(&earlier.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGTERM, &earlier, &saved), 0);
    EXPECT_FALSE(quorin::core::platform::TakeTermination());
    quorin::core::platform::WatchForTermination();
    quorin::core::platform::WatchForTermination();
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(gEarlier.load(), 1);
    EXPECT_TRUE(quorin::core::platform::TakeTermination());
    EXPECT_FALSE(quorin::core::platform::TakeTermination());
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_EQ(gEarlier.load(), 2);
    EXPECT_TRUE(quorin::core::platform::TakeTermination());
    ::sigaction(SIGTERM, &saved, nullptr);
}

}  // namespace
