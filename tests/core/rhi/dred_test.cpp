// The operations a device-removal report shows around the one that did not
// finish.

#include "core/rhi/d3d12/dred.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using quorin::core::rhi::d3d12::BreadcrumbText;

TEST(Breadcrumbs, ShowThreeBeforeAndSevenAfterTheUnfinishedOperation) {
    std::vector<std::uint32_t> operations(20);
    for (std::uint32_t i = 0; i < operations.size(); ++i) operations[i] = 100 + i;
    const struct {
        std::uint32_t count, last;
        const char* text;
    } cases[] = {
        {20, 5, " 102 103 104 [105] 106 107 108 109 110 111 112"},
        {20, 0, " [100] 101 102 103 104 105 106 107"},
        {20, 1, " 100 [101] 102 103 104 105 106 107 108"},
        {8, 6, " 103 104 105 [106] 107"},
        {20, 19, " 116 117 118 [119]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BreadcrumbText(operations.data(), c.count, c.last), c.text)
            << c.count << " " << c.last;
    }
    EXPECT_EQ(BreadcrumbText(nullptr, 20, 5), "");
}

TEST(Breadcrumbs, NeverOutgrowTheLogLineNorWrapAtTheEnds) {
    // Ten-digit codes: the text stops after passing 243 bytes, within 255.
    const std::vector<std::uint32_t> wide(64, 4000000000u);
    const std::string text = BreadcrumbText(wide.data(), 64, 30);
    EXPECT_LE(text.size(), 255u);
    EXPECT_NE(text.find(" [4000000000]"), std::string::npos);
    EXPECT_EQ(text.rfind(" 4000000000"), text.size() - 11);

    // A last index near the top of the range: the window neither wraps to 0
    // nor reads past the count.
    const std::vector<std::uint32_t> few = {7, 8, 9};
    EXPECT_EQ(BreadcrumbText(few.data(), 3, 0xFFFFFFFFu), "");
}
