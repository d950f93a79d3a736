// Recorded matches: naming a new recording, the runtime's command lines, the
// listing of the replays folder, and the background verification of a replay
// by a hidden run of the game runtime, told in one sentence when it ends.

#include <algorithm>
#include <charconv>
#include <ctime>
#include <system_error>

#include "authoring/process_utilities.h"
#include "core/foundation/path_text.h"
#include "core/platform/paths.h"
#include "core/platform/play_process.h"
#include "core/runtime/replay_report.h"
#include "studio/map_editor.h"

namespace quorin::editor {

// Runs at most one replay verification per session, as a child process that leaves its report in a
// folder made for that run. Verify sets the running process, the pending replay and the report
// path together, Poll clears them once the process has ended and its report is read, and Cancel
// clears them early after stopping it. PollReplays passes a finished report to DescribeReplay and
// shows the sentence as the status. Recording names and the folder listing do not touch that
// state.
struct ReplaySession::Running {
    core::PlayProcess process;
    std::filesystem::path folder;  // the verification's own folder, removed with it
};

namespace {

// An absolute path means the same file whatever working folder the child process has. If it cannot
// be resolved, the path is passed as given.
std::string AbsoluteText(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return core::Utf8Of(ec ? path : absolute);
}

// Gives local time as eight digits, a dash and six digits, so names with the same base sort by
// time. A failed conversion gives an empty string.
std::string Stamp(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    // The Windows call takes the result first and returns zero on success; the POSIX one takes it
    // second and returns null on failure.
    if (localtime_s(&local, &when) != 0) return {};
#else
    if (localtime_r(&when, &local) == nullptr) return {};
#endif
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return std::string(buffer, n);
}

// Anything at that path counts as taken, a folder included. A path whose status cannot be read
// counts as free, which also lets the counting loop in NewRecording end.
bool Taken(const std::filesystem::path& candidate) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(candidate, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return false;
    return status.type() != std::filesystem::file_type::none;
}

// A fresh folder of our own for one verification's report: two editors that
// verify replays of the same name never share (or delete) a report.
bool FreshReportFolder(std::filesystem::path& folder, std::string& error) {
    std::filesystem::path base;
    std::string problem;
    if (!core::platform::PrivateTempFolder(base, problem)) {
        error =
            "A verificação não pode começar: falta uma pasta temporária só sua para o "
            "relatório. " +
            problem;
        return false;
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string random = core::RandomHex(8);
        // Without random text there is no unique name to try, so this falls through to the error
        // below.
        if (random.empty()) break;
        std::error_code ec;
        const std::filesystem::path candidate = base / ("verificacao-" + random);
        // For a directory that already exists, create_directory returns false without an error.
        // Requiring true means the folder was made by this call, and a clash just tries another
        // name.
        if (std::filesystem::create_directory(candidate, ec) && !ec) {
            folder = candidate;
            return true;
        }
    }
    error = "A verificação não pode começar: não consegui criar a pasta do relatório em " +
            core::Utf8Of(base) + ".";
    return false;
}

// Removal is best effort: a failure is ignored and does not change the caller's result.
void RemoveFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::string Decimal(std::uint64_t n) { return std::to_string(n); }

}  // namespace

ReplaySession::~ReplaySession() { Cancel(); }

// A map with stem "arena" gives "arena-", the stamp and the extension; if that is taken, "-2" goes
// before the extension, then "-3" and so on. The file itself is not created here.
std::filesystem::path ReplaySession::NewRecording(const std::filesystem::path& map,
                                                  std::int64_t time) const {
    const std::string base = map.empty() ? std::string("partida") : core::Utf8Of(map.stem());
    const std::string name = base + "-" + Stamp(time);
    std::filesystem::path candidate = folder / core::PathFromUtf8(name + ".qrnreplay");
    for (std::uint64_t counter = 2; Taken(candidate); ++counter) {
        candidate = folder / core::PathFromUtf8(name + "-" + Decimal(counter) + ".qrnreplay");
    }
    return candidate;
}

std::vector<std::string> RuntimeArguments(std::vector<std::string> arguments, bool direct3d12) {
    if (direct3d12) arguments.insert(arguments.end(), {"--api", "dx12"});
    return arguments;
}

std::vector<std::string> ReplaySession::RecordArguments(const std::filesystem::path& map,
                                                        const std::filesystem::path& replay) {
    return {"--mapa", AbsoluteText(map), "--gravar", AbsoluteText(replay)};
}

std::vector<std::string> ReplaySession::WatchArguments(const std::filesystem::path& replay) {
    return {"--assistir", AbsoluteText(replay)};
}

// Lists replays newest first. A missing folder gives an empty list, and an error while walking it
// ends the walk with the entries found so far.
std::vector<ReplayEntry> ReplaySession::List() const {
    std::vector<ReplayEntry> entries;
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return entries;
    std::vector<std::filesystem::file_time_type> times;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kind;
        std::filesystem::file_type type = it->symlink_status(kind).type();
        if (kind || type == std::filesystem::file_type::symlink ||
            type == std::filesystem::file_type::none) {
            // A link is followed to its target's type, so a link to a regular file is listed and a
            // broken one is skipped.
            type = std::filesystem::status(it->path(), kind).type();
        }
        if (type != std::filesystem::file_type::regular) continue;
        // This compares the exact characters, so an extension in capitals does not match.
        if (it->path().extension().native() != std::filesystem::path(".qrnreplay").native()) {
            continue;
        }
        ReplayEntry entry;
        entry.path = it->path();
        entry.name = core::Utf8Of(it->path().stem());
        entry.label = entry.name;
        std::error_code sizeError, timeError;
        const std::uintmax_t size = std::filesystem::file_size(it->path(), sizeError);
        // The largest value marks a size that could not be read; the replay is still listed.
        entry.size = sizeError ? ~std::uint64_t{0} : static_cast<std::uint64_t>(size);
        std::filesystem::file_time_type written =
            std::filesystem::last_write_time(it->path(), timeError);
        // An unreadable time becomes the earliest one, which puts the entry at the end of the
        // list.
        if (timeError) written = std::filesystem::file_time_type::min();
        entries.push_back(std::move(entry));
        times.push_back(written);
    }
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The times live in a parallel vector, so indices are sorted instead of entries. Equal times
    // fall back to the name, in descending order.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (times[a] != times[b]) return times[a] > times[b];
        return entries[a].name > entries[b].name;
    });
    std::vector<ReplayEntry> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
    return sorted;
}

