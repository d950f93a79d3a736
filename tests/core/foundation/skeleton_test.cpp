/*
 * Checks that a new TempDir names an existing path.
 */
#include <gtest/gtest.h>
#include "tests/support/test_support.h"
TEST(Skeleton, TempDirWorks) { quorin::test::TempDir d; EXPECT_TRUE(std::filesystem::exists(d.Path())); }
