// Translating every engine GLSL program to HLSL, timed per shader text
// against glslang's own HLSL front end parsing the translated text in the
// same process (the parse glslangValidator -D runs, without its process start
// or its SPIR-V output), with Vulkan rules as glslangValidator -V uses.
// Target: no slower than the peer. Prints the least and the median per text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "core/render/engine_shaders.h"
#include "core/rhi/d3d12/hlsl_translate.h"

#ifdef QUORIN_BENCH_GLSLANG
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#endif

namespace {

namespace hlsl = quorin::core::rhi::hlsl;

// Every vertex and fragment pair the engine holds; an empty text stands for
// the default program's stage, as the renderer asks for it.
const std::vector<std::pair<std::string, std::string>>& EnginePrograms() {
    static const std::vector<std::pair<std::string, std::string>> programs = [] {
        std::vector<std::pair<std::string, std::string>> list = {{"", ""}};
        for (const quorin::core::ShaderProgramSource& p : quorin::core::EngineShaderPrograms())
            list.emplace_back(p.vertex, p.fragment);
        return list;
    }();
    return programs;
}

const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

double TextCount() { return static_cast<double>(EnginePrograms().size() * 2); }

void BM_Translate(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& [vs, fs] : EnginePrograms()) {
            hlsl::Program p = hlsl::Translate(OrNull(vs), OrNull(fs));
            benchmark::DoNotOptimize(p);
        }
    }
    state.counters["textos"] = TextCount();
}
BENCHMARK(BM_Translate)->Unit(benchmark::kMicrosecond);

#ifdef QUORIN_BENCH_GLSLANG

// The peer behind one call: glslang parsing one HLSL text of one stage.
class GlslangHlsl {
public:
    GlslangHlsl() { glslang::InitializeProcess(); }
    ~GlslangHlsl() { glslang::FinalizeProcess(); }
    GlslangHlsl(const GlslangHlsl&) = delete;
    GlslangHlsl& operator=(const GlslangHlsl&) = delete;

    bool Parse(const std::string& text, bool vertex, std::string* log = nullptr) const {
        const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;
        glslang::TShader shader(stage);
        const char* strings[] = {text.c_str()};
        const int lengths[] = {static_cast<int>(text.size())};
        shader.setStringsWithLengths(strings, lengths, 1);
        shader.setEntryPoint("main");
        shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
        shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        const auto messages =
            static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules);
        const bool ok = shader.parse(GetDefaultResources(), 100, false, messages);
        if (log != nullptr) *log = shader.getInfoLog();
        return ok;
    }
};

const GlslangHlsl& Peer() {
    static const GlslangHlsl peer;
    return peer;
}

// The translated texts, vertex then pixel, made once outside the timing.
const std::vector<std::pair<std::string, bool>>& TranslatedTexts() {
    static const std::vector<std::pair<std::string, bool>> texts = [] {
        std::vector<std::pair<std::string, bool>> list;
        for (const auto& [vs, fs] : EnginePrograms()) {
            const hlsl::Program p = hlsl::Translate(OrNull(vs), OrNull(fs));
            list.emplace_back(p.vertexText, true);
            list.emplace_back(p.pixelText, false);
        }
        return list;
    }();
    return texts;
}

void BM_GlslangParse(benchmark::State& state) {
    for (const auto& [text, vertex] : TranslatedTexts()) {
        std::string log;
        if (!Peer().Parse(text, vertex, &log)) {
            state.SkipWithError(("o glslang recusou um texto traduzido: " + log).c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (const auto& [text, vertex] : TranslatedTexts()) {
            benchmark::DoNotOptimize(Peer().Parse(text, vertex));
        }
    }
    state.counters["textos"] = TextCount();
}
BENCHMARK(BM_GlslangParse)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double texts = TextCount();
    auto perText = [&](const char* function) {
        const auto found = reporter.functions.find(function);
        std::vector<double> values;
        if (found == reporter.functions.end()) return values;
        for (const double v : found->second.real) values.push_back(v / texts);
        return values;
    };
    std::printf("%.0f textos de %zu programas\n", texts, EnginePrograms().size());
    quorin::bench::PrintSpread("traducao por texto (us)", perText("BM_Translate"));
#ifdef QUORIN_BENCH_GLSLANG
    quorin::bench::PrintSpread("glslang por texto (us)", perText("BM_GlslangParse"));
    quorin::bench::PrintRatioOf(reporter, "hlsl_translate", "quorin/glslang", "BM_Translate",
                                "BM_GlslangParse");
#else
    std::printf(
        "glslang: nada foi medido: a biblioteca do glslang (glslang-dev) nao foi "
        "encontrada na configuracao\n");
#endif
    return 0;
}
