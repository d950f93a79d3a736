// The engine's program list: every program compiles and links on OpenGL 3.3
// (Mesa under Xvfb in CI) and translates into HLSL that glslang's HLSL front
// end accepts; the variants differ only by their define lines.
#include "core/render/engine_shaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/gpu_assets/device_session.h"
#include "core/render/leaf_programs.h"
#include "core/render/shader_blocks.h"
#include "core/render/surface_preview.h"
#include "core/rhi/api.h"
#include "core/rhi/d3d12/hlsl_translate.h"
#include "core/rhi/frame_state.h"
#include "gl_support.h"

namespace {

using namespace quorin::core;

// Runs during static initialisation, so the GL environment is registered before any test starts.
// GoogleTest takes ownership of the object, which is why nothing here deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new render_test::GlEnvironment);

// The text left after removing one line, or the text itself when absent.
std::string Without(const std::string& text, const std::string& line) {
    // Only the first occurrence goes: removing "b\n" from "a\nb\nb\n" leaves "a\nb\n". An absent
    // line leaves the text as it was, so an equality built on this helper does not by itself prove
    // that the line was there.
    const std::size_t at = text.find(line);
    if (at == std::string::npos) return text;
    return text.substr(0, at) + text.substr(at + line.size());
}

// Other tests reach programs by their position in this list, so a new or moved program means
// updating the expected names here and the fixed indexes used below and in the variants test.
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
    // A fatal check, because the loop reads both vectors with the same index and the lines after
    // it read fixed positions.
    ASSERT_EQ(list.size(), expected.size());
    std::set<std::string> names;
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i]);
        names.insert(list[i].name);
    }
    EXPECT_EQ(names.size(), list.size());
    // Entry 0 carries no text for either stage. The tests that compile or translate the list skip
    // such an entry, since there is nothing of its own to build.
    EXPECT_TRUE(list[0].vertex.empty() && list[0].fragment.empty());
    // The default vertex program draws the full-screen passes.
    for (int i : {1, 10, 11}) EXPECT_TRUE(list[static_cast<std::size_t>(i)].vertex.empty());
    // Every other text is a whole GLSL 330 program.
    for (const ShaderProgramSource& p : list) {
        // Looking at both stages through pointers avoids copying the long texts. rfind with
        // position 0 can match only at the very start, so it works as a "starts with" test, and
        // empty stages are left out because they stand for the default program's.
        for (const std::string* text : {&p.vertex, &p.fragment}) {
            if (!text->empty()) EXPECT_EQ(text->rfind("#version 330\n", 0), 0u) << p.name;
        }
    }
}

// Compares the assembled texts as strings, so it needs no GL context. Entries 2, 3 and 4 are the
// scene, its skinned form and the ground; 5 with 6 and 7 with 8 are the depth programs, each plain
// one followed by its skinned one.
TEST(EngineShaderList, VariantsDifferOnlyByTheirDefineLine) {
    const std::vector<ShaderProgramSource> list = EngineShaderPrograms();
    const ShaderProgramSource& scene = list[2];
    const ShaderProgramSource& skinned = list[3];
    const ShaderProgramSource& ground = list[4];
    EXPECT_EQ(scene.vertex, ground.vertex);
    EXPECT_NE(scene.fragment, ground.fragment);
    EXPECT_EQ(Without(ground.fragment, "#define TERRAIN_PASS\n"), scene.fragment);
    // The define has to follow the version line directly, as GLSL wants #version first and the
    // define must precede the code that tests it. This also proves the line is present, which the
    // comparison through Without cannot do.
    EXPECT_EQ(ground.fragment.rfind("#version 330\n#define TERRAIN_PASS\n", 0), 0u);
    EXPECT_EQ(scene.fragment, skinned.fragment);
    EXPECT_EQ(Without(skinned.vertex, "#define SKINNED\n"), scene.vertex);
    EXPECT_EQ(skinned.vertex.rfind("#version 330\n#define SKINNED\n", 0), 0u);
    // The skinned program comes second in each pair, so taking its define out must give the text
    // just before it in the list.
    EXPECT_EQ(Without(list[6].vertex, "#define SKINNED\n"), list[5].vertex);
    EXPECT_EQ(Without(list[8].vertex, "#define SKINNED\n"), list[7].vertex);
    EXPECT_EQ(list[7].fragment, list[8].fragment);
}

