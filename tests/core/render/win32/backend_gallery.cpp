// The gallery's scenes drawn through Direct3D 12 and through OpenGL in one
// process (under Wine in CI: vkd3d on Mesa's software Vulkan, and Mesa's
// OpenGL), each written as <scene>-dx12.png and <scene>-gl.png into the folder
// given, and every pair compared: per colour channel the mean absolute
// difference may be at most 2 of 255, and at most 1 % of the pixels may be
// off by more than 16 in a channel.
//
// A scene for which one backend fell back to the default program (it logs
// "Failed to load custom shader code") draws something else by design: it is
// reported with the compiler's words and not compared. So is a scene that
// reads textures where Direct3D 12 reads none (Wine 8's vkd3d on a Vulkan
// without VK_EXT_descriptor_indexing drops descriptor tables; the device
// finds it out at open). The 2D and debug scenes are drawn a second time
// with a program of vertex colours alone ("_cor"), which both backends run
// everywhere. The program fails when a compared pair differs, when a picture
// is blank, when a scene of the default or the colour program is not
// compared but for missing texture reads, or when a backend does not open.

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/gpu_mesh.h"
#include "core/platform/window.h"
#include "core/render/engine_shaders.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "tests/core/render/gallery_scenes.h"
#include "tests/core/render/waterfalls_gallery.h"
#include "tests/core/render/world_frames.h"

