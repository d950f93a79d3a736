// Draw submission: 10,000 small mesh draws a frame, each its own draw call,
// on Direct3D 12 against the OpenGL backend on the same scene in the same
// process, timed from the first call to the last (the present is outside).
// Windows only; CI runs it under Wine, where both backends rasterise in
// software, so the ratio is printed without a target. A side that cannot draw
// says why and nothing is made up for it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <chrono>

#include "core/platform/window.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/frame_state.h"
#endif

namespace {

constexpr int kDraws = 10000;
constexpr int kWarmFrames = 3;
constexpr int kFrames = 7;

#ifdef _WIN32

namespace platform = quorin::core::platform;
namespace rhi = quorin::core::rhi;

struct Side {
    std::vector<double> milliseconds;  // one per timed frame
    std::string reason;                // why nothing was measured
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double Most(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

Side Measure(rhi::GraphicsApi api) {
    Side side;
    rhi::SelectGraphicsApi(api);
    platform::RequestWindowFlags(platform::window_flag::Hidden);
    if (!platform::OpenAppWindow(256, 256, "quorin-bench-draws")) {
        side.reason = "a janela nao abriu";
        return side;
    }
    if (rhi::ActiveGraphicsApi() != api) {
        side.reason = std::string("o ") + rhi::GraphicsApiName(api) + " nao abriu aqui";
    } else if (rhi::DefaultProgramId() == 0) {
        side.reason = "o programa padrao nao compilou";
    }
    if (!side.reason.empty()) {
        platform::CloseAppWindow();
        return side;
    }
    Mesh cube = rhi::CubeMesh(2.0f, 2.0f, 2.0f);
    const Material material = rhi::DefaultMaterial();
    std::vector<Matrix> places(kDraws, rhi::ops::Identity());
    for (int i = 0; i < kDraws; ++i) {
        places[static_cast<std::size_t>(i)].m3 = static_cast<float>(i % 100) * 2.5f + 2.0f;
        places[static_cast<std::size_t>(i)].m7 = static_cast<float>(i / 100) * 2.5f + 2.0f;
    }
    for (int frame = 0; frame < kWarmFrames + kFrames; ++frame) {
        platform::BeginFrame();
        const auto start = std::chrono::steady_clock::now();
        for (const Matrix& place : places) rhi::DrawMeshWith(cube, material, place);
        const auto stop = std::chrono::steady_clock::now();
        platform::EndFrame();
        if (frame >= kWarmFrames) {
            side.milliseconds.push_back(
                std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    rhi::DestroyMesh(cube);
    platform::CloseAppWindow();
    return side;
}

void Print(const char* name, const Side& side) {
    if (side.milliseconds.empty()) {
        std::printf("%s: nada foi medido: %s\n", name, side.reason.c_str());
        return;
    }
    std::printf(
        "%s: %d desenhos por quadro em %.2f ms (mediana), de %.2f a %.2f ms, %zu "
        "quadros\n",
        name, kDraws, Median(side.milliseconds), Least(side.milliseconds), Most(side.milliseconds),
        side.milliseconds.size());
}

#endif

}  // namespace

int main() {
#ifdef _WIN32
    const Side direct3d = Measure(rhi::GraphicsApi::DirectX12);
    const Side opengl = Measure(rhi::GraphicsApi::OpenGL);
    Print("DirectX 12", direct3d);
    Print("OpenGL", opengl);
    if (direct3d.milliseconds.empty() || opengl.milliseconds.empty()) {
        std::printf("razao d3d12_draws dx12/gl: nada foi medido: falta um dos dois lados\n");
        return 0;
    }
    std::printf(
        "razao d3d12_draws dx12/gl: mediana %.2f, dos quadros mais rapidos %.2f, dos mais "
        "lentos %.2f (%zu quadros)\n",
        Median(direct3d.milliseconds) / Median(opengl.milliseconds),
        Least(direct3d.milliseconds) / Least(opengl.milliseconds),
        Most(direct3d.milliseconds) / Most(opengl.milliseconds),
        std::min(direct3d.milliseconds.size(), opengl.milliseconds.size()));
#else
    std::printf(
        "razao d3d12_draws dx12/gl: nada foi medido: o Direct3D 12 so existe no "
        "Windows (o programa roda no Windows ou sob o Wine)\n");
    (void)kDraws;
    (void)kWarmFrames;
    (void)kFrames;
#endif
    return 0;
}
