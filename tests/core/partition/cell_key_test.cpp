/*
 * Checks how world metres become cell keys and how keys turn into names and back, with border,
 * non-finite and malformed inputs.
 */
#include "core/partition/cell_key.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorin::core::partition;

TEST(CellKey, CellAtFollowsTheCellBorders) {
    struct Case {
        float x, z;
        CellKey want;
    };
    // Cell k runs from 256k - 128 up to but not including 256k + 128, so 128 m is already cell 1,
    // and (-8320 + 128) / 256 = -32 puts -8320 m on the very edge of the first cell.
    const Case cases[] = {
        {-128.0f, -128.0f, {0, 0}}, {127.9f, 0.0f, {0, 0}},         {128.0f, 0.0f, {1, 0}},
        {-128.01f, 0.0f, {-1, 0}},  {-8320.0f, 8063.0f, {-32, 31}}, {0.0f, 383.9f, {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CellAt(c.x, c.z), c.want) << c.x << "," << c.z;
    }
}

TEST(CellKey, CellAtOfNonFiniteOrHugeLiesOutsideEveryExtent) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
    for (float v : bad) {
        EXPECT_FALSE(ValidCellKey(CellAt(v, 0.0f))) << v;
        EXPECT_FALSE(ValidCellKey(CellAt(0.0f, v))) << v;
    }
}

TEST(CellKey, NamesRoundTripAndOnlyCanonicalFormsParse) {
    EXPECT_EQ(CellName({-32, 31}), "-32_31");
    EXPECT_EQ(CellName({31, -32}), "31_-32");
    EXPECT_EQ(CellName({0, 0}), "0_0");
    for (int x = -32; x <= 31; ++x) {
        // Nine steps of 7 lead from -32 exactly to 31, so both ends of the range are tried.
        for (int z = -32; z <= 31; z += 7) {
            // Starts outside the valid range, so a parse that succeeds without writing the key is
            // caught.
            CellKey key{99, 99};
            ASSERT_TRUE(ParseCellName(CellName({x, z}), key));
            EXPECT_EQ(key, (CellKey{x, z}));
        }
    }
    const char* refused[] = {
        "-33_0",         "32_0",           "1_2_3", "1",    "_1",   "1_",   "a_b",
        "+3_4",          "03_4",           "-0_0",  " 1_2", "1_2 ", "1_ 2", "",
        "99999999999_0", "0_-99999999999", "-_1"};
    for (const char* text : refused) {
        CellKey key;
        EXPECT_FALSE(ParseCellName(text, key)) << text;
    }
}
