/*
 * Checks that version text is parsed strictly into three numbers, and that an offered version is
 * ranked against the running one by its most significant differing number.
 */
#include "launcher/engine_version.h"

#include <gtest/gtest.h>

using namespace quorin::core;

namespace {

TEST(EngineVersionTest, ParsesExactlyThreeShortNumbers) {
    struct Case {
        const char* text;
        bool ok;
        EngineVersion value;
    };
    // Leading zeros are dropped, so "01.002.00003" gives 1, 2, 3; 99999 is still accepted where
    // 100000 is refused.
    const Case cases[] = {
        {"0.20.0", true, {0, 20, 0}},
        {"01.002.00003", true, {1, 2, 3}},
        {"99999.0.0", true, {99999, 0, 0}},
        {"100000.0.0", false, {}},
        {"1.2", false, {}},
        {"1.2.3.4", false, {}},
        {"1..3", false, {}},
        {".1.2.3", false, {}},
        {"1.2.3.", false, {}},
        {" 1.2.3", false, {}},
        {"1.2.3 ", false, {}},
        {"v1.2.3", false, {}},
        {"+1.2.3", false, {}},
        {"1.2.3-beta", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Starting from 7.8.9 shows that a refused text leaves the caller's value untouched, not
        // zeroed or half filled.
        EngineVersion out{7, 8, 9};
        EXPECT_EQ(ParseEngineVersion(c.text, out), c.ok) << c.text;
        const EngineVersion expected = c.ok ? c.value : EngineVersion{7, 8, 9};
        EXPECT_EQ(out.major, expected.major) << c.text;
        EXPECT_EQ(out.minor, expected.minor) << c.text;
        EXPECT_EQ(out.patch, expected.patch) << c.text;
    }
    EngineVersion parsed;
    ASSERT_TRUE(ParseEngineVersion("01.002.00003", parsed));
    EXPECT_EQ(parsed.Text(), "1.2.3");
    // Text() prints the fields as they stand, without a range check.
    EXPECT_EQ((EngineVersion{0, -1, 5}).Text(), "0.-1.5");
}

TEST(EngineVersionTest, ClassifiesByTheFirstNumberThatDiffers) {
    const EngineVersion running{0, 20, 0};
    struct Case {
        EngineVersion offered;
        UpdateKind kind;
    };
    // 0.19.9 is no update despite its higher patch, because the lower minor number decides first.
    const Case cases[] = {
        {{0, 20, 0}, UpdateKind::None},  {{0, 19, 9}, UpdateKind::None},
        {{0, 20, 1}, UpdateKind::Small}, {{0, 21, 0}, UpdateKind::Intermediate},
        {{1, 0, 0}, UpdateKind::Large},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyUpdate(running, c.offered), c.kind);
    // The patch falls from 5 to 0, yet the higher minor number already settles it.
    EXPECT_EQ(ClassifyUpdate({0, 20, 5}, {0, 21, 0}), UpdateKind::Intermediate);
    EXPECT_EQ(ClassifyUpdate({1, 0, 0}, {0, 99, 0}), UpdateKind::None);
}

}  // namespace