// Returns true once the process has started, not when the replay is verified; the outcome comes
// through Poll. On failure, error holds the sentence to show and the session's state is unchanged.
bool ReplaySession::Verify(const std::filesystem::path& runtime,
                           const std::filesystem::path& replay, std::string& error) {
    if (!pending.empty()) {
        error = "Uma verificação já está em andamento.";
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(replay, ec)) {
        error = "O replay " + core::Utf8Of(replay.stem()) + " não existe mais.";
        return false;
    }
    auto run = std::make_shared<Running>();
    if (!FreshReportFolder(run->folder, error)) return false;
    const std::filesystem::path file =
        run->folder /
        core::PathFromUtf8("quorin-verificacao-" + core::Utf8Of(replay.stem()) + ".txt");
    const std::vector<std::string> arguments = {"--reproduzir", AbsoluteText(replay), "--relatorio",
                                                core::Utf8Of(file)};
    if (!run->process.Start(runtime, arguments, error, true)) {
        // Dropping the Running object does not delete its folder, so it is removed by hand here.
        RemoveFolder(run->folder);
        return false;
    }
    // The members are set only after a successful start, so a failed attempt does not block the
    // next one.
    running = std::move(run);
    pending = replay;
    report = file;
    return true;
}

// Returns true once per verification, on the first call after the process ends; until then the
// outputs are untouched.
bool ReplaySession::Poll(core::ReplayReport& out, std::filesystem::path& replay) {
    if (pending.empty() || !running) return false;
    if (running->process.Running()) return false;
    std::string problem;
    core::ReplayReport read;
    if (!core::ReadReplayReport(report, read, problem)) {
        // A partly filled report is thrown away, and the exit code and read problem become the
        // message of a NotRun verdict.
        read = core::ReplayReport{};
        read.verdict = core::ReplayVerdict::NotRun;
        read.message = "o jogo terminou (código " + std::to_string(running->process.exitCode) +
                       ") sem relatório: " + problem;
    }
    out = std::move(read);
    replay = pending;
    // The folder goes only after the report has been read from it, and before the reset that drops
    // its path.
    RemoveFolder(running->folder);
    pending.clear();
    report.clear();
    running.reset();
    return true;
}

