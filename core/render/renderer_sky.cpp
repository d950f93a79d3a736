// The sky background and the planar water reflections. The sky program
// works out the sky per pixel from the camera's rays; this side clears the
// target, hands it the camera, the sun and the panorama, and draws one
// full-target image. A reflection is the world drawn again from the camera
// mirrored in a water plane, into a smaller target the water samples.

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/foundation/vector_ops.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/wall_clock.h"
#include "core/render/render2d.h"
#include "core/render/renderer.h"
#include "core/render/renderer_post.h"
#include "core/render/water_surface.h"
#include "core/render/world_render_state.h"
#include "core/render/world_view.h"
#include "core/rhi/api.h"
#include "core/rhi/default_program.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

using vector_ops::Cross;
using vector_ops::kDegreesToRadians;
using vector_ops::Sub;
// A camera this close above a reflection plane sees no mirror worth drawing.
constexpr float kReflectionClearance = 0.03f;

// A zero vector keeps its components: a degenerate camera must not turn the
// sky's rays into NaNs.
Vector3 SkyNormalise(Vector3 a) {
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return length > 0.0f ? Vector3{a.x / length, a.y / length, a.z / length} : a;
}

}  // namespace

// Builds the camera's axes and, in viewScale, half the width and height of the view at distance 1.
// A 90 degree view at 1920 by 1080 gives about 1.78 and 1. An orthographic camera gives 0 for
// both, so all rays run parallel to forward.
SkyRays SkyRaysOf(const Camera3D& camera, int width, int height) {
    SkyRays rays;
    rays.forward = SkyNormalise(Sub(camera.target, camera.position));
    rays.right = SkyNormalise(Cross(rays.forward, camera.up));
    rays.up = Cross(rays.right, rays.forward);
    const float t = camera.projection == CAMERA_ORTHOGRAPHIC
                        ? 0.0f
                        : quorin_libm_tanf(camera.fovy * kDegreesToRadians * 0.5f);
    rays.viewScale = {static_cast<float>(width) * t / static_cast<float>(std::max(1, height)), t};
    return rays;
}

// Reflects the camera in the plane y = level: at level 3 a camera at height 5 moves to 1. The up
// vector is a direction, so it only changes sign. The result is still an ordinary camera and not a
// mirroring matrix, so triangles keep their winding.
Camera3D MirroredCamera(const Camera3D& camera, float level) {
    Camera3D mirrored = camera;
    mirrored.position.y = 2.0f * level - camera.position.y;
    mirrored.target.y = 2.0f * level - camera.target.y;
    mirrored.up.y = -camera.up.y;
    return mirrored;
}

// Gives the number of water planes to reflect: 0, 1 or 2. The second is never chosen without the
// first.
int ReflectionLevels(const ReflectionChoice& choice) {
    if (!choice.lit || choice.divisor == 0 || !choice.visible || !choice.firstValid) return 0;
    // For a plane at 10, a camera at 10.02 gets no reflection and one at 10.05 does. Written as a
    // negation, the test also turns down NaN heights.
    if (!(choice.cameraY > choice.firstLevel + kReflectionClearance)) return 0;
    // Only a divisor of 2 allows a second reflection; other settings stop at one.
    if (choice.divisor != 2) return 1;
    return choice.secondValid && choice.cameraY > choice.secondLevel + kReflectionClearance ? 2 : 1;
}

LevelSize ReflectionSize(int width, int height, int divisor) {
    // A divisor of 0 or less counts as 1, and neither side falls below one pixel: 1920 by 1080
    // with divisor 2 becomes 960 by 540.
    const int d = std::max(1, divisor);
    return {std::max(1, width / d), std::max(1, height / d)};
}

Renderer::SkyView Renderer::SkyViewOf(const Scene& scene, const FrameLighting& lighting,
                                      const WorldRenderState* state, float time) {
    SkyView sky;
    sky.nightScene = scene.night;
    sky.sun = lighting.sun;
    sky.moon = lighting.moon;
    sky.sunStrength = lighting.sunStrength;
    sky.night = lighting.night;
    sky.dusk = lighting.dusk;
    sky.atmosphere = scene.environment.atmosphere;
    sky.time = time;
    sky.fogDensity = lighting.fogDensity;
    // Without a render state the panorama fields keep their defaults.
    if (state != nullptr) {
        sky.panorama = state->sky;
        sky.panoramaHdr = state->skyHdr;
    }
    sky.skyboxRotation = scene.environment.skyboxRotation;
    sky.skyboxExposure = scene.environment.skyboxExposure;
    return sky;
}

