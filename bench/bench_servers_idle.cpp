// The idle servers tool against a sleeping SDL loop: the CPU time (user and
// system, every thread, from /proc) that `quorin_servers` spends on a project
// with nothing running, between 3 s after its start and 20 s later, against
// quorin_bench_peer_sdl ocioso (a hidden OpenGL window whose loop polls the
// events and waits up to 1/30 s for the next one) over the same stretch of
// its own run. Both sides run in fresh processes, interleaved, so that a busy
// neighbour slows both alike. Target: at most 2 times the peer. Five runs
// unless "--repeticoes N" says otherwise; needs a display (Xvfb is fine).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSettleSeconds = 3.0;
constexpr double kIdleSeconds = 20.0;

// Starts the program in `folder` with its output thrown away, reads its CPU
// time once it has settled and again the idle stretch later, then asks it to
// end (SIGTERM, which a window program takes as a close) and reaps it. The
// CPU time of the stretch; negative when the program ended early or a read
// failed.
double IdleCpuMs(const std::vector<std::string>& argv, const fs::path& folder) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null != nullptr) {
            ::dup2(::fileno(null), 1);
            ::dup2(::fileno(null), 2);
        }
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) return -1.0;
    const auto at = [&](double seconds) {
        std::this_thread::sleep_until(
            start + std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0)));
        return quorin::bench::ProcessCpuMs(pid);
    };
    const double first = at(kSettleSeconds);
    const double second = at(kSettleSeconds + kIdleSeconds);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (first < 0.0 || second < 0.0) return -1.0;
    return second - first;
}

void Spread(const char* what, const std::vector<double>& values) {
    if (values.empty()) return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%s: mediana %.1f, de %.1f a %.1f (%zu execucoes)\n", what,
                quorin::bench::Median(values), *low, *high, values.size());
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = quorin::bench::kRepetitions;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--repeticoes") == 0) repetitions = std::atoi(argv[i + 1]);
    }
    repetitions = std::max(repetitions, 1);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("bench_servers_idle: sem tela disponivel; nada foi medido.\n");
        return 0;
    }
    const fs::path scratch =
        fs::temp_directory_path() / ("quorin-bench-servidores-" + std::to_string(::getpid()));
    const fs::path project = scratch / "jogo";
    std::error_code error;
    fs::create_directories(project / "assets", error);
    std::ofstream(project / "projeto.quorin") << "nome Jogo de Medida\n";
    ::setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);

    std::printf("carga da maquina antes: %s\n", quorin::bench::MachineLoad().c_str());
    // The peer's loop ends by itself; it is given the same life as the tool.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", kSettleSeconds + kIdleSeconds + 2.0);
    std::vector<double> tool, peer, ratios;
    for (int i = 0; i < repetitions; ++i) {
        const double a = IdleCpuMs({QUORIN_SERVERS_PROGRAM}, project);
        const double b = IdleCpuMs({QUORIN_PEER_SDL, "ocioso", seconds}, scratch);
        if (a < 0.0 || b <= 0.0) continue;
        tool.push_back(a);
        peer.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("ocioso por %g s (de %g s a %g s do inicio):\n", kIdleSeconds, kSettleSeconds,
                kSettleSeconds + kIdleSeconds);
    Spread("  tempo de CPU, ferramenta de servidores (ms)", tool);
    Spread("  tempo de CPU, laco SDL (ms)", peer);
    if (ratios.empty()) {
        std::printf("CPU ocioso ferramenta/laco SDL: nenhuma execucao completa\n");
    } else {
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("CPU ocioso ferramenta/laco SDL: %.2fx (de %.2fx a %.2fx; meta: no maximo 2)\n",
                    quorin::bench::Median(ratios), *low, *high);
    }
    std::printf("carga da maquina depois: %s\n", quorin::bench::MachineLoad().c_str());
    fs::remove_all(scratch, error);
    return 0;
}
