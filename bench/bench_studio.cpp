// The world editor's two whole-program costs against their peers, each side
// in fresh processes, interleaved so that a busy neighbour slows both alike:
// - start-up to the first frame: `quorin_studio --editor-capture` on the
//   sample project, from the spawn to its WORKSPACE line (the capture saved),
//   against quorin_bench_peer_sdl captura (the same hidden OpenGL window, one
//   frame read back and written as a PNG) to its "PNG" line; the first run of
//   each side is the cold one (empty per-user caches, a project never opened,
//   programs just built; nothing is dropped system-wide), shown beside the
//   warm median; with the editor's start-up phases (target: at most 10x warm);
// - idle cost: the CPU time (user + system) of `quorin_studio --medir-ocioso
//   20` against quorin_bench_peer_sdl ocioso waiting 1/30 s a turn as long
//   (target: at most 2x); and the idle loop alone, the difference between
//   runs of S and of 2 seconds on each side, which leaves the start-up out;
// - the idle loop once settled: CPU time of each side's threads between the
//   middle of an idle run and a second before its end, read while it runs;
// - the interface's CPU time per frame of `--medir-interface 600` on the
//   sample, printed for the command palette's figure (no peer).
// Five runs each unless "--repeticoes N" says otherwise; "--segundos S"
// shortens the idle runs. Prints the median and range of every figure and of
// the paired ratios, and the machine's load. Without the editor built, or
// without a display, it says so and measures nothing.

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    bool ok = false;
    double lineMs = -1.0;  // spawn to the awaited line
    double cpuMs = 0.0;    // user + system time of the child
    std::vector<double> cpuAtMs;  // the same, read at each sampling instant asked for
    std::string output;
};

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Starts the program in `folder` with its standard output on a pipe, notes
// when a line starting with `awaited` arrives, and reaps it with its times.
// The child's CPU time is also read at each of `samplesMs` after the spawn
// (into cpuAtMs, -1 where it could not be read).
Run Spawn(const std::vector<std::string>& argv, const fs::path& folder,
          const std::string& awaited, const std::vector<double>& samplesMs = {}) {
    Run run;
    int out[2];
    if (::pipe(out) != 0) return run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return run;
    }
    std::thread sampler;
    if (!samplesMs.empty()) {
        run.cpuAtMs.assign(samplesMs.size(), -1.0);
        sampler = std::thread([&run, pid, start, samplesMs] {
            for (std::size_t i = 0; i < samplesMs.size(); ++i) {
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds(static_cast<long long>(samplesMs[i] * 1000.0)));
                run.cpuAtMs[i] = quorin::bench::ProcessCpuMs(pid);
            }
        });
    }
    char buffer[4096];
    std::size_t scanned = 0;
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t lf;
             run.lineMs < 0.0 && (lf = run.output.find('\n', scanned)) != std::string::npos;
             scanned = lf + 1) {
            if (run.output.compare(scanned, awaited.size(), awaited) == 0)
                run.lineMs = Since(start);
        }
    }
    ::close(out[0]);
    // The sampler reads /proc while the child is still unreaped.
    if (sampler.joinable()) sampler.join();
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The number after "<key> " (or after "\"<key>\":") on the first line that
// has it; negative when none.
double Field(const std::string& text, const std::string& key) {
    for (const std::string& form : {key + " ", "\"" + key + "\":"}) {
        const std::size_t at = text.find(form);
        if (at != std::string::npos) return std::atof(text.c_str() + at + form.size());
    }
    return -1.0;
}

void Spread(const std::string& what, const std::vector<double>& values, int decimals) {
    if (values.empty()) return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%s: mediana %.*f, de %.*f a %.*f (%zu execucoes)\n", what.c_str(), decimals,
                quorin::bench::Median(values), decimals, *low, decimals, *high, values.size());
}