// Pins the text assembly on tiny strings first, then on the real sources, where a block placed too
// late would leave later code using undeclared names.
TEST(EngineShaderAssembly, PiecesGoAfterTheFirstLineAndBlocksKeepTheirOrder) {
    EXPECT_EQ(AfterFirstLine("#version 330\nbody", "piece\n"), "#version 330\npiece\nbody");
    // With no line break there is no first line to stay behind, so the piece goes to the front.
    // The empty text below is the same case, and the result is the piece alone.
    EXPECT_EQ(AfterFirstLine("no newline", "piece "), "piece no newline");
    EXPECT_EQ(AfterFirstLine("", "piece"), "piece");
    EXPECT_EQ(SkinnedSource("#version 330\nx"), "#version 330\n#define SKINNED\nx");

    // Each block's first uniform marks where it sits.
    const auto order = [](const std::string& text, const std::vector<std::string>& marks) {
        // Each search starts from the beginning of the text, so a mark whose first occurrence lies
        // before the previous mark fails, as does a missing one. For marks found at 10, 40 and 25
        // the third step sees 25 < 40 and returns false.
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

// Builds the programs with the real driver. A failed one is reported by name and the loop goes on,
// so one run lists all the broken programs.
TEST(EngineShaderPrograms, EveryProgramCompilesAndLinks) {
    REQUIRE_CONTEXT();
    for (const ShaderProgramSource& p : EngineShaderPrograms()) {
        if (p.vertex.empty() && p.fragment.empty()) continue;
        // A null stage asks for the default program's stage, so the full-screen passes can be
        // built from their fragment text alone.
        Shader shader = rhi::CreateProgram(p.vertex.empty() ? nullptr : p.vertex.c_str(),
                                           p.fragment.empty() ? nullptr : p.fragment.c_str());
        EXPECT_TRUE(OwnsShader(shader)) << p.name << " did not build";
        // A program that failed to build owns nothing and must not be released; the others are
        // given back at once instead of piling up over the loop.
        if (OwnsShader(shader)) ReleaseShader(shader, GpuSession());
    }
}

// glslang's HLSL front end compiling one stage of translated text.
bool GlslangAccepts(const std::string& text, const char* stage, const std::string& name,
                    std::string& output) {
#ifdef _WIN32
    (void)text;
    (void)stage;
    (void)name;
    // This branch leaves a reason in the log and reports failure, so callers have to skip the
    // check on Windows before they get here.
    output = "checked with glslang on Linux";
    return false;
#else
    // The name becomes part of a file name and of a shell command, so it must hold no slash or
    // single quote. The quotes around the path in the command let the temporary directory contain
    // spaces.
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("quorin_engine_" + name + ".hlsl");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the validator opens it. Binary mode keeps the line ends as they are.
    std::ofstream(file, std::ios::binary) << text;
    // Reads the input as HLSL, compiles it to SPIR-V under Vulkan rules for the given stage with
    // entry point main, and throws the binary away. Error output is folded into standard output,
    // because popen reads only that.
    const std::string command = "glslangValidator -D -V -S " + std::string(stage) +
                                " -e main -o /dev/null '" + file.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    // Lines longer than 511 characters arrive in several pieces, which are appended in order, so
    // the log stays whole.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // The verdict is the validator's exit status, which pclose returns after waiting for it. The
    // pipe is read to its end first, so the process is never stuck on a full pipe.
    const bool ok = ::pclose(pipe) == 0;
    // Removed whether or not the text was accepted; on a failure the log, not the file, is what
    // remains to look at.
    std::filesystem::remove(file);
    return ok;
#endif
}

// Every text the engine holds goes through the Direct3D 12 translator.
TEST(EngineShaderPrograms, EveryProgramTranslatesToHlsl) {
#ifdef _WIN32
    // The skip returns from the test, so the Windows branch of GlslangAccepts is not reached from
    // here.
    GTEST_SKIP() << "checked with glslang on Linux";
#endif
    // A non-zero result means that the shell could not find the validator or could not run it, and
    // the test is then skipped, not failed.
    if (std::system("glslangValidator -v >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "glslangValidator (glslang-tools) is needed";
    }
    // Numbers the programs that have text of their own. It moves on even when both stages turn out
    // to be repeats, so file names never clash within the run.
    int index = 0;
    std::set<std::string> checked;
    for (const ShaderProgramSource& p : EngineShaderPrograms()) {
        if (p.vertex.empty() && p.fragment.empty()) continue;
        // Translation takes both stages together and returns both HLSL texts, with null again
        // standing for the default stage.
        const rhi::hlsl::Program h =
            rhi::hlsl::Translate(p.vertex.empty() ? nullptr : p.vertex.c_str(),
                                 p.fragment.empty() ? nullptr : p.fragment.c_str());
        // Not fatal, so the texts that did come back still go to the validator and the remaining
        // programs are still examined.
        EXPECT_EQ(h.errorText, "") << p.name;
        // Variants share most stage texts; each distinct text is checked once.
        const std::string stem = "p" + std::to_string(index++);
        // insert reports true only for a text not seen before. The skinned scene shares its
        // fragment text with the plain one, so its pixel stage need not start another process.
        if (checked.insert(h.vertexText).second) {
            std::string vertexLog;
            EXPECT_TRUE(GlslangAccepts(h.vertexText, "vert", stem + "_vs", vertexLog))
                << p.name << " vertex:\n"
                << vertexLog;
        }
        if (checked.insert(h.pixelText).second) {
            std::string pixelLog;
            EXPECT_TRUE(GlslangAccepts(h.pixelText, "frag", stem + "_ps", pixelLog))
                << p.name << " pixel:\n"
                << pixelLog;
        }
    }
}

// A variant's fragment text built on OpenGL (when there is a display) with
// `vertex` (the default program's when empty), and accepted by glslang once
// translated for Direct3D 12 (when glslang is installed, on Linux).
void ExpectVariantBuildsAndTranslates(const std::string& vertex, const std::string& text,
                                      const std::string& name, bool glslang) {
    // Empty turns into null here, the form that both the program builder and the translator take
    // for the default vertex program.
    const char* vertexText = vertex.empty() ? nullptr : vertex.c_str();
    // Without a display just the OpenGL half is left out; the translation below needs no context
    // and still runs.
    if (render_test::context != nullptr) {
        Shader shader = rhi::CreateProgram(vertexText, text.c_str());
        EXPECT_TRUE(OwnsShader(shader)) << name << " did not build";
        if (OwnsShader(shader)) ReleaseShader(shader, GpuSession());
    }
#ifndef _WIN32
    // The caller finds out once whether the validator is installed and passes the answer in, which
    // spares a process start for each variant.
    if (!glslang) return;
    const rhi::hlsl::Program h = rhi::hlsl::Translate(vertexText, text.c_str());
    EXPECT_EQ(h.errorText, "") << name;
    std::string log;
    // Only the pixel text is validated, because the callers vary the fragment text and pass the
    // same vertex program for all variants of a kind.
    EXPECT_TRUE(GlslangAccepts(h.pixelText, "frag", name + "_ps", log)) << name << ":\n" << log;
#else
    (void)glslang;
#endif
}

// Every variant of the final image: a text of its own (its index tells them
// apart), built on OpenGL and accepted by glslang once translated.
TEST(EngineShaderPrograms, EveryFinalVariantBuildsAndTranslates) {
    const bool glslang = std::system("glslangValidator -v >/dev/null 2>&1") == 0;
    std::set<std::string> texts;
    std::set<int> indexes;
    // Two edge settings, two tone settings, four operators and two underwater settings give 2 x 2
    // x 4 x 2 = 32 variants. Operator 5 stands for the values outside 0 to 2, and its text must
    // differ from that of operator 0 as well.
    for (int edge = 0; edge < 2; ++edge) {
        for (int tone = 0; tone < 2; ++tone) {
            for (int op : {0, 1, 2, 5}) {
                for (int under = 0; under < 2; ++under) {
                    FinalVariant v;
                    v.edgeFilter = edge == 1;
                    v.toneMapping = tone == 1;
                    v.toneOperator = op;
                    v.underwater = under == 1;
                    const std::string text = FinalFragmentSource(v);
                    const std::string name = "final_" + std::to_string(v.Index());
                    // A duplicate text would mean that a switch has no effect on the source, and a
                    // duplicate index that two variants could not be told apart.
                    EXPECT_TRUE(texts.insert(text).second) << name;
                    EXPECT_TRUE(indexes.insert(v.Index()).second) << name;
                    EXPECT_LT(v.Index(), FinalVariant::kCount);
                    // The fixed define must sit right after the version line, ahead of the code it
                    // selects.
                    EXPECT_EQ(text.rfind("#version 330\n#define FINAL_FIXED\n", 0), 0u) << name;
                    ExpectVariantBuildsAndTranslates("", text, name, glslang);
                }
            }
        }
    }
    // A tone operator outside 0 to 2 is one variant, the neutral curve's.
    FinalVariant a, b;
    // Values on both sides of the valid range must fold onto one index and one text, so that a
    // stray setting does not lead to a further program.
    a.toneOperator = 3;
    b.toneOperator = -4;
    EXPECT_EQ(a.Index(), b.Index());
    EXPECT_EQ(FinalFragmentSource(a), FinalFragmentSource(b));
}

// Every sky variant: a text of its own, built on OpenGL and accepted by
// glslang once translated.
TEST(EngineShaderPrograms, EverySkyVariantBuildsAndTranslates) {
    const bool glslang = std::system("glslangValidator -v >/dev/null 2>&1") == 0;
    std::set<std::string> texts;
    for (int index = 0; index < SkyVariant::kCount; ++index) {
        // Bit by bit, the loop counter becomes the switches: index 5 is 1 + 4, so the physical
        // light and the night stars are on and the panorama and the fog are off.
        SkyVariant v;
        v.physicalLight = (index & 1) != 0;
        v.panorama = (index & 2) != 0;
        v.nightStars = (index & 4) != 0;
        v.fog = (index & 8) != 0;
        // Proves that Index packs the switches in the bit order used above. With distinct values
        // from 0 up to kCount, it can serve as a position in a table.
        EXPECT_EQ(v.Index(), index);
        const std::string text = SkyFragmentSource(v);
        const std::string name = "ceu_" + std::to_string(index);
        EXPECT_TRUE(texts.insert(text).second) << name;
        EXPECT_EQ(text.rfind("#version 330\n#define SKY_FIXED\n", 0), 0u) << name;
        ExpectVariantBuildsAndTranslates("", text, name, glslang);
    }
}

// Every plants' variant: a text of its own, with no imported surface, built
// on OpenGL and accepted by glslang once translated.
TEST(EngineShaderPrograms, EveryPlantVariantBuildsAndTranslates) {
    const bool glslang = std::system("glslangValidator -v >/dev/null 2>&1") == 0;
    // The vertex text is the same for all the plant variants, so it is made once, outside the
    // loop.
    const std::string vertex = SceneVertexSource();
    std::set<std::string> texts;
    for (int index = 0; index < PlantVariant::kCount; ++index) {
        // The same scheme with six switches: index 37 is 1 + 4 + 32, which turns on the rain, the
        // haze and the caustic lines.
        PlantVariant v;
        v.rain = (index & 1) != 0;
        v.physicalLight = (index & 2) != 0;
        v.haze = (index & 4) != 0;
        v.sunShadows = (index & 8) != 0;
        v.causticFrames = (index & 16) != 0;
        v.causticLines = (index & 32) != 0;
        EXPECT_EQ(v.Index(), index);
        const std::string text = PlantFragmentSource(v);
        const std::string name = "plantas_" + std::to_string(index);
        EXPECT_TRUE(texts.insert(text).second) << name;
        // The second define is a constant false, which makes the imported surface a compile-time
        // choice instead of a uniform for plants.
        EXPECT_EQ(
            text.rfind("#version 330\n#define SCENE_FIXED\n#define IMPORTED_SURFACE false\n", 0),
            0u)
            << name;
        ExpectVariantBuildsAndTranslates(vertex, text, name, glslang);
    }
}

// The ground's variants: a text of their own each (4096, told apart by the
// index, compared by hash so that the texts need not all be kept); those
// with one switch on, all off and all on build on OpenGL and translate for
// Direct3D 12.
TEST(EngineShaderPrograms, GroundVariantsAreDistinctAndBuild) {
    // The variant whose switches are the index's bits, in Index's order.
    const auto variantOf = [](int index) {
        GroundVariant v;
        // The low four bits are a mask with one bit for each layer, and the switches start at bit
        // 4. Index 18 is 16 + 2: layer mask 2 with the sea shore on.
        v.customLayers = static_cast<std::uint8_t>(index & 15);
        v.seaShore = (index & 16) != 0;
        v.rain = (index & 32) != 0;
        v.physicalLight = (index & 64) != 0;
        v.haze = (index & 128) != 0;
        v.sunShadows = (index & 256) != 0;
        v.reflectionClip = (index & 512) != 0;
        v.causticFrames = (index & 1024) != 0;
        v.causticLines = (index & 2048) != 0;
        return v;
    };
    std::set<std::size_t> texts;
    for (int index = 0; index < GroundVariant::kCount; ++index) {
        const GroundVariant v = variantOf(index);
        EXPECT_EQ(v.Index(), index);
        // Different hashes prove different texts. Two different texts could in theory share a
        // hash, but that would make the test fail, not hide a duplicate.
        EXPECT_TRUE(texts.insert(std::hash<std::string>{}(TerrainFragmentSource(v))).second)
            << index;
    }
    const bool glslang = std::system("glslangValidator -v >/dev/null 2>&1") == 0;
    const std::string vertex = SceneVertexSource();
    // Building all 4096 would take far too long. The list has none of the bits, each of the twelve
    // bits alone, and all of them (4095), so each switch's code is compiled both by itself and
    // together with the rest.
    for (int index : {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4095}) {
        const std::string text = TerrainFragmentSource(variantOf(index));
        const std::string name = "chao_" + std::to_string(index);
        // The ground variant carries two defines, the pass first and then the fixed switches. The
        // general ground program has just the first.
        EXPECT_EQ(text.rfind("#version 330\n#define TERRAIN_PASS\n#define SCENE_FIXED\n", 0), 0u);
        ExpectVariantBuildsAndTranslates(vertex, text, name, glslang);
    }
}

// One whole program drawn over a small float target by a quad that fills it
// in clip space; world positions are the quad's own, -1 to 1 in x and y.
class ProgramCanvas {
public:
    // Compiles at once but reports nothing, so tests ask Built before they draw. The fragment text
    // is required; an empty vertex text selects the default program.
    ProgramCanvas(const std::string& vertex, const std::string& fragment) {
        shader_ = rhi::CreateProgram(vertex.empty() ? nullptr : vertex.c_str(), fragment.c_str());
    }
    // The canvas owns its program. The material used in a draw merely borrows the handle, and Draw
    // frees that material's maps without touching the shader.
    ~ProgramCanvas() {
        if (OwnsShader(shader_)) ReleaseShader(shader_, GpuSession());
    }
    bool Built() const { return OwnsShader(shader_); }

    // The location is looked up by name on each call, which is slow but fine for a test. The count
    // is in elements of the given type, not floats: four for the layer scales, ten for a transform
    // of thirty floats passed as Vec3.
    void Set(const char* name, const void* value, rhi::UniformType type, int count = 1) const {
        rhi::SetUniform(shader_, rhi::UniformLocation(shader_, name), value, type, count);
    }
    void SetInt(const char* name, int v) const { Set(name, &v, rhi::UniformType::Int); }
    void SetFloat(const char* name, float v) const { Set(name, &v, rhi::UniformType::Float); }
    void SetVec2(const char* name, float x, float y) const {
        const float v[2] = {x, y};
        Set(name, v, rhi::UniformType::Vec2);
    }
    void SetVec3(const char* name, float x, float y, float z) const {
        const float v[3] = {x, y, z};
        Set(name, v, rhi::UniformType::Vec3);
    }
    void SetVec4(const char* name, float x, float y, float z, float w) const {
        const float v[4] = {x, y, z, w};
        Set(name, v, rhi::UniformType::Vec4);
    }
    void SetMatrix(const char* name, const Matrix& m) const {
        rhi::SetUniformMatrix(shader_, rhi::UniformLocation(shader_, name), m);
    }
    // Only notes the pair; the texture is bound inside Draw. The list is kept between draws and
    // bound in order, so when a unit appears twice the later texture wins. The caller still owns
    // the texture.
    void Bind(int unit, unsigned texture) { bound_.push_back({unit, texture}); }
    // The material's first map, which the draw binds to unit 0.
    void SetTexture0(Texture texture) { texture0_ = texture; }
    // The model transform of the draw and a tangent for every vertex.
    void SetTransform(const Matrix& transform) { transform_ = transform; }
    // Once set, even to zeros, the quad gets a tangent array. A canvas that never calls this draws
    // a mesh without one.
    void SetTangent(float x, float y, float z, float w) { tangent_ = {x, y, z, w}; }

    // Draws a quad with one vertex colour, normal and first texture
    // coordinate; returns the centre pixel (rgba).
    std::vector<float> Draw(const unsigned char colour[4], float normalY, float texX) {
        // An even size puts the centre pixel a little off the middle: pixel (4, 4) of 8 by 8 has
        // its centre at 4.5 / 8 x 2 - 1 = 0.125 in both axes, a position the fog test relies on.
        constexpr int kSize = 8;
        Mesh quad;
        // Two triangles without an index buffer, so the corners on the diagonal are listed twice.
        // Array sizes follow from the six vertices: 18 floats at three each, 12 at two, 24 at
        // four.
        quad.vertexCount = 6;
        quad.triangleCount = 2;
        const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        // Zeroed memory matters: the loop never writes the positions' z, the normals' x or the
        // second texture coordinate, and all of these must be 0.
        quad.vertices = static_cast<float*>(std::calloc(18, sizeof(float)));
        quad.normals = static_cast<float*>(std::calloc(18, sizeof(float)));
        quad.texcoords = static_cast<float*>(std::calloc(12, sizeof(float)));
        quad.colors = static_cast<unsigned char*>(std::calloc(24, 1));
        if (!tangent_.empty()) quad.tangents = static_cast<float*>(std::calloc(24, sizeof(float)));
        for (int i = 0; i < 6; ++i) {
            quad.vertices[i * 3] = corners[i][0];
            quad.vertices[i * 3 + 1] = corners[i][1];
            quad.normals[i * 3 + 1] = normalY;
            // Completes the normal to length 1, so normalY must lie between -1 and 1. With 1 the
            // quad faces straight up in the world although its surface lies in the xy plane; with
            // 0 the normal is (0, 0, 1).
            quad.normals[i * 3 + 2] = std::sqrt(1.0f - normalY * normalY);
            quad.texcoords[i * 2] = texX;
            std::memcpy(quad.colors + i * 4, colour, 4);
            if (!tangent_.empty())
                std::memcpy(quad.tangents + i * 4, tangent_.data(), 4 * sizeof(float));
        }
        rhi::CreateMeshBuffers(quad, false);
        // The target holds floats, so the tests can compare colours to 1e-6 and see values that an
        // 8-bit target would round or clamp.
        const unsigned target = rhi::CreateTextureStorage(nullptr, kSize, kSize, 10, 1);
        RenderTexture canvas;
        canvas.id = rhi::CreateFramebuffer();
        canvas.texture = Texture{target, kSize, kSize, 1, 10};
        rhi::AttachTexture(canvas.id, target, rhi::Attachment::Color0,
                           rhi::AttachmentKind::Texture2D, 0);
        // If the read-back fails the result keeps this -1, which no expected colour or alpha
        // matches, and its size is still four, so callers can index it.
        std::vector<float> centre(4, -1.0f);
        // Each draw takes its own material, whose map array is freed further down. With no first
        // texture set, the default map stays in place.
        Material material = rhi::DefaultMaterial();
        material.shader = shader_;
        if (texture0_.id != 0) material.maps[0].texture = texture0_;
        rhi::BeginTarget(canvas);
        // Transparent black is what a discarded fragment leaves behind, so tests read alpha 0 as
        // "not drawn".
        rhi::ClearTarget(Color{0, 0, 0, 0});
        // The current projection is kept and put back after the draw. The identity in between
        // makes the quad's corners clip coordinates, which is how -1 to 1 fills the target.
        const Matrix projection = rhi::ProjectionMatrix();
        rhi::SetProjectionMatrix(rhi::ops::Identity());
        for (const auto& [unit, texture] : bound_) rhi::BindTexture(unit, texture);
        // Binding the extra textures moves the selected slot, so it is set back to 0 before the
        // draw, which puts the material's first map there.
        rhi::SelectTextureSlot(0);
        rhi::DrawMeshWith(quad, material, transform_);
        rhi::SetProjectionMatrix(projection);
        rhi::EndTarget();
        Image pixels = rhi::ReadTexture(canvas.texture);
        if (pixels.data != nullptr) {
            // The pixel's offset is (4 x 8 + 4) x 4 = 144 floats: four whole rows, four more
            // pixels, and four channels each.
            const float* p =
                static_cast<const float*>(pixels.data) + (kSize / 2 * kSize + kSize / 2) * 4;
            // Copied out before the image is freed just below, as p points into its memory.
            centre.assign(p, p + 4);
        }
        FreeImage(pixels);
        std::free(material.maps);
        // The framebuffer goes before the texture attached to it. All that the draw made is
        // released here, so a canvas can draw any number of times with new settings.
        rhi::DestroyFramebuffer(canvas.id);
        rhi::DestroyTexture(target);
        rhi::DestroyMesh(quad);
        return centre;
    }

private:
    Shader shader_;
    // Pairs of texture unit and texture name, in the order they were added.
    std::vector<std::pair<int, unsigned>> bound_;
    Texture texture0_;
    Matrix transform_ = rhi::ops::Identity();
    // Empty means that the mesh has no tangents at all, which is not the same as a tangent of
    // zero.
    std::vector<float> tangent_;
};

// Plain vertex colour for objects and leaves. In the ground program the same four bytes are layer
// weights, which is what kNoWeights below is for.
const unsigned char kWhite[4] = {255, 255, 255, 255};

// The CPU twin of GLSL's smoothstep, used to work out expected colours. The edges must differ, or
// the division fails. Smooth(0, 1, 0.25) is 0.0625 x 2.5 = 0.15625.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
const unsigned char kNoWeights[4] = {0, 0, 0, 0};

TEST(EngineShaderPictures, GroundWithoutLayerWeightsIsPlainGrey) {
    REQUIRE_CONTEXT();
    ProgramCanvas ground(SceneVertexSource(), TerrainFragmentSource());
    ASSERT_TRUE(ground.Built());
    const float scales[4] = {4, 4, 4, 4};
    ground.Set("layerScale", scales, rhi::UniformType::Float, 4);
    ground.SetVec4("colDiffuse", 1, 1, 1, 1);
    ground.SetInt("shadingView", 1);  // colour only
    const std::vector<float> c = ground.Draw(kNoWeights, 1.0f, 0.0f);
    // With no weight on any layer nothing is sampled, and the ground falls back to this constant
    // grey, shown unlit by the colour view set above.
    EXPECT_NEAR(c[0], 0.56f, 1e-6f);
    EXPECT_NEAR(c[1], 0.58f, 1e-6f);
    EXPECT_NEAR(c[2], 0.60f, 1e-6f);
}

// Below the water a reflection's pass discards the ground, through the
// general program's uniform or its variant's switch, and the main view's
// variant draws it.
TEST(EngineShaderPictures, OnlyAReflectionsGroundIsClippedBelowTheWater) {
    REQUIRE_CONTEXT();
    struct Case {
        const char* what;
        bool general;
        bool clip;  // the variant's switch, and the uniform the draw sets
        bool drawn;
    };
    // The two ways of clipping are crossed with the two passes. In a variant the decision is
    // compiled in; in the general program it comes from the uniform.
    const Case cases[] = {{"general program, reflection", true, true, false},
                          {"general program, main view", true, false, true},
                          {"variant, reflection", false, true, false},
                          {"variant, main view", false, false, true}};
    for (const Case& c : cases) {
        GroundVariant variant;
        variant.reflectionClip = c.clip;
        ProgramCanvas ground(SceneVertexSource(),
                             c.general ? TerrainFragmentSource() : TerrainFragmentSource(variant));
        ASSERT_TRUE(ground.Built()) << c.what;
        const float scales[4] = {4, 4, 4, 4};
        ground.Set("layerScale", scales, rhi::UniformType::Float, 4);
        ground.SetVec4("colDiffuse", 1, 1, 1, 1);
        ground.SetFloat("reflectionClip", c.clip ? 1.0f : 0.0f);
        ground.SetFloat("waterLevel", 5.0f);  // above the whole quad
        ground.SetFloat("viewDistance", 1000.0f);
        const std::vector<float> centre = ground.Draw(kNoWeights, 1.0f, 0.0f);
        // Alpha is 1 where the ground was drawn. A discarded fragment leaves the cleared 0, so
        // comparing for equality is enough.
        EXPECT_EQ(centre[3], c.drawn ? 1.0f : 0.0f) << c.what;
    }
}

// The scene program lit by a sun straight above, seen from above, with no
// ambient light: shadowed or not by a one-cascade atlas of depth 0 or 1.
std::vector<float> LitScene(ProgramCanvas& scene, int lightingModel, float atlasDepth) {
    // An empty result tells the caller that there was nothing to draw with; tests assert on the
    // size before they read a channel.
    if (!scene.Built()) return {};
    // The atlas is 4 x 4 texels of four floats, all equal, so it does not matter which texel is
    // read. Depth 1 is the far end and leaves the quad lit; depth 0 puts a blocker in front of it
    // everywhere.
    std::vector<float> depth(4 * 4 * 4, atlasDepth);
    const unsigned atlas = rhi::CreateTextureStorage(depth.data(), 4, 4, 10, 1);
    rhi::SetFilter(Texture{atlas, 4, 4, 1, 10}, rhi::Filter::Point);
    // The unit given here and the one in the sampler uniform must be the same number. Unit 0 is
    // not free, as the draw puts the material's map there.
    scene.Bind(6, atlas);
    scene.SetInt("shadowMap", 6);
    scene.SetFloat("shadowEnabled", 1.0f);
    scene.SetInt("cascadeCount", 1);
    // One texel as a share of the atlas width, 1 / 4, and so tied to the size chosen above.
    scene.SetFloat("shadowTexel", 0.25f);
    // With the identity, world positions are already the light's clip coordinates. The quad spans
    // -1 to 1 at z = 0, so all of it falls inside the single cascade, whose rectangle is the whole
    // atlas.
    scene.SetMatrix("cascadeVP[0]", rhi::ops::Identity());
    scene.SetVec4("cascadeRect[0]", 0, 0, 1, 1);
    scene.SetFloat("shadowDistance", 1000.0f);
    scene.SetVec4("colDiffuse", 1, 1, 1, 1);
    scene.SetVec4("materialParams", 0, 0.85f, 1, 0);  // a plain material
    scene.SetVec3("viewPos", 0, 100, 0);
    scene.SetVec3("sunDir", 0, 1, 0);
    scene.SetFloat("sunStrength", 1.0f);
    scene.SetVec3("sunColor", 1, 1, 1);
    // Without ambient light the sun is the sole source, so the ratio of shaded to lit colour is
    // exactly the share that the shadow lets through.
    scene.SetFloat("ambientLight", 0.0f);
    scene.SetVec3("sunIrradiance", 3, 3, 3);
    scene.SetFloat("viewDistance", 1000.0f);
    scene.SetInt("lightingModel", lightingModel);
    const std::vector<float> c = scene.Draw(kWhite, 1.0f, 0.0f);
    rhi::DestroyTexture(atlas);
    return c;
}

TEST(EngineShaderPictures, ShadowKeepsThirteenPercentOfTheSunOnlyInTheClassicLight) {
    REQUIRE_CONTEXT();
    ProgramCanvas scene(SceneVertexSource(), SceneFragmentSource());
    const std::vector<float> lit = LitScene(scene, 0, 1.0f);
    const std::vector<float> shaded = LitScene(scene, 0, 0.0f);
    ASSERT_EQ(lit.size(), 4u);
    ASSERT_EQ(shaded.size(), 4u);
    for (int ch = 0; ch < 3; ++ch) {
        // Guards the division below and makes sure that the lit picture is not black, which would
        // make the ratio meaningless.
        ASSERT_GT(lit[ch], 0.05f);
        EXPECT_NEAR(shaded[ch] / lit[ch], 0.13f, 1e-4f) << ch;
    }
    // The same canvas serves both models, since LitScene sets the lighting model and the atlas
    // again on each call.
    const std::vector<float> physicalLit = LitScene(scene, 1, 1.0f);
    const std::vector<float> physicalShaded = LitScene(scene, 1, 0.0f);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_GT(physicalLit[ch], 0.05f) << ch;
        // Exactly zero: in the physical model a full shadow takes all of the direct sun, and there
        // is no other light here.
        EXPECT_EQ(physicalShaded[ch], 0.0f) << ch;
    }
}

// A plain white object lit from above without ambient light, seen from height.
std::vector<float> FoggedScene(ProgramCanvas& scene, float viewHeight, float fogDensity,
                               float night) {
    // The height of the eye serves as the distance to the quad, which lies near the origin, so one
    // number moves a test between near and far fog.
    if (!scene.Built()) return {};
    scene.SetVec4("colDiffuse", 1, 1, 1, 1);
    scene.SetVec4("materialParams", 0, 0.85f, 1, 0);
    scene.SetVec3("viewPos", 0, viewHeight, 0);
    scene.SetVec3("sunDir", 0, 1, 0);
    scene.SetFloat("sunStrength", 1.0f);
    scene.SetVec3("sunColor", 1, 1, 1);
    scene.SetFloat("ambientLight", 1.0f);
    scene.SetFloat("nightAmount", night);
    scene.SetFloat("fogDensity", fogDensity);
    scene.SetFloat("fogHeight", 10.0f);
    scene.SetFloat("viewDistance", 100.0f);
    return scene.Draw(kWhite, 1.0f, 0.0f);
}

TEST(EngineShaderPictures, FogTakesTheFogColourWithDistance) {
    REQUIRE_CONTEXT();
    // Past 95 % of the view distance only the fog is left, by day and by night.
    ProgramCanvas scene(SceneVertexSource(), SceneFragmentSource());
    // From 500 up, with a view distance of 100, the quad is far past the 95 at which the fog is
    // complete, so the object's own colour must not show at all.
    const std::vector<float> day = FoggedScene(scene, 500.0f, 0.05f, 0.0f);
    const std::vector<float> night = FoggedScene(scene, 500.0f, 0.05f, 1.0f);
    ASSERT_EQ(day.size(), 4u);
    ASSERT_EQ(night.size(), 4u);
    const float dayFog[3] = {0.66f, 0.76f, 0.73f};
    const float nightFog[3] = {0.035f, 0.055f, 0.10f};
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(day[ch], dayFog[ch], 1e-6f) << ch;
        EXPECT_NEAR(night[ch], nightFog[ch], 1e-6f) << ch;
    }
    // Nearer, the classic density thins with height: 1 - exp(-(d rho)^2).
    const std::vector<float> clear = FoggedScene(scene, 10.0f, 0.0f, 0.0f);
    // The same view with density 0 gives the unfogged colour, so the expected value can be mixed
    // from it without repeating the lighting on the CPU.
    const std::vector<float> fogged = FoggedScene(scene, 10.0f, 0.05f, 0.0f);
    const float x = 0.125f, y = 0.125f;  // the centre pixel's world position
    const float d = std::sqrt(x * x + (10.0f - y) * (10.0f - y));
    // The density is taken at the mean height of eye and point: (0.125 + 10) / 2 = 5.06, over a
    // fog height of 10, thins 0.05 to about 0.030. With d about 9.88 the fog share comes to about
    // 0.085.
    const float rho = 0.05f * std::exp(-((y + 10.0f) / 2.0f) / 10.0f);
    const float fog = 1.0f - std::exp(-(d * rho) * (d * rho));
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(fogged[ch], clear[ch] + (dayFog[ch] - clear[ch]) * fog, 2e-4f) << ch;
    }
}

