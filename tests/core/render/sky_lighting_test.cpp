// Sky lighting without a GPU: the procedural sky model, its projection, the
// octahedral map layout, panorama reduction, the sun clip, projection and
// prefiltering of panoramas, and a pinned digest that every build and process
// must reproduce bit for bit.
#include "core/render/sky_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/foundation/fnv.h"
#include "core/render/panorama.h"
#include "core/rhi/image.h"

using namespace quorin::core;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Inverts the sRGB curve, with the straight segment below 0.04045 and the power segment above it.
// For example, the byte 128 gives 128 / 255 = 0.502, which decodes to about 0.216.
float Decode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Builds a panorama with rows stored one after another and three floats per texel. Sizes must not
// be negative here, so tests that need broken dimensions spoil the fields afterwards.
SkyPanorama Uniform(int w, int h, float r, float g, float b) {
    SkyPanorama p;
    p.width = w;
    p.height = h;
    p.texels.resize(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t t = 0; t < p.texels.size(); t += 3) {
        p.texels[t] = r;
        p.texels[t + 1] = g;
        p.texels[t + 2] = b;
    }
    return p;
}

// Overwrites one texel without a bounds check, so x and y must lie inside the panorama. In a 128
// wide one, texel (40, 10) starts at float (10 * 128 + 40) * 3 = 3960.
void SetTexel(SkyPanorama& p, int x, int y, float r, float g, float b) {
    float* t = p.texels.data() + (static_cast<std::size_t>(y) * p.width + x) * 3;
    t[0] = r;
    t[1] = g;
    t[2] = b;
}

// Pixels start zeroed and are allocated with calloc, and the caller hands them back through
// FreeImage. The caller also has to pick bytesPerPixel to suit the format, since nothing here
// checks that the two agree.
Image MakeImage(int w, int h, int format, std::size_t bytesPerPixel) {
    Image image;
    image.width = w;
    image.height = h;
    image.mipmaps = 1;
    image.format = format;
    image.data = std::calloc(static_cast<std::size_t>(w) * h, bytesPerPixel);
    return image;
}

// With zero sun irradiance the ground is lit by the sky alone, so tests can compare sky terms
// directly or subtract this result to isolate the sun's share.
SkyLightingInput NoSun(float albedo) {
    SkyLightingInput input;
    input.groundAlbedo = Vector3{albedo, albedo, albedo};
    input.sunIrradiance = Vector3{};
    input.sunHeight = 0.0f;
    return input;
}

ProceduralSky Noon() {
    ProceduralSky sky;
    // Unit length: 0.09 + 0.81 + 0.1 = 1.
    sky.sunDirection = Vector3{0.3f, 0.9f, 0.316227766f};
    return sky;
}

ProceduralSky Dusk() {
    ProceduralSky sky;
    // Practically unit length and about 5.7 degrees above the horizon towards +X, so -X is the
    // side facing away from the sun.
    sky.sunDirection = Vector3{0.995f, 0.0998f, 0.0f};
    sky.dusk = 1.0f;
    sky.atmosphere = 0.3f;
    return sky;
}

ProceduralSky Night() {
    ProceduralSky sky;
    sky.sunDirection = Vector3{0.0f, -0.8f, 0.6f};
    sky.night = 1.0f;
    sky.sunStrength = 0.0f;
    return sky;
}

// The centre of the square is straight up, and all four corners fold together into straight down.
TEST(Octahedral, FixedPointsOfTheMap) {
    const Vector3 up = OctahedralDirection(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(up.y, 1.0f);
    EXPECT_NEAR(up.x, 0.0f, 1e-7f);
    EXPECT_NEAR(up.z, 0.0f, 1e-7f);
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& c : corners) {
        const Vector3 d = OctahedralDirection(c[0], c[1]);
        EXPECT_NEAR(d.x, 0.0f, 1e-7f) << c[0] << "," << c[1];
        EXPECT_FLOAT_EQ(d.y, -1.0f) << c[0] << "," << c[1];
        EXPECT_NEAR(d.z, 0.0f, 1e-7f) << c[0] << "," << c[1];
    }
    const Vector2 uv = OctahedralUv(0, 1, 0);
    EXPECT_FLOAT_EQ(uv.x, 0.5f);
    EXPECT_FLOAT_EQ(uv.y, 0.5f);
}

