// The sky background and the planar water reflections. The sky program
// works out the sky per pixel from the camera's rays; this side clears the
// target, hands it the camera, the sun and the panorama, and draws one
// full-target image. A reflection is the world drawn again from the camera
// mirrored in a water plane, into a smaller target the water samples.

#include <algorithm>
#include <cmath>

#include "core/foundation/libm.h"
#include "core/render/render2d.h"
#include "core/render/renderer.h"
#include "core/render/renderer_post.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// A camera this close above a reflection plane sees no mirror worth drawing.
constexpr float kReflectionClearance = 0.03f;

Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector keeps its components: a degenerate camera must not turn the
// sky's rays into NaNs.
Vector3 Normalise(Vector3 a) {
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return length > 0.0f ? Vector3{a.x / length, a.y / length, a.z / length} : a;
}

}  // namespace

SkyRays SkyRaysOf(const Camera3D& camera, int width, int height) {
    SkyRays rays;
    rays.forward = Normalise(Sub(camera.target, camera.position));
    rays.right = Normalise(Cross(rays.forward, camera.up));
    rays.up = Cross(rays.right, rays.forward);
    const float t = camera.projection == CAMERA_ORTHOGRAPHIC
                        ? 0.0f
                        : quorin_libm_tanf(camera.fovy * kDegreesToRadians * 0.5f);
    rays.viewScale = {static_cast<float>(width) * t / static_cast<float>(std::max(1, height)), t};
    return rays;
}

Camera3D MirroredCamera(const Camera3D& camera, float level) {
    Camera3D mirrored = camera;
    mirrored.position.y = 2.0f * level - camera.position.y;
    mirrored.target.y = 2.0f * level - camera.target.y;
    mirrored.up.y = -camera.up.y;
    return mirrored;
}

int ReflectionLevels(const ReflectionChoice& choice) {
    if (!choice.lit || choice.divisor == 0 || !choice.visible || !choice.firstValid) return 0;
    if (!(choice.cameraY > choice.firstLevel + kReflectionClearance)) return 0;
    if (choice.divisor != 2) return 1;
    return choice.secondValid && choice.cameraY > choice.secondLevel + kReflectionClearance ? 2 : 1;
}

LevelSize ReflectionSize(int width, int height, int divisor) {
    const int d = std::max(1, divisor);
    return {std::max(1, width / d), std::max(1, height / d)};
}

void Renderer::DrawSky(int width, int height, const Camera3D& camera, const SkyView& sky) {
    rhi::ClearTarget(sky.nightScene ? Color{9, 16, 30, 255} : Color{168, 194, 187, 255});

    const SkyRays rays = SkyRaysOf(camera, width, height);
    const Shader& program = skyProgram;
    auto set = [&](const char* name, const void* data, rhi::UniformType type) {
        rhi::SetUniform(program, Location(program, name), data, type, 1);
    };
    using rhi::UniformType;
    const Vector4 sunSettings{sky.sunStrength, sky.night, sky.dusk, sky.atmosphere};
    const bool panorama = sky.panorama.id != 0;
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

}  // namespace quorin::core
