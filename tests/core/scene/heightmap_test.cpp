// Heightmap application: validation, resampling, peak keeping and range.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/scene/heightmap.h"

namespace quorin::core {
namespace {

const std::string kImage =
    "Heightmap inv\xc3\xa1lido: imagem de 2 a 4096 px; alturas entre -4000 e 8000 m, com "
    "m\xc3\xadnimo menor que m\xc3\xa1ximo.";
const std::string kSamples = "O heightmap cont\xc3\xa9m alturas inv\xc3\xa1lidas.";

// Each row breaks one rule, and a refusal must leave revision and resolution alone. The error
// starts as "x" so that the message has to be written over it, not appended.
TEST(Heightmap, RefusalsLeaveTheTerrainAsItWas) {
    struct Case { int w, h; std::size_t count; float low, high, sample; const std::string* msg; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows are, in order: width above 4096, width below 2, five samples for four pixels, low
    // equal to high, low under -4000, a NaN height, a sample just above 1 and a NaN sample.
    const Case cases[] = {
        {4097, 2, 4097 * 2, 0, 1, 0, &kImage}, {1, 2, 2, 0, 1, 0, &kImage},
        {2, 2, 5, 0, 1, 0, &kImage},           {2, 2, 4, 3, 3, 0, &kImage},
        {2, 2, 4, -4001, 1, 0, &kImage},       {2, 2, 4, 0, nan, 0, &kImage},
        {2, 2, 4, 0, 1, 1.0000001f, &kSamples}, {2, 2, 4, 0, 1, nan, &kSamples},
    };
    for (const Case& c : cases) {
        Terrain t;
        t.Fill([](float, float) { return 1.0f; });
        const auto before = t.revision;
        std::string error = "x";
        EXPECT_FALSE(ApplyHeightmap(t, std::vector<float>(c.count, c.sample), c.w, c.h, c.low,
                                    c.high, error));
        EXPECT_EQ(error, *c.msg) << c.w << " " << c.count;
        EXPECT_EQ(t.revision, before);
        EXPECT_EQ(t.samples, 177);
    }
    Terrain t;
    std::string error;
    // Both ends of the height range are inclusive.
    EXPECT_TRUE(ApplyHeightmap(t, std::vector<float>(4, 0.0f), 2, 2, -4000.0f, 8000.0f, error));
    EXPECT_TRUE(error.empty());
}

TEST(Heightmap, SmallImageKeepsResolutionAndInterpolatesCorners) {
    Terrain t;
    std::string error;
    ASSERT_TRUE(ApplyHeightmap(t, {0.0f, 1.0f, 0.0f, 0.0f}, 2, 2, 0.0f, 8.0f, error));
    ASSERT_EQ(t.samples, 177);
    EXPECT_EQ(t.heights[0], 0.0f);
    EXPECT_EQ(t.heights[176], 8.0f);
    // Sample 88 of 0 to 176 is the exact middle, where the four corners weigh the same: (0 + 1 + 0
    // + 0) / 4 * 8 = 2.
    EXPECT_FLOAT_EQ(t.heights[88 * 177 + 88], 2.0f);
}

TEST(Heightmap, HeightRangeIsAtLeastFourMetres) {
    struct Case { float low, high, min, max; };
    // A range under 4 m grows upwards, 10 to 12 becoming 10 to 14, unless that would pass 8000:
    // 7999 to 8000 grows downwards to 7996 instead. The samples still follow low, not the widened
    // minimum.
    for (const Case c : {Case{10, 12, 10, 14}, Case{7999, 8000, 7996, 8000}, Case{-5, 20, -5, 20}}) {
        Terrain t;
        std::string error;
        ASSERT_TRUE(ApplyHeightmap(t, std::vector<float>(4, 0.0f), 2, 2, c.low, c.high, error));
        EXPECT_EQ(t.minHeight, c.min);
        EXPECT_EQ(t.maxHeight, c.max);
        EXPECT_EQ(t.heights[100], c.low);  // black is low
    }
}

TEST(Heightmap, LargeImagesStopAt2048AndKeepPartOfAPeak) {
    Terrain t;
    std::string error;
    std::vector<float> image(3000 * 1000, 0.0f);
    ASSERT_TRUE(ApplyHeightmap(t, image, 3000, 1000, 0.0f, 1.0f, error));
    EXPECT_EQ(t.samples, 2048);

    Terrain p;
    // 4095 pixels span 4094 steps and 2048 samples span 2047, which makes exactly two pixels per
    // cell.
    std::vector<float> black(4095u * 4095u, 0.0f);
    // Grid sample (100, 200) lies on pixel (200, 400): two pixels per cell.
    black[400u * 4095u + 200u] = 1.0f;
    ASSERT_TRUE(ApplyHeightmap(p, black, 4095, 4095, 0.0f, 1.0f, error));
    ASSERT_EQ(p.samples, 2048);
    // Reading just the pixel under the sample would give 1. Half shows that its dark neighbours
    // count as well, while samples one cell away stay at 0.
    EXPECT_FLOAT_EQ(p.heights[200u * 2048u + 100u], 0.5f);
    EXPECT_EQ(p.heights[200u * 2048u + 101u], 0.0f);
    EXPECT_EQ(p.heights[201u * 2048u + 100u], 0.0f);
}

}  // namespace
}  // namespace quorin::core
