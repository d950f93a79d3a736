// The inspector's number text.

#include "studio/viewport/objects.h"

#include <gtest/gtest.h>

#include <string>

namespace quorin::editor {
namespace {

// Runs Fmt over a table of values and decimal counts and compares the exact text, so rounding, the
// comma and the sign are pinned together; the minus stays even when -0.04 rounds to "-0,0".
TEST(FmtTest, DecimalCommaRoundedWithItsSign) {
    struct Case {
        float value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.5f, 2, "2,50"},   {-0.04f, 1, "-0,0"}, {0.5f, 1, "0,5"}, {1234567.0f, 0, "1234567"},
        {0.125f, 2, "0,12"}, {-3.75f, 1, "-3,8"}, {15.0f, 0, "15"}, {1.0f / 3.0f, 3, "0,333"},
    };
    for (const Case& c : cases) {
        const std::string got = Fmt(c.value, c.decimals);
        EXPECT_EQ(got, c.text) << c.value << " " << c.decimals;
        EXPECT_EQ(got.find('.'), std::string::npos);
    }
}

}  // namespace
}  // namespace quorin::editor