// Each variant is built on first use and then kept in its slot. While a variant has no program of
// its own, the general sky program takes its place, so the sky can still be drawn.
const Shader& Renderer::SkyProgramFor(const SkyVariant& variant) {
    Shader& program = skyVariants[static_cast<std::size_t>(variant.Index())];
    if (program.id == 0 && OwnsShader(skyProgram))
        BuildVariant(program, rhi::kDefaultVertexText, SkyFragmentSource(variant));
    return OwnsShader(program) ? program : skyProgram;
}

// Draws into whatever target is bound, for the main camera as well as a mirrored one; width and
// height must be those of that target.
void Renderer::DrawSky(int width, int height, const Camera3D& camera, const SkyView& sky) {
    rhi::ClearTarget(sky.nightScene ? Color{9, 16, 30, 255} : Color{168, 194, 187, 255});

    const SkyRays rays = SkyRaysOf(camera, width, height);
    const Vector4 sunSettings{sky.sunStrength, sky.night, sky.dusk, sky.atmosphere};
    const bool panorama = sky.panorama.id != 0;
    SkyVariant variant;
    variant.physicalLight = sceneSwitches.physicalLight;
    variant.panorama = panorama;
    // The variant follows the values of this frame, so the program can change as night falls or
    // fog sets in, and each switch must be part of the variant's index.
    variant.nightStars = sky.night > 0.01f;
    variant.fog = sky.fogDensity > 0.0f;
    const Shader& program = SkyProgramFor(variant);
    // The light's uniforms are written to the general program once a frame.
    rhi::CopyUniforms(skyProgram, program);
    // These values belong to this one view and are set after the copy above, which would otherwise
    // overwrite them with the general program's.
    auto set = [&](const char* name, const void* data, rhi::UniformType type) {
        rhi::SetUniform(program, Location(program, name), data, type, 1);
    };
    using rhi::UniformType;
    // The four parts are panorama on, panorama is HDR, rotation in radians and exposure. The HDR
    // part stays 0 without a panorama, whatever the flag says.
    const Vector4 skybox{panorama ? 1.0f : 0.0f, panorama && sky.panoramaHdr ? 1.0f : 0.0f,
                         sky.skyboxRotation * kDegreesToRadians, sky.skyboxExposure};
    set("camPos", &camera.position, UniformType::Vec3);
    set("camForward", &rays.forward, UniformType::Vec3);
    set("camRight", &rays.right, UniformType::Vec3);
    set("camUp", &rays.up, UniformType::Vec3);
    set("viewScale", &rays.viewScale, UniformType::Vec2);
    set("sunDir", &sky.sun, UniformType::Vec3);
    set("moonDir", &sky.moon, UniformType::Vec3);
    set("sunSettings", &sunSettings, UniformType::Vec4);
    set("clockTime", &sky.time, UniformType::Float);
    set("fogDensity", &sky.fogDensity, UniformType::Float);
    set("skyboxSettings", &skybox, UniformType::Vec4);

    // The image only carries the panorama; without one the flat texture keeps
    // the draw going and the program paints the procedural sky.
    const Texture image = panorama ? sky.panorama : flatNormal;
    rhi::BeginBatchProgram(program);
    render2d::DrawImage(
        image,
        Rectangle{0.0f, 0.0f, static_cast<float>(image.width), static_cast<float>(image.height)},
        Rectangle{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)},
        Vector2{0.0f, 0.0f}, 0.0f, Color{255, 255, 255, 255});
    rhi::EndBatchProgram();
}

// Tests against the current visibility, so it must be called before DrawReflection replaces that
// with the mirrored view.
bool Renderer::WaterVisible(const RenderWorldView& view) const {
    if (!water.present || view.renderState == nullptr) return false;
    const SectorMesh& sectors = view.renderState->waterMesh;
    if (sectors.sectors.empty()) return false;
    // Without culling, having any sector at all counts as visible.
    if (!options.frustumCulling) return true;
    for (const auto& entry : sectors.sectors) {
        // Waves carry the surface outside its resting bounds; without the wider box, water at the
        // edge of the view would be missed.
        const BoundingBox box =
            WaterSurface::Bounds(entry.second.bounds, water.marginStyle, water.marginWaves,
                                 water.seaVertical, water.seaHorizontal);
        if (BoxInView(box, visibility)) return true;
    }
    return false;
}

