// The quality description: fifteen rows in a fixed order, values per preset.
#include "core/render/describe_quality.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quorin::core::DescribeQuality;
using quorin::core::QualityLevel;
using quorin::core::QualityProfile;
using quorin::core::QualitySetting;

namespace {

// Compared with the rows by index, so moving, adding or removing a row means changing this list
// and the value lists below together.
const char* const kIds[15] = {
    "antialiasing",     "view_distance",      "plant_distance",
    "lod_pixels",       "shadow_size",        "shadow_cascades",
    "shadow_distance",  "reflection_divisor", "geometry_memory",
    "window_cells",     "prefetch",           "resident",
    "upload_per_frame", "publish_per_frame",  "decorative_vegetation",
};

// Keeps just the value column, so a preset can be compared as one list and a mismatch prints every
// row.
std::vector<std::string> Values(const QualityProfile& profile) {
    std::vector<std::string> values;
    for (const QualitySetting& s : DescribeQuality(profile)) values.push_back(s.value);
    return values;
}

}  // namespace

TEST(DescribeQuality, PresetValuesInOrder) {
    EXPECT_EQ(Values(QualityProfile::For(QualityLevel::qualidade)),
              (std::vector<std::string>{"MSAA 4x", "320 m", "80 m", "1", "1024", "4", "250 m",
                                        "1/2", "512 MiB", "5 x 5", "1", "49 celulas / 1024 MiB",
                                        "16 MiB", "6 ms", "100%"}));
    EXPECT_EQ(Values(QualityProfile::For(QualityLevel::desempenho)),
              (std::vector<std::string>{"FXAA", "120 m", "30 m", "3", "512", "2", "60 m",
                                        "desligado", "128 MiB", "3 x 3", "1",
                                        "16 celulas / 256 MiB", "4 MiB", "2 ms", "50%"}));
    const std::vector<std::string> e = Values(QualityProfile::For(QualityLevel::equilibrado));
    // Spot checks on the middle preset: a fractional pixel count, a divisor shown as a fraction,
    // and a vegetation share shown as a percentage.
    EXPECT_EQ(e[3], "1.8");
    EXPECT_EQ(e[7], "1/4");
    EXPECT_EQ(e[14], "75%");
}

TEST(DescribeQuality, OffValuesAndFractions) {
    QualityProfile p = QualityProfile::For(QualityLevel::equilibrado);
    // The rows must follow the changed fields below, not the preset the profile started from.
    p.level = QualityLevel::personalizado;
    p.options.antialiasing = 0;
    p.options.shadowSize = 0;
    p.options.reflectionDivisor = 0;
    // A quarter is exact in binary, so the text shows the fraction in full, while a whole distance
    // such as 320 prints without decimals.
    p.options.viewDistance = 333.25f;
    p.streaming.publishPerFrame = 0.5f;
    p.vegetation = 0.3f;
    const std::vector<QualitySetting> rows = DescribeQuality(p);
    // Stops the test here if the count is wrong, since the loop indexes fifteen rows.
    ASSERT_EQ(rows.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(rows[i].id, kIds[i]);
        EXPECT_FALSE(rows[i].effect.empty());
        EXPECT_FALSE(rows[i].cost.empty());
        // Plain ASCII for clients that read it aloud or log it.
        for (const std::string* text : {&rows[i].value, &rows[i].effect, &rows[i].cost}) {
            // Read as unsigned, a byte from a multi-byte character is 128 or more and fails. As a
            // signed char it would be negative and slip through.
            for (unsigned char c : *text) EXPECT_LT(c, 0x80u) << rows[i].id;
        }
    }
    EXPECT_EQ(rows[0].value, "desligado");
    EXPECT_EQ(rows[1].value, "333.25 m");
    // The shadow size row uses a different ending for off than the antialiasing and reflection
    // rows, so the texts cannot be merged into one.
    EXPECT_EQ(rows[4].value, "desligada");
    EXPECT_EQ(rows[7].value, "desligado");
    EXPECT_EQ(rows[13].value, "0.5 ms");
    // 0.3 * 100 in single precision is 30.000001..., shown with six digits.
    EXPECT_EQ(rows[14].value, "30%");
    EXPECT_EQ(rows[0].effect, "serrilhado nas bordas");
    // The ratio is 25 cells to 9, about 2.78.
    EXPECT_EQ(rows[9].cost,
              "5 x 5 compoe 2,8x mais amostras que 3 x 3; a fisica nunca tem menos que 3 x 3");
    EXPECT_EQ(rows[14].effect, "plantas desenhadas (a cobertura pintada nao muda)");
}
