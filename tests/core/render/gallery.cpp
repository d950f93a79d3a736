// Writes pictures of the 2D drawing, text and 3D debug shapes into a folder
// for a person to look at: shapes.png, clips.png, text.png and
// debug_shapes.png. Each picture must have more than one colour, or the
// program fails.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/system_fonts.h"
#include "core/render/debug_draw.h"
#include "core/render/render2d.h"
#include "core/render/text.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"

using namespace quorin::core::render2d;
namespace rhi = quorin::core::rhi;

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libfontconfig.so\n";
}

namespace {

const Color kBack{24, 28, 36, 255};

// Draws into a fresh target, saves it and says whether it is not blank.
template <typename Draw>
bool Picture(const std::string& folder, const char* name, int w, int h, Draw draw) {
    RenderTexture target = rhi::CreateRenderTarget(w, h);
    rhi::BeginTarget(target);
    ClearScreen(kBack);
    draw();
    rhi::FlushBatch();
    rhi::EndTarget();
    Image pixels = rhi::ReadTexture(target.texture);
    // Read-back rows run bottom to top; the file shows the target as drawn.
    const auto* src = static_cast<const unsigned char*>(pixels.data);
    Image flipped = pixels;
    flipped.data = std::malloc(static_cast<std::size_t>(w) * h * 4);
    auto* dst = static_cast<unsigned char*>(flipped.data);
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * w * 4,
                    src + static_cast<std::size_t>(h - 1 - y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
    int differing = 0;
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
    return saved && differing > w * h / 100;
}

void Shapes() {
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

void Clips() {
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

void Text(const Font& face) {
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
void DebugShapes() {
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

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("no display: gallery skipped\n");
        return 0;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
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
    rhi::PrepareContext(64, 64);
    rhi::PrepareDefaults();

    int latin[224];
    for (int i = 0; i < 224; ++i) latin[i] = 32 + i;
    Font face = LoadFontFile(
        quorin::core::SystemFontPath(quorin::core::SystemFont::UiRegular).c_str(), 32, latin, 224);
    bool ok = Picture(folder, "shapes.png", 320, 270, Shapes);
    ok = Picture(folder, "clips.png", 320, 240, Clips) && ok;
    ok = Picture(folder, "text.png", 480, 240, [&] { Text(face); }) && ok;
    ok = Picture(folder, "debug_shapes.png", 400, 300, DebugShapes) && ok;
    ReleaseFont(face, 0);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return ok ? 0 : 1;
}
