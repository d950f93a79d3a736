// A stand-in for the game runtime as the editor starts it for replays and
// test runs. It speaks the runtime's command lines and writes its report with
// the runtime's own writer:
//   --mapa M --gravar R   writes a scripted match of "ticks" steps into R
//   --assistir R          plays R until asked to close
//   --reproduzir R --relatorio P
//                         replays R, compares its checkpoints and reports
//   --mapa M              alone: a test run (F2), played until asked to close
// A recording is a few "key=value" lines: ticks, the checkpoint sums every
// 60 ticks, and optionally "veredito" forcing one of the other verdicts.
// QUORIN_PLAY_MODO changes the behaviour: "sair3" exits 3 without a report,
// "ignorar" ignores the close request, "lixo" writes garbage as the report,
// "console" fills replays/console.txt beside the recording. QUORIN_PLAY_ARGV
// names a file that receives the arguments, one per line.

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/replay_report.h"

namespace {

volatile std::sig_atomic_t closeAsked = 0;

void OnClose(int) { closeAsked = 1; }

std::uint64_t Sum(std::uint64_t tick) {
    // A fixed "simulation": every run computes the same checkpoint sums.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t i = 0; i <= tick; i += 7) x = (x ^ i) * 0x100000001B3ull;
    return x;
}

std::map<std::string, std::string> ReadRecording(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

int Replay(const std::string& replay, const std::string& reportPath) {
    quorin::core::ReplayReport report;
    const auto values = ReadRecording(replay);
    const auto forced = values.find("veredito");
    const auto ticksText = values.find("ticks");
    if (ticksText == values.end()) {
        report.verdict = quorin::core::ReplayVerdict::Invalid;
        report.message = "cabecalho ausente";
    } else if (forced != values.end()) {
        const std::string v = forced->second;
        if (v == "versao") {
            report.verdict = quorin::core::ReplayVerdict::Version;
            report.engine = "sim-0.9";
        } else if (v == "recursos") {
            report.verdict = quorin::core::ReplayVerdict::Resources;
            report.resources = {"caixote", "barril"};
        } else if (v == "outro_jogo") {
            report.verdict = quorin::core::ReplayVerdict::OtherGame;
            report.message = "o projeto gravado era outro";
        } else if (v == "nao_executado") {
            report.verdict = quorin::core::ReplayVerdict::NotRun;
            report.message = "a partida parou no meio";
        } else {
            report.verdict = quorin::core::ReplayVerdict::Invalid;
            report.message = "veredito desconhecido";
        }
    } else {
        const std::uint64_t ticks = std::stoull(ticksText->second);
        report.ticks = ticks;
        std::uint64_t previous = 0;
        for (std::uint64_t tick = 60; tick <= ticks; tick += 60) {
            const auto recorded = values.find("c" + std::to_string(tick));
            const std::string obtained = std::to_string(Sum(tick));
            if (recorded == values.end() || recorded->second != obtained) {
                report.verdict = quorin::core::ReplayVerdict::Diverged;
                report.tick = tick;
                report.previousTick = previous;
                report.section = "entidades";
                quorin::core::FieldDifference d;
                d.hasEntity = true;
                d.entity = 7;
                d.key = "soma";
                d.recorded = recorded == values.end() ? "" : recorded->second;
                d.obtained = obtained;
                report.differences.push_back(d);
                break;
            }
            previous = tick;
            ++report.checkpoints;
        }
    }
    return quorin::core::WriteReplayReport(reportPath, report) ? report.ExitCode() : 9;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = std::getenv("QUORIN_PLAY_MODO") ? std::getenv("QUORIN_PLAY_MODO") : "";
    std::signal(SIGTERM, mode == "ignorar" ? SIG_IGN : OnClose);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (const char* record = std::getenv("QUORIN_PLAY_ARGV")) {
        // Two runtimes may run at once: each writes its own scratch file.
        const std::string scratch = std::string(record) + "." + std::to_string(::getpid());
        std::ofstream out(scratch);
        for (const std::string& a : args) out << a << "\n";
        out.close();
        std::error_code ec;
        std::filesystem::rename(scratch, record, ec);
    }
    // What a hidden run prints must go nowhere.
    std::cout << "quorin_play: saida do console\n" << std::flush;
    auto option = [&args](const std::string& name) -> std::string {
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == name) return args[i + 1];
        }
        return {};
    };
    if (mode == "sair3") return 3;
    if (mode == "ignorar") {
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string replay = !option("--reproduzir").empty() ? option("--reproduzir")
                               : !option("--assistir").empty() ? option("--assistir")
                                                               : option("--gravar");
    if (mode == "console") {
        const std::filesystem::path console =
            std::filesystem::path(replay).parent_path() / "console.txt";
        std::ofstream out(console, std::ios::binary);
        for (int i = 0; i < 2000; ++i) out << "escreva " << i << "\r\n";
    }
    if (!option("--gravar").empty()) {
        const std::uint64_t ticks =
            std::getenv("QUORIN_PLAY_TICKS") ? std::stoull(std::getenv("QUORIN_PLAY_TICKS")) : 600;
        std::ofstream out(option("--gravar"));
        out << "ticks=" << ticks << "\n";
        for (std::uint64_t tick = 60; tick <= ticks; tick += 60) {
            out << "c" << tick << "=" << Sum(tick) << "\n";
        }
        return 0;
    }
    if (!option("--assistir").empty()) {
        while (!closeAsked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    }
    if (!option("--reproduzir").empty()) {
        const std::string report = option("--relatorio");
        if (mode == "lixo") {
            std::ofstream(report) << "\x01\x02 isto nao e um relatorio\n";
            return 0;
        }
        return Replay(option("--reproduzir"), report);
    }
    if (!option("--mapa").empty()) {
        // A test run lasts until the editor stops it; an editor killed
        // meanwhile takes its test run with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() == 1) return 0;
        while (!closeAsked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    }
    return 2;
}