// Takes the culling data from the current visibility, which must already belong to the camera
// passed in; DrawReflection sets it before calling this.
Waterfalls::View Renderer::WaterfallView(const Camera3D& camera, const FrameLighting& lighting,
                                         float fogHeight, float time) const {
    Waterfalls::View fall;
    fall.position = camera.position;
    fall.target = camera.target;
    fall.up = camera.up;
    for (int i = 0; i < 6; ++i) fall.planes[i] = visibility.planes[static_cast<std::size_t>(i)];
    fall.cullOrigin = visibility.eye;
    fall.maxDistance = visibility.range;
    fall.detailScale = visibility.pixelScale;
    fall.fixedSize = visibility.orthographic;
    fall.sunDirection = lighting.light;
    fall.clockTime = time;
    fall.nightAmount = lighting.night;
    fall.sunStrength = lighting.sunStrength;
    fall.fogDensity = lighting.fogDensity;
    fall.fogHeight = fogHeight;
    fall.viewDistance = lighting.viewDistance;
    fall.cull = options.frustumCulling;
    fall.detail = options.lodSelection;
    return fall;
}

// Chooses the reflections, makes their targets, tells the water program which are ready and then
// draws them. Afterwards the scene program gets its normal eye and clip setting back, but
// currentPass, visibility and viewPosition stay as the last reflection left them.
int Renderer::Reflections(const MirrorFrame& frame) {
    const RenderWorldView& view = *frame.view;
    // Asked first, while visibility still describes the main view.
    const bool visible = WaterVisible(view);
    ReflectionChoice choice;
    choice.lit = frame.lit;
    choice.divisor = options.reflectionDivisor;
    choice.visible = visible;
    choice.firstValid = water.primaryValid;
    choice.firstLevel = water.primaryLevel;
    choice.secondValid = water.secondaryValid;
    choice.secondLevel = water.secondaryLevel;
    choice.cameraY = frame.camera.position.y;
    int levels = ReflectionLevels(choice);

    // A reflection target that cannot be made is not drawn into: the draw
    // would land in the window instead, and the water would sample nothing.
    bool first = levels >= 1 && ReflectionTarget(reflection, frame);
    // If the first target fails, the second is not even tried, so one ready reflection is always
    // the primary one.
    bool second = levels == 2 && first && ReflectionTarget(reflection2, frame);
    levels = first ? (second ? 2 : 1) : 0;
    // Set from the targets actually obtained and not from the choice, so that these flags never
    // promise a picture that was not drawn.
    water.reflected = first;
    water.reflected2 = second;
    reflecting = first;
    reflectionLevels = levels;

    BindWater(sceneProgram, view);
    BindWater(waterProgram, view);
    const float firstReady = first ? 1.0f : 0.0f;
    const float secondReady = second ? 1.0f : 0.0f;
    auto set = [this](const char* name, const float* value) {
        rhi::SetUniform(waterProgram, Location(waterProgram, name), value, rhi::UniformType::Float,
                        1);
    };
    set("reflectionReady", &firstReady);
    set("reflectionLevel", &water.primaryLevel);
    set("reflectionLevel2", &water.secondaryLevel);
    set("reflectionReady2", &secondReady);

    if (first) {
        DrawReflection(reflection, water.primaryLevel, "reflectionVP", frame);
    } else if (reflection.id != 0 && (!water.present || options.reflectionDivisor == 0)) {
        // Kept while the camera is below the water or the water is out of
        // sight, so that it is not remade every time it comes back.
        ReleaseRenderTexture(reflection, session);
    }
    if (second) {
        // Unlike the first target, this one is let go as soon as it is not drawn.
        DrawReflection(reflection2, water.secondaryLevel, "reflectionVP2", frame);
    } else if (reflection2.id != 0) {
        ReleaseRenderTexture(reflection2, session);
    }

    // DrawReflection switched clipping on and moved viewPos to the mirrored camera. Left like
    // that, the main view would be cut at the water level and shaded for the wrong eye.
    const float clipOff = 0.0f;
    rhi::SetUniform(sceneProgram, Location(sceneProgram, "reflectionClip"), &clipOff,
                    rhi::UniformType::Float, 1);
    sceneSwitches.reflectionClip = false;
    rhi::SetUniform(sceneProgram, Location(sceneProgram, "viewPos"), &frame.camera.position,
                    rhi::UniformType::Vec3, 1);
    return levels;
}