TEST(Octahedral, DirectionsSurviveTheRoundTrip) {
    // The set covers both hemispheres as well as the horizon, where the map folds. Several vectors
    // are not of unit length, such as (-1, -1, -1), so the result is compared with the normalised
    // input.
    const Vector3 directions[] = {
        {1, 0, 0},   {0, 0, -1}, {0.3f, 0.8f, -0.5f}, {-0.6f, -0.7f, 0.2f}, {0.1f, -0.2f, -0.97f},
        {-1, -1, -1}};
    for (const Vector3& d : directions) {
        const Vector2 uv = OctahedralUv(d.x, d.y, d.z);
        ASSERT_GE(uv.x, 0.0f);
        ASSERT_LE(uv.x, 1.0f);
        const Vector3 back = OctahedralDirection(uv.x, uv.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        EXPECT_NEAR(back.x, d.x / length, 1e-5f);
        EXPECT_NEAR(back.y, d.y / length, 1e-5f);
        EXPECT_NEAR(back.z, d.z / length, 1e-5f);
    }
}

// Levels are stored largest first, each half the size of the one before: 128, 64, 32, 16, 8 and 4
// texels a side, with four floats per texel. Level 5 therefore starts after 16384 + 4096 + 1024 +
// 256 + 64 = 21824 texels.
TEST(EnvironmentMapLayout, LevelsFollowEachOther) {
    EnvironmentMap map;
    EXPECT_EQ(map.Texel(0, 0, 0), nullptr);  // no map
    map.texels.resize(EnvironmentMap::kTexelCount * 4);
    EXPECT_EQ(EnvironmentMap::LevelSize(5), 4);
    EXPECT_EQ(map.Texel(5, 0, 0) - map.texels.data(), 21824 * 4);
    // The last texel of the last level is also the last of the array: 21824 + 3 * 4 + 3 = 21839,
    // one less than the total.
    EXPECT_EQ(map.Texel(5, 3, 3) - map.texels.data(), (EnvironmentMap::kTexelCount - 1) * 4);
    EXPECT_EQ(map.Texel(1, 2, 1) - map.texels.data(), (128 * 128 + 2 + 64) * 4);
    // Level 5 is 4 wide, so x = 4 is just past its edge. It has to give null, as do levels outside
    // 0 to 5, instead of a pointer into a neighbouring level or beyond the array.
    EXPECT_EQ(map.Texel(5, 4, 0), nullptr);
    EXPECT_EQ(map.Texel(6, 0, 0), nullptr);
    EXPECT_EQ(map.Texel(-1, 0, 0), nullptr);
}

TEST(ProceduralSkyModel, NightIsTheNightColoursWithoutGlow) {
    ProceduralSky sky = Night();
    sky.sunDirection = Vector3{1, 0, 0};  // even a sun on the horizon gives no glow at night
    const Vector3 zenith = ProceduralSkyRadiance(sky, 0, 1, 0);
    // The night colours are sRGB values, scaled first, then decoded and halved. Red and green land
    // on the straight part of the curve (0.020 * 0.75 = 0.015), blue on the power part (0.0735).
    EXPECT_NEAR(zenith.x, 0.5f * Decode(0.020f * 0.75f), 1e-6f);
    EXPECT_NEAR(zenith.y, 0.5f * Decode(0.043f * 0.75f), 1e-6f);
    EXPECT_NEAR(zenith.z, 0.5f * Decode(0.098f * 0.75f), 1e-6f);
    const Vector3 toward = ProceduralSkyRadiance(sky, 1, 0, 0);
    const Vector3 away = ProceduralSkyRadiance(sky, -1, 0, 0);
    // The comparison is exact because these two directions differ only in azimuth, so even a faint
    // glow around the sun would separate them.
    EXPECT_EQ(toward.x, away.x);
    EXPECT_EQ(toward.z, away.z);
    EXPECT_NEAR(away.x, 0.5f * Decode(0.114f * 0.75f), 1e-6f);
}

TEST(ProceduralSkyModel, DuskWarmsTheHorizonOnTheSunSideOnly) {
    const ProceduralSky sky = Dusk();
    // This unit direction lies on the horizon about 26 degrees in azimuth from the sun, near
    // enough to pick up the warm tint. Warmth is measured as red over blue, which leaves overall
    // brightness out of the comparison.
    const Vector3 sunSide = ProceduralSkyRadiance(sky, 0.9f, 0.0f, 0.43589f);
    const Vector3 farSide = ProceduralSkyRadiance(sky, -1.0f, 0.0f, 0.0f);
    EXPECT_GT(sunSide.x / sunSide.z, farSide.x / farSide.z * 1.5f);
    // Straight up has no horizontal direction, so no sun side; the zenith is
    // the dusk-tinted zenith colour whatever the sun's azimuth.
    ProceduralSky turned = sky;
    // Mirrors the sun to the opposite azimuth at the same height, so azimuth is the only thing
    // that changes.
    turned.sunDirection = Vector3{-0.995f, 0.0998f, 0.0f};
    const Vector3 a = ProceduralSkyRadiance(sky, 0, 1, 0);
    const Vector3 b = ProceduralSkyRadiance(turned, 0, 1, 0);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

TEST(ProjectProceduralSky, GroundTakesTheSunOnlyWhenItIsUp) {
    SkyLightingInput input = NoSun(0.3f);
    input.sunIrradiance = Vector3{4, 4, 4};
    input.sunHeight = -0.2f;
    const SkyLighting below = ProjectProcedural(Noon(), input);
    const SkyLighting none = ProjectProcedural(Noon(), NoSun(0.3f));
    // A sun below the horizon must add exactly nothing; a negative height used unclamped would
    // darken the ground.
    EXPECT_EQ(below.groundRadiance.x, none.groundRadiance.x);
    input.sunHeight = 0.5f;
    const SkyLighting up = ProjectProcedural(Noon(), input);
    // Subtracting the sunless result leaves the sun's share, albedo * irradiance * height / pi:
    // 0.3 * 4 * 0.5 / pi, about 0.191.
    EXPECT_NEAR(up.groundRadiance.x - none.groundRadiance.x, 0.3f * 4.0f * 0.5f / kPi, 1e-5f);
    EXPECT_FLOAT_EQ(up.groundAlbedo.y, 0.3f);
    EXPECT_EQ(up.sunEnergyRemoved, 0.0f);
    // The sky is brighter above than the dim ground below.
    EXPECT_GT(up.Irradiance(0, 1, 0).z, up.Irradiance(0, -1, 0).z);
}

// The table holds 16 azimuths per row, with column j at j * 22.5 degrees from +X towards +Z. The
// lowest row is sampled half a degree up, not at the horizon itself, so the expected values use
// the same elevation.
TEST(ProjectProceduralSky, HorizonTableNeverLooksBelowHalfADegree) {
    const ProceduralSky sky = Dusk();
    const SkyLighting lighting = ProjectProcedural(sky, NoSun(0.2f));
    const float e = 0.5f * kPi / 180.0f;
    for (int j : {0, 5, 12}) {
        const float alpha = static_cast<float>(j) * 2.0f * kPi / 16.0f;
        const Vector3 expected = ProceduralSkyRadiance(sky, std::cos(e) * std::cos(alpha),
                                                       std::sin(e), std::cos(e) * std::sin(alpha));
        const Vector3 got = lighting.horizon[static_cast<std::size_t>(j)];
        EXPECT_NEAR(got.x, expected.x, 1e-6f) << j;
        EXPECT_NEAR(got.z, expected.z, 1e-6f) << j;
    }
    // Rows rise: the 20-degree row is bluer than the lowest one on the far side.
    const Vector3 low = lighting.horizon[8];
    // Entries are indexed as row * 16 + column. Column 8 is azimuth pi, directly away from this
    // dusk sun, so its warm glow does not disturb the comparison between rows.
    const Vector3 high = lighting.horizon[3 * 16 + 8];
    EXPECT_GT(high.z / high.x, low.z / low.x);
}

TEST(PanoramaProjection, GreyPanoramaGivesPiTimesItsValue) {
    const float v = 0.7f;
    const SkyPanorama grey = Uniform(128, 64, v, v, v);
    // With a white ground the sphere is uniform: the ground radiance is E / pi
    // and every normal receives the same irradiance.
    const SkyLighting lighting = ProjectPanorama(grey, NoSun(1.0f));
    // Ground radiance is albedo * E / pi, so with albedo 1 multiplying by pi recovers the sky
    // irradiance E, which is pi * v for a uniform sky. The tolerance is 0.2 percent of that.
    EXPECT_NEAR(lighting.groundRadiance.y * kPi, kPi * v, 2e-3f * kPi * v);
    for (const Vector3& n : {Vector3{0, 1, 0}, Vector3{1, 0, 0}, Vector3{0, -1, 0}}) {
        // Irradiance() is expected to return v and not pi * v, so its result already carries the
        // division by pi.
        const Vector3 e = lighting.Irradiance(n.x, n.y, n.z);
        EXPECT_NEAR(e.x, v, 3e-3f);
        EXPECT_NEAR(e.z, v, 3e-3f);
    }
    EXPECT_EQ(lighting.sunEnergyRemoved, 0.0f);
    for (const Vector3& h : lighting.horizon) EXPECT_NEAR(h.y, v, 1e-6f);
}

TEST(PanoramaProjection, TinyBrightSunIsClippedAndItsEnergyCounted) {
    SkyPanorama sky = Uniform(128, 64, 0.5f, 0.5f, 0.5f);
    SkyPanorama clipped = sky;
    SetTexel(sky, 40, 10, 5000.0f, 4800.0f, 4500.0f);
    const float lum = 0.2126f * 5000.0f + 0.7152f * 4800.0f + 0.0722f * 4500.0f;
    // The median sky luminance is 0.5, so the threshold is its floor of 10.
    const float s = 10.0f / lum;
    // All three channels shrink by one factor, which keeps the hue and brings the luminance from
    // about 4821 down to 10. Projecting this panorama must match what the clip makes of the
    // original.
    SetTexel(clipped, 40, 10, 5000.0f * s, 4800.0f * s, 4500.0f * s);
    SkyLightingInput input = NoSun(0.2f);
    const SkyLighting a = ProjectPanorama(sky, input);
    const SkyLighting b = ProjectPanorama(clipped, input);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_NEAR(a.coefficients[k].x, b.coefficients[k].x, 1e-6f) << k;
        EXPECT_NEAR(a.coefficients[k].z, b.coefficients[k].z, 1e-6f) << k;
    }
    // Texel centres sit at half steps, so row 10 of 64 has its centre at (0.5 - 10.5 / 64) * pi,
    // an elevation of about 60.5 degrees. The weight is the solid angle of one texel, which
    // shrinks with the cosine towards the zenith.
    const float theta = (0.5f - 10.5f / 64.0f) * kPi;
    const float weight = std::cos(theta) * (2 * kPi / 128) * (kPi / 64);
    // The removed energy is counted as irradiance on level ground: excess luminance * sine of the
    // elevation * solid angle, here about 4.97.
    EXPECT_NEAR(a.sunEnergyRemoved, (lum - 10.0f) * std::sin(theta) * weight,
                1e-3f * a.sunEnergyRemoved);
    EXPECT_EQ(b.sunEnergyRemoved, 0.0f);

    // On a bright sky the threshold is twenty times the median: 15 stays.
    SkyPanorama bright = Uniform(128, 64, 1.0f, 1.0f, 1.0f);
    SetTexel(bright, 3, 3, 15.0f, 15.0f, 15.0f);
    EXPECT_EQ(ProjectPanorama(bright, input).sunEnergyRemoved, 0.0f);
    // Exposure scales the texels before the clip: on a dim sky 8 stays under
    // the floor of 10, but not once doubled.
    SkyPanorama dim = Uniform(128, 64, 0.1f, 0.1f, 0.1f);
    SetTexel(dim, 3, 3, 8.0f, 8.0f, 8.0f);
    EXPECT_EQ(ProjectPanorama(dim, input).sunEnergyRemoved, 0.0f);
    // Doubling makes the texel 16 but lifts the median only to 0.2. Twenty times that is 4, so the
    // floor of 10 still decides and the texel is clipped.
    input.exposure = 2.0f;
    EXPECT_GT(ProjectPanorama(dim, input).sunEnergyRemoved, 0.0f);
}

TEST(PanoramaProjection, HorizonSampleWrapsAtTheSeam) {
    SkyPanorama p = Uniform(16, 8, 0.0f, 0.0f, 0.0f);
    // Paints the first column red and the last blue in every row, so the sample depends only on
    // how columns blend, not on its elevation.
    for (int y = 0; y < 8; ++y) {
        SetTexel(p, 0, y, 1.0f, 0.0f, 0.0f);
        SetTexel(p, 15, y, 0.0f, 0.0f, 1.0f);
    }
    const SkyLighting lighting = ProjectPanorama(p, NoSun(0.2f));
    // Column 8 of the table looks along -X, azimuth pi: half the last column
    // and half the first.
    const Vector3 seam = lighting.horizon[2 * 16 + 8];
    // Azimuth pi falls on the border between column 15 and column 0. Clamping at the edge instead
    // of wrapping would return one pure colour.
    EXPECT_NEAR(seam.x, 0.5f, 1e-5f);
    EXPECT_NEAR(seam.z, 0.5f, 1e-5f);
    EXPECT_NEAR(seam.y, 0.0f, 1e-6f);
}

TEST(PanoramaProjection, PanoramasTooSmallOrInconsistentCountAsEmpty) {
    SkyLightingInput input = NoSun(0.25f);
    input.sunIrradiance = Vector3{3, 3, 3};
    input.sunHeight = 1.0f;
    // The array matches the size here, yet a single row is still refused. The 8 x 2 check at the
    // end shows that two rows are enough.
    SkyPanorama oneRow = Uniform(8, 1, 0.5f, 0.5f, 0.5f);
    SkyPanorama noRows = Uniform(8, 1, 0.5f, 0.5f, 0.5f);
    noRows.height = 0;
    SkyPanorama shortArray = Uniform(8, 8, 0.5f, 0.5f, 0.5f);
    // Drops the last row, leaving 168 floats where 8 x 8 needs 192, so reading by the stated size
    // would run past the end.
    shortArray.texels.resize(8 * 7 * 3);
    SkyPanorama negative = Uniform(8, 8, 0.5f, 0.5f, 0.5f);
    negative.width = -8;
    for (const SkyPanorama* p : {&oneRow, &noRows, &shortArray, &negative}) {
        const SkyLighting lighting = ProjectPanorama(*p, input);
        EXPECT_FLOAT_EQ(lighting.groundAlbedo.x, 0.25f);
        // The sun alone would give 0.25 * 3 / pi, about 0.239. Zero shows that an unusable
        // panorama leaves the ground unlit even by the sun, while the albedo is still passed on.
        EXPECT_EQ(lighting.groundRadiance.x, 0.0f);
        EXPECT_EQ(lighting.coefficients[0].x, 0.0f);
        EXPECT_TRUE(PrefilterPanorama(*p, input, 0.1f, 0.1f, 0.1f).texels.empty());
    }
    EXPECT_FALSE(SkyPanorama{}.Usable());
    EXPECT_TRUE(Uniform(8, 2, 1, 1, 1).Usable());
}

TEST(PanoramaPrefilter, GreySkyStaysGreyAndTheGroundShowsBelow) {
    const float v = 0.4f;
    const SkyPanorama grey = Uniform(64, 32, v, v, v);
    // The last three arguments are the ground radiance. Setting them to the sky's value makes the
    // whole sphere uniform, so a texel that strays from v at any level means its filter weights do
    // not sum to one.
    const EnvironmentMap same = PrefilterPanorama(grey, NoSun(0.2f), v, v, v);
    ASSERT_EQ(same.texels.size(), static_cast<std::size_t>(EnvironmentMap::kTexelCount) * 4);
    for (std::size_t t = 0; t < same.texels.size(); t += 4) {
        ASSERT_NEAR(same.texels[t], v, 1e-5f) << t / 4;
        ASSERT_EQ(same.texels[t + 3], 1.0f);
    }
    const EnvironmentMap map = PrefilterPanorama(grey, NoSun(0.2f), 0.1f, 0.2f, 0.3f);
    // Level 0: the up direction sees the sky, a corner the ground.
    EXPECT_NEAR(map.Texel(0, 64, 64)[0], v, 1e-6f);
    // A level 0 corner looks down and returns the ground colour unmixed, here its blue channel.
    EXPECT_FLOAT_EQ(map.Texel(0, 0, 0)[2], 0.3f);
    // Smooth levels still see only sky when looking straight up.
    EXPECT_NEAR(map.Texel(1, 32, 32)[1], v, 1e-5f);
    EXPECT_NEAR(map.Texel(2, 16, 16)[1], v, 1e-5f);
    // A corner texel of a rough level looks down: mostly ground.
    EXPECT_LT(map.Texel(5, 0, 0)[0], 0.2f);
}

TEST(PanoramaReduction, BoxesAreNeverEmptyAndAlphaIsIgnored) {
    // 2 x 1 bytes into 4 x 2: every output texel takes one source texel.
    Image small = MakeImage(2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 4);
    auto* px = static_cast<unsigned char*>(small.data);
    const unsigned char pixels[8] = {255, 0, 128, 10, 0, 255, 0, 250};
    std::memcpy(px, pixels, 8);
    const SkyPanorama up = ReducePanorama(small, false, 4, 2);
    ASSERT_EQ(up.texels.size(), 4u * 2 * 3);
    EXPECT_EQ(up.width, 4);
    EXPECT_FALSE(up.hdr);
    for (int row = 0; row < 2; ++row) {
        // Each output row has 4 texels of 3 floats, hence the stride of 12. Texels 0 and 1 repeat
        // the first source pixel, and texels 2 and 3 the second.
        const float* t = up.texels.data() + row * 12;
        EXPECT_FLOAT_EQ(t[0], 1.0f);
        EXPECT_NEAR(t[2], Decode(128.0f / 255.0f), 1e-6f);
        EXPECT_FLOAT_EQ(t[3], 1.0f);
        EXPECT_FLOAT_EQ(t[7], 1.0f);
        EXPECT_FLOAT_EQ(t[9], 0.0f);
        EXPECT_FLOAT_EQ(t[10], 1.0f);
    }
    // Pushes both alpha values to the opposite extreme; the colours must still come out identical
    // to the last bit.
    px[3] = 255;
    px[7] = 0;
    EXPECT_EQ(ReducePanorama(small, false, 4, 2).texels, up.texels);
    // 4 x 2 back to 2 x 1 averages in linear light.
    const SkyPanorama down = ReducePanorama(small, false, 1, 1);
    // This call averages the 2 x 1 source into one texel. Red 255 and 0 decode to 1 and 0, giving
    // 0.5; averaging the encoded values first would give about 0.214.
    EXPECT_NEAR(down.texels[0], 0.5f, 1e-6f);
    EXPECT_NEAR(down.texels[1], 0.5f, 1e-6f);
    FreeImage(small);
}

TEST(PanoramaReduction, HdrValuesThatCannotBeLightBecomeZero) {
    Image hdr = MakeImage(2, 2, PIXELFORMAT_UNCOMPRESSED_R32G32B32, 12);
    auto* f = static_cast<float*>(hdr.data);
    const float values[12] = {3.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                              1.0f, 1.0f,  std::numeric_limits<float>::infinity(),
                              5.0f, 0.5f,  2.0f,
                              7.0f, 0.5f,  2.0f};
    std::memcpy(f, values, sizeof(values));
    // Input and output have the same size, so no averaging hides the treatment of a single value.
    // Bad channels are zeroed one by one: the first texel keeps its red of 3 while its negative
    // green and NaN blue become 0.
    const SkyPanorama p = ReducePanorama(hdr, true, 2, 2);
    ASSERT_EQ(p.texels.size(), 12u);
    EXPECT_TRUE(p.hdr);
    EXPECT_EQ(p.texels[0], 3.0f);
    EXPECT_EQ(p.texels[1], 0.0f);
    EXPECT_EQ(p.texels[2], 0.0f);
    EXPECT_EQ(p.texels[5], 0.0f);
    EXPECT_EQ(p.texels[9], 7.0f);
    FreeImage(hdr);
}

TEST(PanoramaReduction, UnreadableImagesGiveTheEmptyPanorama) {
    Image compressed = MakeImage(8, 8, PIXELFORMAT_COMPRESSED_DXT1_RGB, 1);
    Image valid = MakeImage(4, 4, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 4);
    const SkyPanorama cases[] = {
        ReducePanorama(Image{}, false, 128, 64), ReducePanorama(compressed, false, 128, 64),
        ReducePanorama(valid, false, 0, 64), ReducePanorama(valid, true, 128, -1)};
    // The empty panorama is always the same 128 x 64 non-HDR one without texels. The requested
    // size and HDR flag are not carried over, as the last two cases show.
    for (const SkyPanorama& p : cases) {
        EXPECT_TRUE(p.texels.empty());
        EXPECT_EQ(p.width, 128);
        EXPECT_EQ(p.height, 64);
        EXPECT_FALSE(p.hdr);
    }
    FreeImage(compressed);
    FreeImage(valid);
}

// Every build (debug, optimised, sanitised) and every process must light a
// scene with the same bits.
TEST(SkyLightingDeterminism, DigestIsPinned) {
    std::uint64_t digest = FnvSeed;
    // Hashes raw bytes and feeds each digest into the next, so both the order of calls and the
    // last bit of every hashed float count.
    auto mix = [&](const SkyLighting& l) {
        digest = Fnv1a64(l.coefficients.data(), sizeof(l.coefficients), digest);
        digest = Fnv1a64(l.horizon.data(), sizeof(l.horizon), digest);
        digest = Fnv1a64(&l.groundRadiance, sizeof(l.groundRadiance), digest);
        digest = Fnv1a64(&l.sunEnergyRemoved, sizeof(float), digest);
    };
    SkyLightingInput input = NoSun(0.2f);
    input.sunIrradiance = Vector3{3.1f, 2.9f, 2.6f};
    input.sunHeight = 0.9f;
    for (const ProceduralSky& sky : {Noon(), Dusk(), Night()}) mix(ProjectProcedural(sky, input));

    SkyPanorama p = Uniform(32, 16, 0.0f, 0.0f, 0.0f);
    // Each channel follows its own gradient, so a swapped axis, channel or rotation direction
    // would change the digest.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            SetTexel(p, x, y, 0.1f + 0.02f * x, 0.3f + 0.01f * y, 0.6f - 0.03f * y);
    // Must come after the loop, which would overwrite it. Its luminance is far above the clip
    // threshold, so the digest covers the sun clip as well.
    SetTexel(p, 7, 3, 900.0f, 850.0f, 700.0f);
    input.rotation = 37.0f;
    input.exposure = 1.3f;
    mix(ProjectPanorama(p, input));
    const EnvironmentMap map = PrefilterPanorama(p, input, 0.05f, 0.06f, 0.07f);
    digest = Fnv1a64(map.texels.data(), map.texels.size() * sizeof(float), digest);
    // Any change to the lighting arithmetic, even in rounding, alters these digits. An intended
    // change therefore needs a new pinned value, and an unintended one shows up here.
    EXPECT_EQ(HashDigits(digest), "e6a8614e07a32519");
}

}  // namespace