namespace {

namespace core = quorin::core;
namespace platform = quorin::core::platform;
namespace rhi = quorin::core::rhi;

constexpr double kMeanLimit = 2.0;
constexpr int kPixelLimit = 16;
constexpr double kShareLimit = 0.01;
const Color kBack{24, 28, 36, 255};

// One picture as drawn, rows from the top, RGBA.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

struct Scene {
    const char* name;
    int width;
    int height;
    // Whether the default program or the colour program alone draws it: then
    // both backends compile everything it needs, wherever they open.
    bool basicPrograms;
    bool readsTextures;
    std::function<Picture(int, int)> shoot;
};

// What one backend made of one scene.
struct Shot {
    Picture picture;
    bool fellBack = false;
    std::vector<std::string> reasons;  // the compiler's lines when it fell back
};

Picture Upright(const Image& pixels) {
    Picture p;
    p.width = pixels.width;
    p.height = pixels.height;
    if (pixels.data == nullptr) return p;
    const auto* src = static_cast<const unsigned char*>(pixels.data);
    const std::size_t row = static_cast<std::size_t>(p.width) * 4;
    p.rgba.resize(row * static_cast<std::size_t>(p.height));
    for (int y = 0; y < p.height; ++y)
        std::memcpy(p.rgba.data() + static_cast<std::size_t>(y) * row,
                    src + static_cast<std::size_t>(p.height - 1 - y) * row, row);
    return p;
}

// Draws into a fresh target cleared to the gallery's background.
Picture InTarget(int w, int h, const std::function<void()>& draw) {
    RenderTexture target = rhi::CreateRenderTarget(w, h);
    rhi::BeginTarget(target);
    rhi::ClearTarget(kBack);
    draw();
    rhi::FlushBatch();
    rhi::EndTarget();
    Image pixels = rhi::ReadTexture(target.texture);
    Picture p = Upright(pixels);
    core::FreeImage(pixels);
    rhi::DestroyFramebuffer(target.id);
    rhi::DestroyTexture(target.texture.id);
    return p;
}

Picture SkyScene(int w, int h) {
    const std::string fragment = core::SkyFragmentSource();
    Shader shader = rhi::CreateProgram(nullptr, fragment.c_str());
    Picture p =
        InTarget(w, h, [&] { gallery_scenes::PaintSky(shader, gallery_scenes::NoonSky(), w, h); });
    core::ReleaseShader(shader, 0);
    return p;
}

Picture WaterScene(int w, int h) {
    water_gallery::WaterProgram water;
    water.Build();
    core::GpuMesh sheet;
    sheet.Update(water_gallery::WaterSheet(240.0f, 120), false);
    Picture p = InTarget(w, h, [&] {
        rhi::ClearTarget(water_gallery::kSky);
        const Camera3D camera{{0, 3.5f, 16}, {0, 0.4f, -20}, {0, 1, 0}, 55.0f, CAMERA_PERSPECTIVE};
        rhi::BeginCamera(camera);
        water.Prepare(1, camera.position, 4.0f);
        water_gallery::DrawWater(water, sheet);
        rhi::EndCamera();
    });
    core::ReleaseMesh(sheet.mesh, sheet.session);
    sheet.session = 0;
    water.Free();
    return p;
}

// The gallery's small world low over its lake in the afternoon: ground,
// boxes casting shadows, plants, and the boxes mirrored in the water. Two
// frames, so that the shadow cascades that take turns are all drawn.
Picture WorldScene(int w, int h) {
    core::DeviceScope scope(core::Device::Graphics);
    Picture p;
    {
        core::Renderer renderer;
        renderer.Init();
        if (!renderer.ready) return p;
        renderer.asyncCook = false;
        renderer.options.plantDistance = 100.0f;
        world_frames::TestWorld world(48.0f, Color{255, 0, 0, 0});
        gallery_scenes::FillWorld(world);
        world.scene.environment.hour = 15.0f;
        RenderTexture target = rhi::CreateRenderTarget(w, h);
        const Camera3D low = gallery_scenes::LowOverTheLake();
        for (int i = 0; i < 2; ++i)
            renderer.Draw(world.view, low, 50.0f + 0.1f * static_cast<float>(i), &target, {});
        Image pixels = rhi::ReadTexture(target.texture);
        p = Upright(pixels);
        core::FreeImage(pixels);
        rhi::DestroyFramebuffer(target.id);
        rhi::DestroyTexture(target.texture.id);
        renderer.ReleaseWater();
        renderer.Release();
    }
    scope.Close();
    return p;
}

// The vertex colours alone: the 2D and debug scenes without their texture
// reads.
constexpr const char* kColourFragment =
    "#version 330\n"
    "in vec2 fragTexCoord;\n"
    "in vec4 fragColor;\n"
    "out vec4 finalColor;\n"
    "void main() { finalColor = fragColor; }\n";

Picture InColours(int w, int h, void (*draw)()) {
    Shader colours = rhi::CreateProgram(nullptr, kColourFragment);
    Picture p = InTarget(w, h, [&] {
        rhi::BeginBatchProgram(colours);
        draw();
        rhi::FlushBatch();
        rhi::EndBatchProgram();
    });
    core::ReleaseShader(colours, 0);
    return p;
}

std::vector<Scene> Scenes() {
    auto flat = [](void (*draw)()) {
        return [draw](int w, int h) { return InTarget(w, h, draw); };
    };
    auto colours = [](void (*draw)()) {
        return [draw](int w, int h) { return InColours(w, h, draw); };
    };
    return {
        {"formas", 320, 270, true, true, flat(gallery_scenes::Shapes)},
        {"formas_cor", 320, 270, true, false, colours(gallery_scenes::Shapes)},
        {"recortes", 320, 240, true, true, flat(gallery_scenes::Clips)},
        {"recortes_cor", 320, 240, true, false, colours(gallery_scenes::Clips)},
        {"texto", 320, 240, true, true,
         [](int w, int h) {
             return InTarget(w, h, [] { gallery_scenes::Text(core::render2d::DefaultFont()); });
         }},
        {"formas_de_depuracao", 320, 240, true, true, flat(gallery_scenes::DebugShapes)},
        {"formas_de_depuracao_cor", 320, 240, true, false, colours(gallery_scenes::DebugShapes)},
        {"ceu", 256, 144, false, true, SkyScene},
        {"agua", 256, 160, false, true, WaterScene},
        {"mundo", 256, 144, false, true, WorldScene},
    };
}

// The process's standard output goes into a file while a scene is drawn, so
// that what the backends logged can be read back; the lines are echoed.
class LogCapture {
public:
    explicit LogCapture(std::string path) : path_(std::move(path)) {
        std::fflush(stdout);
        saved_ = _dup(_fileno(stdout));
        const int file = _open(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
        if (saved_ >= 0 && file >= 0) _dup2(file, _fileno(stdout));
        if (file >= 0) _close(file);
    }
    std::vector<std::string> Lines() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            _dup2(saved_, _fileno(stdout));
            _close(saved_);
            saved_ = -1;
        }
        std::ifstream in(path_, std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    ~LogCapture() { Lines(); }

private:
    std::string path_;
    int saved_ = -1;
};

bool Save(const Picture& p, const std::string& path) {
    Image image;
    image.width = p.width;
    image.height = p.height;
    image.mipmaps = 1;
    image.format = core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    image.data = const_cast<unsigned char*>(p.rgba.data());
    return core::SaveImageFile(image, path.c_str());
}

// Draws every scene through one backend; false when it does not open.
// `texturesRead` says whether its shaders read textures.
bool DrawAll(rhi::GraphicsApi api, const char* tag, const std::string& folder,
             const std::vector<Scene>& scenes, std::vector<Shot>& shots, bool& texturesRead) {
    rhi::SelectGraphicsApi(api);
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    bool opened = false;
    std::vector<std::string> openLog;
    {
        LogCapture capture(folder + "/abertura-" + tag + ".log");
        opened = platform::OpenAppWindow(64, 64, "quorin-galeria");
        openLog = capture.Lines();
    }
    if (!opened) {
        std::printf("%s: a janela nao abriu\n", tag);
        return false;
    }
    // Direct3D 12 says at open when descriptor tables do not reach its shaders.
    texturesRead = true;
    for (const std::string& line : openLog) {
        if (line.find("as tabelas de descritores nao chegam aos shaders") != std::string::npos)
            texturesRead = false;
    }
    if (rhi::ActiveGraphicsApi() != api) {
        std::printf("%s: o backend nao abriu aqui\n", tag);
        platform::CloseAppWindow();
        return false;
    }
    rhi::PrepareDefaults();
    shots.assign(scenes.size(), Shot{});
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const Scene& scene = scenes[i];
        Shot& shot = shots[i];
        const std::string base = folder + "/" + scene.name + "-" + tag;
        std::vector<std::string> log;
        {
            LogCapture capture(base + ".log");
            shot.picture = scene.shoot(scene.width, scene.height);
            log = capture.Lines();
        }
        for (const std::string& line : log) {
            if (line.find("Failed to load custom shader code") != std::string::npos)
                shot.fellBack = true;
            if (line.find("Compile error") != std::string::npos ||
                line.find("WARNING") != std::string::npos) {
                shot.reasons.push_back(line);
            }
        }
        const bool saved = !shot.picture.rgba.empty() && Save(shot.picture, base + ".png");
        std::printf("%s: %s\n", (base + ".png").c_str(), saved ? "escrita" : "NAO ESCRITA");
    }
    platform::CloseAppWindow();
    return true;
}

struct Difference {
    double mean[3] = {0, 0, 0};
    double share = 0;  // pixels off by more than kPixelLimit in a channel
    bool sameSize = false;
};

Difference Compare(const Picture& a, const Picture& b) {
    Difference d;
    d.sameSize = a.width == b.width && a.height == b.height && !a.rgba.empty() &&
                 a.rgba.size() == b.rgba.size();
    if (!d.sameSize) return d;
    const std::size_t pixels = a.rgba.size() / 4;
    std::size_t off = 0;
    double sum[3] = {0, 0, 0};
    for (std::size_t k = 0; k < pixels; ++k) {
        bool far = false;
        for (int c = 0; c < 3; ++c) {
            const int delta = std::abs(a.rgba[4 * k + c] - b.rgba[4 * k + c]);
            sum[c] += delta;
            far = far || delta > kPixelLimit;
        }
        if (far) ++off;
    }
    for (int c = 0; c < 3; ++c) d.mean[c] = sum[c] / static_cast<double>(pixels);
    d.share = static_cast<double>(off) / static_cast<double>(pixels);
    return d;
}

// More than one colour: at least 1 % of the pixels away from the first one.
bool Drawn(const Picture& p) {
    if (p.rgba.empty()) return false;
    const std::size_t pixels = p.rgba.size() / 4;
    std::size_t differing = 0;
    for (std::size_t k = 0; k < pixels; ++k) {
        if (std::abs(p.rgba[4 * k] - p.rgba[0]) + std::abs(p.rgba[4 * k + 1] - p.rgba[1]) +
                std::abs(p.rgba[4 * k + 2] - p.rgba[2]) >
            6)
            ++differing;
    }
    return differing > pixels / 100;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const std::vector<Scene> scenes = Scenes();
    std::vector<Shot> direct3d;
    std::vector<Shot> opengl;
    bool direct3dReads = false;
    bool openglReads = false;
    if (!DrawAll(rhi::GraphicsApi::DirectX12, "dx12", folder, scenes, direct3d, direct3dReads) ||
        !DrawAll(rhi::GraphicsApi::OpenGL, "gl", folder, scenes, opengl, openglReads)) {
        return 1;
    }
    bool ok = true;
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        const Scene& scene = scenes[i];
        const Shot& d = direct3d[i];
        const Shot& g = opengl[i];
        if (d.fellBack || g.fellBack) {
            std::printf("%s: nao comparada: o %s caiu no programa padrao\n", scene.name,
                        d.fellBack ? "DirectX 12" : "OpenGL");
            for (const std::string& line : d.fellBack ? d.reasons : g.reasons)
                std::printf("    %s\n", line.c_str());
            if (scene.basicPrograms) ok = false;
            // The OpenGL picture still has to show the scene.
            if (!Drawn(g.picture)) {
                std::printf("%s: a imagem do OpenGL saiu vazia\n", scene.name);
                ok = false;
            }
            continue;
        }
        if (scene.readsTextures && !(direct3dReads && openglReads)) {
            std::printf(
                "%s: nao comparada: os shaders do DirectX 12 daqui nao leem texturas (o vkd3d "
                "do Wine 8 sem VK_EXT_descriptor_indexing descarta as tabelas de descritores)\n",
                scene.name);
            if (!Drawn(g.picture)) {
                std::printf("%s: a imagem do OpenGL saiu vazia\n", scene.name);
                ok = false;
            }
            continue;
        }
        const Difference diff = Compare(d.picture, g.picture);
        const bool drawn = Drawn(d.picture) && Drawn(g.picture);
        const bool same = diff.sameSize && diff.mean[0] <= kMeanLimit &&
                          diff.mean[1] <= kMeanLimit && diff.mean[2] <= kMeanLimit &&
                          diff.share <= kShareLimit;
        std::printf(
            "%s: diferenca media r %.3f g %.3f b %.3f, %.3f %% dos pixels com mais de %d: %s\n",
            scene.name, diff.mean[0], diff.mean[1], diff.mean[2], 100.0 * diff.share, kPixelLimit,
            !drawn ? "IMAGEM VAZIA"
            : same ? "iguais"
                   : "DIFERENTES");
        ok = ok && drawn && same;
    }
    std::printf("galeria dos dois backends: %s\n", ok ? "ok" : "FALHOU");
    return ok ? 0 : 1;
}
