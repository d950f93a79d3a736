// objects_get and objects_update answered by the authoring service in its test
// host (a 600-object map on a 513 x 513 painted terrain with 200 compiled
// packages), 1,000 calls of each through quorin_mcp beside the same lines sent
// straight to the host's pipe, in alternating order, both sides waiting alike
// until the answer's bytes arrive. Printed per kind of call: the p50 and p99
// of each path, median and least over the repetitions, beside the targets
// (objects_get p50 <= 2 ms, p99 <= 8 ms; the update p50 <= 3 ms, p99 <= 12 ms).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"
#include "bench/bench_process.h"
#include "bench/bench_support.h"
#include "core/foundation/json.h"

namespace {

using quorin::bench::Child;
using quorin::bench::WaitReadable;
using Clock = std::chrono::steady_clock;
// Counts pairs: each iteration sends one request down each path, so a full repetition makes 2,000
// requests of its kind.
constexpr int Calls = 1000;

// Run adds one value to each vector when a repetition ends, so an entry is already a percentile
// over that repetition's calls.
struct Figures {
    std::vector<double> directP50, directP99, throughP50, throughP99;
};
Figures g_get, g_update;

double Ms(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes the number after the first revision key without parsing the JSON. An answer through MCP
// holds the host's text inside a JSON string, so its quotes are escaped and the key is 13
// characters long; on the direct line it is 11. atoll stops at the first character after the
// digits.
std::int64_t RevisionOf(const std::string& text) {
    const std::size_t at = text.find("\\\"revision\\\":") != std::string::npos
                               ? text.find("\\\"revision\\\":") + 13
                               : text.find("\"revision\":") + 11;
    return std::atoll(text.c_str() + at);
}

// Both paths continue from the same id counter and the same document revision, so calls must run
// one at a time.
struct Paths : quorin::bench::BridgeAndMcp {
    std::int64_t id = 1;
    // Read from the last accepted answer of either path and sent as base_revision by the next
    // update; main takes the first from hello.
    std::int64_t revision = 0;
    // Makes successive updates write x as 1, 2, 1, 2, so none repeats the value just written.
    bool flip = false;

    std::string Arguments(bool update) {
        if (!update) return R"({"ids":[300]})";
        flip = !flip;
        return R"({"updates":[{"id":300,"x":)" + std::string(flip ? "1" : "2") +
               R"(}],"base_revision":)" + std::to_string(revision) + "}";
    }

    // Gives milliseconds, or -1 when receiving fails or the answer lacks "ok":true. The clock
    // starts before the request text is built, as in Through, and stops before the answer is
    // searched.
    double Direct(bool update) {
        std::string error;
        std::vector<std::string> lines;
        const auto t0 = Clock::now();
        direct.Send(R"({"id":)" + std::to_string(id++) + R"(,"token":")" + record.token +
                        R"(","op":")" + (update ? "objects.update" : "objects.get") +
                        R"(","args":)" + Arguments(update) +
                        R"(,"client":"bench","deadline_ms":120000})",
                    error);
        // A Receive that succeeds without completing a line sends the loop back to waiting.
        while (lines.empty()) {
            WaitReadable(direct.Handle());
            if (!direct.Receive(lines, error)) return -1.0;
        }
        const double ms = Ms(t0);
        if (lines[0].find("\"ok\":true") == std::string::npos) return -1.0;
        revision = RevisionOf(lines[0]);
        return ms;
    }

    // Wraps the same arguments as Direct in a JSON-RPC tools/call. Gives -1 unless the answer says
    // isError is false.
    double Through(bool update) {
        const auto t0 = Clock::now();
        mcp.Write(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) +
                  R"(,"method":"tools/call","params":{"name":")" +
                  (update ? "objects_update" : "objects_get") + R"(","arguments":)" +
                  Arguments(update) + "}}");
        const std::string answer = mcp.ReadLine();
        const double ms = Ms(t0);
        if (answer.find("\"isError\":false") == std::string::npos) return -1.0;
        revision = RevisionOf(answer);
        return ms;
    }
};

// Set by main only after Open reports no problem; the benchmarks do not run otherwise, so Run uses
// it unchecked.
Paths* g_paths = nullptr;