// A water quad of one body with the given style, 1.5 m deep, clarity 2; the
// body is the sea when `seaSlot` is 0.
std::vector<float> WaterAt(ProgramCanvas& water, int style, int view, float viewDistance,
                           float eyeY, float eyeZ, int seaSlot = -1) {
    if (!water.Built()) return {};
    // -1 matches no body, so the quad is then inland water. Slot 0 is the one body that is set up
    // here.
    water.SetInt("seaSlot", seaSlot);
    water.SetVec4("bodySettings[0]", 2.0f, 0.0f, 1.0f, 0.0f);
    water.SetInt("bodyStyle[0]", style);
    water.SetFloat("bodyTextureScale[0]", 4.0f);
    water.SetVec2("waterDetail", 10.0f, 20.0f);
    water.SetFloat("waterMeshDensity", 1.0f);
    water.SetVec3("viewPos", 0, eyeY, eyeZ);
    water.SetVec3("sunDir", 0, 1, 0);
    water.SetVec3("sunColor", 0, 0, 0);
    water.SetFloat("sunStrength", 1.0f);
    water.SetFloat("viewDistance", viewDistance);
    water.SetInt("shadingView", view);
    // All the quad's vertices carry the same colour, so the whole surface belongs to one body and
    // no blend between bodies enters the result.
    const unsigned char body0[4] = {255, 255, 255, 255};
    // For water the first texture coordinate carries the depth, 1.5 m here; the normal's y of 0 is
    // just the quad's filler.
    std::vector<float> c = water.Draw(body0, 0.0f, 1.5f);
    // Alpha blending over a cleared target gives (rgb a, a a): the colour the
    // program wrote is recovered from it.
    if (c.size() == 4 && c[3] > 0.0f) {
        // For a written red of 0.4 at alpha 0.5 the target holds 0.4 x 0.5 = 0.2 and 0.5 x 0.5 =
        // 0.25. The root gives back 0.5, and 0.2 / 0.5 gives back 0.4. Alpha 0 is left alone, as
        // it cannot be divided by.
        const float alpha = std::sqrt(c[3]);
        c = {c[0] / alpha, c[1] / alpha, c[2] / alpha, alpha};
    }
    return c;
}

