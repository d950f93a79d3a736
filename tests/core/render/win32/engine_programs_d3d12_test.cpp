// Every engine program on the Direct3D 12 backend, from the translator's HLSL:
// with a compiler that has shader model 5.1 each one links and draws. Wine's
// d3dcompiler_47 (vkd3d's HLSL compiler) has no 5.1, and of 5.0 no calls to
// functions of the text, no ternary operator, no discard, no derivatives, no
// sampling at a chosen level, no indexing of arrays by a variable and few
// intrinsics: there the programs that avoid all of that link, for 5.0, and
// draw (those without textures visibly: Wine's vkd3d on Mesa's software
// Vulkan drops descriptor tables); each of the others is named with the
// compiler's first refusal.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "core/platform/window.h"
#include "core/render/engine_shaders.h"
#include "core/rhi/api.h"
#include "core/rhi/app_window.h"
#include "core/rhi/d3d12/context_d3d12.h"
#include "core/rhi/frame_state.h"

using namespace quorin::core::rhi;

namespace {

class Direct3D12Environment : public ::testing::Environment {
public:
    void SetUp() override {
        namespace platform = quorin::core::platform;
        SelectGraphicsApi(GraphicsApi::DirectX12);
        platform::RequestWindowFlags(platform::window_flag::Hidden);
        opened = platform::OpenAppWindow(64, 64, "quorin-d3d12-programas");
        if (opened && ActiveGraphicsApi() == GraphicsApi::DirectX12) PrepareDefaults();
    }
    void TearDown() override {
        if (opened) quorin::core::platform::CloseAppWindow();
    }
    bool opened = false;
};

Direct3D12Environment* const environment = static_cast<Direct3D12Environment*>(
    ::testing::AddGlobalTestEnvironment(new Direct3D12Environment));

// The lines of the log that say why a program did not compile.
std::string Reasons(const std::string& log) {
    std::string out;
    std::size_t at = 0;
    while ((at = log.find("SHADER: Compile error: ", at)) != std::string::npos) {
        const std::size_t end = log.find('\n', at);
        out += "    " + log.substr(at, end - at) + "\n";
        at = end == std::string::npos ? log.size() : end;
    }
    return out;
}

// Draws a cube filling most of a 16 x 16 target with the program and tells
// whether any pixel left the clear colour.
bool DrawsSomething(Shader shader) {
    RenderTexture target = CreateRenderTarget(16, 16);
    BeginTarget(target);
    ClearTarget(Color{0, 0, 0, 0});
    BeginCamera(Camera3D{{0, 0, 4}, {0, 0, 0}, {0, 1, 0}, 60.0f, CAMERA_PERSPECTIVE});
    Mesh cube = CubeMesh(2.0f, 2.0f, 2.0f);
    Material material = DefaultMaterial();
    material.shader = shader;
    SetCulling(false);
    DrawMeshWith(cube, material, ops::Identity());
    SetCulling(true);
    EndCamera();
    Image pixels = ReadTexture(target.texture);
    EndTarget();
    bool drawn = false;
    const auto* p = static_cast<const unsigned char*>(pixels.data);
    for (int k = 0; p != nullptr && k < 16 * 16 * 4; ++k) drawn = drawn || p[k] != 0;
    quorin::core::FreeImage(pixels);
    DestroyMesh(cube);
    std::free(material.maps);
    DestroyFramebuffer(target.id);
    DestroyTexture(target.texture.id);
    return drawn;
}

}  // namespace

TEST(EngineProgramsOnDirect3D12, EachLinksAndDrawsOrIsNamedWithTheCompilersReason) {
    if (!environment->opened || ActiveGraphicsApi() != GraphicsApi::DirectX12)
        GTEST_SKIP() << "no Direct3D 12 device here";
    const d3d12::ProgramRecord* fallback = d3d12::ProgramAt(DefaultProgramId());
    ASSERT_NE(fallback, nullptr) << "the default program did not link";
    const bool fiveOne = fallback->vertexTarget == "vs_5_1";
    // What vkd3d's compiler takes of the engine's programs.
    const std::set<std::string> withoutFiveOne = {"padrao", "profundidade opaca",
                                                  "caixas de oclusao"};
    std::string table;
    for (const quorin::core::ShaderProgramSource& source : quorin::core::EngineShaderPrograms()) {
        ::testing::internal::CaptureStdout();
        Shader shader = CreateProgram(source.vertex.empty() ? nullptr : source.vertex.c_str(),
                                      source.fragment.empty() ? nullptr : source.fragment.c_str());
        const std::string log = ::testing::internal::GetCapturedStdout();
        const bool isDefault = source.vertex.empty() && source.fragment.empty();
        const bool linked = isDefault || shader.id != DefaultProgramId();
        const bool expected = fiveOne || withoutFiveOne.count(source.name) != 0;
        EXPECT_EQ(linked, expected) << source.name << "\n" << log;
        if (linked) {
            const d3d12::ProgramRecord* record = d3d12::ProgramAt(shader.id);
            ASSERT_NE(record, nullptr) << source.name;
            table += source.name + ": " + record->vertexTarget + " e " + record->pixelTarget + "\n";
            // A program that reads a texture draws nothing where tables do not
            // reach the shaders (it reads zero alpha and blends to nothing).
            if (d3d12::Ctx().tablesBind || record->textures.empty()) {
                EXPECT_TRUE(DrawsSomething(shader)) << source.name;
            }
        } else {
            table += source.name + ": nao compilou\n" + Reasons(log);
        }
        if (shader.id != DefaultProgramId()) DestroyProgram(shader.id);
        std::free(shader.locs);
    }
    std::printf("%s", table.c_str());
}