void Run(benchmark::State& state, bool update, Figures& figures) {
    std::vector<double> direct, through;
    bool directFirst = true;
    for (auto _ : state) {
        // a is the first call of the pair, whichever path that is: direct in pair 1, through MCP
        // in pair 2. Swapping shares out evenly what the first call leaves warm for the second.
        const double a = directFirst ? g_paths->Direct(update) : g_paths->Through(update);
        const double b = directFirst ? g_paths->Through(update) : g_paths->Direct(update);
        // Returning here skips the percentiles, so a repetition cut short adds nothing to the
        // figures.
        if (a < 0 || b < 0) {
            state.SkipWithError("o host recusou uma chamada");
            return;
        }
        direct.push_back(directFirst ? a : b);
        through.push_back(directFirst ? b : a);
        directFirst = !directFirst;
    }
    // Sorts its own copy. With 1,000 samples p50 is index 500 and p99 index 990, the tenth
    // largest; the min keeps 100 inside the vector.
    auto percentile = [](std::vector<double> v, std::size_t per100) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, v.size() * per100 / 100)];
    };
    figures.directP50.push_back(percentile(direct, 50));
    figures.directP99.push_back(percentile(direct, 99));
    figures.throughP50.push_back(percentile(through, 50));
    figures.throughP99.push_back(percentile(through, 99));
}

void BM_ObjectsGet(benchmark::State& state) { Run(state, false, g_get); }
void BM_ObjectsUpdate(benchmark::State& state) { Run(state, true, g_update); }

// The fixed count stops the library from choosing its own, so the percentiles rest on the same
// number of samples each time.
BENCHMARK(BM_ObjectsGet)->Iterations(Calls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectsUpdate)->Iterations(Calls)->Unit(benchmark::kMicrosecond);

// Only the path through quorin_mcp is held to the targets; the direct figures are there for
// comparison.
void Report(const char* what, const Figures& f, double p50Target, double p99Target) {
    using quorin::bench::Median;
    using quorin::bench::PrintSpread;
    PrintSpread(std::string(what) + " direto ao host p50 (ms)", f.directP50, 3);
    PrintSpread(std::string(what) + " direto ao host p99 (ms)", f.directP99, 3);
    PrintSpread(std::string(what) + " pelo quorin_mcp p50 (ms)", f.throughP50, 3);
    PrintSpread(std::string(what) + " pelo quorin_mcp p99 (ms)", f.throughP99, 3);
    const double p50 = Median(f.throughP50), p99 = Median(f.throughP99);
    std::printf(
        "%s pelo quorin_mcp: p50 %.3f ms (alvo <= %.0f ms) %s; p99 %.3f ms (alvo <= %.0f "
        "ms) %s\n",
        what, p50, p50Target, p50 <= p50Target ? "dentro" : "FORA", p99, p99Target,
        p99 <= p99Target ? "dentro" : "FORA");
}

}  // namespace

// SIGPIPE is ignored so that writing to a pipe whose reader has gone fails with an error instead
// of ending this process.
int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    const std::string scratch = quorin::bench::PrivateScratch();
    if (scratch.empty()) return 1;
    Child host = Child::Start(
        {QUORIN_AUTHORING_HOST, "--packages", "200", "--objects", "600", "--samples", "513"});
    // Holds back the connection below until the host has been read from once.
    host.ReadLine();

    Paths paths;
    std::string problem = paths.Open(QUORIN_MCP_PROGRAM);
    paths.revision = RevisionOf(paths.hello);
    if (problem.empty()) {
        g_paths = &paths;
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::printf("authoring_round_trip: %s; nada foi medido.\n", problem.c_str());
    }
    benchmark::Shutdown();
    paths.Close();
    host.Stop();
    // The scratch directory goes last, after the paths are closed and the host is stopped.
    std::filesystem::remove_all(scratch);
    // Empty when the paths did not open or when no repetition of one kind finished; there is then
    // no median to report.
    if (g_get.throughP50.empty() || g_update.throughP50.empty()) return 1;
    std::printf("chamadas: %d de cada tipo por repeticao, ordem alternada\n", Calls);
    Report("objects_get", g_get, 2.0, 8.0);
    Report("objects_update", g_update, 3.0, 12.0);
    return 0;
}