TEST(EngineShaderPictures, WaterTintsFollowTheStyleAndFadeIntoTheSkyAtTheHorizon) {
    REQUIRE_CONTEXT();
    const float depth = 1.5f, clarity = 2.0f;
    // The share of light lost on the way down: 1 - exp(-1.5 / 2) is about 0.53. The expected tints
    // of styles 0 and 2 are built on it, while style 1 works with its own rate for each channel.
    const float absorption = 1.0f - std::exp(-depth / clarity);
    const auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    // Realistic: the deep colour gives way per channel.
    const float extinction[3] = {0.78f, 0.28f, 0.10f};
    const float deep1[3] = {0.008f, 0.060f, 0.100f}, shallow1[3] = {0.18f, 0.43f, 0.40f};
    // Fantasy: two steps of absorption.
    const float a2[3] = {0.18f, 0.72f, 0.68f}, b2[3] = {0.025f, 0.25f, 0.39f},
                c2[3] = {0.018f, 0.13f, 0.25f};
    // Current: one step.
    const float a0[3] = {0.16f, 0.41f, 0.35f}, b0[3] = {0.022f, 0.12f, 0.16f};
    ProgramCanvas water(WaterVertexSource(), WaterFragmentSource());
    // View 1 shows the colour without lighting or reflection, so the tints can be compared with
    // plain formulas. The eye is 5 m up, far inside the view distance.
    const std::vector<float> tint1 = WaterAt(water, 1, 1, 1000.0f, 5.0f, 0.0f);
    const std::vector<float> tint2 = WaterAt(water, 2, 1, 1000.0f, 5.0f, 0.0f);
    const std::vector<float> tint0 = WaterAt(water, 0, 1, 1000.0f, 5.0f, 0.0f);
    ASSERT_EQ(tint1.size(), 4u);
    for (int ch = 0; ch < 3; ++ch) {
        // Red fades fastest: exp(-0.78 x 0.75) is about 0.56, so red ends near 0.104, while blue,
        // at exp(-0.075), keeps almost all of the shallow colour.
        EXPECT_NEAR(tint1[ch],
                    mix(deep1[ch], shallow1[ch], std::exp(-extinction[ch] * depth / clarity)),
                    1e-5f);
        // At 0.53 the first step is about 0.60 of the way from a2 to b2. The second begins at
        // 0.72, so at this depth c2 adds nothing and red comes to about 0.086.
        const float fantasy = mix(mix(a2[ch], b2[ch], Smooth(0.06f, 0.88f, absorption)), c2[ch],
                                  Smooth(0.72f, 1.0f, absorption));
        EXPECT_NEAR(tint2[ch], fantasy, 1e-5f);
        EXPECT_NEAR(tint0[ch], mix(a0[ch], b0[ch], absorption), 1e-5f);
    }
    // Opacity follows the absorption but never drops below 0.35, so very shallow water stays
    // visible. Here the absorption, about 0.53, is the larger.
    EXPECT_NEAR(tint1[3], std::max(absorption, 0.35f), 1e-5f);

    // Beyond 95 % of the view distance the water is opaque sky just above the
    // horizon, whatever the style.
    const float h = 0.015f / std::sqrt(1.0f + 0.015f * 0.015f);
    // The expected sky is read at the height h of a ray that rises 0.015 for each unit forward.
    // Smooth(0, 0.35, 0.015) is about 0.005, so the colour is almost that of the horizon.
    const float horizon[3] = {0.831f, 0.847f, 0.718f}, zenith[3] = {0.482f, 0.651f, 0.667f};
    for (int style : {0, 1, 3}) {
        // The eye is level with the water and 3000 away, well past the 950 where the fade is
        // complete.
        const std::vector<float> far = WaterAt(water, style, 0, 1000.0f, 0.0f, 3000.0f);
        ASSERT_EQ(far.size(), 4u);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(far[ch], mix(horizon[ch], zenith[ch], Smooth(0.0f, 0.35f, h)), 1e-4f)
                << style;
        }
        EXPECT_NEAR(far[3], 1.0f, 1e-6f) << style;
    }
    // Near, the body shows through: not yet opaque.
    const std::vector<float> near = WaterAt(water, 1, 0, 1000.0f, 5.0f, 0.0f);
    ASSERT_EQ(near.size(), 4u);
    // The absorption of about 0.53 is what shows through near the eye; the fade to the sky would
    // have pushed alpha towards 1.
    EXPECT_LT(near[3], 0.6f);
}

