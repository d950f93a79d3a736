// Writes pictures of the 2D drawing, text and 3D debug shapes into a folder
// for a person to look at: shapes.png, clips.png, text.png and
// debug_shapes.png; then the engine's weather: sky_noon.png, sky_dusk.png,
// sky_night.png, rain.png and beach.png; then the water in its four styles
// (water_current.png, water_realistic.png, water_fantasy.png, water_ultra.png)
// and waterfall.png; then whole frames of a small world through the renderer:
// frame_noon.png, frame_dusk.png, frame_night.png, frame_rain.png,
// frame_reflections.png and frame_view_0.png to frame_view_6.png (one per
// shading view), and sky_noon_beside_frame.png (the noon sky pass alone beside
// the whole frame, under the classic and the physical light). Each picture
// must have more than one colour, or the program fails.
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/jobs.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/system_fonts.h"
#include "core/render/debug_draw.h"
#include "core/render/engine_shaders.h"
#include "core/render/rain.h"
#include "core/render/render2d.h"
#include "core/render/renderer.h"
#include "core/render/renderer_lighting.h"
#include "core/render/sea_shore.h"
#include "core/render/sky_lighting.h"
#include "core/render/text.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "tests/core/render/gallery_scenes.h"
#include "tests/core/render/waterfalls_gallery.h"
#include "tests/core/render/world_frames.h"

using namespace quorin::core::render2d;
namespace rhi = quorin::core::rhi;

// LeakSanitizer looks this function up by its exact C name at run time, hence the extern "C" and
// the place outside the unnamed namespace. Each "leak:" line drops reports whose allocation stack
// passes through that library, so leaks inside D-Bus, the software GL driver and fontconfig do not
// fail the run, while leaks from the engine's own code still do. A build without the sanitizer
// does not call it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\n";
}

