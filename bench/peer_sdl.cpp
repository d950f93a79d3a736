// The world editor's two peers in bench_studio, a minimal SDL2 and OpenGL
// program (an outside program: SDL2 and stb directly). Both modes open the
// editor's hidden window (1440 x 900, OpenGL 3.3 core, depth 24, stencil 8,
// 4x multisampling, resizable) and then:
//   quorin_bench_peer_sdl captura <saída.png>
//     clear one frame, read the window's pixels back, turn them upright and
//     write them as a PNG; print "PNG <path>" once the file is written, as the
//     editor prints its WORKSPACE line;
//   quorin_bench_peer_sdl ocioso <segundos>
//     poll the events and wait up to 1/30 s for the next one, turn after
//     turn, drawing nothing; print "ciclos <turns>" at the end.

#include <SDL2/SDL.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using ClearColor = void (*)(float, float, float, float);
using Clear = void (*)(unsigned);
using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
using PixelStore = void (*)(unsigned, int);

constexpr unsigned kColorBufferBit = 0x4000;
constexpr unsigned kRgba = 0x1908;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kPackAlignment = 0x0D05;
constexpr int kWidth = 1440, kHeight = 900;

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    bool Open() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "o SDL não abriu o vídeo: %s\n", SDL_GetError());
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 4);
        window = SDL_CreateWindow("QUORIN Engine | Editor de mundos", SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
        if (context == nullptr) {
            std::fprintf(stderr, "a janela OpenGL não abriu: %s\n", SDL_GetError());
            return false;
        }
        SDL_GL_SetSwapInterval(1);
        return true;
    }

    ~Window() {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

int Capture(const char* path) {
    Window w;
    if (!w.Open()) return 1;
    const auto clearColor = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    const auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
    const auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    const auto pixelStore = reinterpret_cast<PixelStore>(SDL_GL_GetProcAddress("glPixelStorei"));
    if (clearColor == nullptr || clear == nullptr || readPixels == nullptr || pixelStore == nullptr)
        return 1;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    clearColor(0.118f, 0.129f, 0.153f, 1.0f);
    clear(kColorBufferBit);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    pixelStore(kPackAlignment, 1);
    readPixels(0, 0, kWidth, kHeight, kRgba, kUnsignedByte, pixels.data());
    SDL_GL_SwapWindow(w.window);
    // OpenGL's rows run from the bottom; the image's from the top.
    const std::size_t row = static_cast<std::size_t>(kWidth) * 4;
    std::vector<unsigned char> line(row);
    for (int y = 0; y < kHeight / 2; ++y) {
        unsigned char* a = pixels.data() + static_cast<std::size_t>(y) * row;
        unsigned char* b = pixels.data() + static_cast<std::size_t>(kHeight - 1 - y) * row;
        std::memcpy(line.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line.data(), row);
    }
    if (stbi_write_png(path, kWidth, kHeight, 4, pixels.data(), static_cast<int>(row)) == 0)
        return 3;
    std::printf("PNG %s\n", path);
    std::fflush(stdout);
    return 0;
}

int Idle(double seconds) {
    Window w;
    if (!w.Open()) return 1;
    const Uint64 start = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    long long turns = 0;
    SDL_Event event;
    while (static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency < seconds) {
        while (SDL_PollEvent(&event)) {
        }
        SDL_WaitEventTimeout(nullptr, 33);
        ++turns;
    }
    std::printf("ciclos %lld\n", turns);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "captura") == 0) return Capture(argv[2]);
    const double seconds = argc == 3 ? std::atof(argv[2]) : 0.0;
    if (argc == 3 && std::strcmp(argv[1], "ocioso") == 0 && seconds > 0.0) return Idle(seconds);
    std::fprintf(stderr, "uso: %s captura <saída.png> | ocioso <segundos>\n", argv[0]);
    return 2;
}
