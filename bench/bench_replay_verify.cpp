// The editor's replay verification end to end against the runtime's own
// re-simulation of the same replay.
//
// A 36,000-tick match (ten minutes of play) is recorded once by the stand-in
// runtime, which steps the engine's simulation host. Then:
// - "sessao": ReplaySession::Verify on it (fresh private report folder, the
//   hidden process start), Poll until it answers (report read, folder
//   removed) and DescribeReplay's sentence, as the editor's frame does it;
// - "em processo": the runtime's re-simulation and report writing of the
//   same replay called in this process, with no process around it. The
//   session against it is the target: at most 1.1.
// - "direto": the same runtime started the same way on the same replay with
//   a report path of its own, waited for until it ends; the session against
//   it is the session's own work alone, printed beside.
// The two sides that start a child look for its end once a millisecond.
// Also prints the fixed cost of a 60-tick replay through the session and
// direct, the spread of each side and the machine's load. Wall time: the work is the
// child's.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/platform/play_process.h"
#include "core/runtime/replay_report.h"
#include "studio/editor_state.h"

namespace quorin::play_stand_in {
// The stand-in runtime's re-simulation, compiled into this program.
int Reproduce(const std::string& replay, const std::string& report);
}  // namespace quorin::play_stand_in

namespace {

namespace fs = std::filesystem;
using quorin::core::PlayProcess;
using quorin::core::ReplayReport;
using quorin::editor::ReplaySession;

constexpr int kLongTicks = 36000;
constexpr int kShortTicks = 60;

struct Fixture {
    fs::path root;
    fs::path longReplay;
    fs::path shortReplay;
};

fs::path Record(const fs::path& root, const std::string& name, int ticks) {
    const fs::path replay = root / "replays" / (name + ".qrnreplay");
    ::setenv("QUORIN_PLAY_TICKS", std::to_string(ticks).c_str(), 1);
    PlayProcess play;
    std::string error;
    if (!play.Start(QUORIN_PLAY_STAND_IN,
                    ReplaySession::RecordArguments(root / "maps" / "arena.scene", replay), error,
                    true) ||
        !play.Wait(-1) || play.exitCode != 0 || !fs::exists(replay)) {
        std::fprintf(stderr, "nao foi possivel gravar %s: %s\n", name.c_str(), error.c_str());
        std::exit(1);
    }
    ::unsetenv("QUORIN_PLAY_TICKS");
    return replay;
}

const Fixture& Shared() {
    static const Fixture fixture = [] {
        Fixture f;
        char pattern[] = "/tmp/quorin-bench-replay-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::exit(1);
        f.root = pattern;
        fs::create_directories(f.root / "replays");
        // The session's reports go to a private folder of this run.
        fs::create_directories(f.root / "run");
        ::chmod((f.root / "run").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (f.root / "run").c_str(), 1);
        f.longReplay = Record(f.root, "longa", kLongTicks);
        f.shortReplay = Record(f.root, "curta", kShortTicks);
        return f;
    }();
    return fixture;
}

void Idle() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Verify to Poll's sentence; false with the reason unless the replay conferred.
bool SessionOnce(const fs::path& replay, std::string& error) {
    ReplaySession session;
    if (!session.Verify(QUORIN_PLAY_STAND_IN, replay, error)) return false;
    ReplayReport report;
    fs::path verified;
    while (!session.Poll(report, verified)) Idle();
    const std::string sentence = quorin::editor::DescribeReplay(report, verified.stem().string());
    if (report.verdict != quorin::core::ReplayVerdict::Ok) {
        error = sentence;
        return false;
    }
    benchmark::DoNotOptimize(sentence.data());
    return true;
}

void ThroughSession(benchmark::State& state, const fs::path& replay) {
    for (auto _ : state) {
        std::string error;
        if (!SessionOnce(replay, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

void BM_SessionVerify(benchmark::State& state) { ThroughSession(state, Shared().longReplay); }
void BM_SessionVerifyShort(benchmark::State& state) { ThroughSession(state, Shared().shortReplay); }

void DirectReplay(benchmark::State& state, const fs::path& replay) {
    const fs::path report = Shared().root / "direto.txt";
    const std::vector<std::string> arguments = {"--reproduzir", fs::absolute(replay).string(),
                                                "--relatorio", report.string()};
    for (auto _ : state) {
        PlayProcess play;
        std::string error;
        if (!play.Start(QUORIN_PLAY_STAND_IN, arguments, error, true)) {
            state.SkipWithError(error.c_str());
            return;
        }
        while (play.Running()) Idle();
        if (play.exitCode != 0) {
            state.SkipWithError("a reproducao direta nao conferiu");
            return;
        }
    }
}

bool InProcessOnce(const fs::path& replay) {
    const std::string report = (Shared().root / "em_processo.txt").string();
    return quorin::play_stand_in::Reproduce(fs::absolute(replay).string(), report) == 0;
}

void InProcessReplay(benchmark::State& state, const fs::path& replay) {
    for (auto _ : state) {
        if (!InProcessOnce(replay)) {
            state.SkipWithError("a reproducao em processo nao conferiu");
            return;
        }
    }
}

// The target's ratio from rounds of both sides back to back, the first side
// swapped each round, so a drift of the machine's speed during the run falls
// on both alike; the first round warms both and is not kept.
std::vector<double> PairedRatios(int rounds) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (int round = 0; round <= rounds; ++round) {
        double session = 0.0, inProcess = 0.0;
        for (int side = 0; side < 2; ++side) {
            const bool sessionSide = (side == 0) == (round % 2 == 0);
            std::string error;
            const Clock::time_point start = Clock::now();
            const bool ok = sessionSide ? SessionOnce(Shared().longReplay, error)
                                        : InProcessOnce(Shared().longReplay);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!ok) {
                std::printf("uma rodada pareada falhou: %s\n", error.c_str());
                return {};
            }
            (sessionSide ? session : inProcess) = ms;
        }
        if (round > 0) ratios.push_back(session / inProcess);
    }
    return ratios;
}

void BM_InProcessReplay(benchmark::State& state) { InProcessReplay(state, Shared().longReplay); }
void BM_InProcessReplayShort(benchmark::State& state) {
    InProcessReplay(state, Shared().shortReplay);
}

void BM_DirectReplay(benchmark::State& state) { DirectReplay(state, Shared().longReplay); }
void BM_DirectReplayShort(benchmark::State& state) { DirectReplay(state, Shared().shortReplay); }

BENCHMARK(BM_SessionVerify)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_InProcessReplay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DirectReplay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SessionVerifyShort)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_InProcessReplayShort)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DirectReplayShort)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void PrintRange(const quorin::bench::TimingReporter& reporter, const std::string& function,
                const char* what) {
    const auto found = reporter.functions.find(function);
    if (found == reporter.functions.end() || found->second.real.empty()) return;
    const std::vector<double>& ms = found->second.real;
    std::printf("%s: mediana %.1f ms (de %.1f a %.1f, %zu repeticoes)\n", what,
                quorin::bench::Median(ms), *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (!quorin::bench::Initialize(&argc, argv)) return 1;
    Shared();
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRange(reporter, "BM_SessionVerify", "sessao, 36000 ticks");
    PrintRange(reporter, "BM_InProcessReplay", "em processo, 36000 ticks");
    PrintRange(reporter, "BM_DirectReplay", "direto, 36000 ticks");
    PrintRange(reporter, "BM_SessionVerifyShort", "custo fixo, replay de 60 ticks pela sessao");
    PrintRange(reporter, "BM_InProcessReplayShort", "replay de 60 ticks em processo");
    PrintRange(reporter, "BM_DirectReplayShort", "custo fixo, replay de 60 ticks direto");
    quorin::bench::PrintRatioOf(reporter, "verificar", "sessao/em processo", "BM_SessionVerify",
                                "BM_InProcessReplay");
    quorin::bench::PrintRatioOf(reporter, "verificar", "sessao/direto", "BM_SessionVerify",
                                "BM_DirectReplay");
    const std::vector<double> paired = PairedRatios(11);
    if (!paired.empty()) {
        std::printf("razao verificar sessao/em processo, rodadas pareadas: mediana %.2f, de %.2f a %.2f (%zu rodadas)\n",
                    quorin::bench::Median(paired), *std::min_element(paired.begin(), paired.end()),
                    *std::max_element(paired.begin(), paired.end()), paired.size());
    }
    std::printf("carga da maquina: %s\n", quorin::bench::MachineLoad().c_str());
    std::error_code ec;
    fs::remove_all(Shared().root, ec);
    return 0;
}
