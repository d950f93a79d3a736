// The engine's program list: every program compiles and links on OpenGL 3.3
// (Mesa under Xvfb in CI) and translates into HLSL that glslang's HLSL front
// end accepts; the variants differ only by their define lines.
#include "core/render/engine_shaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/render/leaf_programs.h"
#include "core/render/surface_preview.h"
#include "core/rhi/api.h"
#include "core/rhi/d3d12/hlsl_translate.h"
#include "gl_support.h"

namespace {

using namespace quorin::core;

const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

// The text left after removing one line, or the text itself when absent.
std::string Without(const std::string& text, const std::string& line) {
    const std::size_t at = text.find(line);
    if (at == std::string::npos) return text;
    return text.substr(0, at) + text.substr(at + line.size());
}

TEST(EngineShaderList, SeventeenProgramsInTheirOrderWithUniqueNames) {
    const std::vector<ShaderProgramSource> list = EngineShaderPrograms();
    const std::vector<std::string> expected = {"padrao",
                                               "resolucao",
                                               "cena",
                                               "cena com esqueleto",
                                               "chao",
                                               "profundidade",
                                               "profundidade com esqueleto",
                                               "profundidade opaca",
                                               "profundidade opaca com esqueleto",
                                               "agua",
                                               "ceu",
                                               "brilho",
                                               "chuva",
                                               "folhas",
                                               "caixas de oclusao",
                                               "previa de material",
                                               "cachoeira"};
    ASSERT_EQ(list.size(), expected.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i]);
        names.insert(list[i].name);
    }
    EXPECT_EQ(names.size(), list.size());
    EXPECT_TRUE(list[0].vertex.empty() && list[0].fragment.empty());
    // The default vertex program draws the full-screen passes.
    for (int i : {1, 10, 11}) EXPECT_TRUE(list[static_cast<std::size_t>(i)].vertex.empty());
    // Every other text is a whole GLSL 330 program.
    for (const ShaderProgramSource& p : list) {
        for (const std::string* text : {&p.vertex, &p.fragment}) {
            if (!text->empty()) EXPECT_EQ(text->rfind("#version 330\n", 0), 0u) << p.name;
        }
    }
}

TEST(EngineShaderList, VariantsDifferOnlyByTheirDefineLine) {
    const std::vector<ShaderProgramSource> list = EngineShaderPrograms();
    const ShaderProgramSource& scene = list[2];
    const ShaderProgramSource& skinned = list[3];
    const ShaderProgramSource& ground = list[4];
    EXPECT_EQ(scene.vertex, ground.vertex);
    EXPECT_NE(scene.fragment, ground.fragment);
    EXPECT_EQ(Without(ground.fragment, "#define TERRAIN_PASS\n"), scene.fragment);
    EXPECT_EQ(ground.fragment.rfind("#version 330\n#define TERRAIN_PASS\n", 0), 0u);
    EXPECT_EQ(scene.fragment, skinned.fragment);
    EXPECT_EQ(Without(skinned.vertex, "#define SKINNED\n"), scene.vertex);
    EXPECT_EQ(skinned.vertex.rfind("#version 330\n#define SKINNED\n", 0), 0u);
    EXPECT_EQ(Without(list[6].vertex, "#define SKINNED\n"), list[5].vertex);
    EXPECT_EQ(Without(list[8].vertex, "#define SKINNED\n"), list[7].vertex);
    EXPECT_EQ(list[7].fragment, list[8].fragment);
}

