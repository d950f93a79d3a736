#pragma once
// Scenes of the gallery that both the gallery (OpenGL through SDL) and the
// Windows program that draws them through both backends paint: 2D shapes,
// clips, text, the 3D debug shapes and a sky. Each draws into the bound
// target; nothing here opens a context.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/render/debug_draw.h"
#include "core/render/render2d.h"
#include "core/render/sky_lighting.h"
#include "core/render/text.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "tests/core/render/world_frames.h"

namespace gallery_scenes {

using namespace quorin::core::render2d;
namespace rhi = quorin::core::rhi;

inline void Shapes() {
    FillRect(10, 10, 60, 40, Color{230, 57, 70, 255});
    StrokeRect({80, 10, 60, 40}, 4, Color{241, 250, 238, 255});
    FillRoundedRect({150, 10, 80, 40}, 0.6f, 0, Color{69, 123, 157, 255});
    StrokeRoundedRect({245, 14, 70, 32}, 0.5f, 0, 3, Color{168, 218, 220, 255});
    FillGradient({10, 60, 100, 50}, Color{255, 0, 0, 255}, Color{0, 255, 0, 255},
                 Color{0, 0, 255, 255}, Color{255, 255, 0, 255});
    FillVerticalGradient(120, 60, 60, 50, Color{255, 200, 0, 255}, Color{120, 0, 160, 255});
    FillCircle({220, 85}, 25, Color{244, 162, 97, 255});
    FillCircleGradient(285, 85, 25, Color{255, 255, 255, 255}, Color{42, 157, 143, 255});
    FillRing({40, 160}, 18, 30, 0, 270, 0, Color{233, 196, 106, 255});
    FillRing({110, 160}, 0, 30, 200, 340, 0, Color{231, 111, 81, 255});
    StrokeEllipse(185, 160, 40, 20, Color{255, 255, 255, 255});
    StrokeLine({240, 130}, {310, 190}, 5, Color{144, 190, 109, 255});
    StrokeLine({240, 190}, {310, 130}, 1.5f, Color{249, 199, 79, 255});
    FillTriangle({20, 200}, {50, 235}, {80, 200}, Color{67, 170, 139, 255});
    const Texture atlas = DefaultFont().texture;
    DrawImage(atlas, {0, 0, 128, 128}, {100, 200, 64, 64}, {0, 0}, 0, Color{255, 255, 255, 255});
    DrawImage(atlas, {0, 0, -128, 128}, {170, 200, 64, 64}, {0, 0}, 0, Color{255, 180, 180, 255});
    DrawImage(atlas, {0, 0, 128, 128}, {285, 232, 64, 64}, {32, 32}, 30, Color{180, 200, 255, 255});
}

inline void Clips() {
    // Three clip boxes each filled past their edges, and a circle between them
    // that stays whole because clipping ended.
    const Color colours[3] = {{230, 57, 70, 255}, {69, 123, 157, 255}, {233, 196, 106, 255}};
    for (int i = 0; i < 3; ++i) {
        BeginClip(20 + i * 100, 30, 80, 60);
        FillRect(0, 0, 320, 240, colours[i]);
        FillCircle({60.0f + i * 100, 90}, 30, Color{255, 255, 255, 255});
        EndClip();
        StrokeRect({19.0f + i * 100, 29, 82, 62}, 1, Color{255, 255, 255, 255});
    }
    BeginClip(40, 120, 240, 100);
    for (int k = 0; k < 12; ++k)
        StrokeLine({0, 100.0f + k * 15}, {320, 40.0f + k * 15}, 4, Color{144, 190, 109, 255});
    DrawDebugText("texto cortado pela caixa de recorte", 30, 200, 20, Color{255, 255, 255, 255});
    EndClip();
}

inline void Text(const Font& face) {
    DrawDebugText("Fonte embutida, tamanho 10: ABC abc 0123 !?", 10, 10, 10,
                  Color{255, 255, 255, 255});
    DrawDebugText("Tamanho 20: Quorin", 10, 26, 20, Color{233, 196, 106, 255});
    std::string printable;
    for (char c = 33; c < 127; ++c) printable += c;
    DrawLabel(DefaultFont(), printable.substr(0, 47).c_str(), {10, 52}, 10, 1,
              Color{168, 218, 220, 255});
    DrawLabel(DefaultFont(), printable.substr(47).c_str(), {10, 66}, 10, 1,
              Color{168, 218, 220, 255});
    const char* sample = "Olá, mundo! Ação, coração e pão.\nSegunda linha: 3 + 4 = 7";
    const Vector2 box = LabelSize(face, sample, 22, 0);
    StrokeRect({9, 89, box.x + 2, box.y + 2}, 1, Color{231, 111, 81, 255});
    DrawLabel(face, sample, {10, 90}, 22, 0, Color{255, 255, 255, 255});
    DrawLabel(face, printable.c_str(), {10, 150}, 14, 0, Color{244, 162, 97, 255});
    DrawLabel(face, "Texto grande", {10, 180}, 40, 1, Color{144, 190, 109, 255});
}

// The debug shapes seen from above and in front, on the reference grid,
// with depth testing as the editor's views draw them.
inline void DebugShapes() {
    namespace dd = quorin::core::debug_draw;
    const Camera3D camera{{6, 5, 9}, {0, 0.5f, 0}, {0, 1, 0}, 45.0f, CAMERA_PERSPECTIVE};
    rhi::BeginCamera(camera);
    rhi::SetDepthTest(true);
    dd::Grid(10, 1.0f);
    dd::Box({-2.5f, 0.5f, 0}, 1, 1, 1, Color{230, 57, 70, 255});
    dd::BoxWires({-2.5f, 0.5f, 0}, 1.2f, 1.2f, 1.2f, Color{255, 255, 255, 255});
    dd::Sphere({0, 0.75f, 0}, 0.75f, Color{69, 123, 157, 255});
    dd::SphereWires({0, 0.75f, 2.5f}, 0.75f, 8, 12, Color{168, 218, 220, 255});
    dd::Cylinder({2.5f, 0, 0}, {2.5f, 1.5f, 0}, 0.6f, 0.3f, 16, Color{233, 196, 106, 255});
    dd::CylinderWires({2.5f, 0, 2.5f}, 0.3f, 0.6f, 1.5f, 12, Color{244, 162, 97, 255});
    dd::Capsule({-2.5f, 0.4f, 2.5f}, {-1.5f, 1.4f, 2.5f}, 0.4f, 12, 6, Color{144, 190, 109, 255});
    dd::CapsuleWires({0, 0.4f, -2.5f}, {1.5f, 0.4f, -2.5f}, 0.4f, 12, 6, Color{249, 199, 79, 255});
    dd::Plane({-2.5f, 0.01f, -2.5f}, {1.5f, 1.5f}, Color{231, 111, 81, 255});
    dd::Line({-4, 2.5f, -4}, {4, 2.5f, 4}, Color{255, 0, 255, 255});
    dd::Triangle({2, 2, -3}, {3.5f, 2, -3}, {2.75f, 3, -3}, Color{42, 157, 143, 255});
    rhi::FlushBatch();
    rhi::SetDepthTest(false);
    rhi::EndCamera();
}

// Skies as the sky pass paints them under the physical light: the procedural
// day sky with the sun's disc, the horizon table below the horizon, stars and
// the moon at night. The camera looks toward the sun's side, a little up.
struct SkyShot {
    quorin::core::ProceduralSky sky;
    Vector3 moon;
    float clock;
};

inline void PaintSky(const Shader& shader, const SkyShot& shot, int w, int h) {
    auto normalized = [](Vector3 v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return Vector3{v.x / l, v.y / l, v.z / l};
    };
    quorin::core::ProceduralSky sky = shot.sky;
    sky.sunDirection = normalized(sky.sunDirection);
    const Vector3 forward =
        normalized(Vector3{sky.sunDirection.x, 0.28f, sky.sunDirection.z + 0.4f});
    const Vector3 right = normalized(Vector3{-forward.z, 0.0f, forward.x});
    const Vector3 up{right.y * forward.z - right.z * forward.y,
                     right.z * forward.x - right.x * forward.z,
                     right.x * forward.y - right.y * forward.x};
    quorin::core::SkyLightingInput input;
    const float sunUp = std::max(sky.sunDirection.y, 0.0f) * (1.0f - sky.night);
    input.sunIrradiance = Vector3{3.0f * sunUp, 2.8f * sunUp, 2.5f * sunUp};
    input.sunHeight = sky.sunDirection.y;
    const quorin::core::SkyLighting lighting = quorin::core::ProjectProcedural(sky, input);
    auto set = [&](const char* name, const void* value, rhi::UniformType type, int count) {
        rhi::SetUniform(shader, rhi::UniformLocation(shader, name), value, type, count);
    };
    const float scale[2] = {0.9f, 0.9f * static_cast<float>(h) / static_cast<float>(w)};
    const float settings[4] = {sky.sunStrength, sky.night, sky.dusk, sky.atmosphere};
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const float noPanorama[4] = {0, 0, 0, 1};
    const float fog = 0.0f;
    const int physical = 1;
    set("camForward", &forward, rhi::UniformType::Vec3, 1);
    set("camRight", &right, rhi::UniformType::Vec3, 1);
    set("camUp", &up, rhi::UniformType::Vec3, 1);
    set("viewScale", scale, rhi::UniformType::Vec2, 1);
    set("sunDir", &sky.sunDirection, rhi::UniformType::Vec3, 1);
    set("sunColor", white, rhi::UniformType::Vec3, 1);
    set("moonDir", &shot.moon, rhi::UniformType::Vec3, 1);
    set("sunSettings", settings, rhi::UniformType::Vec4, 1);
    set("fogDensity", &fog, rhi::UniformType::Float, 1);
    set("clockTime", &shot.clock, rhi::UniformType::Float, 1);
    set("skyboxSettings", noPanorama, rhi::UniformType::Vec4, 1);
    set("sunIrradiance", &input.sunIrradiance, rhi::UniformType::Vec3, 1);
    set("hazeSky", lighting.horizon.data(), rhi::UniformType::Vec3, 64);
    set("lightingModel", &physical, rhi::UniformType::Int, 1);
    rhi::BeginBatchProgram(shader);
    DrawImage(Texture{rhi::DefaultTextureId(), 1, 1, 1, 7}, Rectangle{0, 0, 1, 1},
              Rectangle{0, 0, static_cast<float>(w), static_cast<float>(h)}, Vector2{0, 0}, 0,
              Color{255, 255, 255, 255});
    rhi::FlushBatch();
    rhi::EndBatchProgram();
}

// The sky of noon, dusk and night as the gallery shows them.
inline SkyShot NoonSky() {
    SkyShot noon;
    noon.sky.sunDirection = Vector3{0.35f, 0.6f, 0.72f};
    noon.sky.atmosphere = 0.15f;
    noon.moon = Vector3{0.0f, -1.0f, 0.0f};
    noon.clock = 0.0f;
    return noon;
}

// The gallery's small world: ground of the first layer alone in a grass
// green, a lake, a red box on its far shore, two white boxes and a row of
// plants.
inline void FillWorld(world_frames::TestWorld& world) {
    if (!world.scene.terrain.layers.empty()) {
        world.scene.terrain.layers[0].r = 92;
        world.scene.terrain.layers[0].g = 128;
        world.scene.terrain.layers[0].b = 60;
    }
    world.AddLake(8.0f, 0.5f, 2.0f);
    world.AddBox(0.0f, -11.0f, 3.0f, Color{220, 30, 30, 255});
    world.AddBox(-6.0f, -13.0f, 2.0f, Color{240, 240, 240, 255});
    world.AddBox(7.0f, 10.0f, 2.0f, Color{240, 240, 240, 255});
    world.AddPlants(12, -16.0f);
}

// Low over the lake, for the boxes mirrored in it.
inline Camera3D LowOverTheLake() {
    return Camera3D{
        {0.0f, 1.6f, 12.0f}, {0.0f, 1.2f, -10.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
}

}  // namespace gallery_scenes
