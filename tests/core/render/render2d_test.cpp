// Segment counts of the half-pixel chord rule, without a GPU.
#include "core/render/render2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace quorin::core::render2d;

TEST(ChordRule, SegmentCountsAndTheirFallbacks) {
    // The step keeps the sagitta r(1 - cos(step/2)) at half a pixel.
    for (float r : {1.0f, 10.0f, 100.0f, 1000.0f}) {
        const double step = ChordStep(r);
        EXPECT_NEAR(r * (1.0 - std::cos(step / 2.0)), 0.5, 1e-3) << r;
    }
    // A 90-degree sweep at radius 100: a quarter of the full-circle count.
    const int full = static_cast<int>(std::ceil(6.2831853 / ChordStep(100.0f)));
    EXPECT_EQ(ChordSegments(100.0f, 90.0f, 1.0f, 1), full / 4);
    EXPECT_EQ(ChordSegments(100.0f, 90.0f, 4.0f, 4), full / 4);
    EXPECT_EQ(ChordSegments(100.0f, 90.0f, 2.0f, 4), full / 2);
    // Below 0.25 the step is NaN, at 0.25 and for huge radii it is 0: such
    // counts, and counts truncated to zero, take the fallback.
    struct Case {
        float radius;
        float degrees;
    };
    for (const Case c : {Case{0.1f, 90.0f}, Case{0.25f, 360.0f}, Case{1e30f, 90.0f},
                         Case{5.0f, 0.5f}, Case{std::nanf(""), 90.0f}}) {
        EXPECT_EQ(ChordSegments(c.radius, c.degrees, 1.0f, 3), 3) << c.radius << " " << c.degrees;
    }
}

TEST(ChordRule, DepthStepIsOneTwentyThousandth) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &kDepthStep, sizeof bits);
    EXPECT_EQ(bits, 0x3851B717u);
}