// The water's variants against the general program on one body of each
// style, in the normal and the unlit view: the same colour from the variant
// that keeps only that style.
TEST(EngineShaderPictures, WaterVariantsDrawWhatTheGeneralProgramDraws) {
    REQUIRE_CONTEXT();
    ProgramCanvas general(WaterVertexSource(), WaterFragmentSource());
    // Held by pointer, so that a growing vector moves the pointers and not the canvases. A copied
    // canvas would have its destructor release the same program a second time.
    std::vector<std::unique_ptr<ProgramCanvas>> variants;
    for (int style = 0; style <= 3; ++style) {
        WaterVariant v;
        // Style 0 leaves all three switches off, which makes it the plain case and not a switch of
        // its own.
        v.realistic = style == 1;
        v.fantasy = style == 2;
        v.ultra = style == 3;
        variants.push_back(
            std::make_unique<ProgramCanvas>(WaterVertexSource(), WaterFragmentSource(v)));
        ASSERT_TRUE(variants.back()->Built()) << style;
    }
    ASSERT_TRUE(general.Built());
    for (int view : {0, 1}) {
        for (int style = 0; style <= 3; ++style) {
            ProgramCanvas& variant = *variants[static_cast<std::size_t>(style)];
            // Both calls set the same uniforms and draw the same quad, so a difference can come
            // only from the code that the variant leaves out or fixes.
            const std::vector<float> a = WaterAt(general, style, view, 1000.0f, 3.0f, 4.0f);
            const std::vector<float> b = WaterAt(variant, style, view, 1000.0f, 3.0f, 4.0f);
            ASSERT_EQ(a.size(), 4u);
            ASSERT_EQ(b.size(), 4u);
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(a[ch], b[ch], 1e-6f) << "view " << view << ", style " << style << ", " << ch;
        }
    }
    // The body as the sea, through the variant that keeps the sea.
    for (int style : {0, 3}) {
        // The sea switch is separate from the style, so it is tried with the plain style and with
        // the ultra one.
        WaterVariant v;
        v.sea = true;
        v.ultra = style == 3;
        ProgramCanvas sea(WaterVertexSource(), WaterFragmentSource(v));
        ASSERT_TRUE(sea.Built()) << style;
        // The last argument makes body 0 the sea in both programs; the general one finds that out
        // from the uniform, the variant also has it compiled in.
        const std::vector<float> a = WaterAt(general, style, 0, 1000.0f, 3.0f, 4.0f, 0);
        const std::vector<float> b = WaterAt(sea, style, 0, 1000.0f, 3.0f, 4.0f, 0);
        ASSERT_EQ(a.size(), 4u);
        ASSERT_EQ(b.size(), 4u);
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(a[ch], b[ch], 1e-6f) << "sea, style " << style << ", " << ch;
    }
}