TEST(EngineShaderAssembly, PiecesGoAfterTheFirstLineAndBlocksKeepTheirOrder) {
    EXPECT_EQ(AfterFirstLine("#version 330\nbody", "piece\n"), "#version 330\npiece\nbody");
    EXPECT_EQ(AfterFirstLine("no newline", "piece "), "piece no newline");
    EXPECT_EQ(AfterFirstLine("", "piece"), "piece");
    EXPECT_EQ(SkinnedSource("#version 330\nx"), "#version 330\n#define SKINNED\nx");

    // Each block's first uniform marks where it sits.
    const auto order = [](const std::string& text, const std::vector<std::string>& marks) {
        std::size_t last = 0;
        for (const std::string& mark : marks) {
            const std::size_t at = text.find(mark);
            if (at == std::string::npos || at < last) return false;
            last = at;
        }
        return true;
    };
    const std::string shadow = "uniform sampler2D shadowMap;";
    const std::string lighting = "uniform int lightingModel;";
    const std::string sea = "uniform sampler2D seaShore;";
    const std::string surface = "uniform int surfaceMaterial;";
    const std::string waterMap = "uniform sampler2D waterMap;";
    const std::string rain = "uniform sampler2D rainSurfaceMap;";
    const std::string fluid = "uniform sampler2D fluidMap;";
    const std::string wave = "uniform float bodyFetch[16];";
    EXPECT_TRUE(order(SceneFragmentSource(),
                      {shadow, lighting, sea, surface, waterMap, rain, "void main()"}));
    EXPECT_TRUE(order(SkyFragmentSource(), {lighting, "uniform vec3 camPos;"}));
    EXPECT_TRUE(order(WaterVertexSource(), {fluid, sea, wave, "in vec3 vertexPosition;"}));
    EXPECT_TRUE(
        order(WaterFragmentSource(), {shadow, fluid, sea, wave, rain, "in vec3 worldPos;"}));
    EXPECT_TRUE(order(RainVertexSource(), {waterMap, "in vec3 vertexPosition;"}));
    EXPECT_TRUE(order(PreviewFragmentSource(), {surface, "uniform vec3 viewPos;"}));
}

TEST(EngineShaderPrograms, EveryProgramCompilesAndLinks) {
    REQUIRE_CONTEXT();
    for (const ShaderProgramSource& p : EngineShaderPrograms()) {
        if (p.vertex.empty() && p.fragment.empty()) continue;
        Shader shader = rhi::CreateProgram(p.vertex.empty() ? nullptr : p.vertex.c_str(),
                                           p.fragment.empty() ? nullptr : p.fragment.c_str());
        EXPECT_TRUE(OwnsShader(shader)) << p.name << " did not build";
        if (OwnsShader(shader)) ReleaseShader(shader, GpuSession());
    }
}

// glslang's HLSL front end compiling one stage of translated text.
bool GlslangAccepts(const std::string& text, const char* stage, const std::string& name,
                    std::string& output) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("quorin_engine_" + name + ".hlsl");
    std::ofstream(file, std::ios::binary) << text;
    const std::string command = "glslangValidator -D -V -S " + std::string(stage) +
                                " -e main -o /dev/null '" + file.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const bool ok = ::pclose(pipe) == 0;
    std::filesystem::remove(file);
    return ok;
}

// Every text the engine holds goes through the Direct3D 12 translator.
TEST(EngineShaderPrograms, EveryProgramTranslatesToHlsl) {
    if (std::system("glslangValidator -v >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "glslangValidator (glslang-tools) is needed";
    }
    int index = 0;
    for (const ShaderProgramSource& p : EngineShaderPrograms()) {
        if (p.vertex.empty() && p.fragment.empty()) continue;
        const rhi::hlsl::Program h =
            rhi::hlsl::Translate(p.vertex.empty() ? nullptr : p.vertex.c_str(),
                                 p.fragment.empty() ? nullptr : p.fragment.c_str());
        EXPECT_EQ(h.errorText, "") << p.name;
        const std::string stem = "p" + std::to_string(index++);
        std::string vertexLog;
        EXPECT_TRUE(GlslangAccepts(h.vertexText, "vert", stem + "_vs", vertexLog))
            << p.name << " vertex:\n"
            << vertexLog;
        std::string pixelLog;
        EXPECT_TRUE(GlslangAccepts(h.pixelText, "frag", stem + "_ps", pixelLog))
            << p.name << " pixel:\n"
            << pixelLog;
    }
}

}  // namespace
