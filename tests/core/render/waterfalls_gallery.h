/*
 * Builds one water program with its maps, one flat sheet and a small waterfall scene, and turns
 * them into pictures through a callback. Shots drives it: WaterProgram compiles the shader and
 * makes the maps, Prepare sets the uniforms for one eye and clock, and DrawWater blends the sheet
 * over what the target already holds. The shots share that program and sheet, so Prepare has to
 * run before each DrawWater. For the waterfall, BindImpacts has to follow Prepare, which sets the
 * impact count to zero.
 */
#pragma once
// Gallery shots of the water: a lake in each of the four water styles under a
// day sky, drawn with the engine's water program, and a waterfall falling into
// an ultrarealistic lake from a grey cliff, its impact on the water included.
// The gallery passes its picture function; each shot draws into its target.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/geometry.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/render/engine_shaders.h"
#include "core/render/waterfalls.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"

namespace water_gallery {

using namespace quorin::core;

inline const Color kSky{150, 186, 222, 255};

// A square of water (depth 3 m, body slot 0, still) cut into cells, so that
// the vertex waves have vertices to move.
inline Geometry WaterSheet(float half, int cells) {
    Geometry g;
    // With half 240 and 120 cells a cell is 480 / 120 = 4 m wide. A count of zero would divide by
    // zero.
    const float step = 2.0f * half / static_cast<float>(cells);
    const auto corner = [&](int i, int j) {
        Vertex v;
        v.position = {-half + step * static_cast<float>(i), 0.0f,
                      -half + step * static_cast<float>(j)};
        // These attributes carry water data rather than a surface direction: the 3 in the texture
        // coordinate is the depth, and the zeros mean no flow.
        v.normal = {0.0f, 0.0f, 0.0f};
        v.color = {255, 255, 255, 255};
        v.texcoord = {3.0f, 0.0f};
        return v;
    };
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const Vertex a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                         d = corner(i, j + 1);
            // Two triangles per cell, wound so that their faces point up (+y). Corners are
            // repeated instead of indexed, so 120 x 120 cells give 86,400 vertices.
            for (const Vertex& v : {a, c, b, a, d, c}) g.vertices.push_back(v);
        }
    }
    return g;
}

// 4 x 4 maps of one colour: mid-grey noise, no foam.
inline unsigned FlatTexture(unsigned char r, unsigned char g, unsigned char b) {
    // One buffer serves every call, and the next call overwrites it, so the image must not be used
    // again once another map is made.
    static unsigned char pixels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        pixels[i * 4 + 0] = r;
        pixels[i * 4 + 1] = g;
        pixels[i * 4 + 2] = b;
        pixels[i * 4 + 3] = 255;
    }
    Image image;
    image.data = pixels;
    image.width = 4;
    image.height = 4;
    image.mipmaps = 1;
    image.format = 7;
    return rhi::CreateTexture(image).id;
}

// A tiling 64 x 64 normal map of `crests` crossing wave trains, with the
// slope of a height field of sines that all fit the tile a whole number of times.
inline unsigned WaveNormals(int crests) {
    constexpr int n = 64;
    static std::vector<unsigned char> pixels;
    // Filling with 255 also sets the alpha, which the loop below leaves untouched.
    pixels.assign(n * n * 4, 255);
    // One pixel's share of a full turn. A train of whole numbers advances by whole turns over 64
    // pixels, so the right edge meets the left without a seam.
    const float k = 6.2831853f / static_cast<float>(n);
    // Waves per tile along x and y. For 3 crests these are (3, 1), (-2, 4), (6, -3) and (1, -3); a
    // fraction here would break the tiling.
    const int trains[4][2] = {{crests, 1}, {-2, crests + 1}, {crests + 3, -crests}, {1, -3}};
    const float amplitude[4] = {1.2f, 0.9f, 0.5f, 0.4f};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float dx = 0.0f, dy = 0.0f;
            for (int t = 0; t < 4; ++t) {
                // Adding t shifts each train by one radian more, so that the four do not all line
                // up at the tile's corner.
                const float phase = k * static_cast<float>(trains[t][0] * x + trains[t][1] * y) +
                                    static_cast<float>(t);
                // Derivative of amplitude * sin(phase); multiplied by the train's x and y counts
                // it gives the slope per pixel along each axis.
                const float c = std::cos(phase) * amplitude[t] * k;
                dx += c * static_cast<float>(trains[t][0]);
                dy += c * static_cast<float>(trains[t][1]);
            }
            const float l = std::sqrt(dx * dx + dy * dy + 1.0f);
            unsigned char* p = &pixels[static_cast<std::size_t>(y * n + x) * 4];
            // The normal is (-dx, -dy, 1) / l, with each part moved from -1..1 to 0..255. A flat
            // spot gives 127, 127, 255, as the cast cuts off 127.5.
            p[0] = static_cast<unsigned char>((-dx / l * 0.5f + 0.5f) * 255.0f);
            p[1] = static_cast<unsigned char>((-dy / l * 0.5f + 0.5f) * 255.0f);
            p[2] = static_cast<unsigned char>((1.0f / l * 0.5f + 0.5f) * 255.0f);
        }
    }
    Image image;
    image.data = pixels.data();
    image.width = n;
    image.height = n;
    image.mipmaps = 1;
    image.format = 7;
    Texture texture = rhi::CreateTexture(image);
    // The smaller levels must exist before trilinear filtering can blend between them.
    rhi::GenerateMipmaps(texture);
    rhi::SetFilter(texture, rhi::Filter::Trilinear);
    rhi::SetWrap(texture, rhi::Wrap::Repeat);
    return texture.id;
}