// One texel of four floats.
Texture Texel(float r, float g, float b, float a) {
    // One texel gives the same value at any coordinate, and point filtering keeps it exact. The
    // caller owns the texture and destroys it by its id after the draw.
    const float texel[4] = {r, g, b, a};
    const unsigned id = rhi::CreateTextureStorage(texel, 1, 1, 10, 1);
    rhi::SetFilter(Texture{id, 1, 1, 1, 10}, rhi::Filter::Point);
    return Texture{id, 1, 1, 1, 10};
}

TEST(EngineShaderPictures, ShadowCastersCutImportedMaterialsByTheirAlphaMode) {
    REQUIRE_CONTEXT();
    // A texture of alpha 0.3 (0.6 for the last case) under each alpha mode and cut-off.
    struct Case {
        float mode;
        float cutoff;
        float alpha;
        bool casts;
    };
    // Mode 0 ignores alpha: 0.3 casts despite a cut-off of 0.9. Mode 1 compares with the cut-off,
    // so 0.3 passes 0.2 and fails 0.4. Mode 2 ignores the cut-off and uses a threshold of its own:
    // 0.3 fails over 0.1 and 0.6 passes under 0.9.
    const std::vector<Case> cases = {{0, 0.9f, 0.3f, true},
                                     {1, 0.2f, 0.3f, true},
                                     {1, 0.4f, 0.3f, false},
                                     {2, 0.1f, 0.3f, false},
                                     {2, 0.9f, 0.6f, true}};
    for (const Case& c : cases) {
        ProgramCanvas caster(ShadowVertexSource(), ShadowFragmentSource());
        ASSERT_TRUE(caster.Built());
        const Texture texel = Texel(1, 1, 1, c.alpha);
        caster.SetTexture0(texel);
        // Selects the imported path. The classic cases further down leave it unset and use the
        // fixed cut instead.
        caster.SetInt("surfaceMaterial", 1);
        caster.SetVec4("surfaceBaseColor", 1, 1, 1, 1);
        caster.SetVec4("surfaceAlpha", c.mode, c.cutoff, 0, 0);
        // Five texture-coordinate transforms, each of two rows of three, all the identity. Left at
        // zero, they would send all lookups to one point.
        const float transform[30] = {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0,
                                     0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0};
        caster.Set("surfaceTransform", transform, rhi::UniformType::Vec3, 10);
        const std::vector<float> out = caster.Draw(kWhite, 1.0f, 0.5f);
        // A kept fragment writes alpha above one half and a discarded one leaves the cleared 0, so
        // the comparison turns the pixel into a yes or no.
        EXPECT_EQ(out[3] > 0.5f, c.casts) << c.mode << " " << c.cutoff << " " << c.alpha;
        rhi::DestroyTexture(texel.id);
    }
    // Classic materials cut at 0.4.
    for (const float alpha : {0.3f, 0.5f}) {
        ProgramCanvas caster(ShadowVertexSource(), ShadowFragmentSource());
        const Texture texel = Texel(1, 1, 1, alpha);
        caster.SetTexture0(texel);
        const std::vector<float> out = caster.Draw(kWhite, 1.0f, 0.5f);
        EXPECT_EQ(out[3] > 0.5f, alpha >= 0.4f) << alpha;
        rhi::DestroyTexture(texel.id);
    }
}

