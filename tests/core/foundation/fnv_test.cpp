/*
 * Checks the hash against fixed digests, for two seeds and through both the pointer and
 * string_view forms.
 */
#include "core/foundation/fnv.h"

#include <gtest/gtest.h>

using quorin::core::Fnv1a64;
using quorin::core::FnvSeed;

TEST(Fnv1a64, ZeroBytesGiveTheSeedBack) {
    EXPECT_EQ(Fnv1a64("", 0, FnvSeed), FnvSeed);
    // With length zero the null pointer is not read.
    EXPECT_EQ(Fnv1a64(nullptr, 0, 1234u), 1234u);
}

TEST(Fnv1a64, KnownDigestsFromBothSeeds) {
    EXPECT_EQ(Fnv1a64("abc", 3, FnvSeed), 0xe16801510db89efdull);
    EXPECT_EQ(Fnv1a64("abc", 3, 0xcbf29ce484222325ull), 0xe71fa2190541574bull);
    EXPECT_EQ(Fnv1a64(std::string_view("abc"), FnvSeed), 0xe16801510db89efdull);
}