// Owns the shader and the five textures but has no destructor, so whoever calls Build must also
// call Free, even when Build returned false.
struct WaterProgram {
    Shader shader{};
    unsigned wind = 0, chop = 0, ripple = 0, noise = 0, none = 0;

    bool Build() {
        const std::string vertex = WaterVertexSource();
        const std::string fragment = WaterFragmentSource();
        shader = rhi::CreateProgram(vertex.c_str(), fragment.c_str());
        // Different crest counts keep the three normal maps from showing the same pattern.
        wind = WaveNormals(3);
        chop = WaveNormals(5);
        ripple = WaveNormals(7);
        noise = FlatTexture(128, 128, 128);
        none = FlatTexture(0, 0, 0);
        // The textures have been made by now whatever became of the shader, so a false result
        // still leaves something to free.
        return OwnsShader(shader);
    }
    // The ids are not reset here, so call it once for each Build.
    void Free() {
        ReleaseShader(shader, GpuSession());
        for (unsigned id : {wind, chop, ripple, noise, none}) rhi::DestroyTexture(id);
    }

    // A name the linked program does not have is skipped without a word. That lets Prepare set
    // uniforms the compiler dropped as unused, but a misspelt name goes unnoticed too.
    void Set(const char* name, const void* value, rhi::UniformType type, int count = 1) const {
        const int at = rhi::UniformLocation(shader, name);
        if (at >= 0) rhi::SetUniform(shader, at, value, type, count);
    }
    void Float(const char* name, float v) const { Set(name, &v, rhi::UniformType::Float); }
    void Int(const char* name, int v) const { Set(name, &v, rhi::UniformType::Int); }
    void Vec(const char* name, Vector3 v) const { Set(name, &v, rhi::UniformType::Vec3); }

    // A calm lake of one style under a high afternoon sun, seen from `eye`.
    void Prepare(int style, Vector3 eye, float clock) const {
        const float settings[4] = {1.4f, 0.6f, 1.0f, 0.6f};
        Set("bodySettings", settings, rhi::UniformType::Vec4);
        Int("bodyStyle", style);
        Int("bodyKind", 0);
        Int("bodyGroup", 0);
        Int("drawGroup", 0);
        Float("bodyTextureScale", 2.0f);
        Float("bodyReflected", 0.0f);
        Int("seaSlot", -1);
        Vec("waterMeshAnchor", eye);
        Float("waterMeshDensity", 1.0f);
        Float("waterMeshDetail", 0.0f);
        const float detail[2] = {90.0f, 220.0f};
        Set("waterDetail", detail, rhi::UniformType::Vec2);
        Float("clockTime", clock);
        Vec("viewPos", eye);
        // Scales the sun's direction to length 1: l is about 1.016, which gives roughly (0.295,
        // 0.541, -0.787).
        const float l = std::sqrt(0.3f * 0.3f + 0.55f * 0.55f + 0.8f * 0.8f);
        Vec("sunDir", {0.3f / l, 0.55f / l, -0.8f / l});
        Vec("sunColor", {1.0f, 0.95f, 0.86f});
        Float("sunStrength", 1.0f);
        Float("nightAmount", 0.0f);
        Float("duskAmount", 0.0f);
        Float("skyAtmosphere", 0.5f);
        Float("fogDensity", 0.004f);
        Float("fogHeight", 40.0f);
        Float("viewDistance", 600.0f);
        Int("lightingModel", 0);
        // Clears the impacts a former shot may have left in the program; a shot with a waterfall
        // binds its own afterwards.
        Int("waterfallCount", 0);
        // The ultrarealistic style's tiling maps on units 1 to 5.
        const char* maps[5] = {"waterNormalWind", "waterNormalChop", "waterNormalRipple",
                               "waterNoise", "waterFoamMask"};
        // Same order as the names above: entry 0 goes to unit 1, entry 4 to unit 5. Change both
        // lists together.
        const unsigned ids[5] = {wind, chop, ripple, noise, none};
        for (int unit = 1; unit <= 5; ++unit) {
            Int(maps[unit - 1], unit);
            rhi::BindTexture(unit, ids[unit - 1]);
        }
        // Leaves slot 0 selected again, as the loop ended on unit 5.
        rhi::SelectTextureSlot(0);
    }
};