namespace {

// Picture clears to this colour and then counts the pixels that differ from it, so anything drawn
// in exactly this red, green and blue counts as blank. Alpha is not compared.
const Color kBack{24, 28, 36, 255};

// Draws into a fresh target, saves it and says whether it is not blank.
template <typename Draw>
bool Picture(const std::string& folder, const char* name, int w, int h, Draw draw) {
    RenderTexture target = rhi::CreateRenderTarget(w, h);
    rhi::BeginTarget(target);
    ClearScreen(kBack);
    draw();
    // Shapes are gathered into a batch, so what draw() left pending must be submitted while the
    // target is still bound; otherwise it would miss the picture.
    rhi::FlushBatch();
    rhi::EndTarget();
    Image pixels = rhi::ReadTexture(target.texture);
    // Read-back rows run bottom to top; the file shows the target as drawn.
    const auto* src = static_cast<const unsigned char*>(pixels.data);
    // This copies only the Image fields, so size and format carry over while data still points at
    // the read-back pixels. The next line gives the copy its own buffer, which is why both images
    // are freed separately below.
    Image flipped = pixels;
    flipped.data = std::malloc(static_cast<std::size_t>(w) * h * 4);
    auto* dst = static_cast<unsigned char*>(flipped.data);
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * w * 4,
                    src + static_cast<std::size_t>(h - 1 - y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
    int differing = 0;
    // The count runs over the flipped copy, four bytes a pixel. Any difference in one channel is
    // enough, with no tolerance, because the background is a flat clear colour.
    for (int k = 0; k < w * h; ++k) {
        if (dst[4 * k] != kBack.r || dst[4 * k + 1] != kBack.g || dst[4 * k + 2] != kBack.b)
            ++differing;
    }
    const std::string path = folder + "/" + name;
    const bool saved = quorin::core::SaveImageFile(flipped, path.c_str());
    quorin::core::FreeImage(flipped);
    quorin::core::FreeImage(pixels);
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    std::printf("%s: %s, %d pixels drawn\n", path.c_str(), saved ? "written" : "NOT WRITTEN",
                differing);
    // More than one pixel in a hundred must differ from the background. For a 480 by 270 picture
    // that is 129600 / 100, so 1296 differing pixels still fail and 1297 pass. A file that could
    // not be written fails too.
    return saved && differing > w * h / 100;
}

using gallery_scenes::Clips;
using gallery_scenes::DebugShapes;
using gallery_scenes::PaintSky;
using gallery_scenes::Shapes;
using gallery_scenes::SkyShot;
using gallery_scenes::Text;

// Builds the sky program once and paints three settings with it. The fields not set on dusk and
// night keep the defaults of SkyShot, so a change to those defaults changes these two pictures.
bool Skies(const std::string& folder) {
    const std::string fragment = quorin::core::SkyFragmentSource();
    Shader shader = rhi::CreateProgram(nullptr, fragment.c_str());
    if (!quorin::core::OwnsShader(shader)) {
        std::printf("sky program: NOT BUILT\n");
        return false;
    }
    const SkyShot noon = gallery_scenes::NoonSky();
    SkyShot dusk;
    // The sun stands just above the horizon: a height of 0.035 on a vector of nearly unit length
    // is an elevation of about 2 degrees. The moon below points straight down, which keeps it out
    // of the sky.
    dusk.sky.sunDirection = Vector3{0.3f, 0.035f, 0.95f};
    dusk.sky.dusk = 0.9f;
    dusk.sky.atmosphere = 0.45f;
    dusk.sky.sunStrength = 0.7f;
    dusk.moon = Vector3{0.0f, -1.0f, 0.0f};
    dusk.clock = 0.0f;
    SkyShot night;
    // The direction is nearly unit length (0.49 + 0.5041 = 0.9941 before the root) and points
    // about 44 degrees below the horizon, with the sun's strength at zero as well.
    night.sky.sunDirection = Vector3{0.0f, -0.7f, 0.71f};
    night.sky.night = 1.0f;
    night.sky.sunStrength = 0.0f;
    night.moon = Vector3{0.25f, 0.38f, 0.89f};
    night.clock = 2.0f;
    const int w = 480, h = 270;
    bool ok = Picture(folder, "sky_noon.png", w, h, [&] { PaintSky(shader, noon, w, h); });
    // The call stands to the left of "&& ok" so that it always runs: one failed picture does not
    // stop the later ones from being written. The same order is used wherever results are gathered
    // here.
    ok = Picture(folder, "sky_dusk.png", w, h, [&] { PaintSky(shader, dusk, w, h); }) && ok;
    ok = Picture(folder, "sky_night.png", w, h, [&] { PaintSky(shader, night, w, h); }) && ok;
    quorin::core::ReleaseShader(shader, 0);
    return ok;
}

// Rain over a yard with a shelter: the roof capture is drawn from above into
// the rain's depth target, so that no drop falls and no ring spreads under the
// roof, and the roof's edges drip.
void RainYard(const quorin::core::Rain& rain) {
    namespace dd = quorin::core::debug_draw;
    const Color ground{62, 58, 52, 255};
    const Color roof{150, 70, 55, 255};
    const Color post{200, 190, 170, 255};
    auto yard = [&] {
        dd::Plane({0, 0, 6}, {80, 80}, ground);
        // The roof covers x from -1 to 4 and z from 5 to 9, and its underside is at 2.6 - 0.125 =
        // 2.475 m, so the 2.5 m posts just reach into it. This box and the blue one further down
        // are repeated with the same numbers in RainPicture's capture; move one without the other
        // and the dry patch no longer lies under the roof.
        dd::Box({1.5f, 2.6f, 7.0f}, 5.0f, 0.25f, 4.0f, roof);
        for (float x : {-0.8f, 3.8f})
            for (float z : {5.2f, 8.8f}) dd::Box({x, 1.25f, z}, 0.18f, 2.5f, 0.18f, post);
        dd::Box({-4.0f, 0.5f, 11.0f}, 1.0f, 1.0f, 1.0f, Color{70, 110, 140, 255});
    };
    FillVerticalGradient(0, 0, 480, 270, Color{52, 58, 68, 255}, Color{96, 102, 110, 255});
    const Camera3D camera{
        {-0.5f, 1.6f, 1.5f}, {1.5f, 1.3f, 8.0f}, {0, 1, 0}, 65.0f, CAMERA_PERSPECTIVE};
    rhi::BeginCamera(camera);
    rhi::SetDepthTest(true);
    yard();
    // The solid yard has to reach the depth buffer before the rain is drawn, so that drops behind
    // the roof or a post can be hidden by it. Flushing here also keeps the yard out of the alpha
    // blending that starts next.
    rhi::FlushBatch();
    rhi::BeginBlend(rhi::Blend::Alpha);
    rain.Draw(camera, 270, 12.5f, 1.0f, 0.0f, Vector3{0.3f, 0.8f, 0.5f}, 0.4f, 0.6f, 0.2f);
    rhi::EndBlend();
    rhi::SetDepthTest(false);
    rhi::EndCamera();
}

bool RainPicture(const std::string& folder) {
    namespace dd = quorin::core::debug_draw;
    quorin::core::Rain rain;
    if (!rain.Init()) {
        std::printf("rain: NOT BUILT\n");
        return false;
    }
    // The capture: 64 m square round the camera, top plane 20 m up, 40 m deep.
    const float top = 20.0f, range = 40.0f;
    // Centre x, centre z, half the side and the height of the top plane. The capture camera below
    // must agree with it: it stands at x 0, z 6, at the height top, and its orthographic height of
    // 64 is twice the 32 given here.
    rain.captureArea = Vector4{0.0f, 6.0f, 32.0f, top};
    rain.captureRange = range;
    rain.state.runoff = 0.8f;
    // The size is set on a local copy of the target, so the fields of rain.capture itself stay as
    // Init left them.
    RenderTexture depthOnly = rain.capture;
    depthOnly.texture.width = quorin::core::Rain::kCaptureSize;
    depthOnly.texture.height = quorin::core::Rain::kCaptureSize;
    rhi::BeginTarget(depthOnly);
    rhi::ClearTarget(Color{0, 0, 0, 0});
    // With an orthographic camera depth grows evenly from 0 at the top plane to 1 at 40 m below
    // it. The ground at y = 0 is stored as 20 / 40 = 0.5 and the roof's upper face at y = 2.725 as
    // 17.275 / 40, about 0.43, so the smaller value is the higher surface.
    rhi::SetDepthRange(0.0, range);
    // Looking down with screen up toward -z: the capture's u follows +x, v -z.
    rhi::BeginCamera(Camera3D{
        {0.0f, top, 6.0f}, {0.0f, top - 1.0f, 6.0f}, {0, 0, -1}, 64.0f, CAMERA_ORTHOGRAPHIC});
    rhi::SetDepthTest(true);
    // The colours do not matter here, only the depth does. The ground is 80 m wide, more than the
    // 64 m captured, so every texel gets at least the ground's depth. The posts are left out: they
    // stand wholly under the roof, which hides them from above.
    dd::Plane({0, 0, 6}, {80, 80}, Color{255, 255, 255, 255});
    dd::Box({1.5f, 2.6f, 7.0f}, 5.0f, 0.25f, 4.0f, Color{255, 255, 255, 255});
    dd::Box({-4.0f, 0.5f, 11.0f}, 1.0f, 1.0f, 1.0f, Color{255, 255, 255, 255});
    // The batch is submitted while the depth test, the overhead camera and the capture target are
    // all still in force; the lines after it take these down in turn.
    rhi::FlushBatch();
    rhi::SetDepthTest(false);
    rhi::EndCamera();
    rhi::EndTarget();
    // The range must be put back before RainYard opens its perspective camera: a near plane of 0
    // suits an orthographic view but leaves a perspective projection without usable depth.
    rhi::SetDepthRange(0.01, 1000.0);
    const bool ok = Picture(folder, "rain.png", 480, 270, [&] { RainYard(rain); });
    rain.Release();
    return ok;
}

// A beach with swash: the sea-shore field is built in the background for a
// sloping sandy map, then the ground's program paints the wet sand and the
// lace of the swash running up it; a flat translucent sheet stands in for the
// sea's own surface.
quorin::core::Terrain BeachTerrain() {
    quorin::core::Terrain terrain;
    terrain.width = 40.0f;
    terrain.depth = 40.0f;
    terrain.legacyField = false;
    terrain.SetResolution(81);
    // The beach rises by 0.12 m a metre towards +x, and the sine bends the waterline. The height
    // is zero at x = 5 where z = 0, and between x = 2.08 (0.25 / 0.12, sine at 1) and x = 7.92
    // (0.95 / 0.12, sine at -1) elsewhere.
    terrain.Fill([](float x, float z) { return 0.12f * x - 0.6f + 0.35f * std::sin(0.22f * z); });
    quorin::core::WaterBody sea;
    sea.kind = quorin::core::WaterBody::Sea;
    sea.level = 0.0f;
    // Beach hands the ground's program this swell again by hand in its swell array, so the height
    // of 1, the period of 8 and the direction of 0 have to be changed in both places.
    sea.swellHeight = 1.0f;
    sea.swellPeriod = 8.0f;
    sea.swellDirection = 0.0f;
    terrain.bodies.push_back(sea);
    return terrain;
}

// Turns the height field into a grid of 81 by 81 vertices, one for each sample of the terrain's
// resolution. That makes 6561 vertices, well within what the 16-bit indices can address (65535); a
// side above 256 would overflow them.
Mesh BeachMesh(const quorin::core::Terrain& terrain) {
    const int n = 81;
    Mesh mesh;
    mesh.vertexCount = n * n;
    mesh.triangleCount = 2 * (n - 1) * (n - 1);
    mesh.vertices = static_cast<float*>(std::calloc(n * n * 3, sizeof(float)));
    mesh.normals = static_cast<float*>(std::calloc(n * n * 3, sizeof(float)));
    mesh.texcoords = static_cast<float*>(std::calloc(n * n * 2, sizeof(float)));
    mesh.colors = static_cast<unsigned char*>(std::calloc(n * n * 4, 1));
    mesh.indices = static_cast<unsigned short*>(
        std::calloc(static_cast<std::size_t>(mesh.triangleCount) * 3, sizeof(unsigned short)));
    // 40 m over 80 gaps gives 0.5 m between vertices. The -20 used for x and z below is half of
    // the same 40 m, so it has to follow if the terrain's size changes.
    const float step = terrain.width / static_cast<float>(n - 1);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int v = j * n + i;
            const float x = -20.0f + step * i, z = -20.0f + step * j;
            mesh.vertices[v * 3] = x;
            mesh.vertices[v * 3 + 1] = terrain.Height(x, z);
            mesh.vertices[v * 3 + 2] = z;
            // The slope is taken from two heights 0.5 m apart, a quarter metre to each side. The
            // normal is then (-dx, 0.5, -dz) made unit length, and the bare 0.25 under the root is
            // 0.5 squared. On a plain slope of 0.12, dx is 0.06 and the normal comes to about
            // (-0.12, 0.99, 0).
            const float dx = terrain.Height(x + 0.25f, z) - terrain.Height(x - 0.25f, z);
            const float dz = terrain.Height(x, z + 0.25f) - terrain.Height(x, z - 0.25f);
            const float l = std::sqrt(dx * dx + 0.25f + dz * dz);
            mesh.normals[v * 3] = -dx / l;
            mesh.normals[v * 3 + 1] = 0.5f / l;
            mesh.normals[v * 3 + 2] = -dz / l;
            mesh.texcoords[v * 2] = static_cast<float>(i) / (n - 1);
            mesh.texcoords[v * 2 + 1] = static_cast<float>(j) / (n - 1);
            // Only the first channel is written. The other three, alpha included, stay at the zero
            // that calloc gave them, so the remaining layers have no share.
            mesh.colors[v * 4] = 255;  // all sand: layer 0
        }
    }
    int k = 0;
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            const auto a = static_cast<unsigned short>(j * n + i);
            const auto b = static_cast<unsigned short>(a + 1);
            const auto c = static_cast<unsigned short>(a + n);
            const auto d = static_cast<unsigned short>(c + 1);
            // Both triangles run counter-clockwise seen from above, so their front faces look up;
            // swapping two indices would turn them over. The first cell has a = 0, b = 1, c = 81,
            // d = 82 and gives 0, 81, 1 and 1, 81, 82, which share the edge from 1 to 81.
            const unsigned short tri[6] = {a, c, b, b, c, d};
            for (unsigned short t : tri) mesh.indices[k++] = t;
        }
    }
    rhi::CreateMeshBuffers(mesh, false);
    return mesh;
}

