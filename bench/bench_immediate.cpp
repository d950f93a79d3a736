// Quads per second through the immediate batch into a render target, against
// the same quads drawn from buffers filled once, with one plain
// glDrawElements per batch-sized run. Needs a display (Xvfb is fine); without
// one it says so and measures nothing.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/immediate.h"
#include "core/rhi/opengl/gl_loader.h"

using namespace quorin::core::rhi;
namespace gl = quorin::core::gl;

namespace {

// Both sides draw the same 20000 quads in every iteration, so their times compare directly.
constexpr int kQuads = 20000;
// A quad takes four vertices in the batch, hence the division.
constexpr int kQuadsPerDraw = Immediate::kMaxVertices / 4;  // what one batch flush holds
constexpr int kSide = 256;

// Both globals are filled by main once the OpenGL context exists, before any benchmark runs.
RenderTexture target;
PFNGLFINISHPROC finish = nullptr;

// Clears the target to transparent black, so DrawnPixels sees only what follows.
void ClearTargetPixels() {
    BeginTarget(target);
    ClearTarget(::Color{0, 0, 0, 0});
    EndTarget();
}

// Pixels of the target with something drawn on them: a side that drew nothing
// would look fast and measure nothing.
int DrawnPixels() {
    Image image = ReadTexture(target.texture);
    int drawn = 0;
    // Counts by alpha alone, which works because the clear left every pixel at alpha 0; each
    // comparison adds 0 or 1.
    for (const ::Color& c : quorin::core::ImageColors(image)) drawn += c.a != 0;
    quorin::core::FreeImage(image);
    return drawn;
}

// Called after EndTarget and outside the timed loop, so reading the texture back costs the
// measurement nothing.
void CheckDrawn(benchmark::State& state) {
    if (DrawnPixels() == 0) state.SkipWithError("nada foi desenhado no alvo");
}

// The remainder by 252 is at most 251, so a quad 4 units wide ends at 255 and stays inside the
// target. Quad 40 lands at x = 280 % 252 = 28 and y = 520 % 252 = 16.
float QuadX(int i) { return static_cast<float>((i * 7) % (kSide - 4)); }
float QuadY(int i) { return static_cast<float>((i * 13) % (kSide - 4)); }

void BM_Immediate(benchmark::State& state) {
    Immediate& batch = Shapes();
    ClearTargetPixels();
    BeginTarget(target);
    for (auto _ : state) {
        batch.SetTexture(DefaultTextureId());
        batch.Begin(Immediate::kQuads);
        for (int i = 0; i < kQuads; ++i) {
            const float x = QuadX(i), y = QuadY(i);
            // The cast keeps the low byte, so quad 300 gets 44; the plain side stores the same
            // value in its colour buffer.
            batch.color[0] = static_cast<unsigned char>(i);
            batch.Vertex(x, y, 0);
            batch.Vertex(x, y + 4, 0);
            batch.Vertex(x + 4, y + 4, 0);
            batch.Vertex(x + 4, y, 0);
        }
        // Sends what is still batched before finish() waits, so the last quads are drawn inside
        // the iteration that pays for them.
        batch.Flush();
        finish();
    }
    EndTarget();
    CheckDrawn(state);
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// The buffers are built and uploaded before the loop; an iteration pays only for binding state,
// writing uniforms, the draws and the wait for the GPU.
void BM_PlainElements(benchmark::State& state) {
    std::vector<float> positions, texcoords;
    std::vector<unsigned char> colors;
    std::vector<unsigned> indices;
    for (int i = 0; i < kQuads; ++i) {
        const float x = QuadX(i), y = QuadY(i);
        const float p[12] = {x, y, 0, x, y + 4, 0, x + 4, y + 4, 0, x + 4, y, 0};
        positions.insert(positions.end(), p, p + 12);
        texcoords.insert(texcoords.end(), 8, 0.0f);
        for (int k = 0; k < 4; ++k)
            colors.insert(colors.end(), {static_cast<unsigned char>(i), 255, 255, 255});
        const unsigned b = static_cast<unsigned>(4 * i);
        // Two triangles share the diagonal from b to b + 2: quad 1 has b = 4 and gives 4, 5, 6 and
        // 4, 6, 7.
        indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    const unsigned vertexArray = CreateVertexArray();
    BindVertexArray(vertexArray);
    const unsigned pb =
        CreateVertexBuffer(positions.data(), static_cast<int>(positions.size() * 4), false);
    // Each attribute is described right after its own buffer is created, because OpenGL ties an
    // attribute to the vertex buffer bound at that moment.
    SetVertexAttribute(0, 3, ComponentType::Float, false, 0, 0);
    EnableVertexAttribute(0);
    const unsigned tb =
        CreateVertexBuffer(texcoords.data(), static_cast<int>(texcoords.size() * 4), false);
    SetVertexAttribute(1, 2, ComponentType::Float, false, 0, 0);
    EnableVertexAttribute(1);
    const unsigned cb = CreateVertexBuffer(colors.data(), static_cast<int>(colors.size()), false);
    // Normalised, so a byte of 255 reaches the shader as 1.0.
    SetVertexAttribute(3, 4, ComponentType::UnsignedByte, true, 0, 0);
    EnableVertexAttribute(3);
    // Made while the vertex array is still bound: the array remembers its index buffer, and the
    // loop binds nothing but the array before drawing.
    CreateIndexBuffer(indices.data(), static_cast<int>(indices.size() * 4));
    UnbindVertexArray();
    const Shader program = DefaultProgram();
    const gl::Calls& c = gl::Loaded();
    ClearTargetPixels();
    BeginTarget(target);
    for (auto _ : state) {
        UseProgram(program.id);
        WriteUniformMatrix(program.locs[LocMatrixMvp],
                           ops::Multiply(ViewMatrix(), ProjectionMatrix()));
        const float white[4] = {1, 1, 1, 1};
        WriteUniform(program.locs[LocColorDiffuse], white, UniformType::Vec4, 1);
        BindTexture(0, DefaultTextureId());
        c.glBindVertexArray(vertexArray);
        for (int first = 0; first < kQuads; first += kQuadsPerDraw) {
            // The last run takes only the quads left. With runs of 8192, for instance, the three
            // draws would cover 8192, 8192 and 3616 quads, at six indices each.
            const int count = (kQuads - first < kQuadsPerDraw ? kQuads - first : kQuadsPerDraw) * 6;
            // The last argument is a byte offset into the index buffer, not a pointer to memory:
            // six indices of four bytes per quad, so quad 100 starts at byte 2400.
            c.glDrawElements(
                GL_TRIANGLES, count, GL_UNSIGNED_INT,
                reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * 6 * 4));
        }
        c.glBindVertexArray(0);
        finish();
    }
    EndTarget();
    CheckDrawn(state);
    DestroyVertexBuffer(pb);
    DestroyVertexBuffer(tb);
    DestroyVertexBuffer(cb);
    DestroyVertexArray(vertexArray);
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// Wall time: the GPU's work runs outside this thread.
BENCHMARK(BM_Immediate)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainElements)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// A missing display or context returns 0 after a message; only a failed Initialize returns 1.
int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("bench_immediate: sem tela disponivel (DISPLAY vazio); nada foi medido.\n");
        return 0;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("bench_immediate: sem tela disponivel (%s); nada foi medido.\n",
                    SDL_GetError());
        return 0;
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window =
        SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    // Also covers a failed window, which leaves the context null; hence the check before
    // destroying the window.
    if (context == nullptr) {
        std::printf("bench_immediate: sem contexto OpenGL 3.3 (%s); nada foi medido.\n",
                    SDL_GetError());
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }
    PrepareContext(64, 64);
    PrepareDefaults();
    // A software rasteriser (Mesa's llvmpipe or softpipe under Xvfb) runs the
    // GPU's share on the CPU, which changes what the ratio means; say so.
    const std::string renderer = gl::Text(0x1F01);
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos ||
                          renderer.find("Software") != std::string::npos;
    std::printf("renderizador OpenGL: %s%s\n", renderer.empty() ? "desconhecido" : renderer.c_str(),
                software ? " (por software: as figuras medem a CPU, nao uma placa de video)" : "");
    // Looked up only now that a context is current; both benchmarks call it at the end of every
    // iteration.
    finish = reinterpret_cast<PFNGLFINISHPROC>(gl::Address("glFinish"));
    target = CreateRenderTarget(kSide, kSide);
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A software run is reported under its own name, which keeps its ratio apart from those
    // measured on a graphics card.
    quorin::bench::PrintRatioOf(reporter, software ? "immediate_por_software" : "immediate",
                                "quorin/glDrawElements", "BM_Immediate", "BM_PlainElements");
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
