// Round trip of a read tool call through quorin_mcp to the stand-in editor and
// back, against the same request sent straight to the stand-in over its pipe
// (the stand-in's own work and the pipe). Prints p50 and p99 of 1,000 calls
// of each and the overhead quorin_mcp adds, next to its target
// (p50 <= 1 ms, p99 <= 5 ms).

#include <benchmark/benchmark.h>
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
#include "core/foundation/json.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Calls = 1000;

struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input, ours to write
    int out = -1;  // its standard output, ours to read
    std::string pending;

    static Child Start(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        c.in = in[1];
        c.out = out[0];
        return c;
    }
    void Write(const std::string& line) {
        const std::string bytes = line + "\n";
        if (::write(in, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
    }
    std::string ReadLine() {
        for (;;) {
            const std::size_t lf = pending.find('\n');
            if (lf != std::string::npos) {
                std::string line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                return line;
            }
            char buffer[65536];
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) std::abort();
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void Stop() {
        ::close(in);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
    }
};

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};

Percentiles Measure(std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

std::vector<double> g_direct;
std::vector<double> g_through;
std::string g_editor;

void BM_DirectToStandIn(benchmark::State& state) {
    const auto records = quorin::core::ListEditorRecords();
    if (records.empty()) {
        state.SkipWithError("sem editor substituto");
        return;
    }
    quorin::core::LocalPipeClient client;
    std::string error;
    if (!client.Connect(records[0].pipe, 3000, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    client.Send("{\"id\":0,\"op\":\"hello\",\"token\":\"" + records[0].token +
                    "\",\"bridge\":\"quorin-bridge/1\"}",
                error);
    std::vector<std::string> lines;
    while (lines.empty()) client.Receive(lines, error);
    std::int64_t id = 1;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        client.Send(
            "{\"id\":" + std::to_string(id) + ",\"token\":\"" + records[0].token +
                "\",\"op\":\"world.info\",\"args\":{},\"client\":\"bench\",\"deadline_ms\":120000}",
            error);
        lines.clear();
        // Busy receive: the measurement is the pipe and the stand-in, not our wait.
        while (lines.empty()) {
            if (!client.Receive(lines, error)) std::abort();
        }
        g_direct.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++id;
    }
}

void BM_ThroughQuorinMcp(benchmark::State& state) {
    Child mcp = Child::Start({QUORIN_MCP_PROGRAM});
    mcp.Write(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"bench","version":"1"}}})");
    mcp.ReadLine();
    int id = 1;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        mcp.Write(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                  R"(,"method":"tools/call","params":{"name":"world_info","arguments":{}}})");
        const std::string answer = mcp.ReadLine();
        g_through.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (answer.find("\"isError\":false") == std::string::npos) {
            state.SkipWithError(answer.c_str());
            break;
        }
        ++id;
    }
    mcp.Stop();
}

BENCHMARK(BM_DirectToStandIn)->Iterations(Calls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThroughQuorinMcp)->Iterations(Calls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    // A private home and runtime folder, so no real editor takes part.
    char pattern[] = "/tmp/quorin-bench-XXXXXX";
    const char* scratch = ::mkdtemp(pattern);
    if (scratch == nullptr) return 1;
    ::setenv("QUORIN_MCP_HOME", (std::string(scratch) + "/h").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", scratch, 1);
    Child editor = Child::Start({QUORIN_STAND_IN_EDITOR, "--spin"});
    g_editor = editor.ReadLine();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    editor.Stop();
    std::filesystem::remove_all(scratch);

    if (g_direct.empty() || g_through.empty()) return 1;
    const Percentiles direct = Measure(g_direct);
    const Percentiles through = Measure(g_through);
    const double p50 = through.p50 - direct.p50;
    const double p99 = through.p99 - direct.p99;
    std::printf("chamadas: %zu por caminho\n", g_through.size());
    std::printf("direto ao editor: p50 %.3f ms, p99 %.3f ms\n", direct.p50, direct.p99);
    std::printf("pelo quorin_mcp:  p50 %.3f ms, p99 %.3f ms\n", through.p50, through.p99);
    std::printf("sobrecarga p50 %.3f ms (alvo <= 1 ms): %s\n", p50, p50 <= 1.0 ? "dentro" : "FORA");
    std::printf("sobrecarga p99 %.3f ms (alvo <= 5 ms): %s\n", p99, p99 <= 5.0 ? "dentro" : "FORA");
    std::printf("razao mcp_round_trip quorin_mcp/direto: %.2f\n", through.p50 / direct.p50);
    return 0;
}
