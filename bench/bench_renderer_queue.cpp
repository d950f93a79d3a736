// Objects per second through the renderer's draw queue: 10,000 objects of 50
// meshes and 10 materials submitted, sorted, grouped into instanced batches
// and flushed into a 64 x 64 target, against a plain loop that uploads the
// same matrices and issues one glDrawElementsInstanced per mesh and material.
// Both sides draw with the same program. Needs a display (Xvfb is fine);
// without one it says so and measures nothing.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu_assets/device_session.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"
#include "core/rhi/image.h"
#include "core/rhi/opengl/gl_loader.h"

namespace qc = quorin::core;
namespace rhi = quorin::core::rhi;
namespace gl = quorin::core::gl;

namespace {

// 50 meshes times 10 materials give 500 pairs, so 10,000 objects put exactly 20 in each pair.
// Changing one of these counts changes the batch size both sides draw.
constexpr int kObjects = 10000;
constexpr int kMeshes = 50;
constexpr int kMaterials = 10;
constexpr int kSide = 64;

// An instancePass above 0.5 takes the pose from the per-instance attribute, otherwise mvp alone
// places the vertex. A mat4 attribute fills four consecutive locations, here 8 to 11. The fourth
// component of each column is overwritten with 0, 0, 0, 1, so whatever the buffer holds there has
// no effect on the position.
constexpr const char* kVertex = R"(#version 330
in vec3 vertexPosition;
layout(location = 8) in mat4 instanceTransform;
uniform mat4 mvp;
uniform float instancePass;
void main() {
    if (instancePass > 0.5) {
        mat4 model = instanceTransform;
        model[0][3] = 0.0;
        model[1][3] = 0.0;
        model[2][3] = 0.0;
        model[3][3] = 1.0;
        gl_Position = MUL(mvp, MUL(model, vec4(vertexPosition, 1.0)));
    } else {
        gl_Position = MUL(mvp, vec4(vertexPosition, 1.0));
    }
}
)";
constexpr const char* kFragment = R"(#version 330
uniform vec4 colDiffuse;
out vec4 finalColor;
void main() { finalColor = colDiffuse; }
)";

// The 110 leaves a margin around the grid from Build, whose object centres run from -50 to 49 on
// both axes.
const Camera3D kView{{0, 0, 50}, {0, 0, 0}, {0, 1, 0}, 110.0f, CAMERA_ORTHOGRAPHIC};

struct Scene {
    Shader program;
    std::vector<Mesh> meshes;
    // Each Material keeps a raw pointer into its inner vector here, so these vectors must not be
    // resized or destroyed while the materials are in use.
    std::vector<std::vector<MaterialMap>> maps;
    std::vector<Material> materials;
    std::vector<Matrix> transforms;  // object i: mesh i % 50, material (i / 50) % 10
    RenderTexture target;
};

// Points at a local of main, set before the benchmarks run; both benchmarks dereference it without
// a check.
Scene* scene = nullptr;
PFNGLFINISHPROC finish = nullptr;

int MeshOf(int i) { return i % kMeshes; }
// Dividing by the mesh count first moves to the next material only after a full round of meshes,
// so all 500 pairs occur. Object 1234 gets mesh 34 and material 24 % 10 = 4. A plain i % 10 would
// tie each mesh to a single material.
int MaterialOfObject(int i) { return (i / kMeshes) % kMaterials; }

void Build(Scene& s) {
    s.program = rhi::CreateProgram(kVertex, kFragment);
    for (int m = 0; m < kMeshes; ++m) {
        // Sizes run from 0.30 to 0.79, below the grid step of 1, so neighbouring cubes do not
        // overlap.
        const float size = 0.3f + 0.01f * static_cast<float>(m);
        s.meshes.push_back(rhi::CubeMesh(size, size, size));
    }
    // All the inner vectors are allocated before the loop takes their data() pointers.
    s.maps.assign(kMaterials, std::vector<MaterialMap>(kMaterialMaps));
    for (int k = 0; k < kMaterials; ++k) {
        // Red runs from 40 to 220, which still fits a byte. Green stays at 200 because DrawnPixels
        // recognises a drawn pixel by its green.
        s.maps[k][0].color = ::Color{static_cast<unsigned char>(40 + 20 * k), 200, 90, 255};
        s.maps[k][1].color = ::Color{255, 255, 255, 255};
        s.materials.push_back(Material{s.program, s.maps[k].data(), {0, 0, 0, 0}});
    }
    for (int i = 0; i < kObjects; ++i) {
        Matrix t;
        t.m0 = t.m5 = t.m10 = t.m15 = 1.0f;
        // Lays the objects out in 100 columns and 100 rows; object 1234 lands at x = 34 - 50 = -16
        // and y = 12 - 50 = -38.
        t.m3 = static_cast<float>(i % 100) - 50.0f;
        t.m7 = static_cast<float>(i / 100) - 50.0f;
        s.transforms.push_back(t);
    }
    s.target = rhi::CreateRenderTarget(kSide, kSide);
}

