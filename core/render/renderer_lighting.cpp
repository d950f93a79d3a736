// The sky lighting and the environment reflection map, kept from frame to
// frame and made again only when a digest of their inputs changes: the
// spherical-harmonic projection and the prefilter are far too slow for
// every frame.

#include "core/render/renderer_lighting.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/log.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/image.h"

namespace quorin::core {

namespace {

// Eases from 0 to 1 with a flat slope at both ends. It holds only for x from 0 to 1 (x = 2 would
// give -4), so callers clamp first.
float Smooth(float x) { return x * x * (3.0f - 2.0f * x); }
float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// splitmix64 steps over the inputs, one 64-bit word at a time.
struct Digest {
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    // Each word is added to the state left by the words before it, so the same values in another
    // order give another digest.
    void Word(std::uint64_t value) {
        std::uint64_t z = state + value + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        state = z ^ (z >> 31);
    }
    // Bits, so that -0 and 0 or two NaNs of different payload still differ
    // only when the value does.
    void Float(float value) { Word(std::bit_cast<std::uint32_t>(value)); }
    void Vector(Vector3 v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    // Forcing the lowest bit on makes the result odd and so never 0; two states that differ only
    // in that bit share a digest.
    std::uint64_t Finish() const { return state | 1u; }
};

// Rounds to the nearest 1/40, so values closer than 0.025 often share a word: 0.505 and 0.51 give
// 20.2 and 20.4, both 20, while 0.52 gives 20.8 and so 21. The signed step in between lets
// negative values wrap to a defined word.
std::uint64_t Step40(float value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::lround(value * 40.0f)));
}

}  // namespace

FrameLight LightFromSun(Vector3 sun) {
    FrameLight frame;
    // Night is full at a sun height of -0.1 and gone at 0.12. Halfway, at 0.01, the clamped ratio
    // is 0.5 and so is the night.
    frame.night = 1.0f - Smooth(Clamp01((sun.y + 0.1f) / 0.22f));
    // The first factor fades dusk out between heights 0.02 and 0.45; the second holds it back
    // while night lasts, so at -0.1 and below dusk is 0. At 0.12, with night just gone, it is
    // about 0.86.
    frame.dusk = (1.0f - Smooth(Clamp01((sun.y - 0.02f) / 0.43f))) * (1.0f - frame.night);
    // The threshold sits just above the 0.259 used for a raised light, so the light hardly jumps
    // when the sun crosses it.
    if (sun.y >= 0.26f) {
        frame.light = sun;
        return frame;
    }
    const float h = quorin_libm_hypotf(sun.x, sun.z);
    // Without a horizontal part there is no heading to keep, and dividing by h would blow up.
    if (h < 1e-4f) {
        frame.light = {0.0f, 1.0f, 0.0f};
    } else {
        // Keeps the sun's compass heading and sets a fixed height; 0.966 and 0.259 are the cosine
        // and sine of 15 degrees, so the length stays about 1. A sun at (0.8, 0, 0.6) gives about
        // (0.773, 0.259, 0.580).
        frame.light = {sun.x / h * 0.966f, 0.259f, sun.z / h * 0.966f};
    }
    return frame;
}

FrameFog FogAndViewDistance(bool fog, float viewDistance, float terrainSpan, bool legacyCircle,
                            bool editing, bool wholeTerrainView, float cameraDistance,
                            float fogFactor) {
    float base = 0.0f;
    // Wider terrain gets thinner fog once its span passes about 70: a span of 100 gives 1 / 150,
    // about 0.0067. Below that the cap of 0.0095 holds, and it also absorbs the infinity that a
    // span of 0 produces.
    if (fog) base = legacyCircle ? 0.0095f : std::min(0.0095f, 1.0f / (1.5f * terrainSpan));
    FrameFog frame;
    frame.viewDistance = viewDistance;
    if (editing) {
        const float t = cameraDistance;
        // Editing can lengthen the view distance but not shorten it. The two limits of the close
        // view meet at t = 64: nearer, 1.5 t + 32 is the smaller (62 at t = 20); farther, t + 64
        // is (164 at t = 100).
        frame.viewDistance = wholeTerrainView
                                 ? std::max(viewDistance, t + 1.5f * terrainSpan)
                                 : std::max(viewDistance, std::min(t + 64.0f, 1.5f * t + 32.0f));
        // Keeps density times target distance at one half or less before the fog factor is
        // applied: at t = 100 the base is at most 0.005. The inner maximum avoids a division by
        // zero when the camera sits on its target.
        if (fog) base = std::min(base, 1.0f / std::max(1.0f, 2.0f * t));
    }
    // The environment's factor comes after the caps, so a factor above 1 can still exceed them.
    frame.density = fogFactor * base;
    return frame;
}