bool Beach(const std::string& folder) {
    namespace core = quorin::core;
    const core::Terrain terrain = BeachTerrain();
    core::SeaShore::Platform platform;
    platform.windowReady = [] { return true; };
    core::SeaShore shore(&core::jobs::SharedScheduler(), platform);
    // The field is computed by background jobs, so Update is called again and again until a
    // texture appears. The 10 ms sleep matches the 0.01 s step of the time passed in, and 3000
    // rounds give the jobs at least 30 seconds before the picture is given up as failed.
    for (int frame = 0; frame < 3000 && shore.texture.id == 0; ++frame) {
        shore.Update(terrain, 1, true, 0.01 * frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (shore.texture.id == 0) {
        std::printf("beach: shore field NOT BUILT\n");
        return false;
    }
    const std::string vertex = core::SceneVertexSource();
    const std::string fragment = core::TerrainFragmentSource();
    Shader program = rhi::CreateProgram(vertex.c_str(), fragment.c_str());
    if (!core::OwnsShader(program)) {
        std::printf("terrain program: NOT BUILT\n");
        return false;
    }
    Mesh mesh = BeachMesh(terrain);
    Material material = rhi::DefaultMaterial();
    material.shader = program;
    // Flat surface data: no tilt, rough, unoccluded.
    Image flat;
    flat.width = flat.height = flat.mipmaps = 1;
    flat.format = core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    flat.data = std::malloc(4);
    // 128 of 255 is the middle of the range, which stands for no tilt in the first two channels,
    // and 217 / 255 is about 0.85. One texel is enough because the same value holds over the whole
    // beach.
    const unsigned char texel[4] = {128, 128, 217, 255};
    std::memcpy(flat.data, texel, 4);
    const Texture data = rhi::CreateTexture(flat);
    core::FreeImage(flat);

    // Looks the uniform up by name on every call and takes a pointer to the value, so single
    // numbers below need a named variable whose address can be passed. The count is in elements of
    // the given type: layerColor holds 12 floats and is sent as 4 of Vec3.
    auto set = [&](const char* name, const void* value, rhi::UniformType type, int count) {
        rhi::SetUniform(program, rhi::UniformLocation(program, name), value, type, count);
    };
    const float layerColor[12] = {0.80f, 0.71f, 0.52f, 0.5f, 0.5f, 0.45f,
                                  0.4f,  0.5f,  0.3f,  0.5f, 0.5f, 0.5f};
    const float layerScale[4] = {3, 3, 3, 3};
    const float zero4[4] = {0, 0, 0, 0};
    // Four samplers on four units, though all of them are given the same flat texture further
    // down. The shore field has unit 10 to itself.
    const int dataUnits[4] = {12, 13, 14, 15};
    const char* dataNames[4] = {"data0", "data1", "data2", "data3"};
    const int shoreUnit = 10;
    const float n = static_cast<float>(shore.texture.height);
    // The second number is the swell's angular frequency, a full turn over the 8 second period:
    // 6.2831853 / 8 is about 0.785 radians a second.
    const float swell[4] = {1.0f, 6.2831853f / 8.0f, 1.0f, 0.0f};
    // The first two numbers are the metres covered by one texel of the shore field: the terrain's
    // 40 m over the texture's height in texels.
    const float seaTexel[4] = {40.0f / n, 40.0f / n, 0.5f, n};
    const float outside[3] = {12.0f, 40.0f, 0.0f};
    const int slot = 0;
    const float ready = 2.0f;
    const float waterOutside[2] = {0.0f, 0.0f};
    // Room for 16 bodies of four floats each, sent as 16 Vec4. Only the first body is filled in,
    // since the terrain holds just the one sea, and seaSlot 0 refers to it.
    float bodySettings[64] = {};
    bodySettings[0] = 1.4f;
    bodySettings[1] = 0.5f;
    bodySettings[2] = 1.0f;
    bodySettings[3] = 0.6f;
    int bodyStyle[16] = {1};
    const Vector3 sun{0.35f, 0.75f, -0.55f};
    const float sunLength = std::sqrt(sun.x * sun.x + sun.y * sun.y + sun.z * sun.z);
    // The vector chosen above has a length of about 0.994, so it is scaled to exactly one. The sky
    // behind the beach gets the same direction, so that both are lit from one side.
    const Vector3 sunDir{sun.x / sunLength, sun.y / sunLength, sun.z / sunLength};
    const float one = 1.0f, far = 500.0f;
    const float white[3] = {1, 1, 1};
    const float plainParams[4] = {0, 1, 1, 0};
    const float clock = 3.2f;
    const Camera3D camera{
        {13.0f, 4.5f, -6.0f}, {4.0f, 0.0f, 2.0f}, {0, 1, 0}, 55.0f, CAMERA_PERSPECTIVE};

    SkyShot noon;
    noon.sky.sunDirection = sunDir;
    noon.sky.atmosphere = 0.2f;
    noon.moon = Vector3{0, -1, 0};
    noon.clock = 0.0f;
    const std::string skyText = core::SkyFragmentSource();
    Shader sky = rhi::CreateProgram(nullptr, skyText.c_str());

    const bool ok = Picture(folder, "beach.png", 480, 270, [&] {
        // The sky is painted first, before the depth test is on, and the beach goes over it. It is
        // optional: if its program was not built, the beach is still drawn on the plain background
        // and can still pass.
        if (core::OwnsShader(sky)) PaintSky(sky, noon, 480, 270);
        set("layerColor", layerColor, rhi::UniformType::Vec3, 4);
        set("layerScale", layerScale, rhi::UniformType::Float, 4);
        set("customTextures", zero4, rhi::UniformType::Vec4, 1);
        for (int i = 0; i < 4; ++i) {
            set(dataNames[i], &dataUnits[i], rhi::UniformType::Int, 1);
            rhi::BindTexture(dataUnits[i], data.id);
        }
        set("seaShore", &shoreUnit, rhi::UniformType::Int, 1);
        rhi::BindTexture(shoreUnit, shore.texture.id);
        // Makes unit 0 the active one again after the binds to the higher units.
        rhi::SelectTextureSlot(0);
        set("seaArea", &shore.area, rhi::UniformType::Vec4, 1);
        set("seaSwell", swell, rhi::UniformType::Vec4, 1);
        set("seaTexel", seaTexel, rhi::UniformType::Vec4, 1);
        set("seaSlot", &slot, rhi::UniformType::Int, 1);
        set("seaOutside", outside, rhi::UniformType::Vec3, 1);
        set("waterMapReady", &ready, rhi::UniformType::Float, 1);
        set("waterOutside", waterOutside, rhi::UniformType::Vec2, 1);
        set("bodySettings", bodySettings, rhi::UniformType::Vec4, 16);
        set("bodyStyle", bodyStyle, rhi::UniformType::Int, 16);
        set("viewPos", &camera.position, rhi::UniformType::Vec3, 1);
        set("sunDir", &sunDir, rhi::UniformType::Vec3, 1);
        set("sunStrength", &one, rhi::UniformType::Float, 1);
        set("sunColor", white, rhi::UniformType::Vec3, 1);
        set("ambientLight", &one, rhi::UniformType::Float, 1);
        set("viewDistance", &far, rhi::UniformType::Float, 1);
        set("materialParams", plainParams, rhi::UniformType::Vec4, 1);
        set("clockTime", &clock, rhi::UniformType::Float, 1);
        rhi::BeginCamera(camera);
        rhi::SetDepthTest(true);
        Matrix identity;
        identity.m0 = identity.m5 = identity.m10 = identity.m15 = 1.0f;
        rhi::DrawMeshWith(mesh, material, identity);
        rhi::BeginBlend(rhi::Blend::Alpha);
        // The sheet lies at sea level from x = -20 to x = 4. It comes after the opaque sand so
        // that the sea bed shows through it, and the depth test hides it where the sand already
        // stands above zero, as it does between x = 2.08 and 4 at the bends of the waterline.
        quorin::core::debug_draw::Plane({-8.0f, 0.0f, 0.0f}, {24.0f, 40.0f},
                                        Color{38, 96, 112, 170});
        // The sheet must be submitted before blending, the depth test and the camera are switched
        // off below.
        rhi::FlushBatch();
        rhi::EndBlend();
        rhi::SetDepthTest(false);
        rhi::EndCamera();
    });
    // data is const, so the release is given a copy that it may change.
    Texture dataTexture = data;
    core::ReleaseTexture(dataTexture, 0);
    core::ReleaseMesh(mesh, 0);
    core::ReleaseMaterial(material, 0);
    core::ReleaseShader(program, 0);
    core::ReleaseShader(sky, 0);
    shore.Release();
    return ok;
}

// Whole frames of a small world drawn by the renderer: ground, a lake with a
// red box on its far shore, two white boxes and a row of plants, at noon, at
// dusk, at night, in rain, low over the lake for its reflections, and in each
// shading view.
// A target read back with rows from the top, as RGBA; empty when it cannot be read.
std::vector<unsigned char> TopDown(const RenderTexture& target) {
    const int w = target.texture.width, h = target.texture.height;
    Image pixels = rhi::ReadTexture(target.texture);
    std::vector<unsigned char> rows;
    if (pixels.data == nullptr) return rows;
    rows.resize(static_cast<std::size_t>(w) * h * 4);
    const auto* src = static_cast<const unsigned char*>(pixels.data);
    for (int y = 0; y < h; ++y)
        std::memcpy(&rows[static_cast<std::size_t>(y) * w * 4],
                    src + static_cast<std::size_t>(h - 1 - y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
    quorin::core::FreeImage(pixels);
    return rows;
}

// Unlike Picture it cannot compare with a known clear colour, since the renderer paints the whole
// frame, so the top left pixel serves as the reference.
bool SaveFrame(const std::string& folder, const char* name, const RenderTexture& target) {
    const int w = target.texture.width, h = target.texture.height;
    std::vector<unsigned char> rows = TopDown(target);
    if (rows.empty()) return false;
    const unsigned char* dst = rows.data();
    // A picture of one colour is no picture: count the pixels off the first.
    int differing = 0;
    for (int k = 0; k < w * h; ++k) {
        // The three channel differences are added up and must pass 6, so slight shading noise does
        // not count: two levels off in each channel sums to 6 and is still the same colour, while
        // a sum of 7 is different.
        if (std::abs(dst[4 * k] - dst[0]) + std::abs(dst[4 * k + 1] - dst[1]) +
                std::abs(dst[4 * k + 2] - dst[2]) >
            6)
            ++differing;
    }
    const std::string path = folder + "/" + name;
    // The image only borrows the vector's memory. It must not go to FreeImage, and rows has to
    // live until the file is saved.
    const Image file{rows.data(), w, h, 1, quorin::core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    const bool saved = quorin::core::SaveImageFile(file, path.c_str());
    std::printf("%s: %s, %d pixels off the corner's colour\n", path.c_str(),
                saved ? "written" : "NOT WRITTEN", differing);
    return saved && differing > w * h / 100;
}

// Mean colour of the rows [y0, y1) of a top-down RGBA picture `w` wide.
std::array<double, 3> MeanColour(const std::vector<unsigned char>& rgba, int w, int y0, int y1) {
    std::array<double, 3> sum{};
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                sum[static_cast<std::size_t>(c)] +=
                    rgba[(static_cast<std::size_t>(y) * w + x) * 4 + static_cast<std::size_t>(c)];
    const double n = static_cast<double>(w) * (y1 - y0);
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// The noon sky beside the frame it belongs to, under each light: on the left
// the sky pass alone in a plain 8-bit target, with the frame's camera, sun,
// haze and the light uniforms the frame left on the sky program; on the right
// the whole frame, whose sky went through the scene's float target and the
// final image. The classic light is the top row, the physical light the
// bottom one. The camera looks a little up, so the upper half of both is sky.
// Checks that the final image keeps the classic sky as the sky pass painted
// it (its tone curve is the identity there), and that the physical frame's
// sky is blue where the classic one is the pale grey-green of its palette and
// haze.
bool NoonSkyBesideFrames(const std::string& folder, quorin::core::Renderer& renderer,
                         world_frames::TestWorld& world) {
    namespace core = quorin::core;
    const int w = 480, h = 270;
    // The view rises about 15 degrees and spans 50 degrees from top to bottom, so the centre of
    // the picture is well above the horizon and the upper half looks from about 15 to 40 degrees
    // up.
    const Camera3D up{
        {6.0f, 2.0f, 20.0f}, {0.0f, 9.0f, -6.0f}, {0.0f, 1.0f, 0.0f}, 50.0f, CAMERA_PERSPECTIVE};
    RenderTexture frameTarget = rhi::CreateRenderTarget(w, h);
    RenderTexture skyTarget = rhi::CreateRenderTarget(w, h);
    core::Environment& environment = world.scene.environment;
    // environment refers to the world's own settings, so the changes made below reach the
    // renderer. The copy is put back after the loop, also when the loop breaks off early.
    const core::Environment kept = environment;
    environment.hour = 12.0f;
    // Four panels of w by h at four bytes a pixel, two across and two down: 2073600 bytes.
    std::vector<unsigned char> sheet(static_cast<std::size_t>(4) * w * h * 4);
    std::array<std::array<double, 3>, 2> frameSky{}, passSky{};
    bool ok = true;
    for (int model = 0; model < 2; ++model) {
        environment.lighting_model = model;
        const float time = 70.0f + 10.0f * static_cast<float>(model);
        // The frame comes before the separate sky pass because that pass relies on the light
        // uniforms this draw leaves on the sky program. The second draw is at time + 0.1, the very
        // time given to SkyViewOf below, so both skies are painted for the same moment.
        for (int i = 0; i < 2; ++i)
            renderer.Draw(world.view, up, time + 0.1f * static_cast<float>(i), &frameTarget, {});
        core::FrameLighting lighting;
        lighting.sun = environment.SunDirection();
        lighting.moon = environment.MoonDirection();
        const core::FrameLight light = core::LightFromSun(lighting.sun);
        lighting.night = light.night;
        lighting.dusk = light.dusk;
        lighting.sunStrength = environment.sunIntensity;
        const core::Terrain& terrain = world.scene.terrain;
        // The distance from the camera to the point it looks at: (6, 2, 20) to (0, 9, -6) differs
        // by 6, 7 and 26, which gives about 27.6. These numbers must follow any change to the
        // camera above, or the haze of the two skies will no longer match.
        const float reach = std::sqrt(6.0f * 6.0f + 7.0f * 7.0f + 26.0f * 26.0f);
        lighting.fogDensity =
            core::FogAndViewDistance(renderer.options.fog, renderer.options.viewDistance,
                                     std::max(terrain.width, terrain.depth), terrain.legacyField,
                                     renderer.editing, renderer.wholeTerrainView, reach,
                                     environment.fog)
                .density;
        rhi::BeginTarget(skyTarget);
        renderer.DrawSky(
            w, h, up, core::Renderer::SkyViewOf(world.scene, lighting, &world.state, time + 0.1f));
        rhi::FlushBatch();
        rhi::EndTarget();
        const std::vector<unsigned char> pass = TopDown(skyTarget);
        const std::vector<unsigned char> frame = TopDown(frameTarget);
        if (pass.empty() || frame.empty()) {
            // Leaves the loop instead of returning, so that the environment is restored and both
            // targets are destroyed first.
            ok = false;
            break;
        }
        for (int y = 0; y < h; ++y) {
            // A sheet row is two pictures wide, 2 * w * 4 = 3840 bytes. The physical light starts
            // at row 270, byte 1036800, which is half way down. The sky pass fills the first 1920
            // bytes of the row and the frame the rest.
            unsigned char* row = &sheet[(static_cast<std::size_t>(model) * h + y) * 2 * w * 4];
            std::memcpy(row, &pass[static_cast<std::size_t>(y) * w * 4],
                        static_cast<std::size_t>(w) * 4);
            std::memcpy(row + static_cast<std::size_t>(w) * 4,
                        &frame[static_cast<std::size_t>(y) * w * 4],
                        static_cast<std::size_t>(w) * 4);
        }
        passSky[static_cast<std::size_t>(model)] = MeanColour(pass, w, 0, h / 2);
        frameSky[static_cast<std::size_t>(model)] = MeanColour(frame, w, 0, h / 2);
    }
    environment = kept;
    rhi::DestroyFramebuffer(frameTarget.id);
    rhi::DestroyTexture(frameTarget.texture.id);
    rhi::DestroyFramebuffer(skyTarget.id);
    rhi::DestroyTexture(skyTarget.texture.id);
    if (!ok) return false;

    const char* names[2] = {"classic", "physical"};
    for (std::size_t m = 0; m < 2; ++m) {
        std::printf(
            "  %s noon sky, upper half: sky pass (%.0f, %.0f, %.0f), frame (%.0f, %.0f, "
            "%.0f)\n",
            names[m], passSky[m][0], passSky[m][1], passSky[m][2], frameSky[m][0], frameSky[m][1],
            frameSky[m][2]);
    }
    // Prints each result and goes on, so one failed check does not hide the others. The sheet is
    // written below even then, for a person to see what went wrong.
    auto check = [&](bool passed, const char* what) {
        std::printf("  %s %s\n", passed ? "ok:" : "FAILED:", what);
        ok = ok && passed;
    };
    double classicGap = 0.0;
    // The largest gap of the three channel means, not their sum, is held against the limit: means
    // of (150, 160, 155) and (152, 159, 155) give a gap of 2 and pass.
    for (std::size_t c = 0; c < 3; ++c)
        classicGap = std::max(classicGap, std::fabs(frameSky[0][c] - passSky[0][c]));
    check(classicGap < 3.0, "the classic frame's sky is the sky pass's own colour");
    check(frameSky[0][2] < frameSky[0][1] + 10.0,
          "the classic noon sky is grey-green, no bluer than green (its palette and haze)");
    // Blue must lead both other channels by a margin. A mean of (90, 130, 170) passes, as 170 is
    // above 120 and above 145; (90, 160, 170) fails on green.
    check(frameSky[1][2] > frameSky[1][0] + 30.0 && frameSky[1][2] > frameSky[1][1] + 15.0,
          "the physical frame's noon sky is blue");
    check(passSky[1][2] > passSky[1][0] + 30.0, "the physical sky pass alone is blue");

    const std::string path = folder + "/sky_noon_beside_frame.png";
    const Image file{sheet.data(), 2 * w, 2 * h, 1, core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    const bool saved = core::SaveImageFile(file, path.c_str());
    std::printf("%s: %s\n", path.c_str(), saved ? "written" : "NOT WRITTEN");
    return saved && ok;
}

// Runs the whole-frame pictures with one renderer and one world, changing the hour, rain and view
// between shots. The inner block makes sure that the renderer and the world are destroyed before
// the device scope is closed.
bool WholeFrames(const std::string& folder) {
    namespace core = quorin::core;
    core::DeviceScope scope(core::Device::Graphics);
    bool ok = true;
    {
        core::Renderer renderer;
        renderer.Init();
        if (!renderer.ready) {
            std::printf("renderer: NOT READY\n");
            return false;
        }
        renderer.asyncCook = false;
        renderer.options.plantDistance = 100.0f;
        world_frames::TestWorld world(48.0f, Color{255, 0, 0, 0});
        gallery_scenes::FillWorld(world);
        const int w = 480, h = 270;
        RenderTexture target = rhi::CreateRenderTarget(w, h);
        const Camera3D high{{6.0f, 6.0f, 20.0f},
                            {0.0f, 1.0f, -6.0f},
                            {0.0f, 1.0f, 0.0f},
                            50.0f,
                            CAMERA_PERSPECTIVE};
        const Camera3D low = gallery_scenes::LowOverTheLake();
        // Two frames each, so that the far cascades, which take turns, are
        // drawn before the picture is taken.
        auto shot = [&](const char* name, const Camera3D& camera, float time) {
            for (int i = 0; i < 2; ++i)
                renderer.Draw(world.view, camera, time + 0.1f * static_cast<float>(i), &target, {});
            ok = SaveFrame(folder, name, target) && ok;
        };
        // A reference, so each assignment changes the world for all later shots. The rain has to
        // be set back to zero after its picture, and the hour of 11 set for the reflections also
        // holds for the shading views.
        core::Environment& sky = world.scene.environment;
        sky.hour = 12.0f;
        shot("frame_noon.png", high, 10.0f);
        sky.hour = 17.7f;
        shot("frame_dusk.png", high, 20.0f);
        sky.hour = 0.5f;
        shot("frame_night.png", high, 30.0f);
        sky.hour = 14.0f;
        sky.rain = 1.0f;
        shot("frame_rain.png", high, 40.0f);
        sky.rain = 0.0f;
        sky.hour = 11.0f;
        shot("frame_reflections.png", low, 50.0f);
        // All seven views use the same camera, hour and clock, so the pictures differ by the
        // shading view alone.
        for (int view = 0; view <= 6; ++view) {
            renderer.shadingView = view;
            const std::string name = "frame_view_" + std::to_string(view) + ".png";
            shot(name.c_str(), high, 60.0f);
        }
        // The view must be back at 0 before the sky comparison, which draws with this same
        // renderer and measures the colours of its frames.
        renderer.shadingView = 0;
        ok = NoonSkyBesideFrames(folder, renderer, world) && ok;
        rhi::DestroyFramebuffer(target.id);
        rhi::DestroyTexture(target.texture.id);
        renderer.ReleaseWater();
        renderer.Release();
    }
    scope.Close();
    return ok;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const char* display = std::getenv("DISPLAY");
    // Without an X display there is nowhere to open a GL context. The run then ends with 0, so a
    // machine without a screen does not report a failure.
    if (display == nullptr || display[0] == '\0') {
        std::printf("no display: gallery skipped\n");
        return 0;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    // The attributes must be set before the window is created, since SDL uses them when it makes
    // the window and its context. They ask for an OpenGL 3.3 core context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // The window stays hidden and its size does not limit the pictures, which go to render targets
    // of their own size. The 64 by 64 is repeated in the surface size source and in
    // PrepareContext.
    SDL_Window* window =
        SDL_CreateWindow("galeria", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return 1;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return 1;
    SDL_GL_MakeCurrent(window, context);
    rhi::SetSurfaceSizeSource([](int& w, int& h) {
        w = 64;
        h = 64;
    });
    // Both preparations need the context made current above, and they come before the first font,
    // program or target is created.
    rhi::PrepareContext(64, 64);
    rhi::PrepareDefaults();

    int latin[224];
    // Code points 32 to 255, so the accented Latin-1 letters are in the font as well as plain
    // ASCII.
    for (int i = 0; i < 224; ++i) latin[i] = 32 + i;
    Font face = LoadFontFile(
        quorin::core::SystemFontPath(quorin::core::SystemFont::UiRegular).c_str(), 32, latin, 224);
    bool ok = Picture(folder, "shapes.png", 320, 270, Shapes);
    ok = Picture(folder, "clips.png", 320, 240, Clips) && ok;
    ok = Picture(folder, "text.png", 480, 240, [&] { Text(face); }) && ok;
    ok = Picture(folder, "debug_shapes.png", 400, 300, DebugShapes) && ok;
    ok = Skies(folder) && ok;
    ok = RainPicture(folder) && ok;
    ok = Beach(folder) && ok;
    // The draw parameter is auto because each lambda has its own type. Passing Picture through
    // this callable lets the water pictures share its target, its save and its test for blank
    // pictures.
    ok = water_gallery::Shots([&](const char* name, int w, int h, auto draw) {
             return Picture(folder, name, w, h, draw);
         }) &&
         ok;
    ok = WholeFrames(folder) && ok;
    // The font is released while the context that holds its texture still exists.
    ReleaseFont(face, 0);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return ok ? 0 : 1;
}
