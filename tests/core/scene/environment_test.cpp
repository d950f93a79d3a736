/*
 * Checks the light and wind values derived from an Environment: colour by temperature, sun and
 * moon by hour, sunlight by height of the sun, and offsets by wind. Results that must repeat bit
 * for bit are compared exactly, the others within a tolerance.
 */
#include <gtest/gtest.h>

#include "core/foundation/libm.h"
#include "core/scene/scene.h"

namespace quorin::core {
namespace {

TEST(Environment, TemperatureTintAndSunColour) {
    Environment e;
    const Vector3 white = e.TemperatureTint(6500.0f);
    EXPECT_EQ(white.x, 1.0f);
    EXPECT_EQ(white.y, 1.0f);
    EXPECT_EQ(white.z, 1.0f);
    // Clamping of the black body: below 1000 K and above 40000 K nothing changes.
    const Vector3 a = e.TemperatureTint(500.0f), b = e.TemperatureTint(1000.0f);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.z, b.z);
    const Vector3 c = e.TemperatureTint(50000.0f), d = e.TemperatureTint(40000.0f);
    EXPECT_EQ(c.x, d.x);
    // Blue is cut off entirely at 1900 K and has come back by 2000 K.
    EXPECT_EQ(e.TemperatureTint(1900.0f).z, 0.0f);
    EXPECT_GT(e.TemperatureTint(2000.0f).z, 0.0f);
    for (float k : {1000.0f, 1900.0f, 3000.0f, 6600.0f, 12000.0f, 40000.0f}) {
        const Vector3 t = e.TemperatureTint(k);
        EXPECT_LE(t.x, 2.0f);
        EXPECT_LE(t.y, 2.0f);
        EXPECT_LE(t.z, 2.0f);
        const Vector3 s = e.SunColorLinear(k);
        // The weights are those of Rec. 709 luminance, so temperature may shift the colour of the
        // sun but not its brightness.
        EXPECT_NEAR((0.2126f * s.x + 0.7152f * s.y) + 0.0722f * s.z, 1.0f, 1e-5f) << k;
    }
}

TEST(Environment, SunAndMoonFollowTheHour) {
    Environment e;
    e.hour = 6.0f;
    EXPECT_NEAR(e.SunDirection().y, 0.0f, 1e-6f);
    e.hour = 12.0f;
    // 0.819152 is the sine of 55 degrees, the height of the sun at noon.
    EXPECT_NEAR(e.SunDirection().y, 0.819152f, 1e-5f);
    const Vector3 moon = e.MoonDirection();
    EXPECT_NEAR(moon.y, -0.819152f, 1e-5f);
    e.hour = 0.0f;
    EXPECT_NEAR(e.SunDirection().y, -0.819152f, 1e-5f);
    Environment later;
    later.hour = 24.0f;
    const Vector3 sun24 = later.SunDirection();
    // The moon at 12 h stands exactly where the sun does at 24 h.
    EXPECT_EQ(moon.x, sun24.x);
    EXPECT_EQ(moon.z, sun24.z);
}

TEST(Environment, PhysicalSunlightBelowTheHorizonIsHalfTheSky) {
    Environment e;
    e.hour = 0.0f;
    e.sunIntensity = 1.5f;
    const Vector3 out = e.PhysicalSunIrradiance();
    const float pi = 3.1415927f;
    const float k[3] = {quorin_libm_powf(0.18483412f, 2.4f), quorin_libm_powf(0.24170616f, 2.4f),
                        quorin_libm_powf(0.37440762f, 2.4f)};
    // Keep this order of multiplication: the comparison is exact, and another grouping could round
    // differently.
    EXPECT_EQ(out.x, (1.5f * pi * k[0]) * 0.5f);
    EXPECT_EQ(out.y, (1.5f * pi * k[1]) * 0.5f);
    EXPECT_EQ(out.z, (1.5f * pi * k[2]) * 0.5f);
    e.hour = 12.0f;
    const Vector3 day = e.PhysicalSunIrradiance();
    EXPECT_GT(day.x, out.x);
    EXPECT_GT(day.y, out.y);
}

TEST(Environment, WindOffsets) {
    Environment e;
    e.windStrength = 0.0f;
    const Vector2 still = e.RainDrift(3.0f);
    EXPECT_EQ(still.x, 0.0f);
    EXPECT_EQ(still.y, 0.0f);
    e.windStrength = 1.0f;
    e.windDirection = 0.0f;
    const Vector2 sway = e.PlantSway();
    EXPECT_EQ(sway.x, 0.131590277f);
    EXPECT_EQ(sway.y, 0.0f);
}

}  // namespace
}  // namespace quorin::core