// Returns whether the frame uses physical light and, as a side effect, sets skyLit, which Lighting
// and LightingUniforms read afterwards. Physical light needs a floating-point target and turns the
// sky lighting on whatever the fog option says.
bool Renderer::ChooseLightingModel(bool physicalAsked, bool hdr, bool hazeLegacy) {
    if (physicalAsked && hdr) {
        skyLit = true;
        return true;
    }
    if (physicalAsked) {
        // The choice is made again for each frame; the flag keeps the warning from being logged
        // every time.
        if (!physicalWarned) {
            platform::LogMessage(platform::LogLevel::Warning,
                                 "LUZ: o mapa pede a luz fisica, mas a imagem nao tem alvo em "
                                 "ponto flutuante; desenha na classica");
            physicalWarned = true;
        }
        // In this fallback the legacy haze setting is not consulted: a map that asked for physical
        // light keeps the sky lighting as long as fog is on.
        skyLit = options.fog;
        return false;
    }
    skyLit = options.fog && !hazeLegacy;
    return false;
}

Vector3 GroundAlbedo(const Terrain& terrain, std::span<const Vector3> measured) {
    const Vector3 fallback{0.2f, 0.19f, 0.17f};
    const std::size_t layers = std::min<std::size_t>(4, terrain.layers.size());
    if (layers == 0) return fallback;

    // Without a weight map the layers count equally, which gives their plain mean.
    double weight[4] = {1.0, 1.0, 1.0, 1.0};
    const std::size_t samples = terrain.weights.size();
    if (samples != 0) {
        // Large maps are sampled at about 4096 points: the mean barely moves.
        const std::size_t bytes = samples * sizeof(std::array<float, 4>);
        // A sample takes 16 bytes, so below 4096 samples each one is read. From there on the
        // division gives at least 1, so the loop advances: 512 x 512 samples give a step of 64.
        const std::size_t step = bytes < 65536 ? 1 : samples / 4096;
        const std::array<float, 4>* values = terrain.weights.data();
        // Cleared before summing, or the equal weights would count as one extra sample for each
        // layer.
        for (double& w : weight) w = 0.0;
        for (std::size_t i = 0; i < samples; i += step)
            for (std::size_t k = 0; k < 4; ++k) weight[k] += values[i][k];
    }

    // Decodes an sRGB byte to linear light, because averaging encoded values would give the wrong
    // mean. Bytes up to 10 take the straight part of the curve; 128 becomes about 0.216.
    auto linear = [](std::uint8_t value) {
        const float c = static_cast<float>(value) / 255.0f;
        return c <= 0.04045f ? c / 12.92f : quorin_libm_powf((c + 0.055f) / 1.055f, 2.4f);
    };
    double sum[3] = {0.0, 0.0, 0.0};
    double total = 0.0;
    for (std::size_t i = 0; i < layers; ++i) {
        const auto& layer = terrain.layers[i];
        Vector3 colour{linear(layer.r), linear(layer.g), linear(layer.b)};
        // The measured span may be shorter than the layer list, hence the bounds test first. A
        // measured albedo is used as it is, without the sRGB decoding.
        if (i < measured.size() && measured[i].x >= 0.0f) colour = measured[i];
        sum[0] += weight[i] * colour.x;
        sum[1] += weight[i] * colour.y;
        sum[2] += weight[i] * colour.z;
        total += weight[i];
    }
    // Only the weights of existing layers are in the total, so the result is a true mean: weights
    // 3 and 1 with reds 0.2 and 0.4 give 1.0 / 4 = 0.25. Written as a negation, the test also
    // sends a NaN total to the fallback.
    if (!(total > 0.0)) return fallback;
    return {static_cast<float>(sum[0] / total), static_cast<float>(sum[1] / total),
            static_cast<float>(sum[2] / total)};
}

float SeaLevel(const Terrain& terrain) {
    for (const WaterBody& body : terrain.bodies) {
        if (body.kind == WaterBody::River || !body.outline.empty()) continue;
        return body.enabled ? body.level : 0.0f;
    }
    return 0.0f;
}

