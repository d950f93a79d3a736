// Glyphs per second of DrawLabel with a TrueType face, against stb_truetype's
// baked path (stbtt_BakeFontBitmap once, stbtt_GetBakedQuad per glyph) writing
// the same quads, colours and depth into the same shared batch. Both sides
// drop the batch's vertices instead of drawing them, so the figure is the CPU
// cost of laying out text. Needs a display for the atlases (Xvfb is fine).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/platform/system_fonts.h"
#include "core/render/render2d.h"
#include "core/render/stb_truetype_config.h"
#include "core/render/text.h"
#include "core/rhi/api.h"
#include "core/rhi/immediate.h"

using namespace quorin::core::render2d;
namespace rhi = quorin::core::rhi;

namespace {

// The face is loaded and drawn at this height and the stb atlas is baked at it, so DrawLabel and
// the baked path lay out text of the same nominal size.
constexpr int kPixelSize = 24;
// The bake and stbtt_GetBakedQuad must get the same side, because the latter divides pixel boxes
// by it to make texture coordinates.
constexpr int kBakedSide = 512;

std::vector<unsigned char> fontBytes;
std::string text;
Font font;
// One entry for each printable ASCII code from 32 to 126, so character c is found at baked[c -
// 32].
stbtt_bakedchar baked[95];
unsigned bakedTexture = 0;

// Empties the batch without drawing, as a flush would, so only the CPU work
// of each side is timed.
void DropBatch() {
    rhi::Immediate& b = rhi::Shapes();
    b.vertexCounter = 0;
    // Only the runs in use are reset. Skipping this step would let vertices pile up from one
    // iteration to the next.
    for (int r = 0; r < b.runCounter; ++r) {
        b.runs[r].vertexCount = 0;
        b.runs[r].mode = rhi::Immediate::kQuads;
        b.runs[r].texture = b.defaultTexture;
    }
    // Run 0, just emptied above, stays as the one open run for the next iteration to write into.
    b.runCounter = 1;
}

void BM_DrawLabel(benchmark::State& state) {
    const Color tint{255, 255, 255, 255};
    for (auto _ : state) {
        DrawLabel(font, text.c_str(), Vector2{0, 0}, kPixelSize, 0, tint);
        // Makes the vertex array count as used, so the compiler cannot discard the writes that
        // fill it.
        benchmark::DoNotOptimize(rhi::Shapes().positions.data());
        DropBatch();
    }
    // The text is plain ASCII, so its byte count is its character count. Spaces count as glyphs on
    // both sides.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(text.size()));
}

void BM_StbBakedQuads(benchmark::State& state) {
    const Color tint{255, 255, 255, 255};
    rhi::Immediate& b = rhi::Shapes();
    for (auto _ : state) {
        // stbtt_GetBakedQuad takes y as the baseline and moves x on by each advance. Both restart
        // here, so every iteration lays out the same line.
        float x = 0, y = static_cast<float>(kPixelSize);
        for (const char ch : text) {
            stbtt_aligned_quad q;
            // There is no range check, so the text must stay within codes 32 to 126: 'Q' is 81 and
            // reads entry 49. The final 1 selects the OpenGL fill rule, which adds no half-pixel
            // bias.
            stbtt_GetBakedQuad(baked, kBakedSide, kBakedSide, ch - 32, &x, &y, &q, 1);
            // Begin and both SetTexture calls run once per glyph, not once per string, so their
            // cost is part of the measured figure.
            b.Begin(rhi::Immediate::kQuads);
            b.SetTexture(bakedTexture);
            b.color[0] = tint.r;
            b.color[1] = tint.g;
            b.color[2] = tint.b;
            b.color[3] = tint.a;
            // Read once so that all four corners share a depth; the step after the quad moves the
            // next glyph to another one.
            const float z = BatchDepth();
            b.texcoord[0] = q.s0;
            b.texcoord[1] = q.t0;
            b.Vertex(q.x0, q.y0, z);
            // Texture coordinates persist between vertices, so each corner changes just the
            // component that differs from the one before.
            b.texcoord[1] = q.t1;
            b.Vertex(q.x0, q.y1, z);
            b.texcoord[0] = q.s1;
            b.Vertex(q.x1, q.y1, z);
            b.texcoord[1] = q.t0;
            b.Vertex(q.x1, q.y0, z);
            BatchDepth() += kDepthStep;
            b.SetTexture(0);
        }
        benchmark::DoNotOptimize(b.positions.data());
        DropBatch();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(text.size()));
}

BENCHMARK(BM_DrawLabel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbBakedQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const char* display = std::getenv("DISPLAY");
    // Without a display the program reports that nothing was measured and returns 0, so a headless
    // machine does not count as a failure.
    if (display == nullptr || display[0] == '\0' || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("bench_text: sem tela disponivel; nada foi medido.\n");
        return 0;
    }
    // SDL reads these attributes when it creates the window and context, so they have to be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window =
        SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::printf("bench_text: sem contexto OpenGL 3.3 (%s); nada foi medido.\n", SDL_GetError());
        return 0;
    }
    rhi::PrepareContext(64, 64);
    rhi::PrepareDefaults();
    const std::string path = quorin::core::SystemFontPath(quorin::core::SystemFont::UiRegular);
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields no characters, so the empty test below covers both a
    // missing and an empty font.
    fontBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (fontBytes.empty()) {
        std::printf("bench_text: fonte do sistema nao encontrada; nada foi medido.\n");
        return 0;
    }
    font = LoadFontMemory(fontBytes.data(), static_cast<int>(fontBytes.size()), kPixelSize, nullptr,
                          0);
    // One coverage byte per pixel, 512 * 512 = 262144 in all.
    std::vector<unsigned char> bitmap(kBakedSide * kBakedSide);
    stbtt_BakeFontBitmap(fontBytes.data(), 0, kPixelSize, bitmap.data(), kBakedSide, kBakedSide, 32,
                         95, baked);
    bakedTexture = rhi::CreateTextureStorage(bitmap.data(), kBakedSide, kBakedSide, 1, 1);
    // A typical interface text: letters, digits, punctuation and spaces.
    const std::string line = "Quorin: 1234 objetos, 56 luzes; tempo de quadro 16,7 ms (ok). ";
    while (text.size() < 2000) text += line;

    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    quorin::bench::PrintRatioOf(reporter, "texto_por_glifo", "quorin/stb_baked", "BM_DrawLabel",
                                "BM_StbBakedQuads");
    // The font goes before the GL context that was current when it was loaded.
    ReleaseFont(font, 0);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return 0;
}
