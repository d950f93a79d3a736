// Translating the engine's GLSL programs to HLSL, timed per shader text
// against glslangValidator reading the translated HLSL (its HLSL front end
// with SPIR-V output thrown away), run as a process per text the way a build
// step would. Target: no slower than the peer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "core/render/occlusion.h"
#include "core/rhi/d3d12/hlsl_translate.h"

namespace {

namespace hlsl = quorin::core::rhi::hlsl;

// Every vertex and fragment pair the engine holds (null: the default program).
const std::vector<std::pair<const char*, const char*>>& EnginePrograms() {
    static const std::vector<std::pair<const char*, const char*>> programs = {
        {nullptr, nullptr},
        {quorin::core::OcclusionCuller::kVertexSource,
         quorin::core::OcclusionCuller::kFragmentSource},
    };
    return programs;
}

constexpr int kTextsPerProgram = 2;

void BM_Translate(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& [vs, fs] : EnginePrograms()) {
            hlsl::Program p = hlsl::Translate(vs, fs);
            benchmark::DoNotOptimize(p);
        }
    }
    state.counters["textos"] = static_cast<double>(EnginePrograms().size() * kTextsPerProgram);
}
BENCHMARK(BM_Translate)->Unit(benchmark::kMicrosecond);

struct PeerInput {
    std::vector<std::string> commands;
    bool ok = false;
};

const PeerInput& Peer() {
    static const PeerInput input = [] {
        PeerInput in;
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "quorin_bench_hlsl";
        std::filesystem::create_directories(folder);
        int n = 0;
        in.ok = std::system("glslangValidator -v >/dev/null 2>&1") == 0;
        for (const auto& [vs, fs] : EnginePrograms()) {
            const hlsl::Program p = hlsl::Translate(vs, fs);
            for (int stage = 0; stage < 2; ++stage) {
                const std::filesystem::path file =
                    folder / ("shader" + std::to_string(n++) + ".hlsl");
                std::ofstream(file, std::ios::binary) << (stage == 0 ? p.vertexText : p.pixelText);
                in.commands.push_back(std::string("glslangValidator -D -V -S ") +
                                      (stage == 0 ? "vert" : "frag") + " -e main -o /dev/null '" +
                                      file.string() + "' >/dev/null 2>&1");
            }
        }
        return in;
    }();
    return input;
}

void BM_GlslangParse(benchmark::State& state) {
    const PeerInput& peer = Peer();
    if (!peer.ok) {
        state.SkipWithError("glslangValidator (glslang-tools) nao esta instalado");
        return;
    }
    for (auto _ : state) {
        for (const std::string& command : peer.commands) {
            if (std::system(command.c_str()) != 0) {
                state.SkipWithError("glslangValidator recusou um texto traduzido");
                return;
            }
        }
    }
}
BENCHMARK(BM_GlslangParse)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double texts = static_cast<double>(EnginePrograms().size() * kTextsPerProgram);
    const double ours = quorin::bench::MedianRealTime(reporter, "BM_Translate");
    const double peer = quorin::bench::MedianRealTime(reporter, "BM_GlslangParse");
    if (ours > 0 && peer > 0)
        std::printf("por texto (mediana): traducao %.2f us, glslang %.2f us\n", ours / texts,
                    peer / texts);
    quorin::bench::PrintRatioOf(reporter, "hlsl_translate", "quorin/glslang", "BM_Translate",
                                "BM_GlslangParse");
    return 0;
}