// Gathers the frame's light in an order that matters: the lighting model is chosen before skyLit
// is read, and the sky lighting is brought up to date before the reflection map, which takes its
// ground colour from it.
FrameLighting Renderer::Lighting(const Scene& scene, const Camera3D& camera, bool hdr,
                                 const SkySource& sky, std::span<const Vector3> measured) {
    const Environment& environment = scene.environment;
    const Terrain& terrain = scene.terrain;
    FrameLighting frame;
    frame.sun = environment.SunDirection();
    frame.moon = environment.MoonDirection();
    const FrameLight light = LightFromSun(frame.sun);
    // This direction is held above the horizon for shading and shadows, while frame.sun keeps the
    // true one, which the procedural sky and the sun height below need.
    frame.light = light.light;
    frame.night = light.night;
    frame.dusk = light.dusk;
    frame.sunStrength = environment.sunIntensity;

    const Vector3 toTarget{camera.target.x - camera.position.x, camera.target.y - camera.position.y,
                           camera.target.z - camera.position.z};
    const float cameraDistance =
        std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
    const FrameFog fog = FogAndViewDistance(
        options.fog, options.viewDistance, std::max(terrain.width, terrain.depth),
        terrain.legacyField, editing, wholeTerrainView, cameraDistance, environment.fog);
    frame.fogDensity = fog.density;
    frame.viewDistance = fog.viewDistance;

    frame.physical =
        ChooseLightingModel(environment.lighting_model == 1, hdr, environment.haze.legacy);
    if (skyLit) {
        frame.sunIrradiance = environment.PhysicalSunIrradiance();
        SkyLightingInput input;
        input.rotation = environment.skyboxRotation;
        input.exposure = environment.skyboxExposure;
        // A negative first component means that the map sets no bounce colour of its own; the
        // albedo is then worked out from the terrain layers.
        const auto& bounce = environment.ground_bounce;
        input.groundAlbedo = bounce[0] >= 0.0f ? Vector3{bounce[0], bounce[1], bounce[2]}
                                               : GroundAlbedo(terrain, measured);
        input.sunIrradiance = frame.sunIrradiance;
        input.sunHeight = frame.sun.y;
        ProceduralSky procedural;
        procedural.sunDirection = frame.sun;
        procedural.night = frame.night;
        procedural.dusk = frame.dusk;
        procedural.atmosphere = environment.atmosphere;
        procedural.sunStrength = frame.sunStrength;
        UpdateSkyLighting(sky, procedural, input);
        // The reflection map is refreshed for physical light only, which spares the classic model
        // the prefilter.
        if (frame.physical) UpdateEnvSpecular(sky, input);
    }

    const Environment::Haze& haze = environment.haze;
    // The first component grows with the atmosphere, from about 0.00011 at 0 to 0.00056 at 1, and
    // is then scaled by fog and haze density. The last is a flag that LightingUniforms tests
    // against 0.5 to set the haze switch.
    frame.hazeSettings = {
        (environment.atmosphere * 0.00044444445f + 0.00011111111f) * environment.fog * haze.density,
        haze.aerial, haze.sun_scatter, skyLit ? 1.0f : 0.0f};
    frame.hazeFixed = {haze.fixed_color[0], haze.fixed_color[1], haze.fixed_color[2],
                       haze.colorSource == 1 ? 1.0f : 0.0f};
    // The floor of 10 applies to this haze height alone; the separate fogHeight uniform carries
    // the environment's value unchanged.
    frame.hazeHeight = {SeaLevel(terrain), std::max(10.0f, environment.fogHeight)};
    return frame;
}

