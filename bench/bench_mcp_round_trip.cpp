// Round trip of a read tool call through quorin_mcp to the stand-in editor and
// back, against the same request sent straight to the stand-in over its pipe
// (the stand-in's own work and the pipe). The calls go in pairs, one each way,
// in alternating order, and both sides wait alike (blocked in poll until the
// answer's bytes arrive). The overhead quorin_mcp adds is taken per pair, its
// call less the direct one, and its p50 and p99 are percentiles of those
// differences, next to its target (p50 <= 1 ms, p99 <= 5 ms). Each repetition
// makes 1,000 pairs; the median and least over the repetitions are printed.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"
#include "authoring/process_utilities.h"
#include "bench/bench_process.h"
#include "bench/bench_support.h"
#include "core/foundation/json.h"

namespace {

using quorin::bench::Child;
using quorin::bench::WaitReadable;
using Clock = std::chrono::steady_clock;
constexpr int Calls = 1000;  // pairs per repetition

// The p50 and p99 of a repetition's calls.
struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};

Percentiles Measure(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

// What each repetition measured, one entry per repetition.
struct Figures {
    std::vector<double> directP50, directP99;
    std::vector<double> throughP50, throughP99;
    std::vector<double> overheadP50, overheadP99;  // of the paired differences
    std::vector<double> ratioP50;                  // through p50 over direct p50
} g_figures;

// Both ends stay connected for the whole run: the direct client greeted by the
// stand-in, quorin_mcp initialised.
struct Paths : quorin::bench::BridgeAndMcp {
    std::int64_t directId = 1;
    int mcpId = 1;

    // One call straight to the stand-in; its time in ms, negative on failure.
    double Direct() {
        std::string error;
        std::vector<std::string> lines;
        const auto t0 = Clock::now();
        direct.Send("{\"id\":" + std::to_string(directId++) + ",\"token\":\"" + record.token +
                        "\",\"op\":\"world.info\",\"args\":{},\"client\":\"bench\","
                        "\"deadline_ms\":120000}",
                    error);
        while (lines.empty()) {
            WaitReadable(direct.Handle());
            if (!direct.Receive(lines, error)) return -1.0;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        return lines[0].find("\"ok\":true") == std::string::npos ? -1.0 : ms;
    }

    // One tool call through quorin_mcp; its time in ms, negative on failure.
    double Through() {
        const auto t0 = Clock::now();
        mcp.Write(R"({"jsonrpc":"2.0","id":)" + std::to_string(mcpId++) +
                  R"(,"method":"tools/call","params":{"name":"world_info","arguments":{}}})");
        const std::string answer = mcp.ReadLine();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        return answer.find("\"isError\":false") == std::string::npos ? -1.0 : ms;
    }
};

Paths* g_paths = nullptr;

void BM_PairedRoundTrips(benchmark::State& state) {
    std::vector<double> direct, through, overhead;
    bool directFirst = true;
    for (auto _ : state) {
        double d = 0, t = 0;
        if (directFirst) {
            d = g_paths->Direct();
            t = g_paths->Through();
        } else {
            t = g_paths->Through();
            d = g_paths->Direct();
        }
        directFirst = !directFirst;
        if (d < 0 || t < 0) {
            state.SkipWithError(d < 0 ? "o editor substituto recusou a chamada direta"
                                      : "o quorin_mcp recusou a chamada");
            return;
        }
        direct.push_back(d);
        through.push_back(t);
        overhead.push_back(t - d);
    }
    const Percentiles dp = Measure(direct), tp = Measure(through), op = Measure(overhead);
    g_figures.directP50.push_back(dp.p50);
    g_figures.directP99.push_back(dp.p99);
    g_figures.throughP50.push_back(tp.p50);
    g_figures.throughP99.push_back(tp.p99);
    g_figures.overheadP50.push_back(op.p50);
    g_figures.overheadP99.push_back(op.p99);
    g_figures.ratioP50.push_back(tp.p50 / dp.p50);
}

BENCHMARK(BM_PairedRoundTrips)->Iterations(Calls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    // A private home and runtime folder, so no real editor takes part.
    const std::string scratch = quorin::bench::PrivateScratch();
    if (scratch.empty()) return 1;
    Child editor = Child::Start({QUORIN_STAND_IN_EDITOR, "--spin"});
    editor.ReadLine();

    Paths paths;
    const std::string problem = paths.Open(QUORIN_MCP_PROGRAM);
    if (problem.empty()) {
        g_paths = &paths;
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::printf("mcp_round_trip: %s; nada foi medido.\n", problem.c_str());
    }
    benchmark::Shutdown();
    paths.Close();
    editor.Stop();
    std::filesystem::remove_all(scratch);
    if (g_figures.overheadP50.empty()) return 1;

    using quorin::bench::Median;
    using quorin::bench::PrintSpread;
    std::printf("chamadas: %d pares por repeticao, ordem alternada\n", Calls);
    PrintSpread("direto ao editor p50 (ms)", g_figures.directP50, 3);
    PrintSpread("direto ao editor p99 (ms)", g_figures.directP99, 3);
    PrintSpread("pelo quorin_mcp p50 (ms)", g_figures.throughP50, 3);
    PrintSpread("pelo quorin_mcp p99 (ms)", g_figures.throughP99, 3);
    PrintSpread("sobrecarga por par p50 (ms)", g_figures.overheadP50, 3);
    PrintSpread("sobrecarga por par p99 (ms)", g_figures.overheadP99, 3);
    const double p50 = Median(g_figures.overheadP50);
    const double p99 = Median(g_figures.overheadP99);
    std::printf("sobrecarga p50 %.3f ms (alvo <= 1 ms): %s\n", p50, p50 <= 1.0 ? "dentro" : "FORA");
    std::printf("sobrecarga p99 %.3f ms (alvo <= 5 ms): %s\n", p99, p99 <= 5.0 ? "dentro" : "FORA");
    PrintSpread("razao mcp_round_trip quorin_mcp/direto", g_figures.ratioP50);
    return 0;
}
