// JSON reading and writing against RapidJSON's DOM on one generated document
// of about 5 MB (objects, arrays, texts with escapes, integers and decimals).
// Prints the ratios quorin/rapidjson for parse, parse with freeing, and write.

#include "core/foundation/json.h"

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <cstdio>
#include <map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <string>
#include <vector>

namespace {

// Small deterministic generator, so every run measures the same bytes.
struct Lcg {
    std::uint64_t state = 0x2545F4914F6CDD1Dull;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

std::string MakeDocument(std::size_t targetBytes) {
    static const char* const kWords[] = {"pedra", "arvore", "casa", "\\\"porta\\\"", "ponte",
                                         "caminho\\n", "agua\\tfria", "luz\\u00e9", "c:\\\\jogo",
                                         "nuvem", "tijolo", "ch\xC3\xA3o"};
    Lcg rng;
    std::string doc = "{\"versao\":3,\"nome\":\"mundo de teste\",\"objetos\":[";
    for (int n = 0; doc.size() < targetBytes; ++n) {
        if (n) doc += ',';
        doc += "{\"id\":";
        doc += std::to_string(n);
        doc += ",\"nome\":\"";
        for (int w = 0; w < 3; ++w) {
            if (w) doc += ' ';
            doc += kWords[rng.Next() % 12];
        }
        doc += "\",\"visivel\":";
        doc += (rng.Next() & 1) ? "true" : "false";
        doc += ",\"posicao\":[";
        for (int i = 0; i < 3; ++i) {
            if (i) doc += ',';
            const std::int64_t whole = static_cast<std::int64_t>(rng.Next() % 20000) - 10000;
            doc += std::to_string(whole);
            doc += '.';
            doc += std::to_string(rng.Next() % 1000000);
        }
        doc += "],\"escala\":";
        doc += std::to_string(rng.Next() % 4);
        doc += '.';
        doc += std::to_string(rng.Next() % 100);
        doc += ",\"tags\":[\"estatico\",\"colisao\",\"sombra\"],\"pai\":null";
        doc += ",\"props\":{\"massa\":";
        doc += std::to_string(rng.Next() % 1000);
        doc += ",\"material\":\"assets/materiais/m";
        doc += std::to_string(rng.Next() % 50);
        doc += ".mat\",\"energia\":";
        doc += std::to_string(rng.Next());
        doc += "e-3}}";
    }
    doc += "]}";
    return doc;
}

const std::string& Document() {
    static const std::string doc = MakeDocument(5 * 1024 * 1024);
    return doc;
}

// Parse time only: both DOMs are freed with the clock stopped, since freeing
// is not reading (ours frees node by node, RapidJSON drops its memory pool).
void BM_ParseQuorin(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        auto value = std::make_unique<quorin::core::Json>();
        std::string error;
        const bool ok = quorin::core::ParseJson(doc, *value, error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(*value);
        state.PauseTiming();
        value.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

void BM_ParseRapidJson(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        auto value = std::make_unique<rapidjson::Document>();
        value->Parse(doc.data(), doc.size());
        if (value->HasParseError()) state.SkipWithError("rapidjson");
        benchmark::DoNotOptimize(*value);
        state.PauseTiming();
        value.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// The same including the freeing of the DOM.
void BM_ParseFreeQuorin(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        quorin::core::Json value;
        std::string error;
        const bool ok = quorin::core::ParseJson(doc, value, error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(value);
    }
}

void BM_ParseFreeRapidJson(benchmark::State& state) {
    const std::string& doc = Document();
    for (auto _ : state) {
        rapidjson::Document value;
        value.Parse(doc.data(), doc.size());
        if (value.HasParseError()) state.SkipWithError("rapidjson");
        benchmark::DoNotOptimize(value);
    }
}

void BM_WriteQuorin(benchmark::State& state) {
    quorin::core::Json value;
    std::string error;
    quorin::core::ParseJson(Document(), value, error);
    for (auto _ : state) {
        std::string text = quorin::core::WriteJson(value);
        benchmark::DoNotOptimize(text);
    }
}

void BM_WriteRapidJson(benchmark::State& state) {
    rapidjson::Document value;
    value.Parse(Document().data(), Document().size());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        value.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
}

BENCHMARK(BM_ParseQuorin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFreeQuorin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFreeRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteQuorin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRapidJson)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's real time for the ratios.
void PrintRatios(const quorin::bench::TimingReporter& reporter, const char* suffix) {
    const auto ratio = [&](const char* label, const char* ours, const char* peer) {
        quorin::bench::PrintRatio(std::string(label) + suffix, "quorin/rapidjson",
                                  quorin::bench::MedianRealTime(reporter, ours),
                                  quorin::bench::MedianRealTime(reporter, peer));
    };
    ratio("json_parse", "BM_ParseQuorin", "BM_ParseRapidJson");
    ratio("json_parse_e_liberar", "BM_ParseFreeQuorin", "BM_ParseFreeRapidJson");
    ratio("json_write", "BM_WriteQuorin", "BM_WriteRapidJson");
}

}  // namespace

// Two rounds. In the first the C library hands freed memory back to the
// system as it likes, so every iteration pays page faults in proportion to the
// size of the DOM (ours holds 96-byte values, RapidJSON 16-byte ones); on a
// virtual machine those faults can dominate. The second keeps freed memory, as
// the heap of a long-running program does in steady state, and so compares
// the reading and writing themselves. Both rounds are printed.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("documento: %zu bytes\n", Document().size());

    std::printf("rodada 1: memoria devolvida ao sistema\n");
    quorin::bench::TimingReporter returning;
    benchmark::RunSpecifiedBenchmarks(&returning);
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
    std::printf("rodada 2: memoria liberada mantida no processo\n");
    quorin::bench::TimingReporter steady;
    benchmark::RunSpecifiedBenchmarks(&steady);
    benchmark::Shutdown();

    PrintRatios(returning, "_memoria_devolvida");
    PrintRatios(steady, "");
    return 0;
}