// The sRGB decoding from display value to linear light, with its short straight part near black;
// 0.5 becomes about 0.214. Values above 1 simply continue along the power curve, which the ACES
// case needs for its 1.8.
float DecodeCpu(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
// The inverse of DecodeCpu, from linear light to display value. Linear 0.8 encodes to about 0.906.
float EncodeCpu(float c) {
    return c < 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

TEST(EngineShaderPictures, FinalImageKeepsColoursBelowTheKneeAndMapsTheRest) {
    REQUIRE_CONTEXT();
    // Builds a program for each call and feeds it one texel whose channels stand at 1, 1/2 and
    // 1/4, so one draw tests three brightnesses.
    const auto finalOf = [](float value, int toneOperator, float exposure) {
        ProgramCanvas final(std::string(), FinalFragmentSource());
        const Texture scene = Texel(value, value * 0.5f, value * 0.25f, 1);
        final.SetTexture0(scene);
        final.SetFloat("toneMapping", 1.0f);
        // The third number is the first one encoded, about 0.906, so the knee is known in the
        // scene's own encoding. The 0.6 used below lies under it.
        final.SetVec3("toneCurve", 0.8f, 4.0f, EncodeCpu(0.8f));
        final.SetInt("toneOperator", toneOperator);
        final.SetFloat("exposure", exposure);
        std::vector<float> out = final.Draw(kWhite, 1.0f, 0.5f);
        rhi::DestroyTexture(scene.id);
        return out;
    };
    // Neutral, exposure 1, no bloom, below the knee: the scene colour unchanged.
    const std::vector<float> same = finalOf(0.6f, 0, 1.0f);
    ASSERT_EQ(same.size(), 4u);
    // Compared without tolerance: below the knee the colour must pass through without being
    // decoded and encoded again, which would change the last bits. Halving is exact in binary, so
    // 0.3 and 0.15 are the very values that were fed in.
    EXPECT_EQ(same[0], 0.6f);
    EXPECT_EQ(same[1], 0.3f);
    EXPECT_EQ(same[2], 0.15f);
    EXPECT_EQ(same[3], 1.0f);
    // The ACES fit on the decoded radiance.
    const float value = 1.8f;
    const std::vector<float> aces = finalOf(value, 1, 1.0f);
    const float in[3] = {value, value * 0.5f, value * 0.25f};
    for (int ch = 0; ch < 3; ++ch) {
        // Red 1.8 decodes to about 3.87 and becomes 2.32 after the 0.6 factor. The curve takes
        // that to about 0.93, which encodes to about 0.97.
        const float x = DecodeCpu(in[ch]) * 0.6f;
        const float mapped =
            std::clamp(x * (2.51f * x + 0.03f) / (x * (2.43f * x + 0.59f) + 0.14f), 0.0f, 1.0f);
        // Looser than the neutral case, as powers and a division run on the GPU in its own
        // rounding.
        EXPECT_NEAR(aces[ch], EncodeCpu(mapped), 2e-4f) << ch;
    }
}

TEST(EngineShaderPictures, SandBelowTheSeaLineIsSoakedAndTheShoreViewIsDarkElsewhere) {
    REQUIRE_CONTEXT();
    // The same sea everywhere, its level 5 m over the ground's 0.
    const Texture field = Texel(3.0f, 2.0f, 0.5f, 1.0f);
    ProgramCanvas terrain(SceneVertexSource(), TerrainFragmentSource());
    ProgramCanvas objects(SceneVertexSource(), SceneFragmentSource());
    // Sets all it needs on each call, so the two canvases can be drawn again with another channel
    // or sea slot without leftovers from the call before.
    const auto shoreView = [&](ProgramCanvas& ground, int channel, int seaSlot,
                               const unsigned char colour[4]) {
        const float scales[4] = {4, 4, 4, 4};
        ground.Set("layerScale", scales, rhi::UniformType::Float, 4);
        ground.SetVec4("colDiffuse", 1, 1, 1, 1);
        ground.SetVec4("materialParams", 0, 0.85f, 1, 0);
        ground.SetFloat("waterMapReady", 2.0f);
        ground.SetVec2("waterOutside", 5.0f, 0.0f);
        ground.SetInt("seaSlot", seaSlot);
        // The shore field goes to unit 7, the number given to its sampler next. The area below
        // starts at -10 and is 20 wide, so it holds the whole quad.
        ground.Bind(7, field.id);
        ground.SetInt("seaShore", 7);
        ground.SetVec4("seaArea", -10, -10, 20, 20);
        ground.SetVec4("seaSwell", 1.0f, 0.7f, 1.0f, 0.0f);
        ground.SetVec4("seaTexel", 20, 20, 1, 1);
        ground.SetVec3("seaOutside", 10, 0, 0);
        // View 6 is the shore view; the channel after it chooses which of its values is shown.
        ground.SetInt("shadingView", 6);
        ground.SetInt("shoreChannel", channel);
        return ground.Draw(colour, 1.0f, 0.0f);
    };
    // One layer of weight 1 and no colour of its own.
    const unsigned char sand[4] = {255, 0, 0, 0};
    for (int channel : {0, 1}) {
        const std::vector<float> c = shoreView(terrain, channel, 0, sand);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(c[0], 1.0f) << channel;
        EXPECT_EQ(c[1], 1.0f) << channel;
    }
    // Objects, and ground away from a sea: 0.06 plus a tenth of the colour.
    const std::vector<float> object = shoreView(objects, 0, 0, kWhite);
    // A white object gives 0.06 + 0.1 x 1 = 0.16. The scene program never draws the shore itself,
    // even with the sea slot set.
    EXPECT_NEAR(object[0], 0.16f, 1e-6f);
    // The same ground with no sea slot falls back to the dim view. Its layer has no colour of its
    // own, so just the constant 0.06 is left.
    const std::vector<float> inland = shoreView(terrain, 0, -1, sand);
    EXPECT_NEAR(inland[0], 0.06f, 1e-6f);
    rhi::DestroyTexture(field.id);
}

TEST(EngineShaderPictures, LeavesAreCutAtAlphaPointFourAndSoftlyLit) {
    REQUIRE_CONTEXT();
    ProgramCanvas leaves(LeafVertexSource(), LeafFragmentSource());
    ASSERT_TRUE(leaves.Built());
    leaves.SetVec4("colDiffuse", 1, 1, 1, 1);
    // A leaf facing straight up under the fixed light (-0.65, 1, 0.4).
    const float light = 0.62f + 0.38f * (1.0f / std::sqrt(0.65f * 0.65f + 1.0f + 0.4f * 0.4f));
    const Texture solid = Texel(0.5f, 0.25f, 1.0f, 1.0f);
    leaves.SetTexture0(solid);
    const std::vector<float> lit = leaves.Draw(kWhite, 1.0f, 0.5f);
    EXPECT_NEAR(lit[0], 0.5f * light, 1e-5f);
    EXPECT_NEAR(lit[1], 0.25f * light, 1e-5f);
    EXPECT_NEAR(lit[2], 1.0f * light, 1e-5f);
    const Texture sparse = Texel(0.5f, 0.25f, 1.0f, 0.3f);
    leaves.SetTexture0(sparse);
    // Alpha 0.3 is under the cut, so the fragment is discarded and the cleared alpha shows. The
    // second texture simply replaces the first on the same canvas.
    EXPECT_EQ(leaves.Draw(kWhite, 1.0f, 0.5f)[3], 0.0f);
    rhi::DestroyTexture(solid.id);
    rhi::DestroyTexture(sparse.id);
}

TEST(EngineShaderPictures, SceneVertexTangentsFollowThePoseAndMirroring) {
    REQUIRE_CONTEXT();
    // A probe fragment program shows the tangent the scene vertex program hands on.
    std::string probe = Versioned(
        "in vec4 tangent;\nout vec4 finalColor;\n"
        "void main() { finalColor = vec4(tangent.x, tangent.w, length(tangent.xyz), 1.0); }\n");
    // The probe packs the tangent's x into red, its handedness into green and its length into
    // blue, so one pixel shows all three.
    ProgramCanvas scene(SceneVertexSource(), probe);
    ASSERT_TRUE(scene.Built());
    // Length 2 on purpose: reading back 1 shows that the vertex program normalises the direction.
    scene.SetTangent(2, 0, 0, 1);
    std::vector<float> c = scene.Draw(kWhite, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 1.0f);
    // A mirrored pose flips the handedness.
    Matrix mirror = rhi::ops::Identity();
    // A mirror in x turns the tangent round and makes the transform's determinant negative, which
    // is what the handedness has to follow.
    mirror.m0 = -1.0f;
    scene.SetTransform(mirror);
    // Culling is global state, so it is switched back on right after the draw, before any check.
    // With it on, the mirrored quad would not be drawn and the pixel would read 0.
    rhi::SetCulling(false);  // the mirrored quad turns its back
    c = scene.Draw(kWhite, 1.0f, 0.0f);
    rhi::SetCulling(true);
    EXPECT_FLOAT_EQ(c[0], -1.0f);
    EXPECT_FLOAT_EQ(c[1], -1.0f);
    // No tangent: a zero direction, left for the fragment program to derive.
    scene.SetTransform(rhi::ops::Identity());
    // Length 0 has to come through as 0 and not as the result of a division by zero. The
    // handedness is handed on unchanged.
    scene.SetTangent(0, 0, 0, 1);
    c = scene.Draw(kWhite, 1.0f, 0.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[1], 1.0f);
}

}  // namespace