// Returns whether the target can be drawn into. A target of the right size is reused; otherwise
// the old one is released before the new one is made.
bool Renderer::ReflectionTarget(RenderTexture& target, const MirrorFrame& frame) {
    const LevelSize size = ReflectionSize(frame.width, frame.height, options.reflectionDivisor);
    if (target.id != 0 && target.texture.width == size.width &&
        target.texture.height == size.height)
        return true;
    ReleaseRenderTexture(target, session);
    target = rhi::CreateRenderTarget(size.width, size.height);
    // The id stays 0 after a failure, so the next call tries again.
    if (target.id == 0) return false;
    rhi::SetFilter(target.texture, rhi::Filter::Bilinear);
    // Without clamping, lookups just past the border would bring in the opposite edge of the
    // picture.
    rhi::SetWrap(target.texture, rhi::Wrap::Clamp);
    return true;
}

// Draws the world from below the plane into the target and gives the water program the matrix,
// under the given name, that finds a point in this picture.
void Renderer::DrawReflection(RenderTexture& target, float level, const char* name,
                              const MirrorFrame& frame) {
    const RenderWorldView& view = *frame.view;
    const int width = target.texture.width;
    const int height = target.texture.height;
    const Camera3D mirrored = MirroredCamera(frame.camera, level);
    const float clipOn = 1.0f;
    rhi::SetUniform(sceneProgram, Location(sceneProgram, "viewPos"), &mirrored.position,
                    rhi::UniformType::Vec3, 1);
    rhi::SetUniform(sceneProgram, Location(sceneProgram, "reflectionClip"), &clipOn,
                    rhi::UniformType::Float, 1);
    // The switch and the uniform above describe the same state and must change together;
    // Reflections resets both.
    sceneSwitches.reflectionClip = true;
    rhi::SetUniform(sceneProgram, Location(sceneProgram, "waterLevel"), &level,
                    rhi::UniformType::Float, 1);

    rhi::BeginTarget(target);
    // The sky is a flat image across the target and works from its own rays, so it is drawn before
    // the mirrored camera takes effect.
    DrawSky(width, height, mirrored, frame.sky);
    rhi::BeginCamera(mirrored);

    currentPass = RenderPass::Reflection;
    // Read back after BeginCamera, so that culling and the water's lookup use the very matrices
    // the scene is drawn with.
    const Matrix viewMatrix = rhi::ViewMatrix();
    const Matrix projection = rhi::ProjectionMatrix();
    // The height is that of the smaller target, so sizes in pixels are judged for the reflection
    // and not for the window.
    visibility = ViewVisibility(viewMatrix, projection, mirrored, height, frame.viewDistance);
    viewPosition = mirrored.position;
    // Emptied here so that DrawTransparent below sees only what this DrawScene adds.
    transparents.clear();

    timer.Begin(RenderPass::Reflection);
    const double start = platform::WallSeconds();
    rhi::SetUniformMatrix(waterProgram, Location(waterProgram, name),
                          rhi::ops::Multiply(viewMatrix, projection));

    DrawScene(view, frame.time, false);
    // Blended surfaces come after the solid ones, whose depth must already be in place.
    if (!transparents.empty()) DrawTransparent();
    if (view.scene != nullptr) {
        const Waterfalls::DrawStats falls = waterfalls.Draw(
            *view.scene,
            WaterfallView(mirrored, frame.lighting, view.scene->environment.fogHeight, frame.time));
        // The waterfalls report their own counts, which are added here. With currentPass set
        // above, Metrics() is the reflection's record.
        PassMetrics& record = Metrics();
        record.draws += falls.drawCalls;
        record.queued += falls.drawCalls;
        record.culled += falls.culled;
        record.triangles += static_cast<std::uint64_t>(falls.triangles);
        record.submittedTriangles += static_cast<std::uint64_t>(falls.triangles);
    }

    // Remaining draws must be sent before the timer stops and before the camera and target are
    // taken away.
    Flush();
    rhi::FlushBatch();
    timer.End(RenderPass::Reflection);
    PassMetrics& record = passMetrics[static_cast<int>(RenderPass::Reflection)];
    // Two reflections in a frame add up, and a negative value left in the record counts as 0: from
    // -1, passes of 1.5 and 2 ms give 3.5.
    record.cpuMs = std::max(0.0, record.cpuMs) + (platform::WallSeconds() - start) * 1000.0;
    record.gpuMs = timer.Milliseconds(RenderPass::Reflection);

    rhi::EndCamera();
    rhi::EndTarget();

    // Mipmaps are made from the finished picture, so this waits until the target is closed.
    if (water.styled) {
        rhi::GenerateMipmaps(target.texture);
        rhi::SetFilter(target.texture, rhi::Filter::Trilinear);
    } else {
        // The target outlives the frame and may still carry the trilinear filter from when the
        // water was styled.
        rhi::SetFilter(target.texture, rhi::Filter::Bilinear);
    }
}

}  // namespace quorin::core
