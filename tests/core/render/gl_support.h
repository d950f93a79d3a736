#pragma once
// A hidden SDL window with an OpenGL 3.3 core context for the drawing tests
// (Mesa's software renderer under Xvfb in CI), and small render targets that
// are drawn into and read back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"

namespace render_test {

inline SDL_Window* window = nullptr;
inline SDL_GLContext context = nullptr;

// Opens the context; false when there is no X display.
inline bool OpenContext() {
    if (context != nullptr) return true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') return false;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("render", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return false;
    context = SDL_GL_CreateContext(window);
    if (context == nullptr) return false;
    SDL_GL_MakeCurrent(window, context);
    quorin::core::rhi::SetSurfaceSizeSource(
        [](int& w, int& h) { SDL_GL_GetDrawableSize(window, &w, &h); });
    quorin::core::rhi::PrepareContext(64, 64);
    quorin::core::rhi::PrepareDefaults();
    return true;
}

inline void CloseContext() {
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
}

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { OpenContext(); }
    void TearDown() override { CloseContext(); }
};

#define REQUIRE_CONTEXT()                                                         \
    do {                                                                          \
        if (render_test::context == nullptr) GTEST_SKIP() << "no OpenGL display"; \
    } while (0)

// A cleared target that everything drawn until Read lands in.
class Canvas {
public:
    Canvas(int w, int h, Color clear = Color{0, 0, 0, 255}) {
        target_ = quorin::core::rhi::CreateRenderTarget(w, h);
        quorin::core::rhi::BeginTarget(target_);
        quorin::core::rhi::ClearTarget(clear);
    }
    ~Canvas() {
        quorin::core::FreeImage(pixels_);
        quorin::core::rhi::DestroyFramebuffer(target_.id);
        quorin::core::rhi::DestroyTexture(target_.texture.id);
    }
    // Flushes, ends the target and reads it back (rows from the top).
    void Read() {
        quorin::core::rhi::FlushBatch();
        quorin::core::rhi::EndTarget();
        pixels_ = quorin::core::rhi::ReadTexture(target_.texture);
    }
    Color At(int x, int yFromTop) const {
        const auto* p = static_cast<const unsigned char*>(pixels_.data) +
                        (static_cast<std::size_t>(pixels_.height - 1 - yFromTop) * pixels_.width +
                         static_cast<std::size_t>(x)) *
                            4;
        return Color{p[0], p[1], p[2], p[3]};
    }
    int width() const { return pixels_.width; }
    int height() const { return pixels_.height; }
    const Image& pixels() const { return pixels_; }

private:
    RenderTexture target_;
    Image pixels_;
};

}  // namespace render_test
