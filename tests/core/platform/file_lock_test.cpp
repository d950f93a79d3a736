// Two holders of one lock file take turns; the lock goes with its holder.
#include "core/platform/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/test_support.h"

namespace quorin::core::platform {
namespace {

TEST(ExclusiveFileLock, SecondHolderWaitsForTheFirst) {
    test::TempDir dir;
    const auto file = dir / "pacote.lock";
    std::string error;
    // Held by pointer so that the lock can be destroyed midway, while the other thread is waiting.
    auto first = std::make_unique<ExclusiveFileLock>();
    ASSERT_TRUE(first->Lock(file, error)) << error;
    EXPECT_TRUE(first->Held());

    std::atomic<bool> entered{false};
    std::thread second([&] {
        // The thread needs a lock object of its own, since the contest is between two holders of
        // one file.
        ExclusiveFileLock lock;
        std::string e;
        if (lock.Lock(file, e)) entered = true;
    });
    // This gives the thread time to reach Lock; if it did not block there, entered would already
    // be true.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered.load());
    first.reset();  // the destructor gives the lock up
    second.join();
    EXPECT_TRUE(entered.load());

    // The file can be locked again after both earlier holders are gone.
    ExclusiveFileLock again;
    ASSERT_TRUE(again.Lock(file, error)) << error;
    again.Unlock();
    EXPECT_FALSE(again.Held());
    again.Unlock();  // nothing held: nothing happens
}

TEST(ExclusiveFileLock, MissingFolderIsNamedInTheError) {
    test::TempDir dir;
    ExclusiveFileLock lock;
    std::string error;
    EXPECT_FALSE(lock.Lock(dir / "nada" / "x.lock", error));
    EXPECT_FALSE(lock.Held());
    EXPECT_NE(error.find("x.lock"), std::string::npos);
    // A result of 0 from rfind means that the message begins with this text.
    EXPECT_EQ(error.rfind("Não foi possível abrir a trava ", 0), 0u);
}

}  // namespace
}  // namespace quorin::core::platform
