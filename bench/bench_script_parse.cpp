// Lexing and parsing a generated 20,000-line script, in lines per second, set
// against a plain scan of the same bytes (the floor no front end can beat).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_support.h"
#include "core/script/lexer.h"
#include "core/script/parser.h"

namespace qs = quorin::core::script;

namespace {

// Script() builds one source text on its first call and hands the same string to the three
// benchmarks, so their times are for identical bytes. BM_ByteScan only reads it, BM_Lex stops at
// tokens, and BM_Parse goes from source to a finished unit. A run with diagnostics or a failed
// parse is marked as an error, so it cannot pass for a fast one. main then turns the median times
// into lines per second and ratios to the scan.
constexpr int kLines = 20000;

// A module whose functions use every common form: declarations, loops,
// conditions, calls, fields, literals and comments.
const std::string& Script() {
    static const std::string text = [] {
        std::string out = "modulo Bench\nimportar \"util\"\nconstante LIMITE: inteiro = 1_000\n";
        int lines = 3;
        int n = 0;
        // Each pass appends exactly 16 lines, so a change to the block must change both 16s. From
        // 3 header lines, 1,249 functions bring the count to 19,987, and one more would pass
        // 20,000.
        while (lines + 16 <= kLines) {
            std::string id = std::to_string(n++);
            out += "// funcao numero " + id + "\n";
            out += "funcao f" + id + "(a: inteiro, l: lista de real): real\n";
            out += "  total: real = 0.0\n";
            out += "  para cada v em l\n";
            out += "    total = total + v * 2.5 - 1.0e-3\n";
            out += "  fim\n";
            out += "  para i de 1 ate a passo 2\n";
            out += "    se i % 3 == 0 e nao (total > 10.0) entao\n";
            out += "      total = total + real(i)\n";
            out += "    senao se i > 100 entao pare senao total = total - 1.0 fim\n";
            out += "  fim\n";
            out += "  d: dicionario de texto para inteiro = [\"a\": 1, \"b\": 0x2A]\n";
            out += "  p: vetor3 = vetor3(1.0, 2.0, total)\n";
            out += "  fisica.impulso(corpo = c, impulso = p)\n";
            out += "  retorne total + p.x\n";
            out += "fim\n";
            lines += 16;
        }
        // Adds the last 13 lines, x19987 to x19999, so the text has exactly the kLines lines that
        // the rates are worked out from.
        while (lines < kLines) {
            out += "x" + std::to_string(lines) + ": inteiro = " + std::to_string(lines) + "\n";
            ++lines;
        }
        return out;
    }();
    return text;
}

void SetLines(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Script().size()));
}

void BM_ByteScan(benchmark::State& state) {
    const std::string& text = Script();
    for (auto _ : state) {
        std::uint64_t lines = 0;
        std::uint64_t sum = 0;
        for (char c : text) {
            lines += c == '\n';
            sum += static_cast<unsigned char>(c);
        }
        // Nothing else reads the two totals, so without these calls the compiler could drop the
        // whole scan.
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(sum);
    }
    SetLines(state);
}
BENCHMARK(BM_ByteScan);

void BM_Lex(benchmark::State& state) {
    // Made once outside the loop, so building the source file is not timed here; BM_Parse builds
    // one per iteration and does pay for it.
    qs::SourceFile file("bench.qsl", Script());
    for (auto _ : state) {
        qs::Diagnostics diagnostics;
        auto tokens = qs::Tokenize(file, diagnostics, false);
        if (!diagnostics.items.empty()) state.SkipWithError("o script de medida tem erros");
        benchmark::DoNotOptimize(tokens.data());
    }
    SetLines(state);
}
BENCHMARK(BM_Lex);

void BM_Parse(benchmark::State& state) {
    for (auto _ : state) {
        qs::Unit unit;
        qs::Diagnostics diagnostics;
        bool ok = qs::Parse(qs::SourceFile("bench.qsl", Script()), diagnostics, unit);
        if (!ok) state.SkipWithError("o script de medida tem erros");
        benchmark::DoNotOptimize(unit.exprs.data());
    }
    SetLines(state);
}
BENCHMARK(BM_Parse);

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // The first call to Script(), so the text is built before any timing. BM_Parse calls it inside
    // its timed loop and, run alone, would otherwise build it there.
    std::printf("script: %d linhas, %zu bytes\n", kLines, Script().size());
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Seconds per iteration: every benchmark here reports in nanoseconds.
    auto get = [&](const char* name) {
        // A median of 2,000,000 ns becomes 0.002 s, printed below as 20,000 / 0.002 = 10,000,000
        // lines per second.
        return quorin::bench::MedianRealTime(reporter, name) / 1e9;
    };
    const double scan = get("BM_ByteScan");
    const double lex = get("BM_Lex");
    const double parse = get("BM_Parse");
    if (scan > 0 && lex > 0 && parse > 0) {
        std::printf(
            "linhas por segundo (mediana): lexico %.0f, analise completa %.0f, varredura %.0f\n",
            kLines / lex, kLines / parse, kLines / scan);
    }
    quorin::bench::PrintRatioOf(reporter, "script_lex", "quorin/varredura", "BM_Lex",
                                "BM_ByteScan");
    quorin::bench::PrintRatioOf(reporter, "script_parse", "quorin/varredura", "BM_Parse",
                                "BM_ByteScan");
    return 0;
}