void Renderer::LightingUniforms(const FrameLighting& frame, const Environment& environment,
                                float time, bool lit) {
    const Vector3 sunColor = environment.TemperatureTint(environment.sunTemperature);
    const int model = frame.physical ? 1 : 0;
    // Both arrays stay zero without sky lighting, so coefficients kept from an earlier frame do
    // not reach the programs.
    Vector3 sh[9] = {};
    Vector3 horizon[kHorizonRows * kHorizonColumns] = {};
    if (skyLit) {
        for (int i = 0; i < 9; ++i) {
            const Vector3 c = skyLighting.coefficients[static_cast<std::size_t>(i)];
            // The ambient setting scales the harmonics here, on the way out, so changing it does
            // not force a new projection. The horizon colours are sent unscaled.
            sh[i] = {c.x * environment.ambientLight, c.y * environment.ambientLight,
                     c.z * environment.ambientLight};
        }
        for (int i = 0; i < kHorizonRows * kHorizonColumns; ++i)
            horizon[i] = skyLighting.horizon[static_cast<std::size_t>(i)];
    }
    // Only a location is passed on, not the program, so the value goes to the program in use: each
    // group of writes must follow UseProgram for the same program.
    auto write = [this](const Shader& program, const char* name, const void* data,
                        rhi::UniformType type, int count) {
        rhi::WriteUniform(Location(program, name), data, type, count);
    };
    using rhi::UniformType;

    for (const Shader* program : {&sceneProgram, &waterProgram, &skyProgram}) {
        rhi::UseProgram(program->id);
        write(*program, "sunColor", &sunColor, UniformType::Vec3, 1);
    }
    for (const Shader* program : {&sceneProgram, &skyProgram}) {
        rhi::UseProgram(program->id);
        write(*program, "lightingModel", &model, UniformType::Int, 1);
        write(*program, "sunIrradiance", &frame.sunIrradiance, UniformType::Vec3, 1);
        write(*program, "skySH", sh, UniformType::Vec3, 9);
        write(*program, "hazeSky", horizon, UniformType::Vec3, kHorizonRows * kHorizonColumns);
        write(*program, "hazeSettings", &frame.hazeSettings, UniformType::Vec4, 1);
        write(*program, "hazeFixed", &frame.hazeFixed, UniformType::Vec4, 1);
        write(*program, "hazeHeight", &frame.hazeHeight, UniformType::Vec2, 1);
    }
    // The maximum avoids dividing by zero when shadows are off with a size of 0.
    const float shadowTexel = 1.0f / static_cast<float>(std::max(1, options.shadowSize));
    const float shadowEnabled = options.shadowSize != 0 && lit ? 1.0f : 0.0f;
    for (const Shader* program : {&sceneProgram, &waterProgram}) {
        rhi::UseProgram(program->id);
        write(*program, "nightAmount", &frame.night, UniformType::Float, 1);
        // The uniform named sunDir receives the raised light direction, not the true sun
        // direction.
        write(*program, "sunDir", &frame.light, UniformType::Vec3, 1);
        write(*program, "sunStrength", &frame.sunStrength, UniformType::Float, 1);
        write(*program, "fogHeight", &environment.fogHeight, UniformType::Float, 1);
        write(*program, "fogDensity", &frame.fogDensity, UniformType::Float, 1);
        write(*program, "viewDistance", &frame.viewDistance, UniformType::Float, 1);
        write(*program, "clockTime", &time, UniformType::Float, 1);
        write(*program, "shadingView", &shadingView, UniformType::Int, 1);
        write(*program, "shoreChannel", &shoreChannel, UniformType::Int, 1);
        write(*program, "duskAmount", &frame.dusk, UniformType::Float, 1);
        write(*program, "shadowTexel", &shadowTexel, UniformType::Float, 1);
        write(*program, "shadowEnabled", &shadowEnabled, UniformType::Float, 1);
    }
    // The switches are taken from the same values as the uniforms above, so that the two cannot
    // disagree within a frame.
    sceneSwitches.physicalLight = model == 1;
    sceneSwitches.haze = frame.hazeSettings.w > 0.5f;
    sceneSwitches.shadingView = shadingView;
    sceneSwitches.sunShadows = shadowEnabled > 0.5f;
    // The loop above left the water program in use, so the scene program must be selected again
    // before its own uniform is written.
    rhi::UseProgram(sceneProgram.id);
    write(sceneProgram, "ambientLight", &environment.ambientLight, UniformType::Float, 1);
    rhi::UseProgram(waterProgram.id);
    write(waterProgram, "skyAtmosphere", &environment.atmosphere, UniformType::Float, 1);
}

bool PanoramaUsed(const SkyPanorama* panorama) { return panorama != nullptr && panorama->Usable(); }

// The procedural inputs are hashed even when a panorama is used, so a moving sun changes the
// digest in both cases. A new input that affects the projection must be added here, or a change to
// it would go unnoticed.
std::uint64_t SkyLightingDigest(std::uint64_t panoramaIdentity, bool panoramaUsed,
                                const ProceduralSky& sky, const SkyLightingInput& input) {
    Digest digest;
    digest.Word(panoramaUsed ? 1 : 0);
    digest.Word(panoramaIdentity);
    digest.Float(input.rotation);
    digest.Float(input.exposure);
    digest.Vector(input.groundAlbedo);
    digest.Vector(input.sunIrradiance);
    digest.Float(input.sunHeight);
    digest.Vector(sky.sunDirection);
    digest.Float(sky.night);
    digest.Float(sky.dusk);
    digest.Float(sky.atmosphere);
    digest.Float(sky.sunStrength);
    return digest.Finish();
}

// Rotation and exposure count to the last bit, but the ground only in steps: it drifts with the
// sun, and exact values would set off the slow prefilter again and again. The sun itself takes
// part only through that ground colour.
std::uint64_t EnvSpecularDigest(std::uint64_t sourceIdentity, const SkyLightingInput& input,
                                Vector3 groundRadiance) {
    Digest digest;
    digest.Word(sourceIdentity);
    digest.Float(input.rotation);
    digest.Float(input.exposure);
    digest.Word(Step40(groundRadiance.x));
    digest.Word(Step40(groundRadiance.y));
    digest.Word(Step40(groundRadiance.z));
    return digest.Finish();
}