constexpr Matrix kIdentity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                           0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// Needs a current camera and a prepared program. The sheet is drawn where its vertices lie, at y =
// 0.
inline void DrawWater(const WaterProgram& water, const GpuMesh& sheet) {
    Material material = rhi::DefaultMaterial();
    material.shader = water.shader;
    rhi::BeginBlend(rhi::Blend::Alpha);
    rhi::DrawMeshWith(sheet.mesh, material, kIdentity);
    rhi::EndBlend();
    // The material only borrows the shader. Emptying the field first keeps ReleaseMaterial from
    // freeing a program that later shots still draw with.
    material.shader = Shader{};
    ReleaseMaterial(material, GpuSession());
}

// The lake has no outline and so covers the whole map. Its level 0 matches the sheet's height, and
// its style 3 the one Prepare is given for this shot.
inline Scene FallScene() {
    Scene scene;
    WaterBody lake;
    lake.id = 1;
    lake.level = 0.0f;
    lake.style = 3;
    scene.terrain.bodies.push_back(lake);
    Waterfall fall;
    fall.id = 2;
    fall.x = 0.0f;
    fall.y = 7.0f;
    fall.z = -6.0f;
    fall.width = 3.5f;
    fall.flow = 1.2f;
    fall.foam = 0.9f;
    fall.mist = 0.7f;
    scene.waterfalls.push_back(fall);
    return scene;
}

// `picture(name, width, height, draw)` draws into a fresh target, saves it and
// says whether it came out with something drawn.
template <typename PictureFunction>
bool Shots(PictureFunction&& picture) {
    WaterProgram water;
    // Free runs on this path too, because the maps are made even when the shader fails.
    if (!water.Build()) {
        std::printf("water program did not build\n");
        water.Free();
        return false;
    }
    GpuMesh sheet;
    sheet.Update(WaterSheet(240.0f, 120), false);
    bool ok = true;
    const char* names[4] = {"water_current.png", "water_realistic.png", "water_fantasy.png",
                            "water_ultra.png"};
    for (int style = 0; style < 4; ++style) {
        // The picture call stands left of &&, so a failed shot does not keep the later ones from
        // being drawn.
        ok = picture(names[style], 360, 220,
                     [&] {
                         rhi::ClearTarget(kSky);
                         const Camera3D camera{
                             {0, 3.5f, 16}, {0, 0.4f, -20}, {0, 1, 0}, 55.0f, CAMERA_PERSPECTIVE};
                         rhi::BeginCamera(camera);
                         // The clock is a constant, so the waves stand in the same place on every
                         // run.
                         water.Prepare(style, camera.position, 4.0f);
                         DrawWater(water, sheet);
                         rhi::EndCamera();
                     }) &&
             ok;
    }

    Waterfalls falls;
    const Scene scene = FallScene();
    ok = picture("waterfall.png", 360, 260,
                 [&] {
                     rhi::ClearTarget(kSky);
                     const Camera3D camera{
                         {7, 4.5f, 12}, {0, 3.0f, -5}, {0, 1, 0}, 55.0f, CAMERA_PERSPECTIVE};
                     rhi::BeginCamera(camera);
                     // The cliff behind the outlet.
                     Mesh cliff = rhi::CubeMesh(14.0f, 7.0f, 4.0f);
                     Material rock = rhi::DefaultMaterial();
                     Matrix at = kIdentity;
                     // Moves the cube, 7 high and 4 deep, so that it runs from y = 0 up to the
                     // outlet's height of 7. Its front face lies at z = -8.05 + 2 = -6.05, just
                     // behind the outlet at z = -6.
                     at.m7 = 3.5f;
                     at.m11 = -8.05f;
                     rock.maps[0].color = Color{104, 100, 94, 255};
                     // The solid cliff comes first, so that the blended water and curtain mix with
                     // it and not with the bare sky.
                     rhi::DrawMeshWith(cliff, rock, at);
                     water.Prepare(3, camera.position, 2.5f);
                     Waterfalls::BindImpacts(water.shader, scene);
                     DrawWater(water, sheet);
                     Waterfalls::View view;
                     view.position = camera.position;
                     view.target = camera.target;
                     view.up = camera.up;
                     view.cullOrigin = camera.position;
                     // Same clock as in Prepare above, so the curtain and the lake show one
                     // moment.
                     view.clockTime = 2.5f;
                     // Same sun as in Prepare, given before the division by its length.
                     view.sunDirection = {0.3f, 0.55f, -0.8f};
                     view.viewDistance = 600.0f;
                     rhi::BeginBlend(rhi::Blend::Alpha);
                     const Waterfalls::DrawStats stats = falls.Draw(scene, view);
                     rhi::EndBlend();
                     std::printf("waterfall: %d draws, %d triangles\n", stats.drawCalls,
                                 stats.triangles);
                     rhi::EndCamera();
                     // The cliff is made inside the callback, so it is released there as well.
                     ReleaseMesh(cliff, GpuSession());
                     ReleaseMaterial(rock, GpuSession());
                 }) &&
         ok;
    falls.Release();
    ReleaseMesh(sheet.mesh, sheet.session);
    // The mesh was released by hand above; the sheet must not go on naming a session for it.
    sheet.session = 0;
    water.Free();
    return ok;
}

}  // namespace water_gallery