// Counts pixels with any green: the clear colour has none and every material has 200. The image
// read back belongs to this function, which frees it.
int DrawnPixels(const Scene& s) {
    Image image = rhi::ReadTexture(s.target.texture);
    int drawn = 0;
    for (const ::Color& c : qc::ImageColors(image)) drawn += c.g != 0;
    qc::FreeImage(image);
    return drawn;
}

// Runs once before the timed loop, so the clear is not measured and later iterations draw over
// what earlier ones left. Each call needs a matching End.
void Begin(const Scene& s) {
    rhi::BeginTarget(s.target);
    rhi::ClearTarget(::Color{0, 0, 0, 255});
    rhi::BeginCamera(kView);
    rhi::SetDepthTest(true);
}

void End(benchmark::State& state, const Scene& s) {
    rhi::EndCamera();
    rhi::EndTarget();
    // Turns a run that drew nothing into an error, since its time would look like a very good
    // result. The readback happens after the timed loop.
    if (DrawnPixels(s) == 0) state.SkipWithError("nada foi desenhado no alvo");
}

// Filled by BM_RendererQueue and printed by main once the benchmarks are done; it keeps its
// initial values if that benchmark does not run.
qc::PassMetrics lastMetrics;

void BM_RendererQueue(benchmark::State& state) {
    Scene& s = *scene;
    qc::Renderer renderer;
    renderer.objectPass = true;
    renderer.currentPass = qc::RenderPass::Scene;
    Begin(s);
    for (auto _ : state) {
        // Reset on every iteration, so the copy taken after the loop describes one frame of 10,000
        // objects and not the sum of all iterations.
        renderer.passMetrics[2] = {};
        for (int i = 0; i < kObjects; ++i)
            renderer.Submit(s.meshes[MeshOf(i)], s.materials[MaterialOfObject(i)], s.transforms[i]);
        renderer.Flush();
        // glFinish waits until the GPU has completed the work, so the iteration's time includes
        // the drawing and not just the issuing of commands.
        finish();
    }
    lastMetrics = renderer.passMetrics[2];
    End(state, s);
    renderer.Release();
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_PlainInstanced(benchmark::State& state) {
    Scene& s = *scene;
    const gl::Calls& c = gl::Loaded();
    const int mvp = rhi::UniformLocation(s.program, "mvp");
    const int diffuse = rhi::UniformLocation(s.program, "colDiffuse");
    const int pass = rhi::UniformLocation(s.program, "instancePass");
    const int pose = rhi::AttributeLocation(s.program, "instanceTransform");
    // 64 bytes per object is one matrix of 16 floats, 640,000 bytes in all.
    const unsigned buffer = rhi::CreateVertexBuffer(nullptr, kObjects * 64, true);
    std::vector<Matrix> upload(kObjects);
    // The extra last entry lets the size of any group, the last included, be read as firsts[g + 1]
    // - firsts[g].
    std::vector<int> firsts(kMeshes * kMaterials + 1, 0);
    Begin(s);
    for (auto _ : state) {
        // The same matrices grouped by mesh and material, uploaded once per frame.
        std::fill(firsts.begin(), firsts.end(), 0);
        // First step of a counting sort: each object is counted one slot after its own group, so
        // the running sum below turns counts into start positions. With 20 objects per group,
        // firsts becomes 0, 20, 40 and so on up to 10,000.
        for (int i = 0; i < kObjects; ++i) ++firsts[MaterialOfObject(i) * kMeshes + MeshOf(i) + 1];
        for (std::size_t g = 1; g < firsts.size(); ++g) firsts[g] += firsts[g - 1];
        // A copy of the starts that moves forward as objects are placed; firsts must stay intact
        // because the draws take their offsets and counts from it.
        std::vector<int> at(firsts.begin(), firsts.end() - 1);
        for (int i = 0; i < kObjects; ++i)
            upload[static_cast<std::size_t>(at[MaterialOfObject(i) * kMeshes + MeshOf(i)]++)] =
                rhi::ops::Transpose(s.transforms[i]);
        rhi::RenewVertexBuffer(buffer, kObjects * 64);
        rhi::WriteVertexBuffer(buffer, upload.data(), kObjects * 64, 0);
        rhi::UseProgram(s.program.id);
        rhi::WriteUniformMatrix(
            mvp, rhi::ops::Multiply(rhi::ops::Multiply(rhi::TransformMatrix(), rhi::ViewMatrix()),
                                    rhi::ProjectionMatrix()));
        const float one = 1.0f;
        // Selects the instanced branch of the vertex shader for all the draws of this frame.
        rhi::WriteUniform(pass, &one, rhi::UniformType::Float, 1);
        for (int k = 0; k < kMaterials; ++k) {
            const ::Color col = s.maps[k][0].color;
            const float v[4] = {col.r / 255.0f, col.g / 255.0f, col.b / 255.0f, 1.0f};
            rhi::WriteUniform(diffuse, v, rhi::UniformType::Vec4, 1);
            for (int m = 0; m < kMeshes; ++m) {
                // Must use the same numbering as the sort above. Material 4 with mesh 34 is group
                // 234, whose matrices start at index 4680, byte 299,520.
                const int group = k * kMeshes + m;
                const int count = firsts[group + 1] - firsts[group];
                if (count == 0) continue;
                const Mesh& mesh = s.meshes[m];
                // The attribute settings below are recorded in the bound vertex array, and each
                // attribute pointer captures the vertex buffer bound at that moment, so both binds
                // must come first.
                c.glBindVertexArray(mesh.vaoId);
                rhi::BindVertexBuffer(buffer);
                // One attribute per matrix column, 16 bytes apart. The group's start goes into the
                // offset because OpenGL 3.3 has no draw call with a base instance.
                for (int column = 0; column < 4; ++column) {
                    const auto l = static_cast<unsigned>(pose + column);
                    rhi::EnableVertexAttribute(l);
                    rhi::SetVertexAttribute(l, 4, rhi::ComponentType::Float, false, 64,
                                            firsts[group] * 64 + 16 * column);
                    // Advances the matrix once per instance instead of once per vertex.
                    rhi::SetAttributeDivisor(l, 1);
                }
                c.glDrawElementsInstanced(GL_TRIANGLES, mesh.triangleCount * 3, 0x1403, nullptr,
                                          count);
            }
        }
        const float zero = 0.0f;
        // The program is shared with the queue benchmark, so the flag goes back to the
        // non-instanced branch.
        rhi::WriteUniform(pass, &zero, rhi::UniformType::Float, 1);
        c.glBindVertexArray(0);
        finish();
    }
    End(state, s);
    rhi::DestroyVertexBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// Wall time: the GPU's work runs outside this thread.
BENCHMARK(BM_RendererQueue)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInstanced)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const char* display = std::getenv("DISPLAY");
    // A missing display ends with code 0, so a machine without a screen does not count as a
    // failure.
    if (display == nullptr || display[0] == '\0') {
        std::printf(
            "bench_renderer_queue: sem tela disponivel (DISPLAY vazio); nada foi medido.\n");
        return 0;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::printf("bench_renderer_queue: sem tela disponivel (%s); nada foi medido.\n",
                    SDL_GetError());
        return 0;
    }
    // SDL reads these attributes when it creates the window and context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window =
        SDL_CreateWindow("bench", 0, 0, kSide, kSide, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::printf("bench_renderer_queue: sem contexto OpenGL 3.3 (%s); nada foi medido.\n",
                    SDL_GetError());
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }
    rhi::PrepareContext(kSide, kSide);
    rhi::PrepareDefaults();
    const std::string name = gl::Text(0x1F01);
    const bool software = name.find("llvmpipe") != std::string::npos ||
                          name.find("softpipe") != std::string::npos ||
                          name.find("Software") != std::string::npos;
    std::printf("renderizador OpenGL: %s%s\n", name.empty() ? "desconhecido" : name.c_str(),
                software ? " (por software: as figuras medem a CPU, nao uma placa de video)" : "");
    // Loaded only once a context exists, and before the benchmarks, which call it on every
    // iteration.
    finish = reinterpret_cast<PFNGLFINISHPROC>(gl::Address("glFinish"));
    {
        // The inner scope ends the device and the scene before the OpenGL context is deleted.
        qc::DeviceScope device(qc::Device::Graphics);
        Scene built;
        Build(built);
        scene = &built;
        quorin::bench::TimingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        quorin::bench::PrintRatioOf(reporter, software ? "fila_por_software" : "fila",
                                    "quorin/glDrawElementsInstanced", "BM_RendererQueue",
                                    "BM_PlainInstanced");
        const double queueMs = quorin::bench::MedianRealTime(reporter, "BM_RendererQueue");
        const double plainMs = quorin::bench::MedianRealTime(reporter, "BM_PlainInstanced");
        // Skips the rates when a median is missing or zero, which would divide by zero. Medians
        // are in milliseconds: 5 ms per frame would print 2,000,000 objects per second.
        if (queueMs > 0 && plainMs > 0)
            std::printf("objetos por segundo: fila %.0f, laco simples %.0f (meta: razao <= 1.5)\n",
                        kObjects / (queueMs / 1000.0), kObjects / (plainMs / 1000.0));
        std::printf(
            "contadores da fila: desenhos %d, enfileirados %d, trocas de programa %llu, "
            "texturas %llu, VAOs %llu, trocas de estado %llu, triangulos %llu\n",
            lastMetrics.draws, lastMetrics.queued,
            static_cast<unsigned long long>(lastMetrics.programChanges),
            static_cast<unsigned long long>(lastMetrics.textureBinds),
            static_cast<unsigned long long>(lastMetrics.vertexArrayBinds),
            static_cast<unsigned long long>(lastMetrics.stateChanges),
            static_cast<unsigned long long>(lastMetrics.triangles));
        // These calls need the context still alive, so they come before SDL_GL_DeleteContext.
        for (Mesh& mesh : built.meshes) rhi::DestroyMesh(mesh);
        rhi::DestroyProgram(built.program.id);
        // DestroyProgram receives only the id, so the locs array is freed separately.
        std::free(built.program.locs);
        rhi::DestroyFramebuffer(built.target.id);
        rhi::DestroyTexture(built.target.texture.id);
        device.Close();
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