std::vector<float> EnvSpecularLevels(const EnvironmentMap& map) {
    std::vector<float> texels;
    // The size must match exactly, at four floats a texel, because the offsets below rely on it.
    // The caller takes an empty result as a failure.
    if (map.texels.size() != static_cast<std::size_t>(EnvironmentMap::kTexelCount) * 4)
        return texels;
    texels.reserve(map.texels.size() + (4 + 1) * 4);
    texels = map.texels;
    // Level 5 is 4 x 4; halve it twice.
    int side = EnvironmentMap::LevelSize(EnvironmentMap::kLevels - 1);
    // The smallest level lies at the end of the array, so its start is counted back from there: 4
    // x 4 texels of 4 floats are the last 64.
    std::size_t previous = texels.size() - static_cast<std::size_t>(side * side * 4);
    for (int level = 0; level < 2; ++level) {
        const int half = side / 2;
        const std::size_t start = texels.size();
        // Growing the array may move its storage, so source texels are read by index afterwards
        // and not through a pointer kept from before.
        texels.resize(start + static_cast<std::size_t>(half * half * 4));
        for (int y = 0; y < half; ++y) {
            for (int x = 0; x < half; ++x) {
                for (int c = 0; c < 4; ++c) {
                    auto at = [&](int sx, int sy) {
                        return texels[previous +
                                      static_cast<std::size_t>((sy * side + sx) * 4 + c)];
                    };
                    // Texel x = 1, y = 0 of the 2 x 2 level averages columns 2 and 3 of rows 0 and
                    // 1.
                    texels[start + static_cast<std::size_t>((y * half + x) * 4 + c)] =
                        0.25f * (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                 at(2 * x + 1, 2 * y + 1));
                }
            }
        }
        // The level just written becomes the source of the next pass, so the side goes from 4 to 2
        // and then 1.
        previous = start;
        side = half;
    }
    return texels;
}

bool Renderer::UpdateSkyLighting(const SkySource& sky, const ProceduralSky& procedural,
                                 const SkyLightingInput& input) {
    const bool used = PanoramaUsed(sky.panorama);
    // An unusable panorama counts as identity 0, so replacing it with another unusable one does
    // not cause a new projection.
    const std::uint64_t key = SkyLightingDigest(used ? sky.identity : 0, used, procedural, input);
    if (key == skyLightingKey) return false;
    skyLighting =
        used ? ProjectPanorama(*sky.panorama, input) : ProjectProcedural(procedural, input);
    skyLightingKey = key;
    return true;
}

bool Renderer::UpdateEnvSpecular(const SkySource& sky, const SkyLightingInput& input) {
    // A missing source leaves the map as it was.
    if (!PanoramaUsed(sky.panorama) || !PanoramaUsed(sky.specular)) return false;
    // This comes from the last UpdateSkyLighting, which must therefore run first in the frame;
    // otherwise the map would show an outdated ground.
    const Vector3 ground = skyLighting.groundRadiance;
    const std::uint64_t key = EnvSpecularDigest(sky.specularIdentity, input, ground);
    if (key == envSpecularKey) return false;
    const EnvironmentMap map =
        PrefilterPanorama(*sky.specular, input, ground.x, ground.y, ground.z);
    std::vector<float> texels = EnvSpecularLevels(map);
    // Leaving here keeps the old texture and the old key, so the next call tries again.
    if (texels.empty()) return false;
    // The old texture goes before its handle is overwritten, or it would leak.
    ReleaseTexture(envSpecular, session);
    Image image;
    // The image only borrows the vector's storage, so the vector must live until the texture is
    // created.
    image.data = texels.data();
    image.width = EnvironmentMap::kBaseSize;
    image.height = EnvironmentMap::kBaseSize;
    image.mipmaps = kEnvSpecularLevels;
    image.format = PIXELFORMAT_UNCOMPRESSED_R32G32B32A32;
    envSpecular = rhi::CreateTexture(image);
    if (envSpecular.id != 0) {
        rhi::SetFilter(envSpecular, rhi::Filter::Trilinear);
        rhi::SetWrap(envSpecular, rhi::Wrap::Clamp);
    }
    // Stored even when creation gave id 0, so the same inputs do not run the prefilter again in
    // each frame.
    envSpecularKey = key;
    return true;
}

}  // namespace quorin::core
