// Verifying a replay with the game runtime in the background, and the status
// sentence when the verification ends.

#include <system_error>

#include "core/platform/paths.h"
#include "core/platform/play_process.h"
#include "core/runtime/replay_report.h"
#include "studio/map_editor.h"

namespace quorin::editor {

// One verification in progress. Verify creates it once there is work to start, and Poll drops it
// when the process has ended.
struct ReplaySession::Running {
    core::PlayProcess process;
    std::filesystem::path report;
};

namespace {

// Appends to the whole name instead of replacing the extension: "a.rep" gives "a.rep.verificacao",
// beside the replay.
std::filesystem::path ReportPathOf(const std::filesystem::path& replay) {
    std::filesystem::path report = replay;
    report += ".verificacao";
    return report;
}

}  // namespace

// Allows one verification at a time, with a non-empty pending path as the busy mark. Both members
// are set only after the process has started, so a failed start leaves the session free for
// another try.
bool ReplaySession::Verify(const std::filesystem::path& runtime,
                           const std::filesystem::path& replay, std::string& error) {
    if (!pending.empty()) {
        error = "Uma verificação de replay já está em andamento.";
        return false;
    }
    auto run = std::make_shared<Running>();
    run->report = ReportPathOf(replay);
    std::error_code ec;
    // A report left by an earlier run must go first, or Poll could take it for the result of this
    // one.
    std::filesystem::remove(run->report, ec);
    const std::vector<std::string> arguments = {"--verificar-replay", core::NarrowFilePath(replay),
                                                "--relatorio", core::NarrowFilePath(run->report)};
    if (!run->process.Start(runtime, arguments, error, true)) return false;
    running = std::move(run);
    pending = replay;
    return true;
}

// Returns true once per verification, on the first call after the process ends. Until then it
// returns false and leaves both outputs untouched.
bool ReplaySession::Poll(core::ReplayReport& report, std::filesystem::path& replay) {
    if (pending.empty() || !running) return false;
    if (running->process.Running()) return false;
    std::string problem;
    if (!core::ReadReplayReport(running->report, report, problem)) {
        // Starts again from an empty report, so nothing from the failed read mixes with the
        // message built here.
        report = core::ReplayReport{};
        report.verdict = core::ReplayVerdict::NotRun;
        report.message = "o jogo terminou com o código " +
                         std::to_string(running->process.exitCode) +
                         " sem escrever o relatório da verificação";
    }
    std::error_code ec;
    std::filesystem::remove(running->report, ec);
    replay = pending;
    // The path has been copied out by now; clearing it lets Verify accept the next replay.
    pending.clear();
    running.reset();
    return true;
}

std::string DescribeReplay(const core::ReplayReport& report, const std::string& name) {
    switch (report.verdict) {
        case core::ReplayVerdict::Ok:
            return "Replay " + name + " conferido: " + std::to_string(report.ticks) + " passos e " +
                   std::to_string(report.checkpoints) + " pontos de controle iguais.";
        case core::ReplayVerdict::Diverged:
            return "Replay " + name + " divergiu no passo " + std::to_string(report.tick) +
                   " (igual até o passo " + std::to_string(report.previousTick) + ").";
        // Covers the remaining verdicts, including the NotRun that Poll sets. Without a message,
        // the verdict's key stands in for it.
        default:
            return "Replay " + name + " não pôde ser conferido: " +
                   (report.message.empty() ? std::string(core::ReplayVerdictKey(report.verdict))
                                           : report.message) +
                   ".";
    }
}

void MapEditor::PollReplays() {
    core::ReplayReport report;
    std::filesystem::path replay;
    if (!replays.Poll(report, replay)) return;
    const std::filesystem::path file = replay.filename();
    std::string name = core::NarrowFilePath(file);
    const std::size_t dot = name.rfind('.');
    // Cuts at the last dot, so "a.b.rep" shows as "a.b". A name whose only dot comes first stays
    // whole instead of becoming empty.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    status = DescribeReplay(report, name);
}

}  // namespace quorin::editor