void Ratio(const std::string& what, const std::vector<double>& ours,
           const std::vector<double>& peer, const char* target) {
    std::vector<double> paired;
    for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i)
        if (peer[i] > 0.0) paired.push_back(ours[i] / peer[i]);
    if (paired.empty()) return;
    const auto [low, high] = std::minmax_element(paired.begin(), paired.end());
    std::printf("razao %s: mediana %.2f (medianas %.2f), de %.2f a %.2f (%zu pares; alvo: %s)\n",
                what.c_str(), quorin::bench::Median(paired),
                quorin::bench::Median(ours) / quorin::bench::Median(peer), *low, *high,
                paired.size(), target);
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = quorin::bench::kRepetitions;
    double idleSeconds = 20.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--repeticoes") == 0) repetitions = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--segundos") == 0) idleSeconds = std::atof(argv[i + 1]);
    }
    repetitions = std::max(repetitions, 1);
    const std::string studio = QUORIN_STUDIO_PROGRAM;
    if (::access(studio.c_str(), X_OK) != 0) {
        std::printf(
            "bench_studio: o editor de mundos ainda nao foi construido (%s); nada foi "
            "medido.\n",
            studio.c_str());
        return 0;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::printf("bench_studio: sem tela disponivel; nada foi medido.\n");
        return 0;
    }

    // A private home for the run: per-user caches start empty, so the first
    // run of each side is a cold one.
    const fs::path scratch =
        fs::temp_directory_path() / ("quorin-bench-studio-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch / "cache");
    ::setenv("LOCALAPPDATA", (scratch / "cache").c_str(), 1);
    ::setenv("QUORIN_MCP_HOME", (scratch / "mcp").c_str(), 1);
    const fs::path project = scratch / "amostra";
    const Run made = Spawn({QUORIN_SAMPLE_PROGRAM, QUORIN_SAMPLE_DESCRIPTION, project.string()},
                           scratch, "amostra: Pronto");
    if (!made.ok) {
        std::printf("bench_studio: a amostra nao foi gerada; nada foi medido.\n%s",
                    made.output.c_str());
        return 1;
    }
    std::printf("carga da maquina antes: %s\n", quorin::bench::MachineLoad().c_str());

    // Start-up: one cold run each, then the warm ones interleaved.
    const std::string capture = (scratch / "editor.png").string();
    const std::string peerCapture = (scratch / "peer.png").string();
    const auto studioStart = [&] {
        return Spawn({studio, "--editor-capture", "--output", capture}, project, "WORKSPACE ");
    };
    const auto peerStart = [&] {
        return Spawn({QUORIN_PEER_SDL, "captura", peerCapture}, scratch, "PNG ");
    };
    const Run coldStudio = studioStart();
    const Run coldPeer = peerStart();
    if (!coldStudio.ok || coldStudio.lineMs < 0.0 || !coldPeer.ok || coldPeer.lineMs < 0.0) {
        std::printf("bench_studio: a captura nao terminou (editor %s, par %s); nada foi medido.\n",
                    coldStudio.ok ? "ok" : "falhou", coldPeer.ok ? "ok" : "falhou");
        std::printf("%s", coldStudio.output.c_str());
        return 1;
    }
    std::vector<double> studioMs, peerMs;
    std::map<std::string, std::vector<double>> phases;
    for (int i = 0; i < repetitions; ++i) {
        const Run a = studioStart();
        const Run b = peerStart();
        if (!a.ok || a.lineMs < 0.0 || !b.ok || b.lineMs < 0.0) continue;
        studioMs.push_back(a.lineMs);
        peerMs.push_back(b.lineMs);
        for (const char* phase : {"mundo", "shaders", "miniaturas", "mapa", "cena"}) {
            const double seconds = Field(a.output, std::string("ABERTURA ") + phase);
            if (seconds >= 0.0) phases[phase].push_back(seconds * 1000.0);
        }
    }
    std::printf("inicio ate a captura salva, frio: editor %.1f ms, par %.1f ms, razao %.2f\n",
                coldStudio.lineMs, coldPeer.lineMs, coldStudio.lineMs / coldPeer.lineMs);
    Spread("inicio ate a captura salva, quente, editor (ms)", studioMs, 1);
    Spread("inicio ate a captura salva, quente, par SDL2 + OpenGL (ms)", peerMs, 1);
    for (const char* phase : {"mundo", "shaders", "miniaturas", "mapa", "cena"})
        Spread(std::string("  fase ") + phase + " (ms)", phases[phase], 1);
    Ratio("inicio editor/par, quente", studioMs, peerMs, "no maximo 10");

    // Idle: CPU time of whole runs of the same length.
    char secondsText[32];
    std::snprintf(secondsText, sizeof secondsText, "%g", idleSeconds);
    const std::string seconds = secondsText;
    std::vector<double> studioCpu, peerCpu, cycles, drawn, peerCycles;
    for (int i = 0; i < repetitions; ++i) {
        const Run a = Spawn({studio, "--medir-ocioso", seconds}, project, "MEDIDA_OCIOSO ");
        const Run b = Spawn({QUORIN_PEER_SDL, "ocioso", seconds}, scratch, "ciclos ");
        if (!a.ok || a.lineMs < 0.0 || !b.ok || b.lineMs < 0.0) continue;
        studioCpu.push_back(a.cpuMs);
        peerCpu.push_back(b.cpuMs);
        cycles.push_back(Field(a.output, "ciclos"));
        drawn.push_back(Field(a.output, "quadros_desenhados"));
        peerCycles.push_back(Field(b.output, "ciclos"));
    }
    std::printf("ocioso por %s s:\n", seconds.c_str());
    Spread("  tempo de CPU, editor (ms)", studioCpu, 1);
    Spread("  tempo de CPU, laco SDL (ms)", peerCpu, 1);
    Spread("  ciclos do editor", cycles, 0);
    Spread("  quadros desenhados pelo editor", drawn, 0);
    Spread("  ciclos do laco SDL", peerCycles, 0);
    Ratio("CPU ocioso editor/laco SDL", studioCpu, peerCpu, "no maximo 2");

    // The whole runs above carry each side's start-up (seconds of CPU for the
    // editor: shaders, the world, the library). The idle loop's own cost is
    // the difference between a run of S seconds and one of 2 seconds, the
    // same start-up in both: the CPU of S - 2 idle seconds.
    if (idleSeconds > 4.0) {
        std::vector<double> studioIdle, peerIdle;
        for (int i = 0; i < repetitions; ++i) {
            const Run shortStudio =
                Spawn({studio, "--medir-ocioso", "2"}, project, "MEDIDA_OCIOSO ");
            const Run shortPeer = Spawn({QUORIN_PEER_SDL, "ocioso", "2"}, scratch, "ciclos ");
            const Run longStudio =
                Spawn({studio, "--medir-ocioso", seconds}, project, "MEDIDA_OCIOSO ");
            const Run longPeer = Spawn({QUORIN_PEER_SDL, "ocioso", seconds}, scratch, "ciclos ");
            if (!shortStudio.ok || !shortPeer.ok || !longStudio.ok || !longPeer.ok) continue;
            studioIdle.push_back(std::max(0.0, longStudio.cpuMs - shortStudio.cpuMs));
            peerIdle.push_back(std::max(0.0, longPeer.cpuMs - shortPeer.cpuMs));
        }
        std::printf("so o laco ocioso (%s s menos 2 s, o mesmo inicio nos dois):\n",
                    seconds.c_str());
        Spread("  tempo de CPU, editor (ms)", studioIdle, 1);
        Spread("  tempo de CPU, laco SDL (ms)", peerIdle, 1);
        Ratio("CPU do laco ocioso editor/laco SDL", studioIdle, peerIdle, "no maximo 2");
    }
    // The idle loop once start-up has settled: the CPU time each side spends
    // between the middle of the run and one second before its end, read from
    // /proc while it runs, so neither start-up, background loading that
    // outlasts a short run, nor shut-down is counted.
    if (idleSeconds >= 6.0) {
        const std::vector<double> at = {idleSeconds * 500.0, (idleSeconds - 1.0) * 1000.0};
        std::vector<double> studioSettled, peerSettled;
        for (int i = 0; i < repetitions; ++i) {
            const Run a = Spawn({studio, "--medir-ocioso", seconds}, project, "MEDIDA_OCIOSO ", at);
            const Run b = Spawn({QUORIN_PEER_SDL, "ocioso", seconds}, scratch, "ciclos ", at);
            if (!a.ok || !b.ok || a.cpuAtMs.size() != 2 || b.cpuAtMs.size() != 2) continue;
            if (a.cpuAtMs[0] < 0.0 || a.cpuAtMs[1] < 0.0 || b.cpuAtMs[0] < 0.0 ||
                b.cpuAtMs[1] < 0.0) {
                continue;
            }
            studioSettled.push_back(a.cpuAtMs[1] - a.cpuAtMs[0]);
            peerSettled.push_back(b.cpuAtMs[1] - b.cpuAtMs[0]);
        }
        std::printf("laco ocioso depois do inicio (de %g s a %g s):\n", at[0] / 1000.0,
                    at[1] / 1000.0);
        Spread("  tempo de CPU, editor (ms)", studioSettled, 1);
        Spread("  tempo de CPU, laco SDL (ms)", peerSettled, 1);
        Ratio("CPU do laco ocioso assentado editor/laco SDL", studioSettled, peerSettled,
              "no maximo 2");
    }
    // The interface's own CPU time per frame over 600 drawn frames of the
    // sample, printed beside the command palette's figure (which runs twice in
    // such a frame while the palette is open).
    {
        const Run ui = Spawn({studio, "--medir-interface", "600"}, project, "MEDIDA_INTERFACE ");
        const std::size_t at = ui.output.find("\"ui_cpu_ms\":");
        if (!ui.ok || at == std::string::npos) {
            std::printf("--medir-interface 600: a medida nao terminou.\n");
        } else {
            const std::string block = ui.output.substr(at, ui.output.find('}', at) - at);
            std::printf("--medir-interface 600 na amostra: ui_cpu_ms p50 %.3f, p95 %.3f, p99 %.3f "
                        "(quadro p50 %.3f ms)\n",
                        Field(block, "p50"), Field(block, "p95"), Field(block, "p99"),
                        Field(ui.output.substr(ui.output.find("\"quadro_ms\":")), "p50"));
        }
    }
    std::printf("carga da maquina depois: %s\n", quorin::bench::MachineLoad().c_str());
    fs::remove_all(scratch);
    return 0;
}