// Does no harm when nothing is running, so the destructor can call it at any time. The folder is
// removed after the process has been told to end.
void ReplaySession::Cancel() {
    if (running) {
        running->process.Stop();
        // A hidden runtime that ignores the request would outlive the editor
        // with no window to close: it is ended after the wait.
        if (!running->process.Wait(2000)) running->process.Kill();
        RemoveFolder(running->folder);
    }
    running.reset();
    pending.clear();
    report.clear();
}

std::uint32_t ReplaySession::VerificationProcess() const {
    return running ? running->process.processId : 0u;
}

std::string DescribeReplay(const core::ReplayReport& r, const std::string& name) {
    switch (r.verdict) {
        case core::ReplayVerdict::Ok: {
            char seconds[32];
            // Ticks are counted at 60 a second, so 5430 ticks become "90.5". to_chars ignores the
            // locale and writes a point, which the replace below turns into the comma used in
            // Portuguese.
            const auto end =
                std::to_chars(seconds, seconds + sizeof seconds,
                              static_cast<double>(r.ticks) / 60.0, std::chars_format::fixed, 1);
            std::string text(seconds, end.ptr);
            std::replace(text.begin(), text.end(), '.', ',');
            return "Replay " + name + " confere: " + Decimal(r.ticks) + " ticks (" + text +
                   " s) e " + Decimal(r.checkpoints) +
                   " checkpoints reproduzidos igual à gravação.";
        }
        case core::ReplayVerdict::Diverged: {
            std::string text = "Replay " + name + " divergiu entre o tick " +
                               Decimal(r.previousTick) + " e o tick " + Decimal(r.tick);
            if (!r.section.empty()) text += ", em " + r.section;
            if (!r.differences.empty()) {
                const core::FieldDifference& d = r.differences.front();
                text += ": ";
                if (d.hasEntity) text += "entidade " + Decimal(d.entity) + ", ";
                text += "campo " + d.key + " — gravado " + d.recorded + ", obtido " + d.obtained;
                // The list is not empty here, so the subtraction cannot wrap. Only the first
                // difference is spelled out: three of them end in "(e mais 2 campos)".
                const std::size_t more = r.differences.size() - 1;
                if (more >= 1) {
                    text += " (e mais " + Decimal(more) + (more == 1 ? " campo)" : " campos)");
                }
            }
            return text + ".";
        }
        case core::ReplayVerdict::Invalid:
            return "Replay " + name + " não pôde ser lido (" + r.message + ").";
        case core::ReplayVerdict::Version:
            return "Replay " + name + " foi gravado por outra versão da simulação" +
                   (r.engine.empty() ? std::string() : " (" + r.engine + ")") +
                   " e não pode ser conferido nesta. Grave a partida de novo.";
        case core::ReplayVerdict::Resources: {
            std::string list;
            for (const std::string& resource : r.resources) {
                if (!list.empty()) list += ", ";
                list += resource;
            }
            return "Replay " + name + " usa assets que o projeto não tem mais: " + list +
                   ". Restaure-os na biblioteca para verificar.";
        }
        case core::ReplayVerdict::OtherGame:
            return "Replay " + name + " é de outro jogo: " + r.message + ".";
        // The NotRun verdict that Poll makes for a missing report ends up here, with the exit code
        // in its message.
        default:
            return "A verificação do replay " + name + " não terminou: " + r.message + ".";
    }
}

void MapEditor::PollReplays() {
    core::ReplayReport report;
    std::filesystem::path replay;
    // With no finished verification, the current status stays as it is.
    if (!replays.Poll(report, replay)) return;
    status = DescribeReplay(report, core::Utf8Of(replay.stem()));
}

}  // namespace quorin::editor
