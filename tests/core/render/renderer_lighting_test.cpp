// Headless checks of the frame light and of the digests that decide when the
// sky lighting and the reflection map are made again. Nothing here draws.
#include "core/render/renderer_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/math_types.h"
#include "core/render/panorama.h"
#include "core/render/renderer.h"
#include "core/render/sky_lighting.h"
#include "core/scene/scene.h"
#include "core/scene/shared_grid.h"

namespace qc = quorin::core;

namespace {

// The cases sit on both sides of the switch: a sun height of 0.26 passes through untouched, while
// 0.25 is lifted to 0.259 with its horizontal part set to length 0.966. For the sun at (0.6, -0.2,
// 0.8) the horizontal part already has length 1, so x becomes 0.6 * 0.966 = 0.5796 and z 0.8 *
// 0.966 = 0.7728. A sun straight below has no azimuth to keep, hence the light from directly
// above.
TEST(RendererLighting, LightFollowsTheSunAboveFifteenDegrees) {
    struct Case {
        Vector3 sun;
        Vector3 light;
    };
    const Case cases[] = {
        {{0.0f, 0.26f, -0.9656f}, {0.0f, 0.26f, -0.9656f}},  // high enough: the sun itself
        {{0.0f, 0.25f, -0.9682f}, {0.0f, 0.259f, -0.966f}},  // held at 15 degrees, due south
        {{0.6f, -0.2f, 0.8f}, {0.5796f, 0.259f, 0.7728f}},   // below the horizon: same azimuth
        {{0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},           // straight below: from above
    };
    for (const Case& c : cases) {
        const qc::FrameLight frame = qc::LightFromSun(c.sun);
        EXPECT_NEAR(frame.light.x, c.light.x, 1e-4f);
        EXPECT_NEAR(frame.light.y, c.light.y, 1e-4f);
        EXPECT_NEAR(frame.light.z, c.light.z, 1e-4f);
    }
    // Night and dusk: full day above 0.45, full night below -0.1, dusk in between.
    const qc::FrameLight day = qc::LightFromSun({0.0f, 0.8f, 0.6f});
    // Exact comparison on purpose: outside the twilight range the factors must reach 0 or 1 and
    // not merely come close.
    EXPECT_EQ(day.night, 0.0f);
    EXPECT_EQ(day.dusk, 0.0f);
    const qc::FrameLight night = qc::LightFromSun({0.0f, -0.2f, 0.98f});
    EXPECT_EQ(night.night, 1.0f);
    EXPECT_EQ(night.dusk, 0.0f);
    // A height of 0.05 lies between the two limits. Only bounds are checked here, so the exact
    // shape of the twilight curve can change without touching this test.
    const qc::FrameLight dusk = qc::LightFromSun({0.0f, 0.05f, 0.99f});
    EXPECT_GT(dusk.dusk, 0.5f);
    EXPECT_GT(dusk.night, 0.0f);
    EXPECT_LT(dusk.night, 0.5f);
}

// The expected density is the environment's factor 2 times a base, 0.0095 for the legacy circle
// and 1 / (1.5 * 1000) otherwise. While editing, that base is capped by 1 / (2 * camera distance):
// at 100 m the cap of 0.005 beats 0.0095 but not 1/1500, so only the legacy row changes.
TEST(RendererLighting, FogAndViewDistance) {
    struct Case {
        bool fog;
        bool legacy;
        bool editing;
        bool whole;
        float cameraDistance;
        float density;
        float viewDistance;
    };
    // View distance 320, terrain 1000 m across, environment fog factor 2.
    const Case cases[] = {
        {false, false, false, false, 10.0f, 0.0f, 320.0f},           // fog off: none
        {true, true, false, false, 10.0f, 2.0f * 0.0095f, 320.0f},   // legacy circle
        {true, false, false, false, 10.0f, 2.0f / 1500.0f, 320.0f},  // 1 / (1.5 m)
        // Editing 100 m from the target: min(164, 182) = 164; fog at most 1/200.
        {true, false, true, false, 100.0f, 2.0f / 1500.0f, 320.0f},
        {true, false, true, false, 400.0f, 2.0f / 1500.0f, 464.0f},
        {true, true, true, false, 100.0f, 2.0f / 200.0f, 320.0f},
        {false, false, true, false, 100.0f, 0.0f, 320.0f},
        // The whole terrain in view: t + 1.5 m.
        {true, false, true, true, 100.0f, 2.0f / 1500.0f, 1600.0f},
        // A camera on its target: the fog base floor is 1 / max(1, 0).
        {true, true, true, false, 0.0f, 2.0f * 0.0095f, 320.0f},
    };
    for (const Case& c : cases) {
        // The configured view distance acts as a floor while editing. At 400 m from the target,
        // 400 + 64 = 464 exceeds 320 and wins; at 100 m, 164 does not, so 320 stays. With the
        // whole terrain in view the result is 100 + 1.5 * 1000 = 1600.
        const qc::FrameFog frame = qc::FogAndViewDistance(
            c.fog, 320.0f, 1000.0f, c.legacy, c.editing, c.whole, c.cameraDistance, 2.0f);
        EXPECT_FLOAT_EQ(frame.density, c.density) << c.fog << c.legacy << c.editing << c.whole;
        EXPECT_FLOAT_EQ(frame.viewDistance, c.viewDistance);
    }
    // Editing close up with a short view distance: 100 m away gives 164.
    EXPECT_FLOAT_EQ(
        qc::FogAndViewDistance(true, 50.0f, 1000.0f, false, true, false, 100.0f, 1.0f).viewDistance,
        164.0f);
}

// The arguments act as physical light wanted, float target present and legacy haze. The result
// tells whether physical light is used, while skyLit is left on the renderer as a side effect, so
// each call has to be followed by its own check of skyLit.
TEST(RendererLighting, PhysicalLightingNeedsAFloatTargetAndWarnsOnce) {
    qc::Renderer renderer;
    renderer.options.fog = true;
    // Both streams are captured and joined below, so the check does not depend on which one the
    // log writes to.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(renderer.ChooseLightingModel(true, false, false));
    EXPECT_TRUE(renderer.skyLit);
    // The same call is repeated while the capture is still running; a second warning would land in
    // the same log and be found.
    EXPECT_FALSE(renderer.ChooseLightingModel(true, false, false));
    const std::string log =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    const std::string warning =
        "LUZ: o mapa pede a luz fisica, mas a imagem nao tem alvo em ponto flutuante; desenha na "
        "classica";
    const std::size_t first = log.find(warning);
    EXPECT_NE(first, std::string::npos) << log;
    // The search resumes one character after the first match. If there was no match, first + 1
    // wraps round to 0, so this line searches from the start again and only the check above fails.
    EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << "logged once";
    EXPECT_TRUE(renderer.physicalWarned);

    // Physical light keeps the sky lighting on even with the legacy haze; the same haze without
    // physical light switches it off a few lines further down.
    EXPECT_TRUE(renderer.ChooseLightingModel(true, true, true));
    EXPECT_TRUE(renderer.skyLit);
    EXPECT_FALSE(renderer.ChooseLightingModel(false, true, false));
    EXPECT_TRUE(renderer.skyLit);
    EXPECT_FALSE(renderer.ChooseLightingModel(false, true, true));
    EXPECT_FALSE(renderer.skyLit) << "the legacy haze has no sky lighting";
    renderer.options.fog = false;
    EXPECT_FALSE(renderer.ChooseLightingModel(true, false, false));
    EXPECT_FALSE(renderer.skyLit);
}

// Layer colours are sRGB bytes and the mean is taken in linear light. The greys reach both
// branches of the sRGB curve: 10 falls in its straight part (10 / 255 / 12.92, about 0.003) and
// 188 in its power part (about 0.503), while 0 and 255 give exactly 0 and 1.
TEST(RendererLighting, GroundAlbedoWeighsTheLayersByCover) {
    qc::Terrain terrain;
    terrain.layers.assign(5, {});
    const std::uint8_t greys[5] = {0, 255, 10, 188, 255};
    for (int i = 0; i < 5; ++i) {
        terrain.layers[static_cast<std::size_t>(i)].r = greys[i];
        terrain.layers[static_cast<std::size_t>(i)].g = greys[i];
        terrain.layers[static_cast<std::size_t>(i)].b = greys[i];
    }
    const float dark = 10.0f / 255.0f / 12.92f;
    const float mid = std::pow((188.0f / 255.0f + 0.055f) / 1.055f, 2.4f);

    // Without painted weights the first four layers count alike; the fifth never.
    Vector3 albedo = qc::GroundAlbedo(terrain, {});
    // The mean is (0 + 1 + 0.003 + 0.503) / 4, about 0.377. The fifth layer is white so that
    // counting it by mistake would show, as the mean of five would be about 0.501.
    EXPECT_NEAR(albedo.x, (0.0f + 1.0f + dark + mid) / 4.0f, 1e-5f);

    // Weights: a quarter of layer 1, three quarters of layer 3.
    terrain.weights = qc::SharedGrid<std::array<float, 4>>(64, {0.0f, 0.25f, 0.0f, 0.75f});
    // Each cell holds one weight per layer for the first four layers. The result is 0.25 * 1 +
    // 0.75 * 0.503, about 0.627.
    albedo = qc::GroundAlbedo(terrain, {});
    EXPECT_NEAR(albedo.y, 0.25f + 0.75f * mid, 1e-5f);

    // A measured albedo replaces the layer's colour; a negative red does not.
    const Vector3 measured[4] = {{-1, 0, 0}, {0.5f, 0.4f, 0.3f}, {-1, 0, 0}, {-1, 0, 0}};
    // Only layer 1 has a measurement, and its three channels differ so that a mixed-up channel
    // would show. Layer 3 has a red of -1 and keeps its painted grey, which gives a red of 0.125 +
    // 0.377, about 0.502.
    albedo = qc::GroundAlbedo(terrain, measured);
    EXPECT_NEAR(albedo.x, 0.25f * 0.5f + 0.75f * mid, 1e-5f);
    EXPECT_NEAR(albedo.z, 0.25f * 0.3f + 0.75f * mid, 1e-5f);

    // Large maps are sampled, with the same mean for uniform cover.
    terrain.weights = qc::SharedGrid<std::array<float, 4>>(300 * 300, {0.0f, 0.25f, 0.0f, 0.75f});
    EXPECT_NEAR(qc::GroundAlbedo(terrain, {}).y, 0.25f + 0.75f * mid, 1e-5f);

    // Nothing painted, or no layers: the neutral ground.
    const Vector3 neutral{0.2f, 0.19f, 0.17f};
    // With weights that sum to zero there is nothing to divide by, so a fixed colour has to stand
    // in for the weighted mean.
    terrain.weights = qc::SharedGrid<std::array<float, 4>>(64, {0.0f, 0.0f, 0.0f, 0.0f});
    albedo = qc::GroundAlbedo(terrain, {});
    EXPECT_FLOAT_EQ(albedo.x, neutral.x);
    EXPECT_FLOAT_EQ(albedo.z, neutral.z);
    terrain.layers.clear();
    EXPECT_FLOAT_EQ(qc::GroundAlbedo(terrain, {}).y, neutral.y);
}

// A body counts as covering the whole map when it is not a river and has no outline. The river
// fails on its kind and the pond on its outline point, so the sea is the first that qualifies,
// although the pond comes earlier in the list.
TEST(RendererLighting, SeaLevelComesFromTheFirstWholeMapBody) {
    qc::Terrain terrain;
    EXPECT_EQ(qc::SeaLevel(terrain), 0.0f);
    qc::WaterBody river;
    river.kind = qc::WaterBody::River;
    river.level = 5.0f;
    qc::WaterBody pond;
    pond.level = 3.0f;
    pond.outline.push_back({});
    qc::WaterBody sea;
    sea.kind = qc::WaterBody::Sea;
    sea.level = 1.5f;
    qc::WaterBody lake;
    lake.level = 7.0f;
    terrain.bodies = {river, pond, sea, lake};
    EXPECT_EQ(qc::SeaLevel(terrain), 1.5f);
    // Index 2 is the sea. The lake behind it would also qualify with level 7, so a result of 0
    // shows that the search stops at the sea and does not move on to the next body.
    terrain.bodies[2].enabled = false;  // the first such body decides, even when off
    EXPECT_EQ(qc::SeaLevel(terrain), 0.0f);
}

TEST(RendererLighting, FrameLightingFromTheEnvironment) {
    qc::Renderer renderer;
    renderer.options.fog = true;
    renderer.options.viewDistance = 300.0f;
    qc::Scene scene;
    // This flag selects the fog base of 0.0095 expected below. It is separate from haze.legacy,
    // which decides about the sky lighting and is switched later in the test.
    scene.terrain.legacyField = true;
    qc::Environment& environment = scene.environment;
    environment.hour = 10.0f;
    environment.atmosphere = 0.3f;
    environment.fog = 2.0f;
    environment.fogHeight = 4.0f;
    environment.haze.legacy = false;
    environment.haze.density = 1.5f;
    environment.haze.colorSource = 1;
    Camera3D camera;
    camera.position = {0.0f, 10.0f, 0.0f};
    camera.target = {0.0f, 0.0f, 10.0f};
    const qc::Renderer::SkySource noPanorama;

    // Calling this for its return value also updates the renderer: skyLit, skyLighting and
    // skyLightingKey change with it, and the rest of the test reads them between calls.
    const qc::FrameLighting frame = renderer.Lighting(scene, camera, false, noPanorama, {});
    const Vector3 sun = environment.SunDirection();
    const qc::FrameLight expected = qc::LightFromSun(sun);
    EXPECT_EQ(frame.light.x, expected.light.x);
    EXPECT_EQ(frame.light.y, expected.light.y);
    EXPECT_EQ(frame.night, expected.night);
    EXPECT_FLOAT_EQ(frame.fogDensity, 2.0f * 0.0095f);
    EXPECT_EQ(frame.viewDistance, 300.0f);
    EXPECT_FALSE(frame.physical);
    EXPECT_TRUE(renderer.skyLit);
    EXPECT_GT(frame.sunIrradiance.x, 0.0f);
    // With the atmosphere at 0.3 the bracket is 0.00013333 + 0.00011111 = 0.00024444; times the
    // fog factor 2 and the haze density 1.5 it gives about 0.00073333.
    EXPECT_FLOAT_EQ(frame.hazeSettings.x, (0.3f * 0.00044444445f + 0.00011111111f) * 2.0f * 1.5f);
    EXPECT_EQ(frame.hazeSettings.w, 1.0f);
    EXPECT_EQ(frame.hazeFixed.w, 1.0f);
    EXPECT_EQ(frame.hazeHeight.y, 10.0f);
    const std::uint64_t key = renderer.skyLightingKey;
    EXPECT_NE(key, 0u);

    // The same environment again projects nothing.
    renderer.skyLighting.coefficients[4].y = 321.0f;
    renderer.Lighting(scene, camera, false, noPanorama, {});
    // The planted 321 would be overwritten by a new projection, so finding it again proves that
    // the stored record was reused.
    EXPECT_EQ(renderer.skyLighting.coefficients[4].y, 321.0f);
    EXPECT_EQ(renderer.skyLightingKey, key);

    // The measured ground colour is an input of the sky lighting...
    const Vector3 measured[4] = {
        {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}, {0.9f, 0.9f, 0.9f}};
    renderer.Lighting(scene, camera, false, noPanorama, measured);
    EXPECT_NE(renderer.skyLightingKey, key);
    // ...unless the environment fixes the ground bounce.
    environment.ground_bounce = {0.3f, 0.3f, 0.3f};
    renderer.Lighting(scene, camera, false, noPanorama, measured);
    // With a fixed bounce colour the measured albedo must drop out of the key; otherwise a change
    // in the ground textures would cause a projection whose result is the same.
    const std::uint64_t fixedKey = renderer.skyLightingKey;
    renderer.Lighting(scene, camera, false, noPanorama, {});
    EXPECT_EQ(renderer.skyLightingKey, fixedKey);

    // The legacy haze without physical lighting has no sky lighting and
    // leaves the key alone.
    environment.haze.legacy = true;
    const qc::FrameLighting legacy = renderer.Lighting(scene, camera, false, noPanorama, {});
    EXPECT_FALSE(renderer.skyLit);
    EXPECT_EQ(legacy.sunIrradiance.x, 0.0f);
    EXPECT_EQ(legacy.hazeSettings.w, 0.0f);
    // Frames without sky lighting must not touch the key, because it describes the record still
    // held in skyLighting.
    EXPECT_EQ(renderer.skyLightingKey, fixedKey);
}

// A fixed set of inputs shared by the digest tests. Each new instance starts from the same values,
// so a test can change one field and put any difference in the digest down to that field. Exposure
// starts at 1 because a change by a factor would do nothing to a zero.
struct SkyInputs {
    qc::ProceduralSky sky;
    qc::SkyLightingInput input;
    SkyInputs() {
        sky.sunDirection = {0.3f, 0.8f, 0.52f};
        sky.night = 0.0f;
        sky.dusk = 0.1f;
        sky.atmosphere = 0.3f;
        sky.sunStrength = 1.2f;
        input.rotation = 30.0f;
        input.exposure = 1.0f;
        input.groundAlbedo = {0.2f, 0.19f, 0.17f};
        input.sunIrradiance = {3.0f, 2.9f, 2.7f};
        input.sunHeight = 0.8f;
    }
};

TEST(RendererLighting, SkyDigestChangesExactlyWhenAnInputDoes) {
    const SkyInputs base;
    const std::uint64_t key = qc::SkyLightingDigest(7, true, base.sky, base.input);
    EXPECT_NE(key, 0u);
    EXPECT_EQ(qc::SkyLightingDigest(7, true, base.sky, base.input), key);

    // One entry for each field that must reach the digest. A field that affects the projection but
    // is left out of the digest would leave old lighting in place, so a new input needs an entry
    // here too.
    const std::vector<std::function<void(SkyInputs&)>> changes = {
        [](SkyInputs& s) { s.input.rotation += 1.0f; },
        [](SkyInputs& s) { s.input.exposure *= 1.01f; },
        [](SkyInputs& s) { s.input.groundAlbedo.y += 0.001f; },
        [](SkyInputs& s) { s.input.sunIrradiance.z += 0.001f; },
        [](SkyInputs& s) { s.input.sunHeight += 0.001f; },
        [](SkyInputs& s) { s.sky.sunDirection.x += 0.001f; },
        [](SkyInputs& s) { s.sky.night = 0.01f; },
        [](SkyInputs& s) { s.sky.dusk += 0.01f; },
        [](SkyInputs& s) { s.sky.atmosphere += 0.01f; },
        [](SkyInputs& s) { s.sky.sunStrength += 0.01f; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Made anew on each pass so that the changes do not pile up; otherwise an ignored field
        // could hide behind an earlier change.
        SkyInputs changed;
        changes[i](changed);
        EXPECT_NE(qc::SkyLightingDigest(7, true, changed.sky, changed.input), key)
            << "change " << i;
    }
    // The source identity and the flag count as well, so two sources with equal sky values do not
    // share a key.
    EXPECT_NE(qc::SkyLightingDigest(8, true, base.sky, base.input), key);
    EXPECT_NE(qc::SkyLightingDigest(7, false, base.sky, base.input), key);
}

// Three floats per texel, all equal, so two of these panoramas differ in brightness alone. The
// caller keeps the result in a local variable, since a SkySource holds just a pointer to it.
qc::SkyPanorama FlatPanorama(float value) {
    qc::SkyPanorama panorama;
    panorama.width = 16;
    panorama.height = 8;
    panorama.texels.assign(16 * 8 * 3, value);
    return panorama;
}

TEST(RendererLighting, SkyLightingIsProjectedOnlyWhenTheDigestChanges) {
    qc::Renderer renderer;
    SkyInputs inputs;
    const qc::SkyPanorama panorama = FlatPanorama(0.5f);
    qc::Renderer::SkySource source;
    source.panorama = &panorama;
    // The identity stands for the panorama's content in the digest, so whoever swaps the panorama
    // must also give a new identity.
    source.identity = 1;

    EXPECT_TRUE(renderer.UpdateSkyLighting(source, inputs.sky, inputs.input));
    const std::uint64_t key = renderer.skyLightingKey;
    EXPECT_NE(key, 0u);
    EXPECT_GT(renderer.skyLighting.coefficients[0].x, 0.0f);

    // Unchanged: nothing is projected, so a marked record stays marked.
    renderer.skyLighting.coefficients[0].x = -123.0f;
    EXPECT_FALSE(renderer.UpdateSkyLighting(source, inputs.sky, inputs.input));
    EXPECT_EQ(renderer.skyLighting.coefficients[0].x, -123.0f);
    EXPECT_EQ(renderer.skyLightingKey, key);

    // Another panorama (new identity) projects again.
    const qc::SkyPanorama brighter = FlatPanorama(2.0f);
    source.panorama = &brighter;
    source.identity = 2;
    EXPECT_TRUE(renderer.UpdateSkyLighting(source, inputs.sky, inputs.input));
    // A positive value here shows that the planted -123 was replaced, beyond what the returned
    // true already says.
    EXPECT_GT(renderer.skyLighting.coefficients[0].x, 0.0f);

    // Without a usable panorama the procedural sky is used, and the panorama
    // identity no longer matters.
    const qc::SkyPanorama empty;
    // The pointer is set but the panorama has no texels, so a null check alone would not be enough
    // to choose the fallback.
    source.panorama = &empty;
    // Moving from the panorama to the procedural sky is itself a change of source and projects
    // once; after that only the sky's own values and the view input count.
    EXPECT_TRUE(renderer.UpdateSkyLighting(source, inputs.sky, inputs.input));
    source.identity = 99;
    EXPECT_FALSE(renderer.UpdateSkyLighting(source, inputs.sky, inputs.input));
    inputs.sky.sunDirection = {0.0f, 1.0f, 0.0f};
    EXPECT_TRUE(renderer.UpdateSkyLighting(source, inputs.sky, inputs.input));
}

TEST(RendererLighting, ReflectionDigestCoversSourceViewAndGround) {
    const SkyInputs base;
    const Vector3 ground{0.1f, 0.2f, 0.3f};
    const std::uint64_t key = qc::EnvSpecularDigest(5, base.input, ground);
    EXPECT_NE(key, 0u);
    EXPECT_EQ(qc::EnvSpecularDigest(5, base.input, ground), key);
    EXPECT_NE(qc::EnvSpecularDigest(6, base.input, ground), key);
    SkyInputs turned;
    turned.input.rotation += 5.0f;
    EXPECT_NE(qc::EnvSpecularDigest(5, turned.input, ground), key);
    SkyInputs brighter;
    brighter.input.exposure = 2.0f;
    EXPECT_NE(qc::EnvSpecularDigest(5, brighter.input, ground), key);
    // The ground below the horizon counts in steps of 1/40.
    EXPECT_NE(qc::EnvSpecularDigest(5, base.input, {0.1f, 0.2f, 0.33f}), key);
    // In steps of 1/40, a red of 0.1 is step 4 and 0.13 is 5.2, which falls in step 5, so the key
    // changes.
    EXPECT_NE(qc::EnvSpecularDigest(5, base.input, {0.13f, 0.2f, 0.3f}), key);
    // Here 0.201 * 40 = 8.04 stays in step 8 with 0.2. Small drifts of the ground light therefore
    // do not rebuild the map.
    EXPECT_EQ(qc::EnvSpecularDigest(5, base.input, {0.1f, 0.201f, 0.3f}), key);
    // The procedural sky's inputs are not part of it.
    SkyInputs sunMoved;
    sunMoved.sky.sunDirection = {0.0f, 1.0f, 0.0f};
    EXPECT_EQ(qc::EnvSpecularDigest(5, sunMoved.input, ground), key);
}

// The key is built by hand from the same three things the update compares: the specular identity,
// the view input and the ground radiance held in skyLighting. If the update took in another value,
// the keys would differ and this test would attempt a rebuild.
TEST(RendererLighting, UnchangedReflectionDigestRebuildsNothing) {
    qc::Renderer renderer;
    SkyInputs inputs;
    const qc::SkyPanorama panorama = FlatPanorama(0.5f);
    qc::Renderer::SkySource source;
    source.panorama = &panorama;
    source.specular = &panorama;
    source.specularIdentity = 3;
    renderer.skyLighting.groundRadiance = {0.1f, 0.1f, 0.1f};
    // The map is current: no prefilter and no texture (this runs without a
    // graphics context, so a rebuild would fail loudly).
    renderer.envSpecularKey =
        qc::EnvSpecularDigest(3, inputs.input, renderer.skyLighting.groundRadiance);
    // Not a real texture, just a recognisable number that a rebuild would replace.
    renderer.envSpecular.id = 77;
    EXPECT_FALSE(renderer.UpdateEnvSpecular(source, inputs.input));
    EXPECT_EQ(renderer.envSpecular.id, 77u);
    // Without a specular source the map is left as it was.
    source.specular = nullptr;
    // A key of 1 does not match the inputs, so it is the missing source and not a matching digest
    // that prevents the rebuild here.
    renderer.envSpecularKey = 1;
    EXPECT_FALSE(renderer.UpdateEnvSpecular(source, inputs.input));
    EXPECT_EQ(renderer.envSpecularKey, 1u);
    // The made-up id is cleared before the renderer goes out of scope, so that it is not left
    // holding a handle it never created.
    renderer.envSpecular.id = 0;
}

TEST(RendererLighting, ReflectionLevelsCompleteTheMipChain) {
    qc::EnvironmentMap map;
    map.texels.resize(static_cast<std::size_t>(qc::EnvironmentMap::kTexelCount) * 4);
    // The repeating pattern gives neighbouring texels and channels different values, so reading
    // the wrong one changes the averages below.
    for (std::size_t i = 0; i < map.texels.size(); ++i) map.texels[i] = static_cast<float>(i % 97);
    const std::vector<float> levels = qc::EnvSpecularLevels(map);
    // Two levels are added after the map's own: 2 x 2 and 1 x 1, that is 4 + 1 texels of 4
    // channels, or 20 floats. The check is fatal because the code below indexes up to that end.
    ASSERT_EQ(levels.size(), map.texels.size() + (4 + 1) * 4);
    EXPECT_TRUE(std::equal(map.texels.begin(), map.texels.end(), levels.begin()));
    // Offset of the first added level, directly behind the copied texels.
    const std::size_t six = map.texels.size();
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            for (int c = 0; c < 4; ++c) {
                const float sum =
                    map.Texel(5, 2 * x, 2 * y)[c] + map.Texel(5, 2 * x + 1, 2 * y)[c] +
                    map.Texel(5, 2 * x, 2 * y + 1)[c] + map.Texel(5, 2 * x + 1, 2 * y + 1)[c];
                // Each texel is the mean of a 2 x 2 block of level 5, stored row by row with its
                // channels together. For x = 1, y = 1, c = 2 the offset is (2 + 1) * 4 + 2 = 14.
                EXPECT_FLOAT_EQ(levels[six + static_cast<std::size_t>((y * 2 + x) * 4 + c)],
                                0.25f * sum);
            }
        }
    }
    for (int c = 0; c < 4; ++c) {
        const float* l6 = &levels[six];
        // The last level starts 16 floats further on, after 4 texels of 4 channels, and averages
        // the level just checked.
        EXPECT_FLOAT_EQ(levels[six + 16 + static_cast<std::size_t>(c)],
                        0.25f * (l6[c] + l6[4 + c] + l6[8 + c] + l6[12 + c]));
    }
    // A map without texels gives an empty result rather than the 20 extra floats on their own.
    EXPECT_TRUE(qc::EnvSpecularLevels(qc::EnvironmentMap{}).empty());
}

}  // namespace
