#include "core/platform/system_entropy.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <vector>

using quorin::core::platform::SystemEntropy;

TEST(SystemEntropy, FillsEveryByteWithFreshValues) {
    std::array<unsigned char, 32> a{}, b{};
    ASSERT_TRUE(SystemEntropy(a.data(), a.size()));
    ASSERT_TRUE(SystemEntropy(b.data(), b.size()));
    EXPECT_NE(a, b);

    // Large enough for the kernel to hand it out in pieces: every byte value
    // shows up, and the tail is filled as well as the head.
    std::vector<unsigned char> big(1u << 20, 0);
    ASSERT_TRUE(SystemEntropy(big.data(), big.size()));
    std::bitset<256> seen;
    for (unsigned char c : big) seen.set(c);
    EXPECT_EQ(seen.count(), 256u);
    int zeroTail = 0;
    for (std::size_t i = big.size() - 64; i < big.size(); ++i) zeroTail += big[i] == 0;
    EXPECT_LT(zeroTail, 8);

    EXPECT_TRUE(SystemEntropy(nullptr, 0));
}
